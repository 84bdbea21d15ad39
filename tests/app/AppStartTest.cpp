/*
 * Drives the programme's start, main window and settings the way a user or installer would,
 * against a temporary program folder. Tests first lay out marker, template or version files, then
 * create the long-lived windows and act on MainForm; a ModalDriver, given its expected answers
 * beforehand, deals with the message boxes that would otherwise block. Its record of boxes is
 * checked together with the files left behind. The windows are globals, so the fixture frees them
 * after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "BTWZoemUnit.h"
#include "CashFlowSettingsHook.h"
#include "DataUnit.h"
#include "Desktop.h"
#include "FileResolver.h"
#include "GrootbUnit.h"
#include "InstallSettings.h"
#include "KVOpstelF.h"
#include "KosteZoemUnit.h"
#include "MainUnit.h"
#include "ModalDriver.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "StartUp.h"
#include "TestSupport.h"
#include "TransUnit.h"
#include "UpdateCheck.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

using test::readFile;
using test::writeFile;

const char* kMarkerQuestion = "Please wait. The programme is already open in the background.";
const char* kNoTemplate = "Using the Oorskakel.exe program, you must first upgrade the data files in the main directory.";
const char* kReminder = "You have chosen to exit the program - Regular and reliable backups are strongly encouraged";
const char* kNoInternet = "Couldn't connect to the internet.";
const char* kNewVersion = "A new update for Velkor Tellix is available.";

// A program folder of its own for every test, with the built template database in it.
class Program : public test::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        marker = dir / (computerName() + "_Open.qv");
    }
    void TearDown() override {
        // The handlers set by tests capture locals of the test body by reference, so they are
        // cleared here before another test can reach them. The windows are freed before the base
        // class tears down its part.
        freeLongLivedWindows();
        setOpenDocumentHandler(nullptr);
        setStartProgramHandler(nullptr);
        ProgramFolderTest::TearDown();
    }

    // Its presence at the start means the programme is already open. Tests write it beforehand to
    // act out a second start, or check whether a start or a close left it.
    fs::path marker;
};

}  // namespace

TEST_F(Program, AFirstStartWritesTheMarkerAndCreatesTheWindowsInOrder) {
    ASSERT_TRUE(createLongLivedWindows());
    EXPECT_EQ(readFile(marker), "Open\n");
    EXPECT_TRUE(MainForm->Eng);
    EXPECT_EQ(MainForm->windowTitle(), "Velkor Tellix");
    EXPECT_EQ(MainForm->Banner->text(), "Velkor Tellix 2024e");
    ASSERT_NE(FormData, nullptr);
    EXPECT_EQ(FormData->objectName(), "FormData");
    EXPECT_FALSE(FormData->ConnectionHoofgids.connected());  // the creation step touches no connection
    EXPECT_EQ(TransForm->objectName(), "TransForm");
    EXPECT_EQ(GrootbForm->objectName(), "GrootbForm");
    // The ledger's "Detail" reaches the document history windows.
    EXPECT_TRUE(static_cast<bool>(TGrootbForm::openDocumentHistory));
    EXPECT_EQ(KosteZoemForm->objectName(), "KosteZoemForm");
    EXPECT_TRUE(TransForm->isHidden() && GrootbForm->isHidden() && BTWZoemForm->isHidden());
    // The toolbar as a user sees it.
    struct Button { const char* name; const char* caption; };
    for (const Button& b : {Button{"NuweButton", "New"}, Button{"OpenButton", "Open"}, Button{"RugsteunButton", "Backup"},
                            Button{"SpeedButton2", "User Manual"}, Button{"SpeedButton1", "Learning Accounting"},
                            Button{"UitwisButton", "Delete"}, Button{"HerstelButton", "Fix Data"}}) {
        auto* w = MainForm->findChild<QToolButton*>(b.name);
        ASSERT_NE(w, nullptr) << b.name;
        EXPECT_EQ(w->text(), b.caption) << b.name;
    }
    EXPECT_EQ(MainForm->SpeedButton2->toolTip(), "User Manual in Afrikaans only");
}

// The capture and invoicing windows reach the cash-flow settings window through the hook the shell sets.
TEST_F(Program, TheCashFlowSettingsHookOpensTheCashFlowSettingsWindowModallyAndFreesIt) {
    ASSERT_TRUE(createLongLivedWindows());
    ASSERT_TRUE(static_cast<bool>(openCashFlowSettings));
    const fs::path year = makeYear("ABC2024");
    FormData->ConnectionYear.open((year / "VelkorTellixDataFile.db").string());
    bool modal = false;
    test::ModalDriver driver;
    // The callback runs while showCashFlowSettings is still blocked in the window. It notes
    // whether the window is of the expected type and modal, then clicks UitButton so that the call
    // can return.
    driver.expectWindow({"KVOpstelForm", [&](QWidget* win) {
                             modal = qobject_cast<TKVOpstelForm*>(win) && static_cast<Form*>(win)->inModalRun();
                             test::click(static_cast<TKVOpstelForm*>(win)->UitButton);
                         }});
    EXPECT_TRUE(showCashFlowSettings());
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(modal);
    // Hiding is not enough: a closed window that was not destroyed would still be among the
    // top-level widgets and count here.
    int left = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) left += qobject_cast<TKVOpstelForm*>(w) != nullptr;
    EXPECT_EQ(left, 0);
    FormData->ConnectionYear.close();
}

TEST_F(Program, AnIgnoredMarkerIsDeletedAndNoNewOneIsWritten) {
    writeFile(marker, "Open\n");
    test::ModalDriver driver;
    // mrIgnore goes on with the start in spite of the marker, whereas mrClose in the next test
    // ends it.
    driver.expect({kMarkerQuestion, mrIgnore});
    ASSERT_TRUE(createLongLivedWindows());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_NE(FormData, nullptr);
    // Closing still shows the reminder, though there is no marker to delete.
    driver.expect({kNoInternet, mrOk});
    driver.expect({kReminder, mrOk});
    MainForm->show();
    MainForm->close();
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    // The marker question, the failed connection and the reminder make three.
    EXPECT_EQ(driver.seen().size(), 3);
}

TEST_F(Program, ClosingAtTheMarkerQuestionEndsTheStart) {
    writeFile(marker, "Open\n");
    test::ModalDriver driver;
    driver.expect({kMarkerQuestion, mrClose});
    EXPECT_FALSE(createLongLivedWindows());
    EXPECT_TRUE(MainForm->terminated());
    EXPECT_EQ(FormData, nullptr);  // nothing else is created
    // The marker stays, since it belongs to the instance that is taken to be running.
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(Program, AMissingTemplateEndsTheStartAndLeavesNoMarker) {
    // Without the template the start stops before FormData exists, and it must not leave a marker,
    // or the next start would ask about an instance that is not running.
    fs::remove(dir / "VelkorTellixDataFile.db");
    test::ModalDriver driver;
    driver.expect({kNoTemplate, mrOk});
    EXPECT_FALSE(createLongLivedWindows());
    EXPECT_EQ(FormData, nullptr);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(driver.seen(), QStringList{kNoTemplate});
}

TEST_F(Program, ShowingConnectsTheTemplateAndClosingRemovesTheMarker) {
    ASSERT_TRUE(createLongLivedWindows());
    test::ModalDriver driver;
    driver.expect({kNoInternet, mrOk});  // no update server configured
    MainForm->show();
    QApplication::processEvents();
    EXPECT_TRUE(FormData->ConnectionHoofgids.connected());
    driver.expect({kReminder, mrOk});
    MainForm->close();
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
}

TEST_F(Program, CheckForUpdateReadsTheFirstLine) {
    ASSERT_TRUE(createLongLivedWindows());
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        bool box;
        bool lineShown;
        const char* message;
    };
    // The programme's own version is 2024e, and the texts compare character by character: 2024f is
    // newer, 2024e1 is newer because it goes on after the same start, and 2024E is older because E
    // sorts before e. A newer version brings the box, and a message that is blank hides the line,
    // also when it ends in CRLF.
    const Case cases[] = {
        {"newer", "2024f^x*Please update\nsecond line\n", true, true, "Please update"},
        {"equal, blank message", "2024e^x* \n", false, false, ""},
        {"older", "2023z^x*Hello\n", false, true, "Hello"},
        {"longer is newer", "2024e1^x*a\n", true, true, "a"},
        {"upper case is older", "2024E^x*b\n", false, true, "b"},
        {"no separators", "just a note\n", false, true, "just a note"},
        {"CRLF line", "2024e^x* \r\n", false, false, ""},
        {"missing file", nullptr, false, true, "untouched"},
    };
    for (const Case& c : cases) {
        // The cases share one folder and one label, so the file and the label are reset; the text
        // "untouched" shows up if the check leaves the label alone.
        fs::remove(dir / kVersionFileName);
        if (c.content) writeFile(dir / kVersionFileName, c.content);
        MainForm->Boodskap->setText("untouched");
        MainForm->Boodskap->show();
        test::ModalDriver driver;
        if (c.box) driver.expect({kNewVersion, mrOk});
        MainForm->CheckForUpdate();
        EXPECT_EQ(driver.seen().size(), c.box ? 1 : 0) << c.name;
        EXPECT_TRUE(driver.unexpected().isEmpty()) << c.name;
        // isHidden() asks about the label itself; isVisible() would also be false while the window
        // around it is not shown.
        EXPECT_EQ(!MainForm->Boodskap->isHidden(), c.lineShown) << c.name;
        if (c.lineShown) {
            EXPECT_EQ(MainForm->Boodskap->text().toStdString(), c.message) << c.name;
        }
    }
}

// A fetch with the right password replaces the version file without a box; one with a wrong
// password shows the connection message and leaves the file as it was.
TEST_F(Program, GetLatestUpdateFetchesTheVersionFileOrKeepsTheEarlierOne) {
    writeFile(tmp.path() / "server/public_html/tellix.example/files/tellixweergawe.txt", "2024f^x*New\n");
    auto server = test::startFtpServer(tmp.path() / "server", "upd", "pw-123");
    InstallSettings::setValue("UPDATE", "Host", "127.0.0.1");
    // The server must be running before the port is stored, as the port is known only from the
    // started server.
    InstallSettings::setValue("UPDATE", "Port", std::to_string(server->port()));
    InstallSettings::setValue("UPDATE", "User", "upd");
    InstallSettings::setValue("UPDATE", "Password", "pw-123");
    InstallSettings::setValue("UPDATE", "Site", "tellix.example");
    struct stat st{};
    ASSERT_EQ(stat(InstallSettings::file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds the server's password

    ASSERT_TRUE(createLongLivedWindows());
    {
        test::ModalDriver driver;
        MainForm->GetLatestUpdate();
        EXPECT_TRUE(driver.seen().isEmpty());
        EXPECT_EQ(readFile(dir / kVersionFileName), "2024f^x*New\n");
    }
    // The file now differs from the server's, so a fetch that wrote anything would show.
    writeFile(dir / kVersionFileName, "2024a^x*earlier\n");
    InstallSettings::setValue("UPDATE", "Password", "wrong");
    {
        test::ModalDriver driver(15000);
        driver.expect({kNoInternet, mrOk});
        MainForm->GetLatestUpdate();
        EXPECT_EQ(driver.seen(), QStringList{kNoInternet});
        EXPECT_EQ(readFile(dir / kVersionFileName), "2024a^x*earlier\n");
    }
}

TEST_F(Program, GetLatestUpdateRefusesAVersionFileOfMegabytes) {
    // The first line is as good as the one fetched in the test above and 4,194,304 filler bytes
    // follow it, so it is the size that leads to the refusal. The earlier file must survive, and
    // the user sees the same box as for a failed connection.
    writeFile(tmp.path() / "server/public_html/tellix.example/files/tellixweergawe.txt",
              "2024f^x*New\n" + std::string(4 * 1024 * 1024, '#'));
    auto server = test::startFtpServer(tmp.path() / "server", "upd", "pw-123");
    InstallSettings::setValue("UPDATE", "Host", "127.0.0.1");
    InstallSettings::setValue("UPDATE", "Port", std::to_string(server->port()));
    InstallSettings::setValue("UPDATE", "User", "upd");
    InstallSettings::setValue("UPDATE", "Password", "pw-123");
    InstallSettings::setValue("UPDATE", "Site", "tellix.example");
    writeFile(dir / kVersionFileName, "2024a^x*earlier\n");
    ASSERT_TRUE(createLongLivedWindows());
    test::ModalDriver driver(15000);
    driver.expect({kNoInternet, mrOk});
    MainForm->GetLatestUpdate();
    EXPECT_EQ(driver.seen(), QStringList{kNoInternet});
    EXPECT_EQ(readFile(dir / kVersionFileName), "2024a^x*earlier\n");
}

TEST_F(Program, FixDataStartsOnlyTheRepairToolOfTheProgramFolder) {
    ASSERT_TRUE(createLongLivedWindows());
    QStringList started;
    // Recording the path in place of starting it keeps the test from running the tool. Returning
    // true reports a successful start.
    setStartProgramHandler([&](const QString& p) { started << p; return true; });
    fs::path tool = dir / "Reparasie32.exe";
    {
        // Missing: nothing happens after the question.
        test::ModalDriver driver;
        driver.expect({"Fix current data?", mrYes});
        test::click(MainForm->HerstelButton);
        EXPECT_TRUE(started.isEmpty());
    }
    writeFile(tool, "#!/bin/sh\n");
    fs::permissions(tool, fs::perms::owner_all);
    {
        test::ModalDriver driver;
        driver.expect({"Fix current data?", mrNo});
        test::click(MainForm->HerstelButton);
        EXPECT_TRUE(started.isEmpty());
        driver.expect({"Fix current data?", mrYes});
        test::click(MainForm->HerstelButton);
    }
    // Of three clicks, only the one with the tool present and Yes as the answer started anything.
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].toStdString(), tool.string());
}

TEST_F(Program, TheManualsOpenFromTheWorkingFolder) {
    ASSERT_TRUE(createLongLivedWindows());
    QStringList opened;
    // Stands in for the system's viewer and keeps the order of the clicks. The first name has a
    // blank before its extension.
    setOpenDocumentHandler([&](const QString& p) { opened << p; });
    test::click(MainForm->SpeedButton2);
    test::click(MainForm->SpeedButton1);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toStdString(), (dir / "TELLIXHANDLEIDING .pdf").string());
    EXPECT_EQ(opened[1].toStdString(), (dir / "BOEKHOUDING.pdf").string());
}

TEST_F(Program, MasterPasswordAndServiceCodeAreKeptAsHashes) {
    EXPECT_FALSE(CheckMasterPassword(""));  // none set: nothing opens
    InstallSettings::setMasterPassword("Meester!1");
    InstallSettings::setServiceCode("4711");
    std::string text = readFile(InstallSettings::file());
    EXPECT_EQ(text.find("Meester!1"), std::string::npos);
    EXPECT_EQ(text.find("4711"), std::string::npos);
    // The checks compare exactly, so a change of case is enough to fail.
    EXPECT_TRUE(CheckMasterPassword("Meester!1"));
    EXPECT_FALSE(CheckMasterPassword("meester!1"));
    EXPECT_TRUE(CheckServiceCode("4711"));
    EXPECT_FALSE(CheckServiceCode("4712"));
}

TEST_F(Program, TheInstallerSetsSettingsThroughTheProgramsOptions) {
    // Runs the option handling with a writable argument array, as main gets it. The strings are
    // held by value in args, so the pointers stay valid through the call. The result pairs whether
    // the options were handled with the exit code.
    auto run = [](std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        int code = -1;
        const bool handled = handleSetupOptions(static_cast<int>(argv.size()), argv.data(), code);
        return std::make_pair(handled, code);
    };
    EXPECT_EQ(run({"VelkorTellix", "--set", "UPDATE.Host", "ftp.example.org"}), std::make_pair(true, 0));
    EXPECT_EQ(InstallSettings::value("UPDATE", "Host"), "ftp.example.org");
    // A setting needs a section and a key joined by a dot; without it the run is handled and ends
    // with code 2.
    EXPECT_EQ(run({"VelkorTellix", "--set", "nodot", "x"}), std::make_pair(true, 2));  // usage
    EXPECT_EQ(run({"VelkorTellix", "--unknown"}), std::make_pair(true, 2));
    // Anything else is the program's own start (Qt's options among it).
    EXPECT_FALSE(run({"VelkorTellix"}).first);
    EXPECT_FALSE(run({"VelkorTellix", "-platform", "offscreen"}).first);
    struct stat st{};
    ASSERT_EQ(stat(InstallSettings::file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(VersionLine, SplitsAndCompares) {
    struct Case { const char* line; const char* version; const char* message; bool newer; };
    // The version runs to the first ^ and the message starts after the first *, so 2024e1^^x**
    // gives 2024e1 and a message of one *. Without separators the whole line is the message, and
    // the empty version is not newer.
    const Case cases[] = {
        {"2024f^x*Please update", "2024f", "Please update", true},
        {"2024e^x* ", "2024e", " ", false},
        {"2023z^x*Hello", "2023z", "Hello", false},
        {"2024e1^^x**", "2024e1", "*", true},
        {"2024E^x*", "2024E", "", false},
        {"no separators", "", "no separators", false},
    };
    for (const Case& c : cases) {
        VersionLine v = parseVersionLine(c.line);
        EXPECT_EQ(v.version, c.version) << c.line;
        EXPECT_EQ(v.message, c.message) << c.line;
        EXPECT_EQ(isNewerVersion(v.version), c.newer) << c.line;
    }
}
