#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Window tests never need a display; test discovery runs the executable without the CTest environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Windows are shown and closed one after another; none of them is the program's last window.
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
