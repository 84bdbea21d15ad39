#pragma once
#include <QString>
#include <filesystem>

namespace vt {

// What every subsystem may know of the run and of the open year, without reaching into the shell's
// windows. The shell fills it: the program's caption and the English-texts switch when the main window is
// created, the year's name and folder when a year is opened (cleared again when it is closed).
struct YearContext {
    QString caption;                   // the main window's caption, for "Prepared By" lines
    bool eng = false;                  // the English texts switch of the main window
    QString yearName;                  // the open year's name; empty while no year is open
    std::filesystem::path yearFolder;  // the open year's folder

    bool yearOpen() const { return !yearName.isEmpty(); }
};

const YearContext& yearContext();

// The shell's side: set when the main window is created, cleared when it is freed.
void setProgramContext(const QString& caption, bool eng);
void clearProgramContext();
// The shell's side: set when a year has been opened, cleared when it is closed.
void setOpenYear(const QString& name, const std::filesystem::path& folder);
void clearOpenYear();

}  // namespace vt
