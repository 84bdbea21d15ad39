#pragma once
#include <QString>
#include <filesystem>
#include <functional>

namespace vt {

// Opens a document with the desktop's default application ("Open" action). Nothing is shown when the file
// is missing or nothing can open it.
void openDocument(const QString& path);

// Starts a program of ours by its absolute path, detached, never through a shell or the search path.
// A missing or non-executable file starts nothing. Returns whether it started.
bool startProgram(const QString& absolutePath);

// Tests take these over so that no real application is started.
void setOpenDocumentHandler(std::function<void(const QString&)> handler);
void setStartProgramHandler(std::function<bool(const QString&)> handler);

}  // namespace vt

namespace vt {
class Workbook;

// Shows a workbook to the user the way a spreadsheet program would show a new, unsaved one: written into a
// new temporary folder under the sheet's name and opened with the desktop's default application. When an
// output folder is set (tests, or anyone who wants the files kept) it is written there and not opened.
// Returns the file written.
std::filesystem::path presentWorkbook(const Workbook& workbook);
void setWorkbookOutputFolder(const std::filesystem::path& folder);
}  // namespace vt
