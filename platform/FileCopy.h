#pragma once
#include <filesystem>

namespace vt {

// Copies a database file block by block into a new file (replacing one of that name). Any failure to
// open, read, write or close throws std::system_error naming the file.
void copyDataFile(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace vt
