/*
 * Runs the settings hook, testing it first because calling an empty std::function throws.
 */
#include "CashFlowSettingsHook.h"

std::function<void()> openCashFlowSettings;

bool showCashFlowSettings() {
    if (!openCashFlowSettings) return false;
    openCashFlowSettings();
    return true;
}
