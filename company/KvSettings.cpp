/*
 * Reads one yes/no setting from the year folder's settings file, and answers false when finding or
 * reading it throws.
 */
#include "KvSettings.h"

#include "FileResolver.h"
#include "IniFile.h"

std::filesystem::path kvSettingsFile(const std::filesystem::path& yearFolder) {
    return vt::resolveNoCase(yearFolder, "KV.INI");
}

bool cashFlowAccountsUsed(const std::filesystem::path& yearFolder) {
    try {
        return vt::IniFile(kvSettingsFile(yearFolder)).readBool("KONTANTVLOEI", "GEBRUIK", false);
    } catch (const std::exception&) {
        return false;
    }
}
