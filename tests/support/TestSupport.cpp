#include "TestSupport.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vt::test {

TempDir::TempDir() {
    std::random_device rd;
    fs::path base = fs::temp_directory_path();
    for (int tries = 0; tries < 100; ++tries) {
        fs::path p = base / ("vt-test-" + std::to_string(rd()));
        if (fs::create_directory(p)) { path_ = p; return; }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path builtProgramDir() { return fs::path(VT_PROGRAM_DIR); }

fs::path makeYearFolder(const fs::path& programDir, const std::string& year) {
    fs::path folder = programDir / year;
    fs::create_directories(folder);
    fs::copy_file(builtProgramDir() / "VelkorTellixDataFile.db", folder / "VelkorTellixDataFile.db",
                  fs::copy_options::overwrite_existing);
    return folder;
}

}  // namespace vt::test
