// After the postings, the engine's trial balance of the small year balances to the last 0.0001.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dataset.h"
#include "LedgerEngine.h"
#include "PostingFixture.h"
#include "StatementReports.h"

using namespace vt;
using namespace vt::capture;
using namespace vt::test;

namespace {

struct Line { const char* cashBook; BatchPage page; const char* account; const char* amount; int64_t code; const char* ref; };

// Payments and deposits of two cash books: awkward cents at 15 %, zero-rated, exempt, zero and negative
// amounts, debtors and creditors that the payment basis treats apart, and groups of shared references.
const Line kLines[] = {
    {"900/001", BatchPage::Payments, "400/003", "99.99", 1, "R1"},
    {"900/001", BatchPage::Payments, "700/015", "1234.57", 1, "r1"},
    {"900/001", BatchPage::Payments, "600/001", "-50", 1, "R2"},
    {"900/001", BatchPage::Payments, "601/001", "0.01", 0, ""},
    {"900/001", BatchPage::Payments, "650/001", "0", 1, ""},
    {"900/001", BatchPage::Payments, "400/003", "0.03", 3, "R3"},
    {"900/001", BatchPage::Deposits, "100/001", "1000", 1, "D1"},
    {"900/001", BatchPage::Deposits, "600/001", "333.33", 1, "d1"},
    {"900/001", BatchPage::Deposits, "400/003", "-12.34", 2, "D2"},
    {"900/001", BatchPage::Deposits, "700/015", "7.77", 1, "D3"},
    {"900/002", BatchPage::Payments, "400/003", "17.01", 3, "P1"},
};


}  // namespace

TEST(PostedTrialBalance, BalancesExactlyAfterEachKindOfPostingOnEitherBasis) {
    for (VatBasis basis : {VatBasis::Invoice, VatBasis::Payment}) {
        PostingYear y;
        for (const Line& l : kLines) {
            BatchLine b = batchLine(l.account, l.amount, l.code, l.page, l.cashBook);
            b.reference = l.ref;
            y.line(b);
        }
        const std::string what = basis == VatBasis::Payment ? "payment basis" : "invoice basis";
        for (auto [book, page] : {std::pair{"900/001", BatchPage::Payments}, std::pair{"900/001", BatchPage::Deposits},
                                  std::pair{"900/002", BatchPage::Payments}}) {
            ASSERT_EQ(y.post(book, page, basis).outcome, PostingOutcome::Posted) << what;
            EXPECT_EQ(y.ledgerNet(), Money()) << what << ": the ledger's legs add up after " << book;

            ledger::recalculate(y.db, {});
            Dataset chart("Kodelys", "Kodelys");
            chart.setConnection(&y.db);
            chart.setIndexFieldNames("GBRek");
            chart.open();
            const ledger::StatementTotals t = ledger::statementTotals(ledger::Statement::TrialBalance, chart);
            EXPECT_EQ(t.debit, t.credit) << what << " after " << book;
            // The profit of the income statement is the balance sheet's: the two profit legs mirror each other.
            const auto profit = y.rows("SELECT Debiet, Krediet FROM Transaksies WHERE GBRek IN ('500/001', '500/002') "
                                       "ORDER BY GBRek");
            ASSERT_EQ(profit.size(), 2u) << what;
            const auto flip = [](const std::string& s) { return s.substr(s.find('|') + 1) + "|" + s.substr(0, s.find('|')); };
            EXPECT_EQ(profit[0], flip(profit[1])) << what << " after " << book;
        }
        EXPECT_EQ(y.count("Bondel"), 0) << what;
        // The cash books by hand: deposits 1328.76 less payments 1284.60 on 900/001, 17.01 paid from 900/002.
        EXPECT_EQ(y.rows("SELECT GBRek, Debiet, Krediet FROM Kodelys WHERE GBRek LIKE '900/%' ORDER BY GBRek"),
                  (std::vector<std::string>{"900/000|27.15|~", "900/001|44.16|~", "900/002|~|17.01"}))
            << what;
        // Under payment basis the VAT of debtors and creditors waits on the provision account.
        const auto provision = y.rows("SELECT count(*) FROM Transaksies WHERE GBRek = '801/000'");
        EXPECT_EQ(provision, std::vector<std::string>{basis == VatBasis::Payment ? "4" : "0"}) << what;
    }
}
