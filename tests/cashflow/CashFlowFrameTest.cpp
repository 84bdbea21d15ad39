// The cash-flow frame on its own: the account classes at their boundaries, the labels, the month
// headings and the display of amounts.
#include <gtest/gtest.h>

#include <QLocale>

#include "CashFlowFrame.h"

using namespace vt;
using namespace vt::cashflow;

TEST(CashFlowClasses, EachGroupFallsIntoItsClassOnBothSidesOfEveryBoundary) {
    struct Case {
        const char* account;
        CashClass withoutHead, withHead;
    };
    const CashClass I = CashClass::IncomeStatement, B = CashClass::BalanceSheet, D = CashClass::Debtors,
                    C = CashClass::Creditors, V = CashClass::Vat, K = CashClass::Bank, N = CashClass::None;
    for (const Case& c : {Case{"000/000", N, N}, Case{"000/001", N, N}, Case{"001/000", I, I}, Case{"499/999", I, I},
                          Case{"500/000", N, N}, Case{"500/001", N, N}, Case{"500/002", N, N}, Case{"501/000", B, B},
                          Case{"599/000", B, B}, Case{"600/000", D, D}, Case{"600/123", D, D}, Case{"601/000", B, B},
                          Case{"699/000", B, B}, Case{"700/000", C, C}, Case{"700/001", C, C}, Case{"701/000", B, B},
                          Case{"799/000", B, B}, Case{"800/000", V, V}, Case{"801/000", B, B}, Case{"899/000", B, B},
                          Case{"900/000", N, K}, Case{"900/001", K, K}, Case{"901/000", B, B}, Case{"999/000", B, B},
                          Case{"A00/000", N, N}}) {
        SCOPED_TRACE(c.account);
        EXPECT_EQ(classify(c.account, BankSet::WithoutHead), c.withoutHead);
        EXPECT_EQ(classify(c.account, BankSet::WithHead), c.withHead);
    }
}

TEST(CashFlowClasses, RowsCarryTheirLabelsInReportOrder) {
    const std::vector<ColumnSums> none;
    const CashRows af = statementRows(none, Language::Afrikaans), en = statementRows(none, Language::English);
    const std::vector<const char*> wantAf = {
        "Inkomstes (inkomstestaat)", "Lenings (balansstaat)", "Debiteure ontvangstes", "Beskikbaar deur krediteure",
        "BTW nog nie oorbetaal", "Totale ontvangstes", "Uitgawes (inkomstestaat)", "Betalings (balansstaat)",
        "Beskikbaar gestel vir debiteure", "Krediteure betalings", "BTW oorbetaal", "Totale betalings",
        "Surplus/Tekort", "Begin bank", "Eind banksaldo bereken", "Eind rekenaar saldo"};
    const std::vector<const char*> wantEn = {
        "Income (income statement)", "Loans (balance sheet)", "Debtors receipts", "Available from creditors",
        "VAT not yet paid", "Total receipts", "Expenses (income statement)", "Payments (balance sheet)",
        "Made available to debtors", "Creditors payments", "VAT payable", "Total payments", "Surplus/Deficit",
        "Start banking", "End bank balance calculated", "End computer balance"};
    ASSERT_EQ(af.size(), 16u);
    ASSERT_EQ(en.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(af[i].label.toStdString(), wantAf[i]);
        EXPECT_EQ(en[i].label.toStdString(), wantEn[i]);
        for (const auto& a : af[i].amounts) EXPECT_FALSE(a.has_value());
    }
}

TEST(CashFlowHeadings, TwelveMonthsFromPeriodOneInEnglishWhateverTheLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto march = monthHeadings(Date::fromYmd(2024, 3, 15));
    const auto january = monthHeadings(Date::fromYmd(2025, 1, 1));
    QLocale::setDefault(before);
    const std::vector<const char*> wantMarch = {"Mar 2024", "Apr 2024", "May 2024", "Jun 2024", "Jul 2024", "Aug 2024",
                                                "Sep 2024", "Oct 2024", "Nov 2024", "Dec 2024", "Jan 2025", "Feb 2025"};
    const std::vector<const char*> wantJanuary = {"Jan 2025", "Feb 2025", "Mar 2025", "Apr 2025", "May 2025", "Jun 2025",
                                                  "Jul 2025", "Aug 2025", "Sep 2025", "Oct 2025", "Nov 2025", "Dec 2025"};
    for (size_t c = 0; c < 12; ++c) {
        EXPECT_EQ(march[c].toStdString(), wantMarch[c]);
        EXPECT_EQ(january[c].toStdString(), wantJanuary[c]);
    }
    const auto numbered = monthHeadings(std::nullopt);
    for (size_t c = 0; c < 12; ++c) EXPECT_EQ(numbered[c], QString::number(static_cast<int>(c) + 1));
}

TEST(CashFlowHeadings, AmountsWithoutDisplayFormatDropTrailingZeros) {
    struct Case {
        int64_t units;
        const char* shown;
    };
    for (const Case& c : {Case{14900000, "1490"}, Case{12345000, "1234.5"}, Case{-900000, "-90"}, Case{0, "0"},
                          Case{1, "0.0001"}, Case{-12345, "-1.2345"}, Case{123456789012340, "12345678901.234"}}) {
        EXPECT_EQ(plainAmount(Money::fromUnits(c.units)).toStdString(), c.shown) << c.units;
    }
    EXPECT_EQ(summaryHeading(*Date::fromYmd(2024, 3, 1), *Date::fromYmd(2025, 2, 28)).toStdString(),
              "Cash flow summary from 2024/03/01 to 2025/02/28");
    EXPECT_EQ(summaryHeading(*Date::fromYmd(2024, 3, 1), Date()).toStdString(), "Cash flow summary from 2024/03/01 to ");
}

TEST(CashFlowSums, SumsAreExactWhereDoublesLoseTheLastDecimal) {
    // 90,000,000,000.0001 twice: a double holds the sum only to about fifteen digits.
    AccountAmounts a;
    a.gbrek = "100/001";
    a.k[1] = Money::fromUnits(900000000000001);
    a.d[2] = Money::fromUnits(1);
    const std::vector<AccountAmounts> accounts(2, a);
    const RangeColumns cols = rangeColumns(accounts, 1, 2, BankSet::WithoutHead);
    EXPECT_EQ(cols.actual.receipts[0], Money::fromUnits(1800000000000002));
    const CashRows rows = statementRows({cols.actual}, Language::English);
    EXPECT_EQ(rows[5].amounts[0], Money::fromUnits(1800000000000002));
    EXPECT_EQ(rows[12].amounts[0], Money::fromUnits(1800000000000000));
}
