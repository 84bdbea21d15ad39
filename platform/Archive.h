#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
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

// How far an archive being written has come: `done` of `total` bytes of the files it takes in. Called from
// the writing thread, often enough for a window to move its progress bar and turn its event loop (at least
// once per thousandth of the work), last with done == total. An exception thrown by it stops the backup as
// any other failure does.
using ArchiveProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The most a restored year folder may hold, in bytes. The largest years this program is measured with (a
// million legs) take about 90 MB; a year ten times that with its PDF documents still fits. An archive
// declaring more is a damaged or hostile one (a few megabytes of deflated zeros can declare gigabytes), and
// is refused before anything is written.
inline constexpr std::uint64_t kMaxRestoredYearBytes = std::uint64_t{1} << 30;

// Writes `archive` anew from every file of `folder` and its sub-folders: hidden and read-only files included,
// symbolic links and special files skipped, empty folders stored as directory entries, deflate compression at
// zip's default level, modification times and Unix modes kept. `folder` must lie below `base`.
// An existing archive of that name is replaced only once the new one is complete; when anything fails the old
// archive stays as it was and no temporary file is left behind. What a killed earlier run left of this
// archive's temporary files, and of a killed restore's temporary files in `folder`, is removed first; files
// of other names are never touched.
void zipFolder(const std::filesystem::path& archive, const std::filesystem::path& folder,
               const std::filesystem::path& base, const ArchiveProgress& progress = {});

// Removes from `folder` the temporary files that a killed zipFolder left for the archives whose file names
// `isArchiveName` accepts. A temporary file of a process that still runs, and every file that is not one of
// zipFolder's temporary files, stays. Failures to remove are ignored: the next run tries again.
void removeStaleArchiveTemporaries(const std::filesystem::path& folder,
                                   const std::function<bool(const std::string& archiveName)>& isArchiveName);

// The names of the entries of `archive`, in archive order.
std::vector<std::string> archiveEntries(const std::filesystem::path& archive);

// The name of the year folder below `programFolder` that `archive` restores when extracted below `base`.
// Throws ArchiveError, as unzipYear would before writing anything, when any entry lies outside that one folder,
// the entries contradict each other or they declare more than kMaxRestoredYearBytes.
std::string archiveYearName(const std::filesystem::path& archive, const std::filesystem::path& base,
                            const std::filesystem::path& programFolder);

// Throws ArchiveError when a restore of `declaredBytes` cannot be allowed on a volume with `freeBytes` left:
// more than kMaxRestoredYearBytes, or more than the free space (the old files stay until the new ones are
// complete, so the whole size must fit beside them). `archive` names the archive in the message.
void checkRestoreFits(const std::filesystem::path& archive, std::uint64_t declaredBytes, std::uint64_t freeBytes);

// Restores `archive` below `base`, all or nothing. Every entry is checked first, and nothing is written
// unless all of them lie inside one and the same year folder directly below `programFolder`: no absolute
// names, no "." or ".." or empty components, no backslashes, no symbolic links, no file where another entry
// needs a folder, no more than kMaxRestoredYearBytes or the free space. Nothing is written either through a
// symbolic link or into a file where a folder is needed on disk, below the program folder.
// Every file is then inflated and checked (its size and CRC) into a temporary file in the year folder; only
// when all of them are complete are they renamed into place, otherwise they are removed and the year folder
// is as it was. Existing files are replaced (read-only ones too), files the archive does not hold stay, and
// before a "*.db" file is put in place the stale SQLite journal files beside it are removed. A year folder
// that does not exist yet appears only once it is complete.
// Restored files get their archived mode within 0666 and folders within 0777, less the umask, and always
// readable and writable by their owner (folders searchable too); never set-user-ID, set-group-ID or sticky.
void unzipYear(const std::filesystem::path& archive, const std::filesystem::path& base,
               const std::filesystem::path& programFolder);

}  // namespace vt
