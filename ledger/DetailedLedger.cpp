/*
 * Copies an account view and its leg view into memory and turns the copy into one of two detailed
 * ledgers, plain or per period, as a printed report or a spreadsheet. walkLedgerView pairs
 * accounts with legs, readLedgerView collects the values through it, and both outputs start from
 * that copy. The heading travels apart: detailedLedgerRecord makes the record and
 * fillDetailedLedgerHeading must fill it before an output uses its texts. Both outputs judge zero
 * lines by isZeroLine, but they differ in how they treat an account left without a visible leg.
 * Per-period totals are left to the engine, run with the views' own filters.
 */
#include "DetailedLedger.h"

#include <array>
#include <optional>
#include <unordered_map>

#include "Connection.h"
#include "Dataset.h"
#include "LedgerEngine.h"
#include "Money.h"

namespace vt::ledger {

namespace {

using report::BandKind;

const char* const kShortDate = "yyyy/MM/dd";

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Keeps the views' listeners quiet while a report walks them, and puts the account cursor back.
class QuietWalk {
public:
    // The cursor position is taken before anything moves. Both references must outlive the walk,
    // since the destructor uses them again.
    QuietWalk(Dataset& accounts, Dataset& legs) : accounts_(accounts), legs_(legs), saved_(accounts.recNo()) {
        accounts_.disableControls();
        legs_.disableControls();
    }
    QuietWalk(const QuietWalk&) = delete;
    QuietWalk& operator=(const QuietWalk&) = delete;
    ~QuietWalk() {
        // The cursor goes back while the controls are still off, so listeners wake up to the
        // account that was current before the walk. The range check skips an empty view, or one
        // that has become shorter.
        if (saved_ > 0 && saved_ <= accounts_.recordCount()) accounts_.setRecNo(saved_);
        legs_.enableControls();
        accounts_.enableControls();
    }

private:
    Dataset& accounts_;
    Dataset& legs_;
    int saved_;
};

// The readers below look up their fields before they walk the rows, so a missing field stops them
// with a message that names the dataset and the field.
int need(const Dataset& ds, const char* field) {
    const int i = ds.fieldIndex(field);
    if (i < 0) throw std::invalid_argument(ds.name() + " has no field " + field);
    return i;
}

// A rectangle from a left edge and a right edge, in millimetres.
QRectF span(double x1, double x2, double top, double height) { return {x1, top, x2 - x1, height}; }

// One printed line of a detailed ledger: a leg of an account, or a stand-in for an account whose legs
// are all left out, so that its account line still prints.
struct PrintedLine {
    // Points into the `accounts` of the PrintedRows that holds this line; it does not own the
    // account.
    const ViewAccount* account;
    const ViewLeg* leg;  // nullptr: the stand-in
    // False keeps the line among the rows but stops its leg from printing; onBeforeRow in
    // makeDetailedLedgerReport reads it through the field "Shown".
    bool shown;
};

// The lines point into `accounts`, so that vector must not grow or be replaced once lines exist. A
// copied struct would still point into the original, which is why it is passed around by shared
// pointer.
struct PrintedRows {
    std::vector<ViewAccount> accounts;
    std::vector<PrintedLine> lines;
};

std::shared_ptr<PrintedRows> printedRows(DetailedLedger kind, std::vector<ViewAccount> accounts, bool printZero) {
    auto rows = std::make_shared<PrintedRows>();
    // Moved to its final place before any pointer to an account or a leg is taken.
    rows->accounts = std::move(accounts);
    for (const ViewAccount& a : rows->accounts) {
        // An account line left out takes its legs with it: they would read as legs of the account above.
        if (!printZero && isZeroLine(a.debiet, a.krediet, a.hoev)) continue;
        if (kind == DetailedLedger::PerPeriod && a.legs.empty()) continue;
        bool anyShown = false;
        for (const ViewLeg& l : a.legs) {
            const bool shown = printZero || !isZeroLine(l.debiet, l.krediet, l.hoev);
            // Hidden legs stay in the rows of the per-period ledger: their period line still prints.
            if (shown || kind == DetailedLedger::PerPeriod) rows->lines.push_back({&a, &l, shown});
            anyShown = anyShown || shown;
        }
        if (kind == DetailedLedger::Plain && !anyShown) rows->lines.push_back({&a, nullptr, false});
    }
    return rows;
}

// Field names are matched without regard to case. The account's own totals carry the prefix
// "Account", because "Hoev", "Debiet" and "Krediet" mean the amounts of the leg.
Value lineValue(const PrintedLine& line, const QString& field) {
    const ViewAccount& a = *line.account;
    auto is = [&](const char* name) { return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("GBRek")) return a.gbrek;
    if (is("Rekening")) return a.rekening;
    if (is("AccountHoev")) return a.hoev;
    if (is("AccountDebiet")) return a.debiet;
    if (is("AccountKrediet")) return a.krediet;
    if (is("Shown")) return Value(line.shown);
    if (!line.leg) return Value();
    const ViewLeg& l = *line.leg;
    if (is("Periode")) return l.periode;
    if (is("Datum")) return l.datum;
    if (is("Besonderhede")) return l.besonderhede;
    if (is("BetaalVerw")) return l.betaalVerw;
    if (is("Faktuur")) return l.faktuur;
    if (is("Hoev")) return l.hoev;
    if (is("Debiet")) return l.debiet;
    if (is("Krediet")) return l.krediet;
    // An unknown name gives an empty value and no error, so a misspelt field in a layout shows up
    // as a blank column.
    return Value();
}

// The printable width in millimetres of A4 landscape: 297 less a margin of 10 on either side.
constexpr double kWidth = 277;

// `rec` is the heading's report name with a dot at its end, so each bracketed text names one entry
// of the heading record. These names must match the ones listed in detailedLedgerRecord.
void plainLayout(report::Report& r, const QString& rec) {
    report::MoneyFormat amounts;
    amounts.grouped = true;
    // A leg is usually booked on one side; the other side then stays blank instead of showing a
    // zero.
    amounts.blankWhenZero = true;

    report::Band& title = r.addBand(BandKind::ReportTitle, 38);
    title.addText({0, 0, kWidth, 7}, "[" + rec + "Label10]").name("Label10").size(14).bold().center();
    title.addText({0, 7, kWidth, 7}, "[" + rec + "Label1]").name("Label1").size(14).bold().center();
    title.addText({0, 14, kWidth, 7}, "[" + rec + "OpskrifLabel]").name("OpskrifLabel").size(14).bold().center();
    title.addText(span(0, 33, 24, 6), "Begin Account").name("BeginAccount").size(12).bold().right();
    title.addText({35, 24, 106, 6}, "[" + rec + "BRekLabel]").name("BRekLabel").size(12).bold();
    title.addText(span(0, 33, 30.5, 6), "End Account").name("EndAccount").size(12).bold().right();
    title.addText({35, 30.5, 106, 6}, "[" + rec + "ERekLabel]").name("ERekLabel").size(12).bold();

    report::Band& head = r.addBand(BandKind::PageHeader, 13);
    head.addText({0, 0, 106, 5}, "[" + rec + "Label9]").name("Label9").size(10);
    head.addText(span(208, kWidth, 0, 5), "Page: [Page#]").name("PageNo").size(10).right();
    // Left and right edges in millimetres. The last three captions use the same edges as the
    // quantity, debit and credit in the bands below, so a moved edge has to be changed in all of
    // them.
    const struct {
        const char* text;
        double x1, x2;
    } captions[] = {{"GL Acc", 0, 25}, {"Account", 25, 50}, {"Qty", 190, 215}, {"Debit", 215, 246}, {"Credit", 246, kWidth}};
    for (const auto& c : captions)
        head.addText(span(c.x1, c.x2, 5.5, 6), c.text).name(QString("Head") + c.text).size(12).bold().center();
    head.addHLine(12, 0, kWidth, 0.3);

    // A new account line starts when GBRek changes from one row to the next. printedRows adds the
    // lines account by account, which keeps the legs of one account together.
    report::Band& account = r.addBand(BandKind::GroupHeader, 7, "GBRek");
    account.addHLine(0.5, 0, kWidth, 0.2);
    account.addText(span(0, 25, 1, 5.5)).field("GBRek").name("GBRek").size(10).bold().center();
    account.addText(span(27, 140, 1, 5.5)).field("Rekening").name("Rekening").size(10).bold();
    account.addText(span(140, 190, 1, 5.5), "Invoice").name("InvoiceCaption").size(10).bold().center();
    account.addText(span(190, 215, 1, 5.5)).field("AccountHoev").name("AccountHoev").size(10).bold().center();
    account.addText(span(215, 246, 1, 5.5)).field("AccountDebiet").name("AccountDebiet").size(10).bold().center().money(amounts);
    account.addText(span(246, kWidth, 1, 5.5)).field("AccountKrediet").name("AccountKrediet").size(10).bold().center().money(amounts);

    const Qt::Alignment top = Qt::AlignLeft | Qt::AlignTop;
    report::Band& leg = r.addBand(BandKind::MasterData, 5);
    leg.addText(span(0, 25, 0.5, 4.5)).field("Datum").name("Datum").size(10).align(top).center();
    // Long details wrap and the row grows with them; the other cells are aligned to the top so
    // that they stay level with the first line of the text.
    leg.addText(span(27, 140, 0.5, 4.5)).field("Besonderhede").name("Besonderhede").size(10).align(top).wrap().grow();
    leg.addText(span(140, 190, 0.5, 4.5)).field("Faktuur").name("Faktuur").size(10).align(top).center();
    leg.addText(span(190, 215, 0.5, 4.5)).field("Hoev").name("Hoev").size(10).align(top).center();
    leg.addText(span(215, 246, 0.5, 4.5)).field("Debiet").name("Debiet").size(10).align(top).center().money(amounts);
    leg.addText(span(246, kWidth, 0.5, 4.5)).field("Krediet").name("Krediet").size(10).align(top).center().money(amounts);

    report::Band& footer = r.addBand(BandKind::PageFooter, 7);
    footer.addHLine(0.5, 0, kWidth, 0.2);
    footer.addText(span(185, kWidth, 1.5, 5), "Printed: [Date], [Time]").name("Printed").size(10).right();
}

// Differs from the plain layout in having a second group inside the account, one per period, and
// columns for the period and the payment reference. The title "Detailed Ledger" is fixed text
// here, so this heading record has no Label1.
void perPeriodLayout(report::Report& r, const QString& rec) {
    report::Band& title = r.addBand(BandKind::ReportTitle, 41);
    title.addText({0, 0, kWidth, 8}, "[" + rec + "Label11]").name("Label11").size(16).bold().center();
    title.addText({0, 8, kWidth, 8}, "Detailed Ledger").name("Title").size(16).bold().center();
    title.addText({0, 16, kWidth, 8}, "[" + rec + "OpskrifLabel]").name("OpskrifLabel").size(16).bold().center();
    title.addText(span(0, 39, 27, 6), "Begin Account").name("BeginAccount").size(12).bold().right();
    title.addText({41, 27, 106, 6}, "[" + rec + "BRekLabel]").name("BRekLabel").size(12).bold();
    title.addText(span(0, 39, 33.5, 6), "End Account").name("EndAccount").size(12).bold().right();
    title.addText({41, 33.5, 106, 6}, "[" + rec + "ERekLabel]").name("ERekLabel").size(12).bold();

    report::Band& head = r.addBand(BandKind::PageHeader, 10);
    head.addBox({0, 1, kWidth, 8}, 0.3).cornerRadiusMm = 2;
    const struct {
        const char* text;
        double x1, x2;
    } captions[] = {{"LBAcc", 0, 30}, {"Account", 30, 55}, {"Qty", 190, 213}, {"Debit", 213, 245}, {"Credit", 245, kWidth}};
    for (const auto& c : captions)
        head.addText(span(c.x1, c.x2, 2, 6), c.text).name(QString("Head") + c.text).size(12).bold().center();

    report::Band& account = r.addBand(BandKind::GroupHeader, 8, "GBRek");
    account.addBox({0, 0.5, kWidth, 7}, 0.2).cornerRadiusMm = 2;
    account.addText(span(0, 30, 1.25, 5.5)).field("GBRek").name("GBRek").size(10).bold().center();
    account.addText(span(30, 126, 1.25, 5.5)).field("Rekening").name("Rekening").size(10).bold().padding(1);
    account.addText(span(126, 158, 1.25, 5.5), "PayRef").name("PayRefCaption").size(10).bold().center();
    account.addText(span(158, 190, 1.25, 5.5), "Invoice").name("InvoiceCaption").size(10).bold().center();
    account.addText(span(190, 213, 1.25, 5.5)).field("AccountHoev").name("AccountHoev").size(10).bold().center();
    account.addText(span(213, 245, 1.25, 5.5)).field("AccountDebiet").name("AccountDebiet").size(10).bold().center();
    account.addText(span(245, kWidth, 1.25, 5.5)).field("AccountKrediet").name("AccountKrediet").size(10).bold().center();

    // Added after the account group and so nested in it. The period number comes from the first
    // row of the group, which may be a hidden leg.
    report::Band& period = r.addBand(BandKind::GroupHeader, 6, "Periode");
    period.addText(span(0, 46, 0.5, 5), "Initial balance as on period").name("PeriodCaption").size(10).bold();
    period.addText(span(46, 67, 0.5, 5)).field("Periode").name("PeriodNo").size(10).bold().center();

    const Qt::Alignment top = Qt::AlignLeft | Qt::AlignTop;
    report::Band& leg = r.addBand(BandKind::MasterData, 5);
    leg.addText(span(0, 21, 0.5, 4.5)).field("Periode").name("Periode").size(10).align(top).center();
    leg.addText(span(21, 42, 0.5, 4.5)).field("Datum").name("Datum").size(10).align(top).center();
    leg.addText(span(42, 126, 0.5, 4.5)).field("Besonderhede").name("Besonderhede").size(10).align(top).wrap().grow();
    leg.addText(span(126, 158, 0.5, 4.5)).field("BetaalVerw").name("BetaalVerw").size(10).align(top).center();
    leg.addText(span(158, 190, 0.5, 4.5)).field("Faktuur").name("Faktuur").size(10).align(top).center();
    leg.addText(span(190, 213, 0.5, 4.5)).field("Hoev").name("Hoev").size(10).align(top).center();
    leg.addText(span(213, 245, 0.5, 4.5)).field("Debiet").name("Debiet").size(10).align(top);
    leg.addText(span(245, kWidth, 0.5, 4.5)).field("Krediet").name("Krediet").size(10).align(top);

    report::Band& footer = r.addBand(BandKind::PageFooter, 7);
    footer.addHLine(0.5, 0, kWidth, 0.2);
    footer.addText(span(0, 108, 1.5, 5), "Printed: [Date], [Time]").name("Printed").size(10);
    footer.addText(span(229, kWidth, 1.5, 5), "Page: [Page#]").name("PageNo").size(10).right();
}

Money moneyOf(const Value& v) { return v.isNull() ? Money() : v.toMoney(); }

// The numbers the spreadsheet shows for an amount or a quantity: 0 when empty.
double numberOf(const Value& v) { return v.isNull() ? 0.0 : v.toDouble(); }

}  // namespace

// ------------------------------------------------------------------------------------ the views

void walkLedgerView(Dataset& accounts, Dataset& legs, const std::function<void(int accountRow, int legRow)>& leg) {
    // With either view closed the callback is not called at all.
    if (!accounts.active() || !legs.active()) return;
    QuietWalk quiet(accounts, legs);
    const int n = accounts.recordCount();
    // For linked views, moving the account cursor makes `legs` show that account's rows. The leg
    // number passed on counts within those rows, so it is valid just during the callback and must
    // not be kept for later.
    if (legs.master() == &accounts) {
        for (int r = 0; r < n; ++r) {
            accounts.setRecNo(r + 1);
            for (int l = 0, m = legs.recordCount(); l < m; ++l) leg(r, l);
        }
        return;
    }
    // Unlinked views are matched by account number in a single pass over the legs, instead of
    // searching all legs again for every account. Here the leg number counts within the whole
    // view.
    const int aGb = need(accounts, "GBRek"), lGb = need(legs, "GBRek");
    std::unordered_map<std::string, int> accountRow;
    // If two account rows carry the same number, the first takes all the legs and the second gets
    // none.
    for (int r = 0; r < n; ++r) accountRow.emplace(accounts.valueAt(r, aGb).toString(), r);
    std::vector<std::vector<int>> under(static_cast<size_t>(n));
    for (int l = 0, m = legs.recordCount(); l < m; ++l) {
        // A leg whose account is not in the view is passed over. With legs of accounts A, B, A in
        // rows 0 to 2, A receives rows 0 and 2 and B receives row 1, so legs keep their own order
        // within an account.
        auto it = accountRow.find(legs.valueAt(l, lGb).toString());
        if (it != accountRow.end()) under[static_cast<size_t>(it->second)].push_back(l);
    }
    for (int r = 0; r < n; ++r)
        for (int l : under[static_cast<size_t>(r)]) leg(r, l);
}

std::vector<ViewAccount> readLedgerView(Dataset& accounts, Dataset& legs) {
    std::vector<ViewAccount> out;
    if (!accounts.active()) return out;
    const int aGb = need(accounts, "GBRek"), aName = need(accounts, "Rekening"), aHoev = need(accounts, "Hoev"),
              aD = need(accounts, "Debiet"), aK = need(accounts, "Krediet");
    const int n = accounts.recordCount();
    out.reserve(static_cast<size_t>(n));
    // One entry per account row, in view order. The callback below uses the account row as an
    // index into this vector, so no row may be skipped here.
    for (int r = 0; r < n; ++r)
        out.push_back({accounts.valueAt(r, aGb), accounts.valueAt(r, aName), accounts.valueAt(r, aHoev),
                       accounts.valueAt(r, aD), accounts.valueAt(r, aK), {}});
    // Closed legs still give a usable result: the accounts with their totals and no legs.
    if (!legs.active()) return out;
    std::array<int, 9> lf{};
    // The order matters: v(0) to v(8) fill ViewLeg by position, so a name added or moved here
    // needs the same change in the callback below.
    const char* names[] = {"Periode", "Datum", "BetaalVerw", "Faktuur", "Besonderhede", "Hoev", "Debiet", "Krediet", "ReconBTW"};
    for (size_t i = 0; i < lf.size(); ++i) lf[i] = need(legs, names[i]);
    // The values are copied during the callback because, with linked views, the same leg number
    // means another row once the account changes.
    walkLedgerView(accounts, legs, [&](int a, int l) {
        auto v = [&](size_t i) { return legs.valueAt(l, lf[i]); };
        out[static_cast<size_t>(a)].legs.push_back(ViewLeg{v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8)});
    });
    return out;
}

// All three must be zero: a line with a quantity of 5 and no amounts still prints, and so does one
// with 100 on both sides. The quantity is also tested as Money, so zero is judged at that type's
// precision and not at that of a double.
bool isZeroLine(const Value& debit, const Value& credit, const Value& hoev) {
    return moneyOf(debit).isZero() && moneyOf(credit).isZero() && Money::fromDouble(hoev.toDouble()).isZero();
}

// ------------------------------------------------------------------------------------ heading

HeadingRecord detailedLedgerRecord(DetailedLedger kind) {
    // The names listed are the ones that fillDetailedLedgerHeading writes and the layout places,
    // so a new heading text has to be added in all three.
    if (kind == DetailedLedger::Plain)
        return HeadingRecord("CDS_GBDetail", "FRDS_GBDet",
                             {"Label9", "Label10", "Label1", "OpskrifLabel", "BRekLabel", "ERekLabel"}, {});
    return HeadingRecord("CDS_GBPerDet", "FRDS_GBPerDet", {"Label11", "OpskrifLabel", "BRekLabel", "ERekLabel"}, {});
}

QString detailedLedgerPeriodText(const StatementOptions& o, const QString& firstPeriodEntry,
                                 const QString& lastPeriodEntry) {
    // The first two characters of an entry are taken as the period number. Without a period limit
    // the first and last entries on offer supply the numbers, so the text still names a full
    // range.
    const QString p1 = (o.periods ? o.beginPeriod : firstPeriodEntry).left(2);
    const QString p2 = (o.periods ? o.endPeriod : lastPeriodEntry).left(2);
    QString text = "for period " + p1 + " to " + p2;
    // With both limits on, the text reads like "for period 01 to 03 and from 2024/01/01 to
    // 2024/03/31".
    if (o.periods && o.dates)
        text += " and from " + o.beginDate.toString(kShortDate) + " to " + o.endDate.toString(kShortDate);
    return text;
}

void fillDetailedLedgerHeading(DetailedLedger kind, HeadingRecord& record, const QString& company,
                               const QString& year, const QString& periodText, const QString& beginAccount,
                               const QString& endAccount) {
    // The texts are set between edit and post, and the two kinds share the last three. The
    // branches differ because each kind sets just the labels that its own record holds.
    record.edit();
    if (kind == DetailedLedger::Plain) {
        record.setText("Label9", "Prepared by " + company);
        record.setText("Label10", company + "( " + year + " )");
        record.setText("Label1", "Detailed Leger");
    } else {
        record.setText("Label11", company + "(  " + year + " )");
    }
    record.setText("OpskrifLabel", periodText);
    record.setText("BRekLabel", beginAccount);
    record.setText("ERekLabel", endAccount);
    record.post();
}

// ------------------------------------------------------------------------------------ printed ledgers

std::unique_ptr<report::Report> makeDetailedLedgerReport(DetailedLedger kind, Dataset& accounts, Dataset& legs,
                                                        const HeadingRecord& heading, bool printZero) {
    const bool plain = kind == DetailedLedger::Plain;
    auto r = std::make_unique<report::Report>(plain ? "FR_GBDetail" : "FR_GBPerDetail");
    r->setTitle(plain ? "Detailed Ledger" : "Detailed Ledger Per Period");
    r->page.orientation = report::Orientation::Landscape;
    const QString rec = qs(heading.reportName()) + ".";
    if (plain) plainLayout(*r, rec);
    else perPeriodLayout(*r, rec);

    // The views are read here, once; later changes to them, or a moved cursor, do not alter the
    // rows of this report.
    std::shared_ptr<PrintedRows> rows = printedRows(kind, readLedgerView(accounts, legs), printZero);
    // The callback holds the shared pointer by value, which keeps the accounts and legs behind the
    // lines alive for as long as the report can ask for them.
    r->setRows(static_cast<int>(rows->lines.size()),
               [rows](int row, const QString& field) { return lineValue(rows->lines[static_cast<size_t>(row)], field); });
    r->onBeforeRow = [](report::RowContext& row) { row.visible = row.value("Shown").toBool(); };
    // Supplies the texts that the bracketed names in the layout refer to.
    heading.addTo(*r);
    r->setVariable("FRDS_PrintOption.PrintZero", Value(printZero));
    return r;
}

// ------------------------------------------------------------------------------------ sheets

Workbook makeDetailedLedgerSheet(DetailedLedger kind, Dataset& accounts, Dataset& legs, const HeadingRecord& heading,
                                 bool printZero, const std::function<void()>& accountDone) {
    const bool plain = kind == DetailedLedger::Plain;
    const int last = plain ? 7 : 8;
    const int lead = plain ? 0 : 1;  // the per-period sheet has the period column first
    Workbook wb("Detailed Ledger");
    const std::vector<double> widths =
        plain ? std::vector<double>{10, 60, 16, 10, 7, 12, 12} : std::vector<double>{7, 15, 60, 16, 10, 7, 12, 12};
    // Sheet columns count from 1 and the vector from 0. The vector must hold `last` widths: seven
    // for the plain sheet, eight for the per-period one.
    for (int c = 1; c <= last; ++c) wb.setColumnWidth(c, widths[static_cast<size_t>(c - 1)]);

    auto greyRow = [&](int row) {
        wb.fill(row, 1, row, last, Workbook::kGrey);
        wb.border(row, 1, row, last);
    };
    // Writes the cells from column 1 on; an empty string still takes up its column, which keeps
    // the later captions in place.
    auto texts = [&](int row, const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) wb.setText(row, static_cast<int>(i) + 1, cells[i]);
    };
    auto text = [&](const char* field) { return heading.text(field).toStdString(); };

    wb.setText(1, 1, plain ? text("Label10") + " " + text("Label1") + " " + text("OpskrifLabel")
                           : text("Label11") + " Detailed Ledger " + text("OpskrifLabel"));
    wb.merge(1, 1, 1, last);
    greyRow(1);
    wb.setText(2, 1, "Start Account: " + text("BRekLabel") + "  End Account: " + text("ERekLabel"));
    wb.merge(2, 1, 2, last);
    greyRow(2);

    // The last row written. Each account first moves on by two, leaving one blank row: the first
    // has its captions in row 4, its totals in 5, the leg captions in 6 and its legs from 7. After
    // three legs, the next account starts in row 11.
    int row = 2;
    for (const ViewAccount& a : readLedgerView(accounts, legs)) {
        if (!printZero && isZeroLine(a.debiet, a.krediet, a.hoev)) {
            // A skipped account is reported too, so the number of calls equals the number of
            // accounts in the view.
            if (accountDone) accountDone();
            continue;
        }
        row += 2;
        if (plain) texts(row, {"GLAcc", "Account", "", "", "Qty", "Debit", "Credit"});
        else texts(row, {"GLAcc", "Account", "", "", "", "Qty", "Debit", "Credit"});
        greyRow(row);

        ++row;
        wb.setText(row, 1, a.gbrek.toString());
        wb.setText(row, 2, a.rekening.toString());
        // Fills the cells between the name and the quantity: columns 3 and 4 on the plain sheet, 3
        // to 5 on the per-period one.
        for (int c = 3; c <= 4 + lead; ++c) wb.setText(row, c, "");
        wb.setText(row, 5 + lead, a.hoev.toString());
        wb.setMoney(row, 6 + lead, moneyOf(a.debiet));
        wb.setMoney(row, 7 + lead, moneyOf(a.krediet));
        greyRow(row);

        ++row;
        if (plain) texts(row, {"Date", "Detail", "PayRef", "Invoice", "Qty", "Debit", "Credit"});
        else texts(row, {"Period", "Date", "Detail", "PayRef", "Invoice", "Qty", "Debit", "Credit"});
        greyRow(row);

        for (const ViewLeg& l : a.legs) {
            // A zero leg is dropped outright, because the sheet has no period lines that depend on
            // it. An account whose legs are all dropped keeps its totals and its leg captions.
            if (!printZero && isZeroLine(l.debiet, l.krediet, l.hoev)) continue;
            ++row;
            // Column 1 holds the period on the per-period sheet alone; `lead` shifts the remaining
            // cells, so the debit falls in column 6 or 7.
            if (!plain) wb.setText(row, 1, l.periode.toString());
            wb.setText(row, 1 + lead, l.datum.toString());
            wb.setText(row, 2 + lead, l.besonderhede.toString());
            wb.setText(row, 3 + lead, l.betaalVerw.toString());
            wb.setText(row, 4 + lead, l.faktuur.toString());
            // Written as a number, with an empty quantity as 0, whereas the account line above
            // writes its quantity as text.
            wb.setNumber(row, 5 + lead, numberOf(l.hoev));
            wb.setMoney(row, 6 + lead, moneyOf(l.debiet));
            wb.setMoney(row, 7 + lead, moneyOf(l.krediet));
            wb.border(row, 1, row, last);
        }
        if (accountDone) accountDone();
    }
    return wb;
}

// ------------------------------------------------------------------------------------ per-period totals

void viewPeriodTotals(Connection& db, Dataset& accounts, Dataset& legs, EngineProgress* progress) {
    // The engine's per-period totals, over what the two views pass.
    periodTotals(db, EngineFilters{accounts.filtered() ? accounts.filter() : std::string(),
                                   legs.filtered() ? legs.filter() : std::string()},
                 progress);
}

}  // namespace vt::ledger
