#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "Report.h"
#include "StatementReports.h"
#include "Value.h"
#include "Workbook.h"

namespace vt {
class Connection;
class Dataset;
}  // namespace vt

namespace vt::ledger {

class EngineProgress;

// One leg as the ledger reports print it, read from the leg view. Values stay as stored: an empty
// amount, quantity, period or date is a null value.
struct ViewLeg {
    Value periode, datum, betaalVerw, faktuur, besonderhede, hoev, debiet, krediet, reconBTW;
};

// One account of the account view with its legs in view, in the leg view's order (period, then date).
struct ViewAccount {
    Value gbrek, rekening, hoev, debiet, krediet;
    std::vector<ViewLeg> legs;
};

// Walks the accounts in view in their order and, under each, its legs in view in the leg view's order,
// reading nothing by itself: `leg` gets the account's row and the leg's row of the leg view, valid for
// valueAt() while it runs. The leg view may be linked to the account view as its detail or hold legs of
// any account; either way a leg comes under the account it names. The account view's cursor is put back.
void walkLedgerView(Dataset& accounts, Dataset& legs, const std::function<void(int accountRow, int legRow)>& leg);

// Reads the accounts in view, in their order, each with the legs in view under it. The leg view may be
// linked to the account view as its detail (the ledger window's views are) or hold legs of any account;
// either way a leg lands under the account it names. The account view's cursor is put back where it was.
std::vector<ViewAccount> readLedgerView(Dataset& accounts, Dataset& legs);

// A line that carries nothing: debit, credit and quantity all zero or empty. The detailed ledgers leave
// such account and leg lines out unless zero accounts are to be printed.
bool isZeroLine(const Value& debit, const Value& credit, const Value& hoev);

enum class DetailedLedger { Plain, PerPeriod };

// The one-row heading record of a detailed ledger: "CDS_GBDetail" for the plain one (Label9, Label10,
// Label1, OpskrifLabel, BRekLabel, ERekLabel), "CDS_GBPerDet" for the one per period (Label11,
// OpskrifLabel, BRekLabel, ERekLabel).
HeadingRecord detailedLedgerRecord(DetailedLedger kind);

// The period line of a detailed ledger's heading: "for period " + P1 + " to " + P2, P1 and P2 being the
// first two characters of the chosen period entries, then " and from D1 to D2" when periods and dates are
// both chosen. Without "Use Periods" the chosen entries were not applied, so the heading names the first
// and last entries of the period lists instead (what the dialog preselects).
QString detailedLedgerPeriodText(const StatementOptions& o, const QString& firstPeriodEntry,
                                 const QString& lastPeriodEntry);

// Fills and posts the heading record: "Prepared by <company>", "<company>( <year> )" (two blanks after the
// bracket for the per-period one), "Detailed Leger", the period text and the chosen account entries.
void fillDetailedLedgerHeading(DetailedLedger kind, HeadingRecord& record, const QString& company,
                               const QString& year, const QString& periodText, const QString& beginAccount,
                               const QString& endAccount);

// The printed detailed ledger over the views (after the recalculation has stored the balances the account
// lines print), headed from the record. Without `printZero`, zero account lines are left out together with
// their legs, and zero leg lines by themselves. The plain ledger prints every other account, also one
// without legs; the per-period one prints only accounts with legs in view, each period of them under an
// "Initial balance as on period" line (also when all legs of that period are left out). The report keeps
// its own copy of the rows.
std::unique_ptr<report::Report> makeDetailedLedgerReport(DetailedLedger kind, Dataset& accounts, Dataset& legs,
                                                        const HeadingRecord& heading, bool printZero);

// The "Detailed Ledger" sheet: title and account range, then one block per written account (heading row,
// account row, leg heading row, its legs), one empty row before each block. Without `printZero`, a zero
// account is skipped with its legs and zero legs are skipped. No totals, no formulas. `accountDone` runs
// once for every account in view, skipped ones included.
Workbook makeDetailedLedgerSheet(DetailedLedger kind, Dataset& accounts, Dataset& legs, const HeadingRecord& heading,
                                 bool printZero, const std::function<void()>& accountDone = {});

// The per-period totals of the accounts in view from the legs in view: `D0`..`D12` and `K0`..`K12` of each
// account in view are worked out from its legs in view (an empty period counts as 0, periods outside 0 to
// 12 are skipped), each period's net kept on its larger side, a net of exactly zero and a side strictly
// between -0.01 and 0.01 stored empty, as periodTotals nets. Accounts outside the view keep theirs. Exact
// money, one transaction; the views are not refreshed.
void viewPeriodTotals(Connection& db, Dataset& accounts, Dataset& legs, EngineProgress* progress = nullptr);

}  // namespace vt::ledger
