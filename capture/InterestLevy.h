#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Date.h"
#include "Money.h"
#include "Posting.h"

namespace vt {
class Connection;
class Dataset;
}

namespace vt::capture {

// The choices of "Levy Interest From", in their list order: the age from which balances bear interest.
inline constexpr const char* kLevyChoices[] = {"Huidig", "30 Dae", "60 Dae", "90 Dae", "120 Dae +"};

// One debtor as the levy sees it: its age buckets as the age analysis last stored them, oldest first
// (`Dae120`, `Dae90`, `Dae60`, `Dae30`, `Huidig`); an empty bucket counts 0.
struct LevyDebtor {
    std::string account;
    std::array<Money, 5> buckets;
};

// The debtors a levy charges, in account order: every account of the chart above 600/000 and below
// 700/000, except a head account whose group has sub-accounts (a leg there would make every later
// recalculation stop on it).
std::vector<LevyDebtor> levyDebtors(Dataset& chart);

// The base that bears interest for choice `from` (0 "Huidig" to 4 "120 Dae +"): the buckets from that
// age to the oldest.
Money levyBase(const LevyDebtor& debtor, int from);
// One month's interest at `ratePercent` a year on `base`, as stored: worked out in double precision and
// rounded only where the money column keeps its four decimals.
Money levyInterest(double ratePercent, Money base);

struct LevyRequest {
    std::string interestAccount;  // the income account the total is credited to
    double ratePercent = 0;       // the annual rate
    int from = 1;                 // the index of the choice in kLevyChoices
    Date statementDate;
};

// The legs of one levy, in the order they are written: a debit leg per debtor (also 0, negative for a
// credit base), then the credit leg on the interest account carrying the sum of those debits exactly.
// Every leg has the statement date, "Interest Levy" and `period`; reference, invoice, Hoev and mark stay
// empty.
std::vector<Leg> levyLegs(const std::vector<LevyDebtor>& debtors, const LevyRequest& request,
                          std::optional<int64_t> period);

// The period whose first and last day hold `date`: a period from 1 to 12 before period 0; nullopt when
// no period holds it.
std::optional<int64_t> periodOfDate(Connection& db, Date date);

enum class LevyRefusal {
    None,
    NoInterestAccount,  // the interest account is empty or not in the chart
    NoPeriod,           // the statement date lies in no period
};
// The texts of the refusals.
const char* levyRefusalText(LevyRefusal refusal);

struct LevyResult {
    PostingOutcome outcome = PostingOutcome::Declined;
    LevyRefusal refusal = LevyRefusal::None;
    std::string error;  // the database's message when it failed
    int legs = 0;
};

// Runs the levy over `debtors` as one posting: asks `confirm` first, then refuses (nothing written) an
// interest account that is empty or not in the chart and a statement date that lies in no period, and
// writes every leg in one transaction, or none.
LevyResult runLevy(Connection& db, const std::vector<LevyDebtor>& debtors, const LevyRequest& request,
                   const std::function<bool()>& confirm);

}  // namespace vt::capture
