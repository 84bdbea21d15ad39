#include "InstallSettings.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "FileResolver.h"
#include "IniFile.h"
#include "PasswordHash.h"
#include "ProgramFolder.h"

namespace vt {

std::filesystem::path InstallSettings::file() { return resolveNoCase(programFolder(), kFileName); }

std::string InstallSettings::value(std::string_view section, std::string_view key, std::string_view def) {
    IniFile ini(file());
    return ini.readString(section, key, def);
}

int InstallSettings::intValue(std::string_view section, std::string_view key, int def) {
    IniFile ini(file());
    return static_cast<int>(ini.readInteger(section, key, def));
}

void InstallSettings::setValue(std::string_view section, std::string_view key, std::string_view value) {
    IniFile ini(file());
    // The file holds the server passwords and the hashes: whatever mode a copied file came with, it is
    // readable by its owner only once this program has written to it.
    ini.setMode(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ini.writeString(section, key, value);
    ini.save();
}

void InstallSettings::setMasterPassword(std::string_view password) {
    if (password.empty()) throw std::invalid_argument("the master password may not be empty");
    setValue("SECURITY", "MasterPassword", hashPassword(password));
}

void InstallSettings::setServiceCode(std::string_view code) {
    if (code.empty()) throw std::invalid_argument("the service code may not be empty");
    setValue("SECURITY", "ServiceCode", hashPassword(code));
}

FtpSource InstallSettings::updateSource(const std::string& fileName) {
    IniFile ini(file());
    FtpSource s;
    s.host = ini.readString("UPDATE", "Host");
    s.port = static_cast<int>(ini.readInteger("UPDATE", "Port", 21));
    s.user = ini.readString("UPDATE", "User");
    s.password = ini.readString("UPDATE", "Password");
    s.folders = {"public_html", ini.readString("UPDATE", "Site"), "files"};
    s.file = fileName;
    return s;
}

// An empty box is never a master password or service code, even where an earlier version stored the hash
// of the empty text: otherwise pressing OK on an empty box would open every year.
bool CheckMasterPassword(std::string_view password) {
    if (password.empty()) return false;
    std::string stored = InstallSettings::value("SECURITY", "MasterPassword");
    return !stored.empty() && verifyPassword(stored, password);
}

bool CheckServiceCode(std::string_view code) {
    if (code.empty()) return false;
    std::string stored = InstallSettings::value("SECURITY", "ServiceCode");
    return !stored.empty() && verifyPassword(stored, code);
}

namespace {

bool splitName(const std::string& name, std::string& section, std::string& key) {
    auto dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return false;
    section = name.substr(0, dot);
    key = name.substr(dot + 1);
    return true;
}

// The terminal's settings while a secret is typed with echo off, put back by the guard below, or by the
// handler of a signal that ends the program in the middle of typing (Ctrl-C, a closed terminal).
struct termios savedTerminal;
volatile std::sig_atomic_t terminalChanged = 0;
const int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void restoreTerminalAndEnd(int sig) {
    if (terminalChanged) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    terminalChanged = 0;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Turns the terminal's echo off for as long as it lives, when standard input is a terminal; a pipe from an
// installer script is read as it is. The line ending is still echoed, so the next output starts on its
// own line.
class EchoOff {
public:
    EchoOff() {
        if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
        for (int sig : kEndingSignals) {
            auto previous = std::signal(sig, restoreTerminalAndEnd);
            // A signal the caller chose to ignore (a start under nohup) stays ignored.
            if (previous == SIG_IGN) std::signal(sig, SIG_IGN);
            previous_.push_back(previous);
        }
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
        quiet.c_lflag |= ECHONL;
        terminalChanged = 1;
        if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) restore();
    }
    ~EchoOff() { restore(); }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    void restore() {
        if (terminalChanged) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        terminalChanged = 0;
        for (std::size_t i = 0; i < previous_.size(); ++i) std::signal(kEndingSignals[i], previous_[i]);
        previous_.clear();
    }

    std::vector<void (*)(int)> previous_;
};

std::string readSecretLine(const std::string& prompt) {
    std::string line;
    {
        EchoOff quiet;
        std::cerr << prompt << std::flush;
        std::getline(std::cin, line);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

bool handleSetupOptions(int argc, char** argv, int& exitCode) {
    if (argc < 2) return false;
    std::string opt = argv[1];
    exitCode = 0;
    try {
        std::string section, key;
        if (opt == "--set" && argc == 4 && splitName(argv[2], section, key)) {
            InstallSettings::setValue(section, key, argv[3]);
        } else if (opt == "--set-secret" && argc == 3 && splitName(argv[2], section, key)) {
            InstallSettings::setValue(section, key, readSecretLine(std::string("Value of ") + argv[2] + ": "));
        } else if ((opt == "--set-master-password" || opt == "--set-service-code") && argc == 2) {
            const bool master = opt == "--set-master-password";
            const std::string secret = readSecretLine(master ? "Master password: " : "Service code: ");
            if (secret.empty()) {
                std::cerr << (master ? "The master password" : "The service code")
                          << " may not be empty; nothing was changed.\n";
                exitCode = 1;
            } else if (master) {
                InstallSettings::setMasterPassword(secret);
            } else {
                InstallSettings::setServiceCode(secret);
            }
        } else if (opt.rfind("--", 0) == 0) {
            std::cerr << "Usage: VelkorTellix [--set SECTION.KEY VALUE | --set-secret SECTION.KEY |"
                         " --set-master-password | --set-service-code]\n";
            exitCode = 2;
        } else {
            return false;
        }
    } catch (const std::exception& e) {
        std::cerr << "Cannot write " << InstallSettings::file() << ": " << e.what() << "\n";
        exitCode = 1;
    }
    return true;
}

}  // namespace vt
