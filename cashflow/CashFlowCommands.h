#pragma once
#include <QString>
#include <optional>

#include "Date.h"

class TGrootbForm;

namespace vt::ledger {
class HeadingRecord;
}

namespace vt::cashflow {

// The heading record of the reports per period: the month headings M1 to M12, one row while a report
// runs, closed again however it ends.
ledger::HeadingRecord& kvPerPeriodeRecord();

// The ledger window's cash-flow menu commands, told by their menu item's name; the shell registers this
// as the window's cash-flow hook.
void runCashFlowReport(TGrootbForm& window, const QString& command);

// The summary over a chosen range of periods, to the print preview (Afrikaans labels) or to the
// "Summary" sheet (English labels).
void cashFlowSummary(TGrootbForm& window, bool toSheet);
// The summary per period over the periods 1 to 12, asking nothing, to the preview or to the
// "Summary per Period" sheet.
void cashFlowSummaryPerPeriod(TGrootbForm& window, bool toSheet);

// The begin date of period 1, read from a period window created hidden and freed at once; none when the
// period table holds fewer than two rows.
std::optional<Date> period1Begin();

}  // namespace vt::cashflow
