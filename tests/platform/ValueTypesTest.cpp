/*
 * Pins down the arithmetic and text rules of the small value types, mostly through tables of input
 * and expected result. Money counts in whole units of 0.0001 held in 64 bits, Date counts days,
 * and account numbers are plain texts of a fixed shape. Value sits on top and converts null, text
 * and money into these types.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "Account.h"
#include "Date.h"
#include "Money.h"
#include "Value.h"

using namespace vt;

// Digits past the fourth decimal are rounded, with halves going away from zero: 12.34565 is
// 123456.5 units and becomes 123457, and the negative amount mirrors it. Group commas, a bare
// exponent and doubled signs are refused rather than read in part.
TEST(Money, ParsesAndRoundsHalfAwayFromZero) {
    struct Case { const char* text; int64_t units; };
    const Case cases[] = {
        {"12.345678", 123457},  {"12.34565", 123457},  {"-12.34565", -123457}, {"0.000001", 0},
        {"0.00005", 1},         {"-0.00005", -1},      {"100", 1000000},       {" 7.5 ", 75000},
        {"+3.25", 32500},       {"1e-06", 0},          {"1.5E2", 1500000},     {".5", 5000},
        {"-0", 0},              {"99999999999.9999", 999999999999999},
    };
    for (const Case& c : cases) {
        auto m = Money::parse(c.text);
        // An assertion, not an expectation, because the next line dereferences the result.
        ASSERT_TRUE(m.has_value()) << c.text;
        EXPECT_EQ(m->units(), c.units) << c.text;
    }
    for (const char* bad : {"", " ", "abc", "1,000.00", "12.3.4", "1e", "--1", "12a"})
        EXPECT_FALSE(Money::parse(bad).has_value()) << bad;
}

// The range is symmetric: MinUnits is minus MaxUnits, so a value inside it can be negated without
// overflow. It is judged after rounding: 922337203685477.58074 rounds down to the largest amount
// and is accepted, while ...58075 rounds up to ...5808 and is out of range.
TEST(Money, TheWholeRangeIsReadAndNothingBeyondIt) {
    // The reason counts only where units is empty; {} merely fills the column in the other rows.
    struct Case { const char* text; std::optional<int64_t> units; Money::ParseError why; };
    const Case cases[] = {
        {"922337203685477.5807", Money::MaxUnits, {}},
        {"-922337203685477.5807", Money::MinUnits, {}},
        {"922337203685477.58074", Money::MaxUnits, {}},
        {"922337203685477.58075", std::nullopt, Money::ParseError::OutOfRange},
        {"922337203685477.5808", std::nullopt, Money::ParseError::OutOfRange},
        {"-922337203685477.5808", std::nullopt, Money::ParseError::OutOfRange},
        {"500000000000000", 5000000000000000000, {}},
        {"930000000000000", std::nullopt, Money::ParseError::OutOfRange},
        {"99999999999999999999", std::nullopt, Money::ParseError::OutOfRange},
        {"1e300", std::nullopt, Money::ParseError::OutOfRange},
        {"9.22e14", 9220000000000000000, {}},
        {"1e-300", 0, {}},
        {"0e999", 0, {}},
        {"12,50", std::nullopt, Money::ParseError::NotANumber},
        {"abc", std::nullopt, Money::ParseError::NotANumber},
    };
    for (const Case& c : cases) {
        // Preset to the other reason, so an OutOfRange row passes only if parse really writes it.
        Money::ParseError why = Money::ParseError::NotANumber;
        const auto m = Money::parse(c.text, &why);
        EXPECT_EQ(m ? std::optional<int64_t>(m->units()) : std::nullopt, c.units) << c.text;
        if (!c.units) {
            EXPECT_EQ(why, c.why) << c.text;
        }
    }
    // 922337203685477 times 10000 is 9223372036854770000, just below the 64-bit limit; one whole
    // more would give ...4780000 and overflow.
    EXPECT_EQ(Money::tryFromWhole(922337203685477), Money::fromUnits(9223372036854770000));
    EXPECT_EQ(Money::tryFromWhole(-922337203685477), Money::fromUnits(-9223372036854770000));
    EXPECT_FALSE(Money::tryFromWhole(922337203685478));
    EXPECT_FALSE(Money::tryFromWhole(INT64_MIN));
    EXPECT_EQ(Money::tryFromDouble(50000000000.25), Money::fromUnits(500000000002500));
    EXPECT_EQ(Money::tryFromDouble(9e14), Money::fromWhole(900000000000000));
    for (double bad : {1e300, -1e300, 1e15, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_FALSE(Money::tryFromDouble(bad)) << bad;
    // fromDouble turns an amount it cannot hold into zero, where tryFromDouble returns nothing.
    // Code that must tell the two apart needs the latter.
    EXPECT_EQ(Money::fromDouble(1e300), Money());
}

TEST(Money, CheckedTotalsStopAtTheEdgeOfTheRange) {
    const Money max = Money::fromUnits(Money::MaxUnits), min = Money::fromUnits(Money::MinUnits);
    const Money one = Money::fromUnits(1);
    EXPECT_EQ(Money::checkedSum(max - one, one), max);
    EXPECT_FALSE(Money::checkedSum(max, one));
    EXPECT_FALSE(Money::checkedSum(min, -one));  // the one value below the range, INT64_MIN, is refused too
    // The two ends cancel to zero because the range is symmetric.
    EXPECT_EQ(Money::checkedSum(max, min), Money());
    EXPECT_EQ(Money::checkedDifference(min + one, one), min);
    EXPECT_FALSE(Money::checkedDifference(min, one));
    EXPECT_FALSE(Money::checkedDifference(max, -one));
    // fromUnits does not clamp, so INT64_MIN can get into a Money. Its negation does not fit in 64
    // bits, and the subtraction has to notice that.
    EXPECT_FALSE(Money::checkedDifference(Money(), Money::fromUnits(INT64_MIN)));
    Money total;
    int added = 0;
    // 900000000000000 is 9e18 units and fits; a second one would make 1.8e19, past the limit of
    // about 9.22e18, so the loop stops after one round.
    while (auto next = Money::checkedSum(total, Money::fromWhole(900000000000000))) {
        total = *next;
        ++added;
    }
    EXPECT_EQ(added, 1);
}

TEST(Money, FromDoubleRoundsAsTheDecimalTextShows) {
    // 1.00005 is held as 1.0000499999... in binary; a bookkeeper typed 1.00005 and expects 1.0001.
    EXPECT_EQ(Money::fromDouble(1.00005).units(), 10001);
    EXPECT_EQ(Money::fromDouble(-2.50005).units(), -25001);
    // The sum is 0.30000000000000004 as a double; the noise lies far below 0.0001 and disappears.
    EXPECT_EQ(Money::fromDouble(0.1 + 0.2).units(), 3000);
    EXPECT_EQ(Money::fromDouble(12.345678).units(), 123457);
    EXPECT_EQ(Money::fromDouble(0.000001).units(), 0);
}

// Formatting rounds halves away from zero as parsing does: 50 units are 0.0050 and show as 0.01,
// while 5 units are 0.0005 and show as 0.00. The plain form drops trailing zeros, and the decimal
// point with them.
TEST(Money, FormatsWithFixedDecimals) {
    struct Case { int64_t units; int decimals; const char* text; };
    const Case cases[] = {
        {123457, 2, "12.35"}, {-123450, 2, "-12.35"}, {5, 2, "0.00"}, {50, 2, "0.01"}, {-50, 2, "-0.01"},
        {1000000, 0, "100"},  {-1, 4, "-0.0001"},    {0, 2, "0.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(Money::fromUnits(c.units).toString(c.decimals), c.text) << c.units;
    EXPECT_EQ(Money::fromUnits(12345678900).toGroupedString(2), "1,234,567.89");
    EXPECT_EQ(Money::fromUnits(-10000000).toGroupedString(2), "-1,000.00");
    EXPECT_EQ(Money::fromUnits(125000).toPlainString(), "12.5");
    EXPECT_EQ(Money::fromUnits(1000000).toPlainString(), "100");
}

TEST(Money, ArithmeticIsExact) {
    // Ten thousand legs of 0.01 add to exactly 100, which doubles do not guarantee.
    Money sum;
    for (int i = 0; i < 10000; ++i) sum += *Money::parse("0.01");
    EXPECT_EQ(sum, Money::fromWhole(100));
    Money d = *Money::parse("100.00"), k = *Money::parse("99.995");
    // The difference is 0.005, or 50 units: above zero as it stands, and 0.01 once rounded to two
    // decimals.
    EXPECT_GT(d - k, Money());
    EXPECT_EQ((d - k).rounded(2), *Money::parse("0.01"));
    EXPECT_EQ(Money::fromWhole(200).times(0.15), Money::fromWhole(30));
}

// Dash and slash are both accepted, but one date may not mix them. The day is checked against the
// calendar, so 29 February passes in 2024 and fails in 2023. A time may follow after a space or a
// T; other trailing text is refused.
TEST(Date, ParsesBothFormsAndDropsTheTimeOfDay) {
    struct Case { const char* text; const char* iso; };
    const Case cases[] = {
        {"2024-03-01", "2024-03-01"}, {"2024/03/01", "2024-03-01"}, {"2024-3-1", "2024-03-01"},
        {"2024-02-29 13:45:00", "2024-02-29"}, {"2024-02-29T23:59:59", "2024-02-29"},
    };
    for (const Case& c : cases) {
        auto d = Date::parse(c.text);
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->toIso(), c.iso) << c.text;
    }
    for (const char* bad : {"", "2023-02-29", "2024-13-01", "2024-00-10", "24-03-01", "2024.03.01", "2024-03-01x",
                            "2024-03/01"})
        EXPECT_FALSE(Date::parse(bad).has_value()) << bad;
}

// Serial 0 is 1899-12-30, which makes 1 January 1900 day 2. A default Date has that same serial
// and counts as null.
TEST(Date, NullIsTheZeroDateAndSerialsMatchTheCalendar) {
    Date z;
    EXPECT_TRUE(z.isNull());
    EXPECT_EQ(z.serial(), 0);
    EXPECT_EQ(Date::fromSerial(0).toIso(), "1899-12-30");
    EXPECT_EQ(Date::fromYmd(1900, 1, 1)->serial(), 2);
    EXPECT_EQ(Date::fromYmd(2024, 3, 1)->serial(), 45352);
    EXPECT_EQ(Date::fromYmd(2024, 3, 1)->toShort(), "2024/03/01");
    // 31 January has no counterpart in February, so addMonths falls back to the last day, the 29th
    // in a leap year.
    EXPECT_EQ(Date::fromYmd(2024, 1, 31)->addMonths(1).toIso(), "2024-02-29");
    EXPECT_EQ(Date::fromYmd(2024, 2, 28)->addDays(2).toIso(), "2024-03-01");
    EXPECT_LT(*Date::fromYmd(2024, 2, 28), *Date::fromYmd(2024, 3, 1));
}

// The form is three digits, a slash and three digits, and nothing shorter or longer. 000 after the
// slash marks a head account, and the part before it is the group. accountFromPickText undoes
// pickListText by taking the number back off the front.
TEST(Account, NumbersAndPickLists) {
    EXPECT_TRUE(isValidAccountNo("600/001"));
    for (const char* bad : {"600001", "600/01", "6a0/001", "600-001", "600/0011", ""})
        EXPECT_FALSE(isValidAccountNo(bad)) << bad;
    EXPECT_TRUE(isHeadAccount("600/000"));
    EXPECT_FALSE(isHeadAccount("600/001"));
    EXPECT_EQ(accountGroup("600/123"), "600");
    EXPECT_EQ(pickListText("900/001", "Bank"), "900/001 - Bank");
    EXPECT_EQ(accountFromPickText("900/001 - Bank"), "900/001");
    // Ordered as text: the range 600/001..600/999 holds 600/5 but not 601/000.
    EXPECT_LT(std::string("600/500"), std::string("600/999"));
    EXPECT_GT(std::string("601/000"), std::string("600/999"));
}

// A null Value converts to the empty or zero value of the type asked for instead of failing, so
// callers cannot tell null from zero by the converted result.
TEST(Value, ConversionsOfNullAndText) {
    Value n;
    EXPECT_EQ(n.toString(), "");
    EXPECT_EQ(n.toInt(), 0);
    EXPECT_EQ(n.toMoney(), Money());
    EXPECT_TRUE(n.toDate().isNull());
    EXPECT_EQ(Value("2024/03/01").toDate().toIso(), "2024-03-01");
    EXPECT_EQ(Value("12.50").toMoney().units(), 125000);
    EXPECT_EQ(Value(Money::fromUnits(125000)).toString(), "12.5");
}
