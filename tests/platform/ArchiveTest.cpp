/*
 * Runs the backup and restore functions of vt against real files in a temporary directory and
 * checks what is left on disk afterwards. A typical test writes a year folder with writeFile,
 * packs it with zipFolder or builds an archive by hand with makeZip, restores it, and compares a
 * snapshot taken before with one taken after. ArchiveTest holds the paths and the umask that the
 * tests share; RestoreSafety adds an existing year and a genuine backup of a different state of
 * it. Archives that libzip would not write are made by patching finished ones through ZipBytes,
 * which must be saved before they are read. Runs that die half-way are played by forked children
 * that are killed, so that no cleanup code of theirs runs.
 */
#include "Archive.h"
#include "StagedFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr time_t kFileTime = 1700000000;  // an even second: ZIP times have a resolution of two seconds

// Creates missing parent folders and replaces an existing file. The ASSERT macros return from this
// helper alone, so a failure is recorded while the calling test runs on.
void writeFile(const fs::path& p, const std::string& bytes, mode_t mode = 0644) {
    fs::create_directories(p.parent_path());
    {
        // The inner block closes the stream, and so flushes it, before the mode is set and before
        // a caller sets a time; a later flush would move the modification time again.
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << p;
    }
    // Set explicitly because the mode of a newly created file is cut down by the umask, and an
    // existing file would keep its old mode.
    ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}

using vt::test::readFile;

void setTime(const fs::path& p, time_t t) {
    // The first element is the access time, the second the modification time. With
    // AT_SYMLINK_NOFOLLOW a link gets the time itself and its target is left alone.
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

struct stat statOf(const fs::path& p) {
    struct stat st {};
    // lstat describes a link rather than its target, which is what lets snapshot tell links apart.
    // EXPECT is used because ASSERT cannot return from a function that has a result; on failure
    // the zeroed struct is returned.
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// Everything below `root`: relative path -> content (files) or "<dir>" / "<link>", with the mode.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> tree;
    // A missing root and an empty one both give an empty map, so tests that care about the
    // difference check for the folder separately.
    if (!fs::exists(root)) return tree;
    // The iterator lists a link to a folder but does not descend into it, so files outside the
    // root do not appear under such a link.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const struct stat st = statOf(e.path());
        std::string what = S_ISDIR(st.st_mode) ? "<dir>" : S_ISLNK(st.st_mode) ? "<link>" : readFile(e.path());
        // The mask keeps the setuid, setgid and sticky bits along with the permissions.
        // std::to_string prints decimal, so a file of mode 0644 holding "a" becomes "a mode 420".
        // Times and link targets are not recorded; tests check times on their own.
        tree[e.path().lexically_relative(root).generic_string()] =
            what + " mode " + std::to_string(st.st_mode & 07777);
    }
    return tree;
}

// Several blocks of incompressible bytes, so that an entry is read back in more than one piece.
std::string binaryBytes(std::size_t size) {
    std::string s(size, '\0');
    // The fixed seed gives the same bytes on each run, and a shorter request gets the start of a
    // longer one. Bits 16 to 23 are taken because the low bits of such a generator repeat after a
    // short period.
    unsigned x = 12345;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

struct RawEntry {
    std::string name;
    std::string data;
    // Without a value the external attributes stay as libzip sets them, which stands for an
    // archive whose writer gave no explicit Unix mode.
    std::optional<mode_t> unixMode;  // full st_mode, type bits included
};

// Builds an archive exactly as listed, with libzip directly, so that the restore can be fed what our own
// writer would never produce.
void makeZip(const fs::path& path, const std::vector<RawEntry>& entries) {
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr) << code;
    for (const RawEntry& e : entries) {
        zip_int64_t index;
        // A name ending in a slash goes through zip_dir_add only when no mode is asked for. With a
        // mode it is added like a file, data included, and the type bits in the mode say that it
        // is a folder.
        if (!e.name.empty() && e.name.back() == '/' && !e.unixMode) {
            index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_GUESS);
        } else {
            // The last argument 0 leaves the buffer with the caller. libzip reads it no earlier
            // than zip_close, so the entries must outlive that call.
            zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
            ASSERT_NE(src, nullptr);
            index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_GUESS);
        }
        ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(za);
        if (e.unixMode) {
            // ZIP keeps the Unix mode in the upper 16 bits of the external attributes: a link of
            // mode 0777 is 0120777, or 0xA1FF, and is stored as 0xA1FF0000.
            ASSERT_EQ(zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                       static_cast<zip_uint32_t>(*e.unixMode) << 16),
                      0);
        }
    }
    // The data is read, compressed and written here, so a problem with a source may show up no
    // earlier than this call.
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// Sets the process umask for the life of the object, so that the restored modes do not depend on the shell
// the tests run from.
class Umask {
public:
    // umask returns the mask it replaces, which is kept for the destructor. The mask belongs to
    // the whole process, so nested objects must end in reverse order, as local objects do; copying
    // is deleted because a copy would put the old mask back too early.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

// The order of the members counts. The mask is set before the temporary directory is made and put
// back after it is gone, and the paths are built from root, which must therefore come before them.
class ArchiveTest : public ::testing::Test {
protected:
    Umask umask{022};
    vt::test::TempDir root;
    fs::path program = root / "prog";
    fs::path year = program / "ABC2024";
    fs::path outside = root / "outside";

    // A year folder with a little of everything a real one holds.
    void makeSampleYear() {
        // The explicit length of 16 keeps the zero byte that ends the SQLite header; a string
        // built from the literal alone would stop before it. The random bytes make the file larger
        // than one read.
        writeFile(year / "VelkorTellixDataFile.db", std::string("SQLite format 3\0", 16) + binaryBytes(200 * 1024));
        writeFile(year / "Faktuur.INI", "[OPSTELLING]\r\nTIPE=2\r\n", 0640);
        writeFile(year / ".hidden", "hidden settings");
        writeFile(year / "ReadOnly.txt", "do not touch", 0444);
        writeFile(year / "Docs" / "Invoice 17.pdf", "%PDF-1.4 invoice", 0600);
        fs::create_directories(year / "Empty");
        // Needed because create_directories applies the umask: under 022 the folder would be 0755,
        // the same as a folder made without any stored mode, and the test could not tell whether
        // the mode came back.
        ASSERT_EQ(::chmod((year / "Empty").c_str(), 0750), 0);
        // Links are not followed: neither the link nor what it points at belongs in the archive.
        writeFile(outside / "secret.txt", "not part of the year");
        fs::create_symlink(outside / "secret.txt", year / "link.txt");
        fs::create_directory_symlink(outside, year / "linkdir");
        // Times are set last, since creating a file changes the modification time of its folder.
        // On the two links the time goes to the link itself.
        for (const auto& e : fs::recursive_directory_iterator(year)) setTime(e.path(), kFileTime);
        // An hour earlier than the rest, so that a folder time taken from a neighbouring entry
        // would be noticed.
        setTime(year / "Empty", kFileTime - 3600);
    }
};

// ---- Writing ------------------------------------------------------------------------------------------------

TEST_F(ArchiveTest, ZipFolderNamesEntriesRelativeToBaseAndKeepsAttributes) {
    makeSampleYear();
    const fs::path archive = root / "ABC2024_autobk_10.zip";
    vt::zipFolder(archive, year, root.path());

    const std::vector<std::string> names = vt::archiveEntries(archive);
    // Docs has no entry of its own because the file inside it already names it, while Empty would
    // be lost without one. The comparison through a set ignores the order of entries but also
    // hides duplicates, hence the separate count below.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"prog/ABC2024/.hidden", "prog/ABC2024/Docs/Invoice 17.pdf",
                                     "prog/ABC2024/Empty/", "prog/ABC2024/Faktuur.INI", "prog/ABC2024/ReadOnly.txt",
                                     "prog/ABC2024/VelkorTellixDataFile.db"}));
    EXPECT_EQ(names.size(), 6u) << "an entry is stored twice";

    int code = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(za, nullptr);
    for (zip_uint64_t i = 0; i < names.size(); ++i) {
        const std::string name = zip_get_name(za, i, 0);
        const fs::path source = root / name;
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        ASSERT_EQ(zip_file_get_external_attributes(za, i, 0, &opsys, &attributes), 0);
        EXPECT_EQ(opsys, ZIP_OPSYS_UNIX) << name;
        // The upper half must hold the full st_mode, file type included, and not just the
        // permission bits.
        EXPECT_EQ(attributes >> 16, statOf(source).st_mode) << name;
        EXPECT_EQ(st.mtime, statOf(source).st_mtime) << name;
        // A folder entry carries no data, so its compression method is not checked.
        if (name.back() != '/') {
            EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << name;
        }
    }
    // Closes the archive without writing; it was opened for reading only.
    zip_discard(za);
}

// With "/" as base the whole path from the root goes into the entry name, without its leading
// slash: /tmp/t/prog/ABC2024 would give names starting with tmp/t/prog/ABC2024/.
TEST_F(ArchiveTest, ZipFolderBelowTheDriveRootNamesEntriesByAbsolutePath) {
    writeFile(year / "VelkorTellixDataFile.db", "db");
    const fs::path archive = root / "a.zip";
    vt::zipFolder(archive, year, "/");
    EXPECT_EQ(vt::archiveEntries(archive),
              std::vector<std::string>{fs::absolute(year).relative_path().generic_string() + "/VelkorTellixDataFile.db"});
}

TEST_F(ArchiveTest, ZipFolderReplacesAnEarlierArchiveAndLeavesNoTemporary) {
    writeFile(year / "new.txt", "new");
    const fs::path archive = root / "out" / "ABC2024.ZIP";
    // The earlier file is plain text and no ZIP, so the new archive has to replace it rather than
    // extend it.
    writeFile(archive, "an earlier archive");
    vt::zipFolder(archive, year, root.path());

    EXPECT_EQ(vt::archiveEntries(archive), std::vector<std::string>{"prog/ABC2024/new.txt"});
    std::vector<std::string> inOut;
    // The iterator lists names that begin with a dot as well, so a forgotten hidden temporary file
    // would make the comparison fail.
    for (const auto& e : fs::directory_iterator(root / "out")) inOut.push_back(e.path().filename().string());
    EXPECT_EQ(inOut, std::vector<std::string>{"ABC2024.ZIP"});
}

TEST_F(ArchiveTest, FailedZipFolderKeepsTheEarlierArchiveAndLeavesNoTemporary) {
    writeFile(year / "VelkorTellixDataFile.db", "db");
    writeFile(root / "out" / "ABC2024.ZIP", "an earlier archive");
    // The folder is given a file so that it shows up in the snapshot with its content, and a
    // rename of the archive onto it cannot succeed.
    writeFile(root / "out" / "busy.zip" / "keep.txt", "a folder where the archive should go");

    struct Case {
        const char* what;
        fs::path archive, folder, base;
    };
    const std::vector<Case> cases = {
        {"folder outside base", root / "out" / "ABC2024.ZIP", year, root / "elsewhere"},
        {"folder is base", root / "out" / "ABC2024.ZIP", root.path(), root.path()},
        {"missing folder", root / "out" / "ABC2024.ZIP", program / "XYZ2024", root.path()},
        {"target in a missing folder", root / "missing" / "ABC2024.ZIP", year, root.path()},
        // Fails only at the very end, once the complete temporary archive is to be renamed.
        {"target is a folder", root / "out" / "busy.zip", year, root.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so a change made by one case is reported there and does not
        // carry over to the next. The snapshot covers all of root, so stray files beside the
        // target count too.
        const auto before = snapshot(root.path());
        EXPECT_THROW(vt::zipFolder(c.archive, c.folder, c.base), vt::ArchiveError);
        EXPECT_EQ(snapshot(root.path()), before);
    }
}

// ---- Restoring ----------------------------------------------------------------------------------------------

TEST_F(ArchiveTest, UnzipYearRestoresContentsModesAndTimesIntoAFreshProgramFolder) {
    makeSampleYear();
    const fs::path archive = root / "ABC2024.ZIP";
    vt::zipFolder(archive, year, root.path());

    // A second directory, so that nothing of the original year is there to make an incomplete
    // restore look complete.
    vt::test::TempDir other;
    const fs::path otherProgram = other / "prog";
    EXPECT_EQ(vt::archiveYearName(archive, other.path(), otherProgram), "ABC2024");
    vt::unzipYear(archive, other.path(), otherProgram);

    auto expected = snapshot(year);
    // The links were left out of the archive, so the restored year is the snapshot of the original
    // without them.
    expected.erase("link.txt");
    expected.erase("linkdir");
    // What is restored stays writable by its owner: a read-only file comes back as the owner's to change.
    expected["ReadOnly.txt"] = "do not touch mode " + std::to_string(0644);
    EXPECT_EQ(snapshot(otherProgram / "ABC2024"), expected);
    // Docs is not in this list: the archive has no entry for it and so no time to give back. Empty
    // has an entry and must regain its earlier time.
    for (const char* name : {"VelkorTellixDataFile.db", "ReadOnly.txt", "Docs/Invoice 17.pdf", "Empty"}) {
        EXPECT_EQ(statOf(otherProgram / "ABC2024" / name).st_mtime, statOf(year / name).st_mtime) << name;
    }
    // Seven paths are expected inside the year, and prog and prog/ABC2024 make nine. A leftover
    // anywhere else in the directory would raise the number.
    EXPECT_EQ(snapshot(other.path()).size(), expected.size() + 2) << "only prog/ and prog/ABC2024/ besides";
}

// A restore lays the archive over the year. Files it names are replaced even when read-only, files
// it does not name stay, and journals beside a restored database go, because SQLite could apply an
// old journal to the new content.
TEST_F(ArchiveTest, UnzipYearReplacesFilesKeepsOthersAndRemovesStaleJournals) {
    writeFile(year / "VelkorTellixDataFile.db", "the backed-up database");
    writeFile(year / "Faktuur.INI", "backed-up settings");
    const fs::path archive = root / "ABC2024.ZIP";
    vt::zipFolder(archive, year, root.path());

    // The year as it stands when it is restored: changed since, read-only in places, with SQLite leftovers.
    writeFile(year / "VelkorTellixDataFile.db", "a newer database", 0444);
    writeFile(year / "Faktuur.INI", "newer settings", 0444);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        writeFile(year / (std::string("VelkorTellixDataFile.db") + suffix), "stale");
    writeFile(year / "Added.txt", "added since the backup");
    // Has the suffix of a journal, but the archive holds no Notes.txt, so removing by suffix alone
    // would wrongly delete it.
    writeFile(year / "Notes.txt-journal", "belongs to no database");

    vt::unzipYear(archive, root.path(), program);

    std::map<std::string, std::string> contents;
    for (const auto& e : fs::directory_iterator(year)) contents[e.path().filename().string()] = readFile(e.path());
    EXPECT_EQ(contents, (std::map<std::string, std::string>{{"Added.txt", "added since the backup"},
                                                            {"Faktuur.INI", "backed-up settings"},
                                                            {"Notes.txt-journal", "belongs to no database"},
                                                            {"VelkorTellixDataFile.db", "the backed-up database"}}));
    // The mode comes from the archive, where the file was 0644, and not from the read-only file
    // that was replaced.
    EXPECT_EQ(statOf(year / "Faktuur.INI").st_mode & 0777, 0644u);
}

TEST_F(ArchiveTest, UnzipYearRestoresArchivesOfOtherShapes) {
    struct Case {
        const char* what;
        std::vector<RawEntry> entries;
        // The year folder must be listed first, since the test takes the expected year name from
        // the first element.
        std::vector<std::string> created;  // below the program folder
    };
    const std::vector<Case> cases = {
        {"the year folder's own entry", {{"prog/ABC2024/", "", {}}, {"prog/ABC2024/a.txt", "a", {}}},
         {"ABC2024", "ABC2024/a.txt"}},
        {"only an empty year folder", {{"prog/EMPTY2024/", "", {}}}, {"EMPTY2024"}},
        {"no Unix mode", {{"prog/DOS2024/Data/b.txt", "b", {}}}, {"DOS2024", "DOS2024/Data", "DOS2024/Data/b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each case, with the archive kept outside it, so that the names
        // found there are exactly what this restore created.
        vt::test::TempDir target;
        const fs::path archive = root / "shape.zip";
        makeZip(archive, c.entries);
        // The first component of the first path is the year: "ABC2024" gives itself, and so would
        // "ABC2024/a.txt".
        const std::string yearName = fs::path(c.created.front()).begin()->string();
        EXPECT_EQ(vt::archiveYearName(archive, target.path(), target / "prog"), yearName);
        vt::unzipYear(archive, target.path(), target / "prog");
        std::set<std::string> created;
        for (const auto& [name, what] : snapshot(target / "prog")) created.insert(name);
        EXPECT_EQ(created, std::set<std::string>(c.created.begin(), c.created.end()));
    }
}

// An empty year has no file whose path could carry its name, so the folder's own entry is the one
// thing that keeps it in the archive.
TEST_F(ArchiveTest, ZipFolderOfAnEmptyYearRestoresTheFolder) {
    fs::create_directories(year);
    const fs::path archive = root / "ABC2024.ZIP";
    vt::zipFolder(archive, year, root.path());
    EXPECT_EQ(vt::archiveEntries(archive), std::vector<std::string>{"prog/ABC2024/"});

    vt::test::TempDir other;
    vt::unzipYear(archive, other.path(), other / "prog");
    EXPECT_TRUE(fs::is_directory(other / "prog" / "ABC2024"));
}

TEST_F(ArchiveTest, UnzipYearRefusesHostileArchivesAndWritesNothing) {
    vt::test::TempDir target;
    const fs::path targetProgram = target / "prog";
    writeFile(targetProgram / "ABC2024" / "VelkorTellixDataFile.db", "the database as it is");
    // The name contains that of the temporary directory because the file would land in the shared
    // parent folder, where a fixed name could clash with another run.
    const std::string escapeName = target.path().filename().string() + "-escaped";
    const fs::path escaped = target.path().parent_path() / escapeName;

    struct Case {
        const char* what;
        // Added behind a harmless entry, so the archive is at fault through this one entry alone.
        RawEntry hostile;
        const char* reason;  // part of the message
    };
    // Must outlive the list of cases, which keeps bare pointers into this string.
    const std::string outsideYear = "lies outside the year folder";
    // The absolute name points into the year folder itself, so it has to be refused for its form
    // and not for where it leads. The same holds for the path that climbs out of the year and back
    // into it.
    const std::vector<Case> cases = {
        {"absolute name", {"/" + (targetProgram / "ABC2024" / "abs.txt").relative_path().generic_string(), "x", {}},
         "is an absolute path"},
        {"parent of the base", {"../" + escapeName, "x", {}}, "'..'"},
        {"climbing out of the year", {"prog/ABC2024/../../x.txt", "x", {}}, "'..'"},
        {"climbing back into the year", {"prog/ABC2024/../ABC2024/x.txt", "x", {}}, "'..'"},
        {"a second year", {"prog/XYZ2024/x.txt", "x", {}}, "lies in the year folder 'XYZ2024', not in 'ABC2024'"},
        {"the program folder itself", {"prog/", "", {}}, outsideYear.c_str()},
        {"a file beside the years", {"prog/loose.txt", "x", {}}, outsideYear.c_str()},
        {"a file in place of the year folder", {"prog/ABC2024", "x", {}}, outsideYear.c_str()},
        {"a folder sharing the program folder's prefix", {"prog2/ABC2024/x.txt", "x", {}}, outsideYear.c_str()},
        {"a symbolic link", {"prog/ABC2024/link", (target / "prog").string(), S_IFLNK | 0777}, "symbolic link"},
        {"backslashes", {"prog\\ABC2024\\x.txt", "x", {}}, "backslash"},
        {"an empty component", {"prog/ABC2024//x.txt", "x", {}}, "empty path component"},
        {"a dot component", {"prog/./ABC2024/x.txt", "x", {}}, "'.'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A harmless entry comes first, so that writing before every entry is checked would show.
        const fs::path archive = root / "hostile.zip";
        makeZip(archive, {{"prog/ABC2024/VelkorTellixDataFile.db", "replaced", {}}, c.hostile});
        const auto before = snapshot(target.path());

        try {
            vt::unzipYear(archive, target.path(), targetProgram);
            ADD_FAILURE() << "restored";
        } catch (const vt::ArchiveError& e) {
            const std::string message = e.what();
            // The message must quote the name as it stands in the archive, so that the user can
            // tell which entry was refused.
            EXPECT_NE(message.find("'" + c.hostile.name + "'"), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        // The year name must be refused on the same grounds, or a caller could show or act on a
        // name from an archive that cannot be restored.
        EXPECT_THROW(vt::archiveYearName(archive, target.path(), targetProgram), vt::ArchiveError);
        EXPECT_EQ(snapshot(target.path()), before);
        // This path lies outside target, where the snapshot does not look. symlink_status does not
        // follow links, so even a dangling link would count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(escaped)));
    }
}

// Each reader meets a missing file and a file that is no ZIP. Both must end in an ArchiveError
// naming the full path, and a failed restore must not have created the program folder.
TEST_F(ArchiveTest, UnreadableArchivesAreReportedByEveryReader) {
    writeFile(root / "text.zip", "this is no ZIP archive at all");
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> readers = {
        {"archiveEntries", [](const fs::path& a) { vt::archiveEntries(a); }},
        {"archiveYearName", [&](const fs::path& a) { vt::archiveYearName(a, root.path(), program); }},
        {"unzipYear", [&](const fs::path& a) { vt::unzipYear(a, root.path(), program); }},
    };
    for (const fs::path& archive : {root / "missing.zip", root / "text.zip"}) {
        for (const auto& [name, read] : readers) {
            SCOPED_TRACE(std::string(name) + " " + archive.filename().string());
            try {
                read(archive);
                ADD_FAILURE() << "no error";
            } catch (const vt::ArchiveError& e) {
                EXPECT_NE(std::string(e.what()).find(archive.string()), std::string::npos) << e.what();
            }
        }
    }
    EXPECT_FALSE(fs::exists(program));
}

}  // namespace

namespace {

// ---- Damaged and hostile archives ---------------------------------------------------------------------------

std::uint32_t get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}
std::uint16_t get16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
// Writes in place, lowest byte first, so the string keeps its length and the offsets stored in the
// archive stay right.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An archive's bytes, with the two headers of one entry found, to be changed as a damaged disk or a hostile
// sender would. Offsets as the ZIP format lays them out.
class ZipBytes {
public:
    // Takes the whole archive into memory. The changes below touch this copy, and the file on disk
    // stays as it was until save is called.
    explicit ZipBytes(const fs::path& path) : path_(path), bytes_(readFile(path)) {}

    struct Headers {
        std::size_t central;  // the entry's record in the central directory
        std::size_t local;    // its local header
    };

    // Walks the central directory and gives the first entry with this name. It starts from the end
    // record, found by searching backwards, which holds the directory's offset at 16 and the
    // number of entries at 10.
    Headers find(const std::string& name) const {
        std::size_t eocd = bytes_.rfind(std::string("PK\x05\x06", 4));
        EXPECT_NE(eocd, std::string::npos);
        std::size_t at = get32(bytes_, eocd + 16);
        for (std::uint16_t n = get16(bytes_, eocd + 10); n > 0; --n) {
            EXPECT_EQ(get32(bytes_, at), 0x02014b50u);
            const std::uint16_t nameLength = get16(bytes_, at + 28);
            // The name follows the 46 fixed bytes of the record. Offset 42 holds the position of
            // the entry's local header.
            if (bytes_.compare(at + 46, nameLength, name) == 0 && nameLength == name.size())
                return {at, get32(bytes_, at + 42)};
            // The record ends with the name, an extra field and a comment, each of variable
            // length. A name of 36 bytes with neither of the others puts the next record 46 + 36 =
            // 82 bytes further on.
            at += 46 + nameLength + get16(bytes_, at + 30) + get16(bytes_, at + 32);
        }
        ADD_FAILURE() << "no entry " << name;
        return {0, 0};
    }

    // Changes the uncompressed size in both headers, so that they still agree with each other and
    // it is the data that contradicts them. The compressed size and the data stay as they are.
    void setDeclaredSize(const std::string& name, std::uint32_t size) {
        const Headers h = find(name);
        put32(bytes_, h.central + 24, size);
        put32(bytes_, h.local + 22, size);
    }
    // A new name of the same length, written over the old one in both headers.
    void rename(const std::string& name, const std::string& to) {
        // A different length would shift all that follows and make the stored offsets wrong.
        ASSERT_EQ(name.size(), to.size());
        const Headers h = find(name);
        bytes_.replace(h.central + 46, to.size(), to);
        bytes_.replace(h.local + 30, to.size(), to);
    }
    // Both headers get the same value, so a mismatch can be found only by computing the checksum
    // of the inflated data.
    void setCrc(const std::string& name, std::uint32_t crc) {
        const Headers h = find(name);
        put32(bytes_, h.central + 16, crc);
        put32(bytes_, h.local + 14, crc);
    }
    std::uint32_t crc(const std::string& name) const { return get32(bytes_, find(name).central + 16); }
    // Overwrites the middle of the entry's compressed data, or its first bytes (where the first block says
    // how it is coded).
    void damageData(const std::string& name, bool atStart = false) {
        const Headers h = find(name);
        // The data begins after the 30 fixed bytes of the local header, its name and its extra
        // field. The lengths are read from the local header because its extra field may differ in
        // length from the one in the central directory.
        const std::size_t start = h.local + 30 + get16(bytes_, h.local + 26) + get16(bytes_, h.local + 28);
        const std::uint32_t size = get32(bytes_, h.central + 20);
        // Keeps both kinds of damage within this entry's data: the 16 bytes at the start and the
        // middle third.
        ASSERT_GT(size, 64u);
        if (atStart) {
            // With all bits set, the first three read as a final block of type 3, which deflate
            // reserves, so zlib refuses the data at once.
            for (std::size_t i = 0; i < 16; ++i) bytes_[start + i] = static_cast<char>(0xFF);
            return;
        }
        // For a size of 300 this covers bytes 100 to 199. The value varies with the position, so
        // the damage is not one long run of equal bytes.
        for (std::size_t i = size / 3; i < 2 * size / 3; ++i) bytes_[start + i] = static_cast<char>(0xA5 ^ i);
    }
    void save() const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << bytes_;
    }

private:
    fs::path path_;
    std::string bytes_;
};

// Text that deflates well, so that an entry's data is real deflate blocks rather than stored bytes.
std::string ledgerText(std::size_t size) {
    static const char* words[] = {"Debiet ", "Krediet ", "801/000 ", "Sales ", "2024-03-01 ", "VAT 15% ", "\n"};
    std::string s;
    unsigned x = 777;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        // Picks one of the seven words from the upper bits of a generator with a fixed seed, so
        // the text is the same on each run.
        s += words[(x >> 16) % 7];
    }
    // The last word may overshoot the size; the cut makes the length exact, which the size and
    // progress checks rely on.
    s.resize(size);
    return s;
}

// The names of the files a restore may have left in `folder` under its own temporary naming.
std::vector<std::string> restoreTemporaries(const fs::path& folder) {
    std::vector<std::string> found;
    if (!fs::exists(folder)) return found;
    // Searches subfolders too, as an entry may be restored several levels down. Calling rfind with
    // position 0 tests whether the name starts with the prefix.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string().rfind(".vt-restore-", 0) == 0) found.push_back(e.path().string());
    return found;
}

// Takes direct entries of any kind, names with a leading dot included, and does not descend. A
// missing folder throws.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// The id of a process that has ended (a child that exited at once).
pid_t deadProcess() {
    // The child leaves through _exit, so it runs none of the parent's exit handlers or
    // destructors. The parent must wait for it, because an ended child that has not been collected
    // still counts as an existing process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The existing year and the backup differ in settings, database and invoice number, so a test can
// tell which state each file came from, and a mixture of the two would show.
class RestoreSafety : public ArchiveTest {
protected:
    // The year as it stands before the restore: a settings file on the invoice basis, its database, documents.
    const std::string kOwnSettings = "[OPSTELLING]\r\nTIPE=2\r\n";
    void makeExistingYear() {
        writeFile(year / "FAKTUUR.INI", kOwnSettings);
        writeFile(year / "VelkorTellixDataFile.db", "the database as it is");
        writeFile(year / "PDFInvoices" / "7.pdf", "%PDF invoice 7");
    }
    // A genuine backup of another state of the same year: payment basis, another database.
    fs::path makeGenuineBackup() {
        vt::test::TempDir source;
        // Same folder names as under root, in another directory, so the entries match the existing
        // year without its files being touched while the backup is made.
        const fs::path sourceYear = source / "prog" / "ABC2024";
        writeFile(sourceYear / "FAKTUUR.INI", "[OPSTELLING]\r\nTIPE=1\r\n");
        writeFile(sourceYear / "VelkorTellixDataFile.db", std::string("SQLite format 3\0", 16) + ledgerText(300 * 1024));
        writeFile(sourceYear / "PDFInvoices" / "8.pdf", "%PDF invoice 8");
        const fs::path archive = root / "ABC2024.ZIP";
        vt::zipFolder(archive, sourceYear, source.path());
        return archive;
    }
    // The entry name zipFolder gives the database of the genuine backup. It must match exactly,
    // since ZipBytes looks entries up by it.
    const std::string kDb = "prog/ABC2024/VelkorTellixDataFile.db";
};

TEST_F(RestoreSafety, ARefusedRestoreLeavesTheYearAsItWas) {
    struct Case {
        const char* what;
        // A function rather than a path, because the loop empties root before each case and an
        // archive built earlier would be gone.
        std::function<fs::path()> archive;
        std::function<void()> disk;  // what the year holds besides, before the restore
        std::string reason;          // part of the message
    };
    // Returns a function that builds the archive when the case runs. The entries are captured by
    // value, as the parameter no longer exists by then.
    auto raw = [this](std::vector<RawEntry> entries) {
        return [this, entries] {
            const fs::path archive = root / "raw.zip";
            makeZip(archive, entries);
            return archive;
        };
    };
    // As raw, but with the finished archive patched and saved, for contents that libzip would not
    // write itself.
    auto rawPatched = [this](std::vector<RawEntry> entries, std::function<void(ZipBytes&)> patch) {
        return [this, entries, patch] {
            const fs::path archive = root / "raw.zip";
            makeZip(archive, entries);
            ZipBytes bytes(archive);
            patch(bytes);
            bytes.save();
            return archive;
        };
    };
    auto patched = [this](std::function<void(ZipBytes&)> patch) {
        return [this, patch] {
            const fs::path archive = makeGenuineBackup();
            ZipBytes bytes(archive);
            patch(bytes);
            bytes.save();
            return archive;
        };
    };
    // Placed before the faulty entry. It says TIPE=1 where the existing year says TIPE=2, so
    // settings written before the fault is found would show.
    const RawEntry goodSettings{"prog/ABC2024/FAKTUUR.INI", "[OPSTELLING]\r\nTIPE=1\r\n", {}};
    // Eight megabytes that deflate to very little, declared below as 1000 bytes: the excess shows
    // only while inflating.
    const std::string zeros(8 << 20, '\0');
    // The database in the backup has 16 + 307200 = 307216 bytes; declaring 301 * 1024 + 16 =
    // 308240 leaves it 1024 short. libzip does not add a name twice, so the duplicate is added
    // with a final X and renamed. 0xF0000000 bytes are 3840 MB, far over the limit of 1024 MB.
    const std::vector<Case> cases = {
        {"damaged deflate data in the database after good settings",
         patched([&](ZipBytes& b) { b.damageData(kDb); }), {}, "'" + kDb + "'"},
        {"deflate data of the database that zlib refuses, after good settings",
         patched([&](ZipBytes& b) { b.damageData(kDb, true); }), {}, "data error"},
        {"a wrong CRC", patched([&](ZipBytes& b) { b.setCrc(kDb, b.crc(kDb) ^ 1); }), {}, "'" + kDb + "'"},
        {"an entry that inflates past its declared size",
         rawPatched({goodSettings, {kDb, zeros, {}}}, [&](ZipBytes& b) { b.setDeclaredSize(kDb, 1000); }), {},
         "more data than its declared size"},
        {"an entry shorter than its declared size",
         patched([&](ZipBytes& b) { b.setDeclaredSize(kDb, 301 * 1024 + 16); }), {}, "less data than its declared size"},
        {"a file where a folder should be",
         raw({goodSettings, {"prog/ABC2024/sub", "x", {}}, {"prog/ABC2024/sub/x.txt", "x", {}}}), {},
         "'prog/ABC2024/sub' is a file, but the entry 'prog/ABC2024/sub/x.txt' lies inside it"},
        {"a folder entry over a file entry",
         raw({goodSettings, {"prog/ABC2024/sub", "x", {}}, {"prog/ABC2024/sub/", "", {}}}), {}, "is a file, but"},
        {"one file twice",
         rawPatched({goodSettings, {kDb, "one", {}}, {kDb.substr(0, kDb.size() - 1) + "X", "two", {}}},
                    [&](ZipBytes& b) { b.rename(kDb.substr(0, kDb.size() - 1) + "X", kDb); }),
         {}, "appears twice"},
        {"declared sizes beyond a year folder",
         patched([&](ZipBytes& b) { b.setDeclaredSize(kDb, 0xF0000000u); }), {}, "a year folder may hold"},
        {"a file on disk where the archive needs a folder", raw({goodSettings, {"prog/ABC2024/sub/x.txt", "x", {}}}),
         [&] { writeFile(year / "sub", "a file of the year"); }, "it is a file, but the archive needs a folder"},
        {"a folder on disk where the archive has a file", raw({goodSettings, {"prog/ABC2024/Notes", "x", {}}}),
         [&] { fs::create_directories(year / "Notes" / "inside"); }, "it is a folder, but the archive has a file"},
        {"a journal on disk that is a folder", raw({goodSettings, {kDb, "db", {}}}),
         [&] { fs::create_directories(year / "VelkorTellixDataFile.db-wal"); }, "a stale journal there must go"},
        {"a symbolic link on disk to a folder outside", raw({goodSettings, {"prog/ABC2024/Docs/1.pdf", "%PDF", {}}}),
         [&] { fs::create_directory_symlink(outside, year / "Docs"); }, "it is a symbolic link"},
        {"a symbolic link on disk two levels down",
         raw({goodSettings, {"prog/ABC2024/PDFInvoices/2024/1.pdf", "%PDF", {}}}),
         [&] { fs::create_directory_symlink(outside, year / "PDFInvoices" / "2024"); }, "it is a symbolic link"},
        {"a symbolic link on disk in place of a file", raw({goodSettings, {"prog/ABC2024/Notes.txt", "x", {}}}),
         [&] { fs::create_symlink(outside / "notes.txt", year / "Notes.txt"); }, "it is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty root, so neither the archive nor the obstacles of the
        // previous one remain.
        fs::remove_all(root.path());
        fs::create_directories(root.path());
        makeExistingYear();
        // Also creates the outside folder, which the links made by some cases point at.
        writeFile(outside / "notes.txt", "outside the program folder");
        if (c.disk) c.disk();
        const fs::path archive = c.archive();
        // Taken after the obstacle and the archive are in place, since both lie below root and
        // would otherwise count as changes.
        const auto before = snapshot(root.path());

        try {
            vt::unzipYear(archive, root.path(), program);
            ADD_FAILURE() << "restored";
        } catch (const vt::ArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        EXPECT_EQ(snapshot(root.path()), before);
        EXPECT_EQ(readFile(year / "FAKTUUR.INI"), kOwnSettings);
        EXPECT_EQ(restoreTemporaries(root.path()), std::vector<std::string>{});
    }
}

// The obstacle is the year folder itself and not something inside it. Writing through the link
// would put files into outside, which must stay empty.
TEST_F(RestoreSafety, AYearFolderThatIsASymbolicLinkIsNotRestoredThrough) {
    fs::create_directories(program);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, year);
    makeZip(root / "a.zip", {{"prog/ABC2024/VelkorTellixDataFile.db", "db", {}}});
    try {
        vt::unzipYear(root / "a.zip", root.path(), program);
        ADD_FAILURE() << "restored";
    } catch (const vt::ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(RestoreSafety, ARefusedRestoreOfANewYearLeavesNoFolder) {
    fs::create_directories(program);
    const fs::path archive = makeGenuineBackup();
    ZipBytes bytes(archive);
    bytes.damageData(kDb);
    bytes.save();
    EXPECT_THROW(vt::unzipYear(archive, root.path(), program), vt::ArchiveError);
    // Neither the year nor a folder built aside for it may remain, so the program folder has to be
    // as empty as before.
    EXPECT_TRUE(fs::is_empty(program));
}

TEST_F(RestoreSafety, ARestoreOfANewYearClearsWhatAKilledOneLeftAside) {
    fs::create_directories(program);
    // A restore of a new year killed half-way, as a power cut would: its folder is still being built aside.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child kills itself inside the callback, with the folder begun and not yet in its
        // final place. The _exit below is reached only if that did not happen, and then the parent
        // sees a normal exit and fails the test.
        vt::buildFolderInPlace(year, [](const fs::path& staging) {
            writeFile(staging / "VelkorTellixDataFile.db", "half a database");
            ::kill(::getpid(), SIGKILL);
        });
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(namesIn(program).size(), 1u) << "the killed restore left its folder aside";
    // A folder whose hidden name also starts with that of the year. Cleaning up by this prefix
    // alone would delete it.
    writeFile(program / ".ABC2024.notes" / "x.txt", "not ours");
    makeZip(root / "a.zip", {{"prog/ABC2024/VelkorTellixDataFile.db", "db", {}}});
    vt::unzipYear(root / "a.zip", root.path(), program);
    EXPECT_EQ(namesIn(program), (std::set<std::string>{".ABC2024.notes", "ABC2024"}));
    EXPECT_EQ(readFile(year / "VelkorTellixDataFile.db"), "db");
}

TEST_F(RestoreSafety, AGoodRestoreReplacesEveryFileAndLeavesNoTemporary) {
    makeExistingYear();
    const fs::path archive = makeGenuineBackup();
    vt::unzipYear(archive, root.path(), program);
    EXPECT_EQ(readFile(year / "FAKTUUR.INI"), "[OPSTELLING]\r\nTIPE=1\r\n");
    EXPECT_EQ(readFile(year / "PDFInvoices" / "8.pdf"), "%PDF invoice 8");
    // Invoice 7 is in the year but not in the backup, and a restore does not delete what the
    // archive does not name.
    EXPECT_EQ(readFile(year / "PDFInvoices" / "7.pdf"), "%PDF invoice 7");
    EXPECT_EQ(readFile(year / "VelkorTellixDataFile.db").size(), 16u + 300 * 1024);
    EXPECT_EQ(restoreTemporaries(root.path()), std::vector<std::string>{});
}

// Needs no fixture: the check works on the two numbers, and the archive name serves the message,
// so no such file is created.
TEST(RestoreSize, ARestoreMustFitTheLimitAndTheFreeSpace) {
    struct Case {
        std::uint64_t declared, free;
        const char* refusal;  // nullptr: allowed
    };
    const std::uint64_t limit = vt::kMaxRestoredYearBytes;
    // Both bounds are inclusive: 100 bytes fit into 100, and exactly the limit is allowed. With
    // 100 bytes free the message says 1 MB and not 0, so sizes in it are not rounded down. The
    // largest 64-bit number must be refused as well and not wrap round to a small one.
    const Case cases[] = {
        {0, 0, nullptr},
        {100, 100, nullptr},
        {101, 100, "only 1 MB are free"},
        {limit, UINT64_MAX, nullptr},
        {limit + 1, UINT64_MAX, "more than the 1024 MB a year folder may hold"},
        {UINT64_MAX, UINT64_MAX, "a year folder may hold"},
        {3 << 20, 2 << 20, "would restore 3 MB, but only 2 MB are free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.declared) + " of " + std::to_string(c.free));
        if (!c.refusal) {
            EXPECT_NO_THROW(vt::checkRestoreFits("a.zip", c.declared, c.free));
            continue;
        }
        try {
            vt::checkRestoreFits("a.zip", c.declared, c.free);
            ADD_FAILURE() << "allowed";
        } catch (const vt::ArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("'a.zip'"), std::string::npos) << e.what();
        }
    }
}

TEST_F(RestoreSafety, AnArchiveDeclaringMoreThanAYearIsRefusedBeforeItsNameIsTrusted) {
    makeZip(root / "big.zip", {{"prog/ABC2024/a.db", "a", {}}, {"prog/ABC2024/b.db", "b", {}}});
    ZipBytes bytes(root / "big.zip");
    // Two entries, each below the limit on its own.
    bytes.setDeclaredSize("prog/ABC2024/a.db", 0x30000000u);
    bytes.setDeclaredSize("prog/ABC2024/b.db", 0x30000000u);
    bytes.save();
    EXPECT_THROW(vt::archiveYearName(root / "big.zip", root.path(), program), vt::ArchiveError);
    EXPECT_THROW(vt::unzipYear(root / "big.zip", root.path(), program), vt::ArchiveError);
    EXPECT_FALSE(fs::exists(program));
}

TEST_F(RestoreSafety, RestoredModesAreTheOwnersAndNeverMoreThanTheUmaskAllows) {
    // Stricter than the 022 of the fixture, which comes back when this object ends.
    const Umask strict(027);
    struct Case {
        const char* name;
        std::optional<mode_t> archived;  // type bits included
        mode_t restored;
    };
    // The expected modes follow one pattern. Files lose execute, setuid and setgid bits, folders
    // lose the sticky bit, the owner gains read and write (and search on folders), and the umask
    // is taken off. So 0777 on a file becomes 0666 and then 0640, 0444 becomes 0644 and then 0640,
    // and 0555 on a folder becomes 0755 and then 0750.
    const std::vector<Case> cases = {
        {"ABC2024/", S_IFDIR | 0000, 0700},
        {"ABC2024/world.ini", S_IFREG | 0777, 0640},
        {"ABC2024/setuid", S_IFREG | 04755, 0640},
        {"ABC2024/setgid", S_IFREG | 02666, 0640},
        {"ABC2024/nothing.txt", S_IFREG | 0000, 0600},
        {"ABC2024/readonly.txt", S_IFREG | 0444, 0640},
        {"ABC2024/private.txt", S_IFREG | 0600, 0600},
        {"ABC2024/dos.txt", std::nullopt, 0640},
        {"ABC2024/closed/", S_IFDIR | 0000, 0700},
        {"ABC2024/sticky/", S_IFDIR | 01777, 0750},
        {"ABC2024/readonly/", S_IFDIR | 0555, 0750},
        {"ABC2024/implied", std::nullopt, 0750},  // a folder the archive names only as a parent
        {"ABC2024/implied/in.txt", S_IFREG | 0644, 0640},
    };
    std::vector<RawEntry> entries;
    for (const Case& c : cases) {
        // Left out of the archive on purpose: the restore has to create this folder because in.txt
        // lies inside it.
        if (std::string(c.name) == "ABC2024/implied") continue;
        entries.push_back({"prog/" + std::string(c.name), "x", c.archived});
    }
    makeZip(root / "modes.zip", entries);

    // Into a year that does not exist yet, and over one that does.
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over an existing year" : "a new year");
        if (existing) {
            // Starts with 0600 where 0640 is expected, so keeping the mode of the replaced file
            // would fail. Creating the parent here gives the year 0750 under this umask, and the
            // restore must bring it to 0700.
            writeFile(year / "world.ini", "old", 0600);
            fs::create_directories(year / "readonly");
        }
        vt::unzipYear(root / "modes.zip", root.path(), program);
        for (const Case& c : cases) {
            std::string name = c.name;
            if (name.back() == '/') name.pop_back();
            EXPECT_EQ(statOf(program / name).st_mode & 07777, c.restored) << name;
        }
        // The next round must start without the year, apart from what it creates itself.
        fs::remove_all(year);
    }
}

// ---- Temporary files left by killed runs --------------------------------------------------------------------

// Runs zipFolder in a child process that is killed half-way through writing, as a power cut would.
void zipAndDieHalfWay(const fs::path& archive, const fs::path& folder, const fs::path& base) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            // The first report has a count of zero, so waiting for more than zero lets some data
            // be taken in first. SIGKILL cannot be caught and runs no destructors, so the
            // temporary file is left behind.
            vt::zipFolder(archive, folder, base, [](std::uint64_t done, std::uint64_t) {
                if (done > 0) ::kill(::getpid(), SIGKILL);
            });
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that finished or threw ends with status 3 instead, and the test would then have no
    // leftovers to look for.
    ASSERT_TRUE(WIFSIGNALED(status));
}

// Leftovers are removed only if the name fits the pattern for this very archive and no living
// process owns it. The test surrounds the real leftover with names that fit and names that miss by
// one detail.
TEST_F(ArchiveTest, TheNextBackupRemovesWhatAKilledOneLeftAndNothingElse) {
    writeFile(year / "VelkorTellixDataFile.db", ledgerText(4 << 20));
    const fs::path out = root / "out";
    fs::create_directories(out);
    const fs::path archive = out / "ABC2024.ZIP";
    zipAndDieHalfWay(archive, year, root.path());
    const std::set<std::string> leftByTheKill = namesIn(out);
    ASSERT_EQ(leftByTheKill.size(), 1u) << "the killed backup left its temporary file";
    ASSERT_EQ(leftByTheKill.begin()->rfind(".ABC2024.ZIP.tmp", 0), 0u) << *leftByTheKill.begin();

    const std::string dead = std::to_string(deadProcess());
    // The id of the test itself, which is certainly running, so files carrying it must be taken
    // for work in progress.
    const std::string running = std::to_string(::getpid());
    // Three forms are recognised: digits alone, digits with a dot and six characters, and a
    // process id with eight hexadecimal digits. The last counts as stale only when that process
    // has ended.
    const std::vector<std::string> stale = {".ABC2024.ZIP.tmp1234567890", ".ABC2024.ZIP.tmp1234567890.a1B2c3",
                                            ".ABC2024.ZIP.tmp-" + dead + "-0badf00d"};
    const std::vector<std::string> kept = {
        ".ABC2024.ZIP.tmp-" + running + "-0badf00d",  // a backup still being written
        ".ABC2024_1.ZIP.tmp1234567890",                // another archive's
        ".ABC2024.ZIP.tmp-" + dead + "-0badf00",       // not quite our naming
        ".ABC2024.ZIP.tmp12a",
        ".ABC2024.ZIP.tmp12.a1B2c",
        ".ABC2024.ZIP.tmp-" + running + "-0badf00d.a1B2c3",
        "ABC2024.ZIP.tmp123",
        ".ABC2024.ZIP.tmp",
        "notes.txt",
    };
    for (const auto& name : stale) writeFile(out / name, "left");
    for (const auto& name : kept) writeFile(out / name, "someone's");
    // A folder with a fitting name of a dead process. It must stay, as only files are cleaned up.
    fs::create_directories(out / (".ABC2024.ZIP.tmp-" + dead + "-00000000"));

    // In the year: a restore's temporary files, of a killed restore and of a running one, and a look-alike.
    const std::string staleRestore = ".vt-restore-" + dead + "-0badf00d-0";
    const std::string runningRestore = ".vt-restore-" + running + "-0badf00d-1";
    writeFile(year / staleRestore, "half a database");
    writeFile(year / runningRestore, "a database being restored");
    writeFile(year / ".vt-restore-notes", "the user's own");

    vt::zipFolder(archive, year, root.path());

    // The name left by the killed backup is absent here, as are the stale ones, so the comparison
    // also proves that they were removed.
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert("ABC2024.ZIP");
    expected.insert(".ABC2024.ZIP.tmp-" + dead + "-00000000");
    EXPECT_EQ(namesIn(out), expected);
    // The running restore's file stays on disk but is kept out of the archive below, while the
    // user's look-alike is both kept and archived.
    EXPECT_EQ(namesIn(year), (std::set<std::string>{"VelkorTellixDataFile.db", runningRestore, ".vt-restore-notes"}));
    const auto entries = vt::archiveEntries(archive);
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()),
              (std::set<std::string>{"prog/ABC2024/.vt-restore-notes", "prog/ABC2024/VelkorTellixDataFile.db"}));
}

TEST_F(ArchiveTest, TheNextBackupRemovesWhatAKilledRestoreLeftInTheYear) {
    writeFile(year / "VelkorTellixDataFile.db", "the database as it is");
    // The small entries come first and are soon written; the big one keeps the restore busy for a while.
    makeZip(root / "big.zip", {{"prog/ABC2024/A.txt", "a", {}},
                               {"prog/ABC2024/B.txt", "b", {}},
                               {"prog/ABC2024/VelkorTellixDataFile.db", std::string(96 << 20, '\0'), {}}});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            vt::unzipYear(root / "big.zip", root.path(), program);
        } catch (...) {
        }
        ::_exit(3);
    }
    // Killed as soon as its first temporary file is there, as a power cut would.
    for (int i = 0; i < 20000 && restoreTemporaries(year).empty(); ++i) ::usleep(100);
    ::kill(child, SIGKILL);
    // The parent polls up to 20000 times, 100 microseconds apart, so at least two seconds. Sending
    // the signal to a child that has already ended does no harm, as its id is not given out again
    // before this wait collects it.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the restore ended before it could be killed";
    ASSERT_FALSE(restoreTemporaries(year).empty());
    // The temporary files exist, yet the database is still the old one: new content is not written
    // over the old file directly.
    EXPECT_EQ(readFile(year / "VelkorTellixDataFile.db"), "the database as it is");

    vt::zipFolder(root / "ABC2024.ZIP", year, root.path());
    EXPECT_EQ(restoreTemporaries(year), std::vector<std::string>{});
    EXPECT_EQ(namesIn(year), std::set<std::string>{"VelkorTellixDataFile.db"});
    EXPECT_EQ(vt::archiveEntries(root / "ABC2024.ZIP"), std::vector<std::string>{"prog/ABC2024/VelkorTellixDataFile.db"});
}

// ---- Compression and progress -------------------------------------------------------------------------------

// The compressed size of `data` as one entry deflated by libzip at `level`.
zip_uint64_t deflatedSize(const fs::path& scratch, const std::string& data, zip_uint32_t level) {
    int code = 0;
    zip_t* za = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(za, nullptr);
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(za, "x", src, 0);
    EXPECT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, level), 0);
    EXPECT_EQ(zip_close(za), 0);
    // Reopened because the compressed size is known only once zip_close has written the entry.
    za = zip_open(scratch.c_str(), ZIP_RDONLY, &code);
    zip_stat_t st;
    EXPECT_EQ(zip_stat_index(za, 0, 0, &st), 0);
    zip_discard(za);
    return st.comp_size;
}

TEST_F(ArchiveTest, BackupsDeflateAtZipsDefaultLevel) {
    const std::string data = ledgerText(2 << 20);
    writeFile(year / "VelkorTellixDataFile.db", data);
    const zip_uint64_t level6 = deflatedSize(root / "6.zip", data, 6);
    // If levels 6 and 9 gave the same size, the comparison below would pass whichever of them was
    // used.
    ASSERT_NE(level6, deflatedSize(root / "9.zip", data, 9)) << "the data does not tell the levels apart";

    vt::zipFolder(root / "ABC2024.ZIP", year, root.path());
    int code = 0;
    zip_t* za = zip_open((root / "ABC2024.ZIP").c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(za, nullptr);
    zip_stat_t st;
    // The year holds one file, so its entry is number 0.
    ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
    EXPECT_EQ(st.comp_size, level6);
    zip_discard(za);
}

TEST_F(ArchiveTest, ZipFolderReportsItsProgressInBytes) {
    writeFile(year / "VelkorTellixDataFile.db", ledgerText(6 << 20));
    writeFile(year / "Faktuur.INI", "[OPSTELLING]\r\nTIPE=2\r\n");
    writeFile(year / "PDFInvoices" / "1.pdf", binaryBytes(300 * 1024));
    fs::create_directories(year / "Empty");
    // The 22 bytes are the settings file: 12 for the section name, 6 for TIPE=2 and two line ends
    // of 2 each. The empty folder adds nothing. Together this is 6598678 bytes.
    const std::uint64_t total = (6 << 20) + 22 + 300 * 1024;

    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    vt::zipFolder(root / "ABC2024.ZIP", year, root.path(),
                  [&](std::uint64_t done, std::uint64_t all) { calls.emplace_back(done, all); });
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().first, 0u);
    EXPECT_EQ(calls.back(), std::make_pair(total, total));
    std::set<std::uint64_t> distinct;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].second, total);
        if (i > 0) {
            EXPECT_GE(calls[i].first, calls[i - 1].first) << "progress went back at call " << i;
            // A twentieth of the total is 329933 bytes. The PDF with its 307200 bytes fits in one
            // step, but the database must be reported in many.
            EXPECT_LE(calls[i].first - calls[i - 1].first, total / 20) << "a long stretch without a report at " << i;
        }
        distinct.insert(calls[i].first);
    }
    // Steps within the big file, not only between files: a window can turn its event loop while it is deflated.
    std::size_t withinTheDatabase = 0;
    // Adds 1 for each distinct count between zero and 6 MB. Repeated reports of the same count do
    // not help, since they show no progress.
    for (std::uint64_t d : distinct) withinTheDatabase += d > 0 && d < (6u << 20);
    EXPECT_GE(withinTheDatabase, 50u);
}

TEST_F(ArchiveTest, AProgressReportThatThrowsStopsTheBackupAndKeepsTheEarlierArchive) {
    writeFile(year / "VelkorTellixDataFile.db", ledgerText(2 << 20));
    writeFile(root / "out" / "ABC2024.ZIP", "an earlier archive");
    // Deliberately not an ArchiveError: the caller's own exception must come through zipFolder
    // with its type unchanged.
    struct Stop : std::runtime_error {
        Stop() : std::runtime_error("stopped by the window") {}
    };
    EXPECT_THROW(vt::zipFolder(root / "out" / "ABC2024.ZIP", year, root.path(),
                               [](std::uint64_t done, std::uint64_t) {
                                   // Waits for a count above zero, so the backup is stopped while
                                   // it is being written and has a temporary file to clear away.
                                   if (done > 0) throw Stop();
                               }),
                 Stop);
    EXPECT_EQ(namesIn(root / "out"), std::set<std::string>{"ABC2024.ZIP"});
    EXPECT_EQ(readFile(root / "out" / "ABC2024.ZIP"), "an earlier archive");
}

}  // namespace
