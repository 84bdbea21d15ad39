#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// The mail server a message is submitted to.
//
// Security is "starttls" (the default: a plain connection upgraded to TLS before anything is sent, on port 587
// unless another is given), "tls" (TLS from the first byte, port 465) or "none". The server's certificate and
// host name are always verified. "none" sends everything, the account's password included, in the clear, so
// it is accepted only for a server on this computer (localhost, 127.0.0.0/8, ::1): a local relay, or a test.
struct SmtpSettings {
    std::string server;  // empty: no mail server configured
    int port = 0;        // 0: the usual port of the security mode
    std::string security = "starttls";
    std::string user;  // empty: no authentication
    std::string password;
    std::string sender;  // the envelope sender and the From address
};

struct MailMessage {
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;
    std::string htmlBody;  // sent as it stands: escape what the user typed with htmlEscape
    std::vector<std::filesystem::path> attachments;
};

// How long the server may take. A reply that does not come in time ends the submission at once: the connection
// is dropped without the closing QUIT, which would only be one more wait for a server that stopped answering.
struct MailLimits {
    long connectSeconds = 10;
    long responseSeconds = 60;  // the longest wait for one reply of the server
    long stallSeconds = 60;     // the longest time the upload may make no progress at all
    long totalSeconds = 900;    // the whole submission, large attachments included
};

// Submits one message at once (no queue, no retry) over SMTP: a MIME multipart message with the HTML body and
// each attachment in base64, to every address of `to` and `cc`. No proxy is used. Returns false on any failure
// and puts a reason in `error` that names no secret: when the server refused, its own reply ("554 5.7.1 ...").
// Blocks until the server has answered or a limit has passed; a window calls it from a worker thread.
bool sendMail(const SmtpSettings& server, const MailMessage& message, std::string& error,
              const MailLimits& limits = {});

// `text` with &, <, >, " and ' replaced by their character references, so it is shown as typed in HTML.
std::string htmlEscape(std::string_view text);

// Whether `text` is one plain e-mail address (local@domain.tld): no display name, no list, no blanks or
// control characters, a domain of at least two labels of letters, digits and hyphens.
bool isEmailAddress(std::string_view text);

// Whether `host` names this computer: "localhost", an address of 127.0.0.0/8 or "::1".
bool isLoopbackHost(std::string_view host);

}  // namespace vt
