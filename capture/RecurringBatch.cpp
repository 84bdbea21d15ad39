/*
 * Turns recurring batch lines into dated copies for one cash book page and stores them with one
 * reconciled mark per reference. recurringCopies selects and builds the lines in memory;
 * storeRecurringCopies then brings the marks of the lines already on the page and of the copies
 * into agreement and appends the copies. Both sides group references through the same key, so they
 * agree on which lines belong together.
 */
#include "RecurringBatch.h"

#include <sqlite3.h>

#include <unordered_map>

#include "BatchLineStore.h"
#include "Connection.h"
#include "Errors.h"

namespace vt::capture {

namespace {

// References are one group without regard to (ASCII) case; no reference and an empty one are the same.
std::string groupKey(const std::optional<std::string>& reference) {
    // Only a to z are folded, byte by byte, so "é" and "É" stay two different keys.
    std::string key = reference.value_or(std::string());
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

}  // namespace

// Day 31 with a period beginning in April gives 30 April. Only the upper end is clamped and the
// result is dereferenced unchecked, so `day` must be at least 1; recurringCopies skips lower days.
Date recurringDate(Date periodBegin, int day) {
    const int y = periodBegin.year();
    const int m = periodBegin.month();
    const int last = Date::daysInMonth(y, m);
    return *Date::fromYmd(y, m, day > last ? last : day);
}

std::vector<BatchLine> recurringCopies(const std::vector<BatchLine>& recurring, const RecurringCopy& copy) {
    std::vector<BatchLine> out;
    for (const BatchLine& r : recurring) {
        const int64_t day = r.period.value_or(0);
        // A missing day became 0 and drops out here. The 1 to 31 test holds even when the range
        // asked for is wider.
        if (day < copy.firstDay || day > copy.lastDay || day < 1 || day > 31) continue;
        if (!r.account || r.account->empty()) continue;
        BatchLine l;
        l.cashBook = copy.cashBook;
        l.page = static_cast<int64_t>(copy.page);
        l.account = r.account;
        l.period = copy.period;
        l.date = copy.periodBegin ? std::optional<Date>(recurringDate(*copy.periodBegin, static_cast<int>(day)))
                                  : copy.newLineDate;
        l.cashFlowCode = r.cashFlowCode;
        l.costCode = r.costCode;
        l.reference = r.reference;
        l.invoice = r.invoice;
        l.vatCode = r.vatCode;
        l.inclusive = r.inclusive;
        l.recon = r.recon;
        l.description = r.description;
        out.push_back(std::move(l));
    }
    return out;
}

void storeRecurringCopies(Connection& db, const RecurringCopy& copy, const std::vector<BatchLine>& copies) {
    if (copies.empty()) return;
    // Each copy saved spreads its mark over its reference group, so the last copy of a group decides it.
    std::unordered_map<std::string, bool> finalMark;
    // A later copy overwrites an earlier one: "Rent" marked, then "RENT" unmarked, leaves the
    // group unmarked.
    for (const BatchLine& l : copies) finalMark[groupKey(l.reference)] = l.recon;

    Transaction t(db);
    // Read before the append, so the copies are not among these lines.
    const std::vector<BatchLine> stored = readBatchLines(db, copy.cashBook, copy.page);
    sqlite3_stmt* st = db.prepare("UPDATE \"Bondel\" SET \"Recon\" = ? WHERE \"Nr\" = ?");
    for (const BatchLine& s : stored) {
        const auto mark = finalMark.find(groupKey(s.reference));
        if (mark == finalMark.end() || mark->second == s.recon) continue;
        sqlite3_bind_int(st, 1, mark->second ? 1 : 0);
        sqlite3_bind_int64(st, 2, s.nr);
        stepBatchWrite(db, st);
    }
    sqlite3_clear_bindings(st);
    std::vector<BatchLine> marked = copies;
    // Each key is already in the map, which was built from these same copies.
    for (BatchLine& l : marked) l.recon = finalMark[groupKey(l.reference)];
    appendBatchLines(db, marked);
    t.commit();
}

}  // namespace vt::capture
