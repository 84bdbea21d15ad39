#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Date.h"
#include "Money.h"

namespace vt {
class Dataset;
class Value;
}

namespace vt::capture {

// The accounts a bank reconciliation can be made for, each "account - name", read from the chart in its
// stored order in three passes: the cash books (above 900/000 and below 901/000), then the creditors
// (above 700/000, below 800/000), then the debtors (above 600/000, below 700/000). The bounds are never
// offered.
std::vector<std::string> reconAccounts(Dataset& chart);

// The account number of an offered entry: its first seven characters.
std::string reconAccountOf(std::string_view entry);

// Whether a leg's `ReconBTW` marks it reconciled: only "1" does; NULL and anything else is outstanding.
bool isReconciled(const Value& mark);

// The legs of `account` dated on or before `statementDate`; with `outstandingOnly` only those not marked
// reconciled.
std::string reconLegFilter(std::string_view account, Date statementDate, bool outstandingOnly);
// The legs of `account` dated from `from` to `to`, both included, whatever their mark.
std::string reconRangeFilter(std::string_view account, Date from, Date to);

// The reconciliation's figures over the legs in view: the debits and credits not yet reconciled, and the
// balance of all of them (debits less credits). Empty sides count 0; exact money.
struct ReconFigures {
    Money outstandingDebits;
    Money outstandingCredits;
    Money balance;
};
ReconFigures reconFigures(Dataset& legs);

// Marks every leg in view of `legs` reconciled ("1") or outstanding (NULL), in one transaction: all of
// them or, when the database refuses one, none. Only legs of `account` are touched. The legs are read
// again afterwards; returns how many were written.
int markLegs(Dataset& legs, std::string_view account, bool reconciled);

// Turns the mark of the current leg round (empty becomes "1", anything else empty) and stores it at once;
// a leg of another account than `account` is left alone (false).
bool toggleLegMark(Dataset& legs, std::string_view account);

}  // namespace vt::capture
