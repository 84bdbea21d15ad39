/*
 * Turns ledger accounts into the rows of a cash-flow statement and those rows into a stored table,
 * print layouts and sheets. Accounts are read into memory, sorted into classes by account number,
 * and summed per class into one column for each range or period. The columns then become sixteen
 * rows in a fixed order, which the functions that insert account lines rely on by position.
 * Writing the rows replaces everything in KVloei. The print layouts read that table directly,
 * while the sheets are built from rows handed to them.
 */
#include "CashFlowFrame.h"

#include <sqlite3.h>

#include <stdexcept>

#include "Connection.h"
#include "Dataset.h"
#include "StatementReports.h"

namespace vt::cashflow {

namespace {

using report::BandKind;

// Stops with the table and field name when a field is missing, so that a negative index is never
// used to read a value.
int need(const Dataset& ds, const std::string& field) {
    const int i = ds.fieldIndex(field);
    if (i < 0) throw std::invalid_argument(ds.name() + " has no field " + field);
    return i;
}

// A null amount counts as zero in the sums.
Money moneyOf(const Value& v) { return v.isNull() ? Money() : v.toMoney(); }

// In each pair the first text is Afrikaans and the second English, the order that lang() returns
// as 0 and 1.
struct ClassLabels {
    const char* receipts[2];
    const char* payments[2];
};
// The entries stand in the order of classIndex: income statement, balance sheet, debtors,
// creditors, VAT. Changing one order without the other puts labels on the wrong sums.
const ClassLabels kClassLabels[kClassCount] = {
    {{"Inkomstes (inkomstestaat)", "Income (income statement)"}, {"Uitgawes (inkomstestaat)", "Expenses (income statement)"}},
    {{"Lenings (balansstaat)", "Loans (balance sheet)"}, {"Betalings (balansstaat)", "Payments (balance sheet)"}},
    {{"Debiteure ontvangstes", "Debtors receipts"}, {"Beskikbaar gestel vir debiteure", "Made available to debtors"}},
    {{"Beskikbaar deur krediteure", "Available from creditors"}, {"Krediteure betalings", "Creditors payments"}},
    {{"BTW nog nie oorbetaal", "VAT not yet paid"}, {"BTW oorbetaal", "VAT payable"}},
};
// Indexed by the numeric value of Computed, so the order here must follow that enumeration.
const char* const kComputedLabels[6][2] = {
    {"Totale ontvangstes", "Total receipts"},
    {"Totale betalings", "Total payments"},
    {"Surplus/Tekort", "Surplus/Deficit"},
    {"Begin bank", "Start banking"},
    {"Eind banksaldo bereken", "End bank balance calculated"},
    {"Eind rekenaar saldo", "End computer balance"},
};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int lang(Language l) { return l == Language::English ? 1 : 0; }

// Takes the left and right edges in place of a width: span(100, 145, 1, 7) starts at 100 and is 45
// wide. Neighbouring columns can then share one edge value.
QRectF span(double x1, double x2, double top, double height) { return {x1, top, x2 - x1, height}; }

}  // namespace

// The first three characters decide the class, compared as text. Groups 600, 700, 800 and 900 must
// be tested before the range 501 to 999, which would otherwise claim them as balance sheet. So 120
// is income statement, 600 debtors and 650 balance sheet, while 000, 500 and an empty number
// belong to no class.
CashClass classify(const std::string& gbrek, BankSet banks) {
    const std::string group = gbrek.substr(0, 3);
    if (group >= "001" && group <= "499") return CashClass::IncomeStatement;
    if (group == "600") return CashClass::Debtors;
    if (group == "700") return CashClass::Creditors;
    if (group == "800") return CashClass::Vat;
    if (group == "900") {
        // The head account is the one with 000 after the separator: 900-000 is left out here and
        // 900-010 remains a bank. The length is tested first because substr throws when its start
        // lies beyond the end of the text.
        if (banks == BankSet::WithoutHead && gbrek.size() >= 7 && gbrek.substr(4, 3) == "000") return CashClass::None;
        return CashClass::Bank;
    }
    if (group >= "501" && group <= "999") return CashClass::BalanceSheet;
    return CashClass::None;
}

// Bank accounts and accounts without a class both give -1. Callers must deal with banks first and
// test for a negative result before using it as an array index.
int classIndex(CashClass c) {
    switch (c) {
        case CashClass::IncomeStatement: return 0;
        case CashClass::BalanceSheet: return 1;
        case CashClass::Debtors: return 2;
        case CashClass::Creditors: return 3;
        case CashClass::Vat: return 4;
        default: return -1;
    }
}

QString receiptsLabel(int i, Language l) { return QString::fromUtf8(kClassLabels[i].receipts[lang(l)]); }
QString paymentsLabel(int i, Language l) { return QString::fromUtf8(kClassLabels[i].payments[lang(l)]); }
QString computedLabel(Computed row, Language l) {
    return QString::fromUtf8(kComputedLabels[static_cast<int>(row)][lang(l)]);
}

void removeZeroAccountLines(CashRows& rows) {
    std::erase_if(rows, [](const CashRow& r) {
        // A hyphen marks an account line, because accountLineText puts one between number and
        // name. The statement's own labels contain none, so those rows stay even when all their
        // amounts are zero. A hyphen added to such a label would make its row disappear when it is
        // zero.
        if (!r.label.contains('-')) return false;
        for (const std::optional<Money>& m : r.amounts)
            if (m && !m->isZero()) return false;
        return true;
    });
}

// A closed table gives an empty list, from which the statement is still built with zero sums.
// Field positions are looked up once before the loop, so a missing field is reported before any
// account is read.
std::vector<AccountAmounts> readAccounts(Dataset& accounts) {
    std::vector<AccountAmounts> out;
    if (!accounts.active()) return out;
    const int gb = need(accounts, "GBRek");
    const int name = need(accounts, "Rekening");
    // Budget fields exist from period 1 on, so bd[0] and bk[0] are never set. Each use of them has
    // to stay behind the test for p >= 1.
    int d[13], k[13], bd[13], bk[13];
    for (int p = 0; p <= 12; ++p) {
        const std::string n = std::to_string(p);
        d[p] = need(accounts, "D" + n);
        k[p] = need(accounts, "K" + n);
        if (p >= 1) {
            bd[p] = need(accounts, "BD" + n);
            bk[p] = need(accounts, "BK" + n);
        }
    }
    out.reserve(static_cast<size_t>(accounts.recordCount()));
    for (int r = 0; r < accounts.recordCount(); ++r) {
        AccountAmounts a;
        a.gbrek = accounts.valueAt(r, gb).toString();
        a.rekening = accounts.valueAt(r, name).toString();
        for (int p = 0; p <= 12; ++p) {
            a.d[p] = moneyOf(accounts.valueAt(r, d[p]));
            a.k[p] = moneyOf(accounts.valueAt(r, k[p]));
            if (p >= 1) {
                a.bd[p] = moneyOf(accounts.valueAt(r, bd[p]));
                a.bk[p] = moneyOf(accounts.valueAt(r, bk[p]));
            }
        }
        out.push_back(std::move(a));
    }
    return out;
}

// Sums the accounts into one actual and one budget column. For b = 3 and e = 5, receipts and
// payments cover periods 3 to 5, the bank opening covers 0 to 2 and the bank closing 0 to 5.
RangeColumns rangeColumns(const std::vector<AccountAmounts>& accounts, int b, int e, BankSet banks) {
    RangeColumns out;
    b = std::max(b, 0);
    e = std::min(e, 12);
    for (const AccountAmounts& a : accounts) {
        const CashClass c = classify(a.gbrek, banks);
        if (c == CashClass::Bank) {
            for (int p = 0; p < b && p <= 12; ++p) out.actual.opening += a.net(p);
            for (int p = 0; p <= e; ++p) out.actual.closing += a.net(p);
            // The budgeted bank figure is the movement from period 1 to e, debits less credits,
            // without an opening balance.
            for (int p = 1; p <= e; ++p) out.budget.closing += a.bd[p] - a.bk[p];
            continue;
        }
        const int i = classIndex(c);
        if (i < 0) continue;
        // Period 0 counts towards the actual amounts when the range starts there, but has no
        // budget to add. An end before the start leaves the sums at zero.
        for (int p = b; p <= e; ++p) {
            out.actual.receipts[i] += a.k[p];
            out.actual.payments[i] += a.d[p];
            if (p >= 1) {
                out.budget.receipts[i] += a.bk[p];
                out.budget.payments[i] += a.bd[p];
            }
        }
    }
    // The budget column opens with the actual bank balance, so its calculated closing is that
    // balance plus the budgeted surplus.
    out.budget.opening = out.actual.opening;
    return out;
}

std::array<ColumnSums, 12> periodColumns(const std::vector<AccountAmounts>& accounts) {
    std::array<ColumnSums, 12> cols{};
    for (const AccountAmounts& a : accounts) {
        const CashClass c = classify(a.gbrek, BankSet::WithHead);
        if (c == CashClass::Bank) {
            // The balance is carried from one period to the next. With net amounts 100, 20 and -5
            // for periods 0, 1 and 2, period 1 opens at 100 and closes at 120, and period 2 opens
            // at 120 and closes at 115.
            Money running = a.net(0);
            for (int k = 1; k <= 12; ++k) {
                cols[k - 1].opening += running;
                running += a.net(k);
                cols[k - 1].closing += running;
            }
            continue;
        }
        const int i = classIndex(c);
        if (i < 0) continue;
        // Starts at 1, so receipts and payments of period 0 appear in no column.
        for (int k = 1; k <= 12; ++k) {
            cols[k - 1].receipts[i] += a.k[k];
            cols[k - 1].payments[i] += a.d[k];
        }
    }
    return cols;
}

// Returns sixteen rows: receipts per class at 0 to 4 and their total at 5, payments at 6 to 10 and
// their total at 11, surplus at 12, opening bank at 13, calculated closing at 14 and ledger
// closing at 15. Other functions find rows by these numbers, so a row added or moved here must be
// followed there.
CashRows statementRows(const std::vector<ColumnSums>& columns, Language l) {
    CashRows rows;
    rows.reserve(16);
    // A row has room for twelve amounts, so further columns are ignored. With fewer columns the
    // remaining amounts stay empty, which is different from zero.
    const size_t n = std::min<size_t>(columns.size(), 12);
    auto row = [&](const QString& label, const std::function<Money(const ColumnSums&)>& amount) {
        CashRow r{label, {}};
        for (size_t c = 0; c < n; ++c) r.amounts[c] = amount(columns[c]);
        rows.push_back(std::move(r));
    };
    auto totalReceipts = [](const ColumnSums& s) {
        Money t;
        for (Money m : s.receipts) t += m;
        return t;
    };
    auto totalPayments = [](const ColumnSums& s) {
        Money t;
        for (Money m : s.payments) t += m;
        return t;
    };
    auto surplus = [&](const ColumnSums& s) { return totalReceipts(s) - totalPayments(s); };

    for (int i = 0; i < kClassCount; ++i) row(receiptsLabel(i, l), [i](const ColumnSums& s) { return s.receipts[i]; });
    row(computedLabel(Computed::TotalReceipts, l), totalReceipts);
    for (int i = 0; i < kClassCount; ++i) row(paymentsLabel(i, l), [i](const ColumnSums& s) { return s.payments[i]; });
    row(computedLabel(Computed::TotalPayments, l), totalPayments);
    row(computedLabel(Computed::Surplus, l), surplus);
    row(computedLabel(Computed::OpeningBank, l), [](const ColumnSums& s) { return s.opening; });
    // Reached from the classes: receipts of 500, payments of 300 and an opening of 1000 give 1200.
    // The next row is summed from the bank accounts themselves, so the two can differ when an
    // account falls outside the classes counted.
    row(computedLabel(Computed::CalculatedClosing, l), [&](const ColumnSums& s) { return surplus(s) + s.opening; });
    row(computedLabel(Computed::LedgerClosing, l), [](const ColumnSums& s) { return s.closing; });
    return rows;
}

QString accountLineText(const AccountAmounts& a) {
    return QString::fromStdString(a.gbrek) + " - " + QString::fromStdString(a.rekening);
}

namespace {

// One account's twelve columns in a statement per period with account lines.
struct AccountColumns {
    // All four sets have the same type, so a caller can choose one through a pointer to member.
    std::array<Money, 12> receipts{}, payments{}, opening{}, closing{};
};

// Works out one account's opening and closing for each period by carrying a running balance.
// Budget figures also start from the actual net amount of period 0: with 100 there, and budget
// debits of 30 and credits of 10 in period 1, that period opens at 100 and closes at 120.
AccountColumns accountColumns(const AccountAmounts& a, Figures figures) {
    const bool actual = figures == Figures::Actual;
    AccountColumns c;
    Money running = a.net(0);
    for (size_t k = 1; k <= 12; ++k) {
        c.receipts[k - 1] = actual ? a.k[k] : a.bk[k];
        c.payments[k - 1] = actual ? a.d[k] : a.bd[k];
        c.opening[k - 1] = running;
        running += actual ? a.net(static_cast<int>(k)) : a.bd[k] - a.bk[k];
        c.closing[k - 1] = running;
    }
    return c;
}

}  // namespace

CashRows perPeriodLineRows(const std::vector<AccountAmounts>& accounts, Figures figures, bool listDebtorsCreditors,
                           Language l) {
    std::vector<AccountColumns> columns(accounts.size());
    // Holds positions in the account list, not copies. They are added in list order, so the lines
    // under a row keep the order of the accounts.
    std::array<std::vector<size_t>, kClassCount> members;
    std::vector<size_t> banks;
    std::array<ColumnSums, 12> sums{};
    for (size_t a = 0; a < accounts.size(); ++a) {
        const CashClass c = classify(accounts[a].gbrek, BankSet::WithHead);
        const int i = classIndex(c);
        // An account without a class adds to no sum and is put in no list, so its unfilled entry
        // in columns is never shown.
        if (c != CashClass::Bank && i < 0) continue;
        // The vector was given its full size beforehand, so this reference stays valid while the
        // sums are updated.
        const AccountColumns& own = columns[a] = accountColumns(accounts[a], figures);
        for (size_t k = 0; k < 12; ++k) {
            if (c == CashClass::Bank) {
                sums[k].opening += own.opening[k];
                sums[k].closing += own.closing[k];
            } else {
                sums[k].receipts[static_cast<size_t>(i)] += own.receipts[k];
                sums[k].payments[static_cast<size_t>(i)] += own.payments[k];
            }
        }
        (c == CashClass::Bank ? banks : members[static_cast<size_t>(i)]).push_back(a);
    }

    CashRows statement = statementRows({sums.begin(), sums.end()}, l);
    // Both closing rows carry the same text in this statement. They have to be told apart by
    // position, not by label.
    statement[15].label = statement[14].label;
    CashRows out;
    // An account is listed at most twice, under receipts and payments or under opening and
    // closing, hence two places for each.
    out.reserve(statement.size() + 2 * accounts.size());
    auto lines = [&](const std::vector<size_t>& which, std::array<Money, 12> AccountColumns::*amounts) {
        for (size_t a : which) {
            CashRow line{accountLineText(accounts[a]), {}};
            // Every amount is filled in, zeros included. Lines with nothing but zeros stay until
            // removeZeroAccountLines is called.
            for (size_t k = 0; k < 12; ++k) line.amounts[k] = (columns[a].*amounts)[k];
            out.push_back(std::move(line));
        }
    };
    // The income-statement and balance-sheet classes are always listed, the debtors and creditors on
    // request, the VAT class never.
    auto listed = [&](size_t i) { return i <= 1 || (listDebtorsCreditors && i <= 3); };
    // Receipts classes sit at rows 0 to 4 and payments classes at 6 to 10, so row 7 lists the
    // payments of class 7 - 6 = 1. The bank accounts go under rows 13 and 15, and the calculated
    // closing at 14 gets no lines.
    for (size_t r = 0; r < statement.size(); ++r) {
        out.push_back(std::move(statement[r]));
        if (r < 5 && listed(r)) lines(members[r], &AccountColumns::receipts);
        else if (r >= 6 && r < 11 && listed(r - 6)) lines(members[r - 6], &AccountColumns::payments);
        else if (r == 13) lines(banks, &AccountColumns::opening);
        else if (r == 15) lines(banks, &AccountColumns::closing);
    }
    return out;
}

// ------------------------------------------------------------------------------------ KVloei

void writeReport(Connection& db, Dataset& table, const CashRows& rows) {
    if (!table.active()) table.open();
    try {
        // The rows are stored as the dataset stores them (RecNo numbered on, a whole amount as an integer,
        // any other with its decimals, the label whole), one statement each, and the view reads them once
        // at the end: a report of many account lines does not mend the view row by row.
        Transaction tx(db);
        // The old rows are deleted in the same transaction that inserts the new ones, so a single
        // commit covers the whole replacement.
        db.execute("DELETE FROM \"KVloei\"");
        std::string sql = "INSERT INTO \"KVloei\" (\"Beskrywing\"";
        for (int p = 1; p <= 12; ++p) sql += ", \"P" + std::to_string(p) + "\"";
        sql += ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        sqlite3_stmt* st = db.prepare(sql);
        for (const CashRow& r : rows) {
            const std::string label = r.label.toStdString();
            // SQLite is told to take its own copy of the text, because label lives for one turn of
            // the loop.
            sqlite3_bind_text(st, 1, label.data(), static_cast<int>(label.size()), SQLITE_TRANSIENT);
            // SQLite numbers parameters from 1 and the label holds the first, so P1 goes to 2 and
            // P12 to 13. All of them are bound again for each row, as a reset keeps the earlier
            // bindings.
            for (int p = 0; p < 12; ++p) bindMoney(st, p + 2, r.amounts[static_cast<size_t>(p)]);
            const int rc = sqlite3_step(st);
            // The reset comes before the result is tested, so the statement is ready for use again
            // even when the row failed and an exception follows.
            sqlite3_reset(st);
            if (rc != SQLITE_DONE)
                throw std::runtime_error(std::string("KVloei: a row could not be written: ") + sqlite3_errmsg(db.handle()));
        }
        tx.commit();
    } catch (...) {
        // Tries to bring the view back in line with the table after a failure. An error raised
        // here is dropped, so that the caller receives the first one, which says what went wrong.
        try {
            if (table.state() != DatasetState::Browse) table.cancel();
            table.refresh();
        } catch (const std::exception&) {
            // The view shows what it held; the next report reads the table again.
        }
        throw;
    }
    // An edit still open belongs to a row that has just been deleted, so it is discarded before
    // the view is read again.
    if (table.state() != DatasetState::Browse) table.cancel();
    table.refresh();
    table.first();
}

// Reads the stored rows back in the order of the view. A null amount stays empty and does not
// become zero, and a closed table gives no rows.
CashRows readReport(Dataset& table) {
    CashRows out;
    if (!table.active()) return out;
    const int desc = need(table, "Beskrywing");
    int p[12];
    for (int i = 0; i < 12; ++i) p[i] = need(table, "P" + std::to_string(i + 1));
    for (int r = 0; r < table.recordCount(); ++r) {
        CashRow row{QString::fromStdString(table.valueAt(r, desc).toString()), {}};
        for (int i = 0; i < 12; ++i) {
            const Value v = table.valueAt(r, p[i]);
            if (!v.isNull()) row.amounts[i] = v.toMoney();
        }
        out.push_back(std::move(row));
    }
    return out;
}

// ------------------------------------------------------------------------------------ headings

std::array<QString, 12> monthHeadings(std::optional<Date> period1Begin) {
    std::array<QString, 12> out;
    // Without a usable date the columns are headed 1 to 12.
    if (!period1Begin || period1Begin->isNull()) {
        for (int c = 0; c < 12; ++c) out[c] = QString::number(c + 1);
        return out;
    }
    // Counts calendar months on from the first period's date and does not look at the other
    // periods. A start in March 2024 gives Mar 2024 first, Jan 2025 as the eleventh heading and
    // Feb 2025 as the last.
    int y = period1Begin->year(), m = period1Begin->month();
    for (int c = 0; c < 12; ++c) {
        out[c] = QString::fromLatin1(kMonths[m - 1]) + ' ' + QString::number(y);
        if (++m == 13) {
            m = 1;
            ++y;
        }
    }
    return out;
}

QString summaryHeading(const Date& begin, const Date& end) {
    return "Cash flow summary from " + QString::fromStdString(begin.toShort()) + " to " +
           QString::fromStdString(end.toShort());
}

// Writes the amount without grouping and with no more decimals than it needs: 12.5000 becomes
// 12.5, and 12.0000 becomes 12.
QString plainAmount(Money m) {
    const int64_t u = m.units();
    const bool negative = u < 0;
    // The lowest 64-bit value has no positive counterpart, so 1 is added before the sign is
    // changed and added back once the number is unsigned.
    const uint64_t a = negative ? static_cast<uint64_t>(-(u + 1)) + 1 : static_cast<uint64_t>(u);
    QString s = QString::number(a / Money::Scale);
    uint64_t frac = a % Money::Scale;
    if (frac != 0) {
        // The zeros on the left keep the decimal places: for 12.05 the fraction is 500, padded to
        // 0500 and trimmed to 05. Without the padding it would print as 12.5.
        QString f = QString::number(frac).rightJustified(4, '0');
        while (f.endsWith('0')) f.chop(1);
        s += '.' + f;
    }
    return negative ? '-' + s : s;
}

// ------------------------------------------------------------------------------------ layouts

std::unique_ptr<report::Report> makeSummaryReport(Dataset& table, const QString& company,
                                                  const ledger::HeadingRecord& heading) {
    auto r = std::make_unique<report::Report>("FR_KVOpsom");
    r->setTitle("Cash Flow Summary");
    const double w = r->page.printableWidthMm();  // 190 mm between the 10 mm margins
    // These are right-hand edges, not widths: the description takes 100 mm, and the amount and the
    // budget 45 mm each of the 190.
    const double descEnd = 100, amountEnd = 145;

    report::Band& title = r->addBand(BandKind::ReportTitle, 18);
    title.addText({0, 0, w, 8}, "[FRDS_Table1Formreg.Naam]").name("Naam").size(14).bold().center();
    title.addText({0, 8, w, 8}, "[" + QString::fromStdString(heading.reportName()) + ".OpskrifLabel]")
        .name("OpskrifLabel")
        .size(14)
        .bold()
        .center();

    report::Band& head = r->addBand(BandKind::PageHeader, 9);
    head.addBox({0, 1, w, 7}, 0.3);
    head.addText(span(0, descEnd, 1, 7), "Description").name("HeadDescription").size(11).bold().center();
    head.addText(span(descEnd, amountEnd, 1, 7), "Amount").name("HeadAmount").size(11).bold().center();
    head.addText(span(amountEnd, w, 1, 7), "Budget").name("HeadBudget").size(11).bold().center();

    report::Band& data = r->addBand(BandKind::MasterData, 6);
    data.addText(span(0, descEnd, 0.5, 5), "[Beskrywing]").name("Beskrywing").size(10).padding(1.5);
    data.addText(span(descEnd, amountEnd, 0.5, 5), "[P1]").name("P1").size(10).center();
    data.addText(span(amountEnd, w, 0.5, 5), "[P2]").name("P2").size(10).center();
    // Sets both amounts as text before each row, so an empty amount prints blank and other amounts
    // keep their own number of decimals.
    r->onBeforeRow = [](report::RowContext& row) {
        for (const char* f : {"P1", "P2"}) {
            const Value v = row.value(f);
            row.setText(f, v.isNull() ? QString() : plainAmount(v.toMoney()));
        }
    };

    report::Band& footer = r->addBand(BandKind::PageFooter, 7);
    footer.addHLine(0.5, 0, w, 0.2);
    footer.addText({0, 1.5, 100, 5}, "Printed: [Date], [Time]").name("Printed").size(9);
    footer.addText(span(w - 60, w, 1.5, 5), "Page: [Page#]").name("PageNo").size(9).right();

    r->setDataset(table, "FRDS_KTable");
    // The variable name must match the one in square brackets in the title band, or the company
    // name is not found.
    r->setVariable("FRDS_Table1Formreg.Naam", Value(company.toStdString()));
    heading.addTo(*r);
    return r;
}

std::unique_ptr<report::Report> makePerPeriodReport(Dataset& table, const QString& company,
                                                    const ledger::HeadingRecord& months) {
    auto r = std::make_unique<report::Report>("FR_KVPerPeriode");
    r->setTitle("Cash flow statement per period");
    r->page.orientation = report::Orientation::Landscape;
    r->page.leftMm = r->page.rightMm = 5;
    r->page.topMm = r->page.bottomMm = 10;
    // The widths fill the landscape page between its 5 mm margins: 53 + 12 × 19.5 = 287 mm.
    constexpr double kBand = 287, kDesc = 53, kCol = 19.5;

    report::Band& title = r->addBand(BandKind::ReportTitle, 16);
    title.addText({5, 0, 277, 8}, "[FRDS_Table1Formreg.Naam]").name("Naam").size(16).bold().center();
    title.addText({5, 8, 277, 8}, "Cash flow statement per period").name("Title").size(16).bold().center();

    const QString rec = QString::fromStdString(months.reportName());
    report::Band& head = r->addBand(BandKind::PageHeader, 7);
    head.addText({0, 0, kDesc, 7}, "Description").name("HeadDescription").size(10).bold().frame().padding(1);
    report::Band& data = r->addBand(BandKind::MasterData, 7);
    data.addText({0, 0, kDesc, 7}, "[Beskrywing]").name("Beskrywing").size(7).frame().padding(1);
    report::MoneyFormat twoDecimals;
    twoDecimals.grouped = true;
    for (int c = 0; c < 12; ++c) {
        const QString n = QString::number(c + 1);
        const double x = kDesc + c * kCol;
        // The heading refers to fields M1 to M12 under the record's report name, so a change to
        // those field names must be made here too.
        head.addText({x, 0, kCol, 7}, "[" + rec + ".M" + n + "]").name("M" + n).size(10).bold().right().frame().padding(1);
        data.addText({x, 0, kCol, 7}, "[P" + n + "]").name("P" + n).size(7).right().frame().padding(1).money(twoDecimals);
    }

    report::Band& footer = r->addBand(BandKind::PageFooter, 6);
    footer.addText({0, 0, 103, 6}, "Printed: [Date], [Time]").name("Printed").size(10);
    footer.addText({kBand - 55, 0, 55, 6}, "Page: [Page#]").name("PageNo").size(10).right();

    r->setDataset(table, "FRDS_KTable");
    r->setVariable("FRDS_Table1Formreg.Naam", Value(company.toStdString()));
    months.addTo(*r);
    return r;
}

// ------------------------------------------------------------------------------------ sheets

namespace {

// Fills rows 1 and 3 and leaves row 2 empty. The list of headings must hold at least `last`
// entries, as it is read by position without a check.
void titleAndHeadings(Workbook& wb, int last, const QString& title, const std::vector<QString>& headings) {
    wb.setText(1, 1, title.toStdString());
    wb.merge(1, 1, 1, last);
    wb.fill(1, 1, 1, last, Workbook::kGrey);
    wb.border(1, 1, 1, last);
    for (int c = 0; c < last; ++c) wb.setText(3, c + 1, headings[static_cast<size_t>(c)].toStdString());
    wb.fill(3, 1, 3, last, Workbook::kGrey);
    wb.border(3, 1, 3, last);
}

void rowsFrom4(Workbook& wb, int last, const CashRows& rows, const std::function<void()>& rowWritten) {
    int sheetRow = 4;
    for (const CashRow& r : rows) {
        // The callback may be empty, and calling an empty std::function throws, so it is tested
        // first.
        if (rowWritten) rowWritten();
        wb.setText(sheetRow, 1, r.label.toStdString());
        for (int c = 2; c <= last; ++c) {
            // Sheet column 2 takes the first amount, hence the shift by two. With twelve amounts
            // in a row, `last` can be 13 at most.
            const std::optional<Money>& m = r.amounts[static_cast<size_t>(c - 2)];
            // An empty amount is written as 0 in the sheet, whereas the summary and detail
            // previews leave it blank.
            wb.setNumber(sheetRow, c, m ? m->toDouble() : 0.0);
        }
        wb.border(sheetRow, 1, sheetRow, last);
        ++sheetRow;
    }
}

}  // namespace

Workbook makeSummarySheet(const CashRows& rows, const QString& company, const QString& headingLine,
                          const std::function<void()>& rowWritten) {
    Workbook wb("Summary");
    wb.setColumnWidth(1, 35);
    wb.setColumnWidth(2, 20);
    wb.setColumnWidth(3, 20);
    titleAndHeadings(wb, 3, company + " " + headingLine, {"Description", "Amount", "Budget"});
    rowsFrom4(wb, 3, rows, rowWritten);
    return wb;
}

Workbook makeRangeSheet(const QString& name, double widthA, double widthBC, const QString& title, const CashRows& rows,
                        const std::function<void()>& rowWritten) {
    Workbook wb(name.toStdString());
    wb.setColumnWidth(1, widthA);
    wb.setColumnWidth(2, widthBC);
    wb.setColumnWidth(3, widthBC);
    titleAndHeadings(wb, 3, title, {"Description", "Amount", "Budget"});
    rowsFrom4(wb, 3, rows, rowWritten);
    return wb;
}

Workbook makePeriodSheet(const QString& name, double widthA, const QString& title, const CashRows& rows,
                         const std::array<QString, 12>& months, const std::function<void()>& rowWritten) {
    Workbook wb(name.toStdString());
    wb.setColumnWidth(1, widthA);
    for (int c = 2; c <= 13; ++c) wb.setColumnWidth(c, 12);
    // The description plus twelve months makes thirteen headings, the number of columns passed on
    // below.
    std::vector<QString> headings{"Description"};
    headings.insert(headings.end(), months.begin(), months.end());
    titleAndHeadings(wb, 13, title, headings);
    rowsFrom4(wb, 13, rows, rowWritten);
    return wb;
}

Workbook makePerPeriodSheet(const CashRows& rows, const QString& company, const std::array<QString, 12>& months,
                            const std::function<void()>& rowWritten) {
    return makePeriodSheet("Summary per Period", 35, company + " Cash flow statement per period", rows, months,
                           rowWritten);
}

}  // namespace vt::cashflow
