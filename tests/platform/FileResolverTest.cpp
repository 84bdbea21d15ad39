/*
 * Checks file lookup that ignores ASCII case, against real folders that each test builds in its
 * own temporary directory. Entries are created in one spelling and asked for in another, and the
 * returned path must carry the spelling on disk. Single names, paths of several components and
 * listings by suffix are covered, with symbolic links and absent folders among them. The tests
 * that put several spellings side by side need a file system that tells case apart. The last test
 * touches no disk and runs a table of names through isSafeName.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "FileResolver.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// An ofstream creates no folders, so the parents come first. The stream is a temporary that closes
// at the end of its statement, so the file is complete when touch returns.
void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << "x";
}

// Keeps the order of the paths, so comparing the result also checks the sorting.
std::vector<std::string> names(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const fs::path& p : paths) out.push_back(p.filename().string());
    return out;
}

}  // namespace

TEST(FileResolver, FindsAnExistingFileUnderAnySpelling) {
    test::TempDir tmp;
    touch(tmp / "faktuur.ini");
    fs::create_directory(tmp / "ABC2024");
    struct Case {
        const char* asked;
        const char* found;
    };
    const Case cases[] = {
        {"FAKTUUR.INI", "faktuur.ini"}, {"Faktuur.ini", "faktuur.ini"}, {"faktuur.ini", "faktuur.ini"},
        {"fAkTuUr.InI", "faktuur.ini"}, {"abc2024", "ABC2024"},         {"Abc2024", "ABC2024"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveNoCase(tmp.path(), c.asked), tmp / c.found) << c.asked;
        EXPECT_TRUE(existsNoCase(tmp.path(), c.asked)) << c.asked;
        auto found = findNoCase(tmp.path(), c.asked);
        // ASSERT leaves the test here, since dereferencing an empty optional below would be
        // undefined.
        ASSERT_TRUE(found.has_value()) << c.asked;
        EXPECT_EQ(*found, tmp / c.found) << c.asked;
    }
}

TEST(FileResolver, PrefersTheExactSpellingAmongSeveral) {
    test::TempDir tmp;
    for (const char* n : {"faktuur.ini", "Faktuur.INI", "FAKTUUR.INI"}) touch(tmp / n);
    struct Case {
        const char* asked;
        const char* found;
    };
    // In the last case 'F' (0x46) sorts before 'f' (0x66), which rules out faktuur.ini, and then
    // 'A' (0x41) before 'a' (0x61) puts FAKTUUR.INI ahead of Faktuur.INI.
    const Case cases[] = {
        {"faktuur.ini", "faktuur.ini"},
        {"Faktuur.INI", "Faktuur.INI"},
        {"FAKTUUR.INI", "FAKTUUR.INI"},
        {"faktuur.INI", "FAKTUUR.INI"},  // no exact match: the first in byte order, the same every time
    };
    for (const Case& c : cases) EXPECT_EQ(resolveNoCase(tmp.path(), c.asked), tmp / c.found) << c.asked;
}

TEST(FileResolver, KeepsTheCallersSpellingWhenNothingMatches) {
    test::TempDir tmp;
    // The asked name is a prefix of this entry and the next entry is a suffix of it, so a partial
    // match would show up.
    touch(tmp / "faktuur.ini.bak");
    touch(tmp / "aktuur.ini");
    // The two cases of this letter differ by 0x20 in their second byte (0xA4 and 0x84), just as
    // ASCII letters do, so folding bytes blindly would match them.
    touch(tmp / "\xC3\xA4.ini");  // "ä": only ASCII letters are folded
    for (const char* asked : {"FAKTUUR.INI", "Faktuur.INI", "\xC3\x84.ini"}) {
        EXPECT_EQ(resolveNoCase(tmp.path(), asked), tmp / asked) << asked;
        EXPECT_FALSE(existsNoCase(tmp.path(), asked)) << asked;
        EXPECT_FALSE(findNoCase(tmp.path(), asked).has_value()) << asked;
    }
    const fs::path missingFolder = tmp / "no such folder";
    EXPECT_EQ(resolveNoCase(missingFolder, "KV.INI"), missingFolder / "KV.INI");
    EXPECT_FALSE(existsNoCase(missingFolder, "KV.INI"));
}

TEST(FileResolver, ADanglingLinkIsStillAnEntry) {
    // Creating "KV.INI" beside a dangling "kv.ini" link would leave two names differing only in case.
    test::TempDir tmp;
    // The target is never created, so a check that follows the link would find nothing.
    fs::create_symlink(tmp / "gone", tmp / "kv.ini");
    EXPECT_EQ(resolveNoCase(tmp.path(), "KV.INI"), tmp / "kv.ini");
    EXPECT_TRUE(existsNoCase(tmp.path(), "KV.INI"));
}

TEST(FileResolver, ResolvesEveryComponentOfAPath) {
    test::TempDir tmp;
    touch(tmp / "Program" / "ABC2024" / "Faktuur.INI");
    struct Case {
        fs::path asked;
        fs::path resolved;
    };
    const Case cases[] = {
        {tmp / "program" / "abc2024" / "FAKTUUR.INI", tmp / "Program" / "ABC2024" / "Faktuur.INI"},
        {tmp / "PROGRAM" / "abc2024", tmp / "Program" / "ABC2024"},
        // From the first missing component on, the caller's spelling.
        {tmp / "program" / "NEW2025" / "FAKTUUR.INI", tmp / "Program" / "NEW2025" / "FAKTUUR.INI"},
        {tmp / "program" / "abc2024" / "KV.INI", tmp / "Program" / "ABC2024" / "KV.INI"},
        {tmp / "program" / "abc2024" / "faktuur.ini" / "x", tmp / "Program" / "ABC2024" / "Faktuur.INI" / "x"},
        {tmp / "program" / "." / "abc2024", tmp / "Program" / "." / "ABC2024"},
        {tmp / "program" / "abc2024" / "", tmp / "Program" / "ABC2024" / ""},
    };
    // Paths compare component by component without normalising, so the "." and the trailing empty
    // component must survive. In the case ending in "x", Faktuur.INI is a file, so nothing can
    // exist below it and "x" stays as asked.
    for (const Case& c : cases) EXPECT_EQ(resolvePathNoCase(c.asked), c.resolved) << c.asked;

    EXPECT_EQ(resolveNoCase(tmp.path(), "program/abc2024/faktuur.ini"), tmp / "Program" / "ABC2024" / "Faktuur.INI");
    auto found = findNoCase(tmp.path(), "PROGRAM/ABC2024/faktuur.ini");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, tmp / "Program" / "ABC2024" / "Faktuur.INI");
    // A missing folder in the middle gives an empty result, where resolving would still return a
    // path.
    EXPECT_FALSE(findNoCase(tmp.path(), "program/NEW2025/faktuur.ini").has_value());
}

TEST(FileResolver, ListsRegularFilesBySuffixWithoutRegardToCase) {
    test::TempDir tmp;
    for (const char* n : {"x.zip", "y_autobk_3.zip", "Z.ZIP", "notes.txt", "zip", "a.zip.bak", "b.Zip"})
        touch(tmp / n);
    fs::create_directory(tmp / "folder.zip");
    fs::create_symlink(tmp / "x.zip", tmp / "link.zip");
    fs::create_symlink(tmp / "gone.zip", tmp / "dangling.zip");

    // Plain byte order would put Z.ZIP first, since 'Z' is 0x5A and 'b' is 0x62.
    const std::vector<std::string> zips = {"b.Zip", "link.zip", "x.zip", "y_autobk_3.zip", "Z.ZIP"};
    for (const char* suffix : {"*.ZIP", ".zip", ".Zip"}) {
        auto found = listNoCase(tmp.path(), suffix);
        EXPECT_EQ(names(found), zips) << suffix;
        for (const fs::path& p : found) EXPECT_EQ(p.parent_path(), tmp.path()) << suffix;
    }
    EXPECT_EQ(names(listNoCase(tmp.path(), "_AUTOBK_3.ZIP")), std::vector<std::string>{"y_autobk_3.zip"});
    EXPECT_EQ(names(listNoCase(tmp.path(), ".txt")), std::vector<std::string>{"notes.txt"});
    // Seven touched files plus link.zip, which leads to one of them, make eight.
    EXPECT_EQ(names(listNoCase(tmp.path(), "")).size(), 8u);  // every regular file, the folder and dead link not
    EXPECT_TRUE(listNoCase(tmp.path(), ".pdf").empty());
    EXPECT_TRUE(listNoCase(tmp / "no such folder", ".zip").empty());
}

TEST(FileResolver, SortsTheListingByNameWithoutRegardToCase) {
    test::TempDir tmp;
    for (const char* n : {"B.zip", "a.zip", "C.zip", "c.zip", "ab.zip"}) touch(tmp / n);
    // C.zip and c.zip are equal once folded, so byte order decides between them. The parentheses
    // around the expected vector keep the macro from splitting it at its commas.
    EXPECT_EQ(names(listNoCase(tmp.path(), ".zip")),
              (std::vector<std::string>{"a.zip", "ab.zip", "B.zip", "C.zip", "c.zip"}));
}

TEST(FileResolver, TellsSafeNamesFromUnsafeOnes) {
    struct Case {
        // A std::string with an explicit length keeps the NUL byte case whole; as a const char* it
        // would end at "nul" and look like an ordinary name.
        std::string name;
        bool safe;
    };
    const Case cases[] = {
        {"ABC2024", true},
        {"Firma 2024", true},
        {"INV0007", true},
        {"a.b", true},
        {"Kaf\xC3\xA9 2024", true},  // UTF-8 letters are fine
        {"~x", true},
        {"", false},
        {".", false},
        {"..", false},
        {".hidden", false},
        {"a..b", false},
        {"abc..", false},
        {"a/b", false},
        {"/abs", false},
        {"a\\b", false},
        {"..\\up", false},
        {"tab\tname", false},
        {"new\nline", false},
        {std::string("nul\0byte", 8), false},
        {"esc\x1b", false},
        {"\x1f", false},
        {"del\x7f", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSafeName(c.name), c.safe) << '"' << c.name << '"';
}
