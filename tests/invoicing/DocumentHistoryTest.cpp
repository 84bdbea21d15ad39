// The document history: the browser, the sales and purchase windows and the reprint, driven through their
// components over documents posted by the posting service, and the copy read back from its PDF.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AanFaktuurGeskF.h"
#include "BelFaktuurGeskF.h"
#include "Connection.h"
#include "DataUnit.h"
#include "DocumentHistory.h"
#include "DocumentLink.h"
#include "DocumentPosting.h"
#include "FaktuurGeskF.h"
#include "GrootbUnit.h"
#include "ModalDriver.h"
#include "PreparedReport.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "UnitJaarafsluit.h"

using namespace vt;
using namespace vt::test;
using namespace vt::invoicing;
namespace fs = std::filesystem;

namespace {

// Runs the pdftotext tool, which must be on the path, and returns what it writes to standard
// output (the "-" argument). The wait ends after 30 seconds. If the tool cannot start, the result
// is empty, so a check for expected text fails and doesn't hang.
std::string pdfText(const fs::path& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
}

// What a test varies about a document; post() fills in the rest. The type is 0 for a tax invoice,
// 1 for a credit note, 2 for a purchase invoice and 3 for a debit note. With inclusive set, the
// line prices already contain the VAT.
struct Posted {
    std::string number;
    int type;
    std::string client, clientName;
    bool inclusive = false;
    std::string message = "Thank you";
};

// Adds address rows to the open year and posts documents through the real posting service, so the
// history the tests read is what posting wrote. A few tests then change those rows with SQL to
// reach states that posting alone would not give.
class DocumentHistoryTest : public OpenYearTest {
protected:
    void SetUp() override {
        OpenYearTest::SetUp();
        // One debtor and one creditor with details of their own. Tests read some of them back from
        // the windows, such as fax 012 2 and VAT number 4001 for the debtor and 5 Dock Road for
        // the creditor.
        exec("INSERT INTO RekBes2018 (GBRek, Adreslyn1, Adreslyn2, Adreslyn3, Poskode, Tel, Faks, Sel, Epos, BTWNo) VALUES "
             "('600/001', '1 Main Road', 'Hatfield', 'Pretoria', '0083', '012 1', '012 2', '082 3', 'a@b.c', '4001'), "
             "('700/001', '5 Dock Road', 'Paarden Eiland', 'Cape Town', '7405', '', '', '', '', '4002')");
    }
    // Makes an SQL text literal by doubling each single quote: O'Brien becomes 'O''Brien'. Needed
    // because the statements here are put together as text, without bound parameters.
    static std::string q(const std::string& v) {
        std::string out = "'";
        for (char c : v) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    }
    // Stores an open document of two lines (2 x 50.00 at code 1 and 1 x 20.00 at code 0) and posts it.
    void post(const Posted& p) {
        // The three totals go in as zero and are worked out on the way to the history. With
        // exclusive prices the lines give 100.00 plus 15.00 VAT and 20.00 without VAT, so the
        // history holds a total of 135.00, the figure many tests below expect. With inclusive
        // prices it is 120.00.
        exec("INSERT INTO faktuur2018 (FaktuurNo, Tipe, Periode, Datum, GBRek, Rekening, Boodskap, OrderNo, Inklusief, "
             "SubTotaal, BTWTotaal, Totaal) VALUES (" + q(p.number) + ", " + std::to_string(p.type) + ", 1, '2024-03-05', " +
             q(p.client) + ", " + q(p.clientName) + ", " + q(p.message) + ", 'PO7', " + (p.inclusive ? "1" : "0") + ", 0, 0, 0)");
        exec("INSERT INTO FakDet2018 (FaktuurNo, GBRek, Rekening, KosteKode, Beskrywing, Hoev, EPrys, BTWKode) VALUES (" +
             q(p.number) + ", '100/001', 'Sales of goods', NULL, 'Widgets', 2, 50, 1), (" + q(p.number) +
             ", '100/001', 'Sales of goods', NULL, 'Bolts', 1, 20, 0)");
        const std::optional<Document> doc = readOpenDocument(FormData->ConnectionYear, p.number);
        // Guards the dereference of doc below. A failed ASSERT returns from this helper only, not
        // from the test that called it, and it can stand here because post() returns void.
        ASSERT_TRUE(doc.has_value());
        DocumentPostingContext c;
        c.yearFolder = year;
        const DocumentPostingResult r = postDocument(FormData->ConnectionYear, *doc, c);
        // A failure prints both the error and, where there is one, the message of the refusal.
        ASSERT_EQ(r.outcome, capture::PostingOutcome::Posted) << r.error << (r.refusal ? r.refusal->message : std::string());
    }
    // One document of each type, two per client. They are posted in another order than that of
    // their numbers (CRN, DEB, INV, PUR), so a list that comes out by number has really been
    // sorted.
    void postFour() {
        post({"INV0002", 0, "600/001", "Customer A"});
        post({"CRN0001", 1, "600/001", "Customer A"});
        post({"PUR0001", 2, "700/001", "Supplier A"});
        post({"DEB0001", 3, "700/001", "Supplier A"});
    }
    static QString cell(QAbstractItemModel* m, int row, int col) { return m->index(row, col).data().toString(); }
};

// Checks the rules by themselves, without a database or a window. Type 7 stands for an unknown
// type: it gets an empty name and an empty title, yet is still routed to the sales window.
TEST(DocumentHistoryRules, TypesAreNamedTitledAndRoutedByTheirOwnType) {
    struct Case {
        int tipe;
        const char* name;
        const char* title;
        HistoryWindow window;
    };
    const Case cases[] = {{0, "Belastingfaktuur", "TAX INVOICE - Copy", HistoryWindow::Sales},
                          {1, "Kredietnota", "CREDIT NOTE - Copy", HistoryWindow::Sales},
                          {2, "Aankopefaktuur", "PURCHASE INVOICE - Copy", HistoryWindow::Purchase},
                          {3, "Debietnota", "DEBIT NOTE - Copy", HistoryWindow::Purchase},
                          {7, "", "", HistoryWindow::Sales}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tipe);
        EXPECT_EQ(historyTypeName(c.tipe), c.name);
        EXPECT_EQ(historyCopyTitle(c.tipe), c.title);
        EXPECT_EQ(historyWindowFor(c.tipe), c.window);
    }
    // Together the two lists cover types 0 to 3 without overlap, in agreement with the routing
    // checked above.
    EXPECT_EQ(historyTypesOf(HistoryWindow::Sales), (std::vector<int>{0, 1}));
    EXPECT_EQ(historyTypesOf(HistoryWindow::Purchase), (std::vector<int>{2, 3}));
}

TEST_F(DocumentHistoryTest, TheBrowserListsEveryPostedDocumentByNumberWithItsTypeAndTheDebtorsAndCreditors) {
    postFour();
    TFaktuurGeskForm w;
    EXPECT_EQ(w.windowTitle(), "Faktuur Geskiedenis");
    QAbstractItemModel* m = w.DBGrid1->model();
    // Fatal, because the loop below reads four fixed rows.
    ASSERT_EQ(m->rowCount(), 4);
    QStringList heads;
    for (int c = 0; c < m->columnCount(); ++c) heads << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(heads, (QStringList{"FaktuurNo", "GBRek", "Rekening", "Totaal", "Tipe"}));
    // In the order of the numbers. The second value is the type's name, since the grid shows that
    // in the "Tipe" column and not the stored digit.
    const char* expected[][2] = {{"CRN0001", "Kredietnota"}, {"DEB0001", "Debietnota"},
                                 {"INV0002", "Belastingfaktuur"}, {"PUR0001", "Aankopefaktuur"}};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(cell(m, r, 0), expected[r][0]);
        EXPECT_EQ(cell(m, r, 4), expected[r][1]);
    }
    // Row 2 is INV0002 and row 3 is PUR0001, so this looks at one debtor and one creditor.
    EXPECT_EQ(cell(m, 2, 1), "600/001");
    EXPECT_EQ(cell(m, 3, 2), "Supplier A");
    EXPECT_TRUE(w.DBGrid1->isReadOnly());
    EXPECT_EQ(w.DBGrid1->selectionBehavior(), QAbstractItemView::SelectRows);

    // The clients: every 600 and 700 account, the heads included, kept in step between combo and list.
    QStringList list;
    // The list writes "code - name" and the combo "name - code", so the two cannot be matched on
    // their text or, as the next checks show, on their position.
    for (int i = 0; i < w.KodeList->count(); ++i) list << w.KodeList->item(i)->text();
    EXPECT_EQ(list, (QStringList{"600/000 - Debtors control", "600/001 - Customer A", "600/002 - Customer B",
                                 "600/003 - Customer C", "700/000 - Creditors control", "700/001 - Supplier A",
                                 "700/002 - Supplier B", "700/003 - Supplier C"}));
    // Creditors control is first by name but fifth by code. The list has to stand on that same
    // account from the start, before anything is chosen.
    EXPECT_EQ(w.RekCombo->currentText(), "Creditors control - 700/000");
    EXPECT_EQ(w.KodeList->currentItem()->text(), "700/000 - Creditors control");
    // A choice in the combo moves the list, and then row 1 of the list, 600/001, moves the combo.
    // Both directions are tried because each could break without the other.
    w.RekCombo->setCurrentIndex(w.RekCombo->findText("Supplier B - 700/002"));
    EXPECT_EQ(w.KodeList->currentItem()->text(), "700/002 - Supplier B");
    w.KodeList->setCurrentRow(1);
    EXPECT_EQ(w.RekCombo->currentText(), "Customer A - 600/001");

    // isVisible() is false for a child of a window that is not shown, so the panel checks mean
    // something only after this.
    w.show();
    EXPECT_TRUE(w.NommerPanel->isVisible());
    EXPECT_FALSE(w.KlientPanel->isVisible());
    w.VolgensKlient->click();
    EXPECT_FALSE(w.NommerPanel->isVisible());
    EXPECT_TRUE(w.KlientPanel->isVisible());
    w.VolgensNommer->click();
    EXPECT_TRUE(w.NommerPanel->isVisible());
}

TEST_F(DocumentHistoryTest, DisplayPrintIsDisabledWhileNoClientIsChosen) {
    // Has to happen before the window is made, so that the window finds no debtor or creditor
    // accounts at all. The heads 600/000 and 700/000 go too, as only the first three characters
    // are compared.
    exec("DELETE FROM Kodelys WHERE substr(GBRek, 1, 3) IN ('600', '700')");
    TFaktuurGeskForm w;
    EXPECT_EQ(w.KodeList->count(), 0);
    EXPECT_FALSE(w.BitBtn3->isEnabled());
}

TEST_F(DocumentHistoryTest, EachTypeOpensInItsOwnWindowFromTheBrowser) {
    postFour();
    TFaktuurGeskForm w;
    struct Case {
        int row;
        const char* window;
        const char* number;
    };
    // The rows follow the number order of the browser, so the window alternates between sales and
    // purchase. A browser that kept the previous document's window would be caught on the next
    // step.
    for (const Case c : {Case{0, "BelFaktuurGeskForm", "CRN0001"}, Case{1, "AanFaktuurGeskForm", "DEB0001"},
                         Case{2, "BelFaktuurGeskForm", "INV0002"}, Case{3, "AanFaktuurGeskForm", "PUR0001"}}) {
        SCOPED_TRACE(c.number);
        // Record numbers start at 1 and the rows above at 0: row 2, INV0002, is record 3.
        w.FaktuurTable.setRecNo(c.row + 1);
        QString shown;
        // Starts as true, the opposite of what is expected, so the check after runModal also fails
        // when no window opened and the handler did not run.
        bool boxEnabled = true;
        runModal(w, [&] {
            ModalDriver driver;
            // The expectation is set before the click, so that the handler can read the opened
            // window and close it. The cast relies on each history window being a Form.
            driver.expectWindow({c.window, [&](QWidget* win) {
                                     auto* combo = win->findChild<QComboBox*>("FaktuurCombo");
                                     shown = combo->currentText();
                                     boxEnabled = combo->isEnabled();
                                     static_cast<Form*>(win)->close();
                                 }});
            click(w.BitBtn2);
            EXPECT_EQ(driver.unexpected(), QStringList());
            // The browser is closed at the end of each round and run again in the next one, with
            // another current record.
            w.close();
        });
        EXPECT_EQ(shown, c.number);
        EXPECT_FALSE(boxEnabled);
    }
}

TEST_F(DocumentHistoryTest, TheSalesWindowOpensByNumberWithoutRegardToCaseAndShowsTheStoredDocument) {
    // The posting takes no apostrophe in a number; a history row that holds one (renamed here) still opens.
    post({"INV0009", 0, "600/001", "Customer A"});
    // The header and its lines belong together by number, so both tables are renamed. With only
    // the header changed, the window would find the document without its two lines.
    exec("UPDATE Gfaktuur2018 SET FaktuurNo = 'O''BRIEN1' WHERE FaktuurNo = 'INV0009'");
    exec("UPDATE GFakDet2018 SET FaktuurNo = 'O''BRIEN1' WHERE FaktuurNo = 'INV0009'");
    // A credit note under a number that starts with INV: the type comes from the stored column,
    // not from the prefix of the number.
    post({"INV0002", 1, "600/001", "Customer A", true, "Paid with thanks"});
    struct Case {
        const char* asked;
        const char* shown;
    };
    // An apostrophe in the exact spelling, the same number in lower case, a plain number in lower
    // case and a number that does not exist. The box shows the stored spelling, so "inv0002" comes
    // back as "INV0002".
    for (const Case c : {Case{"O'BRIEN1", "O'BRIEN1"}, Case{"o'brien1", "O'BRIEN1"}, Case{"inv0002", "INV0002"},
                         Case{"NONE", ""}}) {
        SCOPED_TRACE(c.asked);
        TBelFaktuurGeskForm w;
        // Opening by number fixes the window on one document. The box is disabled and holds one
        // number, or none when nothing was found; in that case the fields stay blank and the
        // button below is disabled.
        w.BesigtigFaktuur(c.asked);
        EXPECT_FALSE(w.FaktuurCombo->isEnabled());
        EXPECT_EQ(w.FaktuurCombo->count(), std::string(c.shown).empty() ? 0 : 1);
        EXPECT_EQ(w.FaktuurCombo->currentText(), c.shown);
        EXPECT_EQ(w.Grid->rowCount(), std::string(c.shown).empty() ? 0 : 2);
        if (std::string(c.shown).empty()) {
            EXPECT_EQ(w.GBRekStr->text(), "");
            EXPECT_EQ(w.Totaal->text(), "");
            EXPECT_FALSE(w.ToolbarButton971->isEnabled());
        }
    }
    // The inclusive credit note: its lines show the amounts it was posted with, VAT taken out of the prices.
    TBelFaktuurGeskForm w;
    w.BesigtigFaktuur("INV0002");
    EXPECT_TRUE(w.InkCheck->isChecked());
    EXPECT_FALSE(w.InkCheck->isEnabled());
    EXPECT_EQ(w.PeriodeBeskrywing->text(), "1 - 2024/03/01 tot 2024/03/31");
    EXPECT_EQ(w.Datum->text(), "2024/03/05");
    EXPECT_EQ(w.GBRekStr->text(), "600/001 - Customer A");
    EXPECT_EQ(w.BoodskapEdit->text(), "Paid with thanks");
    EXPECT_EQ(w.OrderNo->text(), "PO7");
    // The stored row is checked first, then the fields, so a failure tells whether posting or the
    // window is wrong. The first line is 100.00 with VAT in it: 100 x 15 / 115 = 13.04 VAT and
    // 86.96 net. The second adds 20.00 without VAT, giving 106.96 net and 120.00 in all.
    EXPECT_EQ(one("SELECT printf('%.2f|%.2f|%.2f', SubTotaal, BTWTotaal, Totaal) FROM Gfaktuur2018 WHERE FaktuurNo = 'INV0002'"),
              "106.96|13.04|120.00");
    EXPECT_EQ(w.SubTotaal->text(), "106.96");
    EXPECT_EQ(w.BTWTotaal->text(), "13.04");
    EXPECT_EQ(w.Totaal->text(), "120.00");
    QStringList titles;
    for (int c = 0; c < w.Grid->columnCount(); ++c) titles << w.Grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(titles, (QStringList{"LBAcc", "Account", "CostCode", "Description", "Qty", "EPrice", "VAT Code",
                                   "SubTotal", "VAT Amount", "VAT Perc"}));
    // The price stays as it was entered, 50.00 with VAT, while the subtotal is net. That is why 2
    // x 50.00 stands beside 86.96 in the same row.
    const char* row0[] = {"100/001", "Sales of goods", "", "Widgets", "2", "50.00", "1", "86.96", "13.04", "15"};
    for (int c = 0; c < 10; ++c) EXPECT_EQ(w.Grid->item(0, c)->text(), row0[c]) << c;
    EXPECT_EQ(w.Grid->item(1, 7)->text(), "20.00");
    // This window is never shown, so isVisible() would be false whatever the label's state.
    // isVisibleTo() tells whether the label would appear if the window did.
    EXPECT_FALSE(w.WarningLabel->isVisibleTo(&w));
}

TEST_F(DocumentHistoryTest, TheSalesLinesCannotBeEdited) {
    post({"INV0002", 0, "600/001", "Customer A"});
    TBelFaktuurGeskForm w;
    w.BesigtigFaktuur("INV0002");
    // Editing is shut off twice, by the grid's triggers and by the flags of each cell. Both are
    // checked, because the flags still protect the cells if someone later turns a trigger on.
    EXPECT_EQ(w.Grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < w.Grid->rowCount(); ++r)
        for (int c = 0; c < w.Grid->columnCount(); ++c)
            EXPECT_FALSE(w.Grid->item(r, c)->flags() & Qt::ItemIsEditable) << r << "," << c;
    w.show();
    // Gives the keys a target, the description of the first line. F2 would open an editor, X would
    // type into it and Return would keep the change.
    w.Grid->setCurrentCell(0, 3);
    pressKey(w.Grid, Qt::Key_F2);
    pressKey(w.Grid, Qt::Key_X);
    pressKey(w.Grid, Qt::Key_Return);
    EXPECT_EQ(w.Grid->item(0, 3)->text(), "Widgets");
    // Looks in the database as well, since an edit could reach the stored lines without showing in
    // the grid.
    EXPECT_EQ(one("SELECT group_concat(Beskrywing) FROM GFakDet2018"), "Widgets,Bolts");
}

TEST_F(DocumentHistoryTest, ACopyWhoseLinesNoLongerAddUpToItsTotalsSaysSo) {
    post({"INV0002", 0, "600/001", "Customer A"});
    // Comes after the posting, so the stored VAT was worked out at 15% and the window works the
    // lines out at 14%. On the first line's 100.00 that is 15.00 against 14.00, and this
    // difference raises the warning.
    exec("UPDATE BTWTipes SET Persentasie = 14 WHERE BTWKode = 1");
    TBelFaktuurGeskForm w;
    w.BesigtigFaktuur("INV0002");
    EXPECT_TRUE(w.showsDisagreement());
    EXPECT_TRUE(w.WarningLabel->isVisibleTo(&w));
    EXPECT_EQ(w.WarningLabel->text(), disagreementWarning());
    // The stored totals stand; the line shows what today's rate makes of it.
    EXPECT_EQ(w.BTWTotaal->text(), "15.00");
    EXPECT_EQ(w.Grid->item(0, 8)->text(), "14.00");

    const DocumentPrint print = w.documentPrint();
    const fs::path pdf = year / "copy.pdf";
    // The warning does not travel inside the print data. The caller passes it on as the second
    // argument, here straight from the window.
    historyReport(print, w.showsDisagreement())->prepare().exportPdf(QString::fromStdString(pdf.string()));
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("worked out at today's VAT rates"), std::string::npos) << text;
}

TEST_F(DocumentHistoryTest, ByClientTheBoxListsTheClientsNumbersAndShowsTheirCurrentAddress) {
    postFour();
    // Posted last, yet expected in the middle of the box, between CRN0001 and INV0002.
    post({"INV0001", 0, "600/001", "Customer A"});
    // Changed after the posting. The window must show the new street, so it reads the address from
    // the account's row when it opens and not from anything kept with the document.
    exec("UPDATE RekBes2018 SET Adreslyn1 = '2 New Road' WHERE GBRek = '600/001'");
    TBelFaktuurGeskForm w;
    // Opening by client leaves the box enabled, unlike opening by number, and shows the first
    // number at once.
    w.BesigtigFakture("600/001");
    EXPECT_TRUE(w.FaktuurCombo->isEnabled());
    QStringList numbers;
    for (int i = 0; i < w.FaktuurCombo->count(); ++i) numbers << w.FaktuurCombo->itemText(i);
    EXPECT_EQ(numbers, (QStringList{"CRN0001", "INV0001", "INV0002"}));
    EXPECT_EQ(w.shownHeader()->number, "CRN0001");
    EXPECT_EQ(w.Adreslyn1->text(), "2 New Road");
    EXPECT_EQ(w.Faks->text(), "012 2");
    EXPECT_EQ(w.BTWNo->text(), "4001");
    // Index 2 is INV0002. Choosing it must reload the header, so the type goes from 1 to 0 along
    // with the number.
    w.FaktuurCombo->setCurrentIndex(2);
    EXPECT_EQ(w.shownHeader()->number, "INV0002");
    EXPECT_EQ(w.shownHeader()->type, 0);

    // A creditor's documents are shown in the sales window too, each of its own type.
    TBelFaktuurGeskForm creditor;
    creditor.BesigtigFakture("700/001");
    EXPECT_EQ(creditor.FaktuurCombo->count(), 2);
    // DEB0001 comes before PUR0001, so the document shown first is the debit note, type 3.
    EXPECT_EQ(creditor.shownHeader()->type, 3);
}

TEST_F(DocumentHistoryTest, TheSalesWindowShownOnItsOwnListsTaxInvoicesAndCreditNotes) {
    postFour();
    TBelFaktuurGeskForm w;
    // No number or client has been asked for, so the list is limited by type instead: 0 and 1
    // only. The creditor's two documents, which the same window does show when opened by client,
    // are left out here.
    w.show();
    QStringList numbers;
    for (int i = 0; i < w.FaktuurCombo->count(); ++i) numbers << w.FaktuurCombo->itemText(i);
    EXPECT_EQ(numbers, (QStringList{"CRN0001", "INV0002"}));
    EXPECT_TRUE(w.FaktuurCombo->isEnabled());
    EXPECT_EQ(w.shownHeader()->number, "CRN0001");
}

TEST_F(DocumentHistoryTest, ThePurchaseWindowShowsOnlyPurchaseAndDebitNotes) {
    postFour();
    // Lists its numbers without being shown or told what to open.
    TAanFaktuurGeskForm all;
    QStringList numbers;
    for (int i = 0; i < all.FaktuurCombo->count(); ++i) numbers << all.FaktuurCombo->itemText(i);
    EXPECT_EQ(numbers, (QStringList{"DEB0001", "PUR0001"}));
    EXPECT_EQ(all.windowTitle(), "Aankoop Faktuur Geskiedenis");

    TAanFaktuurGeskForm w;
    w.BesigtigFaktuur("pur0001");
    EXPECT_FALSE(w.FaktuurCombo->isEnabled());
    EXPECT_EQ(w.FaktuurCombo->currentText(), "PUR0001");
    // This window joins the two dates with "to", where the sales window uses "tot". The text is
    // compared whole, so the difference matters.
    EXPECT_EQ(w.PeriodeBeskrywing->text(), "1 - 2024/03/01 to 2024/03/31");
    EXPECT_EQ(w.Datum->text(), "2024/03/05");
    EXPECT_EQ(w.Totaal->text(), "135.00");
    EXPECT_EQ(w.Adres1->text(), "5 Dock Road");
    EXPECT_EQ(w.Poskode->text(), "7405");

    // INV0002 is in the history, but it is not of a purchase type. The window treats it like an
    // unknown number: an empty box and blank fields, with no sales document shown under a purchase
    // heading.
    TAanFaktuurGeskForm sales;
    sales.BesigtigFaktuur("INV0002");
    EXPECT_EQ(sales.FaktuurCombo->count(), 0);
    EXPECT_EQ(sales.Totaal->text(), "");
    EXPECT_EQ(sales.Adres1->text(), "");
}

TEST_F(DocumentHistoryTest, EachTypesCopyCarriesItsTitleTheWholeNameTheStoredMessageAndTheBankDetails) {
    // The bank details on the copy come from this file in the year folder, so it has to be there
    // before a report is made.
    test::writeFile(year / "FAKTUUR.INI", "[BANKBESONDERHEDE]\nNAAM=Velkor Trading\nBANK=First Bank\n");
    // 52 characters long. Cut at thirty it would end in "much long", and the searches for the
    // whole name below would fail.
    const std::string longName = "Customer with a name much longer than thirty letters";
    exec("UPDATE Kodelys SET Rekening = " + q(longName) + " WHERE GBRek = '600/001'");
    struct Case {
        const char* number;
        int type;
        const char* client;
        const char* title;
    };
    const Case cases[] = {{"INV0002", 0, "600/001", "TAX INVOICE - Copy"},
                          {"CRN0001", 1, "600/001", "CREDIT NOTE - Copy"},
                          {"PUR0001", 2, "700/001", "PURCHASE INVOICE - Copy"},
                          {"DEB0001", 3, "700/001", "DEBIT NOTE - Copy"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Types 0 and 1 belong to the debtor with the long name, 2 and 3 to the supplier. The name
        // goes into the document itself as well as into the account updated above.
        const std::string name = c.type < 2 ? longName : "Supplier A";
        post({c.number, c.type, c.client, name, false, std::string("Message of ") + c.number});
        // The sales window serves for all four types here, since asking it for a purchase number
        // opens that document too. The title must therefore follow the document's type and not the
        // window.
        TBelFaktuurGeskForm w;
        w.BesigtigFaktuur(c.number);
        const DocumentPrint print = w.documentPrint();
        EXPECT_EQ(print.heading.Label34.toStdString(), std::string(c.client) + " - " + name);
        const fs::path pdf = year / (std::string(c.number) + ".pdf");
        std::unique_ptr<report::Report> r = historyReport(print, false);
        EXPECT_EQ(r->name(), "FR_FaktuurGeskidenis");
        r->prepare().exportPdf(QString::fromStdString(pdf.string()));
        const std::string text = pdfText(pdf);
        // "Invoice Number" is expected on every type, credit and debit notes included, and the
        // check after the loop makes sure "Document Number" is not used instead. A name that
        // wrapped onto a second line would not be found, as the search wants it unbroken.
        for (const std::string& expected : {std::string(c.title), std::string("Invoice Number"), std::string(c.number),
                                            std::string("Message of ") + c.number, std::string("Banking Details:"),
                                            std::string("Velkor Trading"), std::string("First Bank"),
                                            std::string("Rekening tipe"), std::string(c.client) + " - " + name})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        EXPECT_EQ(text.find("Document Number"), std::string::npos);
        // Nothing has changed the VAT rates in this test and the report was asked for without the
        // warning, so its text must be absent.
        EXPECT_EQ(text.find("worked out at today's VAT rates"), std::string::npos);
    }
}

TEST_F(DocumentHistoryTest, TheDocumentLinkOpensTheWindowOfTheDocumentsType) {
    postFour();
    struct Case {
        const char* number;
        const char* window;
    };
    for (const Case c : {Case{"inv0002", "BelFaktuurGeskForm"}, Case{"CRN0001", "BelFaktuurGeskForm"},
                         Case{"PUR0001", "AanFaktuurGeskForm"}, Case{"deb0001", "AanFaktuurGeskForm"}}) {
        SCOPED_TRACE(c.number);
        // Finds the type without regard to case and gives -1 for an unknown number. The ASSERT
        // stops the test there, because the type decides which window is opened.
        const int tipe = historyTypeOf(FormData->ConnectionYear, c.number);
        ASSERT_GE(tipe, 0);
        QString shown;
        ModalDriver driver;
        driver.expectWindow({c.window, [&](QWidget* win) {
                                 shown = win->findChild<QComboBox*>("FaktuurCombo")->currentText();
                                 static_cast<Form*>(win)->close();
                             }});
        openHistoryDocument(c.number, tipe);
        // Compared in upper case, because the link may be given "inv0002" while the box shows the
        // stored "INV0002".
        EXPECT_EQ(shown.toUpper(), QString(c.number).toUpper());
        // Zero means the expected window did open and its handler ran.
        EXPECT_EQ(driver.pending(), 0);
    }
    EXPECT_EQ(historyTypeOf(FormData->ConnectionYear, "NONE"), -1);
}

// The ledger window's "Detail", with the hook the shell sets: the document of the chosen leg opens in the
// window of its type, on that document.
class LedgerDetailTest : public DocumentHistoryTest {
protected:
    // Reached from OpenYearTest::SetUp() through the virtual call, so these two windows exist
    // before the year is opened. The shared windows are made first and, in freeWindows(), freed
    // last.
    void createWindows() override {
        DocumentHistoryTest::createWindows();
        GrootbForm = new TGrootbForm();
        FormJaarafsluit = new TFormJaarafsluit();
    }
    void freeWindows() override {
        delete FormJaarafsluit;
        FormJaarafsluit = nullptr;
        delete GrootbForm;
        GrootbForm = nullptr;
        DocumentHistoryTest::freeWindows();
    }
    void TearDown() override {
        // The hook is static and would outlive this test, so it is cleared here, whether or not
        // the test set it.
        TGrootbForm::openDocumentHistory = nullptr;
        DocumentHistoryTest::TearDown();
    }
    // Makes the leg of `account` whose "Invoice" cell reads `faktuur` the chosen one, in the two grids.
    void chooseLeg(const char* account, const char* faktuur) {
        ASSERT_TRUE(GrootbForm->Table1->locate("GBRek", {Value(std::string(account))}));
        QAbstractItemModel* m = GrootbForm->Grid->model();
        // The column is found by its heading, so moving columns in the grid does not break the
        // tests. It stays -1 if no heading matches, which the ASSERT below catches.
        int invoice = -1;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == "Invoice") invoice = c;
        ASSERT_GE(invoice, 0);
        for (int r = 0; r < m->rowCount(); ++r)
            if (cell(m, r, invoice) == faktuur) {
                GrootbForm->Grid->setCurrentIndex(m->index(r, invoice));
                // The grid moves its dataset once the selection has settled.
                QApplication::processEvents();
                // The grid's selection and the dataset's current record are separate things. This
                // makes sure the record has followed before a test relies on it.
                ASSERT_EQ(GrootbForm->Table2->field("Faktuur").asString(), faktuur);
                return;
            }
        FAIL() << "no leg of " << account << " names " << faktuur;
    }
};

TEST_F(LedgerDetailTest, DetailOpensTheChosenLegsDocumentInTheWindowOfItsType) {
    // Posting also writes the ledger legs of the four documents; the statement below adds only the
    // special ones, all on 600/001.
    postFour();
    // A receipt that names the invoice in another case, and legs whose numbers the history does not hold.
    exec("INSERT INTO Transaksies (GBRek, Periode, Datum, Faktuur, Besonderhede, Krediet) VALUES "
         "('600/001', 2, '2024-04-02', 'inv0002', 'Receipt', 135), ('600/001', 2, '2024-04-03', 'NOPE1', 'Other', 5), "
         "('600/001', 2, '2024-04-04', '', 'Unnamed', 6)");
    // Sets the real function and not a stub, so the whole way from the ledger button to the
    // history window is tested.
    TGrootbForm::openDocumentHistory = vt::invoicing::openHistoryDocument;
    struct Case {
        const char* account;
        const char* faktuur;  // the leg's "Invoice"
        const char* window;   // nullptr: "Detail" stays disabled and nothing opens
        const char* number;
        const char* total;
    };
    // The third case is the receipt: its leg says "inv0002" and the window must show INV0002. The
    // last two legs name no document in the history, one by an unknown number and one by an empty
    // one.
    const Case cases[] = {{"600/001", "INV0002", "BelFaktuurGeskForm", "INV0002", "135.00"},
                          {"600/001", "CRN0001", "BelFaktuurGeskForm", "CRN0001", "135.00"},
                          {"600/001", "inv0002", "BelFaktuurGeskForm", "INV0002", "135.00"},
                          {"700/001", "PUR0001", "AanFaktuurGeskForm", "PUR0001", "135.00"},
                          {"700/001", "DEB0001", "AanFaktuurGeskForm", "DEB0001", "135.00"},
                          {"600/001", "NOPE1", nullptr, "", ""},
                          {"600/001", "", nullptr, "", ""}};
    ASSERT_EQ(one("SELECT printf('%.2f', Totaal) FROM Gfaktuur2018 WHERE FaktuurNo = 'PUR0001'"), "135.00");
    runModal(*GrootbForm, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.account) + " " + c.faktuur);
            chooseLeg(c.account, c.faktuur);
            // A new driver for each leg, so pending() and unexpected() speak about that leg alone.
            ModalDriver driver;
            if (!c.window) {
                EXPECT_FALSE(GrootbForm->DetailButton->isEnabled());
                // Called directly, because a click on a disabled button does nothing and would
                // prove nothing. The handler itself must hold back too: no window appears and both
                // window pointers stay null.
                GrootbForm->DetailButtonClick();
                EXPECT_EQ(driver.unexpected(), QStringList());
                EXPECT_EQ(BelFaktuurGeskForm, nullptr);
                EXPECT_EQ(AanFaktuurGeskForm, nullptr);
                continue;
            }
            ASSERT_TRUE(GrootbForm->DetailButton->isEnabled());
            QString number, total;
            // True until the handler has seen the box, so a window that did not open also fails
            // the check at the end.
            bool boxEnabled = true;
            driver.expectWindow({c.window, [&](QWidget* win) {
                                     auto* combo = win->findChild<QComboBox*>("FaktuurCombo");
                                     number = combo->currentText();
                                     boxEnabled = combo->isEnabled();
                                     total = win->findChild<QLineEdit*>("Totaal")->text();
                                     static_cast<Form*>(win)->close();
                                 }});
            click(GrootbForm->DetailButton);
            EXPECT_EQ(driver.pending(), 0);
            EXPECT_EQ(driver.unexpected(), QStringList());
            EXPECT_EQ(number, c.number);
            EXPECT_EQ(total, c.total);
            EXPECT_FALSE(boxEnabled);
        }
        GrootbForm->BitBtn1->click();
    });
}

TEST_F(LedgerDetailTest, TheLegsDocumentIsFoundByTheNumberIndexInItsOwnSpellingFirst) {
    // Written straight into the history with only a number and a type. Two of the numbers differ
    // only in case and have different types, so the type returned tells which row was found.
    exec("INSERT INTO Gfaktuur2018 (FaktuurNo, Tipe) VALUES ('Ab1', 1), ('AB1', 3), ('PUR9', 2), ('O''Brien', 0)");
    struct Case {
        const char* faktuur;
        int tipe;
    };
    // "Ab1" and "AB1" each find their own row. "ab1" matches neither exactly and takes AB1, which
    // comes before Ab1 in byte order although it was inserted after it. An unknown or empty number
    // gives -1.
    for (const Case c : {Case{"Ab1", 1}, Case{"AB1", 3}, Case{"ab1", 3}, Case{"pur9", 2}, Case{"o'brien", 0},
                         Case{"NONE", -1}, Case{"", -1}}) {
        SCOPED_TRACE(c.faktuur);
        EXPECT_EQ(vt::ledger::documentTypeOfLeg(FormData->ConnectionYear, c.faktuur), c.tipe);
    }
    // The look-up searches the index on the number; it never reads the history through.
    std::string plan;
    sqlite3_stmt* st = nullptr;
    // Asks SQLite how it would run the very query the program uses, so a change to that constant
    // is tested here too. Column 3 of each row of the plan holds the readable description
    // collected below.
    ASSERT_EQ(sqlite3_prepare_v2(FormData->ConnectionYear.handle(),
                                 (std::string("EXPLAIN QUERY PLAN ") + vt::ledger::kDocumentTypeQuery).c_str(), -1, &st,
                                 nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) plan += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
    // Released before the checks, as a statement left open would keep the connection from closing
    // in TearDown.
    sqlite3_finalize(st);
    // The wording is SQLite's own: SEARCH means it goes through the index, SCAN that it reads row
    // after row. The index name is part of the check, so renaming the index breaks this test.
    EXPECT_NE(plan.find("SEARCH Gfaktuur2018 USING INDEX Gfaktuur2018_FaktuurNo_NoCase"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN Gfaktuur2018"), std::string::npos) << plan;
}

// Keeps the browser, the sales history window and a reprinted copy as pictures for a person to look at
// (VT_HISTORY_PICTURES names a folder).
TEST_F(DocumentHistoryTest, HistoryPictures) {
    const char* folder = std::getenv("VT_HISTORY_PICTURES");
    // An empty variable counts as not set. The test is then reported as skipped and not as passed.
    if (!folder || !*folder) GTEST_SKIP() << "set VT_HISTORY_PICTURES to keep the pictures";
    const fs::path out(folder);
    fs::create_directories(out);
    postFour();
    TFaktuurGeskForm browser;
    browser.show();
    // save() returns false when the picture cannot be written, for example in a folder without
    // write access, and that fails the test. What the picture shows is not checked.
    EXPECT_TRUE(browser.grab().save(QString::fromStdString((out / "browser.png").string())));
    TBelFaktuurGeskForm sales;
    sales.BesigtigFaktuur("INV0002");
    sales.show();
    EXPECT_TRUE(sales.grab().save(QString::fromStdString((out / "sales-history.png").string())));
    const DocumentPrint print = sales.documentPrint();
    // Made without the warning, since the rates are still those the invoice was posted with.
    historyReport(print, false)->prepare().exportPdf(QString::fromStdString((out / "copy.pdf").string()));
}

}  // namespace
