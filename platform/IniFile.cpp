/*
 * Holds an INI file as a list of raw lines, each with its own ending, and interprets a line only
 * when something is looked up. Lookups go through findSection and findKey, which call parse on the
 * stored text; no index is kept, so edits to the list cannot leave one stale. Writes change or
 * insert single lines in memory, and save joins the lines again, puts them into a temporary file
 * and renames that over the old one. Indexes and ranges from a lookup hold only until the next
 * insertion or removal.
 */
#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace vt {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Returns a view into the caller's text, so the result lives no longer than that text.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Works without the locale and leaves bytes outside A-Z alone, so non-ASCII letters in UTF-8 names
// must match in case.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// What one line of the file is. For a section, `name` is its name; for a key, `name` is the key and
// `valueAt` the offset of the value's first character (after the "=" and the blanks that follow it).
struct Parsed {
    enum Kind { Other, Section, Key } kind = Other;
    // A view into the parsed line; it becomes invalid once that line's text is changed or its
    // string is destroyed.
    std::string_view name;
    std::size_t valueAt = 0;
};

Parsed parse(std::string_view line) {
    std::string_view t = trimmed(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') return {};
    if (t.front() == '[') {
        std::string_view inner = t.substr(1);
        // Without a "]" find gives npos and the rest of the line is the name, so "[Main" and
        // "[Main] text" both open section "Main".
        inner = inner.substr(0, inner.find(']'));
        return {Parsed::Section, trimmed(inner), 0};
    }
    // Searched in the untrimmed line, because `valueAt` has to be an offset into the stored text.
    // In "  Port = 21" the "=" is at 7 and the value starts at 9. If nothing follows, the offset
    // equals the line length and the value is empty.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {};
    std::string_view key = trimmed(line.substr(0, eq));
    if (key.empty()) return {};
    std::size_t at = eq + 1;
    while (at < line.size() && isBlank(line[at])) ++at;
    return {Parsed::Key, key, at};
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::string_view t = trimmed(text);
    bool plus = !t.empty() && t.front() == '+';
    if (plus) t.remove_prefix(1);
    // from_chars takes a "-" of its own; after a "+" only digits may follow.
    if (t.empty() || (plus && !(t.front() >= '0' && t.front() <= '9'))) return std::nullopt;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Both checks are needed: an out-of-range number sets `ec`, while "12abc" converts without an
    // error but leaves `end` at the "a".
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Refuses names that parse would not give back unchanged: a key ";x" would be read as a comment,
// and "a=b" as key "a". writeString calls this before it touches a line, so a refused write leaves
// the object as it was.
void checkNames(std::string_view section, std::string_view key, std::string_view value) {
    auto fail = [](const std::string& why) { throw std::invalid_argument("INI file: " + why); };
    if (section.empty() || trimmed(section) != section || hasLineBreak(section) ||
        section.find(']') != std::string_view::npos)
        fail("invalid section name \"" + std::string(section) + "\"");
    if (key.empty() || trimmed(key) != key || hasLineBreak(key) || key.find('=') != std::string_view::npos ||
        key.front() == '[' || key.front() == ';' || key.front() == '#')
        fail("invalid key name \"" + std::string(key) + "\"");
    if (hasLineBreak(value)) fail("a value cannot hold a line break (key \"" + std::string(key) + "\")");
}

[[noreturn]] void throwErrno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
}

std::string readWholeFile(const fs::path& file, bool& exists) {
    exists = false;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file counts as empty. Treating other errors, such as denied access, the
        // same way would let a later save replace existing settings with almost nothing.
        if (errno == ENOENT) return {};
        throwErrno(errno, "cannot open " + file.string());
    }
    exists = true;
    std::string data;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first because close may change errno.
            int err = errno;
            ::close(fd);
            throwErrno(err, "cannot read " + file.string());
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

}  // namespace

IniFile::IniFile(fs::path file) : path_(std::move(file)) {
    bool exists = false;
    std::string data = readWholeFile(path_, exists);
    std::string_view rest = data;
    // The mark is taken off before the lines are split; otherwise it would stick to the first line
    // and a "[" there would not be recognised.
    if (rest.substr(0, kBom.size()) == kBom) {
        bom_ = true;
        rest.remove_prefix(kBom.size());
    }
    bool eolChosen = false;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        Line line;
        if (nl == std::string_view::npos) {
            line.text = std::string(rest);
            rest = {};
        } else {
            std::string_view text = rest.substr(0, nl);
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
                line.eol = "\r\n";
            } else {
                line.eol = "\n";
            }
            line.text = std::string(text);
            rest.remove_prefix(nl + 1);
            // The first ending found decides for added lines, so a file of mixed endings keeps its
            // mixture and additions follow its first line. With no ending at all the default "\n"
            // stays.
            if (!eolChosen) {
                newEol_ = line.eol;
                eolChosen = true;
            }
        }
        lines_.push_back(std::move(line));
    }
}

// The range runs from the header to the next section line or the end of the file. An empty section
// has `end` equal to `header` + 1, which makes the loops over its lines do nothing.
std::optional<IniFile::Range> IniFile::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Parsed p = parse(lines_[i].text);
        if (p.kind != Parsed::Section || !equalNoCase(p.name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && parse(lines_[end].text).kind != Parsed::Section) ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::findKey(const Range& range, std::string_view key) const {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        Parsed p = parse(lines_[i].text);
        if (p.kind == Parsed::Key && equalNoCase(p.name, key)) return i;
    }
    return std::nullopt;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    if (auto range = findSection(section)) {
        if (auto at = findKey(*range, key)) {
            std::string_view text = lines_[*at].text;
            return std::string(trimmed(text.substr(parse(text).valueAt)));
        }
    }
    return std::string(def);
}

std::int64_t IniFile::readInteger(std::string_view section, std::string_view key, std::int64_t def) const {
    // A missing key reads as the empty text here, which parseInteger rejects, so missing, empty
    // and malformed values all end in `def`.
    return parseInteger(readString(section, key)).value_or(def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    auto v = parseInteger(readString(section, key));
    // -1 and 2 count as true; a word such as "true" is no integer and gives `def`.
    return v ? *v != 0 : def;
}

// Inserting shifts the lines behind `at`, so callers must not reuse a Range or index afterwards.
void IniFile::insertLine(std::size_t at, std::string text) {
    // Only a last line can lack its ending; it needs one as soon as something follows it.
    if (at == lines_.size() && !lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = newEol_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), newEol_});
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    checkNames(section, key, value);
    auto range = findSection(section);
    if (!range) {
        insertLine(lines_.size(), "[" + std::string(section) + "]");
        // The size is read again here because the header line has just been added.
        insertLine(lines_.size(), std::string(key) + "=" + std::string(value));
        return;
    }
    if (auto at = findKey(*range, key)) {
        std::string& text = lines_[*at].text;
        // Everything in front of the value survives: writing 80 over "Port = 21" gives "Port =
        // 80". Blanks behind the old value go with it.
        text = text.substr(0, parse(text).valueAt) + std::string(value);
        return;
    }
    // After the section's last key, so that comments and blank lines in front of the next section stay there.
    std::size_t after = range->header;
    for (std::size_t i = range->header + 1; i < range->end; ++i)
        if (parse(lines_[i].text).kind == Parsed::Key) after = i;
    insertLine(after + 1, std::string(key) + "=" + std::string(value));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, std::int64_t value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

bool IniFile::sectionExists(std::string_view section) const { return findSection(section).has_value(); }

bool IniFile::keyExists(std::string_view section, std::string_view key) const {
    auto range = findSection(section);
    return range && findKey(*range, key);
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    for (const Line& line : lines_) {
        Parsed p = parse(line.text);
        if (p.kind != Parsed::Section) continue;
        bool seen = false;
        // Compared without case, so "[Main]" and a later "[MAIN]" give one entry in the first
        // spelling.
        for (const std::string& s : out) seen = seen || equalNoCase(s, p.name);
        if (!seen) out.emplace_back(p.name);
    }
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    auto range = findSection(section);
    if (!range) return out;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        Parsed p = parse(lines_[i].text);
        if (p.kind != Parsed::Key) continue;
        bool seen = false;
        for (const std::string& k : out) seen = seen || equalNoCase(k, p.name);
        if (!seen) out.emplace_back(p.name);
    }
    return out;
}

bool IniFile::eraseKey(std::string_view section, std::string_view key) {
    auto range = findSection(section);
    if (!range) return false;
    bool erased = false;
    // Goes backwards so that an erasure shifts only lines already visited. With the header at 2
    // and `end` 5 it visits 4 and 3 and stops before the header.
    for (std::size_t i = range->end; i-- > range->header + 1;) {
        Parsed p = parse(lines_[i].text);
        if (p.kind == Parsed::Key && equalNoCase(p.name, key)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            erased = true;
        }
    }
    return erased;
}

void IniFile::save() const {
    std::string data;
    if (bom_) data += kBom;
    for (const Line& line : lines_) {
        data += line.text;
        data += line.eol;
    }

    fs::path target = path_;
    std::error_code ec;
    // Resolved before the temporary name is formed, so the temporary file lies beside the real
    // file and the rename stays within one folder. weakly_canonical also accepts a link whose
    // target does not exist yet.
    if (fs::is_symlink(target, ec)) {
        fs::path real = fs::weakly_canonical(target, ec);
        if (!ec) target = real;
    }
    fs::path tmp = target;
    tmp += ".tmp";

    // The new file takes the mode of the one it replaces, so a rewrite never widens a secret file's access.
    mode_t mode = 0666;
    bool exactMode = false;
    struct stat st {};
    // An explicit setMode wins over the mode of the existing file, and setCreateMode counts only
    // when stat finds none. If none of them applies, the 0666 goes to open and is reduced by the
    // umask.
    if (mode_) {
        mode = static_cast<mode_t>(*mode_) & 07777;
        exactMode = true;
    } else if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        exactMode = true;
    } else if (createMode_) {
        mode = static_cast<mode_t>(*createMode_) & 07777;
        exactMode = true;
    }

    // A left-over temporary file from an interrupted save is removed, not reused: reusing it would keep its mode.
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) throwErrno(errno, "cannot write " + target.string());
    // O_EXCL makes the open fail if the name has reappeared since the unlink. For an exact mode
    // the file starts with owner access at most, and fchmod then sets the full mode independently
    // of the umask: 0640 is opened as 0600 and widened before any text is written.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exactMode ? (mode & 0600) : mode);
    if (fd < 0) throwErrno(errno, "cannot write " + target.string());
    // Takes the error by value, so the errno of the failed call is kept before close and unlink
    // can overwrite it.
    auto failWith = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throwErrno(err, "cannot write " + target.string());
    };
    if (exactMode && ::fchmod(fd, mode) != 0) failWith(errno);
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failWith(errno);
        }
        // write may accept fewer bytes than offered, so the loop continues from the first byte not
        // yet taken.
        done += static_cast<std::size_t>(n);
    }
    // Must precede the rename; otherwise a crash could leave the new name on a file whose contents
    // never reached the disk.
    if (::fsync(fd) != 0) failWith(errno);
    // Handled apart from failWith, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throwErrno(err, "cannot write " + target.string());
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throwErrno(err, "cannot write " + target.string());
    }
    // The rename itself is only durable once the folder is flushed.
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures here are not reported, because the new file is already in place and readable under
    // its name.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Reads the file afresh for each call, so changes made on disk since an earlier call are carried
// over. Errors from loading, checking or saving pass to the caller as exceptions.
void IniFile::setValue(const fs::path& file, std::string_view section, std::string_view key,
                       std::string_view value) {
    IniFile ini(file);
    ini.writeString(section, key, value);
    ini.save();
}

}  // namespace vt
