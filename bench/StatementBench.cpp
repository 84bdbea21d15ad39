// The trial balance on a generated year of 100k legs and about 1000 accounts: the recalculation alone, and
// the recalculation followed by the statement's totals, layout and finished PDF, or by its sheet and
// finished .xlsx. The figures show what the layout and the file add to the recalculation; nothing here
// asserts a time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Connection.h"
#include "Dataset.h"
#include "LedgerEngine.h"
#include "PreparedReport.h"
#include "StatementReports.h"
#include "Workbook.h"
#include "BenchSupport.h"
#include "YearGenerator.h"

namespace fs = std::filesystem;
using vt::ledger::Statement;

namespace {

using namespace vt::bench;

using Clock = std::chrono::steady_clock;


// The generated year, made once, and a working copy the statements write their balances into.
fs::path yearFile(int legs) {
    return workingCopy(generatedYear("statement", legs, 1000), "statement-work-" + std::to_string(legs) + ".db");
}



// The ledger window's account and leg views on one year, filtered as the trial balance filters them.
struct Views {
    vt::Connection db{"bench"};
    vt::Dataset HTable{"HTable", "Kodelys"};
    vt::Dataset STable{"STable", "Transaksies"};
    vt::ledger::HeadingRecord heading{"CDS_ProefBalans", "FRDS_ProefBalans", {"Label7", "OpskrifLabel"},
                                      {"TotCred", "TotDep"}};
    fs::path out;

    explicit Views(int legs) {
        db.open(yearFile(legs).string());
        HTable.setConnection(&db);
        HTable.setIndexFieldNames("GBRek");
        STable.setConnection(&db);
        STable.setIndexFieldNames("GBRek;Periode;Datum");
        STable.setMaster(&HTable, "GBRek", "GBRek");
        HTable.open();
        STable.open();
        STable.setFilter("( GBRek <> '000/000' )");
        STable.setFiltered(true);
        out = benchDir() / "statement-out";
        fs::create_directories(out);
    }
    ~Views() {
        STable.close();
        HTable.close();
    }

    // The recalculation with the views refreshed after it, as the window runs it.
    void recalculate() {
        vt::ledger::recalculate(db, {"", STable.filter()});
        HTable.first();
        HTable.refresh();
        STable.refresh();
    }
    void toPdf() {
        recalculate();
        const auto totals = vt::ledger::statementTotals(Statement::TrialBalance, HTable);
        HTable.refresh();
        heading.open();
        heading.edit();
        heading.setMoney("TotDep", totals.debit);
        heading.setMoney("TotCred", totals.credit);
        heading.setText("OpskrifLabel", "for period 0 - 2024/02/01 to 12 - 2025/02/28");
        heading.setText("Label7", "Generated Trading(  Bench 2024 )");
        const auto report = vt::ledger::makeStatementReport(Statement::TrialBalance, HTable, heading);
        vt::report::PreparedReport prepared;
        prepareSeconds.push_back(seconds([&] { prepared = report->prepare(); }));
        pdfSeconds.push_back(seconds([&] { prepared.exportPdf(QString::fromStdString((out / "trial-balance.pdf").string())); }));
        pages = prepared.pageCount();
        heading.close();
    }
    void toXlsx() {
        recalculate();
        const vt::Workbook wb = vt::ledger::makeStatementSheet(
            Statement::TrialBalance, HTable, "Generated Trading(  Bench 2024 ) Trial-balance for period 0  to 12");
        wb.save(out / "Trial-balance.xlsx");
    }
    int pages = 0;
    std::vector<double> prepareSeconds, pdfSeconds;  // the layout and the file, each by itself
};

constexpr int kLegs = 100000;
std::map<std::string, double> medians;

void run(benchmark::State& state, const char* name, void (Views::*what)()) {
    Views v(kLegs);
    v.recalculate();  // the first run normalises the legs; later runs see the same year
    std::vector<double> times;
    for (auto _ : state) {
        const double t = seconds([&] { (v.*what)(); });
        times.push_back(t);
        state.SetIterationTime(t);
    }
    medians[name] = median(times);
    state.counters["median_ms"] = medians[name] * 1e3;
    state.counters["accounts"] = v.HTable.recordCount();
    if (v.pages) state.counters["pages"] = v.pages;
    if (!v.prepareSeconds.empty()) {
        state.counters["layout_ms"] = median(v.prepareSeconds) * 1e3;
        state.counters["pdf_file_ms"] = median(v.pdfSeconds) * 1e3;
    }
}

void BM_Recalculate(benchmark::State& s) { run(s, "recalc", &Views::recalculate); }
void BM_TrialBalancePdf(benchmark::State& s) { run(s, "pdf", &Views::toPdf); }
void BM_TrialBalanceXlsx(benchmark::State& s) { run(s, "xlsx", &Views::toXlsx); }

BENCHMARK(BM_Recalculate)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrialBalancePdf)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrialBalanceXlsx)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (medians.count("recalc")) {
        const double r = medians["recalc"];
        std::printf("\nrecalculation alone     %8.1f ms\n", r * 1e3);
        for (const char* k : {"pdf", "xlsx"})
            if (medians.count(k))
                std::printf("to a finished %-4s      %8.1f ms   layout and file add %5.1f %% (budget 50 %%)\n", k,
                            medians[k] * 1e3, (medians[k] - r) / r * 100.0);
    }
    return 0;
}
