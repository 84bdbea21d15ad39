#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace vt {

// The company-years of a program folder: every sub-folder whose name holds no dot and does not begin
// with "." (hidden). Files are never listed. Sorted alphabetically without regard to case.
std::vector<std::string> fillYearList(const std::filesystem::path& programFolder);

// Whether a name can be a company-year: one that could be listed, opened and removed again, that stays
// inside the program folder, and that every file system a year may be copied to takes as it is (a backup
// on a USB stick). Not empty, at most 100 characters of valid UTF-8, no dot, no control characters, no blank
// at either end (so not blanks only: "ABC " would look like "ABC" in every list), and none of / \ : * ? " < > |.
bool isValidYearName(const std::string& name);

// The year of `years` (the year list) that `name` may not stand beside, or empty when there is none. Names are
// compared without regard to case. A year clashes with a name spelt as it in another case, and with the name
// of an older generation of its backup archive: the year's name + "_" + a number from 1 to 8, and the other way
// round ("ABC2024_1" beside "ABC2024"), because "ABC2024_1.ZIP" would be both that year's newest archive and
// the other's previous one. A year never clashes with its own name spelt exactly as it is.
std::string clashingYear(const std::string& name, const std::vector<std::string>& years);

}  // namespace vt
