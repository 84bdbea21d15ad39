/*
 * Spreads what each account owes over five age buckets counted back from a chosen period, and
 * stores them in the account's row. The period table becomes thirteen optional date ranges,
 * periodOf places each leg in one of them, and ageBuckets sums the charges by period and sets the
 * payments against the oldest. storeAgeBuckets does this for the whole accounts view in one
 * transaction. The legs dataset must follow the accounts cursor, because its rows are read afresh
 * as the current account's after each move.
 */
#include "AgeAnalysis.h"

#include "Connection.h"
#include "Dataset.h"
#include "Errors.h"

namespace vt::ledger {

// The bounds are compared as text; the lower one is left out and the upper one included, so
// '700/000' itself does not match but '700/001' and '700/999' do.
const char* ageAccountFilter(AgeSide side) {
    return side == AgeSide::Creditors ? "( GBRek > '700/000' ) and ( GBRek <= '700/999' )"
                                      : "( GBRek > '600/000' ) and ( GBRek <= '600/999' )";
}

// Period 0 has no lower bound, so a date before its begin still counts as 0. Later periods need
// the date inside their range; one that falls in a gap or after the last end gives -1. Where
// ranges overlap, the lowest number wins.
int AgePeriods::periodOf(Date d) const {
    if (d.isNull()) return -1;
    for (int i = 0; i < static_cast<int>(ranges.size()); ++i) {
        const auto& r = ranges[i];
        if (!r || d > r->end) continue;
        if (i == 0 || d >= r->begin) return i;
    }
    return -1;
}

bool AgePeriods::empty() const {
    for (const auto& r : ranges)
        if (r) return false;
    return true;
}

// Rows without a number or with one outside 0 to 12 are passed over; if a number occurs twice, the
// later row replaces the earlier.
AgePeriods readAgePeriods(Dataset& periods) {
    AgePeriods out;
    const int nr = periods.fieldIndex("PeriodeNr"), begin = periods.fieldIndex("BeginDatum"),
              end = periods.fieldIndex("EindDatum");
    for (int row = 0; row < periods.recordCount(); ++row) {
        const Value n = periods.valueAt(row, nr);
        if (n.isNull()) continue;
        const int64_t p = n.toInt();
        if (p < 0 || p > 12) continue;
        out.ranges[static_cast<size_t>(p)] =
            AgePeriods::Range{periods.valueAt(row, begin).toDate(), periods.valueAt(row, end).toDate()};
    }
    return out;
}

// A period out of range or not defined gives the buckets back untouched. Legs dated after the end
// of p, or in no period, count neither as charge nor as payment.
AgeBuckets ageBuckets(const std::vector<AgeLeg>& legs, const AgePeriods& periods, int p, AgeSide side) {
    AgeBuckets b;
    if (p < 0 || p > 12 || !periods.ranges[static_cast<size_t>(p)]) return b;
    const Date last = periods.ranges[static_cast<size_t>(p)]->end;

    std::array<Money, 13> charged{};
    Money paid;
    const bool creditors = side == AgeSide::Creditors;
    for (const AgeLeg& leg : legs) {
        if (leg.datum.isNull() || leg.datum > last) continue;
        const int i = periods.periodOf(leg.datum);
        if (i < 0) continue;
        // For creditors a credit is the charge and a debit the payment; for debtors it is the
        // reverse. Payments go into one sum, whatever their period.
        charged[static_cast<size_t>(i)] += creditors ? leg.krediet : leg.debiet;
        paid += creditors ? leg.debiet : leg.krediet;
    }

    // With p = 5 the buckets take periods 5, 4, 3 and 2, and dae120 takes 0 and 1 together. The
    // tests on p keep the index from going below zero early in the year.
    b.huidig = charged[static_cast<size_t>(p)];
    if (p >= 1) b.dae30 = charged[static_cast<size_t>(p - 1)];
    if (p >= 2) b.dae60 = charged[static_cast<size_t>(p - 2)];
    if (p >= 3) b.dae90 = charged[static_cast<size_t>(p - 3)];
    for (int i = 0; i <= p - 4; ++i) b.dae120 += charged[static_cast<size_t>(i)];

    // Payments settle the oldest charges first; what they leave over moves to the next newer bucket.
    b.dae120 -= paid;
    // With 100 in dae120, 50 in dae90, 200 in huidig and 180 paid, dae120 falls to -80, dae90 to
    // -30, and the -30 travels on to leave huidig at 170. An overpayment ends as a negative
    // huidig, so the five still add up to charges less payments.
    if (b.dae120 < Money()) {
        b.dae90 += b.dae120;
        b.dae120 = Money();
        if (b.dae90 < Money()) {
            b.dae60 += b.dae90;
            b.dae90 = Money();
            if (b.dae60 < Money()) {
                b.dae30 += b.dae60;
                b.dae60 = Money();
                if (b.dae30 < Money()) {
                    b.huidig += b.dae30;
                    b.dae30 = Money();
                }
            }
        }
    }
    return b;
}

namespace {

// Screen updates wait until the whole run is stored.
class ControlsOff {
public:
    explicit ControlsOff(Dataset& ds) : ds_(ds) { ds_.disableControls(); }
    ~ControlsOff() { ds_.enableControls(); }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    Dataset& ds_;
};

void storeBucket(Dataset& accounts, const char* field, Money amount) {
    Field f = accounts.field(field);
    // Exactly zero, with no tolerance, is kept empty: an empty bucket is what "nothing owed" reads as.
    if (amount.isZero()) f.clear();
    else
        f.setMoney(amount);
}

// Every account of the view in its order, each row posted in turn inside the caller's transaction.
void storeRun(Dataset& accounts, Dataset& legs, const AgePeriods& periods, int p, AgeSide side) {
    const int datum = legs.fieldIndex("Datum"), debiet = legs.fieldIndex("Debiet"), krediet = legs.fieldIndex("Krediet");
    std::vector<AgeLeg> account;
    for (accounts.first(); !accounts.eof(); accounts.next()) {
        account.clear();
        const int n = legs.recordCount();
        account.reserve(static_cast<size_t>(n));
        for (int row = 0; row < n; ++row)
            account.push_back({legs.valueAt(row, datum).toDate(), legs.valueAt(row, debiet).toMoney(),
                               legs.valueAt(row, krediet).toMoney()});
        const AgeBuckets b = ageBuckets(account, periods, p, side);
        // A refused edit or post aborts the run, so the commit in storeAgeBuckets is not reached
        // for the rows already posted.
        if (!accounts.edit()) throw Abort();
        storeBucket(accounts, "Huidig", b.huidig);
        storeBucket(accounts, "Dae30", b.dae30);
        storeBucket(accounts, "Dae60", b.dae60);
        storeBucket(accounts, "Dae90", b.dae90);
        storeBucket(accounts, "Dae120", b.dae120);
        if (!accounts.post()) throw Abort();
        busyPulse();
    }
}

}  // namespace

void storeAgeBuckets(Dataset& accounts, Dataset& legs, const AgePeriods& periods, int p, AgeSide side) {
    if (!accounts.connection() || !accounts.active() || !legs.active()) return;
    // The run leaves the cursor at the end of the view, so the row is noted here and restored
    // after the inner block has committed and enabled the controls again.
    const int current = accounts.recNo();
    {
        ControlsOff accountsQuiet(accounts);
        ControlsOff legsQuiet(legs);
        Transaction tx(*accounts.connection());
        try {
            storeRun(accounts, legs, periods, p, side);
        } catch (...) {
            // The row caught in mid-edit is cancelled before the error goes on, so the dataset is
            // not left in edit state.
            if (accounts.state() == DatasetState::Edit) accounts.cancel();
            throw;
        }
        tx.commit();
    }
    if (current > 0 && current <= accounts.recordCount()) accounts.setRecNo(current);
}

}  // namespace vt::ledger
