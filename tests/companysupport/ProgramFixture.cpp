/*
 * Builds and takes down the surroundings a test runs in: a temporary program folder with the
 * template database and, on top of it, the shared windows with one year open. Setup goes from the
 * folder to the program context, the windows and then the year's connection; teardown walks back
 * roughly the same way. The windows are held in program-wide pointers, so tests reach them by
 * name, and freeing a window also sets its pointer to null.
 */
#include "ProgramFixture.h"

#include "DataUnit.h"
#include "ProgramFolder.h"
#include "BTWZoemUnit.h"
#include "BTWunit.h"
#include "DatumZoemUnit.h"
#include "GBZoemUnit.h"
#include "KVZoemUnit.h"
#include "KodelysUnit.h"
#include "KosteZoemUnit.h"
#include "PerZoemUnit.h"
#include "YearContext.h"

namespace fs = std::filesystem;

namespace vt::test {

void ProgramFolderTest::SetUp() {
    // Read before setWorkingFolder() below, or TearDown would have no folder to go back to.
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

namespace {
template <class T>
void freeWindow(T*& w) {
    delete w;
    w = nullptr;
}
}  // namespace

void OpenYearTest::SetUp() {
    ProgramFolderTest::SetUp();
    setProgramContext("Velkor Tellix", true);
    // Comes before the year is opened, because the connection is a member of FormData.
    createWindows();
    year = makeYear(yearName());
    FormData->ConnectionYear.open((year / "VelkorTellixDataFile.db").string());
    setOpenYear(QString::fromStdString(yearName()), year);
}

void OpenYearTest::TearDown() {
    clearOpenYear();
    if (FormData) FormData->ConnectionYear.close();
    freeWindows();
    clearProgramContext();
    ProgramFolderTest::TearDown();
}

void OpenYearTest::createWindows() {
    FormData = new TFormData();
    KodelysForm = new TKodelysForm();
    BTWForm = new TBTWForm();
    GBZoemForm = new TGBZoemForm();
    KVZoemForm = new TKVZoemForm();
    PerZoemForm = new TPerZoemForm();
    DatumZoemForm = new TDatumZoemForm();
    BTWZoemForm = new TBTWZoemForm();
    KosteZoemForm = new TKosteZoemForm();
}

void OpenYearTest::freeWindows() {
    // The exact reverse of createWindows(), so the data module outlives the windows made after it.
    freeWindow(KosteZoemForm);
    freeWindow(BTWZoemForm);
    freeWindow(DatumZoemForm);
    freeWindow(PerZoemForm);
    freeWindow(KVZoemForm);
    freeWindow(GBZoemForm);
    freeWindow(BTWForm);
    freeWindow(KodelysForm);
    freeWindow(FormData);
}

void OpenYearTest::exec(const std::string& sql) { FormData->ConnectionYear.execute(sql); }

std::string OpenYearTest::one(const std::string& query) { return sqlValue(FormData->ConnectionYear.handle(), query); }

}  // namespace vt::test
