// The cash-flow detail as the ledger window runs it from its menus, on a small year computed by hand: the
// options dialog answered with and without the debtors' and creditors' accounts, `KVloei` read back from
// the year database, the preview exported to PDF and read with pdftotext, the sheet read with openpyxl.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>

#include "CashFlowCommands.h"
#include "CashFlowDetail.h"
#include "CashFlowSupport.h"
#include "GrootbUnit.h"
#include "LedgerReportSupport.h"
#include "ModalDriver.h"
#include "OpsiesF.h"
#include "StatementReports.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

const std::string kLongName = "Repairs and maintenance of the buildings";  // the name's full 40 characters

class CashFlowDetail : public test::CashFlowYearTest {
protected:
    //   100/001 p0 K 7; p1 K 50; p2 D 12; p4 K 50 and D 10 (net K 40)   budget BK1 5, BK3 200, BD2 4
    //   100/002 no legs                                                  budget BK2 30
    //   200/000 (a name of 40 characters) p2 D 20                        budget BD2 15
    //   600/001 p1 D 5; p3 K 2        700/000 p3 K 30        801/000 p3 K 8        800/000 p2 D 3
    //   500/001 p1 K 1000 and 000/000 p1 D 1000 (no row, no line)
    //   900/000 p0 D 100 (the head account: lines, but outside the bank rows)
    //   900/001 p0 D 11; p1 D 50; p2 K 20; p3 D 30                       budget BD2 1000, BK3 1
    //   900/002 p1 D 0.1; p2 D 0.2; p3 K 0.3 (exactly nothing after period 3; a double sum leaves 5.6e-17)
    //   900/003 p3 D 25 (nothing before period 3)
    void detailYear() {
        accounts({"000/000", "100/000", "100/001", "100/002", "500/000", "500/001", "600/000", "600/001", "700/000",
                  "800/000", "801/000", "900/000", "900/001", "900/002", "900/003"});
        account("200/000", kLongName);
        leg("100/001", 0, "", "7");
        leg("100/001", 1, "", "50");
        leg("100/001", 2, "12", "");
        leg("100/001", 4, "", "50");
        leg("100/001", 4, "10", "");
        leg("200/000", 2, "20", "");
        leg("600/001", 1, "5", "");
        leg("600/001", 3, "", "2");
        leg("700/000", 3, "", "30");
        leg("801/000", 3, "", "8");
        leg("800/000", 2, "3", "");
        leg("500/001", 1, "", "1000");
        leg("000/000", 1, "1000", "");
        leg("900/000", 0, "100", "");
        leg("900/001", 0, "11", "");
        leg("900/001", 1, "50", "");
        leg("900/001", 2, "", "20");
        leg("900/001", 3, "30", "");
        leg("900/002", 1, "0.1", "");
        leg("900/002", 2, "0.2", "");
        leg("900/002", 3, "", "0.3");
        leg("900/003", 3, "25", "");
        budget("100/001", "BK1", "5");
        budget("100/001", "BK3", "200");
        budget("100/001", "BD2", "4");
        budget("100/002", "BK2", "30");
        budget("200/000", "BD2", "15");
        budget("900/001", "BD2", "1000");
        budget("900/001", "BK3", "1");
    }

    // KVloei as "label|P1|P2", checking that P3 to P12 stay NULL.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const test::CashTableRow& r : kvloei()) {
            for (size_t i = 3; i <= 12; ++i) EXPECT_EQ(r[i], "~") << r[0] << " P" << i;
            out.push_back(r[0] + "|" + r[1] + "|" + r[2]);
        }
        return out;
    }
    static std::vector<std::string> withoutLines(const std::vector<std::string>& rows) {
        std::vector<std::string> out;
        for (const std::string& r : rows)
            if (!r.starts_with("     ")) out.push_back(r);
        return out;
    }

    // The options dialog as the detail shows it: the debtor and creditor box offered and unchecked, the
    // period range forced on. b or e below 0 keep the dialog's default.
    test::WindowStep options(int b, int e, bool debtorsCreditors, bool accept = true) {
        return {"OpsiesForm", [=, this](QWidget* w) {
                    auto& f = *static_cast<TOpsiesForm*>(w);
                    EXPECT_TRUE(f.DebKredCheck->isEnabled());
                    EXPECT_FALSE(f.DebKredCheck->isChecked());
                    EXPECT_EQ(f.DebKredCheck->text(), "Print detail of debtors and creditors");
                    EXPECT_TRUE(f.PerCheck->isChecked());
                    EXPECT_FALSE(f.PerCheck->isEnabled());
                    EXPECT_FALSE(f.DatCheck->isEnabled());
                    EXPECT_FALSE(f.BRekList->isEnabled());
                    EXPECT_TRUE(f.BPerList->isEnabled());
                    ++dialogsSeen;
                    if (b >= 0) f.BPerList->setCurrentIndex(b);
                    if (e >= 0) f.EPerList->setCurrentIndex(e);
                    if (debtorsCreditors) test::click(f.DebKredCheck);
                    test::click(accept ? f.Button1 : f.Button2);
                }};
    }
    void runDetail(const char* name, int b, int e, bool debtorsCreditors, bool toSheet) {
        test::ModalDriver driver;
        driver.expectWindow(options(b, e, debtorsCreditors));
        if (!toSheet) driver.expectWindow(preview(name));
        withWindow([&] { command(toSheet ? "Detail2" : "Detail1")->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        if (toSheet) readSheet("Detail");
    }
    void runSummary(const char* name, int b, int e) {
        test::ModalDriver driver;
        driver.expectWindow({"OpsiesForm", [=](QWidget* w) {
                                 auto& f = *static_cast<TOpsiesForm*>(w);
                                 if (b >= 0) f.BPerList->setCurrentIndex(b);
                                 if (e >= 0) f.EPerList->setCurrentIndex(e);
                                 test::click(f.Button1);
                             }});
        driver.expectWindow(preview(name));
        withWindow([&] { command("Opsomming1")->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
    }

    int dialogsSeen = 0;
};

std::string line(const std::string& account, const std::string& amounts) {
    return "     " + account + " - Account " + account + "|" + amounts;
}
std::string longLine(const std::string& amounts) { return "     200/000 - " + kLongName + "|" + amounts; }

}  // namespace

TEST_F(CashFlowDetail, AccountLinesStandUnderTheirRows) {
    ASSERT_EQ(kLongName.size(), 40u);
    detailYear();
    struct Case {
        const char* name;
        int b, e;
        bool debtorsCreditors;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        // The whole year: 100/001 nets to a credit in periods 0, 1 and 4 and to a debit in period 2, so it
        // has a line under both income-statement rows; 100/002 has a budget and no legs: its budget is in
        // row 1, it has no line. With b = 0 nothing stands under the opening balance. The head bank account
        // has a line under the closing balance that the row does not count (96 = 71 + 25); 900/002 ends at
        // exactly nothing and has no line.
        {"whole year", -1, -1, false,
         {"Inkomstes (inkomstestaat)|97|235", line("100/001", "97|205"), "Lenings (balansstaat)|8|0",
          line("801/000", "8|0"), "Debiteure ontvangstes|2|0", "Beskikbaar deur krediteure|30|0",
          "BTW nog nie oorbetaal|0|0", "Totale ontvangstes|137|235", "Uitgawes (inkomstestaat)|32|19",
          line("100/001", "12|4"), longLine("20|15"), "Betalings (balansstaat)|0|0",
          "Beskikbaar gestel vir debiteure|5|0", "Krediteure betalings|0|0", "BTW oorbetaal|3|0",
          "Totale betalings|40|19", "Surplus/Tekort|97|216", "Begin bank|0|0", "Eind banksaldo bereken|97|216",
          "Eind rekenaar saldo|96|999", line("900/000", "100|0"), line("900/001", "71|999"),
          line("900/003", "25|0")}},
        // Checked: the debtor has a line under both of its rows, the creditor only where it has an amount.
        {"whole year with debtors and creditors", -1, -1, true,
         {"Inkomstes (inkomstestaat)|97|235", line("100/001", "97|205"), "Lenings (balansstaat)|8|0",
          line("801/000", "8|0"), "Debiteure ontvangstes|2|0", line("600/001", "2|0"),
          "Beskikbaar deur krediteure|30|0", line("700/000", "30|0"), "BTW nog nie oorbetaal|0|0",
          "Totale ontvangstes|137|235", "Uitgawes (inkomstestaat)|32|19", line("100/001", "12|4"),
          longLine("20|15"), "Betalings (balansstaat)|0|0", "Beskikbaar gestel vir debiteure|5|0",
          line("600/001", "5|0"), "Krediteure betalings|0|0", "BTW oorbetaal|3|0", "Totale betalings|40|19",
          "Surplus/Tekort|97|216", "Begin bank|0|0", "Eind banksaldo bereken|97|216", "Eind rekenaar saldo|96|999",
          line("900/000", "100|0"), line("900/001", "71|999"), line("900/003", "25|0")}},
        // One period: 100/001 has a budget of 200 in period 3 and no amount, so no line. Both bank rows
        // have lines: the opening line shows its balance in both columns; 900/003 opens at nothing and
        // closes at 25; 900/002 opens at 0.3 and closes at exactly nothing.
        {"period 3 with debtors and creditors", 3, 3, true,
         {"Inkomstes (inkomstestaat)|0|200", "Lenings (balansstaat)|8|0", line("801/000", "8|0"),
          "Debiteure ontvangstes|2|0", line("600/001", "2|0"), "Beskikbaar deur krediteure|30|0",
          line("700/000", "30|0"), "BTW nog nie oorbetaal|0|0", "Totale ontvangstes|40|200",
          "Uitgawes (inkomstestaat)|0|0", "Betalings (balansstaat)|0|0", "Beskikbaar gestel vir debiteure|0|0",
          "Krediteure betalings|0|0", "BTW oorbetaal|0|0", "Totale betalings|0|0", "Surplus/Tekort|40|200",
          "Begin bank|41.3|41.3", line("900/000", "100|100"), line("900/001", "41|41"), line("900/002", "0.3|0.3"),
          "Eind banksaldo bereken|81.3|241.3", "Eind rekenaar saldo|96|999", line("900/000", "100|0"),
          line("900/001", "71|999"), line("900/003", "25|0")}},
        // Periods 2 to 4: a line's budget is the account's budget over the range only.
        {"periods 2 to 4", 2, 4, false,
         {"Inkomstes (inkomstestaat)|40|230", line("100/001", "40|200"), "Lenings (balansstaat)|8|0",
          line("801/000", "8|0"), "Debiteure ontvangstes|2|0", "Beskikbaar deur krediteure|30|0",
          "BTW nog nie oorbetaal|0|0", "Totale ontvangstes|80|230", "Uitgawes (inkomstestaat)|32|19",
          line("100/001", "12|4"), longLine("20|15"), "Betalings (balansstaat)|0|0",
          "Beskikbaar gestel vir debiteure|0|0", "Krediteure betalings|0|0", "BTW oorbetaal|3|0",
          "Totale betalings|35|19", "Surplus/Tekort|45|211", "Begin bank|61.1|61.1", line("900/000", "100|100"),
          line("900/001", "61|61"), line("900/002", "0.1|0.1"), "Eind banksaldo bereken|106.1|272.1",
          "Eind rekenaar saldo|96|999", line("900/000", "100|0"), line("900/001", "71|999"),
          line("900/003", "25|0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runDetail(c.name, c.b, c.e, c.debtorsCreditors, false);
        EXPECT_EQ(rows(), c.rows);
        expectClean();
    }
    EXPECT_EQ(dialogsSeen, static_cast<int>(cases.size()));
}

TEST_F(CashFlowDetail, WithoutItsLinesTheDetailIsTheSummary) {
    detailYear();
    struct Range {
        int b, e;
    };
    for (const Range r : {Range{-1, -1}, Range{0, 0}, Range{3, 3}, Range{1, 2}, Range{5, 2}, Range{12, 12}}) {
        SCOPED_TRACE(std::to_string(r.b) + ".." + std::to_string(r.e));
        runSummary("summary", r.b, r.e);
        const std::vector<std::string> summary = rows();
        ASSERT_EQ(summary.size(), 16u);
        runDetail("detail", r.b, r.e, true, false);
        const std::vector<std::string> detail = rows();
        EXPECT_EQ(withoutLines(detail), summary);
        // Begin after end: no class lines, the bank rows as their formulas give them.
        if (r.b == 5) {
            EXPECT_EQ(detail[0], "Inkomstes (inkomstestaat)|0|0");
            EXPECT_EQ(detail[1], "Lenings (balansstaat)|0|0");
        }
    }
    expectClean();
}

TEST_F(CashFlowDetail, DetailIsPrintedWithItsOwnLayout) {
    detailYear();
    runDetail("Detail", 3, 3, true, false);
    // The account lines are printed whole, a name of 40 characters included; the amounts as they stand.
    test::expectLines(printed, {"Acme Trading", "Cash flow summary from 2024/05/01 to 2024/05/31",
                                "Description Amount Budget", "Inkomstes (inkomstestaat) 0 200",
                                "Lenings (balansstaat) 8 0", "801/000 - Account 801/000 8 0",
                                "600/001 - Account 600/001 2 0", "Begin bank 41.3 41.3",
                                "900/002 - Account 900/002 0.3 0.3", "Eind banksaldo bereken 81.3 241.3",
                                "Eind rekenaar saldo 96 999", "900/001 - Account 900/001 71 999"});
    test::expectFooter(printed);
    bool portrait = false;
    for (const std::string& l : test::pdfInfo(lastPdf))
        portrait |= l.find("Page size:") == 0 && l.find(" 595 x 842 ") != std::string::npos;
    EXPECT_TRUE(portrait) << test::joined(test::pdfInfo(lastPdf));
    expectClean();

    runDetail("Detail whole year", -1, -1, false, false);
    test::expectLines(printed, {"Cash flow summary from 2024/02/01 to 2025/02/28",
                                "200/000 - " + kLongName + " 20 15", "Eind rekenaar saldo 96 999",
                                "900/000 - Account 900/000 100 0"});
    // The debtors' and creditors' lines are left out unchecked.
    EXPECT_FALSE(test::hasLine(printed, "600/001 - Account 600/001 2 0")) << test::joined(printed);
    EXPECT_FALSE(test::hasLine(printed, "700/000 - Account 700/000 30 0")) << test::joined(printed);
    expectClean();
}

TEST_F(CashFlowDetail, TheLayoutHasTheDetailsOwnSizes) {
    db().execute("INSERT INTO KVloei (Beskrywing, P1, P2) VALUES ('Begin bank', 41.3, 41.3)");
    Dataset table("KTable", "KVloei");
    table.setConnection(&db());
    table.setIndexFieldNames("RecNo");
    table.open();
    ledger::HeadingRecord heading{"CDS_ProefBalans", "FRDS_ProefBalans", {"OpskrifLabel"}, {}};
    heading.open();
    heading.edit();
    heading.setText("OpskrifLabel", "Cash flow summary from 2024/05/01 to 2024/05/31");
    const std::unique_ptr<report::Report> r = cashflow::makeDetailReport(table, "Acme Trading", heading);
    EXPECT_EQ(r->name(), "FR_KVDetail");
    EXPECT_EQ(r->page.orientation, report::Orientation::Portrait);
    EXPECT_DOUBLE_EQ(r->page.leftMm, 10);
    EXPECT_DOUBLE_EQ(r->page.rightMm, 10);
    EXPECT_DOUBLE_EQ(r->page.topMm, 10);
    EXPECT_DOUBLE_EQ(r->page.bottomMm, 10);

    struct Cell {
        report::BandKind band;
        const char* name;
        double x, width, height, points;
        bool bold;
        Qt::Alignment align;
    };
    using report::BandKind;
    for (const Cell& c : {Cell{BandKind::ReportTitle, "Naam", 0, 190, 9, 16, true, Qt::AlignHCenter},
                          Cell{BandKind::ReportTitle, "OpskrifLabel", 0, 190, 9, 16, true, Qt::AlignHCenter},
                          Cell{BandKind::PageHeader, "HeadDescription", 0, 120, 7, 12, true, Qt::AlignHCenter},
                          Cell{BandKind::PageHeader, "HeadAmount", 120, 35, 7, 12, true, Qt::AlignHCenter},
                          Cell{BandKind::PageHeader, "HeadBudget", 155, 35, 7, 12, true, Qt::AlignHCenter},
                          Cell{BandKind::MasterData, "Beskrywing", 0, 120, 7, 10, false, Qt::AlignLeft},
                          Cell{BandKind::MasterData, "P1", 120, 35, 7, 10, false, Qt::AlignHCenter},
                          Cell{BandKind::MasterData, "P2", 155, 35, 7, 10, false, Qt::AlignHCenter},
                          Cell{BandKind::PageFooter, "Printed", 0, 81, 6, 10, false, Qt::AlignLeft},
                          Cell{BandKind::PageFooter, "PageNo", 109, 81, 6, 10, false, Qt::AlignRight}}) {
        SCOPED_TRACE(c.name);
        const report::Band* band = r->band(c.band);
        ASSERT_NE(band, nullptr);
        const report::TextObject* t = band->findText(c.name);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->rectMm.left(), c.x, 1e-9);
        EXPECT_NEAR(t->rectMm.width(), c.width, 1e-9);
        EXPECT_NEAR(t->rectMm.height(), c.height, 1e-9);
        EXPECT_DOUBLE_EQ(t->fontSize, c.points);
        EXPECT_EQ(t->fontFamily, "Arial");
        EXPECT_EQ(t->isBold, c.bold);
        EXPECT_EQ(t->alignment & Qt::AlignHorizontal_Mask, c.align);
        EXPECT_EQ(t->alignment & Qt::AlignVertical_Mask, Qt::AlignVCenter);
        EXPECT_FALSE(t->moneyFormat.has_value());
    }
    struct BandHeight {
        BandKind band;
        double mm;
    };
    for (const BandHeight& b : {BandHeight{BandKind::ReportTitle, 18}, BandHeight{BandKind::PageHeader, 7},
                                BandHeight{BandKind::MasterData, 7}, BandHeight{BandKind::PageFooter, 6}})
        EXPECT_DOUBLE_EQ(r->band(b.band)->heightMm(), b.mm);
    // The rectangle round the whole header band.
    const report::Band* head = r->band(BandKind::PageHeader);
    ASSERT_EQ(head->boxes().size(), 1u);
    EXPECT_EQ(head->boxes().front().rectMm, QRectF(0, 0, 190, 7));
    EXPECT_GT(head->boxes().front().frameWidthMm, 0);
    // The title's two lines in 16 pt, the amounts as they stand.
    const std::vector<std::string> lines = test::printedLines(*r, tmp.path() / "layout.pdf");
    test::expectLines(lines, {"Acme Trading", "Cash flow summary from 2024/05/01 to 2024/05/31", "Begin bank 41.3 41.3"});
    heading.deleteRow();
    heading.close();
}

TEST_F(CashFlowDetail, DetailSheetCarriesRowsAndLinesFromRowFour) {
    detailYear();
    runDetail("Detail", 3, 3, true, true);
    const std::vector<std::string> kv = rows();
    ASSERT_EQ(kv.size(), 25u);
    // The progress bar ran over KVloei's rows and lines and is back at its start.
    EXPECT_EQ(GrootbForm->Progress->maximum(), 25);
    EXPECT_EQ(GrootbForm->Progress->value(), 0);
    test::expectLines(sheet, {"sheet|Detail", "merged|A1:C1", "width|A|50", "width|B|15", "width|C|15",
                              "A1|s|Acme Trading Cash flow summary from 2024/05/01 to 2024/05/31|FFC0C0C0|all||General",
                              "A3|s|Description|FFC0C0C0|all||General", "B3|s|Amount|FFC0C0C0|all||General",
                              "C3|s|Budget|FFC0C0C0|all||General", "A4|s|Income (income statement)||all||General",
                              "B4|n|0||all||General", "C4|n|200||all||General",
                              "A5|s|Loans (balance sheet)||all||General",
                              "A6|s|     801/000 - Account 801/000||all||General", "B6|n|8||all||General",
                              "A8|s|     600/001 - Account 600/001||all||General",
                              "A20|s|Start banking||all||General", "B20|n|41.3||all||General",
                              "A23|s|     900/002 - Account 900/002||all||General", "C23|n|0.3||all||General",
                              "A25|s|End computer balance||all||General", "C25|n|999||all||General",
                              "A28|s|     900/003 - Account 900/003||all||General", "B28|n|25||all||General",
                              "C28|n|0||all||General"});
    // Rows 4 to n + 3 and nothing in rows 2 and n + 4.
    EXPECT_TRUE(test::linesStarting(sheet, "A2|").empty()) << test::joined(sheet);
    EXPECT_TRUE(test::linesStarting(sheet, "A29|").empty()) << test::joined(sheet);
    // The sheet's rows are KVloei's, in order, under the English labels.
    for (size_t i = 0; i < kv.size(); ++i) {
        const std::string label = kv[i].substr(0, kv[i].find('|'));
        EXPECT_TRUE(test::hasLine(sheet, "A" + std::to_string(i + 4) + "|s|" + label + "||all||General")) << label;
    }
    for (const std::string& l : sheet) {
        EXPECT_EQ(l.find("|f|"), std::string::npos) << l;
        EXPECT_EQ(l.find("|b|"), std::string::npos) << l;
        if (l.find('|') == 2 || l.find('|') == 3) {
            EXPECT_TRUE(l.ends_with("|General")) << l;
        }
    }
    expectClean();

    // The line of 55 characters is in KVloei and in the sheet whole.
    runDetail("Detail", -1, -1, false, true);
    const std::vector<std::string> year = rows();
    ASSERT_GE(year.size(), 11u);
    EXPECT_EQ(year[10], longLine("20|15"));
    EXPECT_EQ(year[10].find('|'), 55u);
    EXPECT_TRUE(test::hasLine(sheet, "A14|s|     200/000 - " + kLongName + "||all||General")) << test::joined(sheet);
    EXPECT_TRUE(test::hasLine(sheet, "A23|s|End computer balance||all||General")) << test::joined(sheet);
    EXPECT_TRUE(test::linesStarting(sheet, "A25|s|     900/001").size() == 1) << test::joined(sheet);
    expectClean();
}

TEST_F(CashFlowDetail, ACancelledDialogLeavesKVloeiEmpty) {
    detailYear();
    runDetail("before", -1, -1, false, false);
    ASSERT_FALSE(kvloei().empty());
    for (const char* name : {"Detail1", "Detail2"}) {
        SCOPED_TRACE(name);
        test::ModalDriver driver;
        driver.expectWindow(options(-1, -1, true, false));
        withWindow([&] { command(name)->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        EXPECT_TRUE(driver.boxes().empty());
        EXPECT_TRUE(kvloei().empty());
        EXPECT_FALSE(fs::exists(outDir / "Detail.xlsx"));
        expectClean();
    }
}

TEST_F(CashFlowDetail, ADetailSheetThatCannotBeWrittenShowsTheErrorAndRunsClean) {
    detailYear();
    // A folder where the workbook's file should go: the sheet cannot be written.
    const fs::path blocked = outDir / "Detail.xlsx";
    fs::create_directories(blocked / "in the way");
    test::ModalDriver driver;
    driver.expectWindow(options(-1, -1, false));
    driver.expect({"", mrOk});
    withWindow([&] { command("Detail2")->trigger(); });
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_TRUE(driver.boxes().front().text.contains("Detail.xlsx")) << driver.boxes().front().text.toStdString();
    expectClean();
    EXPECT_TRUE(GrootbForm->MainMenu1->isEnabled());
    // The rows are in KVloei, and the next report runs.
    EXPECT_EQ(rows().back(), "     900/003 - Account 900/003|25|0");
    fs::remove_all(blocked);
    runDetail("after", 3, 3, false, true);
    EXPECT_FALSE(test::linesStarting(sheet, "A23|s|End computer balance").empty()) << test::joined(sheet);
    expectClean();
}

static Money money(const char* text) { return *Money::parse(text); }

TEST(CashFlowDetailRows, ALineIsWrittenOnlyForAnAmountThatIsNotExactlyZero) {
    // A bank account whose movements 0.1 + 0.2 - 0.3 add up to exactly nothing, and a debtor whose
    // amount is exactly nothing but whose budget is not.
    cashflow::AccountAmounts bank{"900/004", "Petty cash", {}, {}, {}, {}};
    bank.d[1] = money("0.1");
    bank.d[2] = money("0.2");
    bank.k[3] = money("0.3");
    bank.bd[2] = money("5");
    cashflow::AccountAmounts debtor{"600/002", "Budget only", {}, {}, {}, {}};
    debtor.bk[1] = money("40");
    const cashflow::CashRows rows =
        cashflow::detailRows({debtor, bank}, 0, 12, true, cashflow::Language::English);
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[2].label, "Debtors receipts");
    EXPECT_EQ(rows[2].amounts[1], money("40"));
    EXPECT_EQ(rows[15].label, "End computer balance");
    EXPECT_TRUE(rows[15].amounts[0]->isZero());

    // Up to period 2 the bank has a balance of 0.3 and a line.
    const cashflow::CashRows toPeriod2 = cashflow::detailRows({debtor, bank}, 0, 2, true, cashflow::Language::English);
    ASSERT_EQ(toPeriod2.size(), 17u);
    EXPECT_EQ(toPeriod2[16].label, "     900/004 - Petty cash");
    EXPECT_EQ(toPeriod2[16].amounts[0], money("0.3"));
    EXPECT_EQ(toPeriod2[16].amounts[1], money("5"));
    for (size_t p = 2; p < 12; ++p) EXPECT_FALSE(toPeriod2[16].amounts[p].has_value()) << p;
}
