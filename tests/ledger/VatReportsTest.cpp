// The VAT reports on a small year computed by hand: the totals per code and what the summary stores,
// the printed summary and detail (read back from their PDFs) and their sheets (read back with openpyxl).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <memory>

#include "BTWunit.h"
#include "LedgerEngine.h"
#include "LedgerReportSupport.h"
#include "LedgerYearFixture.h"
#include "ModalDriver.h"
#include "OpsiesF.h"
#include "PreparedReport.h"
#include "VatReports.h"

using namespace vt;
using ledger::InclusiveSide;
namespace fs = std::filesystem;

namespace {

const char* const kVatAccounts = "( GBRek = '800/000' )";
const char* const kDetailAccounts = "(GBRek = '800/000' )";

// A year with VAT codes 0 (0 %), 1 (15 %), 5 (14 %, never used) and 12 (a code no leg can carry: the legs
// keep one character), and these legs, hand-computed per code:
//
//   800/000 p1 03-10  D 15            Hoev 115   code 1   a purchase
//   800/000 p2 04-12  K 30            Hoev 230   code 1   a sale
//   800/000 p3 05-05  D 4.50  K 0     Hoev 34.50 code 1   a journal leg, both sides set: a debit
//   800/000 p3 05-15  K -6            Hoev -40   code 1   a credit note the recalculation turns: D 6, Hoev 40
//   800/000 p2 04-20  K 0             Hoev 1000  code 0   an export, its credit side zero, not empty
//   800/000 p4 06-01  D 0     K 0     Hoev 200   code 0   a zero journal leg: on the credit side
//   800/000 p1 03-20  D 7             Hoev 50    no code  in no total
//   800/000 p1 03-21  D 8             Hoev 60    code 7   unknown: in no total
//   801/000 p2 04-25  D 9             Hoev 69    code 1   the provision account: never reported
//   100/000 p1 03-10  K 100           Hoev 115   code 1   another account: never reported
//
// Whole year, code 1: VAT debit 15 + 4.50 + 6 = 25.50, credit 30; inclusive debit 115 + 34.50 + 40 =
// 189.50, inclusive credit 230. Printed at 15 %: 25.50 x 115 / 15 = 195.50 and 30 x 115 / 15 = 230.
// Code 0: inclusive credit 1000 + 200 = 1200.
class VatReports : public test::LedgerYearTest {
protected:
    void SetUp() override {
        LedgerYearTest::SetUp();
        db().execute("DELETE FROM Firma; INSERT INTO Firma (Naam) VALUES ('Acme Trading'); DELETE FROM BTWTipes;");
        out = tmp.path() / "out";
        fs::create_directories(out);
    }
    void TearDown() override {
        BTWForm->CalckField = false;
        BTWForm->BTWList = nullptr;
        BTWForm->Table1.close();
        heading.close();
        views.reset();
        LedgerYearTest::TearDown();
    }

    void code(int kode, const std::string& name, const std::string& rate) { test::addVatCode(db(), kode, name, rate); }
    void leg(const std::string& acc, int period, const std::string& date, const std::string& debit,
             const std::string& credit, const std::string& hoev, const std::string& recon, const std::string& text,
             const std::string& faktuur = "", const std::string& ref = "") {
        test::addVatLeg(db(), {acc, period, date, debit, credit, hoev, recon, text, faktuur, ref});
    }
    void codes() {
        code(0, "Zero rated", "0");
        code(1, "Standard", "15");
        code(5, "Unused", "14");
        code(12, "Two digit", "15");
    }
    void vatYear() {
        codes();
        account("100/000", "Sales");
        account("800/000", "VAT control");
        account("801/000", "VAT provision");
        account("900/000", "Bank");
        leg("800/000", 1, "2024-03-10", "15", "", "115", "1", "Purchase A", "INV1", "REF1");
        leg("800/000", 2, "2024-04-12", "", "30", "230", "1", "Sale B", "INV2", "REF2");
        leg("800/000", 3, "2024-05-05", "4.5", "0", "34.5", "1", "=Journal C", "-JV3", "@J");
        leg("800/000", 3, "2024-05-15", "", "-6", "-40", "1", "Credit note F", "CN6", "REF6");
        leg("800/000", 2, "2024-04-20", "", "0", "1000", "0", "Export D", "INV4", "REF4");
        leg("800/000", 4, "2024-06-01", "0", "0", "200", "0", "Zero journal E", "JV5", "REF5");
        leg("800/000", 1, "2024-03-20", "7", "", "50", "", "No code G");
        leg("800/000", 1, "2024-03-21", "8", "", "60", "7", "Unknown code H");
        leg("801/000", 2, "2024-04-25", "9", "", "69", "1", "Provision");
        leg("100/000", 1, "2024-03-10", "", "100", "115", "1", "Sale");
    }

    void openCodes() {
        BTWForm->Table1.setConnection(&db());
        if (!BTWForm->Table1.active()) BTWForm->Table1.open();
    }
    void fillHeading(const QString& line) {
        if (!heading.active()) heading.open();
        heading.edit();
        heading.setText("OpskrifLabel", line);
        heading.post();
    }

    // The summary as the ledger window runs it: the views on the VAT control account and the report's
    // legs, the recalculation, the totals stored, then the VAT codes window's fields switched on.
    void summarise(const std::function<void(TOpsiesForm&)>& pick = {}) {
        chosen = test::choose(db(), pick);
        ledger::recalculate(db(), {kVatAccounts, chosen.legFilter});
        views = std::make_unique<test::LedgerViews>(db(), kVatAccounts, chosen.legFilter);
        openCodes();
        totals = ledger::vatTotals(BTWForm->Table1, views->accounts, views->legs);
        ledger::storeVatTotals(db(), totals);
        BTWForm->BTWList = &totals;
        BTWForm->CalckField = true;
        BTWForm->Table1.refresh();
        fillHeading(ledger::vatHeadingLine(chosen.options));
    }
    // The detail reports' views; the detail stores nothing.
    void detail(const std::function<void(TOpsiesForm&)>& pick = {}) {
        chosen = test::choose(db(), pick);
        ledger::recalculate(db(), {kDetailAccounts, chosen.legFilter});
        views = std::make_unique<test::LedgerViews>(db(), kDetailAccounts, chosen.legFilter);
        openCodes();
        detailed = ledger::vatDetail(BTWForm->Table1, views->accounts, views->legs);
        fillHeading(ledger::vatHeadingLine(chosen.options));
    }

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
    std::vector<std::string> print(const report::Report& r, const std::string& name) {
        return test::printedLines(r, out / (name + ".pdf"));
    }
    std::vector<std::string> sheet(const Workbook& wb) {
        const fs::path file = out / (wb.sheetName() + ".xlsx");
        wb.save(file);
        return test::sheetLines(file);
    }

    fs::path out;
    test::Chosen chosen;
    std::unique_ptr<test::LedgerViews> views;
    std::vector<ledger::VatTypeTotals> totals;
    std::vector<ledger::VatCodeDetail> detailed;
    ledger::HeadingRecord heading{"CDS_ProefBalans", "FRDS_ProefBalans", {"Label7", "OpskrifLabel"}, {"TotCred", "TotDep"}};
};

void expectLines(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
    for (const std::string& w : want) EXPECT_TRUE(test::hasLine(lines, w)) << w << "\n" << test::joined(lines);
}

}  // namespace

// ---------------------------------------------------------------------------------- the side of a leg

TEST(VatSide, AHoevCountsOnExactlyOneSide) {
    struct Case {
        Value debit, credit;
        InclusiveSide side;
    };
    const Money m15 = Money::fromWhole(15), zero;
    for (const Case& c : {Case{m15, {}, InclusiveSide::Debit}, Case{{}, m15, InclusiveSide::Credit},
                          // Journal and carried legs hold 0 on the side without their amount.
                          Case{m15, zero, InclusiveSide::Debit}, Case{zero, m15, InclusiveSide::Credit},
                          Case{zero, zero, InclusiveSide::Credit}, Case{{}, zero, InclusiveSide::Credit},
                          Case{zero, {}, InclusiveSide::Debit}, Case{m15, Money::fromWhole(3), InclusiveSide::Credit},
                          Case{{}, {}, InclusiveSide::None}}) {
        SCOPED_TRACE(c.debit.toString() + " / " + c.credit.toString());
        EXPECT_EQ(ledger::inclusiveSide(c.debit, c.credit), c.side);
    }
}

TEST(VatHeading, NamesTheAppliedRange) {
    struct Case {
        bool periods, dates;
        const char *begin, *end, *heading;
    };
    for (const Case& c : {
             Case{false, false, "0 - 2024/02/01 to 2024/02/29", "12 - 2025/02/01 to 2025/02/28", "for all existing dates"},
             Case{false, true, "0 - 2024/02/01 to 2024/02/29", "12 - 2025/02/01 to 2025/02/28", "for all existing dates"},
             Case{true, false, "1 - 2024/03/01 to 2024/03/31", "12 - 2025/02/01 to 2025/02/28", "for period 1  to 12"},
             Case{true, true, "3 - 2024/05/01 to 2024/05/31", "5 - 2024/07/01 to 2024/07/31",
                  "for period 3  to 5  and from 2024/04/01 to 2024/04/30"}}) {
        const ledger::StatementOptions o{c.periods, c.dates, c.begin, c.end, QDate(2024, 4, 1), QDate(2024, 4, 30)};
        EXPECT_EQ(ledger::vatHeadingLine(o).toStdString(), c.heading);
    }
}

TEST(VatDetailFilter, QuotesTheCode) {
    EXPECT_EQ(ledger::vatDetailFilter("1", "( GBRek <> '000/000' )"), "(ReconBTW = '1' ) and ( GBRek <> '000/000' )");
    EXPECT_EQ(ledger::vatDetailFilter("'", "( GBRek <> '000/000' )"), "(ReconBTW = '''' ) and ( GBRek <> '000/000' )");
}

// ---------------------------------------------------------------------------------- summary totals

namespace {
struct RangeCase {
    const char* name;
    std::function<void(TOpsiesForm&)> pick;
    const char* heading;
    std::vector<std::string> stored;   // BTWKode|Debiet|Krediet
    std::vector<std::string> printed;  // lines of the printed summary
    std::vector<std::string> cells;    // cells of the sheet
};

const std::vector<std::string> kWholeYearStored = {"0|0|0", "1|25.5|30", "5|0|0", "12|0|0"};
const std::vector<std::string> kWholeYearPrinted = {
    "Acme Trading", "VAT Summary", "for all existing dates",
    "Code Description % Inclusive Debit Inclusive Credit Debit Credit Pay/Claimable",
    "0 Zero rated 0 0.00 1,200.00 0.00 0.00 0.00", "1 Standard 15 195.50 230.00 25.50 30.00 4.50",
    "5 Unused 14 0.00 0.00 0.00 0.00 0.00", "12 Two digit 15 0.00 0.00 0.00 0.00 0.00",
    "195.50 1,430.00 25.50 30.00 4.50"};
}  // namespace

class VatSummaryRange : public VatReports, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(VatSummaryRange, StoresPrintsAndSheetsTheTotalsOfTheRange) {
    const RangeCase& c = GetParam();
    vatYear();
    summarise(c.pick);
    EXPECT_EQ(heading.text("OpskrifLabel").toStdString(), c.heading);
    EXPECT_EQ(stored(), c.stored);

    const auto summary = ledger::makeVatSummaryReport(BTWForm->Table1, "Acme Trading", heading);
    EXPECT_EQ(summary->name().toStdString(), "frxReport1");
    expectLines(print(*summary, c.name), c.printed);

    const auto cells = sheet(ledger::makeVatSummarySheet(BTWForm->Table1, "Acme Trading", heading.text("OpskrifLabel")));
    expectLines(cells, c.cells);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, VatSummaryRange,
    ::testing::Values(
        RangeCase{"WholeYear", {}, "for all existing dates", kWholeYearStored, kWholeYearPrinted,
                  {"A1|s|Acme Trading VAT Summary for all existing dates||FFC0C0C0|all", "A8|n|None||FFC0C0C0|all",
                   "D8|f|=SUM(D4:D7)|195.5|FFC0C0C0|all", "E8|f|=SUM(E4:E7)|1430|FFC0C0C0|all",
                   "F8|f|=SUM(F4:F7)|25.5|FFC0C0C0|all", "H8|f|=SUM(H4:H7)|4.5|FFC0C0C0|all"}},
        // Periods 2 and 3: code 1 has the sale, the journal leg and the credit note: VAT debit 10.50
        // (printed inclusive 10.50 x 115 / 15 = 80.50), credit 30; code 0 the export alone.
        RangeCase{"PeriodRange", [](TOpsiesForm& f) { test::usePeriods(f, 2, 3); }, "for period 2  to 3 ",
                  {"0|0|0", "1|10.5|30", "5|0|0", "12|0|0"},
                  {"for period 2 to 3", "0 Zero rated 0 0.00 1,000.00 0.00 0.00 0.00",
                   "1 Standard 15 80.50 230.00 10.50 30.00 19.50", "80.50 1,230.00 10.50 30.00 19.50"},
                  {"A1|s|Acme Trading VAT Summary for period 2  to 3 ||FFC0C0C0|all", "D5|n|80.5|||all",
                   "E8|f|=SUM(E4:E7)|1230|FFC0C0C0|all", "H8|f|=SUM(H4:H7)|19.5|FFC0C0C0|all"}},
        // April inside periods 1 to 12: the sale and the export.
        RangeCase{"DateRange",
                  [](TOpsiesForm& f) {
                      test::usePeriods(f, 1, 12);
                      test::useDates(f, 2024, 4, 1, 2024, 4, 30);
                  },
                  "for period 1  to 12 and from 2024/04/01 to 2024/04/30", {"0|0|0", "1|0|30", "5|0|0", "12|0|0"},
                  {"for period 1 to 12 and from 2024/04/01 to 2024/04/30",
                   "0 Zero rated 0 0.00 1,000.00 0.00 0.00 0.00", "1 Standard 15 0.00 230.00 0.00 30.00 30.00",
                   "0.00 1,230.00 0.00 30.00 30.00"},
                  {"F5|n|0|||all", "G5|n|30|||all", "G8|f|=SUM(G4:G7)|30|FFC0C0C0|all"}},
        // A start period after the end period is no error: nothing is in range.
        RangeCase{"PeriodsReversed", [](TOpsiesForm& f) { test::usePeriods(f, 5, 2); }, "for period 5  to 2 ",
                  {"0|0|0", "1|0|0", "5|0|0", "12|0|0"},
                  {"1 Standard 15 0.00 0.00 0.00 0.00 0.00", "0.00 0.00 0.00 0.00 0.00"},
                  {"D8|f|=SUM(D4:D7)|0|FFC0C0C0|all", "G8|f|=SUM(G4:G7)|0|FFC0C0C0|all"}},
        // Dates chosen without periods count for nothing.
        RangeCase{"DatesWithoutPeriods",
                  [](TOpsiesForm& f) {
                      test::click(f.PerCheck);
                      test::useDates(f, 2024, 4, 1, 2024, 4, 30);
                      test::click(f.PerCheck);
                  },
                  "for all existing dates", kWholeYearStored, kWholeYearPrinted,
                  {"D8|f|=SUM(D4:D7)|195.5|FFC0C0C0|all"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VatReports, TheListCarriesExactSumsPerCodeInCodeOrder) {
    vatYear();
    summarise();
    ASSERT_EQ(totals.size(), 4u);
    struct Want {
        const char* code;
        double rate;
        const char *debit, *credit, *inclDebit, *inclCredit;
    };
    const Want want[] = {{"0", 0, "0", "0", "0", "1200"},
                         {"1", 15, "25.5", "30", "189.5", "230"},
                         {"5", 14, "0", "0", "0", "0"},
                         {"12", 15, "0", "0", "0", "0"}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].code);
        EXPECT_EQ(totals[i].Code, want[i].code);
        EXPECT_EQ(totals[i].Rate, want[i].rate);
        EXPECT_EQ(totals[i].VatDebit, *Money::parse(want[i].debit));
        EXPECT_EQ(totals[i].VatCredit, *Money::parse(want[i].credit));
        EXPECT_EQ(totals[i].InclusiveDebit, *Money::parse(want[i].inclDebit));
        EXPECT_EQ(totals[i].InclusiveCredit, *Money::parse(want[i].inclCredit));
    }
    // The VAT codes window reads the 0 % code's inclusive amounts from the list, the others from the rate.
    BTWForm->Table1.first();
    EXPECT_EQ(BTWForm->Table1["InkKrediet"].asMoney(), Money::fromWhole(1200));
    BTWForm->Table1.next();
    EXPECT_EQ(BTWForm->Table1["InkDebiet"].asMoney(), *Money::parse("195.5"));
    // Once the summary has ended, the inclusive fields are empty again; the amount payable stays.
    BTWForm->CalckField = false;
    BTWForm->BTWList = nullptr;
    BTWForm->Table1.refresh();
    EXPECT_TRUE(BTWForm->Table1["InkDebiet"].isNull());
    EXPECT_TRUE(BTWForm->Table1["InkKrediet"].isNull());
    EXPECT_EQ(BTWForm->Table1["Oorbetaal"].asMoney(), Money::parse("4.5"));
}

// The totals read the control account's legs under the leg view's filter straight from the rows the
// view shares when the leg view follows the account view, and walk the view otherwise: both read the
// same legs, and each inclusive amount turns into money as Money::fromDouble turns it, rounding cases too.
TEST_F(VatReports, TheTotalsAreTheSameHoweverTheLegsAreRead) {
    codes();
    account("100/000", "Sales");
    account("800/000", "VAT control");
    const char* const hoevs[] = {"12.34565", "0.00005", "2.675", "0.30000000000000004", "123456789012.34565", "-2.50005"};
    // Put in last period first, so that the detail must order them.
    for (int period = 6; period >= 1; --period)
        leg("800/000", period, "2024-03-10", "1", "", hoevs[period - 1], "1", "Purchase " + std::to_string(period));
    leg("100/000", 1, "2024-03-10", "1", "", "9.99995", "1", "Sale");
    struct Case {
        const char *name, *accounts, *legs;
        int firstPeriod, lastPeriod;  // of the legs counted; none when first > last
    };
    const Case cases[] = {{"every leg", kVatAccounts, "", 1, 6},
                          {"the leg view filtered", kVatAccounts, "( Periode >= 2 ) and ( Periode <= 5 )", 2, 5},
                          {"the control account out of view", "( GBRek = '100/000' )", "", 1, 0}};
    openCodes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Money want;
        for (int p = c.firstPeriod; p <= c.lastPeriod; ++p) want += Money::fromDouble(std::stod(hoevs[p - 1]));
        test::LedgerViews linked(db(), c.accounts, c.legs);
        Dataset unlinked("Legs", "Transaksies");
        unlinked.setConnection(&db());
        unlinked.setIndexFieldNames("GBRek;Periode;Datum");
        unlinked.setFilter(c.legs);
        unlinked.setFiltered(*c.legs != 0);
        unlinked.open();
        for (Dataset* legs : {&linked.legs, &unlinked}) {
            SCOPED_TRACE(legs->name());
            const auto t = ledger::vatTotals(BTWForm->Table1, linked.accounts, *legs);
            ASSERT_EQ(t.size(), 4u);
            EXPECT_EQ(t[1].InclusiveDebit, want);
            EXPECT_EQ(t[1].VatDebit, Money::fromWhole(c.lastPeriod - c.firstPeriod + 1 > 0 ? c.lastPeriod - c.firstPeriod + 1 : 0));
            EXPECT_TRUE(t[1].InclusiveCredit.isZero());
            std::vector<std::string> listed, wantListed;
            for (const auto& d : ledger::vatDetail(BTWForm->Table1, linked.accounts, *legs))
                for (const auto& l : d.legs) listed.push_back(d.code + " " + l.besonderhede.toString() + " " + l.inkDebiet.toString());
            for (int p = c.firstPeriod; p <= c.lastPeriod; ++p)
                wantListed.push_back("1 Purchase " + std::to_string(p) + " " + Value(Money::fromDouble(std::stod(hoevs[p - 1]))).toString());
            EXPECT_EQ(listed, wantListed);
        }
    }
}

TEST_F(VatReports, TheSecondRunsTotalsStayStored) {
    vatYear();
    summarise();
    EXPECT_EQ(stored(), kWholeYearStored);
    summarise([](TOpsiesForm& f) { test::usePeriods(f, 2, 3); });
    EXPECT_EQ(stored(), (std::vector<std::string>{"0|0|0", "1|10.5|30", "5|0|0", "12|0|0"}));
    // Stored as the money columns store amounts: whole ones as integers.
    EXPECT_EQ(test::sqlValue(db().handle(), "SELECT typeof(Debiet) || typeof(Krediet) FROM BTWTipes WHERE BTWKode = 5"),
              "integerinteger");
}

TEST_F(VatReports, AYearWithoutTheControlAccountStoresZerosAndHasNoDetail) {
    vatYear();
    db().execute("DELETE FROM Kodelys WHERE GBRek = '800/000'");
    db().execute("UPDATE BTWTipes SET Debiet = 5, Krediet = 7");
    summarise();
    EXPECT_EQ(stored(), (std::vector<std::string>{"0|0|0", "1|0|0", "5|0|0", "12|0|0"}));
    const auto lines = print(*ledger::makeVatSummaryReport(BTWForm->Table1, "Acme Trading", heading), "no-control");
    expectLines(lines, {"1 Standard 15 0.00 0.00 0.00 0.00 0.00", "0.00 0.00 0.00 0.00 0.00"});

    BTWForm->CalckField = false;
    detail();
    EXPECT_TRUE(detailed.empty());
    const Workbook wb = ledger::makeVatDetailSheet(detailed, "Acme Trading", heading.text("OpskrifLabel"));
    EXPECT_EQ(wb.lastRow(), 1);
    const auto cells = sheet(wb);
    expectLines(cells, {"A1|s|Acme Trading VAT Detail Report for all existing dates||FFC0C0C0|all", "merged|A1:H1"});
}

TEST_F(VatReports, WithoutCodesOnlyHeadingsAndZeroTotals) {
    vatYear();
    db().execute("DELETE FROM BTWTipes");
    summarise();
    EXPECT_TRUE(totals.empty());
    const auto lines = print(*ledger::makeVatSummaryReport(BTWForm->Table1, "Acme Trading", heading), "no-codes");
    expectLines(lines, {"Code Description % Inclusive Debit Inclusive Credit Debit Credit Pay/Claimable",
                        "0.00 0.00 0.00 0.00 0.00"});
    // The totals row is row 4; a sum over no rows would take in the totals row itself.
    const auto cells = sheet(ledger::makeVatSummarySheet(BTWForm->Table1, "Acme Trading", heading.text("OpskrifLabel")));
    expectLines(cells, {"D4|f|=0|0|FFC0C0C0|all", "E4|f|=0|0|FFC0C0C0|all", "H4|f|=0|0|FFC0C0C0|all"});
    for (const std::string& l : cells) EXPECT_NE(l.rfind("A5|", 0), 0u) << l;

    detail();
    EXPECT_TRUE(detailed.empty());
}

TEST_F(VatReports, TheSummarySheetsLayout) {
    vatYear();
    summarise();
    int rows = 0;
    const auto cells = sheet(ledger::makeVatSummarySheet(BTWForm->Table1, "Acme Trading", heading.text("OpskrifLabel"),
                                                         [&rows] { ++rows; }));
    EXPECT_EQ(rows, 4);
    expectLines(cells, {"sheet|VAT Summary", "merged|A1:H1", "width|A|5.71094", "width|B|30.7109", "width|C|5.71094",
                        "width|D|15.7109", "width|H|15.7109",
                        "A3|s|Code||FFC0C0C0|all", "C3|s|%||FFC0C0C0|all", "D3|s|Inclusive Debit||FFC0C0C0|all",
                        "H3|s|Claimable||FFC0C0C0|all",
                        // Codes are numbers, rates texts with "%", amounts numbers; code rows are not shaded.
                        "A4|n|0|||all", "B4|s|Zero rated|||all", "C4|s|0%|||all", "D4|n|0|||all", "E4|n|1200|||all",
                        "A5|n|1|||all", "C5|s|15%|||all", "D5|n|195.5|||all", "E5|n|230|||all", "F5|n|25.5|||all",
                        "G5|n|30|||all", "H5|n|4.5|||all", "A7|n|12|||all",
                        "G8|f|=SUM(G4:G7)|30|FFC0C0C0|all"});
    // Row 2 stays empty.
    EXPECT_TRUE(test::linesStarting(cells, "A2|").empty());
}

// ---------------------------------------------------------------------------------- detail

TEST_F(VatReports, TheDetailListsEachCodesLegsWithTheirInclusiveSide) {
    vatYear();
    detail();
    ASSERT_EQ(detailed.size(), 2u);  // codes 5 and 12 have no legs
    EXPECT_EQ(detailed[0].code, "0");
    EXPECT_EQ(detailed[1].code, "1");

    const auto zero = print(*ledger::makeVatDetailReport(detailed[0], "Acme Trading", heading), "detail-0");
    expectLines(zero, {"Acme Trading", "VAT Detail Report", "for all existing dates", "VAT Type: 0 Zero rated",
                       "Date Invoice Reference Details Debit Credit Inclusive Debit Inclusive Credit",
                       "2024/04/20 INV4 REF4 Export D 0.00 0.00 0.00 1,000.00",
                       "2024/06/01 JV5 REF5 Zero journal E 0.00 0.00 0.00 200.00", "0.00 0.00 0.00 1,200.00"});

    const auto one = print(*ledger::makeVatDetailReport(detailed[1], "Acme Trading", heading), "detail-1");
    expectLines(one, {"VAT Type: 1 Standard", "2024/03/10 INV1 REF1 Purchase A 15.00 0.00 115.00 0.00",
                      "2024/04/12 INV2 REF2 Sale B 0.00 30.00 0.00 230.00",
                      // The journal leg's inclusive amount stands on its debit side.
                      "2024/05/05 -JV3 @J =Journal C 4.50 0.00 34.50 0.00",
                      "2024/05/15 CN6 REF6 Credit note F 6.00 0.00 40.00 0.00", "25.50 30.00 189.50 230.00"});
    const std::string all = test::joined(one);
    for (const char* never : {"No code G", "Unknown code H", "Provision", "Sale 0.00"})
        EXPECT_EQ(all.find(never), std::string::npos) << never;
}

TEST_F(VatReports, EachCodesFilterShowsTheLegsItsDetailLists) {
    vatYear();
    detail();
    for (const std::string c : {"0", "1", "5"}) {
        SCOPED_TRACE(c);
        views->legs.setFiltered(false);
        views->legs.setFilter(ledger::vatDetailFilter(c, chosen.legFilter));
        views->legs.setFiltered(true);
        const auto one = ledger::vatDetail(BTWForm->Table1, views->accounts, views->legs);
        size_t want = 0;
        for (const auto& d : detailed)
            if (d.code == c) want = d.legs.size();
        if (want == 0) {
            EXPECT_TRUE(one.empty());
        } else {
            ASSERT_EQ(one.size(), 1u);
            EXPECT_EQ(one[0].code, c);
            EXPECT_EQ(one[0].legs.size(), want);
        }
    }
}

TEST_F(VatReports, TheDetailSheetsLayout) {
    vatYear();
    detail([](TOpsiesForm& f) { test::usePeriods(f, 1, 12); });
    int legs = 0;
    const auto cells = sheet(ledger::makeVatDetailSheet(detailed, "Acme Trading", heading.text("OpskrifLabel"),
                                                        [&legs] { ++legs; }));
    EXPECT_EQ(legs, 6);
    expectLines(cells, {
        "sheet|VAT Detail Report", "merged|A1:H1,A3:H3,A9:H9", "width|A|10.7109", "width|C|10.7109",
        "width|D|65.7109", "width|E|15.7109", "width|H|15.7109",
        "A1|s|Acme Trading VAT Detail Report for period 1  to 12||FFC0C0C0|all",
        "A3|s|Vat Type: 0  Zero rated||FFC0C0C0|all", "A4|s|Date||FFC0C0C0|all", "H4|s|Inclusive Credit||FFC0C0C0|all",
        "A5|d|2024-04-20|||all", "B5|s|INV4|||all", "C5|s|REF4|||all", "D5|s|Export D|||all", "E5|n|0|||all",
        "F5|n|0|||all", "G5|n|0|||all", "H5|n|1000|||all",
        "E7|f|=SUM(E5:E6)|0|FFC0C0C0|all", "H7|f|=SUM(H5:H6)|1200|FFC0C0C0|all", "A7|n|None||FFC0C0C0|all",
        "A9|s|Vat Type: 1  Standard||FFC0C0C0|all", "A10|s|Date||FFC0C0C0|all",
        // An empty side is written as 0; data texts stay texts, also when they look like formulas.
        "A11|d|2024-03-10|||all", "F11|n|0|||all", "G11|n|115|||all",
        "B13|s|-JV3|||all", "C13|s|@J|||all", "D13|s|=Journal C|||all", "E13|n|4.5|||all", "G13|n|34.5|||all",
        "H13|n|0|||all",
        "E15|f|=SUM(E11:E14)|25.5|FFC0C0C0|all", "F15|f|=SUM(F11:F14)|30|FFC0C0C0|all",
        "G15|f|=SUM(G11:G14)|189.5|FFC0C0C0|all", "H15|f|=SUM(H11:H14)|230|FFC0C0C0|all"});
}

// ---------------------------------------------------------------------------------- the look

// Keeps pictures of the VAT summary and of a VAT detail page for a person to look at (VT_REPORT_PICTURES
// names a folder).
TEST_F(VatReports, Pictures) {
    const char* folder = std::getenv("VT_REPORT_PICTURES");
    if (!folder || !*folder) GTEST_SKIP() << "set VT_REPORT_PICTURES to keep the pictures";
    vatYear();
    auto picture = [&](const report::Report& r, const std::string& name) {
        const fs::path pdf = fs::path(folder) / (name + ".pdf");
        r.prepare().exportPdf(QString::fromStdString(pdf.string()));
        QProcess p;
        p.start("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", QString::fromStdString(pdf.string()),
                             QString::fromStdString((fs::path(folder) / name).string())});
        p.waitForFinished(30000);
        EXPECT_TRUE(fs::exists(fs::path(folder) / (name + ".png")));
    };
    summarise();
    picture(*ledger::makeVatSummaryReport(BTWForm->Table1, "Acme Trading", heading), "vat-summary");
    detail();
    ASSERT_FALSE(detailed.empty());
    picture(*ledger::makeVatDetailReport(detailed.back(), "Acme Trading", heading), "vat-detail");
}
