// The cash-flow summary and the summary per period as the ledger window runs them from its menus, on
// small years computed by hand: the options dialog answered, `KVloei` read back from the year database,
// the preview exported to PDF and read with pdftotext, the sheet read with openpyxl; and what a command
// leaves behind however it ends (cancelled, a sheet that cannot be written).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "CashFlowCommands.h"
#include "CashFlowFrame.h"
#include "CashFlowSupport.h"
#include "DataUnit.h"
#include "Desktop.h"
#include "GrootbUnit.h"
#include "LedgerReportSupport.h"
#include "LedgerYearFixture.h"
#include "ModalDriver.h"
#include "OpsiesF.h"
#include "PreviewWindow.h"
#include "StatementReports.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

using Row = test::CashTableRow;
using test::expectFooter;
using test::expectLines;

// Fixture for running the ledger window's cash-flow commands from start to finish. A test fills
// the year database with legs and budgets, and a run helper queues the expected dialogs on a
// ModalDriver before it triggers the menu action. The outcome is then read from three places:
// `KVloei` through kvloei(), the preview's text in `printed`, and the workbook's cells in `sheet`.
// Each run replaces the contents of `KVloei`, so rows needed for a later comparison have to be
// copied before the next run.
class CashFlowCommands : public test::CashFlowYearTest {
protected:
    // The summary's year:
    //   100/001 p0 K 7; p1 K 50; p4 K 50 and D 10 (net K 40)      budget BK1 5, BK3 200
    //   200/000 p2 D 20; p5 D 0.004 (below a cent: nothing)        budget BD2 15
    //   600/000 p1 D 5          700/000 p3 K 30        801/000 p3 K 8        800/000 p2 D 3
    //   500/001 p1 K 1000 and 000/000 p1 D 1000 (no row)
    //   900/000 p0 D 100 (the head account: outside the summary's bank)
    //   900/001 p0 D 11; p1 D 50; p2 K 20; p3 D 30                 budget BD2 1000, BK3 1
    void summaryYear() {
        // The accounts are created before the legs and budgets that refer to them. Between them
        // they cover each of the summary's classes, plus accounts that must move no row at all.
        accounts({"000/000", "100/000", "100/001", "200/000", "500/000", "500/001", "600/000", "700/000", "800/000",
                  "801/000", "900/000", "900/001"});
        // leg() takes the debit third and the credit fourth, both as text, with the unused side
        // left empty. This one is a credit of 7 in period 0.
        leg("100/001", 0, "", "7");
        leg("100/001", 1, "", "50");
        leg("100/001", 4, "", "50");
        // Paired with the credit of 50 in the same period to show that an account is netted per
        // period before it is classed. The 40 left over is a receipt, giving 7 + 50 + 40 = 97;
        // without netting, the receipts would be 107 and the payments 10 higher.
        leg("100/001", 4, "10", "");
        leg("200/000", 2, "20", "");
        leg("200/000", 5, "0.004", "");
        leg("600/000", 1, "5", "");
        leg("700/000", 3, "", "30");
        leg("801/000", 3, "", "8");
        leg("800/000", 2, "3", "");
        // This leg and the next balance each other at 1000, large enough that a stray contribution
        // from either account would stand out in any total.
        leg("500/001", 1, "", "1000");
        leg("000/000", 1, "1000", "");
        leg("900/000", 0, "100", "");
        leg("900/001", 0, "11", "");
        leg("900/001", 1, "50", "");
        leg("900/001", 2, "", "20");
        leg("900/001", 3, "30", "");
        budget("100/001", "BK1", "5");
        budget("100/001", "BK3", "200");
        budget("200/000", "BD2", "15");
        // The bank's budget reaches only the last row's second column: 1000 through period 2, and
        // 1000 - 1 = 999 once period 3 is included.
        budget("900/001", "BD2", "1000");
        budget("900/001", "BK3", "1");
    }

    // The year per period, where the head bank account carries the opening balance and a payment to a
    // debtor is no bank movement, so the calculated closing balance differs from the ledger's:
    //   900/000 p0 D 1000;  900/001 p1 D 50, p2 K 20, p3 D 30;  100/001 p1 K 50;  200/000 p2 D 20;
    //   700/000 p3 K 30;  600/000 p1 D 5
    void perPeriodYear() {
        accounts({"100/001", "200/000", "600/000", "700/000", "900/000", "900/001"});
        // The opening balance sits on the head account while the movements sit on 900/001, so the
        // per-period report has to add both to open at 1000.
        leg("900/000", 0, "1000", "");
        leg("900/001", 1, "50", "");
        leg("900/001", 2, "", "20");
        leg("900/001", 3, "30", "");
        leg("100/001", 1, "", "50");
        leg("200/000", 2, "20", "");
        leg("700/000", 3, "", "30");
        // This debit of 5 has no counterpart on the bank. It makes period 1's calculated closing
        // balance 1000 + 50 - 5 = 1045, against 1050 in the ledger.
        leg("600/000", 1, "5", "");
    }

    // The summary's rows as "label|P1|P2", checking that P3 to P12 stay NULL.
    std::vector<std::string> summaryRows() {
        std::vector<std::string> out;
        for (const Row& r : kvloei()) {
            // A NULL column reads back as "~", which keeps a column that was never filled apart
            // from one holding 0. Element 0 of a row is the label, so the index equals the period
            // column's number.
            for (int i = 3; i <= 12; ++i) EXPECT_EQ(r[static_cast<size_t>(i)], "~") << r[0] << " P" << i;
            out.push_back(r[0] + "|" + r[1] + "|" + r[2]);
        }
        return out;
    }

    // Builds the step that answers the options dialog. b and e are positions in the two period
    // lists, not period numbers, and -1 leaves the dialog's own choice standing. With accept false
    // the second button is clicked, which cancels.
    static test::WindowStep options(int b, int e, bool accept = true, std::function<void(TOpsiesForm&)> look = {}) {
        // Captured by value because the step runs later, when the dialog opens, long after
        // options() has returned.
        return {"OpsiesForm", [=](QWidget* w) {
                    auto& f = *static_cast<TOpsiesForm*>(w);
                    // The look callback runs before any selection or click, so it sees the dialog
                    // exactly as the command set it up.
                    if (look) look(f);
                    if (b >= 0) f.BPerList->setCurrentIndex(b);
                    if (e >= 0) f.EPerList->setCurrentIndex(e);
                    test::click(accept ? f.Button1 : f.Button2);
                }};
    }
    // Runs the summary once, to the preview or to a sheet. The name only labels the preview step;
    // the sheet is read back under its fixed name.
    void runSummary(const char* name, int b, int e, bool toSheet) {
        test::ModalDriver driver;
        // The steps are queued before the trigger because the windows are modal: trigger() does
        // not return until they have been answered. Their order matters too, options first and
        // then the preview.
        driver.expectWindow(options(b, e));
        if (!toSheet) driver.expectWindow(preview(name));
        withWindow([&] { command(toSheet ? "Summary1" : "Opsomming1")->trigger(); });
        // Both checks are needed. A pending step means that an expected window never came, and an
        // unexpected entry means that one came which nobody had queued.
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        if (toSheet) readSheet("Summary");
    }
    // The per-period report covers the whole year and asks for no range, so no options step is
    // queued. If an options dialog did open, it would be reported as unexpected.
    void runPerPeriod(const char* name, bool toSheet) {
        test::ModalDriver driver;
        if (!toSheet) driver.expectWindow(preview(name));
        withWindow([&] { command(toSheet ? "SummaryperPeriod1" : "OpsommingperPeriode1")->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        if (toSheet) readSheet("Summary per Period");
    }
};

}  // namespace

// ---------------------------------------------------------------------------------- summary

TEST_F(CashFlowCommands, SummaryOverRangesOfPeriods) {
    summaryYear();
    struct Case {
        const char* name;
        int b, e;
        std::vector<std::string> rows;  // label|actual|budget
    };
    // Each case lists all sixteen rows in report order. The sums can be followed down a column:
    // for the whole year 97 + 8 + 30 = 135 received, 20 + 5 + 3 = 28 paid, and 135 - 28 = 107 left
    // over.
    const std::vector<Case> cases = {
        // The default range: period 0 counts as receipts (the 7), the budget from period 1; the head bank
        // account's 100 is left out; the 0.004 nets to nothing; period 4 nets to a credit of 40.
        {"whole year", -1, -1,
         {"Inkomstes (inkomstestaat)|97|205", "Lenings (balansstaat)|8|0", "Debiteure ontvangstes|0|0",
          "Beskikbaar deur krediteure|30|0", "BTW nog nie oorbetaal|0|0", "Totale ontvangstes|135|205",
          "Uitgawes (inkomstestaat)|20|15", "Betalings (balansstaat)|0|0", "Beskikbaar gestel vir debiteure|5|0",
          "Krediteure betalings|0|0", "BTW oorbetaal|3|0", "Totale betalings|28|15", "Surplus/Tekort|107|190",
          "Begin bank|0|0", "Eind banksaldo bereken|107|190", "Eind rekenaar saldo|71|999"}},
        // One period: the bank balance at the end of period 2 opens it.
        {"period 3", 3, 3,
         {"Inkomstes (inkomstestaat)|0|200", "Lenings (balansstaat)|8|0", "Debiteure ontvangstes|0|0",
          "Beskikbaar deur krediteure|30|0", "BTW nog nie oorbetaal|0|0", "Totale ontvangstes|38|200",
          "Uitgawes (inkomstestaat)|0|0", "Betalings (balansstaat)|0|0", "Beskikbaar gestel vir debiteure|0|0",
          "Krediteure betalings|0|0", "BTW oorbetaal|0|0", "Totale betalings|0|0", "Surplus/Tekort|38|200",
          "Begin bank|41|41", "Eind banksaldo bereken|79|241", "Eind rekenaar saldo|71|999"}},
        // The bank's budget moves only the budgeted closing balance.
        {"periods 1 to 2", 1, 2,
         {"Inkomstes (inkomstestaat)|50|5", "Lenings (balansstaat)|0|0", "Debiteure ontvangstes|0|0",
          "Beskikbaar deur krediteure|0|0", "BTW nog nie oorbetaal|0|0", "Totale ontvangstes|50|5",
          "Uitgawes (inkomstestaat)|20|15", "Betalings (balansstaat)|0|0", "Beskikbaar gestel vir debiteure|5|0",
          "Krediteure betalings|0|0", "BTW oorbetaal|3|0", "Totale betalings|28|15", "Surplus/Tekort|22|-10",
          "Begin bank|11|11", "Eind banksaldo bereken|33|1", "Eind rekenaar saldo|41|1000"}},
        // Begin after end: nothing summed, the balances still over 0..4 and 0..2.
        {"b after e", 5, 2,
         {"Inkomstes (inkomstestaat)|0|0", "Lenings (balansstaat)|0|0", "Debiteure ontvangstes|0|0",
          "Beskikbaar deur krediteure|0|0", "BTW nog nie oorbetaal|0|0", "Totale ontvangstes|0|0",
          "Uitgawes (inkomstestaat)|0|0", "Betalings (balansstaat)|0|0", "Beskikbaar gestel vir debiteure|0|0",
          "Krediteure betalings|0|0", "BTW oorbetaal|0|0", "Totale betalings|0|0", "Surplus/Tekort|0|0",
          "Begin bank|71|71", "Eind banksaldo bereken|71|71", "Eind rekenaar saldo|41|1000"}},
    };
    // The cases share one database year and run one after another, so each also shows that the
    // rows of the run before it are replaced and not added to.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runSummary(c.name, c.b, c.e, false);
        EXPECT_EQ(summaryRows(), c.rows);
        expectClean();
    }
}

TEST_F(CashFlowCommands, SummaryIsPrintedAsACashFlowStatement) {
    summaryYear();
    // Both positions are -1, so the dialog's default range is used. It begins at period 0, which
    // is why the title starts at 2024/02/01 while period 1 starts in March.
    runSummary("Summary", -1, -1, false);
    expectLines(printed, {"Acme Trading", "Cash flow summary from 2024/02/01 to 2025/02/28",
                          "Description Amount Budget", "Inkomstes (inkomstestaat) 97 205", "Totale ontvangstes 135 205",
                          "Surplus/Tekort 107 190", "Begin bank 0 0", "Eind rekenaar saldo 71 999"});
    expectFooter(printed);
    bool portrait = false;
    // A4 upright is 595 by 842 points. The flag is gathered over all the lines because pdfinfo
    // prints many properties and only one of them gives the page size.
    for (const std::string& l : test::pdfInfo(lastPdf)) portrait |= l.find("Page size:") == 0 && l.find(" 595 x 842 ") != std::string::npos;
    EXPECT_TRUE(portrait) << test::joined(test::pdfInfo(lastPdf));
    expectClean();
}

TEST_F(CashFlowCommands, SummarySheetCarriesTheRowsAsValues) {
    summaryYear();
    runSummary("Summary", 1, 2, true);
    // The title is in row 1 and the headings in row 3, so report row n lands in sheet row n + 3:
    // Surplus/Deficit is row 13 and stands in A16, and the sixteenth row stands in A19.
    expectLines(sheet, {"sheet|Summary", "merged|A1:C1", "width|A|35", "width|B|20", "width|C|20",
                        "A1|s|Acme Trading Cash flow summary from 2024/03/01 to 2024/04/30|FFC0C0C0|all||General",
                        "A3|s|Description|FFC0C0C0|all||General", "B3|s|Amount|FFC0C0C0|all||General",
                        "C3|s|Budget|FFC0C0C0|all||General", "A4|s|Income (income statement)||all||General",
                        "B4|n|50||all||General", "C4|n|5||all||General", "A16|s|Surplus/Deficit||all||General",
                        "C16|n|-10||all||General", "A19|s|End computer balance||all||General",
                        "B19|n|41||all||General", "C19|n|1000||all||General"});
    // Row 2 separates the title from the headings, and A20 would be a seventeenth report row; both
    // must be empty.
    EXPECT_TRUE(test::linesStarting(sheet, "A2|").empty()) << test::joined(sheet);
    EXPECT_TRUE(test::linesStarting(sheet, "A20|").empty()) << test::joined(sheet);
    for (const std::string& l : sheet) {
        EXPECT_EQ(l.find("|f|"), std::string::npos) << l;
        EXPECT_EQ(l.find("|b|"), std::string::npos) << l;
        // Picks out the lines that describe cells. A cell's address is two or three characters
        // long, as in A1 or B16, while the prefixes "sheet", "merged" and "width" are longer and
        // carry no number format.
        if (l.find('|') == 2 || l.find('|') == 3) {
            EXPECT_TRUE(l.ends_with("|General")) << l;
        }
    }
    // The sheet's rows carry the English labels; KVloei keeps them.
    EXPECT_EQ(summaryRows().front(), "Income (income statement)|50|5");
    expectClean();
}

TEST_F(CashFlowCommands, DialogForcesAPeriodRangeAndCancelShowsNothing) {
    summaryYear();
    // A leftover row from an earlier report, planted so that the empty table at the end proves the
    // command cleared it even though the dialog was cancelled.
    db().execute("INSERT INTO KVloei (Beskrywing, P1) VALUES ('left from before', 1)");
    test::ModalDriver driver;
    driver.expectWindow(options(-1, -1, false, [](TOpsiesForm& f) {
        // The colour of a greyed-out list is compared with the form's own palette instead of a
        // fixed value, so the check holds under whatever style the test runs in.
        const QColor buttonFace = f.palette().color(QPalette::Button);
        EXPECT_FALSE(f.BRekList->isEnabled());
        EXPECT_FALSE(f.ERekList->isEnabled());
        EXPECT_EQ(f.BRekList->palette().color(QPalette::Base), buttonFace);
        EXPECT_EQ(f.ERekList->palette().color(QPalette::Base), buttonFace);
        EXPECT_TRUE(f.PerCheck->isChecked());
        EXPECT_FALSE(f.PerCheck->isEnabled());
        EXPECT_FALSE(f.DatCheck->isEnabled());
        EXPECT_FALSE(f.DatCheck->isChecked());
        EXPECT_TRUE(f.BPerList->isEnabled());
        EXPECT_TRUE(f.EPerList->isEnabled());
        EXPECT_NE(f.BPerList->palette().color(QPalette::Base), buttonFace);
        // The default range spans the whole list, from the entry for period 0 at position 0 to the
        // entry for period 12 at position 12.
        EXPECT_EQ(f.BPerList->currentIndex(), 0);
        EXPECT_EQ(f.EPerList->currentIndex(), 12);
    }));
    withWindow([&] { command("Opsomming1")->trigger(); });
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.seen().isEmpty()) << driver.seen().join(" / ").toStdString();
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    EXPECT_TRUE(kvloei().empty());
    expectClean();
}

TEST_F(CashFlowCommands, SummaryWithoutPeriodsSaysSoBeforeItsDialog) {
    summaryYear();
    db().execute("DELETE FROM Periodes");
    test::ModalDriver driver;
    // Only the message is queued and no options step, so a dialog opening before or after it would
    // be reported as unexpected.
    driver.expect({"There are no periods - set up the periods first", mrOk});
    withWindow([&] { command("Summary1")->trigger(); });
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    EXPECT_TRUE(kvloei().empty());
    EXPECT_FALSE(fs::exists(outDir / "Summary.xlsx"));
    expectClean();
}

// ---------------------------------------------------------------------------------- classes

TEST_F(CashFlowCommands, EachAccountMovesTheRowsOfItsClass) {
    // A credit of 10 in period 1 and a debit of 4 in period 2 on one account; the rows that move.
    struct Case {
        const char* account;
        // The rows that should move when the account nets to a credit and when it nets to a debit.
        // In this table the payments row is the receipts row plus six.
        int receiptsRow, paymentsRow;  // 1-based report rows; 0: none
        bool bank;
    };
    // The accounts sit on both sides of each class boundary. For example 600/000 and 600/001
    // belong to row 3, while their neighbours 599/000 and 601/000 fall back to row 2.
    for (const Case& c : {Case{"000/000", 0, 0, false}, Case{"001/000", 1, 7, false}, Case{"499/000", 1, 7, false},
                          Case{"500/000", 0, 0, false}, Case{"500/001", 0, 0, false}, Case{"500/002", 0, 0, false},
                          Case{"501/000", 2, 8, false}, Case{"599/000", 2, 8, false}, Case{"600/000", 3, 9, false},
                          Case{"600/001", 3, 9, false}, Case{"601/000", 2, 8, false}, Case{"699/000", 2, 8, false},
                          Case{"700/000", 4, 10, false}, Case{"701/000", 2, 8, false}, Case{"800/000", 5, 11, false},
                          Case{"801/000", 2, 8, false}, Case{"899/000", 2, 8, false}, Case{"900/000", 0, 0, true},
                          Case{"900/001", 0, 0, true}, Case{"901/000", 2, 8, false}, Case{"999/000", 2, 8, false}}) {
        SCOPED_TRACE(c.account);
        // Leaves the account under test as the only one in the year, so any row that moves must
        // have been moved by it.
        db().execute("DELETE FROM Kodelys; DELETE FROM Transaksies;");
        account(c.account, "One");
        leg(c.account, 1, "", "10");
        leg(c.account, 2, "4", "");
        // The per-period report is used because it keeps the two periods in separate columns: the
        // credit shows in column 1 and the debit in column 2.
        runPerPeriod(c.account, true);
        const std::vector<Row> rows = kvloei();
        ASSERT_EQ(rows.size(), 16u);
        for (size_t r = 0; r < 16; ++r) {
            const int row = static_cast<int>(r) + 1;
            std::string_view want1 = "0", want2 = "0";
            // A receipt also appears in the receipts total, row 6. The next line does the same for
            // payments and their total in row 12.
            if (row == c.receiptsRow || (row == 6 && c.receiptsRow)) want1 = "10";
            if (row == c.paymentsRow || (row == 12 && c.paymentsRow)) want2 = "4";
            // The surplus is receipts less payments in each column, so the debit of 4 in period 2
            // shows as -4.
            if (row == 13 && c.receiptsRow) want1 = "10", want2 = "-4";
            // A bank leg is neither receipt nor payment. Column 1 opens at 0 and column 2 at -10,
            // and with no surplus the calculated closing balance equals the opening one.
            if (c.bank && (row == 14 || row == 15)) want1 = "0", want2 = "-10";
            // The ledger balance does follow the bank legs: -10 after the credit, then -10 + 4 =
            // -6 after the debit.
            if (c.bank && row == 16) want1 = "-10", want2 = "-6";
            // With no bank account in the year each column opens at 0, so its calculated closing
            // balance is just its own surplus. Column 2 is therefore -4 and not 10 - 4 = 6.
            if (!c.bank && c.receiptsRow && row == 15) want1 = "10", want2 = "-4";
            EXPECT_EQ(rows[r][1], want1) << rows[r][0];
            EXPECT_EQ(rows[r][2], want2) << rows[r][0];
        }
        // The summary leaves the head bank account out, the per-period report counts it.
        if (std::string(c.account) == "900/000") {
            // This run overwrites `KVloei`, which is harmless here because the per-period rows
            // were copied and checked above.
            runSummary("head bank", -1, -1, false);
            EXPECT_EQ(summaryRows().back(), "Eind rekenaar saldo|0|0");
        }
        if (std::string(c.account) == "900/001") {
            runSummary("bank", -1, -1, false);
            EXPECT_EQ(summaryRows().back(), "Eind rekenaar saldo|-6|0");
        }
    }
}

// A report keeps its full layout when there is nothing to sum: the rows do not depend on accounts
// or legs being present, and the amounts are 0, not NULL.
TEST_F(CashFlowCommands, AnEmptyYearAndAnEmptyChartGiveSixteenRowsOfZeros) {
    for (bool chart : {true, false}) {
        SCOPED_TRACE(chart ? "accounts without legs" : "no accounts");
        db().execute("DELETE FROM Kodelys; DELETE FROM Transaksies;");
        if (chart) accounts({"100/001", "600/000", "900/001"});
        runPerPeriod("empty", false);
        std::vector<Row> rows = kvloei();
        ASSERT_EQ(rows.size(), 16u);
        for (const Row& r : rows)
            for (size_t p = 1; p <= 12; ++p) EXPECT_EQ(r[p], "0") << r[0] << " P" << p;
        runSummary("empty", -1, -1, false);
        const std::vector<std::string> summary = summaryRows();
        ASSERT_EQ(summary.size(), 16u);
        for (const std::string& r : summary) EXPECT_TRUE(r.ends_with("|0|0")) << r;
    }
}

// ---------------------------------------------------------------------------------- per period

TEST_F(CashFlowCommands, PerPeriodStartsEachColumnFromItsOwnOpeningBalance) {
    perPeriodYear();
    runPerPeriod("Summary per period", false);
    const std::vector<Row> rows = kvloei();
    ASSERT_EQ(rows.size(), 16u);
    // Joins the label of a 1-based report row with its first n periods, so one comparison covers
    // the row and a failure shows it whole.
    auto cols = [&](size_t row, size_t n) {
        std::string s = rows[row - 1][0];
        for (size_t k = 1; k <= n; ++k) s += "|" + rows[row - 1][k];
        return s;
    };
    EXPECT_EQ(cols(1, 4), "Inkomstes (inkomstestaat)|50|0|0|0");
    EXPECT_EQ(cols(4, 4), "Beskikbaar deur krediteure|0|0|30|0");
    EXPECT_EQ(cols(6, 4), "Totale ontvangstes|50|0|30|0");
    EXPECT_EQ(cols(7, 4), "Uitgawes (inkomstestaat)|0|20|0|0");
    EXPECT_EQ(cols(9, 4), "Beskikbaar gestel vir debiteure|5|0|0|0");
    EXPECT_EQ(cols(12, 4), "Totale betalings|5|20|0|0");
    EXPECT_EQ(cols(13, 4), "Surplus/Tekort|45|-20|30|0");
    // Each opening balance is the ledger's bank balance before that period: 1000, then 1000 + 50,
    // then 1050 - 20, then 1030 + 30.
    EXPECT_EQ(cols(14, 4), "Begin bank|1000|1050|1030|1060");
    // Chained from the calculated balance, column 2 would read 1025.
    EXPECT_EQ(cols(15, 4), "Eind banksaldo bereken|1045|1030|1060|1060");
    EXPECT_EQ(cols(16, 4), "Eind rekenaar saldo|1050|1030|1060|1060");
    // The closing balance of a column opens the next one.
    for (size_t k = 1; k < 12; ++k) EXPECT_EQ(rows[15][k], rows[13][k + 1]) << k;
    // Index 12 is row 13, the surplus. The last period has no movement, so its surplus is 0 while
    // the bank balance of 1060 still carries through to the end of the year.
    EXPECT_EQ(rows[12][12], "0");
    EXPECT_EQ(rows[15][12], "1060");
    expectLines(printed, {"Acme Trading", "Cash flow statement per period",
                          "Description Mar 2024 Apr 2024 May 2024 Jun 2024 Jul 2024 Aug 2024 Sep 2024 Oct 2024 Nov 2024 "
                          "Dec 2024 Jan 2025 Feb 2025",
                          "Begin bank 1,000.00 1,050.00 1,030.00 1,060.00 1,060.00 1,060.00 1,060.00 1,060.00 1,060.00 "
                          "1,060.00 1,060.00 1,060.00",
                          "Surplus/Tekort 45.00 -20.00 30.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00",
});
    expectFooter(printed);
    bool landscape = false;
    // The same A4 page lying down, 842 by 595 points, which gives the twelve month columns their
    // room.
    for (const std::string& l : test::pdfInfo(lastPdf)) landscape |= l.find("Page size:") == 0 && l.find(" 842 x 595 ") != std::string::npos;
    EXPECT_TRUE(landscape) << test::joined(test::pdfInfo(lastPdf));
    expectClean();

    // The sheet of the same report carries the same amounts under the English labels.
    const std::vector<Row> screen = rows;
    runPerPeriod("sheet", true);
    expectLines(sheet, {"sheet|Summary per Period", "merged|A1:M1", "width|A|35", "width|B|12", "width|M|12",
                        "A1|s|Acme Trading Cash flow statement per period|FFC0C0C0|all||General",
                        "A3|s|Description|FFC0C0C0|all||General",
                        "B3|s|Mar 2024|FFC0C0C0|all||General", "C3|s|Apr 2024|FFC0C0C0|all||General",
                        "M3|s|Feb 2025|FFC0C0C0|all||General", "A17|s|Start banking||all||General",
                        "A19|s|End computer balance||all||General"});
    // Column letters for periods 1 to 12; A holds the description. Period k is therefore at
    // columns[k - 1], and report row r, counted from 0, is in sheet row r + 4.
    const char* columns = "BCDEFGHIJKLM";
    for (size_t r = 0; r < 16; ++r)
        for (size_t k = 1; k <= 12; ++k)
            EXPECT_TRUE(test::hasLine(sheet, std::string(1, columns[k - 1]) + std::to_string(r + 4) + "|n|" + screen[r][k] +
                                                 "||all||General"))
                << r << " " << k;
    EXPECT_TRUE(test::linesStarting(sheet, "A2|").empty());
    for (const std::string& l : sheet) {
        EXPECT_EQ(l.find("|f|"), std::string::npos) << l;
        EXPECT_EQ(l.find("|b|"), std::string::npos) << l;
    }
    expectClean();
}

// The headings count twelve months on from the start of period 1 and stay in English whatever the
// default locale is.
TEST_F(CashFlowCommands, MonthHeadingsReadOnlyPeriodOnesBeginDate) {
    perPeriodYear();
    // A default-constructed QLocale takes the default in force at that moment, so this keeps the
    // setting that is put back after the run.
    const QLocale before;
    // German writes several of these months differently, December as Dez for instance, so headings
    // that followed the default locale would fail the comparison.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Period 1 in January; period 2 begins in a far year, which the headings never read.
    db().execute("UPDATE Periodes SET BeginDatum = '2025-01-01' WHERE PeriodeNr = 1;"
                 "UPDATE Periodes SET BeginDatum = '2031-07-01' WHERE PeriodeNr = 2;");
    runPerPeriod("january", true);
    // Restored straight after the run, because the default locale is shared by the whole process
    // and would otherwise affect the runs and tests that follow.
    QLocale::setDefault(before);
    expectLines(sheet, {"B3|s|Jan 2025|FFC0C0C0|all||General", "C3|s|Feb 2025|FFC0C0C0|all||General",
                        "D3|s|Mar 2025|FFC0C0C0|all||General", "M3|s|Dec 2025|FFC0C0C0|all||General"});
    // Fewer than two period rows: the columns are numbered.
    db().execute("DELETE FROM Periodes WHERE PeriodeNr > 0");
    runPerPeriod("numbered", true);
    expectLines(sheet, {"B3|s|1|FFC0C0C0|all||General", "M3|s|12|FFC0C0C0|all||General"});
    expectClean();
}

// ---------------------------------------------------------------------------------- failures

TEST_F(CashFlowCommands, AReportAfterASheetThatCannotBeWrittenRunsClean) {
    perPeriodYear();
    struct Case {
        const char* command;
        const char* sheetName;
        bool dialog;
    };
    for (const Case& c : {Case{"Summary1", "Summary", true}, Case{"SummaryperPeriod1", "Summary per Period", false}}) {
        SCOPED_TRACE(c.command);
        // A folder where the workbook's file should go: the sheet cannot be written.
        const fs::path blocked = outDir / (std::string(c.sheetName) + ".xlsx");
        // The folder is given a child so that it is not empty, and a plain delete of the target
        // name cannot clear the way for the workbook.
        fs::create_directories(blocked / "in the way");
        test::ModalDriver driver;
        if (c.dialog) driver.expectWindow(options(-1, -1));
        driver.expect({"", mrOk});
        withWindow([&] { command(c.command)->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        // The failure is reported once; a second message box for the same sheet would fail here.
        ASSERT_EQ(driver.boxes().size(), 1u);
        expectClean();
        EXPECT_TRUE(GrootbForm->MainMenu1->isEnabled());
        // The runs below write workbooks under these same names, so the obstacle has to go first.
        fs::remove_all(blocked);

        // Every other report runs after it.
        runSummary("after summary", -1, -1, false);
        // The summary leaves out the 1000 on the head account: 50 - 20 + 30 = 60. The per-period
        // run below counts it and closes period 1 at 1000 + 50 = 1050.
        EXPECT_EQ(summaryRows().back(), "Eind rekenaar saldo|60|0");
        runPerPeriod("after per period", false);
        EXPECT_EQ(kvloei().back()[1], "1050");
        runSummary("after", -1, -1, true);
        runPerPeriod("after", true);
        EXPECT_FALSE(test::linesStarting(sheet, "A19|s|End computer balance").empty()) << test::joined(sheet);
        expectClean();
    }
}

// Replacing the report's rows must be all or nothing. When an insert fails partway, the sixteen
// old rows have to come back, not a mixture and not an empty table.
TEST_F(CashFlowCommands, AReportWhoseRowsCannotAllBeWrittenLeavesTheLastReportAsItWas) {
    perPeriodYear();
    runPerPeriod("before", false);
    const std::vector<Row> before = kvloei();
    ASSERT_EQ(before.size(), 16u);
    // The table takes no more than nine rows at a time: the tenth row of the next report fails.
    db().execute("CREATE TRIGGER KVloeiFull BEFORE INSERT ON KVloei WHEN (SELECT COUNT(*) FROM KVloei) >= 9 "
                 "BEGIN SELECT RAISE(ABORT, 'KVloei is full'); END;");
    test::ModalDriver driver;
    driver.expect({"KVloei is full", mrOk});
    int shownRows = -1;
    withWindow([&] {
        command("SummaryperPeriod1")->trigger();
        // Read inside the callback, while the window is still open and its view of the table can
        // be asked for its count.
        shownRows = GrootbForm->KTable->recordCount();
    });
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    EXPECT_EQ(kvloei(), before);
    // The window's view reads the table again and shows the last report's rows.
    EXPECT_EQ(shownRows, 16);
    EXPECT_FALSE(fs::exists(outDir / "Summary per Period.xlsx"));
    expectClean();
    // Without the trigger the same command has to succeed, which shows that the failed attempt
    // left nothing open that would block the next write.
    db().execute("DROP TRIGGER KVloeiFull");
    runPerPeriod("after", true);
    EXPECT_EQ(kvloei().size(), 16u);
}

TEST_F(CashFlowCommands, WhileASheetIsWrittenTheWindowsCommandsWait) {
    perPeriodYear();
    // Without an output folder the sheet is handed to the desktop as it would be for a user; the test takes
    // the handing over, which comes while the command still runs.
    setWorkbookOutputFolder({});
    std::vector<fs::path> written;
    std::vector<bool> busy, menuEnabled;
    // The handler records the window's state at the moment of the handover, since by the time
    // trigger() returns the window is ready again and there would be nothing to see.
    setOpenDocumentHandler([&](const QString& path) {
        written.push_back(path.toStdString());
        busy.push_back(GrootbForm->busy());
        menuEnabled.push_back(GrootbForm->MainMenu1->isEnabled());
    });
    test::ModalDriver driver;
    // One options step serves both commands, because only the summary asks for a range.
    driver.expectWindow(options(-1, -1));
    withWindow([&] {
        command("Summary1")->trigger();
        command("SummaryperPeriod1")->trigger();
        EXPECT_FALSE(GrootbForm->busy());
        EXPECT_TRUE(GrootbForm->MainMenu1->isEnabled());
    });
    // The handler refers to local vectors of this test, so it has to be removed before they go out
    // of scope.
    setOpenDocumentHandler({});
    EXPECT_EQ(driver.pending(), 0);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].filename(), "Summary.xlsx");
    EXPECT_EQ(written[1].filename(), "Summary per Period.xlsx");
    EXPECT_EQ(busy, (std::vector<bool>{true, true}));
    EXPECT_EQ(menuEnabled, (std::vector<bool>{false, false}));
    // With no output folder set, the workbooks lie in folders outside the fixture's own, so the
    // test removes those folders itself.
    for (const fs::path& p : written) fs::remove_all(p.parent_path());
}

TEST_F(CashFlowCommands, ADescriptionTooLongForItsCellIsCutBeforeTheAmounts) {
    const std::string label = "WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWW";  // the column's 50 characters
    // The row is inserted directly and no command is run: the reports are built by hand below, so
    // the label can be wider than any the commands write. The amounts include a fraction and a
    // negative to show each report's number format.
    db().execute("INSERT INTO KVloei (Beskrywing, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11, P12) VALUES ('" + label +
                 "', 1234.5, -90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
    Dataset table("KTable", "KVloei");
    table.setConnection(&db());
    table.setIndexFieldNames("RecNo");
    table.open();
    ledger::HeadingRecord heading{"CDS_ProefBalans", "FRDS_ProefBalans", {"OpskrifLabel"}, {}};
    heading.open();
    heading.edit();
    heading.setText("OpskrifLabel", "Cash flow summary from 2024/03/01 to 2024/03/31");
    // The month headings are held in a record returned by reference, so this test fills the one
    // that cashflow owns and must leave it empty and closed at the end.
    ledger::HeadingRecord& months = cashflow::kvPerPeriodeRecord();
    months.open();
    months.edit();
    for (int m = 1; m <= 12; ++m) months.setText("M" + std::to_string(m), "M" + QString::number(m));

    struct Case {
        const char* name;
        std::unique_ptr<report::Report> report;
        std::vector<std::string> amounts;
    };
    // A plain array, because each case owns its report through a unique_ptr and a vector's
    // initializer list would have to copy it. The two reports print the same amount differently:
    // 1234.5 in the summary and 1,234.50 per period.
    Case cases[] = {{"three columns", cashflow::makeSummaryReport(table, "Acme Trading", heading), {"1234.5", "-90"}},
                    {"per period", cashflow::makePerPeriodReport(table, "Acme Trading", months), {"1,234.50", "-90.00"}}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The description's cell keeps to one line within its own width, left of the first amount: what
        // does not fit is clipped at the cell's edge.
        const report::Band* data = c.report->band(report::BandKind::MasterData);
        ASSERT_NE(data, nullptr);
        const report::TextObject* desc = data->findText("Beskrywing");
        const report::TextObject* first = data->findText("P1");
        ASSERT_NE(desc, nullptr);
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(desc->wordWrap);
        EXPECT_FALSE(desc->canGrow);
        // The small allowance absorbs rounding in the millimetre positions, so cells that exactly
        // touch do not count as overlapping.
        EXPECT_LE(desc->rectMm.right(), first->rectMm.left() + 1e-9);
        // The amounts are printed whole beside it.
        const auto lines = test::printedLines(*c.report, tmp.path() / (std::string(c.name) + ".pdf"));
        const std::string all = test::joined(lines);
        // The amounts are searched for in the text of the whole page, so the check does not depend
        // on how the clipped description is split into lines.
        for (const std::string& a : c.amounts) EXPECT_NE(all.find(a), std::string::npos) << a << "\n" << all;
    }
    months.deleteRow();
    months.close();
}

// A list position and a period number agree only while period 0 is the first entry. Code that took
// the position for the number would pass the other range tests and fail here.
TEST_F(CashFlowCommands, TheRangeIsReadFromThePeriodNumbersOfTheChosenEntries) {
    summaryYear();
    // Without a row for period 0 the first entry of the lists is period 1, not period 0.
    db().execute("DELETE FROM Periodes WHERE PeriodeNr = 0");
    runSummary("no period 0", -1, -1, false);
    const std::vector<std::string> rows = summaryRows();
    ASSERT_EQ(rows.size(), 16u);
    // Period 0's credit of 7 now falls outside the range, leaving 50 + 40 = 90. The budget stays
    // at 205 because it starts from period 1 in either case.
    EXPECT_EQ(rows[0], "Inkomstes (inkomstestaat)|90|205");
    // The leg of 11 in period 0 still counts towards the opening balance even though that period
    // has no row of its own any more.
    EXPECT_EQ(rows[13], "Begin bank|11|11");
    EXPECT_EQ(rows[15], "Eind rekenaar saldo|71|999");
    EXPECT_TRUE(test::hasLine(printed, "Cash flow summary from 2024/03/01 to 2025/02/28")) << test::joined(printed);
    expectClean();
}
