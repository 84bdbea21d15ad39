/*
 * Turns the cells of a stepped SQLite statement into typed values in memory, one cell per call.
 * SQLite's storage class of the cell and the kind of the target column together decide the
 * conversion, since a column may hold integers, reals and texts side by side. Each call to
 * appendCell pushes one value or throws, so columns filled together stay the same length unless a
 * load is abandoned. The helpers for refusal read the table, row and column names from the
 * statement itself, which must therefore still stand on the offending row.
 */
#include "CellLoader.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "Date.h"
#include "Money.h"

namespace vt {

FieldKind kindFromDeclaredType(const char* decl) {
    // Expressions have no declared type, so SQLite may give null here.
    if (!decl || !*decl) return FieldKind::Untyped;
    std::string d;
    for (const char* p = decl; *p; ++p) d.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*p))));
    auto has = [&](const char* part) { return d.find(part) != std::string::npos; };
    // The first match wins, so the order matters: "POINT" counts as Integer because it contains
    // "INT", and "NUMERIC(10,2)" gets as far as Money.
    if (has("INT")) return FieldKind::Integer;
    if (has("BOOL")) return FieldKind::Boolean;
    if (has("DATE")) return FieldKind::Date;
    if (has("CHAR") || has("TEXT") || has("CLOB")) return FieldKind::Text;
    if (has("REAL") || has("FLOA") || has("DOUB")) return FieldKind::Double;
    if (has("DEC") || has("NUM") || has("MONEY") || has("CURR")) return FieldKind::Money;
    return FieldKind::Untyped;
}

std::optional<int64_t> moneyUnitsFromReal(double d) {
    // The stored values carry at most four decimals, so scaling lands within a hair of a whole count;
    // anything else goes the careful way.
    double x = d * Money::Scale;
    // The bound keeps the cast within int64_t; a NaN fails the comparison and falls through too.
    // For example, 12.34 scales to about 123400 and is taken, while 0.12345 gives 1234.5 and is
    // left to tryFromDouble.
    if (std::fabs(x) < 9.0e17) {
        double r = std::nearbyint(x);
        if (std::fabs(x - r) < 1e-3) return static_cast<int64_t>(r);
    }
    if (auto m = Money::tryFromDouble(d)) return m->units();
    return std::nullopt;
}

namespace {

// Whether the statement's first column is the rowid of `table` (under its own name or the name of the
// INTEGER PRIMARY KEY that stands for it).
bool firstColumnIsRowid(sqlite3_stmt* st, const char* table) {
    const char* from = sqlite3_column_table_name(st, 0);
    // Null for a computed column, which cannot be a rowid.
    const char* origin = sqlite3_column_origin_name(st, 0);
    if (!table || !from || !origin || sqlite3_stricmp(from, table) != 0) return false;
    const char* type = nullptr;
    int primaryKey = 0;
    if (sqlite3_table_column_metadata(sqlite3_db_handle(st), sqlite3_column_database_name(st, 0), from, origin, &type,
                                      nullptr, nullptr, &primaryKey, nullptr) != SQLITE_OK)
        return false;
    return primaryKey && type && sqlite3_stricmp(type, "INTEGER") == 0;
}

// "Table Transaksies, row 7, column Debiet: " + what.
[[noreturn]] void refuseCell(sqlite3_stmt* st, int ci, const std::string& what) {
    const char* table = sqlite3_column_table_name(st, ci);
    std::string place = "Table ";
    place += table ? table : "?";
    // Without a proven rowid the row is left out, rather than naming some other number as the row.
    if (ci != 0 && firstColumnIsRowid(st, table)) place += ", row " + std::to_string(sqlite3_column_int64(st, 0));
    place += ", column ";
    place += sqlite3_column_name(st, ci);
    throw StoredValueError(place + ": " + what);
}

std::string outOfRange(const std::string& value) {
    return value + " is beyond the range of an amount (at most " + Money::fromUnits(Money::MaxUnits).toGroupedString(4) +
           ")";
}

bool isBlank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

void appendCell(ColumnStore& c, sqlite3_stmt* st, int ci) {
    // Read before any conversion: once sqlite3_column_text has converted a value, its reported
    // type is undefined.
    const int t = sqlite3_column_type(st, ci);
    if (t == SQLITE_NULL) {
        c.pushNull();
        return;
    }
    auto text = [&] {
        const unsigned char* p = sqlite3_column_text(st, ci);
        // Asked after the text, so that it counts the bytes of the UTF-8 form. The view points
        // into SQLite's buffer and ends with the next step or reset.
        const int len = sqlite3_column_bytes(st, ci);
        return std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
    };
    switch (c.kind()) {
        case FieldKind::Text:
        case FieldKind::Memo:
        case FieldKind::Untyped: c.pushText(text()); break;
        case FieldKind::Double: c.pushReal(sqlite3_column_double(st, ci)); break;
        case FieldKind::Money:
            if (t == SQLITE_INTEGER) {
                // Whole amounts are stored unscaled: 5 becomes 50000 units.
                const int64_t whole = sqlite3_column_int64(st, ci);
                if (auto m = Money::tryFromWhole(whole))
                    c.pushInt(m->units());
                else
                    refuseCell(st, ci, outOfRange(std::to_string(whole)));
            } else if (t == SQLITE_FLOAT) {
                const double d = sqlite3_column_double(st, ci);
                if (auto units = moneyUnitsFromReal(d)) {
                    c.pushInt(*units);
                } else {
                    char shown[40];
                    std::snprintf(shown, sizeof shown, "%.15g", d);
                    refuseCell(st, ci, outOfRange(shown));
                }
            } else if (isBlank(text())) {
                c.pushNull();
            } else {
                Money::ParseError why;
                if (auto m = Money::parse(text(), &why))
                    c.pushInt(m->units());
                else if (why == Money::ParseError::OutOfRange)
                    refuseCell(st, ci, outOfRange(std::string(text())));
                else
                    refuseCell(st, ci, "'" + std::string(text()) + "' is not an amount");
            }
            break;
        case FieldKind::Date: {
            int32_t serial;
            // A number in a date column is not interpreted; it becomes NULL like an unreadable
            // text.
            if (t == SQLITE_TEXT && parseDateSerial(text(), serial))
                c.pushInt(serial);
            else
                c.pushNull();
            break;
        }
        // Integer and Boolean come here with SQLite's own conversion: 2.7 becomes 2, and a text
        // without leading digits becomes 0.
        default: c.pushInt(sqlite3_column_int64(st, ci)); break;
    }
}

}  // namespace vt
