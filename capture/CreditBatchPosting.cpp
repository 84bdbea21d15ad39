/*
 * Reads a stored batch, checks its codes and turns each line into ledger legs, with the debtor or
 * creditor on the side opposite the income or expense account. The functions build on each other:
 * the list from readCreditLines should pass firstInvalidCreditLine before writeCreditBatch posts
 * it and deletes the same rows. No transaction is opened here, so keeping the writes and the
 * deletion together is up to the caller.
 */
#include "CreditBatchPosting.h"

#include <sqlite3.h>

#include "Connection.h"
#include "Errors.h"
#include "Schema.h"
#include "StoredValues.h"

namespace vt::capture {

const char* creditBatchTable(CreditBatchKind kind) { return kind == CreditBatchKind::Sales ? "DebBondel" : "KredBondel"; }

// Rowid order matters beyond tidiness, because the window turns an index in this list into a
// record number.
std::vector<CreditLine> readCreditLines(Connection& db, CreditBatchKind kind) {
    sqlite3_stmt* st = db.prepare(
        "SELECT rowid, \"DRekNo\", \"RekNo\", \"Periode\", \"Datum\", \"Faktuur\", \"Besonderhede\", \"BTW\", "
        "\"Inklusief\", \"Recon\", \"KosteKode\" FROM " + quoteIdent(creditBatchTable(kind)) + " ORDER BY rowid");
    std::vector<CreditLine> lines;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        CreditLine l;
        l.rowid = sqlite3_column_int64(st, 0);
        l.party = storedText(st, 1);
        l.account = storedText(st, 2);
        l.period = storedInteger(st, 3);
        l.date = storedDate(st, 4);
        l.invoice = storedText(st, 5);
        l.description = storedText(st, 6);
        l.vatCode = storedInteger(st, 7);
        l.inclusive = storedMoney(st, 8);
        l.recon = storedInteger(st, 9).value_or(0) != 0;
        l.costCode = storedText(st, 10);
        lines.push_back(std::move(l));
    }
    // Any end other than SQLITE_DONE is a failure. The message is fetched before the reset, and
    // the reset comes before the throw so the statement is not left mid-query.
    const std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db.handle());
    sqlite3_reset(st);
    if (!error.empty()) throw DatabaseError(error);
    return lines;
}

// Empty codes fail like unknown ones, and an empty batch passes. Amount, date and cost code are
// not checked here: an empty amount posts as zero.
std::optional<size_t> firstInvalidCreditLine(const std::vector<CreditLine>& lines, const CodeTables& codes) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const CreditLine& l = lines[i];
        const bool valid = l.party && codes.hasAccount(*l.party) && l.account && codes.hasAccount(*l.account) &&
                           l.period && codes.hasPeriod(*l.period) && l.vatCode && codes.vatRate(*l.vatCode);
        if (!valid) return i;
    }
    return std::nullopt;
}

CreditLinePosting postingOfCreditLine(const CreditLine& line, CreditBatchKind kind, const CodeTables& codes,
                                      VatBasis basis) {
    const Side side = kind == CreditBatchKind::Sales ? Side::Credit : Side::Debit;
    const std::string text = line.description.value_or("");

    CapturedLine c;
    c.account = line.account;
    c.side = side;
    c.period = line.period;
    c.date = line.date.value_or(Date::fromSerial(0));
    c.invoice = line.invoice;
    // The texts cross over: with debtor 600/001, account 100/000 and "Paint", this one reads
    // "600/001 - Paint" and the debtor's leg "100/000 - Paint".
    c.accountText = line.party.value_or("") + " - " + text;
    c.description = line.description;
    c.vatCode = line.vatCode;
    c.inclusive = line.inclusive.value_or(Money());
    c.costCode = line.costCode;

    LegRules rules;
    rules.vatAccount = basis == VatBasis::Payment ? "801/000" : "800/000";
    rules.release = ReleaseLeg::Never;
    rules.cashFlowRecord = SideRecordRule::Never;
    LinePosting p = postingOfLine(c, codes, basis, rules);

    Leg party;
    party.account = line.party;
    party.period = c.period;
    party.date = c.date;
    party.invoice = line.invoice;
    party.description = line.account.value_or("") + " - " + text;
    party.hoev = 1.0;
    (otherSide(side) == Side::Debit ? party.debit : party.credit) = p.split.inclusive;
    // The mark goes on the debtor's or creditor's leg alone.
    if (line.recon) party.recon = "1";

    CreditLinePosting out;
    out.split = p.split;
    out.legs = std::move(p.legs);
    out.legs.push_back(std::move(party));
    out.cost = std::move(p.cost);
    return out;
}

void writeCreditBatch(LedgerWriter& writer, const CodeTables& codes, CreditBatchKind kind,
                      const std::vector<CreditLine>& lines, VatBasis basis) {
    for (const CreditLine& line : lines) {
        const CreditLinePosting p = postingOfCreditLine(line, kind, codes, basis);
        for (const Leg& leg : p.legs) writer.append(leg);
        if (p.cost) writer.append(*p.cost);
    }
    // Deleting by the rowids that were read leaves a line added since then in place. It comes
    // after the appends, so one that throws leaves the batch undeleted.
    std::vector<int64_t> rowids;
    rowids.reserve(lines.size());
    for (const CreditLine& line : lines) rowids.push_back(line.rowid);
    writer.removeLines(creditBatchTable(kind), "rowid", rowids);
}

}  // namespace vt::capture
