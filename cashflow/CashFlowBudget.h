#pragma once
#include <QString>
#include <array>
#include <functional>
#include <memory>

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

// The budget report's title line: "Begrotings detail per periode" on screen, "Budgets detail by period" in
// the sheet.
QString budgetHeading(Language l);

// The year's budget month by month: the sixteen rows over periods 1 to 12 from the accounts' budgets
// alone (credit budgets in the receipts rows, debit budgets in the payments rows), each class row with its
// accounts under it (the debtors' and creditors' only `withDetail`, the VAT accounts never), the bank
// accounts' opening and closing lines carried from their actual balance at the start of the year; the
// account lines without any figure of their side left out.
CashRows budgetRows(const std::vector<AccountAmounts>& accounts, bool withDetail, Language l);

// The printed budget report (FR_Kontantvloeibegroting): A4 landscape, the company and the title line of
// `heading` (the CDS_ProefBalans record), "Description" and the month headings of `months` (the
// CDS_KVPerPeriode record) without frames, the rows of `table` (the ledger window's KVloei view) with their
// amounts centred as they stand.
std::unique_ptr<report::Report> makeBudgetReport(Dataset& table, const QString& company,
                                                 const ledger::HeadingRecord& heading,
                                                 const ledger::HeadingRecord& months);

// The "Budget" sheet: column A 30 wide, B..M 12, the company and the title line in row 1, "Description"
// and the months in row 3, one sheet row per report row from row 4 on; no totals row.
Workbook makeBudgetSheet(const CashRows& rows, const QString& company, const QString& headingLine,
                         const std::array<QString, 12>& months, const std::function<void()>& rowWritten = {});

// The cash-flow budget report of the ledger window: the per-period totals worked out, then the question
// whether to list the debtors and creditors (only "No" leaves them out), the rows written to KVloei in one
// transaction, shown in the print preview (Afrikaans labels) or as the "Budget" sheet (English labels).
void cashFlowBudget(TGrootbForm& window, bool toSheet);

}  // namespace vt::cashflow
