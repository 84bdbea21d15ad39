// The VAT summary, the VAT detail and the detailed ledgers as the ledger window runs them from its menus,
// on a small year computed by hand: the options dialog answered, the preview exported to PDF and read
// back, the sheet read back with openpyxl, the totals stored; and what each command leaves behind however
// it ends (cancelled, stopped by the recalculation, a sheet that cannot be written).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "BTWunit.h"
#include "DataUnit.h"
#include "Desktop.h"
#include "GrootbUnit.h"
#include "LedgerReportSupport.h"
#include "LedgerYearFixture.h"
#include "ModalDriver.h"
#include "OpsiesF.h"
#include "PreparedReport.h"
#include "PreviewWindow.h"
#include "Report.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

const char* const kHeadError = "There is transactions under a HEAD ACCOUNT that has SUB ACCOUNT. Correct this problem!";

// A year with the VAT codes 0 (0 %), 1 (15 %) and 5 (14 %, never used), and these legs:
//
//   800/000 p1 03-10  D 15           Hoev 115   code 1   INV1 REF1 Purchase A
//   800/000 p2 04-12  K 30           Hoev 230   code 1   INV2 REF2 Sale B
//   800/000 p3 05-05  D 4.50  K 0    Hoev 34.50 code 1   JV3  J3   Journal C (both sides set: a debit)
//   800/000 p2 04-20  K 0            Hoev 1000  code 0   INV4 REF4 Export D
//   800/000 p1 03-20  D 7            Hoev 50    no code            No code G
//   801/000 p2 04-25  D 9            Hoev 69    code 1             Provision
//   100/001 p1 03-10  K 1000         Hoev 2                        Sale one
//   100/001 p2 04-15  K 500          Hoev 1                        Sale two
//   900/001 p1 03-10  D 1000                                       Deposit one
//   900/001 p2 04-15  D 500                                        Deposit two
//   900/001 p4 06-30  D 40                                         Deposit four
//
// Whole year, code 1: VAT debit 15 + 4.50 = 19.50, credit 30; printed at 15 %: inclusive debit
// 19.50 x 115 / 15 = 149.50, inclusive credit 230, payable 10.50. Code 0: inclusive credit 1000.
// Periods 2 to 3, code 1: debit 4.50 (inclusive 34.50), credit 30, payable 25.50.
class VatLedgerCommands : public test::LedgerYearTest {
protected:
    void SetUp() override {
        LedgerYearTest::SetUp();
        db().execute("DELETE FROM Firma; INSERT INTO Firma (Naam) VALUES ('Acme Trading'); DELETE FROM BTWTipes;");
        outDir = tmp.path() / "sheets";
        fs::create_directories(outDir);
        setWorkbookOutputFolder(outDir);
        smallYear();
    }
    void TearDown() override {
        setWorkbookOutputFolder({});
        LedgerYearTest::TearDown();
    }

    void code(int kode, const std::string& name, const std::string& rate) { test::addVatCode(db(), kode, name, rate); }
    void leg(const std::string& acc, int period, const std::string& date, const std::string& debit,
             const std::string& credit, const std::string& hoev, const std::string& recon, const std::string& text,
             const std::string& faktuur = "", const std::string& ref = "") {
        test::addVatLeg(db(), {acc, period, date, debit, credit, hoev, recon, text, faktuur, ref});
    }
    void smallYear() {
        code(0, "Zero rated", "0");
        code(1, "Standard", "15");
        code(5, "Unused", "14");
        for (auto [no, name] : std::vector<std::pair<const char*, const char*>>{
                 {"000/000", "Suspense"}, {"100/000", "Sales"}, {"100/001", "Local sales"}, {"800/000", "VAT control"},
                 {"801/000", "VAT provision"}, {"900/001", "Bank"}})
            account(no, name);
        leg("800/000", 1, "2024-03-10", "15", "", "115", "1", "Purchase A", "INV1", "REF1");
        leg("800/000", 2, "2024-04-12", "", "30", "230", "1", "Sale B", "INV2", "REF2");
        leg("800/000", 3, "2024-05-05", "4.5", "0", "34.5", "1", "Journal C", "JV3", "J3");
        leg("800/000", 2, "2024-04-20", "", "0", "1000", "0", "Export D", "INV4", "REF4");
        leg("800/000", 1, "2024-03-20", "7", "", "50", "", "No code G");
        leg("801/000", 2, "2024-04-25", "9", "", "69", "1", "Provision");
        leg("100/001", 1, "2024-03-10", "", "1000", "2", "", "Sale one");
        leg("100/001", 2, "2024-04-15", "", "500", "1", "", "Sale two");
        leg("900/001", 1, "2024-03-10", "1000", "", "", "", "Deposit one");
        leg("900/001", 2, "2024-04-15", "500", "", "", "", "Deposit two");
        leg("900/001", 4, "2024-06-30", "40", "", "", "", "Deposit four");
    }

    std::string one(const std::string& sql) { return test::sqlValue(db().handle(), sql); }
    std::vector<std::string> stored() {
        std::vector<std::string> rows;
        sqlite3_stmt* st = db().prepare("SELECT BTWKode, Debiet, Krediet FROM BTWTipes ORDER BY BTWKode");
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string r;
            for (int i = 0; i < 3; ++i) {
                if (i) r += "|";
                r += sqlite3_column_type(st, i) == SQLITE_NULL ? "~" : reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            }
            rows.push_back(r);
        }
        sqlite3_reset(st);
        return rows;
    }

    QAction* command(const char* name) { return test::ledgerCommand(name); }
    void withWindow(const std::function<void()>& steps) { test::withLedgerWindow(steps); }
    // Answers the report options dialog: `choose` sets what the user picks, then Accept (or Cancel).
    static test::WindowStep options(bool vat, std::function<void(TOpsiesForm&)> choose, bool accept = true) {
        return {"OpsiesForm", [vat, choose, accept](QWidget* w) {
                    auto& f = *static_cast<TOpsiesForm*>(w);
                    // The VAT reports offer no account range; the detailed ledgers offer the range and
                    // "Print zero accounts", never the debtors' and creditors' detail.
                    EXPECT_EQ(f.BRekList->isEnabled(), !vat);
                    EXPECT_EQ(f.ERekList->isEnabled(), !vat);
                    if (!vat) {
                        EXPECT_TRUE(f.NulCheck->isEnabled());
                        EXPECT_FALSE(f.DebKredCheck->isEnabled());
                    }
                    if (choose) choose(f);
                    test::click(accept ? f.Button1 : f.Button2);
                }};
    }
    // One preview as the command shows it: `during` looks at the window meanwhile, then the preview is
    // exported to PDF, read back and closed.
    test::WindowStep preview(const std::string& name, std::function<void()> during = {}) {
        return {"PreviewForm", [this, name, during](QWidget* w) {
                    auto* p = static_cast<report::PreviewWindow*>(w);
                    if (during) during();
                    if (!shot.empty()) {
                        p->resize(1100, 800);
                        QApplication::processEvents();
                        p->grab().save(QString::fromStdString(shot));
                        shot.clear();
                    }
                    const fs::path pdf = tmp.path() / (name + ".pdf");
                    p->setExportFileName(QString::fromStdString(pdf.string()));
                    p->ExportPdfClick();
                    p->CloseClick();
                    pdfs.push_back(pdf);
                    printed.push_back(test::pdfLines(pdf));
                }};
    }
    // Runs a preview command: the options answered, then `previews` previews (each looked at by `during`).
    void print(const char* commandName, bool vat, std::function<void(TOpsiesForm&)> choose = {}, int previews = 1,
               std::function<void()> during = {}) {
        printed.clear();
        test::ModalDriver driver;
        driver.expectWindow(options(vat, std::move(choose)));
        for (int i = 0; i < previews; ++i) driver.expectWindow(preview(std::string(commandName) + std::to_string(i), during));
        withWindow([&] { command(commandName)->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        ASSERT_EQ(static_cast<int>(printed.size()), previews);
    }
    // Runs a sheet command and reads the sheet back.
    void exportSheet(const char* commandName, const char* sheetName, bool vat,
                     std::function<void(TOpsiesForm&)> choose = {}) {
        test::ModalDriver driver;
        driver.expectWindow(options(vat, std::move(choose)));
        withWindow([&] { command(commandName)->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        const fs::path file = outDir / (std::string(sheetName) + ".xlsx");
        ASSERT_TRUE(fs::exists(file)) << file;
        sheet = test::sheetLines(file);
        fs::remove(file);
    }

    // Nothing of a command is left once it has ended: the flags clear, the views unfiltered, the dialog
    // freed, the run's records closed or empty, and no inclusive amount in either window's fields.
    void expectCleanState() {
        EXPECT_FALSE(BTWForm->CalckField);
        EXPECT_FALSE(GrootbForm->CalckField2);
        EXPECT_EQ(BTWForm->BTWList, nullptr);
        EXPECT_FALSE(GrootbForm->HTable->filtered());
        EXPECT_FALSE(GrootbForm->STable->filtered());
        EXPECT_EQ(GrootbForm->HTable->filter(), "");
        EXPECT_EQ(GrootbForm->STable->filter(), "");
        EXPECT_EQ(OpsiesForm, nullptr);
        EXPECT_FALSE(GrootbForm->CDS_ProefBalans.active());
        EXPECT_FALSE(GrootbForm->CDS_GBDetail.active());
        EXPECT_FALSE(GrootbForm->CDS_PrintOption.active());
        EXPECT_TRUE(GrootbForm->CDS_GBPerDet.active());
        EXPECT_FALSE(GrootbForm->CDS_GBPerDet.hasRow());
        EXPECT_FALSE(GrootbForm->busy());
        expectNoInclusiveAmounts();
    }
    void expectNoInclusiveAmounts() {
        Dataset& codes = BTWForm->Table1;
        if (codes.active())
            for (int r = 0; r < codes.recordCount(); ++r) {
                EXPECT_TRUE(codes.valueAt(r, codes.fieldIndex("InkDebiet")).isNull()) << r;
                EXPECT_TRUE(codes.valueAt(r, codes.fieldIndex("InkKrediet")).isNull()) << r;
            }
        Dataset& legs = *GrootbForm->STable;
        if (legs.active())
            for (int r = 0; r < legs.recordCount(); ++r) {
                EXPECT_TRUE(legs.valueAt(r, legs.fieldIndex("InkDebiet")).isNull()) << r;
                EXPECT_TRUE(legs.valueAt(r, legs.fieldIndex("InkKrediet")).isNull()) << r;
            }
    }

    fs::path outDir;
    std::string shot;
    std::vector<fs::path> pdfs;
    std::vector<std::vector<std::string>> printed;
    std::vector<std::string> sheet;
};

void expectLines(const std::vector<std::string>& lines, const std::vector<std::string>& want,
                 const std::vector<std::string>& absent = {}) {
    const std::string all = test::joined(lines);
    for (const std::string& w : want) EXPECT_TRUE(test::hasLine(lines, w)) << w << "\n" << all;
    for (const std::string& a : absent) EXPECT_EQ(all.find(a), std::string::npos) << a << "\n" << all;
}

void printZero(TOpsiesForm& f) { test::click(f.NulCheck); }

const std::vector<std::string> kWholeYearStored = {"0|0|0", "1|19.5|30", "5|0|0"};

}  // namespace

// ---------------------------------------------------------------------------------- VAT summary

namespace {
struct SummaryCase {
    const char* name;
    std::function<void(TOpsiesForm&)> choose;
    std::vector<std::string> stored;   // BTWKode|Debiet|Krediet
    std::vector<std::string> printed;  // lines of the printed summary
    std::vector<std::string> cells;    // cells of the summary sheet
};
}  // namespace

class VatSummaryCommands : public VatLedgerCommands, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(VatSummaryCommands, PrintAndSheetTheStoredTotalsOfTheRange) {
    const SummaryCase& c = GetParam();
    // Totals of an earlier run, replaced by this one's.
    db().execute("UPDATE BTWTipes SET Debiet = 111, Krediet = 222");
    print("BTWOpsomming1", true, c.choose, 1, [] {
        // While the summary is shown, the views hold the control account's legs of the range and the VAT
        // codes window works its inclusive amounts out of the window's list.
        EXPECT_EQ(GrootbForm->HTable->filter(), "( GBRek = '800/000' )");
        EXPECT_EQ(GrootbForm->STable->filter().rfind("( GBRek <> '000/000' )", 0), 0u) << GrootbForm->STable->filter();
        EXPECT_TRUE(BTWForm->CalckField);
        EXPECT_FALSE(GrootbForm->CalckField2);
        EXPECT_EQ(BTWForm->BTWList, &GrootbForm->BTWList);
        ASSERT_EQ(GrootbForm->BTWList.size(), 3u);
        EXPECT_EQ(GrootbForm->BTWList[0].Code, "0");
        EXPECT_EQ(GrootbForm->BTWList[1].Code, "1");
        EXPECT_EQ(GrootbForm->BTWList[2].Code, "5");
    });
    expectLines(printed[0], c.printed);
    EXPECT_EQ(stored(), c.stored);
    expectCleanState();

    db().execute("UPDATE BTWTipes SET Debiet = 111, Krediet = 222");
    exportSheet("VATSummary1", "VAT Summary", true, c.choose);
    expectLines(sheet, c.cells);
    EXPECT_EQ(stored(), c.stored);
    expectCleanState();
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, VatSummaryCommands,
    ::testing::Values(
        SummaryCase{"WholeYear", {}, kWholeYearStored,
                    {"Acme Trading", "VAT Summary", "for all existing dates",
                     "Code Description % Inclusive Debit Inclusive Credit Debit Credit Pay/Claimable",
                     "0 Zero rated 0 0.00 1,000.00 0.00 0.00 0.00", "1 Standard 15 149.50 230.00 19.50 30.00 10.50",
                     "5 Unused 14 0.00 0.00 0.00 0.00 0.00", "149.50 1,230.00 19.50 30.00 10.50"},
                    {"sheet|VAT Summary", "A1|s|Acme Trading VAT Summary for all existing dates||FFC0C0C0|all",
                     "A5|n|1|||all", "C5|s|15%|||all", "D5|n|149.5|||all", "E4|n|1000|||all", "H5|n|10.5|||all",
                     "D7|f|=SUM(D4:D6)|149.5|FFC0C0C0|all", "E7|f|=SUM(E4:E6)|1230|FFC0C0C0|all",
                     "H7|f|=SUM(H4:H6)|10.5|FFC0C0C0|all"}},
        SummaryCase{"Periods", [](TOpsiesForm& f) { test::usePeriods(f, 2, 3); }, {"0|0|0", "1|4.5|30", "5|0|0"},
                    {"for period 2 to 3", "0 Zero rated 0 0.00 1,000.00 0.00 0.00 0.00",
                     "1 Standard 15 34.50 230.00 4.50 30.00 25.50", "34.50 1,230.00 4.50 30.00 25.50"},
                    {"A1|s|Acme Trading VAT Summary for period 2  to 3 ||FFC0C0C0|all", "D5|n|34.5|||all",
                     "H7|f|=SUM(H4:H6)|25.5|FFC0C0C0|all"}},
        // March inside periods 1 to 12: the purchase alone.
        SummaryCase{"DatesInsidePeriods",
                    [](TOpsiesForm& f) {
                        test::usePeriods(f, 1, 12);
                        test::useDates(f, 2024, 3, 1, 2024, 3, 31);
                    },
                    {"0|0|0", "1|15|0", "5|0|0"},
                    {"for period 1 to 12 and from 2024/03/01 to 2024/03/31",
                     "1 Standard 15 115.00 0.00 15.00 0.00 -15.00", "0 Zero rated 0 0.00 0.00 0.00 0.00 0.00"},
                    {"D5|n|115|||all", "E4|n|0|||all", "H7|f|=SUM(H4:H6)|-15|FFC0C0C0|all"}},
        // Dates without periods count for nothing.
        SummaryCase{"DatesWithoutPeriods",
                    [](TOpsiesForm& f) {
                        test::click(f.PerCheck);
                        test::useDates(f, 2024, 3, 1, 2024, 3, 31);
                        test::click(f.PerCheck);
                    },
                    kWholeYearStored, {"for all existing dates", "149.50 1,230.00 19.50 30.00 10.50"},
                    {"D7|f|=SUM(D4:D6)|149.5|FFC0C0C0|all"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VatLedgerCommands, ASecondSummaryStoresItsOwnRange) {
    print("BTWOpsomming1", true);
    EXPECT_EQ(stored(), kWholeYearStored);
    print("BTWOpsomming1", true, [](TOpsiesForm& f) { test::usePeriods(f, 2, 3); });
    EXPECT_EQ(stored(), (std::vector<std::string>{"0|0|0", "1|4.5|30", "5|0|0"}));
    expectLines(printed[0], {"1 Standard 15 34.50 230.00 4.50 30.00 25.50"});
    // The recalculation of the VAT view stored the control account's balance of the range.
    EXPECT_EQ(one("SELECT Krediet FROM Kodelys WHERE GBRek = '800/000'"), "25.5");
    expectCleanState();
}

TEST_F(VatLedgerCommands, AYearWithoutTheControlAccountOrCodes) {
    db().execute("DELETE FROM Kodelys WHERE GBRek = '800/000'");
    db().execute("UPDATE BTWTipes SET Debiet = 5, Krediet = 7");
    print("BTWOpsomming1", true);
    EXPECT_EQ(stored(), (std::vector<std::string>{"0|0|0", "1|0|0", "5|0|0"}));
    expectLines(printed[0], {"1 Standard 15 0.00 0.00 0.00 0.00 0.00", "0.00 0.00 0.00 0.00 0.00"});
    // No detail preview at all, and a detail sheet of its title row alone.
    print("BTWDetailVerslag1", true, {}, 0);
    exportSheet("VATDetailReport1", "VAT Detail Report", true);
    expectLines(sheet, {"merged|A1:H1", "A1|s|Acme Trading VAT Detail Report for all existing dates||FFC0C0C0|all"});
    EXPECT_TRUE(test::linesStarting(sheet, "A3|").empty());
    expectCleanState();

    db().execute("DELETE FROM BTWTipes");
    exportSheet("VATSummary1", "VAT Summary", true);
    expectLines(sheet, {"D4|f|=0|0|FFC0C0C0|all", "H4|f|=0|0|FFC0C0C0|all"});
    print("BTWOpsomming1", true);
    expectLines(printed[0], {"Code Description % Inclusive Debit Inclusive Credit Debit Credit Pay/Claimable",
                             "0.00 0.00 0.00 0.00 0.00"});
    expectCleanState();
}

// ---------------------------------------------------------------------------------- VAT detail

TEST_F(VatLedgerCommands, TheDetailShowsOnePreviewPerCodeWithLegs) {
    std::vector<std::string> filters;
    print("BTWDetailVerslag1", true, {}, 2, [&] {
        filters.push_back(GrootbForm->STable->filter());
        EXPECT_EQ(GrootbForm->HTable->filter(), "(GBRek = '800/000' )");
        EXPECT_TRUE(GrootbForm->CalckField2);
        EXPECT_FALSE(BTWForm->CalckField);
        // The leg view carries the inclusive amounts while the detail runs.
        Dataset& legs = *GrootbForm->STable;
        ASSERT_GT(legs.recordCount(), 0);
        bool any = false;
        for (int r = 0; r < legs.recordCount(); ++r) any = any || !legs.valueAt(r, legs.fieldIndex("InkKrediet")).isNull();
        EXPECT_TRUE(any);
    });
    EXPECT_EQ(filters, (std::vector<std::string>{"(ReconBTW = '0' ) and ( GBRek <> '000/000' )",
                                                 "(ReconBTW = '1' ) and ( GBRek <> '000/000' )"}));
    expectLines(printed[0], {"Acme Trading", "VAT Detail Report", "for all existing dates", "VAT Type: 0 Zero rated",
                             "2024/04/20 INV4 REF4 Export D 0.00 0.00 0.00 1,000.00", "0.00 0.00 0.00 1,000.00"},
                {"Purchase A"});
    expectLines(printed[1], {"VAT Type: 1 Standard", "2024/03/10 INV1 REF1 Purchase A 15.00 0.00 115.00 0.00",
                             "2024/04/12 INV2 REF2 Sale B 0.00 30.00 0.00 230.00",
                             "2024/05/05 JV3 J3 Journal C 4.50 0.00 34.50 0.00", "19.50 30.00 149.50 230.00"},
                {"No code G", "Provision", "Export D"});
    // The detail stores nothing.
    EXPECT_EQ(stored(), (std::vector<std::string>{"0|~|~", "1|~|~", "5|~|~"}));
    expectCleanState();

    print("BTWDetailVerslag1", true, [](TOpsiesForm& f) { test::usePeriods(f, 3, 12); }, 1);
    expectLines(printed[0], {"for period 3 to 12", "VAT Type: 1 Standard", "4.50 0.00 34.50 0.00"}, {"Sale B"});
    expectCleanState();
}

TEST_F(VatLedgerCommands, TheDetailSheetGroupsTheLegsByCode) {
    exportSheet("VATDetailReport1", "VAT Detail Report", true, [](TOpsiesForm& f) { test::usePeriods(f, 1, 12); });
    expectLines(sheet, {"sheet|VAT Detail Report", "merged|A1:H1,A3:H3,A8:H8",
                        "A1|s|Acme Trading VAT Detail Report for period 1  to 12||FFC0C0C0|all",
                        "A3|s|Vat Type: 0  Zero rated||FFC0C0C0|all", "A4|s|Date||FFC0C0C0|all",
                        "A5|d|2024-04-20|||all", "H5|n|1000|||all", "H6|f|=SUM(H5:H5)|1000|FFC0C0C0|all",
                        "A8|s|Vat Type: 1  Standard||FFC0C0C0|all", "A10|d|2024-03-10|||all", "D12|s|Journal C|||all",
                        "G12|n|34.5|||all", "H12|n|0|||all", "E13|f|=SUM(E10:E12)|19.5|FFC0C0C0|all",
                        "G13|f|=SUM(G10:G12)|149.5|FFC0C0C0|all", "H13|f|=SUM(H10:H12)|230|FFC0C0C0|all"});
    EXPECT_TRUE(test::linesStarting(sheet, "A14|").empty());
    EXPECT_TRUE(test::linesStarting(sheet, "A15|").empty());
    expectCleanState();
}

// ---------------------------------------------------------------------------------- detailed ledgers

TEST_F(VatLedgerCommands, ThePrintedDetailedLedgers) {
    print("GedetaileerdeGrootboek1", false, {}, 1, [] {
        EXPECT_TRUE(GrootbForm->CDS_PrintOption.active());
        EXPECT_FALSE(GrootbForm->CDS_PrintOption.boolean("PrintZero"));
        EXPECT_EQ(GrootbForm->CDS_GBDetail.text("Label9").toStdString(), "Prepared by Acme Trading");
    });
    expectLines(printed[0],
                {"Acme Trading( Acme 2024 )", "Detailed Leger", "for period 0 to 12", "Begin Account 000/000 - Suspense",
                 "End Account 900/001 - Bank", "Prepared by Acme Trading Page: 1", "100/000 Sales Invoice 3 1,500.00",
                 "100/001 Local sales Invoice 3 1,500.00", "2024/03/10 Sale one 2 1,000.00",
                 "900/001 Bank Invoice 1,540.00", "2024/06/30 Deposit four 40.00"},
                {"Suspense Invoice"});

    print("GedetaileerdeGrootboek1", false, printZero, 1,
          [] { EXPECT_TRUE(GrootbForm->CDS_PrintOption.boolean("PrintZero")); });
    expectLines(printed[0], {"000/000 Suspense Invoice"});
    expectCleanState();

    // Periods 1 to 2 over 100/001 to 900/001: the per-period ledger groups each account's legs.
    print("GedetaileerdeGrootboekPerPeriode1", false,
          [](TOpsiesForm& f) {
              f.BRekList->setCurrentIndex(2);
              f.ERekList->setCurrentIndex(5);
              test::usePeriods(f, 1, 2);
          },
          1, [] {
              EXPECT_TRUE(GrootbForm->CDS_GBPerDet.hasRow());
              EXPECT_EQ(GrootbForm->CDS_GBPerDet.text("Label11").toStdString(), "Acme Trading(  Acme 2024 )");
          });
    expectLines(printed[0],
                {"Acme Trading( Acme 2024 )", "Detailed Ledger", "for period 1 to 2",
                 "Begin Account 100/001 - Local sales", "End Account 900/001 - Bank", "LBAcc Account Qty Debit Credit",
                 "100/001 Local sales PayRef Invoice 3 1500.00", "Initial balance as on period 1",
                 "1 2024/03/10 Sale one 2 1000.00", "Initial balance as on period 2", "2 2024/04/15 Sale two 1 500.00",
                 "900/001 Bank PayRef Invoice 1500.00"},
                {"Deposit four", "100/000 Sales", "Initial balance as on period 4"});
    expectCleanState();
}

TEST_F(VatLedgerCommands, TheDetailedLedgerSheets) {
    exportSheet("DetailedLedger1", "Detailed Ledger", false);
    expectLines(sheet, {"sheet|Detailed Ledger", "merged|A1:G1,A2:G2",
                        "A1|s|Acme Trading( Acme 2024 ) Detailed Leger for period 0  to 12||FFC0C0C0|all",
                        "A2|s|Start Account: 000/000 - Suspense  End Account: 900/001 - Bank||FFC0C0C0|all",
                        // 000/000 is a zero account: the head account's block comes first.
                        "A4|s|GLAcc||FFC0C0C0|all", "A5|s|100/000||FFC0C0C0|all", "G5|n|1500||FFC0C0C0|all",
                        "A8|s|GLAcc||FFC0C0C0|all", "A9|s|100/001||FFC0C0C0|all", "A11|s|2024/03/10|||all",
                        "B11|s|Sale one|||all", "E11|n|2|||all", "G11|n|1000|||all", "A12|s|2024/04/15|||all"});
    for (const std::string& l : sheet) EXPECT_EQ(l.find("|f|"), std::string::npos) << l;
    expectCleanState();

    exportSheet("DetailedLedgerperPeriod1", "Detailed Ledger", false, [](TOpsiesForm& f) {
        f.BRekList->setCurrentIndex(2);
        f.ERekList->setCurrentIndex(2);
        printZero(f);
    });
    expectLines(sheet, {"merged|A1:H1,A2:H2",
                        "A1|s|Acme Trading(  Acme 2024 ) Detailed Ledger for period 0  to 12||FFC0C0C0|all",
                        "A2|s|Start Account: 100/001 - Local sales  End Account: 100/001 - Local sales||FFC0C0C0|all",
                        "A5|s|100/001||FFC0C0C0|all", "A6|s|Period||FFC0C0C0|all", "A7|s|1|||all",
                        "C7|s|Sale one|||all", "H7|n|1000|||all", "A8|s|2|||all"});
    EXPECT_TRUE(test::linesStarting(sheet, "A9|").empty());
    EXPECT_TRUE(test::linesStarting(sheet, "A10|").empty());
    expectCleanState();
}

TEST_F(VatLedgerCommands, ThePerPeriodCommandsStoreTheTotalsOfTheView) {
    // Totals of earlier runs: those of accounts outside the range stay; those in it are worked out again
    // from the legs in view (periods 1 and 2), so a period outside the view ends up empty.
    db().execute("UPDATE Kodelys SET D1 = 77, K4 = 33");
    db().execute("UPDATE Kodelys SET D4 = 5 WHERE GBRek = '900/001'");
    auto range = [](TOpsiesForm& f) {
        f.BRekList->setCurrentIndex(2);
        f.ERekList->setCurrentIndex(5);
        test::usePeriods(f, 1, 2);
    };
    const char* const rows = "SELECT GBRek, D1, K1, D2, K2, D4, K4 FROM Kodelys ORDER BY GBRek";
    const std::vector<std::string> want = {
        "000/000|77|~|~|~|~|33", "100/000|77|~|~|~|~|33",  "100/001|~|1000|~|500|~|~",
        "800/000|22|~|~|30|~|~",  "801/000|~|~|9|~|~|~", "900/001|1000|~|500|~|~|~"};
    for (const char* name : {"GedetaileerdeGrootboekPerPeriode1", "DetailedLedgerperPeriod1"}) {
        SCOPED_TRACE(name);
        if (name[0] == 'G') print(name, false, range);
        else exportSheet(name, "Detailed Ledger", false, range);
        sqlite3* h = db().handle();
        std::vector<std::string> got;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, rows, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string r;
            for (int i = 0; i < 7; ++i) {
                if (i) r += "|";
                r += sqlite3_column_type(st, i) == SQLITE_NULL ? "~" : reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            }
            got.push_back(r);
        }
        sqlite3_finalize(st);
        EXPECT_EQ(got, want);
        expectCleanState();
        db().execute("UPDATE Kodelys SET D4 = 5 WHERE GBRek = '900/001'");
    }
    // The plain ledgers store no per-period totals.
    exportSheet("DetailedLedger1", "Detailed Ledger", false, range);
    EXPECT_EQ(one("SELECT D4 FROM Kodelys WHERE GBRek = '900/001'"), "5");
}

TEST_F(VatLedgerCommands, TheDetailedLedgersNameTheRangeTheyApplied) {
    // Period entries chosen while "Use Periods" stays cleared were not applied: the heading names the first
    // and the last period, and every leg is listed.
    auto unapplied = [](TOpsiesForm& f) {
        f.BPerList->setCurrentIndex(3);
        f.EPerList->setCurrentIndex(5);
    };
    print("GedetaileerdeGrootboek1", false, unapplied);
    expectLines(printed[0], {"for period 0 to 12", "2024/03/10 Sale one 2 1,000.00", "2024/06/30 Deposit four 40.00"},
                {"for period 3"});
    exportSheet("DetailedLedgerperPeriod1", "Detailed Ledger", false, unapplied);
    expectLines(sheet, {"A1|s|Acme Trading(  Acme 2024 ) Detailed Ledger for period 0  to 12||FFC0C0C0|all"});
    // Applied, with dates as well: the one-digit periods keep their blanks.
    exportSheet("DetailedLedger1", "Detailed Ledger", false, [](TOpsiesForm& f) {
        test::usePeriods(f, 3, 5);
        test::useDates(f, 2024, 5, 1, 2024, 6, 30);
    });
    expectLines(sheet, {"A1|s|Acme Trading( Acme 2024 ) Detailed Leger for period 3  to 5  and from 2024/05/01 to "
                        "2024/06/30||FFC0C0C0|all"});
    expectCleanState();
}

// ---------------------------------------------------------------------------------- how commands end

namespace {
const char* const kAllCommands[] = {"BTWOpsomming1",          "VATSummary1",
                                    "BTWDetailVerslag1",      "VATDetailReport1",
                                    "GedetaileerdeGrootboek1", "GedetaileerdeGrootboekPerPeriode1",
                                    "DetailedLedger1",        "DetailedLedgerperPeriod1"};
bool isVat(const std::string& name) { return name.find("VAT") != std::string::npos || name.find("BTW") != std::string::npos; }
}  // namespace

TEST_F(VatLedgerCommands, CancellingTheOptionsLeavesEverythingAsItWas) {
    db().execute("UPDATE BTWTipes SET Debiet = 111, Krediet = 222");
    db().execute("UPDATE Kodelys SET D1 = 77");
    for (const char* name : kAllCommands) {
        SCOPED_TRACE(name);
        test::ModalDriver driver;
        driver.expectWindow(options(isVat(name), {}, false));
        withWindow([&] { command(name)->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        // No preview and no box was shown.
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        expectCleanState();
    }
    // Nothing was recalculated, stored or written.
    EXPECT_EQ(stored(), (std::vector<std::string>{"0|111|222", "1|111|222", "5|111|222"}));
    EXPECT_EQ(one("SELECT count(*) FROM Kodelys WHERE Debiet IS NOT NULL OR Krediet IS NOT NULL OR Hoev IS NOT NULL"), "0");
    EXPECT_EQ(one("SELECT count(*) FROM Kodelys WHERE D1 = 77"), "6");
    EXPECT_EQ(one("SELECT count(*) FROM Transaksies WHERE Krediet < 0 OR GBRek LIKE '500/%'"), "0");
    EXPECT_TRUE(fs::is_empty(outDir));
}

TEST_F(VatLedgerCommands, ACommandAfterAHeadAccountErrorRunsClean) {
    // 100/000 has a leg beside its sub-account: the recalculation of a detailed ledger over it stops. The
    // VAT reports see the control account alone, so they never meet a head account with sub-accounts.
    leg("100/000", 2, "2024-04-01", "", "5", "", "", "Head leg");
    for (const char* name : {"GedetaileerdeGrootboek1", "GedetaileerdeGrootboekPerPeriode1", "DetailedLedger1",
                             "DetailedLedgerperPeriod1"}) {
        SCOPED_TRACE(name);
        test::ModalDriver driver;
        driver.expectWindow(options(false, {}));
        driver.expect({kHeadError, mrOk});
        withWindow([&] { command(name)->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        expectCleanState();
    }
    // Nothing was shown or written.
    EXPECT_TRUE(fs::is_empty(outDir));

    // The VAT summary right after the failed one is complete; so is the ledger once the leg is gone.
    print("BTWOpsomming1", true);
    expectLines(printed[0], {"1 Standard 15 149.50 230.00 19.50 30.00 10.50", "149.50 1,230.00 19.50 30.00 10.50"});
    EXPECT_EQ(stored(), kWholeYearStored);
    expectCleanState();
    db().execute("DELETE FROM Transaksies WHERE GBRek = '100/000'");
    print("GedetaileerdeGrootboek1", false);
    expectLines(printed[0], {"100/001 Local sales Invoice 3 1,500.00", "900/001 Bank Invoice 1,540.00"});
    expectCleanState();
}

TEST_F(VatLedgerCommands, ACommandAfterASheetThatCannotBeWrittenRunsClean) {
    struct Case {
        const char* command;
        const char* sheetName;
    };
    for (const Case& c : {Case{"VATSummary1", "VAT Summary"}, Case{"VATDetailReport1", "VAT Detail Report"},
                          Case{"DetailedLedger1", "Detailed Ledger"}, Case{"DetailedLedgerperPeriod1", "Detailed Ledger"}}) {
        SCOPED_TRACE(c.command);
        // A folder where the workbook's file should go: the sheet cannot be written.
        const fs::path blocked = outDir / (std::string(c.sheetName) + ".xlsx");
        fs::create_directories(blocked / "in the way");
        test::ModalDriver driver;
        driver.expectWindow(options(isVat(c.command), {}));
        driver.expect({"Cannot", mrOk});
        withWindow([&] { command(c.command)->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        expectCleanState();
        fs::remove_all(blocked);

        exportSheet(c.command, c.sheetName, isVat(c.command));
        EXPECT_FALSE(test::linesStarting(sheet, "A1|s|Acme Trading").empty()) << test::joined(sheet);
        EXPECT_FALSE(test::linesStarting(sheet, "A5|").empty()) << test::joined(sheet);
        expectCleanState();
    }
    // The summary had stored its totals before its sheet failed, and stored them again.
    EXPECT_EQ(stored(), kWholeYearStored);
}

TEST_F(VatLedgerCommands, WhileASheetIsWrittenTheWindowsCommandsWait) {
    // Without an output folder the sheet is handed to the desktop as it would be for a user; the test takes
    // the handing over, which comes while the command still runs.
    setWorkbookOutputFolder({});
    std::vector<fs::path> written;
    bool busy = false, menuEnabled = true;
    setOpenDocumentHandler([&](const QString& path) {
        written.push_back(path.toStdString());
        busy = GrootbForm->busy();
        menuEnabled = GrootbForm->MainMenu1->isEnabled();
        // A second command started meanwhile does nothing: no options dialog comes up.
        command("BTWOpsomming1")->trigger();
        command("DetailedLedger1")->trigger();
    });
    for (const char* name : {"VATSummary1", "VATDetailReport1", "DetailedLedger1", "DetailedLedgerperPeriod1"}) {
        SCOPED_TRACE(name);
        busy = false;
        menuEnabled = true;
        const size_t before = written.size();
        test::ModalDriver driver;
        driver.expectWindow(options(isVat(name), {}));
        withWindow([&] { command(name)->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        ASSERT_EQ(written.size(), before + 1);
        EXPECT_TRUE(fs::exists(written.back()));
        EXPECT_TRUE(busy);
        EXPECT_FALSE(menuEnabled);
        EXPECT_TRUE(GrootbForm->MainMenu1->isEnabled());
        expectCleanState();
    }
    setOpenDocumentHandler({});
    for (const fs::path& f : written) fs::remove_all(f.parent_path());
    EXPECT_EQ(stored(), kWholeYearStored);
}

TEST_F(VatLedgerCommands, ACodeBeingEditedIsPostedBeforeTheSummaryReadsTheCodes) {
    Dataset& codes = BTWForm->Table1;
    codes.setConnection(&db());
    codes.open();
    ASSERT_TRUE(codes.locate("BTWKode", {Value(1)}));
    ASSERT_TRUE(codes.edit());
    codes["Beskrywing"].setString("Standard rate");
    print("BTWOpsomming1", true);
    expectLines(printed[0], {"1 Standard rate 15 149.50 230.00 19.50 30.00 10.50"});
    EXPECT_EQ(one("SELECT Beskrywing FROM BTWTipes WHERE BTWKode = 1"), "Standard rate");
    EXPECT_EQ(stored(), kWholeYearStored);
    expectCleanState();
}

TEST_F(VatLedgerCommands, TheWindowOpensTheVatCodesOnTheOpenYearWhenShown) {
    BTWForm->Table1.close();
    withWindow([&] {
        EXPECT_TRUE(BTWForm->Table1.active());
        EXPECT_EQ(BTWForm->Table1.connection(), &db());
        EXPECT_EQ(BTWForm->Table1.recordCount(), 3);
    });
    // Outside a command the inclusive fields stay empty, also once the legs are read.
    expectNoInclusiveAmounts();
}

// ---------------------------------------------------------------------------------- the look

// Keeps a picture of the VAT summary preview and of the first page of a printed detailed ledger for a
// person to look at (VT_REPORT_PICTURES names a folder).
TEST_F(VatLedgerCommands, Pictures) {
    const char* folder = std::getenv("VT_REPORT_PICTURES");
    if (!folder || !*folder) GTEST_SKIP() << "set VT_REPORT_PICTURES to keep the pictures";
    shot = (fs::path(folder) / "vat-summary-preview.png").string();
    print("BTWOpsomming1", true);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "vat-summary-preview.png"));
    print("GedetaileerdeGrootboek1", false, printZero);
    QProcess p;
    p.start("pdftoppm", {"-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", QString::fromStdString(pdfs.back().string()),
                         QString::fromStdString((fs::path(folder) / "detailed-ledger-page1").string())});
    p.waitForFinished(30000);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "detailed-ledger-page1.png"));
}

// ---------------------------------------------------------------------------------- the parts

TEST(VatInclusive, WorksBackFromTheVatExactly) {
    struct Case {
        const char* vat;
        double rate;
        const char* inclusive;
    };
    for (const Case& c : {Case{"15", 15, "115"}, Case{"25.5", 15, "195.5"}, Case{"19.5", 15, "149.5"},
                          Case{"0.01", 15, "0.0767"},     // 0.076666... rounded at the fourth decimal
                          Case{"0.0001", 8, "0.0014"},    // exactly half way: away from zero
                          Case{"-0.0001", 8, "-0.0014"},  // the same below zero
                          Case{"14", 14, "114"}, Case{"7.5", 12.5, "67.5"}, Case{"100", 0, "0"}}) {
        SCOPED_TRACE(std::string(c.vat) + " at " + std::to_string(c.rate));
        EXPECT_EQ(vatInclusive(*Money::parse(c.vat), c.rate), *Money::parse(c.inclusive));
    }
    // Beyond the money range the largest amount stands, not one wrapped round.
    EXPECT_EQ(vatInclusive(Money::fromWhole(900000000000), 0.0001), Money::fromUnits(Money::MaxUnits));
    EXPECT_EQ(vatInclusive(Money::fromWhole(-900000000000), 0.0001), Money::fromUnits(Money::MinUnits));
}

TEST(HeadingRecordFlags, AFlagIsFalseUntilSetAndGoesWithTheRow) {
    ledger::HeadingRecord r("CDS_PrintOption", "FRDS_PrintOption", {}, {}, {"PrintZero"});
    EXPECT_EQ(r.booleanFields(), std::vector<std::string>{"PrintZero"});
    r.open();
    EXPECT_THROW(r.setBoolean("PrintZero", true), std::logic_error);  // no row yet
    r.edit();
    EXPECT_FALSE(r.boolean("PrintZero"));
    r.setBoolean("PrintZero", true);
    EXPECT_TRUE(r.boolean("PrintZero"));
    EXPECT_THROW(r.setBoolean("Other", true), std::invalid_argument);
    // The layouts read it by the record's report name.
    report::Report layout("Layout");
    r.addTo(layout);
    report::Band& band = layout.addBand(report::BandKind::ReportTitle, 10);
    band.addText({0, 0, 100, 8}, "[FRDS_PrintOption.PrintZero]").name("Flag");
    const report::PreparedReport prepared = layout.prepare();
    ASSERT_EQ(prepared.pageCount(), 1);
    bool found = false;
    for (const report::PreparedText& t : prepared.page(0).texts)
        if (t.objectName == "Flag") {
            found = true;
            EXPECT_NE(t.text().toStdString(), "") << "the flag's text";
            EXPECT_NE(t.text().toStdString(), "[FRDS_PrintOption.PrintZero]");
        }
    EXPECT_TRUE(found);
    r.deleteRow();
    EXPECT_FALSE(r.boolean("PrintZero"));
    r.edit();
    r.setBoolean("PrintZero", true);
    r.close();
    r.open();
    EXPECT_FALSE(r.boolean("PrintZero"));
}
