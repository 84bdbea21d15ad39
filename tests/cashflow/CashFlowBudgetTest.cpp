// The cash-flow budget report as the ledger window runs it from its menus, on a small year whose budgets
// were computed by hand: the question answered, `KVloei` read back from the year database, the preview
// exported to PDF and read with pdftotext, the "Budget" sheet read with openpyxl; and what the command
// leaves behind when its sheet cannot be written.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "CashFlowBudget.h"
#include "CashFlowCommands.h"
#include "CashFlowFrame.h"
#include "CashFlowSupport.h"
#include "GrootbUnit.h"
#include "LedgerReportSupport.h"
#include "ModalDriver.h"
#include "Report.h"
#include "StatementReports.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

using test::expectFooter;
using test::expectLines;

// "label|P1|...|P12": the given amounts first, then `rest` for the periods left.
std::string row(const std::string& label, const std::vector<std::string>& first, const std::string& rest = "0") {
    std::string s = label;
    for (size_t p = 0; p < 12; ++p) s += "|" + (p < first.size() ? first[p] : rest);
    return s;
}

constexpr const char* kQuestion = "Print detail of debtors/creditors?";
constexpr const char* kLongName = "Equipment hire and maintenance contracts";  // the name's full 40 characters

class CashFlowBudget : public test::CashFlowYearTest {
protected:
    // The budget year; actual legs beside the budgets, which the report never shows:
    //   100/001 Sales            budget BK1 100, BK3 50                  legs p1 K 999
    //   200/000 Both sides       budget BK2 30, BD2 10, BD4 20
    //   300/000 (40-char name)   no budget                               legs p1 D 500
    //   500/001 BK1 1000 and 000/000 BD1 1000: no class
    //   600/000 Debtors          budget BK1 5, BD2 7
    //   700/000 Creditors        budget BD3 40
    //   800/000 VAT              budget BK4 9, BD5 3
    //   801/000 VAT provision    budget BK5 4
    //   900/000 Bank head        no budget                               legs p0 D 1000 (starts at 1000)
    //   900/001 Current          budget BD2 100                          legs p0 D 200, K 50; p1 D 77
    //   900/002 Savings          no budget, no legs (its lines stay zero)
    //   900/003 Card             budget BK6 20 (starts at 0)
    void budgetYear() {
        account("000/000", "Suspense");
        account("100/001", "Sales");
        account("200/000", "Both sides");
        account("300/000", kLongName);
        account("500/001", "Profit");
        account("600/000", "Debtors");
        account("700/000", "Creditors");
        account("800/000", "VAT");
        account("801/000", "VAT provision");
        account("900/000", "Bank head");
        account("900/001", "Current");
        account("900/002", "Savings");
        account("900/003", "Card");
        budget("100/001", "BK1", "100");
        budget("100/001", "BK3", "50");
        budget("200/000", "BK2", "30");
        budget("200/000", "BD2", "10");
        budget("200/000", "BD4", "20");
        budget("500/001", "BK1", "1000");
        budget("000/000", "BD1", "1000");
        budget("600/000", "BK1", "5");
        budget("600/000", "BD2", "7");
        budget("700/000", "BD3", "40");
        budget("800/000", "BK4", "9");
        budget("800/000", "BD5", "3");
        budget("801/000", "BK5", "4");
        budget("900/001", "BD2", "100");
        budget("900/003", "BK6", "20");
        leg("100/001", 1, "", "999");
        leg("300/000", 1, "500", "");
        leg("900/000", 0, "1000", "");
        leg("900/001", 0, "200", "");
        leg("900/001", 0, "", "50");
        leg("900/001", 1, "77", "");
    }

    // Runs the screen or sheet command, answering the question with `answer` (0: the box's window is closed
    // without an answer).
    void runBudget(const std::string& name, int answer, bool toSheet) {
        std::unique_ptr<test::ModalDriver> driver;
        auto outputSteps = [&] {
            if (!toSheet) driver->expectWindow(preview(name));
        };
        QString title, text;
        QTimer closer;
        if (answer) {
            driver = std::make_unique<test::ModalDriver>();
            driver->expect({kQuestion, answer});
            outputSteps();
        } else {
            // The driver for the output starts only once the box is closed as a user closes its window.
            closer.setInterval(5);
            QObject::connect(&closer, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible()) return;
                closer.stop();
                title = box->windowTitle();
                text = box->text();
                box->close();
                driver = std::make_unique<test::ModalDriver>();
                outputSteps();
            });
            closer.start();
        }
        withWindow([&] { command(toSheet ? "CashFlowBudget1" : "Kontantvloeibegroting1")->trigger(); });
        ASSERT_TRUE(driver) << "the question was never asked";
        EXPECT_EQ(driver->pending(), 0);
        EXPECT_TRUE(driver->unexpected().isEmpty()) << driver->unexpected().join(" / ").toStdString();
        if (answer) {
            ASSERT_EQ(driver->boxes().size(), 1u);
            title = driver->boxes().front().title;
            text = driver->boxes().front().text;
        }
        EXPECT_EQ(title.toStdString(), "Confirm");
        EXPECT_EQ(text.toStdString(), kQuestion);
        if (toSheet) readSheet("Budget");
    }

    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const test::CashTableRow& r : kvloei()) {
            std::string s = r[0];
            for (size_t p = 1; p <= 12; ++p) s += "|" + r[p];
            out.push_back(s);
        }
        return out;
    }
};

// The screen rows of the budget year, with or without the debtors' and creditors' accounts.
std::vector<std::string> budgetYearRows(bool withDetail) {
    std::vector<std::string> r = {
        row("Inkomstes (inkomstestaat)", {"100", "30", "50"}),
        row("100/001 - Sales", {"100", "0", "50"}),
        row("200/000 - Both sides", {"0", "30"}),
        row("Lenings (balansstaat)", {"0", "0", "0", "0", "4"}),
        row("801/000 - VAT provision", {"0", "0", "0", "0", "4"}),
        row("Debiteure ontvangstes", {"5"}),
    };
    if (withDetail) r.push_back(row("600/000 - Debtors", {"5"}));
    // The creditors' account has no credit budget: its receipts line is left out even with detail.
    r.push_back(row("Beskikbaar deur krediteure", {}));
    for (const std::string& s : std::vector<std::string>{
             row("BTW nog nie oorbetaal", {"0", "0", "0", "9"}),
             row("Totale ontvangstes", {"105", "30", "50", "9", "4"}),
             row("Uitgawes (inkomstestaat)", {"0", "10", "0", "20"}),
             row("200/000 - Both sides", {"0", "10", "0", "20"}),
             row("Betalings (balansstaat)", {}),
             row("Beskikbaar gestel vir debiteure", {"0", "7"}),
         })
        r.push_back(s);
    if (withDetail) r.push_back(row("600/000 - Debtors", {"0", "7"}));
    r.push_back(row("Krediteure betalings", {"0", "0", "40"}));
    if (withDetail) r.push_back(row("700/000 - Creditors", {"0", "0", "40"}));
    for (const std::string& s : std::vector<std::string>{
             row("BTW oorbetaal", {"0", "0", "0", "0", "3"}),
             row("Totale betalings", {"0", "17", "40", "20", "3"}),
             row("Surplus/Tekort", {"105", "13", "10", "-11", "1"}),
             // Each bank account opens period 1 with its actual balance at the start of the year (D0 - K0)
             // and moves by its own budget: the current account's debit of 100 in period 2 opens period 3,
             // the card's credit of 20 in period 6 opens period 7.
             row("Begin bank", {"1150", "1150", "1250", "1250", "1250", "1250"}, "1230"),
             row("900/000 - Bank head", {}, "1000"),
             row("900/001 - Current", {"150", "150"}, "250"),
             row("900/003 - Card", {"0", "0", "0", "0", "0", "0"}, "-20"),
             // The surplus on top of the opening balance, not the banks' own movement.
             row("Eind banksaldo bereken", {"1255", "1163", "1260", "1239", "1251", "1250"}, "1230"),
             row("Eind banksaldo bereken", {"1150", "1250", "1250", "1250", "1250", "1230"}, "1230"),
             row("900/000 - Bank head", {}, "1000"),
             row("900/001 - Current", {"150"}, "250"),
             row("900/003 - Card", {"0", "0", "0", "0", "0"}, "-20"),
         })
        r.push_back(s);
    return r;
}

}  // namespace

TEST_F(CashFlowBudget, ShowsTheBudgetAloneWithTheAccountsUnderTheirRows) {
    budgetYear();
    // Totals left from before: the command works them out again before it reads the bank's start.
    db().execute("UPDATE Kodelys SET D0 = 5, K0 = NULL WHERE GBRek = '900/001'");
    struct Case {
        const char* name;
        int answer;
        bool withDetail;
    };
    for (const Case& c : {Case{"yes", mrYes, true}, Case{"no", mrNo, false}, Case{"closed", 0, false}}) {
        SCOPED_TRACE(c.name);
        runBudget(c.name, c.answer, false);
        EXPECT_EQ(rows(), budgetYearRows(c.withDetail));
        expectClean();
    }
}

TEST_F(CashFlowBudget, WithoutAnyBudgetTheBanksKeepTheirStartingBalances) {
    budgetYear();
    for (int p = 1; p <= 12; ++p) {
        const std::string n = std::to_string(p);
        db().execute("UPDATE Kodelys SET BD" + n + " = NULL, BK" + n + " = NULL");
    }
    runBudget("no budget", mrYes, false);
    const std::vector<std::string> want = {
        row("Inkomstes (inkomstestaat)", {}),
        row("Lenings (balansstaat)", {}),
        row("Debiteure ontvangstes", {}),
        row("Beskikbaar deur krediteure", {}),
        row("BTW nog nie oorbetaal", {}),
        row("Totale ontvangstes", {}),
        row("Uitgawes (inkomstestaat)", {}),
        row("Betalings (balansstaat)", {}),
        row("Beskikbaar gestel vir debiteure", {}),
        row("Krediteure betalings", {}),
        row("BTW oorbetaal", {}),
        row("Totale betalings", {}),
        row("Surplus/Tekort", {}),
        row("Begin bank", {}, "1150"),
        row("900/000 - Bank head", {}, "1000"),
        row("900/001 - Current", {}, "150"),
        row("Eind banksaldo bereken", {}, "1150"),
        row("Eind banksaldo bereken", {}, "1150"),
        row("900/000 - Bank head", {}, "1000"),
        row("900/001 - Current", {}, "150"),
    };
    EXPECT_EQ(rows(), want);

    // An empty chart still gives the sixteen rows, all zero.
    db().execute("DELETE FROM Kodelys; DELETE FROM Transaksies;");
    runBudget("empty chart", mrNo, false);
    const std::vector<std::string> empty = rows();
    ASSERT_EQ(empty.size(), 16u);
    for (const std::string& r : empty) EXPECT_TRUE(r.ends_with("|0|0|0|0|0|0|0|0|0|0|0|0")) << r;
    expectClean();
}

TEST_F(CashFlowBudget, IsPrintedOnALandscapePageWithItsAmountsAsTheyStand) {
    budgetYear();
    budget("100/001", "BK7", "1234.5");
    runBudget("Budget", mrYes, false);
    expectLines(printed,
                {"Acme Trading", "Begrotings detail per periode",
                 "Description Mar 2024 Apr 2024 May 2024 Jun 2024 Jul 2024 Aug 2024 Sep 2024 Oct 2024 Nov 2024 "
                 "Dec 2024 Jan 2025 Feb 2025",
                 "Inkomstes (inkomstestaat) 100 30 50 0 0 0 1234.5 0 0 0 0 0",
                 "100/001 - Sales 100 0 50 0 0 0 1234.5 0 0 0 0 0",
                 "Surplus/Tekort 105 13 10 -11 1 0 1234.5 0 0 0 0 0",
                 "900/003 - Card 0 0 0 0 0 0 -20 -20 -20 -20 -20 -20",
                 // Rows 15 and 16 carry one label.
                 "Eind banksaldo bereken 1255 1163 1260 1239 1251 1250 2464.5 1230 1230 1230 1230 1230",
                 "Eind banksaldo bereken 1150 1250 1250 1250 1250 1230 1230 1230 1230 1230 1230 1230"});
    EXPECT_FALSE(test::hasLine(printed, "Eind rekenaar saldo")) << test::joined(printed);
    expectFooter(printed);
    bool landscape = false;
    for (const std::string& l : test::pdfInfo(lastPdf))
        landscape |= l.find("Page size:") == 0 && l.find(" 842 x 595 ") != std::string::npos;
    EXPECT_TRUE(landscape) << test::joined(test::pdfInfo(lastPdf));
    expectClean();
}

TEST_F(CashFlowBudget, LayoutHasItsSizesAndNoFrames) {
    Dataset table("KTable", "KVloei");
    table.setConnection(&db());
    table.setIndexFieldNames("RecNo");
    table.open();
    ledger::HeadingRecord heading{"CDS_ProefBalans", "FRDS_ProefBalans", {"OpskrifLabel"}, {}};
    ledger::HeadingRecord& months = cashflow::kvPerPeriodeRecord();
    const std::unique_ptr<report::Report> r = cashflow::makeBudgetReport(table, "Acme Trading", heading, months);
    EXPECT_EQ(r->name(), "FR_Kontantvloeibegroting");
    EXPECT_EQ(r->page.orientation, report::Orientation::Landscape);
    EXPECT_EQ(r->page.leftMm, 5);
    EXPECT_EQ(r->page.rightMm, 5);
    EXPECT_EQ(r->page.topMm, 10);
    EXPECT_EQ(r->page.bottomMm, 10);

    struct Cell {
        report::BandKind band;
        double bandHeight;
        const char* name;
        double x, width, points;
        bool bold;
        Qt::Alignment align;
    };
    const Cell cells[] = {
        {report::BandKind::ReportTitle, 16, "Naam", 0, 287, 16, true, Qt::AlignHCenter},
        {report::BandKind::ReportTitle, 16, "OpskrifLabel", 0, 287, 16, true, Qt::AlignHCenter},
        {report::BandKind::PageHeader, 7, "HeadDescription", 0, 53, 10, true, Qt::AlignHCenter},
        {report::BandKind::PageHeader, 7, "M1", 53, 19.5, 10, true, Qt::AlignHCenter},
        {report::BandKind::PageHeader, 7, "M12", 53 + 11 * 19.5, 19.5, 10, true, Qt::AlignHCenter},
        {report::BandKind::MasterData, 7, "Beskrywing", 0, 53, 10, false, Qt::AlignLeft},
        {report::BandKind::MasterData, 7, "P1", 53, 19.5, 10, false, Qt::AlignHCenter},
        {report::BandKind::MasterData, 7, "P7", 53 + 6 * 19.5, 19.5, 10, false, Qt::AlignHCenter},
        {report::BandKind::MasterData, 7, "P12", 53 + 11 * 19.5, 19.5, 10, false, Qt::AlignHCenter},
        {report::BandKind::PageFooter, 6, "Printed", 0, 103, 10, false, Qt::AlignLeft},
        {report::BandKind::PageFooter, 6, "PageNo", 287 - 55, 55, 10, false, Qt::AlignRight},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        report::Band* band = r->band(c.band);
        ASSERT_NE(band, nullptr);
        EXPECT_DOUBLE_EQ(band->heightMm(), c.bandHeight);
        const report::TextObject* t = band->findText(c.name);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->rectMm.left(), c.x, 1e-9);
        EXPECT_NEAR(t->rectMm.width(), c.width, 1e-9);
        EXPECT_EQ(t->fontFamily, "Arial");
        EXPECT_EQ(t->fontSize, c.points);
        EXPECT_EQ(t->isBold, c.bold);
        EXPECT_EQ(t->alignment & Qt::AlignHorizontal_Mask, c.align);
        EXPECT_EQ(t->frameSides, report::NoFrame);
        EXPECT_FALSE(t->moneyFormat.has_value());
        EXPECT_FALSE(t->wordWrap);
        EXPECT_FALSE(t->canGrow);
    }
}

TEST_F(CashFlowBudget, SheetCarriesTheEnglishRowsFromRowFour) {
    budgetYear();
    runBudget("sheet", mrYes, true);
    const std::vector<std::string> kv = rows();
    // The progress bar ran over the rows left after the zero lines went and is back at its start.
    EXPECT_EQ(GrootbForm->Progress->maximum(), 29);
    EXPECT_EQ(GrootbForm->Progress->value(), 0);
    // The sheet's rows are KVloei's, under the English labels.
    const std::vector<std::string> screen = budgetYearRows(true);
    ASSERT_EQ(kv.size(), screen.size());
    EXPECT_EQ(kv.front(), row("Income (income statement)", {"100", "30", "50"}));
    EXPECT_EQ(kv[kv.size() - 4], row("End bank balance calculated", {"1150", "1250", "1250", "1250", "1250", "1230"}, "1230"));
    expectLines(sheet, {"sheet|Budget", "merged|A1:M1", "width|A|30", "width|B|12", "width|G|12", "width|M|12",
                        "A1|s|Acme Trading Budgets detail by period|FFC0C0C0|all||General",
                        "A3|s|Description|FFC0C0C0|all||General", "B3|s|Mar 2024|FFC0C0C0|all||General",
                        "M3|s|Feb 2025|FFC0C0C0|all||General", "A4|s|Income (income statement)||all||General",
                        "A5|s|100/001 - Sales||all||General", "B5|n|100||all||General", "D5|n|50||all||General",
                        "A7|s|Loans (balance sheet)||all||General", "A21|s|VAT payable||all||General",
                        "A23|s|Surplus/Deficit||all||General", "E23|n|-11||all||General",
                        "A24|s|Start banking||all||General", "A28|s|End bank balance calculated||all||General",
                        "C28|n|1163||all||General", "A29|s|End bank balance calculated||all||General",
                        "C29|n|1250||all||General", "A32|s|900/003 - Card||all||General",
                        "H32|n|-20||all||General"});
    // Every KVloei row lands in sheet rows 4 to n + 3 with its twelve amounts; nothing below, no totals row.
    const size_t n = kv.size();
    EXPECT_EQ(n, 29u);
    const char* columns = "BCDEFGHIJKLM";
    for (size_t r = 0; r < n; ++r) {
        const QStringList cells = QString::fromStdString(kv[r]).split('|');
        EXPECT_TRUE(test::hasLine(sheet, "A" + std::to_string(r + 4) + "|s|" + cells[0].toStdString() + "||all||General"))
            << r;
        for (size_t k = 1; k <= 12; ++k)
            EXPECT_TRUE(test::hasLine(sheet, std::string(1, columns[k - 1]) + std::to_string(r + 4) + "|n|" +
                                                 cells[static_cast<int>(k)].toStdString() + "||all||General"))
                << kv[r] << " " << k;
    }
    EXPECT_TRUE(test::linesStarting(sheet, "A" + std::to_string(n + 4) + "|").empty()) << test::joined(sheet);
    EXPECT_TRUE(test::linesStarting(sheet, "A2|").empty()) << test::joined(sheet);
    for (const std::string& l : sheet) {
        EXPECT_EQ(l.find("|f|"), std::string::npos) << l;
        EXPECT_EQ(l.find("|b|"), std::string::npos) << l;
    }
    expectClean();

    // "No" in the sheet leaves the debtors' and creditors' accounts out as on screen.
    runBudget("sheet without detail", mrNo, true);
    EXPECT_EQ(rows().size(), 26u);
    expectLines(sheet, {"A9|s|Debtors receipts||all||General", "A10|s|Available from creditors||all||General"});
    expectClean();
}

TEST_F(CashFlowBudget, AFullAccountLineIsStoredAndShownWhole) {
    budgetYear();
    budget("300/000", "BD1", "12");
    runBudget("long name", mrNo, false);
    const std::string line = std::string("300/000 - ") + kLongName;  // 50 characters
    ASSERT_EQ(line.size(), 50u);
    EXPECT_TRUE(std::ranges::count(rows(), row(line, {"12"})) == 1) << test::joined(rows());
    // On the page the line keeps to its cell, clipped at its edge, with its amounts beside it.
    EXPECT_FALSE(test::linesStarting(printed, "300/000 - Equipment hire and maintenance").empty()) << test::joined(printed);
    expectLines(printed, {"Uitgawes (inkomstestaat) 12 10 0 20 0 0 0 0 0 0 0 0"});
}

TEST_F(CashFlowBudget, AReportAfterABudgetSheetThatCannotBeWrittenRunsClean) {
    budgetYear();
    const fs::path blocked = outDir / "Budget.xlsx";
    fs::create_directories(blocked / "in the way");
    {
        test::ModalDriver driver;
        driver.expect({"Print detail of debtors/creditors?", mrYes});
        driver.expect({"", mrOk});
        withWindow([&] { command("CashFlowBudget1")->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        ASSERT_EQ(driver.boxes().size(), 2u);
        EXPECT_EQ(driver.boxes()[1].title, "Error");
    }
    expectClean();
    EXPECT_TRUE(GrootbForm->MainMenu1->isEnabled());
    // The rows were written in full before the sheet failed.
    ASSERT_EQ(rows().size(), 29u);
    EXPECT_EQ(rows().front(), row("Income (income statement)", {"100", "30", "50"}));
    fs::remove_all(blocked);
    runBudget("after", mrNo, false);
    EXPECT_EQ(rows(), budgetYearRows(false));
    runBudget("after", mrYes, true);
    expectClean();
}

TEST_F(CashFlowBudget, WalksTheWholeChartWhateverTheAccountViewShows) {
    budgetYear();
    test::ModalDriver driver;
    driver.expect({kQuestion, mrYes});
    driver.expectWindow(preview("filtered"));
    withWindow([&] {
        // The user narrowed the ledger window's account view to one account.
        GrootbForm->HTable->setFilter("GBRek = '100/001'");
        GrootbForm->HTable->setFiltered(true);
        ASSERT_EQ(GrootbForm->HTable->recordCount(), 1);
        command("Kontantvloeibegroting1")->trigger();
    });
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(rows(), budgetYearRows(true));
    expectClean();
}
