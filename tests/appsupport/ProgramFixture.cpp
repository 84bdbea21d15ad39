/*
 * Gives each test a scratch program folder and, for year tests, an open year database inside it.
 * Every SetUp runs its base first and every TearDown its base last, so the year connection is
 * closed and the windows are freed before the old working folder is restored.
 */
#include "ProgramFixture.h"

#include "DataUnit.h"
#include "ProgramFolder.h"
#include "StartUp.h"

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

void OpenYearTest::SetUp() {
    ProgramFolderTest::SetUp();
    ASSERT_TRUE(createLongLivedWindows());
    year = makeYear(yearName());
    FormData->ConnectionYear.open((year / "VelkorTellixDataFile.db").string());
}

void OpenYearTest::TearDown() {
    // A fatal assertion in SetUp still leads here, so FormData is tested before use.
    if (FormData) FormData->ConnectionYear.close();
    freeLongLivedWindows();
    ProgramFolderTest::TearDown();
}

void OpenYearTest::exec(const std::string& sql) { FormData->ConnectionYear.execute(sql); }

std::string OpenYearTest::one(const std::string& query) { return sqlValue(FormData->ConnectionYear.handle(), query); }

}  // namespace vt::test
