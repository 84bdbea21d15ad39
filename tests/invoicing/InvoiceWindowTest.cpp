// The invoice window, driven through its components on an open year, with the stored rows read back.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BTWZoemUnit.h"
#include "CashFlowSettingsHook.h"
#include "Connection.h"
#include "DataUnit.h"
#include "GBZoemUnit.h"
#include "IniFile.h"
#include "InvoiceUnit.h"
#include "KodelysUnit.h"
#include "ModalDriver.h"
#include "ProgramFixture.h"
#include "TestSupport.h"

using namespace vt;
using namespace vt::test;
namespace fs = std::filesystem;

namespace {

// One value for a grid line, addressed by the field's name and given as the text a user would
// type.
struct Cell {
    const char* field;
    QString text;
};

// Holds the window under test and the steps most tests repeat: opening a document, typing a line,
// choosing a client and reading the stored header back. Reading goes through SQL, so a value that
// reached just the screen does not pass.
class InvoiceWindow : public OpenYearTest {
protected:
    // The base has to open the year first, since the insert needs its database. Just two clients
    // get an address, so the others serve as the case without one.
    void SetUp() override {
        OpenYearTest::SetUp();
        exec("INSERT INTO RekBes2018 (GBRek, Adreslyn1, Adreslyn2, Adreslyn3, Poskode, BTWno) VALUES "
             "('600/001', '1 Main Road', 'Hatfield', 'Pretoria', '0083', '4001234567'), "
             "('600/002', '9 Long Street', 'Gardens', 'Cape Town', '8001', '4007654321')");
    }
    // The window goes first because it works on the year's database, which the base then takes
    // down.
    void TearDown() override {
        w.reset();
        OpenYearTest::TearDown();
    }
    // The new window is built before the assignment destroys the one held so far, so for a moment
    // both exist. Tests that need the old one gone first reset `w` themselves.
    TInvoiceForm& open() {
        w = std::make_unique<TInvoiceForm>();
        return *w;
    }
    // Looks the column up by field, so the tests do not depend on its position, which shifts when
    // the cost code column is shown. An unknown field gives an invalid index, whose data reads as
    // empty text.
    QModelIndex cell(int row, const char* field) const {
        const auto& cols = w->Grid->columns();
        for (int c = 0; c < cols.size(); ++c)
            if (cols[c].fieldName == field) return w->Grid->model()->index(row, c);
        return {};
    }
    QString shown(int row, const char* field) const { return cell(row, field).data().toString(); }
    QStringList headers() const {
        QStringList out;
        for (int c = 0; c < w->Grid->model()->columnCount(); ++c)
            out << w->Grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return out;
    }
    // Types a number into the box and presses "Create" or "Edit", answering no box.
    void openDocument(const QString& number) {
        typeInto(w->FaktuurCombo->lineEdit(), number);
        ModalDriver driver;
        click(w->VeranderButton);
        EXPECT_EQ(driver.unexpected(), QStringList());
    }
    // A new line typed into the grid and stored by moving down off it.
    void typeLine(const std::vector<Cell>& cells) {
        // Insert adds the new line at the end, so the last row is the one to fill in.
        pressKey(w->Grid, Qt::Key_Insert);
        const int row = w->Grid->model()->rowCount() - 1;
        for (const Cell& c : cells) {
            const QModelIndex at = cell(row, c.field);
            // Stops at a misspelt field, where setData on an invalid index would leave a gap that
            // is hard to trace. It leaves this helper and not the calling test.
            ASSERT_TRUE(at.isValid()) << c.field;
            w->Grid->setCurrentIndex(at);
            w->Grid->model()->setData(at, c.text);
        }
        pressKey(w->Grid, Qt::Key_Down);
        // Moving down from the last line starts another empty one, and Escape drops it so that
        // just the typed line remains.
        pressKey(w->Grid, Qt::Key_Escape);
    }
    // Sets the index as a choice from the list would, so the window's own reaction runs: the other
    // list, the address and the VAT number follow.
    void chooseClient(QComboBox* list, const QString& entry) {
        const int i = list->findText(entry);
        ASSERT_GE(i, 0) << entry.toStdString();
        list->setCurrentIndex(i);
    }
    // `what` is any SQL expression over the header, so several columns can be joined into one text
    // and checked together. A NULL among them turns the whole joined text into NULL, hence IFNULL
    // where one is expected.
    std::string header(const std::string& number, const std::string& what) {
        return one("SELECT " + what + " FROM faktuur2018 WHERE FaktuurNo = '" + number + "'");
    }
    // Exclusive total, VAT and grand total in four decimals, the precision in which amounts are
    // held. Fewer decimals would hide errors below a cent.
    std::string totals(const std::string& number) {
        return header(number, "printf('%.4f %.4f %.4f', SubTotaal, BTWTotaal, Totaal)");
    }
    bool idle() const {
        // isHidden is used and not isVisible, because most tests never show the window, and a
        // child of a window that is not shown counts as not visible in any case.
        return w->FaktuurPanel->isHidden() && w->TipeCombo->isEnabled() && w->FaktuurCombo->isEnabled() &&
               w->VolgendeButton->isEnabled() && w->UitgangButton->isEnabled();
    }
    // Not simply the opposite of `idle`: both are false when some controls have switched and
    // others have not, so a half-finished change of state fails whichever one a test asks for.
    bool editingDocument() const {
        return !w->FaktuurPanel->isHidden() && !w->TipeCombo->isEnabled() && !w->FaktuurCombo->isEnabled() &&
               !w->VeranderButton->isEnabled() && !w->VolgendeButton->isEnabled() && !w->UitgangButton->isEnabled();
    }
    std::unique_ptr<TInvoiceForm> w;
};

// The entries in list order, which lets a test check the sorting along with the content.
QStringList items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

}  // namespace

// Fixes what the user meets first: nothing open, the tax invoice type chosen and a number ready to
// use.
TEST_F(InvoiceWindow, OpensIdleOnTaxInvoicesWithTheProposedNumber) {
    test::writeFile(year / "FAKTUUR.INI", "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=41\n");
    open();
    EXPECT_EQ(InvoiceForm, w.get());
    EXPECT_EQ(w->objectName(), "InvoiceForm");
    EXPECT_EQ(w->windowTitle(), "Credit Sales");
    EXPECT_EQ(items(w->TipeCombo),
              QStringList({"Tax invoice", "Credit note", "Purchase note", "Debit note", "Quotation"}));
    EXPECT_EQ(w->TipeCombo->currentIndex(), 0);
    // The prefix and the counter padded to four digits, 41 becoming "0041". No document has this
    // number yet, hence "Create" on the button.
    EXPECT_EQ(w->FaktuurCombo->currentText(), "INV0041");
    EXPECT_EQ(w->VeranderButton->text(), "Create");
    EXPECT_TRUE(w->VeranderButton->isEnabled());
    EXPECT_TRUE(idle());
    EXPECT_TRUE(w->ToolbarButton973->isEnabled()) << "a tax invoice can be posted";
    EXPECT_TRUE(w->ToolbarButton974->isEnabled()) << "every document can be printed";
    // Thirteen entries, and the entry's index is the period number: index 1 is the month of March,
    // and index 3 is stored as period 3 in the next test.
    EXPECT_EQ(items(w->PerCombo).size(), 13);
    EXPECT_EQ(w->PerCombo->itemText(1), "1 - 2024/03/01 tot 2024/03/31");
    EXPECT_EQ(headers(), QStringList({"GLAcc", "Account", "Description", "Qty", "UPrice", "VAT", "Sub Total",
                                      "VAT Amount", "VAT %"}));
    for (const auto& [button, text] :
         std::vector<std::pair<QPushButton*, QString>>{{w->ToolbarButton975, "Add Codes"},
                                                       {w->ToolbarButton973, "Save and Post"},
                                                       {w->StoorButton, "Save"},
                                                       {w->ToolbarButton974, "&Print Invoice"},
                                                       {w->ToolbarButton972, "Remove"},
                                                       {w->ToolbarButton971, "Remove line"},
                                                       {w->VolgendeButton, "Next"},
                                                       {w->UitgangButton, "Exit"}})
        EXPECT_EQ(button->text(), text);
    QStringList labels;
    for (QLabel* l : w->findChildren<QLabel*>()) labels << l->text();
    for (const char* text : {"Invoice number", "Order no", "VAT no", "Exclusive", "VAT Total", "Invoice Total",
                             "Invoice Message"})
        EXPECT_TRUE(labels.contains(text)) << text;
    // The settings file was written at the start, so the check holds just as long as opening the
    // window has stored no header.
    EXPECT_FALSE(fs::exists(year / "FAKTUUR.INI") && one("SELECT COUNT(*) FROM faktuur2018") != "0");
}

// Takes one header through all its controls and back. The values are chosen away from the
// defaults, so a control that is not saved or not loaded cannot pass by chance.
TEST_F(InvoiceWindow, CreateStoresTheHeaderAtOnceAndSaveAndEditRoundTripEveryControl) {
    exec("INSERT INTO Boodskap (Boodskap) VALUES ('Thank you for your business'), ('Payment within 30 days')");
    open();
    typeInto(w->FaktuurCombo->lineEdit(), "INV-7");
    EXPECT_EQ(w->VeranderButton->text(), "Create");
    {
        ModalDriver driver;
        click(w->VeranderButton);
        EXPECT_EQ(driver.unexpected(), QStringList());
    }
    // The row exists before anything is filled in, with type 0 and today's date. From then on the
    // number is taken.
    EXPECT_EQ(header("INV-7", "Tipe || ' ' || Datum"), "0 " + Date::today().toIso());
    EXPECT_TRUE(editingDocument());

    w->PerCombo->setCurrentIndex(3);
    w->DatumCombo->setDate(QDate(2024, 5, 6));
    // One choice sets three things: the other list, the address lines and the VAT number, all of
    // which come from the second client inserted in SetUp.
    chooseClient(w->KodeCombo, "600/002 - Customer B");
    EXPECT_EQ(w->RekCombo->currentText(), "Customer B - 600/002");
    EXPECT_EQ(w->DBText1->text(), "9 Long Street");
    EXPECT_EQ(w->DBText4->text(), "8001");
    EXPECT_EQ(w->DBEdit5->text(), "4007654321");
    w->BoodskapCombo->setCurrentIndex(1);
    w->InkCheck->click();
    typeInto(w->DBEdit4, "PO-55");
    // Return finishes the entry in the box. The order number is checked in the stored header after
    // Save.
    pressKey(w->DBEdit4, Qt::Key_Return);
    click(w->StoorButton);

    // Joins seven columns into one line. The inclusive box is stored as 1, and the message as its
    // text and not as a reference to the message list.
    EXPECT_EQ(header("INV-7", "Periode || '|' || Datum || '|' || GBRek || '|' || Rekening || '|' || Boodskap || '|' || "
                              "Inklusief || '|' || OrderNo"),
              "3|2024-05-06|600/002|Customer B|Payment within 30 days|1|PO-55");
    EXPECT_TRUE(idle());
    EXPECT_EQ(w->VeranderButton->text(), "Edit");

    // The controls are spoilt, then "Edit" loads every one of them from the stored header again.
    w->PerCombo->setCurrentIndex(0);
    w->DatumCombo->setDate(QDate(2020, 1, 1));
    w->KodeCombo->setCurrentIndex(-1);
    w->BoodskapCombo->setEditText("something else");
    w->InkCheck->setChecked(false);
    openDocument("INV-7");
    EXPECT_TRUE(editingDocument());
    EXPECT_EQ(w->PerCombo->currentIndex(), 3);
    EXPECT_EQ(w->DatumCombo->date(), QDate(2024, 5, 6));
    EXPECT_EQ(w->KodeCombo->currentText(), "600/002 - Customer B");
    EXPECT_EQ(w->RekCombo->currentText(), "Customer B - 600/002");
    EXPECT_EQ(w->BoodskapCombo->currentText(), "Payment within 30 days");
    EXPECT_TRUE(w->InkCheck->isChecked());
    EXPECT_EQ(w->DBEdit4->text(), "PO-55");
    EXPECT_EQ(w->DBText2->text(), "Gardens");
}

// A change of type while editing would leave the open document under the wrong type, so the list
// is locked until Save. The type stored stays 0.
TEST_F(InvoiceWindow, TheTypeListIsLockedWhileADocumentIsOpen) {
    open();
    openDocument("INV-1");
    ASSERT_TRUE(editingDocument());
    EXPECT_FALSE(w->TipeCombo->isEnabled());
    click(w->StoorButton);
    EXPECT_TRUE(w->TipeCombo->isEnabled());
    EXPECT_EQ(header("INV-1", "Tipe"), "0");
}

// Both the list and the button go by number and type together. A number of another type counts as
// new here, although creating it would then be refused.
TEST_F(InvoiceWindow, EachTypeSeesOnlyItsOwnOpenDocumentsAndProposesItsOwnCounter) {
    test::writeFile(year / "FAKTUUR.INI", "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=3\n[QUOTATION]\nVOORVOEGSEL=QUO\n"
                                          "NOMMER=12\n");
    exec("INSERT INTO faktuur2018 (FaktuurNo, Tipe) VALUES ('INV0001', 0), ('INV0002', 0), ('QUO0011', 4), "
         "('KN0001', 1)");
    open();
    // KN0001 is open too but is a credit note, type 1, so it does not appear among the tax
    // invoices.
    EXPECT_EQ(items(w->FaktuurCombo), QStringList({"INV0001", "INV0002"}));
    w->TipeCombo->setCurrentIndex(4);
    EXPECT_EQ(items(w->FaktuurCombo), QStringList({"QUO0011"}));
    // The box shows the number proposed from the QUOTATION counter, 12, and not the entry from the
    // list.
    EXPECT_EQ(w->FaktuurCombo->currentText(), "QUO0012");
    EXPECT_FALSE(w->ToolbarButton973->isEnabled()) << "a quotation is never posted";
    typeInto(w->FaktuurCombo->lineEdit(), "QUO0011");
    EXPECT_EQ(w->VeranderButton->text(), "Edit");
    typeInto(w->FaktuurCombo->lineEdit(), "INV0001");
    EXPECT_EQ(w->VeranderButton->text(), "Create") << "another type's document is not opened from here";
}

// Each type counts in its own section of the file, so raising one counter must leave the others as
// they were.
TEST_F(InvoiceWindow, NextRaisesOnlyTheChosenTypesCounter) {
    test::writeFile(year / "FAKTUUR.INI", "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=3\n[KREDIETNOTA]\nNOMMER=8\n");
    open();
    w->TipeCombo->setCurrentIndex(1);
    // Without a stored prefix the window puts FAKT in front of the number. The setup window shows
    // an empty prefix box in the same case.
    EXPECT_EQ(w->FaktuurCombo->currentText(), "FAKT0008");
    click(w->VolgendeButton);
    EXPECT_EQ(w->FaktuurCombo->currentText(), "FAKT0009");
    // Opened after the click, so it reads what "Next" has written to disk: the new number is
    // stored at once and not when a document is saved.
    IniFile ini(year / "FAKTUUR.INI");
    EXPECT_EQ(ini.readInteger("KREDIETNOTA", "NOMMER", -1), 9);
    EXPECT_EQ(ini.readInteger("FAKTUUR", "NOMMER", -1), 3);
}

// Numbers must be free among the open documents of each type and in the posted history, without
// regard to case. They also have to serve as file names, which rules out slashes and a leading
// dot.
TEST_F(InvoiceWindow, CreateRefusesANumberInUseOrUnfitForAFileName) {
    exec("INSERT INTO faktuur2018 (FaktuurNo, Tipe) VALUES ('KN0001', 1)");
    // The history is a separate table. A posted number is not among the open documents, so looking
    // there alone would let it be used twice.
    exec("INSERT INTO Gfaktuur2018 (FaktuurNo, Tipe) VALUES ('INV0100', 0)");
    struct Case {
        const char* number;
        const char* why;
    };
    const Case cases[] = {
        {"KN0001", "An open document already has the number KN0001."},  // open under another type
        {"kn0001", "An open document already has the number kn0001."},  // whatever the case
        {"inv0100", "A posted document in the history already has the number inv0100."},
        {"../x", "cannot be used"},
        {".hidden", "cannot be used"},
        {"A/B", "cannot be used"},
    };
    open();
    for (const Case& c : cases) {
        typeInto(w->FaktuurCombo->lineEdit(), c.number);
        ModalDriver driver;
        driver.expect({c.why, mrOk});
        click(w->VeranderButton);
        // The expected box was shown and answered, and the window must still be idle afterwards,
        // with no half-opened document behind the message.
        EXPECT_EQ(driver.pending(), 0) << c.number;
        EXPECT_TRUE(idle()) << c.number;
    }
    // Just the header inserted at the start is left, so none of the refused numbers was stored
    // before its message appeared.
    EXPECT_EQ(one("SELECT COUNT(*) FROM faktuur2018"), "1");
    typeInto(w->FaktuurCombo->lineEdit(), QString(25, 'X'));
    EXPECT_EQ(w->FaktuurCombo->currentText(), QString(20, 'X')) << "the box takes at most 20 characters";
}

// Follows the stored totals through adding, switching between exclusive and inclusive prices, and
// removing. The figures build on one another, so the order of the steps matters.
TEST_F(InvoiceWindow, LinesAndTotalsFollowEachChangeExactly) {
    exec("INSERT INTO faktuur2018 (FaktuurNo, Tipe) VALUES ('OTHER', 0)");
    // Another document's line of 5 times 1000. If the totals took in other documents, they would
    // be 5000 too high.
    exec("INSERT INTO FakDet2018 (FaktuurNo, GBRek, Hoev, EPrys, BTWKode) VALUES ('OTHER', '100/001', 5, 1000, 1)");
    open();
    openDocument("INV-9");

    typeLine({{"GBRek", "100/001"}, {"Beskrywing", "Widgets"}, {"Hoev", "2"}, {"EPrys", "115"}, {"BTWKode", "1"}});
    // The account name was not typed. It is looked up in the chart from the account code when the
    // line is stored.
    EXPECT_EQ(one("SELECT Rekening FROM FakDet2018 WHERE FaktuurNo = 'INV-9'"), "Sales of goods");
    EXPECT_EQ(shown(0, "Rekening"), "Sales of goods");
    EXPECT_EQ(shown(0, "BTWPers"), "15");
    // 2 times 115 is 230, and 15 percent of that is 34.50, which gives 264.50 together.
    EXPECT_EQ(totals("INV-9"), "230.0000 34.5000 264.5000") << "only this document's lines count";

    // Inclusive prices: the same line holds its VAT, and the totals follow at once.
    w->InkCheck->click();
    // Now the 230 already contains the VAT: 230 divided by 1.15 is 200, and the remaining 30 is
    // VAT. The second click must bring back the first figures exactly, with no rounding left over.
    EXPECT_EQ(totals("INV-9"), "200.0000 30.0000 230.0000");
    w->InkCheck->click();
    EXPECT_EQ(totals("INV-9"), "230.0000 34.5000 264.5000");

    // A VAT code the year does not have: no rate, the full amount, no VAT.
    typeLine({{"GBRek", "999/999"}, {"Hoev", "3"}, {"EPrys", "0.3333"}, {"BTWKode", "9"}});
    EXPECT_EQ(one("SELECT IFNULL(Rekening, '-') FROM FakDet2018 WHERE GBRek = '999/999'"), "-");
    EXPECT_EQ(shown(1, "BTWPers"), "");
    EXPECT_EQ(totals("INV-9"), "230.9999 34.5000 265.4999");

    // A price whose VAT falls between the cents is held to four decimals.
    typeLine({{"GBRek", "100/002"}, {"Hoev", "1"}, {"EPrys", "0.0105"}, {"BTWKode", "1"}});
    EXPECT_EQ(totals("INV-9"), "231.0104 34.5016 265.5120");

    // Removing a line: No keeps it, Yes removes it and the totals follow.
    w->Grid->setCurrentIndex(cell(0, "Beskrywing"));
    {
        ModalDriver driver;
        driver.expect({"Remove current line ?", mrNo});
        click(w->ToolbarButton971);
        EXPECT_EQ(driver.pending(), 0);
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM FakDet2018 WHERE FaktuurNo = 'INV-9'"), "3");
    {
        ModalDriver driver;
        driver.expect({"Remove current line ?", mrYes});
        click(w->ToolbarButton971);
        EXPECT_EQ(driver.pending(), 0);
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM FakDet2018 WHERE FaktuurNo = 'INV-9'"), "2");
    // The two lines left give 0.9999 plus 0.0105, or 1.0104, and the VAT of the last line, 0.0016.
    EXPECT_EQ(totals("INV-9"), "1.0104 0.0016 1.0120");
    EXPECT_EQ(one("SELECT COUNT(*) FROM FakDet2018 WHERE FaktuurNo = 'OTHER'"), "1");
}

// Two documents are stored, so that a delete reaching too far would show in either table.
TEST_F(InvoiceWindow, RemoveAsksAndTakesTheHeaderWithItsLines) {
    exec("INSERT INTO faktuur2018 (FaktuurNo, Tipe) VALUES ('INV0005', 0), ('INV0006', 0)");
    exec("INSERT INTO FakDet2018 (FaktuurNo, GBRek, Hoev, EPrys) VALUES ('INV0005', '100/001', 1, 10), "
         "('INV0005', '100/002', 2, 20), ('INV0006', '100/001', 1, 1)");
    open();
    openDocument("INV0005");
    EXPECT_EQ(w->Grid->model()->rowCount(), 2);
    {
        ModalDriver driver;
        driver.expect({"Remove current invoice?", mrNo});
        click(w->ToolbarButton972);
        EXPECT_EQ(driver.pending(), 0);
    }
    EXPECT_TRUE(editingDocument());
    // After the answer No the three lines are still there and the document stays open for editing.
    EXPECT_EQ(one("SELECT COUNT(*) FROM FakDet2018"), "3");
    {
        ModalDriver driver;
        driver.expect({"Remove current invoice?", mrYes});
        click(w->ToolbarButton972);
        EXPECT_EQ(driver.pending(), 0);
    }
    EXPECT_TRUE(idle());
    EXPECT_EQ(one("SELECT group_concat(FaktuurNo) FROM faktuur2018"), "INV0006");
    // The one line left belongs to the other document, so the header took both of its own lines
    // with it and no more.
    EXPECT_EQ(one("SELECT group_concat(FaktuurNo) FROM FakDet2018"), "INV0006");
    EXPECT_EQ(items(w->FaktuurCombo), QStringList({"INV0006"}));
}

// The window holds no document while idle: each one opened is read from the file, header and lines, and
// let go again when it is saved.
TEST_F(InvoiceWindow, HoldsNoDocumentWhileIdleAndReadsEachOneWhenItIsOpened) {
    // Stored out of order and with a credit note among them, so the list below also shows that it
    // is sorted by number and limited to the type.
    exec("INSERT INTO faktuur2018 (FaktuurNo, Tipe) VALUES ('INV0006', 0), ('INV0005', 0), ('KN0001', 1), "
         "('INV0010', 0)");
    exec("INSERT INTO FakDet2018 (FaktuurNo, GBRek, Beskrywing, Hoev, EPrys) VALUES "
         "('INV0005', '100/001', 'first', 1, 10), ('INV0005', '100/002', 'second', 2, 20), "
         "('INV0006', '100/001', 'other', 1, 1), ('KN0001', '100/001', 'credit', 1, 5)");
    const auto holdsNothing = [&] {
        return !w->FaktuurTable.active() && !w->DetTable.active() && !w->CalcTable.active();
    };
    const auto descriptions = [&] {
        QStringList out;
        for (int r = 0; r < w->Grid->model()->rowCount(); ++r) out << shown(r, "Beskrywing");
        return out;
    };
    open();
    EXPECT_TRUE(holdsNothing());
    EXPECT_EQ(items(w->FaktuurCombo), QStringList({"INV0005", "INV0006", "INV0010"}));

    openDocument("INV0005");
    ASSERT_TRUE(editingDocument());
    // The table holds the one open header and not the whole file, although four are stored.
    EXPECT_EQ(w->FaktuurTable.recordCount(), 1);
    EXPECT_EQ(w->DetTable.recordCount(), 2);
    EXPECT_EQ(descriptions(), QStringList({"first", "second"}));
    click(w->StoorButton);
    EXPECT_TRUE(idle());
    EXPECT_TRUE(holdsNothing());

    // Written behind the window's back while it is idle. If the window had kept the lines of the
    // first opening, the third one would not appear.
    exec("INSERT INTO FakDet2018 (FaktuurNo, GBRek, Beskrywing, Hoev, EPrys) VALUES ('INV0005', '100/001', 'third', "
         "3, 30)");
    openDocument("INV0005");
    EXPECT_EQ(descriptions(), QStringList({"first", "second", "third"}));
    click(w->StoorButton);
    openDocument("INV0006");
    EXPECT_EQ(descriptions(), QStringList({"other"}));
    EXPECT_EQ(w->DetTable.recordCount(), 1);
    click(w->StoorButton);
    EXPECT_TRUE(holdsNothing());
    // Four lines from the start and one added: opening and saving neither lost nor doubled a line.
    EXPECT_EQ(one("SELECT COUNT(*) FROM FakDet2018"), "5");
}

// Header and lines have to go together. Lines without a header could no longer be reached from the
// window, and a header without its lines would have lost its amounts.
TEST_F(InvoiceWindow, ARemoveThatFailsLeavesTheHeaderAndEveryLine) {
    exec("INSERT INTO faktuur2018 (FaktuurNo, Tipe) VALUES ('INV0005', 0)");
    exec("INSERT INTO FakDet2018 (FaktuurNo, GBRek, Hoev, EPrys) VALUES ('INV0005', '100/001', 1, 10), "
         "('INV0005', '100/002', 2, 20)");
    // Makes SQLite refuse the deletion of any header with a text of our choosing. Deleting lines
    // is still allowed, so the test can tell whether the lines were lost on their own.
    exec("CREATE TRIGGER KeepHeaders BEFORE DELETE ON faktuur2018 BEGIN SELECT RAISE(ABORT, 'headers are kept'); END");
    open();
    openDocument("INV0005");
    ModalDriver driver;
    driver.expect({"Remove current invoice?", mrYes});
    // The database's own text has to reach the user in a box, after the question has been answered
    // with Yes.
    driver.expect({"headers are kept", mrOk});
    click(w->ToolbarButton972);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(one("SELECT COUNT(*) FROM faktuur2018"), "1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM FakDet2018"), "2") << "the lines go only with their header";
    EXPECT_TRUE(editingDocument());
    EXPECT_EQ(w->Grid->model()->rowCount(), 2);
}

// Save has to finish the line under the cursor itself, because pressing the button does not first
// move off the line.
TEST_F(InvoiceWindow, SaveStoresANewLineStillBeingTypedAndDropsAnEmptyOne) {
    open();
    openDocument("INV-4");
    pressKey(w->Grid, Qt::Key_Insert);
    // Sets the cells without leaving the line, so it is still in edit when Save is pressed.
    // `typeLine` would have stored it already.
    w->Grid->model()->setData(cell(0, "GBRek"), "100/001");
    w->Grid->model()->setData(cell(0, "Hoev"), "3");
    w->Grid->model()->setData(cell(0, "EPrys"), "10");
    click(w->StoorButton);
    EXPECT_EQ(one("SELECT GBRek || ' ' || Hoev || ' ' || EPrys FROM FakDet2018 WHERE FaktuurNo = 'INV-4'"),
              "100/001 3.0 10");
    // No VAT code was given, so the line counts in full and carries no VAT.
    EXPECT_EQ(totals("INV-4"), "30.0000 0.0000 30.0000");
    openDocument("INV-4");
    // Down from the last line starts an empty one. Save must drop it, or the document would gain a
    // blank line each time this happens.
    pressKey(w->Grid, Qt::Key_Down);
    click(w->StoorButton);
    EXPECT_EQ(one("SELECT COUNT(*) FROM FakDet2018"), "1");
}

// The lists show the same accounts in two ways, by code and by name, and a choice in either moves
// the other. Main accounts are left out of both.
TEST_F(InvoiceWindow, TheClientListsHoldTheSubAccountsAndFollowEachOther) {
    open();
    EXPECT_EQ(items(w->KodeCombo), QStringList({"600/001 - Customer A", "600/002 - Customer B", "600/003 - Customer C",
                                               "700/001 - Supplier A", "700/002 - Supplier B", "700/003 - Supplier C"}));
    EXPECT_EQ(items(w->RekCombo), QStringList({"Customer A - 600/001", "Customer B - 600/002", "Customer C - 600/003",
                                              "Supplier A - 700/001", "Supplier B - 700/002", "Supplier C - 700/003"}));
    openDocument("INV-2");
    chooseClient(w->RekCombo, "Customer A - 600/001");
    EXPECT_EQ(w->KodeCombo->currentText(), "600/001 - Customer A");
    EXPECT_EQ(w->DBText1->text(), "1 Main Road");
    EXPECT_EQ(w->DBText3->text(), "Pretoria");
    chooseClient(w->KodeCombo, "700/003 - Supplier C");
    EXPECT_EQ(w->RekCombo->currentText(), "Supplier C - 700/003");
    // This supplier has no address row, so the line has to be emptied. Otherwise the address of
    // the client chosen before would stay on the screen.
    EXPECT_EQ(w->DBText1->text(), "") << "a client without an address shows none";
}

// Messages and client names are kept as text in the header, next to the account code. The message
// must survive although the list does not hold it, while the name follows the chart.
TEST_F(InvoiceWindow, AFreelyTypedMessageAndARenamedClientAreKept) {
    exec("INSERT INTO Boodskap (Boodskap) VALUES ('Thank you for your business')");
    exec("INSERT INTO faktuur2018 (FaktuurNo, Tipe, GBRek, Rekening, Boodskap) VALUES "
         "('INV0001', 0, '600/001', 'Customer A', 'Deliver to the back door'), "
         "('INV0002', 0, '600/002', 'Customer B', 'Thank you for your business'), "
         "('INV0003', 0, NULL, NULL, NULL)");
    // Done after the documents were stored, so header and chart now disagree about the name of
    // this account.
    exec("UPDATE Kodelys SET Rekening = 'Customer A (Pty) Ltd' WHERE GBRek = '600/001'");
    open();
    openDocument("INV0002");
    EXPECT_EQ(w->BoodskapCombo->currentText(), "Thank you for your business");
    click(w->StoorButton);
    openDocument("INV0001");
    EXPECT_EQ(w->BoodskapCombo->currentText(), "Deliver to the back door");
    EXPECT_EQ(w->KodeCombo->currentText(), "600/001 - Customer A (Pty) Ltd");
    click(w->StoorButton);
    // Saving writes the chart's present name over the old one. The code, which is what identifies
    // the client, is unchanged.
    EXPECT_EQ(header("INV0001", "GBRek || '|' || Rekening || '|' || Boodskap"),
              "600/001|Customer A (Pty) Ltd|Deliver to the back door");
    // Opened last on purpose of the check: the controls still hold the message and client of the
    // document before, and empty columns must clear them.
    openDocument("INV0003");
    EXPECT_EQ(w->BoodskapCombo->currentText(), "") << "a document without a message shows none";
    EXPECT_EQ(w->KodeCombo->currentIndex(), -1);
    click(w->StoorButton);
    // NULL must stay NULL. An empty string stored instead would show as nothing between the signs.
    EXPECT_EQ(header("INV0003", "IFNULL(GBRek, '-') || '|' || IFNULL(Boodskap, '-')"), "-|-");
}

// Runs the same keys with nine and with ten columns. The cost code column shifts positions, so
// keys tied to a column number would fail in one of the two rounds.
TEST_F(InvoiceWindow, TheGridKeysActByTheFieldOfTheSelectedColumn) {
    struct Case {
        bool costCodes;
        int columns;
    };
    for (const Case c : {Case{false, 9}, Case{true, 10}}) {
        SCOPED_TRACE(c.costCodes);
        // Has to be written before the window opens, since the columns are expected to match it
        // from the start.
        test::writeFile(year / "cost.ini", c.costCodes ? "[COSTING]\nGEBRUIK=1\n" : "[COSTING]\nGEBRUIK=0\n");
        exec("DELETE FROM faktuur2018");
        exec("DELETE FROM FakDet2018");
        open();
        EXPECT_EQ(headers().size(), c.columns);
        EXPECT_EQ(headers().contains("CostCode"), c.costCodes);
        openDocument("INV-K");
        typeLine({{"Beskrywing", "Consulting"}, {"Hoev", "1"}, {"EPrys", "100"}});
        {
            ModalDriver driver;
            // The lookup runs its own modal loop inside the key press, so its steps are queued
            // beforehand and carried out when the window of that name appears.
            driver.expectWindow({"GBZoemForm", [](QWidget*) {
                                     auto found = GBZoemForm->ListBox1->findItems("100/002", Qt::MatchStartsWith);
                                     ASSERT_EQ(found.size(), 1);
                                     GBZoemForm->ListBox1->setCurrentItem(found[0]);
                                     // Making an item current does not send the click signal in
                                     // Qt, so it is sent by hand for the lookup to take the
                                     // account.
                                     emit GBZoemForm->ListBox1->itemClicked(found[0]);
                                     click(GBZoemForm->OKButton);
                                 }});
            w->Grid->setCurrentIndex(cell(0, "GBRek"));
            pressKey(w->Grid, Qt::Key_F5);
            EXPECT_EQ(driver.pending(), 0);
        }
        // The lookup fills in the name as well as the code, and both are already stored. There is
        // one line in the table, so no condition is needed.
        EXPECT_EQ(one("SELECT GBRek || ' ' || Rekening FROM FakDet2018"), "100/002 Sales of services");
        {
            ModalDriver driver;
            driver.expectWindow({"BTWZoemForm", [](QWidget*) {
                                     // Places the lookup's cursor on the code wanted, and OK then
                                     // takes the row the cursor is on.
                                     BTWZoemForm->LookupTable.locate("BTWKode", {Value(3)});
                                     click(BTWZoemForm->OKButton);
                                 }});
            w->Grid->setCurrentIndex(cell(0, "BTWKode"));
            pressKey(w->Grid, Qt::Key_F5);
            EXPECT_EQ(driver.pending(), 0);
        }
        EXPECT_EQ(one("SELECT BTWKode FROM FakDet2018"), "3");
        {
            ModalDriver driver;
            w->Grid->setCurrentIndex(cell(0, "Beskrywing"));
            pressKey(w->Grid, Qt::Key_F5);
            EXPECT_TRUE(driver.seen().isEmpty()) << "F5 in the description does nothing";
        }
        {
            ModalDriver driver;
            // F6 on the same column opens the chart itself and not the lookup, and leaving it with
            // Exit returns to the grid.
            driver.expectWindow({"KodelysForm", [](QWidget*) { click(KodelysForm->ExitButton); }});
            w->Grid->setCurrentIndex(cell(0, "GBRek"));
            pressKey(w->Grid, Qt::Key_F6);
            EXPECT_EQ(driver.pending(), 0);
        }
        click(w->StoorButton);
        // Closes this window before the next round changes cost.ini and empties the tables.
        w.reset();
    }
}

// The invoice window reaches the cash flow settings through a function that can be replaced, so
// the test counts the calls and no window has to appear.
TEST_F(InvoiceWindow, F6InTheAccountNameColumnOpensTheCashFlowSettings) {
    exec("DELETE FROM faktuur2018");
    exec("DELETE FROM FakDet2018");
    open();
    openDocument("INV-K");
    typeLine({{"Beskrywing", "Consulting"}, {"Hoev", "1"}, {"EPrys", "100"}});
    int opened = 0;
    openCashFlowSettings = [&] { ++opened; };
    // The replacement refers to the local counter, so it must be taken away before the test
    // returns, also when it returns early. The destructor sees to that.
    struct Unset {
        ~Unset() { openCashFlowSettings = nullptr; }
    } unset;
    ModalDriver driver;
    w->Grid->setCurrentIndex(cell(0, "Beskrywing"));
    pressKey(w->Grid, Qt::Key_F6);
    EXPECT_EQ(opened, 0) << "only the account name column reaches that window";
    w->Grid->setCurrentIndex(cell(0, "Rekening"));
    pressKey(w->Grid, Qt::Key_F6);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(driver.seen().isEmpty());
    click(w->StoorButton);
}

// A document without lines has no cell to stand in: F5 then acts as in the grid's first column, the account,
// and an accepted account starts the document's first line.
TEST_F(InvoiceWindow, F5InAGridWithoutLinesStartsTheFirstLineFromTheAccountLookup) {
    struct Case {
        bool accept;
        const char* stored;
    };
    for (const Case c : {Case{true, "INV-E 100/002 Sales of services"}, Case{false, "<none>"}}) {
        SCOPED_TRACE(c.accept);
        exec("DELETE FROM faktuur2018");
        exec("DELETE FROM FakDet2018");
        open();
        openDocument("INV-E");
        ASSERT_EQ(w->Grid->model()->rowCount(), 0);
        {
            ModalDriver driver;
            // The flag is copied into the lambda under its own name, so the one script can press
            // OK in the first round and Cancel in the second.
            driver.expectWindow({"GBZoemForm", [accept = c.accept](QWidget*) {
                                     auto found = GBZoemForm->ListBox1->findItems("100/002", Qt::MatchStartsWith);
                                     ASSERT_EQ(found.size(), 1);
                                     GBZoemForm->ListBox1->setCurrentItem(found[0]);
                                     emit GBZoemForm->ListBox1->itemClicked(found[0]);
                                     click(accept ? GBZoemForm->OKButton : GBZoemForm->CancelButton);
                                 }});
            w->Grid->setFocus();
            pressKey(w->Grid, Qt::Key_F5);
            EXPECT_EQ(driver.pending(), 0);
            EXPECT_EQ(driver.unexpected(), QStringList());
        }
        EXPECT_EQ(one("SELECT FaktuurNo || ' ' || GBRek || ' ' || Rekening FROM FakDet2018"), c.stored);
        // Cancel must leave no empty line in the grid, which a line started before the lookup was
        // answered would do.
        EXPECT_EQ(w->Grid->model()->rowCount(), c.accept ? 1 : 0);
        click(w->StoorButton);
        w.reset();
    }
}

// The client lists are filled when the window opens, so an account added later appears in them
// just because the window reads them again after the chart closes.
TEST_F(InvoiceWindow, AddCodesShowsTheChartAndReadsTheClientsAgain) {
    open();
    ModalDriver driver;
    driver.expectWindow({"KodelysForm", [](QWidget*) {
                             Dataset& chart = KodelysForm->Table1;
                             // Adds the account through the chart's own table, as a user of that
                             // window would. It has to be posted before Exit is pressed.
                             chart.append();
                             chart.field("GBRek").setString("600/004");
                             chart.field("Rekening").setString("Customer D");
                             chart.post();
                             click(KodelysForm->ExitButton);
                         }});
    openDocument("INV-3");
    click(w->ToolbarButton975);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(items(w->KodeCombo).contains("600/004 - Customer D"));
    EXPECT_TRUE(items(w->RekCombo).contains("Customer D - 600/004"));
}

// Shows a full document in a running window, with three lines and two VAT codes, and checks both
// its sums and its layout.
TEST_F(InvoiceWindow, ADocumentOpenInTheWindowLooksFinished) {
    exec("INSERT INTO Boodskap (Boodskap) VALUES ('Thank you for your business')");
    exec("INSERT INTO faktuur2018 (FaktuurNo, Tipe, Periode, Datum, GBRek, Rekening, Boodskap, OrderNo) VALUES "
         "('INV0042', 0, 4, '2024-06-14', '600/001', 'Customer A', 'Thank you for your business', 'PO-881')");
    exec("INSERT INTO FakDet2018 (FaktuurNo, GBRek, Rekening, Beskrywing, Hoev, EPrys, BTWKode) VALUES "
         "('INV0042', '100/001', 'Sales of goods', 'Office chairs', 4, 1250, 1), "
         "('INV0042', '100/002', 'Sales of services', 'Assembly and delivery', 1, 350.5, 1), "
         "('INV0042', '100/001', 'Sales of goods', 'Desk lamps', 3, 199.99, 0)");
    open();
    ModalDriver driver;
    runModal(*w, [&] {
        openDocument("INV0042");
        // A line edited in the grid is stored when the grid is left, and the totals follow it.
        w->Grid->setCurrentIndex(cell(2, "Hoev"));
        w->Grid->model()->setData(cell(2, "Hoev"), "2");
        // Calls the handler for leaving the grid directly, so the test does not depend on where
        // the keyboard focus is.
        w->GridExit();
        // 5000 plus 350.50 plus 2 times 199.99 is 5750.48. VAT at 15 percent falls on the first
        // two lines, 5350.50, and gives 802.575. The lamps have code 0 and add none.
        EXPECT_EQ(totals("INV0042"), "5750.4800 802.5750 6553.0550");
        const QRect inside = w->rect();
        for (QWidget* c : std::vector<QWidget*>{w->TipeCombo, w->FaktuurCombo, w->VeranderButton, w->PerCombo,
                                                 w->DatumCombo, w->KodeCombo, w->RekCombo, w->DBText1, w->DBEdit4,
                                                 w->DBEdit5, w->Grid, w->InkCheck, w->BoodskapCombo, w->DBEdit3,
                                                 w->ToolbarButton971}) {
            EXPECT_TRUE(c->isVisible()) << c->objectName().toStdString();
            // Several controls sit inside panels, so their places are converted to the window's
            // coordinates first.
            EXPECT_TRUE(inside.contains(QRect(c->mapTo(w.get(), QPoint(0, 0)), c->size())))
                << c->objectName().toStdString();
        }
        if (const char* dir = std::getenv("VT_SCREENSHOT_DIR")) w->grab().save(QDir(dir).filePath("InvoiceWindow.png"));
        click(w->StoorButton);
        // Exit is locked while a document is open, so Save has to come before it for the run to
        // end.
        click(w->UitgangButton);
    });
    EXPECT_EQ(driver.unexpected(), QStringList());
}

// The grid keeps each line's text as it laid it out for painting: what it paints follows every change of
// the line's amounts, while the line is typed, once it is stored, and when the whole document is read again.
TEST_F(InvoiceWindow, TheAmountsPaintedFollowEveryChangeOfTheLine) {
    exec("INSERT INTO faktuur2018 (FaktuurNo, Tipe) VALUES ('INV0077', 0)");
    exec("INSERT INTO FakDet2018 (FaktuurNo, GBRek, Beskrywing, Hoev, EPrys, BTWKode) VALUES "
         "('INV0077', '100/001', 'Office chairs', 4, 1250, 1), ('INV0077', '100/002', 'Delivery', 1, 350.5, 1)");
    // Handling one event may queue another, such as a repaint after a new layout. A few passes let
    // these settle before a picture is taken.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    // The first line's sub total and VAT as painted, with the quantity of that line the current cell.
    const auto painted = [&] {
        const QModelIndex quantity = cell(0, "Hoev");
        // Keeps the same cell current in each picture, so a difference between two of them comes
        // from the amounts and not from the selection. It moves just when needed, so as not to
        // disturb the line being edited.
        if (w->Grid->currentIndex() != quantity) w->Grid->setCurrentIndex(quantity);
        settle();
        // Uniting the two rectangles gives the smallest one around both cells, so sub total and
        // VAT are compared in one picture.
        const QRect amounts = w->Grid->visualRect(cell(0, "SubTotaal")) | w->Grid->visualRect(cell(0, "BTWBedrag"));
        return w->Grid->viewport()->grab(amounts).toImage();
    };
    const auto openShown = [&] {
        // The window has to be shown, since the pictures depend on where the cells are really laid
        // out.
        open();
        w->show();
        openDocument("INV0077");
    };

    openShown();
    const QImage four = painted();
    // 4 times 1250. The text of the model is checked beside each picture, so a failure tells
    // whether the amount or its painting was wrong.
    ASSERT_EQ(shown(0, "SubTotaal"), "5000.00");

    // Typed: the line is in edit and shows its new amounts before it is stored.
    ASSERT_TRUE(w->Grid->model()->setData(cell(0, "Hoev"), "2"));
    const QImage typed = painted();
    ASSERT_EQ(shown(0, "SubTotaal"), "2500.00");
    // The picture must change although the line is not stored yet. An equal one would mean that
    // the old layout of the text was painted again.
    EXPECT_NE(typed, four);
    w->GridExit();
    EXPECT_EQ(painted(), typed) << "stored as typed";

    // Inclusive prices: every line is read again with its amounts worked out anew.
    w->InkCheck->click();
    const QImage inclusive = painted();
    // 2 times 1250 is 2500, and divided by 1.15 that is 2173.91, shown in two decimals.
    ASSERT_EQ(shown(0, "SubTotaal"), "2173.91");
    EXPECT_NE(inclusive, typed);
    click(w->StoorButton);

    // The same document in a window that never painted it before.
    openShown();
    // The inclusive setting was saved with the document, so a new window has to paint the same
    // amounts from the start.
    EXPECT_EQ(painted(), inclusive);
    w->InkCheck->click();
    EXPECT_EQ(painted(), typed);
    click(w->StoorButton);
}

// The arithmetic of one line without window or database. An inclusive amount is split so that both
// parts add up to it again: 100 at 14 percent gives 87.7193 and 12.2807.
TEST(InvoiceLineAmounts, ExclusiveInclusiveAndWithoutARate) {
    struct Case {
        double qty;
        const char* price;
        // No value means that the VAT code has no rate. The full amount then counts as sub total,
        // and the VAT is 0.
        std::optional<double> rate;
        bool inclusive;
        const char* sub;
        const char* vat;
    };
    const Case cases[] = {
        {2, "115", 15.0, false, "230.0000", "34.5000"},   {2, "115", 15.0, true, "200.0000", "30.0000"},
        {3, "0.3333", std::nullopt, false, "0.9999", "0.0000"}, {1, "0.0105", 15.0, false, "0.0105", "0.0016"},
        {1, "100", 14.0, true, "87.7193", "12.2807"},     {-1, "50", 15.0, false, "-50.0000", "-7.5000"},
    };
    for (const Case& c : cases) {
        // The price is parsed from text and held as Money, so a value like 0.0105 is given exactly
        // and not as the nearest binary fraction. A negative quantity makes both amounts negative.
        const auto a = invoicing::lineAmounts(c.qty, *Money::parse(c.price), c.rate, c.inclusive);
        EXPECT_EQ(a.subTotal.toString(4), c.sub) << c.price;
        EXPECT_EQ(a.vat.toString(4), c.vat) << c.price;
    }
}
