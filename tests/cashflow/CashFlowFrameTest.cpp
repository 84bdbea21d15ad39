// The cash-flow frame on its own: the account classes at their boundaries, the labels, the month
// headings and the display of amounts.
#include <gtest/gtest.h>

#include <QLocale>

#include "CashFlowFrame.h"

using namespace vt;
using namespace vt::cashflow;

// Checks the cash-flow functions from hand-made figures up: first the class of an account number,
// then row labels, month headings and printed amounts, then exact sums, the removal of zero lines
// and the full per-period listing. Credits in an account's arrays come out as receipts and debits
// as payments, for bank accounts as a running balance. The tests share no fixture and can run in
// any order. The listing test at the end compares rows as plain text, built by the small helpers
// placed just before it.
TEST(CashFlowClasses, EachGroupFallsIntoItsClassOnBothSidesOfEveryBoundary) {
    struct Case {
        const char* account;
        CashClass withoutHead, withHead;
    };
    // One-letter aliases keep the table below narrow enough to read as a list of boundaries.
    const CashClass I = CashClass::IncomeStatement, B = CashClass::BalanceSheet, D = CashClass::Debtors,
                    C = CashClass::Creditors, V = CashClass::Vat, K = CashClass::Bank, N = CashClass::None;
    // The columns are the account, its class without the head account and its class with it. Only
    // 900/000 differs between the two: None without the head, Bank with it. Group 600 is Debtors
    // for any number after the slash, while 601 is already BalanceSheet; 700 and 701 split the
    // same way. The 000 and 500 groups and the non-numeric A00 belong to no class.
    for (const Case& c : {Case{"000/000", N, N}, Case{"000/001", N, N}, Case{"001/000", I, I}, Case{"499/999", I, I},
                          Case{"500/000", N, N}, Case{"500/001", N, N}, Case{"500/002", N, N}, Case{"501/000", B, B},
                          Case{"599/000", B, B}, Case{"600/000", D, D}, Case{"600/123", D, D}, Case{"601/000", B, B},
                          Case{"699/000", B, B}, Case{"700/000", C, C}, Case{"700/001", C, C}, Case{"701/000", B, B},
                          Case{"799/000", B, B}, Case{"800/000", V, V}, Case{"801/000", B, B}, Case{"899/000", B, B},
                          Case{"900/000", N, K}, Case{"900/001", K, K}, Case{"901/000", B, B}, Case{"999/000", B, B},
                          Case{"A00/000", N, N}}) {
        // Names the account in a failure message, since the same two checks run for every entry.
        SCOPED_TRACE(c.account);
        EXPECT_EQ(classify(c.account, BankSet::WithoutHead), c.withoutHead);
        EXPECT_EQ(classify(c.account, BankSet::WithHead), c.withHead);
    }
}

TEST(CashFlowClasses, RowsCarryTheirLabelsInReportOrder) {
    // With no columns at all the statement must still have its 16 rows, each with its label and
    // with every amount left unset rather than zero.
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
    // A shorter result must stop the test here, because the loop below indexes 16 entries.
    ASSERT_EQ(af.size(), 16u);
    ASSERT_EQ(en.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(af[i].label.toStdString(), wantAf[i]);
        EXPECT_EQ(en[i].label.toStdString(), wantEn[i]);
        for (const auto& a : af[i].amounts) EXPECT_FALSE(a.has_value());
    }
}

TEST(CashFlowHeadings, TwelveMonthsFromPeriodOneInEnglishWhateverTheLocale) {
    // A default-constructed QLocale copies the current default, so this keeps the setting to put
    // back afterwards.
    const QLocale before;
    // In German several months are abbreviated differently, such as Mai, Okt and Dez, so headings
    // that followed the default locale would fail the comparison.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The day is the 15th on purpose: only month and year count. Starting in March, the tenth
    // heading is Dec 2024 and the eleventh rolls over to Jan 2025.
    const auto march = monthHeadings(Date::fromYmd(2024, 3, 15));
    const auto january = monthHeadings(Date::fromYmd(2025, 1, 1));
    // The default locale is global to the process. It is restored before the first check, so later
    // tests do not run in German.
    QLocale::setDefault(before);
    const std::vector<const char*> wantMarch = {"Mar 2024", "Apr 2024", "May 2024", "Jun 2024", "Jul 2024", "Aug 2024",
                                                "Sep 2024", "Oct 2024", "Nov 2024", "Dec 2024", "Jan 2025", "Feb 2025"};
    const std::vector<const char*> wantJanuary = {"Jan 2025", "Feb 2025", "Mar 2025", "Apr 2025", "May 2025", "Jun 2025",
                                                  "Jul 2025", "Aug 2025", "Sep 2025", "Oct 2025", "Nov 2025", "Dec 2025"};
    for (size_t c = 0; c < 12; ++c) {
        EXPECT_EQ(march[c].toStdString(), wantMarch[c]);
        EXPECT_EQ(january[c].toStdString(), wantJanuary[c]);
    }
    // Without a start date the columns are simply numbered 1 to 12.
    const auto numbered = monthHeadings(std::nullopt);
    for (size_t c = 0; c < 12; ++c) EXPECT_EQ(numbered[c], QString::number(static_cast<int>(c) + 1));
}

TEST(CashFlowHeadings, AmountsWithoutDisplayFormatDropTrailingZeros) {
    struct Case {
        // Money counts in ten-thousandths: 12345000 units are 1234.5000, shown as 1234.5, and 1
        // unit is 0.0001.
        int64_t units;
        const char* shown;
    };
    for (const Case& c : {Case{14900000, "1490"}, Case{12345000, "1234.5"}, Case{-900000, "-90"}, Case{0, "0"},
                          Case{1, "0.0001"}, Case{-12345, "-1.2345"}, Case{123456789012340, "12345678901.234"}}) {
        EXPECT_EQ(plainAmount(Money::fromUnits(c.units)).toStdString(), c.shown) << c.units;
    }
    EXPECT_EQ(summaryHeading(*Date::fromYmd(2024, 3, 1), *Date::fromYmd(2025, 2, 28)).toStdString(),
              "Cash flow summary from 2024/03/01 to 2025/02/28");
    // An empty end date prints as nothing, so the heading ends with the blank after "to".
    EXPECT_EQ(summaryHeading(*Date::fromYmd(2024, 3, 1), Date()).toStdString(), "Cash flow summary from 2024/03/01 to ");
}

TEST(CashFlowSums, SumsAreExactWhereDoublesLoseTheLastDecimal) {
    // 90,000,000,000.0001 twice: a double holds the sum only to about fifteen digits.
    AccountAmounts a;
    a.gbrek = "100/001";
    a.k[1] = Money::fromUnits(900000000000001);
    a.d[2] = Money::fromUnits(1);
    const std::vector<AccountAmounts> accounts(2, a);
    // The range 1 to 2 takes in both the credit of period 1 and the debit of period 2, and the
    // account stands in the list twice, so each figure is doubled.
    const RangeColumns cols = rangeColumns(accounts, 1, 2, BankSet::WithoutHead);
    EXPECT_EQ(cols.actual.receipts[0], Money::fromUnits(1800000000000002));
    const CashRows rows = statementRows({cols.actual}, Language::English);
    // Row 5 is the total of receipts. Income is the only class with a credit here, so the total
    // equals it to the last unit.
    EXPECT_EQ(rows[5].amounts[0], Money::fromUnits(1800000000000002));
    // Row 12 is receipts less payments: 1800000000000002 - 2 = 1800000000000000 units. Losing a
    // single unit on either side would show here.
    EXPECT_EQ(rows[12].amounts[0], Money::fromUnits(1800000000000000));
}

namespace {

// Takes pairs of period and units, with periods counted from 1, so {12, 1} sets the last column to
// 0.0001. The period must be 1 to 12, as it is used as an index without a check. Periods not named
// stay unset, which is not the same as zero.
CashRow rowOf(const char* label, std::initializer_list<std::pair<int, int64_t>> amounts) {
    CashRow r{QString::fromUtf8(label), {}};
    for (const auto& [p, units] : amounts) r.amounts[static_cast<size_t>(p - 1)] = Money::fromUnits(units);
    return r;
}
// Writes a real zero in every column, the counterpart to a row whose amounts are unset.
CashRow zerosOf(const char* label) {
    CashRow r{QString::fromUtf8(label), {}};
    for (auto& a : r.amounts) a = Money();
    return r;
}

}  // namespace

TEST(CashFlowZeroLines, AccountLinesThatStayZeroGoWhileEveryOtherRowStays) {
    struct Case {
        const char* name;
        CashRow row;
        bool kept;
    };
    // A row goes only if its label has a hyphen and no column holds a non-zero amount; zero and
    // unset count alike. One unit of either sign, in the first or last column, is enough to keep
    // it. Labels without a hyphen stay even when all their amounts are zero.
    const std::vector<Case> cases = {
        {"line of twelve zeros", zerosOf("100/001 - Sales"), false},
        {"line with no amount written", rowOf("100/002 - Rent", {}), false},
        {"line of zeros and amounts not written", rowOf("100/003 - Fees", {{1, 0}, {7, 0}}), false},
        {"line with a tiny amount in the last column", rowOf("100/004 - Interest", {{12, 1}}), true},
        {"line with a tiny negative amount in the first column", rowOf("100/005 - Bank charges", {{1, -1}}), true},
        {"line with one amount among zeros", [] {
             CashRow r = zerosOf("900/001 - Bank");
             r.amounts[5] = Money::fromWhole(250);
             return r;
         }(), true},
        {"class row of zeros", zerosOf("Inkomstes (inkomstestaat)"), true},
        {"class row with no amount written", rowOf("Debiteure ontvangstes", {}), true},
        {"computed row of zeros", zerosOf("Surplus/Tekort"), true},
        {"bank row of zeros", zerosOf("Eind banksaldo bereken"), true},
        // Any "-" marks a line, not only the " - " between number and name.
        {"a label with a hyphen of zeros", zerosOf("Pre-paid"), false},
        {"a label with a hyphen and an amount", rowOf("Pre-paid", {{3, 10000}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CashRows rows{c.row};
        removeZeroAccountLines(rows);
        // Must stop the test on a mismatch, as rows[0] is read next.
        ASSERT_EQ(rows.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(rows[0].label, c.row.label);
            // A kept row must come back unchanged, with its unset amounts still unset and not
            // filled with zeros.
            EXPECT_EQ(rows[0].amounts, c.row.amounts);
        }
    }

    // All of them at once, then many neighbouring lines to drop in one pass: the rows kept stay in order.
    CashRows all;
    std::vector<QString> want;
    for (const Case& c : cases) {
        all.push_back(c.row);
        if (c.kept) want.push_back(c.row.label);
    }
    for (int i = 0; i < 3000; ++i) {
        const std::string label = "200/" + std::to_string(i) + " - Account";
        // Two lines of every three are zeros and go, which leaves 1000 of the 3000. The third gets
        // i units in period 1 + i % 12: i = 2 puts 0.0002 in period 3. As i is at least 2 there, a
        // kept line never holds zero by accident.
        all.push_back(i % 3 == 2 ? rowOf(label.c_str(), {{1 + i % 12, i}}) : zerosOf(label.c_str()));
        if (i % 3 == 2) want.push_back(QString::fromStdString(label));
    }
    all.push_back(zerosOf("Eind rekenaar saldo"));
    want.push_back("Eind rekenaar saldo");
    removeZeroAccountLines(all);
    std::vector<QString> got;
    for (const CashRow& r : all) got.push_back(r.label);
    EXPECT_EQ(got, want);
}

namespace {

// A row as "label|P1|P2|...|P12", an amount not written as "~".
std::string rowText(const CashRow& r) {
    std::string s = r.label.toStdString();
    for (const auto& a : r.amounts) s += "|" + (a ? plainAmount(*a).toStdString() : std::string("~"));
    return s;
}
// The expected row: the first three columns, then `rest` in the columns 4 to 12.
std::string want(const char* label, const char* p1, const char* p2, const char* p3, const char* rest = "0") {
    std::string s = std::string(label) + "|" + p1 + "|" + p2 + "|" + p3;
    for (int k = 4; k <= 12; ++k) s += std::string("|") + rest;
    return s;
}

// One account or more for each class, with small, mostly different amounts so that a figure in the
// wrong row can be traced. Index 0 of the arrays is the period before the first month. K and D
// feed the actual figures, BK and BD the budget.
std::vector<AccountAmounts> lineYear() {
    auto account = [](const char* no, const char* name) {
        AccountAmounts a;
        a.gbrek = no;
        a.rekening = name;
        return a;
    };
    auto whole = [](int64_t v) { return Money::fromWhole(v); };
    std::vector<AccountAmounts> out;
    AccountAmounts none = account("000/000", "Suspense");
    // Group 000 has no class, so this 1000 must not appear in any row or total.
    none.k[1] = whole(1000);
    AccountAmounts sales = account("100/001", "Sales");
    // A period-0 amount on an income account must stay out of the listing; only for banks does
    // period 0 count, as the opening balance.
    sales.k[0] = whole(7);
    sales.k[1] = whole(50);
    sales.d[2] = whole(20);
    sales.bk[1] = whole(5);
    sales.bd[3] = whole(4);
    AccountAmounts debtor = account("600/000", "Debtor");
    debtor.d[1] = whole(5);
    debtor.bk[2] = whole(9);
    AccountAmounts creditor = account("700/000", "Creditor");
    creditor.k[3] = whole(30);
    AccountAmounts vat = account("800/000", "VAT");
    vat.d[2] = whole(3);
    vat.bd[2] = whole(1);
    AccountAmounts provision = account("801/000", "Provision");
    provision.k[3] = whole(8);
    AccountAmounts head = account("900/000", "Head");
    // The head account's opening debit of 1000 is carried through every period, in the actual
    // figures and in the budget.
    head.d[0] = whole(1000);
    AccountAmounts bank = account("900/001", "Bank");
    bank.d[1] = whole(50);
    bank.k[2] = whole(20);
    bank.bd[2] = whole(100);
    bank.bk[3] = whole(40);
    return {none, sales, debtor, creditor, vat, provision, head, bank};
}

}  // namespace

TEST(CashFlowLines, EachClassRowStandsAboveItsAccountsAndEachBankRowAboveTheBanks) {
    std::vector<std::string> got;
    for (const CashRow& r : perPeriodLineRows(lineYear(), Figures::Actual, true, Language::Afrikaans))
        got.push_back(rowText(r));
    // Account lines repeat under both the receipts and the payments row of their class, even when
    // zero; VAT shows no account lines. Two rows share the label for the calculated balance. The
    // first is opening bank plus surplus, 1000 + 45 = 1045 in period 1; the second is the banks'
    // own closing balance, 1000 + 50 = 1050, which is also the next period's opening balance.
    const std::vector<std::string> actual = {
        want("Inkomstes (inkomstestaat)", "50", "0", "0"),
        want("100/001 - Sales", "50", "0", "0"),
        want("Lenings (balansstaat)", "0", "0", "8"),
        want("801/000 - Provision", "0", "0", "8"),
        want("Debiteure ontvangstes", "0", "0", "0"),
        want("600/000 - Debtor", "0", "0", "0"),
        want("Beskikbaar deur krediteure", "0", "0", "30"),
        want("700/000 - Creditor", "0", "0", "30"),
        want("BTW nog nie oorbetaal", "0", "0", "0"),
        want("Totale ontvangstes", "50", "0", "38"),
        want("Uitgawes (inkomstestaat)", "0", "20", "0"),
        want("100/001 - Sales", "0", "20", "0"),
        want("Betalings (balansstaat)", "0", "0", "0"),
        want("801/000 - Provision", "0", "0", "0"),
        want("Beskikbaar gestel vir debiteure", "5", "0", "0"),
        want("600/000 - Debtor", "5", "0", "0"),
        want("Krediteure betalings", "0", "0", "0"),
        want("700/000 - Creditor", "0", "0", "0"),
        want("BTW oorbetaal", "0", "3", "0"),
        want("Totale betalings", "5", "23", "0"),
        want("Surplus/Tekort", "45", "-23", "38"),
        want("Begin bank", "1000", "1050", "1030", "1030"),
        want("900/000 - Head", "1000", "1000", "1000", "1000"),
        want("900/001 - Bank", "0", "50", "30", "30"),
        want("Eind banksaldo bereken", "1045", "1027", "1068", "1030"),
        want("Eind banksaldo bereken", "1050", "1030", "1030", "1030"),
        want("900/000 - Head", "1000", "1000", "1000", "1000"),
        want("900/001 - Bank", "50", "30", "30", "30"),
    };
    EXPECT_EQ(got, actual);

    // The budget: BK and BD, the banks moved by BD - BK from their period-0 balance; without the debtors'
    // and creditors' lines their rows still sum them.
    got.clear();
    for (const CashRow& r : perPeriodLineRows(lineYear(), Figures::Budget, false, Language::English))
        got.push_back(rowText(r));
    // Period 3 opens at 1000 + 100 = 1100 from the bank's BD of period 2. Its surplus is 0 - 4,
    // giving 1096 calculated, while the bank's BK of 40 closes it at 1060. The debtor's BK of 9
    // still reaches the debtors row and the total of receipts, though its account line is left
    // out.
    const std::vector<std::string> budget = {
        want("Income (income statement)", "5", "0", "0"),
        want("100/001 - Sales", "5", "0", "0"),
        want("Loans (balance sheet)", "0", "0", "0"),
        want("801/000 - Provision", "0", "0", "0"),
        want("Debtors receipts", "0", "9", "0"),
        want("Available from creditors", "0", "0", "0"),
        want("VAT not yet paid", "0", "0", "0"),
        want("Total receipts", "5", "9", "0"),
        want("Expenses (income statement)", "0", "0", "4"),
        want("100/001 - Sales", "0", "0", "4"),
        want("Payments (balance sheet)", "0", "0", "0"),
        want("801/000 - Provision", "0", "0", "0"),
        want("Made available to debtors", "0", "0", "0"),
        want("Creditors payments", "0", "0", "0"),
        want("VAT payable", "0", "1", "0"),
        want("Total payments", "0", "1", "4"),
        want("Surplus/Deficit", "5", "8", "-4"),
        want("Start banking", "1000", "1000", "1100", "1060"),
        want("900/000 - Head", "1000", "1000", "1000", "1000"),
        want("900/001 - Bank", "0", "0", "100", "60"),
        want("End bank balance calculated", "1005", "1008", "1096", "1060"),
        want("End bank balance calculated", "1000", "1100", "1060", "1060"),
        want("900/000 - Head", "1000", "1000", "1000", "1000"),
        want("900/001 - Bank", "0", "100", "60", "60"),
    };
    EXPECT_EQ(got, budget);
}
