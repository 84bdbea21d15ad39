// The debt settlement schedule: the choice of the current period, the refill of the schedule with the
// creditors' budgets, the projection of what each creditor is owed at the end of every period, the report
// window's period titles and its print read back from the PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QStyle>

#include "DataControls.h"
#include "DataUnit.h"
#include "Dataset.h"
#include "DebtSettlement.h"
#include "GrootbUnit.h"
#include "LedgerEngine.h"
#include "LedgerReportSupport.h"
#include "LedgerYearFixture.h"
#include "ModalDriver.h"
#include "PreviewWindow.h"
#include "ProgramFolder.h"
#include "RegistreerUnit.h"
#include "SkuldDelgF.h"
#include "SkuldVerslagF.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// Checks debt settlement in three layers: the plain calculations on values in memory, the two
// steps that write the SkuldD table, and the windows that run those steps. The table and window
// tests share the DebtYear fixture, whose budgets and legs in Kodelys and Transaksies are the
// input. Accepting a period refills SkuldD with planned amounts, and the lower Accept then turns
// those amounts into the balances B0 to B12 and opens the report window. The order matters, since
// the projection reads the planned amounts from the rows the refill wrote. Results are read back
// with SQL through planned() and owed(), or from the printed PDF.
Money m(const char* text) { return Money::parse(text).value(); }

// The default locale is set to German for this test because March, May, October and December have
// other short names there. A heading that followed the locale would fail on four of the five
// cases.
TEST(DebtSettlementHeading, APeriodIsHeadedByItsEnglishMonthAndFourDigitYear) {
    // A default-constructed QLocale takes the current default, so this keeps the setting that the
    // last line of the test puts back. The default is shared by the whole process, and a German
    // one left behind would reach the tests that run next.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case { int y, mo, d; const char* heading; };
    const Case cases[] = {{2024, 3, 1, "Mar 2024"}, {2024, 5, 31, "May 2024"}, {2025, 1, 1, "Jan 2025"},
                          {2023, 12, 15, "Dec 2023"}, {2024, 10, 1, "Oct 2024"}};
    for (const Case& c : cases)
        EXPECT_EQ(ledger::periodHeading(Date::fromYmd(c.y, c.mo, c.d).value()), c.heading);
    // A Date without a value gives an empty heading instead of a made-up month.
    EXPECT_EQ(ledger::periodHeading(Date()), "");
    QLocale::setDefault(before);
}

// An account counts when its main part is 700 and its sub part is not 000. The refused cases each
// break one condition: 700/000 is the head account, 710/001 and 600/001 belong to other groups,
// 070/001 has the same digits shifted, and 700 has no sub part.
TEST(DebtSettlementAccounts, OnlyTheSubAccountsOfTheCreditorGroupArePlannedFor) {
    struct Case { const char* no; bool creditor; };
    const Case cases[] = {{"700/001", true}, {"700/999", true}, {"700/000", false}, {"710/001", false},
                          {"600/001", false}, {"070/001", false}, {"700", false}};
    for (const Case& c : cases) EXPECT_EQ(ledger::isCreditorSubAccount(c.no), c.creditor) << c.no;
}

// One creditor: 1000 brought forward, a net credit of 200 in period 1 and a net debit of 200 in period 2,
// 400 paid and 100 newly owed as planned, a budgeted debit of 300 in period 4 and credit of 200 in 5.
TEST(DebtSettlementProjection, EachPeriodAddsTheActualsThenThePlanAndTheLaterBudgets) {
    // Index 0 is the balance brought forward and 1 to 12 are the periods. Amounts are signed as
    // credit minus debit, so a positive one raises what is owed. Entries that are not set stay
    // zero and leave the balance as it was.
    std::array<Money, 13> actual{}, budget{};
    actual[0] = m("1000");
    actual[1] = m("200");
    actual[2] = m("-200");
    budget[4] = m("-300");
    budget[5] = m("200");
    // The plan is also credit less debit: 100 newly owed minus 400 paid gives -300, a fall in the
    // debt.
    const Money planned = m("100") - m("400");
    struct Case { int p; std::array<const char*, 13> owed; };
    // Worked for p = 1: B1 = 1000 + 200 actual - 300 planned = 900. The actual of period 2 still
    // counts although it lies after p, so B2 = 900 - 200 = 700. The budgets follow: B4 = 700 - 300
    // = 400 and B5 = 400 + 200 = 600, which then carries on to B12.
    const Case cases[] = {
        {3, {"1000", "1200", "1000", "700", "400", "600", "600", "600", "600", "600", "600", "600", "600"}},
        {1, {"1000", "900", "700", "700", "400", "600", "600", "600", "600", "600", "600", "600", "600"}},
        {4, {"1000", "1200", "1000", "1000", "700", "900", "900", "900", "900", "900", "900", "900", "900"}},
        {5, {"1000", "1200", "1000", "1000", "1000", "700", "700", "700", "700", "700", "700", "700", "700"}},
        {12, {"1000", "1200", "1000", "1000", "1000", "1000", "1000", "1000", "1000", "1000", "1000", "1000", "700"}},
    };
    // The budget of period p itself is left out, because the plan stands in for it. With p = 4, B4
    // = 1000 - 300 planned = 700 and not 400; with p = 5 the budgets of both 4 and 5 drop out,
    // leaving 700 to the end.
    for (const Case& c : cases) {
        const std::array<Money, 13> owed = ledger::projectBalances(actual, planned, budget, c.p);
        for (int j = 0; j <= 12; ++j) EXPECT_EQ(owed[j], m(c.owed[j])) << "p " << c.p << ", B" << j;
    }
}

// 0.10 + 0.20 - 0.30 must be exactly zero. In binary floating point this sum leaves a tiny
// remainder, so isZero() would fail if the projection went through double.
TEST(DebtSettlementProjection, CentsAddUpExactly) {
    std::array<Money, 13> actual{}, budget{};
    actual[0] = m("0.10");
    actual[1] = m("0.20");
    budget[2] = m("-0.30");
    const std::array<Money, 13> owed = ledger::projectBalances(actual, Money(), budget, 1);
    EXPECT_EQ(owed[1], m("0.30"));
    EXPECT_TRUE(owed[2].isZero());
}

// A year with periods 0 (February 2024) to 12 (February 2025) and these accounts:
//   700/000  the creditors' head account, with a budget: never a row of its own
//   700/001  Alpha Supplies: 1000 brought forward, credit 200 in period 1, debit 200 in period 2,
//            budget debit 300 in period 4 and credit 200 in period 5
//   700/002  Beta Parts: credit 50 in period 3, no budget at all
//   710/001  and 600/001 outside the creditors, with budgets
class DebtYear : public test::LedgerYearTest {
protected:
    // The base SetUp comes first because the statements after it write to the year's database. The
    // schedule is then emptied, so that rows found later come from the test itself.
    void SetUp() override {
        LedgerYearTest::SetUp();
        exec("DELETE FROM SkuldD");
        account("700/000", "Creditors");
        account("700/001", "Alpha Supplies");
        account("700/002", "Beta Parts");
        account("710/001", "Loans");
        account("600/001", "A Debtor");
        // BD4 is the budgeted debit of period 4 and BK5 the budgeted credit of period 5. They sit
        // in different periods and columns, so a refill that took the wrong period or swapped the
        // sides would show.
        exec("UPDATE Kodelys SET BD4 = 300, BK5 = 200 WHERE GBRek = '700/001'");
        // These accounts get budgets so that a refill which let one of them in would add a row.
        // For 700/000 the net credit of 12 - 11 = 1 is also used later, when a test adds that
        // account by hand.
        for (const char* other : {"700/000", "710/001", "600/001"})
            exec(std::string("UPDATE Kodelys SET BD4 = 11, BK4 = 12 WHERE GBRek = '") + other + "'");
        leg("700/001", 0, "2024-02-28", "", "1000");
        leg("700/001", 1, "2024-03-10", "", "200");
        leg("700/001", 2, "2024-04-10", "200", "");
        leg("700/002", 3, "2024-05-10", "", "50");
    }

    // An empty debit or credit is stored as NULL and not as 0. The amounts go into the statement
    // without quotes, so they must be written as plain SQL numbers such as 1000 or 45.50.
    void leg(const std::string& no, int period, const std::string& date, const std::string& debit,
             const std::string& credit) {
        exec("INSERT INTO Transaksies (GBRek, Periode, Datum, Debiet, Krediet) VALUES ('" + no + "', " +
             std::to_string(period) + ", '" + date + "', " + (debit.empty() ? "NULL" : debit) + ", " +
             (credit.empty() ? "NULL" : credit) + ")");
    }

    // The schedule's rows in account order: "GBRek|Rekening|Debiet|Krediet" with SQL's quoting, so that an
    // empty amount reads NULL.
    std::vector<std::string> planned() {
        std::vector<std::string> out;
        // On an empty table group_concat gives NULL, which ifnull turns into an empty string, so
        // the loop below is skipped and the result has no elements. The inner query sorts by
        // account to give the tests a fixed order to compare with.
        const std::string all = one(
            "SELECT ifnull(group_concat(r, ' / '), '') FROM (SELECT GBRek || '|' || Rekening || '|' || quote(Debiet) || '|' || "
            "quote(Krediet) AS r FROM SkuldD ORDER BY GBRek)");
        size_t start = 0;
        // The text does not change in the loop, so the condition only decides whether it starts;
        // the break after the last row ends it. The step of 3 skips the separator " / ", which
        // therefore must not occur in an account name.
        while (!all.empty()) {
            const size_t end = all.find(" / ", start);
            out.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 3;
        }
        return out;
    }

    // The projected balances of one row, "B0 B1 ... B12", an empty one as "-".
    std::string owed(const std::string& no) {
        // Builds one SQL expression that joins the thirteen columns with spaces. Two fixed
        // decimals make 700 and 700.0 read alike, and the "-" keeps a balance that was not
        // projected apart from one of 0.00.
        std::string expr;
        for (int j = 0; j <= 12; ++j)
            expr += std::string(j ? " || ' ' || " : "") + "CASE WHEN B" + std::to_string(j) + " IS NULL THEN '-' ELSE printf('%.2f', B" +
                    std::to_string(j) + ") END";
        return one("SELECT " + expr + " FROM SkuldD WHERE GBRek = '" + no + "'");
    }

    // The window shows a closed control by painting its background in the button colour. This
    // compares the widget's own Base colour with the standard button colour, so the look is
    // checked apart from isEnabled().
    static bool buttonFace(QWidget* w) {
        return w->palette().color(QPalette::Base) == w->style()->standardPalette().color(QPalette::Button);
    }

    // Opens the schedule window, runs `act` in it and answers what it brings up with `driver`.
    void inWindow(const std::function<void(TSkuldDelgForm&)>& act) {
        // The form is destroyed before this function returns, so what a test needs from it must be
        // copied out inside `act`. Each `act` in these tests also closes the window itself, by a
        // button or by close().
        auto f = std::make_unique<TSkuldDelgForm>();
        test::runModal(*f, [&] { act(*f); });
    }

};

}  // namespace

TEST_F(DebtYear, TheWindowOpensOnPeriodOneWithOnlyTheChoiceOfPeriodOpen) {
    inWindow([&](TSkuldDelgForm& f) {
        EXPECT_EQ(f.windowTitle(), "Debt Settlement");
        EXPECT_EQ(f.Label1->text(), "Current Period");
        // The row number in the list is the period number, so thirteen rows cover periods 0 to 12.
        // The two texts checked below take in the leap day of February 2024 and the 28 days of
        // February 2025.
        ASSERT_EQ(f.PerList->count(), 13);
        EXPECT_EQ(f.PerList->itemText(0), "0 - 2024/02/01 to 2024/02/29");
        EXPECT_EQ(f.PerList->itemText(12), "12 - 2025/02/01 to 2025/02/28");
        EXPECT_EQ(f.PerList->currentIndex(), 1);
        EXPECT_EQ(f.PerList->maxVisibleItems(), 13);
        const QStringList titles{"LBAcc", "Account", "Debit", "Credit"};
        ASSERT_EQ(f.DBGrid1->columns().size(), 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(f.DBGrid1->columns()[i].caption, titles[i]);
        // The window has two groups of controls that are open in turn. The upper group chooses the
        // period and the lower one edits the schedule; at the start only the upper one may be
        // used.
        for (QWidget* w : {static_cast<QWidget*>(f.Label1), static_cast<QWidget*>(f.PerList),
                           static_cast<QWidget*>(f.AanButton), static_cast<QWidget*>(f.KanselButton)})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        for (QWidget* w : {static_cast<QWidget*>(f.DBNavigator1), static_cast<QWidget*>(f.DBGrid1),
                           static_cast<QWidget*>(f.AanvaarButton), static_cast<QWidget*>(f.KanselleerButton)})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_TRUE(buttonFace(f.DBGrid1));
        EXPECT_FALSE(buttonFace(f.PerList));
        EXPECT_TRUE(GrootbForm->HTable->active());
        EXPECT_TRUE(GrootbForm->STable->active());
        test::click(f.KanselButton);
    });
    EXPECT_FALSE(GrootbForm->HTable->active()) << "the ledger's views are closed with the window";
    EXPECT_FALSE(GrootbForm->STable->active());
    // The global pointer to the form must be cleared when the form goes, otherwise it would point
    // at freed memory.
    EXPECT_EQ(SkuldDelgForm, nullptr);
}

TEST_F(DebtYear, PeriodZeroIsRefusedAndTheWindowStaysInTheChoiceOfPeriod) {
    // This row is a witness: a refill would remove it, as 700/009 is not in the chart of this
    // year. Finding it unchanged at the end shows that the refusal came before the first write.
    exec("INSERT INTO SkuldD (GBRek, Rekening, Debiet) VALUES ('700/009', 'Earlier', 5)");
    inWindow([&](TSkuldDelgForm& f) {
        f.PerList->setCurrentIndex(0);
        // The message box is modal and opens inside the click, which does not return until the box
        // is answered. The answer has to be queued before the click; pending() is 0 afterwards
        // only if the box really came up.
        test::ModalDriver driver;
        driver.expect({"Period 0 (previous year) cannot be the current period", mrOk});
        test::click(f.AanButton);
        EXPECT_EQ(driver.pending(), 0);
        ASSERT_EQ(driver.boxes().size(), 1u);
        EXPECT_EQ(driver.boxes()[0].text, "Period 0 (previous year) cannot be the current period");
        EXPECT_TRUE(f.AanButton->isEnabled());
        EXPECT_TRUE(f.PerList->isEnabled());
        EXPECT_FALSE(f.DBGrid1->isEnabled());
        EXPECT_FALSE(f.AanvaarButton->isEnabled());
        // The refused choice stays selected, so the user corrects it from where it was and is not
        // moved to another period.
        EXPECT_EQ(f.currentPeriod(), 0);
        test::click(f.KanselButton);
    });
    EXPECT_EQ(planned(), (std::vector<std::string>{"700/009|Earlier|5|NULL"})) << "nothing was written";
}

TEST_F(DebtYear, AcceptingAPeriodRefillsTheScheduleWithTheCreditorsBudgetsOfThatPeriod) {
    exec("INSERT INTO SkuldD (GBRek, Rekening, Debiet) VALUES ('700/009', 'Earlier', 5)");
    struct Case { int p; std::vector<std::string> rows; };
    // For p = 4 Alpha gets the budgeted debit of 300 and for p = 5 the credit of 200. A period
    // without a budget gives 0 and not NULL, and Beta, which has no budget at all, still gets a
    // row. The earlier row of 700/009 is gone in each case.
    const Case cases[] = {
        {4, {"700/001|Alpha Supplies|300|0", "700/002|Beta Parts|0|0"}},
        {5, {"700/001|Alpha Supplies|0|200", "700/002|Beta Parts|0|0"}},
        {1, {"700/001|Alpha Supplies|0|0", "700/002|Beta Parts|0|0"}},
    };
    for (const Case& c : cases) {
        // Each case opens a new window on the schedule that the case before it left behind. The
        // 300 of p = 4 must therefore be replaced, not added to, when p = 5 is accepted.
        inWindow([&](TSkuldDelgForm& f) {
            f.PerList->setCurrentIndex(c.p);
            test::click(f.AanButton);
            EXPECT_EQ(f.currentPeriod(), c.p);
            for (QWidget* w : {static_cast<QWidget*>(f.Label1), static_cast<QWidget*>(f.PerList),
                               static_cast<QWidget*>(f.AanButton), static_cast<QWidget*>(f.KanselButton)})
                EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
            for (QWidget* w : {static_cast<QWidget*>(f.DBNavigator1), static_cast<QWidget*>(f.DBGrid1),
                               static_cast<QWidget*>(f.AanvaarButton), static_cast<QWidget*>(f.KanselleerButton)})
                EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
            EXPECT_FALSE(buttonFace(f.DBGrid1));
            EXPECT_TRUE(buttonFace(f.PerList));
            EXPECT_EQ(f.DelgTable.recordCount(), 2) << "p " << c.p;
            // Closed directly, because the upper Cancel is disabled by now and the lower one would
            // empty the schedule that is compared next.
            f.close();
        });
        EXPECT_EQ(planned(), c.rows) << "p " << c.p;
        EXPECT_EQ(one("SELECT K0 || '|' || K1 || '|' || D2 FROM Kodelys WHERE GBRek = '700/001'"), "1000|200|200")
            << "the per-period totals were run";
    }
}

TEST_F(DebtYear, TheLowerCancelEmptiesTheScheduleAndGoesBackToTheChoiceOfPeriod) {
    inWindow([&](TSkuldDelgForm& f) {
        f.PerList->setCurrentIndex(4);
        test::click(f.AanButton);
        // Two rows must be there first, or finding none after the Cancel would prove nothing.
        ASSERT_EQ(planned().size(), 2u);
        test::click(f.KanselleerButton);
        // The table is read both with SQL and through the window's own dataset, so rows that were
        // deleted but still shown, or the reverse, would be noticed.
        EXPECT_TRUE(planned().empty());
        EXPECT_EQ(f.DelgTable.recordCount(), 0);
        for (QWidget* w : {static_cast<QWidget*>(f.Label1), static_cast<QWidget*>(f.PerList),
                           static_cast<QWidget*>(f.AanButton), static_cast<QWidget*>(f.KanselButton)})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        for (QWidget* w : {static_cast<QWidget*>(f.DBNavigator1), static_cast<QWidget*>(f.DBGrid1),
                           static_cast<QWidget*>(f.AanvaarButton), static_cast<QWidget*>(f.KanselleerButton)})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_TRUE(buttonFace(f.DBGrid1));
        EXPECT_FALSE(buttonFace(f.PerList));
        EXPECT_TRUE(f.isVisible());
        test::click(f.KanselButton);
    });
    EXPECT_TRUE(planned().empty());
}

TEST_F(DebtYear, TheUpperCancelClosesTheWindowAndLeavesTheScheduleAsItWas) {
    // The row holds amounts that the budgets would not give and a balance in B3 alone. A refill
    // would change the amounts and a projection would fill the other balances, so either one would
    // show.
    exec("INSERT INTO SkuldD (GBRek, Rekening, Debiet, Krediet, B3) VALUES ('700/001', 'Alpha Supplies', 1, 2, 3)");
    bool closed = false;
    inWindow([&](TSkuldDelgForm& f) {
        test::click(f.KanselButton);
        closed = !f.isVisible();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(planned(), (std::vector<std::string>{"700/001|Alpha Supplies|1|2"}));
    EXPECT_EQ(owed("700/001"), "- - - 3.00 - - - - - - - - -");
}

// The planned amounts of Alpha Supplies are typed over (400 paid, 100 newly owed), the edit still pending
// when the lower Accept is pressed; a row is added for the head account 700/000, which is in the chart,
// and one for 799/999, which is not.
TEST_F(DebtYear, TheLowerAcceptProjectsEveryRowAndShowsThePeriodsInTheReportWindow) {
    // The period titles have to stay English here as well; with German month names May, Oct and
    // Dec would read Mai, Okt and Dez.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case { int p; const char* alpha; const char* beta; };
    // Alpha plans 100 - 400 = -300, so these are the figures of the projection test above, now
    // read from the table. Beta has a planned 0 and its single credit of 50 in period 3, which
    // gives 50 from B3 on whichever period is chosen.
    const Case cases[] = {
        {3, "1000.00 1200.00 1000.00 700.00 400.00 600.00 600.00 600.00 600.00 600.00 600.00 600.00 600.00",
         "0.00 0.00 0.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00"},
        {1, "1000.00 900.00 700.00 700.00 400.00 600.00 600.00 600.00 600.00 600.00 600.00 600.00 600.00",
         "0.00 0.00 0.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00"},
        {12, "1000.00 1200.00 1000.00 1000.00 1000.00 1000.00 1000.00 1000.00 1000.00 1000.00 1000.00 1000.00 700.00",
         "0.00 0.00 0.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00"},
    };
    for (const Case& c : cases) {
        QStringList titles;
        QString caption;
        bool scheduleClosed = false;
        inWindow([&](TSkuldDelgForm& f) {
            f.PerList->setCurrentIndex(c.p);
            test::click(f.AanButton);
            // The rows are added only after the period was accepted, since the refill replaces the
            // whole schedule and would drop them.
            ASSERT_TRUE(f.DelgTable.append());
            f.DelgTable["GBRek"].setString("700/000");
            f.DelgTable["Rekening"].setString("Added head");
            f.DelgTable["Krediet"].setMoney(m("5"));
            ASSERT_TRUE(f.DelgTable.post());
            ASSERT_TRUE(f.DelgTable.append());
            f.DelgTable["GBRek"].setString("799/999");
            f.DelgTable["Rekening"].setString("Not in the chart");
            f.DelgTable["Debiet"].setMoney(m("9"));
            ASSERT_TRUE(f.DelgTable.post());
            // Posting leaves the dataset on the row just added, so Alpha's row has to be found
            // again before it is edited.
            ASSERT_TRUE(f.DelgTable.locate("GBRek", {Value(std::string("700/001"))}));
            // No post() follows this edit. The window must store it before projecting: with p = 3
            // the refill wrote 0 and 0, so a lost edit would give B3 = 1000 instead of 700.
            ASSERT_TRUE(f.DelgTable.edit());
            f.DelgTable["Debiet"].setMoney(m("400"));
            f.DelgTable["Krediet"].setMoney(m("100"));
            test::ModalDriver driver;
            // The report window opens inside the click on the lower Accept, so its step is queued
            // first. The titles are copied here because the window is gone when they are compared,
            // and BitBtn1 closes it so that the click can return.
            driver.expectWindow({"SkuldVerslagForm", [&](QWidget* w) {
                                     auto* r = qobject_cast<TSkuldVerslagForm*>(w);
                                     ASSERT_NE(r, nullptr);
                                     caption = r->windowTitle();
                                     const QList<GridColumn>& columns = r->DBGrid1->columns();
                                     for (const GridColumn& col : columns) titles.push_back(col.caption);
                                     test::click(r->BitBtn1);
                                 }});
            test::click(f.AanvaarButton);
            EXPECT_EQ(driver.pending(), 0);
            EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
            scheduleClosed = !f.isVisible();
        });
        EXPECT_TRUE(scheduleClosed) << "the schedule closes after its report";
        EXPECT_EQ(caption, "Debt Settlement Report");
        EXPECT_EQ(titles, (QStringList{"GLAcc", "Account", "Feb 2024", "Mar 2024", "Apr 2024", "May 2024", "Jun 2024",
                                       "Jul 2024", "Aug 2024", "Sep 2024", "Oct 2024", "Nov 2024", "Dec 2024",
                                       "Jan 2025", "Feb 2025"}));
        EXPECT_EQ(owed("700/001"), c.alpha) << "p " << c.p;
        EXPECT_EQ(owed("700/002"), c.beta) << "p " << c.p;
        EXPECT_EQ(owed("799/999"), "- - - - - - - - - - - - -") << "not in the chart: left as it was";
        // The head account has no legs and its budget of 11/12 in period 4 only: 5 planned from p on, and
        // the budget's net credit of 1 once period 4 is after p.
        const std::string head = one("SELECT printf('%.2f', B" + std::to_string(c.p) + ") || ' ' || printf('%.2f', B12) "
                                     "FROM SkuldD WHERE GBRek = '700/000'");
        EXPECT_EQ(head, c.p < 4 ? "5.00 6.00" : "5.00 5.00") << "p " << c.p;
        // Two rows come from the refill and two were added by hand. The next case starts from
        // these four and must be left with its own four.
        EXPECT_EQ(one("SELECT count(*) FROM SkuldD"), "4") << "the rows stay after the window closed";
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(DebtYear, PrintShowsTheScheduleWithThePeriodHeadingsAndTheSums) {
    exec("DELETE FROM Firma; INSERT INTO Firma (Naam) VALUES ('Acme Trading')");
    setWorkingFolder(yearDir);
    FormRegistreer = new TFormRegistreer();
    // A failed ASSERT returns from the test at once. The destructor of this local object frees the
    // global form on that way out too, where a delete on the last line would be skipped.
    struct FreeCompany {
        ~FreeCompany() {
            delete FormRegistreer;
            FormRegistreer = nullptr;
        }
    } freeCompany;
    const fs::path pdf = tmp.path() / "schedule.pdf";
    std::vector<std::string> lines;
    QString previewTitle;
    inWindow([&](TSkuldDelgForm& f) {
        f.PerList->setCurrentIndex(4);
        test::click(f.AanButton);
        test::ModalDriver driver;
        driver.expectWindow({"SkuldVerslagForm", [&](QWidget* w) {
                                 auto* r = qobject_cast<TSkuldVerslagForm*>(w);
                                 ASSERT_NE(r, nullptr);
                                 // The preview opens while the report window's step is still
                                 // running, so it needs a driver of its own, set up before the
                                 // print button is pressed. CloseClick() lets that click return,
                                 // and BitBtn1 then closes the report window.
                                 test::ModalDriver preview;
                                 preview.expectWindow({"PreviewForm", [&](QWidget* p) {
                                                           auto* pw = static_cast<report::PreviewWindow*>(p);
                                                           previewTitle = pw->windowTitle();
                                                           pw->setExportFileName(QString::fromStdString(pdf.string()));
                                                           pw->ExportPdfClick();
                                                           pw->CloseClick();
                                                       }});
                                 test::click(r->BitBtn2);
                                 EXPECT_EQ(preview.pending(), 0);
                                 EXPECT_FALSE(r->CDS_Skuld.active()) << "the heading row is gone after printing";
                                 test::click(r->BitBtn1);
                             }});
        test::click(f.AanvaarButton);
        EXPECT_EQ(driver.pending(), 0);
    });
    ASSERT_TRUE(fs::exists(pdf));
    lines = test::pdfLines(pdf);
    const std::string text = test::joined(lines);
    EXPECT_TRUE(test::hasLine(lines, "Acme Trading")) << text;
    // Period 0 is February 2024, so the accepted period 4 is June 2024.
    EXPECT_TRUE(test::hasLine(lines, "Debt Redemption Report for Jun 2024")) << text;
    EXPECT_NE(text.find("LBAcc Account Feb 2024 Mar 2024 Apr 2024 May 2024 Jun 2024 Jul 2024 Aug 2024 Sep 2024 "
                        "Oct 2024 Nov 2024 Dec 2024 Jan 2025 Feb 2025"),
              std::string::npos)
        << text;
    // p = 4, nothing typed over: Alpha plans the budget of period 4 (300 paid) and gets the 200 of period 5.
    EXPECT_TRUE(test::hasLine(lines, "700/001 Alpha Supplies 1000.00 1200.00 1000.00 1000.00 700.00 900.00 900.00 "
                                     "900.00 900.00 900.00 900.00 900.00 900.00"))
        << text;
    EXPECT_TRUE(test::hasLine(lines, "700/002 Beta Parts 0.00 0.00 0.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00 "
                                     "50.00 50.00 50.00"))
        << text;
    // The sums run down each period's column over both creditors: B3 = 1000 + 50 = 1050, B4 = 700
    // + 50 = 750 and B5 = 900 + 50 = 950.
    EXPECT_TRUE(test::hasLine(lines, "1000.00 1200.00 1000.00 1050.00 750.00 950.00 950.00 950.00 950.00 950.00 "
                                     "950.00 950.00 950.00"))
        << "the sums: " << text;
    EXPECT_EQ(test::linesStarting(lines, "Printed: ").size(), 1u) << text;
    EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
}

TEST_F(DebtYear, TheRowsOfOneRefillAndOfOneProjectionAreWrittenTogetherOrNotAtAll) {
    exec("INSERT INTO SkuldD (GBRek, Rekening, Debiet) VALUES ('700/009', 'Earlier', 5)");
    // The projection takes its actuals from the per-period totals in Kodelys. The window has them
    // worked out itself; here the two steps are called without it, so the totals must be run
    // first.
    ledger::periodTotals(db());
    Dataset schedule("DelgTable", "SkuldD"), accounts("HTable", "Kodelys");
    // The order by account matters to this test. Alpha's row is posted before Beta's fails, so
    // there is a write to undo; with Beta first the failure would come before anything was
    // written.
    schedule.setIndexFieldNames("GBRek");
    accounts.setIndexFieldNames("GBRek");
    for (Dataset* d : {&schedule, &accounts}) {
        d->setConnection(&db());
        d->open();
    }
    // Throwing from beforePost stops the work at Beta's row with a real exception, in the middle
    // of a run that has already changed the table.
    const auto failOnBeta = [](Dataset& ds) {
        if (ds["GBRek"].asString() == "700/002") throw Abort();
    };
    schedule.beforePost = failOnBeta;
    EXPECT_THROW(ledger::refillSchedule(schedule, accounts, 4), Abort);
    EXPECT_EQ(planned(), (std::vector<std::string>{"700/009|Earlier|5|NULL"})) << "the old schedule stays whole";
    // The failed step must also end its transaction and leave the edit state, otherwise the same
    // datasets could not be used for the second try below.
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(schedule.state(), DatasetState::Browse);

    schedule.beforePost = nullptr;
    ledger::refillSchedule(schedule, accounts, 4);
    EXPECT_EQ(planned(), (std::vector<std::string>{"700/001|Alpha Supplies|300|0", "700/002|Beta Parts|0|0"}));

    // Now the projection is broken off in the same place. Alpha's balances were already posted by
    // then and must read as empty again.
    schedule.beforePost = failOnBeta;
    EXPECT_THROW(ledger::projectSchedule(schedule, accounts, 4), Abort);
    EXPECT_EQ(owed("700/001"), "- - - - - - - - - - - - -") << "no row of a failed projection is written";
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(schedule.state(), DatasetState::Browse);

    schedule.beforePost = nullptr;
    ledger::projectSchedule(schedule, accounts, 4);
    EXPECT_EQ(owed("700/001"), "1000.00 1200.00 1000.00 1000.00 700.00 900.00 900.00 900.00 900.00 900.00 900.00 "
                               "900.00 900.00");
    EXPECT_EQ(owed("700/002"), "0.00 0.00 0.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00 50.00");
}

TEST_F(DebtYear, DebtSettlementPictures) {
    // The pictures are for looking at, so an ordinary run without the variable is reported as
    // skipped and not as passed.
    const char* folder = std::getenv("VT_STATEMENT_PICTURES");
    if (!folder || !*folder) GTEST_SKIP() << "set VT_STATEMENT_PICTURES to keep the pictures";
    const fs::path out(folder);
    const fs::path pdf = tmp.path() / "pictures.pdf";
    inWindow([&](TSkuldDelgForm& f) {
        // Pending events are handled first so that the window is laid out and painted before it is
        // grabbed.
        QApplication::processEvents();
        f.grab().save(QString::fromStdString((out / "debt-settlement-choosing.png").string()));
        f.PerList->setCurrentIndex(4);
        test::click(f.AanButton);
        QApplication::processEvents();
        f.grab().save(QString::fromStdString((out / "debt-settlement-editing.png").string()));
        test::ModalDriver driver;
        driver.expectWindow({"SkuldVerslagForm", [&](QWidget* w) {
                                 auto* r = static_cast<TSkuldVerslagForm*>(w);
                                 QApplication::processEvents();
                                 r->grab().save(QString::fromStdString((out / "debt-settlement-report.png").string()));
                                 test::ModalDriver preview;
                                 preview.expectWindow({"PreviewForm", [&](QWidget* p) {
                                                           auto* pw = static_cast<report::PreviewWindow*>(p);
                                                           pw->setExportFileName(QString::fromStdString(pdf.string()));
                                                           pw->ExportPdfClick();
                                                           pw->CloseClick();
                                                       }});
                                 test::click(r->BitBtn2);
                                 test::click(r->BitBtn1);
                             }});
        test::click(f.AanvaarButton);
    });
    QProcess p;
    // With -singlefile the page number is left out of the name, so the picture is exactly the
    // debt-settlement-page1.png that is looked for below. A missing pdftoppm shows up there as a
    // missing file.
    p.start("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", QString::fromStdString(pdf.string()),
                         QString::fromStdString((out / "debt-settlement-page1").string())});
    p.waitForFinished(30000);
    EXPECT_TRUE(fs::exists(out / "debt-settlement-page1.png"));
}

TEST_F(DebtYear, AMalformedPlannedAmountTypedInTheGridIsRefusedAndTheRowKeepsItsAmount) {
    inWindow([&](TSkuldDelgForm& f) {
        f.PerList->setCurrentIndex(4);
        test::click(f.AanButton);
        DatasetModel* model = f.DBGrid1->datasetModel();
        // The edits below address row 0 and column 2, the Debit column. This makes sure that row 0
        // is Alpha's, whose planned debit is 300 in period 4.
        ASSERT_EQ(f.DelgTable["GBRek"].asString(), "700/001");
        test::ModalDriver driver;
        driver.expect({"is not a valid amount", mrOk});
        // The refusal is shown in a box inside setData, so its answer is queued first. The call
        // returns false and the 300 stays; 45.5 is then taken without a box, which shows that the
        // grid can still be edited.
        EXPECT_FALSE(model->setData(model->index(0, 2), QString("12x"), Qt::EditRole));
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_EQ(f.DelgTable["Debiet"].asMoney(), m("300"));
        EXPECT_TRUE(model->setData(model->index(0, 2), QString("45.5"), Qt::EditRole));
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        // The lower Cancel drops the schedule but keeps the window open, so close() is needed to
        // end the modal run.
        test::click(f.KanselleerButton);
        f.close();
    });
}
