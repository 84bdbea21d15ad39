#pragma once
#include <filesystem>

// The year's cash-flow settings file "KV.INI" (section "KONTANTVLOEI"), shared by the cash-flow setup
// window that writes it and the capture windows that read whether cash-flow accounts are used.

// The settings file of `yearFolder`: an existing one whatever the case of its name, else "KV.INI".
std::filesystem::path kvSettingsFile(const std::filesystem::path& yearFolder);

// Whether the year uses cash-flow accounts ("GEBRUIK", 0 when the file or the key is missing).
bool cashFlowAccountsUsed(const std::filesystem::path& yearFolder);
