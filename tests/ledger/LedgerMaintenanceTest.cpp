/*
 * Runs the ledger window's maintenance commands on small hand-written years: consolidating a
 * period, deriving periods from dates, removing periods, moving legs and editing the chart. A
 * typical test writes accounts and legs through the Maintenance fixture, opens the window modally,
 * queues the answers to the boxes it expects on a ModalDriver and triggers the menu action.
 * Answers have to be queued before the trigger and in the order the boxes appear, since the action
 * runs its dialogs before it returns. Afterwards the test checks that no answer is left over and
 * compares the tables, read as text rows, with the expected ones.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <optional>

#include "DataControls.h"
#include "DataUnit.h"
#include "Desktop.h"
#include "GrootbUnit.h"
#include "InstallSettings.h"
#include "LedgerMaintenance.h"
#include "LedgerYearFixture.h"
#include "ModalDriver.h"
#include "PeriodeOpstelF.h"
#include "TestSupport.h"

using namespace vt;
using Rows = std::vector<std::string>;

namespace {

// The last line is the support phone number that SetUp stores, so the two have to change together.
const char* const kLockBox = "General Leger may not be edited. Please contact Velkor Tellix for assistance\n012 345 6789";
// Consolidation and period removal share this question. It comes up when a leg about to be deleted
// has rows in KredDet.
const char* const kDetailQuestion = "Transaction contains detail. Remove detail ?";

// The ledger window on a small year whose accounts, legs and detail rows each test writes itself. The
// periods run from March 2024: period 0 is February 2024, period 3 May, period 4 June, period 12 February 2025.
class Maintenance : public test::LedgerYearTest {
protected:
    // The base set-up runs first; the master password, service code and phone number stored after
    // it are what the expected boxes and typed answers below rely on.
    void SetUp() override {
        LedgerYearTest::SetUp();
        InstallSettings::setMasterPassword("sesame");
        InstallSettings::setServiceCode("4321");
        InstallSettings::setValue("SUPPORT", "Phone1", "012 345 6789");
    }
    void TearDown() override {
        // DetailDeleteChecks is global, so it is put back here to keep a test that fails halfway
        // from changing the next one.
        DetailDeleteChecks = true;
        LedgerYearTest::TearDown();
    }

public:
    // Public, like leg() and detail(), because the case functions of the parameterized tests are
    // not members and reach the fixture through a reference.
    void accounts(std::initializer_list<const char*> nos) {
        for (const char* no : nos) account(no, std::string("Account ") + no);
    }
    // Writes the row by SQL, past the window and its checks, so a test can also set up legs
    // without a period or date, or on an account the chart lacks. Returns the leg's Nr for
    // detail() and for triggers.
    int64_t leg(const std::string& acc, std::optional<int> period, const std::string& date, const std::string& debit,
                const std::string& credit, const std::string& text = "") {
        // Empty text becomes NULL, quoted or not. Otherwise a date 2024-05-02 becomes '2024-05-02'
        // and an amount 50.25 stays bare, so that SQLite reads it as a number.
        auto orNull = [](const std::string& s, bool quote) {
            return s.empty() ? std::string("NULL") : quote ? "'" + s + "'" : s;
        };
        db().execute("INSERT INTO Transaksies (GBRek, Periode, Datum, Debiet, Krediet, Besonderhede) VALUES ('" + acc +
                     "', " + (period ? std::to_string(*period) : "NULL") + ", " + orNull(date, true) + ", " +
                     orNull(debit, false) + ", " + orNull(credit, false) + ", " + orNull(text, true) + ")");
        return db().lastInsertRowid();
    }
    // No holds the Nr of the leg. The fixed text is why expected detail rows read as the leg's Nr
    // followed by "|line".
    void detail(int64_t legNr) {
        db().execute("INSERT INTO KredDet (No, Beskrywing) VALUES (" + std::to_string(legNr) + ", 'line')");
    }

protected:
    using LedgerYearTest::account;
    // Columns are joined with "|" and NULL shows as "~", so a leg with debit 100 and no credit
    // ends in "|100|~".
    Rows rows(const std::string& sql) { return test::sqlRows(db().handle(), sql); }
    // Every leg: account, period, date, text, debit, credit.
    Rows legs() {
        // COALESCE sorts a leg without a period ahead of period 0, and Nr settles ties, so the
        // expected rows have one fixed order.
        return rows("SELECT GBRek, Periode, Datum, Besonderhede, Debiet, Krediet FROM Transaksies "
                    "ORDER BY GBRek, COALESCE(Periode, -1), Nr");
    }
    Rows details() { return rows("SELECT No, Beskrywing FROM KredDet ORDER BY Nr"); }
    Rows chart() { return rows("SELECT GBRek FROM Kodelys ORDER BY GBRek"); }

    // Shows the ledger window as the year menu does and runs `steps` while it is up.
    void withWindow(const std::function<void()>& steps) {
        // The click on BitBtn1 ends the modal run. A fatal assertion inside the steps leaves only
        // the steps, so the click still happens and the test does not hang in an open window.
        test::runModal(*GrootbForm, [&] {
            steps();
            GrootbForm->BitBtn1->click();
        });
    }
    // Moves the chart's table, which decides the account that the account commands work on. A
    // failed ASSERT returns from this helper only; the calling step goes on.
    void onAccount(const char* no) { ASSERT_TRUE(GrootbForm->Table1->locate("GBRek", {Value(no)})) << no; }
    // The master password asked up front while the legs grid is locked.
    void expectPassword(test::ModalDriver& driver, std::optional<QString> typed) {
        // Queues two answers: the lock message, then the password prompt. nullopt cancels the
        // prompt, while a value is typed and confirmed.
        driver.expect({kLockBox, mrOk});
        if (typed) driver.expect({"Password", mrOk, *typed});
        else driver.expect({"Password", mrCancel});
    }
    // Goes through the same password prompt once to unlock the legs grid, after which the
    // maintenance commands no longer ask for it.
    void unlockGrid(test::ModalDriver& driver) {
        expectPassword(driver, QString("sesame"));
        driver.expect({"General Ledger can now be edited", mrOk});
        GrootbForm->Redigeer1->trigger();
    }
    // Both directions count: an answer left pending means an expected box never came, and an
    // unexpected box means the command asked or reported something the test did not foresee.
    static void expectAllAnswered(const test::ModalDriver& driver) {
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    }
};

// ------------------------------------------------------------------------------------ consolidation

struct ConsolidationCase {
    // Becomes part of the test's name, so it has to be unique in its suite and made of letters,
    // digits or underscores.
    const char* name;
    // A function and not a list of rows, because the cases are built before a fixture with a
    // database exists; the test calls it once the accounts are there.
    std::function<void(Maintenance&)> legs;
    // The account the window stands on when the command starts; a head account such as 600/000
    // widens the run to its group.
    const char* account;
    Rows expected;
};

// Joins the ledger fixture to the case table; GetParam() gives each run its own legs, account and
// expected rows.
class Consolidation : public Maintenance, public ::testing::WithParamInterface<ConsolidationCase> {};

// A debtors group: the head account with two sub-accounts, and a leg of another group in the same period.
void debtorsGroup(Maintenance& t) {
    t.leg("600/000", 3, "2024-05-02", "100", "");
    // With the credit of 20 below, 600/001 nets to 50.25 - 20 = 30.25 in period 3.
    t.leg("600/001", 3, "2024-05-03", "50.25", "");
    t.leg("600/001", 3, "2024-05-20", "", "20");
    // This leg in period 4, the next one in period 2 and the one on 700/000 must come through a
    // consolidation of period 3 unchanged.
    t.leg("600/001", 4, "2024-06-01", "7", "");
    t.leg("600/002", 2, "2024-04-10", "9", "");
    t.leg("700/000", 3, "2024-05-04", "1", "");
}

// Consolidates period 3 from the case's account. The replacing leg is dated on the last day of the
// period, 2024-05-31, and carries the net of the old legs on one side.
TEST_P(Consolidation, ReplacesThePeriodsLegsByOneLegPerAccount) {
    // The accounts are written before the window opens, so onAccount() can find the case's account
    // in the chart.
    accounts({"600/000", "600/001", "600/002", "700/000"});
    GetParam().legs(*this);
    const Rows detailRows = details();
    test::ModalDriver driver;
    withWindow([&] {
        onAccount(GetParam().account);
        expectPassword(driver, QString("sesame"));
        // The question is worded differently for a head account and a sub-account, so this entry
        // leaves the wording open.
        driver.expect({"", mrYes});
        driver.expect({"Period that should be consolidated", mrOk, QString("3")});
        GrootbForm->Konsolideer1->trigger();
    });
    expectAllAnswered(driver);
    EXPECT_EQ(legs(), GetParam().expected);
    // The flag has to be on again when the command is done, or later deletions would go by a
    // different setting.
    EXPECT_TRUE(DetailDeleteChecks);
}

// The first two cases use the same ledger. From 600/001 only that account's legs are replaced;
// from 600/000 its own leg is too, while 600/002 gets no new leg because it has nothing in period
// 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, Consolidation,
    ::testing::Values(
        ConsolidationCase{"SubAccount", debtorsGroup, "600/001",
                          {"600/000|3|2024-05-02|~|100|~", "600/001|3|2024-05-31|Consolidated|30.25|~",
                           "600/001|4|2024-06-01|~|7|~", "600/002|2|2024-04-10|~|9|~", "700/000|3|2024-05-04|~|1|~"}},
        ConsolidationCase{"HeadAccountTakesItsGroup", debtorsGroup, "600/000",
                          {"600/000|3|2024-05-31|Consolidated|100|~", "600/001|3|2024-05-31|Consolidated|30.25|~",
                           "600/001|4|2024-06-01|~|7|~", "600/002|2|2024-04-10|~|9|~", "700/000|3|2024-05-04|~|1|~"}},
        ConsolidationCase{"EqualSumsLeaveACreditOfZero",
                          [](Maintenance& t) {
                              // 12.5 - 12.5 leaves 0. The debits are not the larger side, so the
                              // zero lands in the credit column and the debit stays NULL.
                              t.leg("600/001", 3, "2024-05-03", "12.5", "");
                              t.leg("600/001", 3, "2024-05-04", "", "12.5");
                          },
                          "600/001", {"600/001|3|2024-05-31|Consolidated|~|0"}},
        ConsolidationCase{"ZeroSumsAddNoLeg",
                          [](Maintenance& t) {
                              // Here both sums are zero, unlike the case above where they are
                              // merely equal: the legs disappear and no consolidated leg takes
                              // their place. The leg in period 5 shows that the rest of the
                              // account is kept.
                              t.leg("600/001", 3, "2024-05-03", "0", "0");
                              t.leg("600/001", 3, "2024-05-04", "", "");
                              t.leg("600/001", 5, "2024-07-04", "1", "");
                          },
                          "600/001", {"600/001|5|2024-07-04|~|1|~"}},
        ConsolidationCase{"CreditsLargerGiveACredit",
                          [](Maintenance& t) {
                              // 25 - 10.0001 = 14.9999 goes to the credit side, with all four
                              // decimals kept.
                              t.leg("600/002", 3, "2024-05-03", "10.0001", "");
                              t.leg("600/002", 3, "2024-05-04", "", "25");
                          },
                          "600/002", {"600/002|3|2024-05-31|Consolidated|~|14.9999"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A leg without a period counts as period 0: 5 + 6 gives one leg of 11, dated 2024-02-29 as 2024
// is a leap year. The leg of period 1 stays.
TEST_F(Maintenance, ConsolidatingPeriodZeroTakesTheLegsWithoutAPeriod) {
    accounts({"600/001"});
    leg("600/001", std::nullopt, "2024-02-03", "5", "");
    leg("600/001", 0, "2024-02-04", "6", "");
    leg("600/001", 1, "2024-03-04", "7", "");
    test::ModalDriver driver;
    withWindow([&] {
        onAccount("600/001");
        expectPassword(driver, QString("sesame"));
        driver.expect({"Consolidate account 600/001 for a period ?", mrYes});
        driver.expect({"Period that should be consolidated", mrOk, QString("0")});
        GrootbForm->Konsolideer1->trigger();
    });
    expectAllAnswered(driver);
    EXPECT_EQ(legs(), (Rows{"600/001|0|2024-02-29|Consolidated|11|~", "600/001|1|2024-03-04|~|7|~"}));
}

struct RefusedConsolidation {
    // Names the step at which the command is turned back.
    const char* name;
    std::vector<test::BoxAnswer> boxes;  // after the password
};

// Cases in which the command has to stop before it touches a leg.
class ConsolidationRefused : public Maintenance, public ::testing::WithParamInterface<RefusedConsolidation> {};

// Compares legs and detail rows before and after a consolidation that is declined or given an
// unusable period.
TEST_P(ConsolidationRefused, ChangesNothing) {
    accounts({"600/000", "600/001"});
    const int64_t a = leg("600/001", 3, "2024-05-03", "50", "");
    leg("600/001", 3, "2024-05-04", "", "20");
    // Without a detail row in period 3 the detail question would not come up, and the
    // DetailAnsweredNo case would have an answer left over.
    detail(a);
    // Taken before the window opens, so whatever the command or the window changes shows up as a
    // difference.
    const Rows before = legs(), detailRows = details();
    test::ModalDriver driver;
    withWindow([&] {
        onAccount("600/001");
        expectPassword(driver, QString("sesame"));
        // The order in the case is the order of the boxes; the last one is where the command gives
        // up.
        for (const test::BoxAnswer& b : GetParam().boxes) driver.expect(b);
        GrootbForm->Konsolideer1->trigger();
    });
    expectAllAnswered(driver);
    EXPECT_EQ(legs(), before);
    EXPECT_EQ(details(), detailRows);
    EXPECT_TRUE(DetailDeleteChecks);
}

// Each case gets as far as its last box: the question, the prompt, the number check, the period
// lookup or the detail question. 3.5 and "three" fail as numbers, while 14 is a whole number that
// has no row among the periods.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsolidationRefused,
    ::testing::Values(
        RefusedConsolidation{"QuestionAnsweredNo", {{"Consolidate account 600/001 for a period ?", mrNo}}},
        RefusedConsolidation{"PromptCancelled", {{"?", mrYes}, {"Period that should be consolidated", mrCancel}}},
        RefusedConsolidation{"NotAWholeNumber",
                             {{"?", mrYes},
                              {"Period that should be consolidated", mrOk, QString("3.5")},
                              {"3.5 is not a valid period number", mrOk}}},
        RefusedConsolidation{"NotANumber",
                             {{"?", mrYes},
                              {"Period that should be consolidated", mrOk, QString("three")},
                              {"three is not a valid period number", mrOk}}},
        RefusedConsolidation{"PeriodNotInTheTable",
                             {{"?", mrYes},
                              {"Period that should be consolidated", mrOk, QString("14")},
                              {"Period not found", mrOk}}},
        RefusedConsolidation{"DetailAnsweredNo",
                             {{"?", mrYes},
                              {"Period that should be consolidated", mrOk, QString("3")},
                              {kDetailQuestion, mrNo}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two legs of period 3 become one of 50 - 20 = 30, and their detail rows go with them. The leg in
// period 4 keeps its own detail row.
TEST_F(Maintenance, ConsolidationWithDetailAnsweredYesRemovesTheDetailWithItsLegs) {
    accounts({"600/001"});
    const int64_t a = leg("600/001", 3, "2024-05-03", "50", "");
    const int64_t b = leg("600/001", 3, "2024-05-04", "", "20");
    const int64_t kept = leg("600/001", 4, "2024-06-04", "1", "");
    // Three detail rows on two legs, so that a question per leg or per row would show up in the
    // count below.
    detail(a);
    detail(b);
    detail(b);
    detail(kept);
    test::ModalDriver driver;
    withWindow([&] {
        onAccount("600/001");
        expectPassword(driver, QString("sesame"));
        driver.expect({"?", mrYes});
        driver.expect({"Period that should be consolidated", mrOk, QString("3")});
        driver.expect({kDetailQuestion, mrYes});
        GrootbForm->Konsolideer1->trigger();
    });
    expectAllAnswered(driver);
    const QStringList seen = driver.seen();
    // One answer covers the whole run, however many legs or detail rows it removes.
    EXPECT_EQ(seen.count(QString(kDetailQuestion)), 1);
    EXPECT_EQ(legs(), (Rows{"600/001|3|2024-05-31|Consolidated|30|~", "600/001|4|2024-06-04|~|1|~"}));
    // Only the row of the period 4 leg is left; detail rows without a leg would show up here as
    // extra entries.
    EXPECT_EQ(details(), (Rows{std::to_string(kept) + "|line"}));
}

// Shows that a consolidation over several accounts is one unit: an error on a later account also
// undoes the accounts already done.
TEST_F(Maintenance, AConsolidationStoppedPartWayLeavesEveryLeg) {
    accounts({"600/000", "600/001", "600/002"});
    leg("600/001", 3, "2024-05-03", "50", "");
    const int64_t b = leg("600/002", 3, "2024-05-04", "", "20");
    // The detail row brings the detail question into the run, so the rollback has to restore
    // detail as well as legs.
    detail(b);
    // The second account's new leg cannot be written: by then the first account's legs are replaced.
    db().execute("CREATE TRIGGER stop BEFORE INSERT ON Transaksies WHEN NEW.GBRek = '600/002' "
                 "BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
    // Read after the trigger is made but before the command, as the state to which a failed run
    // must return. RAISE(ABORT) undoes just the failing statement, so the earlier replacements
    // have to be rolled back by the command.
    const Rows before = legs(), detailRows = details();
    test::ModalDriver driver;
    withWindow([&] {
        onAccount("600/000");
        expectPassword(driver, QString("sesame"));
        driver.expect({"Consolidate all sub accounts for main account 600/000 for all periods ?", mrYes});
        driver.expect({"Period that should be consolidated", mrOk, QString("3")});
        driver.expect({kDetailQuestion, mrYes});
        // The database's own message reaches the user in a box.
        driver.expect({"disk gone", mrOk});
        GrootbForm->Konsolideer1->trigger();
        // Table2 follows the current account. 600/000 has no legs and 600/001 has its single old
        // one, so the open window shows the restored rows and not those of the abandoned run.
        EXPECT_EQ(GrootbForm->Table2->recordCount(), 0);
        onAccount("600/001");
        EXPECT_EQ(GrootbForm->Table2->recordCount(), 1);
    });
    expectAllAnswered(driver);
    EXPECT_EQ(legs(), before);
    EXPECT_EQ(details(), detailRows);
    EXPECT_TRUE(DetailDeleteChecks);
}

// ------------------------------------------------------------------------------------ the lock up front

struct LockedCommand {
    const char* name;
    // A pointer to the form's action member, so that one test body can trigger different menu
    // commands.
    QAction* TGrootbForm::*command;
    std::vector<test::BoxAnswer> boxes;  // once the password is right
    Rows after;                          // the legs afterwards
};

// Runs each command that the lock guards under a wrong, a right and an already given password.
class LedgerLock : public Maintenance, public ::testing::WithParamInterface<LockedCommand> {
protected:
    void write() {
        accounts({"600/001"});
        leg("600/001", 3, "2024-05-03", "50", "");
        // Period 13 with a date in May gives the commands different outcomes: calculating moves
        // the leg to period 3, removing 13 deletes it, and removing 0 to 12 leaves just this one.
        leg("600/001", 13, "2024-05-10", "", "20");
    }
};

// The command's own boxes are not queued, so a command that carried on past the password would be
// caught by its first question.
TEST_P(LedgerLock, AWrongOrCancelledPasswordChangesNothing) {
    write();
    const Rows before = legs();
    // Two rounds on the same ledger, one with wrong text and one with the prompt cancelled. Each
    // has a driver of its own, so answers can't carry over.
    for (std::optional<QString> typed : {std::optional<QString>("wrong"), std::optional<QString>()}) {
        test::ModalDriver driver;
        withWindow([&] {
            onAccount("600/001");
            expectPassword(driver, typed);
            // Cancelling ends in the same message as a wrong password.
            driver.expect({"Incorrect password", mrOk});
            (GrootbForm->*GetParam().command)->trigger();
        });
        expectAllAnswered(driver);
        EXPECT_EQ(legs(), before);
    }
}

// After the right password the command asks its own questions straight away, with no box between
// them.
TEST_P(LedgerLock, TheRightPasswordLetsTheCommandRun) {
    write();
    test::ModalDriver driver;
    withWindow([&] {
        onAccount("600/001");
        expectPassword(driver, QString("sesame"));
        for (const test::BoxAnswer& b : GetParam().boxes) driver.expect(b);
        (GrootbForm->*GetParam().command)->trigger();
    });
    expectAllAnswered(driver);
    EXPECT_EQ(legs(), GetParam().after);
}

// Must end with the same legs as the run with the password asked up front.
TEST_P(LedgerLock, AnUnlockedGridAsksNoPassword) {
    write();
    test::ModalDriver driver;
    withWindow([&] {
        onAccount("600/001");
        // The only password exchange of this test. A second prompt from the command would find no
        // answer queued for it.
        unlockGrid(driver);
        for (const test::BoxAnswer& b : GetParam().boxes) driver.expect(b);
        (GrootbForm->*GetParam().command)->trigger();
    });
    expectAllAnswered(driver);
    EXPECT_EQ(legs(), GetParam().after);
}

// Each case lists the legs that write() leaves after its command. No detail rows are written, so
// the detail question is absent from the boxes.
INSTANTIATE_TEST_SUITE_P(
    Commands, LedgerLock,
    ::testing::Values(
        LockedCommand{"Consolidate",
                      &TGrootbForm::Konsolideer1,
                      {{"?", mrYes}, {"Period that should be consolidated", mrOk, QString("3")}},
                      {"600/001|3|2024-05-31|Consolidated|50|~", "600/001|13|2024-05-10|~|~|20"}},
        LockedCommand{"CalculatePeriods",
                      &TGrootbForm::BerekenPeriodes1,
                      {{"Calculate outstanding period numbers using period dates ?", mrYes},
                       {"Calculation completed", mrOk}},
                      {"600/001|3|2024-05-03|~|50|~", "600/001|3|2024-05-10|~|~|20"}},
        LockedCommand{"RemovePeriod13",
                      &TGrootbForm::VerwyderPeriode131,
                      {{"Remove period 13 - are you sure", mrYes}, {"Last warning. Remove period 13 - are you sure", mrYes}},
                      {"600/001|3|2024-05-03|~|50|~"}},
        LockedCommand{"RemoveToPeriod12",
                      &TGrootbForm::VerwydertotPeriode121,
                      {{"Remove period 0 to 12 - are you sure", mrYes},
                       {"Last warning. Remove period 0 to 12 - are you sure", mrYes}},
                      {"600/001|13|2024-05-10|~|~|20"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------------------------ periods from dates

TEST_F(Maintenance, CalculatePeriodsGivesEachLegThePeriodOfItsDate) {
    accounts({"100/000"});
    // August 2024, period 6, is missing from the table: a gap between periods 5 and 7.
    db().execute("DELETE FROM Periodes WHERE PeriodeNr = 6");
    leg("100/000", 9, "2024-06-01", "1", "");             // first day of period 4
    leg("100/000", std::nullopt, "2024-06-30", "2", "");  // last day of period 4
    leg("100/000", 5, "", "3", "");                       // no date: period 0
    leg("100/000", 3, "2024-01-15", "4", "");             // before period 0: period 0
    leg("100/000", 7, "2024-02-29", "5", "");             // last day of period 0
    leg("100/000", 13, "2025-03-10", "6", "");            // after period 12: stays
    leg("100/000", std::nullopt, "2025-03-11", "7", "");  // after period 12 without a period: stays empty
    leg("100/000", 6, "2024-08-15", "8", "");             // in the gap: stays
    leg("100/000", 1, "2025-02-28", "9", "");             // last day of period 12
    leg("999/999", 2, "2024-03-01", "10", "");            // an account outside the chart too
    test::ModalDriver driver;
    withWindow([&] {
        // No account is chosen first, because the command works on the whole of Transaksies and
        // not on the account in view.
        expectPassword(driver, QString("sesame"));
        driver.expect({"Calculate outstanding period numbers using period dates ?", mrYes});
        driver.expect({"Calculation completed", mrOk});
        GrootbForm->BerekenPeriodes1->trigger();
        // The progress bar has to be back at its start once the command is done.
        EXPECT_EQ(GrootbForm->Progress->value(), 0);
        // Nine of the ten legs are on 100/000, the only account of the chart; the tenth is on
        // 999/999 and not part of this view.
        EXPECT_EQ(GrootbForm->Table2->recordCount(), 9);
    });
    expectAllAnswered(driver);
    // Read as label and period: leg 1 went from 9 to 4, leg 4 from 3 to 0, and leg 8 kept its 6
    // because August has no row.
    EXPECT_EQ(rows("SELECT Debiet, Periode FROM Transaksies ORDER BY Nr"),
              (Rows{"1|4", "2|4", "3|0", "4|0", "5|0", "6|13", "7|~", "8|6", "9|12", "10|1"}));
}

// Refuses the command once, then lets it fail on the second leg. Either way the legs keep their
// period 9.
TEST_F(Maintenance, CalculatePeriodsAnsweredNoOrStoppedChangesNothing) {
    accounts({"100/000"});
    leg("100/000", 9, "2024-06-01", "1", "");
    const int64_t last = leg("100/000", 9, "2024-07-01", "2", "");
    const Rows before = legs();
    test::ModalDriver driver;
    withWindow([&] {
        // Unlocked once, so neither of the two runs below starts with a password prompt.
        unlockGrid(driver);
        driver.expect({"Calculate outstanding period numbers using period dates ?", mrNo});
        GrootbForm->BerekenPeriodes1->trigger();
        // Made after the refused run and aimed at the last leg. By the time it fires, the first
        // leg may already have its new period 4, which has to be rolled back.
        db().execute("CREATE TRIGGER stop BEFORE UPDATE OF Periode ON Transaksies WHEN NEW.Nr = " + std::to_string(last) +
                     " BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
        driver.expect({"Calculate outstanding period numbers using period dates ?", mrYes});
        driver.expect({"disk gone", mrOk});
        GrootbForm->BerekenPeriodes1->trigger();
        // A failed run resets the progress bar too.
        EXPECT_EQ(GrootbForm->Progress->value(), 0);
    });
    expectAllAnswered(driver);
    EXPECT_EQ(legs(), before);
}

// A period window that is already open must keep its place and stay the current one while the
// command reads the periods.
TEST_F(Maintenance, ThePeriodsComeFromAPeriodWindowOfTheCommandsOwn) {
    accounts({"100/000"});
    leg("100/000", 9, "2024-06-01", "1", "");
    TPeriodeOpstelForm held;
    // Constructing the form makes it the global instance; the rest of the test depends on that,
    // hence the fatal assertion.
    ASSERT_EQ(PeriodeOpstelForm, &held);
    // Parks the table away from its first row, so that a command borrowing this window would be
    // seen to move it.
    held.PerTable.locate("PeriodeNr", {Value(7)});
    const int position = held.PerTable.recNo();
    test::ModalDriver driver;
    withWindow([&] {
        expectPassword(driver, QString("sesame"));
        driver.expect({"Calculate outstanding period numbers using period dates ?", mrYes});
        driver.expect({"Calculation completed", mrOk});
        GrootbForm->BerekenPeriodes1->trigger();
    });
    expectAllAnswered(driver);
    // The pointer, the open table and the row are checked separately: the command's own window may
    // neither replace this one, nor close its table, nor move it.
    EXPECT_EQ(PeriodeOpstelForm, &held);
    EXPECT_TRUE(held.PerTable.active());
    EXPECT_EQ(held.PerTable.recNo(), position);
    // 2024-06-01 is the first day of period 4, so the command did its work in spite of the other
    // window.
    EXPECT_EQ(rows("SELECT Periode FROM Transaksies"), (Rows{"4"}));
}

// Calls the date rule directly, without window or database. The last argument is the period the
// leg has now.
TEST(PeriodOfDate, TheFirstMatchingPeriodWins) {
    const Date d1 = *Date::fromYmd(2024, 3, 1), d2 = *Date::fromYmd(2024, 3, 31), d3 = *Date::fromYmd(2024, 4, 30);
    // Period 1 overlaps period 2 on its last day; a period without dates matches nothing.
    const std::vector<ledger::PeriodSpan> periods{{2, d2, d3}, {1, d1, d2}, {3, Date(), Date()}};
    // 31 March lies in both periods. The answer is 1 although period 2 comes first in the list, so
    // the lower number wins and not the position.
    EXPECT_EQ(ledger::periodOfDate(periods, d2, 9), 1);
    EXPECT_EQ(ledger::periodOfDate(periods, d3, 9), 2);
    // A date before the earliest period gives 0, as does a missing date further down.
    EXPECT_EQ(ledger::periodOfDate(periods, d1.addDays(-1), 9), 0);
    // A date after the last period keeps the current value, here 9; with no periods and no current
    // value the result stays empty.
    EXPECT_EQ(ledger::periodOfDate(periods, d3.addDays(1), 9), 9);
    EXPECT_EQ(ledger::periodOfDate(periods, std::nullopt, 9), 0);
    EXPECT_EQ(ledger::periodOfDate({}, d1, std::nullopt), std::nullopt);
}

// ------------------------------------------------------------------------------------ removing periods

struct RemovalCase {
    const char* name;
    QAction* TGrootbForm::*command;
    // These follow the unlocking, so they start with the first of the two warnings.
    std::vector<test::BoxAnswer> boxes;  // after the grid is unlocked
    Rows periodsLeft;                    // account and period of the legs left
    int detailRowsLeft;
};

class Removal : public Maintenance, public ::testing::WithParamInterface<RemovalCase> {};

// Seven legs on two accounts of the chart and one outside it, two of them with a detail row, so
// that legs and detail rows can be counted apart.
TEST_P(Removal, DeletesTheLegsOfThePeriodsWithTheirDetail) {
    accounts({"100/000", "200/000"});
    // One detail row in period 13 and one in period 12: each of the two commands meets exactly
    // one, and leaves the other.
    detail(leg("100/000", 13, "2025-03-01", "1", ""));
    detail(leg("100/000", 12, "2025-02-01", "2", ""));
    leg("100/000", 0, "2024-02-01", "3", "");
    // Without a period or a date, this leg still counts among periods 0 to 12 and goes with them.
    leg("200/000", std::nullopt, "", "4", "");
    leg("200/000", 1, "2024-03-01", "5", "");
    // Legs on an account the chart does not hold are not reached through the accounts.
    leg("999/998", 13, "2025-03-01", "6", "");
    leg("999/998", 5, "2024-07-01", "7", "");
    test::ModalDriver driver;
    withWindow([&] {
        unlockGrid(driver);
        for (const test::BoxAnswer& b : GetParam().boxes) driver.expect(b);
        (GrootbForm->*GetParam().command)->trigger();
    });
    expectAllAnswered(driver);
    // Nr order is the order of writing, so the survivors can be read off against the legs above.
    EXPECT_EQ(rows("SELECT GBRek, Periode FROM Transaksies ORDER BY Nr"), GetParam().periodsLeft);
    EXPECT_EQ(static_cast<int>(details().size()), GetParam().detailRowsLeft);
    EXPECT_TRUE(DetailDeleteChecks);
}

// The legs in the order they are written, for cases that stop before deleting anything.
const Rows kAllLegs{"100/000|13", "100/000|12", "100/000|0", "200/000|~", "200/000|1", "999/998|13", "999/998|5"};

// Two warnings and, where detail exists, one question all need a yes. A no at any of them leaves
// the seven legs and both detail rows. The legs on 999/998 survive even in the completed runs.
INSTANTIATE_TEST_SUITE_P(
    Cases, Removal,
    ::testing::Values(
        RemovalCase{"Period13",
                    &TGrootbForm::VerwyderPeriode131,
                    {{"Remove period 13 - are you sure", mrYes},
                     {"Last warning. Remove period 13 - are you sure", mrYes},
                     {kDetailQuestion, mrYes}},
                    {"100/000|12", "100/000|0", "200/000|~", "200/000|1", "999/998|13", "999/998|5"},
                    1},
        RemovalCase{"Period13FirstWarningNo",
                    &TGrootbForm::VerwyderPeriode131,
                    {{"Remove period 13 - are you sure", mrNo}},
                    kAllLegs,
                    2},
        RemovalCase{"Period13LastWarningNo",
                    &TGrootbForm::VerwyderPeriode131,
                    {{"Remove period 13 - are you sure", mrYes}, {"Last warning. Remove period 13 - are you sure", mrNo}},
                    kAllLegs,
                    2},
        RemovalCase{"Period13DetailNo",
                    &TGrootbForm::VerwyderPeriode131,
                    {{"Remove period 13 - are you sure", mrYes},
                     {"Last warning. Remove period 13 - are you sure", mrYes},
                     {kDetailQuestion, mrNo}},
                    kAllLegs,
                    2},
        RemovalCase{"UpToPeriod12",
                    &TGrootbForm::VerwydertotPeriode121,
                    {{"Remove period 0 to 12 - are you sure", mrYes},
                     {"Last warning. Remove period 0 to 12 - are you sure", mrYes},
                     {kDetailQuestion, mrYes}},
                    {"100/000|13", "999/998|13", "999/998|5"},
                    1},
        RemovalCase{"UpToPeriod12LastWarningNo",
                    &TGrootbForm::VerwydertotPeriode121,
                    {{"Remove period 0 to 12 - are you sure", mrYes},
                     {"Last warning. Remove period 0 to 12 - are you sure", mrNo}},
                    kAllLegs,
                    2}),
    [](const auto& info) { return std::string(info.param.name); });

// The leg of 200/000 can't be deleted; the one of 100/000 has to come back although its deletion
// had succeeded.
TEST_F(Maintenance, ARemovalStoppedPartWayLeavesEveryLeg) {
    accounts({"100/000", "200/000"});
    leg("100/000", 13, "2025-03-01", "1", "");
    const int64_t second = leg("200/000", 13, "2025-03-02", "2", "");
    // Bound to the Nr of the second leg, so the failure comes after there is something to undo.
    db().execute("CREATE TRIGGER stop BEFORE DELETE ON Transaksies WHEN OLD.Nr = " + std::to_string(second) +
                 " BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
    const Rows before = legs();
    test::ModalDriver driver;
    withWindow([&] {
        expectPassword(driver, QString("sesame"));
        driver.expect({"Remove period 13 - are you sure", mrYes});
        driver.expect({"Last warning. Remove period 13 - are you sure", mrYes});
        driver.expect({"disk gone", mrOk});
        GrootbForm->VerwyderPeriode131->trigger();
        // The window has to show the restored leg, which proves that it was refreshed after the
        // rollback.
        onAccount("100/000");
        EXPECT_EQ(GrootbForm->Table2->recordCount(), 1);
    });
    expectAllAnswered(driver);
    EXPECT_EQ(legs(), before);
    EXPECT_TRUE(DetailDeleteChecks);
}

// ------------------------------------------------------------------------------------ the service code

struct CodeCase {
    const char* name;
    std::vector<test::BoxAnswer> boxes;
    // Whether the three guarded commands are usable afterwards.
    bool enabled;
};

class ServiceCode : public Maintenance, public ::testing::WithParamInterface<CodeCase> {};

// Checks the commands before the code is entered, then shows the window a second time to see
// whether the outcome lasts.
TEST_P(ServiceCode, EnablesThePopupCommandsForTheRun) {
    const char* items[] = {"Verskuif1", "Verskuif2", "RedigeerKodelys1", "Submenus"};
    const QList<QAction*> actions = GrootbForm->PopupMenu1->actions();
    // Fatal, because the loop below indexes four actions.
    ASSERT_EQ(actions.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(actions[i]->objectName().toStdString(), items[i]);
    test::ModalDriver driver;
    withWindow([&] {
        // The guarded commands start disabled, while Submenus, which asks for the code, is
        // available from the start.
        for (QAction* a : {GrootbForm->Verskuif1, GrootbForm->Verskuif2, GrootbForm->RedigeerKodelys1})
            EXPECT_FALSE(a->isEnabled());
        EXPECT_TRUE(GrootbForm->Submenus->isEnabled());
        for (const test::BoxAnswer& b : GetParam().boxes) driver.expect(b);
        GrootbForm->Submenus->trigger();
    });
    expectAllAnswered(driver);
    // Shown again (another year, the same run), the window keeps what the code enabled.
    withWindow([&] {
        // A refused code has to leave them disabled on the second showing, just as a right one
        // leaves them enabled.
        for (QAction* a : {GrootbForm->Verskuif1, GrootbForm->Verskuif2, GrootbForm->RedigeerKodelys1})
            EXPECT_EQ(a->isEnabled(), GetParam().enabled) << a->objectName().toStdString();
    });
}

// Shared by the code cases and by enable(), which the service command tests start with.
const char* const kEnableQuestion = "Enable all menu items - you require an authorization code from Velkor Tellix?";

// A right code, a wrong one and a cancelled prompt each end in a message; a no to the question
// ends without one, so nothing follows it in that case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceCode,
    ::testing::Values(
        CodeCase{"RightCode",
                 {{kEnableQuestion, mrYes}, {"Enter code", mrOk, QString("4321")}, {"Menu items are now enabled!", mrOk}},
                 true},
        CodeCase{"WrongCode", {{kEnableQuestion, mrYes}, {"Enter code", mrOk, QString("1234")}, {"Invalid code!", mrOk}}, false},
        CodeCase{"PromptCancelled", {{kEnableQuestion, mrYes}, {"Enter code", mrCancel}, {"Invalid code!", mrOk}}, false},
        CodeCase{"QuestionAnsweredNo", {{kEnableQuestion, mrNo}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Maintenance, TheCodePromptStartsWithItsPlaceholderWhichIsCheckedWhenCancelled) {
    InstallSettings::setServiceCode("xxxx");
    test::ModalDriver driver;
    withWindow([&] {
        driver.expect({kEnableQuestion, mrYes});
        driver.expect({"Enter code", mrCancel});
        driver.expect({"Menu items are now enabled!", mrOk});
        GrootbForm->Submenus->trigger();
        EXPECT_TRUE(GrootbForm->Verskuif1->isEnabled());
    });
    expectAllAnswered(driver);
}

// ------------------------------------------------------------------------------------ moving legs

class ServiceCommands : public Maintenance {
protected:
    // Has to run inside withWindow() and before a guarded command is triggered, since those
    // actions are disabled until the code is accepted.
    void enable(test::ModalDriver& driver) {
        driver.expect({kEnableQuestion, mrYes});
        driver.expect({"Enter code", mrOk, QString("4321")});
        driver.expect({"Menu items are now enabled!", mrOk});
        GrootbForm->Submenus->trigger();
    }
};

struct MoveCase {
    const char* name;
    // When set, this is the number typed as the new account.
    std::optional<QString> typed;  // nullopt cancels the prompt
    const char* message;           // "" when the legs move
    // The old account 600/001 whenever the move is refused or cancelled.
    const char* legsOn;            // the account of the two legs afterwards
};

// Pairs the enabled window with the table of typed numbers.
class MoveLegs : public ServiceCommands, public ::testing::WithParamInterface<MoveCase> {};

// Moves the two legs of 600/001. The leg already on 600/000 is there to show that other accounts
// are left out of it.
TEST_P(MoveLegs, MovesTheAccountsLegsOnlyToAnotherAccountOfTheChart) {
    accounts({"600/000", "600/001", "601/000"});
    const int64_t a = leg("600/001", 3, "2024-05-03", "50", "");
    leg("600/001", 4, "2024-06-03", "", "20");
    leg("600/000", 4, "2024-06-04", "9", "");
    // Detail hangs on the Nr of its leg and not on the account, so it has to be unchanged whether
    // or not the legs move.
    detail(a);
    test::ModalDriver driver;
    withWindow([&] {
        enable(driver);
        onAccount("600/001");
        driver.expect({"Verskuif na nuwe rekening?", mrYes});
        if (GetParam().typed) driver.expect({"Nuwe rekeningnommer?", mrOk, *GetParam().typed});
        else driver.expect({"Nuwe rekeningnommer?", mrCancel});
        // An empty message means no box is queued. That holds for the completed move and for the
        // cancelled prompt, which both end silently.
        if (*GetParam().message) driver.expect({GetParam().message, mrOk});
        GrootbForm->Verskuif1->trigger();
    });
    expectAllAnswered(driver);
    const std::string to = GetParam().legsOn;
    // In Nr order: the two legs of the account, then the bystander.
    EXPECT_EQ(rows("SELECT GBRek FROM Transaksies ORDER BY Nr"), (Rows{to, to, "600/000"}));
    EXPECT_EQ(details(), (Rows{std::to_string(a) + "|line"}));
}

// A number needs seven characters, a slash in fourth place and digits elsewhere; each malformed
// case breaks one of these, as 6010/00 has the length but its slash is fifth. Well-formed numbers
// are then looked up in the chart, where 602/000 is missing, and compared with the current
// account.
INSTANTIATE_TEST_SUITE_P(
    Numbers, MoveLegs,
    ::testing::Values(MoveCase{"ToAnotherAccount", QString("601/000"), "", "601/000"},
                      MoveCase{"SixCharacters", QString("601/00"), "Invalid account number!", "600/001"},
                      MoveCase{"SlashNotFourth", QString("6010/00"), "Invalid account number!", "600/001"},
                      MoveCase{"NoSlash", QString("6010001"), "Invalid account number!", "600/001"},
                      MoveCase{"NotDigits", QString("abc/def"), "Invalid account number!", "600/001"},
                      MoveCase{"Blanks", QString(" 60/001"), "Invalid account number!", "600/001"},
                      MoveCase{"ThePlaceholder", QString("999/999"), "Account not found", "600/001"},
                      MoveCase{"NotInTheChart", QString("602/000"), "Account not found", "600/001"},
                      MoveCase{"TheSameAccount", QString("600/001"), "The transactions are already on account 600/001",
                               "600/001"},
                      MoveCase{"PromptCancelled", std::nullopt, "", "600/001"}),
    [](const auto& info) { return std::string(info.param.name); });

// A no to the first question must come before any prompt for a number, so none is queued.
TEST_F(ServiceCommands, MoveAnsweredNoChangesNothing) {
    accounts({"600/001", "601/000"});
    leg("600/001", 3, "2024-05-03", "50", "");
    test::ModalDriver driver;
    withWindow([&] {
        enable(driver);
        onAccount("600/001");
        driver.expect({"Verskuif na nuwe rekening?", mrNo});
        GrootbForm->Verskuif1->trigger();
    });
    expectAllAnswered(driver);
    EXPECT_EQ(rows("SELECT GBRek FROM Transaksies"), (Rows{"600/001"}));
}

// The legs of 600/001 and 600/002 go to 600/000 and both accounts leave the chart. Account 601/000
// and its leg lie outside the group and stay.
TEST_F(ServiceCommands, DebtorsMoveToTheirControlAccountAndLeaveTheChart) {
    accounts({"600/000", "600/001", "600/002", "601/000"});
    leg("600/001", 3, "2024-05-03", "50", "");
    leg("600/002", 4, "2024-06-03", "", "20");
    leg("600/000", 4, "2024-06-04", "9", "");
    leg("601/000", 4, "2024-06-05", "8", "");
    test::ModalDriver driver;
    withWindow([&] {
        enable(driver);
        driver.expect({"Move debtors all to the main account?", mrYes});
        GrootbForm->Verskuif2->trigger();
        // The chart in the open window already has two accounts instead of four, without being
        // reopened.
        EXPECT_EQ(GrootbForm->Table1->recordCount(), 2);
    });
    expectAllAnswered(driver);
    EXPECT_EQ(rows("SELECT GBRek FROM Transaksies ORDER BY Nr"), (Rows{"600/000", "600/000", "600/000", "601/000"}));
    EXPECT_EQ(chart(), (Rows{"600/000", "601/000"}));
}

// With no 600/000 in the chart there is nowhere to move the legs. The command has to stop before
// it deletes accounts, or the legs would be left without one.
TEST_F(ServiceCommands, DebtorsAreNotMovedWithoutTheirControlAccount) {
    accounts({"600/001", "600/002"});
    leg("600/001", 3, "2024-05-03", "50", "");
    test::ModalDriver driver;
    withWindow([&] {
        enable(driver);
        driver.expect({"Move debtors all to the main account?", mrYes});
        driver.expect({"Account not found", mrOk});
        GrootbForm->Verskuif2->trigger();
    });
    expectAllAnswered(driver);
    EXPECT_EQ(rows("SELECT GBRek FROM Transaksies"), (Rows{"600/001"}));
    EXPECT_EQ(chart(), (Rows{"600/001", "600/002"}));
}

// ------------------------------------------------------------------------------------ the editable grid

struct RenumberCase {
    const char* name;
    const char* account;
    // The number as entered in the grid; when accepted, it is also the one expected in the chart.
    const char* typed;
    const char* message;  // "" when the number is taken
};

// Tests of the chart grid after it has been made editable. The TEST_F at the end uses this class
// without a case, so the helpers here must not call GetParam().
class EditableGrid : public ServiceCommands, public ::testing::WithParamInterface<RenumberCase> {
protected:
    // One account for each rule: 100/001 is free to change, 100/002 has a leg, and 500/000 is
    // protected without having legs.
    void write() {
        accounts({"100/001", "100/002", "500/000"});
        leg("100/002", 3, "2024-05-03", "50", "");
    }
    // Two steps in fixed order: the service code enables the command, and the command then opens
    // the grid for editing.
    void makeEditable(test::ModalDriver& driver) {
        enable(driver);
        driver.expect({"Can now be edited", mrOk});
        GrootbForm->RedigeerKodelys1->trigger();
    }
    // Finds the grid cell for an account and a field. It also makes that account the current row,
    // so an edit or a deletion that follows applies to it.
    QModelIndex cell(const char* account, const char* field) {
        vt::DBGrid* grid = GrootbForm->HGrid;
        int column = -1;
        for (int c = 0; c < grid->columns().size(); ++c)
            if (grid->columns()[c].fieldName == field) column = c;
        onAccount(account);
        // recNo() counts from 1 and model rows from 0, and it is right only after onAccount() has
        // moved the table.
        return grid->model()->index(GrootbForm->Table1->recNo() - 1, column);
    }
};

// Types a new number into the grid cell as a user would, then posts it, and checks that the chart
// changed only if no message was expected.
TEST_P(EditableGrid, ANewAccountNumberKeepsToTheChartsRules) {
    write();
    test::ModalDriver driver;
    withWindow([&] {
        makeEditable(driver);
        if (*GetParam().message) driver.expect({GetParam().message, mrOk});
        const QModelIndex at = cell(GetParam().account, "GBRek");
        // A refused number must be refused by the rules and not because the cell was locked.
        EXPECT_TRUE(GrootbForm->HGrid->model()->flags(at) & Qt::ItemIsEditable);
        GrootbForm->HGrid->model()->setData(at, QString(GetParam().typed));
        // A refused entry may have ended the edit already; posting is right only while one is
        // still open.
        if (editing(*GrootbForm->Table1)) GrootbForm->Table1->post();
    });
    expectAllAnswered(driver);
    Rows expected{"100/001", "100/002", "500/000"};
    if (!*GetParam().message) {
        // Builds the expected chart from the original one; sorted again because chart() orders by
        // number.
        std::replace(expected.begin(), expected.end(), std::string(GetParam().account), std::string(GetParam().typed));
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(chart(), expected);
    // The leg stays on 100/002 in each case, as an account with legs can't change its number.
    EXPECT_EQ(rows("SELECT GBRek FROM Transaksies"), (Rows{"100/002"}));
}

// One case for each reason to refuse, besides the accepted one: 100/01 is a character short,
// 100/002 is taken, 500/000 is protected and 100/002 has a leg.
INSTANTIATE_TEST_SUITE_P(
    Numbers, EditableGrid,
    ::testing::Values(RenumberCase{"Accepted", "100/001", "100/005", ""},
                      RenumberCase{"Malformed", "100/001", "100/01", "Account number is invalid"},
                      RenumberCase{"Duplicate", "100/001", "100/002", "Account number already exists"},
                      RenumberCase{"Protected", "500/000", "500/009",
                                   "This account is a checking account and its number can not be changed"},
                      RenumberCase{"HasLegs", "100/002", "100/009",
                                   "There are transactions in this account and its number can not be changed"}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one window from read-only to editable, then tries to delete one account of each kind.
TEST_F(EditableGrid, BudgetColumnsStayReadOnlyAndAccountsWithLegsOrProtectedStay) {
    write();
    test::ModalDriver driver;
    withWindow([&] {
        // Checked before makeEditable(), so that the later false is known to come from the
        // command.
        EXPECT_TRUE(GrootbForm->HGrid->isReadOnly());
        makeEditable(driver);
        EXPECT_FALSE(GrootbForm->HGrid->isReadOnly());
        EXPECT_FALSE(GrootbForm->Grid->isReadOnly());
        for (const char* f : {"GBRek", "Rekening", "Debiet", "Krediet"})
            EXPECT_TRUE(GrootbForm->HGrid->model()->flags(cell("100/001", f)) & Qt::ItemIsEditable) << f;
        // The grid as a whole is editable by now, so these columns have to carry a lock of their
        // own.
        for (const char* f : {"BD", "BK", "DVerskil", "KVerskil"})
            EXPECT_FALSE(GrootbForm->HGrid->model()->flags(cell("100/001", f)) & Qt::ItemIsEditable) << f;
        // Queued before remove(), which shows the box while it runs and returns false when the
        // account is kept.
        driver.expect({"This account is a checking account and can not be deleted", mrOk});
        onAccount("500/000");
        EXPECT_FALSE(GrootbForm->Table1->remove());
        driver.expect({"There are transactions in this account!", mrOk});
        onAccount("100/002");
        EXPECT_FALSE(GrootbForm->Table1->remove());
        onAccount("100/001");
        // Neither protected nor holding legs, this account goes without a box.
        EXPECT_TRUE(GrootbForm->Table1->remove());
    });
    expectAllAnswered(driver);
    EXPECT_EQ(chart(), (Rows{"100/002", "500/000"}));
}

}  // namespace
