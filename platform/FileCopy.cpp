/*
 * Copies one file over another with plain POSIX calls, retrying interrupted reads and writes and
 * finishing partial writes. It reports success only after the data has been flushed and the
 * destination closed.
 */
#include "FileCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vt {

namespace {

// Takes the reason from errno, so callers that close descriptors first must save errno and put it
// back.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& p) {
    throw std::system_error(errno, std::generic_category(), what + " " + p.string());
}

constexpr size_t kBlock = 8194;

}  // namespace

void copyDataFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) fail("Cannot open", source);
    // Opened after the source, so that a source that cannot be opened leaves an existing
    // destination untouched.
    int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        int e = errno;
        ::close(in);
        errno = e;
        fail("Cannot create", destination);
    }
    char buf[kBlock];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(in);
            ::close(out);
            errno = e;
            fail("Cannot read", source);
        }
        if (n == 0) break;
        ssize_t done = 0;
        while (done < n) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // A write that returns 0 sets no errno, so a full disk is reported instead.
                int e = w < 0 ? errno : ENOSPC;
                ::close(in);
                ::close(out);
                errno = e;
                fail("Cannot write", destination);
            }
            done += w;
        }
    }
    ::close(in);
    if (::fsync(out) != 0 || ::close(out) != 0) fail("Cannot write", destination);
}

}  // namespace vt
