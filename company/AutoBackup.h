#pragma once

namespace vt {

// The automatic backup written every time a year is opened, before its password is asked: the year named
// by "STELSEL" of "Autobackup.ini" is archived as "<year>_autobk_<n>.zip" in the program folder, n running
// 10, 11 ... 99, 1, 2 ... across all years. A failure is reported and the open goes on.
void runAutoBackup();

}  // namespace vt
