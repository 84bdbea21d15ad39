/*
 * Builds the income statement, balance sheet and trial balance from the rows of an account
 * dataset, as a printed layout and as a spreadsheet. One table holds the filters and texts that
 * differ between the three, and one test, addsToTotals, picks the rows that count; the totals, the
 * bold print and the sheet's formulas share it so that they agree. Headings and totals reach the
 * printed layout through a HeadingRecord, which must be opened and given its row with edit()
 * before it is filled, and whose values the report fetches when it asks for them. The sheet needs
 * no such record and sums while it writes.
 */
#include "StatementReports.h"

#include <QStringList>
#include <algorithm>
#include <stdexcept>

#include "Dataset.h"

namespace vt::ledger {

namespace {

using report::BandKind;

const char* const kShortDate = "yyyy/MM/dd";

// Layout heights are character heights in screen pixels (96 per inch): 21 for the title, 16 for the column
// headings, 13 for rows, totals and footer.
constexpr double pointsOf(int pixels) { return pixels * 72.0 / 96.0; }
// At 72 points to 96 pixels the three sizes come to 15.75, 12 and 9.75 points.
constexpr double kTitlePt = pointsOf(21);
constexpr double kHeadingPt = pointsOf(16);
constexpr double kRowPt = pointsOf(13);

// Found by the `statement` member, not by position, so the order of the entries is free. Account
// 500/001 lies inside both filters but counts towards the totals of the income statement and trial
// balance only; the balance sheet counts 500/002 instead.
const StatementKind kKinds[] = {
    {Statement::IncomeStatement, "( GBRek >= '001/000' ) and ( GBRek <= '500/001' )", " or ( GBRek = '500/001' )",
     {"500/001"}, "(  ", "Income Statement", "FR_InkomsStaat", "Income Statement", " Income Statement "},
    {Statement::BalanceSheet, "( GBRek >= '500/001' ) and ( GBRek <= '999/999' )", " or ( GBRek = '500/002' )",
     {"500/002"}, "( ", "Balance sheet", "FR_Balans", "Balance Sheet", " Balance Sheet "},
    {Statement::TrialBalance, "", "", {"500/001", "500/002"}, "(  ", "Trial-balance", "FR_ProefBelans",
     "Trial-balance", " Trial-balance "},
};

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A period list entry reads "3 - 2024/05/01 to 2024/05/31": its number, begin date and end date.
struct PeriodEntry {
    QString number, begin, end;
};

// For "3 - 2024/05/01 to 2024/05/31" the dash is found at 2, so the number is "3" and the dates
// start at 5. The spaces around the dash are part of the match, so a bare hyphen inside a date
// does not split the entry. Without a dash the whole entry is the number and both dates stay
// empty.
PeriodEntry splitEntry(const QString& entry) {
    PeriodEntry e;
    const qsizetype dash = entry.indexOf(QStringLiteral(" - "));
    if (dash < 0) {
        e.number = entry.trimmed();
        return e;
    }
    e.number = entry.left(dash).trimmed();
    const QString dates = entry.mid(dash + 3);
    // The separator comes in two spellings of different length, hence the step by sep.size() to
    // reach the end date.
    for (const QString& sep : {QStringLiteral(" to "), QStringLiteral(" tot ")}) {
        const qsizetype at = dates.indexOf(sep);
        if (at >= 0) {
            e.begin = dates.left(at);
            e.end = dates.mid(at + sep.size());
            return e;
        }
    }
    // With no separator the remaining text counts as the begin date and the end stays empty.
    e.begin = dates;
    return e;
}

// Starts with a space and "and" because it is appended to a finished period heading. An invalid
// date prints as nothing.
QString dateRange(const StatementOptions& o) {
    return " and from " + o.beginDate.toString(kShortDate) + " to " + o.endDate.toString(kShortDate);
}

// Column edges of one layout, in millimetres from the left margin.
struct Columns {
    // Widths of the four columns, not positions; x() turns them into left edges.
    double acc, name, debit, credit;
    // The left edge of column i is the sum of the widths before it: on the trial balance x(2) is
    // 30 + 94 = 124. The index is not checked and must stay within the four columns.
    double x(int i) const {
        const double w[] = {acc, name, debit, credit};
        double at = 0;
        for (int k = 0; k < i; ++k) at += w[k];
        return at;
    }
    double width(int i) const {
        const double w[] = {acc, name, debit, credit};
        return w[i];
    }
    double total() const { return acc + name + debit + credit; }
};

// Each set adds up to 190 mm, the width of A4 less a 10 mm margin on both sides. A column made
// wider must take its space from another, or the layout runs off the printable width.
Columns columnsOf(Statement s) {
    switch (s) {
    case Statement::IncomeStatement: return {25, 85, 40, 40};
    case Statement::BalanceSheet: return {25, 90, 37.5, 37.5};
    case Statement::TrialBalance: break;
    }
    return {30, 94, 33, 33};
}

}  // namespace

// The reference points into the static table, so callers may keep it. A value outside the enum
// throws instead of falling back to some statement.
const StatementKind& statementKind(Statement s) {
    for (const StatementKind& k : kKinds)
        if (k.statement == s) return k;
    throw std::invalid_argument("unknown statement");
}

// Tests the fifth to seventh characters: "001/000" is a head account, "500/001" is not. The length
// is checked first because compare() throws when its start lies beyond the end of the string.
bool isHeadAccount(const std::string& account) { return account.size() >= 7 && account.compare(4, 3, "000") == 0; }

bool addsToTotals(Statement s, const std::string& account) {
    if (isHeadAccount(account)) return true;
    const auto& profit = statementKind(s).profitAccounts;
    return std::find(profit.begin(), profit.end(), account) != profit.end();
}

namespace {

// A statement's total beyond the range of money is refused rather than shown wrapped.
void addToTotal(Money& total, Money amount, Statement s, const char* side) {
    // The total changes only when the sum fits; otherwise it keeps its last value and the
    // exception names the side and the statement.
    if (auto sum = Money::checkedSum(total, amount)) total = *sum;
    else
        throw std::overflow_error(std::string("The ") + side + " total of the " + statementKind(s).sheetName +
                                  " is beyond the range of an amount");
}

}  // namespace

// Moves the dataset's cursor and leaves it past the last row, so a caller that needs its current
// row must restore it. An overflow ends the walk at the row that caused it.
StatementTotals statementTotals(Statement s, Dataset& accounts) {
    StatementTotals t;
    for (accounts.first(); !accounts.eof(); accounts.next()) {
        if (!addsToTotals(s, accounts["GBRek"].asString())) continue;
        addToTotal(t.debit, accounts["Debiet"].asMoney(), s, "debit");
        addToTotal(t.credit, accounts["Krediet"].asMoney(), s, "credit");
    }
    return t;
}

// ------------------------------------------------------------------------------------ heading record

HeadingRecord::HeadingRecord(std::string name, std::string reportName, std::vector<std::string> textFields,
                             std::vector<std::string> moneyFields, std::vector<std::string> booleanFields)
    : name_(std::move(name)),
      reportName_(std::move(reportName)),
      textNames_(std::move(textFields)),
      moneyNames_(std::move(moneyFields)),
      booleanNames_(std::move(booleanFields)),
      texts_(textNames_.size()),
      amounts_(moneyNames_.size()),
      booleans_(booleanNames_.size(), 0) {}

void HeadingRecord::open() {
    if (active_) throw std::logic_error(name_ + ": Cannot perform this operation on an open dataset");
    active_ = true;
    // An open record still has no row: the setters throw until edit() has been called.
    hasRow_ = false;
}

// Also works on a record that is already closed, so a cleanup path may call it without checking.
void HeadingRecord::close() {
    deleteRow();
    active_ = false;
}

// Calling it again keeps the values already stored; it clears nothing.
void HeadingRecord::edit() {
    if (!active_) throw std::logic_error(name_ + ": Cannot perform this operation on a closed dataset");
    hasRow_ = true;
}

// The values must be wiped along with the flag, because the getters do not check for a row and
// would otherwise return the previous statement's texts and totals.
void HeadingRecord::deleteRow() {
    hasRow_ = false;
    std::fill(texts_.begin(), texts_.end(), QString());
    std::fill(amounts_.begin(), amounts_.end(), Money());
    std::fill(booleans_.begin(), booleans_.end(), 0);
}

// The position found serves the parallel value vector too, so names and values must keep the same
// order and length. Names are matched exactly, and an unknown one throws rather than being
// ignored.
int HeadingRecord::textIndex(const std::string& field) const {
    for (size_t i = 0; i < textNames_.size(); ++i)
        if (textNames_[i] == field) return static_cast<int>(i);
    throw std::invalid_argument(name_ + ": no field " + field);
}

int HeadingRecord::moneyIndex(const std::string& field) const {
    for (size_t i = 0; i < moneyNames_.size(); ++i)
        if (moneyNames_[i] == field) return static_cast<int>(i);
    throw std::invalid_argument(name_ + ": no field " + field);
}

int HeadingRecord::booleanIndex(const std::string& field) const {
    for (size_t i = 0; i < booleanNames_.size(); ++i)
        if (booleanNames_[i] == field) return static_cast<int>(i);
    throw std::invalid_argument(name_ + ": no field " + field);
}

// The setters call this before looking up the field, so on a closed or empty record this error
// comes first, even for an unknown name.
void HeadingRecord::requireRow(const std::string& field) const {
    if (!active_ || !hasRow_) throw std::logic_error(name_ + ": no row to store " + field + " in");
}

void HeadingRecord::setText(const std::string& field, const QString& text) {
    requireRow(field);
    // The limit counts QString's UTF-16 units, and the excess is dropped without an error.
    texts_[textIndex(field)] = text.left(kTextWidth);
}

void HeadingRecord::setMoney(const std::string& field, Money amount) {
    requireRow(field);
    amounts_[moneyIndex(field)] = amount;
}

void HeadingRecord::setBoolean(const std::string& field, bool on) {
    requireRow(field);
    booleans_[booleanIndex(field)] = on ? 1 : 0;
}

// Reading needs neither an open record nor a row: an unset field gives an empty text, a zero
// amount or false. An unknown name still throws.
QString HeadingRecord::text(const std::string& field) const { return texts_[textIndex(field)]; }
Money HeadingRecord::money(const std::string& field) const { return amounts_[moneyIndex(field)]; }
bool HeadingRecord::boolean(const std::string& field) const { return booleans_[booleanIndex(field)] != 0; }

// Registers functions, not values, so a field set after this call still shows when the report
// evaluates it. They capture `this`: the record must outlive the report's use of them, stay at its
// address, and not be closed before printing, or the fields come out blank.
void HeadingRecord::addTo(report::Report& report) const {
    const QString prefix = qs(reportName_) + ".";
    for (const std::string& f : textNames_)
        report.setVariable(prefix + qs(f), [this, f] { return Value(text(f).toStdString()); });
    for (const std::string& f : moneyNames_)
        report.setVariable(prefix + qs(f), [this, f] { return Value(money(f)); });
    for (const std::string& f : booleanNames_)
        report.setVariable(prefix + qs(f), [this, f] { return Value(boolean(f)); });
}

// ------------------------------------------------------------------------------------ headings

QString screenPeriodHeading(const StatementOptions& o) {
    // Only the outer dates are used, the begin of the first entry and the end of the last; the end
    // date of the first and the begin date of the last are dropped.
    const PeriodEntry b = splitEntry(o.beginPeriod), e = splitEntry(o.endPeriod);
    QString h = "for period " + b.number + " - " + b.begin + " to " + e.number + " - " + e.end;
    if (o.periods && o.dates) h += dateRange(o);
    return h;
}

QString sheetPeriodHeading(Statement s, const StatementOptions& o) {
    // The trial balance names its periods even when none were chosen, so both list entries must be
    // filled for it. The date range below still needs both choices.
    if (!o.periods && s != Statement::TrialBalance) return QStringLiteral("for all dates");
    QString h = "for period " + o.beginPeriod.left(2) + " to " + o.endPeriod.left(2);
    if (o.periods && o.dates) h += dateRange(o);
    return h;
}

// The bracket closed here is the one that `opening` brings, as in "(  ", so the two must be
// changed together.
QString companyHeadingLine(const QString& companyName, const QString& opening, const QString& yearName) {
    return companyName + opening + yearName + " )";
}

// ------------------------------------------------------------------------------------ printed layout

std::unique_ptr<report::Report> makeStatementReport(Statement s, Dataset& accounts, const HeadingRecord& heading) {
    const StatementKind& kind = statementKind(s);
    const Columns col = columnsOf(s);
    // Every "[record.field]" text below must spell the prefix and field name as addTo() registers
    // them.
    const QString rec = qs(heading.reportName()) + ".";
    const bool trial = s == Statement::TrialBalance;

    auto r = std::make_unique<report::Report>(kind.layoutName);
    r->setTitle(kind.title);
    r->page = report::PageSetup{};  // A4 portrait, 10 mm all round

    // Title: company and year, the statement, the period.
    report::Band& title = r->addBand(BandKind::ReportTitle, 26);
    const double tw = col.total();
    // The three title lines are 7.5 mm high and end at 22.5, which leaves 3.5 mm of the 26 mm band
    // free above the column headings.
    title.addText({0, 0, tw, 7.5}, "[" + rec + "Label7]").name("Label7").size(kTitlePt).bold().center();
    title.addText({0, 7.5, tw, 7.5}, kind.title).name("Title").size(kTitlePt).bold().center();
    title.addText({0, 15, tw, 7.5}, "[" + rec + "OpskrifLabel]").name("OpskrifLabel").size(kTitlePt).bold().center();

    // Column headings on every page.
    report::Band& head = r->addBand(BandKind::PageHeader, 9);
    const QStringList captions = trial ? QStringList{"LBAcc", "Account", "Debit", "Credit"}
                                       : QStringList{"LBAcc", "Description", "Debit", "Credit"};
    const char* names[] = {"HeadAcc", "HeadName", "HeadDebit", "HeadCredit"};
    for (int i = 0; i < 4; ++i) {
        report::TextObject& t =
            head.addText({col.x(i), 1, col.width(i), 7}, captions[i]).name(names[i]).size(kHeadingPt).bold().padding(1.5);
        // The trial balance centres all four captions; the other two centre the account, leave the
        // description at its default and set the amounts to the right, above their figures.
        if (trial || i == 0) t.center();
        else if (i >= 2) t.right();
        // Each statement rules its headings in its own way: a frame round every cell here, one box
        // round the whole line for the income statement, and rules above, below and between the
        // columns for the trial balance.
        if (s == Statement::BalanceSheet) t.frame(report::FrameAll, 0.3);
    }
    if (s == Statement::IncomeStatement) head.addBox({0, 1, tw, 7}, 0.3);
    if (trial) {
        head.addHLine(1, 0, tw, 0.3);
        head.addHLine(8, 0, tw, 0.3);
        for (int i = 1; i < 4; ++i) head.addLine({col.x(i), 1}, {col.x(i), 8}, 0.3);
    }

    // One row per account; names wrap on the statements and are cut on the trial balance.
    report::MoneyFormat amounts;
    // A zero amount leaves its cell empty on the income statement and balance sheet but is printed
    // on the trial balance.
    amounts.blankWhenZero = !trial;
    // Cells keep to the top of their row, so that a wrapped name continues below its first line.
    const Qt::Alignment top = Qt::AlignLeft | Qt::AlignTop;
    report::Band& data = r->addBand(BandKind::MasterData, 5);
    data.addText({col.x(0), 0.5, col.width(0), 4.5}).field("GBRek").name("GBRek").size(kRowPt).align(top).center();
    report::TextObject& name =
        data.addText({col.x(1), 0.5, col.width(1), 4.5}).field("Rekening").name("Rekening").size(kRowPt).align(top);
    if (!trial) name.wrap().grow();
    for (int i : {2, 3})
        data.addText({col.x(i), 0.5, col.width(i), 4.5})
            .field(i == 2 ? "Debiet" : "Krediet")
            .name(i == 2 ? "Debiet" : "Krediet")
            .size(kRowPt)
            .align(top)
            .right()
            .padding(1.5)
            .money(amounts);

    // Totals under the amount columns, ruled off from the rows.
    const double totalsPt = s == Statement::IncomeStatement ? kHeadingPt : kRowPt;
    report::Band& totals = r->addBand(BandKind::Summary, 9);
    // Starts 2 mm inside the debit column, so the rule stands under the amounts and not under the
    // names: from 112 to 190 mm on the income statement.
    totals.addHLine(0.8, col.x(2) + 2, tw, 0.3);
    totals.addText({0, 1.5, col.x(2), 6.5}, s == Statement::IncomeStatement ? "Totals :" : "Total:")
        .name("TotalsLabel").size(totalsPt).bold().right().padding(1.5);
    // Nothing is added up here: the totals are whatever the heading record holds. The debit field
    // is called TotDep for the trial balance and TotDeb for the others, so the record passed in
    // must declare the name that fits its statement.
    totals.addText({col.x(2), 1.5, col.width(2), 6.5}, "[" + rec + (trial ? "TotDep]" : "TotDeb]"))
        .name("TotalDebit").size(kRowPt).bold().right().padding(1.5).money();
    totals.addText({col.x(3), 1.5, col.width(3), 6.5}, "[" + rec + "TotCred]")
        .name("TotalCredit").size(kRowPt).bold().right().padding(1.5).money();

    report::Band& footer = r->addBand(BandKind::PageFooter, 8);
    footer.addHLine(1, 0, tw, 0.2);
    // The trial balance fills its foot with the report's own date and time; the others take the
    // text from the record's Label6.
    footer.addText({0, 2, tw / 2, 5.5}, trial ? QStringLiteral("Printed: [Date], [Time]") : "[" + rec + "Label6]")
        .name(trial ? "Printed" : "Label6").size(kRowPt);
    footer.addText({tw / 2, 2, tw / 2, 5.5}, "Page: [Page#]").name("PageNo").size(kRowPt).right();

    r->setDataset(accounts, "FRDS_HTable");
    heading.addTo(*r);
    // The statement is captured by value because the report lives on after this function returns.
    r->onBeforeRow = [s](report::RowContext& row) { row.bold = addsToTotals(s, row.text("GBRek").toStdString()); };
    return r;
}

// ------------------------------------------------------------------------------------ sheet

std::string sumFormula(const std::string& column, const std::vector<int>& rows) {
    // Neighbouring rows become one range, so that a long statement stays a short formula.
    std::vector<std::string> args;
    // Each pass takes the longest run of consecutive rows: 4, 5, 6 and 8 in column D give "D4:D6"
    // and "D8", so "=SUM(D4:D6,D8)". The rows must be ascending and free of duplicates; a repeated
    // row would be added twice.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        std::string a = column + std::to_string(rows[i]);
        if (j > i) a += ":" + column + std::to_string(rows[j]);
        args.push_back(std::move(a));
        i = j + 1;
    }
    // A SUM without arguments is no valid formula, so a statement with no counted rows gets a
    // plain zero.
    if (args.empty()) return "=0";
    constexpr size_t kMaxArguments = 255;
    std::string f = "=";
    // With 300 arguments the first SUM takes 255 and a second the remaining 45, joined by "+". A
    // range counts as one argument, however many rows it spans.
    for (size_t i = 0; i < args.size(); i += kMaxArguments) {
        if (i) f += "+";
        f += "SUM(";
        for (size_t k = i; k < std::min(args.size(), i + kMaxArguments); ++k) {
            if (k > i) f += ",";
            f += args[k];
        }
        f += ")";
    }
    return f;
}

Workbook makeStatementSheet(Statement s, Dataset& accounts, const QString& title,
                            const std::function<void()>& rowWritten) {
    const StatementKind& kind = statementKind(s);
    // Row 1 holds the title, row 2 stays empty, row 3 holds the captions and the accounts begin at
    // row 4. Sheet columns count from 1, the arrays of widths and captions from 0.
    constexpr int kColumns = 4, kFirstRow = 4;
    Workbook wb(kind.sheetName);
    const double widths[kColumns] = {8, 40, 12, 12};
    for (int c = 1; c <= kColumns; ++c) wb.setColumnWidth(c, widths[c - 1]);

    wb.setText(1, 1, title.toStdString());
    wb.merge(1, 1, 1, kColumns);
    wb.fill(1, 1, 1, kColumns, Workbook::kGrey);
    wb.border(1, 1, 1, kColumns);

    const char* captions[kColumns] = {"GLAcc", "Description", "Debit", "Credit"};
    for (int c = 1; c <= kColumns; ++c) wb.setText(3, c, captions[c - 1]);
    wb.fill(3, 1, 3, kColumns, Workbook::kGrey);
    wb.border(3, 1, 3, kColumns);

    // Moves on with every account, so after the loop it is the row just below the last one, where
    // the totals go. An empty view puts them in row 4.
    int row = kFirstRow;
    std::vector<int> counted;
    StatementTotals totals;
    for (accounts.first(); !accounts.eof(); accounts.next(), ++row) {
        const std::string account = accounts["GBRek"].asString();
        const Money debit = accounts["Debiet"].asMoney(), credit = accounts["Krediet"].asMoney();
        wb.setText(row, 1, account);
        wb.setText(row, 2, accounts["Rekening"].asString());
        wb.setMoney(row, 3, debit);
        wb.setMoney(row, 4, credit);
        wb.border(row, 1, row, kColumns);
        // Every account is listed, but only these rows enter the formulas and the totals, which
        // keeps a sub-account from being counted again beside its head account. An overflow throws
        // here, so no partly written workbook is returned.
        if (addsToTotals(s, account)) {
            counted.push_back(row);
            addToTotal(totals.debit, debit, s, "debit");
            addToTotal(totals.credit, credit, s, "credit");
        }
        // Runs for rows outside the totals as well, which lets a caller count progress against the
        // number of rows in the view.
        if (rowWritten) rowWritten();
    }

    // The letters C and D must match sheet columns 3 and 4, where the debits and credits were
    // written. The total passed along is the formula's stored value, summed from the same rows
    // that the formula names.
    wb.setMoneyFormula(row, 3, sumFormula("C", counted), totals.debit);
    wb.setMoneyFormula(row, 4, sumFormula("D", counted), totals.credit);
    wb.fill(row, 1, row, kColumns, Workbook::kGrey);
    wb.border(row, 1, row, kColumns);
    return wb;
}

}  // namespace vt::ledger
