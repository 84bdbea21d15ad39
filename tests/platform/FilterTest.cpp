#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Date.h"
#include "Errors.h"
#include "Filter.h"
#include "TableData.h"

using namespace vt;

namespace {

// A few legs shaped like the ledger table, with NULL periods, dates, amounts and texts among them.
struct Leg {
    const char* gbrek;
    std::optional<int> periode;
    const char* datum;  // nullptr: NULL
    const char* besonderhede;
    std::optional<int64_t> debietUnits;
    std::optional<double> hoev;
    const char* recon;  // nullptr: NULL
};

const Leg kLegs[] = {
    /*0*/ {"600/001", 1, "2024-03-01", "Sales", 1000, 1.5, "1"},
    /*1*/ {"600/999", std::nullopt, nullptr, "O'Brien", 0, 2.0, nullptr},
    /*2*/ {"700/001", 6, "2024-06-30", "Rent", 12345678, std::nullopt, "3"},
    /*3*/ {"000/000", 0, nullptr, "Opening", std::nullopt, 0.25, "0"},
    /*4*/ {"500/001", 12, "2024-12-31", "Profit", -5000000, -1.0, nullptr},
    /*5*/ {"800/000", 7, "2024-07-01", "VAT", 1001, 3.0, "1"},
    /*6*/ {"600/000", 2, "2024-02-29", "o'brien", 5700, 1.0, "2"},
};

TableData ledger() {
    TableData t;
    t.columns = {{"GBRek", FieldKind::Text, 7},    {"Periode", FieldKind::Integer, 0},
                 {"Datum", FieldKind::Date, 0},    {"Besonderhede", FieldKind::Text, 60},
                 {"Debiet", FieldKind::Money, 0},  {"Hoev", FieldKind::Double, 0},
                 {"ReconBTW", FieldKind::Text, 1}};
    for (const ColumnInfo& c : t.columns) t.cols.emplace_back(c.kind);
    int64_t id = 1;
    for (const Leg& l : kLegs) {
        t.cols[0].pushText(l.gbrek);
        if (l.periode) t.cols[1].pushInt(*l.periode); else t.cols[1].pushNull();
        if (l.datum) t.cols[2].pushInt(Date::parse(l.datum)->serial()); else t.cols[2].pushNull();
        t.cols[3].pushText(l.besonderhede);
        if (l.debietUnits) t.cols[4].pushInt(*l.debietUnits); else t.cols[4].pushNull();
        if (l.hoev) t.cols[5].pushReal(*l.hoev); else t.cols[5].pushNull();
        if (l.recon) t.cols[6].pushText(l.recon); else t.cols[6].pushNull();
        t.rowid.push_back(id++);
        t.alive.push_back(1);
    }
    return t;
}

std::vector<int> passing(const CompiledFilter& f, const TableData& t) {
    std::vector<int> rows;
    for (size_t r = 0; r < t.rowCount(); ++r)
        if (f.matches(t, r)) rows.push_back(static_cast<int>(r));
    return rows;
}

struct MatchCase {
    const char* filter;
    std::vector<int> rows;
};

const std::vector<int> kAll = {0, 1, 2, 3, 4, 5, 6};

const MatchCase kMatchCases[] = {
    // Empty texts pass everything.
    {"", kAll},
    {"   \t ", kAll},
    // NULL: <> is true, every other comparison false.
    {"Periode <> 6", {0, 1, 3, 4, 5, 6}},
    {"Periode = 6", {2}},
    {"Periode < 2", {0, 3}},
    {"Periode >= 7", {4, 5}},
    {"Datum <> '2024-03-01'", {1, 2, 3, 4, 5, 6}},
    {"Datum < '2024/03/01'", {6}},
    {"ReconBTW <> '1'", {1, 2, 3, 4, 6}},
    {"Debiet <> 0", {0, 2, 3, 4, 5, 6}},
    {"Hoev > 1.5", {1, 5}},
    // Integers against quoted literals, fractions and the literal on the left.
    {"Periode = '6'", {2}},
    {"Periode < 2.5", {0, 3, 6}},
    {"Periode = 2.0", {6}},
    {"Periode = 1.5", {}},
    {"Periode <> 1.5", kAll},
    {"Periode >= -1", {0, 2, 3, 4, 5, 6}},
    {"6 = Periode", {2}},
    {"7 > Periode", {0, 2, 3, 6}},
    {"'600/999' <= GBRek", {1, 2, 5}},
    // Dates in both typed forms compare as dates.
    {"Datum >= '2024/06/30'", {2, 4, 5}},
    {"Datum >= '2024-06-30'", {2, 4, 5}},
    {"( Datum >= '2024/03/01' ) and ( Datum <= '2024-07-01' )", {0, 2, 5}},
    {"Datum = '2024/2/29'", {6}},
    // Texts: ordinal and case-sensitive; a doubled apostrophe is one apostrophe.
    {"Besonderhede = 'O''Brien'", {1}},
    {"Besonderhede < 'P'", {1, 3}},
    {"GBRek > '600/000'", {0, 1, 2, 5}},
    {"ReconBTW = 1", {0, 5}},
    {"(ReconBTW = '3' )", {2}},
    // Money is exact on units, from a number or a quoted text.
    {"Debiet = 0.1", {0}},
    {"Debiet = 0.57", {6}},
    {"Debiet = 0.09995", {0}},  // the literal rounds half away from zero at the fourth decimal
    {"Debiet = '0.1'", {0}},
    {"Debiet = 1234.5678", {2}},
    {"Debiet < 0", {4}},
    {"Debiet = -500", {4}},
    {"Hoev = '0.25'", {3}},
    // "and" binds before "or".
    {"( GBRek >= '600/001' ) and ( GBRek <= '600/999' ) or ( GBRek >= '700/001' ) and ( GBRek <= '700/999' )", {0, 1, 2}},
    {"Periode = 0 or Periode = 6 and GBRek = '700/001'", {2, 3}},
    {"(( GBRek > '600/000' ) and ( GBRek < '600/999' )) OR (( GBRek > '700/000' ) and ( GBRek < '700/999' ))", {0, 2}},
    // Keywords and field names in any case; free spacing.
    {"gbrek = '600/001' AnD periode = 1", {0}},
    {"PERIODE = 0 oR Periode = 12", {3, 4}},
    {"(  Periode\t=  1 )", {0}},
    {"Periode=1 or(Periode=2)", {0, 6}},
    {"GBRek='600/001'and(Periode=1)", {0}},
    // Nesting.
    {"((( Periode >= 1 ) and ( Periode <= 6 )) and ( GBRek <> '000/000' ))", {0, 2, 6}},
    {"( ( Periode = 1 ) or ( ( Periode = 6 ) ) )", {0, 2}},
    {"( GBRek <> '000/000' ) and ( ( Periode = 12 ) or ( ReconBTW = '1' ) )", {0, 4, 5}},
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << '"' << c.filter << '"'; }

class FilterMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FilterMatch, PassesExactlyTheExpectedRows) {
    const TableData t = ledger();
    const auto f = CompiledFilter::compile(GetParam().filter, t);
    EXPECT_EQ(passing(*f, t), GetParam().rows) << GetParam().filter;
}

INSTANTIATE_TEST_SUITE_P(Ledger, FilterMatch, ::testing::ValuesIn(kMatchCases));

const char* const kMalformed[] = {
    "( GBRek = '600/001'",         // missing ')'
    "((( Periode = 1 ))",          // missing ')'
    "GBRek = '600/001' )",         // unbalanced ')'
    "()",                          // empty parentheses
    "( GBRek = )",                 // missing right operand
    "( = '1' )",                   // missing left operand
    "GBRek '1'",                   // missing operator
    "GBRek",                       // missing operator at the end
    "Periode == 1",                // operator where an operand belongs
    "GBRek = 'abc",                // unterminated quote
    "GBRek = 'O''",                // unterminated after a doubled apostrophe
    "Nope = 1",                    // unknown field
    "GBRek = '1' xyz",             // trailing garbage
    "Periode = 1 Periode = 2",     // two comparisons without a keyword
    "GBRek = '1' and",             // dangling keyword
    "or Periode = 1",              // keyword first
    "Periode = 1 and or Periode = 2",
    "GBRek = GBRek",               // no literal
    "'a' = 'b'",                   // no field
    "Periode = 'abc'",             // not a number for an integer field
    "Periode = ''",
    "Periode = 1.2.3",             // malformed number
    "Periode = 12abc",
    "Periode = -",
    "Hoev = 'x'",                  // not a number for a double field
    "Debiet = 'ten'",              // not an amount
    "Datum = '2024-13-01'",        // not a date
    "Datum = '01/03/2024'",
    "Datum = 5",
    "Periode ! 1",                 // unknown character
    "Periode = \"1\"",
};

class FilterMalformed : public ::testing::TestWithParam<const char*> {};

TEST_P(FilterMalformed, Throws) {
    const TableData t = ledger();
    EXPECT_THROW(CompiledFilter::compile(GetParam(), t), FilterError) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Ledger, FilterMalformed, ::testing::ValuesIn(kMalformed));

TEST(Filter, DeepNestingIsRefusedInsteadOfOverflowingTheStack) {
    const TableData t = ledger();
    const auto nested = [](size_t depth) { return std::string(depth, '(') + "Periode = 6" + std::string(depth, ')'); };
    EXPECT_EQ(passing(*CompiledFilter::compile(nested(50), t), t), (std::vector<int>{2}));
    EXPECT_THROW(CompiledFilter::compile(nested(100000), t), FilterError);
}

TEST(Filter, UnknownFieldMessageNamesFieldAndFilter) {
    const TableData t = ledger();
    try {
        CompiledFilter::compile("( Tipe = 1 )", t);
        FAIL() << "no FilterError";
    } catch (const FilterError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("Field 'Tipe' not found"), std::string::npos) << what;
        EXPECT_NE(what.find("( Tipe = 1 )"), std::string::npos) << what;
    }
}

TEST(Filter, ColumnsListsEachReadColumnOnce) {
    const TableData t = ledger();
    EXPECT_EQ(CompiledFilter::compile("( GBRek >= '1' ) and ( Periode = 1 ) or ( gbrek = '2' )", t)->columns(),
              (std::vector<int>{0, 1}));
    EXPECT_TRUE(CompiledFilter::compile("", t)->columns().empty());
}

TEST(Filter, SeesTextsChangedAfterCompile) {
    TableData t = ledger();
    const auto f = CompiledFilter::compile("ReconBTW = '1'", t);
    t.cols[6].setText(1, "1");
    t.cols[6].setNull(0);
    EXPECT_EQ(passing(*f, t), (std::vector<int>{1, 5}));
}

TEST(FilterLiteral, DoublesApostrophes) {
    struct Case {
        const char* value;
        const char* literal;
        const char* escaped;
    };
    const Case cases[] = {
        {"O'Brien", "'O''Brien'", "O''Brien"},
        {"", "''", ""},
        {"''", "''''''", "''''"},
        {"600/001", "'600/001'", "600/001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filterLiteral(c.value), c.literal);
        EXPECT_EQ(filterEscape(c.value), c.escaped);
    }
    // A pasted value matches its own text.
    const TableData t = ledger();
    EXPECT_EQ(passing(*CompiledFilter::compile("Besonderhede = " + filterLiteral("O'Brien"), t), t), (std::vector<int>{1}));
}

}  // namespace
