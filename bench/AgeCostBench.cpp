// The age analysis, the costing window and the debt settlement on a generated year of 100k legs, driven
// offscreen through their own components and timed beside the work under them in the same run: the age
// analysis of the debtors at period 12 beside SQLite stepping the debtors' sums to the end of that period;
// the cost summary over 200 cost centres and 50,000 detail rows (without its preview) beside SQLite's sums
// per cost code; "Remove data" of half the detail rows beside SQLite's DELETE of the same rows in one
// transaction on a copy; and the debt settlement's upper Accept beside the per-period totals alone.
// Prints figures; nothing here asserts a time.
//
//   vt_agecost_bench      (VT_BENCH_RUNS repeats each, default 3)
#include <sqlite3.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AgeAnalysis.h"
#include "BenchSqlite.h"
#include "BenchSupport.h"
#include "BenchLedger.h"
#include "BenchWindows.h"
#include "Connection.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "GrootbUnit.h"
#include "KosteF.h"
#include "LedgerEngine.h"
#include "CostReports.h"
#include "ModalDriver.h"
#include "OuderdomF.h"
#include "ProgramFolder.h"
#include "SkuldDelgF.h"
#include "UnitJaarafsluit.h"
#include "YearContext.h"
#include "YearGenerator.h"

namespace fs = std::filesystem;
using namespace vt::bench;

namespace {

constexpr int kLegs = 100000, kAccounts = 1000;
constexpr int kCentres = 200, kDetails = 50000;
constexpr int kAgePeriod = 12, kDebtPeriod = 6;
// The generator spreads the detail rows evenly over periods 1 to 12 (March 2024 to February 2025), so the
// rows dated before the first of period 7 are exactly half of them.
const char* const kRemoveBefore = "2024-09-01";
const char* const kAgeEnd = "2025-02-28";  // the last day of period 12

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vt_agecost_bench: %s\n", what.c_str());
    std::exit(1);
}


using Sqlite = SqliteHandle;

// The generated year with cost centres, their detail rows and a budget for every account, made on the first
// run and reused afterwards.
fs::path costYear() {
    vt::YearSpec spec;
    spec.legs = kLegs;
    spec.accounts = kAccounts;
    spec.costCentres = kCentres;
    spec.costDetails = kDetails;
    spec.budgets = true;
    return keptYear("agecost-r" + std::to_string(kGeneratorRevision) + "-" + std::to_string(kLegs) + "-" +
                        std::to_string(kCentres) + "-" + std::to_string(kDetails) + ".db",
                    spec);
}

fs::path programFolder(const fs::path& year) {
    return programFolderWith("agecost-program", "Costs", year);
}

void openYear(const fs::path& programDir) { openLedgerYear(programDir, "Costs"); }

void closeYear() { closeLedgerYear(); }

void noBoxes(const vt::test::ModalDriver& driver, const char* what) {
    if (!driver.unexpected().isEmpty())
        fail(std::string(what) + ": a box came up: " + driver.unexpected().join(" / ").toStdString());
}

// SQLite's sums of the debtors' legs to the end of period 12; the number of accounts owing or owed something.
int debtorSums(const fs::path& db, double& ms) {
    Sqlite s(db);
    s.count("SELECT COUNT(*) FROM sqlite_master");  // the schema is read before the clock starts
    int accounts = 0;
    ms = seconds([&] {
        sqlite3_stmt* q = s.prepare(
            "SELECT GBRek, SUM(Debiet), SUM(Krediet) FROM Transaksies WHERE GBRek > '600/000' AND GBRek <= '600/999' "
            "AND Datum <= ? GROUP BY GBRek");
        sqlite3_bind_text(q, 1, kAgeEnd, -1, SQLITE_STATIC);
        double sink = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            const double owed = sqlite3_column_double(q, 1) - sqlite3_column_double(q, 2);
            if (owed > 0.00005 || owed < -0.00005) ++accounts;
            sink += owed;
            sqlite3_column_text(q, 0);
        }
        sqlite3_finalize(q);
        if (sink != sink) fail("the debtors' sums are not numbers");
    }) * 1e3;
    return accounts;
}

int costSums(const fs::path& db, double& ms) {
    Sqlite s(db);
    s.count("SELECT COUNT(*) FROM sqlite_master");
    int codes = 0;
    ms = seconds([&] {
        sqlite3_stmt* q = s.prepare("SELECT KosteKode, SUM(Debiet), SUM(Krediet) FROM CostDetail GROUP BY KosteKode");
        while (sqlite3_step(q) == SQLITE_ROW) {
            ++codes;
            sqlite3_column_text(q, 0);
            sqlite3_column_double(q, 1);
            sqlite3_column_double(q, 2);
        }
        sqlite3_finalize(q);
    }) * 1e3;
    return codes;
}

double deleteReference(const fs::path& year) {
    const fs::path copy = workingCopy(year, "agecost-delete.db");
    double ms = 0;
    {
        Sqlite s(copy);
        s.count("SELECT COUNT(*) FROM sqlite_master");
        ms = seconds([&] {
            s.exec("BEGIN");
            sqlite3_stmt* d = s.prepare("DELETE FROM CostDetail WHERE Datum < ?");
            sqlite3_bind_text(d, 1, kRemoveBefore, -1, SQLITE_STATIC);
            s.step(d);
            sqlite3_finalize(d);
            s.exec("COMMIT");
        }) * 1e3;
        if (s.count("SELECT COUNT(*) FROM CostDetail") != kDetails / 2) fail("the reference DELETE left the wrong rows");
    }
    fs::remove(copy);
    return ms;
}

void run(const fs::path& year, Figures& f) {
    double ms = 0;
    const int debtors = debtorSums(year, ms);
    f.add("age_sqlite", ms);
    if (costSums(year, ms) != kCentres) fail("the reference saw the wrong number of cost codes");
    f.add("cost_sqlite", ms);
    f.add("delete_sqlite", deleteReference(year));

    const fs::path dir = programFolder(year);
    const fs::path db = dir / "Costs" / "VelkorTellixDataFile.db";
    openYear(dir);

    {
        TOuderdomForm form;
        form.GBTable.setFilter(vt::ledger::ageAccountFilter(vt::ledger::AgeSide::Debtors));
        form.GBTable.setFiltered(true);
        form.GBTable.refresh();
        form.show();
        QApplication::processEvents();
        if (form.GBTable.recordCount() < debtors) fail("the age analysis lists fewer debtors than have legs");
        form.PerList->setCurrentIndex(kAgePeriod);
        vt::test::ModalDriver driver;
        f.add("age_calculate", seconds([&] { vt::test::click(form.SpeedButton1); }) * 1e3);
        noBoxes(driver, "Calculate");
        form.hide();
    }
    {
        Sqlite check(db);
        // A bucket of exactly zero is stored empty, so every account with a balance has at least one bucket.
        if (check.count("SELECT COUNT(*) FROM Kodelys WHERE GBRek > '600/000' AND GBRek <= '600/999' AND "
                        "(Huidig IS NOT NULL OR Dae30 IS NOT NULL OR Dae60 IS NOT NULL OR Dae90 IS NOT NULL OR "
                        "Dae120 IS NOT NULL)") < debtors)
            fail("Calculate stored no buckets for some debtors with a balance");
    }

    {
        TKosteForm form;
        form.show();
        QApplication::processEvents();
        if (form.KosteTable.recordCount() != kDetails || form.KTable.recordCount() != kCentres)
            fail("the costing window opened without its rows");
        f.add("cost_summary", seconds([&] { vt::ledger::storeCostTotals(form.KTable, form.KosteTable); }) * 1e3);
        {
            Sqlite check(db);
            if (check.count("SELECT COUNT(*) FROM CostRek WHERE Debiet IS NOT NULL OR Krediet IS NOT NULL") == 0)
                fail("the summary stored no totals");
        }
        vt::test::ModalDriver driver;
        driver.expect({"Remove data to date ?", vt::mrYes});
        driver.expectWindow({"DatumZoemForm", [](QWidget*) {
                                 DatumZoemForm->Calendar->setSelectedDate(QDate::fromString(kRemoveBefore, Qt::ISODate));
                                 vt::test::click(DatumZoemForm->OKButton);
                             }});
        f.add("cost_remove", seconds([&] { vt::test::click(form.SpeedButton3); }) * 1e3);
        if (driver.pending() != 0) fail("Remove data did not ask what it asks");
        form.hide();
        Sqlite check(db);
        if (check.count("SELECT COUNT(*) FROM CostDetail") != kDetails / 2) fail("Remove data left the wrong rows");
    }

    {
        vt::Connection c("agecost-reference");
        c.open(db.string());
        f.add("period_totals", seconds([&] { vt::ledger::periodTotals(c); }) * 1e3);
        c.close();
    }
    {
        TSkuldDelgForm form;
        vt::test::runModal(form, [&] {
            form.PerList->setCurrentIndex(kDebtPeriod);
            vt::test::ModalDriver driver;
            f.add("debt_accept", seconds([&] { vt::test::click(form.AanButton); }) * 1e3);
            noBoxes(driver, "the upper Accept");
            if (form.currentPeriod() != kDebtPeriod || form.DelgTable.recordCount() == 0)
                fail("the upper Accept did not fill the schedule");
            vt::test::click(form.KanselleerButton);
            vt::test::click(form.KanselButton);
        });
    }
    closeYear();
}

void line(const char* what, double ms, double refMs, const char* ref, double budget) {
    const double ratio = refMs > 0 ? ms / refMs : 0;
    std::printf("%-40s %9.1f ms   %-32s %9.1f ms   ratio %5.2f (budget <= %.1f)\n", what, ms, ref, refMs, ratio, budget);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = benchRuns(3);
    const fs::path year = costYear();
    Figures f;
    for (int r = 0; r < runs; ++r) run(year, f);
    std::printf("%d legs, %d cost centres, %d detail rows; medians of %d runs\n", kLegs, kCentres, kDetails, runs);
    line("age analysis Calculate (debtors, p = 12)", f.med("age_calculate"), f.med("age_sqlite"), "SQLite debtors' sums", 2);
    line("cost summary (without the preview)", f.med("cost_summary"), f.med("cost_sqlite"), "SQLite sums per cost code", 2);
    line("Remove data (half the rows)", f.med("cost_remove"), f.med("delete_sqlite"), "SQLite DELETE, one transaction", 2);
    line("debt settlement upper Accept", f.med("debt_accept"), f.med("period_totals"), "periodTotals alone", 1.2);
    fs::remove_all(benchDir() / "agecost-program");
    return 0;
}
