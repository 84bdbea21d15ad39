/*
 * Checks datasets limited to the rows of one table in which a single field equals a given value. A
 * test starts from a temporary year folder with six rows in FakDet2018, opens datasets over one
 * connection and compares the Beskrywing texts they show with a list. A scope is set before open,
 * and a refresh or a new open is what brings in later changes to the file. The last test adds a
 * raw SQLite handle of its own, to write from outside and to notice a lock left behind.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Connection.h"
#include "Dataset.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// Document lines of a year, some of them read through datasets that hold one document's rows alone.
class RowScope : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::makeYearFolder(tmp.path(), "Test 2024");
        conn.open((folder / "VelkorTellixDataFile.db").string());
        // The texts a to f name the rows in the order they are written, so a test can tell which
        // rows came back. The numbers cover a repeat (INV1), the same letters in lower case
        // (inv1), a quote, doubled here because this is SQL text, and a NULL.
        conn.execute(
            "INSERT INTO FakDet2018 (FaktuurNo, Beskrywing, Hoev) VALUES ('INV1', 'a', 1), ('INV2', 'b', 2), "
            "('INV1', 'c', 3), ('O''Brien', 'd', 4), (NULL, 'e', 5), ('inv1', 'f', 6)");
    }

    static std::vector<std::string> shown(Dataset& d) {
        std::vector<std::string> out;
        const int f = d.fieldIndex("Beskrywing");
        for (int r = 0; r < d.recordCount(); ++r) out.push_back(d.valueAt(r, f).toString());
        return out;
    }

    // Members are destroyed in reverse order, so conn goes before tmp, under which its database
    // file lies.
    test::TempDir tmp;
    fs::path folder;
    Connection conn{"ConnectionYear"};
};

using Texts = std::vector<std::string>;

}  // namespace

TEST_F(RowScope, HoldsOnlyTheRowsWhoseFieldIsTheValue) {
    struct Case {
        Value value;
        Texts rows;
    };
    const Case cases[] = {
        {Value("INV1"), {"a", "c"}},       // exactly, not without regard to case
        {Value("INV2"), {"b"}},
        {Value("O'Brien"), {"d"}},         // the value is bound, quotes and all
        {Value(), {"e"}},                  // no value: the rows without one
        {Value("INV9"), {}},
    };
    for (const Case& c : cases) {
        // Names the scope value in a failure message, as the cases share the same lines.
        SCOPED_TRACE(c.value.toString());
        Dataset d("Lines", "FakDet2018");
        d.setConnection(&conn);
        d.setRowScope("FaktuurNo", c.value);
        d.open();
        EXPECT_EQ(shown(d), c.rows);
        d.close();
    }
}

TEST_F(RowScope, ARefreshReadsTheScopeAgainAndNoOtherDatasetTakesItsCopy) {
    Dataset one("One", "FakDet2018"), two("Two", "FakDet2018"), all("All", "FakDet2018");
    for (Dataset* d : {&one, &two, &all}) d->setConnection(&conn);
    one.setRowScope("FaktuurNo", Value("INV1"));
    two.setRowScope("FaktuurNo", Value("INV2"));
    one.open();
    two.open();
    // Opened last, when two scoped copies of the same table exist already: had it taken one of
    // them, it would show fewer than six rows.
    all.open();
    EXPECT_EQ(shown(one), Texts({"a", "c"}));
    EXPECT_EQ(shown(two), Texts({"b"}));
    EXPECT_EQ(all.recordCount(), 6) << "a whole table is never taken from a scoped copy";
    EXPECT_FALSE(one.sharesRowsWith(two));
    EXPECT_FALSE(one.sharesRowsWith(all));

    // These statements go past the datasets. They give both scopes something to pick up: INV1
    // loses a and gains g, INV2 gains h.
    conn.execute("INSERT INTO FakDet2018 (FaktuurNo, Beskrywing) VALUES ('INV1', 'g'), ('INV2', 'h')");
    conn.execute("DELETE FROM FakDet2018 WHERE Beskrywing = 'a'");
    one.refresh();
    EXPECT_EQ(shown(one), Texts({"c", "g"}));
    EXPECT_EQ(shown(two), Texts({"b"})) << "only a refresh reads the file again";
    two.refresh();
    EXPECT_EQ(shown(two), Texts({"b", "h"}));
}

// The rows a scoped dataset writes reach the copy of the whole table that other datasets share, and theirs
// reach the scoped one when it is read again.
TEST_F(RowScope, WritesGoBothWaysBetweenAScopeAndTheWholeTable) {
    Dataset all("All", "FakDet2018"), one("One", "FakDet2018");
    all.setConnection(&conn);
    one.setConnection(&conn);
    all.setIndexFieldNames("Beskrywing");
    all.open();
    one.setRowScope("FaktuurNo", Value("INV1"));
    one.open();

    // Append, edit and delete through the scope in turn: a, c becomes a, c, new; then c gets
    // quantity 30 in place of 3; then a goes, leaving c, new.
    ASSERT_TRUE(one.append());
    one.field("FaktuurNo").setString("INV1");
    one.field("Beskrywing").setString("new");
    ASSERT_TRUE(one.post());
    ASSERT_TRUE(one.locate("Beskrywing", {Value("c")}));
    ASSERT_TRUE(one.edit());
    one.field("Hoev").setDouble(30);
    ASSERT_TRUE(one.post());
    ASSERT_TRUE(one.locate("Beskrywing", {Value("a")}));
    ASSERT_TRUE(one.remove());
    EXPECT_EQ(shown(one), Texts({"c", "new"}));

    all.refresh();
    EXPECT_EQ(shown(all), Texts({"b", "c", "d", "e", "f", "new"}));
    ASSERT_TRUE(all.locate("Beskrywing", {Value("c")}));
    EXPECT_EQ(all.field("Hoev").asDouble(), 30);

    // Now the other way: the row is added through the whole table, and the scope shows it after
    // its own refresh.
    ASSERT_TRUE(all.append());
    all.field("FaktuurNo").setString("INV1");
    all.field("Beskrywing").setString("from all");
    ASSERT_TRUE(all.post());
    one.refresh();
    EXPECT_EQ(shown(one), Texts({"c", "new", "from all"}));
}

TEST_F(RowScope, ChangingTheScopeClosesTheDatasetAndAnEmptyFieldHoldsTheWholeTable) {
    Dataset d("Lines", "FakDet2018");
    d.setConnection(&conn);
    d.setRowScope("FaktuurNo", Value("INV2"));
    d.open();
    d.setRowScope("FaktuurNo", Value("INV2"));
    EXPECT_TRUE(d.active()) << "the same scope again changes nothing";
    d.setRowScope("FaktuurNo", Value("INV1"));
    EXPECT_FALSE(d.active());
    d.open();
    EXPECT_EQ(shown(d), Texts({"a", "c"}));
    // Without a field there is nothing to compare with, so the value is dropped too and reads back
    // as an empty Value.
    d.setRowScope({}, Value("ignored"));
    EXPECT_FALSE(d.active());
    EXPECT_EQ(d.rowScopeValue(), Value());
    d.open();
    EXPECT_EQ(d.recordCount(), 6);
}

// A scoped dataset reads one document after another through the same prepared read: each open sees the
// file as it is then (rows another connection wrote, a column added since, another field or table), and
// no open leaves the file locked against a writer.
TEST_F(RowScope, EachOpenReadsTheFileAsItIsThenAndLeavesItUnlocked) {
    const std::string file = (folder / "VelkorTellixDataFile.db").string();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // A failed ASSERT returns from the test body at once; the destructor closes the raw handle on
    // that path as well.
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close(db); }
    } closer{other};
    // Without a busy time-out: a lock left behind makes the write fail at once instead of waiting.
    const auto write = [&](const char* sql) {
        char* err = nullptr;
        const int rc = sqlite3_exec(other, sql, nullptr, nullptr, &err);
        // Copied before the message is freed, and handed back so that a failed comparison with
        // "ok" prints SQLite's reason.
        const std::string why = err ? err : "";
        sqlite3_free(err);
        return rc == SQLITE_OK ? std::string("ok") : why;
    };

    Dataset d("Lines", "FakDet2018");
    d.setConnection(&conn);
    const auto read = [&](const char* field, Value value) {
        d.setRowScope(field, std::move(value));
        d.open();
        Texts rows = shown(d);
        d.close();
        return rows;
    };
    EXPECT_EQ(read("FaktuurNo", Value("INV1")), Texts({"a", "c"}));
    EXPECT_EQ(write("INSERT INTO FakDet2018 (FaktuurNo, Beskrywing) VALUES ('INV1', 'g')"), "ok");
    EXPECT_EQ(read("FaktuurNo", Value("INV2")), Texts({"b"}));
    EXPECT_EQ(read("FaktuurNo", Value("INV1")), Texts({"a", "c", "g"}));

    d.setRowScope("FaktuurNo", Value("INV1"));
    d.open();
    // Outside WAL mode, BEGIN EXCLUSIVE is refused while another connection still reads, so an
    // unfinished read of d would show here.
    EXPECT_EQ(write("BEGIN EXCLUSIVE; UPDATE FakDet2018 SET Hoev = 9 WHERE Beskrywing = 'g'; COMMIT"), "ok")
        << "an open scoped dataset holds no read lock on the file";
    EXPECT_EQ(write("ALTER TABLE FakDet2018 ADD COLUMN Nota VARCHAR(10)"), "ok");
    EXPECT_EQ(write("UPDATE FakDet2018 SET Nota = 'noted' WHERE Beskrywing = 'c'"), "ok");
    d.refresh();
    ASSERT_GE(d.fieldIndex("Nota"), 0) << "the column added since is read";
    ASSERT_TRUE(d.locate("Beskrywing", {Value("c")}));
    EXPECT_EQ(d.field("Nota").asString(), "noted");
    ASSERT_TRUE(d.locate("Beskrywing", {Value("g")}));
    EXPECT_EQ(d.field("Hoev").asDouble(), 9);
    d.close();

    EXPECT_EQ(read("Beskrywing", Value("b")), Texts({"b"})) << "another field is read by its own condition";
    d.setTableName("faktuur2018");
    // The field and value are ones d has read before; what differs now is the table, so a read
    // kept from FakDet2018 would give the wrong rows.
    conn.execute("INSERT INTO faktuur2018 (FaktuurNo, Tipe) VALUES ('INV1', 0)");
    d.setRowScope("FaktuurNo", Value("INV1"));
    d.open();
    EXPECT_EQ(d.recordCount(), 1) << "another table is read from that table";
    EXPECT_GE(d.fieldIndex("Tipe"), 0);
    d.close();
    EXPECT_EQ(write("BEGIN EXCLUSIVE; DELETE FROM faktuur2018; COMMIT"), "ok");
}
