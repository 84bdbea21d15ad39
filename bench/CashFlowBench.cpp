// The cash-flow summary and the summary per period on generated years of 100k and 1M legs with about 1000
// accounts and budgets on every account, run from the ledger window's menus offscreen (the options dialog
// accepted with its default range, each preview exported to a PDF file and closed, each sheet written to a
// file), and timed beside the work under them in the same run: the per-period totals alone, the
// recalculation alone and SQLite's own aggregate of the legs per account and period. "to KVloei" is the
// command's calculation without its output: the per-period totals through the window, the class passes,
// the rows written. Prints figures and the two budget ratios; nothing here asserts a time.
//
//   vt_cashflow_bench [legs ...]   (default 100000 1000000; VT_BENCH_RUNS repeats each, default 3)
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "BenchWindows.h"
#include "CashFlowCommands.h"
#include "CashFlowFrame.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Dataset.h"
#include "Desktop.h"
#include "GrootbUnit.h"
#include "LedgerEngine.h"
#include "ModalDriver.h"
#include "OpsiesF.h"
#include "PreviewWindow.h"
#include "ProgramFolder.h"
#include "UnitJaarafsluit.h"
#include "YearContext.h"
#include "YearGenerator.h"

namespace fs = std::filesystem;
using namespace vt::bench;

namespace {

constexpr int kAccounts = 1000;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vt_cashflow_bench: %s\n", what.c_str());
    std::exit(1);
}

// A year with budgets, made on the first run and reused afterwards.
fs::path budgetYear(int legs) {
    const fs::path file = benchDir() / ("cashflow-r" + std::to_string(kGeneratorRevision) + "-" + std::to_string(legs) + ".db");
    if (fs::exists(file)) return file;
    fs::create_directories(benchDir());
    vt::YearSpec spec;
    spec.legs = legs;
    spec.accounts = kAccounts;
    spec.budgets = true;
    const fs::path part = file.string() + ".part";
    vt::generateYear(part, spec);
    fs::rename(part, file);
    return file;
}

fs::path programFolder(const fs::path& year) {
    return programFolderWith("cashflow-program", "Books", year);
}

void openYear(const fs::path& programDir) {
    enterProgram(programDir, programDir);
    FormData = new TFormData();
    TGrootbForm::cashFlowReport = vt::cashflow::runCashFlowReport;
    GrootbForm = new TGrootbForm();
    FormJaarafsluit = new TFormJaarafsluit();
    openYearFile(programDir, "Books");
}

void closeYear() {
    closeYearFile();
    freeWindow(FormJaarafsluit);
    freeWindow(GrootbForm);
    freeWindow(FormData);
    leaveProgram();
}

QAction* command(const char* name) {
    auto* a = GrootbForm->findChild<QAction*>(name);
    if (!a) fail(std::string("no command ") + name);
    return a;
}

// Runs a command from the menu: the options accepted when it asks, a preview exported to PDF. Returns the
// milliseconds from the trigger (or the options' Accept) until the window has painted afterwards.
double runCommand(const char* name, bool asks, bool preview, const fs::path& out) {
    vt::test::ModalDriver driver(600000);
    auto start = std::chrono::steady_clock::now();
    if (asks)
        driver.expectWindow({"OpsiesForm", [&start](QWidget* w) {
                                 start = std::chrono::steady_clock::now();
                                 vt::test::click(static_cast<TOpsiesForm*>(w)->Button1);
                             }});
    if (preview)
        driver.expectWindow({"PreviewForm", [&out](QWidget* w) {
                                 auto* p = static_cast<vt::report::PreviewWindow*>(w);
                                 p->setExportFileName(QString::fromStdString((out / "cashflow.pdf").string()));
                                 p->ExportPdfClick();
                                 p->CloseClick();
                             }});
    command(name)->trigger();
    QApplication::processEvents();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!driver.unexpected().isEmpty()) fail(std::string(name) + ": " + driver.unexpected().join(" / ").toStdString());
    if (driver.pending() != 0) fail(std::string(name) + ": a window did not come up");
    return ms;
}

double toKVloei(vt::Connection& db, bool perPeriod) {
    return seconds([&] {
               GrootbForm->BerekenTotale();
               const auto accounts = vt::cashflow::readAccounts(*GrootbForm->HTable);
               vt::cashflow::CashRows rows;
               if (perPeriod) {
                   const auto cols = vt::cashflow::periodColumns(accounts);
                   rows = vt::cashflow::statementRows({cols.begin(), cols.end()}, vt::cashflow::Language::Afrikaans);
               } else {
                   const auto cols = vt::cashflow::rangeColumns(accounts, 0, 12, vt::cashflow::BankSet::WithoutHead);
                   rows = vt::cashflow::statementRows({cols.actual, cols.budget}, vt::cashflow::Language::Afrikaans);
               }
               vt::cashflow::writeReport(db, *GrootbForm->KTable, rows);
           }) * 1e3;
}

void runYear(int legs, int runs) {
    const fs::path year = budgetYear(legs);
    const fs::path dir = programFolder(year);
    const fs::path out = benchDir() / "cashflow-out";
    fs::remove_all(out);
    fs::create_directories(out);
    vt::setWorkbookOutputFolder(out);
    openYear(dir);
    GrootbForm->show();
    QApplication::processEvents();
    GrootbForm->Label2->setText("Books");
    vt::Connection& db = FormData->ConnectionYear;
    // The first recalculation normalises the legs; every run after it sees the same rows.
    vt::ledger::recalculate(db, {});

    Figures f;
    for (int r = 0; r < runs; ++r) {
        f.add("periodTotals", seconds([&] { vt::ledger::periodTotals(db); }) * 1e3);
        f.add("recalculate", seconds([&] { vt::ledger::recalculate(db, {}); }) * 1e3);
        f.add("sqlite_group_by", seconds([&] {
                                     sqlite3_stmt* st = db.prepare(
                                         "SELECT GBRek, Periode, SUM(Debiet), SUM(Krediet) FROM Transaksies GROUP BY GBRek, Periode");
                                     double sink = 0;
                                     while (sqlite3_step(st) == SQLITE_ROW) sink += sqlite3_column_double(st, 2);
                                     sqlite3_reset(st);
                                     if (sink < -1e300) std::puts("");
                                 }) * 1e3);
        f.add("summary_kvloei", toKVloei(db, false));
        f.add("perperiod_kvloei", toKVloei(db, true));
        f.add("Opsomming1_pdf", runCommand("Opsomming1", true, true, out));
        f.add("Summary1_xlsx", runCommand("Summary1", true, false, out));
        f.add("OpsommingperPeriode1_pdf", runCommand("OpsommingperPeriode1", false, true, out));
        f.add("SummaryperPeriod1_xlsx", runCommand("SummaryperPeriod1", false, false, out));
    }
    std::printf("\n%d legs, %d accounts, budgets on every account (medians of %d runs, ms)\n", legs, kAccounts, runs);
    for (const char* n : {"sqlite_group_by", "periodTotals", "recalculate", "summary_kvloei", "perperiod_kvloei",
                          "Opsomming1_pdf", "Summary1_xlsx", "OpsommingperPeriode1_pdf", "SummaryperPeriod1_xlsx"})
        std::printf("  %-26s %10.1f\n", n, f.med(n));
    const double pt = f.med("periodTotals"), rc = f.med("recalculate");
    for (const char* n : {"summary_kvloei", "perperiod_kvloei"})
        std::printf("  %-26s %+9.1f %% over periodTotals (budget +20 %%)\n", n, (f.med(n) / pt - 1) * 100);
    for (const char* n : {"Opsomming1_pdf", "Summary1_xlsx", "OpsommingperPeriode1_pdf", "SummaryperPeriod1_xlsx"})
        std::printf("  %-26s %9.2f x recalculate (budget 1.00)\n", n, f.med(n) / rc);
    vt::setWorkbookOutputFolder({});
    GrootbForm->hide();
    closeYear();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = benchRuns(3);
    const std::vector<int> sizes = benchSizes(argc, argv, {100000, 1000000});
    for (int legs : sizes) runYear(legs, runs);
    return 0;
}
