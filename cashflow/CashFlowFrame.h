#pragma once
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Date.h"
#include "Money.h"
#include "Report.h"
#include "Workbook.h"

namespace vt {
class Connection;
class Dataset;
}  // namespace vt

namespace vt::ledger {
class HeadingRecord;
}

namespace vt::cashflow {

// The account classes of the cash-flow reports. Every non-bank account falls into at most one, by the
// group (the first three characters of its number) compared as text; the bank accounts give the balances.
enum class CashClass { None, IncomeStatement, BalanceSheet, Debtors, Creditors, Vat, Bank };
inline constexpr int kClassCount = 5;  // the five classes with receipts and payments, in report order

// Which cash-book accounts a report counts: the summaries over a range leave the head account 900/000
// out, the reports per period count it.
enum class BankSet { WithoutHead, WithHead };

// The class of account `gbrek`: 001..499 income statement; 501..999 balance sheet except the groups 600,
// 700, 800 and 900; 600 debtors; 700 creditors; 800 VAT; 900 bank. Groups 000 and 500 belong nowhere.
CashClass classify(const std::string& gbrek, BankSet banks);
// 0..4 for the five classes in report order, -1 for none and for the bank.
int classIndex(CashClass c);

// The screen shows Afrikaans labels, the sheets English ones.
enum class Language { Afrikaans, English };
QString receiptsLabel(int classIndex, Language l);
QString paymentsLabel(int classIndex, Language l);
enum class Computed { TotalReceipts, TotalPayments, Surplus, OpeningBank, CalculatedClosing, LedgerClosing };
QString computedLabel(Computed row, Language l);

// One account's per-period totals (periods 0 to 12, the net on one side) and budget (periods 1 to 12),
// exact; an empty field reads as 0.
struct AccountAmounts {
    std::string gbrek, rekening;
    std::array<Money, 13> d{}, k{}, bd{}, bk{};
    // The account's net movement D - K in period p.
    Money net(int p) const { return d[static_cast<size_t>(p)] - k[static_cast<size_t>(p)]; }
};
// The accounts of the ledger window's account view, first to last, read once.
std::vector<AccountAmounts> readAccounts(Dataset& accounts);

// What one amount column of a cash-flow statement adds up: the receipts and payments of each class, and
// the opening and closing bank balances it starts from and ends with.
struct ColumnSums {
    std::array<Money, kClassCount> receipts{}, payments{};
    Money opening, closing;
};

// The summary over the periods b..e: the actual column (periods b..e, period 0 counting when b = 0; bank
// balances over 0..b-1 and 0..e) and the budget column (budgets of b..e from period 1 only, the actual
// opening balance, the budgeted closing balance over 1..e). With b > e nothing is summed but the balances.
struct RangeColumns {
    ColumnSums actual, budget;
};
RangeColumns rangeColumns(const std::vector<AccountAmounts>& accounts, int b, int e, BankSet banks);

// The twelve columns of the summary per period: column k the periods' own totals of period k, the
// opening balance over 0..k-1 and the closing balance over 0..k, the head bank account counted.
std::array<ColumnSums, 12> periodColumns(const std::vector<AccountAmounts>& accounts);

// One row of a cash-flow report as `KVloei` carries it: the label and the amounts P1..P12 (an amount not
// written stays empty).
struct CashRow {
    QString label;
    std::array<std::optional<Money>, 12> amounts{};
};
using CashRows = std::vector<CashRow>;

// An account line under a class or bank row: its label holds " - " between the account's number and name.
// Removes, in one pass, every row whose label holds "-" and whose twelve amounts are all exactly zero
// (an amount not written counts as zero); the class and computed rows have no "-" and always stay.
void removeZeroAccountLines(CashRows& rows);

// An account's line text: its number, " - " and its name ("100/001 - Sales"), with nothing before it.
QString accountLineText(const AccountAmounts& a);

// What a statement per period with account lines shows: the actual per-period totals or the budget.
enum class Figures { Actual, Budget };

// The sixteen rows per period 1..12 with the accounts under them: each class row followed by one line per
// account of the class with the account's own twelve amounts (receipts rows its credits, payments rows its
// debits), the debtors' and creditors' accounts only when `listDebtorsCreditors`, no lines under the VAT
// rows; the opening bank balance and the ledger's closing balance each followed by one line per bank
// account (all of group 900, the head account included) with its own opening or closing balances. Actual
// figures take K(k) and D(k) and move a bank account from its period-0 balance by D - K of each period;
// budget figures take BK(k) and BD(k) and move it from the same period-0 balance by BD - BK. A class row
// sums all of its class's accounts, listed or not. The calculated closing balance and the ledger's
// closing balance carry one label. Lines that stay zero are kept (removeZeroAccountLines drops them).
CashRows perPeriodLineRows(const std::vector<AccountAmounts>& accounts, Figures figures, bool listDebtorsCreditors,
                           Language l);

// The sixteen rows of a cash-flow statement over `columns` (P1 for the first, P2 for the second, ...):
// the five receipts rows and their total, the five payments rows and their total, the surplus or
// deficit, the opening bank balance, the calculated closing balance (the column's surplus plus its own
// opening balance) and the ledger's closing balance.
CashRows statementRows(const std::vector<ColumnSums>& columns, Language l);

// Writes a whole report: `KVloei` emptied and `rows` appended, in one transaction; on failure the table
// is as it was and the dataset reads it again.
void writeReport(Connection& db, Dataset& table, const CashRows& rows);
// The rows of `KVloei` in `RecNo` order, as the layouts and sheets read them.
CashRows readReport(Dataset& table);

// The column headings of the reports per period: twelve months from the month period 1 begins in, as
// "Mar 2024", with fixed English names; "1" to "12" without such a date.
std::array<QString, 12> monthHeadings(std::optional<Date> period1Begin);

// The summary's heading line: "Cash flow summary from 2024/03/01 to 2025/02/28"; a date not known is
// left blank.
QString summaryHeading(const Date& begin, const Date& end);

// An amount as the three-column layouts show it, with no display format: up to four decimals, trailing
// zeros dropped, no grouping ("1490", "1234.5", "-90").
QString plainAmount(Money m);

// The printed summary (FR_KVOpsom): A4 portrait, the company and the heading line, the columns
// "Description", "Amount" and "Budget" over the rows of `table` (the ledger window's KVloei view).
std::unique_ptr<report::Report> makeSummaryReport(Dataset& table, const QString& company,
                                                  const ledger::HeadingRecord& heading);
// The printed summary per period (FR_KVPerPeriode): A4 landscape, "Description" and the twelve month
// headings of `months` (the CDS_KVPerPeriode record), the amounts with two decimals and grouping.
std::unique_ptr<report::Report> makePerPeriodReport(Dataset& table, const QString& company,
                                                    const ledger::HeadingRecord& months);

// The sheets: values only, no formulas, number formats or bold. `rowWritten` runs before each row.
Workbook makeSummarySheet(const CashRows& rows, const QString& company, const QString& headingLine,
                          const std::function<void()>& rowWritten = {});
// A sheet of the three columns "Description", "Amount" and "Budget" named `name`: column A `widthA` wide,
// B and C `widthBC`, `title` in row 1, the headings in row 3, the rows from row 4 on.
Workbook makeRangeSheet(const QString& name, double widthA, double widthBC, const QString& title, const CashRows& rows,
                        const std::function<void()>& rowWritten = {});
// A sheet of the twelve period columns named `name`: column A `widthA` wide and B..M 12, `title` in row 1,
// "Description" and `months` in row 3, the rows from row 4 on.
Workbook makePeriodSheet(const QString& name, double widthA, const QString& title, const CashRows& rows,
                         const std::array<QString, 12>& months, const std::function<void()>& rowWritten = {});
Workbook makePerPeriodSheet(const CashRows& rows, const QString& company, const std::array<QString, 12>& months,
                            const std::function<void()>& rowWritten = {});

}  // namespace vt::cashflow
