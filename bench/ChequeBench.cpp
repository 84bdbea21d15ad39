// The cheque window posting one document of 500 split lines through its real window on the offscreen
// platform, beside SQLite inserting the same legs and cost records and deleting the split lines in one
// transaction on a copy of the same file; and the opening of the cheque and deposit windows on generated
// years of 10k, 100k and 1M legs. Prints figures; nothing here asserts a time.
//
//   vt_cheque_bench [legs ...]     (default: 10000 100000 1000000; VT_BENCH_RUNS repeats each, default 3)
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BTWZoemUnit.h"
#include "BTWunit.h"
#include "BenchSqlite.h"
#include "BenchSupport.h"
#include "BenchWindows.h"
#include "ChequePosting.h"
#include "Connection.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "DepUnit.h"
#include "GBZoemUnit.h"
#include "KVZoemUnit.h"
#include "KodelysUnit.h"
#include "KosteZoemUnit.h"
#include "LookupComboBox.h"
#include "PerZoemUnit.h"
#include "ProgramFolder.h"
#include "TjekUnit.h"
#include "YearContext.h"

namespace fs = std::filesystem;
using namespace vt::bench;
using vt::Money;
namespace c = vt::capture;

namespace {

// The kept prepared year holds this many split lines, while its folder is named after the
// generator revision and the leg count alone. After a change here the kept folders must be made
// anew, or the record counts checked in run no longer agree.
constexpr int kLines = 500;

// std::exit does not unwind the stack, so databases and windows that are open at that point are
// not closed by their owners. It does not return, which lets the callers go on without a branch
// for the failure.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// sqlite3_open creates a file that is not there, so a wrong path shows up only at the first
// statement that needs a table. The caller owns the handle and closes it.
sqlite3* openDb(const fs::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) fail("cannot open " + file.string());
    return db;
}

void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it. SQLite may leave err null, and
        // then the connection's own last message is used.
        const std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        fail(msg + " [" + sql + "]");
    }
}

// Compiles the first statement of the text only; the caller finalizes it before closing the
// database.
sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db) + (" [" + sql + "]"));
    return s;
}

// For statements that return no rows: a row counts as a failure here too. Clearing the bindings
// makes every parameter NULL again, so one left unbound in the next round does not keep the
// previous round's value.
void step(sqlite3* db, sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) fail(std::string(sqlite3_errmsg(db)) + " [" + sqlite3_sql(s) + "]");
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
}

// Gives -1 when the query yields no row, a value no real count can equal, so the comparisons in
// run then fail rather than pass by chance.
int64_t count(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = prepare(db, sql);
    const int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
}

// A copy of the generated year with cost codes and one document's split lines: accounts of the chart
// that are no group, cash book or VAT account, codes at 0 % and 15 %, every other line with a cost code.
void prepareYear(const fs::path& generated, const fs::path& file) {
    fs::copy_file(generated, file, fs::copy_options::overwrite_existing);
    sqlite3* db = openDb(file);
    exec(db, "BEGIN");
    // The remainder keeps the codes at three characters: 1 to 9 give C01 to C09 and 10 gives C00.
    // These cover every code that the split lines below refer to.
    for (int i = 1; i <= 10; ++i)
        exec(db, "INSERT INTO CostRek (Kode, Beskrywing) VALUES ('C0" + std::to_string(i % 10) + "', 'Centre')");
    std::vector<std::string> accounts;
    sqlite3_stmt* st = prepare(db, "SELECT GBRek FROM Kodelys ORDER BY GBRek");
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string a = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // The length is tested first, so that substr(4) stays within the text. Of 100/000, 100/010
        // and 900/001 only 100/010 is kept: the first ends in 000 and the last begins with 900.
        if (a.size() == 7 && a.substr(4) != "000" && a.rfind("900", 0) != 0 && a.rfind("800", 0) != 0) accounts.push_back(a);
    }
    sqlite3_finalize(st);
    if (accounts.empty()) fail("the generated chart has no accounts to post to");
    sqlite3_stmt* line = prepare(db, "INSERT INTO Tjektoedeel (GBRek, Beskrywing, KVRek, KosteKode, Hoev, EPrys, BTWKode) "
                                     "VALUES (?, ?, NULL, ?, ?, ?, ?)");
    for (int i = 0; i < kLines; ++i) {
        bindText(line, 1, accounts[static_cast<size_t>(i * 7) % accounts.size()]);
        bindText(line, 2, "Split line " + std::to_string(i));
        // Odd lines leave the parameter unbound, and step has cleared it, so their cost code is
        // stored as NULL.
        if (i % 2 == 0) bindText(line, 3, "C0" + std::to_string(i % 10));
        sqlite3_bind_double(line, 4, 1 + i % 3);
        sqlite3_bind_double(line, 5, 10.01 + i * 3.17);
        sqlite3_bind_int(line, 6, i % 2);
        step(db, line);
    }
    sqlite3_finalize(line);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// The result is kept between runs and must not be posted to, since a posting deletes the split
// lines. The callers copy it first. For 10000 legs at revision 2 the folder is cheque-r2-10000.
fs::path preparedYear(int legs) {
    const fs::path dir = benchDir() / ("cheque-r" + std::to_string(kGeneratorRevision) + "-" + std::to_string(legs));
    const fs::path file = dir / "VelkorTellixDataFile.db";
    if (!fs::exists(file)) {
        fs::create_directories(dir);
        prepareYear(generatedYear("window", legs, 750), file);
    }
    return file;
}

// The same day that run sets in the window's date picker; the two have to change together.
vt::Date documentDate() { return *vt::Date::fromYmd(2024, 3, 5); }

// The document as the window fills it below, worked out with the posting rules before any timing.
c::DocumentPosting precompute(const fs::path& file) {
    // The VAT rates are read into a map first, so that each split line finds its percentage
    // without another query.
    sqlite3* db = openDb(file);
    std::map<int64_t, double> rates;
    sqlite3_stmt* r = prepare(db, "SELECT BTWKode, Persentasie FROM BTWTipes");
    while (sqlite3_step(r) == SQLITE_ROW) rates[sqlite3_column_int64(r, 0)] = sqlite3_column_double(r, 1);
    sqlite3_finalize(r);
    std::vector<c::PricedLine> lines;
    sqlite3_stmt* st = prepare(db, "SELECT GBRek, Beskrywing, KosteKode, Hoev, EPrys, BTWKode FROM Tjektoedeel");
    while (sqlite3_step(st) == SQLITE_ROW) {
        c::PricedLine p;
        p.line.account = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        p.line.description = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        // sqlite3_column_text gives a null pointer for NULL, which a string cannot be assigned
        // from, so a line without a cost code leaves the field unset.
        if (sqlite3_column_type(st, 2) != SQLITE_NULL) p.line.costCode = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        p.line.quantity = sqlite3_column_double(st, 3);
        p.line.unitPrice = Money::fromDouble(sqlite3_column_double(st, 4));
        p.line.vatCode = sqlite3_column_int64(st, 5);
        const auto rate = rates.find(*p.line.vatCode);
        // A VAT code missing from BTWTipes is passed on as no rate, which keeps it apart from a
        // rate of 0 %.
        p.amounts = c::splitAmounts(p.line, rate == rates.end() ? std::nullopt : std::optional<double>(rate->second), false);
        lines.push_back(std::move(p));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    c::DocumentHeader doc;
    // These values repeat what run enters in the window. A change on one side only would have the
    // window and the reference post different documents.
    doc.number = "CHQ1";
    doc.invoice = "INV1";
    doc.period = 1;
    doc.date = documentDate();
    doc.cashBookEntry = "900/001 - Bank";
    doc.payee = "Supplier";
    return c::splitModePosting(c::DocumentKind::Cheque, doc, lines);
}

// SQLite inserting the precomputed rows and deleting the split lines in one transaction; the statements
// are prepared inside the timing, as a posting prepares its own. Its time in ms.
double referencePosting(const fs::path& file, const c::DocumentPosting& p) {
    // Opening and closing the file stay outside the timing, while the commit is inside it, so the
    // figure includes the writing to the file.
    sqlite3* db = openDb(file);
    const double ms = seconds([&] {
        // IMMEDIATE takes the write lock at the start rather than at the first insert.
        exec(db, "BEGIN IMMEDIATE");
        sqlite3_stmt* leg = prepare(db,
            "INSERT INTO Transaksies (GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Hoev, Debiet, "
            "Krediet, ReconBTW) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* cost = prepare(db, kCostInsert);
        for (const c::Leg& l : p.legs) {
            bindLeg(leg, l);
            step(db, leg);
        }
        for (const c::CostRecord& r : p.cost) {
            bindCost(cost, r);
            step(db, cost);
        }
        exec(db, "DELETE FROM Tjektoedeel");
        exec(db, "COMMIT");
        sqlite3_finalize(leg);
        sqlite3_finalize(cost);
    }) * 1e3;
    if (count(db, "SELECT COUNT(*) FROM Tjektoedeel") != 0) fail("the reference left split lines");
    sqlite3_close(db);
    return ms;
}

void openYear(const fs::path& programDir, const std::string& yearName) {
    openCaptureYear(programDir, yearName, programDir / yearName);
}

void closeYear() { closeCaptureYear(); }

fs::path programFolder(const std::string& yearName, const fs::path& prepared) {
    // The program folder is built anew for each run, so the window always starts from a file that
    // still has its split lines, whatever the run before posted.
    const fs::path dir = programFolderWith("cheque-program", yearName, prepared);
    settle(dir / yearName / "VelkorTellixDataFile.db");
    return dir;
}

void run(int legs, Figures& f) {
    const fs::path prepared = preparedYear(legs);
    const fs::path refCopy = workingCopy(prepared, "cheque-reference.db");
    settle(refCopy);
    // Has to come before referencePosting, which deletes the split lines this reads from the same
    // copy.
    const c::DocumentPosting document = precompute(refCopy);
    f.add("reference", referencePosting(refCopy, document));
    fs::remove(refCopy);

    const std::string yearName = "Cheque" + std::to_string(legs);
    const fs::path dir = programFolder(yearName, prepared);
    openYear(dir, yearName);
    // Both windows are opened before anything is posted, as both are checked to show the split
    // lines and the posting removes them.
    f.add("open_deposit", openWindow(DepForm));
    if (DepForm->Table1.recordCount() != kLines) fail("the deposit window does not show the split lines");
    closeWindow(DepForm);
    f.add("open_cheque", openWindow(TjekForm));
    if (TjekForm->Table1.recordCount() != kLines) fail("the cheque window does not show the split lines");
    TjekForm->RadioButton1->click();
    TjekForm->Edit8->setText("CHQ1");
    TjekForm->Edit3->setText("INV1");
    TjekForm->PeriodeCombo->selectKey("1");
    TjekForm->DatePicker->setDate(QDate(2024, 3, 5));
    // findText gives -1 when no entry begins with 900/001, which the check on the next line turns
    // into a failure before any posting is timed.
    TjekForm->KasboekCombo->setCurrentIndex(TjekForm->KasboekCombo->findText("900/001", Qt::MatchStartsWith));
    if (TjekForm->KasboekCombo->currentIndex() < 0) fail("the generated chart has no cash book 900/001");
    TjekForm->FirmaCombo->setEditText("Supplier");
    // The question is answered Yes as soon as it is up: the test suite's driver looks only every 10 ms,
    // which would be timed as part of a posting this short.
    QStringList answered, unexpected;
    QTimer answer;
    answer.setInterval(0);
    // The timer also fires inside the event loop of a modal box, so the box is answered while the
    // click that raised it is still running. The lists are declared before the timer and so
    // outlive it.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box->objectName() != "MessageBox" || !box->isVisible()) return;
        QString text;
        for (QLabel* l : box->findChildren<QLabel*>()) text += l->text();
        const bool question = text.contains("Post transaction to General Ledger ?");
        (question ? answered : unexpected) << text;
        // Any other message is dismissed as well, by OK or by closing it, because a box left open
        // would block the click for ever. It is kept in unexpected and reported once the timing is
        // over.
        if (auto* b = box->findChild<QPushButton*>(question ? "Yes" : "OK")) b->click();
        else box->close();
    });
    answer.start();
    f.add("post", seconds([&] {
                      TjekForm->SpeedButton1->click();
                      TjekForm->BitBtn2->click();
                  }) * 1e3);
    answer.stop();
    // Exactly one question must have come up: none means that the posting never reached it, and a
    // second one that it was asked again.
    if (answered.size() != 1 || !unexpected.isEmpty())
        fail("the posting's messages were not as expected: " + unexpected.join(" | ").toStdString());
    closeWindow(TjekForm);
    closeYear();

    // The file is read through a connection of its own after the program has closed the year, so
    // the counts are of what was really stored.
    sqlite3* check = openDb(dir / yearName / "VelkorTellixDataFile.db");
    if (count(check, "SELECT COUNT(*) FROM Tjektoedeel") != 0) fail("the posting left split lines");
    // The generated year holds exactly `legs` legs, so the posting's own come on top: with 10000
    // and a document of 900 legs the table must hold 10900.
    if (count(check, "SELECT COUNT(*) FROM Transaksies") != legs + static_cast<int64_t>(document.legs.size()))
        fail("the posting wrote another number of legs than the reference");
    // Compared without an offset, which relies on the generated year having no cost records of its
    // own.
    if (count(check, "SELECT COUNT(*) FROM CostDetail") != static_cast<int64_t>(document.cost.size()))
        fail("the posting wrote another number of cost records than the reference");
    sqlite3_close(check);
    f.add("legs", static_cast<double>(document.legs.size()));
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is made, which picks the platform. A value already in the
    // environment is kept, so the windows can also be timed on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<int> sizes = benchSizes(argc, argv, {10000, 100000, 1000000});
    const int runs = benchRuns(3);

    // Ordered by leg count, so the closing comparison lists the years from small to large whatever
    // order the command line named them in.
    std::map<int, Figures> figures;
    for (int legs : sizes) {
        Figures& f = figures[legs];
        for (int i = 0; i < runs; ++i) run(legs, f);
        std::printf("\n%d legs, 750 accounts, median of %d run(s)\n", legs, runs);
        const double m = f.med("post"), s = f.med("reference");
        std::printf("  cheque of %d split lines (%.0f legs), totals and Save and Process %8.1f ms   SQLite, same rows, "
                    "one transaction %8.1f ms   ratio %5.2f (budget 3.0)\n",
                    kLines, f.med("legs"), m, s, s > 0 ? m / s : 0.0);
        std::printf("  opening the windows: cheque %.1f ms, deposit %.1f ms\n", f.med("open_cheque"), f.med("open_deposit"));
        // Brings out each size's figures as soon as they are known, also when the output goes to a
        // file or pipe, since a large year can take long.
        std::fflush(stdout);
    }
    // The comparison needs the 10k-leg year as its base and at least one other size to set against
    // it.
    if (figures.count(10000) && figures.size() > 1) {
        const Figures& small = figures.at(10000);
        std::printf("\nagainst the 10k-leg year (budget for the opening: within 20 %%)\n");
        for (const auto& [legs, f] : figures) {
            if (legs == 10000) continue;
            std::printf("  %7d legs: opening the cheque window %5.2f x, the deposit window %5.2f x; the posting %5.2f x\n",
                        legs, f.med("open_cheque") / small.med("open_cheque"),
                        f.med("open_deposit") / small.med("open_deposit"), f.med("post") / small.med("post"));
        }
    }
    return 0;
}
