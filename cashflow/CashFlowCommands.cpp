/*
 * Carries out the cash-flow menu commands: one function picks the report from the menu item's
 * name, and the two summaries are built here. Both summaries take the same path: the totals are
 * recalculated, the accounts are summed into columns, the columns become statement rows, and those
 * rows replace the contents of KVloei. The preview and the sheet are then both made from that
 * table, so it must be written before either is shown. The heading record is filled between the
 * two steps and stays open until the command's scope ends.
 */
#include "CashFlowCommands.h"

#include <memory>

#include "CashFlowBudget.h"
#include "CashFlowCommandSupport.h"
#include "CashFlowDetail.h"
#include "CashFlowDetailPerPeriod.h"
#include "CashFlowFrame.h"
#include "Connection.h"
#include "Dataset.h"
#include "GrootbUnit.h"
#include "StatementReports.h"
#include "Workbook.h"

namespace vt::cashflow {

namespace {

std::vector<std::string> monthFields() {
    std::vector<std::string> f;
    for (int m = 1; m <= 12; ++m) f.push_back("M" + std::to_string(m));
    return f;
}

}  // namespace

// One object serves every call, so the report reads the same record that was opened and filled for
// the command. It is built on the first call.
ledger::HeadingRecord& kvPerPeriodeRecord() {
    static ledger::HeadingRecord record{"CDS_KVPerPeriode", "FRDS_KVPerPeriode", monthFields(), {}};
    return record;
}

std::optional<Date> period1Begin() {
    const PeriodTable t = readPeriods();
    // The second row in period-number order is period 1.
    if (t.rows.size() < 2) return std::nullopt;
    return t.rows[1].begin;
}

// The name must match exactly, including case. A name found in no branch does nothing and raises
// no error.
void runCashFlowReport(TGrootbForm& window, const QString& command) {
    if (command == "Opsomming1") cashFlowSummary(window, false);
    else if (command == "Summary1") cashFlowSummary(window, true);
    else if (command == "OpsommingperPeriode1") cashFlowSummaryPerPeriod(window, false);
    else if (command == "SummaryperPeriod1") cashFlowSummaryPerPeriod(window, true);
    else if (command == "Kontantvloeibegroting1") cashFlowBudget(window, false);
    else if (command == "CashFlowBudget1") cashFlowBudget(window, true);
    else if (command == "Detail1") cashFlowDetail(window, false);
    else if (command == "Detail2") cashFlowDetail(window, true);
    else if (command == "DetailperPeriode1") cashFlowDetailPerPeriod(window, false);
    else if (command == "DetailperPeriod1") cashFlowDetailPerPeriod(window, true);
}

void cashFlowSummary(TGrootbForm& window, bool toSheet) {
    if (window.busy()) return;
    Connection& db = yearConnection(window);
    // Declared before the dialog and the heading record come into use, so its destructor runs on
    // the cancelled return and on an exception as well.
    CommandScope scope;
    Dataset& kv = *window.KTable;

    const std::optional<RangeChoice> range = chooseRange(window, db, false);
    if (!range) return;
    const int b = range->begin, e = range->end;

    const Language language = toSheet ? Language::English : Language::Afrikaans;
    CashRows rows;
    window.whileBusy([&] {
        window.BerekenTotale();
        const RangeColumns cols = rangeColumns(readAccounts(*window.HTable), b, e, BankSet::WithoutHead);
        // The chosen range leaves account 900-000 out of the bank figures, while the summary per
        // period counts it. The two reports can therefore show different bank balances for the
        // same ledger.
        rows = statementRows({cols.actual, cols.budget}, language);
        writeReport(db, kv, rows);
    });

    ledger::HeadingRecord& heading = rangeHeading(window, scope, *range);

    const QString company = companyName(window);
    if (!toSheet) {
        showPreview(window, [&] { return makeSummaryReport(kv, company, heading); });
        return;
    }
    const QString headingLine = heading.text("OpskrifLabel");
    presentSheet(window, kv.recordCount(), [&](const std::function<void()>& step) {
        return makeSummarySheet(readReport(kv), company, headingLine, step);
    });
}

void cashFlowSummaryPerPeriod(TGrootbForm& window, bool toSheet) {
    if (window.busy()) return;
    Connection& db = yearConnection(window);
    CommandScope scope;
    Dataset& kv = *window.KTable;

    const Language language = toSheet ? Language::English : Language::Afrikaans;
    window.whileBusy([&] {
        window.BerekenTotale();
        // Column 0 holds period 1. Period 0 reaches these columns through the bank balances and
        // not through receipts or payments.
        const std::array<ColumnSums, 12> cols = periodColumns(readAccounts(*window.HTable));
        writeReport(db, kv, statementRows({cols.begin(), cols.end()}, language));
    });

    const std::array<QString, 12> months = fillMonthHeadings(scope);
    ledger::HeadingRecord& record = kvPerPeriodeRecord();

    const QString company = companyName(window);
    if (!toSheet) {
        showPreview(window, [&] { return makePerPeriodReport(kv, company, record); });
        return;
    }
    presentSheet(window, kv.recordCount(), [&](const std::function<void()>& step) {
        return makePerPeriodSheet(readReport(kv), company, months, step);
    });
}

}  // namespace vt::cashflow
