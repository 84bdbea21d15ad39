// The cheque and deposit windows as one table over both windows and both modes, driven through their named
// components: their texts and controls, the calculated fields and totals, the checks, the legs and side
// records of each posting, the shared split lines and a database failure part-way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "BTWZoemUnit.h"
#include "CostOpstelF.h"
#include "CaptureWindowFixture.h"
#include "DataUnit.h"
#include "DepUnit.h"
#include "GBZoemUnit.h"
#include "KVZoemUnit.h"
#include "LookupComboBox.h"
#include "CashFlowSettingsHook.h"
#include "ModalDriver.h"
#include "PostingFixture.h"
#include "TjekUnit.h"
#include "YearContext.h"

using namespace vt;
using namespace vt::test;
using capture::DocumentKind;

namespace {

// Tests loop over this in a fixed order, cheque before deposit, within one fixture and one
// database. Whatever the cheque pass stores is still there for the deposit pass, so a loop body
// has to reset the rows it relies on.
const DocumentKind kBoth[] = {DocumentKind::Cheque, DocumentKind::Deposit};

// Used in failure messages and also in the picture file names, so a changed word here renames the
// saved pictures.
const char* nameOf(DocumentKind k) { return k == DocumentKind::Cheque ? "cheque" : "deposit"; }
// The question differs per window and must match the box word for word, since save() hands this
// text to the driver as the first box it expects.
const char* confirmOf(DocumentKind k) {
    return k == DocumentKind::Cheque ? "Post transaction to General Ledger ?" : "Mail transaction - are you sure?";
}

// Ordered by rowid, so rows come back in the order they were inserted. Only the amount goes
// through num(), which gives it four decimals and turns NULL into "~".
const std::string kCashFlowQuery = "SELECT Datum, KvRek, " + num("Bedrag") +
                                   ", Beskrywing, Verw, Faktuur FROM KvDetail ORDER BY rowid";

// Keeps empty columns, so positions stay fixed: "a||b" gives "a", "" and "b". A row without any
// bar comes back as one column, because the last push_back takes whatever is left after the final
// bar.
std::vector<std::string> split(const std::string& row) {
    std::vector<std::string> cols;
    size_t from = 0;
    for (size_t bar; (bar = row.find('|', from)) != std::string::npos; from = bar + 1) cols.push_back(row.substr(from, bar - from));
    cols.push_back(row.substr(from));
    return cols;
}

// A row of a payment as a receipt writes it: the two columns from `debitColumn` swapped.
std::string swapped(const std::string& row, size_t debitColumn) {
    // Needs a column after `debitColumn`; nothing checks the range. With 7, a leg ending
    // "1.0000|1000.0000|~|~" becomes "1.0000|~|1000.0000|~": the quantity and the VAT mark stay
    // and only debit and credit change places.
    std::vector<std::string> cols = split(row);
    std::swap(cols[debitColumn], cols[debitColumn + 1]);
    std::string out;
    for (size_t i = 0; i < cols.size(); ++i) out += (i ? "|" : "") + cols[i];
    return out;
}

}  // namespace

namespace vt::test {

// Holds at most one document window at a time, reached through `d` by its shared base class, so
// one test body can drive both windows. Rows are stored through SQL and results read back through
// SQL, while the window is worked through its own controls.
class ChequeWindowTest : public JournalWindowTest {
protected:
    // The window is destroyed before the base class takes down its part of the fixture, so it
    // never outlives what was set up beneath it.
    void TearDown() override {
        closeDocument();
        JournalWindowTest::TearDown();
    }

    // Rewrites both settings files in the year folder whole. The windows read them when they are
    // opened and again at a mode click, so call this before openDocument() or before the click
    // that should notice the change.
    void useOptionalColumns(bool cashFlow, bool cost) {
        writeFile(year / "KV.INI", std::string("[KONTANTVLOEI]\nGEBRUIK=") + (cashFlow ? "1" : "0") + "\n");
        writeFile(year / "COST.INI", std::string("[COSTING]\nGEBRUIK=") + (cost ? "1" : "0") + "\n");
    }

    // Closes any earlier window first, so a second call in a loop starts from a fresh form. The
    // fixture keeps ownership; the pointer returned is the same as `d` and dies at the next
    // openDocument() or closeDocument().
    TChequeDocumentForm* openDocument(DocumentKind kind) {
        closeDocument();
        // The assignment runs from right to left: the form's own global gets the new window first
        // and `d` then holds the same object as the base type.
        if (kind == DocumentKind::Cheque) d = TjekForm = new TTjekForm();
        else d = DepForm = new TDepForm();
        d->show();
        // Lets the pending show and layout events run, so that visibility and positions can be
        // asked for straight after opening.
        QApplication::processEvents();
        return d;
    }

    void closeDocument() {
        // Makes a second call harmless, which matters because tests may close the window
        // themselves and TearDown() calls this again.
        if (!d) return;
        d->hide();
        delete d;
        d = nullptr;
        // Both globals are cleared without asking which window it was. One of them pointed at the
        // object just deleted, and the other is already null because only one window is open at a
        // time.
        TjekForm = nullptr;
        DepForm = nullptr;
    }

    // The members stand in the order of the INSERT below, and the tests fill them by position in
    // braces, so a member added in the middle would shift every such list. An empty text means the
    // column was left blank.
    struct Split {
        std::string account;
        std::string description;
        std::string quantity;
        std::string price;
        std::string vatCode;
        std::string cashFlow;
        std::string cost;
    };
    // Writes behind the back of any open window, which shows the row only after its table is read
    // again. The texts go into the statement as they stand, so a value must not hold an
    // apostrophe.
    void storeSplit(const Split& s) {
        // An empty text becomes NULL rather than '', so a line with something left out looks like
        // one where that column was never filled.
        auto q = [](const std::string& v) { return v.empty() ? std::string("NULL") : "'" + v + "'"; };
        exec("INSERT INTO Tjektoedeel (GBRek, Beskrywing, Hoev, EPrys, BTWKode, KVRek, KosteKode) VALUES (" +
             q(s.account) + ", " + q(s.description) + ", " + q(s.quantity) + ", " + q(s.price) + ", " + q(s.vatCode) +
             ", " + q(s.cashFlow) + ", " + q(s.cost) + ")");
    }
    // The two lines most postings use: stored as the cheque window keeps them, not in account order.
    void storeTwoLines() {
        // Bakkie is 1 x 1000 plus 15 % VAT, 1150 in all; Rent is 2 x 50 at rate 0, 100 in all;
        // together 1250. Only the first has a cost code and only the second a cash-flow code, so a
        // split posting should write one cost record of 1000 and one cash-flow record of 100.
        storeSplit({"550/002", "Bakkie", "1", "1000", "1", "", "C01"});
        storeSplit({"400/003", "Rent", "2", "50", "0", "110/001", ""});
    }

    // The document's boxes as a user fills them.
    void fillDocument(const QString& payee) {
        // Fills only what both modes share; the caller chooses the mode and sets the amount or
        // asks for the totals. A failed ASSERT in here leaves this function only, and the calling
        // test goes on.
        d->Edit8->setText("CHQ100");
        d->Edit3->setText("INV7");
        ASSERT_TRUE(d->PeriodeCombo->selectKey("1"));
        d->DatePicker->setDate(QDate(2024, 3, 5));
        // findText gives -1 when the cash book is not listed, which would quietly clear the
        // choice; the check on the next line catches that before a posting is tried.
        d->KasboekCombo->setCurrentIndex(d->KasboekCombo->findText("900/001 - Bank"));
        ASSERT_GE(d->KasboekCombo->currentIndex(), 0);
        // Set as edit text and not picked from the list, so a payee that is no account, such as
        // "Walk-in", can be entered too.
        d->FirmaCombo->setEditText(payee);
    }

    // Save and Process answered Yes; the boxes that followed, as "kind: text".
    QStringList save(bool yes = true) {
        // The driver has to know its answer before the click, because the question is modal and
        // the click does not return until it is answered.
        ModalDriver driver;
        driver.expect({confirmOf(d->kind()), yes ? mrYes : mrNo});
        click(d->BitBtn2);
        QStringList shown;
        for (const SeenBox& b : driver.boxes()) shown << b.title + ": " + b.text;
        // Drops the question itself, leaving the boxes that came after it. An empty list therefore
        // means the posting ended without a message, or that No was answered.
        return shown.mid(1);
    }

    std::vector<std::string> legs() { return rows(kLegsQuery); }
    // Also removes the split lines, so each pass counts only its own rows. Call it before
    // openDocument(): an open window does not learn that its lines were deleted by SQL.
    void wipeLedger() {
        for (const char* t : {"Transaksies", "KvDetail", "CostDetail", "Tjektoedeel"}) exec(std::string("DELETE FROM ") + t);
    }

    // Owned by the fixture and null while no window is open. Only openDocument() and
    // closeDocument() change it.
    TChequeDocumentForm* d = nullptr;
};

}  // namespace vt::test

// Checks the arithmetic without a window or a database. The expected values are exact at four
// decimals, so a different order of rounding shows up as a failure.
TEST(ChequeAmounts, SplitLinesWorkOutTheirSubtotalAndVatAtFourDecimals) {
    // `rate` is empty when the VAT code was not found, which is a different input from a code
    // whose rate is 0, though both give no VAT.
    struct Case { double quantity; const char* price; std::optional<double> rate; bool inclusive; const char* sub; const char* vat; };
    // VAT is taken on the subtotal after that is rounded. For 10 inclusive at 15 %, 10 / 1.15
    // gives 8.6957, and 15 % of that is 1.304355, so 1.3044. Subtracting the subtotal from 10
    // would give 1.3043 and fail this row. Exclusive entry skips the division: 3 x 10.01 is 30.03,
    // with VAT 4.5045.
    const Case cases[] = {
        {2, "50", 15, false, "100", "15"},
        {1, "115", 15, true, "100", "15"},
        {3, "10.01", 15, false, "30.03", "4.5045"},
        {1, "10", 15, true, "8.6957", "1.3044"},
        {1, "99.99", 0, false, "99.99", "0"},
        {1, "99.99", std::nullopt, true, "99.99", "0"},  // a code not in the VAT table counts as rate 0
        {0.5, "7.77", 14, false, "3.885", "0.5439"},
        {-2, "50", 15, false, "-100", "-15"},
    };
    for (const Case& c : cases) {
        capture::SplitLine line;
        line.quantity = c.quantity;
        line.unitPrice = Amt(c.price);
        const capture::SplitAmounts a = capture::splitAmounts(line, c.rate, c.inclusive);
        EXPECT_EQ(a.subtotal, Amt(c.sub)) << c.quantity << " x " << c.price;
        EXPECT_EQ(a.vat, Amt(c.vat)) << c.quantity << " x " << c.price;
    }
    // An empty quantity or price counts as 0.
    EXPECT_EQ(capture::splitAmounts({}, 15, false).subtotal, Money());
}

TEST(ChequeAmounts, TotalsAreTwoDecimalTextRightAlignedInTwelveCharacters) {
    struct Case { const char* amount; const char* text; };
    // The field is padded on the left to twelve characters: "115.00" has six, so six blanks go
    // before it. 0.005 rounds up to 0.01, 123456789.10 fills the field exactly, and the last
    // amount has thirteen characters and is kept whole.
    const Case cases[] = {
        {"115", "      115.00"},   {"0", "        0.00"},     {"-15.5", "      -15.50"},
        {"11.5115", "       11.51"}, {"0.005", "        0.01"}, {"123456789.1", "123456789.10"},
        {"1234567890.12", "1234567890.12"},  // longer than the field: not cut
    };
    for (const Case& c : cases) EXPECT_EQ(capture::totalText(Amt(c.amount)), c.text) << c.amount;
}

TEST(ChequeAmounts, ThePeriodIsAWholeNumberFromZeroToTwelveAndTheAmountANumber) {
    struct Period { const char* text; std::optional<int64_t> period; };
    // Blanks around the number are accepted, but "0012" is refused although its value is 12, so it
    // is the text that is judged and not only the number it stands for.
    const Period periods[] = {{"0", 0}, {"1", 1}, {"12", 12}, {" 7 ", 7}, {"13", std::nullopt}, {"", std::nullopt},
                              {"-1", std::nullopt}, {"1.5", std::nullopt}, {"x", std::nullopt}, {"0012", std::nullopt}};
    for (const Period& p : periods) EXPECT_EQ(capture::documentPeriod(p.text), p.period) << "'" << p.text << "'";
    struct Amount { const char* text; std::optional<Money> amount; };
    // The whole text must be a number, so "12abc" gives nothing and not 12. In the last row the
    // first 20 characters end just before "xyz", which is why it is accepted; what remains is
    // rounded to four decimals, .123456789 becoming .1235.
    const Amount amounts[] = {{"500", Amt("500")}, {"  12.34 ", Amt("12.34")}, {"-3", Amt("-3")},
                              {"12abc", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
                              {"1.2.3", std::nullopt}, {".", std::nullopt},
                              // only the first 20 characters are read
                              {"1234567890.123456789xyz", Amt("1234567890.1235")}};
    for (const Amount& a : amounts) EXPECT_EQ(capture::typedAmount(a.text), a.amount) << "'" << a.text << "'";
}

// Compares complete lists of texts, so an extra, missing or reordered label, hint or column fails
// as surely as a wrong word. The odd wordings in the table are the texts the windows show now.
TEST_F(ChequeWindowTest, EachWindowHasItsTextsControlsAndColumns) {
    struct Case {
        DocumentKind kind;
        const char* instance;
        const char* caption;
        const char* periodBox;
        const char* cashFlowBox;
        QStringList modes;
        QStringList labels;  // Edit8, period, cash book, payee, Edit3, cash flow, cost, Edit6, Edit4, Edit5
        QStringList checkAndButtons;
        QStringList hints;
        QStringList titles;
    };
    const Case cases[] = {
        {DocumentKind::Cheque, "TjekForm", "ENTERING CHECK PAYMENTS, CASH PAYMENTS, BANK TRANSFERS AND BANK DEDUCTIONS",
         "PeriodeCombo", "KVList",
         {"Buy and Sell, cash transaction", "Payment of an account"},
         {"Cheque nr/Bank balance nr", "Period/Date", "Cash book for payment", "Creditor to be paid", "Invoice nr",
          "Cash Flow account", "Costing account", "Exclusive", "VAT Total", "Cheque Amount"},
         {"Including imports", "Save and Process", "Exit"},
         {"Use 'Alt+Down' to zoom", "F5 - Zoom / F6 - Add"},
         {"GBRek", "Account", "CFAcc", "CostCode", "Description", "Amount", "UPrice", "VAT", "VAT", "Sub Total",
          "VAT Amount"}},
        {DocumentKind::Deposit, "DepForm", "Deposits", "PerCombo", "KvList",
         {"Sell and Receive, cash transaction", "Receipts"},
         {"Receipt no./Bank Balance no", "Date", "Cash book", "Debtor received from", "Invoice no",
          "Cash Flow Account", "Costing Account", "Exclusive", "VAT Total", "Cheque amount"},
         {"Enter inclusively", "Save and Process", "EXIT"},
         {"Use 'Alt+Down' to zoom", "F5 - Zoom", "F6 - Add"},
         {"GLAcc", "Account", "CFAcc", "CostCode", "Description", "Amount", "UPrice", "VAT", "VAT%", "Sub Total",
          "VAT Amount"}},
    };
    // Both optional columns must be on before the windows open, or the grid would lack two of the
    // eleven titles expected below.
    useOptionalColumns(true, true);
    // These names are the keys LabelOf() takes and are the same for both windows. The order has to
    // match the order of `labels` in the cases.
    const QStringList controls = {"Edit8", "Period", "KasboekCombo", "FirmaCombo", "Edit3", "KVList",
                                  "KosteCombo", "Edit6", "Edit4", "Edit5"};
    for (const Case& c : cases) {
        openDocument(c.kind);
        EXPECT_EQ(d->objectName(), c.instance);
        EXPECT_EQ(d->windowTitle(), c.caption);
        EXPECT_EQ(d->GroupBox1->title(), "Select the type of transaction");
        EXPECT_EQ(QStringList({d->RadioButton1->text(), d->RadioButton2->text()}), c.modes);
        QStringList labels;
        for (const QString& control : controls) labels << d->LabelOf(control)->text();
        EXPECT_EQ(labels, c.labels) << nameOf(c.kind);
        EXPECT_EQ(QStringList({d->CheckBox1->text(), d->BitBtn2->text(), d->BitBtn1->text()}), c.checkAndButtons);
        QStringList hints;
        for (QLabel* h : d->HintLabels) hints << h->text();
        EXPECT_EQ(hints, c.hints);
        // The two windows give this box different object names, "PeriodeCombo" and "PerCombo", yet
        // both must be reachable through the same member. Finding the widget by name and comparing
        // pointers proves that; the next check does the same for the cash-flow box.
        EXPECT_EQ(d->findChild<QWidget*>(c.periodBox), d->PeriodeCombo);
        EXPECT_EQ(d->findChild<QWidget*>(c.cashFlowBox), d->KVList);
        EXPECT_EQ(headers(d->Grid), c.titles) << nameOf(c.kind);
        // The titles differ between the windows but the field names behind them do not, so code
        // that works by field name serves both.
        QStringList fields;
        for (const GridColumn& col : d->Grid->columns()) fields << col.fieldName;
        EXPECT_EQ(fields, QStringList({"GBRek", "Rekening", "KVRek", "KosteKode", "Beskrywing", "Hoev", "EPrys",
                                       "BTWKode", "BTWPers", "Subtotaal", "BTWBedrag"}));
    }
}

TEST_F(ChequeWindowTest, TheSettingsRemoveTheCashFlowAndCostColumnsAndF5StillActsByField) {
    // `absent` names the columns a setting should remove; each of the two is checked either way,
    // so a column that stays when it should go fails as well.
    struct Case { bool cashFlow, cost; QStringList absent; };
    const Case cases[] = {{false, false, {"KVRek", "KosteKode"}}, {true, false, {"KosteKode"}},
                          {false, true, {"KVRek"}}, {true, true, {}}};
    storeSplit({"400/003", "Rent", "1", "10", "", "", ""});
    for (DocumentKind kind : kBoth) {
        for (const Case& c : cases) {
            // Written before the window is opened, since the columns are checked right after
            // opening, without a mode click.
            useOptionalColumns(c.cashFlow, c.cost);
            openDocument(kind);
            QStringList fields;
            for (const GridColumn& col : d->Grid->columns()) fields << col.fieldName;
            for (const char* f : {"KVRek", "KosteKode"})
                EXPECT_EQ(fields.contains(f), !c.absent.contains(f)) << nameOf(kind) << " " << f;
        }
        // Without the cash-flow column, F5 in the VAT code column still opens the VAT code lookup.
        useOptionalColumns(false, false);
        openDocument(kind);
        d->RadioButton1->click();
        ModalDriver driver;
        // The lookup is modal, so its steps are queued here and run while pressKey() below is
        // still waiting. They move the lookup table to VAT code 3 and accept it.
        driver.expectWindow({"BTWZoemForm", [](QWidget*) {
                                 BTWZoemForm->LookupTable.locate("BTWKode", {Value(3)});
                                 click(BTWZoemForm->OKButton);
                             }});
        // With two columns gone the VAT code moves from the eighth place to the sixth. cell()
        // finds it by field name, and F5 has to do likewise to open the right lookup.
        d->Grid->setCurrentIndex(cell(d->Grid, 0, "BTWKode"));
        pressKey(d->Grid, Qt::Key_F5);
        EXPECT_EQ(driver.pending(), 0) << nameOf(kind);
        // Read from the database and not from the grid, so it also proves that the chosen code was
        // stored without a further step by the user.
        EXPECT_EQ(one("SELECT BTWKode FROM Tjektoedeel"), "3") << nameOf(kind);
        // Takes the code away again; otherwise the deposit pass would find the 3 left by the
        // cheque pass and succeed even if its own lookup stored nothing.
        exec("UPDATE Tjektoedeel SET BTWKode = NULL");
    }
}

TEST_F(ChequeWindowTest, FormCreateHidesTheFieldsUntilAModeIsChosenAndEachModeShowsItsOwn) {
    useOptionalColumns(true, false);
    storeSplit({"400/003", "Rent", "1", "10", "1", "", ""});
    const QStringList all = {"Edit8", "Period", "KasboekCombo", "FirmaCombo", "Edit3", "KVList", "KosteCombo",
                             "Edit6", "Edit4", "Edit5"};
    // Lists what is visible, labelled fields first and then the other widgets, each in a fixed
    // order; the expected lists below must follow that order. For a labelled field the label's
    // visibility stands for the whole field.
    auto shown = [&] {
        QStringList out;
        for (const QString& c : all)
            if (d->LabelOf(c)->isVisible()) out << c;
        for (QWidget* w : std::initializer_list<QWidget*>{d->Panel1, d->DBNavigator1, d->SpeedButton1, d->CheckBox1,
                                                          d->BitBtn2, d->DatePicker})
            if (w->isVisible()) out << w->objectName();
        return out;
    };
    struct Case { DocumentKind kind; QStringList atStart; };
    // Before a mode is chosen the cheque window shows none of these controls, whereas the deposit
    // window already shows its cash book and payer.
    const Case cases[] = {{DocumentKind::Cheque, {}}, {DocumentKind::Deposit, {"KasboekCombo", "FirmaCombo"}}};
    for (const Case& c : cases) {
        // The previous pass ends with both settings on, so the starting state is written again for
        // the second window.
        useOptionalColumns(true, false);
        openDocument(c.kind);
        EXPECT_EQ(shown(), c.atStart) << nameOf(c.kind);
        EXPECT_FALSE(d->RadioButton1->isChecked());
        EXPECT_FALSE(d->RadioButton2->isChecked());
        EXPECT_FALSE(d->CheckBox1->isChecked());
        for (QLineEdit* e : {d->Edit8, d->Edit3, d->Edit6, d->Edit4, d->Edit5}) EXPECT_TRUE(e->text().isEmpty());

        d->RadioButton1->click();
        QApplication::processEvents();
        // Taken now because the invoice number is hidden in account mode; the position is compared
        // with the cash-flow box further down.
        const int invoiceRowTop = d->Edit3->geometry().top();
        // The cash-flow setting is on, yet its box is not in this list: in this mode the codes
        // belong to the single lines in the grid, not to the document.
        EXPECT_EQ(shown(), QStringList({"Edit8", "Period", "KasboekCombo", "FirmaCombo", "Edit3", "Edit6", "Edit4",
                                        "Edit5", "Panel1", "DBNavigator1", "SpeedButton1", "CheckBox1", "BitBtn2",
                                        "DatePicker"}))
            << nameOf(c.kind);
        d->Edit8->setText("typed");
        d->RadioButton2->click();
        // The line grid, its buttons and the two other totals are gone and the amount box stays,
        // since the amount is typed here. The cost box is missing only because its setting is off.
        EXPECT_EQ(shown(), QStringList({"Edit8", "Period", "KasboekCombo", "FirmaCombo", "KVList", "Edit5", "BitBtn2",
                                        "DatePicker"}))
            << nameOf(c.kind);
        // "COST.INI" is read again at every click.
        useOptionalColumns(false, true);
        // The button is already checked, but click() still signals a click, and that is what makes
        // the window look at the settings again.
        d->RadioButton2->click();
        EXPECT_TRUE(d->KosteCombo->isVisible());
        EXPECT_FALSE(d->KVList->isVisible());
        useOptionalColumns(true, false);
        // Switching keeps what was typed and the lines.
        d->RadioButton1->click();
        EXPECT_EQ(d->Edit8->text(), "typed");
        EXPECT_EQ(d->Table1.recordCount(), 1);
        // In account mode the cash-flow box stands on the invoice number's row, the cost box below it.
        d->RadioButton2->click();
        useOptionalColumns(true, true);
        // The click before came while the cost setting was still off, so a second one is needed
        // for both boxes to show and be compared.
        d->RadioButton2->click();
        QApplication::processEvents();
        EXPECT_EQ(d->KVList->geometry().top(), invoiceRowTop) << nameOf(c.kind);
        EXPECT_GT(d->KosteCombo->geometry().top(), d->KVList->geometry().top()) << nameOf(c.kind);
    }
}

TEST_F(ChequeWindowTest, TheListsHoldTheCashBooksPayeesCashFlowCodesPeriodsAndCostCodes) {
    // 600/001 stored again after the other accounts: the cheque window lists the chart as stored, the
    // deposit window by account number.
    exec("DELETE FROM Kodelys WHERE GBRek = '600/001'");
    exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('600/001', 'Customer A')");
    exec("INSERT INTO KVRek (KVRek, Rekening) VALUES ('120/002', 'Salaries')");
    auto items = [](QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    };
    const QStringList sorted = {"600/000 - Debtors control", "600/001 - Customer A", "600/002 - Customer B",
                                "600/003 - Customer C", "700/000 - Creditors control", "700/001 - Supplier A",
                                "700/002 - Supplier B", "700/003 - Supplier C"};
    QStringList stored = sorted;
    // Index 1 is Customer A; moving it to index 7 puts it last, where the row deleted and inserted
    // again now stands in the chart.
    stored.move(1, 7);
    for (DocumentKind kind : kBoth) {
        openDocument(kind);
        EXPECT_EQ(items(d->KasboekCombo), QStringList({"900/001 - Bank", "900/002 - Petty cash"}));
        EXPECT_EQ(items(d->FirmaCombo), kind == DocumentKind::Cheque ? stored : sorted) << nameOf(kind);
        EXPECT_EQ(items(d->KVList), QStringList({"110/001 - Rent", "120/002 - Salaries"}));
        // Neither the cash book nor the payee is preselected, so a user who forgets one meets a
        // refusal and not a posting to whichever account came first.
        EXPECT_EQ(d->KasboekCombo->currentIndex(), -1);
        EXPECT_TRUE(d->FirmaCombo->currentText().isEmpty());
        // The lookup boxes list several columns and yield their key.
        QAbstractItemModel* periods = d->PeriodeCombo->model();
        // Periods run from 0 to 12, which makes 13 rows, and the row index equals the period
        // number. The three columns are the number, the first day and the last day.
        ASSERT_EQ(periods->rowCount(), 13);
        EXPECT_EQ(periods->columnCount(), 3);
        EXPECT_EQ(periods->index(1, 0).data().toString(), "1");
        EXPECT_EQ(periods->index(1, 1).data().toString(), "2024/03/01");
        EXPECT_EQ(periods->index(1, 2).data().toString(), "2024/03/31");
        ASSERT_TRUE(d->PeriodeCombo->selectKey("12"));
        EXPECT_EQ(d->PeriodeCombo->currentText(), "12");
        QAbstractItemModel* costs = d->KosteCombo->model();
        ASSERT_EQ(costs->rowCount(), 1);
        EXPECT_EQ(costs->index(0, 1).data().toString(), "Head office");
        EXPECT_EQ(d->KosteCombo->keyText(), "");
        EXPECT_EQ(d->DatePicker->date(), QDate::currentDate());
    }
}

TEST_F(ChequeWindowTest, CalculatedFieldsFollowTheInclusiveBoxOnEveryLine) {
    // The four lines cover a normal rate with two prices, a zero rate, and an account and a VAT
    // code that are in no table. The accounts are already in ascending order, so one list of
    // expectations fits both windows.
    storeSplit({"400/003", "Rent", "2", "50", "1", "", ""});
    storeSplit({"400/003", "Rent", "1", "115", "1", "", ""});
    storeSplit({"550/002", "Zero", "1", "40", "0", "", ""});
    storeSplit({"999/999", "Unknown", "1", "40", "9", "", ""});
    struct Expect { const char* name; const char* rate; const char* sub; const char* vat; };
    // The unknown account gets an empty name and the unknown code an empty rate, but the line
    // still has a subtotal and a VAT of 0, unlike "Vehicles", where the rate is a real 0.
    const Expect exclusive[] = {{"Bank charges", "15", "100.0000", "15.0000"}, {"Bank charges", "15", "115.0000", "17.2500"},
                                {"Vehicles", "0", "40.0000", "0.0000"}, {"", "", "40.0000", "0.0000"}};
    // 2 x 50 now includes the VAT: 100 / 1.15 is 86.9565 and 15 % of that is 13.0435. The second
    // line's 115 comes to a round 100 and 15.
    const Expect inclusive[] = {{"Bank charges", "15", "86.9565", "13.0435"}, {"Bank charges", "15", "100.0000", "15.0000"},
                                {"Vehicles", "0", "40.0000", "0.0000"}, {"", "", "40.0000", "0.0000"}};
    for (DocumentKind kind : kBoth) {
        openDocument(kind);
        d->RadioButton1->click();
        // The box goes back to its first state at the end, so the figures must be worked out
        // afresh from quantity and price; dividing an earlier result again would show in the third
        // pass.
        for (bool inclusiveEntry : {false, true, false}) {
            d->CheckBox1->setChecked(inclusiveEntry);
            const Expect* expected = inclusiveEntry ? inclusive : exclusive;
            // The deposit window lists its lines by account; the cheque window as stored. Both have the
            // unknown account last here.
            QStringList rows;
            for (int r = 0; r < d->Table1.recordCount(); ++r) {
                // Record numbers start at 1, and the calculated fields belong to the current
                // record, so the table has to stand on a line before its fields are read.
                d->Table1.setRecNo(r + 1);
                rows << QString::fromStdString(d->Table1.field("Rekening").asString() + "|" +
                                               d->Table1.field("BTWPers").asString() + "|" +
                                               d->Table1.field("Subtotaal").asMoney().toString(4) + "|" +
                                               d->Table1.field("BTWBedrag").asMoney().toString(4));
            }
            QStringList want;
            for (int i = 0; i < 4; ++i)
                want << QString("%1|%2|%3|%4").arg(expected[i].name, expected[i].rate, expected[i].sub, expected[i].vat);
            EXPECT_EQ(rows, want) << nameOf(kind) << (inclusiveEntry ? " inclusive" : " exclusive");
        }
    }
}

TEST_F(ChequeWindowTest, TheTotalsButtonShowsTheThreeTotals) {
    storeSplit({"400/003", "Rent", "2", "50", "1", "", ""});
    // Nothing is posted here, so the single stored line serves both windows.
    for (DocumentKind kind : kBoth) {
        openDocument(kind);
        d->RadioButton1->click();
        click(d->SpeedButton1);
        EXPECT_EQ(d->Edit6->text(), "      100.00");
        EXPECT_EQ(d->Edit4->text(), "       15.00");
        EXPECT_EQ(d->Edit5->text(), "      115.00");
        d->CheckBox1->setChecked(true);
        click(d->SpeedButton1);
        // The totals come from the four-decimal figures and are rounded only for display: 86.9565
        // shows as 86.96 and 13.0435 as 13.04, and the sum is 100.00.
        EXPECT_EQ(d->Edit6->text(), "       86.96");
        EXPECT_EQ(d->Edit4->text(), "       13.04");
        EXPECT_EQ(d->Edit5->text(), "      100.00");
    }
}

// The full record of what a posting writes. For each window and mode it fills a document, saves it
// and compares every stored row, then checks that the books balance and that the form is ready for
// the next document.
TEST_F(ChequeWindowTest, EveryLegAndSideRecordOverBothWindowsAndBothModes) {
    const std::string cashFlowText = "900/001 / ";
    struct Case {
        DocumentKind kind;
        bool splitMode;
        bool english;
        const char* payee;
        std::vector<std::string> legs;   // as the cheque writes them; the deposit's are swapped
        std::vector<std::string> cashFlow;
        std::vector<std::string> cost;   // as the cheque writes them
    };
    // Order matters: first one leg for each line, then one VAT leg for each line, and the cash
    // book last. In a VAT leg the quantity column holds the line's amount with VAT, 1150 for
    // Bakkie, and the last column holds the VAT code. A zero-rated line still gets its VAT leg,
    // with 0.0000.
    const std::vector<std::string> chequeSplit = {
        "550/002|1|2024-03-05|CHQ100|INV7|900/001 / Bakkie|1.0000|1000.0000|~|~",
        "400/003|1|2024-03-05|CHQ100|INV7|900/001 / Rent|2.0000|100.0000|~|~",
        "800/000|1|2024-03-05|CHQ100|INV7|900/001/550/002 / Bakkie|1150.0000|150.0000|~|1",
        "800/000|1|2024-03-05|CHQ100|INV7|900/001/400/003 / Rent|100.0000|0.0000|~|0",
        "900/001|1|2024-03-05|CHQ100|INV7|700/003 - Supplier C|~|~|1250.0000|~",
    };
    // The lines come in account order here, so Rent is first, and the VAT legs join account and
    // description with a hyphen. The amounts are still on the cheque's side; the loop swaps them
    // before comparing.
    const std::vector<std::string> depositSplit = {
        "400/003|1|2024-03-05|CHQ100|INV7|900/001 / Rent|2.0000|100.0000|~|~",
        "550/002|1|2024-03-05|CHQ100|INV7|900/001 / Bakkie|1.0000|1000.0000|~|~",
        "800/000|1|2024-03-05|CHQ100|INV7|900/001/400/003-Rent|100.0000|0.0000|~|0",
        "800/000|1|2024-03-05|CHQ100|INV7|900/001/550/002-Bakkie|1150.0000|150.0000|~|1",
        "900/001|1|2024-03-05|CHQ100|INV7|600/002 - Customer B|~|~|1250.0000|~",
    };
    // The split cases yield a cash-flow record of 100 from Rent alone and a cost record of 1000
    // from Bakkie alone. In account mode both records carry the full 500, and the invoice number
    // goes into them but not into the legs. The language changes only the cheque's "Payment" or
    // "Betaling"; the deposit's text is Afrikaans even with English set.
    const Case cases[] = {
        {DocumentKind::Cheque, true, true, "700/003 - Supplier C", chequeSplit,
         {"2024-03-05|110/001|100.0000|900/001 / 700/003 - Supplier C|CHQ100|INV7"},
         {"C01|1|2024-03-05|CHQ100|INV7|1000.0000|~|900/001 / 700/003 - Supplier C"}},
        {DocumentKind::Deposit, true, true, "600/002 - Customer B", depositSplit,
         {"2024-03-05|110/001|100.0000|900/001 / 600/002 - Customer B|CHQ100|INV7"},
         {"C01|1|2024-03-05|CHQ100|INV7|1000.0000|~|900/001 / 600/002 - Customer B"}},
        {DocumentKind::Cheque, false, true, "700/003 - Supplier C",
         {"900/001|1|2024-03-05|CHQ100|~|700/003 - Supplier C|~|~|500.0000|~",
          "700/003|1|2024-03-05|CHQ100|~|Payment / 900/001 - Bank|~|500.0000|~|~"},
         {"2024-03-05|110/001|500.0000|900/001 / 700/003 - Supplier C|CHQ100|INV7"},
         {"C01|1|2024-03-05|CHQ100|INV7|500.0000|~|900/001 / 700/003 - Supplier C"}},
        {DocumentKind::Cheque, false, false, "700/003 - Supplier C",
         {"900/001|1|2024-03-05|CHQ100|~|700/003 - Supplier C|~|~|500.0000|~",
          "700/003|1|2024-03-05|CHQ100|~|Betaling / 900/001 - Bank|~|500.0000|~|~"},
         {"2024-03-05|110/001|500.0000|900/001 / 700/003 - Supplier C|CHQ100|INV7"},
         {"C01|1|2024-03-05|CHQ100|INV7|500.0000|~|900/001 / 700/003 - Supplier C"}},
        {DocumentKind::Deposit, false, true, "600/002 - Customer B",
         {"900/001|1|2024-03-05|CHQ100|~|600/002 - Customer B|~|~|500.0000|~",
          "600/002|1|2024-03-05|CHQ100|~|Betaling, dankie|~|500.0000|~|~"},
         {"2024-03-05|110/001|500.0000|900/001 / 600/002 - Customer B|CHQ100|INV7"},
         {"C01|1|2024-03-05|CHQ100|INV7|500.0000|~|900/001 / 600/002 - Customer B"}},
    };
    useOptionalColumns(true, true);
    // Kept because the loop changes the program language, which is shared beyond this window; it
    // is put back after the last case.
    const YearContext before = yearContext();
    for (const Case& c : cases) {
        const std::string what = std::string(nameOf(c.kind)) + (c.splitMode ? " split" : " account") +
                                 (c.english ? " english" : " afrikaans");
        wipeLedger();
        // The lines are stored for account mode too, although that posting does not use them, so
        // that their removal afterwards can be checked.
        storeTwoLines();
        setProgramContext(before.caption, c.english);
        openDocument(c.kind);
        (c.splitMode ? d->RadioButton1 : d->RadioButton2)->click();
        fillDocument(c.payee);
        if (c.splitMode) {
            // Without this click the amounts shown would not match the lines, and the first save
            // would stop to show new totals instead of posting.
            click(d->SpeedButton1);
        } else {
            d->Edit5->setText("500");
            d->KVList->setCurrentIndex(d->KVList->findText("110/001 - Rent"));
            ASSERT_TRUE(d->KosteCombo->selectKey("C01"));
        }
        EXPECT_EQ(save(), QStringList()) << what;
        std::vector<std::string> want = c.legs;
        std::vector<std::string> wantCost = c.cost;
        if (c.kind == DocumentKind::Deposit) {
            // Debit is column 7 in a leg and column 5 in a cost record. Cash-flow rows have a
            // single amount column, the same for both windows, so they are compared as they are.
            for (std::string& r : want) r = swapped(r, 7);
            for (std::string& r : wantCost) r = swapped(r, 5);
        }
        EXPECT_EQ(legs(), want) << what;
        EXPECT_EQ(rows(kCashFlowQuery), c.cashFlow) << what;
        EXPECT_EQ(rows(kCostQuery), wantCost) << what;
        // The net of all legs must be nothing at all, not merely small; the trial balance below
        // then checks that its two sides agree.
        EXPECT_EQ(ledgerNet(), "0") << what;
        const auto tb = trialBalance();
        EXPECT_EQ(tb.first, tb.second) << what;
        // Every split line is gone, also after an account-mode posting; the five boxes are empty, the
        // other choices stay.
        EXPECT_EQ(one("SELECT COUNT(*) FROM Tjektoedeel"), "0") << what;
        EXPECT_EQ(d->Table1.recordCount(), 0) << what;
        for (QLineEdit* e : {d->Edit8, d->Edit3, d->Edit6, d->Edit4, d->Edit5}) EXPECT_TRUE(e->text().isEmpty()) << what;
        EXPECT_EQ(d->KasboekCombo->currentText(), "900/001 - Bank");
        EXPECT_EQ(d->FirmaCombo->currentText(), QString(c.payee));
        EXPECT_EQ(d->PeriodeCombo->currentText(), "1");
        EXPECT_EQ(d->DatePicker->date(), QDate(2024, 3, 5));
        if (!c.splitMode) {
            EXPECT_EQ(d->KVList->currentText(), "110/001 - Rent");
            EXPECT_EQ(d->KosteCombo->keyText(), "C01");
        }
    }
    setProgramContext(before.caption, before.eng);
}

// Posting in split mode does not look the cash-flow and cost codes up first, so the records carry
// whatever the line holds. A VAT code without a rate still produces a leg with the code in it, so
// the line remains traceable in the VAT account.
TEST_F(ChequeWindowTest, SideRecordsAreWrittenForCodesNotInTheirTablesAndAnUnknownVatCodePostsZeroVat) {
    for (DocumentKind kind : kBoth) {
        wipeLedger();
        storeSplit({"400/003", "Odd", "1", "80", "7", "999/999", "NOPE"});
        openDocument(kind);
        d->RadioButton1->click();
        fillDocument("Walk-in");
        click(d->SpeedButton1);
        EXPECT_EQ(save(), QStringList()) << nameOf(kind);
        const bool cheque = kind == DocumentKind::Cheque;
        // num() keeps a stored 0 apart from NULL, which is the point here: the side that was
        // posted to reads 0.0000 and the other "~".
        EXPECT_EQ(rows("SELECT GBRek, " + num("Debiet") + ", " + num("Krediet") + ", ReconBTW FROM Transaksies WHERE GBRek = '800/000'"),
                  std::vector<std::string>({cheque ? "800/000|0.0000|~|7" : "800/000|~|0.0000|7"}));
        EXPECT_EQ(one("SELECT KvRek || ' ' || printf('%.2f', Bedrag) FROM KvDetail"), "999/999 80.00");
        EXPECT_EQ(one("SELECT KosteKode FROM CostDetail"), "NOPE");
        // A payee that is no account is accepted in split mode, where the text only serves as the
        // description of the cash book leg.
        EXPECT_EQ(one("SELECT Besonderhede FROM Transaksies WHERE GBRek = '900/001'"), "Walk-in");
    }
}

TEST_F(ChequeWindowTest, TextsLongerThanTheirColumnsAreCutWhereTheyAreWritten) {
    useOptionalColumns(true, true);
    // Every letter occurs once, so the last letter kept shows exactly where a text was cut.
    const std::string number = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 26 characters
    for (DocumentKind kind : kBoth) {
        wipeLedger();
        // Seventy characters go over the limit of the description on their own, before the account
        // numbers the posting puts in front. Both side codes are set so that all three tables
        // receive a row.
        storeSplit({"400/003", std::string(70, 'd'), "1", "10", "1", "110/001", "C01"});
        openDocument(kind);
        d->RadioButton1->click();
        fillDocument("Walk-in");
        d->Edit8->setText(QString::fromStdString(number));
        d->Edit3->setText(QString::fromStdString(number));
        click(d->SpeedButton1);
        EXPECT_EQ(save(), QStringList()) << nameOf(kind);
        // DISTINCT returning a single row shows that every leg of the document was cut in the same
        // way.
        EXPECT_EQ(rows("SELECT DISTINCT BetaalVerw || '|' || Faktuur FROM Transaksies"),
                  std::vector<std::string>({number.substr(0, 15) + "|" + number.substr(0, 15)}));
        EXPECT_EQ(one("SELECT MAX(LENGTH(Besonderhede)) FROM Transaksies"), "60");
        // The same 26 letters are kept to 15 in the ledger, to 20 here and whole in the cost
        // records below, so the cut depends on the table being written and not on the entry box.
        EXPECT_EQ(one("SELECT Verw || '|' || Faktuur FROM KvDetail"), number.substr(0, 20) + "|" + number.substr(0, 20));
        EXPECT_EQ(one("SELECT Verw || '|' || Faktuur FROM CostDetail"), number + "|" + number);
    }
}

TEST_F(ChequeWindowTest, ADocumentWithSubCentVatBalancesExactly) {
    // 3 x 10.01 and 1 x 10.03, both at 15 %: VAT 4.5045 and 1.5045, the document 46.069 and shown as 46.07.
    // The contra leg carries the exact sum of the legs, so the document balances to the last 0.0001.
    for (DocumentKind kind : kBoth) {
        wipeLedger();
        // This line is 30.03 plus 4.5045 and the next 10.03 plus 1.5045, which together make
        // 46.069.
        storeSplit({"400/003", "Sub-cent", "3", "10.01", "1", "", ""});
        storeSplit({"550/002", "Also", "1", "10.03", "3", "", ""});
        openDocument(kind);
        d->RadioButton1->click();
        fillDocument("Walk-in");
        click(d->SpeedButton1);
        EXPECT_EQ(d->Edit5->text(), "       46.07");
        EXPECT_EQ(save(), QStringList()) << nameOf(kind);
        EXPECT_EQ(ledgerNet(), "0") << nameOf(kind);
        const auto tb = trialBalance();
        EXPECT_EQ(tb.first, tb.second) << nameOf(kind);
        // The cash book leg is the credit of a payment and the debit of a receipt. It must hold
        // 46.0690: taking the 46.07 from the box would leave the ledger 0.001 out of balance.
        const std::string contra = kind == DocumentKind::Cheque ? "Krediet" : "Debiet";
        EXPECT_EQ(one("SELECT printf('%.4f', " + contra + ") FROM Transaksies WHERE GBRek = '900/001'"), "46.0690");
    }
}

TEST_F(ChequeWindowTest, TheTotalsCheckStopsOnceWithTheNewTotalsShownAndTheSecondSavePosts) {
    // Indexed by window, cheque first. The two texts differ, but the behaviour behind them is the
    // same.
    const char* texts[] = {"Information: Totals not calculated, try again", "Information: Calculator just launched"};
    for (DocumentKind kind : kBoth) {
        wipeLedger();
        storeSplit({"400/003", "Rent", "2", "50", "1", "", ""});
        openDocument(kind);
        d->RadioButton1->click();
        fillDocument("Walk-in");
        click(d->SpeedButton1);
        EXPECT_EQ(d->Edit5->text(), "      115.00");
        // A line changed after the totals were worked out.
        exec("UPDATE Tjektoedeel SET Hoev = 3");
        // Makes the open window see the changed line, while the total in the box is still the old
        // 115.00. That leaves the mismatch the save has to notice.
        d->Table1.refresh();
        EXPECT_EQ(save(), QStringList({texts[kind == DocumentKind::Cheque ? 0 : 1]})) << nameOf(kind);
        EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0");
        // The refused save itself put the new total there, 3 x 50 plus 15 %. This is why the
        // second save goes through without the totals button.
        EXPECT_EQ(d->Edit5->text(), "      172.50");
        EXPECT_EQ(save(), QStringList()) << nameOf(kind);
        // The cash book leg fills only one of the two columns, and which one depends on the
        // window. TOTAL gives 0 for a column of NULLs where SUM would give NULL, so the addition
        // works for both.
        EXPECT_EQ(one("SELECT printf('%.2f', TOTAL(Krediet) + TOTAL(Debiet)) FROM Transaksies WHERE GBRek = '900/001'"),
                  "172.50");
    }
}

TEST_F(ChequeWindowTest, EachRefusalHasItsWindowsTextAndBoxWritesNothingAndLeavesTheLinesAndEntries) {
    // Each case starts from a document that would post and spoils what it names.
    enum Spoil { Nothing, Number, Invoice, Period, Payer, NoLines, CashBook, LineAccount, LineDescription,
                 // The values from LineAccount to LineNotInChart spoil the second stored line; the
                 // others spoil a box of the document, the amount, or leave the lines out
                 // altogether.
                 LineQuantity, LinePrice, LineVat, LineNotInChart, PayeeNotAccount, AmountEmpty, AmountText };
    // `currentLine` is the grid row, counted from 0, that must be current after the refusal, or -1
    // if that is not checked. The spoilt line is row 1 in the cheque window, which keeps stored
    // order. In the deposit window, sorted by account, an empty account or 123/456 comes before
    // 550/002 and is row 0. `shown` is null when the document should post.
    struct Case { DocumentKind kind; bool splitMode; std::vector<Spoil> spoil; const char* shown; int currentLine; };
    const Case cases[] = {
        {DocumentKind::Cheque, true, {Number}, "Warning: Cheque number not entered", -1},
        {DocumentKind::Cheque, true, {Invoice}, "Warning: Invoice number not entered", -1},
        {DocumentKind::Cheque, true, {Period}, "Warning: Period number not entered", -1},
        {DocumentKind::Cheque, true, {NoLines}, "Warning: Second leg of transaction should be entered first", -1},
        {DocumentKind::Cheque, true, {LineAccount}, "Warning: General Ledger Account should be enetered", 1},
        {DocumentKind::Cheque, true, {LineDescription}, "Warning: Description should be entered", 1},
        {DocumentKind::Cheque, true, {LineQuantity}, "Warning: Amounts should be entered", 1},
        {DocumentKind::Cheque, true, {LinePrice}, "Warning: Unit price should be entered", 1},
        {DocumentKind::Cheque, true, {LineVat}, "Warning: VAT code should be entered", 1},
        {DocumentKind::Cheque, true, {CashBook}, "Warning: Select a cash book first", -1},
        {DocumentKind::Cheque, true, {LineNotInChart}, "Warning: Account 123/456 is not in the chart of accounts", 1},
        // which check wins when two fail: the cheque asks for the number before the invoice and the period
        {DocumentKind::Cheque, true, {Period, Invoice}, "Warning: Invoice number not entered", -1},
        {DocumentKind::Cheque, true, {Period, Number}, "Warning: Cheque number not entered", -1},
        {DocumentKind::Cheque, true, {NoLines, Period}, "Warning: Period number not entered", -1},
        {DocumentKind::Cheque, false, {Number}, "Information: Cheque number should be entered", -1},
        {DocumentKind::Cheque, false, {Period}, "Warning: Period should be entered", -1},
        {DocumentKind::Cheque, false, {AmountEmpty}, "Warning: Cheque amount should be entered", -1},
        {DocumentKind::Cheque, false, {CashBook}, "Warning: Select a cash book first", -1},
        {DocumentKind::Cheque, false, {PayeeNotAccount}, "Warning: Account Cash sa is not in the chart of accounts", -1},
        {DocumentKind::Cheque, false, {AmountText}, "Warning: The amount is not a number", -1},
        {DocumentKind::Cheque, false, {Period, AmountEmpty}, "Warning: Period should be entered", -1},
        {DocumentKind::Deposit, true, {Number}, "Information: Receipt number must first be filled in", -1},
        {DocumentKind::Deposit, true, {Invoice}, "Information: Invoice number must first be filled in", -1},
        {DocumentKind::Deposit, true, {Period}, "Information: Period number is invalid", -1},
        {DocumentKind::Deposit, true, {Payer}, "Information: Company number must be filled in first?", -1},
        {DocumentKind::Deposit, true, {NoLines}, "Information: Second leg of transaction must first be completed", -1},
        {DocumentKind::Deposit, true, {LineAccount}, "Information: Ledger account must first be entered in table", 0},
        {DocumentKind::Deposit, true, {LineDescription}, "Information: Descriptions must first be filled in table", 1},
        {DocumentKind::Deposit, true, {LineQuantity}, "Information: Quantities must first be entered in table", 1},
        {DocumentKind::Deposit, true, {LinePrice}, "Information: EPrice must first be entered in table", 1},
        {DocumentKind::Deposit, true, {LineVat}, "Information: VAT codes must first be entered in the table", 1},
        {DocumentKind::Deposit, true, {CashBook}, "Information: Select a cash book first", -1},
        {DocumentKind::Deposit, true, {LineNotInChart}, "Information: Account 123/456 is not in the chart of accounts", 0},
        // the deposit asks for the period first, then the number, the payer and the invoice
        {DocumentKind::Deposit, true, {Number, Period}, "Information: Period number is invalid", -1},
        {DocumentKind::Deposit, true, {Invoice, Payer}, "Information: Company number must be filled in first?", -1},
        {DocumentKind::Deposit, true, {Payer, Number}, "Information: Receipt number must first be filled in", -1},
        {DocumentKind::Deposit, false, {Number}, "Information: Check number must first be entered", -1},
        {DocumentKind::Deposit, false, {Period}, "Information: Period number is invalid", -1},
        {DocumentKind::Deposit, false, {Payer}, "Information: Company name must be filled in first?", -1},
        {DocumentKind::Deposit, false, {AmountEmpty}, "Information: Check amount must be filled in first?", -1},
        {DocumentKind::Deposit, false, {PayeeNotAccount}, "Information: Account Cash sa is not in the chart of accounts", -1},
        {DocumentKind::Deposit, false, {AmountText}, "Information: The amount is not a number", -1},
        {DocumentKind::Deposit, false, {Payer, AmountEmpty}, "Information: Company name must be filled in first?", -1},
        {DocumentKind::Deposit, false, {Nothing}, nullptr, -1},
        {DocumentKind::Cheque, true, {Nothing}, nullptr, -1},
    };
    for (const Case& c : cases) {
        // A case may spoil several things at once; those cases fix which message comes first,
        // since only one box may appear.
        auto spoils = [&](Spoil s) { return std::find(c.spoil.begin(), c.spoil.end(), s) != c.spoil.end(); };
        const std::string what = std::string(nameOf(c.kind)) + (c.splitMode ? " split: " : " account: ") +
                                 (c.shown ? c.shown : "posts");
        wipeLedger();
        if (!spoils(NoLines)) {
            // This line is always complete, so a check that looked only at the first line would
            // let the spoilt second one through.
            storeSplit({"550/002", "First", "1", "10", "1", "", ""});
            Split second{"600/001", "Second", "1", "20", "0", "", ""};
            if (spoils(LineAccount)) second.account = "";
            if (spoils(LineNotInChart)) second.account = "123/456";
            if (spoils(LineDescription)) second.description = "";
            if (spoils(LineQuantity)) second.quantity = "";
            if (spoils(LinePrice)) second.price = "";
            if (spoils(LineVat)) second.vatCode = "";
            storeSplit(second);
        }
        openDocument(c.kind);
        (c.splitMode ? d->RadioButton1 : d->RadioButton2)->click();
        // The account is taken from the first seven characters of the payee, so "Cash sale" is
        // looked up and reported as "Cash sa".
        fillDocument(spoils(PayeeNotAccount) ? "Cash sale" : "600/003 - Customer C");
        if (spoils(Number)) d->Edit8->clear();
        if (spoils(Invoice)) d->Edit3->clear();
        if (spoils(Period)) d->PeriodeCombo->clearChoice();
        if (spoils(Payer)) d->FirmaCombo->setEditText("");
        if (spoils(CashBook)) d->KasboekCombo->setCurrentIndex(-1);
        // In split mode the totals are brought up to date so that an outdated total cannot be the
        // reason for a refusal. In account mode the amount is typed: empty, "12abc" or a good 75.
        if (c.splitMode) click(d->SpeedButton1);
        else d->Edit5->setText(spoils(AmountEmpty) ? "" : spoils(AmountText) ? "12abc" : "75");
        // Read just before saving, so the comparison after the refusal holds whatever the case put
        // in the box, even nothing.
        const QString amountShown = d->Edit5->text();
        const QStringList shown = save();
        if (!c.shown) {
            EXPECT_EQ(shown, QStringList()) << what;
            EXPECT_NE(one("SELECT COUNT(*) FROM Transaksies"), "0") << what;
            continue;
        }
        EXPECT_EQ(shown, QStringList({c.shown})) << what;
        EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0") << what;
        // The two counts are texts and are joined, not added, so "00" means that both tables are
        // empty.
        EXPECT_EQ(one("SELECT COUNT(*) FROM KvDetail") + one("SELECT COUNT(*) FROM CostDetail"), "00") << what;
        EXPECT_EQ(one("SELECT COUNT(*) FROM Tjektoedeel"), spoils(NoLines) ? "0" : "2") << what;
        EXPECT_EQ(d->Edit8->text(), spoils(Number) ? "" : "CHQ100") << what;
        EXPECT_EQ(d->Edit5->text(), amountShown) << what;
        if (c.currentLine >= 0) {
            // The table counts records from 1 and the grid counts rows from 0. Both are checked,
            // so that the highlighted row and the record being edited are the same line.
            EXPECT_EQ(d->Table1.recNo(), c.currentLine + 1) << what;
            EXPECT_EQ(d->Grid->currentIndex().row(), c.currentLine) << what;
        }
    }
}

// After No the document must be as it was: nothing in the ledger, both lines still stored and the
// entries still in their boxes, so the user can correct it and save again.
TEST_F(ChequeWindowTest, OnlyYesPosts) {
    for (DocumentKind kind : kBoth) {
        wipeLedger();
        storeTwoLines();
        openDocument(kind);
        d->RadioButton1->click();
        fillDocument("Walk-in");
        click(d->SpeedButton1);
        EXPECT_EQ(save(false), QStringList());
        EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0");
        EXPECT_EQ(one("SELECT COUNT(*) FROM Tjektoedeel"), "2");
        EXPECT_EQ(d->Edit8->text(), "CHQ100");
    }
}

TEST_F(ChequeWindowTest, ADatabaseFailurePartWayLeavesNothingPostedAndTheLinesAndEntriesAsTheyWere) {
    // The cost record is written after every leg and the cash-flow record.
    exec("CREATE TRIGGER forced BEFORE INSERT ON CostDetail BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
    for (DocumentKind kind : kBoth) {
        // Both modes have to reach the cost record for the trigger to fire. In split mode the code
        // C01 on the first stored line sees to that, in account mode the code chosen below.
        for (bool splitMode : {true, false}) {
            wipeLedger();
            storeTwoLines();
            openDocument(kind);
            (splitMode ? d->RadioButton1 : d->RadioButton2)->click();
            fillDocument("600/003 - Customer C");
            if (splitMode) {
                click(d->SpeedButton1);
            } else {
                d->Edit5->setText("75");
                d->KVList->setCurrentIndex(0);
                d->KosteCombo->selectKey("C01");
            }
            const QString amount = d->Edit5->text();
            const QStringList shown = save();
            // An ASSERT and not an EXPECT, because the next line reads the first element and would
            // go past the end of an empty list.
            ASSERT_EQ(shown.size(), 1) << nameOf(kind);
            EXPECT_TRUE(shown[0].startsWith("Error: ") && shown[0].contains("forced failure")) << shown[0].toStdString();
            // The legs had already been inserted when the failure came, so a count of 0 shows that
            // the whole posting was undone and not just the statement that failed.
            for (const char* t : {"Transaksies", "KvDetail", "CostDetail"})
                EXPECT_EQ(one(std::string("SELECT COUNT(*) FROM ") + t), "0") << nameOf(kind) << " " << t;
            EXPECT_EQ(one("SELECT COUNT(*) FROM Tjektoedeel"), "2");
            // The window's own view of the lines is checked next to the database, since a form
            // cleared too early would look posted to the user although nothing was stored.
            EXPECT_EQ(d->Table1.recordCount(), 2);
            EXPECT_EQ(d->Edit8->text(), "CHQ100");
            EXPECT_EQ(d->Edit5->text(), amount);
        }
    }
}

TEST_F(ChequeWindowTest, SplitLinesTypedInOneWindowShowInTheOtherAndPostingEitherDeletesThem) {
    openDocument(DocumentKind::Cheque);
    d->RadioButton1->click();
    // Typed through the grid and its navigator and not stored by SQL, so this also covers how the
    // window itself saves a line to the shared table.
    typeLine(d->Grid, d->DBNavigator1,
             {{"GBRek", "550/002"}, {"Beskrywing", "Typed"}, {"Hoev", "1"}, {"EPrys", "10"}, {"BTWKode", "1"}});
    typeLine(d->Grid, d->DBNavigator1,
             {{"GBRek", "400/003"}, {"Beskrywing", "Second"}, {"Hoev", "2"}, {"EPrys", "5"}, {"BTWKode", "0"}});
    EXPECT_EQ(column(d->Grid, "GBRek"), QStringList({"550/002", "400/003"}));
    EXPECT_EQ(column(d->Grid, "Rekening"), QStringList({"Vehicles", "Bank charges"}));
    closeDocument();
    openDocument(DocumentKind::Deposit);
    EXPECT_EQ(column(d->Grid, "GBRek"), QStringList({"400/003", "550/002"}));
    // The deposit window reads the lines again each time it is shown.
    d->hide();
    // Stored while the window is hidden but still alive. Its account sorts before the others, so
    // the new line has to appear first and not at the end.
    storeSplit({"100/000", "Third", "1", "1", "0", "", ""});
    d->show();
    QApplication::processEvents();
    EXPECT_EQ(column(d->Grid, "GBRek"), QStringList({"100/000", "400/003", "550/002"}));
    d->RadioButton2->click();
    fillDocument("600/003 - Customer C");
    d->Edit5->setText("75");
    // This is an account-mode posting that has nothing to do with the three lines, yet it deletes
    // them all; the two legs counted below are the cash book and the customer.
    EXPECT_EQ(save(), QStringList());
    EXPECT_EQ(one("SELECT COUNT(*) FROM Tjektoedeel"), "0");
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "2");
}

TEST_F(ChequeWindowTest, F5InTheAccountColumnTakesTheAccountAndItsCashFlowCode) {
    useOptionalColumns(true, true);
    storeSplit({"550/002", "Line", "1", "10", "1", "", ""});
    for (DocumentKind kind : kBoth) {
        // Puts the first account back and clears the cash-flow code, so the deposit pass cannot
        // succeed on what the cheque pass stored.
        exec("UPDATE Tjektoedeel SET GBRek = '550/002', KVRek = NULL");
        openDocument(kind);
        d->RadioButton1->click();
        {
            ModalDriver driver;
            driver.expectWindow({"GBZoemForm", [](QWidget*) {
                                     auto found = GBZoemForm->ListBox1->findItems("400/003", Qt::MatchStartsWith);
                                     ASSERT_EQ(found.size(), 1);
                                     GBZoemForm->ListBox1->setCurrentItem(found[0]);
                                     // Selecting an item in code does not send Qt's itemClicked
                                     // signal, so it is sent by hand to give the lookup the click
                                     // a user would make.
                                     emit GBZoemForm->ListBox1->itemClicked(found[0]);
                                     click(GBZoemForm->OKButton);
                                 }});
            d->Grid->setCurrentIndex(cell(d->Grid, 0, "GBRek"));
            pressKey(d->Grid, Qt::Key_F5);
            EXPECT_EQ(driver.pending(), 0);
        }
        // The line must be stored already when the lookup closes; a table still in edit mode would
        // hold the new account only in the window.
        EXPECT_EQ(d->Table1.state(), DatasetState::Browse);
        // In SQL, joining with NULL gives NULL, so this fails as well if the account was taken
        // over without its cash-flow code.
        EXPECT_EQ(one("SELECT GBRek || ' ' || KVRek FROM Tjektoedeel"), "400/003 110/001") << nameOf(kind);
        // A lookup not accepted changes nothing; the cash-flow and cost columns have their own lookups.
        {
            ModalDriver driver;
            // The two expected windows are queued in the order in which the keys below open them:
            // first the account lookup, then the cash-flow lookup.
            driver.expectWindow({"GBZoemForm", [](QWidget*) { click(GBZoemForm->CancelButton); }});
            driver.expectWindow({"KVZoemForm", [](QWidget*) { click(KVZoemForm->CancelButton); }});
            d->Grid->setCurrentIndex(cell(d->Grid, 0, "GBRek"));
            pressKey(d->Grid, Qt::Key_F5);
            d->Grid->setCurrentIndex(cell(d->Grid, 0, "KVRek"));
            pressKey(d->Grid, Qt::Key_F5);
            EXPECT_EQ(driver.pending(), 0);
        }
        EXPECT_EQ(one("SELECT GBRek || ' ' || KVRek FROM Tjektoedeel"), "400/003 110/001");
        // Without a cash-flow settings window set up, F6 in the cash-flow column opens nothing.
        ModalDriver driver;
        d->Grid->setCurrentIndex(cell(d->Grid, 0, "KVRek"));
        pressKey(d->Grid, Qt::Key_F6);
        EXPECT_TRUE(driver.seen().isEmpty());
    }
}

TEST_F(ChequeWindowTest, TheF6KeysOpenTheSetupWindowsAndTheirTablesAreReadAgain) {
    useOptionalColumns(true, true);
    storeSplit({"400/003", "Line", "2", "50", "1", "", ""});
    for (DocumentKind kind : kBoth) {
        // The end of each pass changes this rate and the account name, so both are put back before
        // the second window is opened.
        exec("UPDATE BTWTipes SET Persentasie = 15 WHERE BTWKode = 1");
        exec("UPDATE Kodelys SET Rekening = 'Bank charges' WHERE GBRek = '400/003'");
        openDocument(kind);
        d->RadioButton1->click();
        struct Case { const char* field; const char* window; };
        const Case cases[] = {{"GBRek", "KodelysForm"}, {"BTWKode", "BTWForm"}, {"KosteKode", "CostOpstelForm"}};
        for (const Case& c : cases) {
            ModalDriver driver;
            driver.expectWindow({c.window, [](QWidget* win) { win->close(); }});
            d->Grid->setCurrentIndex(cell(d->Grid, 0, c.field));
            pressKey(d->Grid, Qt::Key_F6);
            EXPECT_EQ(driver.pending(), 0) << nameOf(kind) << " " << c.field;
        }
        // The setup window must clear its global when it closes, or later code could follow a
        // pointer to a window that is gone.
        EXPECT_EQ(CostOpstelForm, nullptr);
        // A rate or an account name changed in the setup windows shows in the calculated fields at once.
        ModalDriver driver;
        // The change is made by SQL while the setup window is open, in place of a user's edit. The
        // document window therefore has to read its lookup tables again when the setup window
        // closes, without being opened anew.
        driver.expectWindow({"BTWForm", [this](QWidget* win) {
                                 exec("UPDATE BTWTipes SET Persentasie = 10 WHERE BTWKode = 1");
                                 win->close();
                             }});
        driver.expectWindow({"KodelysForm", [this](QWidget* win) {
                                 exec("UPDATE Kodelys SET Rekening = 'Renamed' WHERE GBRek = '400/003'");
                                 win->close();
                             }});
        d->Grid->setCurrentIndex(cell(d->Grid, 0, "BTWKode"));
        pressKey(d->Grid, Qt::Key_F6);
        d->Grid->setCurrentIndex(cell(d->Grid, 0, "GBRek"));
        pressKey(d->Grid, Qt::Key_F6);
        EXPECT_EQ(driver.pending(), 0);
        // 2 x 50 at the new 10 % is 10.00; the old rate would still show 15.00.
        EXPECT_EQ(column(d->Grid, "BTWBedrag"), QStringList({"10.00"})) << nameOf(kind);
        EXPECT_EQ(column(d->Grid, "Rekening"), QStringList({"Renamed"})) << nameOf(kind);
    }
}

TEST_F(ChequeWindowTest, F6InTheCashFlowColumnOpensTheCashFlowSettingsAndTheCashFlowBoxOffersTheNewCode) {
    useOptionalColumns(true, true);
    storeSplit({"400/003", "Line", "2", "50", "1", "", ""});
    int opened = 0;
    // Stands in for the real settings window: it counts the calls and adds a code, as a user
    // might. It refers to the local `opened`, so it must not stay set after this test ends.
    openCashFlowSettings = [&] {
        ++opened;
        exec("INSERT INTO KVRek (KVRek, Rekening) VALUES ('120/002', 'Salaries')");
    };
    // Clears the hook when the scope ends, also when an ASSERT leaves the test early. It is
    // declared after `opened` and so destroyed before it, which means the hook never refers to a
    // counter that no longer exists.
    struct Unset {
        ~Unset() { openCashFlowSettings = nullptr; }
    } unset;
    auto items = [](QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    };
    for (DocumentKind kind : kBoth) {
        SCOPED_TRACE(nameOf(kind));
        // The cheque pass left this code in the table. Without the delete the deposit's box would
        // list it from the start and the check for a new code would prove nothing.
        exec("DELETE FROM KVRek WHERE KVRek = '120/002'");
        opened = 0;
        openDocument(kind);
        d->RadioButton1->click();
        ASSERT_EQ(items(d->KVList), QStringList({"110/001 - Rent"}));
        // A choice is made beforehand because filling the box again could lose it; the check after
        // F6 expects the same code to be selected still.
        d->KVList->setCurrentIndex(0);
        ModalDriver driver;
        // The description column comes first as the counter-check: F6 there must not call the
        // hook, which leaves `opened` at 0 before the real key press.
        d->Grid->setCurrentIndex(cell(d->Grid, 0, "Beskrywing"));
        pressKey(d->Grid, Qt::Key_F6);
        EXPECT_EQ(opened, 0) << "only the cash-flow column reaches that window";
        d->Grid->setCurrentIndex(cell(d->Grid, 0, "KVRek"));
        pressKey(d->Grid, Qt::Key_F6);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(items(d->KVList), QStringList({"110/001 - Rent", "120/002 - Salaries"}));
        EXPECT_EQ(d->KVList->currentText(), "110/001 - Rent") << "the code chosen stays chosen";
        // The hook is a plain call here, so no modal window may have appeared in either of the two
        // key presses.
        EXPECT_TRUE(driver.seen().isEmpty());
    }
}

// Pictures of both windows in both modes, for a person to look at; kept only when VT_SCREENSHOT_DIR names a
// folder.
TEST_F(ChequeWindowTest, CaptureWindowPictures) {
    const char* folder = std::getenv("VT_SCREENSHOT_DIR");
    // An empty value counts as unset. GTEST_SKIP returns at once, so no folder is made and no
    // window opened in an ordinary run.
    if (!folder || !*folder) GTEST_SKIP() << "set VT_SCREENSHOT_DIR to keep the pictures";
    const std::filesystem::path out(folder);
    std::filesystem::create_directories(out);
    useOptionalColumns(true, true);
    // The lines differ in quantity, VAT code and side codes, so that the pictures show filled and
    // empty cells in each optional column. Nothing is posted below, so the same three lines serve
    // all four pictures.
    storeSplit({"550/002", "Delivery bakkie", "1", "18500", "1", "", "C01"});
    storeSplit({"400/003", "Bank charges March", "2", "45.50", "1", "110/001", ""});
    storeSplit({"400/008", "Rent for March", "1", "2500", "0", "110/001", ""});
    for (DocumentKind kind : kBoth) {
        for (bool splitMode : {true, false}) {
            openDocument(kind);
            (splitMode ? d->RadioButton1 : d->RadioButton2)->click();
            fillDocument(kind == DocumentKind::Cheque ? "700/003 - Supplier C" : "600/002 - Customer B");
            if (splitMode) {
                click(d->SpeedButton1);
            } else {
                d->Edit5->setText("2875.00");
                d->KVList->setCurrentIndex(0);
                d->KosteCombo->selectKey("C01");
            }
            d->resize(1180, 720);
            // The new size takes effect through layout events; without this the picture could show
            // the controls where they stood before the resize.
            QApplication::processEvents();
            // Gives four files, such as "cheque-split.png" and "deposit-account.png". A later run
            // into the same folder uses the same names and replaces them.
            const std::string name = std::string(nameOf(kind)) + (splitMode ? "-split" : "-account") + ".png";
            EXPECT_TRUE(d->grab().save(QString::fromStdString((out / name).string())));
        }
    }
}
