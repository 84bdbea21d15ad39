#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "Connection.h"
#include "Dataset.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

class PostTogether : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::makeYearFolder(tmp.path(), "Test 2024");
        file = (folder / "VelkorTellixDataFile.db").string();
        conn.open(file);
        conn.execute("INSERT INTO CostDetail (KosteKode, Verw) VALUES ('C1', 'line')");
        conn.execute("INSERT INTO CostDetail (KosteKode, Verw) VALUES ('C1', 'other')");
        lines.setConnection(&conn);
        lines.open();
        ASSERT_TRUE(lines.locate("Verw", {Value("line")}));
    }

    // A column of one row as a second connection sees it: only what was committed.
    std::string committed(const std::string& column, const std::string& ref) {
        Connection reader("reader");
        reader.open(file);
        sqlite3_stmt* st = reader.prepare("SELECT " + column + " FROM CostDetail WHERE Verw = ?");
        sqlite3_bind_text(st, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
        std::string out = "<none>";
        if (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "<null>";
        }
        sqlite3_reset(st);
        return out;
    }

    test::TempDir tmp;
    fs::path folder;
    std::string file;
    Connection conn{"ConnectionYear"};
    Dataset lines{"KosteTable", "CostDetail"};
};

}  // namespace

// The row and what afterPost writes are committed together: while the hook runs nothing of the post is
// seen from outside, and afterwards both are.
TEST_F(PostTogether, TheRowAndWhatItsHookWritesAreCommittedOnce) {
    lines.setAfterPostInTransaction(true);
    std::string seenDuring;
    bool inTransaction = false;
    lines.afterPost = [&](Dataset&) {
        inTransaction = conn.inTransaction();
        conn.execute("UPDATE CostDetail SET Faktuur = 'F2' WHERE Verw = 'other'");
        seenDuring = committed("Faktuur", "line") + "/" + committed("Faktuur", "other");
    };
    ASSERT_TRUE(lines.edit());
    lines["Faktuur"].setString("F1");
    ASSERT_TRUE(lines.post());
    EXPECT_TRUE(inTransaction);
    EXPECT_EQ(seenDuring, "<null>/<null>");
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(committed("Faktuur", "line"), "F1");
    EXPECT_EQ(committed("Faktuur", "other"), "F2");
    EXPECT_EQ(lines.state(), DatasetState::Browse);
    EXPECT_EQ(lines["Faktuur"].asString(), "F1");
}

// An error the hook lets through undoes the row with the hook's own writes; the view shows the file.
TEST_F(PostTogether, AnErrorOfTheHookUndoesTheRowToo) {
    lines.setAfterPostInTransaction(true);
    lines.afterPost = [&](Dataset&) {
        conn.execute("UPDATE CostDetail SET Faktuur = 'F2' WHERE Verw = 'other'");
        throw DatabaseError("the hook failed");
    };
    ASSERT_TRUE(lines.edit());
    lines["Faktuur"].setString("F1");
    EXPECT_THROW(lines.post(), DatabaseError);
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(committed("Faktuur", "line"), "<null>");
    EXPECT_EQ(committed("Faktuur", "other"), "<null>");
    ASSERT_TRUE(lines.locate("Verw", {Value("line")}));
    EXPECT_TRUE(lines["Faktuur"].isNull());
}

// A write the file refuses leaves the edit open with what was typed, as a post on its own does, and the
// hook does not run; once the cause is gone the same edit is saved.
TEST_F(PostTogether, ARefusedWriteKeepsTheEditOpen) {
    for (const bool together : {false, true}) {
        SCOPED_TRACE(together ? "in one transaction" : "on its own");
        lines.setAfterPostInTransaction(together);
        int hooked = 0;
        lines.afterPost = [&](Dataset&) { ++hooked; };
        conn.execute("CREATE TRIGGER refuse BEFORE UPDATE ON CostDetail WHEN NEW.Faktuur = 'F1' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        ASSERT_TRUE(lines.edit());
        lines["Faktuur"].setString("F1");
        EXPECT_THROW(lines.post(), DatabaseError);
        EXPECT_EQ(hooked, 0);
        EXPECT_FALSE(conn.inTransaction());
        EXPECT_EQ(lines.state(), DatasetState::Edit);
        EXPECT_EQ(lines["Faktuur"].asString(), "F1");
        EXPECT_EQ(committed("Faktuur", "line"), "<null>");
        conn.execute("DROP TRIGGER refuse");
        ASSERT_TRUE(lines.post());
        EXPECT_EQ(hooked, 1);
        EXPECT_EQ(committed("Faktuur", "line"), "F1");
        // Back as it was for the next round.
        ASSERT_TRUE(lines.edit());
        lines["Faktuur"].clear();
        ASSERT_TRUE(lines.post());
    }
}
