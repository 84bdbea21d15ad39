/*
 * Opens documents and starts programs through the desktop, unless a handler has been set to take
 * the call instead. Both handlers sit in function-local statics, so setting one affects the whole
 * process and an empty function restores the real behaviour.
 */
#include "Desktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace vt {

namespace {

std::function<void(const QString&)>& openHandler() {
    static std::function<void(const QString&)> h;
    return h;
}

std::function<bool(const QString&)>& startHandler() {
    static std::function<bool(const QString&)> h;
    return h;
}

}  // namespace

void setOpenDocumentHandler(std::function<void(const QString&)> handler) { openHandler() = std::move(handler); }
void setStartProgramHandler(std::function<bool(const QString&)> handler) { startHandler() = std::move(handler); }

void openDocument(const QString& path) {
    // The handler gets the path as given, before the file check below.
    if (openHandler()) {
        openHandler()(path);
        return;
    }
    QFileInfo fi(path);
    if (!fi.isFile()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
}

bool startProgram(const QString& absolutePath) {
    // Checked before the handler is asked, so it too sees only an existing executable.
    QFileInfo fi(absolutePath);
    if (!fi.isAbsolute() || !fi.isFile() || !fi.isExecutable()) return false;
    if (startHandler()) return startHandler()(fi.absoluteFilePath());
    return QProcess::startDetached(fi.absoluteFilePath(), {}, fi.absolutePath());
}

}  // namespace vt
