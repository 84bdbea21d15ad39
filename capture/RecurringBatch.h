#pragma once
#include <optional>
#include <string>
#include <vector>

#include "BankBatchPosting.h"
#include "Date.h"

namespace vt {
class Connection;
}

namespace vt::capture {

// What one copy of the recurring lines into a batch is asked for: the cash book and page it fills, the days
// of the month it copies (both included), and the period the copies are booked in.
struct RecurringCopy {
    std::string cashBook;
    BatchPage page = BatchPage::Payments;
    int firstDay = 1;
    int lastDay = 31;
    int64_t period = 1;
    // The period's first day; nullopt when the period is not in the period table.
    std::optional<Date> periodBegin;
    // The date a new line of the page gets before the copied fields are written (the window's copy aids):
    // kept when there is no period begin to date the copy by.
    std::optional<Date> newLineDate;
};

// The day `day` of the month of `periodBegin`; a day the month does not have (29 to 31) is its last day.
Date recurringDate(Date periodBegin, int day);

// The batch lines a copy makes from recurring lines (rows of `Bondel` whose `Periode` is their day of the
// month), taken in the order given (stored order): those whose day lies in the range, each with the
// cash book and page of the copy, the copy's period, the date of its day in the period's month, and the
// account, cash-flow and cost codes, reference, invoice, VAT code, amount, reconciled mark and description of
// its recurring line. A recurring line without an account makes no copy, as the page's save rules drop
// such a line.
std::vector<BatchLine> recurringCopies(const std::vector<BatchLine>& recurring, const RecurringCopy& copy);

// Appends the copies to the batch in one transaction, as the page's save rules would store them one after
// the other: every line of the cash book's page whose reference equals a copy's without regard to case,
// copies included, ends with the reconciled mark of the last copy of that reference. All of it is written,
// or, when a write fails, none.
void storeRecurringCopies(Connection& db, const RecurringCopy& copy, const std::vector<BatchLine>& copies);

}  // namespace vt::capture
