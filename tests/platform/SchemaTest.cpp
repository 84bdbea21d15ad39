/*
 * Checks the table description behind yearTables() and then the two database files generated by
 * the build, VelkorTellixDataFile.db and Empty.db. The files are read back through plain sqlite3
 * calls in the Sql helper and compared with the description column by column, with the expected
 * SQL types written out a second time here. Further tests check the rows the template starts with,
 * the storage form each declared type leads to, and the numbering of ledger rows. The built files
 * are opened read-only; tests that write do so on a copy or a new file in a temporary directory.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Date.h"
#include "Schema.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace vt;

namespace {

// A small sqlite3 handle for reading the generated files back without the dataset layer.
class Sql {
public:
    explicit Sql(const fs::path& path, bool readOnly = true) {
        // Read-only is the default so that a test can't alter the built files. It also makes a
        // missing file an error, where the create flag would quietly produce an empty database.
        int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // sqlite3_open_v2 usually hands back a handle even when it fails, and that handle
            // holds the message. The text is copied before the close frees it, and the close has
            // to happen here because the destructor doesn't run when a constructor throws.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw std::runtime_error("cannot open " + path.string() + ": " + msg);
        }
    }
    ~Sql() { sqlite3_close(db_); }
    // The object owns the connection, so a copy would close the same handle a second time.
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;

    void exec(const std::string& sql) {
        char* err = nullptr;
        int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
        // The message is memory allocated by SQLite. It is copied and released before the throw,
        // so the failing path doesn't leak it; sqlite3_free accepts null.
        std::string msg = err ? err : "";
        sqlite3_free(err);
        if (rc != SQLITE_OK) throw std::runtime_error(msg + " in: " + sql);
    }

    // Every row of a query, each cell as text, NULL as nullopt.
    using Row = std::vector<std::optional<std::string>>;
    // Runs one statement to its end and collects the result. An SQL error throws, so an empty
    // result really means that the query matched no rows.
    std::vector<Row> rows(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        std::vector<Row> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Row r;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // The type is asked for before the text, because sqlite3_column_text may convert
                // the value and the type is undefined after a conversion.
                if (sqlite3_column_type(st, i) == SQLITE_NULL)
                    r.push_back(std::nullopt);
                else
                    r.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            }
            out.push_back(std::move(r));
        }
        // Finalizing comes before the check of rc so that the statement is released on the error
        // path too; an open statement would keep sqlite3_close from closing the connection.
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        return out;
    }

    // Gives the first cell of the first row. No row and NULL both throw, so neither can be
    // mistaken for an empty text in a comparison.
    std::string scalar(const std::string& sql) {
        auto r = rows(sql);
        if (r.empty() || r[0].empty() || !r[0][0]) throw std::runtime_error("no value from: " + sql);
        return *r[0][0];
    }

private:
    sqlite3* db_ = nullptr;
};

fs::path templatePath() { return test::builtProgramDir() / "VelkorTellixDataFile.db"; }
fs::path emptyPath() { return test::builtProgramDir() / "Empty.db"; }

// What PRAGMA table_info reports as the declared type of each kind: written out here rather than taken
// from sqlDeclaredType, so that a wrong type in the generator is caught.
std::string expectedInfoType(const ColumnDef& c) {
    // There is no default branch, which lets compilers warn when a kind is added but not handled
    // here. The "?" after the switch matches no declared type, so such a kind would fail the
    // comparison.
    switch (c.kind) {
        case FieldKind::Text: return "VARCHAR(" + std::to_string(c.width) + ")";
        case FieldKind::Integer: return "INTEGER";
        case FieldKind::Double: return "DOUBLE";
        case FieldKind::Money: return "DECIMAL(19,4)";
        case FieldKind::Date: return "DATE";
        case FieldKind::Boolean: return "BOOLEAN";
        // SQLite makes a column an alias of the rowid only if its type is exactly INTEGER, so an
        // auto number can't be told from a plain integer by type; the key flag makes the
        // difference.
        case FieldKind::AutoNumber: return "INTEGER";
        case FieldKind::Memo: return "TEXT";
        case FieldKind::Untyped: return "";
    }
    return "?";
}

struct InfoColumn {
    std::string name, type;
    bool pk;
};

std::vector<InfoColumn> tableInfo(Sql& db, const std::string& table) {
    std::vector<InfoColumn> out;
    // The cells of table_info are cid, name, type, notnull, default and pk. The last is 0 for an
    // ordinary column and otherwise the column's place in the primary key, counted from 1, hence
    // the test against "0".
    for (auto& r : db.rows("PRAGMA table_info(" + quoteIdent(table) + ")"))
        out.push_back({r[1].value_or(""), r[2].value_or(""), r[5].value_or("0") != "0"});
    return out;
}

// columnCount is passed separately because a table may hold just the leading columns of its
// description, as the scratch ledger does. It must not exceed the number of described columns,
// since t.columns is indexed up to it.
void expectMatchesDescription(Sql& db, const TableDef& t, size_t columnCount) {
    auto info = tableInfo(db, t.name);
    // Returns from this helper on a mismatch, which keeps info[i] within range below. A table that
    // doesn't exist reports no columns and so fails here as well.
    ASSERT_EQ(info.size(), columnCount) << t.name;
    for (size_t i = 0; i < columnCount; ++i) {
        const ColumnDef& c = t.columns[i];
        SCOPED_TRACE(t.name + "." + c.name);
        EXPECT_EQ(info[i].name, c.name);
        EXPECT_EQ(info[i].type, expectedInfoType(c));
        EXPECT_EQ(info[i].pk, c.key);
    }
}

// The result includes sqlite_sequence, which SQLite adds itself once a table uses AUTOINCREMENT;
// callers remove it before comparing.
std::set<std::string> userTables(Sql& db) {
    std::set<std::string> out;
    for (auto& r : db.rows("SELECT name FROM sqlite_master WHERE type='table'")) out.insert(*r[0]);
    return out;
}

}  // namespace

// ---- the description itself ----

TEST(SchemaDescription, IsConsistent) {
    std::set<std::string> seen;
    for (const TableDef& t : yearTables()) {
        SCOPED_TRACE(t.name);
        std::string lower;
        // SQLite ignores case in table names, so two names differing only in case would collide
        // when created. The cast matters because std::tolower is undefined for negative char
        // values.
        for (char ch : t.name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(seen.insert(lower).second) << "table named twice";
        ASSERT_FALSE(t.columns.empty());

        int keys = 0;
        for (const ColumnDef& c : t.columns) {
            SCOPED_TRACE(c.name);
            if (c.key) ++keys;
            if (c.kind == FieldKind::AutoNumber) {
                EXPECT_TRUE(c.key) << "an auto number is the rowid key";
            }
            // A memo has a width in the description although its SQL type is plain TEXT, so the
            // limit can't be learned from the database.
            if (c.kind == FieldKind::Text || c.kind == FieldKind::Memo) {
                EXPECT_GT(c.width, 0);
            } else {
                EXPECT_EQ(c.width, 0);
            }
            // Column names are unique without regard to case, since fields are bound that way.
            EXPECT_EQ(t.column(c.name), &c);
        }
        EXPECT_LE(keys, 1);
        EXPECT_EQ(t.keyColumn() != nullptr, keys == 1);
    }
}

// The places where the layout is easiest to get wrong: interleaved period columns, names with blanks and
// a hyphen, the column without a type, widths that differ between look-alike tables.
TEST(SchemaDescription, TrickyColumns) {
    struct Case {
        const char* table;
        size_t index;
        const char* column;
        FieldKind kind;
        int width;
    };
    // The indexes follow from the interleaving. In Kodelys, Dn sits at 11 + 2n and Kn right after
    // it, so K12 is at 12 + 24 = 36; BDn starts again at 37 + 2(n - 1), which puts BK12 at 38 + 22
    // = 60.
    const Case cases[] = {
        {"Kodelys", 0, "GBRek", FieldKind::Text, 7},
        {"Kodelys", 10, "KvRek", FieldKind::Text, 7},
        {"Kodelys", 11, "D0", FieldKind::Money, 0},
        {"Kodelys", 12, "K0", FieldKind::Money, 0},
        {"Kodelys", 13, "D1", FieldKind::Money, 0},
        {"Kodelys", 36, "K12", FieldKind::Money, 0},
        {"Kodelys", 37, "BD1", FieldKind::Money, 0},
        {"Kodelys", 38, "BK1", FieldKind::Money, 0},
        {"Kodelys", 60, "BK12", FieldKind::Money, 0},
        {"Transaksies", 10, "ReconBTW", FieldKind::Text, 1},
        {"Transaksies", 12, "FaktuurLocation", FieldKind::Text, 512},
        {"Joernale", 10, "ReconBTW", FieldKind::Text, 2},
        {"KredDet", 4, "SubTotaal", FieldKind::Untyped, 0},
        {"RekBes", 2, "Adreslyn 1", FieldKind::Text, 30},
        {"RekBes", 9, "E-Pos", FieldKind::Text, 30},
        {"RekBes", 13, "Opmerkings", FieldKind::Memo, 240},
        {"RekBes2018", 13, "Notas", FieldKind::Text, 240},
        {"SkuldD", 4, "B0", FieldKind::Money, 0},
        {"SkuldD", 16, "B12", FieldKind::Money, 0},
        {"KVloei", 0, "RecNo", FieldKind::AutoNumber, 0},
        {"KVloei", 13, "P12", FieldKind::Money, 0},
        {"FakDet2018", 4, "KosteKode", FieldKind::Text, 7},
        {"Bondel", 4, "KosteKode", FieldKind::Text, 15},
        {"DebBondel", 4, "Besonderhede", FieldKind::Text, 40},
        {"Bondel", 12, "Recon", FieldKind::Boolean, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        const TableDef* t = findYearTable(c.table);
        ASSERT_NE(t, nullptr);
        // Guards the indexing below, as the table may have fewer columns than the case expects.
        ASSERT_LT(c.index, t->columns.size());
        EXPECT_EQ(t->columns[c.index].name, c.column);
        EXPECT_EQ(t->columns[c.index].kind, c.kind);
        EXPECT_EQ(t->columns[c.index].width, c.width);
    }
    // The cases check positions but would not notice extra columns at the end. BK12 at index 60 is
    // the last of 61, B12 at 16 the last of 17 and P12 at 13 the last of 14.
    EXPECT_EQ(findYearTable("Kodelys")->columns.size(), 61u);
    EXPECT_EQ(findYearTable("SkuldD")->columns.size(), 17u);
    EXPECT_EQ(findYearTable("KVloei")->columns.size(), 14u);
}

TEST(SchemaDescription, LookupIgnoresCase) {
    // The lookup returns the spelling of the description, not the one asked for. That matters
    // here, where the table is "KVRek" and the column of Kodelys is "KvRek".
    const TableDef* kv = findYearTable("kvrek");
    ASSERT_NE(kv, nullptr);
    EXPECT_EQ(kv->name, "KVRek");
    EXPECT_EQ(findYearTable("GFAKTUUR2018")->name, "Gfaktuur2018");
    // A leading part of a name is not a match.
    EXPECT_EQ(findYearTable("Kodely"), nullptr);
    EXPECT_EQ(findYearTable(""), nullptr);

    const TableDef* kod = findYearTable("Kodelys");
    ASSERT_NE(kod->column("kvrek"), nullptr);
    EXPECT_EQ(kod->column("kvrek")->name, "KvRek");
    EXPECT_EQ(kod->column("KvRekX"), nullptr);
    ASSERT_NE(kod->keyColumn(), nullptr);
    EXPECT_EQ(kod->keyColumn()->name, "GBRek");
    EXPECT_EQ(findYearTable("CostDetail")->keyColumn(), nullptr);
}

TEST(SchemaDescription, EqualsNoCase) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},
        {"GBRek", "gbrek", true},
        {"E-Pos", "e-POS", true},
        {"GBRek", "GBRe", false},
        {"Adreslyn 1", "Adreslyn1", false},
        {"[", "{", false},  // '[' + 32 == '{': only letters fold
        {"\xc3\xa9", "\xc3\x89", false},  // é and É: folding is ASCII only
    };
    // Both orders are tried, so a comparison that looked only at the length of its first argument
    // would be caught by "GBRek" and "GBRe". The two accented letters differ by 32 in their last
    // byte, which folding every byte would wrongly treat as equal.
    for (const Case& c : cases) {
        EXPECT_EQ(equalsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(equalsNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

TEST(SchemaDescription, QuoteIdent) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Inside a quoted identifier a double quote is written twice, so a\"b becomes \"a\"\"b\" with
    // the outer quotes.
    const Case cases[] = {
        {"GBRek", "\"GBRek\""},
        {"Adreslyn 1", "\"Adreslyn 1\""},
        {"E-Pos", "\"E-Pos\""},
        {"a\"b", "\"a\"\"b\""},
        {"\"", "\"\"\"\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteIdent(c.in), c.out) << c.in;
}

// createTableSql must give SQLite a table whose every name and type survive, odd names included.
TEST(SchemaDescription, CreateTableSqlRoundTrips) {
    // Quotes in the table name and a column name, a blank and a hyphen would each break the
    // statement if a name went in unquoted. A column without a type must come back with an empty
    // type, not a default one.
    TableDef t{"Odd \"T\"",
               {{"Nr", FieldKind::AutoNumber, 0, true},
                {"a b", FieldKind::Text, 7, false},
                {"x-\"y\"", FieldKind::Untyped, 0, false},
                {"M", FieldKind::Memo, 240, false},
                {"Amt", FieldKind::Money, 0, false}}};
    test::TempDir dir;
    Sql db(dir / "t.db", false);
    db.exec(createTableSql(t));
    expectMatchesDescription(db, t, t.columns.size());

    TableDef keyed{"K", {{"Code", FieldKind::Text, 15, true}, {"U", FieldKind::Untyped, 0, false}}};
    db.exec(createTableSql(keyed));
    expectMatchesDescription(db, keyed, keyed.columns.size());
    // A text key is a real primary key: a second row with the same code is refused.
    db.exec("INSERT INTO \"K\" VALUES ('A', 1)");
    // A constraint failure reaches the test as the runtime_error thrown by Sql::exec.
    EXPECT_THROW(db.exec("INSERT INTO \"K\" VALUES ('A', 2)"), std::runtime_error);
}

TEST(SchemaDescription, KindNamesAreDistinct) {
    // This list is kept by hand, so a new FieldKind has to be added here to be covered.
    const FieldKind kinds[] = {FieldKind::Text,    FieldKind::Integer,    FieldKind::Double,
                               FieldKind::Money,   FieldKind::Date,       FieldKind::Boolean,
                               FieldKind::AutoNumber, FieldKind::Memo,    FieldKind::Untyped};
    std::set<std::string> names;
    for (FieldKind k : kinds) {
        std::string n = fieldKindName(k);
        EXPECT_FALSE(n.empty());
        names.insert(n);
    }
    // A set drops repeats, so its size equals the number of kinds only if no two share a name.
    EXPECT_EQ(names.size(), std::size(kinds));
}

// ---- the generated template database ----

TEST(TemplateDatabase, EveryTableMatchesTheDescription) {
    Sql db(templatePath());
    std::set<std::string> described;
    for (const TableDef& t : yearTables()) {
        described.insert(t.name);
        expectMatchesDescription(db, t, t.columns.size());
    }
    // The loop above shows that each described table is in the file; comparing the sets also
    // catches a table in the file that nobody described.
    std::set<std::string> inFile = userTables(db);
    inFile.erase("sqlite_sequence");
    EXPECT_EQ(inFile, described);
}

TEST(TemplateDatabase, UsesTheRollbackJournal) {
    for (const fs::path& p : {templatePath(), emptyPath()}) {
        Sql db(p);
        // WAL mode is recorded in the database file itself, so it would follow every copy and
        // bring -wal and -shm files along. Asking for the mode without setting it shows how the
        // file was generated.
        EXPECT_EQ(db.scalar("PRAGMA journal_mode"), "delete") << p;
    }
}

TEST(TemplateDatabase, HoldsTheAccountsTheSystemReliesOn) {
    Sql db(templatePath());
    std::set<std::string> accounts;
    for (auto& r : db.rows("SELECT GBRek FROM Kodelys")) accounts.insert(*r[0]);
    for (const char* a : {"500/000", "500/001", "500/002", "501/000", "600/000", "700/000", "800/000", "900/000",
                          "900/001", "900/002"})
        EXPECT_TRUE(accounts.count(a)) << a;
    // The VAT provision account belongs only to payment-basis VAT, which the invoice setup switches on.
    EXPECT_FALSE(accounts.count("801/000"));
    EXPECT_EQ(db.scalar("SELECT Rekening FROM Kodelys WHERE GBRek='500/001'"), "Profit generated");
    EXPECT_EQ(db.scalar("SELECT Rekening FROM Kodelys WHERE GBRek='500/002'"), "Profit brought over");
    // A loose range, so that the starting chart can gain or lose a few accounts without a change
    // here, while an empty or doubled one still fails.
    EXPECT_GE(accounts.size(), 40u);
    EXPECT_LE(accounts.size(), 60u);
}

TEST(TemplateDatabase, AccountsAreWellFormedAndGrouped) {
    Sql db(templatePath());
    std::set<std::string> heads;
    std::vector<std::string> all;
    for (auto& r : db.rows("SELECT GBRek, Rekening, typeof(GBRek) FROM Kodelys")) {
        const std::string& n = *r[0];
        all.push_back(n);
        EXPECT_EQ(*r[2], "text") << n;
        // Must stop the test on a wrong length, because the next lines index up to n[6] and
        // substr(4) throws on a text shorter than four characters.
        ASSERT_EQ(n.size(), 7u) << n;
        EXPECT_EQ(n[3], '/') << n;
        for (int i : {0, 1, 2, 4, 5, 6}) EXPECT_TRUE(n[i] >= '0' && n[i] <= '9') << n;
        EXPECT_TRUE(r[1] && !r[1]->empty()) << n << " has no name";
        // Collects the part before the slash of each head account: "500/000" adds "500", which
        // later serves "500/001". The check needs a second loop because the query has no fixed
        // order and a sub-account may come before its head.
        if (n.substr(4) == "000") heads.insert(n.substr(0, 3));
    }
    // A sub-account without its head account would have nowhere to roll its total up to.
    for (const std::string& n : all) EXPECT_TRUE(heads.count(n.substr(0, 3))) << n << " has no head account";
}

TEST(TemplateDatabase, AccountBalancesStartEmpty) {
    Sql db(templatePath());
    const TableDef* kod = findYearTable("Kodelys");
    for (const ColumnDef& c : kod->columns) {
        if (c.name == "GBRek" || c.name == "Rekening") continue;
        // Counts values that are not NULL, so a stored zero would also fail: balances begin unset,
        // not at 0.
        EXPECT_EQ(db.scalar("SELECT count(*) FROM Kodelys WHERE " + quoteIdent(c.name) + " IS NOT NULL"), "0")
            << c.name;
    }
}

TEST(TemplateDatabase, PeriodsAreThirteenContiguousMonths) {
    Sql db(templatePath());
    auto rows = db.rows(
        "SELECT PeriodeNr, BeginDatum, EindDatum, typeof(PeriodeNr), typeof(BeginDatum), typeof(EindDatum) "
        "FROM Periodes ORDER BY PeriodeNr");
    ASSERT_EQ(rows.size(), 13u);
    // Empty for period 0, which has no predecessor; from period 1 on, each period must begin the
    // day after the one before it ended, leaving no gap or overlap.
    std::optional<Date> previousEnd;
    std::vector<Date> begins, ends;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto& r = rows[i];
        SCOPED_TRACE("period " + std::to_string(i));
        EXPECT_EQ(*r[0], std::to_string(i));
        EXPECT_EQ(*r[3], "integer");
        EXPECT_EQ(*r[4], "text");
        EXPECT_EQ(*r[5], "text");
        // Stops the test before a NULL date is dereferenced. Since every failure of this kind ends
        // the test, begins and ends hold all 13 entries when they are indexed after the loop.
        ASSERT_TRUE(r[1] && r[2]);
        auto b = Date::parse(*r[1]);
        auto e = Date::parse(*r[2]);
        ASSERT_TRUE(b && e);
        // Stored form exactly, not merely something that parses.
        EXPECT_EQ(b->toIso(), *r[1]);
        EXPECT_EQ(e->toIso(), *r[2]);
        EXPECT_LT(*b, *e);
        if (previousEnd) {
            EXPECT_EQ(*b, previousEnd->addDays(1)) << *r[1];
        }
        previousEnd = *e;
        begins.push_back(*b);
        ends.push_back(*e);
    }
    // Periods 1 to 12 are whole calendar months, the first one in March.
    EXPECT_EQ(begins[1].month(), 3);
    for (size_t p = 1; p <= 12; ++p) {
        EXPECT_EQ(begins[p].day(), 1) << p;
        EXPECT_EQ(ends[p].month(), begins[p].month()) << p;
        EXPECT_EQ(ends[p].year(), begins[p].year()) << p;
        // The last day is worked out from the year because period 12, eleven months after March,
        // is a February and ends on the 28th or the 29th.
        EXPECT_EQ(ends[p].day(), Date::daysInMonth(ends[p].year(), ends[p].month())) << p;
    }
    // Period 0 is the twelve months before period 1.
    EXPECT_EQ(begins[0], begins[1].addMonths(-12));
    EXPECT_EQ(ends[0], begins[1].addDays(-1));
    EXPECT_EQ(begins[12].addMonths(1), ends[12].addDays(1));
}

TEST(TemplateDatabase, OneCompanyRowWithoutPassword) {
    Sql db(templatePath());
    auto rows = db.rows("SELECT Naam, Magtigingsnr FROM Firma");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0][0].has_value());
    EXPECT_FALSE(rows[0][0]->empty());
    // Must be NULL: rows() gives nullopt only for that, so an empty text stored here would fail.
    EXPECT_FALSE(rows[0][1].has_value());
}

TEST(TemplateDatabase, VatCodes) {
    Sql db(templatePath());
    auto rows = db.rows(
        "SELECT BTWKode, Beskrywing, Persentasie, typeof(Persentasie), Debiet, Krediet FROM BTWTipes "
        "ORDER BY BTWKode");
    struct Expected {
        const char* code;
        const char* description;
        double percent;
    };
    const Expected expected[] = {
        {"0", "Zero rated", 0}, {"1", "Standard rate", 15}, {"2", "Exempt", 0}, {"3", "Capital goods", 15}};
    // The rows are sorted by code and matched to the expected list by position, so the counts have
    // to agree before either is indexed.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].code);
        EXPECT_EQ(*rows[i][0], expected[i].code);
        EXPECT_EQ(*rows[i][1], expected[i].description);
        EXPECT_DOUBLE_EQ(std::stod(*rows[i][2]), expected[i].percent);
        // The DOUBLE type gives the column REAL affinity, so even the whole number 15 is stored as
        // a floating-point value.
        EXPECT_EQ(*rows[i][3], "real");
        // The two account columns of a VAT code are left NULL in the template.
        EXPECT_FALSE(rows[i][4].has_value());
        EXPECT_FALSE(rows[i][5].has_value());
    }
}

// Every new year starts with these rows, so nothing but the setup tables may hold any.
TEST(TemplateDatabase, OnlySetupTablesHoldRows) {
    Sql db(templatePath());
    // These four are the tables whose contents the tests above check; a table seeded in future has
    // to be added here.
    const std::set<std::string> seeded = {"Kodelys", "Periodes", "BTWTipes", "Firma"};
    for (const TableDef& t : yearTables()) {
        if (seeded.count(t.name)) continue;
        EXPECT_EQ(db.scalar("SELECT count(*) FROM " + quoteIdent(t.name)), "0") << t.name;
    }
}

// The declared types must store each kind in its stored form; checked on a copy with SQLite's own typeof.
TEST(TemplateDatabase, DeclaredTypesKeepTheStoredForms) {
    test::TempDir dir;
    // Works on a copy because the cases delete and insert rows.
    fs::copy_file(templatePath(), dir / "copy.db");
    Sql db(dir / "copy.db", false);
    struct Case {
        const char* table;
        const char* column;
        const char* literal;
        const char* storedAs;
    };
    // SQLite derives the storage from the declared type's name. DECIMAL, DATE and BOOLEAN give
    // NUMERIC affinity, which turns 100.0 into the integer 100 but leaves 12.3457 real and a date
    // text. VARCHAR and TEXT turn the number 100 into text, and a column without a type converts
    // nothing.
    const Case cases[] = {
        {"Transaksies", "Debiet", "100.0", "integer"},        // whole money
        {"Transaksies", "Krediet", "12.3457", "real"},        // money with decimals
        {"Transaksies", "Kontrole", "0", "integer"},          // a stored zero stays a number
        {"Transaksies", "Datum", "'2024-03-01'", "text"},      // a date stays text
        {"Transaksies", "Hoev", "1", "real"},                  // doubles are REAL even when whole
        {"Transaksies", "Periode", "3", "integer"},
        {"Transaksies", "GBRek", "100", "text"},               // texts stay texts
        {"Bondel", "Recon", "1", "integer"},                   // booleans
        {"KredDet", "SubTotaal", "'12.50'", "text"},           // untyped: kept as given
        {"KredDet", "SubTotaal", "12.5", "real"},
        {"RekBes", "Opmerkings", "'a note'", "text"},          // memo
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column + " = " + c.literal);
        // Clears the table first so that the typeof query finds just the row of this case; some
        // tables occur in several cases.
        db.exec("DELETE FROM " + quoteIdent(c.table));
        db.exec("INSERT INTO " + quoteIdent(c.table) + " (" + quoteIdent(c.column) + ") VALUES (" + c.literal +
                ")");
        EXPECT_EQ(db.scalar("SELECT typeof(" + quoteIdent(c.column) + ") FROM " + quoteIdent(c.table)),
                  c.storedAs);
    }
    // The text keeps its exact form under the date's NUMERIC affinity.
    db.exec("DELETE FROM Transaksies");
    db.exec("INSERT INTO Transaksies (Datum) VALUES ('2024-03-01')");
    EXPECT_EQ(db.scalar("SELECT Datum FROM Transaksies"), "2024-03-01");
}

// ---- the scratch database ----

TEST(EmptyDatabase, HoldsAnEmptyLedgerOfTheCopiedColumns) {
    // Transaksies in this file has the leading columns of the described ledger but not its last
    // one, so the usual comparison is run with a shorter column count.
    Sql db(emptyPath());
    std::set<std::string> tables = userTables(db);
    tables.erase("sqlite_sequence");
    EXPECT_EQ(tables, std::set<std::string>{"Transaksies"});

    const TableDef* ledger = findYearTable("Transaksies");
    ASSERT_NE(ledger, nullptr);
    // Nr, then GBRek to Kontrole; the attached-document path is not carried through the copy.
    size_t upToKontrole = 0;
    while (upToKontrole < ledger->columns.size() && ledger->columns[upToKontrole].name != "Kontrole")
        ++upToKontrole;
    ASSERT_LT(upToKontrole, ledger->columns.size());
    expectMatchesDescription(db, *ledger, upToKontrole + 1);
    EXPECT_EQ(ledger->columns.back().name, "FaktuurLocation");
    EXPECT_EQ(tableInfo(db, "Transaksies").size(), ledger->columns.size() - 1);

    EXPECT_EQ(db.scalar("SELECT count(*) FROM Transaksies"), "0");
}

// The year-end close's renumbering: numbers are never reused after deletes, until the sequence row goes.
TEST(EmptyDatabase, SequenceRestartsOnlyWhenItsRowIsDeleted) {
    // Both files have to behave alike, so the same steps run on a copy of each.
    for (const fs::path& source : {emptyPath(), templatePath()}) {
        SCOPED_TRACE(source.filename().string());
        test::TempDir dir;
        fs::copy_file(source, dir / "copy.db");
        Sql db(dir / "copy.db", false);
        const std::string add = "INSERT INTO Transaksies (GBRek) VALUES ('900/001')";
        for (int i = 0; i < 3; ++i) db.exec(add);
        // The inner query sorts the numbers first, because group_concat on its own promises no
        // order.
        EXPECT_EQ(db.scalar("SELECT group_concat(Nr) FROM (SELECT Nr FROM Transaksies ORDER BY Nr)"), "1,2,3");

        db.exec("DELETE FROM Transaksies");
        db.exec(add);
        // AUTOINCREMENT remembers the highest number given out, here 3, in sqlite_sequence even
        // when the table is empty, so the next row gets 4. A plain integer key would start again
        // at 1.
        EXPECT_EQ(db.scalar("SELECT Nr FROM Transaksies"), "4");

        db.exec("DELETE FROM Transaksies");
        // The order matters: with the rows gone and the remembered number removed, the next insert
        // begins at 1. If rows were still there, numbering would go on from the highest of them.
        db.exec("DELETE FROM sqlite_sequence where name='Transaksies'");
        db.exec(add);
        db.exec(add);
        EXPECT_EQ(db.scalar("SELECT group_concat(Nr) FROM (SELECT Nr FROM Transaksies ORDER BY Nr)"), "1,2");
    }
}
