/*
 * Finds files and folders by name without regard to ASCII case. matchEntry does the lookup within
 * one folder, and resolveBelow repeats it for each component of a longer path. The resolve
 * functions always give a path, falling back to the caller's spelling, whereas findNoCase and
 * existsNoCase tell whether the entry is there. Nothing is cached, so each call sees the folder as
 * it is at that moment.
 */
#include "FileResolver.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace vt {

namespace {

// Does not use the locale; bytes from 0x80 up, as in UTF-8 letters, stay unchanged.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = asciiLower(c);
    return out;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
    // The size test comes first because the subtraction is unsigned and would wrap for a short
    // name.
    return s.size() >= suffix.size() && equalNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// An empty folder stands for the current one (the start of a relative path).
fs::path listable(const fs::path& folder) { return folder.empty() ? fs::path(".") : folder; }

// The spelling under which `folder` holds `name`, if it holds it at all.
std::optional<std::string> matchEntry(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    // The exact spelling first: one system call in the usual case, and it wins over other spellings.
    fs::file_type type = fs::symlink_status(folder / std::string(name), ec).type();
    // symlink_status does not follow links, so a link whose target is gone still counts as an
    // entry.
    if (type != fs::file_type::not_found && type != fs::file_type::none) return std::string(name);

    std::optional<std::string> best;
    fs::directory_iterator it(listable(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string entry = it->path().filename().string();
        // Folders are listed in no fixed order, so keeping the smallest spelling makes the choice
        // repeatable: FAKTUUR.INI wins over Faktuur.INI.
        if (equalNoCase(entry, name) && (!best || entry < *best)) best = std::move(entry);
    }
    return best;
}

// Resolves the components of `rest` one after another below `base`, which is taken as it is.
fs::path resolveBelow(fs::path base, const fs::path& rest) {
    bool missing = false;
    for (const fs::path& part : rest) {
        std::string name = part.string();
        // Below a component that does not exist nothing can be found, so the rest is appended
        // without a lookup. With a folder "data" but no archive in it, "Data/Archive/x.zip"
        // becomes "data/Archive/x.zip". An empty component comes from a trailing slash and is
        // kept.
        if (name.empty() || name == "." || name == ".." || missing) {
            base /= part;
            continue;
        }
        if (auto found = matchEntry(base, name)) {
            base /= *found;
        } else {
            missing = true;
            base /= part;
        }
    }
    return base;
}

}  // namespace

fs::path resolveNoCase(const fs::path& folder, std::string_view name) {
    if (name.find('/') != std::string_view::npos) return resolveBelow(folder, fs::path(std::string(name)));
    if (auto found = matchEntry(folder, name)) return folder / *found;
    return folder / std::string(name);
}

fs::path resolvePathNoCase(const fs::path& path) { return resolveBelow(path.root_path(), path.relative_path()); }

bool existsNoCase(const fs::path& folder, std::string_view name) { return matchEntry(folder, name).has_value(); }

std::optional<fs::path> findNoCase(const fs::path& folder, std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        fs::path resolved = resolveNoCase(folder, name);
        std::error_code ec;
        // Resolving always yields a path, even for a missing entry, so existence has to be tested
        // separately.
        fs::file_type type = fs::symlink_status(resolved, ec).type();
        if (type == fs::file_type::not_found || type == fs::file_type::none) return std::nullopt;
        return resolved;
    }
    if (auto found = matchEntry(folder, name)) return folder / *found;
    return std::nullopt;
}

std::vector<fs::path> listNoCase(const fs::path& folder, std::string_view suffix) {
    if (!suffix.empty() && suffix.front() == '*') suffix.remove_prefix(1);
    struct Found {
        std::string key;
        std::string name;
    };
    std::vector<Found> found;
    std::error_code ec;
    fs::directory_iterator it(listable(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Has its own error code, so that an entry whose type cannot be read is skipped without
        // ending the loop over the others.
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        std::string name = it->path().filename().string();
        // Braced initializers run from left to right, so the key is made before name is moved
        // away. Storing it saves lowering both names in every comparison of the sort.
        if (endsWithNoCase(name, suffix)) found.push_back({lowered(name), std::move(name)});
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.key != b.key ? a.key < b.key : a.name < b.name; });
    std::vector<fs::path> out;
    out.reserve(found.size());
    for (const Found& f : found) out.push_back(folder / f.name);
    return out;
}

bool isSafeName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        // A plain char may be signed; without the cast, bytes from 0x80 up could be negative and
        // be refused as control characters.
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

}  // namespace vt
