/*
 * Drives the program's windows from the main window's Open button to the year menu and back, then
 * checks what is left on disk, in the connections and in the year's lock. A test queues its
 * answers on a ModalDriver and presses Open; the windows run inside that click, so the assertions
 * after press() see the finished run. Steps reach windows through global pointers and copy out
 * what is checked later, because those windows are gone by then. The lock tests fork, since the
 * question is what a second process can do while this one holds a year.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "DataUnit.h"
#include "InstallSettings.h"
#include "MainUnit.h"
#include "MenuUnit.h"
#include "ModalDriver.h"
#include "OpenUnit.h"
#include "OpstelUnit.h"
#include "PasswordHash.h"
#include "PasswordUnit.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "RegistreerUnit.h"
#include "StartUp.h"
#include "TestSupport.h"
#include "DataControls.h"
#include "YearLock.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

using test::sqlValue;

// Given to the driver as the text to wait for. An expected text may be just the start of the
// message: kOpenElsewhere below is matched although the box says more.
const char* kBackupDone = "Auto backup complete";

// The whole program in a temporary program folder, from the main window on.
class OpenYear : public test::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        year = makeYear("ABC2024");
        db = year / "VelkorTellixDataFile.db";
        // A failure here skips the test body, but TearDown still runs and frees the windows.
        ASSERT_TRUE(createLongLivedWindows());
    }
    void TearDown() override {
        freeLongLivedWindows();
        ProgramFolderTest::TearDown();
    }

    // Main window → Open → the year chosen and opened; `inPassword` answers the password dialog. The steps
    // are queued; pressing Open (press()) runs them.
    void queueOpen(test::ModalDriver& driver, std::function<void(QWidget*)> inPassword) {
        // The order of these three is the order of the open sequence: choosing the year, the
        // backup message, the password dialog. An ASSERT inside a step leaves just that step, not
        // the test, so OK is then not clicked.
        driver.expectWindow({"FormOpen", [](QWidget*) {
            auto items = FormOpen->StelList->findItems("ABC2024", Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            FormOpen->StelList->setCurrentItem(items[0]);
            test::click(FormOpen->OKButton);
        }});
        driver.expect({kBackupDone, mrOk});
        driver.expectWindow({"PasswordDlg", std::move(inPassword)});
    }
    void press() { test::click(MainForm->OpenButton); }

    fs::path year, db;
};

// Works only from a step that runs while the password dialog is up, because PasswordDlg points to
// nothing useful at other times.
void enterPassword(const QString& text) {
    test::typeInto(PasswordDlg->Password, text);
    test::click(PasswordDlg->OKBtn);
}

}  // namespace

TEST_F(OpenYear, FromTheMainWindowToTheCompanyDetailsAndBack) {
    sqlValue(db, "UPDATE Firma SET Naam='Old Name', Magtigingsnr='" + hashPassword("geheim") + "'");
    test::ModalDriver driver(20000);
    QString menuYear, menuCompany, setupYear;
    bool connectedInMenu = false;
    fs::path workingInMenu;
    queueOpen(driver, [](QWidget*) { enterPassword("geheim"); });
    // This step is still running while the next two do their work: the click on OpstelButton opens
    // the setup menu, whose own click opens the company window, and it returns when both are
    // closed. That is why Label3 can be read again right after it, replacing the old name read
    // before.
    driver.expectWindow({"Menuform", [&](QWidget*) {
        menuYear = Menuform->Label5->text();
        menuCompany = Menuform->Label3->text();
        connectedInMenu = FormData->ConnectionYear.connected();
        workingInMenu = fs::current_path();
        test::click(Menuform->OpstelButton);
        // Back from the setup menu: the year menu shows the new company name.
        menuCompany = Menuform->Label3->text();
        test::click(Menuform->CloseButton);
    }});
    driver.expectWindow({"Opstelform", [&](QWidget*) {
        setupYear = Opstelform->Label1->text();
        test::click(Opstelform->FirmaButton);
        test::click(Opstelform->ExitButton);
    }});
    driver.expectWindow({"FormRegistreer", [](QWidget*) {
        auto* name = FormRegistreer->findChild<QLineEdit*>("DBEdit1");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "Old Name");
        test::typeInto(name, "New Name Ltd");
        // Post has to come before the OK button, because closing the window discards an edit that
        // was not posted.
        test::click(FormRegistreer->DBNavigator1->findChild<QToolButton*>("Post"));
        test::click(FormRegistreer->BitBtn1);
    }});
    press();
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    EXPECT_EQ(driver.pending(), 0);
    // These were copied inside the steps; Menuform and FormRegistreer are null by now.
    EXPECT_EQ(menuYear, "ABC2024");
    EXPECT_EQ(menuCompany, "New Name Ltd");
    EXPECT_EQ(setupYear, "ABC2024");
    EXPECT_TRUE(connectedInMenu);
    EXPECT_EQ(workingInMenu, year);
    // Closed again: the year's connections are closed, the working folder is the program folder, and the
    // change is in the year's file.
    EXPECT_FALSE(FormData->ConnectionYear.connected());
    EXPECT_FALSE(FormData->ConnectionNewYear.connected());
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_EQ(FormOpen, nullptr);
    EXPECT_EQ(Menuform, nullptr);
    EXPECT_EQ(FormRegistreer, nullptr);
    EXPECT_EQ(sqlValue(db, "SELECT Naam FROM Firma"), "New Name Ltd");
    // The automatic backup was written before the password was asked.
    EXPECT_TRUE(fs::exists(dir / "ABC2024_autobk_10.zip"));
}

TEST_F(OpenYear, WhichPasswordsOpenTheYear) {
    InstallSettings::setMasterPassword("Meester");
    struct Case {
        const char* name;
        const char* stored;  // nullptr: no password
        std::vector<QString> typed;
        bool opens;
    };
    const Case cases[] = {
        {"the year's own", "geheim", {"geheim"}, true},
        {"a wrong one, then cancel", "geheim", {"Geheim"}, false},
        {"the master password", "geheim", {"Meester"}, true},
        {"no password, empty box", nullptr, {""}, true},
        {"no password, something typed", nullptr, {"x"}, false},
    };
    for (const Case& c : cases) {
        // A null pointer becomes the SQL word NULL and anything else a quoted hash, so no case
        // here stores a clear password that opening would rewrite.
        const std::string stored = c.stored ? "'" + hashPassword(c.stored) + "'" : "NULL";
        sqlValue(db, "UPDATE Firma SET Magtigingsnr=" + stored);
        // Compared again after the run: neither a refusal nor the master password may change what
        // is stored.
        const std::string before = sqlValue(db, "SELECT Magtigingsnr FROM Firma");
        test::ModalDriver driver(20000);
        bool menuShown = false;
        queueOpen(driver, [&](QWidget*) {
            for (const QString& t : c.typed) enterPassword(t);
            // A refused password leaves the dialog open, so it must be cancelled or the click on
            // Open would not return. An accepted one closes the dialog by itself.
            if (!c.opens) test::click(PasswordDlg->CancelBtn);
        });
        // The driver answers in the order things appear: a refused password's box comes while the
        // password dialog's step runs.
        if (!c.opens) {
            for (size_t i = 0; i < c.typed.size(); ++i) driver.expect({"Invalid password", mrOk});
        } else {
            driver.expectWindow({"Menuform", [&](QWidget*) {
                menuShown = true;
                test::click(Menuform->CloseButton);
            }});
        }
        press();
        // menuShown is set only by the Menuform step, so it tells whether the year really opened,
        // not just that no message came.
        EXPECT_EQ(menuShown, c.opens) << c.name;
        EXPECT_EQ(driver.pending(), 0) << c.name;
        EXPECT_TRUE(driver.unexpected().isEmpty()) << c.name << ": " << driver.unexpected().join("|").toStdString();
        EXPECT_EQ(sqlValue(db, "SELECT Magtigingsnr FROM Firma"), before) << c.name;
        // The working folder belongs to the whole process. Setting it back gives the next case the
        // same start however this one ended.
        fs::current_path(dir);
    }
}

namespace {

// Another running program that holds a year open: a child process that takes the year's lock and keeps
// it until it is killed, as a crash would end it.
class OtherProgram {
public:
    // Returns in the parent only after the child has reported over the pipe, so the lock is
    // already held, or known to have failed, when the test goes on. The report is one byte: '1'
    // for taken, '0' for refused or an exception.
    OtherProgram(const fs::path& programFolder, const std::string& year) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        // The child must never get back into the test code, or two copies of the test run would go
        // on. It therefore ends in _exit or stays in the loop below.
        if (pid_ == 0) {
            close(fds[0]);
            YearLock lock;
            char got = '0';
            try {
                if (lock.acquire(programFolder, year)) got = '1';
            } catch (...) {
            }
            if (write(fds[1], &got, 1) != 1) _exit(2);
            // pause() returns after a handled signal, hence the loop. YearLock stays in scope
            // here, so its destructor never runs.
            for (;;) pause();
        }
        // The parent gives up its own write end first. Otherwise a child that died before writing
        // would leave read() waiting for ever instead of returning 0.
        close(fds[1]);
        char got = 0;
        locked_ = read(fds[0], &got, 1) == 1 && got == '1';
        close(fds[0]);
    }
    ~OtherProgram() { crash(); }
    bool locked() const { return locked_; }
    // May be called more than once: the test calls it and the destructor does so again, and pid_
    // at -1 makes the second call do nothing.
    void crash() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        // kill() only sends the signal. Waiting until the child has ended means its lock is gone
        // when this returns.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

// Whether another process could take the year's lock at this moment (it lets it go again at once).
bool lockableElsewhere(const fs::path& programFolder, const std::string& year) {
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            YearLock lock;
            _exit(lock.acquire(programFolder, year) ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    // Besides fetching the status, this makes sure the child and its lock are gone before the
    // caller tries anything else.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* kOpenElsewhere = "The year ABC2024 is open in another Velkor Tellix program.";

}  // namespace

TEST_F(OpenYear, AYearOpenInAnotherRunningProgramIsRefusedUntilThatProgramEnds) {
    sqlValue(db, "UPDATE Firma SET Magtigingsnr=NULL");
    OtherProgram other(dir, "ABC2024");
    ASSERT_TRUE(other.locked());
    // Taken after the UPDATE above, so any later difference in the bytes comes from the refused
    // open.
    const std::string dbBefore = test::readFile(db);
    {
        test::ModalDriver driver(20000);
        // Spelled out instead of calling queueOpen(), because the refusal comes before the backup
        // message and the password dialog, and those two steps would stay pending.
        driver.expectWindow({"FormOpen", [](QWidget*) {
            auto items = FormOpen->StelList->findItems("ABC2024", Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            FormOpen->StelList->setCurrentItem(items[0]);
            test::click(FormOpen->OKButton);
        }});
        driver.expect({kOpenElsewhere, mrOk});
        press();
        // seen() holds the whole text of the message, while the expectation above needed only its
        // beginning.
        EXPECT_EQ(driver.seen(), QStringList{kOpenElsewhere + QString(" Close it there first.")});
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
        EXPECT_EQ(driver.pending(), 0);
    }
    // Refused before anything was written: no backup, no setting, the year untouched and not connected.
    EXPECT_FALSE(fs::exists(dir / "ABC2024_autobk_10.zip"));
    EXPECT_FALSE(fs::exists(dir / "Autobackup.ini"));
    EXPECT_FALSE(FormData->ConnectionYear.connected());
    EXPECT_EQ(test::readFile(db), dbBefore);
    EXPECT_EQ(fs::current_path(), dir);

    // The other program crashes: its lock file stays behind and blocks nothing.
    other.crash();
    // What blocks a year is a process holding the lock, not the presence of the file.
    ASSERT_TRUE(fs::exists(YearLock::lockFile(dir, "ABC2024")));
    bool lockedWhileOpen = false;
    {
        test::ModalDriver driver(20000);
        // The year's password was set to NULL above, so an empty box opens it.
        queueOpen(driver, [](QWidget*) { enterPassword(""); });
        driver.expectWindow({"Menuform", [&](QWidget*) {
            // Asked while the menu is up, since after press() the year is closed and the answer
            // would be the opposite.
            lockedWhileOpen = !lockableElsewhere(dir, "ABC2024");
            test::click(Menuform->CloseButton);
        }});
        press();
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
        EXPECT_EQ(driver.pending(), 0);
    }
    EXPECT_TRUE(lockedWhileOpen);
    EXPECT_TRUE(lockableElsewhere(dir, "ABC2024"));  // closing the year let it go
    EXPECT_TRUE(fs::exists(dir / "ABC2024_autobk_10.zip"));
}

TEST_F(OpenYear, AnOpenThatStopsBeforeTheYearMenuLetsTheYearGo) {
    sqlValue(db, "UPDATE Firma SET Magtigingsnr='" + hashPassword("geheim") + "'");
    bool lockedWhileAsked = false;
    test::ModalDriver driver(20000);
    queueOpen(driver, [&](QWidget*) {
        // The lock is already held while the password is asked, so cancelling has to release it;
        // both moments are checked.
        lockedWhileAsked = !lockableElsewhere(dir, "ABC2024");
        test::click(PasswordDlg->CancelBtn);
    });
    press();
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(lockedWhileAsked);
    EXPECT_TRUE(lockableElsewhere(dir, "ABC2024"));
    fs::current_path(dir);
}

TEST(YearLockFile, IsHiddenBesideTheYearFolderAndOneFilePerYear) {
    test::TempDir tmp;
    EXPECT_EQ(YearLock::lockFile(tmp.path(), "ABC2024"), tmp.path() / ".ABC2024.lock");
    // The plain pattern does not fit here: a dot, 250 letters and ".lock" make 256 characters, one
    // over the limit checked below. The two names differ only in their last letter, so merely
    // cutting them short would give both years the same file.
    const std::string longA(250, 'a');
    const std::string longB = std::string(249, 'a') + "b";
    const fs::path a = YearLock::lockFile(tmp.path(), longA), b = YearLock::lockFile(tmp.path(), longB);
    EXPECT_NE(a, b);
    EXPECT_LE(a.filename().string().size(), 255u);
    EXPECT_EQ(a.filename().string()[0], '.');
    YearLock lock;
    EXPECT_TRUE(lock.acquire(tmp.path(), longA));
    EXPECT_TRUE(lock.held());
    EXPECT_FALSE(lockableElsewhere(tmp.path(), longA));
    // Holding one long-named year must not block the other.
    EXPECT_TRUE(lockableElsewhere(tmp.path(), longB));
    lock.release();
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(lockableElsewhere(tmp.path(), longA));
    // A link planted under the lock file's name is not followed.
    fs::create_symlink(tmp.path() / "elsewhere", YearLock::lockFile(tmp.path(), "XYZ2024"));
    // This is an exception and not a false return, which is how acquire() reports a year held by
    // someone else.
    EXPECT_THROW(lock.acquire(tmp.path(), "XYZ2024"), std::system_error);
    EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere"));
}
