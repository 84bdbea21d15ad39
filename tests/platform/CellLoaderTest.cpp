/*
 * Checks that stored values are turned into money amounts of four decimals exactly, or refused
 * with a message saying where the value sits. loadMoney builds a small in-memory table, feeds its
 * rows through appendCell into a money column and hands back either the units or the error text.
 * The first two tests compare that result with expected values. The last one opens a Dataset over
 * a year file holding an amount that is too large, and expects the same kind of message from
 * open().
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

#include "CellLoader.h"
#include "Connection.h"
#include "Dataset.h"
#include "TestSupport.h"

using namespace vt;

namespace {

// One stored value of a column without a type (SQLite keeps it as it is written), read as money.
struct LoadedMoney {
    std::optional<int64_t> units;  // nullopt: NULL
    std::string error;             // the message when the value was refused
};

// The literal is pasted into the SQL as it stands, so the caller supplies the quotes for text. It
// always lands in the second row, behind a valid 1, which shows that the message names the failing
// row and not merely the first. The statement must select Amount last.
LoadedMoney loadMoney(const std::string& literal, const char* select = "SELECT rowid, Amount FROM Ledger") {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    const std::string sql = "CREATE TABLE Ledger (Note, Amount); INSERT INTO Ledger VALUES ('first', 1);"
                            "INSERT INTO Ledger VALUES ('second', " + literal + ");";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << literal;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, select, -1, &st, nullptr), SQLITE_OK);
    const int amount = sqlite3_column_count(st) - 1;
    ColumnStore column(FieldKind::Money);
    LoadedMoney out;
    try {
        while (sqlite3_step(st) == SQLITE_ROW) appendCell(column, st, amount);
        // NULL leaves units empty with no error, while a refusal leaves units empty with an error,
        // so the two outcomes stay distinguishable.
        if (column.size() == 2 && !column.isNull(1)) out.units = column.i64(1);
    } catch (const StoredValueError& e) {
        out.error = e.what();
    }
    // The statement has to be finalized first, because sqlite3_close refuses to close a connection
    // that still has one. A refused value is caught above, so it reaches this cleanup too.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Amounts are held as int64 ten-thousandths, so the limit is 9223372036854775807 / 10000.
const char* const kBeyond = " is beyond the range of an amount (at most 922,337,203,685,477.5807)";

}  // namespace

TEST(CellLoader, MoneyIsReadExactlyOrRefusedNamingTheTableTheRowAndTheColumn) {
    struct Case {
        const char* stored;
        std::optional<int64_t> units;
        std::string error;
    };
    const std::string place = "Table Ledger, row 2, column Amount: ";
    // The whole-number limit falls between two cases: 922337203685477 * 10000 =
    // 9223372036854770000 still fits in int64, whereas 922337203685478 * 10000 =
    // 9223372036854780000 does not. Text that is a number but too large is reported without
    // quotes, and text that is no number is reported with them.
    const Case cases[] = {
        {"300", 3000000, ""},
        {"12.5", 125000, ""},
        {"-0.0001", -1, ""},
        {"922337203685477", 9223372036854770000, ""},
        {"-922337203685477", -9223372036854770000, ""},
        {"'12.50'", 125000, ""},
        {"' 7 '", 70000, ""},
        {"NULL", std::nullopt, ""},
        {"''", std::nullopt, ""},
        {"'   '", std::nullopt, ""},
        {"922337203685478", std::nullopt, place + "922337203685478" + kBeyond},
        {"930000000000000", std::nullopt, place + "930000000000000" + kBeyond},
        {"-930000000000000", std::nullopt, place + "-930000000000000" + kBeyond},
        {"9223372036854775807", std::nullopt, place + "9223372036854775807" + kBeyond},
        {"1e300", std::nullopt, place + "1e+300" + kBeyond},
        {"-1e300", std::nullopt, place + "-1e+300" + kBeyond},
        {"1e15", std::nullopt, place + "1e+15" + kBeyond},
        {"'99999999999999999999'", std::nullopt, place + "99999999999999999999" + kBeyond},
        {"'abc'", std::nullopt, place + "'abc' is not an amount"},
        {"'12,50'", std::nullopt, place + "'12,50' is not an amount"},
        {"'1,000.00'", std::nullopt, place + "'1,000.00' is not an amount"},
    };
    for (const Case& c : cases) {
        const LoadedMoney got = loadMoney(c.stored);
        EXPECT_EQ(got.error, c.error) << c.stored;
        EXPECT_EQ(got.units, c.units) << c.stored;
    }
}

TEST(CellLoader, WithoutTheRowidFirstTheMessageNamesTheTableAndTheColumn) {
    // Note takes the place of the rowid here, so the loader has no row number to report.
    EXPECT_EQ(loadMoney("'abc'", "SELECT Note, Amount FROM Ledger").error,
              "Table Ledger, column Amount: 'abc' is not an amount");
}

// The windows' datasets read through the same loader: a table with such a value does not open.
TEST(CellLoader, ADatasetOverAStoredValueMoneyCanNotHoldDoesNotOpen) {
    test::TempDir tmp;
    const auto folder = test::makeYearFolder(tmp.path(), "Test 2024");
    Connection conn{"ConnectionYear"};
    conn.open((folder / "VelkorTellixDataFile.db").string());
    conn.execute("INSERT INTO Transaksies (GBRek, Debiet) VALUES ('100/001', 5)");
    conn.execute("INSERT INTO Transaksies (GBRek, Krediet) VALUES ('100/002', 930000000000000)");
    // Taken straight after the second insert, so it is the rowid of the row that must be refused.
    const std::string nr = std::to_string(conn.lastInsertRowid());
    Dataset legs("Table2", "Transaksies");
    legs.setConnection(&conn);
    try {
        legs.open();
        FAIL() << "opened";
    } catch (const StoredValueError& e) {
        EXPECT_EQ(std::string(e.what()), "Table Transaksies, row " + nr + ", column Krediet: 930000000000000" + kBeyond);
    }
    EXPECT_FALSE(legs.active());
}
