#pragma once
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Date.h"
#include "Report.h"
#include "Workbook.h"

class TGrootbForm;

namespace vt {
class Connection;
}

namespace vt::ledger {
class HeadingRecord;
}

// What every cash-flow menu command shares: the open year, the company, the periods, the options dialog's
// and heading records' clean-up, and the two ways a report is shown.
namespace vt::cashflow {

struct AccountAmounts;

// The connection of the open year the ledger window works on.
Connection& yearConnection(TGrootbForm& window);
// The company's name from the window's company table; empty when there is none.
QString companyName(TGrootbForm& window);
// The per-period totals worked out through the window while it shows itself busy, and every account's
// amounts read from them.
std::vector<AccountAmounts> totalledAccounts(TGrootbForm& window);

struct PeriodTable {
    struct Row {
        int nr;
        Date begin, end;
    };
    std::vector<Row> rows;  // in period-number order
    const Row* find(int nr) const;
};
// The period table, read from a period window created hidden and freed straight after.
PeriodTable readPeriods();

// However a cash-flow command ends (shown, cancelled, or stopped by an error) the options dialog is
// freed and the heading records it opened lose their row and are closed, so the next report can open them.
class CommandScope {
public:
    CommandScope() = default;
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;
    ~CommandScope();
    // Opens `record` for this command; it is closed when the command ends.
    void open(ledger::HeadingRecord& record);

private:
    std::vector<ledger::HeadingRecord*> records_;
};

// The number a period entry starts with ("3 - 2024/05/01 to 2024/05/31"): the entry's period number.
int periodOfEntry(const QString& entry);

// The report made while the window is busy, then shown modally in the print preview.
void showPreview(TGrootbForm& window, const std::function<std::unique_ptr<report::Report>()>& make);
// The sheet made while the window is busy, the progress bar stepped once per row, then presented.
void presentSheet(TGrootbForm& window, int rowCount,
                  const std::function<Workbook(const std::function<void()>&)>& make);

// The question of the reports that can list the debtors' and creditors' accounts under their rows,
// "Print detail of debtors/creditors?" with Yes and No; returns the box's result (closing the box answers No).
int askDebtorCreditorDetail();

// What the options dialog of the reports over a range of periods gave.
struct RangeChoice {
    PeriodTable periods;
    int begin = 0, end = 0;
    bool debtorsAndCreditors = false;
};
// The start of a report over a range of periods: `KVloei` emptied, the periods read (a warning and none
// when there are none), then the options dialog with only the periods to choose, its box for the debtors'
// and creditors' accounts enabled when `offerDebtorsCreditors`; none when it is cancelled. The dialog stays
// until `scope` ends.
std::optional<RangeChoice> chooseRange(TGrootbForm& window, Connection& db, bool offerDebtorsCreditors);

// CDS_ProefBalans opened for the command and given the heading line of the chosen range.
ledger::HeadingRecord& rangeHeading(TGrootbForm& window, CommandScope& scope, const RangeChoice& range);

// CDS_KVPerPeriode opened for the command and given the twelve month headings, which it also returns.
std::array<QString, 12> fillMonthHeadings(CommandScope& scope);

}  // namespace vt::cashflow
