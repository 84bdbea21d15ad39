#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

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
#include "TestSupport.h"
#include "UitwisUnit.h"
#include "YearList.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

using test::sqlValue;
using test::writeFile;

const char* kComplete = "Auto backup complete";

class Years : public test::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        FormData = new TFormData();
        MainForm = new TMainForm();  // its English texts switch decides some captions
    }
    void TearDown() override {
        delete MainForm;
        MainForm = nullptr;
        delete FormData;
        FormData = nullptr;
        ProgramFolderTest::TearDown();
    }
    int64_t counter() { return IniFile(resolveNoCase(dir, "Autobackup.ini")).readInteger("AUTOBACKUP", "TELLER", -1); }
};

}  // namespace

TEST_F(Years, TheYearListHoldsFoldersWithoutDots) {
    makeYear("beta2024");
    makeYear("Alpha2024");
    makeYear("ABC.2024");
    fs::create_directories(dir / ".hidden");
    fs::create_directories(dir / "zeta");
    writeFile(dir / "file2024", "not a folder");
    EXPECT_EQ(fillYearList(dir), (std::vector<std::string>{"Alpha2024", "beta2024", "zeta"}));
}

TEST_F(Years, TheAutomaticBackupCountsAcrossYearsAndWraps) {
    fs::path year = makeYear("ABC2024");
    writeFile(year / "sub/notes.txt", "kept");
    writeFile(year / ".hidden", "also kept");
    IniFile::setValue(dir / "Autobackup.ini", "AUTOBACKUP", "STELSEL", "ABC2024");
    struct Case { int64_t stored; int64_t next; };
    // No counter yet: the first archive is 10. 99 is followed by 1; a counter outside 0 to 99 starts again.
    const Case cases[] = {{-1, 10}, {98, 99}, {99, 1}, {100, 10}, {5, 6}, {0, 1}};
    for (const Case& c : cases) {
        if (c.stored >= 0) IniFile::setValue(dir / "Autobackup.ini", "AUTOBACKUP", "TELLER", std::to_string(c.stored));
        test::ModalDriver driver;
        driver.expect({kComplete, mrOk});
        runAutoBackup();
        EXPECT_EQ(driver.seen(), QStringList{kComplete}) << c.stored;
        EXPECT_EQ(counter(), c.next) << c.stored;
        fs::path archive = dir / ("ABC2024_autobk_" + std::to_string(c.next) + ".zip");
        ASSERT_TRUE(fs::exists(archive)) << c.stored;
        std::vector<std::string> entries = archiveEntries(archive);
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
    const int64_t expected[] = {42, 43, 10};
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
        sqlite3* h = nullptr;
        sqlite3_open((dir / "VelkorTellixDataFile.db").c_str(), &h);
        sqlite3_exec(h, "UPDATE Firma SET Magtigingsnr='template'", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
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
    EXPECT_EQ(sqlValue(year / "VelkorTellixDataFile.db", "SELECT typeof(Magtigingsnr) FROM Firma"), "null");
    EXPECT_EQ(sqlValue(year / "VelkorTellixDataFile.db", "SELECT count(*) FROM Kodelys"),
              sqlValue(dir / "VelkorTellixDataFile.db", "SELECT count(*) FROM Kodelys"));
    EXPECT_TRUE(fs::exists(year / "Faktuur.INI"));
    EXPECT_TRUE(fs::exists(year / "Cost.INI"));
    EXPECT_FALSE(fs::exists(year / "KV.INI"));
    EXPECT_EQ(IniFile(resolveNoCase(year, "FAKTUUR.INI")).readInteger("OPSTELLING", "TIPE", 1), 0);
    EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(Years, AnEmptyCompanyTableGetsOneRowWithTheEmptyPassword) {
    {
        sqlite3* h = nullptr;
        sqlite3_open((dir / "VelkorTellixDataFile.db").c_str(), &h);
        sqlite3_exec(h, "DELETE FROM Firma", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    TFormNuwe form;
    test::runModal(form, [&] {
        form.Edit1->setText("Empty2024");
        test::click(form.OKButton);
    });
    fs::path db = dir / "Empty2024/VelkorTellixDataFile.db";
    EXPECT_EQ(sqlValue(db, "SELECT count(*) || '|' || typeof(Magtigingsnr) || '|' || typeof(Naam) FROM Firma"), "1|null|null");
}

TEST_F(Years, InvalidNewYearNamesCreateNothing) {
    makeYear("Taken2024");
    const std::string tooLong(101, 'x');
    const std::string names[] = {"Taken2024", "TAKEN2024", "a/b", "a\\b", "..", ".hidden", "ABC.2024", "tab\tname",
                                 tooLong, ""};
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
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_FALSE(fs::exists(dir / "ABC.2024"));
    EXPECT_FALSE(fs::exists(dir / "TAKEN2024"));
    EXPECT_EQ(fillYearList(dir), std::vector<std::string>{"Taken2024"});
}

TEST_F(Years, RemovingAYear) {
    makeYear("Old2023");
    fs::path kept = makeYear("Docs2023");
    writeFile(kept / "PDFInvoices/INV0001.pdf", "%PDF");
    FormData->ConnectionHoofgids.open((dir / "VelkorTellixDataFile.db").string());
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
            if (form.inModalRun()) form.setModalResult(mrCancel);
        });
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    };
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
        form.StelListDblClick();
        // After a double click the dialog stays for another choice.
        EXPECT_TRUE(form.inModalRun());
        test::click(form.CloseButton);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(driver.seen().size(), 1);
    EXPECT_FALSE(FormData->ConnectionYear.connected());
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
    EXPECT_FALSE(fs::exists(dir / "Bad2024"));
    EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(Years, RemovingWithoutAChosenYearAsksForOne) {
    makeYear("Kept2024");
    TFormUitwis form;
    test::ModalDriver driver;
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
