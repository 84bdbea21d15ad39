/*
 * Reads single columns of the current row of a SQLite statement into optional C++ values, with SQL
 * NULL as nullopt. The statement must be on a row, and column numbers count from 0.
 */
#pragma once
#include <sqlite3.h>

#include <optional>
#include <string>

#include "Date.h"
#include "Money.h"

namespace vt::capture {

// The columns of a stepped statement as the capture lines hold them: NULL as nullopt, money exactly,
// dates in the stored form.
inline std::optional<std::string> storedText(sqlite3_stmt* st, int i) {
    // The type is asked before the text is fetched, since SQLite leaves it undefined after a
    // conversion.
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, i)));
}

inline std::optional<int64_t> storedInteger(sqlite3_stmt* st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(st, i);
}

inline std::optional<double> storedDouble(sqlite3_stmt* st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(st, i);
}

inline std::optional<Money> storedMoney(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: return std::nullopt;
        case SQLITE_INTEGER: return Money::fromWhole(sqlite3_column_int64(st, i));
        case SQLITE_FLOAT: return Money::fromDouble(sqlite3_column_double(st, i));
        default: return Money::parse(storedText(st, i).value_or(""));
    }
}

inline std::optional<Date> storedDate(sqlite3_stmt* st, int i) {
    const auto text = storedText(st, i);
    if (!text) return std::nullopt;
    return Date::parse(*text);
}

}  // namespace vt::capture
