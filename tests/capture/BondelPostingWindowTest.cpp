// The bank batch window's two postings and two prints, driven through its buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <fstream>

#include "BondelWindowFixture.h"
#include "CaptureWindowFixture.h"
#include "ModalDriver.h"
#include "PreviewWindow.h"

using namespace vt;
using namespace vt::test;

// Three payments are posted from cash book 900/001, two of them sharing a reference apart from its
// case. D1, a deposit, and P1, of the other cash book, are there to show what a payments run must
// leave alone.
TEST_F(BondelWindowTest, PostingPaymentsWritesTheLinesLegsThenOneContraLegPerReferenceGroup) {
    storeLine("900/001", 0, "400/003", "inv7", "115", 1, true, "2024-03-03", 1);
    storeLine("900/001", 0, "400/003", "X", "230", 1, false, "2024-03-04", 1);
    storeLine("900/001", 0, "200/001", "INV7", "46", 1, true, "2024-03-05", 2);
    storeLine("900/001", 1, "100/001", "D1", "10");
    storeLine("900/002", 0, "400/003", "P1", "20");
    openWindow();
    // The grid shows the lines by reference; the legs follow it, the groups follow the stored order.
    ASSERT_EQ(column(w->BetGrid, "Verw"), QStringList({"INV7", "X", "inv7"}));
    // The driver answers dialogs in the order they are expected, so the question has to be listed
    // before the closing message. A pending count of 0 after the click means both came up.
    ModalDriver driver;
    driver.expect({"Post payments to General Ledger ?", mrYes});
    driver.expect({"Done", mrOk});
    click(w->SpeedButton1);
    EXPECT_EQ(driver.pending(), 0);
    // Each line gives an exclusive leg and a VAT leg: 46 at 15 % splits into 40 and 6, and 230
    // into 200 and 30. The contra legs come last, with inv7 and INV7 added up to 161 (115 + 46)
    // and X alone at 230. A "~" is a null column.
    EXPECT_EQ(rows(kLegsQuery), std::vector<std::string>({
                               "200/001|2|2024-03-05|INV7|F-INV7|900/001 - Line INV7|1.0000|40.0000|~|~",
                               "800/000|2|2024-03-05|INV7|F-INV7|Line INV7|46.0000|6.0000|~|1",
                               "400/003|1|2024-03-04|X|F-X|900/001 - Line X|1.0000|200.0000|~|~",
                               "800/000|1|2024-03-04|X|F-X|Line X|230.0000|30.0000|~|1",
                               "400/003|1|2024-03-03|inv7|F-inv7|900/001 - Line inv7|1.0000|100.0000|~|~",
                               "800/000|1|2024-03-03|inv7|F-inv7|Line inv7|115.0000|15.0000|~|1",
                               "900/001|2|2024-03-05|inv7|F-INV7|200/001 - Line INV7|1.0000|~|161.0000|1",
                               "900/001|1|2024-03-04|X|F-X|400/003 - Line X|1.0000|~|230.0000|~",
                           }));
    // Posted lines leave the batch, so the page is empty; the two lines outside the run are still
    // stored, with their values unchanged.
    EXPECT_EQ(w->BetGrid->model()->rowCount(), 0);
    EXPECT_EQ(storedLines(), std::vector<std::string>({"900/001|1|100/001|D1|10.00|0", "900/002|0|400/003|P1|20.00|0"}));
    // The debits are 40 + 6 + 200 + 30 + 100 + 15 = 391 and the credits 161 + 230 = 391, which
    // nets to zero.
    EXPECT_EQ(ledgerNet(), "0");
    const auto [debit, credit] = trialBalance();
    EXPECT_EQ(debit, credit);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->cashBook(), "900/001");
}

// Deposits credit the line and VAT legs and debit the cash book. The lines include a fraction that
// does not divide evenly and a negative amount, the two inputs most likely to upset the balance.
TEST_F(BondelWindowTest, PostingDepositsStandsOnTheOtherSides) {
    storeLine("900/001", 1, "100/001", "D1", "1150", 1, false, "2024-04-01", 1);
    storeLine("900/001", 1, "600/001", "d1", "333.33", 1, false, "2024-04-02", 1);
    storeLine("900/001", 1, "400/003", "D2", "-12.34", 2, false, "2024-04-03", 1);
    storeLine("900/001", 0, "400/003", "P1", "20");
    openWindow();
    ModalDriver driver;
    driver.expect({"Post deposits to General Ledger ?", mrYes});
    driver.expect({"Done", mrOk});
    click(w->SpeedButton2);
    EXPECT_EQ(driver.pending(), 0);
    // Capitals sort before small letters, so the legs run D1, D2, d1. 333.33 at 15 % splits into
    // 289.8522 and 43.4778, which add up to 333.33 again at four decimals. The 0 % line still gets
    // its VAT leg of zero, and its -12.34 stays negative on its own side instead of crossing over.
    // The first contra leg is 1150 + 333.33 = 1483.33.
    EXPECT_EQ(rows("SELECT GBRek, " + num("Debiet") + ", " + num("Krediet") + " FROM Transaksies ORDER BY Nr"),
              std::vector<std::string>({"100/001|~|1000.0000", "800/000|~|150.0000", "400/003|~|-12.3400",
                                        "800/000|~|0.0000", "600/001|~|289.8522", "800/000|~|43.4778",
                                        "900/001|1483.3300|~", "900/001|-12.3400|~"}));
    EXPECT_EQ(storedLines(), std::vector<std::string>({"900/001|0|400/003|P1|20.00|0"}));
    EXPECT_EQ(ledgerNet(), "0");
    const auto [debit, credit] = trialBalance();
    EXPECT_EQ(debit, credit);
}

// The later date sits on the first line and the higher period on the second, so the contra leg can
// copy neither line whole: it takes 2024-03-05 from G, period 2 from g, and the sum 10 + 20 = 30.
TEST_F(BondelWindowTest, AGroupsContraLegTakesTheLatestDateAndTheHighestPeriod) {
    storeLine("900/001", 0, "400/003", "G", "10", 1, false, "2024-03-05", 1);
    storeLine("900/001", 0, "400/003", "g", "20", 1, false, "2024-03-03", 2);
    openWindow();
    ModalDriver driver;
    driver.expect({"Post payments to General Ledger ?", mrYes});
    driver.expect({"Done", mrOk});
    click(w->SpeedButton1);
    EXPECT_EQ(one("SELECT Datum || ' ' || Periode || ' ' || printf('%.2f', Krediet) FROM Transaksies WHERE GBRek = '900/001'"),
              "2024-03-05 2 30.00");
}

// Covers the two runs that write nothing: a refused question, and a page without lines.
TEST_F(BondelWindowTest, OnlyYesPostsAndAnEmptyPageAsksAndSaysDone) {
    storeLine("900/001", 0, "400/003", "A", "10");
    openWindow();
    {
        ModalDriver driver;
        driver.expect({"Post payments to General Ledger ?", mrNo});
        click(w->SpeedButton1);
        EXPECT_EQ(driver.pending(), 0);
        // One dialog seen means that after a No there is no closing message either.
        EXPECT_EQ(driver.seen().size(), 1);
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0");
    EXPECT_EQ(storedLines().size(), 1u);
    // The stored line is a payment, so the deposits page is empty. The run still asks and reports
    // Done, and must not touch the payment.
    ModalDriver driver;
    driver.expect({"Post deposits to General Ledger ?", mrYes});
    driver.expect({"Done", mrOk});
    click(w->SpeedButton2);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0");
    EXPECT_EQ(storedLines().size(), 1u);
}

// Only line B is broken in each case, between two valid lines, so the test can tell where the
// posting stopped. The two pages word the message differently: payments speak of a code, deposits
// of a transaction.
TEST_F(BondelWindowTest, ALineThatFailsTheCheckStopsThePostingAndStaysCurrent) {
    struct Case { const char* name; bool deposits; const char* sql; const char* message; };
    const Case cases[] = {
        {"an account not in the chart", false, "UPDATE Bondel SET RekNo = '455/000' WHERE Verw = 'B'",
         "There is an incomplete/invalid code"},
        {"no account", false, "UPDATE Bondel SET RekNo = NULL WHERE Verw = 'B'", "There is an incomplete/invalid code"},
        {"a period not in the table", false, "UPDATE Bondel SET Periode = 13 WHERE Verw = 'B'",
         "There is an incomplete/invalid code"},
        {"no VAT code", false, "UPDATE Bondel SET BTW = NULL WHERE Verw = 'B'", "There is an incomplete/invalid code"},
        {"a VAT code not in the table", true, "UPDATE Bondel SET BTW = 9 WHERE Verw = 'B'",
         "There is an incomplete/invalid transaction"},
        {"an account not in the chart on the deposits page", true,
         "UPDATE Bondel SET RekNo = '455/000' WHERE Verw = 'B'", "There is an incomplete/invalid transaction"},
    };
    for (const Case& c : cases) {
        // A refused posting leaves its three lines stored, so they are cleared before the next
        // case stores its own.
        exec("DELETE FROM Bondel");
        const int tipe = c.deposits ? 1 : 0;
        storeLine("900/001", tipe, "400/003", "A", "10");
        storeLine("900/001", tipe, "400/003", "B", "20");
        storeLine("900/001", tipe, "400/003", "C", "30");
        // The line is spoiled before the window opens, so that the window reads the bad value
        // along with the rest of the batch.
        exec(c.sql);
        openWindow();
        ModalDriver driver;
        driver.expect({c.deposits ? "Post deposits to General Ledger ?" : "Post payments to General Ledger ?", mrYes});
        driver.expect({c.message, mrOk});
        click(c.deposits ? w->SpeedButton2 : w->SpeedButton1);
        EXPECT_EQ(driver.pending(), 0) << c.name;
        Dataset& page = c.deposits ? w->DepTable : w->BetTable;
        // Record numbers count from 1 and grid rows from 0, so B, second by reference, is record 2
        // and row 1. Staying there shows the user which line to correct.
        EXPECT_EQ(page.recNo(), 2) << c.name;
        EXPECT_EQ(page.field("Verw").asString(), "B") << c.name;
        EXPECT_EQ((c.deposits ? w->DepGrid : w->BetGrid)->currentIndex().row(), 1) << c.name;
        // Line A comes before B and is valid, yet it has no legs: one bad line keeps the whole
        // batch out of the ledger.
        EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0") << c.name;
        EXPECT_EQ(storedLines().size(), 3u) << c.name;
    }
}

// The trigger refuses the contra leg of group B. Contra legs are written after the line legs, so
// by then four line legs and the contra leg of A have gone in, and all five must be rolled back.
TEST_F(BondelWindowTest, ADatabaseFailureLeavesTheBatchAsItWasAndIsShown) {
    storeLine("900/001", 0, "400/003", "A", "10");
    storeLine("900/001", 0, "400/003", "B", "20");
    exec("CREATE TRIGGER forced BEFORE INSERT ON Transaksies WHEN NEW.GBRek = '900/001' AND NEW.BetaalVerw = 'B' "
         "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
    openWindow();
    const auto before = storedLines();
    {
        ModalDriver driver;
        driver.expect({"Post payments to General Ledger ?", mrYes});
        driver.expect({"forced failure", mrOk});
        click(w->SpeedButton1);
        EXPECT_EQ(driver.pending(), 0);
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0");
    EXPECT_EQ(storedLines(), before);
    EXPECT_EQ(column(w->BetGrid, "Verw"), QStringList({"A", "B"}));
    // The posting state has to end on failure as well, or the window's commands would stay blocked
    // after the error message.
    EXPECT_FALSE(w->posting());
    EXPECT_TRUE(w->SpeedButton1->isEnabled());
}

// The posting lets events run while it writes, and this test uses that to look at the window, and
// to disturb it, in the middle of a run.
TEST_F(BondelWindowTest, WhileThePaymentsPostTheWindowsCommandsWait) {
    for (int i = 0; i < 5; ++i) storeLine("900/001", 0, "400/003", "R" + std::to_string(i), "10");
    openWindow();
    bool sawPosting = false, buttonEnabled = true, pageEnabled = true;
    int tries = 0;
    // An interval of 0 makes the timer fire whenever the event loop is idle, which gives the probe
    // its chance between two steps of the posting.
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Times when a dialog is open are skipped: the question and the closing message block the
        // window in any case and would prove nothing about the writing itself.
        if (!w->posting() || QApplication::activeModalWidget() != nullptr) return;
        sawPosting = true;
        buttonEnabled = w->SpeedButton1->isEnabled();
        pageEnabled = w->PageControl1->isEnabled();
        // A second run and a close, while the first is writing, start nothing and close nothing.
        ++tries;
        w->SpeedButton1Click();
        w->close();
    });
    probe.start();
    ModalDriver driver;
    driver.expect({"Post payments to General Ledger ?", mrYes});
    driver.expect({"Done", mrOk});
    click(w->SpeedButton1);
    probe.stop();
    EXPECT_EQ(driver.pending(), 0);
    // The flags start with the values that fail the checks, so a probe that never met a running
    // posting cannot pass unnoticed.
    EXPECT_TRUE(sawPosting);
    EXPECT_GT(tries, 0);
    EXPECT_FALSE(buttonEnabled);
    EXPECT_FALSE(pageEnabled);
    EXPECT_TRUE(w->isVisible());
    // Five lines with five different references give 5 x 2 line legs and 5 contra legs, 15 in all.
    // A second run that had got through would show up as a different count.
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "15");
    EXPECT_TRUE(w->SpeedButton1->isEnabled());
}

// Lines are stored out of reference order, and one line each belongs to the other page and the
// other cash book, so both the order and the selection of the print are put to the test.
TEST_F(BondelWindowTest, ThePrintsShowThePageInItsOrderWithItsSums) {
    storeLine("900/001", 0, "400/003", "B2", "230", 1, false, "2024-03-04", 1);
    storeLine("900/001", 0, "200/001", "A1", "115", 1, false, "2024-03-03", 2);
    storeLine("900/001", 0, "200/001", "C3", "10", 0, false, "2024-03-02", 2);
    storeLine("900/001", 1, "100/001", "D1", "57.5", 1, false, "2024-03-05", 3);
    storeLine("900/002", 0, "400/003", "Z9", "99", 1);
    openWindow();
    // The trailing underscore is needed because "not" is a reserved word in C++. That list holds
    // references that must be absent from the printed page.
    struct Case { const char* name; QPushButton* button; std::vector<std::string> want; std::vector<std::string> not_; };
    // The payment sums are 230 + 115 + 10 = 355 inclusive and 200 + 100 + 10 = 310 exclusive, the
    // line with VAT code 0 counting the same in both. The deposit of 57.50 at 15 % is 50.00
    // exclusive.
    const Case cases[] = {
        {"payments", w->SpeedButton3,
         {"Acme Traders", "Payment Bundle", "Cash book 900/001 Bank",
          "AccNo Period Date Reference Invoice VAT Inclusive Exclusive Details",
          "200/001 2 2024/03/03 A1 F-A1 1 115.00 100.00 Line A1", "400/003 1 2024/03/04 B2 F-B2 1 230.00 200.00 Line B2",
          "200/001 2 2024/03/02 C3 F-C3 0 10.00 10.00 Line C3", "355.00 310.00", "Page: 1", "Printed: "},
         {"D1", "Z9"}},
        {"deposits", w->SpeedButton4,
         {"Acme Traders", "Deposit Bundle", "Cash book 900/001 Bank",
          "100/001 3 2024/03/05 D1 F-D1 1 57.50 50.00 Line D1", "57.50 50.00", "Page: 1"},
         {"A1", "Z9"}},
    };
    for (const Case& c : cases) {
        const std::filesystem::path pdf = tmp.path() / (std::string(c.name) + ".pdf");
        const int missing = exportPreview(c.button, pdf, [&](report::PreviewWindow& preview) {
            EXPECT_EQ(preview.windowTitle(), c.button == w->SpeedButton3 ? "Payment Bundle" : "Deposit Bundle");
        });
        EXPECT_EQ(missing, 0) << c.name;
        const std::string text = pdfText(pdf);
        for (const std::string& s : c.want) EXPECT_NE(text.find(s), std::string::npos) << c.name << ": " << s << "\n" << text;
        for (const std::string& s : c.not_) EXPECT_EQ(text.find(s), std::string::npos) << c.name << ": " << s;
    }
    // The payments print followed the grid's order by reference: A1 before B2 before C3.
    const std::string text = pdfText(tmp.path() / "payments.pdf");
    EXPECT_LT(text.find("A1 F-A1"), text.find("B2 F-B2"));
    EXPECT_LT(text.find("B2 F-B2"), text.find("C3 F-C3"));
}

// The posting has to settle an unsaved line first. The typed line takes a reference of its own, so
// with an account there are two lines and two groups, 2 x 2 + 2 = 6 legs; without one it is
// dropped and line A alone gives 3.
TEST_F(BondelWindowTest, ALineStillBeingTypedIsSavedOrDroppedBeforeThePosting) {
    struct Case { const char* name; const char* account; const char* legs; const char* lines; };
    const Case cases[] = {
        {"with an account", "400/003", "6", "0"},
        {"without an account", "", "3", "0"},
    };
    for (const Case& c : cases) {
        // The first case posts, so the ledger is emptied along with the batch; otherwise its legs
        // would be counted in the second case.
        exec("DELETE FROM Bondel; DELETE FROM Transaksies");
        storeLine("900/001", 0, "400/003", "A", "10");
        openWindow();
        click(w->DBNavigator1->button(NavButton::Insert));
        const int row = w->BetGrid->model()->rowCount() - 1;
        if (*c.account) w->BetGrid->model()->setData(cell(w->BetGrid, row, "RekNo"), QString(c.account));
        w->BetGrid->model()->setData(cell(w->BetGrid, row, "Inklusief"), QString("23"));
        w->BetGrid->model()->setData(cell(w->BetGrid, row, "BTW"), QString("1"));
        // Writing cells must not save the line by itself. If it were already stored here, the
        // click below would no longer meet an unfinished line.
        ASSERT_EQ(w->BetTable.state(), DatasetState::Insert) << c.name;
        ModalDriver driver;
        driver.expect({"Post payments to General Ledger ?", mrYes});
        driver.expect({"Done", mrOk});
        click(w->SpeedButton1);
        EXPECT_EQ(driver.pending(), 0) << c.name;
        EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), c.legs) << c.name;
        EXPECT_EQ(one("SELECT COUNT(*) FROM Bondel"), c.lines) << c.name;
    }
}
