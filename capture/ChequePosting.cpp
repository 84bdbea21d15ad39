/*
 * Turns a typed cheque or deposit into ledger legs and side records, and writes them out. In split
 * mode, splitAmounts prices each line first, and the priced lines then feed both documentTotals
 * and splitModePosting, so the totals and the legs rest on the same amounts. In account mode a
 * single amount goes straight to accountModePosting. Both builders only fill a DocumentPosting in
 * memory. The database is touched in writeDocument alone, which appends the records and then
 * empties the split lines.
 */
#include "ChequePosting.h"

#include "Connection.h"

namespace vt::capture {

// With `inclusive` set, the VAT is divided out of the product first: 2 at 57.50 and 15% gives 115
// / 1.15, so a subtotal of 100.00 and VAT of 15.00. A missing quantity, price or rate counts as
// zero.
SplitAmounts splitAmounts(const SplitLine& line, std::optional<double> rate, bool inclusive) {
    const double r = rate.value_or(0);
    double product = line.quantity.value_or(0) * line.unitPrice.value_or(Money()).toDouble();
    if (inclusive) product = product / ((r + 100) / 100);
    SplitAmounts a;
    a.subtotal = Money::fromDouble(product);
    // VAT is worked out from the subtotal as Money holds it, not from the raw product, so it
    // agrees with the subtotal that is posted.
    a.vat = Money::fromDouble(a.subtotal.toDouble() * (r / 100));
    return a;
}

// Adds up amounts already converted per line. Exclusive plus VAT therefore equals the contra leg
// that splitModePosting builds from the same lines.
DocumentTotals documentTotals(const std::vector<SplitAmounts>& lines) {
    DocumentTotals t;
    for (const SplitAmounts& a : lines) {
        t.exclusive += a.subtotal;
        t.vat += a.vat;
    }
    return t;
}

std::string totalText(Money amount) {
    std::string s = amount.toString(2);
    // Pads on the left only; a longer amount is kept whole, never cut.
    if (s.size() < 12) s.insert(0, 12 - s.size(), ' ');
    return s;
}

// Accepts 0 to 12 with spaces around it, and leading zeros within three characters: "007" gives 7,
// while "13", "0012" and blank text give nothing.
std::optional<int64_t> documentPeriod(std::string_view text) {
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    // The length limit also keeps the sum below from overflowing.
    if (i == n || n - i > 3) return std::nullopt;
    int64_t v = 0;
    for (; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    if (v > 12) return std::nullopt;
    return v;
}

std::optional<Money> typedAmount(std::string_view text) {
    // The cut comes before the trimming, so leading blanks use up part of the 20 characters.
    const std::string cut = cutToWidth(text, 20);
    // The whole text must be the number: "12abc" is not an amount.
    size_t end = cut.size();
    while (end > 0 && (cut[end - 1] == ' ' || cut[end - 1] == '\t')) --end;
    size_t begin = 0;
    while (begin < end && (cut[begin] == ' ' || cut[begin] == '\t')) ++begin;
    if (begin == end) return std::nullopt;
    bool digit = false, dot = false;
    for (size_t i = begin; i < end; ++i) {
        const char c = cut[i];
        if (c >= '0' && c <= '9') digit = true;
        else if (c == '.' && !dot) dot = true;
        else if ((c == '-' || c == '+') && i == begin) continue;
        else return std::nullopt;
    }
    // Catches a lone sign or dot, which the loop lets through.
    if (!digit) return std::nullopt;
    return Money::parse(cut.substr(begin, end - begin));
}

namespace {

// Turns an empty text into an unset field, so that the record holds no value instead of an empty
// string.
std::optional<std::string> nonEmpty(const std::string& s) {
    if (s.empty()) return std::nullopt;
    return s;
}

// A leg of the document with its header fields filled in.
Leg documentLeg(const DocumentHeader& doc, const std::string& account, bool withInvoice) {
    Leg leg;
    leg.account = account;
    leg.period = doc.period;
    leg.date = doc.date;
    leg.reference = nonEmpty(doc.number);
    if (withInvoice) leg.invoice = nonEmpty(doc.invoice);
    return leg;
}

void putOn(Leg& leg, Side side, Money amount) {
    (side == Side::Debit ? leg.debit : leg.credit) = amount;
}

}  // namespace

// Builds two legs a line plus one contra leg. A cheque line of 100.00 with 15.00 VAT debits its
// account 100.00 and 800/000 15.00, and credits the cash book 115.00; a deposit swaps the sides.
DocumentPosting splitModePosting(DocumentKind kind, const DocumentHeader& doc, const std::vector<PricedLine>& lines) {
    const Side side = kind == DocumentKind::Cheque ? Side::Debit : Side::Credit;
    const std::string book = doc.cashBook();
    const std::string sideText = book + " / " + doc.payee;
    DocumentPosting p;
    p.legs.reserve(lines.size() * 2 + 1);
    Money sum;
    for (const PricedLine& l : lines) {
        Leg leg = documentLeg(doc, l.line.account.value_or(""), true);
        putOn(leg, side, l.amounts.subtotal);
        leg.hoev = l.line.quantity;
        leg.description = nonEmpty(book + " / " + l.line.description.value_or(""));
        p.legs.push_back(std::move(leg));
        // The contra amount is gathered from the very amounts put on the legs, which keeps debit
        // and credit equal.
        sum += l.amounts.subtotal;
    }
    for (const PricedLine& l : lines) {
        Leg leg = documentLeg(doc, "800/000", true);
        // A zero VAT still stands on its side, stored as 0, so that reports can tell where it stands.
        putOn(leg, side, l.amounts.vat);
        // The VAT leg carries the line's amount including VAT here, where the line's own leg
        // carries the quantity.
        leg.hoev = (l.amounts.subtotal + l.amounts.vat).toDouble();
        if (l.line.vatCode) leg.recon = std::to_string(*l.line.vatCode);
        const std::string account = l.line.account.value_or("");
        const std::string text = l.line.description.value_or("");
        leg.description = kind == DocumentKind::Cheque ? book + "/" + account + " / " + text
                                                       : book + "/" + account + "-" + text;
        p.legs.push_back(std::move(leg));
        sum += l.amounts.vat;
    }
    Leg contra = documentLeg(doc, book, true);
    putOn(contra, otherSide(side), sum);
    contra.description = nonEmpty(doc.payee);
    p.legs.push_back(std::move(contra));

    for (const PricedLine& l : lines) {
        // Lines without a code give no record, so this list can be shorter than the lines. The
        // amount includes VAT, unlike the cost records below, which take the subtotal.
        if (!l.line.cashFlowCode || l.line.cashFlowCode->empty()) continue;
        CashFlowRecord r;
        r.date = doc.date;
        r.code = l.line.cashFlowCode;
        r.amount = l.amounts.subtotal + l.amounts.vat;
        r.description = nonEmpty(sideText);
        r.reference = nonEmpty(doc.number);
        r.invoice = nonEmpty(doc.invoice);
        p.cashFlow.push_back(std::move(r));
    }
    for (const PricedLine& l : lines) {
        if (!l.line.costCode || l.line.costCode->empty()) continue;
        CostRecord r;
        r.code = l.line.costCode;
        r.period = doc.period;
        r.date = doc.date;
        r.reference = nonEmpty(doc.number);
        r.invoice = nonEmpty(doc.invoice);
        (side == Side::Debit ? r.debit : r.credit) = l.amounts.subtotal;
        r.description = nonEmpty(sideText);
        p.cost.push_back(std::move(r));
    }
    return p;
}

// Two legs of the same amount on opposite sides, the cash book first. `english` affects the
// cheque's text only.
DocumentPosting accountModePosting(DocumentKind kind, const DocumentHeader& doc, Money amount,
                                   const std::string& cashFlowEntry, const std::string& costCode, bool english) {
    const Side side = kind == DocumentKind::Cheque ? Side::Debit : Side::Credit;
    const std::string book = doc.cashBook();
    const std::string sideText = book + " / " + doc.payee;
    DocumentPosting p;
    // Neither leg gets the invoice number in this mode; it is kept on the cash-flow and cost
    // records.
    Leg contra = documentLeg(doc, book, false);
    putOn(contra, otherSide(side), amount);
    contra.description = nonEmpty(doc.payee);
    p.legs.push_back(std::move(contra));
    // The account is taken from the front of the payee text, so that text must begin with the
    // account number.
    Leg leg = documentLeg(doc, cutToWidth(doc.payee, 7), false);
    putOn(leg, side, amount);
    if (kind == DocumentKind::Cheque) leg.description = (english ? "Payment / " : "Betaling / ") + doc.cashBookEntry;
    else leg.description = "Betaling, dankie";
    p.legs.push_back(std::move(leg));

    if (!cashFlowEntry.empty()) {
        CashFlowRecord r;
        r.date = doc.date;
        // The code is cut from the front of the chosen entry, whereas `costCode` is stored as
        // passed.
        r.code = cutToWidth(cashFlowEntry, 7);
        r.amount = amount;
        r.description = nonEmpty(sideText);
        r.reference = nonEmpty(doc.number);
        r.invoice = nonEmpty(doc.invoice);
        p.cashFlow.push_back(std::move(r));
    }
    if (!costCode.empty()) {
        CostRecord r;
        r.code = costCode;
        r.period = doc.period;
        r.date = doc.date;
        r.reference = nonEmpty(doc.number);
        r.invoice = nonEmpty(doc.invoice);
        (side == Side::Debit ? r.debit : r.credit) = amount;
        r.description = nonEmpty(sideText);
        p.cost.push_back(std::move(r));
    }
    return p;
}

void writeDocument(LedgerWriter& writer, const DocumentPosting& posting) {
    for (const Leg& leg : posting.legs) writer.append(leg);
    for (const CashFlowRecord& r : posting.cashFlow) writer.append(r);
    for (const CostRecord& r : posting.cost) writer.append(r);
    // Runs last, so an exception from an append leaves the split lines in place. It removes every
    // row of the table, on the writer's own connection.
    writer.connection().execute("DELETE FROM \"Tjektoedeel\"");
}

}  // namespace vt::capture
