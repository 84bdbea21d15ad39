#pragma once
#include <array>
#include <string>
#include <string_view>

#include "Date.h"
#include "Money.h"

namespace vt {
class Dataset;
}

namespace vt::ledger {

// The heading of a period in the schedule: the English three-letter month of its begin date, a blank and
// the year in four digits ("Mar 2024"), whatever the machine's language. A null date gives "".
std::string periodHeading(Date begin);

// The creditor sub-accounts the schedule plans for: the numbers of group 700 that are not its head
// account ("700/001" but neither "700/000" nor "710/001").
bool isCreditorSubAccount(std::string_view gbrek);

// What one creditor owes at the end of each period 0 to 12 (credit positive): the actual net credit of
// periods 0 to j, plus from the current period `p` on the planned movement of `p`, plus the budgeted net
// credit of the periods after `p` up to j. `budget[0]` is never read: period 0 has no budget.
std::array<Money, 13> projectBalances(const std::array<Money, 13>& actual, Money planned,
                                      const std::array<Money, 13>& budget, int p);

// Empties the schedule `schedule` (SkuldD) and gives it one row per creditor sub-account of `accounts`
// (Kodelys) in account order, with its name and the budgeted debit and credit of period `p` (1 to 12) as
// the planned payment and new credit, 0 where no budget was entered. One transaction: the schedule is
// replaced whole or left as it was. The accounts' cursor does not move.
void refillSchedule(Dataset& schedule, Dataset& accounts, int p);

// Removes every row of the schedule, in one transaction.
void emptySchedule(Dataset& schedule);

// Projects every row of the schedule, from the first: a row still being edited is posted first; a row
// whose account is in `accounts` gets `B0` to `B12` from the account's per-period totals (`D0`..`D12`,
// `K0`..`K12`), its own planned amounts and the account's budgets (`BD1`..`BK12`); a row whose account
// is not there keeps what it holds. Empty values count 0. One transaction for the whole schedule.
void projectSchedule(Dataset& schedule, Dataset& accounts, int p);

}  // namespace vt::ledger
