/*
 * Carries the journal from its stored rows to the ledger. The rows are read and sorted once, and
 * the same vector then serves the check and the write, so a row index in a refusal points into the
 * vector that was checked. The write step checks nothing itself and relies on a check that passed.
 * VAT codes are read in two ways, a lenient one to find the code in its table and a strict one for
 * what the ledger stores.
 */
#include "JournalPosting.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "Connection.h"
#include "Errors.h"
#include "StoredValues.h"

namespace vt::capture {

std::vector<JournalRow> readJournalRows(Connection& db) {
    sqlite3_stmt* st = db.prepare(
        "SELECT \"Nr\", \"GBRek\", \"Periode\", \"Datum\", \"BetaalVerw\", \"Faktuur\", \"Besonderhede\", \"Hoev\", "
        "\"Debiet\", \"Krediet\", \"ReconBTW\" FROM \"Joernale\" ORDER BY \"Nr\"");
    std::vector<JournalRow> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        JournalRow r;
        r.nr = sqlite3_column_int64(st, 0);
        r.account = storedText(st, 1);
        r.period = storedInteger(st, 2);
        r.date = storedDate(st, 3);
        r.reference = storedText(st, 4);
        r.invoice = storedText(st, 5);
        r.description = storedText(st, 6);
        r.hoev = storedDouble(st, 7);
        r.debit = storedMoney(st, 8);
        r.credit = storedMoney(st, 9);
        r.vatCode = storedText(st, 10);
        rows.push_back(std::move(r));
    }
    // The message is copied before the reset, because sqlite3_errmsg describes the connection's
    // most recent call.
    const std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db.handle());
    sqlite3_reset(st);
    if (!error.empty()) throw DatabaseError(error);
    // Sorted here rather than by SQLite, whose sort of whole rows costs more than reading them: rows without
    // an account first, then accounts by their bytes, each account's rows in stored order.
    std::stable_sort(rows.begin(), rows.end(), [](const JournalRow& a, const JournalRow& b) { return a.account < b.account; });
    return rows;
}

std::optional<int64_t> journalVatKey(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string s = *text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t start = 0;
    while (start < s.size() && s[start] == ' ') ++start;
    s = s.substr(start);
    if (s.empty()) return std::nullopt;
    // The filter runs before strtod, which would otherwise accept forms such as "1e3", "0x10" or
    // "inf".
    for (char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-')) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // "1." gives 1 and passes. "1.5" fails the floor test, and "1-2" fails because strtod stops
    // after the first digit.
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v) || v != std::floor(v)) return std::nullopt;
    // Up to this bound a double still holds whole numbers exactly, and the cast to int64_t cannot
    // overflow.
    if (std::fabs(v) > 1e15) return std::nullopt;
    return static_cast<int64_t>(v);
}

std::optional<int64_t> journalVatCode(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::string_view s = *text;
    // from_chars reads a minus sign but not a plus, so a leading plus is taken off first. " 2" and
    // "1." pass journalVatKey but fail here.
    if (s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

namespace {

bool isVatRow(const JournalRow& r) { return r.account && *r.account == kJournalVatAccount; }

}  // namespace

std::optional<JournalCheck> checkJournal(const std::vector<JournalRow>& rows, const CodeTables& codes) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const JournalRow& r = rows[i];
        bool valid = r.account && codes.hasAccount(*r.account) && r.period && codes.hasPeriod(*r.period);
        if (valid && isVatRow(r)) {
            const auto key = journalVatKey(r.vatCode);
            valid = key && codes.vatRate(*key).has_value();
        }
        if (!valid) return JournalCheck{JournalRefusal::InvalidRow, i};
    }
    // An empty journal gets this far and passes, since 0 equals 0.
    Money debit, credit;
    for (const JournalRow& r : rows) {
        debit += r.debit.value_or(Money());
        credit += r.credit.value_or(Money());
    }
    if (debit != credit) return JournalCheck{JournalRefusal::Unbalanced, std::nullopt};
    // A separate pass, so that an unbalanced journal is reported as such before a code like "1."
    // is.
    for (size_t i = 0; i < rows.size(); ++i)
        if (isVatRow(rows[i]) && !journalVatCode(rows[i].vatCode)) return JournalCheck{JournalRefusal::VatCodeNotWhole, i};
    return std::nullopt;
}

Leg journalLeg(const JournalRow& r) {
    Leg leg;
    leg.account = r.account;
    leg.period = r.period;
    leg.date = r.date.value_or(Date::fromSerial(0));
    leg.reference = r.reference;
    leg.invoice = r.invoice;
    leg.description = r.description;
    leg.debit = r.debit.value_or(Money());
    leg.credit = r.credit.value_or(Money());
    if (isVatRow(r)) {
        // Writing the parsed number back evens out the spelling: "01" is stored as "1" and "+3" as
        // "3".
        if (const auto code = journalVatCode(r.vatCode)) leg.recon = std::to_string(*code);
        leg.hoev = r.hoev.value_or(0.0);
    }
    return leg;
}

// Deletes by the `Nr` of the rows handed in, so a row added to the table after they were read
// stays there.
void writeJournal(LedgerWriter& writer, const std::vector<JournalRow>& rows) {
    for (const JournalRow& r : rows) writer.append(journalLeg(r));
    std::vector<int64_t> nrs;
    nrs.reserve(rows.size());
    for (const JournalRow& r : rows) nrs.push_back(r.nr);
    writer.removeLines("Joernale", "\"Nr\"", nrs);
}

}  // namespace vt::capture
