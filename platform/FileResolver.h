#pragma once
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vt {

// File and folder names of this program are compared without regard to case, as they always were on the
// file systems it came from: "faktuur.ini", "Faktuur.INI" and "FAKTUUR.INI" are one file. Every settings,
// template, database and archive name goes through these functions, so an existing file is found under
// whatever spelling it has and a new one is created under the program's own spelling, never as a second file
// that differs only in case. Case is ASCII case; other characters must match exactly.

// folder/<the entry of `folder` whose name equals `name` without regard to case>. An entry spelt exactly as
// `name` wins; among several other matches the first in byte order is taken. Without any match (or when the
// folder cannot be read) the result is folder/name, the caller's spelling, ready for creating the file.
// A `name` holding "/" is resolved one component after another.
std::filesystem::path resolveNoCase(const std::filesystem::path& folder, std::string_view name);

// `path` with every component resolved in turn as resolveNoCase does, from the root (or the current folder for
// a relative path) on. From the first component that matches nothing, the rest is kept as given, so the result
// is the existing prefix under its real spelling followed by the caller's spelling of what does not exist yet.
// "." and ".." are kept as they are.
std::filesystem::path resolvePathNoCase(const std::filesystem::path& path);

// Whether `folder` holds an entry (file, folder or anything else) named `name` without regard to case.
bool existsNoCase(const std::filesystem::path& folder, std::string_view name);

// The existing entry as resolveNoCase finds it, or nullopt when `folder` holds no such entry.
std::optional<std::filesystem::path> findNoCase(const std::filesystem::path& folder, std::string_view name);

// The regular files of `folder` (a link to a regular file counts) whose names end with `suffix` without regard
// to case, as folder/name, sorted by name without regard to case (then by exact name). A leading "*" of the
// suffix is ignored, so ".zip" and "*.ZIP" list the same files. A missing or unreadable folder lists nothing.
std::vector<std::filesystem::path> listNoCase(const std::filesystem::path& folder, std::string_view suffix);

// Whether `name`, typed by the user, may become a file or folder name: not empty, no "/" or "\", not starting
// with "." (so neither "." nor ".."), no ".." anywhere, no control characters (below 0x20, or 0x7F).
bool isSafeName(std::string_view name);

}  // namespace vt
