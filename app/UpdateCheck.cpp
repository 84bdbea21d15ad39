#include "UpdateCheck.h"

#include <fstream>

namespace vt {

VersionLine parseVersionLine(std::string_view line) {
    VersionLine v;
    size_t caret = line.find('^');
    size_t star = line.find('*');
    // Without a "^" the version is empty; without a "*" the message is the whole line.
    v.version = caret == std::string_view::npos ? std::string() : std::string(line.substr(0, caret));
    v.message = star == std::string_view::npos ? std::string(line) : std::string(line.substr(star + 1));
    return v;
}

bool isNewerVersion(std::string_view published, std::string_view build) {
    // std::string_view compares by unsigned character code, which is the ordinal comparison wanted.
    return published.compare(build) > 0;
}

std::optional<std::string> readFirstLine(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    if (!std::getline(in, line) && !in.eof()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace vt
