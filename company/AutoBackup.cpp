#include "AutoBackup.h"

#include <QString>

#include <algorithm>
#include <cctype>

#include "Dialogs.h"
#include "FileResolver.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "YearList.h"

namespace vt {

namespace {

// "<year>_autobk_<number>.zip", the names of the year's automatic archives.
bool isAutoBackupOf(const std::string& year, const std::string& name) {
    const std::string prefix = year + "_autobk_";
    const std::string suffix = ".zip";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return number.size() <= 3 &&
           std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

void runAutoBackup(const ArchiveProgress& progress) {
    const std::filesystem::path folder = programFolder();
    const std::filesystem::path iniPath = resolveNoCase(folder, "Autobackup.ini");
    IniFile ini(iniPath);
    // A counter outside 0 to 99 (edited by hand, or left by a damaged file) starts the run again.
    int64_t n = ini.readInteger("AUTOBACKUP", "TELLER", 9);
    if (n < 0 || n > 99) n = 9;
    ++n;
    if (n == 100) n = 1;
    const std::string year = ini.readString("AUTOBACKUP", "STELSEL", "TEST");
    bool ok = false;
    try {
        // The name ends up in a path: one that could leave the program folder is refused.
        if (!isValidYearName(year)) throw ArchiveError("'" + year + "' is not a year of this program folder");
        // The counter moves on at every open, so a killed backup's temporary file belongs to another number
        // than the one written now.
        removeStaleArchiveTemporaries(folder, [&](const std::string& name) { return isAutoBackupOf(year, name); });
        const std::filesystem::path archive = folder / (year + "_autobk_" + std::to_string(n) + ".zip");
        zipFolder(archive, folder / year, "/", progress);
        ok = true;
    } catch (const std::exception& e) {
        showMessage(QString("Exception: ") + QString::fromStdString(e.what()));
    }
    ini.writeInteger("AUTOBACKUP", "TELLER", n);
    ini.save();
    // A failed backup must not be reported as complete.
    if (ok) showMessage("Auto backup complete");
}

}  // namespace vt
