/*
 * Holds the layout of a year database as plain data and turns it into SQL. buildYearTables fills
 * the table list once, yearTables keeps it for the rest of the run, and the look-ups hand out
 * pointers into it. createTableSql joins the names from quoteIdent with the types from
 * sqlDeclaredType, so the order of columns in the list is their order in the file. Only
 * addMissingYearIndexes touches a database; the rest works on strings and the shared constant
 * lists.
 */
#include "Schema.h"

#include <sqlite3.h>

#include <string>
#include <utility>

namespace vt {

// Returns string literals, so the pointer stays valid for good. A number outside the enumeration
// matches no case and gives "unknown".
const char* fieldKindName(FieldKind k) {
    switch (k) {
        case FieldKind::Text: return "text";
        case FieldKind::Integer: return "integer";
        case FieldKind::Double: return "double";
        case FieldKind::Money: return "money";
        case FieldKind::Date: return "date";
        case FieldKind::Boolean: return "boolean";
        case FieldKind::AutoNumber: return "auto number";
        case FieldKind::Memo: return "memo";
        case FieldKind::Untyped: return "untyped";
    }
    return "unknown";
}

// Folds only the ASCII letters A to Z, as SQLite's NOCASE does, so both agree on which names are
// equal. Bytes of accented UTF-8 letters must match exactly. The length test comes first because
// the loop indexes both texts with one counter.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The pointer leads into `columns` and dangles once that vector grows or is destroyed. Asking for
// "KVREK" finds the column spelt "KvRek"; the first match wins, so names in one table must differ
// by more than case.
const ColumnDef* TableDef::column(std::string_view n) const {
    for (const ColumnDef& c : columns)
        if (equalsNoCase(c.name, n)) return &c;
    return nullptr;
}

// At most one column of a table may be flagged: sqlDeclaredType writes PRIMARY KEY for each
// flagged column, and SQLite refuses a table with two.
const ColumnDef* TableDef::keyColumn() const {
    for (const ColumnDef& c : columns)
        if (c.key) return &c;
    return nullptr;
}

namespace {

// Texts without a width of their own hold at most 20 characters.
constexpr int kDefaultTextWidth = 20;

// These helpers fill ColumnDef by position (name, kind, width, key), so a change in the order of
// its members must be made here too.
ColumnDef text(std::string name, int width = kDefaultTextWidth) {
    return ColumnDef{std::move(name), FieldKind::Text, width, false};
}
// A text key gets a unique index in binary order from SQLite, so "a1" and "A1" are two different
// keys.
ColumnDef textKey(std::string name, int width) { return ColumnDef{std::move(name), FieldKind::Text, width, true}; }
// The width stays in the ColumnDef alone: sqlDeclaredType declares a memo as TEXT without a
// length.
ColumnDef memo(std::string name, int width) { return ColumnDef{std::move(name), FieldKind::Memo, width, false}; }
ColumnDef integer(std::string name) { return ColumnDef{std::move(name), FieldKind::Integer, 0, false}; }
// Comes out as INTEGER PRIMARY KEY, which SQLite makes an alias of the rowid, but without
// AUTOINCREMENT.
ColumnDef integerKey(std::string name) { return ColumnDef{std::move(name), FieldKind::Integer, 0, true}; }
ColumnDef dbl(std::string name) { return ColumnDef{std::move(name), FieldKind::Double, 0, false}; }
ColumnDef money(std::string name) { return ColumnDef{std::move(name), FieldKind::Money, 0, false}; }
ColumnDef date(std::string name) { return ColumnDef{std::move(name), FieldKind::Date, 0, false}; }
ColumnDef boolean(std::string name) { return ColumnDef{std::move(name), FieldKind::Boolean, 0, false}; }
ColumnDef untyped(std::string name) { return ColumnDef{std::move(name), FieldKind::Untyped, 0, false}; }
// An auto number is the table's INTEGER PRIMARY KEY (the rowid itself), so it is the key even in the
// tables that no window looks rows up in by it.
ColumnDef autoNumber(std::string name) { return ColumnDef{std::move(name), FieldKind::AutoNumber, 0, true}; }

void addMoney(std::vector<ColumnDef>& cols, const std::string& name) { cols.push_back(money(name)); }

std::vector<TableDef> buildYearTables() {
    std::vector<TableDef> t;

    {
        // Built as a named local because the numbered columns are appended in loops before the
        // table is moved into the list.
        TableDef k{"Kodelys",
                   {textKey("GBRek", 7), text("Rekening", 40), dbl("Hoev"), money("Debiet"), money("Krediet"),
                    money("Huidig"), money("Dae30"), money("Dae60"), money("Dae90"), money("Dae120"),
                    text("KvRek", 7)}};
        // Per-period nets and budgets are read pairwise (debit, credit) by period.
        for (int p = 0; p <= 12; ++p) {
            // Starts at period 0, so this adds D0, K0, D1, K1 and so on up to D12, K12: 26
            // columns.
            addMoney(k.columns, "D" + std::to_string(p));
            addMoney(k.columns, "K" + std::to_string(p));
        }
        // Budgets have no period 0: BD1, BK1 up to BD12, BK12 are 24 columns, which with the 11
        // fixed ones and the 26 above makes 61.
        for (int p = 1; p <= 12; ++p) {
            addMoney(k.columns, "BD" + std::to_string(p));
            addMoney(k.columns, "BK" + std::to_string(p));
        }
        t.push_back(std::move(k));
    }

    t.push_back({"Transaksies",
                 {autoNumber("Nr"), text("GBRek", 7), integer("Periode"), date("Datum"), text("BetaalVerw", 15),
                  text("Faktuur", 15), text("Besonderhede", 60), dbl("Hoev"), money("Debiet"), money("Krediet"),
                  text("ReconBTW", 1), money("Kontrole"), text("FaktuurLocation", 512)}});

    // SubTotaal has never had a declared type; it is carried as whatever text it holds.
    t.push_back({"KredDet",
                 {autoNumber("Nr"), integer("No"), text("Beskrywing", 50), dbl("Hoev"), untyped("SubTotaal")}});

    t.push_back({"Periodes", {integerKey("PeriodeNr"), date("BeginDatum"), date("EindDatum")}});

    t.push_back({"BTWTipes",
                 {integerKey("BTWKode"), text("Beskrywing", 50), dbl("Persentasie"), money("Debiet"),
                  money("Krediet")}});

    t.push_back({"Firma",
                 {autoNumber("RecNo"), text("Naam", 100), text("Magtigingsnr", 40), text("Adreslyn1", 100),
                  text("Adreslyn2", 60), text("Adreslyn3", 60), text("Poskode", 10), text("Tel", 30),
                  text("Sel", 30), text("Fax", 30), text("BTWRegNr", 30), text("RenteRek", 10), dbl("RentePer")}});

    t.push_back({"CostRek", {textKey("Kode", 15), text("Beskrywing", 50), money("Debiet"), money("Krediet")}});

    // No column is flagged as key, so keyColumn gives nullptr here; SQLite still numbers the rows
    // with its hidden rowid.
    t.push_back({"CostDetail",
                 {text("KosteKode", 15), integer("Periode"), date("Datum"), text("Verw", 30), text("Faktuur", 30),
                  money("Debiet"), money("Krediet"), text("Besonderhede", 50)}});

    t.push_back({"KVRek", {textKey("KVRek", 7), text("Rekening", 30)}});

    t.push_back({"KvDetail",
                 {date("Datum"), text("KvRek", 7), money("Bedrag"), text("Beskrywing", 50), text("Verw", 20),
                  text("Faktuur", 20)}});

    t.push_back({"RekBes2018",
                 {autoNumber("Nr"), text("GBRek", 7), text("Adreslyn1", 50), text("Adreslyn2", 50),
                  text("Adreslyn3", 50), text("Poskode", 5), text("Tel", 20), text("Sel", 20), text("Faks", 20),
                  text("Epos", 100), text("Epos2", 100), text("Kontak", 100), text("BTWNo", 20),
                  text("Notas", 240)}});

    // The older address book keeps its historical column names, blanks and hyphen included.
    t.push_back({"RekBes",
                 {autoNumber("Nr"), text("GBRek", 7), text("Adreslyn 1", 30), text("Adreslyn 2", 30),
                  text("Adreslyn 3", 30), text("Poskode", 5), text("Tel", 20), text("Sel", 20), text("Faks", 20),
                  text("E-Pos", 30), text("BTWno", 20), text("Kontak", 20), text("Epos", 100),
                  memo("Opmerkings", 240)}});

    {
        TableDef s{"SkuldD", {text("GBRek", 7), text("Rekening", 100), money("Debiet"), money("Krediet")}};
        // B0 to B12 include period 0, which makes 17 columns with the four above.
        for (int p = 0; p <= 12; ++p) addMoney(s.columns, "B" + std::to_string(p));
        t.push_back(std::move(s));
    }

    {
        TableDef v{"KVloei", {autoNumber("RecNo"), text("Beskrywing", 50)}};
        // P1 to P12 only, without a period 0, unlike the B columns of SkuldD.
        for (int p = 1; p <= 12; ++p) addMoney(v.columns, "P" + std::to_string(p));
        t.push_back(std::move(v));
    }

    t.push_back({"Bondel",
                 {autoNumber("Nr"), text("GBRek", 7), text("RekNo", 7), text("KVRek", 7), text("KosteKode", 15),
                  integer("Periode"), date("Datum"), text("Verw", 20), text("Faktuur", 20),
                  text("Besonderhede", 50), integer("BTW"), money("Inklusief"), boolean("Recon"),
                  integer("Tipe")}});

    // One column list serves both tables, so a change here reaches both. Unlike Bondel they have
    // no auto number and so no key.
    for (const char* name : {"DebBondel", "KredBondel"}) {
        t.push_back({name,
                     {text("DRekNo", 7), text("RekNo", 7), date("Datum"), text("Faktuur", 20),
                      text("Besonderhede", 40), integer("BTW"), money("Inklusief"), boolean("Recon"),
                      integer("Periode"), text("KosteKode", 15)}});
    }

    t.push_back({"Joernale",
                 {autoNumber("Nr"), text("GBRek", 7), integer("Periode"), date("Datum"), text("BetaalVerw", 15),
                  text("Faktuur", 15), text("Besonderhede", 60), dbl("Hoev"), money("Debiet"), money("Krediet"),
                  text("ReconBTW", 2)}});

    t.push_back({"Tjektoedeel",
                 {text("GBRek", 7), text("Beskrywing", 60), text("KVRek", 7), text("KosteKode", 15), dbl("Hoev"),
                  money("EPrys"), integer("BTWKode")}});

    t.push_back({"rules2018", {text("Beskrywing", 50), text("Rekno", 7), integer("ExtraReels")}});

    t.push_back({"Recon", {money("BankSaldo"), money("UDepos"), money("UTjeks"), money("RekSaldo")}});

    for (const char* name : {"faktuur2018", "Gfaktuur2018"}) {
        t.push_back({name,
                     {textKey("FaktuurNo", 20), integer("Tipe"), integer("Periode"), date("Datum"),
                      text("GBRek", 7), text("Rekening", 40), text("Boodskap", 150), money("SubTotaal"),
                      money("BTWTotaal"), money("Totaal"), boolean("Inklusief"), text("OrderNo", 30)}});
    }

    // FaktuurNo is a plain column here, since many lines share one document number; Nr alone tells
    // the lines apart.
    for (const char* name : {"FakDet2018", "GFakDet2018"}) {
        t.push_back({name,
                     {autoNumber("Nr"), text("FaktuurNo", 20), text("GBRek", 7), text("Rekening", 40),
                      text("KosteKode", 7), text("Beskrywing", 100), dbl("Hoev"), money("EPrys"),
                      integer("BTWKode")}});
    }

    t.push_back({"Boodskap", {text("Boodskap", 150)}});

    return t;
}

}  // namespace

const std::vector<TableDef>& yearTables() {
    // Built on the first call, which C++ guards when several threads arrive together. The list is
    // constant afterwards, so pointers to its tables and columns may be kept.
    static const std::vector<TableDef> tables = buildYearTables();
    return tables;
}

const TableDef* findYearTable(std::string_view name) {
    for (const TableDef& t : yearTables())
        if (equalsNoCase(t.name, name)) return &t;
    return nullptr;
}

// Each name is picked for the affinity it gives: VARCHAR and TEXT give TEXT affinity, so texts stay texts;
// DECIMAL, DATE and BOOLEAN give NUMERIC affinity, which turns a whole REAL into an INTEGER (the stored form
// of whole money) and leaves a text like "2024-03-01" alone; DOUBLE gives REAL. An untyped column has no
// affinity and keeps whatever it is given.
std::string sqlDeclaredType(const ColumnDef& c) {
    std::string type;
    switch (c.kind) {
        // Returns at once because the key is already in this text: autoNumber also sets `key`, and
        // the line after the switch would add a second PRIMARY KEY. AUTOINCREMENT keeps SQLite
        // from giving a deleted row's number to a new row.
        case FieldKind::AutoNumber: return "INTEGER PRIMARY KEY AUTOINCREMENT";
        case FieldKind::Text:
            // A width of 0 or less falls back to 20. SQLite does not enforce the length, so
            // whoever writes a text must keep to it.
            type = "VARCHAR(" + std::to_string(c.width > 0 ? c.width : kDefaultTextWidth) + ")";
            break;
        // Must be exactly this word: with INT, for example, an integer key would become an
        // ordinary column with an index instead of the rowid.
        case FieldKind::Integer: type = "INTEGER"; break;
        case FieldKind::Double: type = "DOUBLE"; break;
        case FieldKind::Money: type = "DECIMAL(19,4)"; break;
        case FieldKind::Date: type = "DATE"; break;
        case FieldKind::Boolean: type = "BOOLEAN"; break;
        case FieldKind::Memo: type = "TEXT"; break;
        case FieldKind::Untyped: break;
    }
    // textKey("Kode", 15) gives "VARCHAR(15) PRIMARY KEY"; the leading blank is left out when no
    // type stands before it.
    if (c.key) type += type.empty() ? "PRIMARY KEY" : " PRIMARY KEY";
    return type;
}

// Boodskap, for example, gives CREATE TABLE "Boodskap" ("Boodskap" VARCHAR(150)). There is no IF
// NOT EXISTS, so the statement fails in a database that already has the table.
std::string createTableSql(const TableDef& t) {
    std::string sql = "CREATE TABLE " + quoteIdent(t.name) + " (";
    bool first = true;
    for (const ColumnDef& c : t.columns) {
        if (!first) sql += ", ";
        first = false;
        sql += quoteIdent(c.name);
        std::string type = sqlDeclaredType(c);
        if (!type.empty()) sql += " " + type;
    }
    sql += ")";
    return sql;
}

// A quote inside the name is doubled, as SQL asks: a"b becomes "a""b". Without that the name would
// end early and the rest be read as SQL.
std::string quoteIdent(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (char ch : name) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

// The key of Gfaktuur2018 already indexes FaktuurNo, but in binary order, which SQLite cannot use
// for a NOCASE comparison; hence a third index on that same column.
const std::vector<IndexDef>& yearIndexes() {
    // The open documents' lines and the history's by their document (a document is opened, totalled and
    // printed from its own lines alone), and the history's headers by number in any case (the ledger asks
    // for the document of every leg it moves to, spelt as the leg spells it).
    static const std::vector<IndexDef> indexes = {
        {"FakDet2018_FaktuurNo", "FakDet2018", "FaktuurNo", false},
        {"GFakDet2018_FaktuurNo", "GFakDet2018", "FaktuurNo", false},
        {"Gfaktuur2018_FaktuurNo_NoCase", "Gfaktuur2018", "FaktuurNo", true},
    };
    return indexes;
}

std::string createIndexSql(const IndexDef& i) {
    return "CREATE INDEX IF NOT EXISTS " + quoteIdent(i.name) + " ON " + quoteIdent(i.table) + " (" +
           quoteIdent(i.column) + (i.noCase ? " COLLATE NOCASE" : "") + ")";
}

void addMissingYearIndexes(sqlite3* db) {
    // The call gives 1 for a read-only database and -1 when there is none named "main"; both end
    // here.
    if (!db || sqlite3_db_readonly(db, "main") != 0) return;
    sqlite3_stmt* st = nullptr;
    // Two scalar subqueries always yield one row, with 0 where nothing is found. NOCASE matches
    // SQLite's own rule that table and index names ignore case.
    if (sqlite3_prepare_v2(db,
                           "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE), "
                           "(SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?2 COLLATE NOCASE)",
                           -1, &st, nullptr) != SQLITE_OK)
        return;
    for (const IndexDef& i : yearIndexes()) {
        // SQLITE_STATIC makes SQLite keep the pointer without copying, which holds because the
        // strings live in the static list of yearIndexes.
        sqlite3_bind_text(st, 1, i.table.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, i.name.c_str(), -1, SQLITE_STATIC);
        // Wanted only with a table count above 0 and an index count of 0. A failed step counts as
        // not wanted.
        const bool wanted = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) > 0 && sqlite3_column_int(st, 1) == 0;
        // Comes after the counts are read, since a reset discards the row, and before the index is
        // made, so that no read is open then. The next round could not bind to a statement that is
        // still stepping.
        sqlite3_reset(st);
        // An index that cannot be made now only costs speed: the file is used as it is.
        if (wanted) sqlite3_exec(db, createIndexSql(i).c_str(), nullptr, nullptr, nullptr);
    }
    // A statement left open would keep sqlite3_close from closing the connection.
    sqlite3_finalize(st);
}

}  // namespace vt
