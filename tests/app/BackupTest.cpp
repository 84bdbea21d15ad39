/*
 * Takes the backup and recovery wizard through its pages by clicking its buttons inside a modal
 * run, and checks the messages, archives and year folders that result. Helpers lead a fresh form
 * to a chosen page, with a driver primed beforehand for the boxes that will come up. backUp and
 * restore wrap a whole pass and leave the comparison of files to the tests. Archives are written
 * and read with libzip directly where the programme's own code must not vouch for itself. The list
 * of drives and FormData are global state that the fixture sets up and puts back.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTreeWidget>
#include <chrono>
#include <map>
#include <set>

#include "Archive.h"
#include "BackupF.h"
#include "DataUnit.h"
#include "Drives.h"
#include "FileResolver.h"
#include "ModalDriver.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

const char* const kComplete = "Backup complete";
const char* const kQuestion =
    "Do you want to forward the backup just made for VELKOR TELLIX SUPPORT? - Can only be sent by e-mail. ";
const char* const kRecovered = "Recovering complete";

using test::readFile;
using test::writeFile;

// The bytes of one entry of an archive, read with libzip itself; "<missing>" when there is no such entry.
std::string zipEntry(const fs::path& archive, const std::string& name) {
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    if (!za) return "<no archive>";
    std::string out = "<missing>";
    zip_stat_t st;
    if (zip_stat(za, name.c_str(), 0, &st) == 0) {
        zip_file_t* f = zip_fopen(za, name.c_str(), 0);
        // The whole entry is read in one call; a count other than the size recorded in the archive
        // counts as unreadable.
        out.assign(st.size, '\0');
        if (!f || zip_fread(f, out.data(), st.size) != static_cast<zip_int64_t>(st.size)) out = "<unreadable>";
        if (f) zip_fclose(f);
    }
    // The archive was opened only for reading, so it is dropped without a write.
    zip_discard(za);
    return out;
}

// Builds an archive holding exactly these entries (name -> bytes), as a hostile or foreign tool could.
void makeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, data] : entries) {
        // libzip does not copy these bytes but reads them when the archive is closed, so entries
        // must live until then. The last argument 0 leaves them the caller's to free.
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_GUESS), 0) << name;
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Every file below `root` with its bytes (folders as "<dir>").
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> tree;
    // Paths are taken relative to root, so trees can be compared as maps: one comparison shows
    // files added, removed or changed.
    for (const auto& e : fs::recursive_directory_iterator(root))
        tree[e.path().lexically_relative(root).string()] = e.is_directory() ? "<dir>" : readFile(e.path());
    return tree;
}

// The file names of a folder ending in ".zip" without regard to case, plus anything left half-written.
std::set<std::string> archivesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        QString u = QString::fromStdString(n).toUpper();
        if (u.endsWith(".ZIP") || u.contains(".PART") || u.contains(".TMP")) names.insert(n);
    }
    return names;
}

// Each test gets a program folder and a FormData of its own. The wizard reads drives through a
// global override that is lifted in TearDown, or the next test would be offered temporary folders
// that no longer exist.
class Backup : public test::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        FormData = new TFormData();
    }
    void TearDown() override {
        setDriveRootsForTesting(std::nullopt);
        delete FormData;
        FormData = nullptr;
        ProgramFolderTest::TearDown();
    }

    // A year folder with its database and a file of the test's choosing.
    fs::path makeYear(const std::string& name, const std::string& marker = "first") {
        // The marker ends up in Notes/run.txt, whose bytes later tell which state of the year an
        // archive or a recovery holds.
        fs::path year = ProgramFolderTest::makeYear(name);
        writeFile(year / "Notes" / "run.txt", marker);
        return year;
    }
    // The name under which an archive holds a file of the year folder: its absolute path without the "/".
    std::string entryName(const std::string& year, const std::string& file) const {
        // For example, /tmp/p/Alpha2024/Notes/run.txt is held as tmp/p/Alpha2024/Notes/run.txt.
        return (dir / year / file).string().substr(1);
    }

    static void check(QListWidget* list, const QStringList& names) {
        for (const QString& n : names) {
            auto items = list->findItems(n, Qt::MatchExactly);
            // Exactly one match is required: a name listed twice or not at all stops the helper
            // before it checks anything wrong.
            ASSERT_EQ(items.size(), 1) << n.toStdString();
            items[0]->setCheckState(Qt::Checked);
        }
    }
    static void check(QTreeWidget* list, const QStringList& names) {
        for (const QString& n : names) {
            // Column 0 holds the archive's name; column 1 is its date.
            auto items = list->findItems(n, Qt::MatchExactly, 0);
            ASSERT_EQ(items.size(), 1) << n.toStdString();
            items[0]->setCheckState(0, Qt::Checked);
        }
    }
    static void selectDrive(TBackupForm& form, const fs::path& drive) {
        // The list is disabled until this choice is made. Its entries end in a slash, which is
        // added to the path for the search.
        form.HDD2check->click();
        auto items = form.DiskList->findItems(QString::fromStdString(drive.string()) + "/", Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << drive;
        form.DiskList->setCurrentItem(items[0]);
    }
    static void next(TBackupForm& form) { test::click(form.VoortButton); }

    // Walks a fresh wizard to the backup's last page with `years` checked; `drive` empty means "Install Dir".
    static void toBackupPage(TBackupForm& form, const QStringList& years, const fs::path& drive = {}) {
        // From the start page over the choice page, where a backup is the default, to the list of
        // years.
        next(form);
        next(form);
        ASSERT_EQ(form.currentPageName(), "StelselPage");
        check(form.StelselList, years);
        next(form);
        ASSERT_EQ(form.currentPageName(), "WaarPage");
        if (!drive.empty()) selectDrive(form, drive);
        next(form);
        ASSERT_EQ(form.currentPageName(), "BackupPage");
    }
    // Walks a fresh wizard to the recovery list; `drive` empty means "Install Dir".
    static void toBackupsPage(TBackupForm& form, const fs::path& drive = {}) {
        next(form);
        // Clicking HerwinCheck turns the wizard to recovery, which skips the list of years and
        // goes straight to the place.
        form.HerwinCheck->click();
        next(form);
        ASSERT_EQ(form.currentPageName(), "WaarPage");
        if (!drive.empty()) selectDrive(form, drive);
        next(form);
        ASSERT_EQ(form.currentPageName(), "BackupsPage");
    }

    // One complete backup of `years` that succeeds, the mail declined.
    void backUp(const QStringList& years, const fs::path& drive = {}) {
        TBackupForm form;
        test::ModalDriver driver;
        // Both answers are set before the run starts, because the boxes open inside the last click
        // and block it until they are answered.
        driver.expect({kComplete, mrOk});
        driver.expect({kQuestion, mrNo});
        const int result = test::runModal(form, [&] {
            toBackupPage(form, years, drive);
            next(form);
        });
        EXPECT_EQ(result, mrOk);
        // Comparing the full texts also proves the order and that no further box came up.
        EXPECT_EQ(driver.seen(), (QStringList{kComplete, kQuestion}));
    }

    // One recovery of the checked archives; `messages` are the boxes expected, each answered with OK.
    QStringList restore(const QStringList& archives, const QStringList& messages, const fs::path& drive = {}) {
        TBackupForm form;
        test::ModalDriver driver;
        // A message may be just a part of the box's text, such as "Exception: ", so the full texts
        // are returned for closer checks.
        for (const QString& m : messages) driver.expect({m, mrOk});
        const int result = test::runModal(form, [&] {
            toBackupsPage(form, drive);
            check(form.BackupList, archives);
            next(form);
            EXPECT_EQ(form.currentPageName(), "RestorePage");
            next(form);
        });
        EXPECT_EQ(result, mrOk);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
        return driver.seen();
    }
};

}  // namespace

TEST_F(Backup, TheWizardWalksItsPagesForwardAndBack) {
    makeYear("Alpha2024");
    test::TempDir drive;
    setDriveRootsForTesting(QStringList{QString::fromStdString(drive.str())});
    TBackupForm form;
    test::ModalDriver driver;
    test::runModal(form, [&] {
        EXPECT_EQ(form.windowTitle(), "Rugsteun");
        EXPECT_EQ(form.objectName(), "BackupForm");
        EXPECT_TRUE(form.RugsteunCheck->isChecked());
        EXPECT_TRUE(form.HddCheck->isChecked());
        EXPECT_FALSE(form.DiskList->isEnabled());

        struct Step {
            const char* action;  // "next", "back", "recover", "backup"
            const char* page;    // the page shown afterwards
            bool backEnabled;
            const char* nextText;
        };
        // The rows build on one another, since each starts from the page the last one left. The
        // row "start" matches no action and checks the wizard as it opens. The year must be
        // checked before the second way through, as the wizard does not leave StelselPage for a
        // backup without one.
        const Step steps[] = {
            {"start", "StartPage", false, "Next"},
            {"next", "KeusePage", false, "continue"},
            {"next", "StelselPage", true, "continue"},
            {"back", "KeusePage", false, "continue"},
            {"recover", "KeusePage", false, "continue"},
            {"next", "WaarPage", true, "continue"},
            {"back", "KeusePage", false, "continue"},
            {"next", "WaarPage", true, "continue"},
            {"next", "BackupsPage", true, "continue"},
            {"back", "WaarPage", true, "continue"},
            {"next", "BackupsPage", true, "continue"},
            {"next", "RestorePage", true, "Finish"},
            {"back", "BackupsPage", true, "continue"},
            {"back", "WaarPage", true, "continue"},
            {"back", "KeusePage", false, "continue"},
            {"backup", "KeusePage", false, "continue"},
            {"next", "StelselPage", true, "continue"},
            {"check", "StelselPage", true, "continue"},
            {"next", "WaarPage", true, "continue"},
            {"back", "StelselPage", true, "continue"},
            {"next", "WaarPage", true, "continue"},
            {"next", "BackupPage", true, "Finish"},
            {"back", "WaarPage", true, "continue"},
        };
        for (const Step& s : steps) {
            const std::string a = s.action;
            if (a == "next") next(form);
            else if (a == "back") test::click(form.TerugButton);
            else if (a == "recover") form.HerwinCheck->click();
            else if (a == "backup") form.RugsteunCheck->click();
            else if (a == "check") check(form.StelselList, {"Alpha2024"});
            SCOPED_TRACE(std::string(s.action) + " -> " + s.page);
            EXPECT_EQ(form.currentPageName(), s.page);
            EXPECT_EQ(form.TerugButton->isEnabled(), s.backEnabled);
            EXPECT_EQ(form.VoortButton->text(), s.nextText);
            // The note on generations belongs to a recovery only.
            EXPECT_EQ(!form.Label13->isHidden(), form.HerwinCheck->isChecked());
        }
        // The drive list follows the choice of place and keeps its selection.
        selectDrive(form, drive.path());
        EXPECT_TRUE(form.DiskList->isEnabled());
        form.HddCheck->click();
        EXPECT_FALSE(form.DiskList->isEnabled());
        ASSERT_NE(form.DiskList->currentItem(), nullptr);
        EXPECT_EQ(form.DiskList->currentItem()->text(), QString::fromStdString(drive.str()) + "/");
        // Ends the modal run straight away, without the question that the cancel button asks.
        form.setModalResult(mrCancel);
    });
    EXPECT_TRUE(driver.seen().isEmpty());
}

TEST_F(Backup, TheYearListAndTheDriveList) {
    makeYear("beta2024");
    makeYear("Alpha2024");
    // None of these three may be listed: two folders with a dot in the name and a plain file.
    fs::create_directories(dir / "Alpha2024.old");
    fs::create_directories(dir / ".hidden");
    writeFile(dir / "Loose2024", "a file, not a year");
    test::TempDir a, b;
    // One root is given without a closing slash and one with it; both are to come out with exactly
    // one.
    setDriveRootsForTesting(QStringList{QString::fromStdString(a.str()), QString::fromStdString(b.str()) + "/"});
    TBackupForm form;
    QStringList years, drives;
    for (int i = 0; i < form.StelselList->count(); ++i) {
        years << form.StelselList->item(i)->text();
        EXPECT_EQ(form.StelselList->item(i)->checkState(), Qt::Unchecked);
    }
    for (int i = 0; i < form.DiskList->count(); ++i) drives << form.DiskList->item(i)->text();
    // The order is by name, not by creation: beta2024 was made first.
    EXPECT_EQ(years, (QStringList{"Alpha2024", "beta2024"}));
    EXPECT_EQ(drives, (QStringList{QString::fromStdString(a.str()) + "/", QString::fromStdString(b.str()) + "/"}));

    // Without a list of its own, the wizard offers the mounted volumes, the root of the system among them.
    setDriveRootsForTesting(std::nullopt);
    const QStringList real = driveRoots();
    EXPECT_TRUE(real.contains("/")) << real.join(" ").toStdString();
    for (const QString& r : real) EXPECT_TRUE(r.endsWith("/")) << r.toStdString();
}

TEST_F(Backup, NineBackupsKeepTheNewestAndEightGenerations) {
    const QStringList years{"Alpha2024", "Beta2024"};
    for (const QString& y : years) makeYear(y.toStdString());
    // Ten runs go one past the point where all eight generations are filled, at run 9. After run
    // 10 the newest holds run 10, generation 1 run 9 and generation 8 run 2; what run 1 wrote is
    // gone.
    for (int run = 1; run <= 10; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // New bytes for each run make the archives distinguishable.
        for (const QString& y : years) writeFile(dir / y.toStdString() / "Notes" / "run.txt", "run " + std::to_string(run));
        backUp(years);
        for (const QString& qy : years) {
            const std::string y = qy.toStdString();
            std::set<std::string> expected{y + ".ZIP"};
            // After run 3 there are generations 1 and 2; from run 9 on the count stays at 8.
            for (int g = 1; g <= std::min(run - 1, 8); ++g) expected.insert(y + "_" + std::to_string(g) + ".ZIP");
            std::set<std::string> present;
            for (const std::string& n : archivesIn(dir))
                if (n.rfind(y, 0) == 0) present.insert(n);
            EXPECT_EQ(present, expected);
            // The newest holds this run; generation g the run g backups before it.
            EXPECT_EQ(zipEntry(dir / (y + ".ZIP"), entryName(y, "Notes/run.txt")), "run " + std::to_string(run));
            for (int g = 1; g <= std::min(run - 1, 8); ++g)
                EXPECT_EQ(zipEntry(dir / (y + "_" + std::to_string(g) + ".ZIP"), entryName(y, "Notes/run.txt")),
                          "run " + std::to_string(run - g));
        }
    }
    // The archive holds the whole year folder; "SendData.inf" names the last archive written.
    EXPECT_EQ(zipEntry(dir / "Beta2024.ZIP", entryName("Beta2024", "VelkorTellixDataFile.db")),
              readFile(dir / "Beta2024" / "VelkorTellixDataFile.db"));
    // Beta2024 is backed up last, so its archive is the one named.
    EXPECT_EQ(readFile(dir / "SendData.inf"), "ZIP" + (dir / "Beta2024.ZIP").string() + "\r\n");
}

TEST_F(Backup, OnlyTheUnbrokenRunOfGenerationsMoves) {
    makeYear("Alpha2024", "new");
    struct Case {
        const char* what;
        std::map<std::string, std::string> before;  // archives present before the backup, with their bytes
        std::map<std::string, std::string> after;   // the older archives afterwards ("Alpha2024.ZIP" is new)
    };
    // The run is counted from generation 1 up to the first free number. With a gap at 2, cur
    // becomes generation 1 and g1 becomes 2, while g4 stays because nothing pushes it. Without a
    // current archive nothing moves, and with all eight filled g8 is dropped.
    const std::vector<Case> cases = {
        {"first backup", {}, {}},
        {"a gap at 2", {{"Alpha2024.ZIP", "cur"}, {"Alpha2024_1.ZIP", "g1"}, {"Alpha2024_4.ZIP", "g4"}},
         {{"Alpha2024_1.ZIP", "cur"}, {"Alpha2024_2.ZIP", "g1"}, {"Alpha2024_4.ZIP", "g4"}}},
        {"generations but no archive", {{"Alpha2024_1.ZIP", "g1"}}, {{"Alpha2024_1.ZIP", "g1"}}},
        {"other spellings", {{"alpha2024.zip", "cur"}, {"ALPHA2024_1.Zip", "g1"}},
         {{"Alpha2024_1.ZIP", "cur"}, {"Alpha2024_2.ZIP", "g1"}}},
        {"all eight", {{"Alpha2024.ZIP", "cur"}, {"Alpha2024_1.ZIP", "g1"}, {"Alpha2024_2.ZIP", "g2"},
                       {"Alpha2024_3.ZIP", "g3"}, {"Alpha2024_4.ZIP", "g4"}, {"Alpha2024_5.ZIP", "g5"},
                       {"Alpha2024_6.ZIP", "g6"}, {"Alpha2024_7.ZIP", "g7"}, {"Alpha2024_8.ZIP", "g8"}},
         {{"Alpha2024_1.ZIP", "cur"}, {"Alpha2024_2.ZIP", "g1"}, {"Alpha2024_3.ZIP", "g2"}, {"Alpha2024_4.ZIP", "g3"},
          {"Alpha2024_5.ZIP", "g4"}, {"Alpha2024_6.ZIP", "g5"}, {"Alpha2024_7.ZIP", "g6"}, {"Alpha2024_8.ZIP", "g7"}}},
        // The automatic backups are no generations of the wizard's.
        {"automatic backups", {{"Alpha2024.ZIP", "cur"}, {"Alpha2024_autobk_1.zip", "auto"}},
         {{"Alpha2024_1.ZIP", "cur"}, {"Alpha2024_autobk_1.zip", "auto"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Archives of the last case would otherwise join the next one's run of generations.
        for (const std::string& n : archivesIn(dir)) fs::remove(dir / n);
        // Plain text does for archives here, as it shows which file went where.
        for (const auto& [name, bytes] : c.before) writeFile(dir / name, bytes);
        backUp({"Alpha2024"});
        std::set<std::string> expected{"Alpha2024.ZIP"};
        for (const auto& [name, bytes] : c.after) {
            expected.insert(name);
            EXPECT_EQ(readFile(dir / name), bytes) << name;
        }
        EXPECT_EQ(archivesIn(dir), expected);
        EXPECT_EQ(zipEntry(dir / "Alpha2024.ZIP", entryName("Alpha2024", "Notes/run.txt")), "new");
    }
}

TEST_F(Backup, ABackupToADriveReplacesTheArchiveThereAndKeepsNoGenerations) {
    makeYear("Alpha2024", "on the drive");
    test::TempDir other, drive;
    setDriveRootsForTesting(QStringList{QString::fromStdString(other.str()), QString::fromStdString(drive.str())});
    // The drive already has an archive spelt in lower case. It is replaced under that spelling
    // instead of getting a second file beside it.
    writeFile(drive / "alpha2024.zip", "an older archive under another spelling");
    // Must come through unchanged, as a backup elsewhere rotates nothing in the program folder.
    writeFile(dir / "Alpha2024.ZIP", "the program folder's own");
    backUp({"Alpha2024"}, drive.path());
    EXPECT_EQ(archivesIn(drive.path()), std::set<std::string>{"alpha2024.zip"});
    EXPECT_EQ(zipEntry(drive / "alpha2024.zip", entryName("Alpha2024", "Notes/run.txt")), "on the drive");
    // The drive that was offered but not picked gets nothing.
    EXPECT_TRUE(fs::is_empty(other.path()));
    EXPECT_EQ(archivesIn(dir), std::set<std::string>{"Alpha2024.ZIP"});
    EXPECT_EQ(readFile(dir / "Alpha2024.ZIP"), "the program folder's own");
    // SendData.inf is written to the program folder even when the archive lies on a drive.
    EXPECT_EQ(readFile(dir / "SendData.inf"), "ZIP" + (drive / "alpha2024.zip").string() + "\r\n");
}

TEST_F(Backup, AFailedYearKeepsItsGenerationsAndTheOthersGoOn) {
    const QStringList years{"Alpha2024", "Beta2024", "Gamma2024"};
    for (const QString& y : years) makeYear(y.toStdString());
    for (int run = 0; run < 9; ++run) backUp(years);  // every year with its archive and eight generations
    // Taken with all 27 archives in place, three years with nine each, to compare every generation
    // with its former neighbour.
    const auto before = snapshot(dir);

    {
        TBackupForm form;
        test::ModalDriver driver;
        driver.expect({"Exception: ", mrOk});
        driver.expect({"Backup not complete", mrOk});
        // Two of three years succeeded, so the offer to mail still follows.
        driver.expect({kQuestion, mrNo});
        test::runModal(form, [&] {
            toBackupPage(form, years);
            // The year folder goes away between the choice and the backup.
            fs::remove_all(dir / "Beta2024");
            next(form);
        });
        ASSERT_EQ(driver.seen().size(), 3);
        EXPECT_TRUE(driver.seen()[0].contains("Beta2024")) << driver.seen()[0].toStdString();
        EXPECT_EQ(driver.seen()[1], "Backup not complete. Not backed up: Beta2024");
        // The failed year lost nothing; the others moved one generation on.
        for (int g = 0; g <= 8; ++g) {
            // Number 0 stands for the newest archive. For the years that went on, the bytes of 1
            // come from 0 and those of 8 from 7; for Beta2024 each stays in its place.
            const std::string suffix = g == 0 ? ".ZIP" : "_" + std::to_string(g) + ".ZIP";
            EXPECT_EQ(readFile(dir / ("Beta2024" + suffix)), before.at("Beta2024" + suffix)) << suffix;
            if (g > 0) {
                const std::string newer = g == 1 ? ".ZIP" : "_" + std::to_string(g - 1) + ".ZIP";
                EXPECT_EQ(readFile(dir / ("Alpha2024" + suffix)), before.at("Alpha2024" + newer)) << suffix;
                EXPECT_EQ(readFile(dir / ("Gamma2024" + suffix)), before.at("Gamma2024" + newer)) << suffix;
            }
        }
        // Still 27: the years that went on each gained a new archive and lost their oldest.
        EXPECT_EQ(archivesIn(dir).size(), 27u);  // nothing half-written left behind
    }

    // When no year could be backed up, there is nothing to offer for mailing.
    TBackupForm alone;
    test::ModalDriver second;
    second.expect({"Exception: ", mrOk});
    second.expect({"Backup not complete. Not backed up: Gamma2024", mrOk});
    const int result = test::runModal(alone, [&] {
        toBackupPage(alone, {"Gamma2024"});
        fs::remove_all(dir / "Gamma2024");
        next(alone);
    });
    EXPECT_EQ(result, mrOk);
    // The exception and the closing message, and no third box with the offer.
    EXPECT_EQ(second.seen().size(), 2);
    EXPECT_EQ(archivesIn(dir).size(), 27u);
}

TEST_F(Backup, AGenerationThatCannotMoveStopsTheBackupAndLosesNothing) {
    makeYear("Alpha2024");
    makeYear("Beta2024");
    // Seven generations and a current archive make an unbroken run, so the rotation has to reach
    // number 8.
    for (int g = 1; g <= 7; ++g) writeFile(dir / ("Alpha2024_" + std::to_string(g) + ".ZIP"), "g" + std::to_string(g));
    writeFile(dir / "Alpha2024.ZIP", "cur");
    // The oldest generation's name is taken by a folder that cannot be removed.
    writeFile(dir / "Alpha2024_8.ZIP" / "inside.txt", "a folder in the way");
    const auto before = snapshot(dir);

    TBackupForm form;
    test::ModalDriver driver;
    driver.expect({"Alpha2024_8.ZIP", mrOk});  // the file system's own message
    // Unlike a year that fails, a blocked rotation ends the whole backup, so Beta2024 is not
    // reached.
    test::runModal(form, [&] {
        toBackupPage(form, {"Alpha2024", "Beta2024"});
        next(form);
        // The backup stopped on its page: no closing message, no later year, no hourglass left.
        EXPECT_EQ(form.currentPageName(), "BackupPage");
        // The override cursor belongs to the whole application, so one left set would outlast the
        // wizard.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        form.setModalResult(mrCancel);
    });
    EXPECT_EQ(driver.seen().size(), 1);
    auto after = snapshot(dir);
    // Whether this file was written is left open here; erasing an absent key does nothing.
    after.erase("SendData.inf");
    auto expected = before;
    expected.erase("SendData.inf");
    EXPECT_EQ(after, expected);
    EXPECT_FALSE(fs::exists(dir / "Beta2024.ZIP"));
}

TEST_F(Backup, RecoveryPutsBackTheBackedUpBytes) {
    const fs::path year = makeYear("Alpha2024", "as backed up");
    const std::string db = readFile(year / "VelkorTellixDataFile.db");
    test::TempDir drive;
    setDriveRootsForTesting(QStringList{QString::fromStdString(drive.str())});
    struct Case {
        const char* archive;
        bool onDrive;
    };
    // The wizard's own backup, an automatic backup (same layout, lower-case name) and a backup on a drive.
    const Case cases[] = {{"Alpha2024.ZIP", false}, {"Alpha2024_autobk_12.zip", false}, {"Alpha2024.ZIP", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + (c.onDrive ? " on a drive" : ""));
        const fs::path place = c.onDrive ? drive.path() : dir;
        // The archive is made before the year changes below, so it holds the earlier bytes. With /
        // as root the entries have the layout of the wizard's own archives.
        zipFolder(place / c.archive, year, "/");
        // A connection is left open on the year, and the year changes after the backup.
        FormData->ConnectionHoofgids.open((dir / "VelkorTellixDataFile.db").string());
        FormData->ConnectionYear.open((year / "VelkorTellixDataFile.db").string());
        writeFile(year / "VelkorTellixDataFile.db", "changed since");
        writeFile(year / "Notes" / "run.txt", "changed too");
        writeFile(year / "Added.txt", "new since the backup");

        EXPECT_EQ(restore({c.archive}, {kRecovered}, c.onDrive ? drive.path() : fs::path()), QStringList{kRecovered});
        EXPECT_EQ(readFile(year / "VelkorTellixDataFile.db"), db);
        EXPECT_EQ(readFile(year / "Notes" / "run.txt"), "as backed up");
        // Recovery overwrites what the archive holds but does not clear the folder first.
        EXPECT_EQ(readFile(year / "Added.txt"), "new since the backup");
        EXPECT_FALSE(FormData->ConnectionYear.connected());
        EXPECT_TRUE(FormData->ConnectionHoofgids.connected());
        // Closed and removed so that the next pass can open the template and list archives afresh.
        FormData->ConnectionHoofgids.close();
        fs::remove(place / c.archive);
    }
}

TEST_F(Backup, TheRecoveryListShowsEveryArchiveWithItsDate) {
    makeYear("Alpha2024");
    // One byte is enough: an archive need not be readable to be listed.
    writeFile(dir / "Beta2024.ZIP", "x");
    writeFile(dir / "alpha2024_autobk_12.zip", "x");
    writeFile(dir / "Alpha2024_1.ZIP", "x");
    writeFile(dir / "notes.txt", "not an archive");
    // A folder ending in .zip is not an archive and stays out of the list.
    fs::create_directories(dir / "Folder.zip");
    // Thirty hours back puts the date on another day than the files written just now, so a list
    // showing the current time would fail.
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(30);
    fs::last_write_time(dir / "Beta2024.ZIP", when);
    TBackupForm form;
    test::runModal(form, [&] {
        toBackupsPage(form);
        QTreeWidget* list = form.BackupList;
        ASSERT_EQ(list->headerItem()->text(0), "Year");
        ASSERT_EQ(list->headerItem()->text(1), "Last Backup");
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            names << list->topLevelItem(i)->text(0);
            EXPECT_EQ(list->topLevelItem(i)->checkState(0), Qt::Unchecked);
            EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}$")
                            .match(list->topLevelItem(i)->text(1))
                            .hasMatch())
                << list->topLevelItem(i)->text(1).toStdString();
        }
        // Sorted without regard to case: by plain bytes the lower-case name would come last.
        EXPECT_EQ(names, (QStringList{"Alpha2024_1.ZIP", "alpha2024_autobk_12.zip", "Beta2024.ZIP"}));
        const QDateTime shown = QDateTime::fromString(list->topLevelItem(2)->text(1), "yyyy/MM/dd HH:mm:ss");
        // Five seconds allow for the dropped fraction and the time the test itself takes.
        EXPECT_LE(std::abs(shown.secsTo(QDateTime::currentDateTime().addSecs(-30 * 3600))), 5);
        form.setModalResult(mrCancel);
    });
}

TEST_F(Backup, HostileArchivesAreRefusedWithNothingWritten) {
    const fs::path year = makeYear("Alpha2024", "as it is");
    makeYear("Beta2024", "as it is");
    // Packed before run.txt changes, so a recovery of it can be seen by the text going back.
    zipFolder(dir / "Good.ZIP", year, "/");
    writeFile(year / "Notes" / "run.txt", "changed");
    const std::string db = entryName("Alpha2024", "VelkorTellixDataFile.db");
    struct Case {
        const char* what;
        std::string hostile;  // an entry beside a harmless one for the year
        const char* reason;
    };
    const Case cases[] = {
        {"climbing out", entryName("Alpha2024", "../../escaped.txt"), "'..'"},
        {"a second year", entryName("Beta2024", "VelkorTellixDataFile.db"), "'Beta2024'"},
        {"outside the program folder", (tmp.path() / "elsewhere.txt").string().substr(1), "outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first entry is an ordinary one for Alpha2024. It must not be written either, so the
        // whole archive has to be checked before anything is unpacked.
        makeZip(dir / "Evil.ZIP", {{db, "replaced"}, {c.hostile, "planted"}});
        // Taken from the temporary root above the program folder, so a file that landed outside
        // would show too.
        auto before = snapshot(tmp.path());
        // A good archive checked with it is still recovered.
        const QStringList seen =
            restore({"Evil.ZIP", "Good.ZIP"}, {"Exception: ", "Recovering not complete. Not recovered: Evil.ZIP"});
        // The refusal and the closing message; Good.ZIP adds no box of its own.
        ASSERT_EQ(seen.size(), 2);
        EXPECT_TRUE(seen[0].contains(c.reason)) << seen[0].toStdString();
        auto after = snapshot(tmp.path());
        EXPECT_EQ(after.at("program/Alpha2024/Notes/run.txt"), "as it is");
        // The one change that the good archive made is undone in the copy; after that the trees
        // must be equal.
        after["program/Alpha2024/Notes/run.txt"] = "changed";
        EXPECT_EQ(after, before);
        // Back to the changed text, or the next case could not tell that Good.ZIP was recovered.
        writeFile(year / "Notes" / "run.txt", "changed");
    }
    EXPECT_FALSE(fs::exists(tmp.path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere.txt"));
}

TEST_F(Backup, MissingChoicesKeepThePage) {
    makeYear("Alpha2024");
    test::TempDir drive;
    setDriveRootsForTesting(QStringList{QString::fromStdString(drive.str())});
    const char* noYear = "First select a system before proceeding";
    const char* noDrive = "First select the drive where the backup is to be made";
    // A backup needs a year and then a drive, a recovery just the drive, since the year comes from
    // the archive.
    for (bool recover : {false, true}) {
        SCOPED_TRACE(recover ? "recover" : "backup");
        TBackupForm form;
        test::ModalDriver driver;
        if (!recover) driver.expect({noYear, mrOk});
        driver.expect({noDrive, mrOk});
        test::runModal(form, [&] {
            next(form);
            if (recover) form.HerwinCheck->click();
            next(form);
            if (!recover) {
                next(form);
                EXPECT_EQ(form.currentPageName(), "StelselPage");
                EXPECT_EQ(driver.seen(), QStringList{noYear});
                check(form.StelselList, {"Alpha2024"});
                next(form);
            }
            ASSERT_EQ(form.currentPageName(), "WaarPage");
            // Choosing the drives without picking one from the list is what brings the message.
            form.HDD2check->click();
            next(form);
            EXPECT_EQ(form.currentPageName(), "WaarPage");
            EXPECT_EQ(driver.seen().back(), noDrive);
            selectDrive(form, drive.path());
            next(form);
            EXPECT_EQ(form.currentPageName(), recover ? "BackupsPage" : "BackupPage");
            form.setModalResult(mrCancel);
        });
        EXPECT_TRUE(driver.unexpected().isEmpty());
    }
}

TEST_F(Backup, AnUnreadableBackupFolderIsReported) {
    test::TempDir drive;
    // Offered as a drive but never created, so reading it fails.
    const fs::path gone = drive / "gone";
    setDriveRootsForTesting(QStringList{QString::fromStdString(gone.string())});
    TBackupForm form;
    test::ModalDriver driver;
    driver.expect({"There was an error reading the backup directory. Click ' Go Back ' and try again", mrOk});
    test::runModal(form, [&] {
        toBackupsPage(form, gone);
        // The page is still reached, with an empty list, so the user can go back from it.
        EXPECT_EQ(form.BackupList->topLevelItemCount(), 0);
        form.setModalResult(mrCancel);
    });
    EXPECT_EQ(driver.seen().size(), 1);
}

TEST_F(Backup, NothingCheckedRecoversNothingAndSaysSo) {
    makeYear("Alpha2024");
    // Its bytes would fail a recovery; the closing message without an exception shows that an
    // unchecked archive is left alone.
    writeFile(dir / "Alpha2024.ZIP", "not even an archive");
    const auto before = snapshot(dir);
    // Having nothing to do counts as complete, with the same message as a full recovery.
    EXPECT_EQ(restore({}, {kRecovered}), QStringList{kRecovered});
    EXPECT_EQ(snapshot(dir), before);
}

TEST_F(Backup, CancelAsksFirst) {
    makeYear("Alpha2024");
    const char* question = "Cancel backup / recover process?";
    TBackupForm form;
    test::ModalDriver driver;
    driver.expect({question, mrNo});
    driver.expect({question, mrYes});
    const int result = test::runModal(form, [&] {
        next(form);
        next(form);
        // The first answer is No: the wizard stays open on the same page. The second, Yes, ends it
        // with mrCancel.
        test::click(form.BitBtn3);
        EXPECT_TRUE(form.inModalRun());
        EXPECT_EQ(form.currentPageName(), "StelselPage");
        test::click(form.BitBtn3);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(driver.seen(), (QStringList{question, question}));
    EXPECT_TRUE(archivesIn(dir).empty());
}

TEST_F(Backup, ABackupNeverMovesAnotherYearsArchive) {
    // Two years made before their names were refused side by side, each with archives of its own.
    makeYear("ABC2024", "abc");
    makeYear("ABC2024_1", "abc_1");
    // Leaves ABC2024.ZIP and ABC2024_1.ZIP, the second of which reads like generation 1 of
    // ABC2024.
    backUp({"ABC2024", "ABC2024_1"});
    struct Case {
        const char* what;
        const char* year;        // backed up
        const char* moved;       // the other year's archive its rotation would move
        const char* holds;       // the year that archive holds
    };
    const Case cases[] = {
        // ABC2024's newest archive would become "ABC2024_1.ZIP", where ABC2024_1's own archive is.
        {"a generation name taken", "ABC2024", "ABC2024_1.ZIP", "ABC2024_1"},
        // ABC2024_1's "newest archive" is ABC2024's previous one, put there by an earlier version.
        {"the newest archive taken", "ABC2024_1", "ABC2024_1.ZIP", "ABC2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For the second case the archive is overwritten with one of ABC2024, so name and content
        // disagree.
        if (std::string(c.holds) == "ABC2024") zipFolder(dir / "ABC2024_1.ZIP", dir / "ABC2024", "/");
        // The owner is told from the entries inside the archive, as the name fits both years.
        ASSERT_EQ(archiveYearName(dir / c.moved, "/", dir), c.holds);
        const auto before = snapshot(dir);
        TBackupForm form;
        test::ModalDriver driver;
        driver.expect({c.moved, mrOk});
        driver.expect({QString("Backup not complete. Not backed up: ") + c.year, mrOk});
        const int result = test::runModal(form, [&] {
            toBackupPage(form, {c.year});
            next(form);
        });
        EXPECT_EQ(result, mrOk);
        ASSERT_EQ(driver.seen().size(), 2);  // no "Backup complete", nothing offered for mailing
        // The message names the year whose archive is in the way, in quotes, not the year being
        // backed up.
        EXPECT_TRUE(driver.seen()[0].contains(QString("\"") + c.holds + "\"")) << driver.seen()[0].toStdString();
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
        EXPECT_EQ(snapshot(dir), before);  // not an archive moved, nothing written, not even "SendData.inf"
    }
}

TEST_F(Backup, ARecoveryRefusesAYearThatNewYearWouldRefuse) {
    makeYear("ABC2024", "as it is");
    const char* rule = "Die naam van die nuwe stelsel is ongeldig";
    struct Case {
        std::string year;    // the year the archive holds
        const char* reason;  // in the message
    };
    // ABC2024 exists, so the first two names clash with it: one differs in case alone, the other
    // reads like its generation 1. The last two, with a closing blank and a colon, are refused
    // whatever years exist.
    const Case cases[] = {
        {"abc2024", "differs only in case from \"ABC2024\""},
        {"ABC2024_1", "\"ABC2024\""},
        {"ABC2024 ", "a name no year may have"},
        {"Bad:2024", "a name no year may have"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        makeZip(dir / "Other.ZIP", {{entryName(c.year, "VelkorTellixDataFile.db"), "planted"},
                                    {entryName(c.year, "Notes/run.txt"), "planted"}});
        // Makes sure that the archive is read as holding this year, so the refusal is about the
        // name.
        ASSERT_EQ(archiveYearName(dir / "Other.ZIP", "/", dir), c.year);
        const auto before = snapshot(tmp.path());
        const QStringList seen = restore({"Other.ZIP"}, {rule, "Recovering not complete. Not recovered: Other.ZIP"});
        ASSERT_EQ(seen.size(), 2);
        EXPECT_TRUE(seen[0].contains(c.reason)) << seen[0].toStdString();
        EXPECT_TRUE(seen[0].contains("Other.ZIP")) << seen[0].toStdString();
        // No folder for the refused year may have been made either.
        EXPECT_EQ(snapshot(tmp.path()), before);
    }
}

TEST_F(Backup, ARecoveryOfAnArchiveHoldingAnotherYearAsksBeforeReplacingIt) {
    makeYear("ABC2024", "abc as it is");
    const fs::path xyz = makeYear("XYZ2024", "xyz as backed up");
    // A generation of ABC2024 by its name, holding XYZ2024.
    zipFolder(dir / "ABC2024_3.ZIP", xyz, "/");
    writeFile(xyz / "Notes" / "run.txt", "xyz changed since");
    // The driver looks for this beginning; the rest of the text is checked below.
    const char* question = "The archive ABC2024_3.ZIP holds the year \"XYZ2024\"";
    struct Case {
        int answer;
        const char* closing;
        const char* xyzAfter;
    };
    // No must come first: after Yes the note would already read as backed up, and a refusal could
    // not be told from a recovery.
    const Case cases[] = {{mrNo, "Recovering not complete. Not recovered: ABC2024_3.ZIP", "xyz changed since"},
                          {mrYes, kRecovered, "xyz as backed up"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == mrYes ? "Yes" : "No");
        TBackupForm form;
        test::ModalDriver driver;
        driver.expect({question, c.answer});
        driver.expect({c.closing, mrOk});
        test::runModal(form, [&] {
            toBackupsPage(form);
            check(form.BackupList, {"ABC2024_3.ZIP"});
            next(form);
            next(form);
        });
        ASSERT_EQ(driver.seen().size(), 2) << driver.seen().join("|").toStdString();
        EXPECT_TRUE(driver.seen()[0].contains("replaces the files of the year \"XYZ2024\"")) << driver.seen()[0].toStdString();
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
        EXPECT_EQ(readFile(xyz / "Notes" / "run.txt"), c.xyzAfter);
        // The year the file name points to is not touched by either answer.
        EXPECT_EQ(readFile(dir / "ABC2024" / "Notes" / "run.txt"), "abc as it is");
    }
    // Archives whose names say the year they hold are recovered without a question.
    zipFolder(dir / "xyz2024_2.zip", xyz, "/");
    // A difference in case, a generation number or the automatic suffix does not count as another
    // year.
    zipFolder(dir / "XYZ2024_autobk_7.zip", xyz, "/");
    EXPECT_EQ(restore({"xyz2024_2.zip", "XYZ2024_autobk_7.zip"}, {kRecovered}), QStringList{kRecovered});
}
