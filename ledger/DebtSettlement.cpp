/*
 * Keeps a payment schedule for creditor sub-accounts and projects what is owed at the end of each
 * period. refillSchedule copies the accounts' budgets for one period into the schedule as planned
 * amounts, which may be edited there; projectSchedule then combines those amounts with actual and
 * budgeted totals from the accounts and writes the balances back. Each change to the schedule runs
 * through inOneTransaction, which needs a connected dataset, so the public functions check the
 * connection first. The accounts are read by row number and not changed.
 */
#include "DebtSettlement.h"

#include <unordered_map>

#include "Connection.h"
#include "Dataset.h"
#include "Errors.h"

namespace vt::ledger {

namespace {

// Screen updates wait until the whole schedule is written.
class ControlsOff {
public:
    explicit ControlsOff(Dataset& ds) : ds_(ds) { ds_.disableControls(); }
    ~ControlsOff() { ds_.enableControls(); }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    Dataset& ds_;
};

std::string numbered(const char* prefix, int i) { return prefix + std::to_string(i); }

// A missing field counts as zero, just as an empty amount does.
Money moneyAt(const Dataset& ds, int row, const std::string& field) {
    const int f = ds.fieldIndex(field);
    return f < 0 ? Money() : ds.valueAt(row, f).toMoney();
}

void removeAll(Dataset& schedule) {
    // Abort leaves through inOneTransaction, so a refused removal also stops the commit.
    if (!schedule.removeWhere([](Dataset&) { return true; })) throw Abort();
}

// Runs `work` on the schedule in one transaction; a row left half-edited by a failure is cancelled.
template <typename Work>
void inOneTransaction(Dataset& schedule, Work work) {
    ControlsOff quiet(schedule);
    Transaction tx(*schedule.connection());
    try {
        work();
    } catch (...) {
        if (schedule.state() != DatasetState::Browse) schedule.cancel();
        throw;
    }
    tx.commit();
}

}  // namespace

std::string periodHeading(Date begin) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (begin.isNull()) return {};
    std::string year = std::to_string(begin.year());
    while (year.size() < 4) year.insert(year.begin(), '0');
    return std::string(months[begin.month() - 1]) + " " + year;
}

bool isCreditorSubAccount(std::string_view gbrek) {
    // The length test must come before the second substr, which throws when its start lies past
    // the end. For "700/001" the last part is "001" and passes.
    return gbrek.substr(0, 3) == "700" && gbrek.size() > 4 && gbrek.substr(4, 3) != "000";
}

std::array<Money, 13> projectBalances(const std::array<Money, 13>& actual, Money planned,
                                      const std::array<Money, 13>& budget, int p) {
    std::array<Money, 13> owed{};
    Money actualSoFar, budgetSoFar;
    for (int j = 0; j <= 12; ++j) {
        // Budgets up to and including `p` are skipped, as `planned` takes the place of the budget
        // of `p`. With p = 2, actuals 100 and 50 in periods 0 and 1, planned 30 and budget[3] =
        // 20, the balances run 100, 150, 180, 200 and stay at 200.
        actualSoFar += actual[j];
        if (j > p) budgetSoFar += budget[j];
        owed[j] = actualSoFar + (j >= p ? planned + budgetSoFar : Money());
    }
    return owed;
}

void refillSchedule(Dataset& schedule, Dataset& accounts, int p) {
    if (!schedule.active() || !schedule.connection() || !accounts.active() || p < 1 || p > 12) return;
    const int gbrek = accounts.fieldIndex("GBRek"), rekening = accounts.fieldIndex("Rekening");
    const std::string debit = numbered("BD", p), credit = numbered("BK", p);
    inOneTransaction(schedule, [&] {
        removeAll(schedule);
        const int n = accounts.recordCount();
        for (int row = 0; row < n; ++row) {
            const std::string no = accounts.valueAt(row, gbrek).toString();
            if (!isCreditorSubAccount(no)) continue;
            if (!schedule.append()) throw Abort();
            schedule["GBRek"].setString(no);
            schedule["Rekening"].setString(accounts.valueAt(row, rekening).toString());
            // An account without a budget plans nothing: 0, never an empty amount.
            schedule["Debiet"].setMoney(moneyAt(accounts, row, debit));
            schedule["Krediet"].setMoney(moneyAt(accounts, row, credit));
            if (!schedule.post()) throw Abort();
        }
    });
    schedule.first();
}

void emptySchedule(Dataset& schedule) {
    if (!schedule.active() || !schedule.connection()) return;
    inOneTransaction(schedule, [&] { removeAll(schedule); });
}

void projectSchedule(Dataset& schedule, Dataset& accounts, int p) {
    if (!schedule.active() || !schedule.connection() || !accounts.active()) return;
    // A pending edit is posted before the transaction opens, so that its amounts enter the
    // projection; if the post is refused, nothing is projected.
    if (schedule.state() != DatasetState::Browse && !schedule.post()) return;
    const int gbrek = accounts.fieldIndex("GBRek");
    std::unordered_map<std::string, int> rowOf;
    // Should an account number occur twice, emplace keeps the first row.
    for (int row = 0; row < accounts.recordCount(); ++row) rowOf.emplace(accounts.valueAt(row, gbrek).toString(), row);
    const int current = schedule.recNo();
    inOneTransaction(schedule, [&] {
        for (schedule.first(); !schedule.eof(); schedule.next()) {
            const auto found = rowOf.find(schedule["GBRek"].asString());
            if (found == rowOf.end()) continue;
            const int row = found->second;
            std::array<Money, 13> actual{}, budget{};
            for (int i = 0; i <= 12; ++i) {
                // Credit less debit, because a creditor's balance is positive on the credit side:
                // credit 500 and debit 200 give 300. The budgets and the planned amounts use the
                // same sign.
                actual[i] = moneyAt(accounts, row, numbered("K", i)) - moneyAt(accounts, row, numbered("D", i));
                if (i > 0)
                    budget[i] = moneyAt(accounts, row, numbered("BK", i)) - moneyAt(accounts, row, numbered("BD", i));
            }
            const Money planned = schedule["Krediet"].asMoney() - schedule["Debiet"].asMoney();
            const std::array<Money, 13> owed = projectBalances(actual, planned, budget, p);
            if (!schedule.edit()) throw Abort();
            for (int j = 0; j <= 12; ++j) schedule[numbered("B", j)].setMoney(owed[j]);
            if (!schedule.post()) throw Abort();
        }
    });
    if (current > 0 && current <= schedule.recordCount()) schedule.setRecNo(current);
}

}  // namespace vt::ledger
