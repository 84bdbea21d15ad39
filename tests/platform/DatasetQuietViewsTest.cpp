/*
 * Checks that a write to a shared table is announced only to the views it concerns. One dataset
 * does the writing, two others are filtered on cost codes A and B, and a fourth shows all rows.
 * Listeners and scroll hooks count per dataset name what each of those three hears. The test runs
 * a series of writes, some posted through the editor and some made by SQL and picked up by its
 * refresh, and after each one compares the counts and the rows shown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Connection.h"
#include "Dataset.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// Views of one table, each over the rows of one cost code, and how often each was told its rows changed.
class QuietViews : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::makeYearFolder(tmp.path(), "Test 2024");
        conn.open((folder / "VelkorTellixDataFile.db").string());
        for (const char* row : {"('A', 'a1')", "('A', 'a2')", "('B', 'b1')"})
            conn.execute(std::string("INSERT INTO CostDetail (KosteKode, Verw) VALUES ") + row);
        for (Dataset* d : {&editor, &onA, &onB, &every}) d->setConnection(&conn);
        onA.setFilter("KosteKode = 'A'");
        onB.setFilter("KosteKode = 'B'");
        for (Dataset* d : {&onA, &onB}) d->setFiltered(true);
        for (Dataset* d : {&editor, &onA, &onB, &every}) d->open();
        // Attached after the opens, so that opening is not counted. The editor is left out because
        // it makes the writes itself.
        for (Dataset* d : {&onA, &onB, &every}) {
            d->addListener([this](Dataset& ds, DatasetEvent e) {
                if (e == DatasetEvent::DataChanged) ++told[ds.name()];
            });
            d->afterScroll = [this](Dataset& ds) { ++scrolled[ds.name()]; };
        }
    }

    std::vector<std::string> refs(Dataset& d) {
        std::vector<std::string> out;
        const int f = d.fieldIndex("Verw");
        for (int r = 0; r < d.recordCount(); ++r) out.push_back(d.valueAt(r, f).toString());
        return out;
    }

    test::TempDir tmp;
    fs::path folder;
    Connection conn{"ConnectionYear"};
    // Declared after conn and tmp, so the datasets are destroyed before the connection they use,
    // and the connection before its folder is removed.
    Dataset editor{"Editor", "CostDetail"}, onA{"OnA", "CostDetail"}, onB{"OnB", "CostDetail"},
        every{"Every", "CostDetail"};
    std::map<std::string, int> told, scrolled;
};

}  // namespace

// A view that neither showed a written row nor shows it afterwards is not told of the write, nor are its
// hooks run; the views that did or do are, and show it.
TEST_F(QuietViews, OnlyTheViewsThatShowAWrittenRowHearOfIt) {
    struct Case {
        const char* what;
        std::function<void()> write;
        bool a, b;  // whether the view of code A, of code B is told
        std::vector<std::string> showsA, showsB;
    };
    // The cases build on one another: each starts from the rows the previous one left, so they
    // can't be reordered or run alone. For example, the row moved to B in the fourth case is the
    // a3 appended in the second.
    const Case cases[] = {
        {"a post of a row of A",
         [&] {
             ASSERT_TRUE(editor.locate("Verw", {Value("a1")}));
             ASSERT_TRUE(editor.edit());
             editor["Verw"].setString("a1'");
             ASSERT_TRUE(editor.post());
         },
         true, false, {"a1'", "a2"}, {"b1"}},
        {"a new row of A",
         [&] {
             ASSERT_TRUE(editor.append());
             editor["KosteKode"].setString("A");
             editor["Verw"].setString("a3");
             ASSERT_TRUE(editor.post());
         },
         true, false, {"a1'", "a2", "a3"}, {"b1"}},
        {"a row of A read back after a statement",
         [&] {
             // The doubled quote is SQL escaping, so the stored text is a2'. The statement
             // bypasses the datasets, and it is the editor's refresh that brings the change to the
             // other views.
             conn.execute("UPDATE CostDetail SET Verw = 'a2''' WHERE Verw = 'a2'");
             editor.refresh();
         },
         true, false, {"a1'", "a2'", "a3"}, {"b1"}},
        {"a row moved from A to B",
         [&] {
             // Both views must hear of this one: A loses the row and B gains it. It comes after b1
             // because it was inserted later.
             ASSERT_TRUE(editor.locate("Verw", {Value("a3")}));
             ASSERT_TRUE(editor.edit());
             editor["KosteKode"].setString("B");
             ASSERT_TRUE(editor.post());
         },
         true, true, {"a1'", "a2'"}, {"b1", "a3"}},
        {"a row of B read back after a statement",
         [&] {
             conn.execute("UPDATE CostDetail SET Verw = 'b1''' WHERE Verw = 'b1'");
             editor.refresh();
         },
         false, true, {"a1'", "a2'"}, {"b1'", "a3"}},
    };
    for (const Case& c : cases) {
        // Counts from the previous case would otherwise make a quiet view look as if it had been
        // told.
        told.clear();
        scrolled.clear();
        c.write();
        // Indexing the map gives 0 for a view that was never told. Only whether it was told is
        // checked, not how many times.
        EXPECT_EQ(told["OnA"] > 0, c.a) << c.what;
        EXPECT_EQ(told["OnB"] > 0, c.b) << c.what;
        EXPECT_EQ(scrolled["OnA"] > 0, c.a) << c.what;
        EXPECT_EQ(scrolled["OnB"] > 0, c.b) << c.what;
        EXPECT_GT(told["Every"], 0) << c.what;
        EXPECT_EQ(refs(onA), c.showsA) << c.what;
        EXPECT_EQ(refs(onB), c.showsB) << c.what;
        // The rows all carry code A or B, so the unfiltered view must hold as many as the two
        // filtered ones together.
        EXPECT_EQ(refs(every).size(), c.showsA.size() + c.showsB.size()) << c.what;
    }
}
