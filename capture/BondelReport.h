#pragma once
#include <QString>
#include <memory>

#include "BankBatchPosting.h"
#include "Report.h"

namespace vt {
class Dataset;
}

// The print of one page of a bank batch, landscape: the company name, the title ("Payment Bundle" or
// "Deposit Bundle") and the cash book (`GBRek` and `Rekening` of `cashBook` at its current row) at the top;
// one line per batch line of `lines` in the dataset's order (account, period, date, reference, invoice,
// VAT code, inclusive and exclusive amount, description); the sums of the exclusive and inclusive amounts
// at the end; the page number and the print date and time at the foot of every page.
std::unique_ptr<vt::report::Report> makeBatchReport(vt::capture::BatchPage page, vt::Dataset& lines,
                                                    vt::Dataset& cashBook, const QString& companyName);
