#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Connection.h"
#include "Money.h"

// Reading the document tables: a column as the window and the posting see it, empty cells as nothing.
namespace vt::invoicing::columns {

inline std::string text(sqlite3_stmt* st, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

inline std::optional<int64_t> integer(sqlite3_stmt* st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(st, i);
}

inline std::optional<double> real(sqlite3_stmt* st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(st, i);
}

inline std::optional<Money> money(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: return std::nullopt;
        case SQLITE_INTEGER: return Money::fromWhole(sqlite3_column_int64(st, i));
        case SQLITE_FLOAT: return Money::fromDouble(sqlite3_column_double(st, i));
        default: return Money::parse(text(st, i));
    }
}

// Steps a statement to its end, handing each row to `row`; resets it whatever happens.
inline void each(Connection& db, sqlite3_stmt* st, const std::function<void(sqlite3_stmt*)>& row) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
    const std::string why = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db.handle());
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (!why.empty()) throw DatabaseError(why);
}

}  // namespace vt::invoicing::columns
