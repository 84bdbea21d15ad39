// The invoice setup window, driven through its components on an open year.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DataUnit.h"
#include "FaktuurOpstelF.h"
#include "FileResolver.h"
#include "IniFile.h"
#include "ModalDriver.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

using namespace vt;
using vt::invoicing::ProvisionChange;
namespace fs = std::filesystem;

namespace {

// Boxes are recognised by their text. One test below also compares this whole sentence with the
// list of boxes seen, so a change of wording in the window must be made here too.
const char* kWarning = "Changing this option changes the way VAT is calculated and may affect your existing VAT report.";
const char* kInUse = "Transactions are posted to the VAT provision account 801/000.";

// The three ways out of the window. Accept ends the modal run with mrOk, while Cancel and CloseBox
// both end it with mrCancel and leave the settings file alone.
enum class Closing { Accept, Cancel, CloseBox };

// Shared ground for the window's tests. The base fixture supplies the open year and the database
// behind `one` and `exec`. The helpers add the settings file's path, the count of provision
// accounts and a scripted modal run.
class InvoiceSetup : public test::OpenYearTest {
protected:
    // The upper-case spelling. The window also accepts the file under another spelling, so a test
    // that cares about spelling names its own path instead.
    fs::path ini() const { return year / "FAKTUUR.INI"; }
    // The count comes back as text, so callers compare it with "0" or "1" in quotes.
    std::string provisionRows() { return one("SELECT COUNT(*) FROM Kodelys WHERE GBRek = '801/000'"); }

    // Finds an option through its object name, which is built from its index: 0 is payment basis,
    // 1 is invoice basis. The check is an EXPECT because the ASSERT macros of GoogleTest need a
    // function that returns void, and this one returns the button.
    QRadioButton* basis(TFaktuurOpstelForm& f, int index) {
        auto* b = f.TipeCheck->findChild<QRadioButton*>("TipeCheckItem" + QString::number(index));
        EXPECT_NE(b, nullptr) << index;
        return b;
    }
    // Has to be called from inside a modal run, since each of the three ways ends that run.
    // BitBtn1 is Accept and BitBtn2 is Cancel.
    void closeBy(TFaktuurOpstelForm& f, Closing how) {
        if (how == Closing::Accept) test::click(f.BitBtn1);
        else if (how == Closing::Cancel) test::click(f.BitBtn2);
        else f.close();
    }
    // Opens the window, runs `steps` inside its modal run and closes it with `how`, answering no box.
    int run(Closing how, const std::function<void(TFaktuurOpstelForm&)>& steps = {}) {
        // Created before the form, so that a box raised while the form loads its values is noted
        // as well as one raised later. It also outlives the form.
        test::ModalDriver driver;
        TFaktuurOpstelForm form;
        const int result = test::runModal(form, [&] {
            // The default argument is an empty std::function, and calling that would throw, hence
            // the test before the call.
            if (steps) steps(form);
            closeBy(form, how);
        });
        EXPECT_EQ(driver.unexpected(), QStringList());
        return result;
    }
};

// One line of the numbering table: the prefix, the next number, the arrows that step that number,
// and the read-only example built from both.
struct Row {
    QLineEdit* voor;
    QLineEdit* volg;
    invoicing::CounterUpDown* up;
    QLineEdit* beeld;
};

// The order is invoice, credit note, purchase invoice, debit note, quotation, and the tests index
// their expected values by it. The pointers belong to the form, so the vector must not be used
// after the form is gone.
std::vector<Row> rows(TFaktuurOpstelForm& f) {
    return {{f.Voor1, f.Volg1, f.Up1, f.Beeld1},
            {f.Voor2, f.Volg2, f.Up2, f.Beeld2},
            {f.Voor3, f.Volg3, f.Up3, f.Beeld3},
            {f.Voor4, f.Volg4, f.Up4, f.Beeld4},
            {f.Voor5, f.Volg5, f.Up5, f.Beeld5}};
}

const char* const kSections[5] = {"FAKTUUR", "KREDIETNOTA", "AANKOOPFAKTUUR", "DEBIETNOTA", "QUOTATION"};

}  // namespace

// Covers the defaults of a year that has no settings file yet. Other tests rely on them, above all
// that invoice basis is the choice when nothing is stored.
TEST_F(InvoiceSetup, AYearWithoutTheFileShowsEmptyPrefixesInvoiceBasisAndThePlaceholders) {
    test::ModalDriver driver;
    TFaktuurOpstelForm form;
    EXPECT_TRUE(driver.seen().isEmpty()) << "loading the basis asks nothing";
    // The constructor has already set the global pointer to this window, before the window is
    // shown.
    EXPECT_EQ(FaktuurOpstelForm, &form);
    EXPECT_EQ(form.objectName(), "FaktuurOpstelForm");
    EXPECT_EQ(form.windowTitle(), "Invoice Setup");
    EXPECT_EQ(form.TipeCheck->title(), "Invoices are done on:");
    EXPECT_EQ(form.TipeCheck->items(), QStringList({"Payment basis", "Invoice basis"}));
    EXPECT_EQ(form.TipeCheck->itemIndex(), 1);
    EXPECT_TRUE(basis(form, 1)->isChecked());
    for (const Row& r : rows(form)) {
        EXPECT_EQ(r.voor->text(), "");
        EXPECT_EQ(r.volg->text(), "0");
        EXPECT_EQ(r.up->position(), 0);
        // The example is the prefix followed by the counter padded to four digits, so an empty
        // prefix with counter 0 gives "0000".
        EXPECT_EQ(r.beeld->text(), "0000");
        EXPECT_TRUE(r.beeld->isReadOnly());
    }
    // These are ordinary texts in the boxes, not hints drawn behind them: a later test shows that
    // Accept writes them to the file as values.
    EXPECT_EQ(form.Edit6->text(), "Naam van rekening");
    EXPECT_EQ(form.Edit1->text(), "Bank se naam");
    EXPECT_EQ(form.Edit2->text(), "Naam van tak");
    EXPECT_EQ(form.Edit3->text(), "Takkode");
    EXPECT_EQ(form.Edit4->text(), "Rekening nommer");
    EXPECT_EQ(form.Edit5->text(), "Tipe rekening");
    EXPECT_EQ(form.GroupBox2->title(), "Invoice Messages");
    // A fatal check, because the next lines read column 0 and there must be one to read.
    ASSERT_EQ(form.DBGrid1->columns().size(), 1);
    EXPECT_EQ(form.DBGrid1->columns()[0].fieldName, "Boodskap");
    EXPECT_EQ(form.DBGrid1->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Message");
    EXPECT_TRUE(form.BSTable.active());
    EXPECT_TRUE(form.KodeTable.active());
    EXPECT_EQ(form.BitBtn1->text(), "Accept");
    EXPECT_EQ(form.BitBtn2->text(), "Cancel");

    QStringList labels;
    // Collects the labels at any depth, so the texts are found whichever group box holds them.
    for (QLabel* l : form.findChildren<QLabel*>()) labels << l->text();
    for (const char* text : {"Prefix", "Next number", "Example", "Tax invoice", "Credit note", "Purchase invoice",
                             "Debit note", "Quotation", "Account Name:", "Bank :", "Branch :", "Branch Code :",
                             "Bank account number:", "Account type:", "Bank details"})
        EXPECT_TRUE(labels.contains(text)) << text;
    EXPECT_FALSE(fs::exists(ini())) << "opening the window writes nothing";
}

// Loads one file text per basis value and checks the whole window each time, which also shows that
// an odd TIPE does not disturb the loading of the other sections.
TEST_F(InvoiceSetup, StoredValuesLoadIntoTheirBoxes) {
    struct Case { const char* tipe; int index; };
    // Text that is not a whole number falls back to invoice basis, as do an empty value and a key
    // that is absent. So "0.0" gives 1 and not 0, although it looks like zero.
    const Case cases[] = {{"0", 0},  {"1", 1},  {"2", 1},   {"17", 1},    // above 1: invoice basis
                          {"-1", -1}, {"-7", -1},                          // negative: nothing chosen
                          {"abc", 1}, {"", 1},  {"0.0", 1}, {nullptr, 1}};
    for (const Case& c : cases) {
        // Each section tries another edge: a normal counter, an empty prefix with five digits, a
        // negative counter, a section without a prefix and with a counter that is no number, and a
        // counter at the four-digit limit.
        std::string text = "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=41\n[KREDIETNOTA]\nVOORVOEGSEL=\nNOMMER=12345\n"
                           "[AANKOOPFAKTUUR]\nVOORVOEGSEL=AK\nNOMMER=-3\n[DEBIETNOTA]\nNOMMER=x9\n"
                           "[QUOTATION]\nVOORVOEGSEL=Q-\nNOMMER=9999\n"
                           "[BANKBESONDERHEDE]\nNAAM=Acme Trading\nBANK=First Bank\nTAK=Main Street\nKODE=250655\n"
                           "REKENING=62001234567\nTIPE=Cheque\n";
        // With nullptr the whole OPSTELLING section is left out, which is the case of an absent
        // key. The TIPE under BANKBESONDERHEDE is the account type and must not be taken for the
        // basis.
        if (c.tipe) text = "[OPSTELLING]\nTIPE=" + std::string(c.tipe) + "\n" + text;
        test::writeFile(ini(), text);
        test::ModalDriver driver;
        TFaktuurOpstelForm form;
        EXPECT_EQ(form.TipeCheck->itemIndex(), c.index) << (c.tipe ? c.tipe : "no key");
        EXPECT_EQ(basis(form, 0)->isChecked(), c.index == 0);
        EXPECT_EQ(basis(form, 1)->isChecked(), c.index == 1);
        EXPECT_TRUE(driver.seen().isEmpty()) << "loading asks nothing";

        const std::vector<Row> r = rows(form);
        // The second prefix is stored empty and the fourth is not stored at all. Both show as an
        // empty box.
        const char* prefixes[5] = {"INV", "", "AK", "", "Q-"};
        const char* counters[5] = {"41", "12345", "0", "0", "9999"};  // a negative counter starts at 0
        // Padding adds zeros but cuts nothing: 41 becomes "0041" behind INV, while 12345 stays
        // five digits long.
        const char* examples[5] = {"INV0041", "12345", "AK0000", "0000", "Q-9999"};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(r[i].voor->text(), prefixes[i]) << i;
            EXPECT_EQ(r[i].volg->text(), counters[i]) << i;
            EXPECT_EQ(r[i].beeld->text(), examples[i]) << i;
        }
        EXPECT_EQ(form.Edit6->text(), "Acme Trading");
        EXPECT_EQ(form.Edit1->text(), "First Bank");
        EXPECT_EQ(form.Edit2->text(), "Main Street");
        EXPECT_EQ(form.Edit3->text(), "250655");
        EXPECT_EQ(form.Edit4->text(), "62001234567");
        EXPECT_EQ(form.Edit5->text(), "Cheque");
    }
}

// Two traps at once: a file of the same name in the working folder, and a lower-case name in the
// year folder. The window must pick the file by the year and ignore its case.
TEST_F(InvoiceSetup, TheWindowReadsTheFileBesideTheYearDatabaseUnderAnySpelling) {
    const fs::path elsewhere = tmp / "elsewhere";
    test::writeFile(elsewhere / "FAKTUUR.INI", "[FAKTUUR]\nVOORVOEGSEL=WRONG\n");
    // Makes the decoy the file that a relative path would find. If the window looked there, the
    // example would start with WRONG.
    setWorkingFolder(elsewhere);
    test::writeFile(year / "faktuur.ini", "[FAKTUUR]\nVOORVOEGSEL=RIGHT\nNOMMER=3\n");
    run(Closing::Accept, [](TFaktuurOpstelForm& f) { EXPECT_EQ(f.Beeld1->text(), "RIGHT0003"); });
    std::vector<std::string> names;
    // Databases are skipped, so the list holds the settings file and whatever Accept might have
    // added, such as a second file in upper case or a leftover temporary one.
    for (const auto& e : fs::directory_iterator(year))
        if (e.path().extension() != ".db") names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"faktuur.ini"}) << "written into the file found, no second one";
    // The file had no TIPE key, so this value proves that Accept wrote into the lower-case file.
    // It is 1 because invoice basis is the default.
    EXPECT_EQ(IniFile(year / "faktuur.ini").readString("OPSTELLING", "TIPE"), "1");
    EXPECT_EQ(test::readFile(elsewhere / "FAKTUUR.INI"), "[FAKTUUR]\nVOORVOEGSEL=WRONG\n");
}

// Works on a form that is not shown, since the examples are refreshed by the change of the boxes
// and not by painting.
TEST_F(InvoiceSetup, EachExampleFollowsItsPrefixAndCounterBoxes) {
    TFaktuurOpstelForm form;
    const std::vector<Row> r = rows(form);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Typing replaces what the box held, as the later step from "0" to "41" shows. The prefix
        // differs per line, so a mix-up between lines would be visible.
        test::typeInto(r[i].voor, "K" + QString::number(i));
        EXPECT_EQ(r[i].beeld->text(), "K" + QString::number(i) + "0000");
        test::typeInto(r[i].volg, "41");
        EXPECT_EQ(r[i].beeld->text(), "K" + QString::number(i) + "0041");
        test::click(r[i].up->upButton());
        EXPECT_EQ(r[i].volg->text(), "42");
        EXPECT_EQ(r[i].beeld->text(), "K" + QString::number(i) + "0042");
        // Two steps down from 42 give 40, so the arrows work from the number now in the box and
        // not from the one typed earlier.
        test::click(r[i].up->downButton());
        test::click(r[i].up->downButton());
        EXPECT_EQ(r[i].beeld->text(), "K" + QString::number(i) + "0040");
        // The other kinds' examples are left alone.
        for (int j = i + 1; j < 5; ++j) EXPECT_EQ(r[j].beeld->text(), "0000") << j;
    }
    // The counter box takes digits only and never goes below 0.
    test::typeInto(form.Volg1, "4x-1");
    EXPECT_EQ(form.Volg1->text(), "41");
    test::typeInto(form.Volg1, "0");
    test::click(form.Up1->downButton());
    EXPECT_EQ(form.Volg1->text(), "0");
    // An empty counter counts as 0 in the example: "K0" followed by "0000". The box itself stays
    // empty until the Up key steps it to 1.
    test::typeInto(form.Volg1, "");
    EXPECT_EQ(form.Beeld1->text(), "K00000");
    test::pressKey(form.Volg1, Qt::Key_Up);
    EXPECT_EQ(form.Volg1->text(), "1");
    // Past four digits the counter keeps stepping and the example is not cut.
    test::typeInto(form.Volg1, "9999");
    test::click(form.Up1->upButton());
    EXPECT_EQ(form.Volg1->text(), "10000");
    // The prefix "K0" followed by 10000 in full, with no padding added.
    EXPECT_EQ(form.Beeld1->text(), "K010000");
    test::typeInto(form.Voor1, "");
    EXPECT_EQ(form.Beeld1->text(), "10000");
}

// Each case names the stored basis, the option clicked, the answer to the warning and the option
// that must be chosen afterwards. For example, stored 1, click 0 and Cancel must end at 1 again.
TEST_F(InvoiceSetup, ChangingTheBasisWarnsAndCancelPutsTheChoiceBackWithoutASecondBox) {
    struct Case { const char* stored; int click; int answer; int index; };
    const Case cases[] = {{"1", 0, mrCancel, 1}, {"1", 0, mrOk, 0}, {"0", 1, mrCancel, 0}, {"0", 1, mrOk, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " -> " + std::to_string(c.click));
        test::writeFile(ini(), std::string("[OPSTELLING]\nTIPE=") + c.stored + "\n");
        test::ModalDriver driver;
        // Queued before the click, because the box opens inside the click and has to be answered
        // for the click to return.
        driver.expect({kWarning, c.answer});
        TFaktuurOpstelForm form;
        test::runModal(form, [&] {
            test::click(basis(form, c.click));
            // By now the box has been answered, so this reads the final choice. Putting the old
            // choice back is itself a change of the radio buttons, and it must not raise the
            // warning again.
            EXPECT_EQ(form.TipeCheck->itemIndex(), c.index);
            EXPECT_TRUE(basis(form, c.index)->isChecked());
            // Choosing the item that is already chosen is no change and asks nothing.
            test::click(basis(form, c.index));
            test::click(form.BitBtn2);
        });
        EXPECT_EQ(driver.seen(), QStringList{kWarning}) << "one box, and only one";
        EXPECT_EQ(driver.pending(), 0);
        ASSERT_EQ(driver.boxes().size(), 1u);
        EXPECT_EQ(driver.boxes()[0].title, "Warning");
        // Even a change confirmed with OK stays in the window until Accept. These runs end with
        // Cancel, so the file keeps its old basis.
        EXPECT_EQ(test::readFile(ini()), std::string("[OPSTELLING]\nTIPE=") + c.stored + "\n") << "nothing written";
    }
}

// A negative TIPE leaves no earlier choice to go back to. The window then takes the opposite of
// the option clicked, so clicking 1 and cancelling ends at 0.
TEST_F(InvoiceSetup, WithNothingChosenCancelInTheWarningSelectsPaymentBasis) {
    test::writeFile(ini(), "[OPSTELLING]\nTIPE=-2\n");
    test::ModalDriver driver;
    driver.expect({kWarning, mrCancel});
    TFaktuurOpstelForm form;
    ASSERT_EQ(form.TipeCheck->itemIndex(), -1);
    test::runModal(form, [&] {
        test::click(basis(form, 1));
        test::click(form.BitBtn2);
    });
    // The choice goes to the other item than the one just chosen, quietly.
    EXPECT_EQ(form.TipeCheck->itemIndex(), 0);
    EXPECT_EQ(driver.seen().size(), 1);
}

// Compares the complete file text, so the order of sections and keys, the plain line endings and
// the absence of blank lines are all held fixed here.
TEST_F(InvoiceSetup, AcceptWritesEveryKeyInOrderIntoANewFile) {
    ASSERT_FALSE(fs::exists(ini()));
    test::ModalDriver driver;
    driver.expect({kWarning, mrOk});
    TFaktuurOpstelForm form;
    const int result = test::runModal(form, [&] {
        // A new year starts on invoice basis, so this click is a real change and uses up the one
        // warning queued above.
        test::click(basis(form, 0));
        const std::vector<Row> r = rows(form);
        const char* prefixes[5] = {"INV", "KN", "", "DN", "Q"};
        for (int i = 0; i < 5; ++i) {
            test::typeInto(r[i].voor, prefixes[i]);
            // The counters become 10, 20, 30, 40 and 50. The arrow below then raises the last one,
            // which is why the file must hold 51 for the quotation.
            test::typeInto(r[i].volg, QString::number((i + 1) * 10));
        }
        test::click(form.Up5->upButton());
        test::typeInto(form.Edit6, "Acme Trading");
        test::typeInto(form.Edit1, "First Bank");
        test::typeInto(form.Edit2, "Main");
        test::typeInto(form.Edit3, "250655");
        test::typeInto(form.Edit4, "62001234567");
        test::typeInto(form.Edit5, "Cheque");
        test::click(form.BitBtn1);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(driver.unexpected(), QStringList());
    // An empty prefix is written as a key without a value and not left out. NAAM comes last in its
    // section although its box was filled in first.
    EXPECT_EQ(test::readFile(ini()),
              "[OPSTELLING]\nTIPE=0\n"
              "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=10\n"
              "[KREDIETNOTA]\nVOORVOEGSEL=KN\nNOMMER=20\n"
              "[AANKOOPFAKTUUR]\nVOORVOEGSEL=\nNOMMER=30\n"
              "[DEBIETNOTA]\nVOORVOEGSEL=DN\nNOMMER=40\n"
              "[QUOTATION]\nVOORVOEGSEL=Q\nNOMMER=51\n"
              "[BANKBESONDERHEDE]\nBANK=First Bank\nTAK=Main\nKODE=250655\nREKENING=62001234567\nTIPE=Cheque\n"
              "NAAM=Acme Trading\n");
    // The text goes through a temporary file beside the real one, and a finished save leaves
    // nothing of it behind.
    EXPECT_FALSE(fs::exists(year / "FAKTUUR.INI.tmp"));
}

// Users may edit this file by hand, so saving has to change single values in place and not write
// the file anew.
TEST_F(InvoiceSetup, AcceptChangesOnlyItsKeysAndKeepsEveryOtherByte) {
    // Holds what a full rewrite would lose: a comment, an unknown key and section, a blank line,
    // spaces around an equals sign, a different key order and CRLF line endings.
    const std::string before =
        "; edited by hand\r\n[OPSTELLING]\r\nTIPE=1\r\nNOTE=keep me\r\n\r\n[FAKTUUR]\r\nNOMMER = 12345\r\n"
        "VOORVOEGSEL=INV\r\n[ANDER]\r\nX=1\r\n[BANKBESONDERHEDE]\r\nNAAM=Old\r\nEXTRA=also kept\r\n";
    test::writeFile(ini(), before);
    run(Closing::Accept, [](TFaktuurOpstelForm& f) {
        EXPECT_EQ(f.Volg1->text(), "12345");
        test::typeInto(f.Edit6, "New");
    });
    const std::string after = test::readFile(ini());
    const IniFile file(ini());
    // Sections that exist keep their places, the unknown one included. Those that were absent
    // follow at the end in the order the window writes them.
    EXPECT_EQ(file.sections(), (std::vector<std::string>{"OPSTELLING", "FAKTUUR", "ANDER", "BANKBESONDERHEDE",
                                                         "KREDIETNOTA", "AANKOOPFAKTUUR", "DEBIETNOTA", "QUOTATION"}));
    EXPECT_EQ(file.keys("OPSTELLING"), (std::vector<std::string>{"TIPE", "NOTE"}));
    EXPECT_EQ(file.readString("OPSTELLING", "NOTE"), "keep me");
    // A counter above 9999 is written back as it was loaded, not clamped.
    EXPECT_EQ(file.readString("FAKTUUR", "NOMMER"), "12345");
    EXPECT_EQ(file.readString("FAKTUUR", "VOORVOEGSEL"), "INV");
    EXPECT_EQ(file.keys("ANDER"), std::vector<std::string>{"X"});
    // Keys already there stay in front and the new ones are added behind them, so the order
    // differs from that in a new file.
    EXPECT_EQ(file.keys("BANKBESONDERHEDE"),
              (std::vector<std::string>{"NAAM", "EXTRA", "BANK", "TAK", "KODE", "REKENING", "TIPE"}));
    EXPECT_EQ(file.readString("BANKBESONDERHEDE", "NAAM"), "New");
    EXPECT_EQ(file.readString("BANKBESONDERHEDE", "EXTRA"), "also kept");
    // The placeholders are written as real values.
    EXPECT_EQ(file.readString("BANKBESONDERHEDE", "BANK"), "Bank se naam");
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    // "NOMMER = 12345" keeps its spaces because its line was kept.
    EXPECT_EQ(after.rfind("; edited by hand\r\n[OPSTELLING]\r\nTIPE=1\r\nNOTE=keep me\r\n\r\n[FAKTUUR]\r\nNOMMER = 12345\r\n", 0), 0u);
    // Counts line feeds, and those with a carriage return before them. Equal counts mean that no
    // bare line feed was added to a CRLF file.
    size_t lf = 0, crlf = 0;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] == '\n') {
            ++lf;
            if (i > 0 && after[i - 1] == '\r') ++crlf;
        }
    EXPECT_EQ(lf, crlf) << "the file's own line endings on the lines added";
}

// The settings must be saved before the chart of accounts is changed. If the order were turned
// round, a failed save would leave a provision account that the stored basis does not explain.
TEST_F(InvoiceSetup, AFailedSaveLeavesTheOldFileWholeAndTheWindowOpen) {
    // Payment basis without the account would make Accept create it, so a count of 0 at the end
    // proves that this step was not reached.
    exec("DELETE FROM Kodelys WHERE GBRek = '801/000'");
    const std::string before = "[OPSTELLING]\nTIPE=0\n[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=7\n";
    test::writeFile(ini(), before);
    // The new text cannot be written beside the file: the save fails before the file is replaced.
    test::writeFile(year / "FAKTUUR.INI.tmp" / "blocker", "x");
    test::ModalDriver driver;
    driver.expect({"FAKTUUR.INI", mrOk});
    bool stayedOpen = false;
    TFaktuurOpstelForm form;
    const int result = test::runModal(form, [&] {
        test::typeInto(form.Voor1, "NEW");
        test::typeInto(form.Edit1, "Another Bank");
        test::click(form.BitBtn1);
        // Taken inside the run, because after it the window is closed whatever Accept did. The
        // Cancel that follows is needed to end the run.
        stayedOpen = form.isVisible() && form.inModalRun();
        test::click(form.BitBtn2);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(driver.pending(), 0);
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_EQ(driver.boxes()[0].title, "Error");
    EXPECT_EQ(test::readFile(ini()), before);
    EXPECT_EQ(provisionRows(), "0") << "the chart waits for the settings";
}

// The loop prepares changes of several kinds before leaving, so that a value written early by one
// of the controls would show up.
TEST_F(InvoiceSetup, CancelAndTheCloseBoxWriteNothing) {
    const std::string before = "[OPSTELLING]\nTIPE=0\n[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=7\n";
    for (Closing how : {Closing::Cancel, Closing::CloseBox}) {
        test::writeFile(ini(), before);
        // The time stamp catches a save that writes the same bytes again, which comparing the text
        // could not show.
        const auto stamp = fs::last_write_time(ini());
        test::ModalDriver driver;
        driver.expect({kWarning, mrOk});
        TFaktuurOpstelForm form;
        const int result = test::runModal(form, [&] {
            test::click(basis(form, 1));
            test::typeInto(form.Voor1, "NEW");
            test::click(form.Up1->upButton());
            test::typeInto(form.Edit1, "Another Bank");
            closeBy(form, how);
        });
        EXPECT_EQ(result, mrCancel);
        EXPECT_EQ(test::readFile(ini()), before);
        EXPECT_EQ(fs::last_write_time(ini()), stamp);
        // The stored basis is payment and the year starts without the account, so accepting that
        // basis would have created it.
        EXPECT_EQ(provisionRows(), "0") << "nor is the chart touched";
    }
    fs::remove(ini());
    run(Closing::Cancel, [](TFaktuurOpstelForm& f) { test::typeInto(f.Voor1, "X"); });
    // Looks under any spelling, so a file created with another case would be noticed too.
    EXPECT_FALSE(existsNoCase(year, "FAKTUUR.INI"));
}

// Messages are rows in the database and not keys in the settings file. Cancel therefore does not
// take them back, and leaving the window must store a row still being typed.
TEST_F(InvoiceSetup, MessagesAreStoredWhicheverWayTheWindowCloses) {
    exec("DELETE FROM Boodskap");
    const Closing ways[] = {Closing::Accept, Closing::Cancel, Closing::CloseBox};
    int n = 0;
    for (Closing how : ways) {
        const QString text = "Thank you for your business " + QString::number(++n);
        run(how, [&](TFaktuurOpstelForm& f) {
            test::click(f.DBNavigator1->button(NavButton::Insert));
            auto* model = f.DBGrid1->model();
            // The new row is the last one. An ASSERT that fails here leaves just this lambda, so
            // `run` still closes the window and the modal run ends.
            ASSERT_TRUE(model->setData(model->index(f.DBGrid1->model()->rowCount() - 1, 0), text));
            EXPECT_NE(f.BSTable.state(), DatasetState::Browse) << "the row is still being typed";
        });
        EXPECT_EQ(one("SELECT COUNT(*) FROM Boodskap WHERE Boodskap = '" + text.toStdString() + "'"), "1")
            << static_cast<int>(how);
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM Boodskap"), "3");

    // A row posted with the navigator stays, also when the window is then cancelled; an empty new row
    // is not stored.
    run(Closing::Cancel, [](TFaktuurOpstelForm& f) {
        test::click(f.DBNavigator1->button(NavButton::Insert));
        auto* model = f.DBGrid1->model();
        model->setData(model->index(model->rowCount() - 1, 0), QString("Payment within 30 days"));
        test::click(f.DBNavigator1->button(NavButton::Post));
        // Starts a second row and leaves it empty. The count must rise from 3 to 4 and not to 5.
        test::click(f.DBNavigator1->button(NavButton::Insert));
    });
    EXPECT_EQ(one("SELECT COUNT(*) FROM Boodskap WHERE Boodskap = 'Payment within 30 days'"), "1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM Boodskap"), "4");
    EXPECT_EQ(one("SELECT COUNT(*) FROM Boodskap WHERE Boodskap IS NULL OR Boodskap = ''"), "0");

    // An edited row is stored too.
    run(Closing::CloseBox, [](TFaktuurOpstelForm& f) {
        // Moves the table's cursor to the row posted above. Its record number starts at 1 and the
        // model's rows at 0, hence the subtraction below.
        ASSERT_TRUE(f.BSTable.locate("Boodskap", {Value("Payment within 30 days")}));
        auto* model = f.DBGrid1->model();
        model->setData(model->index(f.BSTable.recNo() - 1, 0), QString("Payment within 60 days"));
    });
    EXPECT_EQ(one("SELECT COUNT(*) FROM Boodskap WHERE Boodskap = 'Payment within 60 days'"), "1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM Boodskap"), "4");
}

// Checks the decision on its own, without a window. Payment basis creates the account if there is
// none. Otherwise an account without legs is removed, and one with legs is refused if payment
// basis was loaded and kept if it was not.
TEST_F(InvoiceSetup, TheProvisionAccountFollowsTheBasisAccepted) {
    struct Case { bool exists; bool legs; int loaded; int chosen; ProvisionChange change; };
    const Case cases[] = {
        {false, false, 1, 0, ProvisionChange::Create}, {true, false, 0, 0, ProvisionChange::None},
        {true, true, 0, 0, ProvisionChange::None},     {false, false, 0, 1, ProvisionChange::None},
        {true, false, 0, 1, ProvisionChange::Remove},  {true, false, 1, 1, ProvisionChange::Remove},
        {true, false, -1, -1, ProvisionChange::Remove}, {true, true, 0, 1, ProvisionChange::Refuse},
        {true, true, 0, -1, ProvisionChange::Refuse},  {true, true, 1, 1, ProvisionChange::None},
        {true, true, -1, 1, ProvisionChange::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(invoicing::provisionChange(c.chosen, c.loaded, c.exists, c.legs), c.change)
            << c.exists << c.legs << " " << c.loaded << "->" << c.chosen;
}

// Takes the account through its life by accepting the window again and again: created, found and
// left, renamed and left, removed, and nothing left to remove.
TEST_F(InvoiceSetup, PaymentBasisCreatesTheProvisionAccountOnceAndInvoiceBasisRemovesIt) {
    exec("DELETE FROM Kodelys WHERE GBRek = '801/000'");
    test::writeFile(ini(), "[OPSTELLING]\nTIPE=0\n");
    // The second round finds the account from the first, so a count of 1 both times shows that it
    // is not inserted twice.
    for (int round = 0; round < 2; ++round) {
        run(Closing::Accept);
        EXPECT_EQ(provisionRows(), "1") << round;
    }
    EXPECT_EQ(one("SELECT Rekening FROM Kodelys WHERE GBRek = '801/000'"), "BTW VOORSIENINGSREKENING");
    // Each NULL turns into the word "empty", so the doubled word means that both columns were left
    // NULL when the account was created.
    EXPECT_EQ(one("SELECT COALESCE(Debiet, 'empty') || COALESCE(KvRek, 'empty') FROM Kodelys WHERE GBRek = '801/000'"),
              "emptyempty");

    // Payment basis with the account already there leaves it as it is.
    exec("UPDATE Kodelys SET Rekening = 'VAT provision' WHERE GBRek = '801/000'");
    run(Closing::Accept);
    EXPECT_EQ(one("SELECT Rekening FROM Kodelys WHERE GBRek = '801/000'"), "VAT provision");

    // Switching to invoice basis removes the unused account; a second accept has nothing to remove.
    test::ModalDriver driver;
    driver.expect({kWarning, mrOk});
    {
        TFaktuurOpstelForm form;
        test::runModal(form, [&] {
            test::click(basis(form, 1));
            test::click(form.BitBtn1);
        });
    }
    EXPECT_EQ(provisionRows(), "0");
    EXPECT_EQ(IniFile(ini()).readString("OPSTELLING", "TIPE"), "1");
    // Counts the whole chart, so the last accept is also caught if it removes some other account.
    const std::string accounts = one("SELECT COUNT(*) FROM Kodelys");
    run(Closing::Accept);
    EXPECT_EQ(one("SELECT COUNT(*) FROM Kodelys"), accounts);
}

// Removing the account would leave transactions on an account that the chart no longer has. The
// refusal must come before the settings are written, so that file and chart still agree.
TEST_F(InvoiceSetup, ASwitchToInvoiceBasisIsRefusedWhileLegsAreOnTheProvisionAccount) {
    exec("DELETE FROM Kodelys WHERE GBRek = '801/000'");
    exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('801/000', 'BTW VOORSIENINGSREKENING')");
    // A single leg is enough to count as in use.
    exec("INSERT INTO Transaksies (GBRek, Periode, Datum, Besonderhede, Krediet) VALUES "
         "('801/000', 3, '2024-05-01', 'VAT on invoice', 15)");
    const std::string before = "[OPSTELLING]\nTIPE=0\n[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=7\n";
    test::writeFile(ini(), before);
    {
        test::ModalDriver driver;
        // The order matters: the warning belongs to the click on the option, the refusal to
        // Accept.
        driver.expect({kWarning, mrOk});
        driver.expect({kInUse, mrOk});
        bool stayedOpen = false;
        TFaktuurOpstelForm form;
        const int result = test::runModal(form, [&] {
            test::click(basis(form, 1));
            test::typeInto(form.Voor1, "NEW");
            test::click(form.BitBtn1);
            stayedOpen = form.isVisible() && form.inModalRun();
            // The refused choice stays on the screen, so the user can change it back or cancel
            // without the window deciding for them.
            EXPECT_EQ(form.TipeCheck->itemIndex(), 1);
            test::click(form.BitBtn2);
        });
        EXPECT_EQ(result, mrCancel);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(driver.unexpected(), QStringList());
        EXPECT_EQ(driver.pending(), 0);
        ASSERT_EQ(driver.boxes().size(), 2u);
        EXPECT_EQ(driver.boxes()[1].title, "Error");
    }
    EXPECT_EQ(test::readFile(ini()), before) << "nothing written";
    EXPECT_EQ(provisionRows(), "1");

    // Once the legs are gone the switch goes through and the account leaves the chart.
    exec("DELETE FROM Transaksies WHERE GBRek = '801/000'");
    // A new driver with its own queue, since the first one ended with its block after both of its
    // boxes were used.
    test::ModalDriver again;
    again.expect({kWarning, mrOk});
    {
        TFaktuurOpstelForm form;
        test::runModal(form, [&] {
            test::click(basis(form, 1));
            test::click(form.BitBtn1);
        });
    }
    EXPECT_EQ(again.unexpected(), QStringList());
    EXPECT_EQ(provisionRows(), "0");
    EXPECT_EQ(IniFile(ini()).readString("OPSTELLING", "TIPE"), "1");
}

// Here no switch takes place: without a file the basis loaded is invoice basis, and it is accepted
// unchanged. A leg on the account must then not block the saving of other settings, and the
// account stays.
TEST_F(InvoiceSetup, AYearAlreadyOnInvoiceBasisKeepsAProvisionAccountThatLegsUse) {
    exec("DELETE FROM Kodelys WHERE GBRek = '801/000'");
    exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('801/000', 'BTW VOORSIENINGSREKENING')");
    exec("INSERT INTO Transaksies (GBRek, Periode, Datum, Besonderhede, Debiet) VALUES "
         "('801/000', 0, '2024-02-29', 'Opening balance', 120)");
    run(Closing::Accept, [](TFaktuurOpstelForm& f) { test::typeInto(f.Edit1, "First Bank"); });
    EXPECT_EQ(provisionRows(), "1");
    EXPECT_EQ(IniFile(ini()).readString("BANKBESONDERHEDE", "BANK"), "First Bank");
}

// Checks the layout in a modal run, because Qt gives widgets their final places and reports them
// as visible once the window is shown.
TEST_F(InvoiceSetup, EveryBoxIsShownInsideTheWindow) {
    test::writeFile(ini(), "[OPSTELLING]\nTIPE=1\n[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=41\n[KREDIETNOTA]\n"
                           "VOORVOEGSEL=KN\nNOMMER=7\n[QUOTATION]\nVOORVOEGSEL=QUO\nNOMMER=12345\n"
                           "[BANKBESONDERHEDE]\nNAAM=Acme Trading\nBANK=First Bank\n");
    exec("INSERT INTO Boodskap (Boodskap) VALUES ('Thank you for your business'), ('Payment within 30 days')");
    test::ModalDriver driver;
    TFaktuurOpstelForm form;
    test::runModal(form, [&] {
        const QRect inside = form.rect();
        std::vector<QWidget*> boxes = {form.TipeCheck, form.Edit1, form.Edit2, form.Edit3, form.Edit4, form.Edit5,
                                       form.Edit6, form.GroupBox2, form.DBNavigator1, form.DBGrid1, form.BitBtn1,
                                       form.BitBtn2};
        for (const Row& r : rows(form)) boxes.insert(boxes.end(), {r.voor, r.volg, r.up, r.beeld});
        for (QWidget* w : boxes) {
            EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
            // Positions are relative to the parent widget, so they are converted to the form's
            // coordinates before comparing. Boxes inside group boxes would otherwise seem to lie
            // near the corner.
            const QRect at(w->mapTo(&form, QPoint(0, 0)), w->size());
            EXPECT_TRUE(inside.contains(at)) << w->objectName().toStdString();
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
        }
        // The last example is "QUO12345", longer than the usual four digits, and it must still fit
        // in its box.
        EXPECT_GE(form.Beeld5->width(), form.Beeld5->fontMetrics().horizontalAdvance(form.Beeld5->text()));
        // A picture is saved just when the variable names a folder, so ordinary runs write none.
        if (const char* dir = std::getenv("VT_SCREENSHOT_DIR"))
            form.grab().save(QDir(dir).filePath("InvoiceSetup.png"));
        test::click(form.BitBtn2);
    });
}
