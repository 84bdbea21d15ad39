// The cash-flow statement per period with its account lines, as the ledger window runs it from its menus
// on a small year computed by hand: the question answered Yes or No or its box closed, `KVloei` read back
// in RecNo order, the preview read from its PDF and the sheet read back with openpyxl.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <memory>

#include "CashFlowCommands.h"
#include "CashFlowSupport.h"
#include "Desktop.h"
#include "GrootbUnit.h"
#include "LedgerReportSupport.h"
#include "ModalDriver.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

const char* const kQuestion = "Print detail of debtors/creditors?";
const std::string kLongName = "Interest on fixed deposits at First Bank";       // Rekening's 40 characters
const std::string kLongerName = "Repairs and maintenance of the delivery fleet";  // 45 characters

// How the question is met: answered with a button, or its box closed with the window's close button.
enum class Answer { Yes, No, Closed };

// "label|P1|...|P12": the amounts of `first`, then `rest` up to column 12.
std::string row(const std::string& label, const std::vector<std::string>& first, const std::string& rest = "0") {
    std::string s = label;
    for (size_t k = 0; k < 12; ++k) s += "|" + (k < first.size() ? first[k] : rest);
    return s;
}

class CashFlowDetailPerPeriod : public test::CashFlowYearTest {
protected:
    // The year:
    //   000/000 Suspense p1 D 1000 and 500/001 Profit p1 K 1000        no class: no row, no line
    //   100/001 Sales    p1 K 50; p3 D 20        a receipts line and a payments line
    //   200/000 Rent     p2 D 20                 a payments line only
    //   300/000 Stock    p0 K 15                 moves only in period 0: no line at all
    //   400/000 (40-character name) p4 K 12.34
    //   450/000 (45-character name) p5 D 1
    //   600/000 Debtor   p1 D 5; p2 K 5          700/000 Creditor p3 K 30
    //   800/000 VAT      p2 D 3                  801/000 Provision p3 K 8 (the balance sheet's)
    //   900/000 Bank     no legs: its two lines stay zero
    //   900/001 Current  p1 D 50; p2 K 20; p3 D 30
    //   900/002 Savings  p0 D 1000                only an opening balance
    void year() {
        for (const auto& [no, name] : std::vector<std::pair<const char*, std::string>>{
                 {"000/000", "Suspense"}, {"100/001", "Sales"}, {"200/000", "Rent"}, {"300/000", "Stock"},
                 {"400/000", kLongName}, {"450/000", kLongerName}, {"500/001", "Profit"}, {"600/000", "Debtor"},
                 {"700/000", "Creditor"}, {"800/000", "VAT"}, {"801/000", "Provision"}, {"900/000", "Bank"},
                 {"900/001", "Current"}, {"900/002", "Savings"}})
            account(no, name);
        leg("000/000", 1, "1000", "");
        leg("500/001", 1, "", "1000");
        leg("100/001", 1, "", "50");
        leg("100/001", 3, "20", "");
        leg("200/000", 2, "20", "");
        leg("300/000", 0, "", "15");
        leg("400/000", 4, "", "12.34");
        leg("450/000", 5, "1", "");
        leg("600/000", 1, "5", "");
        leg("600/000", 2, "", "5");
        leg("700/000", 3, "", "30");
        leg("800/000", 2, "3", "");
        leg("801/000", 3, "", "8");
        leg("900/001", 1, "50", "");
        leg("900/001", 2, "", "20");
        leg("900/001", 3, "30", "");
        leg("900/002", 0, "1000", "");
    }

    // The year's rows on screen; the debtors' and creditors' lines only when listed.
    static std::vector<std::string> screenRows(bool listed) {
        std::vector<std::string> rows = {
            row("Inkomstes (inkomstestaat)", {"50", "0", "0", "12.34"}),
            row("100/001 - Sales", {"50"}),
            row("400/000 - " + kLongName, {"0", "0", "0", "12.34"}),
            row("Lenings (balansstaat)", {"0", "0", "8"}),
            row("801/000 - Provision", {"0", "0", "8"}),
            row("Debiteure ontvangstes", {"0", "5"}),
            row("600/000 - Debtor", {"0", "5"}),
            row("Beskikbaar deur krediteure", {"0", "0", "30"}),
            row("700/000 - Creditor", {"0", "0", "30"}),
            row("BTW nog nie oorbetaal", {}),
            row("Totale ontvangstes", {"50", "5", "38", "12.34"}),
            row("Uitgawes (inkomstestaat)", {"0", "20", "20", "0", "1"}),
            row("100/001 - Sales", {"0", "0", "20"}),
            row("200/000 - Rent", {"0", "20"}),
            row("450/000 - " + kLongerName, {"0", "0", "0", "0", "1"}),
            row("Betalings (balansstaat)", {}),
            row("Beskikbaar gestel vir debiteure", {"5"}),
            row("600/000 - Debtor", {"5"}),
            row("Krediteure betalings", {}),
            row("BTW oorbetaal", {"0", "3"}),
            row("Totale betalings", {"5", "23", "20", "0", "1"}),
            row("Surplus/Tekort", {"45", "-18", "18", "12.34", "-1"}),
            row("Begin bank", {"1000", "1050", "1030"}, "1060"),
            row("900/001 - Current", {"0", "50", "30"}, "60"),
            row("900/002 - Savings", {}, "1000"),
            // The calculated closing balance starts from each column's own opening balance.
            row("Eind banksaldo bereken", {"1045", "1032", "1048", "1072.34", "1059"}, "1060"),
            row("Eind banksaldo bereken", {"1050", "1030"}, "1060"),
            row("900/001 - Current", {"50", "30"}, "60"),
            row("900/002 - Savings", {}, "1000"),
        };
        if (!listed)
            for (const char* line : {"600/000 - Debtor", "700/000 - Creditor"})
                std::erase_if(rows, [&](const std::string& r) { return r.starts_with(line); });
        return rows;
    }

    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const test::CashTableRow& r : kvloei()) {
            std::string s = r[0];
            for (size_t k = 1; k <= 12; ++k) s += "|" + r[k];
            out.push_back(s);
        }
        return out;
    }

    // Runs the preview or the sheet, meeting the question as `answer` says; the preview is exported as
    // "<name>.pdf", the sheet read into `sheet`.
    void run(const std::string& name, bool toSheet, Answer answer) {
        std::unique_ptr<test::ModalDriver> driver;
        auto outputSteps = [&] {
            if (!toSheet) driver->expectWindow(preview(name));
        };
        question = {};
        QTimer closer;
        if (answer == Answer::Closed) {
            // The box is closed as a user closes its window; the driver for the preview starts only then.
            closer.setInterval(5);
            QObject::connect(&closer, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible()) return;
                closer.stop();
                question = {box->windowTitle(), box->text(), true};
                EXPECT_NE(box->findChild<QAbstractButton*>("Yes"), nullptr);
                EXPECT_NE(box->findChild<QAbstractButton*>("No"), nullptr);
                box->close();
                driver = std::make_unique<test::ModalDriver>();
                outputSteps();
            });
            closer.start();
        } else {
            driver = std::make_unique<test::ModalDriver>();
            driver->expect({kQuestion, answer == Answer::Yes ? mrYes : mrNo});
            outputSteps();
        }
        withWindow([&] {
            command(toSheet ? "DetailperPeriod1" : "DetailperPeriode1")->trigger();
            progressMaximum = GrootbForm->Progress->maximum();
        });
        ASSERT_TRUE(driver) << "the question was never asked";
        EXPECT_EQ(driver->pending(), 0);
        EXPECT_TRUE(driver->unexpected().isEmpty()) << driver->unexpected().join(" / ").toStdString();
        if (answer != Answer::Closed) {
            ASSERT_FALSE(driver->boxes().empty());
            question = driver->boxes().front();
        }
        EXPECT_EQ(question.title.toStdString(), "Confirm");
        EXPECT_EQ(question.text.toStdString(), kQuestion);
        if (toSheet) readSheet("Detail per Period");
    }

    test::SeenBox question;
    int progressMaximum = -1;
};

// English labels of the same rows, as the sheet shows them.
std::string english(std::string r) {
    const std::pair<const char*, const char*> labels[] = {
        {"Inkomstes (inkomstestaat)", "Income (income statement)"}, {"Lenings (balansstaat)", "Loans (balance sheet)"},
        {"Debiteure ontvangstes", "Debtors receipts"}, {"Beskikbaar deur krediteure", "Available from creditors"},
        {"BTW nog nie oorbetaal", "VAT not yet paid"}, {"Totale ontvangstes", "Total receipts"},
        {"Uitgawes (inkomstestaat)", "Expenses (income statement)"},
        {"Betalings (balansstaat)", "Payments (balance sheet)"},
        {"Beskikbaar gestel vir debiteure", "Made available to debtors"},
        {"Krediteure betalings", "Creditors payments"}, {"BTW oorbetaal", "VAT payable"},
        {"Totale betalings", "Total payments"}, {"Surplus/Tekort", "Surplus/Deficit"},
        {"Begin bank", "Start banking"}, {"Eind banksaldo bereken", "End bank balance calculated"}};
    for (const auto& [af, en] : labels)
        if (r.starts_with(std::string(af) + "|")) return en + r.substr(std::string(af).size());
    return r;
}

}  // namespace

TEST_F(CashFlowDetailPerPeriod, TheAnswerListsTheDebtorsAndCreditorsOnScreenUnlessNoAndInTheSheetOnlyOnYes) {
    year();
    struct Case {
        const char* name;
        bool toSheet;
        Answer answer;
        bool listed;
    };
    // Closing the Yes/No box answers No here, so a closed box lists them in neither form.
    for (const Case& c : {Case{"screen yes", false, Answer::Yes, true}, Case{"screen no", false, Answer::No, false},
                          Case{"screen closed", false, Answer::Closed, false},
                          Case{"sheet yes", true, Answer::Yes, true}, Case{"sheet no", true, Answer::No, false},
                          Case{"sheet closed", true, Answer::Closed, false}}) {
        SCOPED_TRACE(c.name);
        run(c.name, c.toSheet, c.answer);
        std::vector<std::string> want = screenRows(c.listed);
        if (c.toSheet) std::transform(want.begin(), want.end(), want.begin(), english);
        EXPECT_EQ(rows(), want);
        expectClean();
    }
}

TEST_F(CashFlowDetailPerPeriod, LinesOfTheOtherClassesAndTheBanksStayWhatEverTheAnswer) {
    year();
    run("no", false, Answer::No);
    const std::vector<std::string> got = rows();
    // The sixteen rows all stay, twelve zeros included, and sum every account of their class.
    std::vector<std::string> labels;
    for (const std::string& r : got)
        if (r.find(" - ") == std::string::npos) labels.push_back(r.substr(0, r.find('|')));
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "Inkomstes (inkomstestaat)", "Lenings (balansstaat)", "Debiteure ontvangstes",
                          "Beskikbaar deur krediteure", "BTW nog nie oorbetaal", "Totale ontvangstes",
                          "Uitgawes (inkomstestaat)", "Betalings (balansstaat)", "Beskikbaar gestel vir debiteure",
                          "Krediteure betalings", "BTW oorbetaal", "Totale betalings", "Surplus/Tekort", "Begin bank",
                          "Eind banksaldo bereken", "Eind banksaldo bereken"}));
    EXPECT_TRUE(test::hasLine(got, row("Debiteure ontvangstes", {"0", "5"})));
    EXPECT_TRUE(test::hasLine(got, row("Beskikbaar gestel vir debiteure", {"5"})));
    EXPECT_TRUE(test::hasLine(got, row("Betalings (balansstaat)", {})));
    // Lines carry no leading blanks; accounts of no class, the period-0-only account and the head bank
    // account without legs have none left.
    for (const std::string& r : got) {
        EXPECT_NE(r.front(), ' ') << r;
        for (const char* gone : {"000/000", "500/001", "300/000", "900/000", "800/000"})
            EXPECT_FALSE(r.starts_with(gone)) << r;
    }
}

TEST_F(CashFlowDetailPerPeriod, TheZeroLinesAreDroppedBeforeTheRowsAreWritten) {
    year();
    // Without the removal the year has a line for each account under each of its rows.
    run("all zero", true, Answer::Yes);
    const std::vector<std::string> got = rows();
    EXPECT_EQ(got.size(), 29u);
    for (const std::string& r : got) {
        if (r.find(" - ") != std::string::npos) {
            EXPECT_NE(r.substr(r.find('|')), row("", {})) << r;
        }
    }
    // The progress bar counts the rows left after the removal, one sheet row each from row 4 on.
    EXPECT_EQ(progressMaximum, 29);
    EXPECT_FALSE(test::linesStarting(sheet, "A32|s|900/002 - Savings").empty()) << test::joined(sheet);
    EXPECT_TRUE(test::linesStarting(sheet, "A33|").empty()) << test::joined(sheet);
}

TEST_F(CashFlowDetailPerPeriod, ALineLongerThanItsColumnIsStoredWhole) {
    year();
    run("long", false, Answer::Yes);
    const std::vector<test::CashTableRow> table = kvloei();
    std::vector<std::string> lines;
    for (const test::CashTableRow& r : table)
        if (r[0].starts_with("4")) lines.push_back(r[0]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "400/000 - " + kLongName);
    EXPECT_EQ(lines[0].size(), 50u);
    EXPECT_EQ(lines[1], "450/000 - " + kLongerName);
    EXPECT_EQ(lines[1].size(), 55u);
}

TEST_F(CashFlowDetailPerPeriod, AmountsAreExactWhereTheirDoubleSumsLeaveAResidue) {
    account("900/003", "Float");
    account("100/002", "Tips");
    // 0.1 + 0.2 - 0.3 is not 0 in doubles: the bank's balances from period 3 on are exactly 0, and the
    // tips, whose legs of one period net to nothing, leave no line.
    leg("900/003", 1, "0.1", "");
    leg("900/003", 2, "0.2", "");
    leg("900/003", 3, "", "0.3");
    leg("100/002", 4, "0.1", "");
    leg("100/002", 4, "0.2", "");
    leg("100/002", 4, "", "0.3");
    run("residue", false, Answer::Yes);
    const std::vector<std::string> got = rows();
    EXPECT_TRUE(test::hasLine(got, row("900/003 - Float", {"0", "0.1", "0.3"}))) << test::joined(got);
    EXPECT_TRUE(test::hasLine(got, row("900/003 - Float", {"0.1", "0.3"}))) << test::joined(got);
    EXPECT_TRUE(test::hasLine(got, row("Eind banksaldo bereken", {"0.1", "0.3"}))) << test::joined(got);
    for (const std::string& r : got) EXPECT_FALSE(r.starts_with("100/002")) << r;
    // Not a trace left in the stored amounts where they are 0.
    sqlite3_stmt* st = db().prepare("SELECT COUNT(*) FROM KVloei WHERE Beskrywing LIKE '900/003%' AND P4 <> 0");
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 0);
    sqlite3_reset(st);
}

TEST_F(CashFlowDetailPerPeriod, TheStatementIsPrintedWithItsLinesUnderTheRows) {
    year();
    run("Detail per period", false, Answer::Yes);
    test::expectLines(printed,
                      {"Acme Trading", "Cash flow statement per period",
                       "Description Mar 2024 Apr 2024 May 2024 Jun 2024 Jul 2024 Aug 2024 Sep 2024 Oct 2024 Nov 2024 "
                       "Dec 2024 Jan 2025 Feb 2025",
                       "Inkomstes (inkomstestaat) 50.00 0.00 0.00 12.34 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00",
                       "100/001 - Sales 50.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00",
                       "900/002 - Savings 1,000.00 1,000.00 1,000.00 1,000.00 1,000.00 1,000.00 1,000.00 1,000.00 "
                       "1,000.00 1,000.00 1,000.00 1,000.00",
                       "Eind banksaldo bereken 1,045.00 1,032.00 1,048.00 1,072.34 1,059.00 1,060.00 1,060.00 "
                       "1,060.00 1,060.00 1,060.00 1,060.00 1,060.00",
                       "Eind banksaldo bereken 1,050.00 1,030.00 1,060.00 1,060.00 1,060.00 1,060.00 1,060.00 "
                       "1,060.00 1,060.00 1,060.00 1,060.00 1,060.00"});
    test::expectFooter(printed);
    // The class row above its lines, the lines in account order.
    auto at = [&](const std::string& start) {
        for (size_t i = 0; i < printed.size(); ++i)
            if (printed[i].starts_with(start)) return static_cast<int>(i);
        return -1;
    };
    EXPECT_LT(at("Inkomstes (inkomstestaat)"), at("100/001 - Sales"));
    EXPECT_LT(at("100/001 - Sales"), at("400/000 - "));
    EXPECT_LT(at("400/000 - "), at("Lenings (balansstaat)"));
    EXPECT_LT(at("Begin bank"), at("900/001 - Current"));
    bool landscape = false;
    for (const std::string& l : test::pdfInfo(lastPdf))
        landscape |= l.find("Page size:") == 0 && l.find(" 842 x 595 ") != std::string::npos;
    EXPECT_TRUE(landscape) << test::joined(test::pdfInfo(lastPdf));
    expectClean();
}

TEST_F(CashFlowDetailPerPeriod, TheSheetCarriesTheRowsAndLinesAsValues) {
    year();
    run("sheet", true, Answer::Yes);
    test::expectLines(sheet, {"sheet|Detail per Period", "merged|A1:M1", "width|A|50", "width|B|12", "width|M|12",
                              "A1|s|Acme Trading Cash flow statement per period|FFC0C0C0|all||General",
                              "A3|s|Description|FFC0C0C0|all||General", "B3|s|Mar 2024|FFC0C0C0|all||General",
                              "M3|s|Feb 2025|FFC0C0C0|all||General"});
    EXPECT_TRUE(test::linesStarting(sheet, "A2|").empty()) << test::joined(sheet);
    const std::vector<std::string> want = screenRows(true);
    const char* columns = "BCDEFGHIJKLM";
    for (size_t r = 0; r < want.size(); ++r) {
        const std::string sheetRow = std::to_string(r + 4);
        const QStringList parts = QString::fromStdString(english(want[r])).split('|');
        EXPECT_TRUE(test::hasLine(sheet, "A" + sheetRow + "|s|" + parts[0].toStdString() + "||all||General"))
            << sheetRow << " " << test::joined(sheet);
        for (int k = 1; k <= 12; ++k)
            EXPECT_TRUE(test::hasLine(sheet, std::string(1, columns[k - 1]) + sheetRow + "|n|" +
                                                 parts[k].toStdString() + "||all||General"))
                << sheetRow << " " << k;
    }
    for (const std::string& l : sheet) {
        EXPECT_EQ(l.find("|f|"), std::string::npos) << l;
        EXPECT_EQ(l.find("|b|"), std::string::npos) << l;
    }
    expectClean();
}

TEST_F(CashFlowDetailPerPeriod, AnEmptyChartGivesTheSixteenRowsWithoutLines) {
    for (bool chart : {true, false}) {
        SCOPED_TRACE(chart ? "accounts without legs" : "no accounts");
        db().execute("DELETE FROM Kodelys; DELETE FROM Transaksies;");
        if (chart) accounts({"100/001", "600/000", "700/000", "900/000", "900/001"});
        run("empty", false, Answer::Yes);
        const std::vector<test::CashTableRow> table = kvloei();
        ASSERT_EQ(table.size(), 16u);
        for (const test::CashTableRow& r : table) {
            EXPECT_EQ(r[0].find('-'), std::string::npos) << r[0];
            for (size_t p = 1; p <= 12; ++p) EXPECT_EQ(r[p], "0") << r[0] << " P" << p;
        }
        expectClean();
    }
}

TEST_F(CashFlowDetailPerPeriod, AReportAfterASheetThatCannotBeWrittenRunsClean) {
    year();
    const fs::path blocked = outDir / "Detail per Period.xlsx";
    fs::create_directories(blocked / "in the way");
    {
        test::ModalDriver driver;
        driver.expect({kQuestion, mrYes});
        driver.expect({"", mrOk});
        withWindow([&] { command("DetailperPeriod1")->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        ASSERT_EQ(driver.boxes().size(), 2u);
        EXPECT_EQ(driver.boxes()[1].title.toStdString(), "Error");
    }
    expectClean();
    EXPECT_TRUE(GrootbForm->MainMenu1->isEnabled());
    fs::remove_all(blocked);

    run("after", false, Answer::Yes);
    EXPECT_EQ(rows(), screenRows(true));
    run("after", true, Answer::No);
    EXPECT_FALSE(test::linesStarting(sheet, "A29|s|900/002 - Savings").empty()) << test::joined(sheet);
    expectClean();
}

TEST_F(CashFlowDetailPerPeriod, AReportWhoseRowsCannotAllBeWrittenLeavesTheLastReportAsItWas) {
    year();
    run("before", false, Answer::No);
    const std::vector<std::string> before = rows();
    ASSERT_EQ(before.size(), 26u);
    // The table takes no more than 27 rows: the last two lines of the next report fail.
    db().execute("CREATE TRIGGER KVloeiFull BEFORE INSERT ON KVloei WHEN (SELECT COUNT(*) FROM KVloei) >= 27 "
                 "BEGIN SELECT RAISE(ABORT, 'KVloei is full'); END;");
    {
        test::ModalDriver driver;
        driver.expect({kQuestion, mrYes});
        driver.expect({"KVloei is full", mrOk});
        withWindow([&] { command("DetailperPeriod1")->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    }
    EXPECT_EQ(rows(), before);
    EXPECT_FALSE(fs::exists(outDir / "Detail per Period.xlsx"));
    expectClean();
    db().execute("DROP TRIGGER KVloeiFull");
    run("after", true, Answer::Yes);
    EXPECT_EQ(rows().size(), 29u);
}
