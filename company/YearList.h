#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace vt {

// The company-years of a program folder: every sub-folder whose name holds no dot and does not begin
// with "." (hidden). Files are never listed. Sorted alphabetically without regard to case.
std::vector<std::string> fillYearList(const std::filesystem::path& programFolder);

// Whether a name can be a company-year: one that could be listed, opened and removed again, and that
// stays inside the program folder. Not empty, at most 100 characters, no dot, no "/" or "\\", no
// control characters.
bool isValidYearName(const std::string& name);

}  // namespace vt
