#include "StagedFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace vt {

namespace fs = std::filesystem;

namespace {

// ".staging-<pid>-<random>": hidden (never a year), short (any name that fits the file system fits beside
// it), and carrying the process that builds it, so that a later run can tell a killed build from one going on.
constexpr std::string_view kPrefix = ".staging-";

fs::path stagingPathFor(const fs::path& target) {
    std::random_device rd;
    char tag[32];
    std::snprintf(tag, sizeof tag, "%ld-%08x", static_cast<long>(::getpid()), static_cast<unsigned>(rd()));
    return target.parent_path() / (std::string(kPrefix) + tag);
}

// The process id of a staged folder's name, or 0 when the name is not one of ours.
long stagingOwner(std::string_view name) {
    if (name.substr(0, kPrefix.size()) != kPrefix) return 0;
    const std::string_view rest = name.substr(kPrefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 9 != rest.size()) return 0;
    long pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (rest[i] < '0' || rest[i] > '9') return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    for (size_t i = dash + 1; i < rest.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(rest[i]))) return 0;
    return pid;
}

bool processRuns(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// Renames without ever replacing what lies at `to`: renaming a folder onto an empty folder would otherwise
// succeed and swallow a year created meanwhile.
void renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST) throw std::runtime_error("The folder " + to.string() + " exists already");
    if (errno != EINVAL && errno != ENOSYS)
        throw std::system_error(errno, std::generic_category(), "Cannot rename " + from.string());
    // A file system without the no-replace flag: check, then rename (the window is a few microseconds).
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) throw std::runtime_error("The folder " + to.string() + " exists already");
    fs::rename(from, to);
}

void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void buildFolderInPlace(const fs::path& target, const std::function<void(const fs::path& staging)>& fill) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)))
        throw std::runtime_error("The folder " + target.string() + " exists already");
    const fs::path staging = stagingPathFor(target);
    if (!fs::create_directory(staging))
        throw std::runtime_error("The folder " + staging.string() + " exists already");
    try {
        fill(staging);
        syncFolder(staging);
        renameNoReplace(staging, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw;
    }
    syncFolder(target.parent_path());
}

void removeStaleStagedFolders(const fs::path& parent) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code e2;
        if (it->is_symlink(e2) || !it->is_directory(e2)) continue;
        long pid = stagingOwner(it->path().filename().string());
        if (pid <= 0 || processRuns(pid)) continue;
        fs::remove_all(it->path(), e2);
    }
}

}  // namespace vt
