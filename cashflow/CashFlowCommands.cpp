#include "CashFlowCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <memory>

#include "CashFlowBudget.h"
#include "CashFlowCommandSupport.h"
#include "CashFlowDetail.h"
#include "CashFlowDetailPerPeriod.h"
#include "CashFlowFrame.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Dataset.h"
#include "Desktop.h"
#include "Dialogs.h"
#include "GrootbUnit.h"
#include "OpsiesF.h"
#include "PeriodeOpstelF.h"
#include "PreviewWindow.h"
#include "Progress.h"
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
    CommandScope scope;
    Dataset& kv = *window.KTable;

    window.whileBusy([&] { writeReport(db, kv, {}); });
    const PeriodTable periods = readPeriods();
    if (periods.rows.empty()) {
        messageDlg("There are no periods - set up the periods first", MsgType::Warning, Buttons::Ok);
        return;
    }

    OpsiesForm = new TOpsiesForm(nullptr, &db);
    TOpsiesForm::setControlEnabled(OpsiesForm->BRekList, false);
    TOpsiesForm::setControlEnabled(OpsiesForm->ERekList, false);
    OpsiesForm->PerCheck->setChecked(true);
    OpsiesForm->PerCheckClick();
    OpsiesForm->PerCheck->setEnabled(false);
    OpsiesForm->DatCheck->setEnabled(false);
    if (OpsiesForm->showModal() != mrOk) return;
    const int b = periodOfEntry(OpsiesForm->BPerList->currentText());
    const int e = periodOfEntry(OpsiesForm->EPerList->currentText());

    const Language language = toSheet ? Language::English : Language::Afrikaans;
    CashRows rows;
    window.whileBusy([&] {
        window.BerekenTotale();
        const RangeColumns cols = rangeColumns(readAccounts(*window.HTable), b, e, BankSet::WithoutHead);
        rows = statementRows({cols.actual, cols.budget}, language);
        writeReport(db, kv, rows);
    });

    const PeriodTable::Row* first = periods.find(b);
    const PeriodTable::Row* last = periods.find(e);
    ledger::HeadingRecord& heading = window.CDS_ProefBalans;
    scope.open(heading);
    heading.edit();
    heading.setText("OpskrifLabel", summaryHeading(first ? first->begin : Date(), last ? last->end : Date()));
    heading.post();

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
        const std::array<ColumnSums, 12> cols = periodColumns(readAccounts(*window.HTable));
        writeReport(db, kv, statementRows({cols.begin(), cols.end()}, language));
    });

    const std::array<QString, 12> months = monthHeadings(period1Begin());
    ledger::HeadingRecord& record = kvPerPeriodeRecord();
    scope.open(record);
    record.edit();
    for (int c = 0; c < 12; ++c) record.setText("M" + std::to_string(c + 1), months[static_cast<size_t>(c)]);
    record.post();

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
