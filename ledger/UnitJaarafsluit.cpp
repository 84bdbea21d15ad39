#include "UnitJaarafsluit.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "DataUnit.h"
#include "Dialogs.h"
#include "Errors.h"
#include "FileCopy.h"
#include "FileResolver.h"
#include "IniFile.h"
#include "LedgerEngine.h"
#include "Money.h"
#include "PeriodeOpstelF.h"
#include "ProgramFolder.h"
#include "StagedFolder.h"
#include "Value.h"
#include "YearContext.h"
#include "YearList.h"

namespace fs = std::filesystem;
using vt::Connection;
using vt::ledger::YearEndStep;

TFormJaarafsluit* FormJaarafsluit = nullptr;

namespace {

constexpr const char* kLargeCache = "PRAGMA cache_size=-65536";  // in KiB
constexpr const char* kNoSync = "PRAGMA synchronous=OFF";

void syncFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot open " + file.string());
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) throw std::system_error(err, std::generic_category(), "Cannot write " + file.string());
}

}  // namespace

namespace vt::ledger {

namespace {

constexpr const char* kDataFile = "VelkorTellixDataFile.db";
constexpr const char* kScratchFile = "Empty.db";
constexpr const char* kSettingsFile = "FAKTUUR.INI";
constexpr const char* kBankSection = "BANKBESONDERHEDE";

struct BankKey {
    const char* key;
    const char* placeholder;
};
constexpr BankKey kBankKeys[] = {{"BANK", "Bank se naam"},    {"TAK", "Naam van tak"},   {"KODE", "Takkode"},
                                 {"REKENING", "Rekening nommer"}, {"TIPE", "Tipe rekening"}, {"NAAM", "Naam van rekening"}};

// The document types, each numbered from its own section.
constexpr const char* kDocumentSections[] = {"FAKTUUR", "KREDIETNOTA", "AANKOOPFAKTUUR", "DEBIETNOTA", "QUOTATION"};

std::optional<IniFile> oldSettings(const fs::path& yearFolder) {
    const auto file = findNoCase(yearFolder, kSettingsFile);
    if (!file || !fs::is_regular_file(*file)) return std::nullopt;
    return IniFile(*file);
}

std::string scalar(Connection& db, const std::string& sql) {
    sqlite3_stmt* st = db.prepare(sql);
    std::string out;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        if (const unsigned char* t = sqlite3_column_text(st, 0)) out = reinterpret_cast<const char*>(t);
    } else if (rc != SQLITE_DONE) {
        const std::string msg = sqlite3_errmsg(db.handle());
        sqlite3_reset(st);
        throw DatabaseError(msg);
    }
    sqlite3_reset(st);
    return out;
}

void step(Connection& db, sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) {
        const std::string msg = sqlite3_errmsg(db.handle());
        sqlite3_reset(st);
        throw DatabaseError(msg + " [" + sqlite3_sql(st) + "]");
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
}

// The columns of a leg that the scratch ledger holds, in this order; `Nr` is given anew. The attached
// document's path has no column there (scratch files of every age lack it), so it is carried in memory.
constexpr const char* kLegColumns =
    "\"GBRek\", \"Periode\", \"Datum\", \"BetaalVerw\", \"Faktuur\", \"Besonderhede\", \"Hoev\", \"Debiet\", "
    "\"Krediet\", \"ReconBTW\", \"Kontrole\"";
enum LegColumn { cGBRek, cPeriode, cDatum, cBetaalVerw, cFaktuur, cBesonderhede, cHoev, cDebiet, cKrediet, cReconBTW,
                 cKontrole, cCount };

void bindText(sqlite3_stmt* from, int c, sqlite3_stmt* to) {
    if (sqlite3_column_type(from, c) == SQLITE_NULL) {
        sqlite3_bind_null(to, c + 1);
        return;
    }
    const unsigned char* t = sqlite3_column_text(from, c);
    sqlite3_bind_text(to, c + 1, reinterpret_cast<const char*>(t), sqlite3_column_bytes(from, c), SQLITE_TRANSIENT);
}

// A money column as its field reads it: empty is 0, a whole amount stays an integer, anything else is
// rounded to the field's four decimals.
void bindMoney(sqlite3_stmt* from, int c, sqlite3_stmt* to) {
    Money m;
    switch (sqlite3_column_type(from, c)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER: {
            const auto whole = Money::tryFromWhole(sqlite3_column_int64(from, c));
            if (!whole) throw DatabaseError("An amount of a leg does not fit its field");
            m = *whole;
            break;
        }
        case SQLITE_FLOAT:
            m = Money::fromDouble(sqlite3_column_double(from, c));
            break;
        default: {
            const unsigned char* t = sqlite3_column_text(from, c);
            m = Money::parse(t ? reinterpret_cast<const char*>(t) : "").value_or(Money());
            break;
        }
    }
    if (m.isWhole()) sqlite3_bind_int64(to, c + 1, m.units() / Money::Scale);
    else sqlite3_bind_double(to, c + 1, m.toDouble());
}

// One leg from `from`'s current row into `to`'s parameters, each column through its field's type.
void bindLeg(sqlite3_stmt* from, sqlite3_stmt* to) {
    for (int c : {cGBRek, cBetaalVerw, cFaktuur, cBesonderhede, cReconBTW}) bindText(from, c, to);
    sqlite3_bind_int64(to, cPeriode + 1,
                       sqlite3_column_type(from, cPeriode) == SQLITE_NULL ? 0 : sqlite3_column_int64(from, cPeriode));
    const unsigned char* day = sqlite3_column_text(from, cDatum);
    if (!day || !*day) {
        static const std::string zero = Date::fromSerial(0).toIso();
        sqlite3_bind_text(to, cDatum + 1, zero.data(), static_cast<int>(zero.size()), SQLITE_STATIC);
    } else {
        sqlite3_bind_text(to, cDatum + 1, reinterpret_cast<const char*>(day), sqlite3_column_bytes(from, cDatum),
                          SQLITE_TRANSIENT);
    }
    sqlite3_bind_double(to, cHoev + 1,
                        sqlite3_column_type(from, cHoev) == SQLITE_NULL ? 0.0 : sqlite3_column_double(from, cHoev));
    for (int c : {cDebiet, cKrediet, cKontrole}) bindMoney(from, c, to);
}

// Empties the ledger of `db` and its counter, so that the next leg written is number 1.
void emptyLedger(Connection& db) {
    db.execute("DELETE FROM Transaksies");
    db.execute("DELETE FROM sqlite_sequence where name='Transaksies'");
}

// What travels with a leg beside its columns in the scratch ledger.
struct LegOrigin {
    int64_t nr;                           // its number in the year before the renumbering
    std::optional<std::string> document;  // FaktuurLocation
};

// Appends every leg of `from` in ascending `Nr` to the ledger of `to`, each through its typed copy. `origins`
// is keyed by the number of the leg in `from`: when `from` is the year (`toScratch`), it is filled with each
// new scratch number's origin; otherwise it is read to give each leg its document back. Returns the old
// number of every leg by its new one.
std::unordered_map<int64_t, LegOrigin> copyLegs(Connection& from, Connection& to, bool toScratch,
                                                const std::unordered_map<int64_t, LegOrigin>& origins) {
    const std::string columns = std::string(kLegColumns) + (toScratch ? ", \"FaktuurLocation\"" : "");
    sqlite3_stmt* read = from.prepare("SELECT " + columns + ", \"Nr\" FROM \"Transaksies\" ORDER BY \"Nr\"");
    const int nrColumn = cCount + (toScratch ? 1 : 0);
    sqlite3_stmt* write = to.prepare("INSERT INTO \"Transaksies\" (" + std::string(kLegColumns) +
                                     (toScratch ? "" : ", \"FaktuurLocation\"") +
                                     ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?" + (toScratch ? ")" : ", ?)"));
    std::unordered_map<int64_t, LegOrigin> out;
    int rc;
    while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
        bindLeg(read, write);
        const int64_t nr = sqlite3_column_int64(read, nrColumn);
        LegOrigin origin{nr, std::nullopt};
        if (toScratch) {
            if (const unsigned char* d = sqlite3_column_text(read, cCount))
                origin.document = std::string(reinterpret_cast<const char*>(d), sqlite3_column_bytes(read, cCount));
        } else {
            const auto it = origins.find(nr);
            if (it == origins.end()) throw DatabaseError("A leg of the scratch ledger was not copied from the year");
            origin = it->second;
            if (origin.document)
                sqlite3_bind_text(write, cCount + 1, origin.document->data(), static_cast<int>(origin.document->size()),
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(write, cCount + 1);
        }
        step(to, write);
        out.emplace(to.lastInsertRowid(), std::move(origin));
        busyPulse();
    }
    if (rc != SQLITE_DONE) {
        const std::string msg = sqlite3_errmsg(from.handle());
        sqlite3_reset(read);
        throw DatabaseError(msg);
    }
    sqlite3_reset(read);
    return out;
}

// Gives every detail row the new number of its leg, and removes the rows of legs that are gone.
void followLegs(Connection& db, const std::unordered_map<int64_t, int64_t>& numbers) {
    struct Row {
        int64_t rowid;
        std::optional<int64_t> leg;
    };
    std::vector<Row> rows;
    sqlite3_stmt* read = db.prepare("SELECT rowid, \"No\" FROM \"KredDet\"");
    while (sqlite3_step(read) == SQLITE_ROW) {
        Row r{sqlite3_column_int64(read, 0), std::nullopt};
        if (sqlite3_column_type(read, 1) != SQLITE_NULL) r.leg = sqlite3_column_int64(read, 1);
        rows.push_back(r);
    }
    sqlite3_reset(read);
    sqlite3_stmt* move = db.prepare("UPDATE \"KredDet\" SET \"No\" = ? WHERE rowid = ?");
    sqlite3_stmt* drop = db.prepare("DELETE FROM \"KredDet\" WHERE rowid = ?");
    for (const Row& r : rows) {
        const auto it = r.leg ? numbers.find(*r.leg) : numbers.end();
        if (it == numbers.end()) {
            sqlite3_bind_int64(drop, 1, r.rowid);
            step(db, drop);
        } else if (it->second != *r.leg) {
            sqlite3_bind_int64(move, 1, it->second);
            sqlite3_bind_int64(move, 2, r.rowid);
            step(db, move);
        }
    }
}

// The periods of the new year: when the copy has a period 1, all thirteen laid by the period generator from
// the same month one year later; otherwise the copied periods stay.
void layPeriods(Connection& newYear, const std::function<void(YearEndStep)>& stepDone) {
    // The generator lives in the period window; one of our own, and whoever holds the shared one keeps it.
    TPeriodeOpstelForm* const held = PeriodeOpstelForm;
    struct RestoreHeld {
        TPeriodeOpstelForm* held;
        ~RestoreHeld() { PeriodeOpstelForm = held; }
    } restore{held};
    auto window = std::make_unique<TPeriodeOpstelForm>();
    Transaction tx(newYear);
    vt::Dataset& periods = window->PerTable;
    periods.close();
    periods.setConnection(&newYear);
    periods.open();
    if (periods.findKey({Value(1)})) {
        const Date begin = periods.field("BeginDatum").asDate();
        if (!begin.isNull()) {
            const Date expected = Date::fromYmd(begin.year() + 1, begin.month(), 1).value();
            window->MaandList->setCurrentIndex(begin.month() - 1);
            window->JaarUpDown->setValue(begin.year() + 1);
            window->BitBtn2Click();
            // The generator shows its own failures and goes on; here one must end the close.
            if (scalar(newYear, "SELECT count(*) FROM \"Periodes\"") != "13" ||
                scalar(newYear, "SELECT \"BeginDatum\" FROM \"Periodes\" WHERE \"PeriodeNr\" = 1") != expected.toIso())
                throw std::runtime_error("The periods of the new year could not be laid out");
        }
    }
    if (stepDone) stepDone(YearEndStep::Periods);
    tx.commit();
    periods.close();
}

}  // namespace

BankDetails readBankDetails(const fs::path& yearFolder) {
    BankDetails out;
    const auto ini = oldSettings(yearFolder);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = ini ? ini->readString(kBankSection, kBankKeys[i].key, kBankKeys[i].placeholder) : kBankKeys[i].placeholder;
    return out;
}

void writeNewYearSettings(const fs::path& oldYearFolder, const fs::path& file, const BankDetails& bank) {
    IniFile out(file);
    for (size_t i = 0; i < bank.size(); ++i) out.writeString(kBankSection, kBankKeys[i].key, bank[i]);
    if (const auto old = oldSettings(oldYearFolder)) {
        auto carry = [&](const char* section, const char* key) {
            if (old->keyExists(section, key)) out.writeString(section, key, old->readString(section, key));
        };
        carry("OPSTELLING", "TIPE");
        for (const char* section : kDocumentSections) {
            carry(section, "VOORVOEGSEL");
            carry(section, "NOMMER");
        }
    }
    out.save();
}

QString yearEndRefusal(Connection& year, const fs::path& programFolder, const std::string& newYear) {
    if (!isValidYearName(newYear) || existsNoCase(programFolder, newYear) ||
        !clashingYear(newYear, fillYearList(programFolder)).empty())
        return "The name of the new year is invalid";
    for (const char* account : {"500/001", "500/002", "501/000"})
        if (scalar(year, std::string("SELECT count(*) FROM \"Kodelys\" WHERE \"GBRek\" = '") + account + "'") == "0")
            return QString("The chart of accounts has no account %1: the year's profit cannot be carried to the new year")
                .arg(account);
    if (scalar(year, "SELECT count(*) FROM \"Kodelys\" WHERE substr(\"GBRek\", 1, 4) = '501/' AND \"GBRek\" <> '501/000'") != "0")
        return "Account 501/000 has sub-accounts: the year's profit cannot be carried to it. Remove them first";
    const auto scratch = findNoCase(programFolder, kScratchFile);
    if (!scratch || !fs::is_regular_file(*scratch))
        return "The empty database Empty.db is missing from the program folder";
    return {};
}

void renumberLegs(Connection& newYear, Connection& scratch, const std::function<void(YearEndStep)>& stepDone) {
    std::unordered_map<int64_t, LegOrigin> inScratch;
    {
        // Whatever the scratch file held is no part of the new year.
        Transaction tx(scratch);
        emptyLedger(scratch);
        inScratch = copyLegs(newYear, scratch, true, {});
        if (stepDone) stepDone(YearEndStep::ScratchFilled);
        tx.commit();
    }
    Transaction tx(newYear);
    emptyLedger(newYear);
    const std::unordered_map<int64_t, LegOrigin> back = copyLegs(scratch, newYear, false, inScratch);
    std::unordered_map<int64_t, int64_t> numbers;  // new number by old number
    numbers.reserve(back.size());
    for (const auto& [nr, origin] : back) numbers.emplace(origin.nr, nr);
    followLegs(newYear, numbers);
    if (stepDone) stepDone(YearEndStep::Renumbered);
    tx.commit();
}

}  // namespace vt::ledger

TFormJaarafsluit::TFormJaarafsluit(QWidget* owner) : vt::Form(owner, "FormJaarafsluit") {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 12);
    root->setSpacing(10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    Label3 = new QLabel(this);
    Label3->setObjectName("Label3");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setMinimumWidth(200);
    Label3->setBuddy(Edit1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label2, 0, 1);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);
    root->addSpacing(14);
    OKButton = vt::makeButton(this, "OKButton");
    OKButton->setDefault(true);
    BitBtn2 = vt::makeButton(this, "BitBtn2");
    root->addLayout(vt::buttonRow({OKButton, BitBtn2}));
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(OKButton, &QPushButton::clicked, this, &TFormJaarafsluit::OKButtonClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormJaarafsluit::BitBtn2Click);
    ToEng();
    resize(520, sizeHint().height());
    created();
}

TFormJaarafsluit::~TFormJaarafsluit() { ConnectionEmpty.close(); }

void TFormJaarafsluit::ToEng() {
    setWindowTitle("Year End");
    Label1->setText("The current year to be ended :");
    Label3->setText("The name of the new financial year :");
    BitBtn2->setText("Cancel");
    OKButton->setText("DO YEAR END");
}

void TFormJaarafsluit::formShow() {
    Label2->setText(vt::yearContext().yearName);
    OKButton->setEnabled(false);
    DirList = QStringList{".", ".."};
    std::error_code ec;
    for (auto it = fs::directory_iterator(vt::programFolder(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::error_code e2;
        const std::string name = it->path().filename().string();
        // A plain folder: neither a link nor hidden.
        if (it->is_symlink(e2) || !it->is_directory(e2) || name.empty() || name[0] == '.') continue;
        DirList << QString::fromStdString(name);
    }
    Edit1->clear();
    Edit1->setEnabled(true);
    BitBtn2->setEnabled(true);
    const std::string db = FormData ? FormData->ConnectionYear.database() : std::string();
    try {
        bank_ = vt::ledger::readBankDetails(db.empty() ? vt::yearContext().yearFolder : fs::path(db).parent_path());
    } catch (const std::exception&) {
        // An unreadable settings file ends the close with its error when the new one is written.
        for (size_t i = 0; i < bank_.size(); ++i) bank_[i] = vt::ledger::kBankKeys[i].placeholder;
    }
    Edit1->setFocus();
}

void TFormJaarafsluit::Edit1Change() {
    const QString name = Edit1->text();
    bool free = !running_ && !name.isEmpty() && vt::isValidYearName(name.toStdString());
    const QString upper = name.toUpper();
    for (const QString& d : DirList)
        if (free && d.toUpper() == upper) free = false;
    OKButton->setEnabled(free);
}

void TFormJaarafsluit::BitBtn2Click() { close(); }

void TFormJaarafsluit::formCloseQuery(bool& canClose) { canClose = !running_; }

void TFormJaarafsluit::formClose(vt::CloseAction& action) {
    (void)action;
    if (FormData) FormData->ConnectionNewYear.close();
    ConnectionEmpty.close();
    DirList.clear();
}

void TFormJaarafsluit::report(YearEndStep step) {
    if (stepDone) stepDone(step);
}

void TFormJaarafsluit::buildNewYear(const fs::path& program, const std::string& name) {
    Connection& year = FormData->ConnectionYear;
    Connection& newYear = FormData->ConnectionNewYear;
    const fs::path oldFile = year.database();
    const std::string closedYear = vt::yearContext().yearName.toStdString();
    vt::buildFolderInPlace(program / name, [&](const fs::path& staging) {
        try {
            vt::setWorkingFolder(staging);
            // A copy taken in the middle of a write would hold half of it: nothing may write to the open year
            // (not even another program on the same file) while it is copied.
            if (year.inTransaction()) throw std::runtime_error("The open year is being written to: try again");
            const fs::path dataFile = staging / vt::ledger::kDataFile;
            {
                Connection guard("YearEndCopy");
                guard.open(oldFile.string());
                vt::Transaction noWriters(guard);
                vt::ledger::scalar(guard, "SELECT count(*) FROM sqlite_master");
                vt::copyDataFile(oldFile, dataFile);
            }
            report(YearEndStep::Copied);
            vt::ledger::writeNewYearSettings(oldFile.parent_path(), staging / vt::ledger::kSettingsFile, bank_);
            report(YearEndStep::Settings);

            newYear.close();
            newYear.open(dataFile.string());
            // Each phase rewrites most of the file in one transaction: with the default cache SQLite would
            // spill pages to the file and read them back again before the commit.
            newYear.execute(kLargeCache);
            // The file becomes a year only by the rename: until then a crash leaves a hidden folder that the
            // next close removes, so its commits need not wait for the disk. It is flushed once, before the rename.
            newYear.execute(kNoSync);
            {
                vt::Transaction tx(newYear);
                vt::ledger::recalculate(newYear, {});
                vt::ledger::carryForward(newYear, closedYear, vt::Date::today());
                vt::ledger::recalculate(newYear, {});
                report(YearEndStep::CarriedForward);
                tx.commit();
            }
            vt::ledger::layPeriods(newYear, stepDone);

            const fs::path scratchFile = staging / vt::ledger::kScratchFile;
            vt::copyDataFile(*vt::findNoCase(program, vt::ledger::kScratchFile), scratchFile);
            ConnectionEmpty.open(scratchFile.string());
            ConnectionEmpty.execute(kLargeCache);
            ConnectionEmpty.execute(kNoSync);
            vt::ledger::renumberLegs(newYear, ConnectionEmpty, stepDone);
            ConnectionEmpty.close();
            fs::remove(scratchFile);
            newYear.close();
            syncFile(dataFile);
            report(YearEndStep::Closed);
        } catch (...) {
            // Nothing may hold a file of the folder that is about to be removed.
            ConnectionEmpty.close();
            newYear.close();
            throw;
        }
    });
    report(YearEndStep::Renamed);
}

void TFormJaarafsluit::OKButtonClick() {
    if (running_ || !FormData || !FormData->ConnectionYear.connected()) return;
    const fs::path program = vt::programFolder();
    const std::string name = Edit1->text().toStdString();
    // While the close runs nothing else in the dialog can be pressed, and it cannot be closed.
    struct Running {
        TFormJaarafsluit& f;
        explicit Running(TFormJaarafsluit& form) : f(form) {
            f.running_ = true;
            for (QWidget* w : {static_cast<QWidget*>(f.Edit1), static_cast<QWidget*>(f.OKButton),
                               static_cast<QWidget*>(f.BitBtn2)})
                w->setEnabled(false);
        }
        ~Running() {
            f.running_ = false;
            f.Edit1->setEnabled(true);
            f.BitBtn2->setEnabled(true);
            f.Edit1Change();
        }
    } running(*this);
    auto ask = [](const char* text) {
        return vt::messageDlg(text, vt::MsgType::Warning, vt::Buttons::YesNo) == vt::mrYes;
    };
    auto refused = [&] {
        const QString why = vt::ledger::yearEndRefusal(FormData->ConnectionYear, program, name);
        if (!why.isEmpty()) vt::messageDlg(why, vt::MsgType::Warning, vt::Buttons::Ok);
        return !why.isEmpty();
    };

    try {
        // Whatever a close that was killed half-way left behind goes before a new one begins.
        vt::removeStaleStagedFolders(program);
        if (refused()) return;
    } catch (const std::exception& e) {
        vt::messageDlg(QString::fromStdString(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
        return;
    }
    if (!ask("Do Year End ?")) return;
    try {
        vt::ledger::recalculate(FormData->ConnectionYear, {});
        report(YearEndStep::Recalculated);
    } catch (const std::exception& e) {
        vt::messageDlg(QString::fromStdString(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
        return;
    }
    if (!ask("This process accepts that all transactions for this year has been completed - Do Year End ?")) return;
    if (!ask("FINAL WARNING BEFORE YEAR END - Proceed ?")) return;

    const fs::path working = vt::workingFolder();
    try {
        // The name may have been taken while the questions were open.
        if (refused()) return;
        buildNewYear(program, name);
    } catch (const std::exception& e) {
        vt::setWorkingFolder(working);
        vt::messageDlg(QString::fromStdString(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
        return;
    }
    vt::setWorkingFolder(working);
    vt::messageDlg("Year End completed", vt::MsgType::Information, vt::Buttons::Ok);
    vt::messageDlg("Further transactions should be entered on the new year", vt::MsgType::Information,
                   vt::Buttons::Ok);
    if (yearEndDone) yearEndDone();
    running_ = false;
    setModalResult(vt::mrOk);
}
