// The cash-flow data file and the budget grid on generated years, each timed beside the plain SQLite work
// under it in the same run: the export of a year of 1M cash-flow detail rows through the cash-flow window
// beside SQLite's own month totals per account of the same file; the import of a 10,000-record file beside
// 10,000 raw prepared inserts in one transaction; the budget grid on a 20,000-account chart beside opening
// the chart as a dataset. Prints the figures and their ratios; nothing here asserts a time.
//
//   vt_kv_bench [detail rows]   (default 1000000; VT_BENCH_RUNS repeats each, default 3)
#include <sqlite3.h>

#include <QApplication>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "BenchWindows.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Dataset.h"
#include "IntKvF.h"
#include "KontantF.h"
#include "KvDataFile.h"
#include "ModalDriver.h"
#include "ProgramFolder.h"
#include "YearContext.h"
#include "YearGenerator.h"

namespace fs = std::filesystem;
using namespace vt::bench;

namespace {

// Runs three measurements one after another, the grid, the import and the export, each on its own
// cached year. Each opens its year into the shared FormData, times the program's work and the
// plain counterpart in the same loop, prints the medians and closes the year again. The next
// measurement creates FormData anew, so a year has to be closed before another is opened. A failed
// check ends the process at once through this function, without closing anything.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vt_kv_bench: %s\n", what.c_str());
    std::exit(1);
}

// The name is the only key to the cached file besides the generator revision, so a changed spec
// needs another name; the export puts its row count there for that reason.
fs::path year(const std::string& name, const vt::YearSpec& spec) {
    const fs::path file = benchDir() / ("kv-r" + std::to_string(kGeneratorRevision) + "-" + name + ".db");
    if (fs::exists(file)) return file;
    fs::create_directories(benchDir());
    // Generating under another name and renaming at the end means an interrupted build is not
    // mistaken for a finished year by the exists test.
    const fs::path part = file.string() + ".part";
    vt::generateYear(part, spec);
    fs::rename(part, file);
    return file;
}

void openYear(const fs::path& db) {
    const fs::path dir = programFolderWith("kv-program", "Books", db);
    enterProgram(dir, dir);
    // FormData has to exist before the year file is opened; its ConnectionYear is what the
    // measurements then work on.
    FormData = new TFormData();
    openYearFile(dir, "Books");
}

// Undoes openYear in reverse order: the year file, then FormData, then the program.
void closeYear() {
    closeYearFile();
    freeWindow(FormData);
    leaveProgram();
}

// Accepts a row or a finished statement; anything else ends the bench with SQLite's message.
void step(sqlite3_stmt* st, sqlite3* db) {
    if (sqlite3_step(st) != SQLITE_ROW && sqlite3_errcode(db) != SQLITE_DONE) fail(sqlite3_errmsg(db));
}

// Steps through every group so that SQLite does the whole aggregate. No rows at all counts as a
// failure, which also catches a statement that could not be prepared.
double sqliteMonthTotals(sqlite3* db) {
    return seconds([&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT KvRek, strftime('%Y-%m', Datum), SUM(Bedrag) FROM KvDetail GROUP BY 1, 2", -1,
                           &st, nullptr);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) ++rows;
        sqlite3_finalize(st);
        if (rows == 0) fail("no month totals");
    });
}

void exportFigures(int rows, int runs) {
    vt::YearSpec spec;
    spec.legs = 200000;
    spec.accounts = 1000;
    spec.cashFlowCodes = 40;
    spec.cashFlowRows = rows;
    openYear(year("export-" + std::to_string(rows), spec));
    Figures f;
    const fs::path out = benchDir() / "kv-export.skv";
    for (int r = 0; r < runs; ++r) {
        TKontantForm window;
        window.Planning.startMonth = 2;
        window.Planning.startYear = 2024;
        window.FileEdit->setText(QString::fromStdString(out.string()));
        window.show();
        // Handles the events queued by showing the window before the clock starts, so that the
        // figure covers the button's work only.
        QApplication::processEvents();
        // No question is announced to the driver, so any message box seen during the export is a
        // failure. The limit is ten minutes.
        vt::test::ModalDriver driver(600000);
        f.add("export", seconds([&] { window.Button2->click(); }));
        if (!driver.seen().isEmpty()) fail("export: " + driver.seen().join(" / ").toStdString());
        window.close();
        f.add("sqlite", sqliteMonthTotals(FormData->ConnectionYear.handle()));
    }
    // The expected size is 88 + 168 * 40 = 6808 bytes. The 40 has to follow cashFlowCodes above;
    // the number of detail rows does not change the size.
    if (fs::file_size(out) != 88 + 168 * 40u) fail("export wrote " + std::to_string(fs::file_size(out)) + " bytes");
    std::printf("export of %d detail rows   %8.1f ms   SQLite month totals %8.1f ms   ratio %.2f (budget 1.5)\n", rows,
                f.med("export") * 1000, f.med("sqlite") * 1000, f.med("export") / f.med("sqlite"));
    closeYear();
}

void importFigures(int runs) {
    vt::YearSpec spec;
    spec.legs = 10000;
    openYear(year("import", spec));
    std::vector<vt::cashflow::SkvAccount> accounts(10000);
    for (size_t i = 0; i < accounts.size(); ++i) {
        accounts[i].code = "C" + std::to_string(i);
        accounts[i].name = "Cash flow account " + std::to_string(i);
    }
    const fs::path file = benchDir() / "kv-import.skv";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the first import reads it.
    std::ofstream(file, std::ios::binary) << vt::cashflow::encodeSkv({}, accounts);
    vt::Connection& c = FormData->ConnectionYear;
    Figures f;
    for (int r = 0; r < runs; ++r) {
        f.add("import", seconds([&] {
                  // An empty message means success; any text is the reason for the failure.
                  const std::string message = vt::cashflow::importCashFlowAccounts(c, file.string());
                  if (!message.empty()) fail(message);
              }));
        f.add("raw", seconds([&] {
                  c.execute("BEGIN IMMEDIATE");
                  // Runs on the same connection as the import. The table is emptied first because
                  // the import has just filled it, so each run inserts the same 10000 codes
                  // afresh.
                  c.execute("DELETE FROM KVRek");
                  sqlite3_stmt* st = nullptr;
                  sqlite3_prepare_v2(c.handle(), "INSERT INTO KVRek (KVRek, Rekening) VALUES (?, ?)", -1, &st, nullptr);
                  for (const auto& a : accounts) {
                      // SQLITE_STATIC makes SQLite use the text in place without a copy, which
                      // holds because accounts outlives the loop.
                      sqlite3_bind_text(st, 1, a.code.c_str(), -1, SQLITE_STATIC);
                      sqlite3_bind_text(st, 2, a.name.c_str(), -1, SQLITE_STATIC);
                      step(st, c.handle());
                      // A statement must be reset before new values can be bound to it.
                      sqlite3_reset(st);
                  }
                  sqlite3_finalize(st);
                  c.execute("COMMIT");
              }));
    }
    std::printf("import of 10000 records      %8.1f ms   raw prepared inserts %8.1f ms   ratio %.2f (budget 2)\n",
                f.med("import") * 1000, f.med("raw") * 1000, f.med("import") / f.med("raw"));
    closeYear();
}

void gridFigures(int runs) {
    vt::YearSpec spec;
    spec.legs = 20000;
    spec.accounts = 1000;
    spec.budgets = true;
    const fs::path base = year("grid", spec);
    // The generator stops at a thousand or so accounts; the chart is filled up to 20,000 with income-statement
    // sub-accounts that carry a budget in every month.
    const fs::path big = benchDir() / ("kv-r" + std::to_string(kGeneratorRevision) + "-grid-20000.db");
    // The filled chart is cached too, and is again built as a .part file and renamed only after
    // commit and close.
    if (!fs::exists(big)) {
        const fs::path part = big.string() + ".part";
        fs::copy_file(base, part, fs::copy_options::overwrite_existing);
        vt::Connection c;
        c.open(part.string());
        c.startTransaction();
        // Accounts the generator already made are skipped and keep their own values.
        sqlite3_stmt* add = c.prepare("INSERT OR IGNORE INTO Kodelys (GBRek, Rekening, BD1, BK1, BD6, BK12) "
                                      "VALUES (?, ?, 100, 50, 200, 75)");
        // Tries 499 * 45 = 22455 accounts, enough to pass 20000 whatever is skipped as long as the
        // total holds; the dataset run below checks this.
        for (int g = 1; g <= 499; ++g)
            for (int sub = 1; sub <= 45; ++sub) {
                // Exactly fits seven characters such as 499/045 and the closing zero.
                char no[8];
                std::snprintf(no, sizeof no, "%03d/%03d", g, sub);
                const std::string name = std::string("Budget account ") + no;
                // SQLITE_TRANSIENT has SQLite copy the text, since no and name end with each pass
                // while the statement lives on.
                sqlite3_bind_text(add, 1, no, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(add, 2, name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(add);
                sqlite3_reset(add);
            }
        c.commit();
        c.close();
        fs::rename(part, big);
    }
    openYear(big);
    Figures f;
    for (int r = 0; r < runs; ++r) {
        // Creating, opening and destroying the dataset all count, as they do for the window below.
        f.add("dataset", seconds([] {
                  vt::Dataset d("Kodelys", "Kodelys");
                  d.setConnection(&FormData->ConnectionYear);
                  d.open();
                  if (d.recordCount() < 20000) fail("chart too small");
              }));
        f.add("grid", seconds([] {
                  TIntKvForm window;
                  window.show();
                  // Showing only queues the painting; this carries it out inside the timing.
                  QApplication::processEvents();
                  window.close();
              }));
    }
    std::printf("budget grid on 20000 accounts %7.1f ms   Kodelys as a dataset %8.1f ms   ratio %.2f (budget 1.5)\n",
                f.med("grid") * 1000, f.med("dataset") * 1000, f.med("grid") / f.med("dataset"));
    closeYear();
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication, which reads it, and replaces any value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = benchRuns(3);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    gridFigures(runs);
    importFigures(runs);
    exportFigures(rows, runs);
    return 0;
}
