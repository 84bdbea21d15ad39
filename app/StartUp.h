#pragma once

class QApplication;

namespace vt {

// Creates the windows that live for the whole run, hidden, in their fixed order, each into its global
// instance. Returns false when the main window's creation ended the program (nothing else is created then).
bool createLongLivedWindows();
// Frees them again, in the reverse order.
void freeLongLivedWindows();
// The whole start: title, working folder, windows, main window shown, event loop. Returns the exit code.
int runProgram(QApplication& app);
// The icon theme for toolbar pictures (our own search path first, then the desktop's).
void setUpIconTheme();

}  // namespace vt
