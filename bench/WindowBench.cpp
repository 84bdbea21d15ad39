// The user's commands on big years, timed through the real windows on the offscreen platform, each
// beside the work under it timed in the same run: opening a year through the open dialog (its automatic
// backup included) beside `zip -r -q` of the year folder; the general ledger window until its grids are
// filled beside one Dataset::open of Transaksies; "Calculate" beside the recalculation alone; the trial
// balance from the options' OK to the preview beside the recalculation and the layout, and the closing of
// that preview. For each command the longest time the event loop did not turn (a 10 ms timer records the
// largest interval between its ticks), and the peak resident memory while the ledger window is open.
// Prints figures; nothing here asserts a time.
//
//   vt_window_bench [legs ...]      (default: 100000 1000000; VT_BENCH_RUNS repeats each, default 3)
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BenchWindows.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Dataset.h"
#include "GrootbUnit.h"
#include "LedgerEngine.h"
#include "MainUnit.h"
#include "MenuUnit.h"
#include "ModalDriver.h"
#include "OpenUnit.h"
#include "OpsiesF.h"
#include "PasswordUnit.h"
#include "PreparedReport.h"
#include "ProgramFolder.h"
#include "StartUp.h"
#include "StatementReports.h"
#include "YearGenerator.h"

namespace fs = std::filesystem;
using namespace vt::bench;

namespace {

using Clock = QElapsedTimer;

// The largest interval between two ticks of a 10 ms timer since the last start().
class LoopGaps {
public:
    LoopGaps() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    void start() {
        last_ = clock_.nsecsElapsed();
        longest_ = 0;
    }
    // The longest gap up to now, the one still open included.
    double stopMs() {
        const qint64 now = clock_.nsecsElapsed();
        return static_cast<double>(std::max(longest_, now - last_)) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
};

long statusKb(const char* key) {
    std::ifstream s("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(s, line))
        if (line.rfind(k, 0) == 0) return std::stol(line.substr(k.size()));
    return 0;
}

// From now on VmHWM counts from the current resident size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double ms(const Clock& c) { return static_cast<double>(c.nsecsElapsed()) / 1e6; }


// The references, outside every window, on the year file itself.
void references(const fs::path& programDir, const std::string& yearName, Figures& f) {
    const fs::path db = programDir / yearName / "VelkorTellixDataFile.db";
    const fs::path zip = benchDir() / "window-reference.zip";
    fs::remove(zip);
    const std::string cmd = "cd '" + programDir.string() + "' && zip -r -q '" + zip.string() + "' '" + yearName + "'";
    f.add("zip", seconds([&] {
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "zip failed\n");
    }) * 1e3);
    fs::remove(zip);

    vt::Connection c("reference");
    c.open(db.string());
    {
        vt::Dataset legs("legs", "Transaksies");
        legs.setConnection(&c);
        f.add("dataset_open", seconds([&] { legs.open(); }) * 1e3);
        legs.close();
    }
    f.add("recalculate", seconds([&] { vt::ledger::recalculate(c, {}); }) * 1e3);

    const vt::ledger::StatementKind& kind = vt::ledger::statementKind(vt::ledger::Statement::TrialBalance);
    f.add("recalculate_tb", seconds([&] { vt::ledger::recalculate(c, {kind.accountFilter, "( GBRek <> '000/000' )"}); }) * 1e3);
    vt::Dataset accounts("HTable", "Kodelys");
    accounts.setConnection(&c);
    accounts.setIndexFieldNames("GBRek");
    accounts.setFilter(kind.accountFilter);
    accounts.setFiltered(true);
    accounts.open();
    vt::ledger::HeadingRecord heading{"CDS_ProefBalans", "FRDS_ProefBalans", {"Label7", "OpskrifLabel"}, {"TotCred", "TotDep"}};
    heading.open();
    f.add("layout", seconds([&] {
        const auto totals = vt::ledger::statementTotals(vt::ledger::Statement::TrialBalance, accounts);
        heading.edit();
        heading.setMoney("TotDep", totals.debit);
        heading.setMoney("TotCred", totals.credit);
        heading.post();
        const auto report = vt::ledger::makeStatementReport(vt::ledger::Statement::TrialBalance, accounts, heading);
        const vt::report::PreparedReport prepared = report->prepare();
        if (prepared.pageCount() < 1) std::fprintf(stderr, "the trial balance has no pages\n");
    }) * 1e3);
    heading.close();
    accounts.close();
    c.close();
}

// One run of the program: main window, open dialog, the year menu, the ledger window and its commands.
void throughTheWindows(const std::string& yearName, Figures& f) {
    LoopGaps gaps;
    vt::test::ModalDriver driver(20 * 60 * 1000);
    Clock open, load, step;
    bool failed = false;
    auto mark = [&](const char* what, bool ok) {
        if (!ok) {
            std::fprintf(stderr, "%s did not happen\n", what);
            failed = true;
        }
    };

    driver.expectWindow({"FormOpen", [&](QWidget*) {
        auto items = FormOpen->StelList->findItems(QString::fromStdString(yearName), Qt::MatchExactly);
        mark("the year in the list", items.size() == 1);
        if (items.isEmpty()) return;
        FormOpen->StelList->setCurrentItem(items[0]);
        FormOpen->StelListClick();
        gaps.start();
        open.start();
        FormOpen->OKButton->click();
    }});
    driver.expect({"Auto backup complete", vt::mrOk});
    driver.expectWindow({"PasswordDlg", [&](QWidget*) { PasswordDlg->OKBtn->click(); }});
    driver.expectWindow({"Menuform", [&](QWidget*) {
        f.add("open", ms(open));
        f.add("open_gap", gaps.stopMs());
        resetPeak();
        gaps.start();
        load.start();
        Menuform->GrootbButton->click();
        Menuform->CloseButton->click();
    }});
    // A big year loads with the window's event loop turning: its commands wait until it is ready.
    std::function<void()> session;
    std::function<void()> whenReady = [&] {
        if (GrootbForm->busy()) QTimer::singleShot(1, GrootbForm, whenReady);
        else session();
    };
    driver.expectWindow({"GrootbForm", [&](QWidget*) { whenReady(); }});
    session = [&] {
        f.add("ledger", ms(load));
        f.add("ledger_gap", gaps.stopMs());
        f.add("ledger_rss", statusKb("VmHWM") / 1024.0);
        mark("the accounts grid filled", GrootbForm->Table1->recordCount() > 0);

        gaps.start();
        step.start();
        GrootbForm->SpeedButton1->click();
        // "Calculate" may hand its work to the event loop: it is done when the button is usable again.
        while (!GrootbForm->SpeedButton1->isEnabled()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        f.add("calculate", ms(step));
        f.add("calculate_gap", gaps.stopMs());

        Clock tb, closing;
        double toPreview = 0, previewGap = 0;
        driver.expectWindow({"OpsiesForm", [&](QWidget*) {
            gaps.start();
            tb.start();
            OpsiesForm->Button1->click();
        }});
        driver.expectWindow({"PreviewForm", [&](QWidget* w) {
            toPreview = ms(tb);
            previewGap = gaps.stopMs();
            gaps.start();
            closing.start();
            w->close();
        }});
        GrootbForm->Proefbalans1->trigger();
        while (!GrootbForm->SpeedButton1->isEnabled()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        f.add("trial_balance", toPreview);
        f.add("trial_balance_gap", previewGap);
        f.add("close_preview", ms(closing));
        f.add("close_preview_gap", gaps.stopMs());
        f.add("ledger_session_rss", statusKb("VmHWM") / 1024.0);
        GrootbForm->BitBtn1->click();
    };
    MainForm->OpenButton->click();
    mark("every window", driver.pending() == 0 && driver.unexpected().isEmpty());
    if (!driver.unexpected().isEmpty()) std::fprintf(stderr, "unexpected: %s\n", driver.unexpected().join(" | ").toUtf8().constData());
    if (failed) std::exit(1);
}

void run(int legs, int runs) {
    const fs::path year = generatedYear("window", legs, 750);
    const std::string programName = "window-program-" + std::to_string(legs);
    const std::string yearName = "Bench" + std::to_string(legs);
    Figures f;
    for (int i = 0; i < runs; ++i) {
        const fs::path programDir = programFolderWith(programName, yearName, year);
        vt::setProgramFolder(programDir);
        vt::setWorkingFolder(programDir);
        references(programDir, yearName, f);
        // The references' recalculations are stored; the windows start from the generated year again.
        fs::copy_file(year, programDir / yearName / "VelkorTellixDataFile.db", fs::copy_options::overwrite_existing);
        if (!vt::createLongLivedWindows()) {
            std::fprintf(stderr, "the main window did not start\n");
            std::exit(1);
        }
        throughTheWindows(yearName, f);
        vt::freeLongLivedWindows();
        vt::setProgramFolder({});
        fs::current_path(benchDir());
    }

    auto line = [&](const char* what, const char* key, double ref, const char* refName, double budget) {
        const double t = f.med(key);
        std::printf("  %-34s %9.1f ms   %-28s %9.1f ms   ratio %5.2f (budget %.1f)   longest loop gap %7.1f ms\n", what,
                    t, refName, ref, ref > 0 ? t / ref : 0.0, budget, f.med(std::string(key) + "_gap"));
    };
    std::printf("\n%d legs, 750 accounts, median of %d run(s)\n", legs, runs);
    line("open (backup included)", "open", f.med("zip"), "zip -r -q", 1.2);
    line("ledger window filled", "ledger", f.med("dataset_open"), "Dataset::open Transaksies", 1.5);
    line("Calculate", "calculate", f.med("recalculate"), "recalculate alone", 1.5);
    line("trial balance OK to preview", "trial_balance", f.med("recalculate_tb") + f.med("layout"),
         "recalculate + layout", 1.5);
    std::printf("  %-34s %9.1f ms   (budget 100 ms)                                            longest loop gap %7.1f ms\n",
                "closing the preview", f.med("close_preview"), f.med("close_preview_gap"));
    std::printf("  peak resident memory: ledger window open %.0f MB, through its commands %.0f MB (budget 400 MB at 1M)\n",
                f.med("ledger_rss"), f.med("ledger_session_rss"));
    std::printf("  references: layout alone %.1f ms, recalculation with the trial balance's filters %.1f ms\n",
                f.med("layout"), f.med("recalculate_tb"));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<int> sizes = benchSizes(argc, argv, {100000, 1000000});
    const int runs = benchRuns(3);
    for (int legs : sizes) run(legs, runs);
    return 0;
}
