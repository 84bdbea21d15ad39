/*
 * Charges debtors one month's interest on their aged balances and books it as a single posting.
 * levyDebtors picks the accounts from the chart, levyBase and levyInterest turn each one's age
 * buckets into an amount, and levyLegs lays out the debits with one balancing credit. runLevy
 * hands its checks and its writing to runPosting as steps; the period found by the check is the
 * one the write step books on.
 */
#include "InterestLevy.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>

#include "Account.h"
#include "Connection.h"
#include "Dataset.h"

namespace vt::capture {

std::vector<LevyDebtor> levyDebtors(Dataset& chart) {
    static constexpr const char* kBucketFields[] = {"Dae120", "Dae90", "Dae60", "Dae30", "Huidig"};
    const int acc = chart.fieldIndex("GBRek");
    int bucket[5];
    for (int i = 0; i < 5; ++i) bucket[i] = chart.fieldIndex(kBucketFields[i]);

    const int n = chart.recordCount();
    // A first pass over the whole chart is needed because a head account may come before its
    // sub-accounts.
    std::unordered_set<std::string> groupsWithSubs;
    for (int r = 0; r < n; ++r) {
        const std::string no = chart.valueAt(r, acc).toString();
        if (!isHeadAccount(no) && no.size() >= 3) groupsWithSubs.insert(accountGroup(no));
    }
    std::vector<LevyDebtor> out;
    for (int r = 0; r < n; ++r) {
        LevyDebtor d;
        d.account = chart.valueAt(r, acc).toString();
        // Compared as text with both limits excluded, so 600/000 itself is not charged.
        if (!(d.account > "600/000" && d.account < "700/000")) continue;
        if (isHeadAccount(d.account) && groupsWithSubs.count(accountGroup(d.account))) continue;
        for (int i = 0; i < 5; ++i) d.buckets[static_cast<size_t>(i)] = chart.valueAt(r, bucket[i]).toMoney();
        out.push_back(std::move(d));
    }
    std::sort(out.begin(), out.end(), [](const LevyDebtor& a, const LevyDebtor& b) { return a.account < b.account; });
    return out;
}

Money levyBase(const LevyDebtor& debtor, int from) {
    Money base;
    // `from` must lie in 0 to 4. With 1, i runs from 0 to 3 and leaves out only `Huidig`; with 4
    // only `Dae120` counts.
    for (int i = 0; i <= 4 - from; ++i) base += debtor.buckets[static_cast<size_t>(i)];
    return base;
}

// Dividing by 1200 takes a twelfth of the year and turns percent into a fraction: 18 percent on
// 1000.00 gives 15.00.
Money levyInterest(double ratePercent, Money base) { return Money::fromDouble(ratePercent * base.toDouble() / 1200.0); }

std::vector<Leg> levyLegs(const std::vector<LevyDebtor>& debtors, const LevyRequest& request,
                          std::optional<int64_t> period) {
    std::vector<Leg> legs;
    legs.reserve(debtors.size() + 1);
    Money total;
    auto leg = [&](const std::string& account) {
        Leg l;
        l.account = account;
        l.period = period;
        l.date = request.statementDate;
        l.description = "Interest Levy";
        return l;
    };
    for (const LevyDebtor& d : debtors) {
        Leg l = leg(d.account);
        l.debit = levyInterest(request.ratePercent, levyBase(d, request.from));
        // Adds up the rounded debits rather than working out interest on a summed base, so the
        // credit matches them to the last decimal.
        total += *l.debit;
        legs.push_back(std::move(l));
    }
    Leg income = leg(request.interestAccount);
    income.credit = total;
    legs.push_back(std::move(income));
    return legs;
}

std::optional<int64_t> periodOfDate(Connection& db, Date date) {
    // The first sort key is 1 for period 0 and 0 for the rest, so period 0 is taken only when no
    // other period holds the date.
    sqlite3_stmt* st = db.prepare(
        "SELECT \"PeriodeNr\" FROM \"Periodes\" WHERE \"BeginDatum\" <= ? AND \"EindDatum\" >= ? "
        "ORDER BY \"PeriodeNr\" = 0, \"PeriodeNr\" LIMIT 1");
    const std::string iso = date.toIso();
    sqlite3_bind_text(st, 1, iso.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, iso.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<int64_t> period;
    if (sqlite3_step(st) == SQLITE_ROW) period = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return period;
}

const char* levyRefusalText(LevyRefusal refusal) {
    switch (refusal) {
        case LevyRefusal::NoInterestAccount: return "The interest account is not in the chart of accounts";
        case LevyRefusal::NoPeriod: return "The statement date is not in any period";
        case LevyRefusal::None: break;
    }
    return "";
}

LevyResult runLevy(Connection& db, const std::vector<LevyDebtor>& debtors, const LevyRequest& request,
                   const std::function<bool()>& confirm) {
    LevyResult result;
    // Set by the check step and read by the write step, so it has to outlive both.
    std::optional<int64_t> period;
    PostingSteps steps;
    steps.confirm = confirm;
    steps.check = [&](const CodeTables& codes) {
        if (request.interestAccount.empty() || !codes.hasAccount(request.interestAccount)) {
            result.refusal = LevyRefusal::NoInterestAccount;
            return false;
        }
        period = request.statementDate.isNull() ? std::nullopt : periodOfDate(db, request.statementDate);
        if (!period || !codes.hasPeriod(*period)) {
            result.refusal = LevyRefusal::NoPeriod;
            return false;
        }
        return true;
    };
    // Nothing is left to do here: the check has already put the reason in `result.refusal`.
    steps.refused = [] {};
    steps.write = [&](LedgerWriter& writer, const CodeTables&) {
        const std::vector<Leg> legs = levyLegs(debtors, request, period);
        for (const Leg& l : legs) writer.append(l);
        result.legs = static_cast<int>(legs.size());
    };
    steps.failed = [&](const std::string& error) {
        result.error = error;
        // The write step may have set the count before the failure, so it is taken back to 0.
        result.legs = 0;
    };
    result.outcome = runPosting(db, steps);
    return result;
}

}  // namespace vt::capture
