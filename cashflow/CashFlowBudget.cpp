/*
 * Produces the cash-flow budget as a print preview or a spreadsheet from the same stored rows.
 * cashFlowBudget() drives the run: it totals the accounts, asks about the detail, writes the rows
 * to KTable, fills the heading records and then branches to one of the two outputs. Both outputs
 * read the rows back from KTable, so the writing must come first. The heading records are open
 * just for the length of the command.
 */
#include "CashFlowBudget.h"

#include "CashFlowCommandSupport.h"
#include "CashFlowCommands.h"
#include "Connection.h"
#include "Dataset.h"
#include "Forms.h"
#include "GrootbUnit.h"
#include "StatementReports.h"

namespace vt::cashflow {

using report::BandKind;

QString budgetHeading(Language l) {
    return l == Language::English ? QStringLiteral("Budgets detail by period") : QStringLiteral("Begrotings detail per periode");
}

// The zero account lines are removed after the rows have been built, as a separate pass over the
// finished list.
CashRows budgetRows(const std::vector<AccountAmounts>& accounts, bool withDetail, Language l) {
    CashRows rows = perPeriodLineRows(accounts, Figures::Budget, withDetail, l);
    removeZeroAccountLines(rows);
    return rows;
}

std::unique_ptr<report::Report> makeBudgetReport(Dataset& table, const QString& company,
                                                 const ledger::HeadingRecord& heading,
                                                 const ledger::HeadingRecord& months) {
    auto r = std::make_unique<report::Report>("FR_Kontantvloeibegroting");
    r->setTitle("Cash Flow Budget");
    r->page.orientation = report::Orientation::Landscape;
    r->page.leftMm = r->page.rightMm = 5;
    r->page.topMm = r->page.bottomMm = 10;
    // The widths fill the page exactly: A4 landscape is 297 mm wide, less two margins of 5 gives
    // 287, and 53 for the description plus 12 columns of 19.5 is also 287. A change to one width
    // or margin has to be balanced by the others.
    constexpr double kBand = 287, kDesc = 53, kCol = 19.5;

    report::Band& title = r->addBand(BandKind::ReportTitle, 16);
    // The bracketed name is resolved from the variable set under the same name near the end of
    // this function; the two spellings must agree.
    title.addText({0, 0, kBand, 8}, "[FRDS_Table1Formreg.Naam]").name("Naam").size(16).bold().center();
    title.addText({0, 8, kBand, 8}, "[" + QString::fromStdString(heading.reportName()) + ".OpskrifLabel]")
        .name("OpskrifLabel")
        .size(16)
        .bold()
        .center();

    const QString rec = QString::fromStdString(months.reportName());
    report::Band& head = r->addBand(BandKind::PageHeader, 7);
    head.addText({0, 0, kDesc, 7}, "Description").name("HeadDescription").size(10).bold().center();
    report::Band& data = r->addBand(BandKind::MasterData, 7);
    data.addText({0, 0, kDesc, 7}, "[Beskrywing]").name("Beskrywing").size(10).padding(1);
    for (int c = 0; c < 12; ++c) {
        const QString n = QString::number(c + 1);
        // Column c starts after the description and c months: the first at 53 mm, the twelfth (c =
        // 11) at 267.5 mm, ending at 287.
        const double x = kDesc + c * kCol;
        head.addText({x, 0, kCol, 7}, "[" + rec + ".M" + n + "]").name("M" + n).size(10).bold().center();
        data.addText({x, 0, kCol, 7}, "[P" + n + "]").name("P" + n).size(10).center();
    }
    // The amounts stand as they are, without a display format of their own.
    r->onBeforeRow = [](report::RowContext& row) {
        for (int c = 1; c <= 12; ++c) {
            const QString f = "P" + QString::number(c);
            const Value v = row.value(f);
            row.setText(f, v.isNull() ? QString() : plainAmount(v.toMoney()));
        }
    };

    report::Band& footer = r->addBand(BandKind::PageFooter, 6);
    footer.addText({0, 0, 103, 6}, "Printed: [Date], [Time]").name("Printed").size(10);
    footer.addText({kBand - 55, 0, 55, 6}, "Page: [Page#]").name("PageNo").size(10).right();

    r->setDataset(table, "FRDS_KTable");
    r->setVariable("FRDS_Table1Formreg.Naam", Value(company.toStdString()));
    heading.addTo(*r);
    months.addTo(*r);
    return r;
}

Workbook makeBudgetSheet(const CashRows& rows, const QString& company, const QString& headingLine,
                         const std::array<QString, 12>& months, const std::function<void()>& rowWritten) {
    return makePeriodSheet("Budget", 30, company + " " + headingLine, rows, months, rowWritten);
}

void cashFlowBudget(TGrootbForm& window, bool toSheet) {
    // A second start is dropped while the window is at work; presentSheet() processes events
    // during its run, so a click can arrive then.
    if (window.busy()) return;
    Connection& db = yearConnection(window);
    // Declared before the heading records are opened, so that its destructor clears and closes
    // them on each way out, exceptions included. The preview is modal, so they are still open
    // while it shows.
    CommandScope scope;
    Dataset& kv = *window.KTable;

    const std::vector<AccountAmounts> accounts = totalledAccounts(window);
    // Only a plain "No" leaves the debtors and creditors out.
    const bool withDetail = askDebtorCreditorDetail() != mrNo;

    const Language language = toSheet ? Language::English : Language::Afrikaans;
    window.whileBusy([&] { writeReport(db, kv, budgetRows(accounts, withDetail, language)); });

    const std::array<QString, 12> monthNames = fillMonthHeadings(scope);
    ledger::HeadingRecord& months = kvPerPeriodeRecord();

    ledger::HeadingRecord& heading = window.CDS_ProefBalans;
    scope.open(heading);
    heading.edit();
    heading.setText("OpskrifLabel", budgetHeading(language));
    heading.post();

    const QString company = companyName(window);
    if (!toSheet) {
        showPreview(window, [&] { return makeBudgetReport(kv, company, heading, months); });
        return;
    }
    const QString headingLine = heading.text("OpskrifLabel");
    // The record count sets the length of the progress bar, and makeBudgetSheet() gets `step` as
    // its callback for rows written.
    presentSheet(window, kv.recordCount(), [&](const std::function<void()>& step) {
        return makeBudgetSheet(readReport(kv), company, headingLine, monthNames, step);
    });
}

}  // namespace vt::cashflow
