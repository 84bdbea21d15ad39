/*
 * Copies the invoices and credit notes of one calendar year from another year's database into the
 * open year's ledger. The source is first read whole into ImportDocument records with their lines
 * and then closed; these are checked before the first write. One transaction then adds the
 * accounts that are lacking, the invoices and the credit notes, in that order. importYearInvoices
 * repeats the filter check but not refusedImportSource, so its caller has to ask that first.
 */
#include "InvoiceImport.h"

#include <sqlite3.h>

#include <map>
#include <regex>
#include <set>
#include <system_error>

#include "Connection.h"
#include "Date.h"
#include "InvoiceUnit.h"
#include "Money.h"
#include "Posting.h"

namespace vt::invoicing {

namespace fs = std::filesystem;
using capture::Leg;

namespace {

// The optional fields keep null apart from zero: a missing quantity is posted as missing, and a
// missing VAT code refuses the import.
struct ImportLine {
    std::string account, description;
    std::optional<double> quantity;
    Money price;
    std::optional<int64_t> vatCode;
};

// The total is the stored one and is never posted; it is only compared with the sum of the legs
// written.
struct ImportDocument {
    std::string number, client, clientName;
    std::optional<Date> date;
    bool inclusive = false;
    Money total;
    std::vector<ImportLine> lines;
};

// Null becomes an empty string. The length comes from SQLite and not from a terminator, so text
// containing a zero byte is kept whole.
std::string text(sqlite3_stmt* st, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

// SQLite lets each row store its own type in a column, so the conversion follows the stored value:
// integer 12 is twelve whole units, text is parsed. Null and text that cannot be parsed both
// become a default Money.
Money money(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: return Money();
        case SQLITE_INTEGER: return Money::fromWhole(sqlite3_column_int64(st, i));
        case SQLITE_FLOAT: return Money::fromDouble(sqlite3_column_double(st, i));
        default: return Money::parse(text(st, i)).value_or(Money());
    }
}

// The other year's database, opened read-only for the length of the read.
class ReadOnlyDatabase {
public:
    explicit ReadOnlyDatabase(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite can hand back a handle even when opening fails. The message belongs to that
            // handle, so it is copied before the close, which is needed here because a throwing
            // constructor gets no destructor call.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "cannot open";
            sqlite3_close(db_);
            db_ = nullptr;
            throw DatabaseError("Unable to open database file " + file.string() + ": " + why);
        }
        // Waits up to five seconds for a lock held by another connection before a statement fails
        // as busy.
        sqlite3_busy_timeout(db_, 5000);
    }
    ~ReadOnlyDatabase() { sqlite3_close(db_); }
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;
    // Runs a query and calls `row` on each result row. The statement is only valid during the
    // call, so the callback must copy what it keeps.
    void each(const std::string& sql, const std::vector<std::string>& binds, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(db_));
        // SQLite numbers its parameters from 1, so binds[0] is ?1. Each value is bound as text.
        for (size_t i = 0; i < binds.size(); ++i)
            sqlite3_bind_text(st, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
        // The error text is copied before finalize, as a later call on the connection may replace
        // it.
        const std::string why = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        if (!why.empty()) throw DatabaseError(why);
    }

private:
    sqlite3* db_ = nullptr;
};

// The whole text must match: 100/000 passes, while 100/0000 or a trailing space does not.
bool validAccount(const std::string& a) {
    static const std::regex pattern("[0-9]{3}/[0-9]{3}");
    return std::regex_match(a, pattern);
}

// Case counts here. An empty prefix would match every number, which refusedImportFilter rules out.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0 && s.size() >= prefix.size(); }

// Resolving needs an existing path, so a missing or unreadable one comes back empty and the
// callers treat that as a refusal.
fs::path canonicalOrEmpty(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    return ec ? fs::path() : c;
}

}  // namespace

std::optional<std::string> refusedImportSource(const fs::path& programFolder, const std::string& name,
                                               const std::string& openYearDatabase) {
    if (name.empty()) return "Select a year first.";
    // Tested on the bare name before it is joined to the program folder, so that it cannot climb
    // out of it or name a hidden folder.
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name.front() == '.')
        return "The chosen folder is not a year of this program folder.";
    const fs::path folder = canonicalOrEmpty(programFolder / name);
    // The program folder is resolved as well; if it is reached through a link itself, comparing
    // the resolved parent with the unresolved path would refuse each valid year.
    const fs::path program = canonicalOrEmpty(programFolder);
    if (folder.empty() || program.empty() || folder.parent_path() != program || !fs::is_directory(folder))
        return "The chosen folder is not a year of this program folder.";
    const fs::path db = canonicalOrEmpty(folder / "VelkorTellixDataFile.db");
    if (db.empty() || !fs::is_regular_file(db)) return "Selected year must first be updated to SQLite.";
    if (!openYearDatabase.empty() && db == canonicalOrEmpty(openYearDatabase)) return "Cannot import from an already opened year.";
    return std::nullopt;
}

std::optional<std::string> refusedImportFilter(const std::string& year, const std::string& invoicePrefix,
                                               const std::string& creditPrefix) {
    if (year.empty() || invoicePrefix.empty() || creditPrefix.empty()) return "Make sure all fields are filled.";
    static const std::regex fourDigits("[0-9]{4}");
    if (!std::regex_match(year, fourDigits)) return "The year must be four digits.";
    // Equal prefixes would match the same documents, and the longer-prefix rule could not tell
    // credit notes from invoices.
    if (invoicePrefix == creditPrefix) return "The invoice and credit note prefixes must differ.";
    return std::nullopt;
}

// Unsuitable input comes back in report.refusal, before the transaction is opened; database errors
// are thrown as exceptions.
InvoiceImportReport importYearInvoices(Connection& year, const fs::path& otherDatabase, const std::string& yearText,
                                       const std::string& invoicePrefix, const std::string& creditPrefix,
                                       capture::VatBasis basis, const std::function<void(int, int)>& step) {
    InvoiceImportReport report;
    if (auto why = refusedImportFilter(yearText, invoicePrefix, creditPrefix)) {
        report.refusal = *why;
        return report;
    }
    std::vector<ImportDocument> docs;
    std::map<int64_t, double> rates;
    {
        ReadOnlyDatabase other(otherDatabase);
        // The rates come from the source year, as a code may stand for another rate in the open
        // year. A null percentage counts as 0.
        other.each("SELECT BTWKode, ifnull(Persentasie, 0) FROM BTWTipes", {}, [&](sqlite3_stmt* st) {
            rates[sqlite3_column_int64(st, 0)] = sqlite3_column_double(st, 1);
        });
        // Maps a document number to its index in `docs`; an index stays valid when the vector
        // grows, a pointer would not.
        std::map<std::string, size_t> at;
        // The dates are compared as text, which works because year, month and day stand in that
        // order: 2023 gives 2023-01-01 up to and including 2023-12-31.
        other.each("SELECT FaktuurNo, GBRek, Rekening, Datum, Inklusief, Totaal FROM Gfaktuur2018 "
                   "WHERE Datum >= ?1 AND Datum <= ?2 ORDER BY FaktuurNo",
                   {yearText + "-01-01", yearText + "-12-31"}, [&](sqlite3_stmt* st) {
                       ImportDocument d;
                       d.number = text(st, 0);
                       d.client = text(st, 1);
                       d.clientName = text(st, 2);
                       d.date = Date::parse(text(st, 3));
                       d.inclusive = sqlite3_column_int(st, 4) != 0;
                       d.total = money(st, 5);
                       at[d.number] = docs.size();
                       docs.push_back(std::move(d));
                   });
        other.each("SELECT FaktuurNo, GBRek, Beskrywing, Hoev, EPrys, BTWKode FROM GFakDet2018 ORDER BY Nr", {},
                   [&](sqlite3_stmt* st) {
                       const auto found = at.find(text(st, 0));
                       // The line query has no date filter, so lines of documents outside the
                       // chosen year arrive here too and are dropped.
                       if (found == at.end()) return;
                       ImportLine l;
                       l.account = text(st, 1);
                       l.description = text(st, 2);
                       if (sqlite3_column_type(st, 3) != SQLITE_NULL) l.quantity = sqlite3_column_double(st, 3);
                       l.price = money(st, 4);
                       if (sqlite3_column_type(st, 5) != SQLITE_NULL) l.vatCode = sqlite3_column_int64(st, 5);
                       docs[found->second].lines.push_back(std::move(l));
                   });
    }

    // Refusals first: nothing is written for an import that cannot be whole.
    for (const ImportDocument& d : docs) {
        if (!validAccount(d.client)) {
            report.refusal = "Document " + d.number + ": the account " + d.client + " is not a valid account number.";
            return report;
        }
        for (const ImportLine& l : d.lines) {
            if (!validAccount(l.account)) {
                report.refusal = "Document " + d.number + ": the account " + l.account + " is not a valid account number.";
                return report;
            }
            // After this check each line has a code with a known rate, which the posting passes
            // rely on when they dereference vatCode and call rates.at.
            if (!l.vatCode || !rates.count(*l.vatCode)) {
                report.refusal = "Document " + d.number + ": its VAT code " +
                                 (l.vatCode ? std::to_string(*l.vatCode) : std::string("(none)")) +
                                 " is not among the VAT codes of that year.";
                return report;
            }
        }
    }

    std::vector<std::pair<int64_t, std::pair<Date, Date>>> periods;
    {
        sqlite3_stmt* st = year.prepare("SELECT PeriodeNr, BeginDatum, EindDatum FROM Periodes ORDER BY PeriodeNr");
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto b = Date::parse(text(st, 1)), e = Date::parse(text(st, 2));
            // A period of the open year with an unreadable begin or end date is left out and so
            // takes no documents.
            if (b && e) periods.push_back({sqlite3_column_int64(st, 0), {*b, *e}});
        }
        sqlite3_reset(st);
    }
    // Both ends belong to the period: one from 2023-03-01 to 2023-03-31 takes documents of either
    // day. If periods overlap, the lowest PeriodeNr wins.
    auto periodOf = [&](const std::optional<Date>& d) -> std::optional<int64_t> {
        if (!d) return std::nullopt;
        for (const auto& p : periods)
            if (!(*d < p.second.first) && !(p.second.second < *d)) return p.first;
        return std::nullopt;
    };

    // Each pass counts all documents, also those it does not post, so 40 documents give 120 steps
    // and the count ends at the total.
    const int total = 3 * static_cast<int>(docs.size());
    int done = 0;
    const std::string vatAccount = basis == capture::VatBasis::Payment ? "801/000" : "800/000";
    // `step` is called while this transaction is open, so an exception from it also leaves before
    // the commit.
    Transaction t(year);
    // Pass one: the accounts the open year lacks, number only.
    {
        sqlite3_stmt* has = year.prepare("SELECT 1 FROM Kodelys WHERE GBRek = ?1");
        sqlite3_stmt* add = year.prepare("INSERT INTO Kodelys (GBRek) VALUES (?1)");
        // An account used by several documents is inserted once: the lookup runs on the same
        // connection and finds the row added earlier. Each statement is reset so that it can be
        // bound again.
        auto ensure = [&](const std::string& a) {
            sqlite3_bind_text(has, 1, a.c_str(), -1, SQLITE_TRANSIENT);
            const bool there = sqlite3_step(has) == SQLITE_ROW;
            sqlite3_reset(has);
            if (there) return;
            sqlite3_bind_text(add, 1, a.c_str(), -1, SQLITE_TRANSIENT);
            const int rc = sqlite3_step(add);
            sqlite3_reset(add);
            if (rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(year.handle()));
        };
        for (const ImportDocument& d : docs) {
            ensure(d.client);
            for (const ImportLine& l : d.lines) ensure(l.account);
            if (step) step(++done, total);
        }
    }
    // Passes two and three: invoices, then credit notes.
    capture::LedgerWriter writer(year);
    // The documents already in the year, read in one pass: client, number in capitals, side of the amount.
    std::set<std::string> present;
    // Raises only a to z; other bytes, such as those of accented letters, stay as they are. Both
    // sides of the comparison pass through it.
    auto upper = [](std::string v) {
        for (char& ch : v)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        return v;
    };
    {
        sqlite3_stmt* st = year.prepare(
            "SELECT GBRek, Faktuur, ifnull(Debiet, 0) <> 0, ifnull(Krediet, 0) <> 0 FROM Transaksies "
            "WHERE Faktuur IS NOT NULL AND Faktuur <> ''");
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // A debit leg on 100/001 quoting inv0012 gives the key 100/001|INV0012|D.
            const std::string key = text(st, 0) + "|" + upper(text(st, 1)) + "|";
            if (sqlite3_column_int(st, 2)) present.insert(key + "D");
            if (sqlite3_column_int(st, 3)) present.insert(key + "C");
        }
        sqlite3_reset(st);
        // A read that broke off would leave keys out, and documents already posted would be posted
        // again.
        if (rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(year.handle()));
    }
    for (const bool credit : {false, true}) {
        for (const ImportDocument& d : docs) {
            const bool inv = startsWith(d.number, invoicePrefix), crn = startsWith(d.number, creditPrefix);
            // With IN for invoices and INC for credit notes, INC0005 matches both and is a credit
            // note because its prefix is longer. With the lengths the other way round it would be
            // an invoice.
            const bool isCredit = inv && crn ? creditPrefix.size() > invoicePrefix.size() : crn;
            // A document with neither prefix is passed over without an entry in the report.
            if ((inv || crn) && isCredit == credit) {
                const std::optional<int64_t> period = periodOf(d.date);
                // The side looked for is that of the client leg: credit for a credit note, debit
                // for an invoice.
                const bool already = present.count(d.client + "|" + upper(d.number) + "|" + (credit ? "C" : "D")) > 0;
                if (already) {
                    report.skipped.push_back(d.number + ": already in this year");
                } else if (!period) {
                    report.skipped.push_back(d.number + ": its date lies in none of this year's periods");
                } else {
                    Money sum;
                    // The line and VAT legs share one side and the client leg takes the other,
                    // which is what makes the document balance.
                    const bool lineDebit = credit;
                    for (const ImportLine& l : d.lines) {
                        const double rate = rates.at(*l.vatCode);
                        // A missing quantity counts as 0 in the amount, though the leg below keeps
                        // it as missing.
                        const LineAmounts a = lineAmounts(l.quantity.value_or(0), l.price, rate, d.inclusive);
                        Leg line;
                        line.account = l.account;
                        line.period = period;
                        line.date = d.date;
                        line.invoice = d.number;
                        line.hoev = l.quantity;
                        if (!l.description.empty()) line.description = l.description;
                        (lineDebit ? line.debit : line.credit) = a.subTotal;
                        writer.append(line);
                        Leg vat;
                        vat.account = vatAccount;
                        vat.period = period;
                        vat.date = d.date;
                        vat.invoice = d.number;
                        vat.description = d.clientName + " - " + l.account + " - " + l.description;
                        // On a VAT leg this field carries the line's amount including VAT, not a
                        // quantity: 200.00 with 30.00 VAT gives 230. The VAT code goes into recon
                        // as text.
                        vat.hoev = (a.subTotal + a.vat).toDouble();
                        vat.recon = std::to_string(*l.vatCode);
                        (lineDebit ? vat.debit : vat.credit) = a.vat;
                        writer.append(vat);
                        // Adds up the amounts exactly as the legs carry them, so the client leg
                        // equals their sum with no rounding difference.
                        sum = sum + a.subTotal + a.vat;
                    }
                    // Written last, because its amount is known only once the lines are done. A
                    // document without lines still gets this leg, with a zero amount.
                    Leg client;
                    client.account = d.client;
                    client.period = period;
                    client.date = d.date;
                    client.invoice = d.number;
                    (lineDebit ? client.credit : client.debit) = sum;
                    writer.append(client);
                    ++report.imported;
                    // A different stored total does not stop the document: it is posted with the
                    // calculated sum and listed for the user.
                    if (sum != d.total) report.totalsDiffer.push_back(d.number);
                }
            }
            if (step) step(++done, total);
        }
    }
    t.commit();
    return report;
}

}  // namespace vt::invoicing
