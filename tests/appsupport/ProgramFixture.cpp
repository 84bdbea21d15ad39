#include "ProgramFixture.h"

#include "ProgramFolder.h"

namespace fs = std::filesystem;

namespace vt::test {

void ProgramFolderTest::SetUp() {
    saved = fs::current_path();
    dir = tmp.path() / "program";
    fs::create_directories(dir);
    fs::copy_file(builtProgramDir() / "VelkorTellixDataFile.db", dir / "VelkorTellixDataFile.db");
    setProgramFolder(dir);
    setWorkingFolder(dir);
}

void ProgramFolderTest::TearDown() {
    fs::current_path(saved);
    setProgramFolder({});
}

fs::path ProgramFolderTest::makeYear(const std::string& name) { return makeYearFolder(dir, name); }

}  // namespace vt::test
