/*
 * Generates bookkeeping years with generateYear and checks the resulting SQLite files by plain
 * SQL: structure, balance, chart of accounts, periods, VAT and storage forms. Most tests share one
 * year that the fixture generates once, and each opens it read-only through its own Reader, so
 * their order does not matter. The remaining tests generate their own files to try seeds,
 * replacement of a file, very small and very large sizes, and refused input.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Date.h"
#include "Money.h"
#include "Schema.h"
#include "TestSupport.h"
#include "YearGenerator.h"

namespace {

// Reads a generated year with SQLite itself, so that what is checked is the file, not the dataset layer.
class Reader {
public:
    explicit Reader(const std::filesystem::path& file) {
        // Opened read-only, so a file that was never generated is an error here instead of being
        // created empty.
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.string());
    }
    ~Reader() { sqlite3_close(db_); }

    // Every row of a query, each column as SQLite's storage class name and its text.
    struct Cell {
        // i is filled only for INTEGER and d only for FLOAT; otherwise they stay zero. Look at
        // type before trusting either, since text is filled for any value that is not NULL.
        int type = SQLITE_NULL;
        std::string text;
        int64_t i = 0;
        double d = 0;
    };
    std::vector<std::vector<Cell>> rows(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        // On an error SQLite leaves the statement null, so there is nothing to finalize before
        // throwing.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " [" + sql + "]");
        std::vector<std::vector<Cell>> out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<Cell> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                Cell cell;
                // The type is asked for first: sqlite3_column_text may convert the value in place,
                // after which the reported type is no longer defined.
                cell.type = sqlite3_column_type(st, c);
                if (cell.type == SQLITE_INTEGER) cell.i = sqlite3_column_int64(st, c);
                if (cell.type == SQLITE_FLOAT) cell.d = sqlite3_column_double(st, c);
                // The text pointer is null for a NULL column. The length is read after the text,
                // when it counts the bytes of that same form.
                if (const unsigned char* t = sqlite3_column_text(st, c))
                    cell.text.assign(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, c)));
                row.push_back(std::move(cell));
            }
            out.push_back(std::move(row));
        }
        // The statement has to be finalized here, because sqlite3_close refuses to close a
        // connection that still has one open.
        sqlite3_finalize(st);
        return out;
    }
    int64_t count(const std::string& sql) {
        // No row gives -1, which no count can equal. Only an INTEGER result comes through; a REAL
        // or NULL one would read as 0, so queries must deliver an integer.
        auto r = rows(sql);
        return r.empty() || r[0].empty() ? -1 : r[0][0].i;
    }

private:
    sqlite3* db_ = nullptr;
};

// Money as stored: INTEGER for whole amounts, REAL for the rest; anything else is a storage fault.
bool storedMoney(const Reader::Cell& c, vt::Money& out) {
    // INTEGER 300 means 300.0000 and REAL 88.014 becomes 880140 units. NULL returns false as well
    // and leaves out untouched, so callers test for an empty side first.
    if (c.type == SQLITE_INTEGER) {
        out = vt::Money::fromWhole(c.i);
        return true;
    }
    if (c.type == SQLITE_FLOAT) {
        out = vt::Money::fromDouble(c.d);
        return true;
    }
    return false;
}

class YearGeneratorTest : public ::testing::Test {
protected:
    static constexpr int kLegs = 5000;
    static constexpr int kAccounts = 300;

    // Runs once before the first test of the suite, so the 5000 legs are generated a single time.
    // The spec lists legs, accounts, seed and year in that order.
    static void SetUpTestSuite() {
        dir_ = new vt::test::TempDir();
        file_ = (*dir_ / "year.db");
        vt::generateYear(file_, {kLegs, kAccounts, 7, 2024});
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Held by pointer so that the directory is made when the suite starts and goes when it ends,
    // not during static initialization and program exit.
    static vt::test::TempDir* dir_;
    static std::filesystem::path file_;
};

vt::test::TempDir* YearGeneratorTest::dir_ = nullptr;
std::filesystem::path YearGeneratorTest::file_;

TEST_F(YearGeneratorTest, HoldsEveryYearTableWithItsColumns) {
    Reader r(file_);
    for (const vt::TableDef& t : vt::yearTables()) {
        // In the rows of table_info, column 1 is the column's name. The sizes are compared first
        // so that index i is valid on both sides; the order of the columns must match too, while
        // letter case may differ.
        auto cols = r.rows("PRAGMA table_info(" + vt::quoteIdent(t.name) + ")");
        ASSERT_EQ(cols.size(), t.columns.size()) << t.name;
        for (size_t i = 0; i < cols.size(); ++i) EXPECT_TRUE(vt::equalsNoCase(cols[i][1].text, t.columns[i].name)) << t.name;
    }
}

TEST_F(YearGeneratorTest, WritesExactlyTheLegsAskedForNumberedFromOne) {
    Reader r(file_);
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies"), kLegs);
    EXPECT_EQ(r.count("SELECT min(Nr) FROM Transaksies"), 1);
    EXPECT_EQ(r.count("SELECT max(Nr) FROM Transaksies"), kLegs);
    // Numbered through the sequence table, as the ledger is.
    EXPECT_EQ(r.count("SELECT seq FROM sqlite_sequence WHERE name = 'Transaksies'"), kLegs);
}

TEST_F(YearGeneratorTest, DebitsEqualCreditsExactly) {
    Reader r(file_);
    vt::Money debit, credit;
    int bad = 0;
    for (const auto& row : r.rows("SELECT Debiet, Krediet FROM Transaksies")) {
        // Both start at zero, so an empty side adds nothing to its total.
        vt::Money d, k;
        if (row[0].type != SQLITE_NULL && !storedMoney(row[0], d)) ++bad;
        if (row[1].type != SQLITE_NULL && !storedMoney(row[1], k)) ++bad;
        debit += d;
        credit += k;
    }
    EXPECT_EQ(bad, 0);
    // Rules out a ledger that balances only because it holds no amounts.
    EXPECT_GT(debit, vt::Money::fromWhole(0));
    EXPECT_EQ(debit.units(), credit.units());
}

TEST_F(YearGeneratorTest, EveryLegCarriesItsAmountOnOneSide) {
    Reader r(file_);
    // Never both sides empty, never an amount on both sides (journal and opening legs hold a zero on
    // the other side).
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies WHERE Debiet IS NULL AND Krediet IS NULL"), 0);
    // A comparison with NULL is not true in SQL, so legs with one side empty drop out by
    // themselves, and a zero on the other side is allowed.
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies WHERE Debiet <> 0 AND Krediet <> 0"), 0);
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies WHERE Debiet < 0 OR Krediet < 0"), 0);
}

TEST_F(YearGeneratorTest, EveryLegsAccountExistsAndIsNoHeadWithSubAccounts) {
    Reader r(file_);
    // The first query finds legs whose account is not in the chart. The second takes '600/000'
    // apart into group '600' and number '000', and finds head accounts with legs whose group also
    // has an account other than 000. A head without sub-accounts, such as 800/000, may carry legs.
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies t WHERE NOT EXISTS "
                      "(SELECT 1 FROM Kodelys k WHERE k.GBRek = t.GBRek)"),
              0);
    // The recalculation refuses a head account that carries legs beside its sub-accounts.
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies t WHERE substr(t.GBRek, 5) = '000' AND EXISTS "
                      "(SELECT 1 FROM Kodelys k WHERE substr(k.GBRek, 1, 3) = substr(t.GBRek, 1, 3) "
                      "AND substr(k.GBRek, 5) <> '000')"),
              0);
}

TEST_F(YearGeneratorTest, ChartHasTheAccountsTheSystemReliesOn) {
    Reader r(file_);
    EXPECT_EQ(r.count("SELECT count(*) FROM Kodelys"), kAccounts);
    // The same number as the row count, so no account occurs twice and none lacks its number.
    EXPECT_EQ(r.count("SELECT count(DISTINCT GBRek) FROM Kodelys"), kAccounts);
    EXPECT_EQ(r.count("SELECT count(*) FROM Kodelys WHERE GBRek NOT GLOB '[0-9][0-9][0-9]/[0-9][0-9][0-9]' "
                      "OR Rekening IS NULL"),
              0);
    for (const char* a : {"500/000", "500/001", "500/002", "501/000", "600/000", "700/000", "800/000", "900/000",
                          "900/001", "900/002"})
        EXPECT_EQ(r.count(std::string("SELECT count(*) FROM Kodelys WHERE GBRek = '") + a + "'"), 1) << a;
    // Account numbers have a fixed width, so comparing them as text picks out one group:
    // everything strictly between 600/000 and 601/000 is a sub-account of 600.
    EXPECT_GT(r.count("SELECT count(*) FROM Kodelys WHERE GBRek > '600/000' AND GBRek < '601/000'"), 50);
    EXPECT_GT(r.count("SELECT count(*) FROM Kodelys WHERE GBRek > '700/000' AND GBRek < '701/000'"), 30);
    EXPECT_GT(r.count("SELECT count(*) FROM Kodelys WHERE GBRek < '500/000' AND GBRek NOT LIKE '%/000'"), 50);
}

// Year 2024 runs from March 2024 to February 2025 as periods 1 to 12. Period 0 stands for the year
// before and starts on 2023-03-01.
TEST_F(YearGeneratorTest, PeriodsRunMarchToFebruaryWithoutGaps) {
    Reader r(file_);
    auto rows = r.rows("SELECT PeriodeNr, BeginDatum, EindDatum FROM Periodes ORDER BY PeriodeNr");
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0][1].text, "2023-03-01");
    EXPECT_EQ(rows[1][1].text, "2024-03-01");
    EXPECT_EQ(rows[12][2].text, "2025-02-28");
    for (size_t p = 0; p < rows.size(); ++p) {
        EXPECT_EQ(rows[p][0].i, static_cast<int64_t>(p));
        auto b = vt::Date::parse(rows[p][1].text), e = vt::Date::parse(rows[p][2].text);
        ASSERT_TRUE(b && e) << p;
        EXPECT_LT(*b, *e);
        if (p > 0) {
            auto prevEnd = vt::Date::parse(rows[p - 1][2].text);
            // Starting exactly one day after the previous end excludes both gaps and overlaps.
            // Period 1 starts on 2024-03-01, so period 0 has to end on the leap day, 2024-02-29.
            EXPECT_EQ(b->serial(), prevEnd->serial() + 1) << "period " << p;
        }
    }
}

TEST_F(YearGeneratorTest, SetupRowsAreComplete) {
    Reader r(file_);
    auto vat = r.rows("SELECT BTWKode, Persentasie FROM BTWTipes ORDER BY BTWKode");
    ASSERT_EQ(vat.size(), 2u);
    EXPECT_EQ(vat[0][0].i, 0);
    EXPECT_EQ(vat[0][1].d, 0.0);
    EXPECT_EQ(vat[1][0].i, 1);
    // d is filled only for REAL values, so this also requires the rate to be stored as REAL; an
    // INTEGER 15 would read as 0.
    EXPECT_EQ(vat[1][1].d, 15.0);
    auto firma = r.rows("SELECT Naam, Magtigingsnr, RenteRek FROM Firma");
    ASSERT_EQ(firma.size(), 1u);
    EXPECT_FALSE(firma[0][0].text.empty());
    EXPECT_EQ(firma[0][1].type, SQLITE_NULL);  // no year password
    // The account named in RenteRek must be in the chart, exactly once.
    EXPECT_EQ(r.count("SELECT count(*) FROM Kodelys WHERE GBRek = '" + firma[0][2].text + "'"), 1);
}

TEST_F(YearGeneratorTest, DatedLegsLieWithinTheirPeriod) {
    Reader r(file_);
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies WHERE Periode IS NOT NULL AND Periode NOT BETWEEN 0 AND 12"), 0);
    // The join leaves out legs without a period, which are checked separately below. Dates are ISO
    // texts, whose text order is the calendar order.
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies t JOIN Periodes p ON p.PeriodeNr = t.Periode "
                      "WHERE t.Datum IS NOT NULL AND (t.Datum < p.BeginDatum OR t.Datum > p.EindDatum)"),
              0);
    // Interest legs have no period but are dated inside the year.
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies WHERE Periode IS NULL AND (Datum IS NULL "
                      "OR Datum < (SELECT BeginDatum FROM Periodes WHERE PeriodeNr = 1) "
                      "OR Datum > (SELECT EindDatum FROM Periodes WHERE PeriodeNr = 12))"),
              0);
    // The benchmarks rely on each kind being present.
    EXPECT_GT(r.count("SELECT count(*) FROM Transaksies WHERE Periode IS NULL"), 0);
    EXPECT_GT(r.count("SELECT count(*) FROM Transaksies WHERE Periode = 0"), 0);
    // 5000 legs over twelve periods are at most about 416 each on average, so a floor of 200
    // catches a generator that bunches them in a few months.
    for (int p = 1; p <= 12; ++p)
        EXPECT_GT(r.count("SELECT count(*) FROM Transaksies WHERE Periode = " + std::to_string(p)), 200) << p;
}

TEST_F(YearGeneratorTest, OnlyTheProfitLegsLackADate) {
    Reader r(file_);
    // Taken together, the two queries tie the missing date to these accounts both ways: no other
    // leg lacks a date, and none of theirs has one or lies outside period 0.
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies WHERE Datum IS NULL AND GBRek NOT IN ('500/001', '500/002')"), 0);
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies WHERE GBRek IN ('500/001', '500/002') "
                      "AND (Datum IS NOT NULL OR Periode <> 0)"),
              0);
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies WHERE GBRek = '500/001'"), 1);
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies WHERE GBRek = '500/002'"), 1);
}

TEST_F(YearGeneratorTest, ValuesAreInTheirStoredForms) {
    Reader r(file_);
    int checked = 0;
    for (const auto& row : r.rows("SELECT Datum, Debiet, Krediet, Kontrole, Periode, Hoev FROM Transaksies")) {
        const auto& datum = row[0];
        if (datum.type != SQLITE_NULL) {
            ASSERT_EQ(datum.type, SQLITE_TEXT) << datum.text;
            auto d = vt::Date::parse(datum.text);
            ASSERT_TRUE(d) << datum.text;
            // Date::parse also takes slashes and a time of day, so parsing alone proves little.
            // Writing the date back and getting the same text shows that it is stored as
            // yyyy-mm-dd and nothing more.
            EXPECT_EQ(d->toIso(), datum.text);
        }
        // Columns 1 to 3 are the money columns Debiet, Krediet and Kontrole.
        for (int c = 1; c <= 3; ++c) {
            const auto& m = row[static_cast<size_t>(c)];
            ASSERT_TRUE(m.type == SQLITE_NULL || m.type == SQLITE_INTEGER || m.type == SQLITE_FLOAT) << m.text;
            if (m.type == SQLITE_FLOAT) {
                // REAL only when there are decimals, and never more than four of them.
                EXPECT_NE(m.d, std::trunc(m.d)) << m.text;
                // fromDouble rounds to 0.0001, so a value with more decimals does not survive the
                // trip: 12.34567 would come back as 12.3457.
                EXPECT_EQ(vt::Money::fromDouble(m.d).toDouble(), m.d) << m.text;
            }
        }
        EXPECT_TRUE(row[4].type == SQLITE_NULL || row[4].type == SQLITE_INTEGER);
        // Unlike the money columns, Hoev is REAL even when the amount is whole.
        EXPECT_TRUE(row[5].type == SQLITE_NULL || row[5].type == SQLITE_FLOAT);
        ++checked;
    }
    EXPECT_EQ(checked, kLegs);
    // Both storage forms must occur, or the checks on them above would have tested nothing.
    EXPECT_GT(r.count("SELECT count(*) FROM Transaksies WHERE typeof(Debiet) = 'real'"), 0);
    EXPECT_GT(r.count("SELECT count(*) FROM Transaksies WHERE typeof(Debiet) = 'integer'"), 0);
}

TEST_F(YearGeneratorTest, TextsFitTheirColumnsAndEmptyIsNull) {
    Reader r(file_);
    const vt::TableDef* t = vt::findYearTable("Transaksies");
    ASSERT_NE(t, nullptr);
    for (const vt::ColumnDef& c : t->columns) {
        // Only text columns have a width to keep to. The limits come from the schema, so a changed
        // width there is followed here without an edit.
        if (c.kind != vt::FieldKind::Text) continue;
        const std::string col = vt::quoteIdent(c.name);
        EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies WHERE length(" + col + ") > " + std::to_string(c.width)), 0)
            << c.name;
        EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies WHERE " + col + " = '' OR typeof(" + col +
                          ") NOT IN ('text', 'null')"),
                  0)
            << c.name;
    }
    // NULL is not counted by NOT BETWEEN, so the length limits apply only to legs that have a
    // description.
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies WHERE length(Besonderhede) NOT BETWEEN 10 AND 40"), 0);
}

TEST_F(YearGeneratorTest, VatLegsHoldTheirCodeAndTheVatOfTheInclusiveAmount) {
    Reader r(file_);
    // On account 800/000, ReconBTW holds the VAT code and Hoev the amount including VAT.
    auto rows = r.rows("SELECT ReconBTW, Hoev, Debiet, Krediet FROM Transaksies "
                       "WHERE GBRek = '800/000' AND Periode BETWEEN 1 AND 12");
    ASSERT_GT(rows.size(), 1000u);
    std::map<std::string, int> codes;
    for (const auto& row : rows) {
        ++codes[row[0].text];
        ASSERT_EQ(row[1].type, SQLITE_FLOAT);
        // The VAT stands on one side only; the other side is empty, even when the VAT is zero.
        ASSERT_NE(row[2].type == SQLITE_NULL, row[3].type == SQLITE_NULL);
        vt::Money vat;
        ASSERT_TRUE(storedMoney(row[2].type != SQLITE_NULL ? row[2] : row[3], vat));
        const vt::Money inclusive = vt::Money::fromDouble(row[1].d);
        if (row[0].text == "0") {
            EXPECT_TRUE(vat.isZero());
        } else {
            ASSERT_EQ(row[0].text, "1");
            // An inclusive 100.00 gives 100 / 1.15 = 86.9565 exclusive, leaving 13.0435 of VAT.
            // One unit of 0.0001 is tolerated because the two parts may have been rounded
            // separately.
            const vt::Money exclusive = vt::Money::fromDouble(inclusive.toDouble() / 1.15);
            EXPECT_LE((inclusive - exclusive - vat).abs().units(), 1) << row[1].d;
        }
    }
    // Indexing adds a missing code with a count of 0, which fails here. The size check after it
    // then shows that there is no third code.
    EXPECT_GT(codes["0"], 0);
    EXPECT_GT(codes["1"], 0);
    EXPECT_EQ(codes.size(), 2u);
}

TEST_F(YearGeneratorTest, ReconciledMarkOnlyOnCashBookDebtorAndCreditorLegs) {
    Reader r(file_);
    // Away from the VAT account the same column is a reconciliation mark: either empty or '1', and
    // '1' only in groups 600, 700 and 900.
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies WHERE GBRek <> '800/000' AND ReconBTW IS NOT NULL "
                      "AND (ReconBTW <> '1' OR substr(GBRek, 1, 3) NOT IN ('600', '700', '900'))"),
              0);
    // Marked and unmarked cash book legs must both occur, so that code which tells them apart has
    // something to work on.
    EXPECT_GT(r.count("SELECT count(*) FROM Transaksies WHERE GBRek LIKE '900/%' AND ReconBTW = '1'"), 0);
    EXPECT_GT(r.count("SELECT count(*) FROM Transaksies WHERE GBRek LIKE '900/%' AND ReconBTW IS NULL"), 0);
    EXPECT_GT(r.count("SELECT count(*) FROM Transaksies WHERE GBRek LIKE '600/%' AND ReconBTW = '1'"), 0);
}

// One string per leg, with the storage class before each value, so a change of type shows even
// where the amount is the same: INTEGER 300 gives "1:300|", REAL 300 gives "2:300.0|" and NULL
// gives "5:|".
std::vector<std::string> ledgerDump(const std::filesystem::path& file) {
    Reader r(file);
    std::vector<std::string> out;
    for (const auto& row : r.rows("SELECT * FROM Transaksies ORDER BY Nr")) {
        std::string line;
        for (const auto& c : row) line += std::to_string(c.type) + ":" + c.text + "|";
        out.push_back(std::move(line));
    }
    return out;
}

TEST(YearGenerator, SameSeedSameYearOtherSeedOtherYear) {
    vt::test::TempDir dir;
    // The specs for a and b are identical and c differs only in the third value, the seed, so a
    // difference in c can come from nothing else.
    vt::generateYear(dir / "a.db", {1200, 100, 3, 2024});
    vt::generateYear(dir / "b.db", {1200, 100, 3, 2024});
    vt::generateYear(dir / "c.db", {1200, 100, 4, 2024});
    const auto a = ledgerDump(dir / "a.db");
    // Checked first, so that the dumps compared next are known not to be empty.
    ASSERT_EQ(a.size(), 1200u);
    EXPECT_EQ(a, ledgerDump(dir / "b.db"));
    EXPECT_NE(a, ledgerDump(dir / "c.db"));
}

TEST(YearGenerator, ReplacesAnExistingFile) {
    vt::test::TempDir dir;
    vt::generateYear(dir / "y.db", {3000, 100, 1, 2024});
    // The second year is much smaller than the first, so any legs left over from the old file
    // would push the count above 400.
    vt::generateYear(dir / "y.db", {400, 100, 1, 2024});
    Reader r(dir / "y.db");
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies"), 400);
    // No y.db.part may remain beside the finished file.
    EXPECT_FALSE(std::filesystem::exists(dir / "y.db.part"));
}

TEST(YearGenerator, SmallLedgersStillBalance) {
    vt::test::TempDir dir;
    // Covers an empty ledger, the smallest pair, odd counts that cannot be made of pairs alone,
    // and sizes too small for a full spread over the year.
    for (int legs : {0, 2, 3, 5, 25, 199}) {
        const auto file = dir / ("y" + std::to_string(legs) + ".db");
        vt::generateYear(file, {legs, 60, 2, 2030});
        Reader r(file);
        EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies"), legs);
        // Summed in 0.0001 units with SQLite's integer arithmetic.
        EXPECT_EQ(r.count("SELECT coalesce(sum(CAST(round(coalesce(Debiet, 0) * 10000) AS INTEGER)), 0) - "
                          "coalesce(sum(CAST(round(coalesce(Krediet, 0) * 10000) AS INTEGER)), 0) FROM Transaksies"),
                  0)
            << legs;
        EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies t JOIN Periodes p ON p.PeriodeNr = t.Periode "
                          "WHERE t.Datum < p.BeginDatum OR t.Datum > p.EindDatum"),
                  0);
    }
}

TEST(YearGenerator, ChartBeyondTheDebtorsAndCreditorsGrowsFurtherExpenseGroups) {
    vt::test::TempDir dir;
    // Seed and year are not set here and keep the defaults of YearSpec.
    vt::YearSpec spec;
    spec.legs = 3000;
    spec.accounts = 20000;
    spec.budgets = true;
    vt::generateYear(dir / "y.db", spec);
    Reader r(dir / "y.db");
    EXPECT_EQ(r.count("SELECT count(*) FROM Kodelys"), 20000);
    EXPECT_EQ(r.count("SELECT count(DISTINCT GBRek) FROM Kodelys"), 20000);
    EXPECT_EQ(r.count("SELECT count(*) FROM Kodelys WHERE GBRek NOT GLOB '[0-9][0-9][0-9]/[0-9][0-9][0-9]'"), 0);
    // Three digits after the slash leave room for 001 to 999, so debtors and creditors stop at 999
    // sub-accounts each and the rest of the 20000 must go elsewhere.
    EXPECT_EQ(r.count("SELECT count(*) FROM Kodelys WHERE GBRek > '600/000' AND GBRek < '601/000'"), 999);
    EXPECT_EQ(r.count("SELECT count(*) FROM Kodelys WHERE GBRek > '700/000' AND GBRek < '701/000'"), 999);
    // The further groups lie in the income statement, each under its own head account.
    const int64_t further = r.count("SELECT count(*) FROM Kodelys WHERE GBRek >= '400/000' AND GBRek < '500/000'");
    // A group holds at most 1000 accounts with its head, so more than 10000 means that over ten
    // groups were opened.
    EXPECT_GT(further, 10000);
    // The head is found by keeping the first four characters: '412/037' looks for '412/000'.
    EXPECT_EQ(r.count("SELECT count(*) FROM Kodelys k WHERE GBRek >= '400/000' AND GBRek < '500/000' AND NOT EXISTS "
                      "(SELECT 1 FROM Kodelys h WHERE h.GBRek = substr(k.GBRek, 1, 4) || '000')"),
              0);
    // The added accounts must be used by the ledger, not just listed in the chart.
    EXPECT_GT(r.count("SELECT count(*) FROM Transaksies WHERE GBRek >= '400/001' AND GBRek < '500/000'"), 0);
    EXPECT_EQ(r.count("SELECT count(*) FROM Transaksies t WHERE NOT EXISTS "
                      "(SELECT 1 FROM Kodelys k WHERE k.GBRek = t.GBRek)"),
              0);
    EXPECT_EQ(r.count("SELECT coalesce(sum(CAST(round(coalesce(Debiet, 0) * 10000) AS INTEGER)), 0) - "
                      "coalesce(sum(CAST(round(coalesce(Krediet, 0) * 10000) AS INTEGER)), 0) FROM Transaksies"),
              0);
    // With budgets asked for, no account may have both BD1 and BK1 empty.
    EXPECT_EQ(r.count("SELECT count(*) FROM Kodelys WHERE BD1 IS NULL AND BK1 IS NULL"), 0);
}

// One leg has its amount on one side only and can never balance, although zero legs are accepted.
// Ten accounts would be used up by the ten that the chart test looks for by name.
TEST(YearGenerator, RefusesWhatCannotBeAYear) {
    vt::test::TempDir dir;
    EXPECT_THROW(vt::generateYear(dir / "y.db", {1, 300, 1, 2024}), std::invalid_argument);
    EXPECT_THROW(vt::generateYear(dir / "y.db", {100, 10, 1, 2024}), std::invalid_argument);
}

}  // namespace
