#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Date.h"
#include "LedgerEngine.h"

namespace vt {
class Connection;
}

// The bulk rewrites of the ledger: consolidating a period, giving legs their periods from their dates,
// removing periods, and moving legs between accounts. Each runs in one transaction: every row it touches
// is written, or none. None of them recalculates the balances; the next recalculation makes them current.
// The checks and questions belong to the caller; these functions only say what a command would meet.
namespace vt::ledger {

// One row of the period table: its number and its begin and end date (either may be null).
struct PeriodSpan {
    int nr = 0;
    Date begin, end;
};

// ------------------------------------------------------------------------------------ consolidation

// The accounts a consolidation on `account` covers: a head account takes its whole group (itself and
// every sub-account of the chart), any other account only itself. Only accounts of the chart count.
std::vector<std::string> consolidatedAccounts(Connection& db, const std::string& account);

// Whether one of the legs that consolidating `period` on `account` would replace has detail rows.
bool consolidationMeetsDetail(Connection& db, const std::string& account, int period);

// What a consolidation did to one account.
struct ConsolidatedAccount {
    std::string account;
    int legsReplaced = 0;
    bool legAdded = false;  // false when its debits and credits both came to 0
};

// Replaces the legs of `period` (an empty period counts as 0) on each covered account by one leg
// "Consolidated" dated `periodEnd`, carrying the difference of their debits and credits on the side that
// is larger (a credit of 0 when they are equal and not both 0); an account whose legs sum to 0 on both
// sides gets no new leg. The replaced legs lose their detail rows. One transaction, exact money.
std::vector<ConsolidatedAccount> consolidate(Connection& db, const std::string& account, int period, Date periodEnd);

// ------------------------------------------------------------------------------------ periods from dates

// The period a leg dated `date` belongs to: the first of the periods 0 to 12 whose begin date is not
// after it and whose end date is not before it. A leg without a date, or dated before the earliest
// begin date, belongs to period 0. A leg after the last period or in a gap between periods keeps
// `current` (which may be empty).
std::optional<int> periodOfDate(const std::vector<PeriodSpan>& periods, std::optional<Date> date,
                                std::optional<int> current);

// Gives every leg of the year its period from its date, as periodOfDate says. Only the legs whose period
// changes are written, so that the views read back only those. The bar steps once per leg. One
// transaction. Returns the number of legs whose period changed.
int calculatePeriods(Connection& db, const std::vector<PeriodSpan>& periods, EngineProgress* progress = nullptr);

// ------------------------------------------------------------------------------------ removing periods

enum class PeriodRemoval {
    Period13,         // the legs of period 13
    UpToPeriod12,     // the legs of periods 12 and before, legs without a period among them
};

// Whether one of the legs that the removal would delete has detail rows.
bool removalMeetsDetail(Connection& db, PeriodRemoval which);

// Deletes the legs of the chart's accounts that the removal names, with their detail rows. One
// transaction. Returns the number of legs deleted.
int removePeriods(Connection& db, PeriodRemoval which);

// ------------------------------------------------------------------------------------ moving legs

// Why the legs of `from` cannot be moved to `to`, or an empty text when they can: `to` must be an account
// number ("Invalid account number!"), an account of the chart ("Account not found") and not `from` itself.
std::string moveProblem(Connection& db, const std::string& from, const std::string& to);

// Puts every leg of `from` on `to`; their detail rows go with them. One transaction. Returns the number
// of legs moved.
int moveLegs(Connection& db, const std::string& from, const std::string& to);

// The debtors' control account that moveDebtorsToControl fills.
inline constexpr const char* kDebtorControl = "600/000";

// Puts every leg of the chart's debtor accounts (group 600 other than 600/000) on 600/000 and removes
// those accounts from the chart. Refuses with "Account not found" (DatabaseError) and changes nothing
// when the chart lacks 600/000. One transaction. Returns the number of legs moved.
int moveDebtorsToControl(Connection& db);

// ------------------------------------------------------------------------------------ the chart's rules

// Why an account of the chart may not be given the number `no` (`old` is its number so far, empty for a
// new account), or an empty text when it may: the account-number form, a number already in use, one of
// the protected accounts, or an account that has legs.
std::string accountNumberProblem(Connection& db, const std::string& old, const std::string& no);

// Why the account `no` may not be deleted from the chart, or an empty text when it may.
std::string accountDeletionProblem(Connection& db, const std::string& no);

}  // namespace vt::ledger
