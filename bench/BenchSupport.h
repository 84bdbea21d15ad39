#pragma once
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vt {
struct YearSpec;
}

namespace vt::bench {

// Bump when the generator writes different years, so that years generated earlier are not reused.
constexpr int kGeneratorRevision = 2;

// Where generated years are kept between runs: $VT_BENCH_DIR, or "vt-bench" in the temporary folder.
std::filesystem::path benchDir();

// A generated year of `legs` legs and `accounts` accounts, made on the first run and reused afterwards.
// `prefix` keeps the years of different benchmarks apart.
std::filesystem::path generatedYear(const char* prefix, int legs, int accounts);

// The year `spec` describes, kept as `fileName` in the bench folder: made on the first run, reused afterwards.
std::filesystem::path keptYear(const std::string& fileName, const vt::YearSpec& spec);

// A fresh copy of `original` named `name` in the bench folder, for benchmarks that write.
std::filesystem::path workingCopy(const std::filesystem::path& original, const std::string& name);

template <class F>
double seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v);

// How many times each figure is taken: $VT_BENCH_RUNS (at least 1) when set, else `fallback`.
int benchRuns(int fallback);

// The sizes named on the command line, or `defaults` when none is.
std::vector<int> benchSizes(int argc, char** argv, std::vector<int> defaults);

// Timings collected by name over several runs, read back as their medians (0 for a name never timed).
struct Figures {
    std::map<std::string, std::vector<double>> values;
    void add(const std::string& name, double v) { values[name].push_back(v); }
    void addAll(const std::string& name, const std::vector<double>& vs) {
        for (double v : vs) add(name, v);
    }
    double med(const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? 0.0 : median(it->second);
    }
};

}  // namespace vt::bench
