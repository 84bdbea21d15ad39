/*
 * Gives the benchmarks their folder, generated year files, working copies, median and run
 * settings. Generated years are kept between runs, so tests that change data should work on a
 * workingCopy().
 */
#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "YearGenerator.h"

namespace fs = std::filesystem;

namespace vt::bench {

fs::path benchDir() {
    const char* env = std::getenv("VT_BENCH_DIR");
    fs::path dir = env && *env ? fs::path(env) : fs::temp_directory_path() / "vt-bench";
    fs::create_directories(dir);
    return dir;
}

// An existing file is reused by name alone, without comparing it to spec, so the name has to carry
// whatever shapes the data. generatedYear() puts the generator revision, legs and accounts in it.
fs::path keptYear(const std::string& fileName, const YearSpec& spec) {
    const fs::path file = benchDir() / fileName;
    if (!fs::exists(file)) {
        const double s = seconds([&] { generateYear(file, spec); });
        std::fprintf(stderr, "generated %s in %.2f s\n", file.c_str(), s);
    }
    return file;
}

fs::path generatedYear(const char* prefix, int legs, int accounts) {
    return keptYear(std::string(prefix) + "-r" + std::to_string(kGeneratorRevision) + "-" + std::to_string(legs) + "-" +
                        std::to_string(accounts) + ".db",
                    {legs, accounts, 1, 2024});
}

fs::path workingCopy(const fs::path& original, const std::string& name) {
    const fs::path work = benchDir() / name;
    fs::copy_file(original, work, fs::copy_options::overwrite_existing);
    return work;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle two:
// {10, 1, 3, 2} gives 2.5.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int benchRuns(int fallback) {
    const char* r = std::getenv("VT_BENCH_RUNS");
    // Text that is not a number reads as 0 and is raised to 1, so at least one run happens.
    return r && *r ? std::max(1, std::atoi(r)) : fallback;
}

std::vector<int> benchSizes(int argc, char** argv, std::vector<int> defaults) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    return sizes.empty() ? defaults : sizes;
}

}  // namespace vt::bench
