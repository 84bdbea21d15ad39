#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "CashFlowFrame.h"
#include "Report.h"
#include "Workbook.h"

class TGrootbForm;

namespace vt {
class Dataset;
}

namespace vt::ledger {
class HeadingRecord;
}

namespace vt::cashflow {

// The cash-flow summary over a chosen range of periods with the accounts shown under its rows, to the
// print preview (Afrikaans labels) or to the "Detail" sheet (English labels). The options dialog offers
// "Print detail of debtors and creditors" for the debtors' and creditors' accounts.
void cashFlowDetail(TGrootbForm& window, bool toSheet);

// The detail's rows over the periods b..e: the sixteen rows of the summary, exactly as the summary sums
// them, each followed by its account lines, in account order. Under the receipts rows of the income
// statement and the balance sheet one line per account of the class with the account's credits over the
// range and its budget credits over the range from period 1; under their payments rows the debits and
// budget debits; the same under the debtors' and creditors' rows only when `debtorsAndCreditors`; none
// under the VAT and computed rows. Under the opening bank balance one line per account of group 900, the
// head account included, with its balance before period b in both columns; under the ledger's closing
// balance its balance at the end of period e and its budgeted movement over 1..e. A line is written only
// when its amount is not exactly zero, whatever its budget; its text is five blanks, the account number,
// " - " and the name. The lines never change a row: the rows count the classes whole and leave the head
// bank account out.
CashRows detailRows(const std::vector<AccountAmounts>& accounts, int b, int e, bool debtorsAndCreditors,
                    Language l);

// The printed detail (FR_KVDetail): A4 portrait, the company and the heading line in 16 pt, the framed
// headings "Description", "Amount" and "Budget" in 12 pt over the rows of `table` (the ledger window's
// KVloei view) in 10 pt, the amounts as they stand.
std::unique_ptr<report::Report> makeDetailReport(Dataset& table, const QString& company,
                                                 const ledger::HeadingRecord& heading);

// The "Detail" sheet: column A 50 wide, B and C 15; the company and the heading line in row 1, the
// headings in row 3, the rows from row 4 on; values only. `rowWritten` runs before each row.
Workbook makeDetailSheet(const CashRows& rows, const QString& company, const QString& headingLine,
                         const std::function<void()>& rowWritten = {});

}  // namespace vt::cashflow
