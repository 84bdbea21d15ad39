#pragma once
#include <QString>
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
