// The detailed ledgers on a small year computed by hand: printed (read back from their PDFs), as sheets
// (read back with openpyxl), and the per-period totals they store for the accounts in view.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <memory>

#include "DetailedLedger.h"
#include "LedgerEngine.h"
#include "LedgerReportSupport.h"
#include "LedgerYearFixture.h"
#include "ModalDriver.h"
#include "OpsiesF.h"
#include "PreparedReport.h"

using namespace vt;
using ledger::DetailedLedger;
namespace fs = std::filesystem;

namespace {

// The chart, in account order, with its legs (period, date, debit, credit, quantity, text):
//
//   000/000 Suspense       p1 03-15 D 9999                    never passes the report filter
//   100/000 Sales          head: the roll-up of 100/001 and 100/002, credit 1750
//   100/001 Local sales    p1 03-10 K 1000 q 2; p1 03-12 K 0 q 0 (a zero line); p2 04-15 K 500 q 1
//   100/002 Export sales   p3 05-20 K 250 q 1
//   400/000 Expenses       head: debit 120
//   400/001 Rent           p1 03-31 D 300; p1 03-31 K 300: nets to zero, a zero account
//   400/002 Phone          p2 04-30 D 120
//   600/001 Debtor         no period 03-01 D 5; p4 06-01 nothing at all (a zero line); p5 07-01 D 70
//   800/000 VAT control    p1 03-10 K 15 q 115; p2 04-15 K 0 q 65: a zero amount but not a zero line
//   900/001 Bank           p1 03-10 D 1000; p2 04-15 D 500; p2 04-30 K 120; p3 05-20 D 250;
//                          p4 06-30 D 100; p4 06-30 K 30: debit 1700
//   910/001 Petty cash     p5 07-02 D 50; p5 07-02 K 50.004
//   950/000 Empty head     no legs, no sub-accounts
class DetailedLedgers : public test::LedgerYearTest {
protected:
    void SetUp() override {
        LedgerYearTest::SetUp();
        db().execute("DELETE FROM Firma; INSERT INTO Firma (Naam) VALUES ('Acme Trading');");
        out = tmp.path() / "out";
        fs::create_directories(out);
    }
    void TearDown() override {
        heading.reset();
        views.reset();
        LedgerYearTest::TearDown();
    }

    void leg(const std::string& acc, const std::string& period, const std::string& date, const std::string& debit,
             const std::string& credit, const std::string& hoev, const std::string& text,
             const std::string& faktuur = "", const std::string& ref = "") {
        auto opt = [](const std::string& v) { return v.empty() ? std::string("NULL") : v; };
        auto str = [](const std::string& v) { return v.empty() ? std::string("NULL") : "'" + v + "'"; };
        db().execute("INSERT INTO Transaksies (GBRek, Periode, Datum, Debiet, Krediet, Hoev, Besonderhede, Faktuur, "
                     "BetaalVerw) VALUES ('" + acc + "', " + opt(period) + ", '" + date + "', " + opt(debit) + ", " +
                     opt(credit) + ", " + opt(hoev) + ", " + str(text) + ", " + str(faktuur) + ", " + str(ref) + ")");
    }
    void smallYear() {
        for (auto [no, name] : std::vector<std::pair<const char*, const char*>>{
                 {"000/000", "Suspense"}, {"100/000", "Sales"}, {"100/001", "Local sales"}, {"100/002", "Export sales"},
                 {"400/000", "Expenses"}, {"400/001", "Rent"}, {"400/002", "Phone"}, {"600/001", "Debtor"},
                 {"800/000", "VAT control"}, {"900/001", "Bank"}, {"910/001", "Petty cash"}, {"950/000", "Empty head"}})
            account(no, name);
        leg("000/000", "1", "2024-03-15", "9999", "", "", "Suspense leg");
        leg("100/001", "1", "2024-03-10", "", "1000", "2", "Sale one", "INV1", "R1");
        leg("100/001", "1", "2024-03-12", "", "0", "0", "Sale nothing", "INV1B", "R1B");
        leg("100/001", "2", "2024-04-15", "", "500", "1", "Sale two", "INV2", "R2");
        leg("100/002", "3", "2024-05-20", "", "250", "1", "Export", "INV3", "R3");
        leg("400/001", "1", "2024-03-31", "300", "", "", "Rent March");
        leg("400/001", "1", "2024-03-31", "", "300", "", "Rent reversed");
        leg("400/002", "2", "2024-04-30", "120", "", "", "Phone April");
        leg("600/001", "", "2024-03-01", "5", "", "", "No period");
        leg("600/001", "4", "2024-06-01", "", "", "", "Nothing");
        leg("600/001", "5", "2024-07-01", "70", "", "", "=Debtor charged", "-7", "@R");
        leg("800/000", "1", "2024-03-10", "", "15", "115", "VAT on sale one");
        leg("800/000", "2", "2024-04-15", "", "0", "65", "VAT on sale two");
        leg("900/001", "1", "2024-03-10", "1000", "", "", "Deposit one");
        leg("900/001", "2", "2024-04-15", "500", "", "", "Deposit two");
        leg("900/001", "2", "2024-04-30", "", "120", "", "Phone paid");
        leg("900/001", "3", "2024-05-20", "250", "", "", "Deposit export");
        leg("900/001", "4", "2024-06-30", "100", "", "", "Deposit four");
        leg("900/001", "4", "2024-06-30", "", "30", "", "Charges four");
        leg("910/001", "5", "2024-07-02", "50", "", "", "Float");
        leg("910/001", "5", "2024-07-02", "", "50.004", "", "Float back");
    }

    // A detailed ledger as the ledger window runs it: the account range on the account view, the report
    // filter on the leg view, the recalculation, the per-period totals for the per-period ledgers, then
    // the heading record.
    void run(DetailedLedger kind, const std::function<void(TOpsiesForm&)>& pick = {}) {
        chosen = test::choose(db(), pick);
        ledger::recalculate(db(), {chosen.accountFilter, chosen.legFilter});
        views = std::make_unique<test::LedgerViews>(db(), chosen.accountFilter, chosen.legFilter);
        if (kind == DetailedLedger::PerPeriod) ledger::viewPeriodTotals(db(), views->accounts, views->legs);
        heading = std::make_unique<ledger::HeadingRecord>(ledger::detailedLedgerRecord(kind));
        heading->open();
        ledger::fillDetailedLedgerHeading(kind, *heading, "Acme Trading", "Acme 2024",
                                          ledger::detailedLedgerPeriodText(chosen.options, chosen.firstPeriod,
                                                                           chosen.lastPeriod),
                                          chosen.beginAccount, chosen.endAccount);
    }
    std::vector<std::string> print(DetailedLedger kind, const std::string& name) {
        const auto r = ledger::makeDetailedLedgerReport(kind, views->accounts, views->legs, *heading, chosen.printZero);
        return test::printedLines(*r, out / (name + ".pdf"));
    }
    std::vector<std::string> sheet(DetailedLedger kind, int* accountsDone = nullptr) {
        const Workbook wb = ledger::makeDetailedLedgerSheet(kind, views->accounts, views->legs, *heading,
                                                            chosen.printZero, [accountsDone] {
                                                                if (accountsDone) ++*accountsDone;
                                                            });
        const fs::path file = out / "Detailed Ledger.xlsx";
        wb.save(file);
        return test::sheetLines(file);
    }
    std::string one(const std::string& sql) { return test::sqlValue(db().handle(), sql); }

    fs::path out;
    test::Chosen chosen;
    std::unique_ptr<test::LedgerViews> views;
    std::unique_ptr<ledger::HeadingRecord> heading;
};

void printZero(TOpsiesForm& f) {
    f.NulCheck->setEnabled(true);
    test::click(f.NulCheck);
}

// Accounts 100/001 to 600/001, by their place in the account lists.
void middleAccounts(TOpsiesForm& f) {
    f.BRekList->setCurrentIndex(2);
    f.ERekList->setCurrentIndex(7);
}

void expectLines(const std::vector<std::string>& lines, const std::vector<std::string>& want,
                 const std::vector<std::string>& absent = {}) {
    const std::string all = test::joined(lines);
    for (const std::string& w : want) EXPECT_TRUE(test::hasLine(lines, w)) << w << "\n" << all;
    for (const std::string& a : absent) EXPECT_EQ(all.find(a), std::string::npos) << a << "\n" << all;
}

}  // namespace

// ---------------------------------------------------------------------------------- lines and headings

TEST(DetailedLedgerLines, AZeroLineCarriesNothing) {
    struct Case {
        Value debit, credit, hoev;
        bool zero;
    };
    const Money zero, m = Money::fromWhole(5);
    for (const Case& c : {Case{{}, {}, {}, true}, Case{zero, zero, 0.0, true}, Case{zero, {}, {}, true},
                          Case{{}, zero, 65.0, false}, Case{m, {}, {}, false}, Case{{}, m, {}, false},
                          Case{zero, zero, -1.0, false}, Case{Money::fromUnits(1), {}, {}, false}}) {
        SCOPED_TRACE(c.debit.toString() + " / " + c.credit.toString() + " / " + c.hoev.toString());
        EXPECT_EQ(ledger::isZeroLine(c.debit, c.credit, c.hoev), c.zero);
    }
}

TEST(DetailedLedgerHeading, NamesTheRangeThatWasApplied) {
    struct Case {
        bool periods, dates;
        const char *begin, *end, *text;
    };
    const QString first = "0 - 2024/02/01 to 2024/02/29", last = "12 - 2025/02/01 to 2025/02/28";
    for (const Case& c : {
             // Entries chosen but not applied: the heading names the first and last period.
             Case{false, false, "3 - 2024/05/01 to 2024/05/31", "5 - 2024/07/01 to 2024/07/31", "for period 0  to 12"},
             Case{false, true, "3 - 2024/05/01 to 2024/05/31", "5 - 2024/07/01 to 2024/07/31", "for period 0  to 12"},
             Case{true, false, "3 - 2024/05/01 to 2024/05/31", "5 - 2024/07/01 to 2024/07/31", "for period 3  to 5 "},
             Case{true, true, "1 - 2024/03/01 to 2024/03/31", "12 - 2025/02/01 to 2025/02/28",
                  "for period 1  to 12 and from 2024/04/01 to 2024/04/30"}}) {
        const ledger::StatementOptions o{c.periods, c.dates, c.begin, c.end, QDate(2024, 4, 1), QDate(2024, 4, 30)};
        EXPECT_EQ(ledger::detailedLedgerPeriodText(o, first, last).toStdString(), c.text);
    }
}

TEST(DetailedLedgerHeading, FillsTheRecordOfEachLedger) {
    struct Case {
        DetailedLedger kind;
        const char *name, *reportName;
        std::vector<std::pair<const char*, const char*>> fields;
    };
    for (const Case& c : {Case{DetailedLedger::Plain, "CDS_GBDetail", "FRDS_GBDet",
                               {{"Label9", "Prepared by Acme"}, {"Label10", "Acme( 2024 )"}, {"Label1", "Detailed Leger"},
                                {"OpskrifLabel", "for period 0  to 12"}, {"BRekLabel", "100/001 - Sales"},
                                {"ERekLabel", "900/001 - Bank"}}},
                          Case{DetailedLedger::PerPeriod, "CDS_GBPerDet", "FRDS_GBPerDet",
                               {{"Label11", "Acme(  2024 )"}, {"OpskrifLabel", "for period 0  to 12"},
                                {"BRekLabel", "100/001 - Sales"}, {"ERekLabel", "900/001 - Bank"}}}}) {
        SCOPED_TRACE(c.name);
        ledger::HeadingRecord r = ledger::detailedLedgerRecord(c.kind);
        EXPECT_EQ(r.name(), c.name);
        EXPECT_EQ(r.reportName(), c.reportName);
        EXPECT_EQ(r.textFields().size(), c.fields.size());
        r.open();
        ledger::fillDetailedLedgerHeading(c.kind, r, "Acme", "2024", "for period 0  to 12", "100/001 - Sales",
                                          "900/001 - Bank");
        for (auto [field, text] : c.fields) EXPECT_EQ(r.text(field).toStdString(), text) << field;
        r.close();
    }
}

// ---------------------------------------------------------------------------------- printed ledgers

namespace {
struct PrintCase {
    const char* name;
    DetailedLedger kind;
    std::function<void(TOpsiesForm&)> pick;
    std::vector<std::string> lines;   // lines of the PDF
    std::vector<std::string> absent;  // texts the PDF must not hold
};
}  // namespace

class PrintedDetailedLedger : public DetailedLedgers, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintedDetailedLedger, PrintsTheAccountsAndLegsInView) {
    const PrintCase& c = GetParam();
    smallYear();
    run(c.kind, c.pick);
    expectLines(print(c.kind, c.name), c.lines, c.absent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintedDetailedLedger,
    ::testing::Values(
        PrintCase{"Plain", DetailedLedger::Plain, {},
                  {"Acme Trading( Acme 2024 )", "Detailed Leger", "for period 0 to 12",
                   "Begin Account 000/000 - Suspense", "End Account 950/000 - Empty head",
                   "Prepared by Acme Trading Page: 1", "GL Acc Account Qty Debit Credit",
                   // A head account with its roll-up and no legs.
                   "100/000 Sales Invoice 4 1,750.00",
                   "100/001 Local sales Invoice 3 1,500.00", "2024/03/10 Sale one INV1 2 1,000.00",
                   "2024/04/15 Sale two INV2 1 500.00",
                   "400/000 Expenses Invoice 120.00", "600/001 Debtor Invoice 75.00", "2024/03/01 No period 5.00",
                   "2024/07/01 =Debtor charged -7 70.00",
                   // A zero amount with a quantity is no zero line.
                   "800/000 VAT control Invoice 180 15.00", "2024/04/15 VAT on sale two 65",
                   "900/001 Bank Invoice 1,700.00", "2024/06/30 Charges four 30.00"},
                  // Zero accounts go with their legs; zero legs by themselves; 000/000 never has legs.
                  {"Sale nothing", "Rent", "Nothing", "Empty head Invoice", "Suspense Invoice", "Suspense leg"}},
        PrintCase{"PlainWithZeroAccounts", DetailedLedger::Plain, printZero,
                  {"000/000 Suspense Invoice", "2024/03/12 Sale nothing INV1B 0", "400/001 Rent Invoice",
                   "2024/03/31 Rent March 300.00", "2024/03/31 Rent reversed 300.00", "2024/06/01 Nothing",
                   "950/000 Empty head Invoice"},
                  {"Suspense leg"}},
        PrintCase{"PlainOverAnAccountRange", DetailedLedger::Plain, middleAccounts,
                  {"Begin Account 100/001 - Local sales", "End Account 600/001 - Debtor", "100/001 Local sales Invoice 3 1,500.00",
                   "600/001 Debtor Invoice 75.00"},
                  {"100/000 Sales", "800/000 VAT", "900/001 Bank"}},
        // Periods 2 and 3: the sales of April and May.
        PrintCase{"PlainOverPeriods", DetailedLedger::Plain, [](TOpsiesForm& f) { test::usePeriods(f, 2, 3); },
                  {"for period 2 to 3", "100/001 Local sales Invoice 1 500.00", "2024/04/15 Sale two INV2 1 500.00",
                   "900/001 Bank Invoice 630.00"},
                  {"Sale one", "Deposit one", "Deposit four", "Debtor"}},
        // April inside periods 1 to 12.
        PrintCase{"PlainOverDates", DetailedLedger::Plain,
                  [](TOpsiesForm& f) {
                      test::usePeriods(f, 1, 12);
                      test::useDates(f, 2024, 4, 1, 2024, 4, 30);
                  },
                  {"for period 1 to 12 and from 2024/04/01 to 2024/04/30", "900/001 Bank Invoice 380.00",
                   "2024/04/30 Phone paid 120.00"},
                  {"Deposit one", "Deposit export"}},
        // An empty range: the title and the page heading only.
        PrintCase{"PlainEmptyRange", DetailedLedger::Plain,
                  [](TOpsiesForm& f) {
                      f.BRekList->setCurrentIndex(7);
                      f.ERekList->setCurrentIndex(2);
                      printZero(f);
                  },
                  {"Detailed Leger", "GL Acc Account Qty Debit Credit"},
                  {"Invoice"}},
        PrintCase{"PerPeriod", DetailedLedger::PerPeriod, {},
                  {"Acme Trading( Acme 2024 )", "Detailed Ledger", "for period 0 to 12",
                   "Begin Account 000/000 - Suspense", "LBAcc Account Qty Debit Credit",
                   "100/001 Local sales PayRef Invoice 3 1500.00",
                   // Legs of periods 1, 1, 2: a period line before the first and before the third; the
                   // zero leg of period 1 is left out.
                   "Initial balance as on period 1", "1 2024/03/10 Sale one R1 INV1 2 1000.00",
                   "Initial balance as on period 2", "2 2024/04/15 Sale two R2 INV2 1 500.00",
                   // Period 4 holds only a zero leg: its period line prints all the same.
                   "600/001 Debtor PayRef Invoice 75.00", "Initial balance as on period", "2024/03/01 No period 5.00",
                   "Initial balance as on period 4", "Initial balance as on period 5",
                   "5 2024/07/01 =Debtor charged @R -7 70.00"},
                  // Head accounts have no legs and are not printed.
                  {"100/000 Sales", "400/000 Expenses", "950/000 Empty", "Sale nothing", "Rent", "Nothing"}},
        PrintCase{"PerPeriodWithZeroAccounts", DetailedLedger::PerPeriod, printZero,
                  {"400/001 Rent PayRef Invoice", "1 2024/03/31 Rent March 300.00",
                   "1 2024/03/31 Rent reversed 300.00", "4 2024/06/01 Nothing"},
                  {"100/000 Sales", "950/000 Empty", "000/000 Suspense PayRef"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DetailedLedgers, AZeroAccountHidesItsLegsToo) {
    smallYear();
    run(DetailedLedger::Plain);
    const auto lines = print(DetailedLedger::Plain, "hidden");
    // Rent nets to zero: neither its account line nor its legs print. Its legs left in would read as legs
    // of the head account printed above them.
    auto expenses = std::find(lines.begin(), lines.end(), "400/000 Expenses Invoice 120.00");
    ASSERT_NE(expenses, lines.end()) << test::joined(lines);
    ASSERT_LT(expenses + 2, lines.end());
    EXPECT_EQ(*(expenses + 1), "400/002 Phone Invoice 120.00");
    EXPECT_EQ(*(expenses + 2), "2024/04/30 Phone April 120.00");
}

// A leg view that is not the account view's detail (all legs, in their own order) puts each leg under the
// account it names, as the linked views do.
TEST_F(DetailedLedgers, AnUnlinkedLegViewReadsAsTheLinkedOne) {
    smallYear();
    run(DetailedLedger::Plain, middleAccounts);
    Dataset all("AllLegs", "Transaksies");
    all.setConnection(&db());
    all.setIndexFieldNames("Periode;Datum");
    all.setFilter(chosen.legFilter);
    all.setFiltered(true);
    all.open();
    auto shape = [](const std::vector<ledger::ViewAccount>& accounts) {
        std::vector<std::string> out;
        for (const auto& a : accounts) {
            std::string s = a.gbrek.toString() + ":";
            for (const auto& l : a.legs) s += " " + l.besonderhede.toString();
            out.push_back(s);
        }
        return out;
    };
    const auto linked = shape(ledger::readLedgerView(views->accounts, views->legs));
    EXPECT_EQ(shape(ledger::readLedgerView(views->accounts, all)), linked);
    EXPECT_EQ(linked.front(), "100/001: Sale one Sale nothing Sale two");
    EXPECT_EQ(linked.back(), "600/001: No period Nothing =Debtor charged");
}

// ---------------------------------------------------------------------------------- sheets

namespace {
struct SheetCase {
    const char* name;
    DetailedLedger kind;
    std::function<void(TOpsiesForm&)> pick;
    std::vector<std::string> cells;
    std::vector<std::string> absentRows;  // row prefixes ("A52|") that must not be written
};
}  // namespace

class DetailedLedgerSheet : public DetailedLedgers, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(DetailedLedgerSheet, PlacesTheRowsAsTheLedgerReads) {
    const SheetCase& c = GetParam();
    smallYear();
    run(c.kind, c.pick);
    int done = 0;
    const auto cells = sheet(c.kind, &done);
    expectLines(cells, c.cells);
    for (const std::string& a : c.absentRows) EXPECT_TRUE(test::linesStarting(cells, a).empty()) << a;
    // No formulas anywhere.
    for (const std::string& l : cells) EXPECT_EQ(l.find("|f|"), std::string::npos) << l;
    EXPECT_EQ(done, views->accounts.recordCount());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetailedLedgerSheet,
    ::testing::Values(
        SheetCase{"Plain", DetailedLedger::Plain, {},
                  {"sheet|Detailed Ledger", "merged|A1:G1,A2:G2", "width|A|10.7109", "width|B|60.7109",
                   "width|C|16.7109", "width|D|10.7109", "width|E|7.71094", "width|F|12.7109", "width|G|12.7109",
                   "A1|s|Acme Trading( Acme 2024 ) Detailed Leger for period 0  to 12||FFC0C0C0|all",
                   "A2|s|Start Account: 000/000 - Suspense  End Account: 950/000 - Empty head||FFC0C0C0|all",
                   // The first block, a head account without legs: rows 4 to 6; an empty account row cell
                   // is an empty text.
                   "A4|s|GLAcc||FFC0C0C0|all", "B4|s|Account||FFC0C0C0|all", "E4|s|Qty||FFC0C0C0|all",
                   "G4|s|Credit||FFC0C0C0|all", "A5|s|100/000||FFC0C0C0|all", "B5|s|Sales||FFC0C0C0|all",
                   "C5|n|None||FFC0C0C0|all", "E5|s|4||FFC0C0C0|all", "F5|n|0||FFC0C0C0|all",
                   "G5|n|1750||FFC0C0C0|all", "A6|s|Date||FFC0C0C0|all", "C6|s|PayRef||FFC0C0C0|all",
                   "D6|s|Invoice||FFC0C0C0|all",
                   // The next block two rows below; its legs from the row after the leg heading.
                   "A8|s|GLAcc||FFC0C0C0|all", "A9|s|100/001||FFC0C0C0|all", "E9|s|3||FFC0C0C0|all",
                   "A11|s|2024/03/10|||all", "B11|s|Sale one|||all", "C11|s|R1|||all", "D11|s|INV1|||all",
                   "E11|n|2|||all", "F11|n|0|||all", "G11|n|1000|||all", "A12|s|2024/04/15|||all",
                   "A15|s|100/002||FFC0C0C0|all", "A20|s|400/000||FFC0C0C0|all", "A24|s|400/002||FFC0C0C0|all",
                   // 600/001: data texts stay texts; an empty leg quantity is 0, an empty account one empty.
                   "A29|s|600/001||FFC0C0C0|all", "E29|n|None||FFC0C0C0|all", "A31|s|2024/03/01|||all",
                   "B32|s|=Debtor charged|||all", "C32|s|@R|||all", "D32|s|-7|||all", "E32|n|0|||all",
                   "A35|s|800/000||FFC0C0C0|all", "E35|s|180||FFC0C0C0|all", "E38|n|65|||all", "G38|n|0|||all",
                   "A41|s|900/001||FFC0C0C0|all", "A48|s|2024/06/30|||all", "G48|n|30|||all",
                   "A51|s|910/001||FFC0C0C0|all", "A54|s|2024/07/02|||all"},
                  {"A55|", "A56|", "A57|"}},
        SheetCase{"PlainWithZeroAccounts", DetailedLedger::Plain, printZero,
                  {"A4|s|GLAcc||FFC0C0C0|all", "A5|s|000/000||FFC0C0C0|all", "A8|s|GLAcc||FFC0C0C0|all",
                   "A9|s|100/000||FFC0C0C0|all", "B16|s|Sale nothing|||all", "E16|n|0|||all"},
                  {}},
        SheetCase{"PlainEmptyRange", DetailedLedger::Plain,
                  [](TOpsiesForm& f) {
                      f.BRekList->setCurrentIndex(7);
                      f.ERekList->setCurrentIndex(2);
                      printZero(f);
                  },
                  {"A1|s|Acme Trading( Acme 2024 ) Detailed Leger for period 0  to 12||FFC0C0C0|all",
                   "A2|s|Start Account: 600/001 - Debtor  End Account: 100/001 - Local sales||FFC0C0C0|all"},
                  {"A3|", "A4|"}},
        SheetCase{"PerPeriodOverARange", DetailedLedger::PerPeriod,
                  [](TOpsiesForm& f) {
                      middleAccounts(f);
                      test::usePeriods(f, 1, 5);
                  },
                  {"merged|A1:H1,A2:H2", "width|A|7.71094", "width|B|15.7109", "width|C|60.7109", "width|D|16.7109",
                   "width|E|10.7109", "width|F|7.71094", "width|G|12.7109", "width|H|12.7109",
                   "A1|s|Acme Trading(  Acme 2024 ) Detailed Ledger for period 1  to 5 ||FFC0C0C0|all",
                   "A2|s|Start Account: 100/001 - Local sales  End Account: 600/001 - Debtor||FFC0C0C0|all",
                   "A4|s|GLAcc||FFC0C0C0|all", "F4|s|Qty||FFC0C0C0|all", "H4|s|Credit||FFC0C0C0|all",
                   "A5|s|100/001||FFC0C0C0|all", "E5|n|None||FFC0C0C0|all", "F5|s|3||FFC0C0C0|all",
                   "H5|n|1500||FFC0C0C0|all", "A6|s|Period||FFC0C0C0|all", "B6|s|Date||FFC0C0C0|all",
                   "C6|s|Detail||FFC0C0C0|all", "H6|s|Credit||FFC0C0C0|all",
                   // No period grouping in the sheet: the leg's period is its first cell.
                   "A7|s|1|||all", "B7|s|2024/03/10|||all", "C7|s|Sale one|||all", "D7|s|R1|||all",
                   "E7|s|INV1|||all", "F7|n|2|||all", "G7|n|0|||all", "H7|n|1000|||all", "A8|s|2|||all",
                   // The leg without a period is outside periods 1 to 5.
                   "A25|s|600/001||FFC0C0C0|all", "A27|s|5|||all", "G27|n|70|||all"},
                  {"A28|", "A29|"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------- per-period totals

TEST_F(DetailedLedgers, StoresThePeriodTotalsOfTheAccountsInViewFromTheLegsInView) {
    smallYear();
    db().execute("UPDATE Kodelys SET D1 = 11, K7 = 22 WHERE GBRek IN ('100/001', '900/001')");
    run(DetailedLedger::PerPeriod, [](TOpsiesForm& f) {
        f.BRekList->setCurrentIndex(3);  // 100/002
        f.ERekList->setCurrentIndex(10); // 910/001
    });
    struct Want {
        const char* account;
        const char* periods;  // D0|K0|D1|K1|...|D12|K12, NULL as ~
    };
    const std::string select = "SELECT D0, K0, D1, K1, D2, K2, D3, K3, D4, K4, D5, K5, D6, K6, D7, K7, D8, K8, D9, "
                               "K9, D10, K10, D11, K11, D12, K12 FROM Kodelys WHERE GBRek = '";
    for (const Want& w : {
             // Outside the range: untouched.
             Want{"100/001", "~|~|11|~|~|~|~|~|~|~|~|~|~|~|~|22|~|~|~|~|~|~|~|~|~|~"},
             Want{"100/002", "~|~|~|~|~|~|~|250|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~"},
             // Equal sides net to nothing.
             Want{"400/001", "~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~"},
             // The leg without a period counts in period 0; period 4 holds a leg without amounts.
             Want{"600/001", "5|~|~|~|~|~|~|~|~|~|70|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~"},
             // 100 debit and 30 credit in period 4: 70 debit; 500 - 120 in period 2.
             Want{"900/001", "~|~|1000|~|380|~|250|~|70|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~"},
             // 50 against 50.004: a net under a cent is no total.
             Want{"910/001", "~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~"}}) {
        SCOPED_TRACE(w.account);
        const auto rows = [&] {
            std::vector<std::string> r;
            sqlite3_stmt* st = db().prepare(select + w.account + "'");
            if (sqlite3_step(st) == SQLITE_ROW) {
                std::string s;
                for (int i = 0; i < 26; ++i) {
                    if (i) s += "|";
                    s += sqlite3_column_type(st, i) == SQLITE_NULL ? "~" : reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                }
                r.push_back(s);
            }
            sqlite3_reset(st);
            return r;
        }();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], w.periods);
    }
}

TEST_F(DetailedLedgers, PeriodTotalsFollowTheLegFilter) {
    smallYear();
    run(DetailedLedger::PerPeriod, [](TOpsiesForm& f) {
        test::usePeriods(f, 1, 12);
        test::useDates(f, 2024, 4, 1, 2024, 4, 30);
    });
    EXPECT_EQ(one("SELECT ifnull(D1, '~') || '|' || ifnull(D2, '~') || '|' || ifnull(D3, '~') FROM Kodelys WHERE GBRek = '900/001'"),
              "~|380|~");
}

// A failing write stores nothing: the totals are one transaction.
TEST_F(DetailedLedgers, PeriodTotalsAreAllOrNothing) {
    smallYear();
    db().execute("UPDATE Kodelys SET D1 = 11 WHERE GBRek = '100/001'");
    run(DetailedLedger::Plain);
    db().execute("CREATE TRIGGER refuse BEFORE UPDATE OF D0 ON Kodelys WHEN NEW.GBRek = '900/001' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(ledger::viewPeriodTotals(db(), views->accounts, views->legs));
    EXPECT_EQ(one("SELECT D1 FROM Kodelys WHERE GBRek = '100/001'"), "11");
}

// ---------------------------------------------------------------------------------- the look

// Keeps pictures of a page of each detailed ledger for a person to look at (VT_REPORT_PICTURES names a
// folder).
TEST_F(DetailedLedgers, Pictures) {
    const char* folder = std::getenv("VT_REPORT_PICTURES");
    if (!folder || !*folder) GTEST_SKIP() << "set VT_REPORT_PICTURES to keep the pictures";
    smallYear();
    for (DetailedLedger kind : {DetailedLedger::Plain, DetailedLedger::PerPeriod}) {
        run(kind);
        const std::string name = kind == DetailedLedger::Plain ? "detailed-ledger" : "detailed-ledger-per-period";
        const fs::path pdf = fs::path(folder) / (name + ".pdf");
        ledger::makeDetailedLedgerReport(kind, views->accounts, views->legs, *heading, false)
            ->prepare()
            .exportPdf(QString::fromStdString(pdf.string()));
        QProcess p;
        p.start("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", QString::fromStdString(pdf.string()),
                             QString::fromStdString((fs::path(folder) / name).string())});
        p.waitForFinished(30000);
        EXPECT_TRUE(fs::exists(fs::path(folder) / (name + ".png")));
        heading.reset();
        views.reset();
    }
}
