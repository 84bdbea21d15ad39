#pragma once
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "Date.h"
#include "Money.h"

namespace vt {
class Dataset;
namespace report {
class Report;
}
}  // namespace vt

namespace vt::ledger {

// What the detail rows of one cost code add up to; an empty side counts 0.
struct CostTotals {
    Money debit, credit;
};

// Adds up the rows that `details` shows (CostDetail) by their cost code, in one pass. The whole code is
// the key, case and all: "abc" and "ABC" are two codes.
std::unordered_map<std::string, CostTotals> addCostDetail(Dataset& details);

// Recomputes the totals of every cost centre that `centres` (CostRek) shows, in its order: Debiet and
// Krediet become the sums of the detail rows whose KosteKode equals the centre's Kode exactly, 0 when it
// has none (stored as 0, never empty). One transaction: every centre gets its totals, or none does.
// Nothing else of the centres is written; their cursor is put back.
void storeCostTotals(Dataset& centres, Dataset& details);

// Removes, going through `details` from its first row, every detail row dated before `before`; a row
// without a date counts as dated before any day, a row dated on `before` or later stays. One transaction:
// all of them go, or none does. The centres' stored totals are left as they are. Returns how many went.
int removeCostDetailBefore(Dataset& details, Date before);

// The limits of one cost report: the range of cost codes, and optionally of periods and of dates, every
// bound included.
struct CostReportRange {
    std::string startCode, endCode;
    std::optional<int> startPeriod, endPeriod;  // both set, or periods are not limited
    std::optional<Date> startDate, endDate;     // both set, or dates are not limited
};

// The filter of the cost centres from the start code to the end code, compared as text; the codes are
// free text and go in as quoted literals.
std::string costCentreFilter(const CostReportRange& range);
// The filter of the detail rows for the periods and dates of the range; "" when neither is limited.
std::string costDetailFilter(const CostReportRange& range);

// The summary "FR_KosteBereking" (A4 portrait): one row per cost centre that `centres` shows, with its
// code, description, debit, credit and profit ("Wins"), and the sums of the three amounts.
std::unique_ptr<report::Report> makeCostSummaryReport(Dataset& centres);

// The cost report "FR_KosteVorm" (A4 landscape): for every cost centre that `centres` shows, in its order,
// a group of the rows that `details` (a detail of `centres` on the code) shows for it, headed by the
// centre's code and description and footed by the sums of their debit and credit. A centre without rows
// prints no group. The rows are read when the report is made.
std::unique_ptr<report::Report> makeCostDetailReport(Dataset& centres, Dataset& details);

}  // namespace vt::ledger
