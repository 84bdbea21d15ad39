#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "FtpDownload.h"

namespace vt {

// The settings of this installation, in one INI file of the program folder ("VelkorTellix.ini"): the update
// server, the support addresses and telephone numbers, the mail server for sending backups, and the hashes
// of the master password and the service code. Nothing of it is built into the program. The file is
// left readable by its owner only after every write, because it holds the server passwords.
//
//   [UPDATE]   Host, Port, User, Password, Site
//   [SUPPORT]  Mail1, Mail2, Phone1, Phone2
//   [SMTP]     Server, Port, Security (starttls | tls; none only for a server on this computer), User,
//              Password, Sender, Timeout (seconds to wait for each reply of the server; 60 when not set)
//   [SECURITY] MasterPassword, ServiceCode   (salted Argon2id hashes)
class InstallSettings {
public:
    static constexpr const char* kFileName = "VelkorTellix.ini";

    // The settings file of the program folder (found without regard to case).
    static std::filesystem::path file();

    static std::string value(std::string_view section, std::string_view key, std::string_view def = {});
    static int intValue(std::string_view section, std::string_view key, int def);
    // Writes one value; the file is mode 0600 afterwards, whether it is new or was copied in with a wider mode.
    static void setValue(std::string_view section, std::string_view key, std::string_view value);
    // Store the hash; an empty text throws std::invalid_argument and changes nothing.
    static void setMasterPassword(std::string_view password);
    static void setServiceCode(std::string_view code);

    // Where the update check fetches the version file: public_html / <site> / files.
    static FtpSource updateSource(const std::string& fileName);
};

// True when `password` is the installation's master password. No master password set, or an empty text: false.
bool CheckMasterPassword(std::string_view password);
// True when `code` is the installation's service code. No service code set, or an empty text: false.
bool CheckServiceCode(std::string_view code);

// Handles the command-line options that set up an installation; returns true when one was given (and
// the program should end with `exitCode`). Values of secrets are read from standard input, never from
// the command line, where other users of the computer could see them; typed on a terminal, they are not
// echoed.
//   --set SECTION.KEY VALUE          a plain setting
//   --set-secret SECTION.KEY         a server password, read from standard input
//   --set-master-password            read from standard input, stored as a hash; an empty line is refused
//   --set-service-code               read from standard input, stored as a hash; an empty line is refused
// Exit codes: 0 done, 1 refused or not written, 2 usage.
bool handleSetupOptions(int argc, char** argv, int& exitCode);

}  // namespace vt
