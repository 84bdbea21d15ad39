// The bank reconciliation and the interest levy through their real windows on the offscreen platform, on
// generated years of 10k, 100k and 1M legs, each beside SQLite or the dataset layer doing the same work in
// the same run. The first cash book, 900/001, is given 50k legs of the year (a twentieth of a smaller
// year); the chart's debtors are replaced by 5,000 debtor accounts with age buckets.
//
// Opening the reconciliation window (its three datasets opened whole) beside the dataset layer opening
// Transaksies whole; the window's Calculate with the mark window open and its reconciled legs hidden (both
// filter switches) beside SQLite's two aggregates; "Reconcile All" and "Unreconcile All" over the account's
// year beside SQLite's single UPDATE of the same legs in one transaction; the levy beside SQLite inserting
// the same 5,001 legs in one transaction. Prints figures; nothing here asserts a time.
//
//   vt_recon_bench [legs ...]     (default: 10000 100000 1000000; VT_BENCH_RUNS repeats each, default 3)
#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "BenchWindows.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Dataset.h"
#include "InterestLevy.h"
#include "KodelysUnit.h"
#include "ModalDriver.h"
#include "ProgramFolder.h"
#include "ReconF.h"
#include "RenteF.h"
#include "YearContext.h"
#include "recontransf.h"

namespace fs = std::filesystem;
using namespace vt::bench;

namespace {

// Sets the debtors built into the prepared year, the legs of the raw levy reference and the leg
// count checked at the end, so the three have to change together.
constexpr int kDebtors = 5000;
// ISO dates kept as text sort in date order, which lets the SQL below compare them as plain
// strings. Both ends of the range are included.
const char* const kFrom = "2024-03-01";
const char* const kTo = "2025-02-28";

// Ends the program through std::exit, which does not unwind the stack, so no local destructor runs
// and an open transaction is never committed.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// A plain SQLite connection whose every error ends the run, so callers test no result codes. It
// owns the handle and must not be copied, or the handle would be closed twice.
class Sqlite {
public:
    explicit Sqlite(const fs::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) fail("cannot open " + file.string());
    }
    // sqlite3_close refuses to close while a statement is still unfinalised, so each statement
    // from prepare() has to be finalised before the object goes.
    ~Sqlite() { sqlite3_close(db_); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The text is copied before sqlite3_free releases it. SQLite may leave err null, and
            // then the connection's own message is used.
            const std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            fail(msg + " [" + sql + "]");
        }
    }
    // The caller owns the statement and has to finalise it.
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db_));
        return s;
    }
    // Gives the first column of the first row, or -1 when no row comes back. A NULL there, such as
    // MAX over an empty table, reads as 0.
    int64_t count(const std::string& sql) {
        sqlite3_stmt* s = prepare(sql);
        const int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    }
    sqlite3* db_ = nullptr;
};

// 10,000 legs give 500, 100,000 give 5,000, and from 1,000,000 upwards the share stays at 50,000.
int cashBookLegs(int legs) { return legs >= 1000000 ? 50000 : legs / 20; }

// The generated year with its first cash book and its 5,000 debtors.
fs::path preparedYear(int legs) {
    // The prepared year is kept between runs and its name carries only the leg count. After a
    // change to the steps below or to kDebtors, the old file has to go or the name has to change,
    // or the old data is used again.
    const fs::path file = benchDir() / ("recon-prepared2-" + std::to_string(legs) + ".db");
    if (fs::exists(file)) return file;
    const fs::path generated = generatedYear("recon", legs, 1000);
    const fs::path tmp = workingCopy(generated, "recon-preparing.db");
    {
        Sqlite db(tmp);
        // One transaction around all the changes spares a commit for each of the 5,000 inserts.
        db.exec("BEGIN");
        db.exec("INSERT OR IGNORE INTO Kodelys (GBRek, Rekening) VALUES ('900/001', 'Bank')");
        db.exec("INSERT OR IGNORE INTO Kodelys (GBRek, Rekening) VALUES ('100/099', 'Interest received')");
        // The generator's legs of 900/001 go to a cash book of their own, so that 900/001 holds just its share.
        db.exec("INSERT OR IGNORE INTO Kodelys (GBRek, Rekening) VALUES ('900/009', 'Other bank')");
        db.exec("UPDATE Transaksies SET GBRek = '900/009' WHERE GBRek = '900/001'");
        // Must follow the move to 900/009: the account then holds exactly the first legs by Nr,
        // 500 of them in a 10,000-leg year. Clearing ReconBTW makes all of them outstanding at the
        // start.
        db.exec("UPDATE Transaksies SET GBRek = '900/001', ReconBTW = NULL WHERE Nr IN (SELECT Nr FROM Transaksies "
                "ORDER BY Nr LIMIT " + std::to_string(cashBookLegs(legs)) + ")");
        // Both bounds are exclusive, so 600/000 and 700/000 stay in the chart. Emptying the range
        // also keeps the new debtor numbers from colliding with generated ones.
        db.exec("DELETE FROM Kodelys WHERE GBRek > '600/000' AND GBRek < '700/000'");
        sqlite3_stmt* ins = db.prepare(
            "INSERT INTO Kodelys (GBRek, Rekening, Huidig, Dae30, Dae60, Dae90, Dae120) VALUES (?, ?, ?, ?, ?, ?, ?)");
        // The fixed seed gives the same balances at each preparation with the same standard
        // library. The range is -50.00 to 5,000.00, so some buckets are in credit.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> cents(-5000, 500000);
        for (int i = 0; i < kDebtors; ++i) {
            char acc[8];
            // Account numbers run 001 to 999 within each group: i = 0 gives 610/001, 998 gives
            // 610/999, 999 gives 611/001 and the last, 4999, gives 615/005. Seven characters and
            // the terminator just fill the buffer.
            std::snprintf(acc, sizeof acc, "6%02d/%03d", 10 + i / 999, 1 + i % 999);
            // SQLITE_TRANSIENT makes SQLite take its own copy, since the buffer ends with each
            // turn of the loop. The literal below lives for the whole program and needs none.
            sqlite3_bind_text(ins, 1, acc, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 2, "Debtor", -1, SQLITE_STATIC);
            for (int b = 3; b <= 7; ++b) sqlite3_bind_double(ins, b, cents(rng) / 100.0);
            if (sqlite3_step(ins) != SQLITE_DONE) fail(sqlite3_errmsg(db.db_));
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        db.exec("UPDATE Firma SET RenteRek = '100/099', RentePer = 24");
        db.exec("COMMIT");
    }
    // The rename comes last, after the block has closed the connection, so a preparation that
    // stops halfway never leaves a file under the final name.
    fs::rename(tmp, file);
    return file;
}

// The windows are created before the year file is opened, and closeYear() undoes the steps in the
// opposite order.
void openYear(const fs::path& programDir, const std::string& yearName) {
    enterProgram(programDir, programDir / yearName);
    FormData = new TFormData();
    KodelysForm = new TKodelysForm();
    openYearFile(programDir, yearName);
}

void closeYear() {
    closeYearFile();
    freeWindow(KodelysForm);
    freeWindow(FormData);
    leaveProgram();
}

double ms(const std::function<void()>& f) { return seconds(f) * 1e3; }

// Bulk marking through the mark window: the question answered Yes, the year's range, Accept, "Done".
double bulk(QPushButton* command, const char* question) {
    TReconTransForm* m = ReconTransForm;
    vt::test::ModalDriver driver(20 * 60 * 1000);
    driver.expect({question, vt::mrYes});
    command->click();
    m->DateTimePicker1->setDate(QDate::fromString(kFrom, Qt::ISODate));
    m->DateTimePicker2->setDate(QDate::fromString(kTo, Qt::ISODate));
    driver.expect({"Done", vt::mrOk});
    const double t = ms([&] { m->SpeedButton3->click(); });
    // A message still pending never appeared, and an unexpected one means the marking took another
    // path; in both cases the time would be worthless.
    if (driver.pending() != 0 || !driver.unexpected().isEmpty()) fail("the bulk marking's messages were not as expected");
    return t;
}

// The raw references run first and put the legs back as they were, so the windows start from the
// same data. The checks on row counts also need the year to arrive without the levies of an
// earlier run.
void run(int legs, Figures& f) {
    const fs::path prepared = preparedYear(legs);
    const std::string yearName = "Recon" + std::to_string(legs);
    const fs::path dir = programFolderWith("recon-program", yearName, prepared);
    const fs::path file = dir / yearName / "VelkorTellixDataFile.db";
    int64_t cash = 0;

    // SQLite's references on the same file.
    {
        Sqlite db(file);
        const std::string account = "GBRek = '900/001' AND Datum <= '2025-02-28'";
        // Kept for later: the number of legs the mark window has to show up to the year's last
        // day.
        cash = db.count("SELECT COUNT(*) FROM Transaksies WHERE " + account);
        if (db.count("SELECT COUNT(*) FROM Transaksies WHERE GBRek = '900/001'") != cashBookLegs(legs))
            fail("the cash book does not hold its share of the legs");
        f.add("sum_reference", ms([&] {
                  // An aggregate without GROUP BY gives exactly one row, so any count other than 1
                  // means that the query failed.
                  if (db.count("SELECT COUNT(*) FROM (SELECT SUM(Debiet), SUM(Krediet) FROM Transaksies WHERE " + account +
                               ")") != 1 ||
                      db.count("SELECT COUNT(*) FROM (SELECT SUM(Debiet), SUM(Krediet) FROM Transaksies WHERE " + account +
                               " AND (ReconBTW IS NULL OR ReconBTW <> '1'))") != 1)
                      fail("the aggregates did not answer");
              }));
        const std::string range = " WHERE GBRek = '900/001' AND Datum >= '" + std::string(kFrom) + "' AND Datum <= '" + kTo + "'";
        f.add("mark_reference", ms([&] { db.exec("BEGIN; UPDATE Transaksies SET ReconBTW = '1'" + range + "; COMMIT"); }));
        f.add("unmark_reference", ms([&] { db.exec("BEGIN; UPDATE Transaksies SET ReconBTW = NULL" + range + "; COMMIT"); }));
        // Outside the timing and without a date range, so that every leg of the cash book is
        // outstanding again for the window.
        db.exec("BEGIN; UPDATE Transaksies SET ReconBTW = NULL WHERE GBRek = '900/001'; COMMIT");
        // The levy's legs written raw, then taken out again.
        const int64_t before = db.count("SELECT MAX(Nr) FROM Transaksies");
        f.add("levy_reference", ms([&] {
                  db.exec("BEGIN");
                  sqlite3_stmt* ins = db.prepare(
                      "INSERT INTO Transaksies (GBRek, Periode, Datum, Besonderhede, Debiet, Krediet) VALUES (?, 1, "
                      "'2024-03-15', 'Interest Levy', ?, ?)");
                  // The loop runs one turn past the last debtor to write the balancing credit:
                  // 5,000 debits of 12.3456 make 61,728.00.
                  for (int i = 0; i <= kDebtors; ++i) {
                      char acc[8];
                      std::snprintf(acc, sizeof acc, "6%02d/%03d", 10 + i / 999, 1 + i % 999);
                      sqlite3_bind_text(ins, 1, i < kDebtors ? acc : "100/099", -1, SQLITE_TRANSIENT);
                      // Bindings survive sqlite3_reset, so each turn sets both amounts, one of
                      // them to NULL; otherwise the last leg would keep the debit of the debtor
                      // before it.
                      if (i < kDebtors) sqlite3_bind_double(ins, 2, 12.3456); else sqlite3_bind_null(ins, 2);
                      if (i < kDebtors) sqlite3_bind_null(ins, 3); else sqlite3_bind_double(ins, 3, 61728.0);
                      if (sqlite3_step(ins) != SQLITE_DONE) fail(sqlite3_errmsg(db.db_));
                      sqlite3_reset(ins);
                  }
                  sqlite3_finalize(ins);
                  db.exec("COMMIT");
              }));
        db.exec("DELETE FROM Transaksies WHERE Nr > " + std::to_string(before));
    }

    // The dataset layer opening the legs whole, on a connection of its own.
    {
        vt::Connection c("Reference");
        c.open(file.string());
        vt::Dataset legsDs("Legs", "Transaksies");
        legsDs.setConnection(&c);
        f.add("open_reference", ms([&] { legsDs.open(); }));
        // Also shows that the reference levy was taken out completely, since its legs would raise
        // the count.
        if (legsDs.recordCount() != legs) fail("the dataset does not hold every leg");
        legsDs.close();
        c.close();
    }

    openYear(dir, yearName);
    TReconForm* r = nullptr;
    // Handling the pending events inside the timing counts the work that show() leaves to the
    // event loop.
    f.add("open_recon", ms([&] {
              r = new TReconForm();
              r->show();
              QApplication::processEvents();
          }));
    // Matching on the beginning finds the account whatever text follows its number.
    r->RekList->setCurrentIndex(r->RekList->findText("900/001", Qt::MatchStartsWith));
    r->DatePicker->setDate(QDate::fromString(kTo, Qt::ISODate));
    r->ReconButton->click();
    if (!ReconTransForm) fail("the mark window did not open");
    // A click toggles the box, so this one and the one after Calculate belong together: the filter
    // is on for the timed calculation and off again for the bulk marking.
    ReconTransForm->CheckBox1->click();
    f.add("calc", ms([&] { r->CalcButton->click(); }));
    // No leg is marked yet, so hiding the reconciled ones must still leave all the legs counted
    // earlier.
    if (r->STable.recordCount() != cash) fail("the mark window does not show the cash book's outstanding legs");
    ReconTransForm->CheckBox1->click();
    f.add("mark", bulk(ReconTransForm->SpeedButton1, "Reconcile transactions?"));
    if (r->Table1.field("UDepos").asMoney().isZero() && r->Table1.field("UTjeks").asMoney().isZero())
        fail("the figures were not worked out");
    // Has to follow the marking, which gives it marks to remove; the check at the end expects none
    // left on the account.
    f.add("unmark", bulk(ReconTransForm->SpeedButton2, "Unreconcile transactions?"));
    ReconTransForm->VerlaatButton->click();
    QApplication::processEvents();
    r->close();
    delete r;

    auto* levy = new TRenteForm();
    levy->show();
    QApplication::processEvents();
    // The same day as the reference's legs.
    levy->StaatDatum->setDate(QDate(2024, 3, 15));
    const vt::capture::LevyRequest request = levy->request();
    vt::capture::LevyResult result;
    // Calls the levy directly with the window's own request, so no message box is in the time.
    // Collecting the debtors is part of it.
    f.add("levy", ms([&] {
              result = vt::capture::runLevy(FormData->ConnectionYear, vt::capture::levyDebtors(levy->GBTable), request,
                                            [] { return true; });
          }));
    // One leg for each debtor and one balancing leg, 5,001 in all.
    if (result.outcome != vt::capture::PostingOutcome::Posted || result.legs != kDebtors + 1)
        fail("the levy did not post its legs");
    {
        vt::test::ModalDriver driver(20 * 60 * 1000);
        driver.expect({"Calculate interest on debtor's account ?", vt::mrYes});
        driver.expect({"Interest levy completed", vt::mrOk});
        // A second full levy on the same year, this time with both boxes answered inside the
        // timing.
        f.add("levy_window", ms([&] { levy->Button2->click(); }));
        if (driver.pending() != 0) fail("the levy window's messages were not as expected");
    }
    delete levy;
    closeYear();
    Sqlite check(file);
    if (check.count("SELECT COUNT(*) FROM Transaksies WHERE ReconBTW = '1' AND GBRek = '900/001'") != 0)
        fail("Unreconcile All left marks");
    // Both levies stay in the file, so a 10,000-leg year has to end with 10,000 + 2 x 5,001 =
    // 20,002 legs.
    if (check.count("SELECT COUNT(*) FROM Transaksies") != legs + 2 * (kDebtors + 1)) fail("the levies wrote other legs");
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is built, which picks the platform then. A platform
    // already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<int> sizes = benchSizes(argc, argv, {10000, 100000, 1000000});
    const int runs = benchRuns(3);

    std::map<int, Figures> figures;
    for (int legs : sizes) {
        Figures& f = figures[legs];
        // Each run adds to the same figures, and the medians are taken over all of them.
        for (int i = 0; i < runs; ++i) run(legs, f);
        std::printf("\n%d legs, cash book of %d legs, %d debtors, median of %d run(s)\n", legs, cashBookLegs(legs),
                    kDebtors, runs);
        // The ratio divides one median by the other, so 12 ms against 10 ms prints 1.20; a
        // reference of zero prints 0.00. The budget is only printed beside it.
        const auto line = [&](const char* what, const char* mine, const char* ref, const char* refName, double budget) {
            const double m = f.med(mine), s = f.med(ref);
            std::printf("  %-34s %9.1f ms   %-34s %9.1f ms   ratio %5.2f (budget %.1f)\n", what, m, refName, s,
                        s > 0 ? m / s : 0.0, budget);
        };
        line("opening the reconciliation", "open_recon", "open_reference", "dataset opening Transaksies", 1.2);
        line("Calculate (both filter switches)", "calc", "sum_reference", "SQLite's two aggregates", 1.0);
        line("Reconcile All over the year", "mark", "mark_reference", "SQLite's single UPDATE", 2.0);
        line("Unreconcile All over the year", "unmark", "unmark_reference", "SQLite's single UPDATE", 2.0);
        line("the levy", "levy", "levy_reference", "SQLite inserting 5,001 legs", 2.0);
        std::printf("  the levy through its window, both boxes answered: %.1f ms\n", f.med("levy_window"));
        // Shows the results of one size before the next, possibly much longer, one starts.
        std::fflush(stdout);
    }
    // The comparison needs the 10,000-leg year as its base and at least one other size.
    if (figures.count(10000) && figures.size() > 1) {
        const Figures& small = figures.at(10000);
        std::printf("\nthe levy against the 10k-leg year (budget: within 20 %%)\n");
        for (const auto& [legs, f] : figures)
            if (legs != 10000) std::printf("  %7d legs: %5.2f x\n", legs, f.med("levy") / small.med("levy"));
    }
    return 0;
}
