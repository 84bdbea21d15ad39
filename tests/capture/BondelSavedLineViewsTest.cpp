// What the bank batch window's views show after one line is saved: the line itself and the reconciled mark
// it spread over its reference group, on every view of the batch lines at once.
#include <gtest/gtest.h>

#include <QLabel>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "BondelWindowFixture.h"

using namespace vt;
using namespace vt::test;

namespace {

// "Verw:Recon" of every row a view shows, top to bottom.
std::vector<std::string> marks(Dataset& d) {
    std::vector<std::string> out;
    const int verw = d.fieldIndex("Verw"), recon = d.fieldIndex("Recon");
    for (int r = 0; r < d.recordCount(); ++r)
        out.push_back(d.valueAt(r, verw).toString() + ":" + (d.valueAt(r, recon).toBool() ? "1" : "0"));
    return out;
}

}  // namespace

TEST_F(BondelWindowTest, EveryViewShowsTheSavedLineAndTheMarkItSpread) {
    storeLine("900/001", 0, "400/003", "inv7", "10");
    storeLine("900/001", 0, "400/003", "INV7", "20");
    storeLine("900/001", 0, "400/003", "inv8", "30");
    openWindow();
    Dataset& t = w->BetTable;
    struct Case {
        const char* what;
        const char* ref;  // the line saved
        bool mark;
        const char* amount;
        std::vector<std::string> stored;  // BBTable, in the order the lines were typed
    };
    const Case cases[] = {
        {"a new mark spreads", "INV7", true, "25", {"inv7:1", "INV7:1", "inv8:0"}},
        {"the amount alone", "inv8", false, "35", {"inv7:1", "INV7:1", "inv8:0"}},
        {"the mark taken back", "inv7", false, "15", {"inv7:0", "INV7:0", "inv8:0"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(t.locate("Verw", {Value(c.ref)})) << c.what;
        ASSERT_TRUE(t.edit()) << c.what;
        t.field("Recon").setBoolean(c.mark);
        t.field("Inklusief").setString(c.amount);
        ASSERT_TRUE(t.post()) << c.what;
        EXPECT_EQ(marks(w->BBTable), c.stored) << c.what;
        std::vector<std::string> inFile;
        for (const std::string& line : storedLines()) {
            std::vector<std::string> f;
            std::stringstream in(line);
            for (std::string part; std::getline(in, part, '|');) f.push_back(part);
            ASSERT_EQ(f.size(), 6u) << line;
            inFile.push_back(f[3] + ":" + f[5]);
        }
        EXPECT_EQ(inFile, c.stored) << c.what;
        std::vector<std::string> page = marks(t), all = marks(w->Table1);
        std::sort(page.begin(), page.end());
        std::sort(all.begin(), all.end());
        std::vector<std::string> expected = c.stored;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(page, expected) << c.what << ": the payments page";
        EXPECT_EQ(all, expected) << c.what << ": every batch line";
        EXPECT_EQ(t.field("Verw").asString(), c.ref) << c.what << ": the saved line stays current";
        EXPECT_EQ(t.field("Inklusief").asMoney().toString(2), std::string(c.amount) + ".00") << c.what;
    }
    EXPECT_EQ(w->BetTotaalLabel->text(), "inv7 = R 40.00");
}
