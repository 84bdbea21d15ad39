#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Posting.h"

namespace vt::capture {

// The two windows that post one document at a time: a cheque pays (its account and VAT legs on the debit
// side, the cash book credited), a deposit receives (every amount on the other side).
enum class DocumentKind { Cheque, Deposit };

// One split line of `Tjektoedeel` as the window holds it; the table is shared by both windows.
struct SplitLine {
    std::optional<std::string> account;       // GBRek
    std::optional<std::string> description;   // Beskrywing
    std::optional<std::string> cashFlowCode;  // KVRek
    std::optional<std::string> costCode;      // KosteKode
    std::optional<double> quantity;           // Hoev
    std::optional<Money> unitPrice;           // EPrys
    std::optional<int64_t> vatCode;           // BTWKode
};

// The worked-out amounts of a split line: its VAT-exclusive amount and its VAT, each kept at the four
// decimals of a money field.
struct SplitAmounts {
    Money subtotal;
    Money vat;
};

// Exclusive entry: the subtotal is quantity times unit price. Inclusive entry: that product divided by
// (rate + 100) / 100. The VAT is the stored subtotal times rate / 100. An empty rate (a code not in the
// VAT table) counts as 0; an empty quantity or price as 0.
SplitAmounts splitAmounts(const SplitLine& line, std::optional<double> rate, bool inclusive);

// The three totals of a document: exclusive, VAT, and their sum, exactly.
struct DocumentTotals {
    Money exclusive;
    Money vat;
    Money amount() const { return exclusive + vat; }
};
DocumentTotals documentTotals(const std::vector<SplitAmounts>& lines);

// A total as its box shows it: fixed-point with two decimals, right-aligned in twelve characters (a
// longer number is not cut).
std::string totalText(Money amount);

// The period box's text is a period number when it is a whole number from 0 to 12.
std::optional<int64_t> documentPeriod(std::string_view text);

// The document amount typed in account mode: its first 20 characters read as a number; nullopt when
// they do not.
std::optional<Money> typedAmount(std::string_view text);

// What the window's boxes hold for the document.
struct DocumentHeader {
    std::string number;    // Edit8: BetaalVerw of every leg, Verw of the side records
    std::string invoice;   // Edit3: Faktuur
    int64_t period = 0;
    Date date;
    std::string cashBookEntry;  // the whole text of the cash-book box ("900/001 - Bank")
    std::string payee;          // the text of the payee or payer box, as typed or chosen

    // The cash book's number: the first seven characters of its entry.
    std::string cashBook() const { return cutToWidth(cashBookEntry, 7); }
};

// A split line with the amounts the window worked out for it.
struct PricedLine {
    SplitLine line;
    SplitAmounts amounts;
};

// Everything a document in split mode writes, in the order it is written: an account leg for every line,
// a VAT leg for every line (on 800/000, the zero VAT stored as 0 on its side), one contra leg on the cash
// book carrying the exact sum of those legs, then a cash-flow record for every line with a cash-flow code
// and a cost record for every line with a cost code, without looking either code up.
struct DocumentPosting {
    std::vector<Leg> legs;
    std::vector<CashFlowRecord> cashFlow;
    std::vector<CostRecord> cost;
};
DocumentPosting splitModePosting(DocumentKind kind, const DocumentHeader& doc, const std::vector<PricedLine>& lines);

// Account mode: the contra leg on the cash book and the payee's leg for `amount`, no VAT leg; a cash-flow
// record when `cashFlowEntry` is not empty (its first seven characters the code), a cost record when
// `costCode` is not empty. `english` chooses the cheque's "Payment / " over "Betaling / ".
DocumentPosting accountModePosting(DocumentKind kind, const DocumentHeader& doc, Money amount,
                                   const std::string& cashFlowEntry, const std::string& costCode, bool english);

// Writes the document's rows and deletes every split line. Runs inside the posting's transaction.
void writeDocument(LedgerWriter& writer, const DocumentPosting& posting);

}  // namespace vt::capture
