#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Connection.h"
#include "Dataset.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

class RemoveWhere : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::makeYearFolder(tmp.path(), "Test 2024");
        conn.open((folder / "VelkorTellixDataFile.db").string());
    }

    // One column of every row in the file, in rowid order, read past our own layer.
    std::vector<std::string> inFile(const std::string& table, const std::string& column) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        const std::string q = "SELECT " + column + " FROM " + table + " ORDER BY rowid";
        EXPECT_EQ(sqlite3_prepare_v2(conn.handle(), q.c_str(), -1, &st, nullptr), SQLITE_OK) << q;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out.emplace_back(t ? reinterpret_cast<const char*>(t) : "<null>");
        }
        sqlite3_finalize(st);
        return out;
    }

    static std::vector<std::string> shown(Dataset& d, const char* column) {
        std::vector<std::string> out;
        const int f = d.fieldIndex(column);
        for (int r = 0; r < d.recordCount(); ++r) out.push_back(d.valueAt(r, f).toString());
        return out;
    }

    void addLeg(Dataset& t, const char* account, int period, const char* text) {
        ASSERT_TRUE(t.append());
        t["GBRek"].setString(account);
        t["Periode"].setInteger(period);
        t["Besonderhede"].setString(text);
        ASSERT_TRUE(t.post());
    }

    void addCost(Dataset& t, const char* ref) {
        ASSERT_TRUE(t.append());
        t["KosteKode"].setString("C1");
        t["Verw"].setString(ref);
        ASSERT_TRUE(t.post());
    }

    test::TempDir tmp;
    fs::path folder;
    Connection conn{"ConnectionYear"};
};

}  // namespace

// The rows go from the file, from this view and from every view sharing them (each in its own order,
// filter and master link) in one call; nothing is left for a refresh to read back.
TEST_F(RemoveWhere, ThePickedRowsLeaveTheFileAndEveryViewAtOnce) {
    Dataset legs("T", "Transaksies"), byText("B", "Transaksies");
    Dataset accounts("HTable", "Kodelys"), detail("STable", "Transaksies");
    for (Dataset* d : {&legs, &byText, &accounts, &detail}) d->setConnection(&conn);
    legs.open();
    addLeg(legs, "900/001", 1, "a1");
    addLeg(legs, "900/001", 2, "a2");
    addLeg(legs, "900/001", 3, "a3");
    addLeg(legs, "900/002", 1, "b1");
    addLeg(legs, "900/002", 2, "b2");
    addLeg(legs, "900/002", 3, "b3");
    byText.setIndexFieldNames("Besonderhede");
    byText.setFilter("Periode >= 2");
    byText.setFiltered(true);
    accounts.setIndexFieldNames("GBRek");
    detail.setIndexFieldNames("GBRek;Periode");
    detail.setMaster(&accounts, "GBRek", "GBRek");
    for (Dataset* d : {&byText, &accounts, &detail}) d->open();
    ASSERT_TRUE(accounts.findKey({Value("900/002")}));
    ASSERT_EQ(shown(detail, "Besonderhede"), (std::vector<std::string>{"b1", "b2", "b3"}));
    ASSERT_TRUE(byText.locate("Besonderhede", {Value("b3")}));
    ASSERT_TRUE(legs.locate("Besonderhede", {Value("a2")}));

    std::vector<std::string> looked, asked;
    int afterwards = 0;
    legs.beforeDelete = [&](Dataset& ds) { asked.push_back(ds["Besonderhede"].asString()); };
    legs.afterDelete = [&](Dataset&) { ++afterwards; };
    int removed = -1;
    const bool all = legs.removeWhere(
        [&](Dataset& ds) {
            looked.push_back(ds["Besonderhede"].asString());
            return ds["Periode"].asInteger() == 2 || ds["Besonderhede"].asString() == "a1";
        },
        &removed);

    EXPECT_TRUE(all);
    EXPECT_EQ(removed, 3);
    EXPECT_EQ(looked, (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2", "b3"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"a1", "a2", "b2"}));
    EXPECT_EQ(afterwards, 1);
    EXPECT_EQ(inFile("Transaksies", "Besonderhede"), (std::vector<std::string>{"a3", "b1", "b3"}));
    EXPECT_EQ(shown(legs, "Besonderhede"), (std::vector<std::string>{"a3", "b1", "b3"}));
    EXPECT_EQ(shown(byText, "Besonderhede"), (std::vector<std::string>{"a3", "b3"}));
    EXPECT_EQ(shown(detail, "Besonderhede"), (std::vector<std::string>{"b1", "b3"}));
    // The current row was removed: the next row that stayed is current; the others keep theirs.
    EXPECT_EQ(legs["Besonderhede"].asString(), "a3");
    EXPECT_EQ(byText["Besonderhede"].asString(), "b3");

    const std::shared_ptr<SharedTable> shared = conn.sharedTable("Transaksies");
    ASSERT_TRUE(shared);
    std::vector<int64_t> readBack;
    EXPECT_TRUE(conn.takeWrittenRows(*shared, readBack));
    EXPECT_TRUE(readBack.empty()) << readBack.size() << " rows left to read back";

    // Nothing picked: nothing goes, no hook runs and the cursor stays.
    afterwards = 0;
    ASSERT_TRUE(legs.locate("Besonderhede", {Value("b1")}));
    EXPECT_TRUE(legs.removeWhere([](Dataset&) { return false; }, &removed));
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(afterwards, 0);
    EXPECT_EQ(legs["Besonderhede"].asString(), "b1");
    legs.refresh();
    EXPECT_EQ(shown(legs, "Besonderhede"), (std::vector<std::string>{"a3", "b1", "b3"}));
}

// All the chosen rows go, or none: a refusal by the delete hook or a failure of the file part-way leaves
// every row in the file and in the view, alone or inside a command's own transaction, and the next removal
// finds them all.
TEST_F(RemoveWhere, ARefusedOrFailedRowLeavesEveryRow) {
    struct Case {
        const char* what;
        bool refuse;       // beforeDelete refuses R3; otherwise a trigger makes its delete fail
        bool transaction;  // inside a transaction of the caller, committed when the removal returns
    };
    const std::vector<std::string> every{"R1", "R2", "R3", "R4", "S1"};
    const Case cases[] = {
        {"refused", true, false},
        {"failed", false, false},
        {"refused, in the caller's transaction", true, true},
        {"failed, in the caller's transaction", false, true},
    };
    for (const Case& c : cases) {
        conn.execute("DELETE FROM CostDetail");
        Dataset details("KosteTable", "CostDetail");
        details.setIndexFieldNames("KosteKode");
        details.setConnection(&conn);
        details.open();
        for (const std::string& r : every) addCost(details, r.c_str());
        std::vector<std::string> asked;
        details.beforeDelete = [&](Dataset& ds) {
            asked.push_back(ds["Verw"].asString());
            if (c.refuse && ds["Verw"].asString() == "R3") throw Abort();
        };
        if (!c.refuse)
            conn.execute("CREATE TRIGGER refuse BEFORE DELETE ON CostDetail WHEN OLD.Verw = 'R3' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        auto picks = [](Dataset& ds) { return ds["Verw"].asString().substr(0, 1) == "R"; };
        int removed = -1;
        auto run = [&] {
            if (c.refuse)
                EXPECT_FALSE(details.removeWhere(picks, &removed)) << c.what;
            else
                EXPECT_THROW(details.removeWhere(picks, &removed), DatabaseError) << c.what;
        };
        if (c.transaction) {
            try {
                Transaction tx(conn);
                run();
                tx.commit();
            } catch (const DatabaseError&) {
                ADD_FAILURE() << c.what << ": the removal's failure reached the caller's commit";
            }
        } else {
            run();
        }
        const std::vector<std::string> seen = c.refuse ? std::vector<std::string>{"R1", "R2", "R3"}
                                                       : std::vector<std::string>{"R1", "R2", "R3", "R4"};
        EXPECT_EQ(asked, seen) << c.what;
        EXPECT_EQ(removed, 0) << c.what;
        EXPECT_FALSE(conn.inTransaction()) << c.what;
        EXPECT_EQ(inFile("CostDetail", "Verw"), every) << c.what;
        EXPECT_EQ(shown(details, "Verw"), every) << c.what;

        details.beforeDelete = nullptr;
        conn.execute("DROP TRIGGER IF EXISTS refuse");
        EXPECT_TRUE(details.removeWhere(picks, &removed)) << c.what;
        EXPECT_EQ(removed, 4) << c.what;
        EXPECT_EQ(inFile("CostDetail", "Verw"), std::vector<std::string>{"S1"}) << c.what;
        EXPECT_EQ(shown(details, "Verw"), std::vector<std::string>{"S1"}) << c.what;
    }
}

// Long runs of rows written one after the other and rows scattered between them: exactly the chosen rows
// go, a row left out of a run stays, and a failure inside a run still leaves every row.
TEST_F(RemoveWhere, RunsOfRowsAndScatteredRowsGoExactlyAsChosen) {
    Dataset details("KosteTable", "CostDetail");
    details.setConnection(&conn);
    details.open();
    auto ref = [](int i) {
        std::string s = std::to_string(i);
        return "R" + std::string(3 - s.size(), '0') + s;
    };
    for (int i = 0; i < 100; ++i) addCost(details, ref(i).c_str());
    // 10 to 59 but 30 (two runs), and every seventh row of the rest.
    auto chosen = [](int i) { return (i >= 10 && i < 60 && i != 30) || ((i < 10 || i >= 60) && i % 7 == 0); };
    auto number = [](Dataset& ds) { return std::stoi(ds["Verw"].asString().substr(1)); };
    std::vector<std::string> left;
    for (int i = 0; i < 100; ++i)
        if (!chosen(i)) left.push_back(ref(i));

    conn.execute("CREATE TRIGGER refuse BEFORE DELETE ON CostDetail WHEN OLD.Verw = 'R045' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    int removed = -1;
    EXPECT_THROW(details.removeWhere([&](Dataset& ds) { return chosen(number(ds)); }, &removed), DatabaseError);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(inFile("CostDetail", "Verw").size(), 100u);
    EXPECT_EQ(details.recordCount(), 100);

    conn.execute("DROP TRIGGER refuse");
    EXPECT_TRUE(details.removeWhere([&](Dataset& ds) { return chosen(number(ds)); }, &removed));
    EXPECT_EQ(removed, 100 - static_cast<int>(left.size()));
    EXPECT_EQ(inFile("CostDetail", "Verw"), left);
    EXPECT_EQ(shown(details, "Verw"), left);
}
