// The ledger window's two CSV exports and "Calculate Periods" on generated years of 100k and 1M legs, driven
// offscreen through the window's own menu items and timed beside a reference in the same run: "Detail.csv"
// beside the sqlite3 program writing the same eight columns in the same order to a file, timed as a process;
// "Proefbalans.csv" (recalculation included) beside the unfiltered recalculation alone; and "Calculate
// Periods" beside one prepared UPDATE of Periode for every leg in one transaction. Prints figures; nothing
// here asserts a time.
//
//   vt_csv_bench      (VT_BENCH_RUNS repeats each, default 3; VT_BENCH_LEGS one size instead of both)
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BenchWindows.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Dataset.h"
#include "Desktop.h"
#include "GrootbUnit.h"
#include "InstallSettings.h"
#include "LedgerEngine.h"
#include "LedgerMaintenance.h"
#include "ModalDriver.h"
#include "ProgramFolder.h"
#include "UnitJaarafsluit.h"
#include "YearContext.h"

namespace fs = std::filesystem;
using namespace vt::bench;

namespace {

const char* const kSqliteProgram = "/usr/bin/sqlite3";
const char* const kDetailQuery =
    "SELECT Periode, Datum, GBRek, BetaalVerw, Faktuur, Besonderhede, Debiet, Krediet FROM Transaksies "
    "ORDER BY GBRek, Periode, Datum";

// std::exit does not unwind the stack, so destructors of locals in the callers do not run. Being
// noreturn, it can end a branch without a return value after it.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vt_csv_bench: %s\n", what.c_str());
    std::exit(1);
}

// Counts what getline yields: a last line without a newline counts, and the newline at the end of
// a file adds nothing, so "a\nb\n" and "a\nb" both give 2. A file that cannot be opened gives 0,
// which the checks in run() then report.
long long lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    long long n = 0;
    std::string line;
    while (std::getline(in, line)) ++n;
    return n;
}

// A statement that does not compile ends the program; one that yields no row gives -1, a value no
// real count can have.
long long count(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
    const long long n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
}

// The sqlite3 program writing the legs as CSV to a file, as a process of its own.
double sqliteCsv(const fs::path& year) {
    const fs::path out = benchDir() / "csv-sqlite-out.csv";
    // The paths stand in single quotes for the shell and the query in double quotes, so
    // kDetailQuery must stay free of double quotes, dollar signs and backticks.
    const std::string cmd = std::string(kSqliteProgram) + " -csv '" + year.string() + "' \"" + kDetailQuery + "\" > '" +
                            out.string() + "'";
    // The time covers the shell, the start of the process, the sort and the writing of the file;
    // removing the file afterwards is left out.
    double ms = seconds([&] {
        if (std::system(cmd.c_str()) != 0) fail("sqlite3 -csv failed");
    }) * 1e3;
    fs::remove(out);
    return ms;
}

double recalculationAlone(const fs::path& year) {
    // The recalculation runs on a copy, so the generated year stays the same for the other figures
    // and later runs.
    const fs::path copy = workingCopy(year, "csv-recalc.db");
    double ms = 0;
    {
        // The connection lives in a block of its own, so that it is closed and destroyed before
        // the file is removed. Opening it is not timed.
        vt::Connection c("csv-recalc");
        c.open(copy.string());
        ms = seconds([&] { vt::ledger::recalculate(c, {}); }) * 1e3;
        c.close();
    }
    fs::remove(copy);
    return ms;
}

// One prepared UPDATE of Periode for every leg in one transaction; the leg numbers are read first.
double updateEveryLeg(const fs::path& year) {
    const fs::path copy = workingCopy(year, "csv-update.db");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("cannot open the copy");
    std::vector<std::pair<long long, int>> legs;
    {
        sqlite3_stmt* s = nullptr;
        // The period is read along with the number, so each leg gets back the value it already
        // had; a NULL comes back as 0.
        sqlite3_prepare_v2(db, "SELECT Nr, COALESCE(Periode, 0) FROM Transaksies", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) legs.emplace_back(sqlite3_column_int64(s, 0), sqlite3_column_int(s, 1));
        sqlite3_finalize(s);
    }
    const double ms = seconds([&] {
        // Without the explicit transaction each UPDATE would commit by itself, and the figure
        // would mostly measure commits.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* u = nullptr;
        sqlite3_prepare_v2(db, "UPDATE Transaksies SET Periode = ? WHERE Nr = ?", -1, &u, nullptr);
        for (const auto& [nr, period] : legs) {
            sqlite3_bind_int(u, 1, period);
            sqlite3_bind_int64(u, 2, nr);
            if (sqlite3_step(u) != SQLITE_DONE) fail(sqlite3_errmsg(db));
            // A statement has to be reset before new values can be bound to it, so this closes
            // each round of the loop.
            sqlite3_reset(u);
        }
        sqlite3_finalize(u);
        // The commit belongs to the timed part, because it is where the changed pages reach the
        // file.
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
    }) * 1e3;
    sqlite3_close(db);
    fs::remove(copy);
    return ms;
}

// The period rewrite of the maintenance code on its own, without the window.
double calculatePeriodsAlone(const fs::path& year) {
    const fs::path copy = workingCopy(year, "csv-periods.db");
    double ms = 0;
    {
        vt::Connection c("csv-periods");
        c.open(copy.string());
        // The periods are read from the year's own Periodes table and that dataset is closed
        // before the clock starts, so only the rewrite is measured.
        std::vector<vt::ledger::PeriodSpan> periods;
        vt::Dataset t("PerTable", "Periodes");
        t.setConnection(&c);
        t.open();
        for (t.first(); !t.eof(); t.next())
            periods.push_back({static_cast<int>(t["PeriodeNr"].asInteger()), t["BeginDatum"].asDate(), t["EindDatum"].asDate()});
        t.close();
        ms = seconds([&] { vt::ledger::calculatePeriods(c, periods); }) * 1e3;
        c.close();
    }
    fs::remove(copy);
    return ms;
}

// The number of legs is part of the folder name, so each size gets a folder of its own, such as
// csv-program-100000.
fs::path programFolder(const fs::path& year, int legs) {
    return programFolderWith("csv-program-" + std::to_string(legs), "Books", year);
}

// The order matters: the program folder is entered first, the three windows exist before the year
// is opened, and the master password set here is the one that run() later types into the password
// box.
void openYear(const fs::path& programDir) {
    enterProgram(programDir, programDir);
    vt::InstallSettings::setMasterPassword("bench");
    FormData = new TFormData();
    GrootbForm = new TGrootbForm();
    FormJaarafsluit = new TFormJaarafsluit();
    openYearFile(programDir, "Books");
}

// Undoes openYear() backwards: the year is closed while the windows still exist, then they are
// freed in the reverse order of their creation.
void closeYear() {
    closeYearFile();
    freeWindow(FormJaarafsluit);
    freeWindow(GrootbForm);
    freeWindow(FormData);
    leaveProgram();
}

// Catches both ways a step can go wrong with its boxes: one that nobody expected, and an expected
// one that never appeared. Calling it after each step lets the message name the step that failed.
void noBoxes(const vt::test::ModalDriver& driver, const char* what) {
    if (!driver.unexpected().isEmpty())
        fail(std::string(what) + ": a box came up: " + driver.unexpected().join(" / ").toStdString());
    if (driver.pending() != 0) fail(std::string(what) + ": a box that should have come up did not");
}

// One round adds one value under each name to the figures, and main() takes the medians over the
// rounds. The four references work on the year file or on copies of it; the window works in a
// program folder of its own that is removed at the end.
void run(const fs::path& year, int legs, Figures& f) {
    f.add("sqlite_csv", sqliteCsv(year));
    f.add("recalculation", recalculationAlone(year));
    f.add("update", updateEveryLeg(year));
    f.add("periods_alone", calculatePeriodsAlone(year));

    const fs::path dir = programFolder(year, legs);
    const fs::path books = dir / "Books";
    openYear(dir);
    long long legsInChart = 0;
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2((books / "VelkorTellixDataFile.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        // Only legs whose account stands in Kodelys are counted, since those are the ones the
        // check of Detail.csv expects. The count is taken before the window changes anything.
        legsInChart = count(db, "SELECT COUNT(*) FROM Transaksies WHERE GBRek IN (SELECT GBRek FROM Kodelys)");
        sqlite3_close(db);
    }
    int opened = 0;
    // Takes the place of opening the exported file in another program, and counts the requests so
    // that the end of run() can check them.
    vt::setOpenDocumentHandler([&opened](const QString&) { ++opened; });
    // A big year loads with the window's event loop turning: its commands wait until it is ready.
    vt::test::ModalDriver driver(600000);
    // Declared empty here because whenReady refers to it, and filled in below. That is in time,
    // since nothing calls it before showModal() turns the event loop.
    std::function<void()> session;
    std::function<void()> whenReady = [&] {
        // While the window is busy this returns to the event loop and looks again after 1 ms.
        // Waiting in a loop here would keep the loading itself from going on.
        if (GrootbForm->busy()) QTimer::singleShot(1, GrootbForm, whenReady);
        else session();
    };
    driver.expectWindow({"GrootbForm", [&](QWidget*) { whenReady(); }});
    session = [&] {
        // The answers are lined up before the trigger, because the boxes come up while trigger()
        // is still running and nothing after it executes until they are answered.
        driver.expect({"General Leger may not be edited", vt::mrOk});
        driver.expect({"Password", vt::mrOk, QString("bench")});
        driver.expect({"General Ledger can now be edited", vt::mrOk});
        GrootbForm->Redigeer1->trigger();
        noBoxes(driver, "Edit");

        f.add("detail_csv", seconds([&] { GrootbForm->ExportDetail1->trigger(); }) * 1e3);
        noBoxes(driver, "Export Detail");
        // The file holds one line for each leg in the chart and two more, so 100000 such legs must
        // give 100002 lines.
        if (lines(books / "Detail.csv") != legsInChart + 2)
            fail("Detail.csv holds " + std::to_string(lines(books / "Detail.csv")) + " lines for " +
                 std::to_string(legsInChart) + " legs");

        f.add("trial_csv", seconds([&] { GrootbForm->Export1->trigger(); }) * 1e3);
        noBoxes(driver, "Export Trial Balance");
        if (lines(books / "Proefbalans.csv") != GrootbForm->Table1->recordCount() + 2)
            fail("Proefbalans.csv does not hold every account");

        driver.expect({"Calculate outstanding period numbers using period dates ?", vt::mrYes});
        driver.expect({"Calculation completed", vt::mrOk});
        f.add("calculate_periods", seconds([&] { GrootbForm->BerekenPeriodes1->trigger(); }) * 1e3);
        noBoxes(driver, "Calculate Periods");

        // The same with every leg's period to be worked out again: every leg is written.
        FormData->ConnectionYear.execute("UPDATE Transaksies SET Periode = NULL");
        // The UPDATE above went straight to the connection, past the datasets, so they are read
        // again to see the emptied periods. This happens before the clock starts.
        for (vt::Dataset* d : {GrootbForm->Table2, GrootbForm->TransTable, GrootbForm->STable}) d->refresh();
        driver.expect({"Calculate outstanding period numbers using period dates ?", vt::mrYes});
        driver.expect({"Calculation completed", vt::mrOk});
        f.add("calculate_periods_all", seconds([&] { GrootbForm->BerekenPeriodes1->trigger(); }) * 1e3);
        noBoxes(driver, "Calculate Periods");
        GrootbForm->BitBtn1->click();
    };
    // Blocks until the window closes; the whole session above runs inside this call, started by
    // the driver.
    GrootbForm->showModal();
    noBoxes(driver, "the ledger window");
    // The handler refers to the local counter, so it must be taken away before run() returns.
    vt::setOpenDocumentHandler(nullptr);
    // One request from each of the two exports.
    if (opened != 2) fail("an export did not open its file");
    closeYear();
    fs::remove_all(dir);
}

// The budget is printed beside the ratio and never compared with it. With 150 ms against a
// reference of 100 ms the ratio reads 1.50; a reference of zero gives 0 instead of a division by
// zero.
void line(const char* what, double ms, double refMs, const char* ref, double budget) {
    const double ratio = refMs > 0 ? ms / refMs : 0;
    std::printf("%-36s %9.1f ms   %-40s %9.1f ms   ratio %5.2f (budget <= %.1f)\n", what, ms, ref, refMs, ratio, budget);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the QApplication is constructed, so the variable has to
    // be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!fs::exists(kSqliteProgram)) fail(std::string(kSqliteProgram) + " is missing (Debian package sqlite3)");
    const int runs = benchRuns(3);
    std::vector<int> sizes{100000, 1000000};
    // A single size replaces the whole list: VT_BENCH_LEGS=50000 runs 50000 legs and nothing else.
    if (const char* one = std::getenv("VT_BENCH_LEGS")) sizes = {std::atoi(one)};
    for (int legs : sizes) {
        const fs::path year = generatedYear("window", legs, 750);
        Figures f;
        for (int r = 0; r < runs; ++r) run(year, legs, f);
        std::printf("%d legs; medians of %d runs\n", legs, runs);
        line("Export Detail (Detail.csv)", f.med("detail_csv"), f.med("sqlite_csv"), "sqlite3 -csv to a file (process)", 1.5);
        line("Export Trial Balance", f.med("trial_csv"), f.med("recalculation"), "unfiltered recalculation alone", 1.1);
        line("Calculate Periods (two boxes)", f.med("calculate_periods"), f.med("update"), "one prepared UPDATE per leg, one tx", 3);
        line("Calculate Periods, every period empty", f.med("calculate_periods_all"), f.med("update"),
             "one prepared UPDATE per leg, one tx", 3);
        // Set beside the row above, this shows how much of the time is spent outside the rewrite,
        // in the window and its datasets.
        line("  the period rewrite alone", f.med("periods_alone"), f.med("update"), "one prepared UPDATE per leg, one tx", 3);
    }
    return 0;
}
