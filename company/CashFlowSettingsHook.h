#pragma once
#include <functional>

// Opens the cash-flow settings window modally and frees it afterwards. The shell sets it; the capture and
// invoicing windows, which cannot reach that window themselves, call it for F6 in a cash-flow column. Empty
// until the shell sets it: the key then does nothing.
extern std::function<void()> openCashFlowSettings;

// Runs the hook when it is set; whether it ran.
bool showCashFlowSettings();
