/*
 * Adds up cost detail rows per cost code, writes the sums into the cost centres, removes old
 * detail and lays out two printed reports. addCostDetail builds a map of sums and storeCostTotals
 * writes it to the centres, so after detail is added or removed the stored totals lag behind until
 * storeCostTotals runs again. The filter builders return text and do not apply it; the reports
 * print whatever the datasets show. The summary report is bound to the centres dataset, while the
 * cost report prints from rows copied when it is made.
 */
#include "CostReports.h"

#include <vector>

#include "Connection.h"
#include "Dataset.h"
#include "Errors.h"
#include "Filter.h"
#include "Report.h"

namespace vt::ledger {

namespace {

using report::BandKind;

// Screen updates wait until the whole command is done.
class ControlsOff {
public:
    // The destructor balances this call on every way out of a scope, exceptions included. Copying
    // is ruled out because a second object would enable the controls once too often.
    explicit ControlsOff(Dataset& ds) : ds_(ds) { ds_.disableControls(); }
    ~ControlsOff() { ds_.enableControls(); }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    Dataset& ds_;
};

// Looks a field up once so that loops can read by index. A missing field throws here, before the
// callers have moved or changed a row.
int need(const Dataset& ds, const char* field) {
    const int i = ds.fieldIndex(field);
    if (i < 0) throw DatabaseError(ds.name() + ": Field '" + field + "' not found");
    return i;
}

}  // namespace

std::unordered_map<std::string, CostTotals> addCostDetail(Dataset& details) {
    std::unordered_map<std::string, CostTotals> totals;
    if (!details.active()) return totals;
    const int code = need(details, "KosteKode"), debit = need(details, "Debiet"), credit = need(details, "Krediet");
    for (int row = 0, n = details.recordCount(); row < n; ++row) {
        // The first row of a code creates its entry, so the rows of one code may lie anywhere:
        // debits of 100 and 50 under the same code end as 150.
        CostTotals& t = totals[details.valueAt(row, code).toString()];
        t.debit += details.valueAt(row, debit).toMoney();
        t.credit += details.valueAt(row, credit).toMoney();
        busyPulse();
    }
    return totals;
}

void storeCostTotals(Dataset& centres, Dataset& details) {
    if (!centres.connection() || !centres.active()) return;
    const std::unordered_map<std::string, CostTotals> totals = addCostDetail(details);
    const int current = centres.recNo();
    {
        // Declared before the transaction and so destroyed after it: screen updates resume when
        // the transaction has ended, committed or not.
        ControlsOff quiet(centres);
        Transaction tx(*centres.connection());
        try {
            for (centres.first(); !centres.eof(); centres.next()) {
                const auto it = totals.find(centres["Kode"].asString());
                // A centre without detail gets explicit zeros, which overwrite a total left from
                // rows that have since been removed.
                const CostTotals t = it == totals.end() ? CostTotals{} : it->second;
                if (!centres.edit()) throw Abort();
                centres["Debiet"].setMoney(t.debit);
                centres["Krediet"].setMoney(t.credit);
                if (!centres.post()) throw Abort();
                busyPulse();
            }
        } catch (...) {
            // A refused edit or post arrives here as Abort. The half-edited row is cancelled and
            // the exception passed on, which skips the commit below.
            if (centres.state() == DatasetState::Edit) centres.cancel();
            throw;
        }
        tx.commit();
    }
    // Record numbers count from 1, so 0 or less means there was no current row to return to. The
    // upper check covers a view that shows fewer rows after the posts.
    if (current > 0 && current <= centres.recordCount()) centres.setRecNo(current);
}

int removeCostDetailBefore(Dataset& details, Date before) {
    if (!details.connection() || !details.active()) return 0;
    const int datum = need(details, "Datum");
    int removed = 0;
    ControlsOff quiet(details);
    // The dataset removes them in one transaction, and drops them from its rows without reading back.
    const bool all = details.removeWhere(
        [datum, before](Dataset& ds) {
            // With `before` at 1 March, a row of 29 February goes and one of 1 March stays. The
            // null test comes first, so an undated row is settled without comparing dates.
            const Date d = ds.field(datum).asDate();
            return d.isNull() || d < before;
        },
        &removed);
    if (!all) throw Abort();
    return removed;
}

// Text order is not number order: from "2" to "10" no code can match, because "10" sorts before
// "2".
std::string costCentreFilter(const CostReportRange& range) {
    return "( Kode >= " + filterLiteral(range.startCode) + " ) and ( Kode <= " + filterLiteral(range.endCode) + " )";
}

std::string costDetailFilter(const CostReportRange& range) {
    std::string f;
    auto add = [&f](const std::string& clause) {
        if (!f.empty()) f += " and ";
        f += clause;
    };
    // A limit needs both ends: with one of them unset the pair is left out, not turned into a
    // half-open range. Periods 1 to 3 without dates give "( Periode >= 1 ) and ( Periode <= 3 )".
    if (range.startPeriod && range.endPeriod) {
        add("( Periode >= " + std::to_string(*range.startPeriod) + " )");
        add("( Periode <= " + std::to_string(*range.endPeriod) + " )");
    }
    if (range.startDate && range.endDate) {
        add("( Datum >= " + filterLiteral(range.startDate->toShort()) + " )");
        add("( Datum <= " + filterLiteral(range.endDate->toShort()) + " )");
    }
    return f;
}

// ------------------------------------------------------------------------------------ the summary

namespace {

constexpr double kPortraitWidth = 190;

void pageFooter(report::Report& r, double width, const QString& printed) {
    report::Band& footer = r.addBand(BandKind::PageFooter, 8);
    footer.addHLine(1, 0, width, 0.2);
    footer.addText({0, 2, width / 2, 5.5}, printed).name("Printed").size(9);
    footer.addText({width / 2, 2, width / 2, 5.5}, "Page [Page#]").name("PageNo").size(9).right();
}

}  // namespace

// The amounts, Wins included, are read as fields of `centres`, and nothing but the sums is
// calculated here. The stored totals must therefore be up to date before the report is printed.
std::unique_ptr<report::Report> makeCostSummaryReport(Dataset& centres) {
    auto r = std::make_unique<report::Report>("FR_KosteBereking");
    r->setTitle("Costing");
    r->page = report::PageSetup{};  // A4 portrait, 10 mm all round

    constexpr double kCodeW = 30, kNameW = 70, kAmountW = 30;
    // The left edges are 100, 130 and 160, and the last column ends at 190, the full width. A
    // change to one column width has to be made up in another.
    auto amountX = [](int i) { return kCodeW + kNameW + i * kAmountW; };

    report::Band& title = r->addBand(BandKind::ReportTitle, 11);
    title.addText({0, 0, kPortraitWidth, 8}, "Report").name("Title").size(14).bold().center();

    report::Band& head = r->addBand(BandKind::PageHeader, 9);
    head.addText({0, 1, kCodeW, 7}, "Code").name("HeadCode").size(10).bold();
    head.addText({kCodeW, 1, kNameW, 7}, "Description").name("HeadName").size(10).bold();
    const char* captions[] = {"Debit", "Credit", "Profit"};
    for (int i = 0; i < 3; ++i)
        head.addText({amountX(i), 1, kAmountW, 7}, captions[i])
            .name(QString("Head") + captions[i])
            .size(10)
            .bold()
            .right()
            .padding(1.5);
    head.addHLine(0.8, 0, kPortraitWidth, 0.3);
    head.addHLine(8.2, 0, kPortraitWidth, 0.3);

    const Qt::Alignment top = Qt::AlignLeft | Qt::AlignTop;
    report::Band& data = r->addBand(BandKind::MasterData, 5.5);
    data.addText({0, 0.5, kCodeW, 4.5}).field("Kode").name("Kode").size(10).align(top);
    data.addText({kCodeW, 0.5, kNameW, 4.5}).field("Beskrywing").name("Beskrywing").size(10).align(top).wrap().grow();
    const char* amounts[] = {"Debiet", "Krediet", "Wins"};
    for (int i = 0; i < 3; ++i)
        data.addText({amountX(i), 0.5, kAmountW, 4.5})
            .field(amounts[i])
            .name(amounts[i])
            .size(10)
            .align(top)
            .right()
            .padding(1.5)
            .money();

    report::Band& totals = r->addBand(BandKind::Summary, 9);
    totals.addHLine(1, amountX(0), kPortraitWidth, 0.3);
    for (int i = 0; i < 3; ++i)
        totals.addText({amountX(i), 2, kAmountW, 6})
            .name(QString("Sum") + amounts[i])
            .size(10)
            .bold()
            .right()
            .padding(1.5)
            .money()
            .sum(amounts[i]);

    pageFooter(*r, kPortraitWidth, "Printe: [Date], [Time]");
    r->setDataset(centres, "FRDS_KTable");
    return r;
}

// ------------------------------------------------------------------------------------ the cost report

namespace {

constexpr double kLandscapeWidth = 277;

// One printed detail row with the centre it is listed under.
struct CostLine {
    // The position of the centre in its view, not its code: the report groups on this number, so
    // two neighbouring centres stay apart even if their codes read the same.
    int group = 0;
    Value kode, beskrywing;
    Value kosteKode, periode, datum, verw, faktuur, debiet, krediet, besonderhede;
};

// Answers the report's field requests by name, ignoring case. An unknown name throws, so a new
// column needs a member in CostLine, a field in readCostLines and a line here.
Value lineValue(const CostLine& l, const QString& field) {
    auto is = [&field](const char* name) { return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("Group")) return Value(static_cast<int64_t>(l.group));
    if (is("Kode")) return l.kode;
    if (is("Beskrywing")) return l.beskrywing;
    if (is("KosteKode")) return l.kosteKode;
    if (is("Periode")) return l.periode;
    if (is("Datum")) return l.datum;
    if (is("Verw")) return l.verw;
    if (is("Faktuur")) return l.faktuur;
    if (is("Debiet")) return l.debiet;
    if (is("Krediet")) return l.krediet;
    if (is("Besonderhede")) return l.besonderhede;
    throw report::ReportError(("the cost report has no field " + field).toStdString());
}

// `details` must be linked to `centres`: moving the centre cursor is what makes it show that
// centre's rows. Unlinked, the whole detail would be listed again under each centre.
std::vector<CostLine> readCostLines(Dataset& centres, Dataset& details) {
    std::vector<CostLine> lines;
    if (!centres.active() || !details.active()) return lines;
    const int cKode = need(centres, "Kode"), cName = need(centres, "Beskrywing");
    // The order is that of the members of CostLine from kosteKode on, since v(0) to v(7) fill them
    // by position. All are Values, so a swap would still compile.
    const int f[] = {need(details, "KosteKode"), need(details, "Periode"), need(details, "Datum"),
                     need(details, "Verw"),      need(details, "Faktuur"), need(details, "Debiet"),
                     need(details, "Krediet"),   need(details, "Besonderhede")};
    const int current = centres.recNo();
    {
        ControlsOff quietCentres(centres);
        ControlsOff quietDetails(details);
        for (int c = 0, n = centres.recordCount(); c < n; ++c) {
            centres.setRecNo(c + 1);
            for (int row = 0, m = details.recordCount(); row < m; ++row) {
                auto v = [&](int i) { return details.valueAt(row, f[i]); };
                lines.push_back({c, centres.valueAt(c, cKode), centres.valueAt(c, cName), v(0), v(1), v(2), v(3),
                                 v(4), v(5), v(6), v(7)});
            }
        }
    }
    if (current > 0 && current <= centres.recordCount()) centres.setRecNo(current);
    return lines;
}

// Column edges in millimetres from the left margin.
struct Column {
    const char* field;
    const char* caption;
    double x, width;
};
// Each column starts where the one before it ends, and the last ends at 203 + 74 = 277, the full
// landscape width.
constexpr Column kColumns[] = {
    {"KosteKode", "Cost Code", 0, 30},   {"Periode", "Period", 30, 18}, {"Datum", "Date", 48, 25},
    {"Verw", "Ref", 73, 35},             {"Faktuur", "Invoice", 108, 35}, {"Debiet", "Debit", 143, 30},
    {"Krediet", "Credit", 173, 30},      {"Besonderhede", "Description", 203, 74},
};

bool isAmount(const Column& c) { return QLatin1String(c.field) == "Debiet" || QLatin1String(c.field) == "Krediet"; }

}  // namespace

std::unique_ptr<report::Report> makeCostDetailReport(Dataset& centres, Dataset& details) {
    auto r = std::make_unique<report::Report>("FR_KosteVorm");
    r->setTitle("Costing Report");
    r->page.orientation = report::Orientation::Landscape;

    report::Band& title = r->addBand(BandKind::ReportTitle, 11);
    title.addText({0, 0, kLandscapeWidth, 8}, "Report").name("Title").size(14).bold().center();

    report::Band& head = r->addBand(BandKind::GroupHeader, 15, "Group");
    head.addHLine(0.8, 0, kLandscapeWidth, 0.3);
    head.addText({0, 1.5, 40, 6}).field("Kode").name("Kode").size(11).bold();
    head.addText({40, 1.5, 160, 6}).field("Beskrywing").name("Beskrywing").size(11).bold();
    for (const Column& c : kColumns) {
        report::TextObject& t = head.addText({c.x, 8, c.width, 6}, c.caption)
                                    .name(QString("Head") + c.field)
                                    .size(10)
                                    .bold()
                                    .padding(1.5);
        if (isAmount(c)) t.right();
    }
    head.addHLine(14.5, 0, kLandscapeWidth, 0.2);

    report::MoneyFormat amounts;
    // A row booked on one side leaves the other side blank instead of printing a zero.
    amounts.blankWhenZero = true;
    const Qt::Alignment top = Qt::AlignLeft | Qt::AlignTop;
    report::Band& data = r->addBand(BandKind::MasterData, 5.5);
    for (const Column& c : kColumns) {
        report::TextObject& t =
            data.addText({c.x, 0.5, c.width, 4.5}).field(c.field).name(c.field).size(10).align(top).padding(1.5);
        if (isAmount(c)) t.right().money(amounts);
        if (QLatin1String(c.field) == "Besonderhede") t.wrap().grow();
    }

    report::Band& foot = r->addBand(BandKind::GroupFooter, 9, "Group");
    for (const Column& c : kColumns) {
        if (!isAmount(c)) continue;
        foot.addHLine(1, c.x + 2, c.x + c.width, 0.3);
        foot.addText({c.x, 2, c.width, 6})
            .name(QString("Sum") + c.field)
            .size(10)
            .bold()
            .right()
            .padding(1.5)
            .money()
            .sum(c.field);
    }

    pageFooter(*r, kLandscapeWidth, "Printed: [Date], [Time]");

    // The callback shares ownership of the lines, so they stay alive for the report after this
    // function has returned.
    auto lines = std::make_shared<std::vector<CostLine>>(readCostLines(centres, details));
    r->setRows(static_cast<int>(lines->size()),
               [lines](int row, const QString& field) { return lineValue((*lines)[static_cast<size_t>(row)], field); });
    return r;
}

}  // namespace vt::ledger
