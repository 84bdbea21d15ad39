#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Date.h"
#include "Money.h"

namespace vt {
class Dataset;
}

namespace vt::ledger {

// Which accounts an age analysis covers, and so which side of a leg is a charge and which a payment:
// a debtor is charged on the debit side and pays on the credit side, a creditor the other way round.
enum class AgeSide { Debtors, Creditors };

// The account range of each analysis as the year menu filters it; the head accounts stay outside.
const char* ageAccountFilter(AgeSide side);

// One leg as the age analysis reads it: its date (null when the leg is undated) and its two sides,
// an empty side counting 0. The leg's period number is not read: the dates decide.
struct AgeLeg {
    Date datum;
    Money debiet, krediet;
};

// The periods of the year as date ranges, by period number 0 to 12. Period 0 has no lower bound: it
// takes every date up to its end, also the legs dated before the year. A period the year has no row for
// holds no date.
struct AgePeriods {
    struct Range {
        Date begin, end;
    };
    std::array<std::optional<Range>, 13> ranges;

    // The first period whose range holds `d`, both ends included; -1 for an undated leg or a date in no
    // range. Overlapping ranges never count a leg twice.
    int periodOf(Date d) const;
    bool empty() const;
};

// Reads the period rows (`PeriodeNr`, `BeginDatum`, `EindDatum`) into ranges; numbers outside 0 to 12
// are left out.
AgePeriods readAgePeriods(Dataset& periods);

// The five age buckets of one account.
struct AgeBuckets {
    Money huidig, dae30, dae60, dae90, dae120;
    Money total() const { return huidig + dae30 + dae60 + dae90 + dae120; }
    friend bool operator==(const AgeBuckets&, const AgeBuckets&) = default;
};

// Splits the open balance of one account at the end of period `p` into its age buckets. Only legs dated
// on or before the end of `p` count, each in the first period whose range holds its date: its charge goes
// to that period, its payment to the payment total. The charges of `p` are current, those of p-1, p-2 and
// p-3 are 30, 60 and 90 days old, everything older is 120 days. The payments come off the 120 days first;
// whatever they leave negative moves down the chain to the next newer bucket, step by step, so that only
// the current bucket can end negative. A negative newer bucket is left where it is when the oldest is not
// negative. The buckets add up to the charges less the payments of the legs counted.
AgeBuckets ageBuckets(const std::vector<AgeLeg>& legs, const AgePeriods& periods, int p, AgeSide side);

// The age analysis of every account in view: for each row of `accounts`, in its order, the buckets of the
// legs that `legs` shows for it (a detail of `accounts` on `GBRek`) are stored in `Huidig`, `Dae30`,
// `Dae60`, `Dae90` and `Dae120`; a bucket of exactly zero is stored empty. One transaction: every account
// gets its buckets, or none does. Nothing else of the rows is written; the accounts' cursor is put back.
void storeAgeBuckets(Dataset& accounts, Dataset& legs, const AgePeriods& periods, int p, AgeSide side);

}  // namespace vt::ledger
