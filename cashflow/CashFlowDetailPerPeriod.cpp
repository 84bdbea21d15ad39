/*
 * Builds the statement per period with account lines and shows it in a preview or a sheet. The
 * accounts are totalled and held in memory before the question about debtors and creditors is
 * asked, and the rows are then made from that copy. They pass through KVloei on the way to either
 * output.
 */
#include "CashFlowDetailPerPeriod.h"

#include "CashFlowCommandSupport.h"
#include "CashFlowCommands.h"
#include "CashFlowFrame.h"
#include "Dataset.h"
#include "Forms.h"
#include "GrootbUnit.h"
#include "StatementReports.h"

namespace vt::cashflow {

void cashFlowDetailPerPeriod(TGrootbForm& window, bool toSheet) {
    if (window.busy()) return;
    Connection& db = yearConnection(window);
    CommandScope scope;
    Dataset& kv = *window.KTable;

    const std::vector<AccountAmounts> accounts = totalledAccounts(window);
    // The two forms read the answer differently: a box closed without Yes or No would still list the
    // accounts on screen, but not in the sheet.
    const int answer = askDebtorCreditorDetail();
    const bool listDebtorsCreditors = toSheet ? answer == mrYes : answer != mrNo;

    const Language language = toSheet ? Language::English : Language::Afrikaans;
    window.whileBusy([&] {
        CashRows rows = perPeriodLineRows(accounts, Figures::Actual, listDebtorsCreditors, language);
        // Runs before the rows are stored, so the dropped lines reach neither the preview nor the
        // sheet, and the progress count matches the rows that remain.
        removeZeroAccountLines(rows);
        writeReport(db, kv, rows);
    });

    const std::array<QString, 12> months = fillMonthHeadings(scope);
    ledger::HeadingRecord& record = kvPerPeriodeRecord();

    const QString company = companyName(window);
    if (!toSheet) {
        showPreview(window, [&] { return makePerPeriodReport(kv, company, record); });
        return;
    }
    presentSheet(window, kv.recordCount(), [&](const std::function<void()>& step) {
        return makePeriodSheet("Detail per Period", 50, company + " Cash flow statement per period", readReport(kv),
                               months, step);
    });
}

}  // namespace vt::cashflow
