/*
 * Runs the ledger engine on small hand-calculated years and reads the tables back as text, in
 * which ~ stands for an empty value. recalculate nets legs into account balances, replaces the two
 * profit legs and totals sub-accounts into their heads; periodTotals nets the legs by period;
 * carryForward turns a closed year into the opening state of the next. The last works from stored
 * balances, so a recalculation belongs before it. Many tests store a bad value or an excessive
 * amount and compare tables or marker values before and after, because a run stopped by one must
 * write nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LedgerEngine.h"
#include "LedgerFixture.h"

using namespace vt;
using namespace vt::test;
using vt::ledger::EngineFilters;

namespace {

// An empty string leaves that side without a value, while "0" makes a stored zero. The engine
// distinguishes the two, so expectations must as well.
SmallYear::Balance B(const char* debit, const char* credit, std::optional<double> hoev = std::nullopt) {
    SmallYear::Balance b;
    if (*debit) b.debit = M(debit);
    if (*credit) b.credit = M(credit);
    b.hoev = hoev;
    return b;
}

}  // namespace

namespace vt::test {
// It stands in the namespace of SmallYear because googletest finds PrintTo by argument-dependent
// lookup; elsewhere a failed comparison would print raw bytes.
void PrintTo(const SmallYear::Balance& b, std::ostream* os) {
    *os << "D=" << (b.debit ? b.debit->toPlainString() : "empty") << " K=" << (b.credit ? b.credit->toPlainString() : "empty")
        << " H=" << (b.hoev ? std::to_string(*b.hoev) : "empty");
}
}  // namespace vt::test

// A ledger whose balances are worked out by hand below.
class Recalculation : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* a : {"100/000", "100/001", "100/002", "200/000", "200/001", "200/002", "300/000", "300/001",
                              "300/002", "500/000", "500/001", "500/002", "501/000", "600/000", "600/001", "800/000",
                              "900/000", "900/001"})
            y.account(a);
        y.leg("100/001", 1, "2024-03-05", "", "1000");
        // The number of this leg is kept because the tests look at the row itself: a debit of -200
        // must be turned into a credit of 200.
        negativeLeg = y.leg("100/002", 2, "2024-04-05", "-200", "");
        y.leg("200/001", 1, "2024-03-06", "300", "");
        y.leg("200/002", 1, "2024-03-07", "50", "", "2");   // equal sides: all three values empty,
        y.leg("200/002", 2, "2024-04-07", "", "50", "3");   // though Hoev sums to 5
        y.leg("300/001", 3, "2024-05-01", "70", "");
        y.leg("300/002", 3, "2024-05-01", "", "70");
        y.leg("600/001", 1, "2024-03-05", "1150", "");
        // Hoev is negative here and empty in the next leg, the two cases that the recalculation
        // rewrites in the leg itself, to 1150 and 0.
        vatLeg = y.leg("800/000", 1, "2024-03-05", "", "150", "-1150", "1");
        vatNullHoev = y.leg("800/000", 2, "2024-04-05", "45", "");
        // 345 credit less 200 debit leaves 145 credit, and the two Hoev of 1 add up to 2. 900/000
        // then takes both figures over from this sub-account.
        y.leg("900/001", 1, "2024-03-09", "", "345", "1");
        y.leg("900/001", 2, "2024-04-09", "200", "", "1");
        y.leg("500/001", 0, "", "999", "", "", "", "Profit generated");  // earlier runs' profit legs
        y.leg("500/002", 0, "", "", "5", "", "", "Profit brought over");
    }
    SmallYear y;
    int64_t negativeLeg = 0, vatLeg = 0, vatNullHoev = 0;
};

TEST_F(Recalculation, StoresNetsProfitLegsAndHeadTotals) {
    // Both filters are empty, so the run covers the accounts and legs of the whole year.
    ledger::recalculate(y.db, {});

    // The profit comes out twice. Income accounts give credits of 1000 + 200 + 70 = 1270 and
    // debits of 300 + 70 = 370, so 500/001 gets a debit of 900. Balance accounts give a debit of
    // 1150 and credits of 105 + 145 = 250, so 500/002 gets a credit of 900. Head totals such as
    // the 1200 of 100/000 are not added in again.
    struct Row { const char* acc; SmallYear::Balance expected; };
    const Row rows[] = {
        {"100/001", B("", "1000")},
        {"100/002", B("", "200")},             // the negative debit became a credit
        {"100/000", B("", "1200")},
        {"200/001", B("300", "")},
        {"200/002", B("", "")},
        {"200/000", B("300", "")},
        {"300/000", B("", "0")},               // equal, non-zero sub-account sides: a stored zero credit
        {"500/001", B("900", "")},             // income credits 1270 - debits 370
        {"500/002", B("", "900")},             // balance debits 1150 - credits 250
        {"500/000", B("", "")},                // never rolled up
        {"501/000", B("", "")},
        {"600/000", B("1150", "")},
        {"800/000", B("", "105", 1150.0)},     // Hoev made absolute; the empty one counts 0
        {"900/001", B("", "145", 2.0)},
        {"900/000", B("", "145", 2.0)},
    };
    for (const Row& r : rows) EXPECT_EQ(y.balance(r.acc), r.expected) << r.acc;

    // The leg itself is rewritten, not just its effect on the balance: the debit is now empty and
    // the credit holds 200.
    EXPECT_EQ(y.rows("SELECT Debiet, Krediet FROM Transaksies WHERE Nr = " + std::to_string(negativeLeg)),
              std::vector<std::string>{"~|200"});
    EXPECT_EQ(y.value("SELECT Hoev FROM Transaksies WHERE Nr = " + std::to_string(vatLeg)), "1150.0");
    EXPECT_EQ(y.value("SELECT Hoev FROM Transaksies WHERE Nr = " + std::to_string(vatNullHoev)), "0.0");
    // One leg is left on each profit account, so the earlier 999 and 5 were replaced and not added
    // to. Period 0 and the empty date mark them as outside the periods of the year.
    EXPECT_EQ(y.rows("SELECT GBRek, Periode, Datum, Besonderhede, Hoev, Debiet, Krediet FROM Transaksies "
                     "WHERE GBRek IN ('500/001', '500/002') ORDER BY GBRek"),
              (std::vector<std::string>{"500/001|0|~|Profit generated|~|900|~", "500/002|0|~|Profit brought over|~|~|900"}));
}

// A second run must find the signs already turned and replace its own profit legs; turning them
// again or adding to them would show here.
TEST_F(Recalculation, ASecondRunStoresTheSameRows) {
    ledger::recalculate(y.db, {});
    const std::string accounts = "SELECT GBRek, Hoev, Debiet, Krediet FROM Kodelys ORDER BY GBRek";
    // Nr is left out of the comparison, so a profit leg written anew may carry another number.
    const std::string legs = "SELECT GBRek, Periode, Datum, Besonderhede, Hoev, Debiet, Krediet FROM Transaksies ORDER BY GBRek, Periode, Datum, Debiet";
    const auto a1 = y.rows(accounts), l1 = y.rows(legs);
    ledger::recalculate(y.db, {});
    EXPECT_EQ(y.rows(accounts), a1);
    EXPECT_EQ(y.rows(legs), l1);
}

TEST_F(Recalculation, AHeadAccountWithLegsBesideSubAccountsStopsBeforeAnyBalance) {
    y.exec("UPDATE Kodelys SET Debiet = 5 WHERE GBRek = '100/001'");
    // Two head accounts have legs of their own, and the message names the later one, 200/000.
    y.leg("100/000", 4, "2024-06-01", "1", "");
    y.leg("200/000", 5, "2024-07-01", "2", "");
    try {
        ledger::recalculate(y.db, {});
        FAIL() << "no error";
    } catch (const EProefbalFout& e) {
        EXPECT_STREQ(e.what(),
                     "There is transactions under a HEAD ACCOUNT that has SUB ACCOUNT. Correct this problem! (200/000)");
    }
    // The old balance of 5 and the old profit leg of 999 are still there, so the stop comes before
    // balances are cleared and profit legs replaced.
    EXPECT_EQ(y.balance("100/001"), B("5", ""));
    EXPECT_EQ(y.count("SELECT count(*) FROM Transaksies WHERE GBRek = '500/001' AND Debiet = 999"), 1);
    // The normalisation is written before the check.
    EXPECT_EQ(y.value("SELECT Krediet FROM Transaksies WHERE Nr = " + std::to_string(negativeLeg)), "200");
}

TEST_F(Recalculation, AHeadAccountsLegOutsideTheLegFilterGoesUnnoticed) {
    y.leg("200/000", 5, "2024-07-01", "2", "");
    // The first filter limits the accounts and is empty here; the second limits the legs to
    // periods 1 to 4, so the leg of period 5 is not seen by the head-account check.
    const EngineFilters f{"", "( GBRek <> '000/000' ) and ( Periode >= 1 ) and ( Periode <= 4 )"};
    ASSERT_NO_THROW(ledger::recalculate(y.db, f));
    // The 300 comes from sub-account 200/001 alone; the head's own 2 is not in it.
    EXPECT_EQ(y.balance("200/000"), B("300", ""));
}

// A stored value that money can not hold, or that is no amount at all, stops the recalculation before it
// writes anything (the fixture's negative leg would otherwise be turned), with a message that says where
// the value lies; so does a total that grows beyond the range.
struct StoredValueCase {
    // Also used as the test's name suffix, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // Puts the value into the year and returns the message expected.
    std::function<std::string(SmallYear&, int64_t someLeg)> store;
};

void PrintTo(const StoredValueCase& c, std::ostream* os) { *os << c.name; }

// Each case starts from the filled year of Recalculation, so a bad value lies among good legs and
// a partial write would show.
class StoredValues : public Recalculation, public ::testing::WithParamInterface<StoredValueCase> {};

TEST_P(StoredValues, StopTheRecalculationNamingWhereAndWriteNothing) {
    // The leg is inserted before store runs, since it is an argument of the call. Cases that need
    // a cell to spoil use its number; the others ignore it.
    const std::string expected = GetParam().store(y, y.leg("300/001", 5, "2024-07-01", "1", ""));
    const std::string accounts = "SELECT rowid, * FROM Kodelys ORDER BY rowid";
    const std::string legs = "SELECT rowid, * FROM Transaksies ORDER BY rowid";
    // Taken after the bad value is in place, so what is compared is the effect of the run alone.
    // The rowid in both queries would also reveal a row deleted and inserted again with the same
    // content.
    const auto accountsBefore = y.rows(accounts), legsBefore = y.rows(legs);
    try {
        ledger::recalculate(y.db, {});
        FAIL() << "no error";
    } catch (const EProefbalFout& e) {
        FAIL() << e.what();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_EQ(y.rows(accounts), accountsBefore);
    EXPECT_EQ(y.rows(legs), legsBefore);
    // The leg is still negative. When a head account stops the run the turned sign stays written,
    // but a bad value stops it before that step.
    EXPECT_EQ(y.value("SELECT Debiet FROM Transaksies WHERE Nr = " + std::to_string(negativeLeg)), "-200");
}

namespace {
std::string legCell(int64_t nr, const char* column, const std::string& what) {
    return "Table Transaksies, row " + std::to_string(nr) + ", column " + column + ": " + what;
}
// The limit in the message is the largest signed 64-bit integer divided by 10000, that is, an
// amount counted in ten-thousandths.
const char* const kBeyond = " is beyond the range of an amount (at most 922,337,203,685,477.5807)";
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    OutOfRangeAndUnreadable, StoredValues,
    ::testing::Values(
        StoredValueCase{"IntegerBeyondTheRange",
                        [](SmallYear& y, int64_t nr) {
                            y.exec("UPDATE Transaksies SET Debiet = 930000000000000 WHERE Nr = " + std::to_string(nr));
                            return legCell(nr, "Debiet", std::string("930000000000000") + kBeyond);
                        }},
        StoredValueCase{"NegativeIntegerBeyondTheRange",
                        [](SmallYear& y, int64_t nr) {
                            // One whole unit past the integer part of the limit, on the negative
                            // side.
                            y.exec("UPDATE Transaksies SET Krediet = -922337203685478 WHERE Nr = " + std::to_string(nr));
                            return legCell(nr, "Krediet", std::string("-922337203685478") + kBeyond);
                        }},
        StoredValueCase{"HugeReal",
                        [](SmallYear& y, int64_t nr) {
                            y.exec("UPDATE Transaksies SET Krediet = 1e300 WHERE Nr = " + std::to_string(nr));
                            return legCell(nr, "Krediet", std::string("1e+300") + kBeyond);
                        }},
        StoredValueCase{"RealJustBeyondTheRange",
                        [](SmallYear& y, int64_t nr) {
                            // The real passes the limit by a fraction of a unit. The message shows
                            // it to fifteen digits, which rounds it to -922337203685478.
                            y.exec("UPDATE Transaksies SET Debiet = -922337203685477.9 WHERE Nr = " + std::to_string(nr));
                            return legCell(nr, "Debiet", std::string("-922337203685478") + kBeyond);
                        }},
        StoredValueCase{"TextThatIsNoNumber",
                        [](SmallYear& y, int64_t nr) {
                            y.exec("UPDATE Transaksies SET Debiet = 'abc' WHERE Nr = " + std::to_string(nr));
                            return legCell(nr, "Debiet", "'abc' is not an amount");
                        }},
        StoredValueCase{"TextWithADecimalComma",
                        [](SmallYear& y, int64_t nr) {
                            // A decimal comma is refused outright; reading the text up to the
                            // comma would quietly make it 12.
                            y.exec("UPDATE Transaksies SET Krediet = '12,50' WHERE Nr = " + std::to_string(nr));
                            return legCell(nr, "Krediet", "'12,50' is not an amount");
                        }},
        StoredValueCase{"AccountWithoutANumber",
                        [](SmallYear& y, int64_t) {
                            y.exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES (NULL, 'Nameless')");
                            // With no account number to report, the message falls back on the
                            // rowid, which is looked up after the insert.
                            const std::string row = *y.value("SELECT rowid FROM Kodelys WHERE Rekening = 'Nameless'");
                            return "Table Kodelys, row " + row + ": the account has no number (GBRek is empty)";
                        }},
        StoredValueCase{"TwelveAmountsOverflowTheirAccount",
                        [](SmallYear& y, int64_t) {
                            // A single leg fits within the range, but two together make
                            // 1,800,000,000,000,000 and pass it. The error is thus one of the
                            // account's sum and not of a stored cell.
                            for (int i = 1; i <= 12; ++i) y.leg("200/001", i, "2024-03-01", "", "900000000000000");
                            return std::string("The total of the legs of account 200/001 is beyond the range of an amount");
                        }},
        StoredValueCase{"IncomeAccountsOverflowTheProfitLeg",
                        [](SmallYear& y, int64_t) {
                            // Both accounts fit on their own. The running total of the income
                            // debits passes the limit when 300/002 is added, and that is the
                            // account the message names.
                            y.leg("200/002", 1, "2024-03-01", "900000000000000", "");
                            y.leg("300/002", 1, "2024-03-01", "900000000000000", "");
                            return std::string(
                                "The total of the income-statement accounts (at 300/002) is beyond the range of an amount");
                        }},
        StoredValueCase{"SubAccountsOverflowTheirHead",
                        [](SmallYear& y, int64_t) {
                            // Neither new account is too large by itself; their sum is. Group 500
                            // is totalled and checked although 500/000 gets no balance from it in
                            // a normal run.
                            y.account("500/003");
                            y.account("500/004");
                            y.leg("500/003", 1, "2024-03-01", "900000000000000", "");
                            y.leg("500/004", 1, "2024-03-01", "900000000000000", "");
                            return std::string("The total of group 500 (at 500/004) is beyond the range of an amount");
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

// The largest whole amount stands on both sides. Debits and credits are totalled apart, so each
// side just fits, and the head nets them to the stored zero credit of equal sides.
TEST(RecalculationEdges, TheWholeRangeOfMoneyIsRead) {
    SmallYear y;
    for (const char* a : {"100/000", "100/001", "100/002", "500/001", "500/002"}) y.account(a);
    y.leg("100/001", 1, "2024-03-01", "922337203685477", "");
    y.leg("100/002", 1, "2024-03-01", "", "922337203685477");
    ledger::recalculate(y.db, {});
    EXPECT_EQ(y.balance("100/001"), B("922337203685477", ""));
    EXPECT_EQ(y.balance("100/002"), B("", "922337203685477"));
    EXPECT_EQ(y.balance("100/000"), B("", "0"));
}

TEST(PeriodTotals, AnOverflowingPeriodStopsThemAndWritesNothing) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> legs;  // debit, credit of period 4
        const char* message;
    };
    // Twelve debits in one period overflow the debit total itself, before debit and credit are
    // netted.
    const std::vector<std::pair<const char*, const char*>> twelve(12, {"900000000000000", ""});
    const Case cases[] = {
        {"TwelveDebits", twelve, "The total of the legs of account 100/001 in period 4 is beyond the range of an amount"},
        // The per-period totals take the legs as stored, negative amounts included.
        {"OppositeSides", {{"-900000000000000", ""}, {"", "900000000000000"}},
         "The balance of account 100/001 in period 4 is beyond the range of an amount"},
    };
    for (const Case& c : cases) {
        SmallYear y;
        y.account("100/001");
        // A marker in a period without legs: a completed run would empty it, so finding the 1
        // afterwards shows that nothing was written.
        y.exec("UPDATE Kodelys SET D5 = 1");
        for (auto [debit, credit] : c.legs) y.leg("100/001", 4, "2024-06-01", debit, credit);
        try {
            ledger::periodTotals(y.db);
            // ADD_FAILURE lets the loop go on to the next case, where FAIL would leave the test.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(y.value("SELECT D5 FROM Kodelys WHERE GBRek = '100/001'"), "1") << c.name;
    }
}

TEST(RecalculationEdges, AnEmptyYearLeavesEmptyBalancesAndTwoZeroProfitLegs) {
    SmallYear y;
    for (const char* a : {"100/000", "100/001", "500/000", "500/001", "500/002", "900/001"}) y.account(a);
    // Old values are put in all three columns so that the run has something to clear; accounts
    // without legs must end up empty, not at zero.
    y.exec("UPDATE Kodelys SET Debiet = 12, Krediet = 3, Hoev = 4");
    ledger::recalculate(y.db, {});
    for (const char* a : {"100/000", "100/001", "500/000", "500/001", "500/002", "900/001"})
        EXPECT_EQ(y.balance(a), B("", "")) << a;  // a profit leg of 0 nets to nothing too
    // The two profit legs are written even when there is no profit, and a zero goes on the debit
    // side.
    EXPECT_EQ(y.rows("SELECT GBRek, Besonderhede, Debiet, Krediet FROM Transaksies ORDER BY GBRek"),
              (std::vector<std::string>{"500/001|Profit generated|0|~", "500/002|Profit brought over|0|~"}));
}

TEST(RecalculationEdges, CentsThatDoublesLoseStillNetToEmptySides) {
    SmallYear y;
    for (const char* a : {"100/000", "100/001", "500/001", "500/002"}) y.account(a);
    // In doubles 0.1 + 0.2 is slightly more than 0.3 and would leave a tiny debit. Exact amounts
    // cancel, so the sides are empty, and Hoev is dropped with them although it sums to 3.
    y.leg("100/001", 1, "2024-03-01", "0.1", "", "1");
    y.leg("100/001", 1, "2024-03-02", "0.2", "", "1");
    y.leg("100/001", 2, "2024-04-01", "", "0.3", "1");
    ledger::recalculate(y.db, {});
    EXPECT_EQ(y.balance("100/001"), B("", ""));
    EXPECT_EQ(y.balance("100/000"), B("", ""));
    EXPECT_EQ(y.value("SELECT Debiet FROM Transaksies WHERE GBRek = '500/001'"), "0");
}

// A report over periods 2 to 12 of the income-statement accounts, with and without its profit clause.
struct FilteredCase {
    const char* name;
    // A condition on the legs in SQL. AND binds tighter than OR, so the added profit clause admits
    // the legs of 500/001 whatever their period.
    const char* legFilter;
    // The balance expected on 500/001, the one result that differs between the two cases.
    SmallYear::Balance profitAccount;
};

class FilteredRecalculation : public ::testing::TestWithParam<FilteredCase> {};

TEST_P(FilteredRecalculation, CoversOnlyTheViewAndItsPeriods) {
    SmallYear y;
    for (const char* a : {"100/000", "100/001", "200/000", "200/001", "500/000", "500/001", "500/002", "600/001"}) y.account(a);
    // These two accounts lie above the upper bound of the view, so their old balances must survive
    // the run, even though 600/001 has a leg of 50 within the periods.
    y.exec("UPDATE Kodelys SET Debiet = 77 WHERE GBRek = '500/002'");
    y.exec("UPDATE Kodelys SET Debiet = 12 WHERE GBRek = '600/001'");
    y.leg("100/001", 1, "2024-03-01", "", "1000");
    y.leg("100/001", 2, "2024-04-01", "", "400");
    y.leg("200/001", 3, "2024-05-01", "100", "");
    y.leg("600/001", 2, "2024-04-01", "50", "");
    const EngineFilters f{"( GBRek >= '001/000' ) and ( GBRek <= '500/001' )", GetParam().legFilter};
    ledger::recalculate(y.db, f);
    // The 1000 of period 1 is left out, so 400 remains. Less the 100 debit of 200/001, that gives
    // the profit of 300 written below.
    EXPECT_EQ(y.balance("100/001"), B("", "400"));
    EXPECT_EQ(y.balance("100/000"), B("", "400"));
    EXPECT_EQ(y.balance("200/000"), B("100", ""));
    // The profit leg has period 0 and so fails the test for periods from 2 on. With the clause it
    // is counted and gives 300; without it the account stays empty, although the leg is in the
    // table.
    EXPECT_EQ(y.balance("500/001"), GetParam().profitAccount);
    EXPECT_EQ(y.balance("500/002"), B("77", ""));  // not in view: untouched
    EXPECT_EQ(y.balance("600/001"), B("12", ""));
    // Both profit legs are written whatever the view: nothing of the balance sheet is in it.
    EXPECT_EQ(y.rows("SELECT GBRek, Debiet, Krediet FROM Transaksies WHERE GBRek LIKE '500/%' ORDER BY GBRek"),
              (std::vector<std::string>{"500/001|300|~", "500/002|0|~"}));
}

INSTANTIATE_TEST_SUITE_P(
    Reports, FilteredRecalculation,
    ::testing::Values(
        FilteredCase{"WithProfitClause",
                     "( GBRek <> '000/000' ) and ( Periode >= 2  ) and ( Periode <= 12 ) or ( GBRek = '500/001' )",
                     B("300", "")},
        FilteredCase{"WithoutProfitClause", "( GBRek <> '000/000' ) and ( Periode >= 2  ) and ( Periode <= 12 )", B("", "")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PeriodTotals, NetsEachPeriodKeepingACentAndDroppingLess) {
    SmallYear y;
    y.account("100/001");
    y.account("100/002");
    // Old totals on an account without legs, which the run must empty.
    y.exec("UPDATE Kodelys SET D5 = 1, K7 = 2 WHERE GBRek = '100/002'");
    // Period 1 leaves 10 - 9.99 = 0.01, which is kept. Period 2 leaves 5.004 - 5 = 0.004, less
    // than a cent, and both its columns stay empty.
    y.leg("100/001", 1, "2024-03-01", "10", "");
    y.leg("100/001", 1, "2024-03-02", "", "9.99");
    y.leg("100/001", 2, "2024-04-01", "5.004", "");
    y.leg("100/001", 2, "2024-04-02", "", "5");
    y.leg("100/001", std::nullopt, "2024-04-03", "3", "");  // interest leg without a period: period 0
    y.leg("100/001", 13, "2025-02-28", "100", "");          // period 13 is left out
    y.leg("100/001", 3, "2024-05-01", "2", "");
    y.leg("100/001", 3, "2024-05-02", "", "2");
    y.leg("100/001", 4, "2024-06-01", "", "7");
    y.leg("100/001", 12, "2025-02-01", "", "0.5");
    y.leg("100/001", 12, "2025-02-02", "0.25", "");
    ledger::periodTotals(y.db);

    std::string cols;
    // Builds the 26 columns in the order D0, K0, D1, K1 up to K12, which is how the expected rows
    // below are to be read.
    for (int p = 0; p <= 12; ++p) cols += std::string(p ? ", " : "") + "D" + std::to_string(p) + ", K" + std::to_string(p);
    EXPECT_EQ(y.rows("SELECT " + cols + " FROM Kodelys WHERE GBRek = '100/001'"),
              std::vector<std::string>{"3|~|0.01|~|~|~|~|~|~|7|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|0.25"});
    EXPECT_EQ(y.rows("SELECT " + cols + " FROM Kodelys WHERE GBRek = '100/002'"),
              std::vector<std::string>{"~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~"});
}

// The totals written again after the books moved: an account whose stored totals already read as the
// run would write them is left alone, every other one is written as a first run writes it.
TEST(PeriodTotals, ARunRewritesOnlyTheAccountsWhoseTotalsChanged) {
    SmallYear y;
    for (const char* a : {"100/001", "100/002", "100/003", "100/004"}) y.account(a);
    y.leg("100/001", 1, "2024-03-01", "10", "");
    y.leg("100/002", 2, "2024-04-01", "", "2.5");
    y.leg("100/003", 3, "2024-05-01", "7", "");
    y.leg("100/004", 4, "2024-06-01", "", "4");
    ledger::periodTotals(y.db);

    y.exec("CREATE TABLE Written (GBRek TEXT)");
    // The trigger notes the account of each updated row, including one set to the values it
    // already had, so a needless write can't go unseen.
    y.exec("CREATE TRIGGER LogWrite AFTER UPDATE ON Kodelys BEGIN INSERT INTO Written VALUES (new.GBRek); END");
    y.leg("100/002", 2, "2024-04-02", "", "1");                // moved: 3.5 now
    y.exec("UPDATE Kodelys SET K9 = 1 WHERE GBRek = '100/003'");         // a total no leg gives
    y.exec("UPDATE Kodelys SET K4 = 4.00004 WHERE GBRek = '100/004'");   // reads as 4, but is not what a run stores
    // The two updates just made by the test fired the trigger too, so the log is emptied before
    // the run that is being watched.
    y.exec("DELETE FROM Written");
    ledger::periodTotals(y.db);

    // 100/001 is missing because its totals had not changed, and the other three appear once, so
    // one update per account is enough.
    EXPECT_EQ(y.rows("SELECT GBRek FROM Written ORDER BY GBRek"),
              (std::vector<std::string>{"100/002", "100/003", "100/004"}));
    EXPECT_EQ(y.rows("SELECT GBRek, D1, K2, D3, K4, K9 FROM Kodelys ORDER BY GBRek"),
              (std::vector<std::string>{"100/001|10|~|~|~|~", "100/002|~|3.5|~|~|~", "100/003|~|~|7|~|~",
                                        "100/004|~|~|~|4|~"}));
    // The stored 4.00004 was a real. The run writes the whole amount back as an integer, which the
    // text comparison above would not prove by itself.
    EXPECT_EQ(y.value("SELECT typeof(K4) FROM Kodelys WHERE GBRek = '100/004'"), "integer");
}

// The opening state of a new year from a small closed one whose balances a recalculation stored.
TEST(CarryForward, CarriesCashBooksDebtorsAndCreditorsAndStartsTheBalanceSheet) {
    SmallYear y;
    for (const char* a : {"100/001", "200/001", "500/000", "500/001", "500/002", "501/000", "501/001", "510/001",
                          "520/001", "550/001", "600/000", "600/001", "600/002", "700/001", "900/001"})
        y.account(a);
    // Balances are set by hand here, in place of a recalculation. The 250 on 510/001 becomes its
    // start balance.
    y.exec("UPDATE Kodelys SET Krediet = 900 WHERE GBRek = '500/002'");
    y.exec("UPDATE Kodelys SET Debiet = 250 WHERE GBRek = '510/001'");
    y.exec("UPDATE Kodelys SET Debiet = 1000, Hoev = 3 WHERE GBRek = '200/001'");
    // The seventh argument marks a leg as reconciled. Here the 1000 in and 300 out are marked and
    // merge into an opening balance of 700, while the cheque of 120 is not and is carried over as
    // a separate leg.
    const int64_t bankIn = y.leg("900/001", 3, "2024-05-03", "1000", "", "1", "1", "Deposit");
    y.leg("900/001", 4, "2024-06-04", "", "300", "1", "1", "Fees");
    const int64_t cheque = y.leg("900/001", 7, "2024-09-15", "", "120", "1", "", "Cheque 17");
    y.leg("600/001", 2, "2024-04-02", "", "600", "", "1", "Receipt");
    y.leg("600/001", 9, "2024-11-02", "230", "", "", "", "Inv 5");
    y.leg("600/000", 5, "2024-07-01", "10", "", "", "", "Control");
    y.leg("700/001", 8, "2024-10-01", "", "80", "", "", "Supplier");
    const int64_t sale = y.leg("100/001", 1, "2024-03-01", "", "1000", "", "", "Sale");
    y.leg("200/001", 1, "2024-03-01", "1000", "", "", "", "Rent");
    // Legs on the 500 accounts, this odd one included, are gone afterwards, whereas those on
    // 501/000 and 501/001 are kept with their own period and date.
    y.leg("500/000", 0, "", "1", "", "", "", "Odd");
    y.leg("500/001", 0, "", "", "900", "", "", "Profit generated");
    y.leg("500/002", 0, "", "", "900", "", "", "Profit brought over");
    y.leg("501/000", 0, "2024-02-28", "5", "", "", "", "Retained");
    y.leg("501/001", 2, "2024-04-01", "3", "", "", "", "Drawings");
    const int64_t asset = y.leg("510/001", 1, "2024-03-01", "250", "", "", "", "Asset");
    // The two legs cancel and the account has no stored balance; it still gets a start balance,
    // written as a zero credit.
    y.leg("520/001", 1, "2024-03-01", "40", "", "", "", "Loan in");
    y.leg("520/001", 2, "2024-04-01", "", "40", "", "", "Loan out");
    // Of these four detail rows, three belong to legs that are merged or removed and must go with
    // them. The cheque's leg stays outstanding, so its detail must stay attached.
    y.detail(bankIn);
    y.detail(sale);
    y.detail(asset);
    y.detail(cheque, "kept");

    ledger::carryForward(y.db, "Acme 2024", Date::fromYmd(2025, 3, 1).value());

    // An outstanding leg moves to period 0 but keeps its date, and its text gets a prefix. Opening
    // balances are written for 600/002 too, which had no legs, and are marked reconciled. The
    // control leg on head account 600/000 is carried over unchanged.
    EXPECT_EQ(y.rows("SELECT GBRek, Periode, Datum, Besonderhede, Debiet, Krediet, ReconBTW FROM Transaksies "
                     "ORDER BY GBRek, Besonderhede"),
              (std::vector<std::string>{
                  "501/000|0|~|Profit in year Acme 2024|~|900|~",
                  "501/000|0|2024-02-28|Retained|5|~|~",
                  "501/001|2|2024-04-01|Drawings|3|~|~",
                  "510/001|0|2025-03-01|Start balance|250|~|~",
                  "520/001|0|2025-03-01|Start balance|~|0|~",
                  "600/000|5|2024-07-01|Control|10|~|~",
                  "600/001|0|2025-03-01|Opening balance|0|600|1",
                  "600/001|0|2024-11-02|Outstanding / Inv 5|230|~|~",
                  "600/002|0|2025-03-01|Opening balance|0|0|1",
                  "700/001|0|2025-03-01|Opening balance|0|0|1",
                  "700/001|0|2024-10-01|Outstanding / Supplier|~|80|~",
                  "900/001|0|2025-03-01|Opening balance|700|0|1",
                  "900/001|0|2024-09-15|Outstanding / Cheque 17|~|120|~",
              }));
    // The income accounts start the new year with stored zeros, unlike the empty values that a
    // recalculation leaves on accounts without legs.
    EXPECT_EQ(y.balance("100/001"), B("0", "0", 0.0));
    EXPECT_EQ(y.balance("200/001"), B("0", "0", 0.0));
    EXPECT_EQ(y.rows("SELECT No, Beskrywing FROM KredDet"), std::vector<std::string>{std::to_string(cheque) + "|kept"});
}

TEST(CarryForward, TotalsBeyondTheRangeOfAnAmountStopItAndWriteNothing) {
    struct Case {
        const char* name;
        std::function<void(SmallYear&)> store;
        const char* message;
    };
    const Case cases[] = {
        {"ReconciledLegs",
         [](SmallYear& y) {
             // Marked as reconciled, these legs are summed for the opening balance, and that sum
             // passes the range from the second leg on.
             for (int i = 0; i < 12; ++i) y.leg("900/001", 3, "2024-05-03", "900000000000000", "", "", "1");
         },
         "The total of the reconciled legs of account 900/001 is beyond the range of an amount"},
        {"StoredBalance",
         [](SmallYear& y) {
             // The debit less the negative credit gives 1,800,000,000,000,000. Each value fits its
             // column, so the failure comes from netting the stored balance; the leg of 250 plays
             // no part in it.
             y.exec("UPDATE Kodelys SET Debiet = 900000000000000, Krediet = -900000000000000 WHERE GBRek = '510/001'");
             y.leg("510/001", 1, "2024-03-01", "250", "");
         },
         "The balance of account 510/001 is beyond the range of an amount"},
    };
    for (const Case& c : cases) {
        SmallYear y;
        for (const char* a : {"100/001", "500/002", "501/000", "510/001", "900/001"}) y.account(a);
        // A completed run removes this income leg, so a partial write would show in the comparison
        // of the legs.
        y.leg("100/001", 1, "2024-03-01", "", "1000", "", "", "Sale");
        c.store(y);
        const std::string legs = "SELECT rowid, * FROM Transaksies ORDER BY rowid";
        const std::string accounts = "SELECT rowid, * FROM Kodelys ORDER BY rowid";
        const auto legsBefore = y.rows(legs), accountsBefore = y.rows(accounts);
        try {
            ledger::carryForward(y.db, "Y", Date::fromYmd(2025, 3, 1).value());
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(y.rows(legs), legsBefore) << c.name;
        EXPECT_EQ(y.rows(accounts), accountsBefore) << c.name;
    }
}

TEST(CarryForward, CutsTheOutstandingDescriptionToItsField) {
    SmallYear y;
    y.account("900/001");
    // The prefix "Outstanding / " takes 14 characters and the result is cut to 60, which leaves 46
    // of these 58.
    const std::string longText(58, 'x');
    y.leg("900/001", 6, "2024-08-01", "", "5", "", "", longText);
    ledger::carryForward(y.db, "Y", Date::fromYmd(2025, 3, 1).value());
    // The credit of 5 picks out the carried leg, since the account also gets an opening balance.
    EXPECT_EQ(y.value("SELECT Besonderhede FROM Transaksies WHERE Krediet = 5"),
              "Outstanding / " + std::string(46, 'x'));
}
