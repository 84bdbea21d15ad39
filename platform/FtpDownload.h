#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace vt {

struct FtpSource {
    std::string host;  // empty: no server configured
    int port = 21;
    std::string user;
    std::string password;
    std::vector<std::string> folders;  // changed into one after another before the download
    std::string file;
};

// The largest file the update check takes: the version file is one short line, so anything of this size
// is a mistake on the server or someone filling the program folder.
inline constexpr long long kMaxDownloadBytes = 64 * 1024;

struct FtpLimits {
    long connectSeconds = 4;
    long totalSeconds = 10;
    long long maxBytes = kMaxDownloadBytes;
};

// Downloads one file over FTP (passive, IPv4, no proxy) into `target`. The bytes go to a temporary file
// beside the target, which replaces it only when the whole download succeeded, so a failure keeps whatever
// file an earlier download left. A file larger than `limits.maxBytes` is a failure: the transfer stops as
// soon as it passes the limit. Returns false on any failure and puts a reason (never a secret) in `error`.
bool ftpDownload(const FtpSource& src, const std::filesystem::path& target, std::string& error,
                 const FtpLimits& limits = {});

}  // namespace vt
