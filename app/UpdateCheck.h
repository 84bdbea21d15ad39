#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

// The build's version text; the update check compares the published one with it.
inline constexpr const char* kBuildVersion = "2024e";
inline constexpr const char* kVersionFileName = "tellixweergawe.txt";

// The first line of the version file: version text, "^", an unused field, "*", message text.
struct VersionLine {
    std::string version;  // everything before the first "^"
    std::string message;  // everything after the first "*"
};
VersionLine parseVersionLine(std::string_view line);

// Ordinal, case-sensitive comparison: a text that starts with the build version and is longer is newer.
bool isNewerVersion(std::string_view published, std::string_view build = kBuildVersion);

// Reads the first line of the version file; nullopt when the file is missing or unreadable.
std::optional<std::string> readFirstLine(const std::filesystem::path& file);

}  // namespace vt
