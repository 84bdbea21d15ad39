#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Posting.h"

namespace vt::capture {

// The two pages of a bank batch, as `Bondel.Tipe` tells them apart.
enum class BatchPage { Payments = 0, Deposits = 1 };

// One line of a bank batch, a row of `Bondel`, as it is stored.
struct BatchLine {
    int64_t nr = 0;                           // Nr: the order in which the lines were stored
    std::optional<std::string> cashBook;      // GBRek
    std::optional<std::string> account;       // RekNo
    std::optional<std::string> cashFlowCode;  // KVRek
    std::optional<std::string> costCode;      // KosteKode
    std::optional<int64_t> period;            // Periode
    std::optional<Date> date;                 // Datum
    std::optional<std::string> reference;     // Verw
    std::optional<std::string> invoice;       // Faktuur
    std::optional<std::string> description;   // Besonderhede
    std::optional<int64_t> vatCode;           // BTW
    std::optional<Money> inclusive;           // Inklusief
    bool recon = false;                       // Recon
    std::optional<int64_t> page;              // Tipe
};

// The cash book's number in an entry of the window's cash-book list ("900/001 - Bank"): its first seven
// characters.
std::string cashBookOf(const std::string& listEntry);

// The lines of one page of one cash book, in stored order.
std::vector<BatchLine> readBatchLines(Connection& db, const std::string& cashBook, BatchPage page);

// The first line, in the order given (the grid's), whose account is not in the chart, whose period (an
// empty one counting as 0) is not in the period table, or whose VAT code is missing or not in the VAT
// table; nullopt when every line passes. Cash-flow and cost codes, dates and amounts are not checked.
// `beforeEachLine`, when given, is called before each line is checked (the window repaints).
std::optional<size_t> firstInvalidLine(const std::vector<BatchLine>& lines, const CodeTables& codes,
                                       const std::function<void()>& beforeEachLine = {});

// A batch line as the shared rules see it: a payment stands on the debit side, a deposit on the credit
// side; an empty period posts as period 0, a line without a date with the zero date, and the account leg
// names the cash book before the line's text.
CapturedLine capturedLineOf(const BatchLine& line, const std::string& cashBook, BatchPage page);

// The lines whose references are equal without regard to (ASCII) case; lines without a reference make one
// group. Built in one pass over the lines in stored order; the groups come in the order of their first
// lines.
struct ReferenceGroup {
    std::optional<std::string> reference;  // as typed on the line that opened the group
    std::vector<size_t> lines;             // indexes into the stored-order lines, in that order
    Money total;                           // the sum of their VAT-inclusive amounts
    Date latest = Date::fromSerial(0);     // the latest date (an undated line counts as the zero date)
    int64_t highestPeriod = 0;             // the highest period (an empty one counting as 0)
};
std::vector<ReferenceGroup> referenceGroups(const std::vector<BatchLine>& storedOrder);

// The group's contra leg on the cash book: the total on the side opposite the lines' own, the latest date,
// the highest period, the group's reference, and the last line's invoice number, account and text
// ("700/001 - Rent"); reconciled ("1") when that last line is.
Leg contraLeg(const ReferenceGroup& group, const std::vector<BatchLine>& storedOrder, const std::string& cashBook,
              BatchPage page, const LegRules& rules = {});

// What a posting of one page of a bank batch works on.
struct BankBatch {
    std::string cashBook;
    BatchPage page = BatchPage::Payments;
    std::vector<BatchLine> lines;         // in the grid's order
    std::function<void()> beforeEachLine;  // called before each line is written (the window repaints)
};

// Writes the batch: every line's legs and side records in the grid's order, then, group by group in
// stored order, deletes the group's lines from `Bondel` and writes its contra leg. Runs inside the
// posting's transaction (runPosting).
void writeBankBatch(LedgerWriter& writer, const CodeTables& codes, const BankBatch& batch, VatBasis basis,
                    const LegRules& rules = {});

}  // namespace vt::capture
