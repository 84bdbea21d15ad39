// The year's indexes for the look-ups by document number: a file made without them gains them when it is
// opened, keeps every row, and its look-ups then search the index instead of reading the whole table.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Connection.h"
#include "Schema.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// Returns the query's plan, one line per step, taken from column 3, which holds SQLite's
// description of the step. The ?1 parameters can stay unbound because the query itself is not run.
// If preparing fails, st stays null, stepping yields no row and the result is empty.
std::string plan(sqlite3* db, const std::string& query) {
    std::string out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + query).c_str(), -1, &st, nullptr), SQLITE_OK) << query;
    while (sqlite3_step(st) == SQLITE_ROW) out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
    sqlite3_finalize(st);
    return out;
}

// Gives each test its own year file with rows but without the indexes, so those a test finds were
// added by the opening it performs.
class YearIndexes : public ::testing::Test {
protected:
    void SetUp() override {
        file = test::makeYearFolder(tmp.path(), "Old 2024") / "VelkorTellixDataFile.db";
        // A file as an earlier version left it: the history and its lines, no index on their numbers.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        for (const IndexDef& i : yearIndexes())
            sqlite3_exec(db, ("DROP INDEX IF EXISTS " + quoteIdent(i.name)).c_str(), nullptr, nullptr, nullptr);
        // INV1 gets two lines, and 'O''Brien' is stored as O'Brien. The results are not checked
        // here; a failed insert shows up where the first test compares the rows.
        sqlite3_exec(db,
                     "INSERT INTO Gfaktuur2018 (FaktuurNo, Tipe, Totaal) VALUES ('INV1', 0, 115), ('crn1', 1, 23), "
                     "('O''Brien', 2, 7.5); "
                     "INSERT INTO GFakDet2018 (FaktuurNo, Beskrywing, EPrys) VALUES ('INV1', 'a', 100), ('crn1', 'b', 20), "
                     "('INV1', 'c', 15)",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // SQLite's own sqlite_autoindex entries are left out. The inner ORDER BY settles the order of
    // the names, and coalesce turns the NULL that group_concat gives for no rows into an empty
    // string.
    std::string indexNames() {
        return test::sqlValue(file, "SELECT coalesce(group_concat(name, ','), '') FROM (SELECT name FROM sqlite_master WHERE type = 'index' "
                                    "AND name NOT LIKE 'sqlite_autoindex%' ORDER BY name)");
    }
    test::TempDir tmp;
    fs::path file;
};

}  // namespace

TEST_F(YearIndexes, AnOldYearFileGainsTheIndexesWhenOpenedAndKeepsItsRows) {
    // Without this check, indexes left over from making the file could satisfy the ones below.
    ASSERT_EQ(indexNames(), "");
    {
        Connection c("ConnectionYear");
        c.open(file.string());
        c.close();
    }
    // Names sort by byte value, capitals first, so GFakDet comes before Gfaktuur.
    EXPECT_EQ(indexNames(), "FakDet2018_FaktuurNo,GFakDet2018_FaktuurNo,Gfaktuur2018_FaktuurNo_NoCase");
    EXPECT_EQ(test::sqlValue(file, "SELECT group_concat(FaktuurNo || ':' || Tipe || ':' || Totaal, ',') FROM Gfaktuur2018"),
              "INV1:0:115,crn1:1:23,O'Brien:2:7.5");
    EXPECT_EQ(test::sqlValue(file, "SELECT group_concat(FaktuurNo || ':' || Beskrywing, ',') FROM GFakDet2018"),
              "INV1:a,crn1:b,INV1:c");
    EXPECT_EQ(test::sqlValue(file, "PRAGMA integrity_check"), "ok");

    // Opened again, nothing is added twice.
    Connection again("ConnectionYear");
    again.open(file.string());
    EXPECT_EQ(indexNames(), "FakDet2018_FaktuurNo,GFakDet2018_FaktuurNo,Gfaktuur2018_FaktuurNo_NoCase");

    // The look-ups by number search the indexes; none reads the whole history.
    struct Case {
        const char* query;
        const char* index;
    };
    // The last query needs the NOCASE index: SQLite searches an index for an equality only when
    // both use the same collation.
    const Case cases[] = {
        {"SELECT Beskrywing FROM GFakDet2018 WHERE FaktuurNo = ?1 ORDER BY Nr", "GFakDet2018_FaktuurNo"},
        {"SELECT Beskrywing FROM FakDet2018 WHERE FaktuurNo = ?1 ORDER BY Nr", "FakDet2018_FaktuurNo"},
        {"SELECT SUM(Hoev * EPrys) FROM FakDet2018 WHERE FaktuurNo = ?1", "FakDet2018_FaktuurNo"},
        {"SELECT Tipe FROM Gfaktuur2018 WHERE FaktuurNo = ?1 COLLATE NOCASE ORDER BY FaktuurNo LIMIT 1",
         "Gfaktuur2018_FaktuurNo_NoCase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::string p = plan(again.handle(), c.query);
        // SQLite words an index look-up as SEARCH and a full pass as SCAN. The index name is
        // checked too, since a SEARCH could go through another index.
        EXPECT_NE(p.find(std::string("SEARCH")), std::string::npos) << p;
        EXPECT_NE(p.find(c.index), std::string::npos) << p;
        EXPECT_EQ(p.find("SCAN"), std::string::npos) << p;
    }
}

TEST_F(YearIndexes, AFileWithoutTheHistoryIsLeftWithoutThem) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "DROP TABLE GFakDet2018; DROP TABLE Gfaktuur2018", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Connection c("ConnectionYear");
    c.open(file.string());
    c.close();
    EXPECT_EQ(indexNames(), "FakDet2018_FaktuurNo");  // the open documents' lines are still there
    // tbl_name covers tables and their indexes alike, so 0 also shows that opening did not create
    // the dropped tables again.
    EXPECT_EQ(test::sqlValue(file, "SELECT count(*) FROM sqlite_master WHERE tbl_name IN ('Gfaktuur2018', 'GFakDet2018')"), "0");
}

TEST(YearIndexSql, NamesEveryPartQuotedAndTheCollationWhereAsked) {
    // A quote inside a name is doubled: T"x becomes "T""x".
    EXPECT_EQ(createIndexSql({"A b", "T\"x", "Faktuur No", true}),
              "CREATE INDEX IF NOT EXISTS \"A b\" ON \"T\"\"x\" (\"Faktuur No\" COLLATE NOCASE)");
    EXPECT_EQ(createIndexSql({"i", "t", "c", false}), "CREATE INDEX IF NOT EXISTS \"i\" ON \"t\" (\"c\")");
    for (const IndexDef& i : yearIndexes()) {
        SCOPED_TRACE(i.name);
        const TableDef* t = findYearTable(i.table);
        // Stops here when the table is unknown, because the next line dereferences t.
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->column(i.column), nullptr);
    }
}
