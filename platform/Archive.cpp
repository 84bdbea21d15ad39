#include "Archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace vt {

namespace {

// MS-DOS attribute bits, set beside the Unix mode so that Windows tools show the entries sensibly.
constexpr zip_uint32_t kDosReadOnly = 0x01;
constexpr zip_uint32_t kDosDirectory = 0x10;

std::string inQuotes(const std::string& s) { return "'" + s + "'"; }
std::string inQuotes(const fs::path& p) { return inQuotes(p.string()); }

std::string systemText(int err) { return std::generic_category().message(err); }

struct ZipDiscard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

// Absolute and without ".", ".." or a trailing separator, so that two spellings of one folder compare equal.
fs::path normalised(const fs::path& p) {
    fs::path n = fs::absolute(p).lexically_normal();
    if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
    return n;
}

ZipHandle openForReading(const fs::path& archive) {
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ArchiveError("Cannot open archive " + inQuotes(archive) + ": " + text);
    }
    return ZipHandle(za);
}

// ---- Writing -----------------------------------------------------------------------------------------------

struct SourceItem {
    fs::path path;
    std::string name;  // entry name; a directory's ends with "/"
    struct stat st {};
};

struct stat lstatOrThrow(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) throw ArchiveError("Cannot read " + inQuotes(p) + ": " + systemText(errno));
    return st;
}

zip_uint32_t externalAttributes(const struct stat& st) {
    zip_uint32_t attributes = static_cast<zip_uint32_t>(st.st_mode & 0xFFFF) << 16;
    if (S_ISDIR(st.st_mode)) attributes |= kDosDirectory;
    if ((st.st_mode & S_IWUSR) == 0) attributes |= kDosReadOnly;
    return attributes;
}

// The regular files below `root` and the folders that hold nothing that is archived (which would otherwise be
// lost on a restore), sorted by entry name so that the same folder always gives the same archive.
std::vector<SourceItem> collectItems(const fs::path& root, const std::string& rootName) {
    std::vector<SourceItem> items;
    std::vector<SourceItem> folders;
    std::set<fs::path> parentsOfItems;

    // The folder itself is taken as named, even when that name is a link to it.
    struct stat rootStat {};
    if (::stat(root.c_str(), &rootStat) != 0)
        throw ArchiveError("Cannot read " + inQuotes(root) + ": " + systemText(errno));
    folders.push_back({root, rootName + "/", rootStat});
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        struct stat st = lstatOrThrow(p);
        std::string name = rootName + "/" + p.lexically_relative(root).generic_string();
        if (S_ISDIR(st.st_mode)) {
            folders.push_back({p, name + "/", st});
        } else if (S_ISREG(st.st_mode)) {
            items.push_back({p, name, st});
        } else {
            // Symbolic links are not followed (a link could pull in files from anywhere), and devices, pipes
            // and sockets hold no data of the year.
            continue;
        }
        parentsOfItems.insert(p.parent_path());
    }
    for (auto& f : folders)
        if (!parentsOfItems.count(f.path)) items.push_back(std::move(f));

    std::sort(items.begin(), items.end(), [](const SourceItem& a, const SourceItem& b) { return a.name < b.name; });
    return items;
}

void addItem(zip_t* za, const SourceItem& item) {
    auto fail = [&](const std::string& what) {
        throw ArchiveError("Cannot add " + inQuotes(item.path) + " to the archive: " + what);
    };
    zip_int64_t index;
    if (item.name.back() == '/') {
        index = zip_dir_add(za, item.name.c_str(), ZIP_FL_ENC_GUESS);
        if (index < 0) fail(zip_strerror(za));
    } else {
        // -1: to the end of the file (libzip reads the file only when the archive is closed).
        zip_source_t* source = zip_source_file(za, item.path.c_str(), 0, -1);
        if (!source) fail(zip_strerror(za));
        index = zip_file_add(za, item.name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            fail(zip_strerror(za));
        }
        if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0)
            fail(zip_strerror(za));
    }
    const auto idx = static_cast<zip_uint64_t>(index);
    if (zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_UNIX, externalAttributes(item.st)) != 0 ||
        zip_file_set_mtime(za, idx, item.st.st_mtime, 0) != 0)
        fail(zip_strerror(za));
}

// ---- Checking and restoring --------------------------------------------------------------------------------

struct ArchiveItem {
    zip_uint64_t index = 0;
    std::string name;
    fs::path target;
    bool directory = false;
    bool hasMode = false;
    mode_t mode = 0;
    bool hasMtime = false;
    time_t mtime = 0;
};

struct CheckedArchive {
    std::string year;
    fs::path yearFolder;
    std::vector<ArchiveItem> items;
};

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
    throw ArchiveError("Archive entry " + inQuotes(name) + " " + why);
}

// The entry name's own shape, before it is resolved against the base folder: nothing in it may climb out of
// where it appears to point.
void checkEntryName(const std::string& name) {
    if (name.empty()) refuse(name, "has an empty name");
    if (name.front() == '/') refuse(name, "is an absolute path");
    if (name.find('\\') != std::string::npos) refuse(name, "contains a backslash");
    if (name.find('\0') != std::string::npos) refuse(name, "contains a NUL character");
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string_view component(name.data() + start, end - start);
        if (component.empty()) refuse(name, "has an empty path component");
        if (component == "." || component == "..") refuse(name, "has a '.' or '..' path component");
        start = end + 1;
    }
}

// Every entry must lie inside one year folder directly below the program folder; the whole archive is
// refused otherwise, before anything is written.
CheckedArchive checkArchive(zip_t* za, const fs::path& archive, const fs::path& base, const fs::path& programFolder) {
    const fs::path baseFolder = normalised(base);
    const fs::path program = normalised(programFolder);

    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count <= 0) throw ArchiveError("Archive " + inQuotes(archive) + " holds no entries");

    CheckedArchive checked;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* rawName = zip_get_name(za, i, 0);
        if (!rawName) throw ArchiveError("Cannot read archive " + inQuotes(archive) + ": " + zip_strerror(za));
        ArchiveItem item;
        item.index = i;
        item.name = rawName;
        checkEntryName(item.name);
        item.directory = item.name.back() == '/';

        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za, i, 0, &opsys, &attributes) != 0)
            throw ArchiveError("Cannot read archive " + inQuotes(archive) + ": " + zip_strerror(za));
        const auto unixMode = static_cast<mode_t>(attributes >> 16);
        if (opsys == ZIP_OPSYS_UNIX && unixMode != 0) {
            if (S_ISLNK(unixMode)) refuse(item.name, "is a symbolic link");
            item.hasMode = true;
            item.mode = unixMode & 0777;
        }

        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, i, 0, &st) != 0)
            throw ArchiveError("Cannot read archive " + inQuotes(archive) + ": " + zip_strerror(za));
        if (st.valid & ZIP_STAT_MTIME) {
            item.hasMtime = true;
            item.mtime = st.mtime;
        }

        const std::string relativeName = item.directory ? item.name.substr(0, item.name.size() - 1) : item.name;
        item.target = (baseFolder / relativeName).lexically_normal();
        const fs::path inProgram = item.target.lexically_relative(program);
        // A directory entry may name the year folder itself; a file must lie below it.
        const auto depth = std::distance(inProgram.begin(), inProgram.end());
        if (inProgram.empty() || *inProgram.begin() == "." || *inProgram.begin() == ".." ||
            (!item.directory && depth < 2))
            refuse(item.name, "lies outside the year folder");
        const std::string year = inProgram.begin()->string();
        if (checked.year.empty()) {
            checked.year = year;
            checked.yearFolder = program / year;
        } else if (year != checked.year) {
            refuse(item.name, "lies in the year folder " + inQuotes(year) + ", not in " + inQuotes(checked.year));
        }
        checked.items.push_back(std::move(item));
    }
    return checked;
}

bool hasDatabaseExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".db";
}

// A journal left beside a database from before would be played back into the restored file by SQLite and
// corrupt it, so it goes before the database is put in place.
void removeStaleJournals(const fs::path& database) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        fs::path journal = database;
        journal += suffix;
        std::error_code ec;
        fs::remove(journal, ec);
        if (ec) throw ArchiveError("Cannot remove the stale journal " + inQuotes(journal) + ": " + ec.message());
    }
}

void writeAll(int fd, const char* data, std::size_t size, const fs::path& target) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ArchiveError("Cannot write " + inQuotes(target) + ": " + systemText(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// The file goes to a temporary name beside its target first, so that a failure half-way never leaves a
// truncated file where the old one was.
void extractFile(zip_t* za, const ArchiveItem& item) {
    const fs::path& target = item.target;
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) throw ArchiveError("Cannot create a temporary file beside " + inQuotes(target) + ": " + systemText(errno));

    bool placed = false;
    zip_file_t* zf = nullptr;
    auto cleanup = [&] {
        if (zf) zip_fclose(zf);
        if (fd >= 0) ::close(fd);
        if (!placed) ::unlink(temp.c_str());
    };
    try {
        zf = zip_fopen_index(za, item.index, 0);
        if (!zf) throw ArchiveError("Cannot read " + inQuotes(item.name) + " from the archive: " + zip_strerror(za));
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
            if (n < 0)
                throw ArchiveError("Cannot read " + inQuotes(item.name) + " from the archive: " + zip_file_strerror(zf));
            if (n == 0) break;
            writeAll(fd, buffer.data(), static_cast<std::size_t>(n), target);
        }
        const int closeCode = zip_fclose(zf);
        zf = nullptr;
        if (closeCode != 0) {
            zip_error_t error;
            zip_error_init_with_code(&error, closeCode);
            std::string text = zip_error_strerror(&error);
            zip_error_fini(&error);
            throw ArchiveError("Cannot read " + inQuotes(item.name) + " from the archive: " + text);
        }

        const mode_t mode = item.hasMode ? item.mode : 0644;
        if (::fchmod(fd, mode) != 0) throw ArchiveError("Cannot set the mode of " + inQuotes(target) + ": " + systemText(errno));
        if (item.hasMtime) {
            const struct timespec times[2] = {{item.mtime, 0}, {item.mtime, 0}};
            if (::futimens(fd, times) != 0)
                throw ArchiveError("Cannot set the time of " + inQuotes(target) + ": " + systemText(errno));
        }
        if (::fsync(fd) != 0) throw ArchiveError("Cannot write " + inQuotes(target) + ": " + systemText(errno));
        const int closeResult = ::close(fd);
        fd = -1;
        if (closeResult != 0) throw ArchiveError("Cannot write " + inQuotes(target) + ": " + systemText(errno));

        if (::rename(temp.c_str(), target.c_str()) != 0)
            throw ArchiveError("Cannot replace " + inQuotes(target) + ": " + systemText(errno));
        placed = true;
    } catch (...) {
        cleanup();
        throw;
    }
}

void applyFolderAttributes(const ArchiveItem& item) {
    if (item.hasMode && ::chmod(item.target.c_str(), item.mode) != 0)
        throw ArchiveError("Cannot set the mode of " + inQuotes(item.target) + ": " + systemText(errno));
    if (item.hasMtime) {
        const struct timespec times[2] = {{item.mtime, 0}, {item.mtime, 0}};
        if (::utimensat(AT_FDCWD, item.target.c_str(), times, 0) != 0)
            throw ArchiveError("Cannot set the time of " + inQuotes(item.target) + ": " + systemText(errno));
    }
}

}  // namespace

void zipFolder(const fs::path& archive, const fs::path& folder, const fs::path& base) {
    try {
        const fs::path root = normalised(folder);
        const fs::path rel = root.lexically_relative(normalised(base));
        if (rel.empty() || rel == "." || *rel.begin() == "..")
            throw ArchiveError("Folder " + inQuotes(folder) + " does not lie below " + inQuotes(base));
        if (!fs::is_directory(root)) throw ArchiveError("Folder " + inQuotes(folder) + " does not exist");
        if (!archive.has_filename()) throw ArchiveError("Archive path " + inQuotes(archive) + " names no file");

        const std::vector<SourceItem> items = collectItems(root, rel.generic_string());

        // Written under a temporary name beside the archive and renamed over it only when complete, so that a
        // failed backup never costs the previous one.
        std::random_device random;
        fs::path temp;
        ZipHandle za;
        for (int attempt = 0; attempt < 100 && !za; ++attempt) {
            temp = archive.parent_path() / ("." + archive.filename().string() + ".tmp" + std::to_string(random()));
            int code = 0;
            za.reset(zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &code));
            if (!za && code != ZIP_ER_EXISTS) {
                zip_error_t error;
                zip_error_init_with_code(&error, code);
                std::string text = zip_error_strerror(&error);
                zip_error_fini(&error);
                throw ArchiveError("Cannot create archive " + inQuotes(archive) + ": " + text);
            }
        }
        if (!za) throw ArchiveError("Cannot create archive " + inQuotes(archive) + ": no free temporary name");

        for (const SourceItem& item : items) addItem(za.get(), item);

        if (zip_close(za.get()) != 0) {
            std::string text = zip_strerror(za.get());
            za.reset();
            std::error_code ignored;
            fs::remove(temp, ignored);
            throw ArchiveError("Cannot write archive " + inQuotes(archive) + ": " + text);
        }
        za.release();  // zip_close freed it

        std::error_code ec;
        fs::rename(temp, archive, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            throw ArchiveError("Cannot replace archive " + inQuotes(archive) + ": " + ec.message());
        }
    } catch (const fs::filesystem_error& e) {
        throw ArchiveError(std::string("Cannot archive ") + inQuotes(folder) + ": " + e.what());
    }
}

std::vector<std::string> archiveEntries(const fs::path& archive) {
    ZipHandle za = openForReading(archive);
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    std::vector<std::string> names;
    names.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(std::max<zip_int64_t>(count, 0)); ++i) {
        const char* name = zip_get_name(za.get(), i, 0);
        if (!name) throw ArchiveError("Cannot read archive " + inQuotes(archive) + ": " + zip_strerror(za.get()));
        names.emplace_back(name);
    }
    return names;
}

std::string archiveYearName(const fs::path& archive, const fs::path& base, const fs::path& programFolder) {
    try {
        ZipHandle za = openForReading(archive);
        return checkArchive(za.get(), archive, base, programFolder).year;
    } catch (const fs::filesystem_error& e) {
        throw ArchiveError(std::string("Cannot read archive ") + inQuotes(archive) + ": " + e.what());
    }
}

void unzipYear(const fs::path& archive, const fs::path& base, const fs::path& programFolder) {
    try {
        ZipHandle za = openForReading(archive);
        const CheckedArchive checked = checkArchive(za.get(), archive, base, programFolder);

        fs::create_directories(checked.yearFolder);
        for (const ArchiveItem& item : checked.items)
            if (item.directory) fs::create_directories(item.target);
        for (const ArchiveItem& item : checked.items) {
            if (item.directory) continue;
            fs::create_directories(item.target.parent_path());
            if (hasDatabaseExtension(item.target)) removeStaleJournals(item.target);
            extractFile(za.get(), item);
        }
        // Last, since writing the files changes the folders' times and a read-only folder would refuse them.
        for (const ArchiveItem& item : checked.items)
            if (item.directory) applyFolderAttributes(item);
    } catch (const fs::filesystem_error& e) {
        throw ArchiveError(std::string("Cannot restore archive ") + inQuotes(archive) + ": " + e.what());
    }
}

}  // namespace vt
