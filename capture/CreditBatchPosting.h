#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Posting.h"

namespace vt::capture {

// The two batches of invoices on account: sales to debtors (`DebBondel`) and purchases from creditors
// (`KredBondel`). A purchase stands on the other side of every leg and record a sale writes.
enum class CreditBatchKind { Sales, Purchases };

// The capture table of a batch.
const char* creditBatchTable(CreditBatchKind kind);

// One line of a credit batch, as it is stored. The tables have no key: a line is known by its rowid.
struct CreditLine {
    int64_t rowid = 0;
    std::optional<std::string> party;        // DRekNo: the debtor or creditor
    std::optional<std::string> account;      // RekNo: the income or expense account
    std::optional<int64_t> period;           // Periode
    std::optional<Date> date;                // Datum
    std::optional<std::string> invoice;      // Faktuur
    std::optional<std::string> description;  // Besonderhede
    std::optional<int64_t> vatCode;          // BTW
    std::optional<Money> inclusive;          // Inklusief
    bool recon = false;                      // Recon: the debtor's or creditor's leg is reconciled
    std::optional<std::string> costCode;     // KosteKode
};

// Every line of the batch in the order of its table (the order in which the lines were stored).
std::vector<CreditLine> readCreditLines(Connection& db, CreditBatchKind kind);

// The first line whose debtor or creditor account or whose income or expense account is not in the chart,
// whose period is empty or not in the period table, or whose VAT code is empty or not in the VAT table;
// nullopt when every line passes. Nothing asks whether the debtor or creditor account is one.
std::optional<size_t> firstInvalidCreditLine(const std::vector<CreditLine>& lines, const CodeTables& codes);

// What one line writes, in its order: the income or expense leg with the exclusive amount, the VAT leg on
// 800/000 (on 801/000 under payment basis, without any release leg) with the VAT or a stored 0 on its side,
// the debtor's or creditor's leg with the inclusive amount, and the cost record when the line's cost code
// is in `CostRek`. A sale credits income and VAT and debits the debtor; a purchase the other way round.
// The income or expense leg names the debtor or creditor before the line's text, the debtor's or
// creditor's leg the income or expense account; no leg has a reference.
struct CreditLinePosting {
    VatSplit split;
    std::vector<Leg> legs;
    std::optional<CostRecord> cost;
};
CreditLinePosting postingOfCreditLine(const CreditLine& line, CreditBatchKind kind, const CodeTables& codes,
                                      VatBasis basis);

// Writes every line's legs and cost record in the table's order and deletes every line from the batch's
// table. Runs inside the posting's transaction (runPosting).
void writeCreditBatch(LedgerWriter& writer, const CodeTables& codes, CreditBatchKind kind,
                      const std::vector<CreditLine>& lines, VatBasis basis);

}  // namespace vt::capture
