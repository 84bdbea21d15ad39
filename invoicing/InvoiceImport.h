#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VatBasis.h"

namespace vt {
class Connection;
}

namespace vt::invoicing {

// Why the year folder `name` of the program folder cannot be imported from while the year whose database is
// `openYearDatabase` is open: it is no direct sub-folder of the program folder (also through a link leading
// elsewhere), it is the open year itself (compared by the databases' canonical paths), or it holds no year
// database. Nothing when it can.
std::optional<std::string> refusedImportSource(const std::filesystem::path& programFolder, const std::string& name,
                                               const std::string& openYearDatabase);

// Why the wizard's filter cannot be used: the year is not four digits, a prefix is empty, or the two
// prefixes are the same.
std::optional<std::string> refusedImportFilter(const std::string& year, const std::string& invoicePrefix,
                                               const std::string& creditPrefix);

// How an import ended: the documents imported, those skipped with the reason, those whose stored total
// differs from the legs written, or the refusal (nothing written).
struct InvoiceImportReport {
    int imported = 0;
    std::vector<std::string> skipped;
    std::vector<std::string> totalsDiffer;
    std::string refusal;
};

// Posts into the open year the documents dated in calendar year `year` of the other year's history at
// `otherDatabase` (opened read-only): the accounts it lacks (number only), then per document the client leg
// (debit under the invoice prefix, credit under the credit-note prefix; where both prefixes match, the longer
// decides), per line the line leg with its amount without VAT and a VAT leg on 800/000 or, under payment
// basis, 801/000, worked out with the document's stored `Inklusief` and the other year's rate of the line's
// code; the client leg is the sum of the legs. A document already in the open year (a leg on its client
// account quoting its number in any case on the client leg's side), or dated in none of the open year's
// periods, is skipped. A missing VAT code or an account that is no account number refuses the whole
// import. Everything is written in one transaction: all of it, or on any error nothing. `step` runs after
// each document of each of the three passes, told how many steps are done of how many.
InvoiceImportReport importYearInvoices(Connection& year, const std::filesystem::path& otherDatabase,
                                       const std::string& yearText, const std::string& invoicePrefix,
                                       const std::string& creditPrefix, capture::VatBasis basis,
                                       const std::function<void(int done, int total)>& step = {});

}  // namespace vt::invoicing
