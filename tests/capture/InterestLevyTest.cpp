// The interest levy: the base and interest from the stored age buckets, the legs it writes with their
// period, its refusals, all or nothing, and the window that keeps the company's interest account and rate.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QToolButton>

#include "BondelWindowFixture.h"
#include "CaptureWindowFixture.h"
#include "Connection.h"
#include "DataUnit.h"
#include "InterestLevy.h"
#include "LookupComboBox.h"
#include "ModalDriver.h"
#include "PostingFixture.h"
#include "RenteF.h"

using namespace vt;
using namespace vt::test;

namespace {

// Drives the interest levy window against a test database: a test fills the debtors' age buckets,
// sets the company's interest account and rate, opens a new window, runs the levy and reads the
// written legs back with SQL. The company row is set before open(), because the window shows the
// account and rate it finds there. levy() picks the age and date and answers the dialogs, so a
// test states just its own figures and the message it expects. The last test needs no window and
// checks how a date finds its period.
class LevyTest : public BondelWindowTest {
protected:
    void TearDown() override {
        // The window goes before the base fixture is torn down. A test that never opened one
        // deletes null, which does nothing.
        delete f;
        f = nullptr;
        BondelWindowTest::TearDown();
    }

    // The buckets of an account, oldest last as the table lists them: Huidig, Dae30, Dae60, Dae90, Dae120;
    // an empty text leaves the bucket empty.
    void buckets(const std::string& account, std::array<const char*, 5> b) {
        const char* names[] = {"Huidig", "Dae30", "Dae60", "Dae90", "Dae120"};
        std::string sql = "UPDATE Kodelys SET ";
        // The texts enter the SQL unquoted, so "-300" is stored as a number and an empty text
        // becomes NULL. The array index must follow the order of `names`.
        for (int i = 0; i < 5; ++i)
            sql += std::string(i ? ", " : "") + names[i] + " = " + (*b[static_cast<size_t>(i)] ? b[static_cast<size_t>(i)] : "NULL");
        // An UPDATE adds no row: an account missing from Kodelys must be inserted first, or its
        // buckets are dropped without an error.
        exec(sql + " WHERE GBRek = '" + account + "'");
    }
    void company(const std::string& account, const std::string& rate) {
        // There is no WHERE, so each row of Firma is set. The rate is unquoted and must be a valid
        // SQL number.
        exec("UPDATE Firma SET RenteRek = " + (account.empty() ? std::string("NULL") : "'" + account + "'") +
             ", RentePer = " + rate);
    }
    void open() {
        // Dropping the former window lets a loop over cases start each one from the company row
        // just written.
        delete f;
        f = new TRenteForm();
        f->show();
        QApplication::processEvents();
    }
    // Runs the levy with `from` and `date`, answering the question with `answer` and expecting `then`.
    void levy(int from, const QDate& date, int answer = mrYes, const char* then = "Interest levy completed") {
        f->DaeList->setCurrentIndex(from);
        f->StaatDatum->setDate(date);
        // The answers are queued before the click, because the dialogs are modal and hold up the
        // click until they close.
        ModalDriver driver;
        driver.expect({"Calculate interest on debtor's account ?", answer});
        // With an empty `then` no second dialog may follow the question; one that did would fail
        // the check on unexpected dialogs.
        if (*then) driver.expect({then, mrOk});
        click(f->Button2);
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty());
    }
    std::vector<std::string> legs() {
        // NULL reads as ~, which keeps it apart from 0 and from an empty text.
        return rows("SELECT GBRek, COALESCE(Periode, '~'), Datum, " + num("Debiet") + ", " + num("Krediet") +
                    ", Besonderhede, COALESCE(BetaalVerw, '~'), COALESCE(Faktuur, '~'), " + num("Hoev") +
                    ", COALESCE(ReconBTW, '~') FROM Transaksies ORDER BY Nr");
    }
    std::vector<std::string> debits() {
        // The income leg holds NULL as its debit, so the filter leaves the debtors' legs,
        // including those of 0 or below.
        return rows("SELECT GBRek, " + num("Debiet") + " FROM Transaksies WHERE Debiet IS NOT NULL ORDER BY Nr");
    }

    TRenteForm* f = nullptr;
};

TEST_F(LevyTest, TheBaseRunsFromTheChosenAgeToTheOldestAtAMonthOfTheAnnualRate) {
    struct Case {
        const char* name;
        std::array<const char*, 5> buckets;
        const char* rate;
        int from;
        const char* debit;
    };
    // A rate of 24 a year is 2% a month. From index 1 the base is 500 + 250 + 0 + 250 = 1000,
    // which gives 20; from index 0 it is 2000, which gives 40. A NULL bucket counts as 0, and a
    // credit base stays a negative debit. For the rounding case, 100.01 * 7 / 1200 = 0.58339,
    // stored as 0.5834. A result of 0 still writes a leg.
    const Case cases[] = {
        {"30 days and older", {"1000", "500", "250", "", "250"}, "24", 1, "20.0000"},
        {"every bucket", {"1000", "500", "250", "", "250"}, "24", 0, "40.0000"},
        {"60 days and older", {"1000", "500", "250", "", "250"}, "24", 2, "10.0000"},
        {"90 days and older", {"1000", "500", "250", "", "250"}, "24", 3, "5.0000"},
        {"only the oldest", {"1000", "500", "250", "", "250"}, "24", 4, "5.0000"},
        {"buckets never filled", {"", "", "", "", ""}, "24", 1, "0.0000"},
        {"a credit base", {"", "-300", "", "", ""}, "24", 1, "-6.0000"},
        {"rounded to four decimals only when stored", {"", "", "", "", "100.01"}, "7", 4, "0.5834"},
        {"a rate of 0", {"100", "100", "100", "100", "100"}, "0", 0, "0.0000"},
    };
    for (const Case& c : cases) {
        // Legs of the previous case would otherwise come first, and front() below would read the
        // wrong one.
        exec("DELETE FROM Transaksies");
        buckets("600/001", c.buckets);
        company("100/002", c.rate);
        open();
        levy(c.from, QDate(2024, 3, 15));
        const std::vector<std::string> d = debits();
        ASSERT_FALSE(d.empty()) << c.name;
        EXPECT_EQ(d.front(), std::string("600/001|") + c.debit) << c.name;
    }
}

TEST_F(LevyTest, EachDebtorGetsALegAndTheIncomeLegCarriesTheirStoredSumInThePeriodOfTheDate) {
    // Each interest is 0.00006 before it is stored as 0.0001: the income leg takes 0.0003, not 0.0002.
    for (const char* a : {"600/001", "600/002", "600/003"}) buckets(a, {"", "", "", "", "0.006"});
    // A fourth debtor at the top of the 600 to 699 accounts, so the income leg becomes 4 * 0.0001
    // = 0.0004; the unrounded sum of 0.00024 would be stored as 0.0002.
    exec("INSERT INTO Kodelys (GBRek, Rekening, Dae120) VALUES ('699/999', 'Last debtor', 0.006)");
    // At 1% a month these would each get a leg of 5.0000. None may appear: 600/000 is a head with
    // sub-accounts, and the 700 accounts are not debtors.
    exec("UPDATE Kodelys SET Dae120 = 500 WHERE GBRek IN ('600/000', '700/000', '700/001')");
    company("100/002", "12");
    open();
    levy(4, QDate(2024, 4, 20));
    const std::string tail = "|2024-04-20|0.0001|~|Interest Levy|~|~|~|~";
    EXPECT_EQ(legs(), std::vector<std::string>({"600/001|2" + tail, "600/002|2" + tail, "600/003|2" + tail,
                                                "699/999|2" + tail,
                                                "100/002|2|2024-04-20|~|0.0004|Interest Levy|~|~|~|~"}));
    EXPECT_EQ(ledgerNet(), "0");
    // A second levy with the same buckets charges again.
    levy(4, QDate(2024, 4, 20));
    // Five legs for each run: four debtors and one income leg.
    EXPECT_EQ(legs().size(), 10u);
}

TEST_F(LevyTest, AHeadAccountWithSubAccountsGetsNoLegAndTheYearStillRecalculates) {
    // 601/000 has the sub-account 601/001 and is passed over, while 602/000 has none and is
    // charged like an ordinary debtor.
    exec("INSERT INTO Kodelys (GBRek, Rekening, Dae120) VALUES ('601/000', 'Branch debtors', 100)");
    exec("INSERT INTO Kodelys (GBRek, Rekening, Dae120) VALUES ('601/001', 'Branch customer', 100)");
    exec("INSERT INTO Kodelys (GBRek, Rekening, Dae120) VALUES ('602/000', 'Lone debtor', 100)");
    // The pattern also matches the head 600/000, which must be missing from the debits below.
    exec("UPDATE Kodelys SET Dae120 = 100 WHERE GBRek LIKE '600/00_'");
    company("100/002", "12");
    open();
    levy(4, QDate(2024, 3, 15));
    EXPECT_EQ(debits(), std::vector<std::string>({"600/001|1.0000", "600/002|1.0000", "600/003|1.0000",
                                                  "601/001|1.0000", "602/000|1.0000"}));
    const auto [debit, credit] = trialBalance();
    EXPECT_EQ(debit, credit);
}

TEST_F(LevyTest, ARefusedOrDeclinedLevyWritesNothing) {
    buckets("600/001", {"1000", "500", "250", "", "250"});
    struct Case {
        const char* name;
        std::string account;
        QDate date;
        int answer;
        const char* message;
    };
    // The refusals come after Yes to the question, so levy() expects two dialogs for them. No ends
    // the levy at once, hence the empty message.
    const Case cases[] = {
        {"no interest account", "", QDate(2024, 3, 15), mrYes, "The interest account is not in the chart of accounts"},
        {"an account not in the chart", "123/456", QDate(2024, 3, 15), mrYes,
         "The interest account is not in the chart of accounts"},
        {"a date in no period", "100/002", QDate(2030, 1, 1), mrYes, "The statement date is not in any period"},
        {"No to the question", "100/002", QDate(2024, 3, 15), mrNo, ""},
    };
    for (const Case& c : cases) {
        company(c.account, "24");
        open();
        levy(1, c.date, c.answer, c.message);
        EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0") << c.name;
    }
}

TEST_F(LevyTest, ALegTheDatabaseRefusesLeavesTheWholeLevyUnwritten) {
    for (const char* a : {"600/001", "600/002", "600/003"}) buckets(a, {"", "100", "", "", ""});
    // The trigger refuses one debtor's leg while the others are acceptable, so a count of 0 shows
    // that the legs are written in one transaction.
    exec("CREATE TRIGGER RefuseLeg BEFORE INSERT ON Transaksies WHEN NEW.GBRek = '600/003' "
         "BEGIN SELECT RAISE(ABORT, 'leg refused'); END");
    company("100/002", "12");
    open();
    levy(1, QDate(2024, 3, 15), mrYes, "leg refused");
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0");
    exec("DROP TRIGGER RefuseLeg");
    // The same window levies again once the trigger is gone, with three debtor legs and one income
    // leg.
    levy(1, QDate(2024, 3, 15));
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "4");
}

TEST_F(LevyTest, TheWindowStartsOnThirtyDaysTodayAndEditsTheCompanyRowWithPostAndCancel) {
    company("100/002", "24");
    open();
    EXPECT_EQ(f->windowTitle(), "Interest Levy");
    QStringList choices;
    for (int i = 0; i < f->DaeList->count(); ++i) choices << f->DaeList->itemText(i);
    EXPECT_EQ(choices, QStringList({"Huidig", "30 Dae", "60 Dae", "90 Dae", "120 Dae +"}));
    EXPECT_EQ(f->DaeList->currentText(), "30 Dae");
    EXPECT_EQ(f->StaatDatum->date(), QDate::currentDate());
    EXPECT_EQ(f->Button2->text(), "Levy");
    EXPECT_EQ(f->Button1->text(), "Done");
    EXPECT_EQ(f->RekList->keyText(), "100/002");
    EXPECT_EQ(f->PersEdit->text(), "24");
    EXPECT_TRUE(f->DBNavigator1->button(NavButton::Post)->isVisible());
    EXPECT_FALSE(f->DBNavigator1->button(NavButton::Insert)->isVisible());

    // Numbers only.
    typeInto(f->PersEdit, "1x8");
    EXPECT_EQ(f->PersEdit->text(), "18");
    const int i = f->RekList->findText("100/003");
    ASSERT_GE(i, 0);
    f->RekList->setCurrentIndex(i);
    // Qt emits activated() for a choice by the user, not for setCurrentIndex(), so the test emits
    // it itself.
    emit f->RekList->activated(i);
    click(f->DBNavigator1->button(NavButton::Post));
    EXPECT_EQ(one("SELECT RenteRek || '|' || RentePer FROM Firma"), "100/003|18.0");

    typeInto(f->PersEdit, "5");
    click(f->DBNavigator1->button(NavButton::Cancel));
    EXPECT_EQ(f->PersEdit->text(), "18");
    EXPECT_EQ(one("SELECT RentePer FROM Firma"), "18.0");

    // The levy takes what the window shows, and Done closes it.
    buckets("600/001", {"", "100", "", "", ""});
    // The 12 is typed but not posted, and the levy must still use it: 100 at 1% gives 1.0000,
    // where the stored 18 would give 1.5000.
    typeInto(f->PersEdit, "12");
    levy(1, QDate(2024, 3, 15));
    EXPECT_EQ(rows("SELECT GBRek, " + num("Krediet") + " FROM Transaksies WHERE Krediet IS NOT NULL"),
              std::vector<std::string>({"100/003|1.0000"}));
    runModal(*f, [&] { click(f->Button1); });
    EXPECT_FALSE(f->isVisible());
}

TEST(LevyRules, ThePeriodOfADatePrefersTheYearsPeriodsOverTheOpeningOne) {
    PostingYear y;
    // Just the three rows below decide the result. Periods 0 and 1 cover the same month, so a
    // lookup that took the lowest number would return 0.
    y.exec("DELETE FROM Periodes");
    y.exec("INSERT INTO Periodes VALUES (0, '2024-03-01', '2024-03-31')");
    y.exec("INSERT INTO Periodes VALUES (1, '2024-03-01', '2024-03-31')");
    y.exec("INSERT INTO Periodes VALUES (2, '2024-04-01', '2024-04-30')");
    // Both ends of a period belong to it: the last day of March is still period 1, and the first
    // of April is already period 2.
    EXPECT_EQ(capture::periodOfDate(y.db, Date::parse("2024-03-31").value()), 1);
    EXPECT_EQ(capture::periodOfDate(y.db, Date::parse("2024-04-01").value()), 2);
    EXPECT_EQ(capture::periodOfDate(y.db, Date::parse("2024-05-01").value()), std::nullopt);
}

}  // namespace
