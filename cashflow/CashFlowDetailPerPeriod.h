#pragma once

class TGrootbForm;

namespace vt::cashflow {

// The cash-flow statement per period with the accounts under its rows, over the periods 1 to 12 and the
// whole chart: it asks whether to list the debtors' and creditors' accounts (the preview lists them unless
// the answer is No, the "Detail per Period" sheet only on Yes), drops the account lines whose twelve
// amounts are all zero, and shows the rest in the preview (Afrikaans labels) or the sheet (English labels).
void cashFlowDetailPerPeriod(TGrootbForm& window, bool toSheet);

}  // namespace vt::cashflow
