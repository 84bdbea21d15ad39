#include "Archive.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr time_t kFileTime = 1700000000;  // an even second: ZIP times have a resolution of two seconds

void writeFile(const fs::path& p, const std::string& bytes, mode_t mode = 0644) {
    fs::create_directories(p.parent_path());
    {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << p;
    }
    ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}

using vt::test::readFile;

void setTime(const fs::path& p, time_t t) {
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

struct stat statOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// Everything below `root`: relative path -> content (files) or "<dir>" / "<link>", with the mode.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> tree;
    if (!fs::exists(root)) return tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const struct stat st = statOf(e.path());
        std::string what = S_ISDIR(st.st_mode) ? "<dir>" : S_ISLNK(st.st_mode) ? "<link>" : readFile(e.path());
        tree[e.path().lexically_relative(root).generic_string()] =
            what + " mode " + std::to_string(st.st_mode & 07777);
    }
    return tree;
}

// Several blocks of incompressible bytes, so that an entry is read back in more than one piece.
std::string binaryBytes(std::size_t size) {
    std::string s(size, '\0');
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
        if (!e.name.empty() && e.name.back() == '/' && !e.unixMode) {
            index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_GUESS);
        } else {
            zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
            ASSERT_NE(src, nullptr);
            index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_GUESS);
        }
        ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(za);
        if (e.unixMode) {
            ASSERT_EQ(zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                       static_cast<zip_uint32_t>(*e.unixMode) << 16),
                      0);
        }
    }
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

class ArchiveTest : public ::testing::Test {
protected:
    vt::test::TempDir root;
    fs::path program = root / "prog";
    fs::path year = program / "ABC2024";
    fs::path outside = root / "outside";

    // A year folder with a little of everything a real one holds.
    void makeSampleYear() {
        writeFile(year / "VelkorTellixDataFile.db", std::string("SQLite format 3\0", 16) + binaryBytes(200 * 1024));
        writeFile(year / "Faktuur.INI", "[OPSTELLING]\r\nTIPE=2\r\n", 0640);
        writeFile(year / ".hidden", "hidden settings");
        writeFile(year / "ReadOnly.txt", "do not touch", 0444);
        writeFile(year / "Docs" / "Invoice 17.pdf", "%PDF-1.4 invoice", 0600);
        fs::create_directories(year / "Empty");
        ASSERT_EQ(::chmod((year / "Empty").c_str(), 0750), 0);
        // Links are not followed: neither the link nor what it points at belongs in the archive.
        writeFile(outside / "secret.txt", "not part of the year");
        fs::create_symlink(outside / "secret.txt", year / "link.txt");
        fs::create_directory_symlink(outside, year / "linkdir");
        for (const auto& e : fs::recursive_directory_iterator(year)) setTime(e.path(), kFileTime);
        setTime(year / "Empty", kFileTime - 3600);
    }
};

// ---- Writing ------------------------------------------------------------------------------------------------

TEST_F(ArchiveTest, ZipFolderNamesEntriesRelativeToBaseAndKeepsAttributes) {
    makeSampleYear();
    const fs::path archive = root / "ABC2024_autobk_10.zip";
    vt::zipFolder(archive, year, root.path());

    const std::vector<std::string> names = vt::archiveEntries(archive);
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
        EXPECT_EQ(attributes >> 16, statOf(source).st_mode) << name;
        EXPECT_EQ(st.mtime, statOf(source).st_mtime) << name;
        if (name.back() != '/') {
            EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << name;
        }
    }
    zip_discard(za);
}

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
    writeFile(archive, "an earlier archive");
    vt::zipFolder(archive, year, root.path());

    EXPECT_EQ(vt::archiveEntries(archive), std::vector<std::string>{"prog/ABC2024/new.txt"});
    std::vector<std::string> inOut;
    for (const auto& e : fs::directory_iterator(root / "out")) inOut.push_back(e.path().filename().string());
    EXPECT_EQ(inOut, std::vector<std::string>{"ABC2024.ZIP"});
}

TEST_F(ArchiveTest, FailedZipFolderKeepsTheEarlierArchiveAndLeavesNoTemporary) {
    writeFile(year / "VelkorTellixDataFile.db", "db");
    writeFile(root / "out" / "ABC2024.ZIP", "an earlier archive");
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

    vt::test::TempDir other;
    const fs::path otherProgram = other / "prog";
    EXPECT_EQ(vt::archiveYearName(archive, other.path(), otherProgram), "ABC2024");
    vt::unzipYear(archive, other.path(), otherProgram);

    auto expected = snapshot(year);
    expected.erase("link.txt");
    expected.erase("linkdir");
    EXPECT_EQ(snapshot(otherProgram / "ABC2024"), expected);
    for (const char* name : {"VelkorTellixDataFile.db", "ReadOnly.txt", "Docs/Invoice 17.pdf", "Empty"}) {
        EXPECT_EQ(statOf(otherProgram / "ABC2024" / name).st_mtime, statOf(year / name).st_mtime) << name;
    }
    EXPECT_EQ(snapshot(other.path()).size(), expected.size() + 2) << "only prog/ and prog/ABC2024/ besides";
}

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
    writeFile(year / "Notes.txt-journal", "belongs to no database");

    vt::unzipYear(archive, root.path(), program);

    std::map<std::string, std::string> contents;
    for (const auto& e : fs::directory_iterator(year)) contents[e.path().filename().string()] = readFile(e.path());
    EXPECT_EQ(contents, (std::map<std::string, std::string>{{"Added.txt", "added since the backup"},
                                                            {"Faktuur.INI", "backed-up settings"},
                                                            {"Notes.txt-journal", "belongs to no database"},
                                                            {"VelkorTellixDataFile.db", "the backed-up database"}}));
    EXPECT_EQ(statOf(year / "Faktuur.INI").st_mode & 0777, 0644u);
}

TEST_F(ArchiveTest, UnzipYearRestoresArchivesOfOtherShapes) {
    struct Case {
        const char* what;
        std::vector<RawEntry> entries;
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
        vt::test::TempDir target;
        const fs::path archive = root / "shape.zip";
        makeZip(archive, c.entries);
        const std::string yearName = fs::path(c.created.front()).begin()->string();
        EXPECT_EQ(vt::archiveYearName(archive, target.path(), target / "prog"), yearName);
        vt::unzipYear(archive, target.path(), target / "prog");
        std::set<std::string> created;
        for (const auto& [name, what] : snapshot(target / "prog")) created.insert(name);
        EXPECT_EQ(created, std::set<std::string>(c.created.begin(), c.created.end()));
    }
}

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
    const std::string escapeName = target.path().filename().string() + "-escaped";
    const fs::path escaped = target.path().parent_path() / escapeName;

    struct Case {
        const char* what;
        RawEntry hostile;
        const char* reason;  // part of the message
    };
    const std::string outsideYear = "lies outside the year folder";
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
            EXPECT_NE(message.find("'" + c.hostile.name + "'"), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_THROW(vt::archiveYearName(archive, target.path(), targetProgram), vt::ArchiveError);
        EXPECT_EQ(snapshot(target.path()), before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(escaped)));
    }
}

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
