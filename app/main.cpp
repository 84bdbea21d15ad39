/*
 * Handles set-up options before any QApplication exists, otherwise runs the program; an escaping
 * std::exception ends it with exit code 1.
 */
#include <QApplication>
#include <cstdio>
#include <exception>

#include "InstallSettings.h"
#include "StartUp.h"

int main(int argc, char** argv) {
    int exitCode = 0;
    if (vt::handleSetupOptions(argc, argv, exitCode)) return exitCode;
    try {
        QApplication app(argc, argv);
        return vt::runProgram(app);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Velkor Tellix: %s\n", e.what());
        return 1;
    }
}
