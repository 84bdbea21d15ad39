/*
 * Posts one page of a cash book's batch to the ledger. Rows of `Bondel` come in through
 * readBatchLines, and writeBankBatch turns each into a posting, then balances them with one contra
 * leg per reference. Two orders matter: postings follow the caller's order, while groups and their
 * contra legs follow `nr`. writeBankBatch does not call firstInvalidLine, so the caller has to run
 * that check first.
 */
#include "BankBatchPosting.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>

#include "Connection.h"
#include "Errors.h"

namespace vt::capture {

// An entry shorter than seven characters comes back whole, and an empty one stays empty, since
// substr only throws when its start lies past the end.
std::string cashBookOf(const std::string& listEntry) { return listEntry.substr(0, 7); }

// ------------------------------------------------------------------------------------------ reading

namespace {

// NULL stays distinct from an empty string. The text is fetched before its byte count, so that the
// count belongs to the UTF-8 form, and the explicit length keeps any embedded zero bytes.
std::optional<std::string> textAt(sqlite3_stmt* st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, i)));
}

std::optional<int64_t> integerAt(sqlite3_stmt* st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(st, i);
}

// SQLite types each value rather than the column, so one amount column can hold integers, reals
// and text; the conversion follows what this row really stores.
std::optional<Money> moneyAt(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: return std::nullopt;
        case SQLITE_INTEGER: return Money::fromWhole(sqlite3_column_int64(st, i));
        case SQLITE_FLOAT: return Money::fromDouble(sqlite3_column_double(st, i));
        default: return Money::parse(textAt(st, i).value_or(""));
    }
}

std::optional<Date> dateAt(sqlite3_stmt* st, int i) {
    const auto text = textAt(st, i);
    if (!text) return std::nullopt;
    return Date::parse(*text);
}

}  // namespace

std::vector<BatchLine> readBatchLines(Connection& db, const std::string& cashBook, BatchPage page) {
    sqlite3_stmt* st = db.prepare(
        "SELECT \"Nr\", \"GBRek\", \"RekNo\", \"KVRek\", \"KosteKode\", \"Periode\", \"Datum\", \"Verw\", \"Faktuur\", "
        "\"Besonderhede\", \"BTW\", \"Inklusief\", \"Recon\", \"Tipe\" FROM \"Bondel\" "
        "WHERE \"GBRek\" = ? AND \"Tipe\" = ? ORDER BY \"Nr\"");
    sqlite3_bind_text(st, 1, cashBook.data(), static_cast<int>(cashBook.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, static_cast<int>(page));
    std::vector<BatchLine> lines;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        BatchLine l;
        l.nr = sqlite3_column_int64(st, 0);
        l.cashBook = textAt(st, 1);
        l.account = textAt(st, 2);
        l.cashFlowCode = textAt(st, 3);
        l.costCode = textAt(st, 4);
        l.period = integerAt(st, 5);
        l.date = dateAt(st, 6);
        l.reference = textAt(st, 7);
        l.invoice = textAt(st, 8);
        l.description = textAt(st, 9);
        l.vatCode = integerAt(st, 10);
        l.inclusive = moneyAt(st, 11);
        l.recon = integerAt(st, 12).value_or(0) != 0;
        l.page = integerAt(st, 13);
        lines.push_back(std::move(l));
    }
    // The message is copied before the reset, because later SQLite calls may overwrite it.
    // Throwing waits until the statement is reset and its bindings are cleared, so a failed read
    // leaves neither behind.
    const std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db.handle());
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (!error.empty()) throw DatabaseError(error);
    return lines;
}

// ----------------------------------------------------------------------------------------- checking

std::optional<size_t> firstInvalidLine(const std::vector<BatchLine>& lines, const CodeTables& codes,
                                       const std::function<void()>& beforeEachLine) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (beforeEachLine) beforeEachLine();
        const BatchLine& l = lines[i];
        // The order of the tests guards the dereferences: account and VAT code are looked up only
        // once known to be present. A missing period passes only if the period table has a period
        // 0.
        const bool valid = l.account && codes.hasAccount(*l.account) && codes.hasPeriod(l.period.value_or(0)) &&
                           l.vatCode && codes.vatRate(*l.vatCode);
        if (!valid) return i;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------- the lines

namespace {

// Both the line postings and contraLeg take their side from here, which keeps the two opposite
// each other.
Side lineSide(BatchPage page) { return page == BatchPage::Payments ? Side::Debit : Side::Credit; }

// A missing reference becomes the empty key, so it shares a group with an empty one. Letters
// outside a to z are left alone and still tell references apart.
std::string upperAscii(const std::optional<std::string>& text) {
    std::string s = text.value_or("");
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

}  // namespace

// Missing amounts become zero here. With cash book "900/001" and text "Rent" the account text is
// "900/001 - Rent", while `description` keeps the bare text, or none.
CapturedLine capturedLineOf(const BatchLine& line, const std::string& cashBook, BatchPage page) {
    CapturedLine c;
    c.account = line.account;
    c.side = lineSide(page);
    c.period = line.period.value_or(0);
    c.date = line.date.value_or(Date::fromSerial(0));
    c.reference = line.reference;
    c.invoice = line.invoice;
    c.accountText = cashBook + " - " + line.description.value_or("");
    c.description = line.description;
    c.vatCode = line.vatCode;
    c.inclusive = line.inclusive.value_or(Money());
    c.cashFlowCode = line.cashFlowCode;
    c.costCode = line.costCode;
    return c;
}

// --------------------------------------------------------------------------------------- the groups

std::vector<ReferenceGroup> referenceGroups(const std::vector<BatchLine>& storedOrder) {
    std::vector<ReferenceGroup> groups;
    std::unordered_map<std::string, size_t> byKey;
    for (size_t i = 0; i < storedOrder.size(); ++i) {
        const BatchLine& l = storedOrder[i];
        auto [it, opened] = byKey.try_emplace(upperAscii(l.reference), groups.size());
        if (opened) {
            groups.emplace_back();
            groups.back().reference = l.reference;
        }
        ReferenceGroup& g = groups[it->second];
        g.lines.push_back(i);
        g.total += l.inclusive.value_or(Money());
        g.latest = std::max(g.latest, l.date.value_or(Date::fromSerial(0)));
        g.highestPeriod = std::max(g.highestPeriod, l.period.value_or(0));
    }
    return groups;
}

Leg contraLeg(const ReferenceGroup& group, const std::vector<BatchLine>& storedOrder, const std::string& cashBook,
              BatchPage page, const LegRules& rules) {
    // Needs a group with at least one line, which referenceGroups ensures, and the same vector the
    // group was built from, as its indexes mean nothing in another order.
    const BatchLine& last = storedOrder.at(group.lines.back());
    Leg leg;
    leg.account = cashBook;
    leg.period = group.highestPeriod;
    leg.date = group.latest;
    leg.reference = group.reference;
    leg.invoice = last.invoice;
    leg.description = last.account.value_or("") + " - " + last.description.value_or("");
    leg.hoev = 1.0;
    // The unused side is written as zero or left null, as the rules say. Payments totalling 150
    // stand on the debit side, so the contra leg carries credit 150 and this value as its debit.
    const std::optional<Money> empty = rules.emptySide == EmptySide::Zero ? std::optional<Money>(Money()) : std::nullopt;
    const bool debit = otherSide(lineSide(page)) == Side::Debit;
    leg.debit = debit ? std::optional<Money>(group.total) : empty;
    leg.credit = debit ? empty : std::optional<Money>(group.total);
    if (last.recon) leg.recon = "1";
    return leg;
}

// -------------------------------------------------------------------------------------- the posting

void writeBankBatch(LedgerWriter& writer, const CodeTables& codes, const BankBatch& batch, VatBasis basis,
                    const LegRules& rules) {
    for (const BatchLine& line : batch.lines) {
        if (batch.beforeEachLine) batch.beforeEachLine();
        writer.write(postingOfLine(capturedLineOf(line, batch.cashBook, batch.page), codes, basis, rules));
    }

    // Sorting a copy leaves the grid order untouched. The group indexes point into this copy, so
    // both the removal and the contra leg must use it and not batch.lines.
    std::vector<BatchLine> stored = batch.lines;
    std::stable_sort(stored.begin(), stored.end(), [](const BatchLine& a, const BatchLine& b) { return a.nr < b.nr; });
    for (const ReferenceGroup& g : referenceGroups(stored)) {
        for (size_t i : g.lines) writer.removeLine("Bondel", stored[i].nr);
        writer.append(contraLeg(g, stored, batch.cashBook, batch.page, rules));
    }
}

}  // namespace vt::capture
