// The contra legs of a bank batch: one for each group of lines that share a reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PostingFixture.h"

using namespace vt;
using namespace vt::capture;
using namespace vt::test;

namespace {

BatchLine groupLine(int64_t nr, std::optional<std::string> ref, const char* amount, int day, int64_t period,
                    const std::string& account, const char* invoice, const char* text, bool recon = false) {
    BatchLine l = batchLine(account, amount);
    l.nr = nr;
    l.reference = std::move(ref);
    l.date = Date::fromYmd(2024, 3, day);
    l.period = period;
    l.invoice = invoice;
    l.description = text;
    l.recon = recon;
    return l;
}

}  // namespace

TEST(ReferenceGroups, LinesShareAGroupByTheirReferenceWithoutRegardToCase) {
    const std::vector<BatchLine> stored = {
        groupLine(1, "inv7", "115", 5, 1, "400/003", "F1", "first"),
        groupLine(2, "X", "10", 1, 1, "400/003", "F2", "other"),
        groupLine(3, "INV7", "23", 3, 2, "650/001", "F3", "third", true),
        groupLine(4, std::nullopt, "1", 9, 3, "400/003", "F4", "no reference"),
        groupLine(5, "", "2", 8, 4, "601/001", "F5", "empty reference", true),
        groupLine(6, "Inv7", "-3.5", 4, 1, "700/015", "F6", "last of inv7"),
    };
    const std::vector<ReferenceGroup> groups = referenceGroups(stored);
    ASSERT_EQ(groups.size(), 3u);

    // The group of inv7, INV7 and Inv7 keeps the reference as the opening line typed it; its date is the
    // latest (of the first line), its period the highest (of the third), its other values the last line's.
    EXPECT_EQ(groups[0].reference, "inv7");
    EXPECT_EQ(groups[0].lines, (std::vector<size_t>{0, 2, 5}));
    EXPECT_EQ(groups[0].total, Amt("134.5"));
    EXPECT_EQ(groups[0].latest, *Date::fromYmd(2024, 3, 5));
    EXPECT_EQ(groups[0].highestPeriod, 2);
    EXPECT_EQ(groups[1].reference, "X");
    EXPECT_EQ(groups[1].lines, std::vector<size_t>{1});
    // Lines without a reference make one group, whether the reference is NULL or empty.
    EXPECT_EQ(groups[2].reference, std::nullopt);
    EXPECT_EQ(groups[2].lines, (std::vector<size_t>{3, 4}));

    const Leg inv7 = contraLeg(groups[0], stored, "900/001", BatchPage::Payments);
    Leg expected;
    expected.account = "900/001";
    expected.period = 2;
    expected.date = Date::fromYmd(2024, 3, 5);
    expected.reference = "inv7";
    expected.invoice = "F6";
    expected.description = "700/015 - last of inv7";
    expected.hoev = 1.0;
    expected.credit = Amt("134.5");
    EXPECT_EQ(inv7, expected) << "the third line's mark is not the last line's";

    const Leg none = contraLeg(groups[2], stored, "900/002", BatchPage::Deposits);
    EXPECT_EQ(none.account, "900/002");
    EXPECT_EQ(none.reference, std::nullopt);
    EXPECT_EQ(none.debit, Amt("3"));
    EXPECT_EQ(none.credit, std::nullopt);
    EXPECT_EQ(none.recon, "1");
    EXPECT_EQ(none.description, "601/001 - empty reference");
    EXPECT_EQ(none.period, 4);
    EXPECT_EQ(none.date, *Date::fromYmd(2024, 3, 9));
}

TEST(ReferenceGroups, AGroupOfUndatedLinesWithoutPeriodsTakesTheZeroDateAndPeriodZero) {
    BatchLine l = batchLine("400/003", "5");
    l.date.reset();
    l.period.reset();
    const auto groups = referenceGroups({l, l});
    ASSERT_EQ(groups.size(), 1u);
    const Leg leg = contraLeg(groups[0], {l, l}, "900/001", BatchPage::Payments);
    EXPECT_EQ(leg.date, Date::fromSerial(0));
    EXPECT_EQ(leg.period, 0);
    EXPECT_EQ(leg.credit, Amt("10"));
}

// Legs of the lines in the grid's order; contra legs group by group in stored order; the lines of other
// cash books and of the other page stay.
TEST(ReferenceGroups, ThePostingWritesLinesInTheGridsOrderAndGroupsInStoredOrder) {
    PostingYear y;
    auto add = [&](const char* ref, const std::string& account, const char* amount, bool recon = false) {
        BatchLine l = batchLine(account, amount);
        l.reference = ref;
        l.recon = recon;
        l.description = std::string("line ") + amount;
        return y.line(l);
    };
    add("B", "400/003", "11.5", true);
    add("a", "650/001", "23", true);
    add("b", "601/001", "34.5", true);
    y.line(batchLine("400/003", "46", 1, BatchPage::Deposits));
    y.line(batchLine("400/003", "57.5", 1, BatchPage::Payments, "900/002"));
    const std::vector<std::string> untouched = y.rows("SELECT * FROM Bondel WHERE Tipe = 1 OR GBRek = '900/002'");

    // The grid shows the lines sorted by account.
    std::vector<BatchLine> grid = readBatchLines(y.db, "900/001", BatchPage::Payments);
    ASSERT_EQ(grid.size(), 3u);
    std::sort(grid.begin(), grid.end(), [](const BatchLine& a, const BatchLine& b) { return *a.account < *b.account; });
    ASSERT_EQ(y.post("900/001", BatchPage::Payments, VatBasis::Invoice, grid).outcome, PostingOutcome::Posted);

    EXPECT_EQ(y.rows("SELECT GBRek, BetaalVerw, Besonderhede, Debiet, Krediet, ReconBTW FROM Transaksies ORDER BY Nr"),
              (std::vector<std::string>{
                  "400/003|B|900/001 - line 11.5|10|~|~",
                  "800/000|B|line 11.5|1.5|~|1",
                  "601/001|b|900/001 - line 34.5|30|~|~",
                  "800/000|b|line 34.5|4.5|~|1",
                  "650/001|a|900/001 - line 23|20|~|~",
                  "800/000|a|line 23|3|~|1",
                  "900/001|B|601/001 - line 34.5|~|46|1",  // "B" opened the group; "b" was stored last
                  "900/001|a|650/001 - line 23|~|23|1",
              }));
    EXPECT_EQ(y.rows("SELECT * FROM Bondel"), untouched);
}

TEST(ReferenceGroups, TheCashBookIsTheFirstSevenCharactersOfItsListEntry) {
    struct Case { const char* entry; const char* cashBook; };
    const Case cases[] = {{"900/001 - Bank", "900/001"}, {"900/002 - Petty cash", "900/002"}, {"900/1", "900/1"}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(cashBookOf(c.entry), c.cashBook) << c.entry;
}
