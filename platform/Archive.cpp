#include "Archive.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "StagedFolder.h"

namespace fs = std::filesystem;

namespace vt {

namespace {

// MS-DOS attribute bits, set beside the Unix mode so that Windows tools show the entries sensibly.
constexpr zip_uint32_t kDosReadOnly = 0x01;
constexpr zip_uint32_t kDosDirectory = 0x10;

// zip's own default. libzip takes 0 to mean its highest level (9), which takes nearly three times as long on a
// big year for an archive under 3 % smaller; the automatic backup runs at every open, where time counts more.
constexpr zip_uint32_t kDeflateLevel = 6;

// Temporary names. Both carry the process that made them, so that a later run removes what a killed one left
// and leaves alone what a running one is still writing:
//   ".<archive name>.tmp-<pid>-<8 hex digits>" beside an archive being written (while libzip writes it, with
//   "." and six letters or digits after it);
//   ".vt-restore-<pid>-<8 hex digits>-<n>" in a year folder being restored.
// Earlier versions named the archive's temporary ".<archive name>.tmp<decimal number>" (and libzip's suffix),
// without the process.
constexpr std::string_view kArchiveTempMarker = ".tmp";
constexpr std::string_view kRestoreTempPrefix = ".vt-restore-";

std::string inQuotes(const std::string& s) { return "'" + s + "'"; }
std::string inQuotes(const fs::path& p) { return inQuotes(p.string()); }

std::string systemText(int err) { return std::generic_category().message(err); }

struct ZipDiscard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

std::string zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Absolute and without ".", ".." or a trailing separator, so that two spellings of one folder compare equal.
fs::path normalised(const fs::path& p) {
    fs::path n = fs::absolute(p).lexically_normal();
    if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
    return n;
}

ZipHandle openForReading(const fs::path& archive) {
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    if (!za) throw ArchiveError("Cannot open archive " + inQuotes(archive) + ": " + zipErrorText(code));
    return ZipHandle(za);
}

// ---- Our own temporary names -------------------------------------------------------------------------------

std::string processTag() {
    std::random_device random;
    char tag[40];
    std::snprintf(tag, sizeof tag, "%ld-%08x", static_cast<long>(::getpid()), static_cast<unsigned>(random()));
    return tag;
}

bool allDigits(std::string_view s, std::size_t maxLength) {
    return !s.empty() && s.size() <= maxLength &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "<pid>-<8 hex digits>" at the start of `s`: the process id, or 0 when `s` does not start so. `rest` gets
// what follows.
long taggedProcess(std::string_view s, std::string_view& rest) {
    const std::size_t dash = s.find('-');
    if (dash == std::string_view::npos || !allDigits(s.substr(0, dash), 9) || s.size() < dash + 9) return 0;
    const std::string_view hex = s.substr(dash + 1, 8);
    if (!std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); })) return 0;
    rest = s.substr(dash + 9);
    return std::stol(std::string(s.substr(0, dash)));
}

bool processRuns(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

enum class Staleness { NotOurs, Running, Stale };

// Whether `name` is one of a restore's temporary files, and whether the process that made it is gone.
Staleness restoreTemporary(std::string_view name) {
    if (name.substr(0, kRestoreTempPrefix.size()) != kRestoreTempPrefix) return Staleness::NotOurs;
    std::string_view rest;
    const long pid = taggedProcess(name.substr(kRestoreTempPrefix.size()), rest);
    if (pid <= 0 || rest.size() < 2 || rest.front() != '-' || !allDigits(rest.substr(1), 10)) return Staleness::NotOurs;
    return processRuns(pid) ? Staleness::Running : Staleness::Stale;
}

// Whether `name` is a temporary file of zipFolder for an archive that `isArchiveName` accepts, and stale.
Staleness archiveTemporary(const std::string& name, const std::function<bool(const std::string&)>& isArchiveName) {
    if (name.size() < 2 || name.front() != '.') return Staleness::NotOurs;
    const std::size_t at = name.rfind(kArchiveTempMarker);
    if (at == std::string::npos || at < 2) return Staleness::NotOurs;
    if (!isArchiveName(name.substr(1, at - 1))) return Staleness::NotOurs;
    std::string_view tail = std::string_view(name).substr(at + kArchiveTempMarker.size());
    // libzip writes the archive under that name plus "." and six letters or digits of its own, and renames it
    // to that name when complete: a killed run leaves the longer name.
    if (tail.size() > 7 && tail[tail.size() - 7] == '.' &&
        std::all_of(tail.end() - 6, tail.end(), [](unsigned char c) { return std::isalnum(c); }))
        tail.remove_suffix(7);
    if (allDigits(tail, 10)) return Staleness::Stale;  // an earlier version's, never written by a running one
    std::string_view rest;
    if (tail.empty() || tail.front() != '-') return Staleness::NotOurs;
    const long pid = taggedProcess(tail.substr(1), rest);
    if (pid <= 0 || !rest.empty()) return Staleness::NotOurs;
    return processRuns(pid) ? Staleness::Running : Staleness::Stale;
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
// lost on a restore), sorted by entry name so that the same folder always gives the same archive. A restore's
// temporary files are no part of the year: those a killed restore left are removed on the way.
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
            const Staleness temporary = restoreTemporary(p.filename().string());
            if (temporary == Staleness::Stale) {
                std::error_code ignored;
                fs::remove(p, ignored);
            }
            if (temporary != Staleness::NotOurs) continue;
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

// Tells the caller how far the archive has come, counted in bytes of the files read so far. Reports at most
// once per thousandth of the work (and per 64 KiB), so that a window's event loop turns often without the
// report costing more than the deflating.
class ProgressReport {
public:
    ProgressReport(const ArchiveProgress& report, const std::vector<SourceItem>& items) : report_(report) {
        for (const SourceItem& item : items)
            if (item.name.back() != '/') total_ += static_cast<std::uint64_t>(item.st.st_size);
        step_ = std::max<std::uint64_t>(total_ / 1000, 64 * 1024);
    }

    void start() { tell(0); }
    void finish() { tell(total_); }
    // Whether a report has thrown: the writing stops, and the report's exception is what the caller gets.
    bool failed() const { return static_cast<bool>(failure_); }
    void rethrowFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

    void advance(std::uint64_t bytes) {
        done_ += bytes;
        if (done_ >= told_ + step_) tell(done_);
    }

private:
    void tell(std::uint64_t done) {
        if (!report_ || failure_) return;
        told_ = std::min(done, total_);
        try {
            report_(told_, total_);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    const ArchiveProgress& report_;
    std::uint64_t total_ = 0;
    std::uint64_t step_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t told_ = 0;
    std::exception_ptr failure_;
};

// A file as libzip reads it while the archive is closed: opened without following a link and read only when
// it is still a regular file (a link or a pipe put in its place since the folder was listed is refused), up
// to the size it had then, each piece counted for the progress report.
class FileSource {
public:
    static zip_source_t* create(zip_t* za, const SourceItem& item, ProgressReport& progress) {
        auto* self = new FileSource(item, progress);
        zip_source_t* source = zip_source_function(za, &FileSource::callback, self);
        if (!source) delete self;
        return source;
    }

private:
    FileSource(const SourceItem& item, ProgressReport& progress) : item_(item), progress_(progress) {
        zip_error_init(&error_);
    }
    ~FileSource() {
        if (fd_ >= 0) ::close(fd_);
        zip_error_fini(&error_);
    }

    static zip_int64_t callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<FileSource*>(userdata);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                return self->open();
            case ZIP_SOURCE_READ:
                return self->read(static_cast<char*>(data), length);
            case ZIP_SOURCE_CLOSE:
                ::close(std::exchange(self->fd_, -1));
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = static_cast<zip_uint64_t>(self->item_.st.st_size);
                st->mtime = self->item_.st.st_mtime;
                st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
                return sizeof(*st);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self->error_, data, length);
            case ZIP_SOURCE_FREE:
                delete self;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    zip_int64_t open() {
        fd_ = ::open(item_.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        const int err = fd_ < 0 || ::fstat(fd_, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
        if (err != 0) {
            zip_error_set(&error_, ZIP_ER_OPEN, err);
            return -1;
        }
        left_ = static_cast<std::uint64_t>(item_.st.st_size);
        return 0;
    }

    zip_int64_t read(char* data, zip_uint64_t length) {
        if (progress_.failed()) {
            zip_error_set(&error_, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, left_));
        if (want == 0) return 0;
        ssize_t n;
        do {
            n = ::read(fd_, data, want);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            zip_error_set(&error_, ZIP_ER_READ, errno);
            return -1;
        }
        left_ -= static_cast<std::uint64_t>(n);
        progress_.advance(static_cast<std::uint64_t>(n));
        return n;
    }

    const SourceItem& item_;
    ProgressReport& progress_;
    zip_error_t error_;
    int fd_ = -1;
    std::uint64_t left_ = 0;
};

void addItem(zip_t* za, const SourceItem& item, ProgressReport& progress) {
    auto fail = [&](const std::string& what) {
        throw ArchiveError("Cannot add " + inQuotes(item.path) + " to the archive: " + what);
    };
    zip_int64_t index;
    if (item.name.back() == '/') {
        index = zip_dir_add(za, item.name.c_str(), ZIP_FL_ENC_GUESS);
        if (index < 0) fail(zip_strerror(za));
    } else {
        // libzip reads the file only when the archive is closed.
        zip_source_t* source = FileSource::create(za, item, progress);
        if (!source) fail(zip_strerror(za));
        index = zip_file_add(za, item.name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            fail(zip_strerror(za));
        }
        if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
            fail(zip_strerror(za));
    }
    const auto idx = static_cast<zip_uint64_t>(index);
    if (zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_UNIX, externalAttributes(item.st)) != 0 ||
        zip_file_set_mtime(za, idx, item.st.st_mtime, 0) != 0)
        fail(zip_strerror(za));
}

// ---- Checking ----------------------------------------------------------------------------------------------

struct ArchiveItem {
    zip_uint64_t index = 0;
    std::string name;
    fs::path inYear;  // relative to the year folder; empty for the year folder's own entry
    bool directory = false;
    bool hasMode = false;
    mode_t mode = 0;
    bool hasMtime = false;
    time_t mtime = 0;
    std::uint64_t size = 0;
};

struct CheckedArchive {
    std::string year;
    fs::path yearFolder;
    std::vector<ArchiveItem> items;
    std::uint64_t declaredBytes = 0;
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

// No entry may need as a folder what another entry is as a file ("sub" and "sub/x.txt"), and no file may
// come twice: either would leave the restore half done when it is found.
void checkEntriesAgree(const std::vector<ArchiveItem>& items) {
    std::map<fs::path, const ArchiveItem*> files;
    for (const ArchiveItem& item : items) {
        if (item.directory) continue;
        if (!files.emplace(item.inYear, &item).second) refuse(item.name, "appears twice in the archive");
    }
    for (const ArchiveItem& item : items) {
        fs::path folder = item.directory ? item.inYear : item.inYear.parent_path();
        for (; !folder.empty(); folder = folder.parent_path()) {
            const auto file = files.find(folder);
            if (file != files.end())
                refuse(file->second->name, "is a file, but the entry " + inQuotes(item.name) + " lies inside it");
        }
    }
}

// Every entry must lie inside one year folder directly below the program folder, and the entries must fit a
// year folder; the whole archive is refused otherwise, before anything is written.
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
        if (!item.directory) {
            if (!(st.valid & ZIP_STAT_SIZE)) refuse(item.name, "declares no size");
            item.size = st.size;
            checked.declaredBytes = item.size > UINT64_MAX - checked.declaredBytes ? UINT64_MAX
                                                                                  : checked.declaredBytes + item.size;
        }

        const std::string relativeName = item.directory ? item.name.substr(0, item.name.size() - 1) : item.name;
        const fs::path target = (baseFolder / relativeName).lexically_normal();
        const fs::path inProgram = target.lexically_relative(program);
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
        for (auto part = std::next(inProgram.begin()); part != inProgram.end(); ++part) item.inYear /= *part;
        checked.items.push_back(std::move(item));
    }
    checkEntriesAgree(checked.items);
    if (checked.declaredBytes > kMaxRestoredYearBytes) checkRestoreFits(archive, checked.declaredBytes, UINT64_MAX);
    return checked;
}

bool hasDatabaseExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".db";
}

// SQLite's files beside a database: left from before, they would be played back into the restored file and
// corrupt it, so they go before the database is put in place.
constexpr const char* kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

// ---- Restoring ---------------------------------------------------------------------------------------------

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes and reports the error a delayed write may give only here.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// The process's umask, read without changing it (setting it to read it would race with other threads).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A restored file within 0666 and a folder within 0777, less the umask; the owner can always read and write
// it (and search a folder), so that no archive can lock a year away from its owner or open it to everybody.
mode_t restoredMode(const ArchiveItem* item, bool folder, mode_t umask) {
    const mode_t most = folder ? 0777 : 0666;
    const mode_t owner = folder ? S_IRWXU : (S_IRUSR | S_IWUSR);
    const mode_t archived = item && item->hasMode ? item->mode : most;
    return ((archived & most) & ~umask) | owner;
}

[[noreturn]] void refuseOnDisk(const fs::path& path, const std::string& why) {
    throw ArchiveError("Cannot restore into " + inQuotes(path) + ": " + why);
}

// A folder of the year as the restore finds it: open without following links, or still to be created.
struct FolderPlan {
    Descriptor fd;
    bool create = false;
    const ArchiveItem* entry = nullptr;  // its directory entry, when the archive has one
};

struct FilePlan {
    const ArchiveItem* item = nullptr;
    std::string temporary;  // in the year folder
    bool onDisk = false;    // the temporary file exists
};

// One restore into an open year folder (or the staged folder of a new year): every check and every byte is
// done before anything of the year changes; the changes are then new folders, renames over the old files and
// the removal of stale journals, besides the modes and times.
class Restore {
public:
    Restore(zip_t* za, const fs::path& archive, const CheckedArchive& checked, Descriptor root, const fs::path& rootPath)
        : za_(za), archive_(archive), checked_(checked), rootPath_(rootPath), umask_(currentUmask()) {
        folders_[fs::path()].fd = std::move(root);
    }

    ~Restore() { removeTemporaries(); }

    void run() {
        planFolders();
        planFiles();
        checkSpace();
        writeTemporaries();
        putInPlace();
    }

private:
    int rootFd() { return folders_[fs::path()].fd.get(); }

    void planFolders() {
        struct stat rootStat {};
        if (::fstat(rootFd(), &rootStat) != 0) refuseOnDisk(rootPath_, systemText(errno));
        for (const ArchiveItem& item : checked_.items) {
            fs::path folder = item.directory ? item.inYear : item.inYear.parent_path();
            if (item.directory) folders_[folder].entry = &item;
            for (; !folder.empty(); folder = folder.parent_path()) folders_[folder];
        }
        // Parents sort before their children.
        for (auto& [relative, plan] : folders_) {
            if (relative.empty()) continue;
            FolderPlan& parent = folders_.at(relative.parent_path());
            if (parent.create) {
                plan.create = true;
                continue;
            }
            const fs::path path = rootPath_ / relative;
            const std::string name = relative.filename().string();
            const int fd = ::openat(parent.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                const int err = errno;
                struct stat st {};
                if (err == ENOENT) {
                    plan.create = true;
                } else if (::fstatat(parent.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                    refuseOnDisk(path, "it is a symbolic link");
                } else if (err == ENOTDIR) {
                    refuseOnDisk(path, "it is a file, but the archive needs a folder there");
                } else {
                    refuseOnDisk(path, systemText(err));
                }
                continue;
            }
            plan.fd = Descriptor(fd);
            struct stat st {};
            if (::fstat(fd, &st) != 0) refuseOnDisk(path, systemText(errno));
            // The files are renamed from the year folder into their folders, which works on one volume only.
            if (st.st_dev != rootStat.st_dev) refuseOnDisk(path, "it lies on another volume than the year folder");
        }
        for (auto& [relative, plan] : folders_) {
            if (!plan.create && ::faccessat(plan.fd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
                refuseOnDisk(rootPath_ / relative, systemText(errno));
        }
    }

    // What lies where a file goes must be a file (or nothing), never a link or a folder.
    void checkFileSlot(int folderFd, const fs::path& path, bool journal) {
        struct stat st {};
        if (::fstatat(folderFd, path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return;
            refuseOnDisk(path, systemText(errno));
        }
        if (S_ISLNK(st.st_mode)) refuseOnDisk(path, "it is a symbolic link");
        if (S_ISDIR(st.st_mode))
            refuseOnDisk(path, journal ? "it is a folder, but a stale journal there must go before the database"
                                       : "it is a folder, but the archive has a file there");
        if (!S_ISREG(st.st_mode) && !journal) refuseOnDisk(path, "it is not a regular file");
    }

    void planFiles() {
        for (const ArchiveItem& item : checked_.items) {
            if (item.directory) continue;
            files_.push_back({&item, {}, false});
            const FolderPlan& folder = folders_.at(item.inYear.parent_path());
            if (folder.create) continue;
            const fs::path path = rootPath_ / item.inYear;
            checkFileSlot(folder.fd.get(), path, false);
            if (hasDatabaseExtension(path))
                for (const char* suffix : kJournalSuffixes) checkFileSlot(folder.fd.get(), path.string() + suffix, true);
        }
    }

    void checkSpace() {
        struct statvfs volume {};
        if (::fstatvfs(rootFd(), &volume) != 0) refuseOnDisk(rootPath_, systemText(errno));
        checkRestoreFits(archive_, checked_.declaredBytes,
                         static_cast<std::uint64_t>(volume.f_bavail) * static_cast<std::uint64_t>(volume.f_frsize));
    }

    void writeTemporaries() {
        const std::string tag = std::string(kRestoreTempPrefix) + processTag() + "-";
        std::vector<char> buffer(64 * 1024);
        for (std::size_t i = 0; i < files_.size(); ++i) {
            FilePlan& file = files_[i];
            file.temporary = tag + std::to_string(i);
            Descriptor fd(::openat(rootFd(), file.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   0600));
            if (!fd.valid())
                refuseOnDisk(rootPath_ / file.temporary, "cannot create a temporary file: " + systemText(errno));
            file.onDisk = true;
            inflate(*file.item, fd.get(), buffer);

            const fs::path target = rootPath_ / file.item->inYear;
            if (::fchmod(fd.get(), restoredMode(file.item, false, umask_)) != 0)
                throw ArchiveError("Cannot set the mode of " + inQuotes(target) + ": " + systemText(errno));
            if (file.item->hasMtime) {
                const struct timespec times[2] = {{file.item->mtime, 0}, {file.item->mtime, 0}};
                if (::futimens(fd.get(), times) != 0)
                    throw ArchiveError("Cannot set the time of " + inQuotes(target) + ": " + systemText(errno));
            }
            if (::fsync(fd.get()) != 0 || fd.close() != 0)
                throw ArchiveError("Cannot write " + inQuotes(target) + ": " + systemText(errno));
        }
    }

    // The entry's bytes, checked against its declared size as they come (an entry cannot run on past it, however
    // far its compressed data would inflate) and against its CRC at the end (by libzip).
    void inflate(const ArchiveItem& item, int fd, std::vector<char>& buffer) {
        auto unreadable = [&](const std::string& why) {
            throw ArchiveError("Cannot read " + inQuotes(item.name) + " from the archive: " + why);
        };
        struct ZipFileClose {
            void operator()(zip_file_t* zf) const { zip_fclose(zf); }
        };
        std::unique_ptr<zip_file_t, ZipFileClose> zf(zip_fopen_index(za_, item.index, 0));
        if (!zf) unreadable(zip_strerror(za_));
        std::uint64_t done = 0;
        for (;;) {
            // One byte more than is left, so that data beyond the declared size shows.
            const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), item.size - done + 1);
            const zip_int64_t n = zip_fread(zf.get(), buffer.data(), want);
            if (n < 0) unreadable(zip_file_strerror(zf.get()));
            if (n == 0) break;
            if (static_cast<std::uint64_t>(n) > item.size - done) refuse(item.name, "holds more data than its declared size");
            done += static_cast<std::uint64_t>(n);
            const char* data = buffer.data();
            std::size_t left = static_cast<std::size_t>(n);
            while (left > 0) {
                const ssize_t w = ::write(fd, data, left);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    throw ArchiveError("Cannot write " + inQuotes(rootPath_ / item.inYear) + ": " + systemText(errno));
                }
                data += w;
                left -= static_cast<std::size_t>(w);
            }
        }
        if (done != item.size) refuse(item.name, "holds less data than its declared size");
        const int closeCode = zip_fclose(zf.release());
        if (closeCode != 0) unreadable(zipErrorText(closeCode));
    }

    // The only steps that change the year: new folders, renames over the old files, the folders' modes and times.
    void putInPlace() {
        for (auto& [relative, plan] : folders_) {
            if (!plan.create) continue;
            const int parent = folders_.at(relative.parent_path()).fd.get();
            const std::string name = relative.filename().string();
            if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
                throw ArchiveError("Cannot create the folder " + inQuotes(rootPath_ / relative) + ": " + systemText(errno));
            plan.fd = Descriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!plan.fd.valid()) refuseOnDisk(rootPath_ / relative, systemText(errno));
        }
        for (FilePlan& file : files_) {
            const int folder = folders_.at(file.item->inYear.parent_path()).fd.get();
            const fs::path target = rootPath_ / file.item->inYear;
            const std::string name = target.filename().string();
            if (hasDatabaseExtension(target)) {
                for (const char* suffix : kJournalSuffixes) {
                    const std::string journal = name + suffix;
                    if (::unlinkat(folder, journal.c_str(), 0) != 0 && errno != ENOENT)
                        throw ArchiveError("Cannot remove the stale journal " + inQuotes(target.string() + suffix) +
                                           ": " + systemText(errno));
                }
            }
            if (::renameat(rootFd(), file.temporary.c_str(), folder, name.c_str()) != 0)
                throw ArchiveError("Cannot replace " + inQuotes(target) + ": " + systemText(errno));
            file.onDisk = false;
        }
        // Last, since writing the files changes the folders' times.
        for (auto& [relative, plan] : folders_) {
            if (!plan.create && !plan.entry) continue;
            const fs::path path = rootPath_ / relative;
            if (::fchmod(plan.fd.get(), restoredMode(plan.entry, true, umask_)) != 0)
                throw ArchiveError("Cannot set the mode of " + inQuotes(path) + ": " + systemText(errno));
            if (plan.entry && plan.entry->hasMtime) {
                const struct timespec times[2] = {{plan.entry->mtime, 0}, {plan.entry->mtime, 0}};
                if (::futimens(plan.fd.get(), times) != 0)
                    throw ArchiveError("Cannot set the time of " + inQuotes(path) + ": " + systemText(errno));
            }
        }
        for (auto& [relative, plan] : folders_) ::fsync(plan.fd.get());
    }

    void removeTemporaries() {
        for (FilePlan& file : files_)
            if (file.onDisk) ::unlinkat(rootFd(), file.temporary.c_str(), 0);
    }

    zip_t* za_;
    const fs::path& archive_;
    const CheckedArchive& checked_;
    fs::path rootPath_;
    mode_t umask_;
    std::map<fs::path, FolderPlan> folders_;
    std::vector<FilePlan> files_;
};

Descriptor openFolder(int at, const fs::path& name, const fs::path& shownAs) {
    Descriptor fd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        const int err = errno;
        struct stat st {};
        if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            refuseOnDisk(shownAs, "it is a symbolic link");
        refuseOnDisk(shownAs, err == ENOTDIR ? "it is not a folder" : systemText(err));
    }
    return fd;
}

}  // namespace

void removeStaleArchiveTemporaries(const fs::path& folder,
                                   const std::function<bool(const std::string& archiveName)>& isArchiveName) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
        if (archiveTemporary(it->path().filename().string(), isArchiveName) == Staleness::Stale)
            fs::remove(it->path(), ignored);
    }
}

void zipFolder(const fs::path& archive, const fs::path& folder, const fs::path& base, const ArchiveProgress& progress) {
    try {
        const fs::path root = normalised(folder);
        const fs::path rel = root.lexically_relative(normalised(base));
        if (rel.empty() || rel == "." || *rel.begin() == "..")
            throw ArchiveError("Folder " + inQuotes(folder) + " does not lie below " + inQuotes(base));
        if (!fs::is_directory(root)) throw ArchiveError("Folder " + inQuotes(folder) + " does not exist");
        if (!archive.has_filename()) throw ArchiveError("Archive path " + inQuotes(archive) + " names no file");

        const std::string archiveName = archive.filename().string();
        removeStaleArchiveTemporaries(archive.parent_path(),
                                      [&](const std::string& name) { return name == archiveName; });
        const std::vector<SourceItem> items = collectItems(root, rel.generic_string());

        // Written under a temporary name beside the archive and renamed over it only when complete, so that a
        // failed backup never costs the previous one.
        fs::path temp;
        ZipHandle za;
        for (int attempt = 0; attempt < 100 && !za; ++attempt) {
            temp = archive.parent_path() /
                   ("." + archiveName + std::string(kArchiveTempMarker) + "-" + processTag());
            int code = 0;
            za.reset(zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &code));
            if (!za && code != ZIP_ER_EXISTS)
                throw ArchiveError("Cannot create archive " + inQuotes(archive) + ": " + zipErrorText(code));
        }
        if (!za) throw ArchiveError("Cannot create archive " + inQuotes(archive) + ": no free temporary name");

        ProgressReport report(progress, items);
        for (const SourceItem& item : items) addItem(za.get(), item, report);

        report.start();
        if (zip_close(za.get()) != 0) {
            std::string text = zip_strerror(za.get());
            za.reset();
            std::error_code ignored;
            fs::remove(temp, ignored);
            report.rethrowFailure();
            throw ArchiveError("Cannot write archive " + inQuotes(archive) + ": " + text);
        }
        za.release();  // zip_close freed it

        // The last report comes before the archive replaces the old one, so that a report that fails still
        // leaves the old one in place.
        report.finish();
        std::error_code ec;
        if (!report.failed()) fs::rename(temp, archive, ec);
        if (ec || report.failed()) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            report.rethrowFailure();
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

void checkRestoreFits(const fs::path& archive, std::uint64_t declaredBytes, std::uint64_t freeBytes) {
    auto megabytes = [](std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; };
    if (declaredBytes > kMaxRestoredYearBytes)
        throw ArchiveError("Archive " + inQuotes(archive) + " would restore " + megabytes(declaredBytes) +
                           ", more than the " + megabytes(kMaxRestoredYearBytes) + " a year folder may hold");
    if (declaredBytes > freeBytes)
        throw ArchiveError("Archive " + inQuotes(archive) + " would restore " + megabytes(declaredBytes) + ", but only " +
                           megabytes(freeBytes) + " are free");
}

void unzipYear(const fs::path& archive, const fs::path& base, const fs::path& programFolder) {
    try {
        ZipHandle za = openForReading(archive);
        const CheckedArchive checked = checkArchive(za.get(), archive, base, programFolder);
        const fs::path program = checked.yearFolder.parent_path();

        struct stat st {};
        if (::lstat(checked.yearFolder.c_str(), &st) == 0) {
            Descriptor programFd(::open(program.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!programFd.valid()) refuseOnDisk(program, systemText(errno));
            Descriptor yearFd = openFolder(programFd.get(), checked.year, checked.yearFolder);
            Restore(za.get(), archive, checked, std::move(yearFd), checked.yearFolder).run();
            return;
        }
        if (errno != ENOENT) refuseOnDisk(checked.yearFolder, systemText(errno));

        // A year that is not there yet is built aside and appears complete or not at all.
        fs::create_directories(program);
        removeStaleStagedFolders(program);
        try {
            buildFolderInPlace(checked.yearFolder, [&](const fs::path& staging) {
                Descriptor stagingFd(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!stagingFd.valid()) refuseOnDisk(staging, systemText(errno));
                Restore(za.get(), archive, checked, std::move(stagingFd), staging).run();
            });
        } catch (const ArchiveError&) {
            throw;
        } catch (const std::runtime_error& e) {
            throw ArchiveError("Cannot restore archive " + inQuotes(archive) + ": " + e.what());
        }
    } catch (const fs::filesystem_error& e) {
        throw ArchiveError(std::string("Cannot restore archive ") + inQuotes(archive) + ": " + e.what());
    }
}

}  // namespace vt
