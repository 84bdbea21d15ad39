#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BTWunit.h"
#include "Money.h"
#include "Report.h"
#include "StatementReports.h"
#include "Value.h"
#include "Workbook.h"

namespace vt {
class Connection;
class Dataset;
}  // namespace vt

namespace vt::ledger {

// The VAT control account: its legs carry the VAT code in `ReconBTW` and the VAT-inclusive amount of
// their line in `Hoev`. The VAT provision account 801/000 is never reported.
inline constexpr const char* kVatControlAccount = "800/000";

// The inclusive column a VAT leg's `Hoev` counts in. Exactly one side, or none for a leg with both sides
// empty: the side whose amount is not zero; with both sides zero (a journal or carried leg holds 0 on its
// empty side), the credit side; with one side empty, the other.
enum class InclusiveSide { None, Debit, Credit };
InclusiveSide inclusiveSide(const Value& debit, const Value& credit);

// A VAT code as the legs carry it in `ReconBTW`: "3" for the code 3, cut after three characters.
std::string codeText(const Value& btwKode);

// One VAT code's totals over the VAT legs in view, exact: the type the VAT codes window reads.
using VatTypeTotals = ::VatTypeTotals;

// One entry per row of `codes` (the VAT codes window's BTWTipes rows, in BTWKode order), summed over the
// legs in view of the VAT control account whose `ReconBTW` equals the entry's code. A leg with an empty
// or unknown code counts nowhere; an empty side adds 0.
std::vector<VatTypeTotals> vatTotals(Dataset& codes, Dataset& accounts, Dataset& legs);

// Stores the totals: `Debiet` := VatDebit and `Krediet` := VatCredit of every BTWTipes row whose code has
// an entry, a number on both sides (0 for a code without legs). One transaction; the VAT codes window's
// dataset must be refreshed to show them.
void storeVatTotals(Connection& db, const std::vector<VatTypeTotals>& totals);

// The heading line of the VAT reports: "for period " + p1 + " to " + p2 from the first two characters of
// the chosen period entries (a one-digit period keeps its blank), then " and from d1 to d2" when dates are
// chosen as well; without periods "for all existing dates".
QString vatHeadingLine(const StatementOptions& o);

// The leg filter of one code's VAT detail: "(ReconBTW = '<code>' ) and " + the base filter.
std::string vatDetailFilter(const std::string& code, const std::string& baseFilter);

// The printed VAT summary over `codes` (every row, codes without legs too) with their stored totals and
// the inclusive amounts the VAT codes window's calculated fields derive; summed in the footer. The title
// is the company, "VAT Summary" and `OpskrifLabel` of the heading record.
std::unique_ptr<report::Report> makeVatSummaryReport(Dataset& codes, const QString& company,
                                                     const HeadingRecord& heading);

// The "VAT Summary" sheet: title, headings, one row per VAT code as printed, and a totals row of SUM
// formulas carrying their exact sums ("=0" with no codes). `rowWritten` runs after each code row.
Workbook makeVatSummarySheet(Dataset& codes, const QString& company, const QString& headingLine,
                             const std::function<void()>& rowWritten = {});

// One VAT leg as the detail reports list it, with its inclusive amount on its one side.
struct VatDetailLeg {
    Value datum, faktuur, betaalVerw, besonderhede, debiet, krediet;
    Value inkDebiet, inkKrediet;  // empty for a leg with neither side set
};

// The legs of one VAT code, in the leg view's order (period, then date).
struct VatCodeDetail {
    std::string code;
    std::string description;
    std::vector<VatDetailLeg> legs;
};

// The VAT legs in view of each code of `codes`, in code order; codes without legs are left out.
std::vector<VatCodeDetail> vatDetail(Dataset& codes, Dataset& accounts, Dataset& legs);

// The printed VAT detail of one code, its four amount columns summed in the footer. The report keeps its
// own copy of the legs.
std::unique_ptr<report::Report> makeVatDetailReport(const VatCodeDetail& code, const QString& company,
                                                    const HeadingRecord& heading);

// The "VAT Detail Report" sheet: the title row, then per code a code row, a heading row, its legs and a
// totals row of SUM formulas over its legs, one empty row between codes. `legWritten` runs after each leg.
Workbook makeVatDetailSheet(const std::vector<VatCodeDetail>& codes, const QString& company,
                            const QString& headingLine, const std::function<void()>& legWritten = {});

}  // namespace vt::ledger
