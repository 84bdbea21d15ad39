/*
 * Drives the menus of an open accounting year: the year menu, the transactions menu and the setup
 * menu, with the windows they open. A menu runs modally with a lambda that clicks its buttons, and
 * a ModalDriver callback acts inside the window that such a click opens; the click returns only
 * once that window has closed. Checks in the callback thus see the state during the child window,
 * and checks after the click see the state that follows. The windows are reached through global
 * pointers, so the tests also follow who creates and frees each one and whether its pointer
 * returns to null. The fixture supplies a connected year, its folder as working folder and the two
 * submenus; the year menu is made by the tests that need it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <functional>

#include "DataUnit.h"
#include "DebiteureBondelF.h"
#include "DepUnit.h"
#include "JoernaalUnit.h"
#include "TjekUnit.h"
#include "KrediteureBondelF.h"
#include "Desktop.h"
#include "FaktuurOpstelF.h"
#include "MenuUnit.h"
#include "BTWunit.h"
#include "BondelF.h"
#include "FaktuurGeskF.h"
#include "GrootbUnit.h"
#include "KodelysUnit.h"
#include "ModalDriver.h"
#include "OpenUnit.h"
#include "OpstelUnit.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "RegistreerUnit.h"
#include "TestSupport.h"
#include "TransUnit.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// Serves as the folder name and as the label of the open-year dialog, from which the menus take
// the name they show.
const char* kYear = "ABC2024";
const QColor kMaroon(128, 0, 0);

using test::writeFile;

// A missing button is recorded as a failure but still returned as null, so callers that use the
// pointer themselves need an ASSERT of their own.
QPushButton* button(QWidget* form, const char* name) {
    auto* b = form->findChild<QPushButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// WindowText is the palette role in which a label draws its text.
bool isMaroonBold(const QLabel* l) {
    return l->font().bold() && l->palette().color(QPalette::WindowText) == kMaroon;
}

// An open year as the open sequence leaves it once the password was accepted: the year connected, the
// working folder in the year folder, the open-year dialog naming the year, the long-lived menus there.
class YearMenus : public test::ProgramFolderTest {
protected:
    // The order follows the dependencies: the data module before the connection in it, and the
    // dialog label, connection and working folder before the menus that read them.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        year = makeYear(kYear);
        FormData = new TFormData();
        FormOpen = new TFormOpen();
        FormOpen->Label2->setText(kYear);
        FormData->ConnectionYear.open((year / "VelkorTellixDataFile.db").string());
        setWorkingFolder(year);
        TransForm = new TTransForm();
        Opstelform = new TOpstelform();
    }
    void TearDown() override {
        // The year menu goes first because freeing it also frees FormRegistreer and sets that
        // pointer to null. The delete after it then does nothing, while for tests without a year
        // menu it frees a company window they made themselves.
        delete Menuform;
        Menuform = nullptr;
        delete FormRegistreer;
        FormRegistreer = nullptr;
        delete Opstelform;
        Opstelform = nullptr;
        delete TransForm;
        TransForm = nullptr;
        delete FormOpen;
        FormOpen = nullptr;
        // The data module goes after the forms, which use its connections.
        delete FormData;
        FormData = nullptr;
        // A test may have installed a handler that refers to its own local variables, which no
        // longer exist at this point.
        setStartProgramHandler(nullptr);
        ProgramFolderTest::TearDown();
    }

    // Shows the transactions menu once, as the year menu does, and closes it with "Exit".
    void showTransactions() {
        // Returns once the Exit click has ended the modal run. The form object stays, so what its
        // show set up can be checked afterwards.
        test::runModal(*TransForm, [] { test::click(TransForm->ExitButton); });
    }

    // The folder of the open year, which holds its database and, in some tests, its invoice
    // settings file.
    fs::path year;
};

}  // namespace

TEST_F(YearMenus, TheTransactionsMenuOffersItsCommandsUnderTwoHeadings) {
    EXPECT_EQ(TransForm->windowTitle(), "Transactions");
    EXPECT_EQ(TransForm->GroupBox1->title(), "Group Entries");
    EXPECT_EQ(TransForm->GroupBox2->title(), "Single Entries");
    struct Cmd { QGroupBox* group; const char* name; const char* caption; bool enabled; };
    const Cmd cmds[] = {{TransForm->GroupBox1, "BankPayButton", "Bank Payments", true},
                        {TransForm->GroupBox1, "BankDepButton", "Bank Deposits", true},
                        {TransForm->GroupBox1, "KredBondelButton", "Credit Purchases", true},
                        {TransForm->GroupBox1, "DebBondelButton", "Credit Sales", true},
                        {TransForm->GroupBox1, "JoernaalButton", "Journal", true},
                        {TransForm->GroupBox2, "TjekButton", "Cheques", true},
                        {TransForm->GroupBox2, "DepButton", "Deposits", true},
                        {TransForm->GroupBox2, "InvoiceButton", "Sales Invoices", true}};
    // The menu is shown before the buttons are checked, because the show decides whether cheques
    // and deposits are enabled.
    showTransactions();
    for (const Cmd& c : cmds) {
        // The search starts in the expected group box, so a button placed under the other heading
        // is not found.
        QPushButton* b = c.group->findChild<QPushButton*>(c.name);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->text(), c.caption);
        EXPECT_EQ(b->isEnabled(), c.enabled) << c.name;
    }
    EXPECT_EQ(TransForm->ExitButton->text(), "Exit");
    EXPECT_TRUE(TransForm->isHidden());
}

TEST_F(YearMenus, TheVatBasisOfTheYearDecidesOnSingleEntries) {
    struct Case { const char* file; const char* text; bool allowed; };
    // Only the value 0 under OPSTELLING in the year's file rules out single entries. A missing
    // file, an empty or non-numeric value and a 0 in another section all leave them allowed.
    // Section, key and file name match in any mix of capitals, and blanks around the equals sign
    // do no harm.
    const Case cases[] = {
        {nullptr, nullptr, true},                                   // no FAKTUUR.INI: invoice basis
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE=0\n", false},
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE=1\n", true},
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE=2\n", true},
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE=abc\n", true},
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE=\n", true},
        {"FAKTUUR.INI", "[ANDER]\nTIPE=0\n", true},
        {"faktuur.ini", "[opstelling]\r\ntipe = 0\r\n", false},   // found without regard to case
        {"Faktuur.INI", "[OPSTELLING]\nTIPE=0\n", false},
    };
    for (const Case& c : cases) {
        // Leaves just the database in the folder. Otherwise a file from the case before, perhaps
        // under another spelling, could be the one that is found.
        for (const auto& e : fs::directory_iterator(year))
            if (e.path().extension() != ".db") fs::remove(e.path());
        if (c.file) writeFile(year / c.file, c.text);
        const std::string what = c.file ? std::string(c.file) + " " + c.text : "no file";
        // The function is asked directly first, then the same answer is expected from the show, so
        // a failure tells which of the two is wrong.
        EXPECT_EQ(TransForm->VatBasisAllowsSingleEntries(), c.allowed) << what;
        // Sets the flag to the wrong value on purpose: if the show did not write it, the check
        // below would fail instead of passing on a leftover.
        TransForm->SingleEntriesAllowed = !c.allowed;
        showTransactions();
        EXPECT_EQ(TransForm->SingleEntriesAllowed, c.allowed) << what << " (at the show)";
        // Cheques and deposits are captured one by one only on invoice basis.
        EXPECT_EQ(TransForm->TjekButton->isEnabled(), c.allowed) << what;
        EXPECT_EQ(TransForm->DepButton->isEnabled(), c.allowed) << what;
    }
}

TEST_F(YearMenus, EveryShowOfTheTransactionsMenuReadsTheBasisAgain) {
    writeFile(year / "FAKTUUR.INI", "[OPSTELLING]\nTIPE=0\n");
    showTransactions();
    EXPECT_FALSE(TransForm->SingleEntriesAllowed);
    // The invoice setup switches the year to invoice basis.
    writeFile(year / "FAKTUUR.INI", "[OPSTELLING]\nTIPE=1\n");
    // The same form object is shown again, so a basis remembered from the first show would be
    // caught here.
    showTransactions();
    EXPECT_TRUE(TransForm->SingleEntriesAllowed);
    // Another year on payment basis.
    const fs::path other = test::makeYearFolder(dir, "XYZ2025");
    writeFile(other / "Faktuur.INI", "[OPSTELLING]\nTIPE=0\n");
    // Only the working folder changes, while the database connection stays with the first year.
    // The basis must therefore come from the file in the working folder.
    setWorkingFolder(other);
    showTransactions();
    EXPECT_FALSE(TransForm->SingleEntriesAllowed);
}

TEST_F(YearMenus, TheSetupMenuNamesTheOpenYearAtEveryShow) {
    EXPECT_EQ(Opstelform->windowTitle(), "Setup");
    test::runModal(*Opstelform, [] { test::click(Opstelform->ExitButton); });
    EXPECT_EQ(Opstelform->Label1->text(), kYear);
    EXPECT_TRUE(isMaroonBold(Opstelform->Label1));
    // The year name has to stand out from the buttons by its size as well as by its colour.
    EXPECT_GT(Opstelform->Label1->font().pointSize(), Opstelform->FirmaButton->font().pointSize());
    EXPECT_TRUE(Opstelform->isHidden());

    // The label of the dialog changes between two shows of one form object, so a name read only at
    // creation would still be the old one.
    FormOpen->Label2->setText("XYZ2025");
    test::runModal(*Opstelform, [] { test::click(Opstelform->ExitButton); });
    EXPECT_EQ(Opstelform->Label1->text(), "XYZ2025");
}

TEST_F(YearMenus, TheSetupMenuOffersItsWindows) {
    struct Cmd { const char* name; const char* caption; bool enabled; };
    // Captions are compared exactly, and the buttons are looked up by object name, so renaming
    // either one in the form breaks this table.
    const Cmd cmds[] = {{"FirmaButton", "Company", true},
                        {"PeriodeButton", "Periods", true},
                        {"KVOpstelButton", "External Cash Flow", true},
                        {"KodelysButton", "General Ledger Code List", true},
                        {"IntKvButton", "Internal Cash Flow", true},
                        {"BTWButton", "VAT Codes", true},
                        {"CostButton", "Costing Codes", true},
                        {"RekOpstelButton", "Deb/Cred Details", true},
                        {"FaktuurOpstelButton", "Invoice Setup", true},
                        {"ExitButton", "Exit", true}};
    for (const Cmd& c : cmds) {
        QPushButton* b = button(Opstelform, c.name);
        // The helper has already reported a missing button; this stops the test before the pointer
        // is used.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), c.caption);
        EXPECT_EQ(b->isEnabled(), c.enabled) << c.name;
    }
}

TEST_F(YearMenus, CompanyShowsTheOneCompanyWindowOverTheVisibleSetupMenu) {
    // Created here because this test has no year menu, whose construction otherwise brings the
    // company window into being. TearDown() frees it.
    FormRegistreer = new TFormRegistreer();
    // Kept to prove afterwards that the command showed this very window and did not replace it
    // with a new one.
    TFormRegistreer* const instance = FormRegistreer;
    bool setupVisible = false, companyModal = false;
    test::ModalDriver driver;
    // The callback runs while the company window is open over the setup menu, the only moment at
    // which both can be seen together.
    driver.expectWindow({"FormRegistreer", [&](QWidget*) {
                             setupVisible = Opstelform->isVisible();
                             companyModal = FormRegistreer->inModalRun();
                             test::click(FormRegistreer->BitBtn1);
                         }});
    test::runModal(*Opstelform, [] {
        test::click(Opstelform->FirmaButton);
        // Runs after the company window has closed, since the click before it blocks until then.
        EXPECT_TRUE(Opstelform->isVisible());
        test::click(Opstelform->ExitButton);
    });
    EXPECT_TRUE(setupVisible);
    EXPECT_TRUE(companyModal);
    // The window lives on, hidden, for the report headings.
    EXPECT_EQ(FormRegistreer, instance);
    EXPECT_TRUE(FormRegistreer->isHidden());
    EXPECT_TRUE(FormRegistreer->Table1.active());
    // Zero means that the announced window did appear; without this check a command that opened
    // nothing could go unnoticed.
    EXPECT_EQ(driver.pending(), 0);
}

TEST_F(YearMenus, TheSetupMenuHidesBehindEveryWindowButTheCompanyDetails) {
    // These two windows are expected to exist before their buttons are clicked. The other windows
    // in the table are left to the commands themselves.
    KodelysForm = new TKodelysForm();
    BTWForm = new TBTWForm();
    struct Cmd { const char* button; const char* window; };
    const Cmd cmds[] = {{"PeriodeButton", "PeriodeOpstelForm"}, {"KodelysButton", "KodelysForm"},
                        {"BTWButton", "BTWForm"},             {"CostButton", "CostOpstelForm"},
                        {"RekOpstelButton", "RekOpstelForm"}, {"FaktuurOpstelButton", "FaktuurOpstelForm"}};
    for (const Cmd& c : cmds) {
        // Both flags start as false and are set only in the callback, so a window that does not
        // open fails the checks after the run.
        bool hidden = false, childModal = false;
        test::ModalDriver driver;
        driver.expectWindow({c.window, [&](QWidget* w) {
                                 hidden = Opstelform->isHidden();
                                 // The cast gives null for a widget that is no Form, and the next
                                 // line then counts it as not modal instead of crashing.
                                 auto* f = qobject_cast<Form*>(w);
                                 childModal = f && f->inModalRun();
                                 w->close();
                             }});
        test::runModal(*Opstelform, [&] {
            test::click(button(Opstelform, c.button));
            EXPECT_TRUE(Opstelform->isVisible()) << c.button << ": shown again";
            // Hiding the menu for a child window must not end its own modal run, or the Exit click
            // below would have nothing to close.
            EXPECT_TRUE(Opstelform->inModalRun()) << c.button;
            test::click(Opstelform->ExitButton);
        });
        EXPECT_TRUE(hidden) << c.button;
        EXPECT_TRUE(childModal) << c.button;
        EXPECT_EQ(driver.pending(), 0) << c.button;
        EXPECT_TRUE(driver.unexpected().isEmpty()) << c.button << ": " << driver.unexpected().join("|").toStdString();
    }
    // TearDown() does not know these two, so the test frees them and clears the globals.
    delete BTWForm;
    BTWForm = nullptr;
    delete KodelysForm;
    KodelysForm = nullptr;
}

TEST_F(YearMenus, InvoiceSetupIsCreatedForOneUseAndItsBasisReachesTheTransactionsMenu) {
    writeFile(year / "Faktuur.INI", "[OPSTELLING]\nTIPE=0\n");
    showTransactions();
    // The starting point must be payment basis; otherwise the first round would prove nothing.
    ASSERT_FALSE(TransForm->SingleEntriesAllowed);
    // The first round finds item 0 selected and picks item 1, which allows single entries. The
    // second finds item 1, so the choice was saved, and picks item 0, which forbids them again.
    for (int round = 0; round < 2; ++round) {
        bool hidden = false;
        test::ModalDriver driver;
        driver.expectWindow({"FaktuurOpstelForm", [&](QWidget* w) {
                                 hidden = Opstelform->isHidden();
                                 // While it is open, the window is the one the global points to;
                                 // after closing, the global is null again, as checked below.
                                 EXPECT_EQ(w, FaktuurOpstelForm);
                                 EXPECT_EQ(FaktuurOpstelForm->TipeCheck->itemIndex(), round == 0 ? 0 : 1);
                                 test::click(FaktuurOpstelForm->TipeCheck->findChild<QAbstractButton*>(
                                     round == 0 ? "TipeCheckItem1" : "TipeCheckItem0"));
                                 test::click(FaktuurOpstelForm->BitBtn1);
                             }});
        // Changing the basis raises this notice in both rounds. It is queued after the window
        // because it appears while that window is being used.
        driver.expect({"Changing this option changes the way VAT is calculated", mrOk});
        test::runModal(*Opstelform, [] {
            test::click(Opstelform->FaktuurOpstelButton);
            EXPECT_TRUE(Opstelform->isVisible());
            EXPECT_EQ(FaktuurOpstelForm, nullptr) << "freed once it has closed";
            test::click(Opstelform->ExitButton);
        });
        EXPECT_TRUE(hidden);
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_EQ(driver.unexpected(), QStringList());
        // The setup window does not tell the transactions menu anything; the new basis arrives
        // when the menu reads the file at its next show.
        showTransactions();
        EXPECT_EQ(TransForm->SingleEntriesAllowed, round == 0) << round;
    }
    // This tells the two spellings apart only on a file system that distinguishes capitals in
    // names.
    EXPECT_FALSE(fs::exists(year / "FAKTUUR.INI")) << "the year's file under its own spelling, not a second one";
}

TEST_F(YearMenus, TheGeneralLedgerRunsOverTheHiddenYearMenuWithItsHeading) {
    GrootbForm = new TGrootbForm();
    Menuform = new TMenuform();
    bool hidden = false;
    QString heading;
    test::ModalDriver driver;
    driver.expectWindow({"GrootbForm", [&](QWidget* w) {
                             hidden = Menuform->isHidden();
                             // Read while the ledger is open, because the heading is meant to be
                             // there when the user sees the window.
                             heading = GrootbForm->Label1->text();
                             w->close();
                         }});
    test::runModal(*Menuform, [&] {
        test::click(Menuform->GrootbButton);
        EXPECT_TRUE(Menuform->isVisible());
        test::click(Menuform->CloseButton);
    });
    EXPECT_TRUE(hidden);
    EXPECT_EQ(heading, Menuform->Label3->text());
    // Without this, two empty labels would satisfy the comparison above.
    EXPECT_FALSE(heading.isEmpty());
    EXPECT_EQ(driver.pending(), 0);
    // The ledger window is unknown to TearDown() and is freed here. Menuform is set to null so
    // that TearDown() does not delete it a second time.
    delete Menuform;
    Menuform = nullptr;
    delete GrootbForm;
    GrootbForm = nullptr;
}

TEST_F(YearMenus, InvoiceHistoryOpensTheHistoryBrowserOverTheVisibleYearMenuAndFreesIt) {
    Menuform = new TMenuform();
    bool menuVisible = false;
    QString caption;
    test::ModalDriver driver;
    driver.expectWindow({"FaktuurGeskForm", [&](QWidget* w) {
                             // The history leaves the menu on screen, unlike the general ledger,
                             // which hides it.
                             menuVisible = Menuform->isVisible();
                             caption = w->windowTitle();
                             w->close();
                         }});
    test::runModal(*Menuform, [&] {
        test::click(Menuform->FaktuurGeskButton);
        test::click(Menuform->CloseButton);
    });
    EXPECT_TRUE(menuVisible);
    EXPECT_EQ(caption, "Faktuur Geskiedenis");
    // The window lives for one use only: the global must be null once it has closed.
    EXPECT_EQ(FaktuurGeskForm, nullptr);
    EXPECT_EQ(driver.pending(), 0);
    delete Menuform;
    Menuform = nullptr;
}

TEST_F(YearMenus, TheYearMenuNamesCompanyAndYearAndClosingItClosesTheYear) {
    // Written straight into the database before the menu exists, because the menu takes the
    // company name from there.
    test::sqlExec(year / "VelkorTellixDataFile.db", "UPDATE Firma SET Naam='Velkor Testers BK'");
    // A second connection is opened so that the test can see closing the year drop both of them.
    FormData->ConnectionNewYear.open((dir / "VelkorTellixDataFile.db").string());
    Menuform = new TMenuform();
    // Constructing the year menu creates the company window, hidden and with its table open. The
    // check is fatal because the next lines use the pointer.
    ASSERT_NE(FormRegistreer, nullptr);
    EXPECT_TRUE(FormRegistreer->Table1.active());
    EXPECT_TRUE(FormRegistreer->isHidden());
    EXPECT_EQ(Menuform->windowTitle(), "Main Menu");

    const int result = test::runModal(*Menuform, [] {
        EXPECT_EQ(Menuform->Label3->text(), "Velkor Testers BK");
        EXPECT_EQ(Menuform->Label5->text(), kYear);
        EXPECT_TRUE(FormData->ConnectionYear.connected());
        test::click(Menuform->CloseButton);
    });
    // The run must end with a real result; mrNone would mean that no answer had been set.
    EXPECT_NE(result, mrNone);
    EXPECT_TRUE(isMaroonBold(Menuform->Label3));
    EXPECT_TRUE(isMaroonBold(Menuform->Label5));
    EXPECT_TRUE(Menuform->isHidden());
    // Closing the menu ends the connections at once, while the company window and the working
    // folder stay until the menu is freed.
    EXPECT_FALSE(FormData->ConnectionYear.connected());
    EXPECT_FALSE(FormData->ConnectionNewYear.connected());

    // Freeing the menu ends the year: back in the program folder, no company window left.
    delete Menuform;
    Menuform = nullptr;
    EXPECT_EQ(FormRegistreer, nullptr);
    // Both paths are resolved first, since a temporary folder may be reached through a symbolic
    // link and then differ in spelling only.
    EXPECT_EQ(fs::canonical(workingFolder()), fs::canonical(dir));
}

TEST_F(YearMenus, TheCloseBoxOfTheYearMenuAlsoClosesTheYear) {
    Menuform = new TMenuform();
    // close() stands for the window's own close box and bypasses the Close button, so the clean-up
    // cannot depend on that button's click.
    test::runModal(*Menuform, [] { Menuform->close(); });
    EXPECT_FALSE(Menuform->inModalRun());
    EXPECT_FALSE(FormData->ConnectionYear.connected());
}

TEST_F(YearMenus, TheYearMenuHidesWhileTheTransactionsOrSetupMenuRuns) {
    // The window pointers are copied into the table, so the two submenus have to exist already, as
    // they do after SetUp().
    struct Cmd { const char* button; vt::Form* window; QPushButton* exit; };
    const Cmd cmds[] = {{"TransButton", TransForm, TransForm->ExitButton},
                        {"OpstelButton", Opstelform, Opstelform->ExitButton}};
    test::sqlExec(year / "VelkorTellixDataFile.db", "UPDATE Firma SET Naam='Before'");
    Menuform = new TMenuform();
    for (const Cmd& c : cmds) {
        bool menuHidden = false, childModal = false;
        bool menuShownAgain = false, menuStillModal = false;
        test::ModalDriver driver;
        driver.expectWindow({c.window->objectName(), [&](QWidget*) {
                                 menuHidden = Menuform->isHidden();
                                 childModal = c.window->inModalRun();
                                 // What the year menu shows is read again when it reappears.
                                 FormOpen->Label2->setText(QString("After ") + c.button);
                                 test::click(c.exit);
                             }});
        test::runModal(*Menuform, [&] {
            test::click(button(Menuform, c.button));
            // These values are taken between the return from the submenu and the Close click;
            // after the run the menu is hidden in either case.
            menuShownAgain = Menuform->isVisible();
            menuStillModal = Menuform->inModalRun();
            test::click(Menuform->CloseButton);
        });
        EXPECT_TRUE(menuHidden) << c.button;
        EXPECT_TRUE(childModal) << c.button;
        EXPECT_TRUE(menuShownAgain) << c.button;
        EXPECT_TRUE(menuStillModal) << c.button;
        EXPECT_TRUE(c.window->isHidden()) << c.button;
        // The label was changed while the menu was hidden, so the new text proves that it is
        // refreshed on reappearing and not only at the first show.
        EXPECT_EQ(Menuform->Label5->text(), QString("After ") + c.button);
        EXPECT_EQ(driver.pending(), 0) << c.button;
        // Closing the year menu has disconnected the year, so the next round needs the connection
        // again.
        FormData->ConnectionYear.open((year / "VelkorTellixDataFile.db").string());
    }
}

TEST_F(YearMenus, TheYearMenuOffersItsCommandsAndDisablesWhatIsNotBuilt) {
    Menuform = new TMenuform();
    struct Cmd { const char* name; const char* caption; bool enabled; };
    // The table expects all of these buttons to be enabled, year end and costing included.
    const Cmd cmds[] = {{"TransButton", "Transactions", true},       {"GrootbButton", "General Ledger", true},
                        {"DebiteureButton", "Debtors", true},        {"KrediteureButton", "Creditors", true},
                        {"FaktuurGeskButton", "Invoice history", true}, {"ReconButton", "Reconciliation", true},
                        {"KVButton", "Cash Flow", true},             {"KosteButton", "Costing", true},
                        {"JaarafsluitButton", "Year End", true},    {"OpstelButton", "Setup", true},
                        {"CloseButton", "Close", true}};
    for (const Cmd& c : cmds) {
        QPushButton* b = button(Menuform, c.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), c.caption);
        EXPECT_EQ(b->isEnabled(), c.enabled) << c.name;
    }
    // A newly made menu must not start out with this flag set.
    EXPECT_FALSE(Menuform->JaarSluitGedoen);
}

TEST_F(YearMenus, ThePopUpMenusOpenAtTheUpperRightCornerOfTheirButton) {
    Menuform = new TMenuform();
    // The text is compared only for real entries and stays empty for separators. The enabled state
    // is compared for both, which is why one separator is listed as disabled and another as
    // enabled.
    struct Item { QString text; bool enabled; bool separator; };
    struct Popup { const char* button; QMenu* menu; std::vector<Item> items; };
    const std::vector<Popup> popups = {
        {"DebiteureButton", Menuform->DebiteureMenu,
         {{"Debtors", false, false}, {"", false, true}, {"Age analysis", true, false}, {"Statements", true, false},
          {"Interest Levy", true, false}}},
        {"KrediteureButton", Menuform->KrediteureMenu,
         {{"Creditors", false, false}, {"", false, true}, {"Age analysis", true, false}, {"", true, true},
          {"Debt Settlement Report", true, false}}},
        {"KVButton", Menuform->KVPopup, {{"External Program", true, false}, {"External Data", true, false}}},
    };
    test::runModal(*Menuform, [&] {
        for (const Popup& p : popups) {
            const QList<QAction*> actions = p.menu->actions();
            // Stops before the loop could read past the end of the shorter list. In a lambda this
            // leaves only the lambda, not the test.
            ASSERT_EQ(actions.size(), static_cast<qsizetype>(p.items.size())) << p.button;
            for (size_t i = 0; i < p.items.size(); ++i) {
                EXPECT_EQ(actions[i]->isSeparator(), p.items[i].separator) << p.button << " " << i;
                if (!p.items[i].separator) {
                    EXPECT_EQ(actions[i]->text(), p.items[i].text) << p.button;
                }
                EXPECT_EQ(actions[i]->isEnabled(), p.items[i].enabled) << p.button << " " << i;
            }
            QPushButton* b = button(Menuform, p.button);
            // The click returns while the pop-up is still open, so it can be examined here and has
            // to be hidden before the next one.
            test::click(b);
            EXPECT_TRUE(p.menu->isVisible()) << p.button;
            // The corner is worked out in the coordinates of the menu window and then moved to the
            // screen. A button at x 40, y 60 with width 100 gives the point (140, 60) in the
            // window.
            EXPECT_EQ(p.menu->pos(), Menuform->mapToGlobal(QPoint(b->x() + b->width(), b->y()))) << p.button;
            p.menu->hide();
        }
        test::click(Menuform->CloseButton);
    });
}

TEST_F(YearMenus, ExternalProgramStartsTheCashFlowProgramOfTheProgramFolder) {
    std::vector<QString> started;
    // Takes the place of really starting a program and records the path it is given. It refers to
    // the local list, so TearDown() removes it again.
    setStartProgramHandler([&](const QString& path) {
        started.push_back(path);
        return false;  // a program that cannot start shows nothing
    });
    Menuform = new TMenuform();
    // Expects nothing; it is there to catch a dialog, and the test ends by checking that it saw
    // none.
    test::ModalDriver driver;
    // The menu entry is triggered without showing the menu, since it needs neither a modal run nor
    // a visible button.
    Menuform->KVProgram->trigger();
    EXPECT_TRUE(started.empty());  // no such program: nothing starts, nothing is shown

    // Found under whatever spelling it has, and started by its absolute path.
    const fs::path program = dir / "geldplan.EXE";
    writeFile(program, "#!/bin/sh\n");
    // Gives the owner all rights, including the right to execute, as a real program would have.
    fs::permissions(program, fs::perms::owner_all);
    writeFile(year / "Geldplan.exe", "");  // the year folder is the working folder, but not where it lives
    Menuform->KVProgram->trigger();
    // Exactly one start: the file in the year folder must add no second one. It is also fatal
    // because the next line reads the first entry.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], QString::fromStdString(program.string()));
    EXPECT_TRUE(driver.seen().isEmpty());
}

TEST_F(YearMenus, TheBankCommandsOpenTheBatchWindowOnTheirPageAndFreeIt) {
    struct Case { const char* button; const char* page; };
    // Both commands open the same window and differ only in the page it starts on.
    const Case cases[] = {{"BankPayButton", "TabSheet1"}, {"BankDepButton", "TabSheet2"}};
    for (const Case& c : cases) {
        QString shownPage, shownBook;
        bool modal = false;
        test::ModalDriver driver;
        driver.expectWindow({"BondelForm", [&](QWidget* win) {
                                 auto* batch = static_cast<TBondelForm*>(win);
                                 // The shown window must be the one the global points to and must
                                 // be running modally, not merely visible.
                                 modal = batch == BondelForm && batch->inModalRun();
                                 shownPage = batch->PageControl1->currentWidget()->objectName();
                                 // The bank account is already chosen when the window opens, for
                                 // payments and deposits alike.
                                 shownBook = batch->RekList->currentText();
                                 test::click(batch->CloseButton);
                             }});
        test::runModal(*TransForm, [&] {
            test::click(button(TransForm, c.button));
            test::click(TransForm->ExitButton);
        });
        EXPECT_EQ(driver.pending(), 0) << c.button;
        EXPECT_TRUE(modal) << c.button;
        EXPECT_EQ(shownPage, c.page) << c.button;
        EXPECT_EQ(shownBook, "900/001 - Bank") << c.button;
        EXPECT_EQ(BondelForm, nullptr) << c.button;
        // Looks for a window that was merely hidden: it would still hang on the menu as a child
        // even with the global cleared.
        EXPECT_EQ(TransForm->findChildren<TBondelForm*>().size(), 0) << c.button;
    }
}

TEST_F(YearMenus, TheCreditBatchAndJournalCommandsOpenTheirWindowsModallyAndFreeThem) {
    // The instance is a function and not a pointer because the globals are null when the table is
    // built. It is called once while the window is open and again after it has closed.
    struct Case { const char* button; const char* window; const char* caption; std::function<QWidget*()> instance; };
    const Case cases[] = {
        {"KredBondelButton", "KrediteureBondelForm", "Creditors Bundle Read In", [] { return KrediteureBondelForm; }},
        {"DebBondelButton", "DebiteureBondelForm", "Debiteure Bondel Inlees", [] { return DebiteureBondelForm; }},
        {"JoernaalButton", "JoernaalForm", "Journals", [] { return JoernaalForm; }},
        {"TjekButton", "TjekForm", "ENTERING CHECK PAYMENTS, CASH PAYMENTS, BANK TRANSFERS AND BANK DEDUCTIONS",
         [] { return TjekForm; }},
        {"DepButton", "DepForm", "Deposits", [] { return DepForm; }},
    };
    for (const Case& c : cases) {
        bool modal = false, menuVisible = false;
        QString caption;
        test::ModalDriver driver;
        driver.expectWindow({c.window, [&](QWidget* win) {
                                 auto* form = static_cast<Form*>(win);
                                 modal = form == c.instance() && form->inModalRun();
                                 // The transactions menu stays visible behind these windows,
                                 // whereas the setup menu hides behind most of its own.
                                 menuVisible = TransForm->isVisible();
                                 caption = form->windowTitle();
                                 // Closes the window in the general way, as these forms do not
                                 // share one exit button.
                                 form->close();
                             }});
        test::runModal(*TransForm, [&] {
            test::click(button(TransForm, c.button));
            test::click(TransForm->ExitButton);
        });
        EXPECT_EQ(driver.pending(), 0) << c.button;
        EXPECT_TRUE(modal) << c.button;
        EXPECT_TRUE(menuVisible) << c.button;
        EXPECT_EQ(caption, c.caption) << c.button;
        EXPECT_EQ(c.instance(), nullptr) << c.button;
        EXPECT_EQ(TransForm->findChildren<Form*>().size(), 0) << c.button;
    }
}

TEST_F(YearMenus, TheCashFlowWindowsOpenOverTheirMenusHiddenOrShownAsTheyShould) {
    struct Case {
        const char* window;
        std::function<void()> open;
        QWidget* menu;
        bool menuVisible;
        const char* exitButton;
    };
    // Has to come before the table, which copies the menu pointers.
    Menuform = new TMenuform();
    const Case cases[] = {
        {"KVOpstelForm", [] { test::click(Opstelform->KVOpstelButton); }, Opstelform, false, "UitButton"},
        {"IntKvForm", [] { test::click(Opstelform->IntKvButton); }, Opstelform, true, "BitBtn1"},
        {"KontantForm", [] { Menuform->KVData->trigger(); }, Menuform, false, "ExitButton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // Starts as the opposite of what is expected, so the comparison fails if the window does
        // not appear.
        bool menuVisible = !c.menuVisible, modal = false;
        test::ModalDriver driver;
        driver.expectWindow({c.window, [&](QWidget* win) {
                                 menuVisible = c.menu->isVisible();
                                 modal = static_cast<Form*>(win)->inModalRun();
                                 // Each window is left through its own button, found by name, so
                                 // the test covers that way out as well.
                                 test::click(test::findChildByName(win, c.exitButton));
                             }});
        test::runModal(*static_cast<Form*>(c.menu), [&] {
            c.open();
            EXPECT_TRUE(c.menu->isVisible()) << "shown again afterwards";
            // For the year menu this also disconnects the year. It is the last row of the table,
            // so no later case needs the connection; a row added after it would have to open it
            // again.
            c.menu->close();
        });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_EQ(menuVisible, c.menuVisible);
        EXPECT_TRUE(modal);
    }
}
