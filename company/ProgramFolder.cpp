/*
 * Finds the program's folder, the working folder and a short host name. A folder given to
 * setProgramFolder wins until an empty path clears it.
 */
#include "ProgramFolder.h"

#include <unistd.h>

#include <climits>
#include <system_error>

namespace vt {

namespace {

std::filesystem::path& folderOverride() {
    static std::filesystem::path p;
    return p;
}

}  // namespace

std::filesystem::path programFolder() {
    if (!folderOverride().empty()) return folderOverride();
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return exe.parent_path();
}

void setProgramFolder(const std::filesystem::path& folder) { folderOverride() = folder; }

void setWorkingFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }

std::filesystem::path workingFolder() { return std::filesystem::current_path(); }

std::string computerName() {
    // The last byte stays zero, because gethostname need not terminate a name it cuts off.
    char buf[HOST_NAME_MAX + 1] = {0};
    if (gethostname(buf, sizeof buf - 1) != 0) return "LOCALHOST";
    std::string name(buf);
    // Keeps what precedes the first dot, at most 15 characters: "accounts-server-01.lan" becomes
    // "accounts-server".
    if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    if (name.size() > 15) name.resize(15);
    return name.empty() ? "LOCALHOST" : name;
}

}  // namespace vt
