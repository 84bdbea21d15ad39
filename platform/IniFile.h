#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// One INI settings file: "[SECTION]" lines, "key=value" lines, ";" and "#" comment lines.
//
// The file is edited in place rather than regenerated: a write replaces only the line of its key (or inserts
// one line, or appends one section), and every other byte (comments, blank lines, order, the spelling of
// sections and keys, line endings, a UTF-8 byte order mark) is saved back as it was read. Users and earlier
// versions of the program edit these files by hand, and a rewrite that reorders them loses their notes.
//
// Sections and keys are found without regard to ASCII case; when a section or a key occurs twice, the first
// occurrence is the one read and written (a later duplicate section is never looked into). A value is the text
// after the first "=" with surrounding blanks (spaces, tabs) removed; nothing else in it is interpreted.
// Lines before the first section and lines that are neither a section, a key nor a comment are kept but belong
// to no key.
//
// Changes stay in memory until save(). Code that wants each write on disk at once (the way the settings files
// have always behaved) uses the static setValue(), which loads, writes and saves in one call.
class IniFile {
public:
    // Loads `file` when it exists; a missing file reads as empty and is created by the first save().
    // The path is used exactly as given: callers find an existing file's spelling with resolveNoCase first.
    // Throws std::system_error when the file exists but cannot be read.
    explicit IniFile(std::filesystem::path file);

    const std::filesystem::path& path() const { return path_; }

    // The value of `key`, or `def` when the section or key is missing. A key present with an empty value
    // reads as the empty text, not as the default.
    std::string readString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // A decimal integer ("-12", "+7", blanks around it allowed); `def` when missing, empty, out of range or
    // anything else ("12abc", "1.5", "0x10").
    std::int64_t readInteger(std::string_view section, std::string_view key, std::int64_t def) const;
    // An integer value, nonzero meaning true; `def` when missing or not an integer.
    bool readBool(std::string_view section, std::string_view key, bool def) const;

    // Sets `key` of `section`. An existing key keeps its line, its spelling and the text up to its value; a
    // new key goes after the last key of its section; a new section is appended at the end of the file.
    // Throws std::invalid_argument for a name or value that would break the file's lines (a line break
    // anywhere, an empty name, "]" in a section, "=" in a key, a key starting with "[", ";" or "#", blanks
    // around a name).
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int64_t value);
    // Written as "1" or "0".
    void writeBool(std::string_view section, std::string_view key, bool value);

    bool sectionExists(std::string_view section) const;
    bool keyExists(std::string_view section, std::string_view key) const;
    // Section names in file order, as spelled in the file, each once.
    std::vector<std::string> sections() const;
    // Key names of `section` in file order, as spelled in the file, each once; empty when the section is missing.
    std::vector<std::string> keys(std::string_view section) const;
    // Removes every line of `key` in `section`. Returns whether there was one.
    bool eraseKey(std::string_view section, std::string_view key);

    // The permissions a file gets when save() creates it; for a file that holds secrets, owner_read|owner_write.
    // Without it a new file gets the usual 0666 less the umask. An existing file always keeps its own mode.
    void setCreateMode(std::filesystem::perms mode) { createMode_ = mode; }
    // The permissions save() gives the file in every case, also when it replaces one of a wider mode; for a
    // file that has just been given a secret, owner_read|owner_write. The secret is never readable by others,
    // not even for a moment: the new text is written into a file that already has this mode.
    void setMode(std::filesystem::perms mode) { mode_ = mode; }

    // Writes the whole file atomically: the text goes to "<file>.tmp" in the same folder, is flushed to disk and
    // then renamed over the file, so a crash leaves either the old or the new file, never half of one.
    // A symbolic link is followed: the file it points to is replaced and the link stays.
    // Throws std::system_error when the file cannot be written (the folder must exist).
    void save() const;

    // Loads `file`, sets one key and saves at once.
    static void setValue(const std::filesystem::path& file, std::string_view section, std::string_view key,
                         std::string_view value);

private:
    struct Line {
        std::string text;  // without its line ending
        std::string eol;   // "\r\n", "\n", or empty for a last line without one
    };
    struct Range {
        std::size_t header;  // index of the "[section]" line
        std::size_t end;     // one past the section's last line
    };

    std::optional<Range> findSection(std::string_view section) const;
    std::optional<std::size_t> findKey(const Range& range, std::string_view key) const;
    void insertLine(std::size_t at, std::string text);

    std::filesystem::path path_;
    std::vector<Line> lines_;
    bool bom_ = false;
    std::string newEol_ = "\n";  // the ending of lines this object adds: the file's own
    std::optional<std::filesystem::perms> createMode_;
    std::optional<std::filesystem::perms> mode_;
};

}  // namespace vt
