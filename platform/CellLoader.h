#pragma once
#include <cstdint>
#include <optional>

#include "Errors.h"
#include "TableData.h"

struct sqlite3_stmt;

namespace vt {

// A stored value that its field cannot hold: an amount beyond the exact range of money, or a money text
// that is no number. Its message names the table, the row and the column, so that the row can be mended;
// nothing read from such a table is used.
class StoredValueError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// Appends the value of column `column` of the statement's current row to `c`, in the form of c's kind:
// money as 0.0001 units (a stored REAL carries at most four decimals), dates as day serials (a text that
// is no date reads as NULL), texts as they are. A blank money text reads as NULL; an amount that money
// cannot hold exactly, or a money text that is no number, throws StoredValueError. The row it names is
// the statement's first column when that is the table's rowid, as the loaders select it.
void appendCell(ColumnStore& c, sqlite3_stmt* st, int column);

// The kind of a column the year database's description does not know, from its declared type.
FieldKind kindFromDeclaredType(const char* declared);

// Money from a stored REAL, exact for the values the program writes; nothing when it lies outside the
// range of money or is not a number.
std::optional<int64_t> moneyUnitsFromReal(double d);

}  // namespace vt
