/*
 * Picks the accounts, legs and totals a bank reconciliation works with, and writes the reconciled
 * mark on the legs. The filter functions only build condition text over account, date and mark;
 * the figures and mark functions work on whatever legs the given dataset holds in view, so the
 * view must be set before they are called. The mark lives in `ReconBTW` and changes either through
 * one bulk UPDATE or through the dataset's own edit and post.
 */
#include "Reconciliation.h"

#include <sqlite3.h>

#include "Connection.h"
#include "Dataset.h"
#include "Errors.h"
#include "Filter.h"

namespace vt::capture {

std::vector<std::string> reconAccounts(Dataset& chart) {
    struct Range { const char* above; const char* below; };
    static constexpr Range kPasses[] = {{"900/000", "901/000"}, {"700/000", "800/000"}, {"600/000", "700/000"}};
    const int acc = chart.fieldIndex("GBRek");
    const int name = chart.fieldIndex("Rekening");
    std::vector<std::string> out;
    const int n = chart.recordCount();
    // Walking the chart once per range groups the result by range and keeps the stored order
    // inside each. Numbers are compared as text: "750/010" sorts between "700/000" and "800/000",
    // so the second pass takes it.
    for (const Range& pass : kPasses) {
        for (int r = 0; r < n; ++r) {
            const std::string no = chart.valueAt(r, acc).toString();
            if (no > pass.above && no < pass.below) out.push_back(no + " - " + chart.valueAt(r, name).toString());
        }
    }
    return out;
}

std::string reconAccountOf(std::string_view entry) { return std::string(entry.substr(0, 7)); }

bool isReconciled(const Value& mark) { return !mark.isNull() && mark.toString() == "1"; }

std::string reconLegFilter(std::string_view account, Date statementDate, bool outstandingOnly) {
    std::string f = "( GBRek = " + filterLiteral(account) + " ) and ( Datum <= '" + statementDate.toIso() + "' )";
    if (outstandingOnly) f += " and ( ReconBTW <> '1' )";
    return f;
}

std::string reconRangeFilter(std::string_view account, Date from, Date to) {
    return "( GBRek = " + filterLiteral(account) + " ) and ( Datum >= '" + from.toIso() + "' ) and ( Datum <= '" +
           to.toIso() + "' )";
}

ReconFigures reconFigures(Dataset& legs) {
    const int debit = legs.fieldIndex("Debiet");
    const int credit = legs.fieldIndex("Krediet");
    const int mark = legs.fieldIndex("ReconBTW");
    ReconFigures f;
    Money debits, credits;
    const int n = legs.recordCount();
    for (int r = 0; r < n; ++r) {
        const Money d = legs.valueAt(r, debit).toMoney();
        const Money k = legs.valueAt(r, credit).toMoney();
        debits += d;
        credits += k;
        // Marked legs count in the balance only. Debits of 100 (marked) and 40 with an unmarked
        // credit of 30 give 40 and 30 outstanding and a balance of 110.
        if (!isReconciled(legs.valueAt(r, mark))) {
            f.outstandingDebits += d;
            f.outstandingCredits += k;
        }
        busyPulse();
    }
    f.balance = debits - credits;
    return f;
}

int markLegs(Dataset& legs, std::string_view account, bool reconciled) {
    const int nr = legs.fieldIndex("Nr");
    const int acc = legs.fieldIndex("GBRek");
    std::vector<int64_t> keys;
    const int n = legs.recordCount();
    keys.reserve(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r)
        if (legs.valueAt(r, acc).toString() == account) keys.push_back(legs.valueAt(r, nr).toInt());

    // One statement over the legs' keys, handed over as one bound list: SQLite seeks each leg by its key.
    std::string list = "[";
    // Keys 4, 9 and 12 become "[4,9,12]". Without keys the list is "[]", the UPDATE matches no row
    // and the result is 0.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) list += ',';
        list += std::to_string(keys[i]);
        busyPulse();
    }
    list += ']';
    Connection& db = *legs.connection();
    {
        Transaction tx(db);
        sqlite3_stmt* st = db.prepare(
            "UPDATE \"Transaksies\" SET \"ReconBTW\" = ? WHERE \"Nr\" IN (SELECT value FROM json_each(?))");
        if (reconciled) sqlite3_bind_text(st, 1, "1", 1, SQLITE_STATIC);
        else sqlite3_bind_null(st, 1);
        // SQLITE_STATIC makes SQLite keep the pointer instead of a copy, so `list` must stay alive
        // and unchanged until the bindings are cleared.
        sqlite3_bind_text(st, 2, list.data(), static_cast<int>(list.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(st);
        // Done before the result is checked, so the statement drops its pointer into `list` on the
        // throwing path too.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(db.handle()));
        tx.commit();
    }
    legs.refresh();
    return static_cast<int>(keys.size());
}

bool toggleLegMark(Dataset& legs, std::string_view account) {
    // The order of the tests matters: a field is read only once the dataset is known to be open
    // and to have a row.
    if (!legs.active() || legs.isEmpty() || legs.field("GBRek").asString() != account) return false;
    const bool empty = legs.field("ReconBTW").isNull() || legs.field("ReconBTW").asString().empty();
    if (!legs.edit()) return false;
    if (empty) legs.field("ReconBTW").setString("1");
    else legs.field("ReconBTW").clear();
    return legs.post();
}

}  // namespace vt::capture
