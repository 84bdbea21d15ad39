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
    all.open();
    EXPECT_EQ(shown(one), Texts({"a", "c"}));
    EXPECT_EQ(shown(two), Texts({"b"}));
    EXPECT_EQ(all.recordCount(), 6) << "a whole table is never taken from a scoped copy";
    EXPECT_FALSE(one.sharesRowsWith(two));
    EXPECT_FALSE(one.sharesRowsWith(all));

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
    d.setRowScope({}, Value("ignored"));
    EXPECT_FALSE(d.active());
    EXPECT_EQ(d.rowScopeValue(), Value());
    d.open();
    EXPECT_EQ(d.recordCount(), 6);
}
