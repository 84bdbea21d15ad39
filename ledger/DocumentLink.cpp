#include "DocumentLink.h"

#include <sqlite3.h>

#include "Connection.h"
#include "Errors.h"

namespace vt::ledger {

const char* const kDocumentTypeQuery =
    "SELECT Tipe FROM Gfaktuur2018 WHERE FaktuurNo = ?1 COLLATE NOCASE ORDER BY FaktuurNo <> ?1, FaktuurNo LIMIT 1";

int documentTypeOfLeg(Connection& year, const std::string& faktuur) {
    if (faktuur.empty()) return -1;
    sqlite3_stmt* st = year.prepare(kDocumentTypeQuery);
    sqlite3_bind_text(st, 1, faktuur.data(), static_cast<int>(faktuur.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    const int tipe = rc == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    const std::string why = rc == SQLITE_ROW || rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(year.handle());
    // Reset at once: a statement left on its row would keep the file locked for reading.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (!why.empty()) throw DatabaseError(why);
    return tipe;
}

}  // namespace vt::ledger
