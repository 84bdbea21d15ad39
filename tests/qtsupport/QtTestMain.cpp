#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The window, report and application tests need a QApplication but never a display; test discovery
    // runs the executables without the environment CTest sets.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Windows are shown and closed one after another; none of them is the program's last window.
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
