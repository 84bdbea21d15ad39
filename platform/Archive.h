#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vt {

// A ZIP archive that cannot be written, read or restored; the text says which file or entry and why.
class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(const std::string& what) : std::runtime_error(what) {}
};

// The backup archives of company-years.
//
// An archive holds one year folder. Every entry is named by its path relative to a base folder, with "/"
// separators; the backups use the drive root "/" as base, so an entry is the absolute path without its leading
// "/" ("opt/tellix/ABC2024/VelkorTellixDataFile.db") and a restore puts the files back where they came from.

// Writes `archive` anew from every file of `folder` and its sub-folders: hidden and read-only files included,
// symbolic links and special files skipped, empty folders stored as directory entries, deflate compression,
// modification times and Unix modes kept. `folder` must lie below `base`.
// An existing archive of that name is replaced only once the new one is complete; when anything fails the old
// archive stays as it was and no temporary file is left behind.
void zipFolder(const std::filesystem::path& archive, const std::filesystem::path& folder,
               const std::filesystem::path& base);

// The names of the entries of `archive`, in archive order.
std::vector<std::string> archiveEntries(const std::filesystem::path& archive);

// The name of the year folder below `programFolder` that `archive` restores when extracted below `base`.
// Throws ArchiveError, as unzipYear would before writing anything, when any entry lies outside that one folder.
std::string archiveYearName(const std::filesystem::path& archive, const std::filesystem::path& base,
                            const std::filesystem::path& programFolder);

// Restores `archive` below `base`. Every entry is checked first, and nothing is written unless all of them lie
// inside one and the same year folder directly below `programFolder`: no absolute names, no "." or ".." or
// empty components, no backslashes, no symbolic links. Existing files are replaced (read-only ones too), files
// the archive does not hold stay; each file is written under a temporary name and renamed into place, and
// before a "*.db" file is put in place the stale SQLite journal files beside it are removed.
void unzipYear(const std::filesystem::path& archive, const std::filesystem::path& base,
               const std::filesystem::path& programFolder);

}  // namespace vt
