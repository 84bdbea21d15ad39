#include "VatReports.h"

#include <sqlite3.h>

#include <stdexcept>

#include "Connection.h"
#include "Dataset.h"
#include "DetailedLedger.h"
#include "Errors.h"
#include "Filter.h"

namespace vt::ledger {

namespace {

using report::BandKind;

const char* const kShortDate = "yyyy/MM/dd";
constexpr double kWidth = 277;

QString qs(const std::string& s) { return QString::fromStdString(s); }

Money moneyOf(const Value& v) { return v.isNull() ? Money() : v.toMoney(); }

int need(const Dataset& ds, const char* field) {
    const int i = ds.fieldIndex(field);
    if (i < 0) throw std::invalid_argument(ds.name() + " has no field " + field);
    return i;
}

QRectF span(double x1, double x2, double top, double height) { return {x1, top, x2 - x1, height}; }

report::MoneyFormat amounts() {
    report::MoneyFormat f;
    f.grouped = true;
    return f;
}

// The VAT legs in view: those of the control account, in the leg view's order.
std::vector<ViewLeg> vatLegs(Dataset& accounts, Dataset& legs) {
    std::vector<ViewLeg> out;
    for (ViewAccount& a : readLedgerView(accounts, legs)) {
        if (a.gbrek.toString() != kVatControlAccount) continue;
        for (ViewLeg& l : a.legs) out.push_back(std::move(l));
    }
    return out;
}

void bindMoney(sqlite3_stmt* st, int i, Money m) {
    if (m.isWhole()) sqlite3_bind_int64(st, i, m.units() / Money::Scale);
    else sqlite3_bind_double(st, i, m.toDouble());
}

// Title, company and heading line centred and bold; the page footer with print time and page number.
void titleAndFooter(report::Report& r, report::Band& title, const char* name, const QString& headingLine) {
    title.addText({0, 0, kWidth, 7}, "[FRDS_Table1Formreg.Naam]").name("Naam").size(14).bold().center();
    title.addText({0, 7, kWidth, 7}, name).name("Title").size(14).bold().center();
    title.addText({0, 14, kWidth, 7}, headingLine).name("OpskrifLabel").size(12).bold().center();

    report::Band& footer = r.addBand(BandKind::PageFooter, 7);
    footer.addHLine(0.5, 0, kWidth, 0.2);
    footer.addText({0, 1.5, 120, 5}, "Printed: [Date], [Time]").name("Printed").size(9);
    footer.addText(span(kWidth - 60, kWidth, 1.5, 5), "Page: [Page#]").name("PageNo").size(9).right();
}

struct Column {
    const char* caption;
    const char* field;
    double x1, x2;
    bool amount;
};

void headings(report::Band& head, const std::vector<Column>& cols) {
    head.addHLine(0.5, 0, kWidth, 0.3);
    for (const Column& c : cols) {
        report::TextObject& t = head.addText(span(c.x1, c.x2, 1.5, 6), c.caption).name(QString("Head") + c.field).size(10).bold().padding(1.5);
        if (c.amount) t.right();
    }
    head.addHLine(8, 0, kWidth, 0.3);
}

void rowsAndSums(report::Report& r, const std::vector<Column>& cols, const std::vector<const char*>& summed) {
    report::Band& data = r.addBand(BandKind::MasterData, 5.5);
    for (const Column& c : cols) {
        // Cells keep to the top of their row, so that a wrapped text continues below its first line.
        report::TextObject& t = data.addText(span(c.x1, c.x2, 0.5, 4.5))
                                    .field(c.field)
                                    .name(c.field)
                                    .size(10)
                                    .padding(1.5)
                                    .align(Qt::AlignLeft | Qt::AlignTop);
        if (c.amount) t.right().money(amounts());
        else t.wrap().grow();
    }
    report::Band& totals = r.addBand(BandKind::Summary, 10);
    totals.addHLine(1, 0, kWidth, 0.3);
    for (const Column& c : cols)
        for (const char* f : summed)
            if (QLatin1String(f) == QLatin1String(c.field))
                totals.addText(span(c.x1, c.x2, 2, 5.5)).sum(f).name(QString("Total") + f).size(10).bold().right().padding(1.5).money(amounts());
    totals.addHLine(8, 0, kWidth, 0.3);
}

}  // namespace

std::string codeText(const Value& btwKode) {
    return btwKode.isNull() ? std::string() : std::to_string(btwKode.toInt()).substr(0, 3);
}

InclusiveSide inclusiveSide(const Value& debit, const Value& credit) {
    if (!debit.isNull() && !credit.isNull())
        return !moneyOf(debit).isZero() && moneyOf(credit).isZero() ? InclusiveSide::Debit : InclusiveSide::Credit;
    if (!debit.isNull()) return InclusiveSide::Debit;
    if (!credit.isNull()) return InclusiveSide::Credit;
    return InclusiveSide::None;
}

// ------------------------------------------------------------------------------------ totals

std::vector<VatTypeTotals> vatTotals(Dataset& codes, Dataset& accounts, Dataset& legs) {
    std::vector<VatTypeTotals> totals;
    if (codes.active()) {
        const int kode = need(codes, "BTWKode"), rate = need(codes, "Persentasie");
        for (int r = 0; r < codes.recordCount(); ++r) {
            VatTypeTotals t;
            t.Code = codeText(codes.valueAt(r, kode));
            t.Rate = codes.valueAt(r, rate).toDouble();
            totals.push_back(std::move(t));
        }
    }
    if (totals.empty() || !accounts.active() || !legs.active()) return totals;
    // Only what the totals need is read of each leg: a year's VAT legs are a good part of all its legs.
    const int aGb = need(accounts, "GBRek"), lCode = need(legs, "ReconBTW"), lD = need(legs, "Debiet"),
              lK = need(legs, "Krediet"), lHoev = need(legs, "Hoev");
    int lastAccount = -1;
    bool control = false;
    walkLedgerView(accounts, legs, [&](int a, int l) {
        if (a != lastAccount) {
            lastAccount = a;
            control = accounts.valueAt(a, aGb).toString() == kVatControlAccount;
        }
        if (!control) return;
        const std::string code = legs.valueAt(l, lCode).toString();
        for (VatTypeTotals& t : totals) {
            if (t.Code != code) continue;
            const Value debit = legs.valueAt(l, lD), credit = legs.valueAt(l, lK);
            t.VatDebit += moneyOf(debit);
            t.VatCredit += moneyOf(credit);
            const Money inclusive = Money::fromDouble(legs.valueAt(l, lHoev).toDouble());
            switch (inclusiveSide(debit, credit)) {
                case InclusiveSide::Debit: t.InclusiveDebit += inclusive; break;
                case InclusiveSide::Credit: t.InclusiveCredit += inclusive; break;
                case InclusiveSide::None: break;
            }
        }
    });
    return totals;
}

void storeVatTotals(Connection& db, const std::vector<VatTypeTotals>& totals) {
    struct Row {
        int64_t rowid;
        std::string code;
    };
    std::vector<Row> rows;
    {
        sqlite3_stmt* st = db.prepare("SELECT rowid, \"BTWKode\" FROM \"BTWTipes\"");
        while (sqlite3_step(st) == SQLITE_ROW) {
            const bool null = sqlite3_column_type(st, 1) == SQLITE_NULL;
            rows.push_back({sqlite3_column_int64(st, 0),
                            null ? std::string() : std::to_string(sqlite3_column_int64(st, 1))});
        }
        sqlite3_reset(st);
    }
    Transaction tx(db);
    for (const Row& row : rows) {
        for (const VatTypeTotals& t : totals) {
            if (row.code.empty() || t.Code != row.code) continue;
            sqlite3_stmt* st = db.prepare("UPDATE \"BTWTipes\" SET \"Debiet\" = ?, \"Krediet\" = ? WHERE rowid = ?");
            bindMoney(st, 1, t.VatDebit);
            bindMoney(st, 2, t.VatCredit);
            sqlite3_bind_int64(st, 3, row.rowid);
            const int rc = sqlite3_step(st);
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            if (rc != SQLITE_DONE) throw DatabaseError("BTWTipes: " + std::string(sqlite3_errmsg(db.handle())));
            break;
        }
    }
    tx.commit();
}

QString vatHeadingLine(const StatementOptions& o) {
    if (!o.periods) return QStringLiteral("for all existing dates");
    QString h = "for period " + o.beginPeriod.left(2) + " to " + o.endPeriod.left(2);
    if (o.dates) h += " and from " + o.beginDate.toString(kShortDate) + " to " + o.endDate.toString(kShortDate);
    return h;
}

std::string vatDetailFilter(const std::string& code, const std::string& baseFilter) {
    return "(ReconBTW = " + filterLiteral(code) + " )" + " and " + baseFilter;
}

// ------------------------------------------------------------------------------------ summary

std::unique_ptr<report::Report> makeVatSummaryReport(Dataset& codes, const QString& company,
                                                     const HeadingRecord& heading) {
    auto r = std::make_unique<report::Report>("frxReport1");
    r->setTitle("VAT Summary");
    r->page.orientation = report::Orientation::Landscape;

    report::Band& title = r->addBand(BandKind::ReportTitle, 25);
    titleAndFooter(*r, title, "VAT Summary", "[" + qs(heading.reportName()) + ".OpskrifLabel]");

    const std::vector<Column> cols = {
        {"Code", "BTWKode", 0, 15, false},          {"Description", "Beskrywing", 15, 85, false},
        {"%", "Persentasie", 85, 102, false},        {"Inclusive Debit", "InkDebiet", 102, 137, true},
        {"Inclusive Credit", "InkKrediet", 137, 172, true}, {"Debit", "Debiet", 172, 207, true},
        {"Credit", "Krediet", 207, 242, true},       {"Pay/Claimable", "Oorbetaal", 242, kWidth, true}};
    headings(r->addBand(BandKind::PageHeader, 9), cols);
    rowsAndSums(*r, cols, {"InkDebiet", "InkKrediet", "Debiet", "Krediet", "Oorbetaal"});

    r->setDataset(codes, "FRDS_BTWOpsomming");
    r->setVariable("FRDS_Table1Formreg.Naam", Value(company.toStdString()));
    heading.addTo(*r);
    return r;
}

Workbook makeVatSummarySheet(Dataset& codes, const QString& company, const QString& headingLine,
                             const std::function<void()>& rowWritten) {
    constexpr int kLast = 8, kFirstRow = 4;
    Workbook wb("VAT Summary");
    const double widths[kLast] = {5, 30, 5, 15, 15, 15, 15, 15};
    for (int c = 1; c <= kLast; ++c) wb.setColumnWidth(c, widths[c - 1]);

    wb.setText(1, 1, (company + " VAT Summary " + headingLine).toStdString());
    wb.merge(1, 1, 1, kLast);
    wb.fill(1, 1, 1, kLast, Workbook::kGrey);
    wb.border(1, 1, 1, kLast);

    const char* captions[kLast] = {"Code", "Description", "%", "Inclusive Debit", "Inclusive Credit",
                                   "Debit", "Credit", "Claimable"};
    for (int c = 1; c <= kLast; ++c) wb.setText(3, c, captions[c - 1]);
    wb.fill(3, 1, 3, kLast, Workbook::kGrey);
    wb.border(3, 1, 3, kLast);

    int row = kFirstRow;
    Money sums[5];
    if (codes.active()) {
        const int kode = need(codes, "BTWKode"), name = need(codes, "Beskrywing"), rate = need(codes, "Persentasie");
        const int amounts[5] = {need(codes, "InkDebiet"), need(codes, "InkKrediet"), need(codes, "Debiet"),
                                need(codes, "Krediet"), need(codes, "Oorbetaal")};
        for (int r = 0; r < codes.recordCount(); ++r, ++row) {
            wb.setInteger(row, 1, codes.valueAt(r, kode).toInt());
            wb.setText(row, 2, codes.valueAt(r, name).toString());
            wb.setText(row, 3, codes.valueAt(r, rate).toString() + "%");
            for (int i = 0; i < 5; ++i) {
                const Money m = moneyOf(codes.valueAt(r, amounts[i]));
                wb.setMoney(row, 4 + i, m);
                sums[i] += m;
            }
            wb.border(row, 1, row, kLast);
            if (rowWritten) rowWritten();
        }
    }
    const int lastCodeRow = row - 1;
    for (int i = 0; i < 5; ++i) {
        const std::string col = Workbook::columnName(4 + i);
        // Without codes a sum over the rows above would take in the totals row itself.
        const std::string formula = lastCodeRow < kFirstRow
                                        ? std::string("=0")
                                        : "=SUM(" + col + std::to_string(kFirstRow) + ":" + col + std::to_string(lastCodeRow) + ")";
        wb.setFormula(row, 4 + i, formula, sums[i].toDouble());
    }
    for (int c = 1; c <= 3; ++c) wb.setText(row, c, "");
    wb.fill(row, 1, row, kLast, Workbook::kGrey);
    wb.border(row, 1, row, kLast);
    return wb;
}

// ------------------------------------------------------------------------------------ detail

std::vector<VatCodeDetail> vatDetail(Dataset& codes, Dataset& accounts, Dataset& legs) {
    std::vector<VatCodeDetail> out;
    if (!codes.active()) return out;
    const std::vector<ViewLeg> all = vatLegs(accounts, legs);
    const int kode = need(codes, "BTWKode"), name = need(codes, "Beskrywing");
    for (int r = 0; r < codes.recordCount(); ++r) {
        VatCodeDetail d;
        d.code = codeText(codes.valueAt(r, kode));
        d.description = codes.valueAt(r, name).toString();
        for (const ViewLeg& l : all) {
            if (l.reconBTW.toString() != d.code) continue;
            VatDetailLeg v{l.datum, l.faktuur, l.betaalVerw, l.besonderhede, l.debiet, l.krediet, {}, {}};
            const Money inclusive = Money::fromDouble(l.hoev.toDouble());
            switch (inclusiveSide(l.debiet, l.krediet)) {
                case InclusiveSide::Debit: v.inkDebiet = Value(inclusive); v.inkKrediet = Value(Money()); break;
                case InclusiveSide::Credit: v.inkDebiet = Value(Money()); v.inkKrediet = Value(inclusive); break;
                case InclusiveSide::None: break;
            }
            d.legs.push_back(std::move(v));
        }
        if (!d.legs.empty()) out.push_back(std::move(d));
    }
    return out;
}

std::unique_ptr<report::Report> makeVatDetailReport(const VatCodeDetail& code, const QString& company,
                                                    const HeadingRecord& heading) {
    auto r = std::make_unique<report::Report>("FR_BTWDetail");
    r->setTitle("VAT Detail Report");
    r->page.orientation = report::Orientation::Landscape;

    report::Band& title = r->addBand(BandKind::ReportTitle, 31);
    titleAndFooter(*r, title, "VAT Detail Report", "[" + qs(heading.reportName()) + ".OpskrifLabel]");
    title.addText({0, 23, 25, 6}, "VAT Type:").name("VatTypeCaption").size(11).bold();
    title.addText({25, 23, 12, 6}, qs(code.code)).name("BTWKode").size(11).bold();
    title.addText({37, 23, 120, 6}, qs(code.description)).name("Beskrywing").size(11).bold();

    const std::vector<Column> cols = {
        {"Date", "Datum", 0, 22, false},          {"Invoice", "Faktuur", 22, 47, false},
        {"Reference", "BetaalVerw", 47, 72, false}, {"Details", "Besonderhede", 72, 137, false},
        {"Debit", "Debiet", 137, 172, true},       {"Credit", "Krediet", 172, 207, true},
        {"Inclusive Debit", "InkDebiet", 207, 242, true}, {"Inclusive Credit", "InkKrediet", 242, kWidth, true}};
    headings(r->addBand(BandKind::PageHeader, 9), cols);
    rowsAndSums(*r, cols, {"Debiet", "Krediet", "InkDebiet", "InkKrediet"});

    auto legs = std::make_shared<const std::vector<VatDetailLeg>>(code.legs);
    r->setRows(static_cast<int>(legs->size()), [legs](int row, const QString& field) -> Value {
        const VatDetailLeg& l = (*legs)[static_cast<size_t>(row)];
        auto is = [&](const char* name) { return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
        if (is("Datum")) return l.datum;
        if (is("Faktuur")) return l.faktuur;
        if (is("BetaalVerw")) return l.betaalVerw;
        if (is("Besonderhede")) return l.besonderhede;
        if (is("Debiet")) return l.debiet;
        if (is("Krediet")) return l.krediet;
        if (is("InkDebiet")) return l.inkDebiet;
        if (is("InkKrediet")) return l.inkKrediet;
        return Value();
    });
    r->setVariable("FRDS_Table1Formreg.Naam", Value(company.toStdString()));
    heading.addTo(*r);
    return r;
}

Workbook makeVatDetailSheet(const std::vector<VatCodeDetail>& codes, const QString& company,
                            const QString& headingLine, const std::function<void()>& legWritten) {
    constexpr int kLast = 8;
    Workbook wb("VAT Detail Report");
    const double widths[kLast] = {10, 10, 10, 65, 15, 15, 15, 15};
    for (int c = 1; c <= kLast; ++c) wb.setColumnWidth(c, widths[c - 1]);
    auto greyRow = [&](int row) {
        wb.fill(row, 1, row, kLast, Workbook::kGrey);
        wb.border(row, 1, row, kLast);
    };

    wb.setText(1, 1, (company + " VAT Detail Report " + headingLine).toStdString());
    wb.merge(1, 1, 1, kLast);
    greyRow(1);

    int r = 1;
    for (const VatCodeDetail& code : codes) {
        if (code.legs.empty()) continue;
        r += 2;
        wb.setText(r, 1, "Vat Type: " + code.code + "  " + code.description);
        wb.merge(r, 1, r, kLast);
        greyRow(r);

        ++r;
        const char* captions[kLast] = {"Date", "Invoice", "Reference", "Details", "Debit", "Credit",
                                       "Inclusive Debit", "Inclusive Credit"};
        for (int c = 1; c <= kLast; ++c) wb.setText(r, c, captions[c - 1]);
        greyRow(r);

        const int first = r + 1;
        Money sums[4];
        for (const VatDetailLeg& l : code.legs) {
            ++r;
            const Date date = l.datum.toDate();
            if (date.isNull()) wb.setText(r, 1, "");
            else wb.setDate(r, 1, date);
            wb.setText(r, 2, l.faktuur.toString());
            wb.setText(r, 3, l.betaalVerw.toString());
            wb.setText(r, 4, l.besonderhede.toString());
            const Value* amounts[4] = {&l.debiet, &l.krediet, &l.inkDebiet, &l.inkKrediet};
            for (int i = 0; i < 4; ++i) {
                const Money m = moneyOf(*amounts[i]);
                wb.setMoney(r, 5 + i, m);
                sums[i] += m;
            }
            wb.border(r, 1, r, kLast);
            if (legWritten) legWritten();
        }

        ++r;
        for (int i = 0; i < 4; ++i) {
            const std::string col = Workbook::columnName(5 + i);
            wb.setFormula(r, 5 + i, "=SUM(" + col + std::to_string(first) + ":" + col + std::to_string(r - 1) + ")",
                          sums[i].toDouble());
        }
        for (int c = 1; c <= 4; ++c) wb.setText(r, c, "");
        greyRow(r);
    }
    return wb;
}

}  // namespace vt::ledger
