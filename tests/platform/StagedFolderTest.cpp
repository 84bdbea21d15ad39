/*
 * Builds folders with buildFolderInPlace and looks at what stands on disk during and after the
 * build: the target name may appear only once the fill callback has returned, and a failed,
 * refused or killed build must leave that name as it was. Each test has a temporary directory to
 * itself and compares its listing, so a stray staging folder shows up as an extra name. The killed
 * build runs in a forked child, because SIGKILL would otherwise end the test program too.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "StagedFolder.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// Sorted because directory_iterator promises no order. Names with a leading dot are listed as
// well, which is how a forgotten staging folder is noticed.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs buildFolderInPlace in a child process that is killed while `fill` runs, as a user's power cut would.
void buildAndDieHalfWay(const fs::path& target) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // SIGKILL cannot be caught, so no destructor or catch block in the child can tidy up and the
    // staging folder stays behind. _exit is reached only if the build survives; the parent then
    // sees a normal exit and WIFSIGNALED fails.
    if (child == 0) {
        buildFolderInPlace(target, [](const fs::path& staging) {
            test::writeFile(staging / "half.db", "truncated");
            ::kill(::getpid(), SIGKILL);
        });
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

}  // namespace

TEST(StagedFolder, TheFolderAppearsOnlyWhenComplete) {
    test::TempDir tmp;
    const fs::path target = tmp / "ABC2024";
    buildFolderInPlace(target, [&](const fs::path& staging) {
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(staging.parent_path(), tmp.path());
        EXPECT_EQ(staging.filename().string().front(), '.');
        EXPECT_TRUE(fs::is_directory(staging));
        EXPECT_TRUE(fs::is_empty(staging));
        test::writeFile(staging / "VelkorTellixDataFile.db", "books");
        test::writeFile(staging / "PDFInvoices" / "1.pdf", "pdf");
    });
    // Comparing the whole listing also proves that the staging folder is gone from beside the
    // target.
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"ABC2024"});
    EXPECT_EQ(test::readFile(target / "VelkorTellixDataFile.db"), "books");
    EXPECT_EQ(test::readFile(target / "PDFInvoices" / "1.pdf"), "pdf");
}

TEST(StagedFolder, AFailedFillLeavesNothingAndPassesTheErrorOn) {
    test::TempDir tmp;
    try {
        buildFolderInPlace(tmp / "ABC2024", [](const fs::path& staging) {
            test::writeFile(staging / "VelkorTellixDataFile.db", "half");
            throw std::runtime_error("disk full");
        });
        // Reached only when nothing was thrown, so a swallowed error cannot pass unnoticed.
        FAIL() << "no error passed on";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(StagedFolder, NeverReplacesAnExistingFolder) {
    test::TempDir tmp;
    test::writeFile(tmp / "ABC2024" / "own.txt", "own");
    bool filled = false;
    EXPECT_THROW(buildFolderInPlace(tmp / "ABC2024", [&](const fs::path&) { filled = true; }), std::runtime_error);
    // Still false, so the refusal comes before the callback runs and no work is wasted on a target
    // that exists.
    EXPECT_FALSE(filled);

    // A folder of that name created while the staged one is filled (by another instance) is kept as well.
    EXPECT_THROW(buildFolderInPlace(tmp / "XYZ2024",
                                    [&](const fs::path& staging) {
                                        test::writeFile(staging / "new.txt", "new");
                                        // The target is absent when the build starts, so only a
                                        // check at the end can refuse it. It is left empty on
                                        // purpose: a POSIX rename silently replaces an empty
                                        // directory.
                                        fs::create_directory(tmp / "XYZ2024");
                                    }),
                 std::runtime_error);
    EXPECT_EQ(entries(tmp.path()), (std::vector<std::string>{"ABC2024", "XYZ2024"}));
    EXPECT_TRUE(fs::is_empty(tmp / "XYZ2024"));
    EXPECT_EQ(test::readFile(tmp / "ABC2024" / "own.txt"), "own");
}

TEST(StagedFolder, AKilledBuildLeavesOnlyAHiddenFolderThatIsRemovedLater) {
    test::TempDir tmp;
    buildAndDieHalfWay(tmp / "ABC2024");
    std::vector<std::string> left = entries(tmp.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].front(), '.');
    EXPECT_FALSE(fs::exists(tmp / "ABC2024"));

    // Look-alikes that are not ours stay, and so does a folder that a running build is filling.
    fs::create_directory(tmp / ".keep");
    // The first name lacks the leading dot, the second ends in g, which is no hexadecimal digit.
    fs::create_directory(tmp / "staging-1-00000000");
    test::writeFile(tmp / ".staging-999999-0000000g" / "x", "x");
    // The clean-up runs inside the callback, while this process is alive and its staging folder in
    // use; the dead child's folder must be gone from the listing below.
    buildFolderInPlace(tmp / "XYZ2024", [&](const fs::path& staging) {
        removeStaleStagedFolders(tmp.path());
        EXPECT_TRUE(fs::is_directory(staging));
    });
    EXPECT_EQ(entries(tmp.path()),
              (std::vector<std::string>{".keep", ".staging-999999-0000000g", "XYZ2024", "staging-1-00000000"}));
}
