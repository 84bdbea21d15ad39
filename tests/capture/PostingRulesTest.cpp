// The legs and side records of a bank-batch line, field by field, over every kind of line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PostingFixture.h"

using namespace vt;
using namespace vt::capture;
using namespace vt::test;

namespace {

struct Amounts {
    const char* name;
    int64_t vatCode;
    const char* inclusive;  // as stored
    const char* exclusive;
    const char* vat;
};

// At 15 % these amounts split into whole amounts, so every stored value below is known by hand.
const Amounts kAmounts[] = {
    {"rated", 1, "115", "100", "15"},
    {"zero-rated", 0, "80", "80", "0"},
    {"amount 0", 1, "0", "0", "0"},
    {"negative", 1, "-230", "-200", "-30"},
};

const char* const kAccounts[] = {"600/000", "600/001", "700/000", "700/015", "601/001", "650/001", "400/003"};

std::string basisName(VatBasis b) { return b == VatBasis::Payment ? "payment basis" : "invoice basis"; }

// "amount|~" on the debit side, "~|amount" on the credit side: the other side stays NULL.
std::string sides(bool debit, const std::string& amount) { return debit ? amount + "|~" : "~|" + amount; }

}  // namespace

TEST(PostingRules, EveryFieldOfEveryLegAndSideRecordOverATableOfLines) {
    PostingYear y;
    for (VatBasis basis : {VatBasis::Invoice, VatBasis::Payment})
        for (const char* account : kAccounts)
            for (BatchPage page : {BatchPage::Payments, BatchPage::Deposits})
                for (const Amounts& a : kAmounts) {
                    y.exec("DELETE FROM Transaksies; DELETE FROM KvDetail; DELETE FROM CostDetail; DELETE FROM Bondel;");
                    y.line(batchLine(account, a.inclusive, a.vatCode, page));
                    const bool payment = page == BatchPage::Payments;
                    const std::string what = basisName(basis) + ", " + account + ", " +
                                             (payment ? "payment" : "deposit") + ", " + a.name;
                    ASSERT_EQ(y.post("900/001", page, basis).outcome, PostingOutcome::Posted) << what;

                    const std::string acc = account;
                    const bool release =
                        basis == VatBasis::Payment && (acc.rfind("600", 0) == 0 || acc.rfind("700", 0) == 0);
                    const std::string head = "|2|2024-04-05|inv7|F100|";
                    const std::string hoev = std::string(a.inclusive) + ".0";
                    const std::string code = std::to_string(a.vatCode);
                    std::vector<std::string> expected = {
                        acc + head + "900/001 - Office rent|1.0|" +
                            sides(payment, release ? a.inclusive : a.exclusive) + "|~|~|~",
                        "800/000" + head + "Office rent|" + hoev + "|" + sides(payment, a.vat) + "|" + code + "|~|~",
                    };
                    if (release)
                        expected.push_back("801/000" + head + "Office rent|" + hoev + "|" + sides(!payment, a.vat) +
                                           "|" + code + "|~|~");
                    expected.push_back("900/001" + head + acc + " - Office rent|1.0|" + sides(!payment, a.inclusive) +
                                       "|~|~|~");
                    EXPECT_EQ(y.legs(), expected) << what;

                    EXPECT_EQ(y.cashFlowRecords(),
                              std::vector<std::string>{std::string("2024-04-05|K01|") + a.inclusive + "|Office rent|inv7|F100"})
                        << what;
                    EXPECT_EQ(y.costRecords(), std::vector<std::string>{"C01|2|2024-04-05|inv7|F100|" +
                                                                        sides(payment, a.exclusive) + "|Office rent"})
                        << what;
                    EXPECT_EQ(y.ledgerNet(), Money()) << what;
                    EXPECT_EQ(y.count("Bondel"), 0) << what;
                }
}

// A zero VAT leg keeps a stored 0 on its own side, which a report tells from the NULL on the other.
TEST(PostingRules, AZeroVatLegHoldsAStoredZeroBesideANull) {
    PostingYear y;
    y.line(batchLine("400/003", "50", 2));
    y.line(batchLine("700/015", "0", 1));
    ASSERT_EQ(y.post("900/001", BatchPage::Payments, VatBasis::Payment).outcome, PostingOutcome::Posted);
    EXPECT_EQ(y.rows("SELECT GBRek, typeof(Debiet), Debiet, typeof(Krediet) FROM Transaksies "
                     "WHERE GBRek IN ('800/000', '801/000') ORDER BY Nr"),
              (std::vector<std::string>{"800/000|integer|0|null", "800/000|integer|0|null", "801/000|null|~|integer"}));
    EXPECT_EQ(y.rows("SELECT typeof(Krediet), Krediet FROM Transaksies WHERE GBRek = '801/000'"),
              std::vector<std::string>{"integer|0"});
}

// Amounts that do not split evenly: the exclusive amount is rounded where it is stored, and the VAT is the
// amount less that stored value, so the legs of every line add up to its amount to the last 0.0001.
TEST(PostingRules, EachLinesLegsAddUpExactlyWhateverTheRate) {
    PostingYear y;
    y.exec("INSERT INTO BTWTipes (BTWKode, Beskrywing, Persentasie) VALUES (4, 'Odd', 14), (5, 'Odder', 7.5), "
           "(6, 'Whole', 100)");
    CodeTables codes = CodeTables::read(y.db);
    LedgerWriter writer(y.db);
    // One transaction, never committed: the legs are read back as stored, without a disk write each.
    Transaction tx(y.db);
    std::srand(7);
    for (int64_t code : {1, 4, 5, 6})
        for (int i = 0; i < 120; ++i) {
            const Money inclusive = Money::fromUnits((std::rand() % 2000000) - 400000);
            for (VatBasis basis : {VatBasis::Invoice, VatBasis::Payment}) {
                y.exec("DELETE FROM Transaksies");
                CapturedLine line;
                line.account = i % 2 ? "700/015" : "400/003";
                line.side = i % 3 ? Side::Debit : Side::Credit;
                line.vatCode = code;
                line.inclusive = inclusive;
                writer.write(postingOfLine(line, codes, basis));
                const Money expectedNet = line.side == Side::Debit ? inclusive : -inclusive;
                ASSERT_EQ(y.ledgerNet(), expectedNet) << inclusive.toPlainString() << " at code " << code;
            }
        }
    // And the amounts that split into halves of the last decimal at 100 %.
    for (const char* amount : {"0.0001", "0.0003", "-0.0001", "12345.6789"}) {
        y.exec("DELETE FROM Transaksies");
        CapturedLine line;
        line.account = "400/003";
        line.vatCode = 6;
        line.inclusive = Amt(amount);
        writer.write(postingOfLine(line, codes, VatBasis::Invoice));
        EXPECT_EQ(y.ledgerNet(), Amt(amount)) << amount;
    }
}

TEST(VatSplitTable, SplitsTheInclusiveAmountByTheRate) {
    struct Case { const char* inclusive; double rate; const char* exclusive; const char* vat; bool zeroVat; };
    const Case cases[] = {
        {"115", 15, "100", "15", false},
        {"100", 15, "86.9565", "13.0435", false},
        {"-100", 15, "-86.9565", "-13.0435", false},
        {"1", 14, "0.8772", "0.1228", false},
        {"50", 0, "50", "0", true},
        {"0", 15, "0", "0", true},
        {"0.0001", 15, "0.0001", "0", false},  // the VAT rounds away, but it was not zero: no marker case
        {"33.33", 7.5, "31.0047", "2.3253", false},
    };
    for (const Case& c : cases) {
        const VatSplit s = splitInclusive(Amt(c.inclusive), c.rate);
        EXPECT_EQ(s.inclusive, Amt(c.inclusive)) << c.inclusive;
        EXPECT_EQ(s.exclusive, Amt(c.exclusive)) << c.inclusive << " at " << c.rate;
        EXPECT_EQ(s.vat, Amt(c.vat)) << c.inclusive << " at " << c.rate;
        EXPECT_EQ(s.zeroVat, c.zeroVat) << c.inclusive << " at " << c.rate;
    }
}

// An undated line posts with the zero date and an empty period as period 0, in every leg and record.
TEST(PostingRules, AnUndatedLineWithoutAPeriodPostsOnTheZeroDateInPeriodZero) {
    PostingYear y;
    BatchLine l = batchLine("400/003", "115");
    l.date.reset();
    l.period.reset();
    y.line(l);
    ASSERT_EQ(y.post("900/001", BatchPage::Payments, VatBasis::Invoice).outcome, PostingOutcome::Posted);
    EXPECT_EQ(y.rows("SELECT DISTINCT Periode, Datum FROM Transaksies"), std::vector<std::string>{"0|1899-12-30"});
    EXPECT_EQ(y.rows("SELECT Datum FROM KvDetail"), std::vector<std::string>{"1899-12-30"});
    EXPECT_EQ(y.rows("SELECT Periode, Datum FROM CostDetail"), std::vector<std::string>{"0|1899-12-30"});
}

// Empty texts of a line stay NULL in the legs; the descriptions that join two parts are never empty.
TEST(PostingRules, EmptyTextsOfALineStayNull) {
    PostingYear y;
    BatchLine l = batchLine("400/003", "115");
    l.reference.reset();
    l.invoice = "";
    l.description.reset();
    y.line(l);
    ASSERT_EQ(y.post("900/001", BatchPage::Payments, VatBasis::Invoice).outcome, PostingOutcome::Posted);
    EXPECT_EQ(y.rows("SELECT GBRek, BetaalVerw, Faktuur, Besonderhede FROM Transaksies ORDER BY Nr"),
              (std::vector<std::string>{"400/003|~|~|900/001 - ", "800/000|~|~|~", "900/001|~|~|400/003 - "}));
    EXPECT_EQ(y.cashFlowRecords(), std::vector<std::string>{"2024-04-05|K01|115|~|~|~"});
}

// The cash-flow and cost records follow the codes as they are stored when the posting runs.
TEST(PostingRules, SideRecordsOnlyForCodesStoredWhenThePostingRuns) {
    struct Case {
        const char* name;
        std::optional<std::string> cashFlow, cost;
        const char* addBeforePosting;  // SQL run after the lines were read, as a code added meanwhile
        size_t cashFlowRecords, costRecords;
    };
    const Case cases[] = {
        {"both codes exist", "K01", "C01", "", 1, 1},
        {"neither code exists", "K99", "C99", "", 0, 0},
        {"no codes", std::nullopt, std::nullopt, "", 0, 0},
        {"codes spelt in another case", "k01", "c01", "", 0, 0},
        {"codes added after the window opened", "K02", "C02",
         "INSERT INTO KVRek (KVRek) VALUES ('K02'); INSERT INTO CostRek (Kode) VALUES ('C02');", 1, 1},
        {"codes removed after the window opened", "K01", "C01", "DELETE FROM KVRek; DELETE FROM CostRek;", 0, 0},
    };
    for (const Case& c : cases) {
        PostingYear y;
        BatchLine l = batchLine("400/003", "115");
        l.cashFlowCode = c.cashFlow;
        l.costCode = c.cost;
        y.line(l);
        const auto lines = readBatchLines(y.db, "900/001", BatchPage::Payments);
        if (*c.addBeforePosting) sqlExec(y.file, c.addBeforePosting);
        ASSERT_EQ(y.post("900/001", BatchPage::Payments, VatBasis::Invoice, lines).outcome, PostingOutcome::Posted)
            << c.name;
        EXPECT_EQ(y.cashFlowRecords().size(), c.cashFlowRecords) << c.name;
        EXPECT_EQ(y.costRecords().size(), c.costRecords) << c.name;
        EXPECT_EQ(y.count("Transaksies"), 3) << c.name << ": the legs post whatever the codes";
    }
}

// Other postings change the shared rules through their parameters.
TEST(PostingRules, ThePostingsOwnParametersChangeTheirPoints) {
    PostingYear y;
    const CodeTables codes = CodeTables::read(y.db);
    CapturedLine line;
    line.account = "600/001";
    line.side = Side::Credit;
    line.period = 3;
    line.vatCode = 1;
    line.inclusive = Amt("230");
    line.accountText = "Invoice INV0001";
    line.description = "Goods";
    line.cashFlowCode = "K01";
    line.costCode = "C01";

    LegRules rules;
    rules.vatAccount = "801/000";
    rules.release = ReleaseLeg::Never;
    rules.emptySide = EmptySide::Zero;
    rules.accountHoev = HoevRule::Empty;
    rules.vatHoev = HoevRule::One;
    rules.cashFlowRecord = SideRecordRule::Never;
    const LinePosting p = postingOfLine(line, codes, VatBasis::Payment, rules);
    ASSERT_EQ(p.legs.size(), 2u);
    EXPECT_EQ(p.legs[0].account, "600/001");
    EXPECT_EQ(p.legs[0].description, "Invoice INV0001");
    EXPECT_EQ(p.legs[0].hoev, std::nullopt);
    EXPECT_EQ(p.legs[0].debit, Money());
    EXPECT_EQ(p.legs[0].credit, Amt("200"));
    EXPECT_EQ(p.legs[1].account, "801/000");
    EXPECT_EQ(p.legs[1].description, "Goods");
    EXPECT_EQ(p.legs[1].hoev, 1.0);
    EXPECT_EQ(p.legs[1].debit, Money());
    EXPECT_EQ(p.legs[1].credit, Amt("30"));
    EXPECT_EQ(p.legs[1].recon, "1");
    EXPECT_FALSE(p.cashFlow);
    ASSERT_TRUE(p.cost);
    EXPECT_EQ(p.cost->credit, Amt("200"));
    EXPECT_EQ(p.cost->debit, std::nullopt);

    // The defaults are the bank batch's: the payment-basis pair, NULL on the empty sides, both records.
    const LinePosting d = postingOfLine(line, codes, VatBasis::Payment);
    ASSERT_EQ(d.legs.size(), 3u);
    EXPECT_EQ(d.legs[0].credit, Amt("230"));
    EXPECT_EQ(d.legs[0].debit, std::nullopt);
    EXPECT_EQ(d.legs[0].hoev, 1.0);
    EXPECT_EQ(d.legs[1].account, "800/000");
    EXPECT_EQ(d.legs[1].hoev, 230.0);
    EXPECT_EQ(d.legs[2].account, "801/000");
    EXPECT_EQ(d.legs[2].debit, Amt("30"));
    EXPECT_TRUE(d.cashFlow);
}

TEST(PostingRules, ThePaymentBasisRuleTakesDebtorsAndCreditorsByTheirFirstThreeCharacters) {
    struct Case { const char* account; bool taken; };
    const Case cases[] = {{"600/000", true}, {"600/999", true}, {"700/000", true}, {"700/015", true},
                          {"601/001", false}, {"650/001", false}, {"701/000", false}, {"400/600", false},
                          {"60", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(isDebtorOrCreditor(c.account), c.taken) << c.account;
}
