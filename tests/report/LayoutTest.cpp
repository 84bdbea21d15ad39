// Laying reports out: placeholders and formats, groups and sums, page breaks, hooks, wrapping.
#include <gtest/gtest.h>

#include <QDateTime>
#include <map>

#include "PreparedReport.h"
#include "ReportFixture.h"

using namespace vt;
using namespace vt::report;

namespace {

using Row = std::map<QString, Value>;

// Feeds `rows` to the report's data band; a field a row lacks reads as NULL.
void setRows(Report& r, std::shared_ptr<std::vector<Row>> rows) {
    // The lambda holds its own copy of the shared pointer, so the rows live as long as the report
    // keeps the callback, even when the caller passed a temporary from rowsOf(). Lookup goes
    // through find(), which matches field names exactly, case included, and turns a missing key
    // into an empty Value; at() throws on a row index out of range.
    r.setRows(static_cast<int>(rows->size()), [rows](int i, const QString& field) {
        const Row& row = rows->at(i);
        auto it = row.find(field);
        return it == row.end() ? Value() : it->second;
    });
}

// Takes the vector by value and moves it into shared storage, so a braced list at the call site
// ends up owned by the pointer that setRows() captures.
std::shared_ptr<std::vector<Row>> rowsOf(std::vector<Row> rows) {
    return std::make_shared<std::vector<Row>>(std::move(rows));
}

// The texts of one object name, in print order over all pages.
QStringList textsNamed(const PreparedReport& r, const QString& name) {
    // A text in a repeated band contributes one entry per printing, so the list length also tells
    // how often the object was printed. Wrapped texts count as one entry, their lines joined by a
    // line feed.
    QStringList out;
    for (const PreparedPage& p : r.pages())
        for (const PreparedText& t : p.texts)
            if (t.objectName == name) out << t.text();
    return out;
}

// The bands in print order as "kind:field", e.g. "GH:Grp", "D", "GF:Grp".
QStringList bandTrail(const PreparedReport& r) {
    // Page breaks leave no mark in the trail; a band printed again on the next page simply shows
    // up again. Data bands carry their zero-based row index, so a skipped or repeated row is
    // visible in the comparison.
    QStringList out;
    for (const PreparedPage& p : r.pages())
        for (const PreparedBand& b : p.bands) {
            switch (b.kind) {
                case BandKind::ReportTitle: out << "T"; break;
                case BandKind::PageHeader: out << "PH"; break;
                case BandKind::GroupHeader: out << "GH:" + b.groupField; break;
                case BandKind::MasterData: out << "D" + QString::number(b.row); break;
                case BandKind::GroupFooter: out << "GF:" + b.groupField; break;
                case BandKind::Summary: out << "S"; break;
                case BandKind::PageFooter: out << "PF"; break;
            }
        }
    return out;
}

// --- Texts: placeholders and the money format ------------------------------------------------------

struct FormatCase {
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // letters, digits or underscores.
    const char* label;
    Value value;
    // No format at all differs from a default one: a NULL value prints as an empty text without a
    // format, but as "0.00" with the grouped one.
    std::optional<MoneyFormat> format;
    const char* expected;
};

class MoneyFormatting : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MoneyFormatting, ShowsTheValueAsAsked) {
    const FormatCase& c = GetParam();
    Report r;
    // One row with one field gives exactly one printed text. Comparing against a whole list
    // therefore checks the count too: a blank result must still be there as an empty text, not be
    // missing.
    setRows(r, rowsOf({{{"V", c.value}}}));
    TextObject& t = r.addBand(BandKind::MasterData, 5).addText({0, 0, 60, 5}).name("V").field("V");
    // Set directly on the object rather than through money(), because the case may ask for no
    // format.
    t.moneyFormat = c.format;
    EXPECT_EQ(textsNamed(r.prepare(), "V"), QStringList{QString::fromUtf8(c.expected)});
}

// Relies on the defaults of MoneyFormat: two decimals and no thousands separator, as the
// MoneyPlain case expects.
const MoneyFormat kPlain{};
const MoneyFormat kGrouped{.decimals = 2, .grouped = true};
const MoneyFormat kBlankZero{.decimals = 2, .grouped = true, .blankWhenZero = true};

// Money counts in ten-thousandths: 12345000 units are 1234.50. Rounding to two decimals takes
// 12345 units (1.2345) down to 1.23 and 12350 units (1.2350), exactly half, up to 1.24. Numbers
// and texts that read as amounts get the format as well; other texts and dates pass through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Values, MoneyFormatting,
    ::testing::Values(
        FormatCase{"MoneyUnformatted", Value(Money::fromUnits(12345000)), std::nullopt, "1234.50"},
        FormatCase{"MoneyPlain", Value(Money::fromUnits(12345000)), kPlain, "1234.50"},
        FormatCase{"MoneyGrouped", Value(Money::fromUnits(12345000)), kGrouped, "1,234.50"},
        FormatCase{"NegativeMillions", Value(-Money::fromUnits(12345678900)), kGrouped, "-1,234,567.89"},
        FormatCase{"RoundsHalfAway", Value(Money::fromUnits(12345)), kPlain, "1.23"},
        FormatCase{"RoundsHalfAwayUp", Value(Money::fromUnits(12350)), kPlain, "1.24"},
        FormatCase{"ZeroShown", Value(Money()), kGrouped, "0.00"},
        FormatCase{"ZeroBlank", Value(Money()), kBlankZero, ""},
        FormatCase{"NullAsZero", Value(), kGrouped, "0.00"},
        FormatCase{"NullBlank", Value(), kBlankZero, ""},
        FormatCase{"NullUnformatted", Value(), std::nullopt, ""},
        FormatCase{"Double", Value(0.1), kPlain, "0.10"},
        FormatCase{"Integer", Value(int64_t{1500}), kGrouped, "1,500.00"},
        FormatCase{"AmountInText", Value("12.5"), kPlain, "12.50"},
        FormatCase{"WordsStayWords", Value("n/a"), kPlain, "n/a"},
        FormatCase{"FourDecimals", Value(Money::fromUnits(12345)), MoneyFormat{.decimals = 4}, "1.2345"},
        FormatCase{"DateUnformatted", Value(*Date::fromYmd(2024, 3, 1)), std::nullopt, "2024/03/01"},
        FormatCase{"DateNotAnAmount", Value(*Date::fromYmd(2024, 3, 1)), kPlain, "2024/03/01"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Placeholders, SystemVariablesDatasetsAndVariables) {
    vt::test::CodeListDb db(vt::test::CodeListDb::numberedAccounts(1), "Oak & Ash (Pty) Ltd");
    Report r;
    // A fixed print time makes the [Date] and [Time] texts predictable.
    r.setPrintTime(QDateTime(QDate(2025, 2, 28), QTime(17, 45)));
    r.addDataset("Firma", db.firma);
    int calls = 0;
    r.setVariable("Heading", "for period 1 - 2024/03/01");
    // A variable given as a function is asked anew for each placeholder. "1 2" holds only if the
    // two are filled from left to right and nothing evaluates the text beforehand, for instance to
    // measure it.
    r.setVariable("Counted", [&calls] { return Value(++calls); });
    Band& title = r.addBand(BandKind::ReportTitle, 30);
    // An opening bracket without its closing one is ordinary text and prints as it stands.
    const std::vector<std::pair<QString, QString>> cases = {
        {"[Firma.Naam] - [Heading]", "Oak & Ash (Pty) Ltd - for period 1 - 2024/03/01"},
        {"[firma.naam]", "Oak & Ash (Pty) Ltd"},  // names without regard to case
        {"Printed: [Date], [Time]", "Printed: 2025/02/28, 17:45"},
        {"Page: [Page#] of [TotalPages]", "Page: 1 of 1"},
        {"[Counted] [Counted]", "1 2"},
        {"no placeholder [here", "no placeholder [here"},
    };
    // The six texts sit at 0, 5, up to 25 mm and so fill the 30 mm band exactly. The index doubles
    // as the object name, by which the second loop finds the result again.
    for (size_t i = 0; i < cases.size(); ++i)
        title.addText({0, double(i) * 5, 190, 5}, cases[i].first).name(QString::number(i));
    const PreparedReport p = r.prepare();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(textsNamed(p, QString::number(i)), QStringList{cases[i].second}) << cases[i].first.toStdString();
}

TEST(Placeholders, UnknownNamesAreRefusedWhenPreparing) {
    vt::test::CodeListDb db(vt::test::CodeListDb::numberedAccounts(3));
    // Three ways for a name to fail: a field the main dataset lacks, a field a registered dataset
    // lacks, and a dataset that was not registered.
    const std::vector<QString> bad = {"[Rekeningg]", "[Firma.Nope]", "[Nobody.Naam]"};
    for (const QString& text : bad) {
        Report r;
        r.setDataset(db.accounts);
        r.addDataset("Firma", db.firma);
        // Stands outside the EXPECT_THROW on purpose of the check: adding a text with an unknown
        // name is accepted, and the error has to come from prepare().
        r.addBand(BandKind::MasterData, 5).addText({0, 0, 50, 5}, text);
        EXPECT_THROW(r.prepare(), ReportError) << text.toStdString();
    }
    // The same field name that exists in the accounts is refused here, since this report has no
    // data source to resolve it.
    Report noData;
    noData.addBand(BandKind::ReportTitle, 5).addText({0, 0, 50, 5}, "[GBRek]");
    EXPECT_THROW(noData.prepare(), ReportError);
}

TEST(Bands, OneOfEachKindAndGroupsNeedAField) {
    Report r;
    r.addBand(BandKind::PageHeader, 5);
    // Kinds other than groups may occur once. A group band must name its field, and a band that is
    // not a group must not.
    EXPECT_THROW(r.addBand(BandKind::PageHeader, 5), ReportError);
    EXPECT_THROW(r.addBand(BandKind::GroupHeader, 5), ReportError);
    EXPECT_THROW(r.addBand(BandKind::Summary, 5, "Grp"), ReportError);
    // Several group headers may stand side by side as long as their fields differ. Case does not
    // make a difference, so "a" collides with "A".
    r.addBand(BandKind::GroupHeader, 5, "A");
    r.addBand(BandKind::GroupHeader, 5, "B");
    EXPECT_THROW(r.addBand(BandKind::GroupHeader, 5, "a"), ReportError);
}

// --- Rows: the data source, the hook --------------------------------------------------------------

TEST(DataBand, WalksTheDatasetInItsOrderAndPutsTheCursorBack) {
    // The 25 accounts run from 100/000 in steps of ten, ten to a block. The filter drops the ten
    // of the first block and leaves 15, from 110/000 to 120/040.
    vt::test::CodeListDb db(vt::test::CodeListDb::numberedAccounts(25));
    db.accounts.setFilter("GBRek >= '110/000'");
    db.accounts.setFiltered(true);
    // Parks the cursor on the last filtered record, so prepare() has to go back to the first one
    // by itself to print all 15.
    db.accounts.last();
    Report r;
    r.setDataset(db.accounts);
    r.addBand(BandKind::MasterData, 5).addText({0, 0, 30, 5}).name("N").field("Table1.GBRek");
    const QStringList numbers = textsNamed(r.prepare(), "N");
    ASSERT_EQ(numbers.size(), 15);
    EXPECT_EQ(numbers.front(), "110/000");
    EXPECT_EQ(numbers.back(), "120/040");
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    // Record numbers start at 1, so 15 is the record on which last() had left the cursor before
    // the report ran.
    EXPECT_EQ(db.accounts.recNo(), 15);
}

TEST(DataBand, HookSeesEachRowAndMayChangeItsTexts) {
    Report r;
    setRows(r, rowsOf({{{"Acc", "100/000"}, {"Name", "Sales"}},
                       {{"Acc", "100/010"}, {"Name", "Returns"}},
                       {{"Acc", "100/020"}, {"Name", "Discounts"}}}));
    Band& data = r.addBand(BandKind::MasterData, 5);
    data.addText({0, 0, 30, 5}).name("Acc").field("Acc");
    data.addText({30, 0, 60, 5}).name("Name").field("Name");
    std::vector<int> seen;
    // The hook runs before its row is printed. It reads the text an object is about to show, may
    // replace it for this row, and can make the whole row bold.
    r.onBeforeRow = [&](RowContext& row) {
        seen.push_back(row.index());
        if (row.text("Name") == "Returns") row.setText("Name", "Returns [net]");
        if (row.index() == 2) row.bold = true;
    };
    const PreparedReport p = r.prepare();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    // An override is printed as it stands: its brackets are no placeholder.
    EXPECT_EQ(textsNamed(p, "Name"), (QStringList{"Sales", "Returns [net]", "Discounts"}));
    // Two texts per row in print order give six flags; the last two belong to row 2, the one the
    // hook made bold.
    std::vector<bool> bold;
    for (const PreparedText& t : p.page(0).texts) bold.push_back(t.bold);
    EXPECT_EQ(bold, (std::vector<bool>{false, false, false, false, true, true}));
}

TEST(DataBand, OverridingAnUnknownObjectIsAnError) {
    Report r;
    setRows(r, rowsOf({{{"A", 1}}}));
    r.addBand(BandKind::MasterData, 5).addText({0, 0, 30, 5}).name("A").field("A");
    // setText() addresses text objects by their name. An unknown name raises an error that travels
    // out through prepare() instead of being ignored.
    r.onBeforeRow = [](RowContext& row) { row.setText("Typo", "x"); };
    EXPECT_THROW(r.prepare(), ReportError);
}

TEST(DataBand, WithoutRowsTheFrameStillPrints) {
    Report r;
    setRows(r, rowsOf({}));
    r.addBand(BandKind::ReportTitle, 10).addText({0, 0, 100, 10}, "Title");
    r.addBand(BandKind::PageHeader, 5);
    r.addBand(BandKind::MasterData, 5).addText({0, 0, 30, 5}).field("A");
    r.addBand(BandKind::Summary, 5).addText({0, 0, 30, 5}).name("Sum").sum("A");
    r.addBand(BandKind::PageFooter, 5);
    const PreparedReport p = r.prepare();
    EXPECT_EQ(p.pageCount(), 1);
    // The title comes before the page header on the first page, and the summary before the page
    // footer. Without rows there is no data band in the trail.
    EXPECT_EQ(bandTrail(p), (QStringList{"T", "PH", "S", "PF"}));
    // A sum over no rows is zero, not NULL, which would have printed as an empty text. It also
    // shows two decimals without a money format being set.
    EXPECT_EQ(textsNamed(p, "Sum"), QStringList{"0.00"});
}

// --- Groups and sums -------------------------------------------------------------------------------

class Groups : public ::testing::Test {
protected:
    void SetUp() override {
        // Two levels of grouping: three accounts, with the period changing once inside the first.
        // The amounts come as money, double and text to show that sums accept all three.
        rows = rowsOf({
            {{"Acc", "100/000"}, {"Per", 1}, {"Amt", Money::fromUnits(1000)}},  // 0.10
            {{"Acc", "100/000"}, {"Per", 1}, {"Amt", Money::fromUnits(1000)}},
            {{"Acc", "100/000"}, {"Per", 2}, {"Amt", Money::fromUnits(1000)}},
            {{"Acc", "200/000"}, {"Per", 2}, {"Amt", 0.2}},  // a double: summed as exact money
            {{"Acc", "200/000"}, {"Per", 2}, {"Amt", 0.1}},
            {{"Acc", "300/000"}, {"Per", 2}, {"Amt", "12.3456"}},
        });
        setRows(r, rows);
        // The account header is added before the period header, and the expected trail has the
        // account as the outer group.
        Band& acc = r.addBand(BandKind::GroupHeader, 6, "Acc");
        acc.addText({0, 0, 40, 6}).name("AccHead").field("Acc").bold();
        r.addBand(BandKind::GroupHeader, 5, "Per").addText({0, 0, 40, 5}, "Period [Per]").name("PerHead");
        r.addBand(BandKind::MasterData, 5).addText({0, 0, 40, 5}).name("Amt").field("Amt").money();
        // The same sum("Amt") appears in three bands, and its scope comes from the band: the rows
        // of the period, the rows of the account, or the whole report in the summary.
        r.addBand(BandKind::GroupFooter, 5, "Per").addText({0, 0, 40, 5}).name("PerSum").sum("Amt");
        Band& accFoot = r.addBand(BandKind::GroupFooter, 5, "Acc");
        accFoot.addText({0, 0, 40, 5}, "Total [Acc]").name("AccLabel");
        accFoot.addText({40, 0, 40, 5}).name("AccSum").sum("Amt").money({.decimals = 4});
        r.addBand(BandKind::Summary, 5).addText({0, 0, 40, 5}).name("All").sum("Amt").money({.grouped = true});
    }
    Report r;
    std::shared_ptr<std::vector<Row>> rows;
};

// A change in an outer field also ends the inner group, even when the inner value stays the same.
// Footers close from the inside out, headers open from the outside in, and the summary follows the
// last footers.
TEST_F(Groups, HeadersAndFootersNestAroundTheirRows) {
    const QStringList expected = {
        "GH:Acc", "GH:Per", "D0", "D1", "GF:Per",                //
        "GH:Per", "D2", "GF:Per", "GF:Acc",                      // period changes within 100/000
        "GH:Acc", "GH:Per", "D3", "D4", "GF:Per", "GF:Acc",      // the period stays 2, the account changes
        "GH:Acc", "GH:Per", "D5", "GF:Per", "GF:Acc", "S"};
    EXPECT_EQ(bandTrail(r.prepare()), expected);
}

TEST_F(Groups, FootersShowTheirGroupsValuesAndExactSums) {
    const PreparedReport p = r.prepare();
    // A group's end shows itself through the next row's different value, yet the footer must still
    // print the account of the group being closed, not that of the row which follows.
    EXPECT_EQ(textsNamed(p, "AccLabel"), (QStringList{"Total 100/000", "Total 200/000", "Total 300/000"}));
    // The periods add up to 0.10 + 0.10, then 0.10, then 0.20 + 0.10, then 12.3456 shown as 12.35.
    // The third group starts anew because the account changed.
    EXPECT_EQ(textsNamed(p, "PerSum"), (QStringList{"0.20", "0.10", "0.30", "12.35"}));
    EXPECT_EQ(textsNamed(p, "AccSum"), (QStringList{"0.3000", "0.3000", "12.3456"}));
    // Adds 0.30, 0.30 and 12.3456 to 12.9456, which is rounded to 12.95 for print.
    EXPECT_EQ(textsNamed(p, "All"), QStringList{"12.95"});
}

TEST_F(Groups, HiddenRowsAreNeitherPrintedNorSummedButTheirGroupStays) {
    // Hides rows 3 and 4, the whole of account 200/000. Its header and footer still print, with a
    // sum of zero, and 0.30 + 12.3456 = 12.6456 leaves 12.65 for the report.
    r.onBeforeRow = [](RowContext& row) { row.visible = row.text("Acc") != "200/000"; };
    const PreparedReport p = r.prepare();
    EXPECT_EQ(textsNamed(p, "AccLabel"), (QStringList{"Total 100/000", "Total 200/000", "Total 300/000"}));
    EXPECT_EQ(textsNamed(p, "AccSum"), (QStringList{"0.3000", "0.0000", "12.3456"}));
    EXPECT_EQ(textsNamed(p, "Amt").size(), 4);
    EXPECT_EQ(textsNamed(p, "All"), QStringList{"12.65"});
}

TEST(Sums, PageFooterSumsItsOwnPage) {
    Report r;
    std::vector<Row> rows;
    for (int i = 0; i < 60; ++i) rows.push_back({{"Amt", Money::fromWhole(1)}});
    setRows(r, rowsOf(rows));
    r.addBand(BandKind::MasterData, 10).addText({0, 0, 40, 10}).field("Amt");
    r.addBand(BandKind::PageFooter, 7).addText({0, 0, 40, 7}).name("PageSum").sum("Amt");
    // 297 - 20 - 7 = 270 mm: 27 rows a page.
    const PreparedReport p = r.prepare();
    // The 60 rows of 1.00 fall into 27, 27 and 6. The footer's sum has to start from zero on each
    // page, otherwise the second would show 54.00.
    EXPECT_EQ(textsNamed(p, "PageSum"), (QStringList{"27.00", "27.00", "6.00"}));
}

// --- Pages ------------------------------------------------------------------------------------------

TEST(Pages, HeaderCanSkipTheFirstPageFooterIsOnEveryPage) {
    for (bool onFirst : {true, false}) {
        SCOPED_TRACE(onFirst);
        Report r;
        // Enough rows for a second page in both runs: 51 + 19 when the first page has a header, 53
        // + 17 when it does not.
        std::vector<Row> rows(70, Row{{"A", "x"}});
        setRows(r, rowsOf(rows));
        Band& head = r.addBand(BandKind::PageHeader, 10);
        head.printOnFirstPage = onFirst;
        head.addText({0, 0, 50, 10}, "Caption").name("Caption");
        r.addBand(BandKind::MasterData, 5).addText({0, 0, 50, 5}).field("A");
        r.addBand(BandKind::PageFooter, 10).addText({0, 0, 50, 10}, "[Page]/[TotalPages]").name("Foot");
        const PreparedReport p = r.prepare();
        // 277 - 10 footer = 267 mm: 53 rows alone, 51 under a header.
        ASSERT_EQ(p.pageCount(), 2);
        EXPECT_EQ(textsNamed(p, "Caption").size(), onFirst ? 2 : 1);
        // The total is known only once all pages are laid out, yet the footer of page 1 has to
        // show it.
        EXPECT_EQ(textsNamed(p, "Foot"), (QStringList{"1/2", "2/2"}));
        EXPECT_EQ(p.page(0).bands.front().kind, onFirst ? BandKind::PageHeader : BandKind::MasterData);
        // The first band starts at the 10 mm top margin either way, so a skipped header leaves no
        // gap behind.
        EXPECT_DOUBLE_EQ(p.page(0).bands.front().rectMm.top(), 10.0);
        // The footer sits on the bottom margin.
        EXPECT_DOUBLE_EQ(p.page(1).bands.back().rectMm.bottom(), 287.0);
    }
}

TEST(Pages, LandscapeUsesTheWidePage) {
    Report r;
    r.page.orientation = Orientation::Landscape;
    std::vector<Row> rows(40, Row{{"A", "x"}});
    setRows(r, rowsOf(rows));
    // 277 mm is the landscape width of 297 less two margins of 10, so the text's right edge lies
    // at 10 + 277 = 287.
    r.addBand(BandKind::MasterData, 10).addText({0, 0, 277, 10}).name("A").field("A").right();
    const PreparedReport p = r.prepare();
    // 190 mm high: 19 rows a page.
    EXPECT_EQ(p.pageCount(), 3);
    EXPECT_DOUBLE_EQ(p.page(0).texts.front().rectMm.right(), 287.0);
    EXPECT_EQ(p.pageSetup().paperWidthMm(), 297.0);
    const QImage img = p.renderImage(0, 30);
    EXPECT_GT(img.width(), img.height());
}

TEST(Pages, MarginsMoveEverything) {
    Report r;
    r.page.leftMm = 25;
    r.page.topMm = 15;
    r.addBand(BandKind::ReportTitle, 10).addText({5, 2, 50, 6}, "T");
    const PreparedReport p = r.prepare();
    // Object positions count from the margins: 25 + 5 = 30 across and 15 + 2 = 17 down, while the
    // size stays as given.
    EXPECT_EQ(p.page(0).texts.at(0).rectMm, QRectF(30, 17, 50, 6));
}

TEST(Pages, GroupHeaderIsNotLeftAloneAtThePageBottom) {
    Report r;
    std::vector<Row> rows;
    // The 27th row opens group b. Its 8 mm header would end at 276 mm, within the page, but the 10
    // mm row after it would reach 286, so both must move to page 2.
    for (int i = 0; i < 27; ++i) rows.push_back({{"G", i < 26 ? "a" : "b"}});
    setRows(r, rowsOf(rows));
    r.addBand(BandKind::GroupHeader, 8, "G");
    r.addBand(BandKind::MasterData, 10);
    // Page 1: header a (8) + 26 rows (260) = 268 of 277 mm: header b fits, its row would not.
    const PreparedReport p = r.prepare();
    ASSERT_EQ(p.pageCount(), 2);
    EXPECT_EQ(p.page(0).bands.back().kind, BandKind::MasterData);
    EXPECT_EQ(p.page(1).bands.front().kind, BandKind::GroupHeader);
}

TEST(Pages, ABandTallerThanAPageStillPrintsOnce) {
    Report r;
    setRows(r, rowsOf({{{"A", 1}}, {{"A", 2}}}));
    // No page can hold 400 mm, so breaking to a fresh page does not help. The layout has to place
    // such a band anyway, or it would go on breaking; two rows thus give two pages.
    r.addBand(BandKind::MasterData, 400);
    const PreparedReport p = r.prepare();
    EXPECT_EQ(p.pageCount(), 2);
}

// --- Wrapping and clipping ---------------------------------------------------------------------------

struct WrapCase {
    const char* label;
    // With wrap the text is broken at the cell's width; with grow the cell and its band may become
    // taller to take the extra lines.
    bool wrap, grow;
    int lines;         // lines printed
    bool bandGrows;
};

class Wrapping : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrapping, LongTextTakesTheLinesItMay) {
    const WrapCase& c = GetParam();
    Report r;
    const QString longText = "The quick brown fox jumps over the lazy dog and keeps running far away";
    // The short second row is there to check where the band after a grown one begins.
    setRows(r, rowsOf({{{"T", longText.toStdString()}}, {{"T", "short"}}}));
    Band& data = r.addBand(BandKind::MasterData, 5);
    data.addText({0, 0, 40, 5}).name("T").field("T").wrap(c.wrap).grow(c.grow).frame();
    // Ends at 5 mm, the bottom of the band, and is therefore stretched with it, as is the line
    // below. The "top" text ends at 3 mm and keeps its height.
    data.addText({40, 0, 20, 5}, "side").name("Side").frame();
    data.addText({60, 0, 20, 3}, "top").name("Top");
    data.addLine({80, 0}, {80, 5});
    const PreparedReport p = r.prepare();
    const PreparedPage& page = p.page(0);
    const PreparedText& t = page.texts.at(0);
    EXPECT_EQ(t.lines.size(), c.lines) << t.text().toStdString();
    if (c.wrap) {
        EXPECT_EQ(t.lines.first().split(' ').first(), "The");
        for (const QString& l : t.lines) EXPECT_FALSE(l.startsWith(' ') || l.endsWith(' '));
    }
    const double height = page.bands.at(0).rectMm.height();
    if (c.bandGrows) {
        // A grown band is exactly as high as its lines, with no padding added.
        EXPECT_NEAR(height, c.lines * t.lineHeightMm, 1e-6);
        EXPECT_NEAR(page.texts.at(1).rectMm.height(), height, 1e-6);  // the neighbour reaching the bottom grows
        EXPECT_NEAR(page.texts.at(2).rectMm.height(), 3, 1e-6);       // one that does not, does not
        EXPECT_NEAR(page.lines.at(0).toMm.y() - page.lines.at(0).fromMm.y(), height, 1e-6);
    } else {
        EXPECT_DOUBLE_EQ(height, 5);
    }
    // Holds in all modes: the next band begins where this one ends, whether it grew or not.
    EXPECT_NEAR(page.bands.at(1).rectMm.top(), page.bands.at(0).rectMm.bottom(), 1e-9);
}

// Wrapping without growing still prints one line, because a 5 mm cell has no room for a second.
// The four lines of the last case depend on the font's metrics in a 40 mm cell.
INSTANTIATE_TEST_SUITE_P(Modes, Wrapping,
                         ::testing::Values(WrapCase{"ClipOneLine", false, false, 1, false},
                                           WrapCase{"WrapCutToTheCell", true, false, 1, false},
                                           WrapCase{"WrapAndGrow", true, true, 4, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Wrapping, LineFeedsBreakLinesInAnyMode) {
    Report r;
    Band& b = r.addBand(BandKind::ReportTitle, 5);
    // Without grow the cell keeps its height, so what follows the line feed is cut off.
    b.addText({0, 0, 100, 5}, "one\ntwo").name("Cut");
    // A carriage return with its line feed counts as one break and leaves no stray character or
    // empty line.
    b.addText({0, 0, 100, 5}, "one\r\ntwo\nthree").name("Grown").grow();
    const PreparedReport p = r.prepare();
    EXPECT_EQ(textsNamed(p, "Cut"), QStringList{"one"});
    EXPECT_EQ(textsNamed(p, "Grown"), QStringList{"one\ntwo\nthree"});
    EXPECT_GT(p.page(0).bands.at(0).rectMm.height(), 5);
}

TEST(Wrapping, AWordWiderThanItsCellIsBroken) {
    Report r;
    r.addBand(BandKind::ReportTitle, 5).addText({0, 0, 12, 5}, "Unbreakablewordthatneverends").name("W").wrap().grow();
    const PreparedReport p = r.prepare();
    const PreparedText& t = p.page(0).texts.at(0);
    EXPECT_GT(t.lines.size(), 1);
    // Joining the pieces without a separator must give the word back: no letter is lost and no
    // hyphen is put in.
    EXPECT_EQ(t.lines.join(""), "Unbreakablewordthatneverends");
}

}  // namespace
