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
#include <cerrno>
#include <memory>
#include <optional>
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

// A money field's reading of a stored value: empty is 0, a whole amount stays an integer, anything else is
// rounded to the field's four decimals. Registered as an SQL function for the typed copy of the legs.
void moneyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    Money m;
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER: {
            const auto whole = Money::tryFromWhole(sqlite3_value_int64(v));
            if (!whole) {
                sqlite3_result_error(ctx, "An amount of a leg does not fit its field", -1);
                return;
            }
            m = *whole;
            break;
        }
        case SQLITE_FLOAT:
            m = Money::fromDouble(sqlite3_value_double(v));
            break;
        default: {
            const unsigned char* t = sqlite3_value_text(v);
            m = Money::parse(t ? reinterpret_cast<const char*>(t) : "").value_or(Money());
            break;
        }
    }
    if (m.isWhole()) sqlite3_result_int64(ctx, m.units() / Money::Scale);
    else sqlite3_result_double(ctx, m.toDouble());
}

constexpr const char* kMoneyFunction = "vt_leg_money";

void registerMoneyFunction(Connection& db) {
    if (sqlite3_create_function_v2(db.handle(), kMoneyFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   moneyFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(sqlite3_errmsg(db.handle()));
}

// The columns of a leg that the scratch ledger holds (it has no `FaktuurLocation`: scratch files of every age
// lack it), and the typed copy of each as its field reads it: empty numbers 0, an empty date the zero date,
// amounts through their four decimals, texts as they are. `Nr` is given anew by the insert.
constexpr const char* kLegColumns =
    "\"GBRek\", \"Periode\", \"Datum\", \"BetaalVerw\", \"Faktuur\", \"Besonderhede\", \"Hoev\", \"Debiet\", "
    "\"Krediet\", \"ReconBTW\", \"Kontrole\"";

std::string typedLegColumns() {
    const std::string zero = Date::fromSerial(0).toIso();
    auto text = [](const char* c) { return std::string("CAST(\"") + c + "\" AS TEXT)"; };
    auto money = [](const char* c) { return std::string(kMoneyFunction) + "(\"" + c + "\")"; };
    return text("GBRek") + ", CASE WHEN \"Periode\" IS NULL THEN 0 ELSE CAST(\"Periode\" AS INTEGER) END, " +
           "CASE WHEN ifnull(CAST(\"Datum\" AS TEXT), '') = '' THEN '" + zero + "' ELSE CAST(\"Datum\" AS TEXT) END, " +
           text("BetaalVerw") + ", " + text("Faktuur") + ", " + text("Besonderhede") +
           ", CASE WHEN \"Hoev\" IS NULL THEN 0.0 ELSE CAST(\"Hoev\" AS REAL) END, " + money("Debiet") + ", " +
           money("Krediet") + ", " + text("ReconBTW") + ", " + money("Kontrole");
}

constexpr const char* kOtherFile = "vt_year_end_other";

// Another database file attached to `db` under kOtherFile while alive (outside any transaction of `db`).
class Attached {
public:
    Attached(Connection& db, const std::string& file) : db_(db) {
        sqlite3_stmt* st = db.prepare(std::string("ATTACH ? AS ") + kOtherFile);
        sqlite3_bind_text(st, 1, file.data(), static_cast<int>(file.size()), SQLITE_TRANSIENT);
        step(db, st);
    }
    ~Attached() {
        sqlite3_exec(db_.handle(), (std::string("DETACH ") + kOtherFile).c_str(), nullptr, nullptr, nullptr);
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

private:
    Connection& db_;
};

// Empties the ledger of `db` and its counter, so that the next leg written is number 1.
void emptyLedger(Connection& db) {
    db.execute("DELETE FROM Transaksies");
    db.execute("DELETE FROM sqlite_sequence where name='Transaksies'");
}

// Appends every leg of the attached file's ledger, in ascending `Nr`, to the ledger of `db` through the typed
// copy, in one statement. The ledger of `db` was emptied with its counter, so the legs are numbered 1, 2, 3 …
// in that order; anything else is refused.
void copyLegsIn(Connection& db, int64_t expected) {
    db.execute(std::string("INSERT INTO \"Transaksies\" (") + kLegColumns + ") SELECT " + typedLegColumns() +
               " FROM " + kOtherFile + ".\"Transaksies\" ORDER BY \"Nr\"");
    const std::string numbers = scalar(db, "SELECT count(*) || '/' || ifnull(min(\"Nr\"), 1) || '/' || "
                                           "ifnull(max(\"Nr\"), 0) FROM \"Transaksies\"");
    if (numbers != std::to_string(expected) + "/1/" + std::to_string(expected))
        throw DatabaseError("The legs could not be numbered from 1 (" + numbers + ")");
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
    // The legs in their order: the position of each is its new number. Their documents wait here meanwhile.
    std::vector<int64_t> order;
    std::vector<std::pair<int64_t, std::string>> documents;  // new number, FaktuurLocation
    {
        sqlite3_stmt* read = newYear.prepare("SELECT \"Nr\", \"FaktuurLocation\" FROM \"Transaksies\" ORDER BY \"Nr\"");
        int rc;
        while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
            order.push_back(sqlite3_column_int64(read, 0));
            if (const unsigned char* d = sqlite3_column_text(read, 1))
                documents.emplace_back(static_cast<int64_t>(order.size()),
                                       std::string(reinterpret_cast<const char*>(d), sqlite3_column_bytes(read, 1)));
        }
        sqlite3_reset(read);
        if (rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(newYear.handle()));
    }
    const auto count = static_cast<int64_t>(order.size());
    registerMoneyFunction(scratch);
    registerMoneyFunction(newYear);
    {
        Attached year(scratch, newYear.database());
        // Whatever the scratch file held is no part of the new year.
        Transaction tx(scratch);
        emptyLedger(scratch);
        copyLegsIn(scratch, count);
        if (stepDone) stepDone(YearEndStep::ScratchFilled);
        tx.commit();
    }
    Attached copy(newYear, scratch.database());
    Transaction tx(newYear);
    emptyLedger(newYear);
    copyLegsIn(newYear, count);
    sqlite3_stmt* put = newYear.prepare("UPDATE \"Transaksies\" SET \"FaktuurLocation\" = ? WHERE \"Nr\" = ?");
    for (const auto& [nr, document] : documents) {
        sqlite3_bind_text(put, 1, document.data(), static_cast<int>(document.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(put, 2, nr);
        step(newYear, put);
    }
    std::unordered_map<int64_t, int64_t> numbers;  // new number by old number
    numbers.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) numbers.emplace(order[i], static_cast<int64_t>(i + 1));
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
