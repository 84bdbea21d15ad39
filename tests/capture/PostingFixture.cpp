/*
 * Builds a small set of books in a temporary year folder and gives the capture tests short ways to
 * fill, read and post it. The constructor opens the database and replaces the template's chart and
 * entries with known ones; tests then store batch lines with line, usually starting from
 * batchLine, and hand a page to post. That runs the real posting steps with the window's answers
 * filled in and returns the outcome, the failing line and the error text. The readers turn stored
 * rows into plain text, so that a test can compare whole tables at once.
 */
#include "PostingFixture.h"

#include <sqlite3.h>

#include <stdexcept>

namespace vt::test {

using namespace vt::capture;

// Text that is no amount throws with that text as the message, so a slip in a test's own data
// cannot pass as zero.
Money Amt(const char* text) {
    auto m = Money::parse(text);
    if (!m) throw std::invalid_argument(text);
    return *m;
}

PostingYear::PostingYear() {
    folder = makeYearFolder(tmp_.path(), "Acme2024");
    file = folder / "VelkorTellixDataFile.db";
    db.open(file.string());
    // The periods and VAT codes of the template are not deleted, because the check before a
    // posting needs them.
    exec("DELETE FROM Kodelys; DELETE FROM Transaksies; DELETE FROM KredDet; DELETE FROM KvDetail; "
         "DELETE FROM CostDetail; DELETE FROM Bondel; DELETE FROM KVRek; DELETE FROM CostRek;");
    // The tests look for the VAT legs on 800/000, the provision legs on 801/000 and the profit on
    // 500/001 and 500/002, so these must stay in the list.
    for (const char* a : {"100/000", "100/001", "400/000", "400/003", "500/000", "500/001", "500/002", "501/000",
                          "600/000", "600/001", "601/000", "601/001", "650/000", "650/001", "700/000", "700/015",
                          "800/000", "801/000", "900/000", "900/001", "900/002"})
        account(a);
    exec("INSERT INTO KVRek (KVRek, Rekening) VALUES ('K01', 'Rent')");
    exec("INSERT INTO CostRek (Kode, Beskrywing) VALUES ('C01', 'Head office')");
}

void PostingYear::exec(const std::string& sql) { db.execute(sql); }

void PostingYear::account(const std::string& no) {
    sqlite3_stmt* st = db.prepare("INSERT INTO Kodelys (GBRek, Rekening) VALUES (?, ?)");
    const std::string name = "Account " + no;
    sqlite3_bind_text(st, 1, no.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.handle()));
    sqlite3_reset(st);
}

namespace {

// No value becomes NULL, but an empty string is stored as an empty text. SQLITE_TRANSIENT makes
// SQLite take its own copy, so a temporary may be passed, as line does for the date.
void bindText(sqlite3_stmt* st, int i, const std::optional<std::string>& v) {
    if (v) sqlite3_bind_text(st, i, v->c_str(), -1, SQLITE_TRANSIENT);
    else sqlite3_bind_null(st, i);
}

void bindInt(sqlite3_stmt* st, int i, std::optional<int64_t> v) {
    if (v) sqlite3_bind_int64(st, i, *v);
    else sqlite3_bind_null(st, i);
}

}  // namespace

// The bind numbers follow the column list of the INSERT, so a column added there shifts those
// after it. The rowid returned is what the tests use as the line's Nr.
int64_t PostingYear::line(const BatchLine& l) {
    sqlite3_stmt* st = db.prepare(
        "INSERT INTO Bondel (GBRek, RekNo, KVRek, KosteKode, Periode, Datum, Verw, Faktuur, Besonderhede, BTW, "
        "Inklusief, Recon, Tipe) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bindText(st, 1, l.cashBook);
    bindText(st, 2, l.account);
    bindText(st, 3, l.cashFlowCode);
    bindText(st, 4, l.costCode);
    bindInt(st, 5, l.period);
    bindText(st, 6, l.date ? std::optional<std::string>(l.date->toIso()) : std::nullopt);
    bindText(st, 7, l.reference);
    bindText(st, 8, l.invoice);
    bindText(st, 9, l.description);
    bindInt(st, 10, l.vatCode);
    // A whole amount is stored as an integer and any other as a real: "115" goes in as 115 and
    // "99.99" as a double.
    if (!l.inclusive) sqlite3_bind_null(st, 11);
    else if (l.inclusive->isWhole()) sqlite3_bind_int64(st, 11, l.inclusive->units() / Money::Scale);
    else sqlite3_bind_double(st, 11, l.inclusive->toDouble());
    sqlite3_bind_int(st, 12, l.recon ? 1 : 0);
    bindInt(st, 13, l.page);
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.handle()));
    sqlite3_reset(st);
    // A reset keeps the bound values, so they are cleared separately.
    sqlite3_clear_bindings(st);
    return db.lastInsertRowid();
}

std::vector<std::string> PostingYear::rows(const std::string& sql) { return sqlRows(db.handle(), sql); }

std::vector<std::string> PostingYear::legs() {
    return rows("SELECT GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Hoev, Debiet, Krediet, ReconBTW, "
                "Kontrole, FaktuurLocation FROM Transaksies ORDER BY Nr");
}

std::vector<std::string> PostingYear::cashFlowRecords() {
    return rows("SELECT Datum, KvRek, Bedrag, Beskrywing, Verw, Faktuur FROM KvDetail ORDER BY rowid");
}

std::vector<std::string> PostingYear::costRecords() {
    return rows("SELECT KosteKode, Periode, Datum, Verw, Faktuur, Debiet, Krediet, Besonderhede FROM CostDetail "
                "ORDER BY rowid");
}

std::vector<std::string> PostingYear::batchLines() {
    return rows("SELECT Nr, GBRek, RekNo, KVRek, KosteKode, Periode, Datum, Verw, Faktuur, Besonderhede, BTW, "
                "Inklusief, Recon, Tipe FROM Bondel ORDER BY Nr");
}

// The table name is joined into the SQL as it stands, so pass a plain table name.
int PostingYear::count(const std::string& table) {
    return std::stoi(rows("SELECT count(*) FROM " + table).at(0));
}

// The amounts are read as text and parsed back to Money, so no floating-point sum can hide or
// invent a difference. Debits of 100 and 15 against a credit of 115 give zero; a NULL side adds
// nothing.
Money PostingYear::ledgerNet() {
    Money net;
    for (const std::string& r : rows("SELECT Debiet, Krediet FROM Transaksies")) {
        const size_t bar = r.find('|');
        const std::string d = r.substr(0, bar), k = r.substr(bar + 1);
        if (d != "~") net += Amt(d.c_str());
        if (k != "~") net -= Amt(k.c_str());
    }
    return net;
}

// A given gridOrder replaces the stored lines altogether: it is both what is checked and what is
// written.
PostingYear::Result PostingYear::post(const std::string& cashBook, BatchPage page, VatBasis basis,
                                      std::optional<std::vector<BatchLine>> gridOrder) {
    Result r{};
    BankBatch batch{cashBook, page, gridOrder ? *gridOrder : readBatchLines(db, cashBook, page), {}};
    PostingSteps steps;
    steps.confirm = [] { return true; };
    // The failing line is a zero-based index into batch.lines. The test is on whether it is set,
    // so a failure at index 0 refuses the posting too.
    steps.check = [&](const CodeTables& codes) {
        r.failedLine = firstInvalidLine(batch.lines, codes);
        return !r.failedLine;
    };
    steps.write = [&](LedgerWriter& w, const CodeTables& codes) { writeBankBatch(w, codes, batch, basis); };
    steps.failed = [&](const std::string& message) { r.error = message; };
    r.outcome = runPosting(db, steps);
    return r;
}

// The defaults make a line that passes the check against the fixture's chart and codes. With VAT
// code 1 an amount of 115 splits into 100 and 15 of VAT.
BatchLine batchLine(const std::string& account, const char* amount, int64_t vatCode, BatchPage page,
                    const std::string& cashBook) {
    BatchLine l;
    l.cashBook = cashBook;
    l.account = account;
    l.cashFlowCode = "K01";
    l.costCode = "C01";
    l.period = 2;
    l.date = Date::fromYmd(2024, 4, 5);
    l.reference = "inv7";
    l.invoice = "F100";
    l.description = "Office rent";
    l.vatCode = vatCode;
    l.inclusive = Amt(amount);
    l.page = static_cast<int64_t>(page);
    return l;
}

}  // namespace vt::test
