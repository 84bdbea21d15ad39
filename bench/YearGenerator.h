#pragma once
#include <filesystem>

namespace vt {

// What a generated year looks like. The same YearSpec always gives the same rows.
struct YearSpec {
    int legs = 10000;       // rows of Transaksies, exactly
    int accounts = 300;     // rows of Kodelys; about 1000 suits years of 100k legs and more
    unsigned seed = 1;
    int firstYear = 2024;   // period 1 is March of this year, period 12 February of the next
    // Credit-sale documents, none unless asked for, so that a year without them is the same file it always was.
    int openDocuments = 0;      // rows of faktuur2018, of the five types
    int openLines = 0;          // rows of FakDet2018, spread over the open documents
    int historyDocuments = 0;   // rows of Gfaktuur2018, each with two lines in GFakDet2018
    // Costing, likewise none unless asked for.
    int costCentres = 0;   // rows of CostRek, codes KS001 upwards
    int costDetails = 0;   // rows of CostDetail over those codes, spread evenly over periods 1 to 12 by date
    bool budgets = false;  // a debit and a credit budget (BD1..BD12, BK1..BK12) for every account
    // Detail rows of credit purchases and sales (KredDet), likewise none unless asked for: each on a leg of a
    // debtor or creditor picked at random.
    int detailRows = 0;
    // Cash-flow accounts (KVRek, codes KV01 upwards) and the cash-flow detail the postings write beside the
    // bank legs (KvDetail, one row per bank or petty-cash leg, going round the legs again when more rows are
    // asked for than there are legs), likewise none unless asked for.
    int cashFlowCodes = 0;
    int cashFlowRows = 0;
};

// Writes a complete year database at dbFile (replacing any file there): every table of a year, a chart
// of accounts, the VAT codes 0 and 1, the periods 0 to 12, one company row and a ledger of balanced
// entries as the postings write them, and any documents asked for with their lines and totals. Throws
// std::runtime_error when the file cannot be written.
void generateYear(const std::filesystem::path& dbFile, const YearSpec& spec);

}  // namespace vt
