#pragma once
// The program as the shell leaves it for the window benchmarks: a program folder holding one year, that year
// open, the long-lived lookup windows the capture windows use, and windows timed as a menu opens them.
// Inline so that each benchmark builds it against its own library.
#include <QApplication>
#include <QString>
#include <filesystem>
#include <string>

#include "BTWZoemUnit.h"
#include "BTWunit.h"
#include "BenchSupport.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "GBZoemUnit.h"
#include "KVZoemUnit.h"
#include "KodelysUnit.h"
#include "KosteZoemUnit.h"
#include "PerZoemUnit.h"
#include "ProgramFolder.h"
#include "YearContext.h"

namespace vt::bench {

// A fresh folder `name` in the bench folder holding the program's own data file and a copy of `year` as the
// file of the year `yearName`.
inline std::filesystem::path programFolderWith(const std::string& name, const std::string& yearName,
                                               const std::filesystem::path& year) {
    namespace fs = std::filesystem;
    const fs::path dir = benchDir() / name;
    fs::remove_all(dir);
    fs::create_directories(dir / yearName);
    fs::copy_file(fs::path(VT_PROGRAM_DIR) / "VelkorTellixDataFile.db", dir / "VelkorTellixDataFile.db");
    fs::copy_file(year, dir / yearName / "VelkorTellixDataFile.db");
    return dir;
}

// The program folder set, `workingFolder` made current and the program context set, before the windows.
inline void enterProgram(const std::filesystem::path& programDir, const std::filesystem::path& workingFolder) {
    vt::setProgramFolder(programDir);
    vt::setWorkingFolder(workingFolder);
    vt::setProgramContext("Velkor Tellix", true);
}

// The year `yearName` of the program folder opened on the data window, once the windows are made.
inline void openYearFile(const std::filesystem::path& programDir, const std::string& yearName) {
    const std::filesystem::path folder = programDir / yearName;
    FormData->ConnectionYear.open((folder / "VelkorTellixDataFile.db").string());
    vt::setOpenYear(QString::fromStdString(yearName), folder);
}

inline void closeYearFile() {
    vt::clearOpenYear();
    FormData->ConnectionYear.close();
}

// The program context and folder cleared, the bench folder current again.
inline void leaveProgram() {
    vt::clearProgramContext();
    vt::setProgramFolder({});
    vt::setWorkingFolder(benchDir());
}

template <class T>
void freeWindow(T*& w) {
    delete w;
    w = nullptr;
}

// The data window and the lookup windows the capture windows use.
inline void makeLookupWindows() {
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

inline void freeLookupWindows() {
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

// The year open as the shell leaves it for the capture windows, with `workingFolder` current.
inline void openCaptureYear(const std::filesystem::path& programDir, const std::string& yearName,
                            const std::filesystem::path& workingFolder) {
    enterProgram(programDir, workingFolder);
    makeLookupWindows();
    openYearFile(programDir, yearName);
}

inline void closeCaptureYear() {
    closeYearFile();
    freeLookupWindows();
    leaveProgram();
}

// A window created and shown as the transactions menu opens it, and its time in ms.
template <class W>
double openWindow(W*& instance) {
    return seconds([&] {
               instance = new W();
               instance->show();
               QApplication::processEvents();
           }) * 1e3;
}

template <class W>
void closeWindow(W*& instance) {
    instance->hide();
    delete instance;
    instance = nullptr;
}

}  // namespace vt::bench
