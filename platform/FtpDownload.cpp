/*
 * Fetches one file over FTP with libcurl's blocking easy interface and reports failure as a false
 * return plus a text in `error`. The bytes pass through a write callback that counts them against
 * a limit and puts them into a ".download" file next to the target. That file is renamed to the
 * target only after the transfer, the flush and the close have succeeded. Failures after it was
 * opened remove it again.
 */
#include "FtpDownload.h"

#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <system_error>

namespace vt {

namespace {

// Instantiated once as a function-local static, so libcurl's process-wide setup runs on the first
// download and is not repeated.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct Sink {
    std::FILE* file;
    long long maxBytes;
    long long written = 0;
    bool tooLarge = false;
};

// Returning less than was offered makes libcurl stop the transfer.
size_t writeToFile(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    // Checked before writing, so the file never holds more than the limit. With a limit of 65536
    // and 60000 bytes written, a block of 8000 would make 68000 and is refused whole, while
    // reaching exactly 65536 is still accepted.
    if (sink->written + static_cast<long long>(bytes) > sink->maxBytes) {
        sink->tooLarge = true;
        return 0;
    }
    const size_t done = std::fwrite(data, 1, bytes, sink->file);
    sink->written += static_cast<long long>(done);
    return done;
}

std::string escaped(CURL* curl, const std::string& part) {
    char* e = curl_easy_escape(curl, part.c_str(), static_cast<int>(part.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

}  // namespace

bool ftpDownload(const FtpSource& src, const std::filesystem::path& target, std::string& error,
                 const FtpLimits& limits) {
    // Must come before the first easy handle is created; C++ runs this initialisation once even
    // when several threads arrive together.
    static CurlGlobal global;
    error.clear();
    if (src.host.empty()) {
        error = "no update server is configured";
        return false;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "the FTP client could not be started";
        return false;
    }
    // Every folder and the file name are escaped, so a setting cannot reach outside the intended path.
    std::string url = "ftp://" + src.host + ":" + std::to_string(src.port);
    for (const std::string& f : src.folders) url += "/" + escaped(curl, f);
    url += "/" + escaped(curl, src.file);

    std::filesystem::path temp = target;
    temp += ".download";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) {
        curl_easy_cleanup(curl);
        error = "cannot write " + temp.string();
        return false;
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, src.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, src.password.c_str());
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
    curl_easy_setopt(curl, CURLOPT_FTPPORT, nullptr);  // passive
    curl_easy_setopt(curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    // An empty proxy string also overrides proxy settings from the environment, which libcurl
    // would otherwise pick up.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.totalSeconds);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.totalSeconds);
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A size the server announces is refused before the transfer; the sink counts the bytes of the others.
    Sink sink{out, limits.maxBytes};
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    bool written = std::fflush(out) == 0;
    // fclose stands on the left so that it runs even after a failed flush; the other order would
    // leak the handle.
    written = (std::fclose(out) == 0) && written;
    std::error_code ec;
    if (rc != CURLE_OK || !written) {
        // The size cases come first because a stop by the sink reaches `rc` only as a general
        // write error, whose text would hide the real reason.
        if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            error = "the file on the server is larger than " + std::to_string(limits.maxBytes) + " bytes";
        else if (rc != CURLE_OK)
            error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        else
            error = "cannot write the downloaded file";
        std::filesystem::remove(temp, ec);
        return false;
    }
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        // The message is built before the cleanup, since remove() overwrites `ec`.
        error = "cannot replace " + target.string() + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace vt
