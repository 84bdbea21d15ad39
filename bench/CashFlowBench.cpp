// The ten cash-flow commands of the ledger window (the summary, the summary per period, the detail, the
// detail per period and the budget report, each to the preview and to its sheet) on generated years with
// budgets on every account: 100k and 1M legs over about 1000 accounts, and 100k legs over a chart of 20,000
// accounts, where the account lines and their removal grow with the chart rather than the legs. Each
// command runs from its menu item offscreen: the options dialog accepted with its default range (the
// detail's "debtors and creditors" box ticked), the detail question answered Yes, each preview exported to a
// PDF file and closed, each sheet written to a file. A command's time runs from the trigger until the
// window has painted afterwards, less the time its dialogs, questions and previews stood waiting for the
// driver to act, so that it holds what the program does and not the driver's polling. Timed beside the
// work under them in the same run: the per-period totals alone, the recalculation alone and SQLite's own
// aggregate of the legs per account and period; each command also beside a recalculation run just before
// it, the median of those pairs' ratios printed with the ratio of the medians. "to KVloei" is a report's calculation without its output:
// the per-period totals through the window, the rows and lines, the removal of the zero lines where the
// report has one, the rows written. Prints figures and ratios against the budgets; nothing here asserts
// a time.
//
// With VT_BENCH_STALE=1 every account's stored per-period totals are cleared before each command and each
// "to KVloei" (outside the time), so that the totals are written for every account as after a day's
// postings all over the chart, rather than found unchanged.
//
//   vt_cashflow_bench [legs[xaccounts] ...]   (default 100000 1000000 100000x20000; VT_BENCH_RUNS repeats
//                                              each, default 3)
#include <sqlite3.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BenchLedger.h"
#include "BenchWindows.h"
#include "CashFlowBudget.h"
#include "CashFlowCommands.h"
#include "CashFlowDetail.h"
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
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAccounts = 1000;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vt_cashflow_bench: %s\n", what.c_str());
    std::exit(1);
}

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A year with budgets, made on the first run and reused afterwards.
fs::path budgetYear(int legs, int accounts) {
    std::string name = "cashflow-r" + std::to_string(kGeneratorRevision) + "-" + std::to_string(legs);
    if (accounts != kAccounts) name += "-" + std::to_string(accounts);
    const fs::path file = benchDir() / (name + ".db");
    if (fs::exists(file)) return file;
    fs::create_directories(benchDir());
    vt::YearSpec spec;
    spec.legs = legs;
    spec.accounts = accounts;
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
    TGrootbForm::cashFlowReport = vt::cashflow::runCashFlowReport;
    openLedgerYear(programDir, "Books");
}

void closeYear() { closeLedgerYear(); }

QAction* command(const char* name) {
    auto* a = GrootbForm->findChild<QAction*>(name);
    if (!a) fail(std::string("no command ") + name);
    if (!a->isEnabled()) fail(std::string("the command ") + name + " is disabled");
    return a;
}

// The time the command's modal windows stood waiting for the driver: from each window's show to the
// moment the driver acts in it (a dialog or preview) or the box goes (a question, answered on the
// driver's next look).
class ModalWaits : public QObject {
public:
    ModalWaits() { qApp->installEventFilter(this); }
    ~ModalWaits() override { qApp->removeEventFilter(this); }
    ModalWaits(const ModalWaits&) = delete;
    ModalWaits& operator=(const ModalWaits&) = delete;

    void acting(QWidget* w) {
        auto it = shown_.find(w);
        if (it == shown_.end()) return;
        waited_ += msSince(it->second);
        shown_.erase(it);
    }
    double waited() const { return waited_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (!w->isWindow()) return false;
        if (e->type() == QEvent::Show && !shown_.count(w)) shown_[w] = Clock::now();
        else if (e->type() == QEvent::Hide && qobject_cast<QMessageBox*>(w)) acting(w);
        return false;
    }

private:
    std::map<QWidget*, Clock::time_point> shown_;
    double waited_ = 0;
};

enum class Asks { Nothing, Options, Question };

struct Command {
    const char* name;  // the menu item
    Asks asks;
    bool preview;      // false: the sheet
    double budget;     // the whole command against the recalculation alone, at 1M legs
};

const Command kCommands[] = {
    {"Opsomming1", Asks::Options, true, 1.0},
    {"Summary1", Asks::Options, false, 1.0},
    {"OpsommingperPeriode1", Asks::Nothing, true, 1.0},
    {"SummaryperPeriod1", Asks::Nothing, false, 1.0},
    {"Detail1", Asks::Options, true, 1.5},
    {"Detail2", Asks::Options, false, 1.5},
    {"DetailperPeriode1", Asks::Question, true, 1.5},
    {"DetailperPeriod1", Asks::Question, false, 1.5},
    {"Kontantvloeibegroting1", Asks::Question, true, 1.5},
    {"CashFlowBudget1", Asks::Question, false, 1.5},
};

std::string figureName(const Command& c) { return std::string(c.name) + (c.preview ? "_pdf" : "_xlsx"); }

// Runs a command from its menu item and returns its milliseconds, the driver's waiting left out.
double runCommand(const Command& c, const fs::path& out) {
    vt::test::ModalDriver driver(600000);
    ModalWaits waits;
    if (c.asks == Asks::Options)
        driver.expectWindow({"OpsiesForm", [&waits](QWidget* w) {
                                 waits.acting(w);
                                 auto* options = static_cast<TOpsiesForm*>(w);
                                 if (options->DebKredCheck->isEnabled()) options->DebKredCheck->setChecked(true);
                                 vt::test::click(options->Button1);
                             }});
    if (c.asks == Asks::Question) driver.expect({"Print detail of debtors/creditors?", vt::mrYes});
    if (c.preview)
        driver.expectWindow({"PreviewForm", [&out, &waits](QWidget* w) {
                                 waits.acting(w);
                                 auto* p = static_cast<vt::report::PreviewWindow*>(w);
                                 p->setExportFileName(QString::fromStdString((out / "cashflow.pdf").string()));
                                 p->ExportPdfClick();
                                 p->CloseClick();
                             }});
    const auto start = Clock::now();
    command(c.name)->trigger();
    QApplication::processEvents();
    const double ms = msSince(start) - waits.waited();
    if (!driver.unexpected().isEmpty()) fail(std::string(c.name) + ": " + driver.unexpected().join(" / ").toStdString());
    if (driver.pending() != 0) fail(std::string(c.name) + ": a window did not come up");
    return ms;
}

// The reports' calculations as their commands make them (Afrikaans labels, the debtors and creditors
// listed), written to KVloei.
enum class Report { Summary, PerPeriod, Detail, DetailPerPeriod, Budget };
const char* const kReportNames[] = {"summary_kvloei", "perperiod_kvloei", "detail_kvloei", "detailperperiod_kvloei",
                                    "budget_kvloei"};

double toKVloei(vt::Connection& db, Report report) {
    using namespace vt::cashflow;
    return seconds([&] {
               GrootbForm->BerekenTotale();
               const auto accounts = readAccounts(*GrootbForm->HTable);
               CashRows rows;
               switch (report) {
                   case Report::Summary: {
                       const auto cols = rangeColumns(accounts, 0, 12, BankSet::WithoutHead);
                       rows = statementRows({cols.actual, cols.budget}, Language::Afrikaans);
                       break;
                   }
                   case Report::PerPeriod: {
                       const auto cols = periodColumns(accounts);
                       rows = statementRows({cols.begin(), cols.end()}, Language::Afrikaans);
                       break;
                   }
                   case Report::Detail: rows = detailRows(accounts, 0, 12, true, Language::Afrikaans); break;
                   case Report::DetailPerPeriod:
                       rows = perPeriodLineRows(accounts, vt::cashflow::Figures::Actual, true, Language::Afrikaans);
                       removeZeroAccountLines(rows);
                       break;
                   case Report::Budget: rows = budgetRows(accounts, true, Language::Afrikaans); break;
               }
               writeReport(db, *GrootbForm->KTable, rows);
           }) * 1e3;
}

// Clears every account's stored per-period totals when the stale mode is asked for, and lets the views
// read the cleared rows, all outside the time of what follows.
void staleTotals(vt::Connection& db) {
    static const bool stale = qEnvironmentVariableIntValue("VT_BENCH_STALE") != 0;
    if (!stale) return;
    std::string sql = "UPDATE Kodelys SET ";
    for (int p = 0; p <= 12; ++p) sql += (p ? ", D" : "D") + std::to_string(p) + " = NULL, K" + std::to_string(p) + " = NULL";
    db.execute(sql);
    GrootbForm->HTable->refresh();
}

void runYear(int legs, int accounts, int runs) {
    const fs::path year = budgetYear(legs, accounts);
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
    std::map<std::string, int> written;  // KVloei's rows after each report's calculation
    size_t linesBefore = 0, linesAfter = 0;
    for (int r = 0; r < runs; ++r) {
        staleTotals(db);
        f.add("periodTotals", seconds([&] { vt::ledger::periodTotals(db); }) * 1e3);
        f.add("recalculate", seconds([&] { vt::ledger::recalculate(db, {}); }) * 1e3);
        // The window's views read the balances the reference run wrote here, so that the first report
        // after it does not pay for them.
        GrootbForm->HTable->refresh();
        f.add("sqlite_group_by", seconds([&] {
                                     sqlite3_stmt* st = db.prepare(
                                         "SELECT GBRek, Periode, SUM(Debiet), SUM(Krediet) FROM Transaksies GROUP BY GBRek, Periode");
                                     double sink = 0;
                                     while (sqlite3_step(st) == SQLITE_ROW) sink += sqlite3_column_double(st, 2);
                                     sqlite3_reset(st);
                                     if (sink < -1e300) std::puts("");
                                 }) * 1e3);
        for (int k = 0; k < 5; ++k) {
            staleTotals(db);
            f.add(kReportNames[k], toKVloei(db, static_cast<Report>(k)));
            written[kReportNames[k]] = GrootbForm->KTable->recordCount();
        }
        {
            // The removal alone, over the detail per period's lines before it.
            using namespace vt::cashflow;
            CashRows rows = perPeriodLineRows(readAccounts(*GrootbForm->HTable), vt::cashflow::Figures::Actual, true, Language::Afrikaans);
            linesBefore = rows.size();
            f.add("removeZeroAccountLines", seconds([&] { removeZeroAccountLines(rows); }) * 1e3);
            linesAfter = rows.size();
        }
        for (const Command& c : kCommands) {
            // A reference of its own just before each command: on a machine whose speed drifts within a run,
            // the ratio of the pair says more than the ratio of two medians taken minutes apart.
            staleTotals(db);
            const double reference = seconds([&] { vt::ledger::recalculate(db, {}); }) * 1e3;
            GrootbForm->HTable->refresh();
            staleTotals(db);
            const double command = runCommand(c, out);
            f.add(figureName(c), command);
            f.add("paired " + figureName(c), command / reference);
        }
    }

    std::printf("\n%d legs, %d accounts, budgets on every account (medians of %d runs, ms)%s\n", legs, accounts, runs,
                qEnvironmentVariableIntValue("VT_BENCH_STALE") ? ", totals stale before each report" : "");
    for (const char* n : {"sqlite_group_by", "periodTotals", "recalculate"}) std::printf("  %-28s %10.1f\n", n, f.med(n));
    const double pt = f.med("periodTotals"), rc = f.med("recalculate");
    for (int k = 0; k < 5; ++k) {
        const char* n = kReportNames[k];
        std::printf("  %-28s %10.1f  %+7.1f %% over periodTotals%s  (%d rows)\n", n, f.med(n), (f.med(n) / pt - 1) * 100,
                    k < 2 ? " (budget +20 %)" : "", written[n]);
    }
    std::printf("  %-28s %10.2f  (%zu rows before, %zu after)\n", "removeZeroAccountLines",
                f.med("removeZeroAccountLines"), linesBefore, linesAfter);
    for (const Command& c : kCommands) {
        const std::string n = figureName(c);
        std::printf("  %-28s %10.1f  %5.2f x recalculate, %5.2f x the recalculate just before it (budget %.2f at 1M legs)\n",
                    n.c_str(), f.med(n), f.med(n) / rc, f.med("paired " + n), c.budget);
    }
    vt::setWorkbookOutputFolder({});
    closeYear();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = benchRuns(3);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const size_t x = a.find('x');
        sizes.emplace_back(std::atoi(a.substr(0, x).c_str()), x == std::string::npos ? kAccounts : std::atoi(a.substr(x + 1).c_str()));
    }
    if (sizes.empty()) sizes = {{100000, kAccounts}, {1000000, kAccounts}, {100000, 20000}};
    for (const auto& [legs, accounts] : sizes) runYear(legs, accounts, runs);
    return 0;
}
