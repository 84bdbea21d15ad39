#include "AutoBackup.h"

#include <QString>

#include "Archive.h"
#include "Dialogs.h"
#include "FileResolver.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "YearList.h"

namespace vt {

void runAutoBackup() {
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
        const std::filesystem::path archive = folder / (year + "_autobk_" + std::to_string(n) + ".zip");
        zipFolder(archive, folder / year, "/");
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
