// The bank batch window's statement import and recurring copy on a generated year of 100k legs, through
// the real window on the offscreen platform, each beside SQLite writing the same rows in the same run.
//
// Import: a statement of 10k lines in each of the four layouts (200 import rules, one rule in ten splitting
// its lines into three, one line in a hundred carried forward and passed over), chosen in the file dialog
// and imported with the layout's button; beside it SQLite inserting the same Bondel rows with one prepared
// statement in one transaction on a copy of the file, and `hledger print` reading the same file through an
// equivalent CSV rules file (one `if` block anchored at the start of the description per rule). Also the
// same file with its last line malformed, which must be refused without a row written.
//
// Recurring copy: 1,000 recurring payments (a third of them sharing references with the 1,000 lines already
// in the batch) copied with "Enter recurring payments", beside SQLite inserting the same rows raw in one
// transaction.
// The window's figures include the file dialog and the refresh that shows the new rows on every page; the
// reader and the store are also timed alone, on a copy of the year.
// Prints figures; nothing here asserts a time. VT_BENCH_NO_HLEDGER=1 leaves hledger out.
//
//   vt_import_bench                 (VT_BENCH_RUNS repeats each, default 3)
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BTWZoemUnit.h"
#include "BTWunit.h"
#include "BenchSupport.h"
#include "BenchWindows.h"
#include "BondelF.h"
#include "Connection.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "GBZoemUnit.h"
#include "HerBondelF.h"
#include "KVZoemUnit.h"
#include "KodelysUnit.h"
#include "KosteZoemUnit.h"
#include "PerZoemUnit.h"
#include "ProgramFolder.h"
#include "StatementImport.h"
#include "YearContext.h"

namespace fs = std::filesystem;
using namespace vt::bench;
using vt::capture::StatementLayout;

namespace {

constexpr int kLegs = 100000;
constexpr int kStatementLines = 10000;
constexpr int kRules = 200;
constexpr int kRecurring = 1000;
const char* kCashBook = "900/001";

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

int64_t count(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

int64_t countIn(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) fail("cannot open " + file.string());
    const int64_t n = count(db, sql);
    sqlite3_close(db);
    return n;
}

void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) fail(err ? err : "sqlite");
}

// ------------------------------------------------------------------------------------------ the files

struct Layout {
    const char* name;
    StatementLayout layout;
    QPushButton* TBondelForm::*button;
};

const Layout kLayouts[] = {
    {"Nedbank", StatementLayout::Nedbank, &TBondelForm::BitBtn3},
    {"FNB Personal", StatementLayout::FnbPersonal, &TBondelForm::BitBtn9},
    {"FNB Business", StatementLayout::FnbBusiness, &TBondelForm::BitBtn12},
    {"Standard", StatementLayout::Standard, &TBondelForm::BitBtn10},
};

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string rulePrefix(int rule) {
    char b[16];
    std::snprintf(b, sizeof b, "PAYEE%03d", rule);
    return b;
}

// The accounts the rules send lines to: expense and income accounts of the generated chart.
std::vector<std::string> ruleAccounts(const fs::path& year) {
    sqlite3* db = nullptr;
    sqlite3_open(year.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT GBRek FROM Kodelys WHERE substr(GBRek, 5) <> '000' AND GBRek NOT LIKE '900%' ORDER BY GBRek",
                       -1, &st, nullptr);
    std::vector<std::string> out;
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (out.size() < kRules) fail("the generated chart has too few accounts");
    return out;
}

// A statement in the layout: every line of a day of March to December 2024, the description of one of the
// rules (or, one line in a hundred, "OORGEDRA"), amounts below a thousand both ways. With `badLast` its
// last line has an amount that is not a number.
std::string statementText(StatementLayout layout, bool badLast) {
    std::mt19937 rng(7);
    std::string out;
    if (layout == StatementLayout::FnbBusiness)
        out += "Account,62000000000\nName,GENERATED\nFrom,2024/03/01\nTo,2024/12/31\nBalance,0\nCurrency,ZAR\n"
               "Date,Amount,Balance,Description\n";
    if (layout == StatementLayout::Standard) out += "62000000000,0,OPENING BALANCE\n";
    char b[256];
    for (int i = 0; i < kStatementLines; ++i) {
        const int month = 3 + static_cast<int>(rng() % 10), day = 1 + static_cast<int>(rng() % 28);
        const bool carried = rng() % 100 == 0;
        const std::string description = carried ? "OORGEDRA" : rulePrefix(static_cast<int>(rng() % kRules)) + " REF " +
                                                                   std::to_string(rng() % 100000);
        const long cents = static_cast<long>(rng() % 99999) + 1;
        const bool out_ = rng() % 3 != 0;
        char amount[32];
        std::snprintf(amount, sizeof amount, "%s%ld.%02ld", out_ ? "-" : "", cents / 100, cents % 100);
        const bool last = i == kStatementLines - 1;
        const std::string money = last && badLast ? std::string("1.2.3") : std::string(amount);
        switch (layout) {
            case StatementLayout::Nedbank:
                std::snprintf(b, sizeof b, "%02d %s 24,%s,%s,1000.00\n", day, kMonths[month - 1], description.c_str(),
                              last && badLast ? money.c_str()
                                              : ((out_ ? "-R " : "R ") + std::string(amount + (out_ ? 1 : 0))).c_str());
                break;
            case StatementLayout::FnbPersonal:
                std::snprintf(b, sizeof b, "62000000000,%d,\"%02d %s\",\"%s\",,,%s,1000.00,0\n", i, day, kMonths[month - 1],
                              description.c_str(), money.c_str());
                break;
            case StatementLayout::FnbBusiness:
                std::snprintf(b, sizeof b, "2024/%02d/%02d,%s,1000.00,%s\n", month, day, money.c_str(), description.c_str());
                break;
            case StatementLayout::Standard:
                std::snprintf(b, sizeof b, "62000000000,2024%02d%02d,%d,%s,1000.00,%s,x\n", month, day, i, money.c_str(),
                              description.c_str());
                break;
        }
        out += b;
    }
    return out;
}

// hledger's reading of the same file: the fields the layout reads, the accounts of the rules by the start of
// the description, the carried-forward lines skipped.
std::string hledgerRules(StatementLayout layout, const std::vector<std::string>& accounts) {
    std::string r;
    switch (layout) {
        case StatementLayout::Nedbank:
            r = "fields date, description, amount, balance\ndate-format %d %b %y\n";
            break;
        case StatementLayout::FnbPersonal:
            r = "fields acc, nr, day, description, f5, f6, amount, balance, f9\ndate %day 2024\ndate-format %d %b %Y\n";
            break;
        case StatementLayout::FnbBusiness:
            r = "skip 7\nfields date, amount, balance, description\ndate-format %Y/%m/%d\n";
            break;
        case StatementLayout::Standard:
            r = "fields acc, date, ref, amount, balance, description, x\ndate-format %Y%m%d\nif %date ^0$\n  skip\n";
            break;
    }
    r += "account1 assets:bank\nif %description ^OORGEDRA$\n  skip\n";
    for (int k = 0; k < kRules; ++k) r += "if %description ^" + rulePrefix(k) + "\n  account2 " + accounts[k] + "\n";
    return r;
}

double runTool(const std::vector<std::string>& args) {
    return seconds([&] {
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("hledger failed on " + args[2]);
    });
}

bool haveTool(const char* name) {
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// ---------------------------------------------------------------------------------------- the window

void openYear(const fs::path& programDir, const std::string& yearName) {
    openCaptureYear(programDir, yearName, programDir / yearName);
}

void closeYear() { closeCaptureYear(); }

// Answers the modal windows a command opens, as soon as each is up: the file dialog with `file`, the options
// of a recurring copy with Accept, and a message box with its first button; remembers the boxes' texts.
class Answers {
public:
    explicit Answers(fs::path file = {}) : file_(std::move(file)) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }
    std::vector<std::string> boxes;

private:
    void answer() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (auto* d = qobject_cast<QFileDialog*>(w)) {
            d->selectFile(QString::fromStdString(file_.string()));
            static_cast<QDialog*>(d)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            boxes.push_back(box->text().toStdString());
            box->buttons().front()->click();
        } else if (auto* h = qobject_cast<THerBondelForm*>(w)) {
            h->BitBtn1->click();
        }
    }
    fs::path file_;
    QTimer timer_;
};

fs::path programFolder(const std::string& yearName, const fs::path& year) {
    return programFolderWith("import-program", yearName, year);
}

void addRules(const fs::path& year, const std::vector<std::string>& accounts) {
    sqlite3* db = nullptr;
    sqlite3_open(year.c_str(), &db);
    exec(db, "BEGIN");
    exec(db, "DELETE FROM rules2018");
    for (int k = 0; k < kRules; ++k)
        exec(db, "INSERT INTO rules2018 (Beskrywing, Rekno, ExtraReels) VALUES ('" + rulePrefix(k) + "', '" +
                     accounts[k] + "', " + (k % 10 == 0 ? "3" : "1") + ")");
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// SQLite inserting `lines` into Bondel of `file` with one prepared statement in one transaction; ms.
double rawInsert(const fs::path& file, const std::vector<vt::capture::BatchLine>& lines) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    count(db, "SELECT COUNT(*) FROM Bondel");
    const double s = seconds([&] {
        exec(db, "BEGIN IMMEDIATE");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO Bondel (GBRek, RekNo, KVRek, KosteKode, Periode, Datum, Verw, Faktuur, "
                           "Besonderhede, BTW, Inklusief, Recon, Tipe) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &st, nullptr);
        auto text = [&](int i, const std::optional<std::string>& v) {
            if (v && !v->empty())
                sqlite3_bind_text(st, i, v->c_str(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(st, i);
        };
        for (const vt::capture::BatchLine& l : lines) {
            text(1, l.cashBook);
            text(2, l.account);
            text(3, l.cashFlowCode);
            text(4, l.costCode);
            sqlite3_bind_int64(st, 5, l.period.value_or(0));
            const std::string date = l.date ? l.date->toIso() : std::string();
            text(6, date);
            text(7, l.reference);
            text(8, l.invoice);
            text(9, l.description);
            sqlite3_bind_int64(st, 10, l.vatCode.value_or(0));
            sqlite3_bind_double(st, 11, l.inclusive.value_or(vt::Money()).toDouble());
            sqlite3_bind_int(st, 12, l.recon ? 1 : 0);
            sqlite3_bind_int64(st, 13, l.page.value_or(0));
            if (sqlite3_step(st) != SQLITE_DONE) fail(sqlite3_errmsg(db));
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
    });
    sqlite3_close(db);
    return s * 1e3;
}

void importRun(const fs::path& year, const std::vector<std::string>& accounts, Figures& f) {
    const std::string yearName = "Import";
    for (const Layout& l : kLayouts) {
        const std::string key = l.name;
        const fs::path file = benchDir() / "import-statement.csv";
        const fs::path bad = benchDir() / "import-statement-bad.csv";
        std::ofstream(file, std::ios::binary) << statementText(l.layout, false);
        std::ofstream(bad, std::ios::binary) << statementText(l.layout, true);

        // The rows the import writes, worked out beforehand for the reference.
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<vt::capture::ImportRule> rules;
        for (int k = 0; k < kRules; ++k)
            rules.push_back({QString::fromStdString(rulePrefix(k)), accounts[k], k % 10 == 0 ? 3 : 1});
        const auto statement = vt::capture::readStatement(
            vt::capture::statementLines(QByteArray::fromStdString(bytes)), l.layout, "2024");
        const auto rows = vt::capture::importedBatchLines(statement, rules, {kCashBook, 3, "ST"});
        f.add(key + " rows", static_cast<double>(rows.size()));
        const fs::path refCopy = workingCopy(year, "import-reference.db");
        f.add(key + " reference", rawInsert(refCopy, rows));
        fs::remove(refCopy);

        // The reader and the store alone, from the file to the stored rows, without the window.
        {
            const fs::path libCopy = workingCopy(year, "import-library.db");
            vt::Connection c("library");
            c.open(libCopy.string());
            countIn(libCopy, "SELECT COUNT(*) FROM Bondel");
            f.add(key + " library", seconds([&] {
                      std::ifstream statementFile(file, std::ios::binary);
                      const std::string text((std::istreambuf_iterator<char>(statementFile)),
                                             std::istreambuf_iterator<char>());
                      const auto read = vt::capture::readStatement(
                          vt::capture::statementLines(QByteArray::fromStdString(text)), l.layout, "2024");
                      vt::capture::storeImportedLines(c, vt::capture::importedBatchLines(read, rules, {kCashBook, 3, "ST"}));
                  }) * 1e3);
            c.close();
            fs::remove(libCopy);
        }

        const fs::path dir = programFolder(yearName, year);
        const fs::path db = dir / yearName / "VelkorTellixDataFile.db";
        openYear(dir, yearName);
        BondelForm = new TBondelForm();
        BondelForm->show();
        QApplication::processEvents();
        BondelForm->ComboBox1->setCurrentIndex(2);
        BondelForm->Edit1->setText("ST");
        BondelForm->Edit2->setText("2024");
        {
            Answers answers(bad);
            f.add(key + " refuse", seconds([&] { (BondelForm->*(l.button))->click(); }) * 1e3);
            if (answers.boxes.size() != 1 || answers.boxes[0].find("line " + std::to_string(kStatementLines + (
                l.layout == StatementLayout::FnbBusiness ? 7 : l.layout == StatementLayout::Standard ? 1 : 0))) ==
                std::string::npos)
                fail(key + ": the malformed last line was not refused as expected");
        }
        if (BondelForm->Table1.recordCount() != 0) fail(key + ": the refused file wrote rows");
        {
            Answers answers(file);
            f.add(key + " import", seconds([&] { (BondelForm->*(l.button))->click(); }) * 1e3);
            if (!answers.boxes.empty()) fail(key + ": " + answers.boxes[0]);
        }
        if (BondelForm->Table1.recordCount() != static_cast<int>(rows.size())) fail(key + ": another number of rows");
        BondelForm->hide();
        freeWindow(BondelForm);
        closeYear();
        if (countIn(db, "SELECT COUNT(*) FROM Bondel") != static_cast<int64_t>(rows.size()))
            fail(key + ": another number of rows stored");

        if (haveTool("hledger") && !std::getenv("VT_BENCH_NO_HLEDGER")) {
            const fs::path rulesFile = benchDir() / "import-statement.csv.rules";
            std::ofstream(rulesFile) << hledgerRules(l.layout, accounts);
            f.add(key + " hledger",
                  runTool({"hledger", "-f", file.string(), "--rules-file", rulesFile.string(), "print"}) * 1e3);
        }
    }
}

// A batch of 1,000 payments in the cash book, and 1,000 recurring payments, every third sharing its reference
// with a line of the batch.
void addRecurring(const fs::path& year) {
    sqlite3* db = nullptr;
    sqlite3_open(year.c_str(), &db);
    exec(db, "BEGIN");
    exec(db, "DELETE FROM Bondel");
    for (int i = 0; i < kRecurring; ++i) {
        exec(db, "INSERT INTO Bondel (GBRek, RekNo, Periode, Datum, Verw, Besonderhede, BTW, Inklusief, Recon, Tipe) "
                 "VALUES ('900/001', '400/001', 1, '2024-03-05', 'B" + std::to_string(i) + "', 'typed', 0, 10.5, 0, 0)");
        const std::string ref = i % 3 == 0 ? "b" + std::to_string(i) : "R" + std::to_string(i);
        exec(db, "INSERT INTO Bondel (GBRek, RekNo, Periode, Datum, Verw, Faktuur, Besonderhede, BTW, Inklusief, Recon, "
                 "Tipe) VALUES ('900/001', '400/002', " + std::to_string(1 + i % 28) + ", '2020-01-01', '" + ref +
                     "', 'F" + std::to_string(i) + "', 'recurring', 0, 99.25, " + (i % 2 ? "1" : "0") + ", 2)");
    }
    exec(db, "COMMIT");
    sqlite3_close(db);
}

void recurringRun(const fs::path& year, Figures& f) {
    const std::string yearName = "Recurring";
    const fs::path dir = programFolder(yearName, year);
    const fs::path db = dir / yearName / "VelkorTellixDataFile.db";
    addRecurring(db);
    const fs::path refCopy = workingCopy(db, "recurring-reference.db");

    openYear(dir, yearName);
    BondelForm = new TBondelForm();
    BondelForm->show();
    QApplication::processEvents();
    {
        Answers answers;
        f.add("copy", seconds([] { BondelForm->BitBtn1->click(); }) * 1e3);
        if (!answers.boxes.empty()) fail("recurring copy: " + answers.boxes[0]);
    }
    if (BondelForm->BBTable.recordCount() != 2 * kRecurring) fail("recurring copy: another number of lines");
    BondelForm->hide();
    freeWindow(BondelForm);
    closeYear();

    // The same rows, as the copy stored them, inserted raw.
    std::vector<vt::capture::BatchLine> rows;
    {
        vt::Connection c("reference");
        c.open(db.string());
        for (vt::capture::BatchLine& l : vt::capture::readBatchLines(c, kCashBook, vt::capture::BatchPage::Payments))
            if (l.description == std::optional<std::string>("recurring")) rows.push_back(std::move(l));
        c.close();
    }
    if (rows.size() != static_cast<size_t>(kRecurring)) fail("recurring copy: the copies cannot be read back");
    f.add("copy reference", rawInsert(refCopy, rows));
    fs::remove(refCopy);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = benchRuns(3);

    const fs::path generated = generatedYear("import", kLegs, 750);
    const std::vector<std::string> accounts = ruleAccounts(generated);
    const fs::path year = workingCopy(generated, "import-year.db");
    addRules(year, accounts);

    Figures f;
    for (int i = 0; i < runs; ++i) {
        importRun(year, accounts, f);
        recurringRun(year, f);
    }
    std::printf("\n%d legs, 750 accounts, %d rules, median of %d run(s)\n", kLegs, kRules, runs);
    std::printf("  importing a %d-line statement (rows written: see each line)\n", kStatementLines);
    for (const Layout& l : kLayouts) {
        const std::string k = l.name;
        const double imp = f.med(k + " import"), ref = f.med(k + " reference"), hl = f.med(k + " hledger");
        std::printf("    %-13s %6.0f rows  window %8.1f ms   SQLite %7.1f ms  ratio %5.2f (budget 2.0)", l.name,
                    f.med(k + " rows"), imp, ref, ref > 0 ? imp / ref : 0.0);
        if (hl > 0)
            std::printf("   hledger print %8.1f ms  ratio %5.3f (budget < 1)\n", hl, imp / hl);
        else
            std::printf("   hledger not run\n");
        std::printf("    %-13s reader and store without the window %8.1f ms  ratio %5.2f to SQLite\n", "",
                    f.med(k + " library"), ref > 0 ? f.med(k + " library") / ref : 0.0);
        std::printf("    %-13s refusing the file with its last line malformed %8.1f ms  (%.2f x the import, budget "
                    "<= 1; nothing written)\n",
                    "", f.med(k + " refuse"), imp > 0 ? f.med(k + " refuse") / imp : 0.0);
    }
    const double copy = f.med("copy"), ref = f.med("copy reference");
    std::printf("  copying %d recurring payments into a %d-line batch\n", kRecurring, kRecurring);
    std::printf("    window %8.1f ms   SQLite raw inserts, one transaction %7.1f ms   ratio %5.2f (budget 3.0)\n", copy,
                ref, ref > 0 ? copy / ref : 0.0);
    return 0;
}
