/*
 * Runs the automatic backup of a year folder and checks the archive, the counter in the settings
 * file and what is left in the program folder. A progress callback is the tests' way into a
 * running backup: it counts, kills the process or throws. The closing message is a modal box, so a
 * driver is told its answer before the run starts.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <stdexcept>

#include "Archive.h"
#include "AutoBackup.h"
#include "FileResolver.h"
#include "IniFile.h"
#include "ModalDriver.h"
#include "ProgramFixture.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

const char* kComplete = "Auto backup complete";

class AutoBackup : public test::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        year = makeYear("ABC2024");
        IniFile::setValue(dir / "Autobackup.ini", "AUTOBACKUP", "STELSEL", "ABC2024");
    }
    // Reads the file afresh on every call, since the backup changes it; -1 stands for no counter.
    int64_t counter() { return IniFile(resolveNoCase(dir, "Autobackup.ini")).readInteger("AUTOBACKUP", "TELLER", -1); }
    std::set<std::string> namesInProgramFolder() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
    fs::path year;
};

// The id of a process that has ended (a child that exited at once).
pid_t deadProcess() {
    // Once waited for, the child is no zombie either, so its id names no process unless the system
    // hands it out again.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

}  // namespace

TEST_F(AutoBackup, TheNextBackupOfTheYearRemovesWhatKilledBackupsLeft) {
    test::writeFile(year / "Notes.txt", std::string(3 << 20, 'n'));
    // The next number is then 10, as in the name of the temporary archive looked for below.
    IniFile::setValue(dir / "Autobackup.ini", "AUTOBACKUP", "TELLER", "9");
    // An open killed while its backup is being written, as a power cut would.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killing at the first progress beyond zero leaves the archive begun but unfinished. The
        // fork keeps the test itself alive, and an exit with 3 would mean that the kill never
        // came.
        runAutoBackup([](std::uint64_t done, std::uint64_t) {
            if (done > 0) ::kill(::getpid(), SIGKILL);
        });
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::set<std::string> leftByTheKill;
    for (const std::string& name : namesInProgramFolder())
        if (name.rfind(".ABC2024_autobk_10.zip.tmp", 0) == 0) leftByTheKill.insert(name);
    ASSERT_EQ(leftByTheKill.size(), 1u) << "the killed backup left its temporary archive";

    // A temporary name can carry the id of the process writing it: with a dead id the file may go,
    // with this process's own id it must stay.
    const std::string dead = std::to_string(deadProcess());
    const std::string running = std::to_string(::getpid());
    // What killed backups of earlier versions and of this one left, under other numbers than the next one.
    const std::vector<std::string> stale = {".ABC2024_autobk_10.zip.tmp3141592653.Qx7pZ2",
                                            ".ABC2024_autobk_57.zip.tmp27",
                                            ".ABC2024_autobk_3.zip.tmp-" + dead + "-0badf00d.a1B2c3"};
    for (const std::string& name : stale) test::writeFile(dir / name, "half an archive");
    const std::set<std::string> kept = {
        ".ABC2024_1_autobk_10.zip.tmp3141592653",               // another year's
        ".ABC2024_autobk_11.zip.tmp-" + running + "-0badf00d",  // a backup still being written
        ".ABC2024.ZIP.tmp27",                                   // not an automatic backup
        ".ABC2024_autobk_x.zip.tmp27",
        "ABC2024_autobk_9.zip",
    };
    for (const std::string& name : kept) test::writeFile(dir / name, "someone's");

    test::ModalDriver driver;
    driver.expect({kComplete, mrOk});
    runAutoBackup();
    EXPECT_EQ(driver.seen(), QStringList{kComplete});
    EXPECT_EQ(counter(), 10);

    // Comparing the whole folder catches both a leftover that stayed and a file wrongly removed.
    std::set<std::string> expected = kept;
    for (const char* name : {"ABC2024", "Autobackup.ini", "VelkorTellixDataFile.db", "ABC2024_autobk_10.zip"})
        expected.insert(name);
    EXPECT_EQ(namesInProgramFolder(), expected);
}

TEST_F(AutoBackup, TheBackupReportsItsProgressAndStillSaysWhenItIsComplete) {
    test::writeFile(year / "PDFInvoices" / "1.pdf", std::string(2 << 20, 'p'));
    // Counted before the run, as the last progress call must report exactly these bytes as done
    // and as total.
    std::uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(year))
        if (e.is_regular_file()) total += e.file_size();

    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    test::ModalDriver driver;
    driver.expect({kComplete, mrOk});
    runAutoBackup([&](std::uint64_t done, std::uint64_t all) {
        EXPECT_EQ(driver.seen(), QStringList{}) << "progress after the closing message";
        calls.emplace_back(done, all);
    });
    EXPECT_EQ(driver.seen(), QStringList{kComplete});
    ASSERT_GE(calls.size(), 10u);
    EXPECT_EQ(calls.back(), std::make_pair(total, total));
    // The bytes done may stand still but not fall back.
    for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_GE(calls[i].first, calls[i - 1].first) << i;
    EXPECT_TRUE(fs::exists(dir / "ABC2024_autobk_10.zip"));
}

TEST_F(AutoBackup, AProgressReportThatFailsIsReportedAsAFailedBackup) {
    test::writeFile(year / "PDFInvoices" / "1.pdf", std::string(2 << 20, 'p'));
    test::ModalDriver driver;
    driver.expect({"Exception: the window is closing", mrOk});
    runAutoBackup([](std::uint64_t done, std::uint64_t) {
        if (done > 0) throw std::runtime_error("the window is closing");
    });
    EXPECT_EQ(driver.seen().size(), 1) << "no \"Auto backup complete\"";
    // The number is used up although the backup failed: the counter stands at 10 and no archive or
    // temporary file bears it.
    EXPECT_EQ(counter(), 10);
    for (const std::string& name : namesInProgramFolder()) EXPECT_EQ(name.find("autobk"), std::string::npos) << name;
}
