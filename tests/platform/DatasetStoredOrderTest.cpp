// A dataset ordered on a text takes the rows as the file holds them when they are in that order already,
// and orders them itself when they are not: the view is the same either way, NULLs first, ties on the
// fields after the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <string>
#include <vector>

#include "Connection.h"
#include "Dataset.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::string>;

struct Case {
    const char* name;
    const char* rows;  // (FaktuurNo, Beskrywing, Hoev) in the order they are written
    const char* ordering;
    Texts shown;  // Beskrywing, in the view's order
};

class StoredOrder : public ::testing::TestWithParam<Case> {};

TEST_P(StoredOrder, TheViewIsInTheOrderAskedWhateverTheStoredOrder) {
    const Case& c = GetParam();
    test::TempDir tmp;
    const fs::path folder = test::makeYearFolder(tmp.path(), "Order 2024");
    Connection conn("ConnectionYear");
    conn.open((folder / "VelkorTellixDataFile.db").string());
    conn.execute(std::string("INSERT INTO FakDet2018 (FaktuurNo, Beskrywing, Hoev) VALUES ") + c.rows);
    Dataset d("Lines", "FakDet2018");
    d.setConnection(&conn);
    d.setIndexFieldNames(c.ordering);
    d.open();
    Texts shown;
    const int f = d.fieldIndex("Beskrywing");
    for (int r = 0; r < d.recordCount(); ++r) shown.push_back(d.valueAt(r, f).toString());
    EXPECT_EQ(shown, c.shown);
    // A look-up by the ordering finds its row in such a view too.
    ASSERT_FALSE(c.shown.empty());
    EXPECT_TRUE(d.locate("Beskrywing", {Value(c.shown.back())}));
    EXPECT_EQ(d.recNo(), static_cast<int>(c.shown.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StoredOrder,
    ::testing::Values(
        Case{"InOrder", "('A1', 'a', 1), ('A2', 'b', 1), ('B1', 'c', 1)", "FaktuurNo", {"a", "b", "c"}},
        Case{"InOrderWithTies", "('A1', 'a', 1), ('A1', 'b', 1), ('B1', 'c', 1)", "FaktuurNo", {"a", "b", "c"}},
        Case{"NullFirstInOrder", "(NULL, 'a', 1), ('A1', 'b', 1), ('B1', 'c', 1)", "FaktuurNo", {"a", "b", "c"}},
        Case{"NullLast", "('A1', 'a', 1), ('B1', 'b', 1), (NULL, 'c', 1)", "FaktuurNo", {"c", "a", "b"}},
        Case{"OutOfOrder", "('IN2', 'a', 1), ('CN1', 'b', 1), ('IN1', 'c', 1)", "FaktuurNo", {"b", "c", "a"}},
        Case{"ByteOrderNotCase", "('a1', 'a', 1), ('B1', 'b', 1)", "FaktuurNo", {"b", "a"}},
        Case{"FirstFieldInOrderSecondNot", "('A1', 'a', 3), ('A1', 'b', 1), ('B1', 'c', 2), ('B1', 'd', 1)",
             "FaktuurNo;Hoev", {"b", "a", "d", "c"}},
        Case{"BothFieldsInOrder", "('A1', 'a', 1), ('A1', 'b', 3), ('B1', 'c', 1), ('B1', 'd', 2)", "FaktuurNo;Hoev",
             {"a", "b", "c", "d"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Thousands of numbers written out of their order, a few of them twice and some without one: the view
// is ordered on the number, NULLs first, and rows with the same number on their quantity.
TEST(StoredOrderMany, ManyDistinctTextsOutOfOrderAreOrderedWithTheirTiesAndNulls) {
    test::TempDir tmp;
    const fs::path folder = test::makeYearFolder(tmp.path(), "Order 2024");
    Connection conn("ConnectionYear");
    conn.open((folder / "VelkorTellixDataFile.db").string());
    using Row = std::tuple<bool, std::string, double, std::string>;  // has a number, number, quantity, text
    std::vector<Row> rows;
    conn.startTransaction();
    for (int i = 0; i < 5000; ++i) {
        const int k = (i * 7919) % 5000;  // every number once, out of order
        const bool null = k % 997 == 0;
        const std::string number = (k % 2 ? "IN" : "CN") + std::to_string(100000 + k / 2);
        const double hoev = (i * 31) % 17;
        const std::string text = "r" + std::to_string(i);
        rows.emplace_back(!null, null ? std::string() : number, hoev, text);
        conn.execute("INSERT INTO FakDet2018 (FaktuurNo, Beskrywing, Hoev) VALUES (" +
                     (null ? std::string("NULL") : "'" + number + "'") + ", '" + text + "', " + std::to_string(hoev) + ")");
        if (k % 10 == 3) {  // the same number once more, with another quantity
            const std::string again = text + "b";
            rows.emplace_back(true, number, 16 - hoev, again);
            conn.execute("INSERT INTO FakDet2018 (FaktuurNo, Beskrywing, Hoev) VALUES ('" + number + "', '" + again +
                         "', " + std::to_string(16 - hoev) + ")");
        }
    }
    conn.commit();
    // Ties on both fields keep the order they were written in, as the dataset's order does.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (std::get<0>(a) != std::get<0>(b)) return !std::get<0>(a);
        if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
        return std::get<2>(a) < std::get<2>(b);
    });
    Dataset d("Lines", "FakDet2018");
    d.setConnection(&conn);
    d.setIndexFieldNames("FaktuurNo;Hoev");
    d.open();
    ASSERT_EQ(d.recordCount(), static_cast<int>(rows.size()));
    const int f = d.fieldIndex("Beskrywing");
    Texts shown, expected;
    for (int r = 0; r < d.recordCount(); ++r) shown.push_back(d.valueAt(r, f).toString());
    for (const Row& r : rows) expected.push_back(std::get<3>(r));
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(d.locate("Beskrywing", {Value(expected[2500])}));
    EXPECT_EQ(d.recNo(), 2501);
}

}  // namespace
