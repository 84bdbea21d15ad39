/*
 * Turns an open document into ledger legs and history rows and removes it from the open tables,
 * all in one database transaction. postDocument leads: it loads the code tables, has the document
 * and its number checked, lets documentRows work out the legs and totals, writes them, and moves
 * the PDF into place just before the commit. The totals are calculated once and feed the ledger
 * and the history header alike. The numbering counter lies outside the transaction and is raised
 * only after the commit.
 */
#include "DocumentPosting.h"

#include <sqlite3.h>

#include <system_error>

#include "Connection.h"
#include "DocumentColumns.h"
#include "InvoiceNumbering.h"

namespace vt::invoicing {

namespace fs = std::filesystem;
using capture::Leg;
using capture::Side;

namespace {

using columns::each;
using columns::integer;
using columns::money;
using columns::real;
using columns::text;

// Stores empty text as NULL; the column reader turns NULL back into an empty string, so a document
// reads back unchanged.
void bindText(sqlite3_stmt* st, int i, const std::string& v) {
    if (v.empty()) sqlite3_bind_null(st, i);
    else sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// No value becomes NULL, which keeps a missing period or VAT code apart from a real 0.
void bindInt(sqlite3_stmt* st, int i, std::optional<int64_t> v) {
    if (v) sqlite3_bind_int64(st, i, *v);
    else sqlite3_bind_null(st, i);
}

void bindReal(sqlite3_stmt* st, int i, std::optional<double> v) {
    if (v) sqlite3_bind_double(st, i, *v);
    else sqlite3_bind_null(st, i);
}

// Runs a statement once and leaves it ready for the next use. The error text is copied before the
// reset, since later SQLite calls may replace it, and the bindings are cleared so that no value
// carries over from one line to the next.
void done(Connection& db, sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    const std::string why = rc == SQLITE_DONE || rc == SQLITE_ROW ? std::string() : sqlite3_errmsg(db.handle());
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (!why.empty()) throw DatabaseError(why);
}

// Where the lines, their VAT and their cost records stand; the client's leg takes the other side.
Side lineSide(int type) { return type == 1 || type == 2 ? Side::Debit : Side::Credit; }

// The PDF files of one posting: the new file is put in place with the commit, and an earlier file of the
// same name is kept aside until then, so that a failed posting leaves the folder as it was.
class PdfSwap {
public:
    // Takes over the temporary file: unless commit is called, the destructor deletes it. An empty
    // temporary path means a posting without a PDF, and place then does nothing.
    PdfSwap(fs::path temporary, fs::path final) : temporary_(std::move(temporary)), final_(std::move(final)) {}
    ~PdfSwap() {
        // The error_code forms are used because an exception must not leave a destructor; a
        // clean-up step that fails is passed over.
        std::error_code ec;
        if (committed_) {
            // After a commit only the earlier file set aside is left to remove.
            if (!aside_.empty()) fs::remove(aside_, ec);
            return;
        }
        // The new file goes first, which frees the name for the earlier file to be renamed back.
        // placed_ guards this: a file under the final name that this object did not put there is
        // not deleted.
        if (placed_) fs::remove(final_, ec);
        if (!aside_.empty()) fs::rename(aside_, final_, ec);
        if (!temporary_.empty()) fs::remove(temporary_, ec);
    }
    void place() {
        if (temporary_.empty()) return;
        if (fs::exists(final_)) {
            aside_ = final_;
            // The suffix is added to the full name, so "A12.pdf" becomes "A12.pdf.replaced~" in
            // the same folder.
            aside_ += ".replaced~";
            fs::rename(final_, aside_);
        }
        fs::rename(temporary_, final_);
        // Reached only when the rename did not throw, so the flag is a true record of whose file
        // stands under the final name.
        placed_ = true;
    }
    // Call it only after the database commit; from then on the destructor keeps the new file and
    // drops the old one.
    void commit() { committed_ = true; }

private:
    fs::path temporary_, final_, aside_;
    bool placed_ = false, committed_ = false;
};

}  // namespace

// Reads the header first and returns nothing when it is missing, without querying the lines. Empty
// cells stay empty in the result, so checkDocument can tell a missing quantity from a quantity of
// 0.
std::optional<Document> readOpenDocument(Connection& year, const std::string& number) {
    sqlite3_stmt* h = year.prepare(
        "SELECT \"FaktuurNo\", \"Tipe\", \"Periode\", \"Datum\", \"GBRek\", \"Rekening\", \"Boodskap\", \"OrderNo\", "
        "\"Inklusief\" FROM \"faktuur2018\" WHERE \"FaktuurNo\" = ?");
    bindText(h, 1, number);
    std::optional<Document> doc;
    each(year, h, [&](sqlite3_stmt* st) {
        Document d;
        d.number = text(st, 0);
        d.type = static_cast<int>(integer(st, 1).value_or(0));
        d.period = integer(st, 2);
        if (sqlite3_column_type(st, 3) != SQLITE_NULL) d.date = Date::parse(text(st, 3));
        d.client = text(st, 4);
        d.clientName = text(st, 5);
        d.message = text(st, 6);
        d.orderNo = text(st, 7);
        d.inclusive = integer(st, 8).value_or(0) != 0;
        doc = std::move(d);
    });
    if (!doc) return std::nullopt;
    sqlite3_stmt* l = year.prepare(
        "SELECT \"Nr\", \"GBRek\", \"Rekening\", \"KosteKode\", \"Beskrywing\", \"Hoev\", \"EPrys\", \"BTWKode\" "
        "FROM \"FakDet2018\" WHERE \"FaktuurNo\" = ? ORDER BY \"Nr\"");
    bindText(l, 1, number);
    each(year, l, [&](sqlite3_stmt* st) {
        DocumentLine line;
        // The row's key is kept because postDocument later deletes the open lines by it.
        line.nr = sqlite3_column_int64(st, 0);
        line.account = text(st, 1);
        line.accountName = text(st, 2);
        line.costCode = text(st, 3);
        line.description = text(st, 4);
        line.quantity = real(st, 5);
        line.unitPrice = money(st, 6);
        line.vatCode = integer(st, 7);
        doc->lines.push_back(std::move(line));
    });
    return doc;
}

// Gives one LineAmounts for each line, in the same order, so documentRows can pair them by index.
// The total is the sum of the line sums: lines of 100.00 and 50.00 with VAT of 15.00 and 7.50 give
// 150.00, 22.50 and 172.50.
DocumentTotals documentTotals(const Document& doc, const capture::CodeTables& codes) {
    DocumentTotals t;
    for (const DocumentLine& line : doc.lines) {
        // A missing or unknown code is passed on as no rate; in a posting, checkDocument has
        // refused such a line already.
        const std::optional<double> rate = line.vatCode ? codes.vatRate(*line.vatCode) : std::nullopt;
        const LineAmounts a = lineAmounts(line.quantity.value_or(0.0), line.unitPrice.value_or(Money()), rate,
                                          doc.inclusive);
        t.lines.push_back(a);
        t.subTotal += a.subTotal;
        t.vat += a.vat;
    }
    t.total = t.subTotal + t.vat;
    return t;
}

// Works everything out in memory and writes nothing. It expects a document that checkDocument has
// passed.
DocumentRows documentRows(const Document& doc, const capture::CodeTables& codes, capture::VatBasis basis,
                          const std::string& pdf) {
    DocumentRows rows;
    rows.totals = documentTotals(doc, codes);
    const Side side = lineSide(doc.type);
    capture::LegRules rules;
    rules.release = capture::ReleaseLeg::VatOnProvisionUnderPaymentBasis;
    rules.accountHoev = capture::HoevRule::Quantity;
    rules.vatHoev = capture::HoevRule::Inclusive;
    rules.cashFlowRecord = capture::SideRecordRule::Never;
    rules.costRecord = capture::SideRecordRule::AnyCode;
    rules.vat = capture::VatRule::RateOfExclusive;
    if (!pdf.empty()) rules.document = pdf;
    // Turns an empty string into no value, so that a leg has an absent field and not a blank one.
    const auto opt = [](const std::string& s) { return s.empty() ? std::nullopt : std::optional<std::string>(s); };

    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const DocumentLine& line = doc.lines[i];
        capture::CapturedLine c;
        c.account = opt(line.account);
        c.side = side;
        c.period = doc.period;
        c.date = doc.date;
        c.reference = opt(doc.orderNo);
        c.invoice = opt(doc.number);
        c.accountText = doc.client + " - " + line.description;
        c.description = doc.clientName + " - " + line.account + " - " + line.description;
        c.vatCode = line.vatCode;
        // Taken from the totals and not calculated again, so the ledger line and the history
        // header rest on the same figure.
        c.exclusive = rows.totals.lines[i].subTotal;
        c.quantity = line.quantity;
        c.costCode = opt(line.costCode);
        capture::LinePosting p = capture::postingOfLine(c, codes, basis, rules);
        // The VAT leg names no order; the document's only reference is on the line and client legs.
        for (size_t k = 1; k < p.legs.size(); ++k) p.legs[k].reference.reset();
        if (p.cost) {
            // The cost record has no order number either, and takes the bare line description in
            // place of the longer ledger text.
            p.cost->reference.reset();
            p.cost->description = opt(line.description);
        }
        rows.lines.push_back(std::move(p));
    }

    // One leg for the whole document, on the side opposite to the lines and for the total with
    // VAT. For type 0, a line of 100.00 and its VAT of 15.00 stand in credit, and the client is
    // debited 115.00.
    Leg& client = rows.client;
    client.account = opt(doc.client);
    client.period = doc.period;
    client.date = doc.date;
    client.reference = opt(doc.orderNo);
    client.invoice = opt(doc.number);
    client.description = documentType(doc.type).clientLegText;
    (side == Side::Debit ? client.credit : client.debit) = rows.totals.total;
    if (!pdf.empty()) client.document = pdf;
    return rows;
}

// Returns the first reason found, or nothing when the document may be posted. A refusal about a
// line carries its index from 0, so the caller can point to the line; the others carry none.
// Missing entries are looked for in all lines before any code is looked up.
std::optional<DocumentRefusal> checkDocument(const Document& doc, const capture::CodeTables& codes) {
    if (!documentType(doc.type).posted) return DocumentRefusal{"A quotation is not posted to the general ledger"};
    if (doc.client.empty()) return DocumentRefusal{"Select a client for the invoice"};
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const DocumentLine& l = doc.lines[i];
        const int at = static_cast<int>(i);
        if (l.account.empty()) return DocumentRefusal{"Enter an account number for this transaction", at};
        if (l.description.empty()) return DocumentRefusal{"Enter a description for this transaction", at};
        if (!l.quantity) return DocumentRefusal{"Enter a quantity for this transaction", at};
        if (!l.unitPrice) return DocumentRefusal{"Enter an amount for this transaction", at};
        if (!l.vatCode) return DocumentRefusal{"Enter a tax code for this transaction", at};
    }
    // Runs only after the loop above has passed all lines, which is what makes reading *l.vatCode
    // here valid.
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const DocumentLine& l = doc.lines[i];
        const int at = static_cast<int>(i);
        if (!codes.hasAccount(l.account))
            return DocumentRefusal{"The account " + l.account + " of this transaction is not in the chart of accounts", at};
        if (!codes.vatRate(*l.vatCode))
            return DocumentRefusal{"The tax code " + std::to_string(*l.vatCode) + " of this transaction does not exist", at};
    }
    if (!doc.period || !codes.hasPeriod(*doc.period))
        return DocumentRefusal{"The period of the invoice " +
                               (doc.period ? std::to_string(*doc.period) + " " : std::string()) + "does not exist"};
    if (!codes.hasAccount(doc.client))
        return DocumentRefusal{"The client's account " + doc.client + " is not in the chart of accounts"};
    return std::nullopt;
}

// Collects the accounts, period and VAT codes that this document names, the client's account
// included. Load the tables again when the document changes, since checkDocument and documentRows
// look up these same codes.
capture::CodeTables documentCodes(Connection& year, const Document& doc) {
    std::vector<std::string> accounts{doc.client};
    std::vector<int64_t> vatCodes;
    for (const DocumentLine& l : doc.lines) {
        accounts.push_back(l.account);
        if (l.vatCode) vatCodes.push_back(*l.vatCode);
    }
    std::vector<int64_t> periods;
    if (doc.period) periods.push_back(*doc.period);
    return capture::CodeTables::readOnly(year, accounts, periods, vatCodes);
}

// Returns the reason the number cannot be used, or nothing when it can.
std::optional<std::string> refusedPostingNumber(Connection& year, const std::string& number, const std::string& prefix) {
    if (!numberPart(number, prefix))
        return "The number part of the document number " + number +
               " is not a whole number: the document cannot be posted under it";
    // Compared without regard to case, as the history looks documents up: with "INV12" posted,
    // "inv12" is refused, since a search could not reliably tell them apart.
    sqlite3_stmt* st = year.prepare("SELECT 1 FROM \"Gfaktuur2018\" WHERE \"FaktuurNo\" = ? COLLATE NOCASE LIMIT 1");
    bindText(st, 1, number);
    bool held = false;
    each(year, st, [&](sqlite3_stmt*) { held = true; });
    if (held) return "A posted document in the history already has the number " + number;
    return std::nullopt;
}

// Ends in one of three outcomes: Refused with a reason, Failed with an error text, or Posted. In
// the first two the commit was not completed and the PDF swap is undone on return.
DocumentPostingResult postDocument(Connection& year, const Document& doc, const DocumentPostingContext& context) {
    DocumentPostingResult result;
    // Declared outside the try block, so on an early exit the transaction ends first and the files
    // are put back afterwards.
    PdfSwap pdf(context.pdfTemporary, context.pdfFinal);
    // Also outside the try block, because the counter is compared after the commit.
    NumberingKeys keys;
    try {
        keys = readNumbering(context.yearFolder, doc.type);
        keys.prefix = postingPrefix(keys.prefix);
        Transaction tx(year);
        // Read inside the transaction, so the checks and the writes see the same state of the
        // database.
        const capture::CodeTables codes = documentCodes(year, doc);
        if (auto refusal = checkDocument(doc, codes)) {
            result.outcome = capture::PostingOutcome::Refused;
            result.refusal = std::move(refusal);
            return result;
        }
        if (auto why = refusedPostingNumber(year, doc.number, keys.prefix)) {
            result.outcome = capture::PostingOutcome::Refused;
            result.refusal = DocumentRefusal{*why};
            return result;
        }
        const capture::VatBasis basis = capture::readVatBasis(context.yearFolder);
        // The legs record the final path although the file is not there yet; place moves it there
        // before these rows are committed.
        const std::string location = context.pdfFinal.empty() ? std::string() : context.pdfFinal.string();
        const DocumentRows rows = documentRows(doc, codes, basis, location);

        capture::LedgerWriter writer(year);
        for (const capture::LinePosting& line : rows.lines) writer.write(line);
        writer.append(rows.client);

        // The history header keeps the totals as posted. The lines inserted below keep only
        // quantity, price and VAT code, so their amounts have to be worked out again when the
        // history is read.
        sqlite3_stmt* h = year.prepare(
            "INSERT INTO \"Gfaktuur2018\" (\"FaktuurNo\", \"Tipe\", \"Periode\", \"Datum\", \"GBRek\", \"Rekening\", "
            "\"Boodskap\", \"SubTotaal\", \"BTWTotaal\", \"Totaal\", \"Inklusief\", \"OrderNo\") "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        bindText(h, 1, doc.number);
        sqlite3_bind_int(h, 2, doc.type);
        bindInt(h, 3, doc.period);
        // Without a date the text is empty, and bindText stores NULL.
        bindText(h, 4, doc.date ? doc.date->toIso() : std::string());
        bindText(h, 5, doc.client);
        bindText(h, 6, doc.clientName);
        bindText(h, 7, doc.message);
        bindMoney(h, 8, rows.totals.subTotal);
        bindMoney(h, 9, rows.totals.vat);
        bindMoney(h, 10, rows.totals.total);
        sqlite3_bind_int(h, 11, doc.inclusive ? 1 : 0);
        bindText(h, 12, doc.orderNo);
        done(year, h);
        // Nr is not supplied, so the table numbers the rows itself. The lines go in in document
        // order, which the history follows when it sorts by Nr. The statement is prepared once and
        // reused, as done resets it each time.
        sqlite3_stmt* l = year.prepare(
            "INSERT INTO \"GFakDet2018\" (\"FaktuurNo\", \"GBRek\", \"Rekening\", \"KosteKode\", \"Beskrywing\", "
            "\"Hoev\", \"EPrys\", \"BTWKode\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (const DocumentLine& line : doc.lines) {
            bindText(l, 1, doc.number);
            bindText(l, 2, line.account);
            bindText(l, 3, line.accountName);
            bindText(l, 4, line.costCode);
            bindText(l, 5, line.description);
            bindReal(l, 6, line.quantity);
            bindMoney(l, 7, line.unitPrice);
            bindInt(l, 8, line.vatCode);
            done(year, l);
        }
        // The lines go by their keys, exactly those copied into the history; then the header.
        sqlite3_stmt* dl = year.prepare("DELETE FROM \"FakDet2018\" WHERE \"Nr\" = ?");
        for (const DocumentLine& line : doc.lines) {
            sqlite3_bind_int64(dl, 1, line.nr);
            done(year, dl);
        }
        sqlite3_stmt* dh = year.prepare("DELETE FROM \"faktuur2018\" WHERE \"FaktuurNo\" = ?");
        bindText(dh, 1, doc.number);
        done(year, dh);
        // Before the commit, so that a file that cannot be moved still stops the posting. If the
        // commit then throws, pdf restores the earlier file on return.
        pdf.place();
        tx.commit();
        // Only sets a flag, so nothing can fail between the database commit and this point of no
        // return for the files.
        pdf.commit();
    } catch (const std::exception& e) {
        // Database and file errors both arrive here, and the transaction has already gone out of
        // scope.
        result.outcome = capture::PostingOutcome::Failed;
        result.error = e.what();
        return result;
    }
    result.outcome = capture::PostingOutcome::Posted;
    const std::optional<int64_t> part = numberPart(doc.number, keys.prefix);
    // The counter moves only when the document used the number it stands at. With the counter at
    // 57, posting number 57 raises it, while a document numbered 40 leaves it alone.
    if (part && *part == keys.counter) {
        try {
            incrementInvoiceNumber(context.yearFolder, doc.type);
            result.counterRaised = true;
        } catch (const std::exception& e) {
            // The posting is already committed, so a failure here is reported beside the outcome
            // Posted and does not turn it into Failed.
            result.counterError = e.what();
        }
    }
    return result;
}

}  // namespace vt::invoicing
