#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Connection.h"
#include "Dataset.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

constexpr int kRows = 1200;

std::string ref(int i) {
    std::string s = std::to_string(i);
    return "R" + std::string(5 - s.size(), '0') + s;
}

class BulkReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::makeYearFolder(tmp.path(), "Test 2024");
        conn.open((folder / "VelkorTellixDataFile.db").string());
        Transaction tx(conn);
        for (int i = 1; i <= kRows; ++i)
            conn.execute("INSERT INTO CostDetail (KosteKode, Verw, Periode) VALUES ('C" + std::to_string(i % 7) + "', '" +
                         ref(i) + "', " + std::to_string(i % 12 + 1) + ")");
        tx.commit();
    }

    // "Verw/Periode" of the rows the statement picks, in its order.
    std::vector<std::string> inFile(const std::string& where, const std::string& order) {
        std::vector<std::string> out;
        const std::string sql = "SELECT Verw || '/' || ifnull(Periode, '-') FROM CostDetail " + where + " ORDER BY " + order;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(conn.handle(), sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }

    static std::vector<std::string> shown(Dataset& d) {
        std::vector<std::string> out;
        const int verw = d.fieldIndex("Verw"), period = d.fieldIndex("Periode");
        for (int r = 0; r < d.recordCount(); ++r) {
            const Value p = d.valueAt(r, period);
            out.push_back(d.valueAt(r, verw).toString() + "/" + (p.isNull() ? "-" : p.toString()));
        }
        return out;
    }

    static bool moveTo(Dataset& d, int i) { return d.locate("Verw", {Value(ref(i))}); }
    static std::string current(Dataset& d) { return d.recNo() == 0 ? "<none>" : d["Verw"].asString(); }

    test::TempDir tmp;
    fs::path folder;
    Connection conn{"ConnectionYear"};
};

}  // namespace

// Nearly every row rewritten in one transaction outside the datasets, some deleted and some added: after
// one refresh, each view over the table - in file order, ordered, filtered - shows the rows as the file
// holds them, each keeps its current row where it still exists, and a view whose current row was deleted
// still has a current row.
TEST_F(BulkReadBack, RowsRewrittenInBulkShowInEveryViewWithTheirCurrentRows) {
    Dataset plain("Plain", "CostDetail"), ordered("Ordered", "CostDetail"), filtered("Filtered", "CostDetail"),
        gone("Gone", "CostDetail");
    for (Dataset* d : {&plain, &ordered, &filtered, &gone}) d->setConnection(&conn);
    ordered.setIndexFieldNames("Periode;Verw");
    filtered.setFilter("Periode = 3");
    filtered.setFiltered(true);
    for (Dataset* d : {&plain, &ordered, &filtered, &gone}) d->open();
    ASSERT_TRUE(moveTo(plain, 10));
    ASSERT_TRUE(moveTo(ordered, 500));
    ASSERT_TRUE(moveTo(filtered, 14));  // 14 % 12 + 1 == 3
    ASSERT_TRUE(moveTo(gone, 40));
    {
        Transaction tx(conn);
        conn.execute("UPDATE CostDetail SET Periode = 13 - Periode WHERE rowid > 5");
        conn.execute("DELETE FROM CostDetail WHERE rowid BETWEEN 30 AND 60");
        for (int i = kRows + 1; i <= kRows + 20; ++i)
            conn.execute("INSERT INTO CostDetail (KosteKode, Verw, Periode) VALUES ('C1', '" + ref(i) + "', 3)");
        tx.commit();
    }
    plain.refresh();

    EXPECT_EQ(shown(plain), inFile("", "rowid"));
    EXPECT_EQ(shown(ordered), inFile("", "Periode, Verw"));
    const std::vector<std::string> threes = inFile("WHERE Periode = 3", "rowid");
    EXPECT_EQ(shown(filtered), threes);
    EXPECT_EQ(shown(gone), inFile("", "rowid"));

    EXPECT_EQ(current(plain), ref(10));
    EXPECT_EQ(current(ordered), ref(500));
    EXPECT_EQ(ordered["Periode"].asInteger(), 13 - (500 % 12 + 1));
    // Its row now holds 10: it left the filtered view, which still has a row current.
    EXPECT_NE(current(filtered), ref(14));
    EXPECT_NE(current(filtered), "<none>");
    EXPECT_EQ(filtered["Periode"].asInteger(), 3);
    EXPECT_NE(current(gone), ref(40));
    EXPECT_NE(current(gone), "<none>");

    // The rows read back are the ones later refreshes and moves work on.
    for (Dataset* d : {&plain, &ordered, &filtered, &gone}) d->refresh();
    EXPECT_EQ(shown(ordered), inFile("", "Periode, Verw"));
    EXPECT_EQ(current(plain), ref(10));
    ordered.first();
    EXPECT_EQ(current(ordered), inFile("", "Periode, Verw").front().substr(0, 6));
}

// A view in the middle of an edit while most rows are rewritten outside it keeps its edit, and the views
// refreshed beside it still show the file's rows; posting the edit then writes only its own field.
TEST_F(BulkReadBack, AViewEditingMeanwhileKeepsItsEdit) {
    Dataset editing("Editing", "CostDetail"), other("Other", "CostDetail");
    for (Dataset* d : {&editing, &other}) d->setConnection(&conn);
    other.setIndexFieldNames("Periode;Verw");
    for (Dataset* d : {&editing, &other}) d->open();
    ASSERT_TRUE(moveTo(editing, 7));
    ASSERT_TRUE(editing.edit());
    editing["Besonderhede"].setString("kept");
    {
        Transaction tx(conn);
        conn.execute("UPDATE CostDetail SET Periode = NULL");
        tx.commit();
    }
    other.refresh();
    EXPECT_EQ(shown(other), inFile("", "Periode, Verw"));
    ASSERT_EQ(editing.state(), DatasetState::Edit);
    EXPECT_EQ(editing["Besonderhede"].asString(), "kept");
    ASSERT_TRUE(editing.post());
    EXPECT_EQ(test::sqlValue(conn.handle(),
                             "SELECT Besonderhede || '/' || ifnull(Periode, '-') FROM CostDetail WHERE Verw = '" + ref(7) + "'"),
              "kept/-");
    editing.refresh();
    EXPECT_EQ(shown(editing), inFile("", "rowid"));
    EXPECT_EQ(current(editing), ref(7));
}

// A master-detail view over a table most of whose rows moved to another master value shows each master's
// rows as the file holds them after the refresh.
TEST_F(BulkReadBack, DetailsOfAMasterFollowRowsMovedInBulk) {
    Dataset master("Master", "CostDetail"), detail("Detail", "CostDetail");
    for (Dataset* d : {&master, &detail}) d->setConnection(&conn);
    master.setIndexFieldNames("Verw");
    detail.setIndexFieldNames("Verw");
    detail.setMaster(&master, "KosteKode", "KosteKode");
    for (Dataset* d : {&master, &detail}) d->open();
    ASSERT_TRUE(moveTo(master, 3));  // cost code C3
    ASSERT_EQ(detail.recordCount(), static_cast<int>(inFile("WHERE KosteKode = 'C3'", "Verw").size()));
    {
        Transaction tx(conn);
        conn.execute("UPDATE CostDetail SET KosteKode = 'C3' WHERE rowid % 2 = 1");
        tx.commit();
    }
    detail.refresh();
    EXPECT_EQ(current(master), ref(3));
    EXPECT_EQ(shown(detail), inFile("WHERE KosteKode = 'C3'", "Verw"));
}
