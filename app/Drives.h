#pragma once
#include <QStringList>
#include <optional>

namespace vt {

// The places a backup can be written to or recovered from: the root of every mounted volume, the program's
// own included, whatever its kind (fixed, removable, network). Each root ends with "/" ("/", "/media/usb/").
QStringList driveRoots();

// Makes driveRoots() return `roots` (each given a trailing "/" when it has none) instead of the mounted
// volumes, so that a test can offer temporary folders as drives; nullopt goes back to the real volumes.
void setDriveRootsForTesting(std::optional<QStringList> roots);

}  // namespace vt
