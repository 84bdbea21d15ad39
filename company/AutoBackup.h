#pragma once
#include "Archive.h"

namespace vt {

// The automatic backup written every time a year is opened, before its password is asked: the year named
// by "STELSEL" of "Autobackup.ini" is archived as "<year>_autobk_<n>.zip" in the program folder, n running
// 10, 11 ... 99, 1, 2 ... across all years. A failure is reported and the open goes on. What killed earlier
// automatic backups of that year left behind (their temporary archives) is removed first. `progress`, when
// given, hears how far the archive has come, so that the open dialog can show it and stay responsive.
void runAutoBackup(const ArchiveProgress& progress = {});

}  // namespace vt
