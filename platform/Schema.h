#pragma once
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace vt {

// The kinds of value a column holds, and so how it is stored and read.
enum class FieldKind {
    Text,        // TEXT, UTF-8, at most `width` characters
    Integer,     // INTEGER
    Double,      // REAL
    Money,       // INTEGER when whole, else REAL, at most four decimals
    Date,        // TEXT "yyyy-MM-dd"
    Boolean,     // INTEGER 1 or 0
    AutoNumber,  // INTEGER PRIMARY KEY AUTOINCREMENT
    Memo,        // TEXT
    Untyped,     // declared without a type; read as text
};

const char* fieldKindName(FieldKind k);

struct ColumnDef {
    std::string name;
    FieldKind kind = FieldKind::Text;
    int width = 0;  // characters for Text and Memo; 0 elsewhere
    bool key = false;
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;

    const ColumnDef* column(std::string_view name) const;  // without regard to case
    const ColumnDef* keyColumn() const;                    // nullptr for tables without a key
};

// Every table of a year database, in the order the template creates them.
const std::vector<TableDef>& yearTables();
// A table of the year database by name, without regard to case; nullptr when unknown.
const TableDef* findYearTable(std::string_view name);

// The declared SQL type of a column: chosen so that SQLite's type affinity keeps each kind in its
// stored form (dates and texts as TEXT, money as INTEGER or REAL, untyped columns as they are).
std::string sqlDeclaredType(const ColumnDef& c);
std::string createTableSql(const TableDef& t);

// Identifiers are always quoted: some columns hold blanks and "-".
std::string quoteIdent(std::string_view name);

// An index of a year database: kept for the look-ups by document number, which would otherwise read the
// whole history each time.
struct IndexDef {
    std::string name;
    std::string table;
    std::string column;
    bool noCase = false;  // ordered without regard to case, for look-ups that ignore it
};

// Every index of a year database.
const std::vector<IndexDef>& yearIndexes();
std::string createIndexSql(const IndexDef& i);

// Gives the database `db` the year indexes it lacks, on those of their tables it holds: a year file made by
// an earlier version gains them when it is opened, its rows untouched. A file opened read-only, or one that
// cannot be written now, is left as it is and works without them, only slower.
void addMissingYearIndexes(sqlite3* db);

bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace vt
