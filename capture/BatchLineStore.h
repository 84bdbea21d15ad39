#pragma once
#include <vector>

#include "BankBatchPosting.h"

struct sqlite3_stmt;

namespace vt {
class Connection;
}

namespace vt::capture {

// Appends the lines to `Bondel` as they are (their `nr` is not used: the table numbers new rows), with one
// prepared statement. Empty texts are stored as NULL, as the batch grids store them; money exactly, whole
// amounts as integers. It starts no transaction of its own: the caller's command holds one, so that all of
// its lines are written or none.
void appendBatchLines(Connection& db, const std::vector<BatchLine>& lines);

// Runs one bound write to `Bondel` and resets it for the next row; a refusal clears the bindings and is
// thrown as a DatabaseError naming the table. The caller clears the bindings after its last row.
void stepBatchWrite(Connection& db, sqlite3_stmt* st);

}  // namespace vt::capture
