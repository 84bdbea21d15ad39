/*
 * Writes batch lines as new `Bondel` rows through a single INSERT: appendBatchLines binds one line
 * to it, and stepBatchWrite runs the row and readies the statement for the next. A refused row
 * throws out of the loop, so the rows written before it are undone only by the caller's
 * transaction.
 */
#include "BatchLineStore.h"

#include <sqlite3.h>

#include "Connection.h"
#include "Errors.h"

namespace vt::capture {

namespace {

void bindText(sqlite3_stmt* st, int i, const std::optional<std::string>& v) {
    if (!v || v->empty())
        sqlite3_bind_null(st, i);
    else
        sqlite3_bind_text(st, i, v->c_str(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
}

void bindInt(sqlite3_stmt* st, int i, const std::optional<int64_t>& v) {
    if (v)
        sqlite3_bind_int64(st, i, *v);
    else
        sqlite3_bind_null(st, i);
}

}  // namespace

void stepBatchWrite(Connection& db, sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    // The reset ends the failed write before the throw; SQLite keeps that step's message, so it
    // can still be read below.
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        sqlite3_clear_bindings(st);
        throw DatabaseError(std::string("Bondel: ") + sqlite3_errmsg(db.handle()));
    }
}

void appendBatchLines(Connection& db, const std::vector<BatchLine>& lines) {
    if (lines.empty()) return;
    sqlite3_stmt* st = db.prepare(
        "INSERT INTO \"Bondel\" (\"GBRek\", \"RekNo\", \"KVRek\", \"KosteKode\", \"Periode\", \"Datum\", \"Verw\", "
        "\"Faktuur\", \"Besonderhede\", \"BTW\", \"Inklusief\", \"Recon\", \"Tipe\") "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // A reset keeps the bindings, so each row must bind all 13 parameters; a skipped one would
    // repeat the previous row's value.
    for (const BatchLine& l : lines) {
        bindText(st, 1, l.cashBook);
        bindText(st, 2, l.account);
        bindText(st, 3, l.cashFlowCode);
        bindText(st, 4, l.costCode);
        bindInt(st, 5, l.period);
        if (l.date && !l.date->isNull()) {
            const std::string iso = l.date->toIso();
            // SQLite takes its own copy here, because `iso` is gone before the step.
            sqlite3_bind_text(st, 6, iso.c_str(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(st, 6);
        }
        bindText(st, 7, l.reference);
        bindText(st, 8, l.invoice);
        bindText(st, 9, l.description);
        bindInt(st, 10, l.vatCode);
        bindMoney(st, 11, l.inclusive);
        sqlite3_bind_int(st, 12, l.recon ? 1 : 0);
        bindInt(st, 13, l.page);
        stepBatchWrite(db, st);
    }
    sqlite3_clear_bindings(st);
}

}  // namespace vt::capture
