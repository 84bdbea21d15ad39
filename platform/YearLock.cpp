/*
 * Holds a year's lock for as long as the descriptor in fd_ stays open. Acquiring drops a lock
 * already held, opens the file named for the year, and keeps the descriptor only once flock
 * succeeds.
 */
#include "YearLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace vt {

namespace {

constexpr std::size_t kMaxFileName = 255;

std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

std::filesystem::path YearLock::lockFile(const std::filesystem::path& programFolder, const std::string& year) {
    std::string name = "." + year + ".lock";
    if (name.size() > kMaxFileName) {
        char sum[24];
        std::snprintf(sum, sizeof sum, "~%016llx", static_cast<unsigned long long>(fnv1a(year)));
        // A year of 250 bytes would make a name of 256; cut, it is 1 + 200 + 17 + 5 = 223.
        name = "." + year.substr(0, 200) + sum + ".lock";
    }
    return programFolder / name;
}

bool YearLock::acquire(const std::filesystem::path& programFolder, const std::string& year) {
    // A flock belongs to its open file, so this object's own lock would otherwise refuse a second
    // acquire of the same year.
    release();
    const std::filesystem::path file = lockFile(programFolder, year);
    // Not through a link: a link planted under this name would make the open create a file elsewhere.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    // flock needs no write access, so a file this user may only read can still be locked.
    if (fd < 0 && errno == EACCES) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        const int err = errno;
        throw std::system_error(err, std::generic_category(), "cannot open the lock file " + file.string());
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // close() may change errno, so it is saved first.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return false;
        throw std::system_error(err, std::generic_category(), "cannot lock " + file.string());
    }
    fd_ = fd;
    return true;
}

void YearLock::release() {
    if (fd_ < 0) return;
    // Closing the only descriptor of the lock file ends the lock.
    ::close(fd_);
    fd_ = -1;
}

}  // namespace vt
