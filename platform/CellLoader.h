#pragma once
#include <cstdint>

#include "TableData.h"

struct sqlite3_stmt;

namespace vt {

// Appends the value of column `column` of the statement's current row to `c`, in the form of c's kind:
// money as 0.0001 units (a stored REAL carries at most four decimals), dates as day serials (a text that
// is no date reads as NULL), texts as they are.
void appendCell(ColumnStore& c, sqlite3_stmt* st, int column);

// The kind of a column the year database's description does not know, from its declared type.
FieldKind kindFromDeclaredType(const char* declared);

// Money from a stored REAL, exact for the values the program writes.
int64_t moneyUnitsFromReal(double d);

}  // namespace vt
