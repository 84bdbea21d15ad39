/*
 * Builds a throwaway ledger year for tests from a copy of the program's database file, so the
 * tables are the real ones while accounts, legs and detail rows start out empty. The writers fill
 * it with SQL over one open connection, and the readers fetch single values or whole rows back
 * over that same connection. NULL travels as an empty string on the way in and as nullopt on the
 * way out.
 */
#include "LedgerFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vt::test {

// Throws on text that does not parse, so a mistyped expected amount stops the test instead of
// being compared.
Money M(const char* text) {
    auto m = Money::parse(text);
    if (!m) throw std::invalid_argument(text);
    return *m;
}

// The copy has to exist before it is opened, and the deletes run on the copy, leaving the
// program's own file as it was.
SmallYear::SmallYear() {
    file = tmp_.path() / "VelkorTellixDataFile.db";
    std::filesystem::copy_file(builtProgramDir() / "VelkorTellixDataFile.db", file);
    db.open(file.string());
    exec("DELETE FROM Kodelys; DELETE FROM Transaksies; DELETE FROM KredDet;");
}

void SmallYear::exec(const std::string& sql) { db.execute(sql); }

namespace {
// SQLITE_TRANSIENT makes SQLite copy the text, so the bound string may end before the statement is
// stepped.
void bindOpt(sqlite3_stmt* st, int i, const std::string& v) {
    if (v.empty()) sqlite3_bind_null(st, i);
    else sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT);
}
}  // namespace

void SmallYear::account(const std::string& no, const std::string& name) {
    sqlite3_stmt* st = db.prepare("INSERT INTO Kodelys (GBRek, Rekening) VALUES (?, ?)");
    sqlite3_bind_text(st, 1, no.c_str(), -1, SQLITE_TRANSIENT);
    // An empty name becomes "Account 600/001" for number 600/001. That string is a temporary which
    // ends with this line.
    bindOpt(st, 2, name.empty() ? "Account " + no : name);
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.handle()));
    sqlite3_reset(st);
}

int64_t SmallYear::leg(const std::string& acc, std::optional<int> period, const std::string& date,
                       const std::string& debit, const std::string& credit, const std::string& hoev,
                       const std::string& recon, const std::string& text) {
    // Amounts are stored as the money columns store them: whole amounts as integers.
    auto num = [](const std::string& s) { return s.empty() ? std::string("NULL") : s; };
    // Amounts go in unquoted, so "100" reaches SQLite as a number and not as text.
    std::string sql = "INSERT INTO Transaksies (GBRek, Periode, Datum, Debiet, Krediet, Hoev, ReconBTW, Besonderhede) VALUES ('" +
                      acc + "', " + (period ? std::to_string(*period) : "NULL") + ", " +
                      (date.empty() ? "NULL" : "'" + date + "'") + ", " + num(debit) + ", " + num(credit) + ", " +
                      num(hoev) + ", " + (recon.empty() ? "NULL" : "'" + recon + "'") + ", " +
                      (text.empty() ? "NULL" : "'" + text + "'") + ")";
    exec(sql);
    // Read straight after the insert, before another insert on this connection replaces it.
    return db.lastInsertRowid();
}

void SmallYear::detail(int64_t legNr, const std::string& text) {
    exec("INSERT INTO KredDet (No, Beskrywing) VALUES (" + std::to_string(legNr) + ", '" + text + "')");
}

std::optional<std::string> SmallYear::value(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.handle()) + std::string(" [") + sql + "]");
    std::optional<std::string> out;
    // A query without rows and a NULL value both come back as nullopt. The text is copied here
    // because finalizing the statement frees SQLite's buffer.
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
}

OptMoney SmallYear::money(const std::string& sql) {
    auto v = value(sql);
    if (!v) return std::nullopt;
    return Money::parse(*v);
}

int SmallYear::count(const std::string& sql) { return std::stoi(value(sql).value_or("0")); }

SmallYear::Balance SmallYear::balance(const std::string& acc) {
    const std::string where = " FROM Kodelys WHERE GBRek = '" + acc + "'";
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_EQ(count("SELECT count(*)" + where), 1) << acc;
    Balance b;
    b.debit = money("SELECT Debiet" + where);
    b.credit = money("SELECT Krediet" + where);
    if (auto h = value("SELECT Hoev" + where)) b.hoev = std::stod(*h);
    return b;
}

std::vector<std::string> SmallYear::rows(const std::string& sql) { return sqlRows(db.handle(), sql); }

}  // namespace vt::test
