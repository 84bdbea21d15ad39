#include "InstallSettings.h"

#include <cstring>
#include <iostream>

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
    ini.setCreateMode(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ini.writeString(section, key, value);
    ini.save();
}

void InstallSettings::setMasterPassword(std::string_view password) {
    setValue("SECURITY", "MasterPassword", hashPassword(password));
}

void InstallSettings::setServiceCode(std::string_view code) { setValue("SECURITY", "ServiceCode", hashPassword(code)); }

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

bool CheckMasterPassword(std::string_view password) {
    std::string stored = InstallSettings::value("SECURITY", "MasterPassword");
    return !stored.empty() && verifyPassword(stored, password);
}

bool CheckServiceCode(std::string_view code) {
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

std::string readSecretLine() {
    std::string line;
    std::getline(std::cin, line);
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
            std::cerr << "Value of " << argv[2] << ": " << std::flush;
            InstallSettings::setValue(section, key, readSecretLine());
        } else if (opt == "--set-master-password" && argc == 2) {
            std::cerr << "Master password: " << std::flush;
            InstallSettings::setMasterPassword(readSecretLine());
        } else if (opt == "--set-service-code" && argc == 2) {
            std::cerr << "Service code: " << std::flush;
            InstallSettings::setServiceCode(readSecretLine());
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
