// The ledger balance engine on generated years of 10k, 100k and 1M legs, each beside references timed in
// the same run: SQLite's own per-account aggregate of the same file and, when installed, `ledger balance`
// and `hledger balance` on an equivalent journal. Prints figures and ratios; nothing here asserts a time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QProgressBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Connection.h"
#include "LedgerEngine.h"
#include "Money.h"
#include "Progress.h"
#include "BenchSupport.h"
#include "YearGenerator.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

using namespace vt::bench;

using Clock = std::chrono::steady_clock;

// Periods 1 to 6 with the income statement's profit clause, as a report over half a year sets it.
const char* const kPeriodFilter =
    "( GBRek <> '000/000' ) and ( Periode >= 1  ) and ( Periode <= 6  ) or ( GBRek = '500/001' )";


// The year of that many legs (about 1000 accounts), generated once; the engine works on a copy of it.
const fs::path& yearFile(int legs) {
    static std::map<int, fs::path> files;
    auto it = files.find(legs);
    if (it != files.end()) return it->second;
    const fs::path original = generatedYear("ledger", legs, 1000);
    return files.emplace(legs, workingCopy(original, "ledger-work-" + std::to_string(legs) + ".db")).first->second;
}



// SQLite's aggregate per account, stepped to the end; returns the total debits so nothing is skipped.
double sqliteAggregate(const fs::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) throw std::runtime_error("open");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT GBRek, SUM(Debiet), SUM(Krediet) FROM Transaksies GROUP BY GBRek", -1, &st, nullptr);
    double sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_double(st, 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return sum;
}

double aggregateSeconds(const fs::path& file, int runs = 3) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(seconds([&] { benchmark::DoNotOptimize(sqliteAggregate(file)); }));
    return median(t);
}

long peakKb() {
    std::ifstream s("/proc/self/status");
    std::string line;
    while (std::getline(s, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}
long residentKb() {
    std::ifstream s("/proc/self/status");
    std::string line;
    while (std::getline(s, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

class QtProgress : public vt::ledger::EngineProgress {
public:
    explicit QtProgress(QProgressBar* bar) : stepper_(bar) {}
    void begin(int maximum) override { stepper_.setRange(0, maximum); }
    void step() override { stepper_.step(); }
    void reset() override { stepper_.reset(); }

private:
    vt::ProgressStepper stepper_;
};

enum class Run { Recalc, RecalcPeriods, PeriodTotals };

void engineRun(vt::Connection& db, Run what, vt::ledger::EngineProgress* p) {
    switch (what) {
        case Run::Recalc: vt::ledger::recalculate(db, {}, p); break;
        case Run::RecalcPeriods: vt::ledger::recalculate(db, {"", kPeriodFilter}, p); break;
        case Run::PeriodTotals: vt::ledger::periodTotals(db, p); break;
    }
}

// One engine operation (load, compute, write back), each iteration beside the aggregate of the same file.
void engineBench(benchmark::State& state, Run what) {
    const int legs = static_cast<int>(state.range(0));
    const fs::path& file = yearFile(legs);
    vt::Connection db("bench");
    db.open(file.string());
    engineRun(db, what, nullptr);  // the first run normalises; later runs see the same year
    const double agg = aggregateSeconds(file);
    std::vector<double> times;
    long peak = 0;
    for (auto _ : state) {
        const long before = residentKb();
        resetPeak();
        const double t = seconds([&] { engineRun(db, what, nullptr); });
        peak = std::max(peak, peakKb() - before);
        times.push_back(t);
        state.SetIterationTime(t);
    }
    // The progress bar and the event loop, as the window runs the engine.
    QProgressBar bar;
    QtProgress progress(&bar);
    std::vector<double> withBar;
    for (int i = 0; i < 3; ++i) withBar.push_back(seconds([&] { engineRun(db, what, &progress); }));
    const double plain = median(times);
    state.counters["engine_ms"] = plain * 1e3;
    state.counters["sqlite_agg_ms"] = agg * 1e3;
    state.counters["ratio"] = plain / agg;
    state.counters["progress_overhead_pct"] = (median(withBar) - plain) / plain * 100.0;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

void BM_SqliteAggregate(benchmark::State& state) {
    const fs::path& file = yearFile(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(sqliteAggregate(file));
}
void BM_Recalculate(benchmark::State& s) { engineBench(s, Run::Recalc); }
void BM_RecalculatePeriods(benchmark::State& s) { engineBench(s, Run::RecalcPeriods); }
void BM_PeriodTotals(benchmark::State& s) { engineBench(s, Run::PeriodTotals); }

// ---------------------------------------------------------------------------- ledger and hledger

// The year as a plain-text journal: one transaction per day holding that day's legs (debits positive,
// credits negative) and a balancing posting of no amount, so both tools see the same postings.
fs::path journalFile(int legs) {
    const fs::path out = benchDir() / ("ledger-r" + std::to_string(kGeneratorRevision) + "-" + std::to_string(legs) + ".journal");
    if (fs::exists(out)) return out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(yearFile(legs).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT coalesce(Datum, '2024-03-01'), GBRek, coalesce(Debiet, 0) - coalesce(Krediet, 0) "
                       "FROM Transaksies ORDER BY 1",
                       -1, &st, nullptr);
    std::ofstream j(out);
    std::string day;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string d = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (d != day) {
            if (!day.empty()) j << "    Suspense\n\n";
            day = d;
            j << d << " Day\n";
        }
        const vt::Money m = vt::Money::fromDouble(sqlite3_column_double(st, 2));
        j << "    " << sqlite3_column_text(st, 1) << "  " << m.toString(4) << "\n";
    }
    if (!day.empty()) j << "    Suspense\n";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

std::string findTool(const char* name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
        const std::string p = std::string(dir) + name;
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

// Runs the tool with its output thrown away; returns its exit code.
int runTool(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void toolBench(benchmark::State& state, const char* tool, bool periods) {
    const std::string path = findTool(tool);
    if (path.empty()) {
        state.SkipWithError((std::string(tool) + " is not installed").c_str());
        for (auto _ : state) {
        }
        return;
    }
    const int legs = static_cast<int>(state.range(0));
    const fs::path j = journalFile(legs);
    std::vector<std::string> args = {"-f", j.string(), "balance"};
    // Periods 1 to 6 are March to August of the generated year.
    if (periods) args.insert(args.end(), {"-b", "2024-03-01", "-e", "2024-09-01"});
    for (auto _ : state) {
        const double t = seconds([&] {
            if (runTool(path, args) != 0) state.SkipWithError("the tool failed");
        });
        state.SetIterationTime(t);
    }
}

void BM_LedgerBalance(benchmark::State& s) { toolBench(s, "ledger", false); }
void BM_HledgerBalance(benchmark::State& s) { toolBench(s, "hledger", false); }
void BM_LedgerBalancePeriods(benchmark::State& s) { toolBench(s, "ledger", true); }
void BM_HledgerBalancePeriods(benchmark::State& s) { toolBench(s, "hledger", true); }

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_SqliteAggregate)->Apply(sizes);
BENCHMARK(BM_Recalculate)->Apply(sizes)->UseManualTime()->Iterations(5);
BENCHMARK(BM_RecalculatePeriods)->Apply(sizes)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PeriodTotals)->Apply(sizes)->UseManualTime()->Iterations(5);
BENCHMARK(BM_LedgerBalance)->Apply(sizes)->UseManualTime()->Iterations(2);
BENCHMARK(BM_HledgerBalance)->Apply(sizes)->UseManualTime()->Iterations(2);
BENCHMARK(BM_LedgerBalancePeriods)->Apply(sizes)->UseManualTime()->Iterations(2);
BENCHMARK(BM_HledgerBalancePeriods)->Apply(sizes)->UseManualTime()->Iterations(2);

// The cost of the progress bar alone: as many steps as a recalculation of that year makes (one per leg
// and five per account), through the same stepper and bar. Set beside BM_Recalculate's engine_ms, this
// is the bar's share of a run without the noise of timing two whole runs against each other.
void BM_ProgressSteps(benchmark::State& state) {
    const int steps = static_cast<int>(state.range(0)) + 5 * 1000;
    QProgressBar bar;
    QtProgress progress(&bar);
    for (auto _ : state) {
        const double t = seconds([&] {
            progress.begin(steps);
            for (int i = 0; i < steps; ++i) progress.step();
            progress.reset();
        });
        state.SetIterationTime(t);
    }
    state.counters["steps"] = steps;
}
BENCHMARK(BM_ProgressSteps)->Apply(sizes)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
