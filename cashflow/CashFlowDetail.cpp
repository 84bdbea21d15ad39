/*
 * Builds the cash-flow statement over a range of periods with account lines placed under its rows,
 * and shows it in a preview or a sheet. The statement rows are computed first from whole classes,
 * and the account lines are then slotted in by row position, so the lines never feed back into a
 * total. The finished rows go into KVloei, from which both outputs are made. The row positions
 * used here depend on the order in which statementRows returns its rows.
 */
#include "CashFlowDetail.h"

#include <algorithm>

#include "CashFlowCommandSupport.h"
#include "Connection.h"
#include "Dataset.h"
#include "GrootbUnit.h"
#include "StatementReports.h"

namespace vt::cashflow {

namespace {

using report::BandKind;

// Where the rows of the statement stand, as statementRows returns them.
constexpr size_t kFirstPayments = 6, kOpeningBank = 13, kLedgerClosing = 15;

const QString kLineIndent = QStringLiteral("     ");

}  // namespace

CashRows detailRows(const std::vector<AccountAmounts>& accounts, int b, int e, bool debtorsAndCreditors,
                    Language l) {
    // The rows leave the head bank account out, while the lines below include it, so the two need
    // not add up. With 50 on 900-000 and 200 on another bank account, the closing row shows 200
    // and the lines show 50 and 200.
    const RangeColumns sums = rangeColumns(accounts, b, e, BankSet::WithoutHead);
    CashRows statement = statementRows({sums.actual, sums.budget}, l);

    // Every account's class is found once; the lines see the whole of group 900 as banks.
    std::vector<CashClass> classes;
    classes.reserve(accounts.size());
    for (const AccountAmounts& a : accounts) classes.push_back(classify(a.gbrek, BankSet::WithHead));

    // The limits keep every index inside the thirteen periods 0 to 12. If the range is back to
    // front, the loops below do not run and the sums stay zero.
    const int from = std::max(b, 0), to = std::min(e, 12);
    // The second argument is the first period the figures may start from: 0 for actual amounts, 1
    // for budget amounts. For b = 0 and e = 2 the credits cover periods 0, 1 and 2, and the budget
    // credits cover 1 and 2.
    auto overRange = [&](const std::array<Money, 13>& field, int firstPeriod) {
        Money s;
        for (int p = std::max(from, firstPeriod); p <= to; ++p) s += field[static_cast<size_t>(p)];
        return s;
    };

    CashRows out;
    out.reserve(statement.size() + accounts.size());
    auto line = [&](const AccountAmounts& a, Money amount, Money budget) {
        // The test looks at the actual amount alone, so an account with a budget but no actual
        // amount gets no line.
        if (amount.isZero()) return;
        CashRow r{kLineIndent + accountLineText(a), {}};
        r.amounts[0] = amount;
        r.amounts[1] = budget;
        out.push_back(std::move(r));
    };
    auto classLines = [&](int classIdx, bool receipts) {
        for (size_t i = 0; i < accounts.size(); ++i) {
            if (classIndex(classes[i]) != classIdx) continue;
            const AccountAmounts& a = accounts[i];
            if (receipts) line(a, overRange(a.k, 0), overRange(a.bk, 1));
            else line(a, overRange(a.d, 0), overRange(a.bd, 1));
        }
    };
    // Opening lines add up the periods before b: for b = 3 these are 0, 1 and 2. For b = 0 there
    // are none, so each balance is zero and no opening line appears. The same figure goes in both
    // columns, as the budget column of the statement also opens with the actual balance.
    auto bankLines = [&](bool opening) {
        for (size_t i = 0; i < accounts.size(); ++i) {
            if (classes[i] != CashClass::Bank) continue;
            const AccountAmounts& a = accounts[i];
            if (opening) {
                Money before;
                for (int p = 0; p < b && p <= 12; ++p) before += a.net(p);
                line(a, before, before);
                continue;
            }
            // The actual balance runs from period 0, so it includes what was brought forward. The
            // budget figure starts at period 1 and is a movement, not a balance.
            Money closing, budgeted;
            for (int p = 0; p <= to; ++p) closing += a.net(p);
            for (int p = 1; p <= to; ++p) budgeted += a.bd[static_cast<size_t>(p)] - a.bk[static_cast<size_t>(p)];
            line(a, closing, budgeted);
        }
    };
    // The income-statement and balance-sheet classes are always listed, the debtors and creditors on
    // request, the VAT class never.
    auto listed = [&](int classIdx) { return classIdx <= 1 || (debtorsAndCreditors && classIdx <= 3); };

    for (size_t r = 0; r < statement.size(); ++r) {
        out.push_back(std::move(statement[r]));
        // The row number doubles as a class number: row 1 takes the receipts of class 1, and row 7
        // the payments of class 7 - 6 = 1. Row 5, the total of the receipts, gives -1 and gets no
        // lines. The subtraction is done on signed numbers so that rows before the payments come
        // out negative.
        const int receiptsClass = static_cast<int>(r);
        const int paymentsClass = static_cast<int>(r) - static_cast<int>(kFirstPayments);
        if (r < kClassCount && listed(receiptsClass)) classLines(receiptsClass, true);
        else if (paymentsClass >= 0 && paymentsClass < kClassCount && listed(paymentsClass)) classLines(paymentsClass, false);
        else if (r == kOpeningBank) bankLines(true);
        else if (r == kLedgerClosing) bankLines(false);
    }
    return out;
}

std::unique_ptr<report::Report> makeDetailReport(Dataset& table, const QString& company,
                                                 const ledger::HeadingRecord& heading) {
    auto r = std::make_unique<report::Report>("FR_KVDetail");
    r->setTitle("Cash Flow Detail");
    const double w = r->page.printableWidthMm();  // 190 mm between the 10 mm margins
    constexpr double kDesc = 120, kAmount = 35;
    // The columns fill the printable width: 120 + 35 + 35 = 190 mm. Changing one means changing
    // another.
    const double budgetAt = kDesc + kAmount;

    report::Band& title = r->addBand(BandKind::ReportTitle, 18);
    title.addText({0, 0, w, 9}, "[FRDS_Table1Formreg.Naam]").name("Naam").size(16).bold().center();
    title.addText({0, 9, w, 9}, "[" + QString::fromStdString(heading.reportName()) + ".OpskrifLabel]")
        .name("OpskrifLabel")
        .size(16)
        .bold()
        .center();

    report::Band& head = r->addBand(BandKind::PageHeader, 7);
    head.addBox({0, 0, w, 7}, 0.3);
    head.addText({0, 0, kDesc, 7}, "Description").name("HeadDescription").size(12).bold().center();
    head.addText({kDesc, 0, kAmount, 7}, "Amount").name("HeadAmount").size(12).bold().center();
    head.addText({budgetAt, 0, kAmount, 7}, "Budget").name("HeadBudget").size(12).bold().center();

    report::Band& data = r->addBand(BandKind::MasterData, 7);
    data.addText({0, 0, kDesc, 7}, "[Beskrywing]").name("Beskrywing").size(10).padding(1.5);
    data.addText({kDesc, 0, kAmount, 7}, "[P1]").name("P1").size(10).center();
    data.addText({budgetAt, 0, kAmount, 7}, "[P2]").name("P2").size(10).center();
    // Replaces the text of both amount fields before each row is printed, so that an empty amount
    // prints as blank and not as 0.
    r->onBeforeRow = [](report::RowContext& row) {
        for (const char* f : {"P1", "P2"}) {
            const Value v = row.value(f);
            row.setText(f, v.isNull() ? QString() : plainAmount(v.toMoney()));
        }
    };

    report::Band& footer = r->addBand(BandKind::PageFooter, 6);
    footer.addText({0, 0, 81, 6}, "Printed: [Date], [Time]").name("Printed").size(10);
    footer.addText({w - 81, 0, 81, 6}, "Page: [Page#]").name("PageNo").size(10).right();

    r->setDataset(table, "FRDS_KTable");
    r->setVariable("FRDS_Table1Formreg.Naam", Value(company.toStdString()));
    heading.addTo(*r);
    return r;
}

Workbook makeDetailSheet(const CashRows& rows, const QString& company, const QString& headingLine,
                         const std::function<void()>& rowWritten) {
    return makeRangeSheet("Detail", 50, 15, company + " " + headingLine, rows, rowWritten);
}

void cashFlowDetail(TGrootbForm& window, bool toSheet) {
    if (window.busy()) return;
    Connection& db = yearConnection(window);
    CommandScope scope;
    Dataset& kv = *window.KTable;

    const std::optional<RangeChoice> range = chooseRange(window, db, true);
    if (!range) return;

    const Language language = toSheet ? Language::English : Language::Afrikaans;
    window.whileBusy([&] {
        window.BerekenTotale();
        writeReport(db, kv,
                    detailRows(readAccounts(*window.HTable), range->begin, range->end, range->debtorsAndCreditors,
                               language));
    });

    ledger::HeadingRecord& heading = rangeHeading(window, scope, *range);

    const QString company = companyName(window);
    if (!toSheet) {
        showPreview(window, [&] { return makeDetailReport(kv, company, heading); });
        return;
    }
    const QString headingLine = heading.text("OpskrifLabel");
    presentSheet(window, kv.recordCount(), [&](const std::function<void()>& step) {
        return makeDetailSheet(readReport(kv), company, headingLine, step);
    });
}

}  // namespace vt::cashflow
