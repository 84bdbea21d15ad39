// The ledger search, the audit window and the delete-all warning on generated years, driven offscreen
// through their own components over an open ledger window and timed beside the work under them in the same
// run: the search over the whole chart with both boxes checked, for a text held by about 1 % of the legs,
// until its list is filled, beside SQLite stepping "SELECT Nr FROM Transaksies WHERE BetaalVerw LIKE
// '%text%' OR Faktuur LIKE '%text%'" to its end; opening the audit window beside one Dataset::open of
// Transaksies; the audit "Check" beside one prepared UPDATE of Kontrole for every leg in one transaction on
// a copy; and delete-all over a year with 10,000 detail rows, from "Continue" to the emptied ledger, beside
// SQLite's own "DELETE FROM KredDet; DELETE FROM Transaksies" in one transaction on a copy.
// Prints figures; nothing here asserts a time.
//
//   vt_search_bench [legs ...]      (default: 100000 1000000; VT_BENCH_RUNS repeats each, default 3)
#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSqlite.h"
#include "BenchSupport.h"
#include "BenchLedger.h"
#include "BenchWindows.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Dataset.h"
#include "DatumZoemUnit.h"
#include "GBSoekF.h"
#include "GrootbUnit.h"
#include "ModalDriver.h"
#include "OuditF.h"
#include "ProgramFolder.h"
#include "UnitJaarafsluit.h"
#include "WaarskuwingF.h"
#include "YearContext.h"
#include "YearGenerator.h"

namespace fs = std::filesystem;
using namespace vt::bench;

namespace {

constexpr int kDetails = 10000;
const char* const kYearName = "Search";

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vt_search_bench: %s\n", what.c_str());
    std::exit(1);
}

using Sqlite = SqliteHandle;

// The generated year with 10,000 detail rows spread evenly over its legs, made once per size.
fs::path detailedYear(int legs) {
    const fs::path year = generatedYear("window", legs, 750);
    const fs::path file = benchDir() / ("search-r" + std::to_string(kGeneratorRevision) + "-" + std::to_string(legs) + ".db");
    if (!fs::exists(file)) {
        fs::copy_file(year, file);
        Sqlite s(file);
        const int every = std::max(1, legs / kDetails);
        s.exec("BEGIN; INSERT INTO KredDet (No, Beskrywing, Hoev) SELECT Nr, 'Line of ' || Nr, 1 FROM Transaksies "
               "WHERE Nr % " + std::to_string(every) + " = 0 ORDER BY Nr LIMIT " + std::to_string(kDetails) + "; COMMIT");
        if (s.count("SELECT COUNT(*) FROM KredDet") != kDetails) fail("the year did not get its detail rows");
    }
    return file;
}

const char* const kLike = "SELECT Nr FROM Transaksies WHERE BetaalVerw LIKE ?1 OR Faktuur LIKE ?1";

// Legs whose reference or invoice holds `text`, as SQLite's LIKE counts them.
long long holders(Sqlite& s, const std::string& text) {
    sqlite3_stmt* q = s.prepare(kLike);
    const std::string pattern = "%" + text + "%";
    sqlite3_bind_text(q, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    long long n = 0;
    while (sqlite3_step(q) == SQLITE_ROW) ++n;
    sqlite3_finalize(q);
    return n;
}

// Of the generator's reference and invoice prefixes, the text held by the share of legs nearest to 1 %.
std::string onePercentText(const fs::path& year, int legs, long long& hits) {
    Sqlite s(year);
    const char* candidates[] = {"EFT0001", "EFT000", "DEP0001", "DEP000", "INV001", "INV01", "CHQ1001", "CHQ1002",
                                "CHQ1003", "JNL001", "JNL00",  "SI1",    "SI10",   "A10",     "A1",      "EFT001"};
    std::string best;
    double bestGap = 1e9;
    for (const char* c : candidates) {
        const long long n = holders(s, c);
        const double gap = std::fabs(static_cast<double>(n) / legs - 0.01);
        if (n > 0 && gap < bestGap) {
            bestGap = gap;
            best = c;
            hits = n;
        }
    }
    if (best.empty()) fail("no text of the generator's is held by any leg");
    return best;
}

double likeReference(const fs::path& year, const std::string& text) {
    Sqlite s(year);
    s.count("SELECT COUNT(*) FROM sqlite_master");  // the schema is read before the clock starts
    long long n = 0;
    const double ms = seconds([&] { n = holders(s, text); }) * 1e3;
    if (n <= 0) fail("the LIKE reference found nothing");
    return ms;
}

double updateReference(const fs::path& year) {
    const fs::path copy = workingCopy(year, "search-update.db");
    double ms = 0;
    {
        Sqlite s(copy);
        std::vector<long long> nrs;
        sqlite3_stmt* q = s.prepare("SELECT Nr FROM Transaksies ORDER BY GBRek");
        while (sqlite3_step(q) == SQLITE_ROW) nrs.push_back(sqlite3_column_int64(q, 0));
        sqlite3_finalize(q);
        ms = seconds([&] {
            s.exec("BEGIN");
            sqlite3_stmt* u = s.prepare("UPDATE Transaksies SET Kontrole = ? WHERE Nr = ?");
            long long total = 0;
            for (long long nr : nrs) {
                total += nr % 1000;
                sqlite3_bind_int64(u, 1, total);
                sqlite3_bind_int64(u, 2, nr);
                if (sqlite3_step(u) != SQLITE_DONE) fail("the reference UPDATE failed");
                sqlite3_reset(u);
            }
            sqlite3_finalize(u);
            s.exec("COMMIT");
        }) * 1e3;
    }
    fs::remove(copy);
    return ms;
}

double deleteReference(const fs::path& year) {
    const fs::path copy = workingCopy(year, "search-delete.db");
    double ms = 0;
    {
        Sqlite s(copy);
        s.count("SELECT COUNT(*) FROM sqlite_master");
        ms = seconds([&] { s.exec("BEGIN; DELETE FROM KredDet; DELETE FROM Transaksies; COMMIT"); }) * 1e3;
        if (s.count("SELECT COUNT(*) FROM Transaksies") != 0) fail("the reference DELETE left legs");
    }
    fs::remove(copy);
    return ms;
}

double openReference(const fs::path& year) {
    vt::Connection c("search-reference");
    c.open(year.string());
    vt::Dataset legs("legs", "Transaksies");
    legs.setConnection(&c);
    const double ms = seconds([&] { legs.open(); }) * 1e3;
    legs.close();
    c.close();
    return ms;
}

fs::path programFolder(const fs::path& year) {
    return programFolderWith("search-program", kYearName, year);
}

void openYear(const fs::path& programDir) { openLedgerYear(programDir, kYearName); }

void closeYear() { closeLedgerYear(); }

void noBoxes(const vt::test::ModalDriver& driver, const char* what) {
    if (!driver.unexpected().isEmpty())
        fail(std::string(what) + ": a box came up: " + driver.unexpected().join(" / ").toStdString());
}

void run(int legs, const fs::path& year, const std::string& text, long long hits, Figures& f) {
    f.add("like", likeReference(year, text));
    f.add("open_ref", openReference(year));
    f.add("update", updateReference(year));
    f.add("delete_ref", deleteReference(year));

    openYear(programFolder(year));
    GrootbForm->show();
    QApplication::processEvents();
    if (GrootbForm->TransTable->recordCount() != legs) fail("the ledger window opened without its legs");
    vt::test::ModalDriver driver(20 * 60 * 1000);

    {
        TGBSoekForm form(nullptr, GrootbForm);
        form.show();
        QApplication::processEvents();
        vt::test::click(form.FaktCheck);
        form.VerwEdit->setText(QString::fromStdString(text));
        form.FaktEdit->setText(QString::fromStdString(text));
        f.add("search", seconds([&] { vt::test::click(form.SoekButton); }) * 1e3);
        noBoxes(driver, "the search");
        // A leg holding the text in both fields is listed twice.
        if (form.SList->topLevelItemCount() < hits) fail("the search listed fewer legs than SQLite found");
        form.close();
    }
    {
        double opened = 0;
        TOuditForm* form = nullptr;
        opened = seconds([&] {
            form = new TOuditForm(nullptr, GrootbForm);
            form->show();
            QApplication::processEvents();
        }) * 1e3;
        f.add("audit_open", opened);
        f.add("check", seconds([&] { vt::test::click(form->BitBtn3); }) * 1e3);
        noBoxes(driver, "the audit check");
        form->close();
        delete form;
        Sqlite s(fs::path(FormData->ConnectionYear.database()));
        if (s.count("SELECT COUNT(*) FROM Transaksies WHERE Kontrole IS NULL") != 0) fail("the check left legs without a total");
    }
    {
        TWaarskuwingForm form(nullptr, GrootbForm);
        form.show();
        QApplication::processEvents();
        driver.expect({"LAST WARNING", vt::mrOk});
        f.add("delete_all", seconds([&] { vt::test::click(form.OKButton); }) * 1e3);
        noBoxes(driver, "delete all");
        if (driver.pending() != 0) fail("delete all did not ask its last question");
        if (GrootbForm->TransTable->recordCount() != 0) fail("delete all left legs in the ledger window");
        Sqlite s(fs::path(FormData->ConnectionYear.database()));
        if (s.count("SELECT COUNT(*) FROM Transaksies") + s.count("SELECT COUNT(*) FROM KredDet") != 0)
            fail("delete all left rows in the file");
    }
    closeYear();
}

void line(const char* what, double ms, double refMs, const char* ref, double budget) {
    const double ratio = refMs > 0 ? ms / refMs : 0;
    std::printf("  %-42s %9.1f ms   %-40s %9.1f ms   ratio %5.2f (budget <= %.1f)\n", what, ms, ref, refMs, ratio, budget);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<int> sizes = benchSizes(argc, argv, {100000, 1000000});
    const int runs = benchRuns(3);
    for (int legs : sizes) {
        const fs::path year = detailedYear(legs);
        long long hits = 0;
        const std::string text = onePercentText(year, legs, hits);
        Figures f;
        for (int r = 0; r < runs; ++r) run(legs, year, text, hits, f);
        std::printf("\n%d legs, 750 accounts, %d detail rows; search text \"%s\" held by %lld legs (%.2f %%); medians of %d runs\n",
                    legs, kDetails, text.c_str(), hits, 100.0 * static_cast<double>(hits) / legs, runs);
        line("search, both boxes, list filled", f.med("search"), f.med("like"), "SQLite LIKE query stepped to the end", 3);
        line("audit window opened", f.med("audit_open"), f.med("open_ref"), "one Dataset::open of Transaksies", 1.2);
        line("audit Check", f.med("check"), f.med("update"), "one prepared UPDATE per leg, one transaction", 3);
        line("delete all (Continue, LAST WARNING OK)", f.med("delete_all"), f.med("delete_ref"),
             "SQLite's two DELETEs in one transaction", 2);
        std::fflush(stdout);
    }
    fs::remove_all(benchDir() / "search-program");
    return 0;
}
