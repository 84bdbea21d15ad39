/*
 * Checks that a refresh brings a dense mix of updates, deletes and inserts made by SQL into the
 * open views. The test fills the table through one dataset, opens a second one ordered by
 * reference, changes the file in a transaction and refreshes only the first. Both views are then
 * compared with what a plain SQLite query returns.
 */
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

class ReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::makeYearFolder(tmp.path(), "Test 2024");
        conn.open((folder / "VelkorTellixDataFile.db").string());
    }

    // Reads with SQLite directly, so the expected rows don't depend on the dataset code under
    // test. Both columns must be filled, since || gives NULL when either side is NULL.
    std::vector<std::string> inFile() {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(conn.handle(), "SELECT Verw || '/' || Periode FROM CostDetail ORDER BY rowid", -1,
                                     &st, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }

    static std::vector<std::string> shown(Dataset& d) {
        std::vector<std::string> out;
        const int verw = d.fieldIndex("Verw"), period = d.fieldIndex("Periode");
        for (int r = 0; r < d.recordCount(); ++r)
            out.push_back(d.valueAt(r, verw).toString() + "/" + d.valueAt(r, period).toString());
        return out;
    }

    test::TempDir tmp;
    fs::path folder;
    Connection conn{"ConnectionYear"};
};

}  // namespace

// Rows that a command's statements changed, deleted and added close together, many of them, are read back
// by a refresh exactly as the file holds them, in every view over them; rows between them that were not
// written keep their values.
TEST_F(ReadBack, ManyRowsWrittenCloseTogetherComeBackAsTheFileHoldsThem) {
    Dataset inOrder("A", "CostDetail"), byRef("B", "CostDetail");
    for (Dataset* d : {&inOrder, &byRef}) d->setConnection(&conn);
    byRef.setIndexFieldNames("Verw");
    inOrder.open();
    for (int i = 1; i <= 200; ++i) {
        ASSERT_TRUE(inOrder.append());
        inOrder["KosteKode"].setString("C1");
        // Padded to three digits, so 7 becomes R007 and 42 becomes R042, and text order matches
        // number order.
        inOrder["Verw"].setString("R" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i));
        inOrder["Periode"].setInteger(1);
        ASSERT_TRUE(inOrder.post());
    }
    byRef.open();
    {
        Transaction tx(conn);
        // Skipping each fifth row leaves unwritten rows among the written ones: 80 of the 101 rows
        // in the range change, and the delete below then removes 8 of those along with rows 50 and
        // 55.
        conn.execute("UPDATE CostDetail SET Periode = 2 WHERE rowid BETWEEN 20 AND 120 AND rowid % 5 <> 0");
        conn.execute("DELETE FROM CostDetail WHERE rowid BETWEEN 50 AND 59");
        for (int i = 0; i < 30; ++i)
            conn.execute("INSERT INTO CostDetail (KosteKode, Verw, Periode) VALUES ('C1', 'N" + std::to_string(10 + i) +
                         "', 3)");
        tx.commit();
    }
    inOrder.refresh();
    const std::vector<std::string> file = inFile();
    // 200 appended - 10 deleted + 30 inserted. This also confirms that the table started out
    // empty.
    ASSERT_EQ(file.size(), 220u);
    EXPECT_EQ(shown(inOrder), file);
    std::vector<std::string> sorted = file;
    // References are unique and equally long, so sorting the joined text gives the order by Verw;
    // the period never decides. The N rows come before the R rows.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shown(byRef), sorted);
    // byRef was already right after the other view's refresh; its own must change nothing.
    byRef.refresh();
    EXPECT_EQ(shown(byRef), sorted);
}
