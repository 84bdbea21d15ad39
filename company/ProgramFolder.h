#pragma once
#include <filesystem>
#include <string>

namespace vt {

// The program folder: the folder of the executable, where the template database, the settings of the
// installation and one folder per company-year live. Tests point it at a temporary folder.
std::filesystem::path programFolder();
void setProgramFolder(const std::filesystem::path& folder);

// The process's working folder: the program folder while no year is open, the year folder while one is.
void setWorkingFolder(const std::filesystem::path& folder);
std::filesystem::path workingFolder();

// The computer's short name: the host name up to its first dot, at most 15 characters.
std::string computerName();

}  // namespace vt
