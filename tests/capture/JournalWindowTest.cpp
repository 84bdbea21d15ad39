// The journal window driven through its named components: its rows, the copy aid, the lookups, the
// posting with its checks and the print.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>

#include "BTWZoemUnit.h"
#include "BondelF.h"
#include "CaptureGrid.h"
#include "CaptureWindowFixture.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "GBZoemUnit.h"
#include "ModalDriver.h"
#include "PerZoemUnit.h"
#include "PreviewWindow.h"

using namespace vt;
using namespace vt::test;

namespace {

// Drives the journal window through its grid, buttons and dialogs, and compares what it shows with
// what the database holds. Rows wait in Joernale, put there by storeRow() or typed into the grid;
// posting checks them, writes one leg for each to Transaksies and empties the journal, or changes
// neither table when a check or the database refuses. The window is opened after the rows are
// stored, and the expected dialogs are queued before the click that raises them. Other tests cover
// the copy aid, the F5 lookups, the print and the order in which rows are read.
const char* kConfirm = "Post to General Ledger ?";
// One text serves several faults: an account not in the chart, a missing or unknown period, and a
// VAT row whose code is missing, unknown or no number.
const char* kInvalid = "There is an incomplete/invalid transaction";
const char* kUnbalanced = "Totals of debit and credit sides must be the same";
// Reached by a code such as "1.", which reads as the number 1 and so finds its row in the table,
// but is not written as a whole number.
const char* kVatCode = "VAT code not found";

}  // namespace

// Two readings of the same text are compared. The key, used to find the code in the table, accepts
// any text whose number is whole, so " 2" gives 2 and "1." gives 1. The code, stored on the leg,
// accepts just an optional sign and digits, so both of those give nothing. "1.5" fails as a key
// too, because its value is not whole.
TEST(JournalVatCodes, TheCheckReadsTheCodeAsANumberAndTheLegAsAWholeNumber) {
    struct Case { const char* text; std::optional<int64_t> key; std::optional<int64_t> code; };
    const Case cases[] = {
        {"1", 1, 1},    {"01", 1, 1},    {"+3", 3, 3},      {"-2", -2, -2},           {" 2", 2, std::nullopt},
        {"1.", 1, std::nullopt},         {"1.5", std::nullopt, std::nullopt},         {"x", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt}, {"1x", std::nullopt, std::nullopt},         {"++", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(capture::journalVatKey(std::string(c.text)), c.key) << "'" << c.text << "'";
        EXPECT_EQ(capture::journalVatCode(std::string(c.text)), c.code) << "'" << c.text << "'";
    }
    // A NULL field behaves like an empty text: no key and no code.
    EXPECT_EQ(capture::journalVatKey(std::nullopt), std::nullopt);
    EXPECT_EQ(capture::journalVatCode(std::nullopt), std::nullopt);
}

TEST_F(JournalWindowTest, OpensMaximisedWithItsColumnsAndTexts) {
    openJournal();
    EXPECT_EQ(j->windowTitle(), "Journals");
    EXPECT_TRUE(j->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(headers(j->Grid), QStringList({"GLAcc", "Period", "Date", "PayRef", "Invoice", "VAT", "Amount", "Debit",
                                             "Credit", "Description"}));
    // The fields stand in the same order as the headings above, which ties each heading to its
    // column: VAT shows ReconBTW and Amount shows Hoev.
    QStringList fields;
    for (const GridColumn& c : j->Grid->columns()) fields << c.fieldName;
    EXPECT_EQ(fields, QStringList({"GBRek", "Periode", "Datum", "BetaalVerw", "Faktuur", "ReconBTW", "Hoev", "Debiet",
                                   "Krediet", "Besonderhede"}));
    EXPECT_EQ(j->SpeedButton1->text(), "Post to General Ledger");
    EXPECT_EQ(j->SpeedButton2->text(), "Print bundle");
    EXPECT_EQ(j->CheckBox1->text(), "Copy Fields on New Record");
    EXPECT_FALSE(j->CheckBox1->isChecked());
    EXPECT_EQ(j->Button1->text(), "EXIT");
    // The button keeps its right edge 80 pixels from the panel's right edge at each width; at 900
    // it ends at 820. Events are processed first so that the resize has taken effect.
    for (int width : {900, 640, 1400}) {
        j->Panel2->resize(width, j->Panel2->height());
        QApplication::processEvents();
        EXPECT_EQ(j->Panel2->width() - (j->Button1->x() + j->Button1->width()), 80) << width;
    }
    click(j->Button1);
    EXPECT_FALSE(j->isVisible());
}

TEST_F(JournalWindowTest, AVatJournalPostsEachRowAsItsLegFieldByField) {
    // The fields of a row are account, debit, credit, VAT code, amount, description, period, date,
    // payment reference and invoice. Both sides of the seven rows add up to 107.50, so the totals
    // check passes.
    storeRow({"600/001", "100", "", "", "", "Sale to A", "1", "2024-03-05", "R7", "INV7"});
    storeRow({"100/001", "", "86.96", "", "", "Sales", "1", "2024-03-05", "R7", "INV7"});
    storeRow({"800/000", "", "13.04", "1", "100", "VAT on sale", "1", "2024-03-05", "R7", "INV7"});
    // The code "02" must reach the leg as 2. The amount left empty becomes 0.0000 on this VAT row,
    // whereas rows on other accounts get NULL.
    storeRow({"800/000", "2.5", "", "02", "", "VAT claimed", "2", "2024-04-01", "", ""});
    storeRow({"200/001", "", "2.5", "", "", "Purchase", "2", "2024-04-01", "", ""});
    // 801/000 is not treated as a VAT account: its code 1 and amount 5 do not reach the leg.
    storeRow({"801/000", "5", "", "1", "5", "Provision", "3", "2024-05-01", "R9", "F9"});
    // The code and amount are dropped here as well, and the empty date is posted as 1899-12-30
    // instead of NULL.
    storeRow({"400/003", "", "5", "3", "9", "Not a VAT row", "3", "", "R9", "F9"});
    openJournal();
    // The grid sorts by account; the two rows on 800/000 share one and are told apart by their
    // descriptions further down.
    ASSERT_EQ(column(j->Grid, "GBRek"),
              QStringList({"100/001", "200/001", "400/003", "600/001", "800/000", "800/000", "801/000"}));
    ModalDriver driver;
    driver.expect({kConfirm, mrYes});
    click(j->SpeedButton1);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(driver.seen(), QStringList({kConfirm}));
    EXPECT_EQ(rows(kLegsQuery), std::vector<std::string>({
                                    "100/001|1|2024-03-05|R7|INV7|Sales|~|0.0000|86.9600|~",
                                    "200/001|2|2024-04-01|~|~|Purchase|~|0.0000|2.5000|~",
                                    "400/003|3|1899-12-30|R9|F9|Not a VAT row|~|0.0000|5.0000|~",
                                    "600/001|1|2024-03-05|R7|INV7|Sale to A|~|100.0000|0.0000|~",
                                    "800/000|1|2024-03-05|R7|INV7|VAT on sale|100.0000|0.0000|13.0400|1",
                                    "800/000|2|2024-04-01|~|~|VAT claimed|0.0000|2.5000|0.0000|2",
                                    "801/000|3|2024-05-01|R9|F9|Provision|~|5.0000|0.0000|~",
                                }));
    // Both sides hold a number: 0, not NULL, on the side without an amount.
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies WHERE Debiet IS NULL OR Krediet IS NULL"), "0");
    // one() returns text, so the two counts are joined and not added: "0" and "0" make "00".
    EXPECT_EQ(one("SELECT COUNT(*) FROM KvDetail") + one("SELECT COUNT(*) FROM CostDetail"), "00");
    // Posted rows leave the journal, which keeps a second click from posting them again.
    EXPECT_TRUE(storedRows().empty());
    EXPECT_EQ(j->Grid->model()->rowCount(), 0);
    EXPECT_EQ(ledgerNet(), "0");
    const auto [debit, credit] = trialBalance();
    EXPECT_EQ(debit, credit);
    EXPECT_TRUE(j->isVisible());
}

TEST_F(JournalWindowTest, SidesEqualToTheLastTenThousandthPostWithTheirFourDecimals) {
    // 50.0025 + 50.0025 = 100.0050 exactly. Totals compared or legs stored in whole cents would
    // lose the last two decimals.
    storeRow({"400/003", "100.0050", "", "", "", "Fees"});
    storeRow({"900/001", "", "50.0025", "", "", "Bank"});
    storeRow({"900/002", "", "50.0025", "", "", "Petty cash"});
    openJournal();
    ModalDriver driver;
    driver.expect({kConfirm, mrYes});
    click(j->SpeedButton1);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(rows("SELECT GBRek, " + num("Debiet") + ", " + num("Krediet") + " FROM Transaksies ORDER BY Nr"),
              std::vector<std::string>({"400/003|100.0050|0.0000", "900/001|0.0000|50.0025", "900/002|0.0000|50.0025"}));
    EXPECT_EQ(ledgerNet(), "0");
}

// The cases fix the order of the checks: first each row's account, period and VAT code, then the
// totals, and last whether a VAT code is a whole number. Cases with two faults show which one is
// reported. A fault in a row leaves the cursor on that row, while unequal totals belong to no
// single row and leave the cursor where it was.
TEST_F(JournalWindowTest, EachCheckRefusesWithItsTextWritesNothingAndLeavesTheFailingRowCurrent) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        const char* message;
        const char* current;  // the description of the row left current; nullptr where no row fails
    };
    const Case cases[] = {
        {"an account not in the chart",
         {{"100/000", "", "10", "", "", "A"}, {"455/000", "10", "", "", "", "B"}}, kInvalid, "B"},
        {"a row without a period",
         {{"100/000", "", "10", "", "", "A"}, {"400/003", "10", "", "", "", "B", ""}}, kInvalid, "B"},
        {"a period not in the table",
         {{"100/000", "", "10", "", "", "A"}, {"400/003", "10", "", "", "", "B", "13"}}, kInvalid, "B"},
        {"a VAT row without a code",
         {{"100/000", "", "10", "", "", "A"}, {"800/000", "10", "", "", "", "B"}}, kInvalid, "B"},
        {"a VAT row with a code not in the table",
         {{"100/000", "", "10", "", "", "A"}, {"800/000", "10", "", "9", "", "B"}}, kInvalid, "B"},
        {"a VAT row with a code that is no number",
         {{"100/000", "", "10", "", "", "A"}, {"800/000", "10", "", "x", "", "B"}}, kInvalid, "B"},
        {"sides unequal by a cent",
         {{"100/000", "", "100", "", "", "A"}, {"400/003", "100.01", "", "", "", "B"}}, kUnbalanced, nullptr},
        {"sides unequal below a cent",
         {{"100/000", "", "100", "", "", "A"}, {"400/003", "100.004", "", "", "", "B"}}, kUnbalanced, nullptr},
        {"sides unequal in the fourth decimal",
         {{"100/000", "", "100.0001", "", "", "A"}, {"400/003", "100", "", "", "", "B"}}, kUnbalanced, nullptr},
        {"a VAT row whose code is no whole number",
         {{"100/000", "", "10", "", "", "A"}, {"800/000", "10", "", "1.", "", "B"}}, kVatCode, "B"},
        {"an invalid row wins over unequal sides",
         {{"100/000", "", "10", "", "", "A"}, {"455/000", "11", "", "", "", "B"}}, kInvalid, "B"},
        {"an invalid row further down wins over an earlier VAT code",
         {{"800/000", "", "10", "1.", "", "A"}, {"900/001", "10", "", "", "", "B", "13"}}, kInvalid, "B"},
        {"unequal sides win over a VAT code",
         {{"100/000", "", "10", "", "", "A"}, {"800/000", "11", "", "1.", "", "B"}}, kUnbalanced, nullptr},
        {"the first of two invalid rows in the grid's order",
         {{"900/001", "", "10", "", "", "A", "13"}, {"455/000", "10", "", "", "", "B"}}, kInvalid, "B"},
    };
    for (const Case& c : cases) {
        // The cases share one database, so the rows of the previous case go first.
        exec("DELETE FROM Joernale");
        for (const Row& r : c.rows) storeRow(r);
        openJournal();
        // Starting on the last row makes a wrong move visible. With unequal totals the cursor must
        // still be there, and in the final case it must go back to 455/000, which sorts before
        // 900/001.
        j->JTable.last();
        const int before = j->JTable.recNo();
        ModalDriver driver;
        // The question comes before the checks, so a refused journal shows two dialogs.
        driver.expect({kConfirm, mrYes});
        driver.expect({c.message, mrOk});
        click(j->SpeedButton1);
        EXPECT_EQ(driver.pending(), 0) << c.name;
        EXPECT_EQ(driver.seen().size(), 2) << c.name;
        if (c.current) {
            EXPECT_EQ(j->JTable.field("Besonderhede").asString(), c.current) << c.name;
            // Record numbers count from 1 and grid rows from 0.
            EXPECT_EQ(j->Grid->currentIndex().row(), j->JTable.recNo() - 1) << c.name;
        } else {
            EXPECT_EQ(j->JTable.recNo(), before) << c.name;
        }
        EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0") << c.name;
        EXPECT_EQ(storedRows().size(), c.rows.size()) << c.name;
    }
}

TEST_F(JournalWindowTest, OnlyYesPosts) {
    // The rows are valid and balanced, so the answer No is the one thing that stops the posting.
    storeRow({"100/000", "", "10", "", "", "A"});
    storeRow({"400/003", "10", "", "", "", "B"});
    openJournal();
    ModalDriver driver;
    driver.expect({kConfirm, mrNo});
    click(j->SpeedButton1);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0");
    EXPECT_EQ(storedRows().size(), 2u);
}

TEST_F(JournalWindowTest, ADatabaseFailurePartWayLeavesNothingPostedAndTheRowsAsTheyWere) {
    // 86.96 + 13.04 = 100, so the checks pass and the failure comes from the database during the
    // writing.
    storeRow({"100/000", "", "86.96", "", "", "A"});
    storeRow({"600/001", "100", "", "", "", "B"});
    storeRow({"800/000", "", "13.04", "1", "100", "C"});
    // 800/000 sorts last of the three, so the trigger strikes a row with others ahead of it in the
    // grid. A posting without a transaction could leave their legs behind.
    exec("CREATE TRIGGER forced BEFORE INSERT ON Transaksies WHEN NEW.GBRek = '800/000' "
         "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
    openJournal();
    // Taken before the click, so the comparison covers the content of the rows and not just their
    // number.
    const auto before = storedRows();
    ModalDriver driver;
    driver.expect({kConfirm, mrYes});
    driver.expect({"forced failure", mrOk});
    click(j->SpeedButton1);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0");
    EXPECT_EQ(storedRows(), before);
    EXPECT_EQ(column(j->Grid, "GBRek"), QStringList({"100/000", "600/001", "800/000"}));
}

TEST_F(JournalWindowTest, ARowTypedWithoutAnAccountIsDroppedSilently) {
    openJournal();
    ModalDriver driver;
    // Without an account the row is not kept and no message appears; the table returns to Browse
    // instead of staying in edit on a row it cannot store.
    typeLine(j->Grid, j->DBNavigator1, {{"Debiet", "50"}, {"Besonderhede", "No account"}});
    EXPECT_EQ(j->JTable.state(), DatasetState::Browse);
    EXPECT_TRUE(storedRows().empty());
    // The same entry with an account is stored, which shows that the missing account was the
    // reason and that the grid can still be used.
    typeLine(j->Grid, j->DBNavigator1, {{"GBRek", "400/003"}, {"Debiet", "50"}, {"Besonderhede", "Kept"}});
    EXPECT_EQ(storedRows(), std::vector<std::string>({"400/003|50.0000|~|Kept"}));
    EXPECT_TRUE(driver.seen().isEmpty());
}

TEST_F(JournalWindowTest, RowsStayAcrossARestartInAccountOrder) {
    openJournal();
    typeLine(j->Grid, j->DBNavigator1, {{"GBRek", "900/001"}, {"Krediet", "20"}, {"Besonderhede", "First"}});
    typeLine(j->Grid, j->DBNavigator1, {{"GBRek", "400/003"}, {"Debiet", "15"}, {"Besonderhede", "Second"}});
    typeLine(j->Grid, j->DBNavigator1, {{"GBRek", "400/003"}, {"Debiet", "5"}, {"Besonderhede", "Third"}});
    // Closing and reopening proves that the rows come from the database and not from the window's
    // memory.
    closeJournal();
    openJournal();
    // Typed as First, Second, Third, but read by account: 400/003 comes before 900/001, and rows
    // on one account keep the order in which they were entered.
    EXPECT_EQ(column(j->Grid, "Besonderhede"), QStringList({"Second", "Third", "First"}));
    // No date was typed, so each of the three rows carries the default, today.
    EXPECT_EQ(column(j->Grid, "Datum"), QStringList(3, QString::fromStdString(Date::today().toShort())));
}

TEST_F(JournalWindowTest, TheCopyAidRepeatsTheRowLastStoredOrLeftOnlyWhenTicked) {
    const QString today = QString::fromStdString(Date::today().toShort());
    struct Case { const char* name; bool ticked; bool leave; const char* period; const char* date; const char* ref;
                  const char* invoice; const char* text; };
    // The memory follows the row last stored or last left, whichever came later. With the box
    // ticked, storing "Typed" and inserting gives 4, R4 and F4; moving to "Left" first and
    // inserting from there gives 9, L9 and G9. With the box clear, a null date here stands for
    // today and the other fields are empty.
    const Case cases[] = {
        {"ticked, after storing", true, false, "4", "2024/06/07", "R4", "F4", "Typed"},
        {"ticked, after leaving a row", true, true, "9", "2024/11/12", "L9", "G9", "Left"},
        {"not ticked, after storing", false, false, "", nullptr, "", "", ""},
        {"not ticked, after leaving a row", false, true, "", nullptr, "", "", ""},
    };
    for (const Case& c : cases) {
        exec("DELETE FROM Joernale");
        storeRow({"100/000", "", "1", "", "", "Left", "9", "2024-11-12", "L9", "G9"});
        // This row is neither stored through the window nor left in it, so none of its values may
        // turn up in the new row.
        storeRow({"900/001", "", "1", "", "", "Other", "2", "2024-10-01", "O2", "P2"});
        openJournal();
        j->CheckBox1->setChecked(c.ticked);
        typeLine(j->Grid, j->DBNavigator1,
                 {{"GBRek", "400/003"}, {"Periode", "4"}, {"Datum", "2024/06/07"}, {"BetaalVerw", "R4"},
                  {"Faktuur", "F4"}, {"Besonderhede", "Typed"}, {"Debiet", "2"}});
        // Leaving the row the grid shows first: the rows are in account order, "Left" on 100/000 first.
        if (c.leave) {
            j->JTable.first();
            ASSERT_EQ(j->JTable.field("Besonderhede").asString(), "Left");
        }
        click(j->DBNavigator1->button(NavButton::Insert));
        ASSERT_EQ(j->JTable.state(), DatasetState::Insert) << c.name;
        Dataset& t = j->JTable;
        EXPECT_EQ(QString::fromStdString(t.field("Periode").asString()), c.period) << c.name;
        EXPECT_EQ(QString::fromStdString(t.field("Datum").asString()), c.date ? QString(c.date) : today) << c.name;
        EXPECT_EQ(t.field("BetaalVerw").asString(), c.ref) << c.name;
        EXPECT_EQ(t.field("Faktuur").asString(), c.invoice) << c.name;
        EXPECT_EQ(t.field("Besonderhede").asString(), c.text) << c.name;
        // The account is not copied, even with the box ticked.
        EXPECT_TRUE(t.field("GBRek").isNull()) << c.name;
        // The unfinished row is cancelled so that closing the window does not have to deal with
        // it.
        t.cancel();
        closeJournal();
    }
}

TEST_F(JournalWindowTest, TheCopyMemoryStartsEmpty) {
    // No row has been stored or left yet, and with the box ticked the empty memory still replaces
    // the defaults: the period becomes 0 and the date NULL, where an unticked insert gives an
    // empty period and today.
    openJournal();
    j->CheckBox1->setChecked(true);
    click(j->DBNavigator1->button(NavButton::Insert));
    Dataset& t = j->JTable;
    EXPECT_EQ(t.field("Periode").asString(), "0");
    EXPECT_TRUE(t.field("Datum").isNull());
    EXPECT_TRUE(t.field("BetaalVerw").isNull());
    EXPECT_TRUE(t.field("Besonderhede").isNull());
    t.cancel();
}

TEST_F(JournalWindowTest, F5OpensTheLookupOfItsColumnAndAnAcceptedChoiceIsStored) {
    // A single row, so that one() below reads the field just changed without a filter.
    storeRow({"100/000", "", "10", "", "", "A"});
    openJournal();
    struct Case { const char* field; const char* window; std::function<void()> choose; const char* stored; };
    const Case cases[] = {
        {"GBRek", "GBZoemForm",
         [] {
             auto found = GBZoemForm->ListBox1->findItems("800/000", Qt::MatchStartsWith);
             ASSERT_EQ(found.size(), 1);
             GBZoemForm->ListBox1->setCurrentItem(found[0]);
             // setCurrentItem() does not emit itemClicked(), so the click is signalled by hand.
             emit GBZoemForm->ListBox1->itemClicked(found[0]);
             click(GBZoemForm->OKButton);
         },
         "800/000"},
        {"Periode", "PerZoemForm",
         [] {
             // Record 6 is period 5: the record number is a position in the list, not the period
             // itself.
             PerZoemForm->LookupTable.setRecNo(6);
             click(PerZoemForm->OKButton);
         },
         "5"},
        {"Datum", "DatumZoemForm",
         [] {
             DatumZoemForm->Calendar->setSelectedDate(QDate(2024, 7, 9));
             click(DatumZoemForm->OKButton);
         },
         "2024-07-09"},
        {"ReconBTW", "BTWZoemForm",
         [] {
             BTWZoemForm->LookupTable.locate("BTWKode", {Value(3)});
             click(BTWZoemForm->OKButton);
         },
         "3"},
    };
    for (const Case& c : cases) {
        {
            // The driver lives for one case, so its queue starts empty for the next field.
            ModalDriver driver;
            // The choice runs while the lookup window is open, since F5 does not return until that
            // window closes.
            driver.expectWindow({c.window, [&](QWidget*) { c.choose(); }});
            // The current column decides which lookup F5 opens.
            j->Grid->setCurrentIndex(cell(j->Grid, 0, c.field));
            pressKey(j->Grid, Qt::Key_F5);
            EXPECT_EQ(driver.pending(), 0) << c.field;
        }
        // An accepted choice is stored at once; the row does not wait in edit for the navigator's
        // Post button.
        EXPECT_EQ(j->JTable.state(), DatasetState::Browse) << c.field;
        EXPECT_EQ(one(std::string("SELECT ") + c.field + " FROM Joernale"), c.stored) << c.field;
    }
    // A lookup that is not accepted changes nothing; other columns open nothing.
    {
        ModalDriver driver;
        driver.expectWindow({"GBZoemForm", [](QWidget*) { click(GBZoemForm->CancelButton); }});
        j->Grid->setCurrentIndex(cell(j->Grid, 0, "GBRek"));
        pressKey(j->Grid, Qt::Key_F5);
        EXPECT_EQ(driver.pending(), 0);
    }
    // Still the account chosen in the first case, so Cancel wrote nothing.
    EXPECT_EQ(one("SELECT GBRek FROM Joernale"), "800/000");
    ModalDriver driver;
    // The description column has no lookup, and a driver without expectations shows that no window
    // opened.
    j->Grid->setCurrentIndex(cell(j->Grid, 0, "Besonderhede"));
    pressKey(j->Grid, Qt::Key_F5);
    EXPECT_TRUE(driver.seen().isEmpty());
}

TEST_F(JournalWindowTest, ThePrintShowsTheRowsUnderTheFirstCashBookAndFreesTheHiddenBatchWindow) {
    storeRow({"600/001", "100", "", "", "", "Sale to A", "1", "2024-03-05", "R7", "INV7"});
    storeRow({"800/000", "", "13.04", "1", "100", "VAT on sale", "1", "2024-03-05", "R7", "INV7"});
    storeRow({"100/000", "", "86.96", "", "", "Sales", "2", "2024-03-06", "R8", "INV8"});
    struct Case { const char* name; bool cashBooks; std::vector<std::string> want; std::vector<std::string> not_; };
    // The heading names the first cash book, 900/001, and not the second, so "Petty cash" must be
    // absent. Without a cash book the heading ends after its label, which the line break in "Cash
    // book\n" checks.
    const Case cases[] = {
        {"with cash books", true,
         {"Acme Traders", "Journal", "Cash book 900/001 Bank",
          "LBAcc Period Date PayRef Description Debit Credit ReconVAT Qty",
          "100/000 2 2024/03/06 R8 Sales 86.96", "600/001 1 2024/03/05 R7 Sale to A 100.00",
          "800/000 1 2024/03/05 R7 VAT on sale 13.04 1 100.00", "Printed: ", "Page 1"},
         {"Petty cash", "Total"}},
        {"without a cash book", false,
         {"Acme Traders", "Journal", "Cash book\n", "800/000 1 2024/03/05 R7 VAT on sale 13.04 1 100.00", "Page 1"},
         {"900/001", "Bank"}},
    };
    for (const Case& c : cases) {
        // The deletion is not undone between the cases, so the case without cash books has to come
        // last.
        if (!c.cashBooks) exec("DELETE FROM Kodelys WHERE GBRek LIKE '900/%'");
        openJournal();
        const std::filesystem::path pdf = tmp.path() / (std::string(c.name) + ".pdf");
        bool hiddenBatch = false;
        // The callback runs while the preview is open, the time at which the hidden batch window
        // must exist; the checks after it require that window to be gone.
        const int missing = exportPreview(j->SpeedButton2, pdf, [&](report::PreviewWindow&) {
            hiddenBatch = BondelForm != nullptr && !BondelForm->isVisible();
        });
        EXPECT_EQ(missing, 0) << c.name;
        EXPECT_TRUE(hiddenBatch) << c.name;
        EXPECT_EQ(BondelForm, nullptr) << c.name;
        // A cleared pointer alone would not prove the window was freed, so the journal's children
        // are searched for one as well.
        EXPECT_TRUE(j->findChildren<TBondelForm*>().isEmpty()) << c.name;
        const std::string text = pdfText(pdf);
        for (const std::string& s : c.want) EXPECT_NE(text.find(s), std::string::npos) << c.name << ": " << s << "\n" << text;
        for (const std::string& s : c.not_) EXPECT_EQ(text.find(s), std::string::npos) << c.name << ": " << s;
        // The print follows the grid's order and posts nothing.
        EXPECT_LT(text.find("100/000 2"), text.find("600/001 1")) << c.name;
        EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0") << c.name;
        EXPECT_EQ(storedRows().size(), 3u) << c.name;
    }
}

TEST_F(JournalWindowTest, TheStoredRowsReadBackInTheGridsOrder) {
    storeRow({"900/001", "", "5", "", "", "First"});
    // Stored directly, because a row typed without an account would be dropped. It sorts before
    // the rows that have one.
    storeRow({"", "1", "", "", "", "No account"});
    storeRow({"400/003", "2", "", "", "", "Second"});
    storeRow({"900/001", "", "7", "", "", "Third"});
    storeRow({"400/003", "3", "", "", "", "Fourth"});
    openJournal();
    QStringList read;
    // readJournalRows() has its own query, which must sort as the grid does: by account, then by
    // entry. First and Third share 900/001 and stay in that order, after Second and Fourth on
    // 400/003.
    for (const capture::JournalRow& r : capture::readJournalRows(FormData->ConnectionYear))
        read << QString::fromStdString(r.description.value_or(""));
    EXPECT_EQ(read, column(j->Grid, "Besonderhede"));
    EXPECT_EQ(read, QStringList({"No account", "Second", "Fourth", "First", "Third"}));
}
