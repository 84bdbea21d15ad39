/*
 * Tests the life of a year folder inside a temporary program folder: listing, automatic backup,
 * creation from the template, opening and removal. Most tests prepare files, queue the expected
 * message boxes in a ModalDriver, drive a dialog through runModal, and then judge by what is left
 * on disk and in the database. The expectations must be queued before the dialog runs, since its
 * boxes appear while the click is still being handled. The naming rules are also tested directly,
 * without a window. The last tests interrupt a creation half-way and check that no partial year is
 * listed and no hidden folder stays behind.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "Archive.h"
#include "AutoBackup.h"
#include "DataUnit.h"
#include "FileResolver.h"
#include "IniFile.h"
#include "MainUnit.h"
#include "ModalDriver.h"
#include "NuweUnit.h"
#include "OpenUnit.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "StagedFolder.h"
#include "TestSupport.h"
#include "UitwisUnit.h"
#include "YearList.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

using test::sqlValue;
using test::writeFile;

// Serves both as the expected box and as the exact text compared afterwards.
const char* kComplete = "Auto backup complete";

// Gives each test a fresh program folder and the two global forms that the dialogs work with.
class Years : public test::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        FormData = new TFormData();
        MainForm = new TMainForm();  // its English texts switch decides some captions
    }
    // The forms go in the reverse order of their creation, before the base fixture is torn down,
    // and the globals are cleared.
    void TearDown() override {
        delete MainForm;
        MainForm = nullptr;
        delete FormData;
        FormData = nullptr;
        ProgramFolderTest::TearDown();
    }
    // The default of -1 lies outside the counter's range, so a missing counter cannot pass for a
    // stored one. The file is found whatever the case of its name.
    int64_t counter() { return IniFile(resolveNoCase(dir, "Autobackup.ini")).readInteger("AUTOBACKUP", "TELLER", -1); }
};

}  // namespace

TEST_F(Years, TheYearListHoldsFoldersWithoutDots) {
    makeYear("beta2024");
    makeYear("Alpha2024");
    makeYear("ABC.2024");
    fs::create_directories(dir / ".hidden");
    // A folder without a database is listed all the same: the list goes by the name and by its
    // being a folder, not by the contents.
    fs::create_directories(dir / "zeta");
    writeFile(dir / "file2024", "not a folder");
    EXPECT_EQ(fillYearList(dir), (std::vector<std::string>{"Alpha2024", "beta2024", "zeta"}));
}

TEST_F(Years, TheAutomaticBackupCountsAcrossYearsAndWraps) {
    fs::path year = makeYear("ABC2024");
    // A file in a sub-folder and a hidden file show that the archive takes the whole tree and not
    // just the database.
    writeFile(year / "sub/notes.txt", "kept");
    writeFile(year / ".hidden", "also kept");
    IniFile::setValue(dir / "Autobackup.ini", "AUTOBACKUP", "STELSEL", "ABC2024");
    struct Case { int64_t stored; int64_t next; };
    // No counter yet: the first archive is 10. 99 is followed by 1; a counter outside 0 to 99 starts again.
    const Case cases[] = {{-1, 10}, {98, 99}, {99, 1}, {100, 10}, {5, 6}, {0, 1}};
    // The cases share one ini file, so the case without a counter has to come first; each run
    // leaves a counter behind for the next.
    for (const Case& c : cases) {
        if (c.stored >= 0) IniFile::setValue(dir / "Autobackup.ini", "AUTOBACKUP", "TELLER", std::to_string(c.stored));
        test::ModalDriver driver;
        driver.expect({kComplete, mrOk});
        runAutoBackup();
        EXPECT_EQ(driver.seen(), QStringList{kComplete}) << c.stored;
        EXPECT_EQ(counter(), c.next) << c.stored;
        // The archive carries the new counter, not the stored one: a stored 98 gives
        // ABC2024_autobk_99.zip.
        fs::path archive = dir / ("ABC2024_autobk_" + std::to_string(c.next) + ".zip");
        ASSERT_TRUE(fs::exists(archive)) << c.stored;
        std::vector<std::string> entries = archiveEntries(archive);
        // Entries are named by their full path without the leading slash, so a year in
        // /tmp/x/ABC2024 gives entries that begin with tmp/x/ABC2024/.
        const std::string prefix = (year.string().substr(1)) + "/";  // relative to the root "/"
        auto has = [&](const std::string& e) { return std::find(entries.begin(), entries.end(), prefix + e) != entries.end(); };
        EXPECT_TRUE(has("VelkorTellixDataFile.db")) << c.stored;
        EXPECT_TRUE(has("sub/notes.txt"));
        EXPECT_TRUE(has(".hidden"));
    }
}

TEST_F(Years, AFailedAutomaticBackupIsReportedNotClaimedAndStillCounted) {
    struct Case { const char* stelsel; const char* teller; };
    // No such folder; a name reaching outside the program folder; a counter that is no number.
    const Case cases[] = {{"Gone2024", "41"}, {"../outside", "42"}, {"Gone2024", "abc"}};
    // The counter moves on although the backup failed: 41 becomes 42 and 42 becomes 43. The text
    // "abc" counts as no counter, so the result is 10, as on a first run.
    const int64_t expected[] = {42, 43, 10};
    // The folder really exists, so the second case cannot fail merely because there is nothing to
    // back up.
    fs::create_directories(tmp.path() / "outside");
    for (size_t i = 0; i < std::size(cases); ++i) {
        IniFile::setValue(dir / "Autobackup.ini", "AUTOBACKUP", "STELSEL", cases[i].stelsel);
        IniFile::setValue(dir / "Autobackup.ini", "AUTOBACKUP", "TELLER", cases[i].teller);
        test::ModalDriver driver;
        driver.expect({"Exception: ", mrOk});
        runAutoBackup();
        EXPECT_EQ(driver.seen().size(), 1) << cases[i].stelsel;  // no "Auto backup complete"
        EXPECT_EQ(counter(), expected[i]) << cases[i].stelsel;
    }
    EXPECT_TRUE(fs::is_empty(tmp.path() / "outside"));
    for (auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".zip") << e.path();
}

TEST_F(Years, ANewYearIsACopyOfTheTemplateWithoutPassword) {
    // The template's company row carries a password, which the new year must not inherit.
    {
        // The template is changed through a connection of its own, closed before the dialog runs,
        // so the copy is taken from a finished file.
        sqlite3* h = nullptr;
        sqlite3_open((dir / "VelkorTellixDataFile.db").c_str(), &h);
        sqlite3_exec(h, "UPDATE Firma SET Magtigingsnr='template'", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    // Two settings files are supplied in one spelling and looked for in the year in another: the
    // copy finds its source whatever the case and writes a fixed name. KV.INI is not supplied, so
    // the year must not have it either.
    writeFile(dir / "faktuur.ini", "[OPSTELLING]\nTIPE=0\n");
    writeFile(dir / "COST.ini", "[COST]\nUSE=1\n");
    TFormNuwe form;
    test::runModal(form, [&] {
        EXPECT_FALSE(form.OKButton->isEnabled());
        form.Edit1->setText("JQM2019");
        EXPECT_TRUE(form.OKButton->isEnabled());
        test::click(form.OKButton);
    });
    fs::path year = dir / "JQM2019";
    ASSERT_TRUE(fs::exists(year / "VelkorTellixDataFile.db"));
    // typeof tells a real NULL from an empty text, which a plain read could confuse.
    EXPECT_EQ(sqlValue(year / "VelkorTellixDataFile.db", "SELECT typeof(Magtigingsnr) FROM Firma"), "null");
    EXPECT_EQ(sqlValue(year / "VelkorTellixDataFile.db", "SELECT count(*) FROM Kodelys"),
              sqlValue(dir / "VelkorTellixDataFile.db", "SELECT count(*) FROM Kodelys"));
    EXPECT_TRUE(fs::exists(year / "Faktuur.INI"));
    EXPECT_TRUE(fs::exists(year / "Cost.INI"));
    EXPECT_FALSE(fs::exists(year / "KV.INI"));
    // The default of 1 differs from the stored 0, so a 0 can only come from the copied file.
    EXPECT_EQ(IniFile(resolveNoCase(year, "FAKTUUR.INI")).readInteger("OPSTELLING", "TIPE", 1), 0);
    EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(Years, AnEmptyCompanyTableGetsOneRowWithTheEmptyPassword) {
    {
        sqlite3* h = nullptr;
        sqlite3_open((dir / "VelkorTellixDataFile.db").c_str(), &h);
        // With no company row, an update that clears the password would touch nothing, so the
        // creation has to add a row itself.
        sqlite3_exec(h, "DELETE FROM Firma", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    TFormNuwe form;
    test::runModal(form, [&] {
        form.Edit1->setText("Empty2024");
        test::click(form.OKButton);
    });
    fs::path db = dir / "Empty2024/VelkorTellixDataFile.db";
    // The joined text checks three things at once: exactly one row, with both its password and its
    // name NULL.
    EXPECT_EQ(sqlValue(db, "SELECT count(*) || '|' || typeof(Magtigingsnr) || '|' || typeof(Naam) FROM Firma"), "1|null|null");
}

TEST_F(Years, InvalidNewYearNamesCreateNothing) {
    makeYear("Taken2024");
    // This year's name has the form of an archive generation, so a new "Gen2024" would later write
    // its third archive under the same stem.
    makeYear("Gen2024_3");
    // One character over the limit of 100.
    const std::string tooLong(101, 'x');
    const std::string names[] = {"Taken2024", "TAKEN2024", "a/b", "a\\b", "..", ".hidden", "ABC.2024", "tab\tname",
                                 tooLong, "",
                                 // Blanks that no list shows, and characters a USB stick's file system refuses.
                                 " ", "   ", "Taken2024 ", " ABC", "ABC ", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b",
                                 "a|b",
                                 // Names the backup archives of another year would share: "Taken2024_1.ZIP" is both.
                                 "Taken2024_1", "taken2024_8", "TAKEN2024_5", "Gen2024", "gen2024"};
    for (const std::string& name : names) {
        TFormNuwe form;
        test::ModalDriver driver;
        driver.expect({"Die naam van die nuwe stelsel is ongeldig", mrOk});
        test::runModal(form, [&] {
            form.Edit1->setText(QString::fromStdString(name));
            if (name.empty()) {
                EXPECT_FALSE(form.OKButton->isEnabled());
                form.OKButtonClick();  // as if the button were pressed all the same
            } else {
                test::click(form.OKButton);
            }
        });
        EXPECT_EQ(driver.seen().size(), 1) << name;
    }
    // A name with a slash, taken as a path, would have created the folder "a" on the way.
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_FALSE(fs::exists(dir / "ABC.2024"));
    EXPECT_FALSE(fs::exists(dir / "TAKEN2024"));
    // The unchanged list covers the rejected names that are not checked one by one above.
    EXPECT_EQ(fillYearList(dir), (std::vector<std::string>{"Gen2024_3", "Taken2024"}));
    // A refused name must not leave a hidden working folder behind either.
    for (auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

TEST_F(Years, NamesNearTheRulesAreStillYears) {
    makeYear("Taken2024");
    // Inner blanks, other numbers after "_", and letters beyond ASCII are names like any other.
    const std::string names[] = {"A B 2024", "Taken2024_9", "Taken2024_10", "Taken2024_0", "Taken2024-1",
                                 "Taken20241", "Caf\xC3\xA9 2024", std::string(100, 'y')};
    for (const std::string& name : names) {
        TFormNuwe form;
        // Nothing is expected here, so a box of any kind ends up in seen() and fails the test.
        test::ModalDriver driver;
        test::runModal(form, [&] {
            form.Edit1->setText(QString::fromStdString(name));
            test::click(form.OKButton);
        });
        EXPECT_TRUE(driver.seen().isEmpty()) << name << ": " << driver.seen().join("|").toStdString();
        EXPECT_TRUE(fs::exists(dir / name / "VelkorTellixDataFile.db")) << name;
    }
}

TEST(YearNames, TheRuleTakesOnlyWellFormedUtf8) {
    struct Case {
        const char* name;
        bool valid;
    };
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // "\xAC2024" in one piece would be read as a single oversized escape.
    const Case cases[] = {
        {"Caf\xC3\xA9", true},         // é
        {"\xE2\x82\xAC" "2024", true},  // €
        {"\xF0\x9F\x93\x92", true},    // a four-byte character
        {"ABC\xC3", false},            // cut short
        {"ABC\xC3(", false},           // a lead byte without its continuation
        {"\x80" "ABC", false},           // a continuation without a lead byte
        {"\xC0\xAF", false},            // an overlong "/"
        {"\xE0\x80\xAF", false},        // an overlong "/" in three bytes
        {"\xED\xA0\x80", false},        // a surrogate
        {"\xF4\x90\x80\x80", false},    // beyond U+10FFFF
        {"\xFF" "ABC", false},
        {"ABC\xFE", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidYearName(c.name), c.valid) << testing::PrintToString(c.name);
    // The limit counts characters and not bytes, so two-byte letters must not use it up twice as
    // fast.
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "\xC3\xA9";
    EXPECT_TRUE(isValidYearName(hundred));         // 100 characters, 200 bytes
    EXPECT_FALSE(isValidYearName(hundred + "e"));  // 101 characters
}

// The clash works in both directions: a new name may look like an archive of an existing year, as
// ABC2024_1 does, or an existing year may look like an archive of the new one, as XYZ2024_2 does
// for XYZ2024. Letter case is ignored, except that a year spelt exactly as it is does not clash
// with itself. XYZ2024_1 may stand beside XYZ2024_2, since neither is an archive name of the
// other.
TEST(YearNames, AYearClashesWithItsTwinAndWithItsArchivesGenerations) {
    const std::vector<std::string> years{"ABC2024", "XYZ2024_2", "Plain"};
    struct Case {
        const char* name;
        const char* clash;  // the year it may not stand beside, "" for none
    };
    const Case cases[] = {
        {"ABC2024", ""},  // the year itself, spelt as it is
        {"abc2024", "ABC2024"},   {"ABC2024_1", "ABC2024"}, {"abc2024_8", "ABC2024"}, {"XYZ2024", "XYZ2024_2"},
        {"xyz2024", "XYZ2024_2"}, {"XYZ2024_2_4", "XYZ2024_2"}, {"PLAIN", "Plain"},   {"Plain_3", "Plain"},
        {"ABC2024_9", ""},        {"ABC2024_0", ""},         {"ABC2024_10", ""},      {"ABC2024_", ""},
        {"ABC2024-1", ""},        {"XYZ2024_1", ""},         {"ABC202", ""},          {"Plain_11", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(clashingYear(c.name, years), c.clash) << c.name;
}

TEST_F(Years, RemovingAYear) {
    makeYear("Old2023");
    fs::path kept = makeYear("Docs2023");
    writeFile(kept / "PDFInvoices/INV0001.pdf", "%PDF");
    // This connection is on the program folder's own database and must survive the removals,
    // unlike the one on the year.
    FormData->ConnectionHoofgids.open((dir / "VelkorTellixDataFile.db").string());
    // Runs the whole removal once: chooses the year, answers the last warning with `answer`, and
    // acknowledges the boxes in `expectTexts` that should follow.
    auto removeYear = [&](const QString& name, int answer, QStringList expectTexts) {
        TFormUitwis form;
        test::ModalDriver driver;
        driver.expect({"Last Warning : Remove the selected year permanently?", answer});
        for (const QString& t : expectTexts) driver.expect({t, mrOk});
        test::runModal(form, [&] {
            EXPECT_EQ(form.windowTitle(), "Remove");
            auto items = form.DirList->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            form.DirList->setCurrentItem(items[0]);
            EXPECT_EQ(form.Label2->text(), name);
            test::click(form.OKButton);
            // If the dialog is still open after the answer, it is cancelled here so that runModal
            // can return; if it has closed itself, nothing is left to do.
            if (form.inModalRun()) form.setModalResult(mrCancel);
        });
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    };
    // The refusal comes first, on the same year, so the folder is still there for the removal that
    // follows.
    removeYear("Old2023", mrNo, {});
    EXPECT_TRUE(fs::exists(dir / "Old2023/VelkorTellixDataFile.db"));
    removeYear("Old2023", mrYes, {"YEAR has been removed"});
    EXPECT_FALSE(fs::exists(dir / "Old2023"));
    // Sub-folders go with the year, and a connection left open on it is closed first.
    FormData->ConnectionYear.open((kept / "VelkorTellixDataFile.db").string());
    removeYear("Docs2023", mrYes, {"YEAR has been removed"});
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(FormData->ConnectionYear.connected());
    EXPECT_TRUE(FormData->ConnectionHoofgids.connected());
    EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(Years, OpeningAYearWithoutDatabaseStopsBeforeAnything) {
    fs::create_directories(dir / "NoDb2024");
    const char* msg = "Using the Oorskakel.exe program, you must first upgrade the data files in the year.";
    TFormOpen form;
    test::ModalDriver driver;
    driver.expect({msg, mrOk});
    int result = test::runModal(form, [&] {
        EXPECT_EQ(form.windowTitle(), "Open financial year");
        EXPECT_FALSE(form.OKButton->isEnabled());
        auto items = form.StelList->findItems("NoDb2024", Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        form.StelList->setCurrentItem(items[0]);
        EXPECT_EQ(form.Label2->text(), "NoDb2024");
        EXPECT_TRUE(form.OKButton->isEnabled());
        // The handler is called directly, and the one expected box is answered before it returns.
        form.StelListDblClick();
        // After a double click the dialog stays for another choice.
        EXPECT_TRUE(form.inModalRun());
        test::click(form.CloseButton);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(driver.seen().size(), 1);
    EXPECT_FALSE(FormData->ConnectionYear.connected());
    // The refused opening must leave no trace: no connection to the year and no backup settings
    // naming it.
    EXPECT_FALSE(fs::exists(dir / "Autobackup.ini"));
}

TEST_F(Years, ACreateThatFailsPartWayLeavesNoYear) {
    // A template that copies fine but is no database: the password step fails after the copy.
    writeFile(dir / "VelkorTellixDataFile.db", std::string(4096, 'x'));
    TFormNuwe form;
    test::ModalDriver driver;
    driver.expect({"", mrOk});  // the database's own error
    test::runModal(form, [&] {
        form.Edit1->setText("Bad2024");
        test::click(form.OKButton);
    });
    EXPECT_EQ(driver.boxes().size(), 1u);
    // The folder already held the copied file when the password step failed, so the creation has
    // to take it away again.
    EXPECT_FALSE(fs::exists(dir / "Bad2024"));
    EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(Years, RemovingWithoutAChosenYearAsksForOne) {
    makeYear("Kept2024");
    TFormUitwis form;
    test::ModalDriver driver;
    // The last warning appears even with nothing chosen. Only after it is answered with Yes does
    // the dialog notice that and ask for a year.
    driver.expect({"Last Warning : Remove the selected year permanently?", mrYes});
    driver.expect({"First select the YEAR to be removed!", mrOk});
    test::runModal(form, [&] {
        EXPECT_FALSE(form.OKButton->isEnabled());
        form.OKButtonClick();  // reached without a choice, as a double click on empty space would
        EXPECT_TRUE(form.inModalRun());  // the dialog stays
        test::click(form.CancelButton);
    });
    EXPECT_EQ(driver.seen().size(), 2);
    EXPECT_TRUE(fs::exists(dir / "Kept2024/VelkorTellixDataFile.db"));
}

namespace {

// The names of the hidden entries of a folder.
std::vector<std::string> hiddenEntries(const fs::path& folder) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().front() == '.') out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted to let two calls be compared.
    std::sort(out.begin(), out.end());
    return out;
}

// The size of the first copy of the year database found below `folder` other than `except`, or -1.
long long copiedSoFar(const fs::path& folder, const fs::path& except) {
    // The walk runs while another thread creates and renames folders. Errors go to ec and end the
    // loop, because an exception thrown in the feeder thread would terminate the whole test
    // program.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // The template has the same file name, so it is left out through `except`.
        if (it->path().filename() == "VelkorTellixDataFile.db" && it->path() != except && it->is_regular_file(ec))
            return static_cast<long long>(it->file_size(ec));
    }
    return -1;
}

}  // namespace

TEST_F(Years, ANewYearIsNotListedWhileItsDatabaseIsStillBeingCopied) {
    // The template comes through a pipe, so that the test can look at the program folder while the copy is
    // half done: what it finds then is what a crash at that moment would leave.
    const fs::path templ = dir / "VelkorTellixDataFile.db";
    // The content is saved before the template is replaced by a pipe of the same name; the feeder
    // plays it back from memory.
    const std::string bytes = test::readFile(templ);
    ASSERT_GT(bytes.size(), 4 * 8194u);
    fs::remove(templ);
    ASSERT_EQ(::mkfifo(templ.c_str(), 0600), 0);
    // If the copy gave up early, a write to the pipe without a reader would kill the process
    // through SIGPIPE. Ignored, it only makes the write fail.
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);

    // The starting values cannot be mistaken for results: an empty list would look like a pass
    // even if the feeder never got as far as looking.
    std::vector<std::string> listedHalfWay{"<not looked>"};
    long long halfCopied = -1;
    // The click on OK blocks in the copy until the pipe delivers data, so the other end needs a
    // thread of its own.
    std::thread feeder([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int fd = -1;
        while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
            // A blocking open would wait without end if the copy never started, and the join below
            // would hang. This way the deadline applies.
            fd = ::open(templ.c_str(), O_WRONLY | O_NONBLOCK);  // fails until the copy has opened the template
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Without a reader there is nothing to feed. Otherwise clearing the flags makes the writes
        // blocking again, so a half larger than the pipe's buffer waits for the reader instead of
        // being cut short.
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, 0);
        const size_t half = bytes.size() / 2;
        (void)!::write(fd, bytes.data(), half);
        // Once the first half has arrived, the copy waits in its next read, because the pipe is
        // empty but still open. The folder therefore stands still while it is examined.
        while (std::chrono::steady_clock::now() < deadline &&
               copiedSoFar(dir, templ) < static_cast<long long>(half))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        halfCopied = copiedSoFar(dir, templ);
        listedHalfWay = fillYearList(dir);
        (void)!::write(fd, bytes.data() + half, bytes.size() - half);
        ::close(fd);
    });
    TFormNuwe form;
    test::ModalDriver driver;
    test::runModal(form, [&] {
        form.Edit1->setText("JQM2019");
        test::click(form.OKButton);
    });
    // The feeder's results are read only after the join, so they need no lock.
    feeder.join();
    std::signal(SIGPIPE, oldPipe);

    EXPECT_EQ(halfCopied, static_cast<long long>(bytes.size() / 2));
    EXPECT_EQ(listedHalfWay, std::vector<std::string>{});
    // Once complete, the year is there under its name, whole and without a password, and nothing is left aside.
    EXPECT_TRUE(driver.seen().isEmpty()) << driver.seen().join("|").toStdString();
    EXPECT_EQ(fillYearList(dir), std::vector<std::string>{"JQM2019"});
    // Only the sizes are compared, because clearing the password may change bytes inside the file.
    EXPECT_EQ(test::readFile(dir / "JQM2019" / "VelkorTellixDataFile.db").size(), bytes.size());
    EXPECT_EQ(sqlValue(dir / "JQM2019" / "VelkorTellixDataFile.db", "SELECT typeof(Magtigingsnr) FROM Firma"), "null");
    EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{});
}

TEST_F(Years, ATemplateThatCannotBeReadLeavesNeitherAYearNorAHiddenFolder) {
    // A template that opens but fails at the first read: the copy stops after the year was begun.
    const fs::path templ = dir / "VelkorTellixDataFile.db";
    fs::remove(templ);
    // On Linux a folder can be opened for reading like a file, but the first read from it fails,
    // which is exactly the moment wanted here.
    fs::create_directory(templ);
    TFormNuwe form;
    test::ModalDriver driver;
    driver.expect({"Cannot read", mrOk});
    test::runModal(form, [&] {
        form.Edit1->setText("Bad2024");
        test::click(form.OKButton);
    });
    EXPECT_EQ(driver.seen().size(), 1);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    EXPECT_EQ(fillYearList(dir), std::vector<std::string>{});
    EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{});
    EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(Years, ANewYearClearsWhatAKilledCreationLeftAside) {
    makeYear("Kept2024");
    // The later counts are measured against this list, so hidden entries that were there from the
    // start do no harm.
    const std::vector<std::string> before = hiddenEntries(dir);
    // A creation killed half-way, in a process of its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child kills itself while the staging folder is half filled. SIGKILL cannot be
        // caught, so no clean-up code runs and the folder stays. Should the build return after
        // all, the child exits normally and the WIFSIGNALED check fails.
        buildFolderInPlace(dir / "Killed2024", [](const fs::path& staging) {
            writeFile(staging / "VelkorTellixDataFile.db", "truncated");
            ::kill(::getpid(), SIGKILL);
        });
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Exactly one hidden folder is left over, and the year list does not show it.
    ASSERT_EQ(hiddenEntries(dir).size(), before.size() + 1);
    EXPECT_EQ(fillYearList(dir), std::vector<std::string>{"Kept2024"});

    TFormNuwe form;
    test::ModalDriver driver;
    test::runModal(form, [&] {
        form.Edit1->setText("JQM2019");
        test::click(form.OKButton);
    });
    EXPECT_TRUE(driver.seen().isEmpty()) << driver.seen().join("|").toStdString();
    // The new year has a different name from the killed one, so the clearing covers leftovers of
    // other years and not just its own.
    EXPECT_EQ(hiddenEntries(dir), before);
    EXPECT_EQ(fillYearList(dir), (std::vector<std::string>{"JQM2019", "Kept2024"}));
}
