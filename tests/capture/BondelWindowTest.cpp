// The bank batch window driven through its named components: pages, columns, the rules of new and saved
// lines, the keys, totals, sorting, clearing and switching cash books.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <fstream>

#include "BTWZoemUnit.h"
#include "CostOpstelF.h"
#include "KVZoemUnit.h"
#include "KosteZoemUnit.h"
#include "BatchLineRules.h"
#include "BondelWindowFixture.h"
#include "CashFlowSettingsHook.h"
#include "GBZoemUnit.h"
#include "KodelysUnit.h"
#include "ModalDriver.h"
#include "PerZoemUnit.h"
#include "PeriodeOpstelF.h"
#include "DatumZoemUnit.h"

using namespace vt;
using namespace vt::test;

namespace {

// The stream is a temporary that is closed at the end of the statement, so the file is complete on
// disk before a window opens and reads it. An existing file is replaced.
void writeIni(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

const QString today = QString::fromStdString(Date::today().toShort());

}  // namespace

// The number is whatever follows the first slash, and it goes up by one. "A/B/3" has "B/3" there,
// which is no number, so the count restarts at 2 and the result is "A/2". Without a slash the
// whole text is tried as the number, so "17" gives "/18". A sign is accepted, a leading space is
// not, and 99999999999, too large for a 32-bit integer, also falls back to 2.
TEST(BatchLineRules, NextReferenceCountsOnAfterTheFirstSlash) {
    struct Case { const char* from; const char* next; };
    const Case cases[] = {
        {"State234/3", "State234/4"}, {"", "/2"},          {"A/B/3", "A/2"},       {"INV/099", "INV/100"},
        {"17", "/18"},                {"abc", "/2"},        {"X/", "X/2"},          {"X/-5", "X/-4"},
        {"X/+7", "X/8"},              {"X/ 7", "X/2"},      {"X/99999999999", "X/2"}, {"/", "/2"},
    };
    for (const Case& c : cases) EXPECT_EQ(capture::nextReference(c.from), c.next) << c.from;
}

// The part before the slash must be exactly 900 and the part after it three digits other than 000.
// That rules out the group account 900/000 as well as texts that are too short or too long.
TEST(BatchLineRules, CashBooksAreThe900AccountsBelowTheGroup) {
    for (const char* yes : {"900/001", "900/002", "900/999", "900/100"}) EXPECT_TRUE(capture::isCashBookAccount(yes)) << yes;
    for (const char* no : {"900/000", "901/001", "800/001", "90/001", "", "900/1000"})
        EXPECT_FALSE(capture::isCashBookAccount(no)) << no;
    EXPECT_EQ(capture::referenceTotalText("Stat1/3", Money::fromWhole(1500)), "Stat1/3 = R 1500.00");
    // The amount is rounded to cents, .456 becoming .46, keeps its sign after the R, and has no
    // thousands separators.
    EXPECT_EQ(capture::referenceTotalText("X", Money::parse("-1234567.456").value()), "X = R -1234567.46");
}

// A null text in a case means that the file is not written at all. A missing file, a file without
// the key and GEBRUIK=0 must all leave the column out. The recurring pages show Day where the
// others show Period and Date, and otherwise follow the same switches.
TEST_F(BondelWindowTest, TheOptionalColumnsFollowTheYearsSwitches) {
    struct Case { const char* name; const char* kv; const char* cost; QStringList payments; QStringList recurring; };
    const QStringList both = {"AccNo", "Period", "Date", "CFAcc", "CostAcc", "Reference", "Invoice", "VAT", "Inclusive",
                              "Exclusive", "Recon", "Description"};
    const Case cases[] = {
        {"no files", nullptr, nullptr,
         {"AccNo", "Period", "Date", "Reference", "Invoice", "VAT", "Inclusive", "Exclusive", "Recon", "Description"},
         {"AccNo", "Day", "Reference", "Invoice", "VAT", "Inclusive", "Exclusive", "Recon", "Description"}},
        {"files without the key", "[KONTANTVLOEI]\nPAD=x\n", "[COSTING]\n", 
         {"AccNo", "Period", "Date", "Reference", "Invoice", "VAT", "Inclusive", "Exclusive", "Recon", "Description"},
         {"AccNo", "Day", "Reference", "Invoice", "VAT", "Inclusive", "Exclusive", "Recon", "Description"}},
        {"cash flow on", "[KONTANTVLOEI]\nGEBRUIK=1\n", "[COSTING]\nGEBRUIK=0\n",
         {"AccNo", "Period", "Date", "CFAcc", "Reference", "Invoice", "VAT", "Inclusive", "Exclusive", "Recon",
          "Description"},
         {"AccNo", "Day", "CFAcc", "Reference", "Invoice", "VAT", "Inclusive", "Exclusive", "Recon", "Description"}},
        {"costing on", nullptr, "[COSTING]\nGEBRUIK=1\n",
         {"AccNo", "Period", "Date", "CostAcc", "Reference", "Invoice", "VAT", "Inclusive", "Exclusive", "Recon",
          "Description"},
         {"AccNo", "Day", "CostAcc", "Reference", "Invoice", "VAT", "Inclusive", "Exclusive", "Recon", "Description"}},
        {"both on", "[KONTANTVLOEI]\nGEBRUIK=1\n", "[COSTING]\nGEBRUIK=1\n", both,
         {"AccNo", "Day", "CFAcc", "CostAcc", "Reference", "Invoice", "VAT", "Inclusive", "Exclusive", "Recon",
          "Description"}},
    };
    for (const Case& c : cases) {
        // Files from the previous case are removed first; a switch left on would carry over into a
        // case that expects it off.
        std::filesystem::remove(year / "KV.INI");
        std::filesystem::remove(year / "cost.ini");
        if (c.kv) writeIni(year / "KV.INI", c.kv);
        // Named in another case than the window asks for.
        if (c.cost) writeIni(year / "cost.ini", c.cost);
        // Each case needs a new window, because the files are put in place before it opens and the
        // columns are checked right after.
        openWindow();
        EXPECT_EQ(headers(w->BetGrid), c.payments) << c.name;
        EXPECT_EQ(headers(w->DepGrid), c.payments) << c.name;
        EXPECT_EQ(headers(w->BetBondelGrid), c.recurring) << c.name;
        EXPECT_EQ(headers(w->DepBondelGrid), c.recurring) << c.name;
    }
}

// Lines are spread over two cash books and several pages, so each grid shows whether it filters by
// page, by cash book, or by page alone.
TEST_F(BondelWindowTest, OpensOnTheFirstCashBookWithItsPagesAndTexts) {
    storeLine("900/001", 0, "400/003", "A1", "115");
    storeLine("900/002", 0, "400/003", "B1", "20");
    storeLine("900/001", 1, "100/001", "D1", "50");
    storeLine("900/001", 3, "100/001", "RD1", "7");
    storeLine("900/002", 3, "100/001", "RD2", "8");
    storeLine("", 3, "100/001", "RD3", "9");
    openWindow();
    EXPECT_EQ(w->objectName(), "BondelForm");
    EXPECT_EQ(w->windowTitle(), "Group Entries");
    EXPECT_EQ(w->Label7->text(), "ABC2024");
    EXPECT_EQ(w->Label2->text(), "F5 Zoom\nF6 - Add");
    EXPECT_EQ(w->SpeedButton1->text(), "Post to General Ledger");
    EXPECT_EQ(w->SpeedButton3->text(), "Print Group");
    EXPECT_EQ(w->CloseButton->text(), "EXIT");
    QStringList entries;
    for (int i = 0; i < w->RekList->count(); ++i) entries << w->RekList->itemText(i);
    EXPECT_EQ(entries, QStringList({"900/001 - Bank", "900/002 - Petty cash"}));
    EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet1);
    QStringList tabs;
    for (int i = 0; i < w->PageControl1->count(); ++i) tabs << w->PageControl1->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Payments", "Deposits", "Recurring Payments", "Recurring Deposits", "Import",
                                 "Bank File", "Import Rules", "Copy Fields"}));
    EXPECT_EQ(w->GBTable.field("GBRek").asString(), "900/001");
    EXPECT_EQ(column(w->BetGrid, "Verw"), QStringList({"A1"}));
    EXPECT_EQ(column(w->DepGrid, "Verw"), QStringList({"D1"}));
    // Recurring deposits are listed for every cash book. RD3 was stored last but comes first,
    // because its empty cash book sorts ahead of 900/001 and 900/002.
    EXPECT_EQ(column(w->DepBondelGrid, "Verw"), QStringList({"RD3", "RD1", "RD2"}));
    EXPECT_EQ(column(w->BetGrid, "Eksklusief"), QStringList({"100.00"}));
    EXPECT_TRUE(w->BitBtn1->isEnabled());
    EXPECT_TRUE(w->BitBtn2->isEnabled());
    EXPECT_TRUE(w->Button5->isEnabled());
    for (QWidget* page : {w->TabSheet6, w->TabSheet5, w->TabSheet7}) EXPECT_TRUE(page->isEnabled());
    EXPECT_TRUE(w->Reference1->isChecked());
    EXPECT_TRUE(w->Reference2->isChecked());
    // The date text starts with the year, so its first four characters are the year the field
    // should show.
    EXPECT_EQ(w->Edit2->text(), today.left(4));

    // Choosing the other cash book shows its lines on every page tied to a cash book.
    w->RekList->setCurrentIndex(1);
    // Qt sends activated() for a choice made by the user, not for setCurrentIndex(), so the test
    // has to send it for the window to react.
    emit w->RekList->activated(1);
    EXPECT_EQ(w->GBTable.field("GBRek").asString(), "900/002");
    EXPECT_EQ(column(w->BetGrid, "Verw"), QStringList({"B1"}));
    EXPECT_TRUE(column(w->DepGrid, "Verw").isEmpty());
    // The recurring deposits are not tied to a cash book, so all three remain after the switch.
    EXPECT_EQ(column(w->DepBondelGrid, "Verw").size(), 3);
}

TEST_F(BondelWindowTest, AVatCodeNotInTheTableShowsTheInclusiveAmountAsExclusive) {
    storeLine("900/001", 0, "400/003", "A1", "115", 1);
    storeLine("900/001", 0, "400/003", "A2", "115", 0);
    storeLine("900/001", 0, "400/003", "A3", "115", 9);
    openWindow();
    // 115 at 15 % is 100.00 without VAT, and code 0 takes nothing off. Code 9 has no row in the
    // VAT table and so no rate, and the amount stays whole instead of turning empty or zero.
    EXPECT_EQ(column(w->BetGrid, "Eksklusief"), QStringList({"100.00", "115.00", "115.00"}));
}

// The two pairs follow different rules. The date pair has exactly one box on after every click,
// while the reference pair may also have both off, which means that a new line gets no reference.
TEST_F(BondelWindowTest, TheCopyOptionsExcludeEachOtherInPairs) {
    openWindow();
    EXPECT_TRUE(w->CheckBox1->isChecked());
    EXPECT_TRUE(w->CheckBox2->isChecked());
    EXPECT_FALSE(w->CheckBox3->isChecked());
    EXPECT_TRUE(w->CheckBox4->isChecked());
    EXPECT_TRUE(w->CheckBox5->isChecked());
    EXPECT_TRUE(w->CheckBox6->isChecked());
    EXPECT_FALSE(w->CheckBox7->isChecked());

    // Date and today's date: checking either unchecks the other, unchecking either checks the other.
    click(w->CheckBox7);
    EXPECT_TRUE(w->CheckBox7->isChecked());
    EXPECT_FALSE(w->CheckBox2->isChecked());
    // Unchecking today's date brings the line's own date back; the clicks that follow go round the
    // same pair from its other side.
    click(w->CheckBox7);
    EXPECT_TRUE(w->CheckBox2->isChecked());
    click(w->CheckBox2);
    EXPECT_TRUE(w->CheckBox7->isChecked());
    click(w->CheckBox2);
    EXPECT_FALSE(w->CheckBox7->isChecked());

    // Reference and increment: checking either unchecks the other; unchecking leaves the other alone.
    click(w->CheckBox3);
    EXPECT_TRUE(w->CheckBox3->isChecked());
    EXPECT_FALSE(w->CheckBox6->isChecked());
    click(w->CheckBox3);
    EXPECT_FALSE(w->CheckBox3->isChecked());
    // The box switched off two clicks ago does not come back by itself, unlike in the date pair.
    EXPECT_FALSE(w->CheckBox6->isChecked());
    click(w->CheckBox6);
    EXPECT_TRUE(w->CheckBox6->isChecked());
    EXPECT_FALSE(w->CheckBox3->isChecked());
    click(w->CheckBox6);
    EXPECT_FALSE(w->CheckBox6->isChecked());
    EXPECT_FALSE(w->CheckBox3->isChecked());
}

// First a new line in an empty page shows the defaults; then one saved line supplies the values,
// and each case looks at what the next new line takes from it.
TEST_F(BondelWindowTest, NewLinesTakeTheRememberedValuesAsTheOptionsSay) {
    openWindow();
    Dataset& t = w->BetTable;
    // Just opened: today, period 1, the reference after an empty one, VAT code 2, no description.
    click(w->DBNavigator1->button(NavButton::Insert));
    ASSERT_EQ(t.state(), DatasetState::Insert);
    EXPECT_EQ(t.field("Datum").asString(), today.toStdString());
    EXPECT_EQ(t.field("Periode").asInteger(), 1);
    EXPECT_EQ(t.field("Verw").asString(), "/2");
    EXPECT_EQ(t.field("BTW").asInteger(), 2);
    EXPECT_TRUE(t.field("Besonderhede").isNull());
    EXPECT_EQ(t.field("GBRek").asString(), "900/001");
    EXPECT_EQ(t.field("Tipe").asInteger(), 0);
    EXPECT_FALSE(t.field("Recon").asBoolean());
    click(w->DBNavigator1->button(NavButton::Cancel));

    typeLine(w->BetGrid, w->DBNavigator1,
             {{"RekNo", "400/003"}, {"Periode", "3"}, {"Datum", "2024/05/17"}, {"Verw", "State234/3"},
              {"BTW", "1"}, {"Inklusief", "115"}, {"Besonderhede", "Rent"}});
    ASSERT_EQ(t.recordCount(), 1);
    // The reference is remembered as typed, State234/3. Counting on to State234/4 happens when a
    // new line is made, which is why the option can still choose between the two.
    EXPECT_EQ(w->remembered().reference, "State234/3");

    struct Case {
        const char* name;
        std::vector<QCheckBox*> toggle;  // clicked before the new line, in order
        std::string date, ref, desc;
        int64_t period, vat;
    };
    // In the last case unchecking the date box switches today's date on, so the date is still
    // filled while the other fields stay empty. An empty period or VAT code reads as 0.
    const Case cases[] = {
        {"every option as the window opens", {}, "2024/05/17", "State234/4", "Rent", 3, 1},
        {"today's date", {w->CheckBox7}, today.toStdString(), "State234/4", "Rent", 3, 1},
        {"the reference itself", {w->CheckBox3}, "2024/05/17", "State234/3", "Rent", 3, 1},
        {"nothing copied", {w->CheckBox1, w->CheckBox2, w->CheckBox6, w->CheckBox4, w->CheckBox5}, today.toStdString(),
         "", "", 0, 0},
    };
    for (const Case& c : cases) {
        // The options as the window opens, then the case's clicks.
        for (QCheckBox* b : {w->CheckBox1, w->CheckBox2, w->CheckBox6, w->CheckBox4, w->CheckBox5}) b->setChecked(true);
        for (QCheckBox* b : c.toggle) click(b);
        click(w->DBNavigator1->button(NavButton::Insert));
        EXPECT_EQ(t.field("Datum").asString(), c.date) << c.name;
        EXPECT_EQ(t.field("Verw").asString(), c.ref) << c.name;
        EXPECT_EQ(t.field("Besonderhede").asString(), c.desc) << c.name;
        EXPECT_EQ(t.field("Periode").asInteger(), c.period) << c.name;
        EXPECT_EQ(t.field("BTW").asInteger(), c.vat) << c.name;
        // Cancelling keeps the saved line as the only one, so every case starts from the same
        // remembered values.
        click(w->DBNavigator1->button(NavButton::Cancel));
    }
}

// Merely moving off a line is enough to remember it. The two lines differ in every remembered
// value, so it is clear which of them a new line followed.
TEST_F(BondelWindowTest, LeavingALineRemembersItsValuesWithoutSavingIt) {
    storeLine("900/001", 0, "400/003", "AA/1", "10", 3, false, "2024-04-02", 4);
    storeLine("900/001", 0, "400/003", "BB/7", "20", 0, false, "2024-04-09", 5);
    openWindow();
    Dataset& t = w->BetTable;
    ASSERT_EQ(t.recordCount(), 2);
    // Moving from the first line to the last remembers the first line; the new line follows the last one.
    click(w->DBNavigator1->button(NavButton::Last));
    EXPECT_EQ(w->remembered().reference, "AA/1");
    EXPECT_EQ(w->remembered().period, 4);
    EXPECT_EQ(w->remembered().vatCode, 3);
    click(w->DBNavigator1->button(NavButton::Insert));
    // Insert leaves the last line, so BB/7 replaces AA/1 as the remembered reference and counts on
    // to BB/8.
    EXPECT_EQ(t.field("Verw").asString(), "BB/8");
    EXPECT_EQ(t.field("Periode").asInteger(), 5);
    EXPECT_EQ(t.field("Datum").asString(), "2024/04/09");
    // VAT code 0 is a real value and is carried over as such; it is not taken for a missing one
    // and replaced by the opening default of 2.
    EXPECT_EQ(t.field("BTW").asInteger(), 0);
    click(w->DBNavigator1->button(NavButton::Cancel));
    EXPECT_EQ(storedLines().size(), 2u);
}

// The rule is checked on a page tied to a cash book and on the recurring deposits, which are not.
TEST_F(BondelWindowTest, ALineWithoutAnAccountIsDroppedSilently) {
    openWindow();
    // No dialog is expected, yet the driver is needed: its list of seen dialogs, empty at the end,
    // proves that the lines went without a message.
    ModalDriver driver;
    typeLine(w->BetGrid, w->DBNavigator1, {{"Verw", "X1"}, {"Inklusief", "50"}});
    EXPECT_EQ(w->BetTable.state(), DatasetState::Browse);
    EXPECT_TRUE(storedLines().empty());
    typeLine(w->DepBondelGrid, w->DBNavigator4, {{"Verw", "X2"}, {"Inklusief", "50"}});
    EXPECT_TRUE(storedLines().empty());
    typeLine(w->DepBondelGrid, w->DBNavigator4, {{"RekNo", "100/001"}, {"Inklusief", "50"}});
    // A recurring deposit typed here is stored without a cash book and without a proposed
    // reference, both null and shown as "~".
    EXPECT_EQ(storedLines(), std::vector<std::string>({"~|3|100/001|~|50.00|0"}));
    EXPECT_TRUE(driver.seen().isEmpty());
}

// Three outcomes of F5 are covered: a choice that is stored, a cancelled lookup, and a choice made
// on a line that cannot be saved yet.
TEST_F(BondelWindowTest, TheLookupKeyStoresTheChosenValuesAndSavesTheLine) {
    // The cash-flow switch has to be on before the window opens, so that the page has the
    // cash-flow column.
    writeIni(year / "KV.INI", "[KONTANTVLOEI]\nGEBRUIK=1\n");
    storeLine("900/001", 0, "100/001", "A1", "115");
    openWindow();
    Dataset& t = w->BetTable;

    // Accepted: the account and its cash-flow code, saved at once.
    {
        ModalDriver driver;
        driver.expectWindow({"GBZoemForm", [](QWidget*) {
                                 auto found = GBZoemForm->ListBox1->findItems("400/003", Qt::MatchStartsWith);
                                 ASSERT_EQ(found.size(), 1);
                                 GBZoemForm->ListBox1->setCurrentItem(found[0]);
                                 // setCurrentItem() does not send itemClicked(), so the signal is
                                 // sent by hand as a real mouse click would.
                                 emit GBZoemForm->ListBox1->itemClicked(found[0]);
                                 click(GBZoemForm->OKButton);
                             }});
        w->BetGrid->setCurrentIndex(cell(w->BetGrid, 0, "RekNo"));
        pressKey(w->BetGrid, Qt::Key_F5);
        EXPECT_EQ(driver.pending(), 0);
    }
    EXPECT_EQ(t.state(), DatasetState::Browse);
    // The code 110/001 was not chosen in the lookup: it comes from the chart, where the fixture
    // tied it to 400/003. Reading it back from the database also shows that the line was saved
    // without pressing Post.
    EXPECT_EQ(one("SELECT RekNo || ' ' || KVRek FROM Bondel"), "400/003 110/001");

    // Cancelled: nothing changes.
    {
        ModalDriver driver;
        driver.expectWindow({"BTWZoemForm", [](QWidget*) { click(BTWZoemForm->CancelButton); }});
        w->BetGrid->setCurrentIndex(cell(w->BetGrid, 0, "BTW"));
        pressKey(w->BetGrid, Qt::Key_F5);
    }
    EXPECT_EQ(one("SELECT BTW FROM Bondel"), "1");

    // F5 on the period of a new line without an account: the line is dropped when the period is written.
    click(w->DBNavigator1->button(NavButton::Insert));
    {
        ModalDriver driver;
        driver.expectWindow({"PerZoemForm", [](QWidget*) {
                                 PerZoemForm->LookupTable.setRecNo(4);
                                 click(PerZoemForm->OKButton);
                             }});
        // Row 0 is the stored line, so the new one is row 1.
        w->BetGrid->setCurrentIndex(cell(w->BetGrid, 1, "Periode"));
        pressKey(w->BetGrid, Qt::Key_F5);
    }
    EXPECT_EQ(t.state(), DatasetState::Browse);
    // Storing the chosen period saves the line at once, and the rule about lines without an
    // account then drops it. The one line left is the line stored at the start.
    EXPECT_EQ(one("SELECT COUNT(*) FROM Bondel"), "1");
}

// The position of a column depends on the year's switches: VAT is at index 5 here, but at index 7
// when the cash-flow and cost columns are shown. The keys must therefore go by field name and not
// by column number.
TEST_F(BondelWindowTest, TheKeysActByTheFieldOfTheSelectedColumnWhateverColumnsAreShown) {
    storeLine("900/001", 0, "100/001", "A1", "115", 1);
    openWindow();
    // Both optional columns are off: the VAT column is the sixth, and F5 there opens the VAT lookup.
    ASSERT_EQ(headers(w->BetGrid).indexOf("VAT"), 5);
    ModalDriver driver;
    driver.expectWindow({"BTWZoemForm", [](QWidget*) {
                             BTWZoemForm->LookupTable.locate("BTWKode", {Value(3)});
                             click(BTWZoemForm->OKButton);
                         }});
    w->BetGrid->setCurrentIndex(cell(w->BetGrid, 0, "BTW"));
    pressKey(w->BetGrid, Qt::Key_F5);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(one("SELECT BTW FROM Bondel"), "3");
}

// Account 455/000 is missing from the chart at first, so the same line is refused once and
// accepted once. What changes in between is the chart, not the line.
TEST_F(BondelWindowTest, AnAccountAddedThroughTheChartKeyPassesThePostingsCheck) {
    storeLine("900/001", 0, "455/000", "A1", "115", 1);
    openWindow();
    {
        ModalDriver driver;
        driver.expect({"Post payments to General Ledger ?", mrYes});
        driver.expect({"There is an incomplete/invalid code", mrOk});
        click(w->SpeedButton1);
    }
    {
        ModalDriver driver;
        driver.expectWindow({"KodelysForm", [](QWidget*) {
                                 Dataset& chart = KodelysForm->Table1;
                                 // The account is added through the chart window's own table. The
                                 // batch window has to read the chart again when that window
                                 // closes, or its check would still refuse the line.
                                 chart.append();
                                 chart.field("GBRek").setString("455/000");
                                 chart.field("Rekening").setString("Repairs");
                                 chart.post();
                                 click(KodelysForm->ExitButton);
                             }});
        w->BetGrid->setCurrentIndex(cell(w->BetGrid, 0, "RekNo"));
        pressKey(w->BetGrid, Qt::Key_F6);
        EXPECT_EQ(driver.pending(), 0);
    }
    ModalDriver driver;
    driver.expect({"Post payments to General Ledger ?", mrYes});
    driver.expect({"Done", mrOk});
    click(w->SpeedButton1);
    EXPECT_EQ(driver.pending(), 0);
    // Only the exclusive leg stands on 455/000; the VAT leg and the contra leg go to other
    // accounts.
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies WHERE GBRek = '455/000'"), "1");
}

// The reference occurs in three spellings, on two pages and in two cash books. Only the lines that
// share page and cash book with the saved one may follow its mark, whatever their case.
TEST_F(BondelWindowTest, TheReconciledMarkSpreadsOverTheReferenceGroupOfItsPageAndCashBook) {
    storeLine("900/001", 0, "400/003", "inv7", "10");
    storeLine("900/001", 0, "400/003", "INV7", "20");
    storeLine("900/001", 0, "400/003", "inv8", "30");
    storeLine("900/001", 1, "100/001", "Inv7", "40");
    storeLine("900/002", 0, "400/003", "INV7", "50");
    openWindow();
    Dataset& t = w->BetTable;
    ASSERT_TRUE(t.locate("Verw", {Value("inv7")}));
    t.edit();
    t.field("Recon").setBoolean(true);
    ASSERT_TRUE(t.post());
    // inv7 was saved with the mark and INV7 took it over. The deposit Inv7 and the line of 900/002
    // have the same reference but stay at 0, as does inv8.
    EXPECT_EQ(storedLines(), std::vector<std::string>({"900/001|0|400/003|inv7|10.00|1", "900/001|0|400/003|INV7|20.00|1",
                                                       "900/001|0|400/003|inv8|30.00|0", "900/001|1|100/001|Inv7|40.00|0",
                                                       "900/002|0|400/003|INV7|50.00|0"}));
    // And back again.
    ASSERT_TRUE(t.locate("Verw", {Value("INV7")}));
    t.edit();
    t.field("Recon").setBoolean(false);
    ASSERT_TRUE(t.post());
    // The mark is taken off through INV7 although it was set through inv7, so it spreads from any
    // line of the group and in both directions.
    EXPECT_EQ(one("SELECT SUM(Recon) FROM Bondel"), "0");
}

// The trigger compares with the exact spelling, so of the three lines only the update of Inv7
// fails. INV7 on its own could have been marked, which is what makes a half-finished spread
// visible.
TEST_F(BondelWindowTest, TheReconciledMarkSpreadsOverTheWholeGroupOrOverNoneOfIt) {
    storeLine("900/001", 0, "400/003", "inv7", "10");
    storeLine("900/001", 0, "400/003", "INV7", "20");
    storeLine("900/001", 0, "400/003", "Inv7", "30");
    exec("CREATE TRIGGER forced BEFORE UPDATE ON Bondel WHEN NEW.Verw = 'Inv7' AND NEW.Recon = 1 "
         "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
    openWindow();
    Dataset& t = w->BetTable;
    ASSERT_TRUE(t.locate("Verw", {Value("inv7")}));
    ModalDriver driver;
    // The failure is shown to the user in a dialog and has to be answered for post() to return.
    driver.expect({"forced failure", mrOk});
    t.edit();
    t.field("Recon").setBoolean(true);
    t.post();
    EXPECT_EQ(driver.pending(), 0);
    // The saved line keeps its mark; the rest of its group is left as it was, not marked in part.
    EXPECT_EQ(storedLines(), std::vector<std::string>({"900/001|0|400/003|inv7|10.00|1", "900/001|0|400/003|INV7|20.00|0",
                                                       "900/001|0|400/003|Inv7|30.00|0"}));
}

TEST_F(BondelWindowTest, TheTotalsLabelsSumTheCurrentReferenceOfThePageAndCashBook) {
    storeLine("900/001", 0, "400/003", "Stat1/3", "1000");
    storeLine("900/001", 0, "400/003", "STAT1/3", "500");
    storeLine("900/001", 0, "400/003", "Other", "7.5");
    storeLine("900/001", 1, "100/001", "stat1/3", "40");
    storeLine("900/002", 0, "400/003", "Stat1/3", "50");
    openWindow();
    Dataset& t = w->BetTable;
    ASSERT_TRUE(t.locate("Verw", {Value("Stat1/3")}));
    // 1000 + 500 = 1500: both spellings count, while the 40 on the deposits page and the 50 in the
    // other cash book do not. The label uses the spelling of the current line.
    EXPECT_EQ(w->BetTotaalLabel->text(), "Stat1/3 = R 1500.00");
    ASSERT_TRUE(t.locate("Verw", {Value("Other")}));
    EXPECT_EQ(w->BetTotaalLabel->text(), "Other = R 7.50");
    // The deposits page has its own label, and its total does not move with the payments grid.
    EXPECT_EQ(w->DepTotaalLabel->text(), "stat1/3 = R 40.00");
    // A line without a reference clears the label.
    click(w->CheckBox6);
    click(w->DBNavigator1->button(NavButton::Insert));
    // The label must follow the field while the line is still being typed; nothing has been saved
    // at this point.
    t.field("Verw").clear();
    EXPECT_EQ(w->BetTotaalLabel->text(), "");
    click(w->DBNavigator1->button(NavButton::Cancel));
}

// Reference, date, period and account are chosen so that the payments give a different order for
// date and for period than for reference.
TEST_F(BondelWindowTest, TheSortMenusOrderTheirPage) {
    storeLine("900/001", 0, "400/003", "C", "1", 1, false, "2024-03-05", 2);
    storeLine("900/001", 0, "100/001", "A", "2", 1, false, "2024-03-09", 1);
    storeLine("900/001", 0, "200/001", "B", "3", 1, false, "2024-03-01", 3);
    storeLine("900/001", 1, "400/003", "Z", "4", 1, false, "2024-03-02", 3);
    storeLine("900/001", 1, "100/001", "Y", "5", 1, false, "2024-03-01", 1);
    openWindow();
    struct Case { QAction* item; QStringList refs; const char* order; };
    // Each order starts with the cash book, and the chosen field decides within it. By date the
    // lines run B (1 March), C (5 March), A (9 March); by period A (1), C (2), B (3).
    const Case cases[] = {
        {w->Date1, {"B", "C", "A"}, "GBRek;Datum"},
        {w->Period1, {"A", "C", "B"}, "GBRek;Periode"},
        {w->AccNo1, {"A", "B", "C"}, "GBRek;Rekno"},
        {w->Reference1, {"A", "B", "C"}, "GBRek;Verw"},
    };
    for (const Case& c : cases) {
        c.item->trigger();
        EXPECT_EQ(column(w->BetGrid, "Verw"), c.refs) << c.order;
        EXPECT_EQ(w->BetTable.indexFieldNames(), c.order);
        // The menu entries act as a group: the chosen one is checked and the others are not.
        for (QAction* a : w->PM_SortPayments->actions()) EXPECT_EQ(a->isChecked(), a == c.item) << c.order;
        EXPECT_EQ(column(w->DepGrid, "Verw"), QStringList({"Y", "Z"})) << "the deposits keep their order";
    }
    // Y comes before Z by date, account, period and reference alike, so the rows look the same
    // after each choice. The check marks at the end tell which order is in force.
    w->Date2->trigger();
    EXPECT_EQ(column(w->DepGrid, "Verw"), QStringList({"Y", "Z"}));
    w->AccNo2->trigger();
    EXPECT_EQ(column(w->DepGrid, "Verw"), QStringList({"Y", "Z"}));
    w->Period2->trigger();
    EXPECT_EQ(column(w->DepGrid, "Verw"), QStringList({"Y", "Z"}));
    EXPECT_TRUE(w->Period2->isChecked());
    EXPECT_FALSE(w->Reference2->isChecked());
}

// Button, page and Tipe have the same number in every case, so one index picks the button and the
// grid and the same number selects the stored lines.
TEST_F(BondelWindowTest, TheClearButtonsAskAndOnlyYesClears) {
    struct Case { const char* name; int page; int tipe; const char* question; };
    const Case cases[] = {
        {"payments", 0, 0, "Clear all payments in table?"},
        {"deposits", 1, 1, "Clear all deposits in table?"},
        {"recurring payments", 2, 2, "Clear all recurring payments in table?"},
        {"recurring deposits", 3, 3, "Clear all recurring deposits in table?"},
    };
    for (const Case& c : cases) {
        exec("DELETE FROM Bondel");
        // Four kinds of line in two cash books make 8 stored lines, so anything cleared beyond the
        // chosen page changes one of the counts below.
        for (int tipe = 0; tipe < 4; ++tipe) {
            storeLine("900/001", tipe, "400/003", "R" + std::to_string(tipe), "1");
            storeLine("900/002", tipe, "400/003", "S" + std::to_string(tipe), "1");
        }
        openWindow();
        // The arrays are filled inside the loop because openWindow() has just replaced the window,
        // and the old pointers are gone.
        QPushButton* buttons[] = {w->Button1, w->Button2, w->Button3, w->Button4};
        {
            ModalDriver driver;
            driver.expect({c.question, mrNo});
            click(buttons[c.page]);
            EXPECT_EQ(driver.pending(), 0) << c.name;
        }
        EXPECT_EQ(storedLines().size(), 8u) << c.name;
        {
            ModalDriver driver;
            driver.expect({c.question, mrYes});
            click(buttons[c.page]);
        }
        const std::string left = one("SELECT COUNT(*) FROM Bondel WHERE Tipe = " + std::to_string(c.tipe));
        // The recurring deposits of every cash book go; the other pages keep the other cash book's lines.
        EXPECT_EQ(left, c.tipe == 3 ? "0" : "1") << c.name;
        // The three other kinds keep their lines in both cash books, 3 x 2 = 6.
        EXPECT_EQ(one("SELECT COUNT(*) FROM Bondel WHERE Tipe <> " + std::to_string(c.tipe)), "6") << c.name;
        DBGrid* grids[] = {w->BetGrid, w->DepGrid, w->BetBondelGrid, w->DepBondelGrid};
        EXPECT_EQ(grids[c.page]->model()->rowCount(), 0) << c.name;
    }
}

// A chart without cash books is a valid state: the window still opens, and each command explains
// itself in place of its usual question.
TEST_F(BondelWindowTest, WithoutACashBookThePagesStayClosedAndTheCommandsSaySo) {
    exec("DELETE FROM Kodelys WHERE GBRek IN ('900/001', '900/002')");
    // The stored line belongs to an account that is no cash book. It must neither appear in the
    // grid nor be touched by any of the buttons.
    storeLine("100/000", 0, "400/003", "A1", "1");
    openWindow();
    EXPECT_EQ(w->RekList->count(), 0);
    // No cash book is an empty optional, not an empty account text.
    EXPECT_FALSE(w->cashBook().has_value());
    EXPECT_EQ(w->BetGrid->model()->rowCount(), 0);
    EXPECT_TRUE(w->BetGrid->isReadOnly());
    for (QPushButton* b : {w->SpeedButton1, w->SpeedButton2, w->SpeedButton3, w->SpeedButton4, w->Button1}) {
        ModalDriver driver;
        driver.expect({"There is no cash book in the chart of accounts", mrOk});
        click(b);
        EXPECT_EQ(driver.pending(), 0) << b->objectName().toStdString();
    }
    EXPECT_EQ(storedLines().size(), 1u);
}

// A filled payments page on a common laptop screen: every column is on screen without scrolling and the
// totals label shows the current reference. VT_SCREENSHOT names a PNG file to keep the picture in.
TEST_F(BondelWindowTest, AFilledPaymentsPageShowsEveryColumnOnALaptopScreen) {
    const char* refs[] = {"STAT24/1", "STAT24/1", "STAT24/2", "STAT24/3", "STAT24/3", "STAT24/3", "STAT24/4"};
    const char* accounts[] = {"400/003", "400/005", "200/001", "400/010", "510/001", "550/002", "600/001"};
    const char* amounts[] = {"1150", "86.25", "2300", "45.99", "12500", "1.15", "-230"};
    // Every third line has VAT code 0, the first two carry the mark, the dates run from 1 to 7
    // March, and the periods are 1, 1, 1, 2, 2, 2, 3.
    for (int i = 0; i < 7; ++i)
        storeLine("900/001", 0, accounts[i], refs[i], amounts[i], i % 3 == 2 ? 0 : 1, i == 0 || i == 1, "2024-03-0" + std::to_string(i + 1),
                  1 + i / 3);
    openWindow();
    w->resize(1366, 768);
    // The events are processed so that the new size has reached the layout before any width is
    // measured.
    QApplication::processEvents();
    ASSERT_TRUE(w->BetTable.locate("Verw", {Value("STAT24/3")}));
    // recNo() counts from 1 and the grid's rows from 0.
    w->BetGrid->setCurrentIndex(cell(w->BetGrid, w->BetTable.recNo() - 1, "Verw"));
    QApplication::processEvents();
    // Three lines share STAT24/3: 45.99 + 12500 + 1.15 = 12547.14.
    EXPECT_EQ(w->BetTotaalLabel->text(), "STAT24/3 = R 12547.14");
    auto* header = w->BetGrid->horizontalHeader();
    const int last = header->count() - 1;
    // The last column counts as on screen when at least 40 pixels of it lie inside the viewport;
    // it need not fit whole.
    EXPECT_LE(header->sectionPosition(last) + 40, w->BetGrid->viewport()->width());
    EXPECT_TRUE(w->CloseButton->geometry().right() <= w->Panel7->width());
    const QImage shot = w->grab().toImage();
    EXPECT_EQ(shot.width(), 1366);
    if (const char* file = std::getenv("VT_SCREENSHOT")) shot.save(file);
}

TEST_F(BondelWindowTest, ThePeriodKeyOpensThePeriodWindowAndTheLinesPeriodsAreReadAgain) {
    // Taking period 12 out leaves 12 periods in the year and makes the stored line refer to one
    // that is missing, until the period window generates the full set of 13 again.
    exec("DELETE FROM Periodes WHERE PeriodeNr = 12");
    storeLine("900/001", 0, "400/003", "A", "10", 1, false, "2024-03-01", 12);
    openWindow();
    EXPECT_FALSE(w->PeriodeTable.locate("PeriodeNr", {Value(12)}));
    {
        ModalDriver driver;
        driver.expectWindow({"PeriodeOpstelForm", [](QWidget* win) {
                                 auto* periods = static_cast<TPeriodeOpstelForm*>(win);
                                 EXPECT_EQ(periods, PeriodeOpstelForm);
                                 EXPECT_EQ(periods->PerTable.recordCount(), 12);
                                 periods->MaandList->setCurrentIndex(2);
                                 periods->JaarUpDown->setValue(2024);
                                 click(periods->GenerateButton);
                                 EXPECT_EQ(periods->PerTable.recordCount(), 13);
                                 click(periods->CloseButton);
                             }});
        // This question appears while the handler above is still running, from the click on
        // Generate. It is listed second because the window itself comes up first.
        driver.expect({"Remove current periods to generate new ones?", mrYes});
        w->BetGrid->setCurrentIndex(cell(w->BetGrid, 0, "Periode"));
        pressKey(w->BetGrid, Qt::Key_F6);
        EXPECT_EQ(driver.pending(), 0);
    }
    // The period window exists only while the key is being handled; the global must be null again
    // afterwards.
    EXPECT_EQ(PeriodeOpstelForm, nullptr);
    EXPECT_TRUE(w->PeriodeTable.locate("PeriodeNr", {Value(12)}));
    ModalDriver driver;
    driver.expect({"Post payments to General Ledger ?", mrYes});
    driver.expect({"Done", mrOk});
    click(w->SpeedButton1);
    // One line gives three legs, the exclusive amount, the VAT and the contra leg, and all of them
    // carry period 12.
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies WHERE Periode = 12"), "3");
}

// Checks the date lookup from the deposits page, with a leap day as the chosen date, and reads
// back the stored form with dashes.
TEST_F(BondelWindowTest, TheDateKeyStoresTheDayChosenInTheCalendar) {
    storeLine("900/001", 1, "100/001", "D", "10");
    openWindow();
    // The deposits page is brought to the front first, since the key is sent to a grid on that
    // page.
    w->PageControl1->setCurrentWidget(w->TabSheet2);
    ModalDriver driver;
    driver.expectWindow({"DatumZoemForm", [](QWidget*) {
                             DatumZoemForm->Calendar->setSelectedDate(QDate(2024, 2, 29));
                             click(DatumZoemForm->OKButton);
                         }});
    w->DepGrid->setCurrentIndex(cell(w->DepGrid, 0, "Datum"));
    pressKey(w->DepGrid, Qt::Key_F5);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(one("SELECT Datum FROM Bondel"), "2024-02-29");
    // The deposit lines' account and cash-flow code are typed through the account mask; the payments'
    // account is not masked.
    auto mask = [this](DBGrid* g, const QString& field) {
        for (const GridColumn& c : g->columns())
            if (c.fieldName == field) return c.editMask;
        return QString("<none>");
    };
    EXPECT_EQ(mask(w->DepGrid, "RekNo"), "!999/999;1;_");
    EXPECT_EQ(mask(w->BetGrid, "RekNo"), "");
    EXPECT_EQ(mask(w->BetBondelGrid, "RekNo"), "");
}

// The window is built on the stack and never shown, so the cash book has to be available from
// construction alone. It is destroyed at the end of the test body, before TearDown closes the
// year.
TEST_F(BondelWindowTest, AWindowCreatedHiddenOffersItsCashBookToOthers) {
    TBondelForm hidden;
    EXPECT_FALSE(hidden.isVisible());
    ASSERT_TRUE(hidden.GBSource->active());
    EXPECT_EQ(hidden.GBSource->dataset()->field("GBRek").asString(), "900/001");
    EXPECT_EQ(hidden.GBSource->dataset()->field("Rekening").asString(), "Bank");
}

TEST_F(BondelWindowTest, ThePaymentGridsCostAndCashFlowColumnsHaveTheirKeysToo) {
    // Both switches are needed, because the test puts the cursor in the cost column and in the
    // cash-flow column.
    writeIni(year / "COST.INI", "[COSTING]\nGEBRUIK=1\n");
    writeIni(year / "KV.INI", "[KONTANTVLOEI]\nGEBRUIK=1\n");
    storeLine("900/001", 0, "400/003", "A", "10");
    openWindow();
    {
        ModalDriver driver;
        driver.expectWindow({"KosteZoemForm", [](QWidget*) {
                                 ASSERT_TRUE(KosteZoemForm->LookupTable.locate("Kode", {Value("C01")}));
                                 click(KosteZoemForm->OKButton);
                             }});
        w->BetGrid->setCurrentIndex(cell(w->BetGrid, 0, "KosteKode"));
        pressKey(w->BetGrid, Qt::Key_F5);
        EXPECT_EQ(driver.pending(), 0);
    }
    EXPECT_EQ(one("SELECT KosteKode FROM Bondel"), "C01");
    {
        ModalDriver driver;
        driver.expectWindow({"KVZoemForm", [](QWidget*) {
                                 ASSERT_TRUE(KVZoemForm->LookupTable.locate("KVRek", {Value("110/001")}));
                                 click(KVZoemForm->OKButton);
                             }});
        // The code is cleared directly in the database, behind the window's back, so refreshAll()
        // must follow for the window to work from the changed line. Starting from null proves that
        // the value read back was written by the lookup.
        exec("UPDATE Bondel SET KVRek = NULL");
        w->refreshAll();
        w->BetGrid->setCurrentIndex(cell(w->BetGrid, 0, "KVRek"));
        pressKey(w->BetGrid, Qt::Key_F5);
        EXPECT_EQ(driver.pending(), 0);
    }
    EXPECT_EQ(one("SELECT KVRek FROM Bondel"), "110/001");
    // The cost codes window is created for the key and freed after it; a code added there is read again.
    {
        ModalDriver driver;
        driver.expectWindow({"CostOpstelForm", [](QWidget* win) {
                                 auto* costs = static_cast<TCostOpstelForm*>(win);
                                 // The new code is saved through the cost window's own table;
                                 // finding it afterwards in the batch window's table shows that
                                 // the latter was read again.
                                 costs->CostTable.append();
                                 costs->CostTable.field("Kode").setString("C02");
                                 costs->CostTable.post();
                                 click(costs->ExitButton);
                             }});
        w->BetGrid->setCurrentIndex(cell(w->BetGrid, 0, "KosteKode"));
        pressKey(w->BetGrid, Qt::Key_F6);
        EXPECT_EQ(driver.pending(), 0);
    }
    EXPECT_EQ(CostOpstelForm, nullptr);
    EXPECT_TRUE(w->KosteTable.locate("Kode", {Value("C02")}));
    // Without a cash-flow settings window set up, F6 in a cash-flow column opens nothing.
    ModalDriver driver;
    w->BetGrid->setCurrentIndex(cell(w->BetGrid, 0, "KVRek"));
    pressKey(w->BetGrid, Qt::Key_F6);
    EXPECT_TRUE(driver.seen().isEmpty());
}

// The window reaches the cash-flow settings through a hook. Here the hook is a small function that
// counts its calls and adds a code, standing in for the user's work in those settings.
TEST_F(BondelWindowTest, F6InACashFlowColumnOpensTheCashFlowSettingsAndReadsTheCodesAgain) {
    writeIni(year / "KV.INI", "[KONTANTVLOEI]\nGEBRUIK=1\n");
    storeLine("900/001", 0, "400/003", "A", "10");
    openWindow();
    int opened = 0;
    openCashFlowSettings = [&] {
        ++opened;
        exec("INSERT INTO KVRek (KVRek, Rekening) VALUES ('120/002', 'Salaries')");
    };
    // The hook is global and refers to local variables of this test. The guard clears it however
    // the test is left, so no later test can call it once they are gone.
    struct Unset {
        ~Unset() { openCashFlowSettings = nullptr; }
    } unset;
    ModalDriver driver;
    // Only the cash-flow column reaches that window.
    w->BetGrid->setCurrentIndex(cell(w->BetGrid, 0, "Verw"));
    pressKey(w->BetGrid, Qt::Key_F6);
    // F6 on the reference column must not reach the hook; the count is compared before the
    // cash-flow column is tried.
    EXPECT_EQ(opened, 0);
    w->BetGrid->setCurrentIndex(cell(w->BetGrid, 0, "KVRek"));
    pressKey(w->BetGrid, Qt::Key_F6);
    EXPECT_EQ(opened, 1);
    // The new code is found without reopening the window, and the code from the fixture is still
    // there beside it.
    EXPECT_TRUE(w->KVTable.locate("KVRek", {Value("120/002")}));
    EXPECT_TRUE(w->KVTable.locate("KVRek", {Value("110/001")}));
    EXPECT_TRUE(driver.seen().isEmpty());
}
