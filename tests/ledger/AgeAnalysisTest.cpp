// The age analysis: the bucket function over small hand-made cases, the buckets it stores in the account
// rows, and its window driven through its components (Calculate, Print read back from the PDF, Search).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

#include "AgeAnalysis.h"
#include "DataControls.h"
#include "DataUnit.h"
#include "Dataset.h"
#include "GBZoemUnit.h"
#include "LedgerReportSupport.h"
#include "LedgerYearFixture.h"
#include "ModalDriver.h"
#include "OuderdomF.h"
#include "PreviewWindow.h"
#include "ProgramFolder.h"
#include "RegistreerUnit.h"
#include "TestSupport.h"

using namespace vt;
using vt::ledger::AgeBuckets;
using vt::ledger::AgeLeg;
using vt::ledger::AgePeriods;
using vt::ledger::AgeSide;
namespace fs = std::filesystem;

namespace {

// The parsed result is unwrapped without a check, so this and m() are only for literals that do
// parse. Empty text never gets here: legIn and legOn test for it first.
Date day(const char* iso) { return Date::parse(iso).value(); }
Money m(const char* amount) { return Money::parse(amount).value(); }

// Periods 0 to 12 of a year starting in March 2024: period 0 is February 2024, period 12 February 2025.
AgePeriods marchYear() {
    // Starts with no period set. The loop fills slots 0 to 12, the index being the period number,
    // and tests that need an odd year alter the copy they get back.
    AgePeriods periods;
    for (int p = 0; p <= 12; ++p) {
        // The year's own first month is period 1, hence p - 1: period 0 starts at 2024-02-01 and
        // period 12 at 2025-02-01.
        const Date begin = Date::fromYmd(2024, 3, 1).value().addMonths(p - 1);
        // The end is inclusive and is found as the day before the next month's first, so month
        // lengths and the leap day come out by themselves: period 0 ends on 2024-02-29.
        periods.ranges[static_cast<size_t>(p)] = AgePeriods::Range{begin, begin.addMonths(1).addDays(-1)};
    }
    return periods;
}

// A leg on the 15th of period p's month (debit, credit; "" is an empty side).
AgeLeg legIn(int p, const char* debit, const char* credit) {
    // Every month has a 15th, so adding months never has to shorten the day, and the leg stays
    // well inside its period, away from the boundaries that legOn is used to test.
    const Date d = Date::fromYmd(2024, 2, 15).value().addMonths(p);
    return {d, *debit ? m(debit) : Money(), *credit ? m(credit) : Money()};
}
// For legs whose exact date matters. An empty iso gives a default Date, which stands for a leg
// without a date.
AgeLeg legOn(const char* iso, const char* debit, const char* credit) {
    return {*iso ? day(iso) : Date(), *debit ? m(debit) : Money(), *credit ? m(credit) : Money()};
}

// Buckets as "current|30|60|90|120", each with as few decimals as it needs.
std::string text(const AgeBuckets& b) {
    // An empty bucket reads as "0" here. The stored form further down differs: there an empty
    // bucket is an empty string.
    return b.huidig.toPlainString() + "|" + b.dae30.toPlainString() + "|" + b.dae60.toPlainString() + "|" +
           b.dae90.toPlainString() + "|" + b.dae120.toPlainString();
}

// One row of a table of cases: the legs aged at the end of period p for one side, and the text()
// form expected. The description is printed when the row fails, which is the only way to tell rows
// apart in the output.
struct BucketCase {
    std::string what;
    int p;
    AgeSide side;
    std::vector<AgeLeg> legs;
    const char* buckets;  // current|30|60|90|120
};

// Checks each case twice: against the buckets written out by hand, and against the sum of its legs
// worked out here independently. The second check catches an amount lost or counted double while
// payments are passed from bucket to bucket, even if the expected text was wrong in the same way.
void expectCases(const std::vector<BucketCase>& cases, const AgePeriods& periods) {
    for (const BucketCase& c : cases) {
        const AgeBuckets b = ledger::ageBuckets(c.legs, periods, c.p, c.side);
        EXPECT_EQ(text(b), c.buckets) << c.what;
        // Offsetting only moves amounts between buckets: their sum is what is owed over the legs counted.
        Money owed;
        // Reads the end of the chosen period directly, so that period must have a range. A case
        // with no periods at all has to call ageBuckets itself, as
        // NoLegsOrNoPeriodGiveEmptyBuckets does.
        const Date last = periods.ranges[static_cast<size_t>(c.p)]->end;
        // The same legs must drop out here as in ageBuckets: those no period holds and those dated
        // after the end of p. For debtors a debit raises what is owed and a credit lowers it; for
        // creditors it is the other way round.
        for (const AgeLeg& l : c.legs)
            if (periods.periodOf(l.datum) >= 0 && l.datum <= last)
                owed += c.side == AgeSide::Debtors ? l.debiet - l.krediet : l.krediet - l.debiet;
        EXPECT_EQ(b.total(), owed) << c.what;
    }
}

}  // namespace

// The powers of ten act as markers: each period has its own digit position, so a bucket's digits
// name the periods added into it. At p = 5 the oldest bucket reads 11, which is 1 from period 0
// plus 10 from period 1.
TEST(AgeBuckets, EveryPeriodChosenMapsThePeriodsBeforeItToTheBuckets) {
    // A charge of 10^i in every period i, so that each bucket shows which periods it took.
    std::vector<AgeLeg> legs;
    std::string amount = "1";
    // Appending a zero per turn gives "1" for period 0 up to a 1 with twelve zeros for period 12.
    for (int i = 0; i <= 12; ++i, amount += "0") legs.push_back(legIn(i, amount.c_str(), ""));
    // Indexed by the chosen p. Charges later than p must not show up, so row p has nothing above
    // 10^p. Up to p = 4 each period has a bucket to itself; from p = 5 on, the last bucket
    // collects period p - 4 and everything older.
    const char* expected[13] = {
        "1|0|0|0|0",
        "10|1|0|0|0",
        "100|10|1|0|0",
        "1000|100|10|1|0",
        "10000|1000|100|10|1",
        "100000|10000|1000|100|11",
        "1000000|100000|10000|1000|111",
        "10000000|1000000|100000|10000|1111",
        "100000000|10000000|1000000|100000|11111",
        "1000000000|100000000|10000000|1000000|111111",
        "10000000000|1000000000|100000000|10000000|1111111",
        "100000000000|10000000000|1000000000|100000000|11111111",
        "1000000000000|100000000000|10000000000|1000000000|111111111",
    };
    std::vector<BucketCase> cases;
    // All thirteen cases share the same legs; only the period looked back from changes.
    for (int p = 0; p <= 12; ++p) cases.push_back({"p = " + std::to_string(p), p, AgeSide::Debtors, legs, expected[p]});
    expectCases(cases, marchYear());
}

// The payments up to the end of p are taken off the oldest bucket, and whatever goes below zero is
// passed on to the next newer one. With 250 paid, 100 - 250 leaves -150, the 120 days become 0,
// and 200 - 150 leaves 50 in the 90 days. What is left after the last step stays in the current
// bucket, which may go negative: 1600 paid against 1500 gives -100.
TEST(AgeBuckets, PaymentsSettleTheOldestBucketsFirstDownTheChain) {
    // At p = 4: 100 is 120 days old, 200 is 90, 300 is 60, 400 is 30 and 500 is current.
    auto charges = [](const char* paid) {
        std::vector<AgeLeg> l = {legIn(0, "100", ""), legIn(1, "200", ""), legIn(2, "300", ""),
                                 legIn(3, "400", ""), legIn(4, "500", "")};
        // Empty text means no payment leg at all, rather than a leg of zero.
        if (*paid) l.push_back(legIn(4, "", paid));
        return l;
    };
    // In the worked example period 1 is 120 days old at p = 5. The 150 paid clears its 100, the
    // remaining 50 passes through the empty 90 days and lowers the 200 of period 3 to 150. The
    // payment's own period plays no part in where it lands, as the last case shows too: it is
    // older than the charge it settles.
    expectCases(
        {
            {"no payment", 4, AgeSide::Debtors, charges(""), "500|400|300|200|100"},
            {"smaller than the oldest", 4, AgeSide::Debtors, charges("60"), "500|400|300|200|40"},
            {"equal to the oldest", 4, AgeSide::Debtors, charges("100"), "500|400|300|200|0"},
            {"into the 90 days", 4, AgeSide::Debtors, charges("250"), "500|400|300|50|0"},
            {"equal to the two oldest", 4, AgeSide::Debtors, charges("300"), "500|400|300|0|0"},
            {"into the 30 days", 4, AgeSide::Debtors, charges("700"), "500|300|0|0|0"},
            {"into the current", 4, AgeSide::Debtors, charges("1200"), "300|0|0|0|0"},
            {"equal to every charge", 4, AgeSide::Debtors, charges("1500"), "0|0|0|0|0"},
            {"larger than every charge", 4, AgeSide::Debtors, charges("1600"), "-100|0|0|0|0"},
            {"the worked example", 5, AgeSide::Debtors,
             {legIn(1, "100", ""), legIn(3, "200", ""), legIn(5, "50", ""), legIn(4, "", "150")}, "50|0|150|0|0"},
            {"p = 0: the payments of period 0 come off its charges", 0, AgeSide::Debtors,
             {legIn(0, "100", ""), legIn(0, "", "30")}, "70|0|0|0|0"},
            {"p = 0: paid more than charged", 0, AgeSide::Debtors, {legIn(0, "100", ""), legIn(0, "", "130")},
             "-30|0|0|0|0"},
            {"a payment before a charge still settles it", 2, AgeSide::Debtors,
             {legIn(1, "", "80"), legIn(2, "100", "")}, "20|0|0|0|0"},
        },
        marchYear());
}

// A negative amount on the charge side is a negative charge and stays in the bucket of its own
// period, while an amount on the payment side goes to the oldest bucket. Only a negative balance
// coming from the oldest end moves on. In the last case 100 - 150 gives -50, the 90 days' -30
// makes that -80, and it ends in the current bucket.
TEST(AgeBuckets, ANegativeNewerBucketStaysWhereItIs) {
    expectCases(
        {
            {"the oldest bucket positive: the credit in 60 days is not moved", 4, AgeSide::Debtors,
             {legIn(0, "100", ""), legIn(2, "-30", ""), legIn(4, "", "20")}, "0|0|-30|0|80"},
            {"a credit note in the current period", 4, AgeSide::Debtors, {legIn(0, "100", ""), legIn(4, "-40", "")},
             "-40|0|0|0|100"},
            {"the oldest bucket negative: the chain carries through the negative 90 days", 4, AgeSide::Debtors,
             {legIn(0, "100", ""), legIn(1, "-30", ""), legIn(4, "", "150")}, "-80|0|0|0|0"},
        },
        marchYear());
}

// Both ends of a range belong to the period, and anything dated before the year falls into period
// 0. At p = 3 period 0 is the 90 days bucket, so such old charges appear there and not under 120
// days.
TEST(AgeBuckets, DatesDecideWhichPeriodALegBelongsTo) {
    // p = 3 is May 2024; period 2 is April, period 0 February 2024 and everything before the year.
    expectCases(
        {
            {"on the first day of the period", 3, AgeSide::Debtors, {legOn("2024-05-01", "10", "")}, "10|0|0|0|0"},
            {"on the last day of the period", 3, AgeSide::Debtors, {legOn("2024-05-31", "10", "")}, "10|0|0|0|0"},
            {"on the last day of the period before", 3, AgeSide::Debtors, {legOn("2024-04-30", "10", "")},
             "0|10|0|0|0"},
            {"a charge after the end of p", 3, AgeSide::Debtors, {legOn("2024-06-01", "10", "")}, "0|0|0|0|0"},
            {"a payment after the end of p", 3, AgeSide::Debtors,
             {legOn("2024-05-10", "10", ""), legOn("2024-06-01", "", "10")}, "10|0|0|0|0"},
            {"before the year: period 0", 3, AgeSide::Debtors, {legOn("2023-06-15", "10", "")}, "0|0|0|10|0"},
            {"dated 30 December 1899 by a year-end close: period 0", 3, AgeSide::Debtors,
             {legOn("1899-12-30", "10", "")}, "0|0|0|10|0"},
            {"undated: neither charge nor payment", 3, AgeSide::Debtors,
             {legOn("", "10", ""), legOn("", "", "25"), legOn("2024-05-02", "5", "")}, "5|0|0|0|0"},
        },
        marchYear());
}

TEST(AgeBuckets, ALegCountsInTheFirstPeriodWhoseRangeHoldsIt) {
    // Period 2 is set to start on 20 March, inside period 1: a leg of those days is charged to period 1
    // alone, and its payment is taken once.
    AgePeriods overlapping = marchYear();
    // Period 1 still runs to 31 March, so 20 to 31 March now lies in two ranges. With p = 2,
    // period 1 is the 30 days bucket: 100 charged and 40 paid must leave 60 there. Taking the
    // payment once per range would leave 20.
    overlapping.ranges[2]->begin = day("2024-03-20");
    expectCases(
        {
            {"a charge in both ranges", 2, AgeSide::Debtors, {legOn("2024-03-25", "100", "")}, "0|100|0|0|0"},
            {"a payment in both ranges", 2, AgeSide::Debtors,
             {legOn("2024-03-25", "100", ""), legOn("2024-03-26", "", "40")}, "0|60|0|0|0"},
        },
        overlapping);
    // The lower period number wins where ranges overlap; 5 April lies in period 2 alone and is
    // unaffected.
    EXPECT_EQ(overlapping.periodOf(day("2024-03-25")), 1);
    EXPECT_EQ(overlapping.periodOf(day("2024-04-05")), 2);

    // A period without a row holds no date: its legs count nowhere.
    AgePeriods gap = marchYear();
    // Removes March. Its dates lie after period 0, so they don't fall back to that period as dates
    // before the year do: periodOf gives -1 and the 70 appears in no bucket.
    gap.ranges[1].reset();
    EXPECT_EQ(gap.periodOf(day("2024-03-10")), -1);
    expectCases({{"a leg in a missing period", 2, AgeSide::Debtors,
                  {legOn("2024-03-10", "70", ""), legOn("2024-04-10", "5", "")}, "5|0|0|0|0"}},
                gap);
}

// The same three legs are aged from both sides. For a creditor 300 and 40 are charges and 100 is
// the payment, which leaves 200 of the older 300. For a debtor 100 is the only charge and 340 is
// paid, so the current bucket ends at -240.
TEST(AgeBuckets, CreditorsAreChargedOnTheCreditSideAndPayOnTheDebitSide) {
    const std::vector<AgeLeg> legs = {legIn(0, "", "300"), legIn(1, "100", ""), legIn(1, "", "40")};
    expectCases(
        {
            {"creditor", 1, AgeSide::Creditors, legs, "40|200|0|0|0"},
            {"the same legs for a debtor", 1, AgeSide::Debtors, legs, "-240|0|0|0|0"},
            {"creditor paid more than owed", 1, AgeSide::Creditors, {legIn(0, "", "50"), legIn(1, "80", "")},
             "-30|0|0|0|0"},
        },
        marchYear());
}

// In binary floating point 0.1 + 0.2 - 0.3 leaves a tiny remainder, which would make a settled
// account look open. Amounts must also keep four decimals, or the 0.0001 would vanish.
TEST(AgeBuckets, AmountsAreExact) {
    expectCases(
        {
            {"0.10 + 0.20 - 0.30 is exactly zero", 2, AgeSide::Debtors,
             {legIn(2, "0.10", ""), legIn(2, "0.20", ""), legIn(2, "", "0.30")}, "0|0|0|0|0"},
            {"a ten-thousandth stays", 2, AgeSide::Debtors, {legIn(2, "0.1001", ""), legIn(2, "", "0.1")},
             "0.0001|0|0|0|0"},
        },
        marchYear());
    // Asks the bucket itself as well, because text alone could hide a remainder too small to be
    // printed.
    EXPECT_TRUE(ledger::ageBuckets({legIn(2, "0.10", ""), legIn(2, "0.20", ""), legIn(2, "", "0.30")}, marchYear(), 2,
                                   AgeSide::Debtors)
                    .huidig.isZero());
}

// No input is not an error: without legs, or without any period, the buckets come back as zeros.
// The second call has a real charge of 10, but no range to place it in.
TEST(AgeBuckets, NoLegsOrNoPeriodGiveEmptyBuckets) {
    EXPECT_EQ(text(ledger::ageBuckets({}, marchYear(), 6, AgeSide::Debtors)), "0|0|0|0|0");
    EXPECT_EQ(text(ledger::ageBuckets({legIn(1, "10", "")}, AgePeriods{}, 6, AgeSide::Debtors)), "0|0|0|0|0");
    EXPECT_TRUE(AgePeriods{}.empty());
    EXPECT_FALSE(marchYear().empty());
}

// ---------------------------------------------------------------------------------- the stored buckets and the window

namespace {

// A year with debtors and creditors whose legs are written as the credit batches write them: one side
// filled, the other empty. At p = 5 (July 2024):
//   600/001 the worked example: 50 current, 150 of 60 days;
//   600/002 no legs at all;
//   600/003 0.10 + 0.20 charged in February, 0.30 paid in July (exactly nothing over) and 75 dated in
//           April under a wrong period number;
//   600/999 an undated leg and one after July: nothing counts;
//   700/001 a creditor: 300 of June less 100 paid in July;
//   700/002 a creditor without legs that keeps buckets of an earlier run.
// The head accounts 600/000 and 700/000 carry buckets of their own that no analysis touches.
class AgeYear : public test::LedgerYearTest {
protected:
    // Fills a fresh year for each test. The base class has to run first, since the statements
    // below need its open database and its period rows.
    void SetUp() override {
        LedgerYearTest::SetUp();
        // Leaves a single company row with a known name, which the printed report is later
        // searched for.
        exec("DELETE FROM Firma; INSERT INTO Firma (Naam) VALUES ('Acme Trading')");
        for (auto [no, name] : std::vector<std::pair<const char*, const char*>>{
                 {"100/000", "Sales"}, {"600/000", "Debtors"}, {"600/001", "Debtor A"}, {"600/002", "Debtor B"},
                 {"600/003", "Debtor C"}, {"600/999", "Last debtor"}, {"700/000", "Creditors"},
                 {"700/001", "Supplier X"}, {"700/002", "Supplier Y"}})
            account(no, name);
        // Debtor A repeats the worked example of the bucket tests with real dates. At p = 5, 150
        // paid against 100 of March and 200 of May leaves 150 under 60 days and 50 current.
        leg("600/001", 1, "2024-03-10", "100", "");
        leg("600/001", 3, "2024-05-10", "200", "");
        leg("600/001", 5, "2024-07-10", "50", "");
        leg("600/001", 4, "2024-06-10", "", "150");
        leg("600/003", 0, "2024-02-05", "0.10", "");
        leg("600/003", 0, "2024-02-06", "0.20", "");
        leg("600/003", 5, "2024-07-03", "", "0.30");
        // Period number 9 disagrees with the April date. April is period 2, so at p = 5 the 75
        // belongs under 90 days; trusting the number would leave it out as later than July.
        leg("600/003", 9, "2024-04-05", "75", "");
        leg("600/999", 5, "", "40", "");
        leg("600/999", 7, "2024-09-01", "10", "");
        leg("700/001", 4, "2024-06-05", "", "300");
        leg("700/001", 5, "2024-07-05", "100", "");
        // A charge on the head account: if the filter ever let 600/000 in, its seeded 5 and 6
        // would be overwritten and the tests would notice.
        leg("600/000", 1, "2024-03-10", "999", "");
        exec("UPDATE Kodelys SET Huidig = 5, Dae120 = 6 WHERE GBRek IN ('600/000', '700/000')");
        // Old values that a creditor run must clear and a debtor run must leave alone.
        exec("UPDATE Kodelys SET Huidig = 11, Dae30 = 22 WHERE GBRek = '700/002'");
        // The company details window reads the open year's file, as it does once the year is open.
        setWorkingFolder(yearDir);
        FormRegistreer = new TFormRegistreer();
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the window goes before the base class clears
        // up the year it was made for. Clearing the global keeps a later test from reaching a
        // deleted window.
        delete FormRegistreer;
        FormRegistreer = nullptr;
        LedgerYearTest::TearDown();
    }

    // Empty date or amount text is written as NULL, not as zero or an empty string, so the
    // analysis meets the same half-empty rows as in real use. Amounts go into the statement as
    // bare numbers.
    void leg(const std::string& acc, int period, const std::string& date, const std::string& debit,
             const std::string& credit) {
        exec("INSERT INTO Transaksies (GBRek, Periode, Datum, Besonderhede, Debiet, Krediet) VALUES ('" + acc + "', " +
             std::to_string(period) + ", " + (date.empty() ? "NULL" : "'" + date + "'") + ", 'entry', " +
             (debit.empty() ? "NULL" : debit) + ", " + (credit.empty() ? "NULL" : credit) + ")");
    }

    // The stored buckets of an account, "current|30|60|90|120", an empty bucket as "".
    std::string stored(const std::string& acc) {
        // In SQL one NULL would turn the whole concatenation into NULL, so each bucket is replaced
        // by an empty string first. A stored 0 would show as "0" and so differs from an empty
        // bucket.
        return one("SELECT ifnull(Huidig, '') || '|' || ifnull(Dae30, '') || '|' || ifnull(Dae60, '') || '|' || "
                   "ifnull(Dae90, '') || '|' || ifnull(Dae120, '') FROM Kodelys WHERE GBRek = '" + acc + "'");
    }
    // One digit per bucket in the same order, 1 for NULL. It settles what stored() can't: whether
    // an empty position is really NULL or an empty text.
    std::string nulls(const std::string& acc) {
        return one("SELECT (Huidig IS NULL) || (Dae30 IS NULL) || (Dae60 IS NULL) || (Dae90 IS NULL) || "
                   "(Dae120 IS NULL) FROM Kodelys WHERE GBRek = '" + acc + "'");
    }

    // The window as the year menu opens it.
    std::unique_ptr<TOuderdomForm> open(bool creditors) {
        // Kred and the filter are set separately and must agree: the flag picks the side that is
        // charged, the filter picks the accounts. Both have to be in place before a test shows the
        // window or calculates.
        auto f = std::make_unique<TOuderdomForm>();
        if (creditors) f->Kred = true;
        f->GBTable.setFilter(ledger::ageAccountFilter(creditors ? AgeSide::Creditors : AgeSide::Debtors));
        f->GBTable.setFiltered(true);
        f->GBTable.refresh();
        return f;
    }

    static std::vector<std::string> listed(TOuderdomForm& f) {
        std::vector<std::string> out;
        for (int r = 0; r < f.GBTable.recordCount(); ++r)
            out.push_back(f.GBTable.valueAt(r, f.GBTable.fieldIndex("GBRek")).toString());
        return out;
    }

    // Calculate for the period of entry `entry`.
    static void calculate(TOuderdomForm& f, int entry) {
        // The entry's position equals the period number here, because the list holds periods 0 to
        // 12 in order. The choice has to be made before the click, as Calculate works for the
        // selected entry.
        f.PerList->setCurrentIndex(entry);
        test::click(f.SpeedButton1);
    }

    // Print, with the preview exported to a PDF that is read back.
    std::vector<std::string> print(TOuderdomForm& f, const std::string& picture = {}) {
        // Every print of a test uses the same file name, so the earlier file is removed first.
        // Otherwise a failed export would be read back as if it had worked.
        const fs::path pdf = tmp.path() / "ouderdom.pdf";
        fs::remove(pdf);
        test::ModalDriver driver;
        QString caption;
        // The step is queued before the click because the preview blocks it: the click on
        // SpeedButton2 returns only after this step has exported the PDF and closed the preview.
        driver.expectWindow({"PreviewForm", [&](QWidget* w) {
                                 auto* preview = static_cast<report::PreviewWindow*>(w);
                                 caption = preview->windowTitle();
                                 if (!picture.empty()) {
                                     // Only for a picture: the preview gets a fixed size, and
                                     // pending events are handled so that it has been laid out and
                                     // painted before it is grabbed.
                                     preview->resize(1100, 800);
                                     QApplication::processEvents();
                                     preview->grab().save(QString::fromStdString(picture));
                                 }
                                 preview->setExportFileName(QString::fromStdString(pdf.string()));
                                 preview->ExportPdfClick();
                                 preview->CloseClick();
                             }});
        test::click(f.SpeedButton2);
        // Nothing pending means the preview did open and the step ran; nothing unexpected means no
        // message box came in between.
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        EXPECT_EQ(caption, "Age analysis");
        lastPdf = pdf;
        return test::pdfLines(pdf);
    }

    // Set by print(), so that the picture test can turn the same PDF into an image.
    fs::path lastPdf;
};

}  // namespace

TEST_F(AgeYear, TheDebtorAnalysisListsTheDebtorRangeUnderItsCaption) {
    auto f = open(false);
    EXPECT_FALSE(f->Kred);
    const std::vector<std::string> captions = {"GLAcc",   "Account", "Current",  "30 Days",
                                               "60 Days", "90 Days", "120 Days", "Total"};
    // An ASSERT, since the loop below asks for a header in every column and would be misleading
    // with a different count.
    ASSERT_EQ(f->DBGrid1->model()->columnCount(), static_cast<int>(captions.size()));
    for (size_t i = 0; i < captions.size(); ++i)
        EXPECT_EQ(f->DBGrid1->model()->headerData(static_cast<int>(i), Qt::Horizontal).toString().toStdString(),
                  captions[i]);
    EXPECT_TRUE(f->DBGrid1->isReadOnly());
    EXPECT_EQ(f->Label1->text(), "To period number");
    EXPECT_EQ(f->Button1->text(), "Exit");
    EXPECT_EQ(f->BitBtn1->text(), "Search");
    ASSERT_EQ(f->PerList->count(), 13);
    EXPECT_EQ(f->PerList->currentIndex(), 0);
    EXPECT_EQ(f->PerList->itemText(0), "0 - (2024/02/01 to 2024/02/29)");
    EXPECT_EQ(f->PerList->itemText(12), "12 - (2025/02/01 to 2025/02/28)");
    // The number is read back from the front of the entry's text, so the list's wording and this
    // function must stay in step.
    EXPECT_EQ(TOuderdomForm::periodOfEntry(f->PerList->itemText(12)), 12);
    // Nothing in the window adds or removes periods.
    EXPECT_FALSE(f->PerTable.append());
    EXPECT_FALSE(f->PerTable.remove());
    EXPECT_EQ(one("SELECT count(*) FROM Periodes"), "13");
    test::runModal(*f, [&] {
        EXPECT_EQ(f->windowTitle(), "Debtors");
        EXPECT_EQ(listed(*f), (std::vector<std::string>{"600/001", "600/002", "600/003", "600/999"}));
        test::click(f->Button1);
    });
    EXPECT_FALSE(f->GBTable.active()) << "the queries close with the window";
}

// Covers the whole round: the window's own account list is walked, each account's buckets are
// rewritten, and rows outside the list stay as they were.
TEST_F(AgeYear, CalculateStoresTheDebtorBucketsAndLeavesEveryOtherAccount) {
    auto f = open(false);
    test::runModal(*f, [&] {
        // Makes the third account current first. The calculation passes over every listed account,
        // so without restoring the position the window would end up on another row.
        ASSERT_TRUE(f->GBTable.locate("GBRek", {Value("600/003")}));
        calculate(*f, 5);
        EXPECT_EQ(f->GBTable["GBRek"].asString(), "600/003") << "the current account stays current";
        EXPECT_EQ(f->DBGrid1->currentIndex().row(), 2);
        EXPECT_EQ(stored("600/001"), "50||150||");
        EXPECT_EQ(stored("600/002"), "||||");
        EXPECT_EQ(stored("600/003"), "|||75|") << "0.10 + 0.20 - 0.30 is stored empty; the date decides the period";
        EXPECT_EQ(nulls("600/003"), "11101") << "empty, never 0";
        EXPECT_EQ(stored("600/999"), "||||");
        // The seeded 5 and 6 survive, although the account has a charge of 999 in the year.
        EXPECT_EQ(stored("600/000"), "5||||6") << "the head account is outside the range";
        EXPECT_EQ(stored("700/001"), "||||");
        EXPECT_EQ(stored("700/002"), "11|22|||");
        // The grid shows the buckets and their total.
        ASSERT_TRUE(f->GBTable.locate("GBRek", {Value("600/001")}));
        EXPECT_EQ(f->GBTable["Totaal"].asMoney(), Money::fromWhole(200));
        ASSERT_TRUE(f->GBTable.locate("GBRek", {Value("600/002")}));
        // An account whose buckets are all empty still has a total that reads as zero.
        EXPECT_EQ(f->GBTable["Totaal"].asMoney(), Money());
        EXPECT_EQ(f->PerTable["PeriodeNr"].asInteger(), 5);

        // A second run for the same period stores the same rows.
        const std::string before = one("SELECT group_concat(GBRek || Huidig || Dae30 || Dae60 || Dae90 || Dae120) "
                                       "FROM (SELECT * FROM Kodelys ORDER BY GBRek)");
        calculate(*f, 5);
        EXPECT_EQ(one("SELECT group_concat(GBRek || Huidig || Dae30 || Dae60 || Dae90 || Dae120) "
                      "FROM (SELECT * FROM Kodelys ORDER BY GBRek)"),
                  before);
        EXPECT_EQ(stored("600/001"), "50||150||");

        // Another period rewrites them: at p = 3 the June payment is after the end.
        calculate(*f, 3);
        // At p = 3 May is current and March is 60 days old, so the 200 and 100 stand unpaid. The
        // old 150 under 60 days must be gone, not added to.
        EXPECT_EQ(stored("600/001"), "200||100||");
        // The July payment is not counted yet, so the 0.30 of February shows again, now under 90
        // days, and the April 75 has moved to 30 days.
        EXPECT_EQ(stored("600/003"), "|75||0.3|");
        test::click(f->Button1);
    });
}

TEST_F(AgeYear, TheCreditorAnalysisAgesTheCreditSideOfTheCreditorsOnly) {
    // Gives a debtor a value that no calculation would produce, so that any write to it by the
    // creditor run would show.
    exec("UPDATE Kodelys SET Huidig = 123 WHERE GBRek = '600/001'");
    auto f = open(true);
    EXPECT_TRUE(f->Kred);
    test::runModal(*f, [&] {
        EXPECT_EQ(f->windowTitle(), "Creditors");
        EXPECT_EQ(listed(*f), (std::vector<std::string>{"700/001", "700/002"}));
        calculate(*f, 5);
        test::click(f->Button1);
    });
    // The 300 of June is one period back from July, and the 100 paid in July comes off it, not off
    // the empty current bucket.
    EXPECT_EQ(stored("700/001"), "|200|||");
    EXPECT_EQ(stored("700/002"), "||||") << "every account of the window is rewritten";
    EXPECT_EQ(stored("700/000"), "5||||6");
    EXPECT_EQ(stored("600/001"), "123||||") << "a debtor keeps what it had";

    // A later debtor analysis neither clears nor prints the creditors' buckets.
    exec("UPDATE Kodelys SET Huidig = 9 WHERE GBRek = '700/002'");
    auto d = open(false);
    std::vector<std::string> lines;
    test::runModal(*d, [&] {
        calculate(*d, 5);
        lines = print(*d);
        test::click(d->Button1);
    });
    EXPECT_EQ(stored("700/001"), "|200|||");
    EXPECT_EQ(stored("700/002"), "9||||");
    // The shared beginning catches both suppliers and the head account in one search. 700/002
    // holds a 9 at this point, so only the account range keeps it off the report.
    EXPECT_EQ(test::joined(lines).find("700/00"), std::string::npos) << test::joined(lines);
}

TEST_F(AgeYear, PrintListsTheAccountsWithABucketAndTheirSums) {
    // A name too long for its column, to show that wrapping neither cuts off the amounts nor
    // repeats the account line.
    exec("UPDATE Kodelys SET Rekening = 'Debtor A, a customer whose name is long enough to wrap in its column' "
         "WHERE GBRek = '600/001'");
    auto f = open(false);
    std::vector<std::string> lines;
    int afterwards = 0;
    test::runModal(*f, [&] {
        calculate(*f, 5);
        lines = print(*f);
        // Counted after printing and with the window still open: the report leaves out accounts
        // without buckets, but the window must list all four again.
        afterwards = f->GBTable.recordCount();
        test::click(f->Button1);
    });
    const std::string all = test::joined(lines);
    EXPECT_TRUE(test::hasLine(lines, "Acme Trading")) << all;
    EXPECT_TRUE(test::hasLine(lines, "Age analysis")) << all;
    EXPECT_TRUE(test::hasLine(lines, "LBAcc Account Current 30 Days 60 Days 90 Days 120 Days + Total")) << all;
    // One line only begins with the number, so the wrapped rest of the name continues without
    // repeating it.
    EXPECT_EQ(test::linesStarting(lines, "600/001").size(), 1u) << all;
    EXPECT_NE(all.find("600/001 Debtor A, a customer whose name is long enough to 50.00 150.00 200.00"),
              std::string::npos)
        << all;
    EXPECT_TRUE(test::hasLine(lines, "600/003 Debtor C 75.00 75.00")) << all;
    // 600/002 and 600/999 are missing because they have no bucket after the calculation; 600/000
    // does have buckets, but lies outside the range.
    for (const char* absent : {"600/002", "600/999", "600/000", "Debtor B", "Last debtor"})
        EXPECT_EQ(all.find(absent), std::string::npos) << absent << "\n" << all;
    // The sums of 600/001 and 600/003: 50, 150 and 75 make 275. A column without amounts is
    // printed as 0.00 here, while the account lines leave it blank.
    EXPECT_TRUE(test::hasLine(lines, "50.00 0.00 150.00 75.00 0.00 275.00")) << all;
    EXPECT_EQ(test::linesStarting(lines, "Page: 1 Printed: ").size(), 1u) << all;
    EXPECT_EQ(afterwards, 4) << "the whole range is listed again";
    EXPECT_EQ(stored("600/001"), "50||150||") << "printing writes nothing";
}

TEST_F(AgeYear, PrintingWithoutACalculationPrintsWhatIsStored) {
    // The only debtor bucket stored before printing. Both the account line and the sums must
    // therefore show 12.50, and 600/001 must be absent in spite of its legs.
    exec("UPDATE Kodelys SET Dae90 = 12.5 WHERE GBRek = '600/002'");
    auto f = open(false);
    std::vector<std::string> lines;
    test::runModal(*f, [&] {
        lines = print(*f);
        test::click(f->Button1);
    });
    EXPECT_TRUE(test::hasLine(lines, "600/002 Debtor B 12.50 12.50")) << test::joined(lines);
    EXPECT_TRUE(test::hasLine(lines, "0.00 0.00 0.00 12.50 0.00 12.50")) << test::joined(lines);
    EXPECT_EQ(test::joined(lines).find("600/001"), std::string::npos);
}

TEST_F(AgeYear, SearchMakesTheChosenAccountCurrentOrSaysItIsNotThere) {
    // Builds the step that plays the user in the account chooser: select the row that starts with
    // the number, then press OK or Cancel. The row is selected in both cases, so a cancelled
    // choice proves that the selection alone has no effect.
    auto choose = [](const char* account, bool accept = true) {
        return test::WindowStep{"GBZoemForm", [account, accept](QWidget*) {
                                    QListWidget* list = GBZoemForm->ListBox1;
                                    for (int i = 0; i < list->count(); ++i)
                                        if (list->item(i)->text().startsWith(account)) list->setCurrentRow(i);
                                    test::click(accept ? GBZoemForm->OKButton : GBZoemForm->CancelButton);
                                }};
    };
    auto f = open(false);
    test::runModal(*f, [&] {
        {
            // Each click gets its own driver in its own block, so that the boxes and steps of one
            // search are not counted with the next.
            test::ModalDriver driver;
            driver.expectWindow(choose("600/003"));
            test::click(f->BitBtn1);
            EXPECT_EQ(driver.pending(), 0);
            EXPECT_TRUE(driver.seen().isEmpty());
        }
        EXPECT_EQ(f->GBTable["GBRek"].asString(), "600/003");
        {
            test::ModalDriver driver;
            // The chooser also offers accounts outside the window's range. A creditor can be
            // picked there but is not in the debtor list, so the search must end in the warning.
            driver.expectWindow(choose("700/001"));
            driver.expect({"Account not found", mrOk});
            test::click(f->BitBtn1);
            EXPECT_EQ(driver.pending(), 0);
            ASSERT_EQ(driver.boxes().size(), 1u);
            EXPECT_EQ(driver.boxes()[0].title, "Warning");
            EXPECT_EQ(driver.boxes()[0].text, "Account not found");
        }
        EXPECT_EQ(f->GBTable["GBRek"].asString(), "600/003") << "the current row stays";
        {
            test::ModalDriver driver;
            // 600/001 differs from the current row, so a search that ignored Cancel would be seen
            // to move.
            driver.expectWindow(choose("600/001", false));
            test::click(f->BitBtn1);
            EXPECT_TRUE(driver.seen().isEmpty());
        }
        EXPECT_EQ(f->GBTable["GBRek"].asString(), "600/003");
        test::click(f->Button1);
    });
}

TEST_F(AgeYear, WithoutPeriodsThereIsNothingToCalculateFor) {
    // Done before the window is opened, because the period list is filled by the time open()
    // returns.
    exec("DELETE FROM Periodes");
    // A stored value that a calculation would replace or clear, so that the check at the end can
    // tell whether anything was written.
    exec("UPDATE Kodelys SET Huidig = 1 WHERE GBRek = '600/001'");
    auto f = open(false);
    EXPECT_EQ(f->PerList->count(), 0);
    test::runModal(*f, [&] {
        test::ModalDriver driver;
        driver.expect({"There are no periods to calculate for", mrOk});
        test::click(f->SpeedButton1);
        EXPECT_EQ(driver.pending(), 0);
        test::click(f->Button1);
    });
    EXPECT_EQ(stored("600/001"), "1||||") << "nothing is written";
}

TEST_F(AgeYear, TheBucketsOfOneCalculationAreWrittenTogetherOrNotAtAll) {
    exec("UPDATE Kodelys SET Huidig = 1 WHERE GBRek LIKE '600/%'");
    // Calls storeAgeBuckets on datasets of its own instead of through the window, so that a
    // failure can be planted in the middle of the run.
    Dataset accounts("GBTable", "Kodelys"), legs("TransTable", "Transaksies"), periods("PerTable", "Periodes");
    accounts.setIndexFieldNames("GBRek");
    accounts.setFilter(ledger::ageAccountFilter(AgeSide::Debtors));
    legs.setIndexFieldNames("GBRek;Datum");
    // Links the legs to the current account, so that moving through the accounts brings up the
    // legs of each in turn. Ageing depends on this link: without it every account would see all
    // legs.
    legs.setMaster(&accounts, "GBRek", "GBRek");
    periods.setIndexFieldNames("PeriodeNr");
    for (Dataset* d : {&accounts, &legs, &periods}) {
        d->setConnection(&db());
        d->open();
    }
    accounts.setFiltered(true);
    // The third account's row cannot be written.
    accounts.beforePost = [](Dataset& ds) {
        if (ds["GBRek"].asString() == "600/003") throw Abort();
    };
    EXPECT_THROW(ledger::storeAgeBuckets(accounts, legs, ledger::readAgePeriods(periods), 5, AgeSide::Debtors), Abort);
    // Every account still has the 1 it started with: the first two were undone, the third was
    // refused and the fourth never reached.
    for (const char* acc : {"600/001", "600/002", "600/003", "600/999"}) EXPECT_EQ(stored(acc), "1||||") << acc;
    // The failed run must leave neither an open transaction nor a row in edit state, or the next
    // calculation could not start cleanly.
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(accounts.state(), DatasetState::Browse);

    accounts.beforePost = nullptr;
    // The same datasets are used again without being reopened, which shows that they are still
    // usable after the failure.
    ledger::storeAgeBuckets(accounts, legs, ledger::readAgePeriods(periods), 5, AgeSide::Debtors);
    EXPECT_EQ(stored("600/001"), "50||150||");
    EXPECT_EQ(stored("600/002"), "||||");
    legs.setMaster(nullptr, {}, {});
}

// Keeps pictures of the window and of page 1 of its report for a person to look at (VT_STATEMENT_PICTURES
// names a folder).
TEST_F(AgeYear, AgeAnalysisPictures) {
    const char* folder = std::getenv("VT_STATEMENT_PICTURES");
    // Skipped in an ordinary run, also when the variable is set but empty.
    if (!folder || !*folder) GTEST_SKIP() << "set VT_STATEMENT_PICTURES to keep the pictures";
    auto f = open(false);
    test::runModal(*f, [&] {
        calculate(*f, 5);
        // Lets the window repaint with the new buckets before it is grabbed.
        QApplication::processEvents();
        f->grab().save(QString::fromStdString((fs::path(folder) / "age-analysis-window.png").string()));
        print(*f, (fs::path(folder) / "age-analysis-preview.png").string());
        test::click(f->Button1);
    });
    QProcess p;
    // Needs pdftoppm on the path. It draws page 1 only, and -singlefile keeps the page number out
    // of the name, so the result is exactly the age-analysis-page1.png looked for below.
    p.start("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", QString::fromStdString(lastPdf.string()),
                         QString::fromStdString((fs::path(folder) / "age-analysis-page1").string())});
    p.waitForFinished(30000);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "age-analysis-page1.png"));
}
