/*
 * Checks settings, addresses and attachments before it touches the network, then submits the mail
 * as one blocking libcurl transfer. The host and address checks must come first, because their
 * text is later pasted unquoted into the URL, the envelope and the address headers. sendMail then
 * builds the recipient list, the header lines and the MIME parts, sets the options and performs.
 * During the transfer ReplyLog gathers the server's replies through a callback, and the failure
 * branch chooses its reason from them. No state here outlasts a call except libcurl's one-time
 * global set-up.
 */
#include "Mail.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>

namespace vt {

namespace {

// Used as a function-local static in sendMail, so C++ runs the constructor once even when two
// threads send their first mail together.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistHandle = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append returns the head of the list, which is the old head unless the list was empty.
// The handle must therefore let go before it is reset, or reset would free the list it has just
// been given. On failure the handle still owns the old list.
void append(SlistHandle& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) throw std::bad_alloc();
    (void)list.release();
    list.reset(grown);
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // may hold.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A host name or an address literal; anything else could change the meaning of the URL it is put into.
bool isHostName(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        const auto u = static_cast<unsigned char>(c);
        // The colon is let through for IPv6 literals, which sendMail puts in brackets itself.
        // Brackets, '/', '@' and blanks are refused.
        if (!std::isalnum(u) && c != '.' && c != '-' && c != ':') return false;
    }
    return true;
}

// The date header in the fixed English form mail requires, whatever the locale of the process.
std::string dateHeader() {
    // Own tables, because strftime would take the names from the locale. Their order follows
    // tm_wday (0 is Sunday) and tm_mon (0 is January).
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // UTC goes with the fixed "+0000" below; gmtime_r fills the caller's struct, not a buffer
    // shared between threads.
    gmtime_r(&now, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "Date: %s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// The server's replies as libcurl hands them on, kept so that a refusal can be shown in the server's words
// ("554 5.7.1 ...") rather than as libcurl's verdict on it ("Weird server reply").
struct ReplyLog {
    std::string reply;  // the last complete reply, its lines joined with a blank
    std::string partial;
    int code = 0;

    // Static, because libcurl takes a plain function and passes the object back as `self`. The
    // data has no terminating null, hence the explicit length. Returning any other count would
    // make libcurl abort the transfer.
    static size_t take(char* data, size_t size, size_t count, void* self) {
        static_cast<ReplyLog*>(self)->line(std::string_view(data, size * count));
        return size * count;
    }
    // Gathers lines in `partial` until one has no '-' after its code: "250-SIZE" then "250 HELP"
    // gives the reply "250-SIZE 250 HELP" and code 250. A reply broken off halfway leaves the
    // previous `reply` and `code` in place.
    void line(std::string_view text) {
        std::string clean;
        for (char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u != 0x7F) clean += c;  // a server's text is shown, never its control characters
        }
        if (clean.size() < 3 || !std::isdigit(static_cast<unsigned char>(clean[0]))) return;
        // Stops growing once 1000 characters are reached, so an endless reply cannot fill memory;
        // the last line added may overshoot, which the substr below cuts off.
        if (partial.size() < 1000) partial += (partial.empty() ? "" : " ") + clean;
        if (clean.size() > 3 && clean[3] == '-') return;  // more lines of this reply follow
        reply = partial.substr(0, 1000);
        partial.clear();
        code = std::atoi(clean.substr(0, 3).c_str());
    }
};

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& s : list) out += (out.empty() ? "" : ", ") + s;
    return out;
}

}  // namespace

// Makes one pass over the input, so the ampersand of a reference just written is not escaped
// again. Bytes of UTF-8 sequences match no case and pass unchanged.
std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

bool isEmailAddress(std::string_view text) {
    const std::size_t at = text.find('@');
    // Refusing an '@' in first place also guarantees that `local` is not empty, which front() and
    // back() below rely on.
    if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos) return false;
    const std::string_view local = text.substr(0, at);
    const std::string_view domain = text.substr(at + 1);
    if (local.size() > 64 || domain.size() > 253) return false;
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) return false;
    for (char c : local) {
        const auto u = static_cast<unsigned char>(c);
        // Printable ASCII without the characters that separate, quote or bracket addresses in a header.
        if (u <= 0x20 || u >= 0x7F) return false;
        if (std::string_view("()<>[]:;@\\,\"").find(c) != std::string_view::npos) return false;
    }
    int labels = 0;
    std::size_t start = 0;
    // The bound is <= so that a trailing dot yields an empty label and fails: in "example." the
    // second round starts at 8, the size, and finds nothing. An empty domain fails the same way.
    while (start <= domain.size()) {
        std::size_t end = domain.find('.', start);
        if (end == std::string_view::npos) end = domain.size();
        const std::string_view label = domain.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
        ++labels;
        start = end + 1;
    }
    return labels >= 2;
}

// Judges the text alone and looks up no name, so another name that resolves to this computer does
// not count.
bool isLoopbackHost(std::string_view host) {
    const std::string h = lower(host);
    if (h == "localhost" || h == "::1" || h == "[::1]") return true;
    in_addr address{};
    return inet_pton(AF_INET, h.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// Each return of false leaves a reason in `error`; on success it stays empty.
bool sendMail(const SmtpSettings& server, const MailMessage& message, std::string& error, const MailLimits& limits) {
    static CurlGlobal global;
    error.clear();

    if (server.server.empty()) {
        error = "no mail server is configured";
        return false;
    }
    if (!isHostName(server.server)) {
        error = "the mail server's name '" + server.server + "' is not a host name";
        return false;
    }
    const std::string security = server.security.empty() ? "starttls" : lower(server.security);
    if (security != "starttls" && security != "tls" && security != "none") {
        error = "unknown mail security '" + server.security + "' (starttls, tls or none)";
        return false;
    }
    if (security == "none" && !isLoopbackHost(server.server)) {
        error = "an unencrypted mail connection is allowed only to this computer";
        return false;
    }
    if (!isEmailAddress(server.sender)) {
        error = server.sender.empty() ? "no sender address is configured"
                                      : "the sender address '" + server.sender + "' is not an e-mail address";
        return false;
    }
    if (message.to.empty()) {
        error = "the message has no recipient";
        return false;
    }
    for (const auto* list : {&message.to, &message.cc})
        for (const std::string& a : *list)
            if (!isEmailAddress(a)) {
                error = "'" + a + "' is not an e-mail address";
                return false;
            }
    for (const auto& file : message.attachments) {
        // The error_code overload keeps a path that cannot be examined from throwing; it counts as
        // missing, as a directory does.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) {
            error = "the attachment " + file.string() + " does not exist";
            return false;
        }
    }

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        error = "the mail client could not be started";
        return false;
    }
    CURL* c = curl.get();

    // A positive port wins; zero or less falls back to the mode's own.
    const int port = server.port > 0 ? server.port : security == "tls" ? 465 : security == "none" ? 25 : 587;
    std::string host = server.server;
    // An IPv6 address needs brackets to set its colons apart from the port's: "::1" with port 587
    // becomes "[::1]:587".
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    const std::string url = std::string(security == "tls" ? "smtps://" : "smtp://") + host + ":" + std::to_string(port);

    // libcurl keeps only pointers to these lists and to the MIME tree, so they must live until the
    // transfer is over.
    SlistHandle recipients;
    SlistHandle headers;
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
    try {
        // This envelope list decides who receives the mail; the To and Cc headers below are only
        // what the reader sees. An address in both lists is named twice.
        for (const auto* list : {&message.to, &message.cc})
            for (const std::string& a : *list) append(recipients, "<" + a + ">");
        append(headers, dateHeader());
        append(headers, "From: " + server.sender);
        append(headers, "To: " + joined(message.to));
        if (!message.cc.empty()) append(headers, "Cc: " + joined(message.cc));
        append(headers, "Subject: " + message.subject);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }

    curl_mimepart* body = curl_mime_addpart(mime.get());
    curl_mime_data(body, message.htmlBody.data(), message.htmlBody.size());
    curl_mime_type(body, "text/html; charset=UTF-8");
    // Quoted-printable keeps the lines short and in ASCII, however long the lines of the HTML are.
    curl_mime_encoder(body, "quoted-printable");
    for (const auto& file : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        // The contents are read during the transfer, so the file must stay in place until
        // curl_easy_perform returns.
        if (curl_mime_filedata(part, file.c_str()) != CURLE_OK) {
            error = "cannot attach " + file.string();
            return false;
        }
        curl_mime_type(part, "application/zip");
        curl_mime_encoder(part, "base64");
    }

    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS, instead of going
    // on in the clear with the password. The cast is needed because the variadic call expects a
    // long.
    if (security == "starttls") curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!server.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, server.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.c_str());
    }
    // libcurl copies string options, so this temporary may end with the statement.
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + server.sender + ">").c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    // The star matches every host, so a proxy set in the environment is passed over.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.responseSeconds);
    // Less than one byte a second for stallSeconds counts as a stall and ends the transfer as a
    // timeout.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, limits.totalSeconds);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
    // a worker thread sends.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    ReplyLog replies;
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &ReplyLog::take);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &replies);
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) return true;

    // The buffer was zeroed beforehand, so a first character means libcurl wrote a detailed
    // message; otherwise the general text for the code serves.
    const std::string verdict = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    // The timeout is tested first, since `replies` may still hold an older answer. Codes from 400
    // up are SMTP's refusals; after a last reply of 250, a broken connection is reported with
    // libcurl's verdict.
    if (rc == CURLE_OPERATION_TIMEDOUT)
        error = "the mail server did not answer in time (" + verdict + ")";
    else if (replies.code >= 400)
        error = "the mail server answered: " + replies.reply;
    else
        error = verdict;
    // Cleaning up would say QUIT on the connection and wait for the answer all over again; after a failure there
    // is nothing left to say, least of all to a server that has stopped answering.
    curl_socket_t socket = CURL_SOCKET_BAD;
    // The socket is shut down, not closed: libcurl still owns the descriptor and closes it itself.
    if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
        ::shutdown(socket, SHUT_RDWR);
    return false;
}

}  // namespace vt
