/*
 * Checks how a year's password is accepted, stored and changed, by running the password dialog and
 * the company details window on a temporary year. Each test writes a value into the year's
 * database, works the window as a user would, and reads the column back through sqlValue, apart
 * from the window's own dataset. The fixtures fill the global form pointers by hand in place of
 * the main window. A window outlives its modal run so that a test can inspect it, and must be
 * deleted and its pointer cleared before another is made.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "DataUnit.h"
#include "InstallSettings.h"
#include "ModalDriver.h"
#include "OpenUnit.h"
#include "PasswordHash.h"
#include "PasswordUnit.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "RegistreerUnit.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

const char* kInvalid = "Invalid password";
const char* kYear = "ABC2024";
// Lets a test tell a NULL password from an empty text, which sqlValue would otherwise show alike.
const std::string kNull = "<null>";

// Runs one statement on a database file; for a query, returns its first value ("<null>" for NULL).
using test::sqlValue;

// Makes an SQL text literal by doubling each apostrophe: O'Brien becomes 'O''Brien'.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += (c == '\'') ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Types as a user does: replaces what the box holds with `text`, one key at a time.
using test::pressKey;
using test::typeInto;

// A program folder with one year, connected as the open sequence leaves it before asking the password.
class YearFixture : public test::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        year = makeYear(kYear);
        db = year / "VelkorTellixDataFile.db";
        // Only what the two windows need is created. The year connection is left closed here;
        // PasswordDialog opens it, while the company window brings a connection of its own.
        FormData = new TFormData();
        FormOpen = new TFormOpen();
        FormOpen->Label2->setText(kYear);
    }
    // Tests that delete a window themselves must also clear its pointer, or it would be deleted
    // twice here; deleting null does nothing. The windows go before FormData, whose year
    // connection the password dialog reads from.
    void TearDown() override {
        delete PasswordDlg;
        PasswordDlg = nullptr;
        delete FormRegistreer;
        FormRegistreer = nullptr;
        delete FormOpen;
        FormOpen = nullptr;
        delete FormData;
        FormData = nullptr;
        ProgramFolderTest::TearDown();
    }

    void storePassword(const std::optional<std::string>& value) {
        ASSERT_EQ(sqlValue(db, "UPDATE Firma SET Magtigingsnr = " + (value ? quoted(*value) : std::string("NULL"))),
                  "<none>");
    }
    std::string storedPassword() { return sqlValue(db, "SELECT Magtigingsnr FROM Firma"); }
    std::string storedName() { return sqlValue(db, "SELECT Naam FROM Firma"); }

    fs::path year, db;
};

class PasswordDialog : public YearFixture {
protected:
    void SetUp() override {
        YearFixture::SetUp();
        FormData->ConnectionYear.open(db.string());
    }

    // Opens the dialog as the open of the year does and types each text in turn, pressing OK after
    // each; every text but the last must be refused. Returns the dialog's modal result.
    int attempt(const std::vector<QString>& texts) {
        test::ModalDriver driver;
        // One refusal is expected for each text but the last: four texts queue three messages. If
        // the last is refused too, its message has no expectation and shows up in unexpected().
        for (size_t i = 0; i + 1 < texts.size(); ++i) driver.expect({kInvalid, mrOk});
        PasswordDlg = new TPasswordDlg();
        const int result = test::runModal(*PasswordDlg, [&] {
            for (const QString& t : texts) {
                typeInto(PasswordDlg->Password, t);
                test::click(PasswordDlg->OKBtn);
                // Stops at the first accepted text. If that comes too early, the caller sees it as
                // too few entries in refused.
                if (PasswordDlg->modalResult() == mrOk) break;
                // After a refusal the dialog must be ready for another try: emptied, with the
                // cursor back in the box and its title unchanged.
                EXPECT_EQ(PasswordDlg->Password->text(), "") << "after " << t.toStdString();
                EXPECT_EQ(PasswordDlg->focusWidget(), PasswordDlg->Password);
                EXPECT_EQ(PasswordDlg->windowTitle(), "Security Check");
            }
            // When every text was refused, this ends the modal run, so the test fails on its
            // result instead of hanging.
            if (PasswordDlg->modalResult() != mrOk) test::click(PasswordDlg->CancelBtn);
        });
        refused = driver.seen();
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
        return result;
    }

    // The messages of the latest attempt only; each attempt() replaces them.
    QStringList refused;
};

}  // namespace

TEST(YearPasswordCheck, AcceptsByTheKindOfStoredValue) {
    const std::string hash = hashPassword("Geheim1");
    struct Case { std::string stored, typed; bool accepted; };
    // The stored value decides the comparison. Empty accepts only empty, a complete hash is
    // verified, and anything else is compared as clear text, with case and spaces counting. Typing
    // the hash itself does not open a hashed year. The last two rows start like a hash but are not
    // one, so they open with exactly the stored text.
    const Case cases[] = {
        {"", "", true},          {"", "x", false},         {"", " ", false},
        {"Geheim1", "Geheim1", true}, {"Geheim1", "geheim1", false}, {"Geheim1", "Geheim1 ", false},
        {"Geheim1", "", false},  {hash, "Geheim1", true},  {hash, "GEHEIM1", false},
        {hash, "", false},       {hash, hash, false},
        {"$argon2id$Geheim1", "$argon2id$Geheim1", true}, {"$argon2id$Geheim1", "Geheim1", false},
        {hash + "$x", hash + "$x", true}, {hash + "$x", "Geheim1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(yearPasswordAccepts(c.stored, c.typed), c.accepted) << "stored " << c.stored << " typed " << c.typed;
}

TEST_F(PasswordDialog, HasItsTextsAndReadsTheYearBeingOpened) {
    // Starts from the program folder so that the check further down proves the dialog's
    // constructor moved to the year folder.
    setWorkingFolder(dir);
    PasswordDlg = new TPasswordDlg();
    EXPECT_EQ(PasswordDlg->objectName(), "PasswordDlg");
    EXPECT_EQ(PasswordDlg->windowTitle(), "Security Check");
    EXPECT_EQ(PasswordDlg->Label1->text(), "Enter password:");
    EXPECT_EQ(PasswordDlg->Password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(PasswordDlg->Password->text(), "");
    EXPECT_EQ(PasswordDlg->OKBtn->text(), "OK");
    EXPECT_TRUE(PasswordDlg->OKBtn->isDefault());
    EXPECT_EQ(PasswordDlg->CancelBtn->text(), "Cancel");
    // Both sides are made canonical, so a symbolic link in the temporary path cannot make equal
    // folders look different.
    EXPECT_EQ(fs::canonical(workingFolder()), fs::canonical(year));
    EXPECT_TRUE(PasswordDlg->RegTable.active());
    EXPECT_EQ(PasswordDlg->RegTable["Naam"].asString(), "Company name");
    PasswordDlg->show();
    const QSize size = PasswordDlg->size();
    // Equal minimum and maximum mean the user cannot resize the dialog.
    EXPECT_EQ(PasswordDlg->minimumSize(), size);
    EXPECT_EQ(PasswordDlg->maximumSize(), size);
    PasswordDlg->hide();

    // The query goes with the dialog; the year connection stays for the year menu.
    delete PasswordDlg;
    PasswordDlg = nullptr;
    EXPECT_TRUE(FormData->ConnectionYear.connected());
}

TEST_F(PasswordDialog, AYearWithoutPasswordOpensOnlyWithAnEmptyBox) {
    for (const auto& stored : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        storePassword(stored);
        // "Company name" is the year's own Naam value; it is tried to show that it does not serve
        // as a password. A single space is not trimmed to an empty box either.
        EXPECT_EQ(attempt({"secret", "Company name", " ", ""}), mrOk);
        EXPECT_EQ(refused, QStringList({kInvalid, kInvalid, kInvalid}));
        delete PasswordDlg;
        PasswordDlg = nullptr;
    }
}

TEST_F(PasswordDialog, AClearPasswordOfAnEarlierVersionOpensOnceAndIsThenHashed) {
    storePassword("Geheim1");
    EXPECT_EQ(attempt({"geheim1", "Geheim1 ", "", "Geheim1"}), mrOk);
    EXPECT_EQ(refused.size(), 3);
    // The stored text was clear before this open, so finding a hash that fits the typed password
    // shows that the successful check replaced it.
    const std::string stored = storedPassword();
    EXPECT_TRUE(isPasswordHash(stored)) << stored;
    EXPECT_TRUE(verifyPassword(stored, "Geheim1"));
    delete PasswordDlg;
    PasswordDlg = nullptr;

    // The next open checks the hash, which stays as it is.
    EXPECT_EQ(attempt({"Geheim", "Geheim1"}), mrOk);
    // The same text as before: a hash that was accepted is not written anew.
    EXPECT_EQ(storedPassword(), stored);
}

TEST_F(PasswordDialog, AClearPasswordThatLooksLikeAHashOpensOnceAndIsThenHashed) {
    const std::string params = "$argon2id$v=19$m=65536,t=2,p=1$";
    // Three ways to resemble a hash: only its prefix, full parameters with an empty last part, and
    // a real hash cut to 60 characters. Each must be taken as clear text, or the owner of such a
    // password could no longer open the year.
    for (const std::string& clear : {std::string("$argon2id$Geheim1"), params + "c2FsdA$",
                                     hashPassword("other").substr(0, 60)}) {
        storePassword(clear);
        EXPECT_EQ(attempt({"Geheim1", QString::fromStdString(clear)}), mrOk) << clear;
        EXPECT_EQ(refused, QStringList({kInvalid})) << clear;
        const std::string stored = storedPassword();
        EXPECT_NE(stored, clear);
        EXPECT_TRUE(isPasswordHash(stored)) << stored;
        EXPECT_TRUE(verifyPassword(stored, clear)) << clear;
        delete PasswordDlg;
        PasswordDlg = nullptr;
    }
}

TEST_F(PasswordDialog, TheMasterPasswordOpensAnyYearAndChangesNothing) {
    InstallSettings::setMasterPassword("Meester!9");
    const std::string hash = hashPassword("Geheim1");
    // The clear "Geheim1" is the telling case: the year's own password would be hashed on opening,
    // but the master password must leave it clear.
    for (const auto& stored : {std::optional<std::string>{}, std::optional<std::string>{"Geheim1"},
                               std::optional<std::string>{hash}}) {
        storePassword(stored);
        const std::string before = storedPassword();
        // The first try differs only in the case of one letter, so the master password is
        // case-sensitive as well.
        EXPECT_EQ(attempt({"meester!9", "Meester!9"}), mrOk) << before;
        EXPECT_EQ(refused, QStringList({kInvalid})) << before;
        EXPECT_EQ(storedPassword(), before);
        delete PasswordDlg;
        PasswordDlg = nullptr;
    }
}

TEST_F(PasswordDialog, AnEmptyBoxIsNeverTheMasterPassword) {
    // An earlier version let the installer store the hash of the empty text as the master password.
    InstallSettings::setValue("SECURITY", "MasterPassword", hashPassword(""));
    storePassword(hashPassword("Geheim1"));
    EXPECT_EQ(attempt({"", "Geheim1"}), mrOk);
    EXPECT_EQ(refused, QStringList({kInvalid}));
}

TEST_F(PasswordDialog, WithoutAMasterPasswordNothingStandsInForTheYearsOwn) {
    storePassword(hashPassword("Geheim1"));
    EXPECT_EQ(attempt({"", "Meester!9", "Geheim1"}), mrOk);
    EXPECT_EQ(refused.size(), 2);
}

TEST_F(PasswordDialog, CancelEscapeAndTheCloseBoxCancel) {
    storePassword("Geheim1");
    struct Way { const char* name; std::function<void()> cancel; };
    const Way ways[] = {
        {"Cancel", [] { test::click(PasswordDlg->CancelBtn); }},
        {"Escape", [] { pressKey(PasswordDlg->Password, Qt::Key_Escape); }},
        {"close box", [] { PasswordDlg->close(); }},
    };
    for (const Way& w : ways) {
        // Nothing is queued, so any message at all would appear in seen().
        test::ModalDriver driver;
        PasswordDlg = new TPasswordDlg();
        const int result = test::runModal(*PasswordDlg, [&] {
            // The correct password is typed on purpose. Were it checked on the way out, the clear
            // value would turn into a hash and the comparison below would notice.
            typeInto(PasswordDlg->Password, "Geheim1");
            w.cancel();
        });
        EXPECT_EQ(result, mrCancel) << w.name;
        EXPECT_TRUE(driver.seen().isEmpty()) << w.name;
        EXPECT_EQ(storedPassword(), "Geheim1") << w.name;  // nothing was checked, so nothing was rehashed
        delete PasswordDlg;
        PasswordDlg = nullptr;
    }
}

TEST_F(PasswordDialog, EnterPressesOK) {
    storePassword(hashPassword("Geheim1"));
    test::ModalDriver driver;
    driver.expect({kInvalid, mrOk});
    PasswordDlg = new TPasswordDlg();
    const int result = test::runModal(*PasswordDlg, [&] {
        typeInto(PasswordDlg->Password, "wrong");
        // Return reaches the default OK button. The first press is refused and the dialog stays
        // up, so the second one is what gives mrOk.
        pressKey(PasswordDlg->Password, Qt::Key_Return);
        EXPECT_EQ(PasswordDlg->Password->text(), "");
        typeInto(PasswordDlg->Password, "Geheim1");
        pressKey(PasswordDlg->Password, Qt::Key_Return);
    });
    EXPECT_EQ(result, mrOk);
}

namespace {

// The company details window over the open year, as the year menu creates it.
class CompanyDetails : public YearFixture {
protected:
    void SetUp() override {
        YearFixture::SetUp();
        // Has to happen before create(), so the window is constructed with the year folder as
        // working folder.
        setWorkingFolder(year);
    }
    void create() { FormRegistreer = new TFormRegistreer(); }
    QToolButton* nav(const char* name) { return FormRegistreer->DBNavigator1->findChild<QToolButton*>(name); }
    // Numbered from 1, as the boxes are named; 10 is the password. The result is null when there
    // is no such box.
    QLineEdit* box(int n) { return FormRegistreer->findChild<QLineEdit*>(QString("DBEdit%1").arg(n)); }
    // Shows the window modally, runs `steps` in it and closes it with its OK button.
    void runWindow(const std::function<void()>& steps) {
        test::runModal(*FormRegistreer, [&] {
            steps();
            // Some steps close the window themselves and others, such as the navigator's Cancel,
            // leave it open. Without the click in the second case the modal run would not end.
            if (FormRegistreer->isVisible()) test::click(FormRegistreer->BitBtn1);
        });
    }
};

}  // namespace

TEST_F(CompanyDetails, ShowsTheCompanyRowUnderItsLabels) {
    ASSERT_EQ(sqlValue(db, "UPDATE Firma SET Naam='Velkor Testers', Adreslyn1='1 Main Road', Adreslyn2='Suburb', "
                      "Adreslyn3='Town', Poskode='0001', Tel='012 345', Sel='082 111', Fax='012 346', "
                      "BTWRegNr='4000123456'"),
              "<none>");
    // A password is stored, yet the last row below expects an empty box: the window does not show
    // that one exists.
    storePassword(hashPassword("Geheim1"));
    create();
    EXPECT_EQ(FormRegistreer->windowTitle(), "Registration");
    struct Row { const char* label; const char* value; int maxLength; };
    const Row rows[] = {{"Company Name", "Velkor Testers", 100}, {"Address Line 1", "1 Main Road", 100},
                        {"Address Line 2", "Suburb", 60},        {"Address Line 3", "Town", 60},
                        {"Postal Code", "0001", 10},             {"Telephone", "012 345", 30},
                        {"Cellphone", "082 111", 30},            {"Fax", "012 346", 30},
                        {"VAT Registration No.", "4000123456", 30}, {"Password", "", 40}};
    // Row i belongs to Label and DBEdit number i + 1, so row 0 is checked against Label1 and
    // DBEdit1.
    for (int i = 0; i < 10; ++i) {
        auto* label = FormRegistreer->findChild<QLabel*>(QString("Label%1").arg(i + 1));
        ASSERT_NE(label, nullptr);
        ASSERT_NE(box(i + 1), nullptr);
        EXPECT_EQ(label->text(), rows[i].label);
        EXPECT_EQ(label->buddy(), box(i + 1)) << rows[i].label;
        EXPECT_EQ(box(i + 1)->text(), rows[i].value) << rows[i].label;
        EXPECT_EQ(box(i + 1)->maxLength(), rows[i].maxLength) << rows[i].label;
    }
    EXPECT_EQ(box(10)->echoMode(), QLineEdit::Password);
    // isHidden() is used because the window itself is never shown in this test, and isVisible()
    // would be false for every button.
    for (const char* name : {"First", "Post", "Cancel"}) EXPECT_FALSE(nav(name)->isHidden()) << name;
    for (const char* name : {"Prior", "Next", "Last", "Insert", "Delete", "Edit", "Refresh"})
        EXPECT_TRUE(nav(name)->isHidden()) << name;
    EXPECT_EQ(FormRegistreer->BitBtn1->text(), "OK");
    EXPECT_TRUE(FormRegistreer->BitBtn1->isDefault());
    EXPECT_EQ(FormRegistreer->DataSource1->dataset(), &FormRegistreer->Table1);
    EXPECT_EQ(FormRegistreer->Table1.connection(), &FormRegistreer->ConnectionReg);
}

TEST_F(CompanyDetails, PostingAnotherDetailKeepsTheStoredPassword) {
    const std::string hash = hashPassword("Geheim1");
    // Both kinds must survive. The password box is empty although a password exists, so an
    // untouched empty box may not be posted as "no password", and a clear password is not hashed
    // by this window in passing.
    for (const std::string& stored : {hash, std::string("Geheim1")}) {
        storePassword(stored);
        create();
        runWindow([&] {
            typeInto(box(1), "New Name Ltd");
            EXPECT_TRUE(nav("Post")->isEnabled());
            test::click(nav("Post"));
            EXPECT_EQ(box(10)->text(), "");
        });
        EXPECT_EQ(storedName(), "New Name Ltd");
        EXPECT_EQ(storedPassword(), stored);
        delete FormRegistreer;
        FormRegistreer = nullptr;
    }
}

TEST_F(CompanyDetails, ATypedPasswordIsStoredAsItsHashAndAnEmptiedBoxRemovesIt) {
    storePassword("Oud");
    create();
    runWindow([&] {
        typeInto(box(10), "Nuut 123");
        EXPECT_EQ(FormRegistreer->Table1.state(), DatasetState::Edit);  // typing begins the edit
        test::click(nav("Post"));
        EXPECT_EQ(box(10)->text(), "");
    });
    const std::string stored = storedPassword();
    EXPECT_TRUE(isPasswordHash(stored)) << stored;
    EXPECT_TRUE(verifyPassword(stored, "Nuut 123"));
    // The window's own row holds the new hash too, so the second run below starts from the stored
    // state.
    EXPECT_EQ(FormRegistreer->Table1["Magtigingsnr"].asString(), stored);

    // Typing and rubbing it out again still means "no password".
    runWindow([&] {
        typeInto(box(10), "x");
        // The box now looks just as it did before typing, but it has been edited, and that alone
        // separates removing the password from keeping it. What is stored is NULL, not an empty
        // text.
        typeInto(box(10), "");
        test::click(nav("Post"));
    });
    EXPECT_EQ(storedPassword(), kNull);
}

TEST_F(CompanyDetails, TypingThatIsNotPostedIsDiscarded) {
    storePassword(hashPassword("Geheim1"));
    const std::string before = storedPassword();
    create();
    struct Way { const char* name; std::function<void()> leave; };
    // The first three close the window with the edit still open. The last cancels the edit and
    // leaves the window to runWindow(), which closes it with OK.
    const Way ways[] = {
        {"OK button", [] { test::click(FormRegistreer->BitBtn1); }},
        {"Enter", [this] { pressKey(box(2), Qt::Key_Return); }},
        {"close box", [] { FormRegistreer->close(); }},
        {"navigator Cancel", [this] { test::click(nav("Cancel")); }},
    };
    // The same window serves all four rounds, so each also proves that it can be shown again after
    // the discard before it.
    for (const Way& w : ways) {
        runWindow([&] {
            typeInto(box(1), "Typed Name");
            typeInto(box(10), "Typed password");
            w.leave();
        });
        EXPECT_TRUE(FormRegistreer->isHidden()) << w.name;
        // Browse means no edit is left open. The dataset, the boxes and the file are checked
        // separately, because a typed value could linger in one and not in the others.
        EXPECT_EQ(FormRegistreer->Table1.state(), DatasetState::Browse) << w.name;
        EXPECT_EQ(FormRegistreer->Table1["Naam"].asString(), "Company name") << w.name;
        EXPECT_EQ(box(1)->text(), "Company name") << w.name;
        EXPECT_EQ(box(10)->text(), "") << w.name;
        EXPECT_EQ(storedName(), "Company name") << w.name;
        EXPECT_EQ(storedPassword(), before) << w.name;
    }
    // The window stays for the report headings.
    EXPECT_TRUE(FormRegistreer->Table1.active());
}
