/*
 * Hands files and programs over to the desktop, and writes a workbook to disk so that it can be
 * opened there. A replaceable handler stands in front of each hand-over; presentWorkbook ends in
 * openDocument, so the document handler catches workbooks too. The handlers and the output folder
 * are process-wide and hold until they are set again.
 */
#include "Desktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace vt {

namespace {

// Created on first use, so a setter may run before this file's own statics would be ready. An
// empty function means the real desktop is used.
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
    // The handler gets the path as given, before the file check, so it also sees paths that do not
    // exist.
    if (openHandler()) {
        openHandler()(path);
        return;
    }
    QFileInfo fi(path);
    if (!fi.isFile()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
}

bool startProgram(const QString& absolutePath) {
    QFileInfo fi(absolutePath);
    // These checks come before the handler, so it is asked only about an absolute path to an
    // executable file.
    if (!fi.isAbsolute() || !fi.isFile() || !fi.isExecutable()) return false;
    if (startHandler()) return startHandler()(fi.absoluteFilePath());
    // No arguments are passed, and the program's own folder becomes its working directory.
    return QProcess::startDetached(fi.absoluteFilePath(), {}, fi.absolutePath());
}

}  // namespace vt

#include <QDir>
#include <QTemporaryDir>

#include "Workbook.h"

namespace vt {

namespace {
std::filesystem::path& workbookFolder() {
    static std::filesystem::path p;
    return p;
}
}  // namespace

void setWorkbookOutputFolder(const std::filesystem::path& folder) { workbookFolder() = folder; }

std::filesystem::path presentWorkbook(const Workbook& workbook) {
    if (!workbookFolder().empty()) {
        // Two workbooks with the same sheet name share one path here.
        std::filesystem::path file = workbookFolder() / (workbook.sheetName() + ".xlsx");
        workbook.save(file);
        return file;
    }
    // Each workbook gets a folder of its own, kept after the run: the spreadsheet program still has it open.
    QTemporaryDir dir(QDir::tempPath() + "/VelkorTellix-XXXXXX");
    dir.setAutoRemove(false);
    if (!dir.isValid()) throw std::runtime_error("Cannot create a folder for the workbook");
    std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / (workbook.sheetName() + ".xlsx");
    workbook.save(file);
    openDocument(QString::fromStdString(file.string()));
    return file;
}

}  // namespace vt
