/*
 * Adds up and lists the legs of the VAT control account by the VAT code each leg carries, then
 * lays the results out as printed reports and workbook sheets. Totals and detail share one path:
 * forVatLegs delivers the control account's legs, CodeIndex finds the entries for a leg's code,
 * and inclusiveSide decides which side the inclusive amount belongs to. The summary report and
 * sheet take no totals as an argument but read the amount fields of the `codes` dataset, so those
 * fields must be filled before either is built. The detail report and sheet work from the lists
 * vatDetail returns and read no dataset.
 */
#include "VatReports.h"

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "Connection.h"
#include "Dataset.h"
#include "DetailedLedger.h"
#include "Errors.h"
#include "Filter.h"

namespace vt::ledger {

namespace {

using report::BandKind;

// Qt date pattern: capital MM is the month, while small mm would print minutes.
const char* const kShortDate = "yyyy/MM/dd";
// The width all bands share. The last column of both reports ends here and the other column edges
// are fixed numbers, so a new width means new edges in both column lists.
constexpr double kWidth = 277;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A null amount counts as zero, so callers can add up or print an empty debit or credit without a
// test of their own.
Money moneyOf(const Value& v) { return v.isNull() ? Money() : v.toMoney(); }

// Turns a missing field into an exception that names the dataset and the field, so that no caller
// goes on to use a negative index as a column number.
int need(const Dataset& ds, const char* field) {
    const int i = ds.fieldIndex(field);
    if (i < 0) throw std::invalid_argument(ds.name() + " has no field " + field);
    return i;
}

// Columns are given by their left and right edges, while QRectF wants a width: edges 102 and 137
// give a rectangle 35 wide starting at 102.
QRectF span(double x1, double x2, double top, double height) { return {x1, top, x2 - x1, height}; }

report::MoneyFormat amounts() {
    report::MoneyFormat f;
    f.grouped = true;
    return f;
}

// A leg's inclusive amount (`Hoev`, a double) as exact money. A double within a hair of a whole count of
// 0.0001, as nearly every stored amount is, is that count: the decimal text Money::fromDouble goes through
// gives the same below 1e11. Anything else goes the long way.
Money inclusiveMoney(const Value& hoev) {
    // Only a Real needs the rounding below; other types convert exactly as any other amount does,
    // and null becomes zero.
    if (hoev.type() != Value::Type::Real) return moneyOf(hoev);
    const double d = hoev.toDouble();
    // The limit keeps the scaled value far inside the range of int64_t, so the cast below cannot
    // overflow. A NaN fails this comparison too and takes the long way.
    if (std::fabs(d) < 1e11) {
        const double scaled = d * static_cast<double>(Money::Scale);
        const double whole = std::nearbyint(scaled);
        // For example 0.1 + 0.2 is stored as 0.30000000000000004; scaled it lies a tiny fraction
        // from 3000, so it becomes exactly 3000 units. A value such as 0.12345 scales to about
        // 1234.5, is half a unit from a whole count and goes to Money::fromDouble.
        if (std::fabs(scaled - whole) < 1e-3) return Money::fromUnits(static_cast<int64_t>(whole));
    }
    return Money::fromDouble(d);
}

// The entries of each code in `codes` order, found by the code a leg carries.
class CodeIndex {
public:
    template <class Entries, class CodeOf>
    CodeIndex(const Entries& entries, CodeOf codeOf) {
        // Positions are stored, not pointers or copies, so the indexed vector must not be
        // reordered or shortened while the index is in use. Within one code the positions stay in
        // ascending order.
        for (size_t i = 0; i < entries.size(); ++i) index_[codeOf(entries[i])].push_back(i);
    }
    // The entries of the code (two codes cut to the same three characters share their legs); none for an
    // empty or unknown code.
    const std::vector<size_t>& find(const Value& reconBTW) const {
        // The result is a reference, so the "nothing found" case needs a vector that outlives the
        // call.
        static const std::vector<size_t> none;
        if (reconBTW.isNull() || index_.empty()) return none;
        const auto it = index_.find(reconBTW.toString());
        return it == index_.end() ? none : it->second;
    }

private:
    std::unordered_map<std::string, std::vector<size_t>> index_;
};

// Calls `leg` with each leg in view of the VAT control account: the view and its row, in the leg view's
// order when `ordered`. The leg view of the account view orders the legs of every account in view; when
// it follows the account view, the control account's legs under its filter are taken instead from the
// rows it shares, ordered alone, which are the same legs in the same order.
void forVatLegs(Dataset& accounts, Dataset& legs, bool ordered, const std::function<void(const Dataset&, int)>& leg) {
    // Both datasets must be open here; the callers test that first. When the control account is
    // filtered out of the account view, its legs are out of view as well, and the search saves
    // walking all legs to find none.
    const int aGb = need(accounts, "GBRek");
    bool controlInView = false;
    for (int r = 0; r < accounts.recordCount() && !controlInView; ++r)
        controlInView = accounts.valueAt(r, aGb).toString() == kVatControlAccount;
    if (!controlInView) return;
    // The short way needs a leg view that follows this account view, has a connection to read
    // through, has no row scope of its own that the second dataset would lack, and is not in the
    // middle of an edit. Otherwise the view itself is walked below.
    if (legs.master() == &accounts && legs.connection() && legs.rowScopeField().empty() &&
        legs.state() == DatasetState::Browse) {
        Dataset control(legs.name(), legs.tableName());
        control.setConnection(legs.connection());
        if (ordered) control.setIndexFieldNames(legs.indexFieldNames());
        const std::string own = std::string("( GBRek = ") + filterLiteral(kVatControlAccount) + " )";
        const bool viewFiltered = legs.filtered() && legs.filter().find_first_not_of(" \t") != std::string::npos;
        // The view's own filter is bracketed because it may contain an "or": without the brackets,
        // "A or B and own" would let in legs of other accounts that satisfy A.
        control.setFilter(viewFiltered ? "( " + legs.filter() + " ) and " + own : own);
        // The flag keeps the calls to `leg` outside the try block. A FilterError thrown by the
        // callback therefore reaches the caller, and no walk starts a second time after some legs
        // have already been counted.
        bool read = false;
        try {
            control.setFiltered(true);
            control.open();
            read = true;
        } catch (const FilterError&) {
            // A filter on what only the leg view knows (a calculated field): the view is walked instead.
        }
        if (read) {
            for (int l = 0, n = control.recordCount(); l < n; ++l) leg(control, l);
            return;
        }
    }
    // The account is looked up again only when the walk moves to another account row. Starting at
    // -1, which is no row, makes the first leg do the lookup.
    int lastAccount = -1;
    bool control = false;
    walkLedgerView(accounts, legs, [&](int a, int l) {
        if (a != lastAccount) {
            lastAccount = a;
            control = accounts.valueAt(a, aGb).toString() == kVatControlAccount;
        }
        if (control) leg(legs, l);
    });
}

// The column numbers of `names` in the view a leg comes from, looked up again only when the view changes.
template <size_t N>
class LegColumns {
public:
    // Only a reference to the name array is kept, so the array must outlive this object; the
    // callers use static arrays.
    explicit LegColumns(const char* const (&names)[N]) : names_(names) {}
    const std::array<int, N>& of(const Dataset& view) {
        // A view is recognised by its address alone. Use one object per walk: forVatLegs may hand
        // out a dataset local to itself, and a later dataset could come to lie at the same address
        // with other column numbers.
        if (&view != view_) {
            for (size_t i = 0; i < N; ++i) cols_[i] = need(view, names_[i]);
            view_ = &view;
        }
        return cols_;
    }

private:
    const char* const (&names_)[N];
    const Dataset* view_ = nullptr;
    std::array<int, N> cols_{};
};

// Title, company and heading line centred and bold; the page footer with print time and page number.
void titleAndFooter(report::Report& r, report::Band& title, const char* name, const QString& headingLine) {
    // The bracketed name is a placeholder, which both report builders fill by setting the variable
    // "FRDS_Table1Formreg.Naam" to the company. The two spellings must stay the same.
    title.addText({0, 0, kWidth, 7}, "[FRDS_Table1Formreg.Naam]").name("Naam").size(14).bold().center();
    title.addText({0, 7, kWidth, 7}, name).name("Title").size(14).bold().center();
    title.addText({0, 14, kWidth, 7}, headingLine).name("OpskrifLabel").size(12).bold().center();

    report::Band& footer = r.addBand(BandKind::PageFooter, 7);
    footer.addHLine(0.5, 0, kWidth, 0.2);
    footer.addText({0, 1.5, 120, 5}, "Printed: [Date], [Time]").name("Printed").size(9);
    footer.addText(span(kWidth - 60, kWidth, 1.5, 5), "Page: [Page#]").name("PageNo").size(9).right();
}

// One column of a printed table, shared by the heading, the data row and the totals so that the
// three line up. `x1` and `x2` are its edges, and `amount` chooses right-aligned money over
// wrapping text.
struct Column {
    const char* caption;
    const char* field;
    double x1, x2;
    bool amount;
};

void headings(report::Band& head, const std::vector<Column>& cols) {
    head.addHLine(0.5, 0, kWidth, 0.3);
    for (const Column& c : cols) {
        // The side padding of 1.5 is the same as in the data and totals cells; a different value
        // here would shift the captions against their columns.
        report::TextObject& t = head.addText(span(c.x1, c.x2, 1.5, 6), c.caption).name(QString("Head") + c.field).size(10).bold().padding(1.5);
        if (c.amount) t.right();
    }
    head.addHLine(8, 0, kWidth, 0.3);
}

// Adds the data row and the closing totals row. A field in `summed` gets its total under the
// column of the same name, so a summed field that has no column prints nothing.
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
        // Amounts stay on one line; only text cells wrap and make their row taller.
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

// Cuts the number to its first three characters, the form in which legs are matched: 7 gives "7",
// and 1234 and 1235 both give "123". A null code gives an empty text.
std::string codeText(const Value& btwKode) {
    return btwKode.isNull() ? std::string() : std::to_string(btwKode.toInt()).substr(0, 3);
}

// A side that is null drops out, so a lone debit wins even when it is zero. With both set, debit
// wins only if it is non-zero and credit is zero: 15 and 0 give Debit, 0 and 15 give Credit, and
// so do 0 and 0 or two non-zero amounts.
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
    // With no open accounts or legs the codes still come back, each with its rate and no amounts
    // added.
    if (totals.empty() || !accounts.active() || !legs.active()) return totals;
    // Only what the totals need is read of each leg, once: a year's VAT legs are a good part of all its legs.
    const CodeIndex index(totals, [](const VatTypeTotals& t) { return t.Code; });
    static const char* const names[] = {"ReconBTW", "Debiet", "Krediet", "Hoev"};
    LegColumns<4> columns(names);
    // Sums do not depend on the order of the legs, so the walk is asked for unordered and the sort
    // is saved.
    forVatLegs(accounts, legs, false, [&](const Dataset& view, int l) {
        const std::array<int, 4>& col = columns.of(view);
        const std::vector<size_t>& entries = index.find(view.valueAt(l, col[0]));
        if (entries.empty()) return;
        const Value debit = view.valueAt(l, col[1]), credit = view.valueAt(l, col[2]);
        const InclusiveSide side = inclusiveSide(debit, credit);
        // `Hoev` holds one amount without a side, so the side is taken from the VAT amounts. A leg
        // with Debiet 15, Krediet 0 and Hoev 115 adds 15 to VatDebit and 115 to InclusiveDebit.
        const Money inclusive = side == InclusiveSide::None ? Money() : inclusiveMoney(view.valueAt(l, col[3]));
        for (size_t at : entries) {
            VatTypeTotals& t = totals[at];
            t.VatDebit += moneyOf(debit);
            t.VatCredit += moneyOf(credit);
            if (side == InclusiveSide::Debit) t.InclusiveDebit += inclusive;
            else if (side == InclusiveSide::Credit) t.InclusiveCredit += inclusive;
        }
    });
    return totals;
}

// Writes the VAT debit and credit back to the code table, all rows in one transaction. The
// inclusive amounts are not stored, and a row whose code matches no total keeps what it had.
void storeVatTotals(Connection& db, const std::vector<VatTypeTotals>& totals) {
    struct Row {
        int64_t rowid;
        std::string code;
    };
    // The rows are read to the end and the statement reset before the transaction starts, so no
    // read is still open on the table while it is being updated.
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
            // Reset comes before the check so that the statement is not left active when the
            // exception leaves. The throw also skips the commit below, which is reached only when
            // every update succeeded.
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            if (rc != SQLITE_DONE) throw DatabaseError("BTWTipes: " + std::string(sqlite3_errmsg(db.handle())));
            // The first total with the row's code is the one stored; later entries with the same
            // code are ignored.
            break;
        }
    }
    tx.commit();
}

// Dates are mentioned only together with periods; without periods the `dates` flag has no effect.
// Periods beginning "03" and "14" give "for period 03 to 14", since only their first two
// characters are used.
QString vatHeadingLine(const StatementOptions& o) {
    if (!o.periods) return QStringLiteral("for all existing dates");
    QString h = "for period " + o.beginPeriod.left(2) + " to " + o.endPeriod.left(2);
    if (o.dates) h += " and from " + o.beginDate.toString(kShortDate) + " to " + o.endDate.toString(kShortDate);
    return h;
}

// `baseFilter` is joined as it stands: it must not be empty, or the text would end in "and", and
// it needs its own brackets if it contains an "or".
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
    // The heading line is a placeholder under the heading's own report name, which is why the
    // heading itself is added to the report at the end.
    titleAndFooter(*r, title, "VAT Summary", "[" + qs(heading.reportName()) + ".OpskrifLabel]");

    const std::vector<Column> cols = {
        {"Code", "BTWKode", 0, 15, false},          {"Description", "Beskrywing", 15, 85, false},
        {"%", "Persentasie", 85, 102, false},        {"Inclusive Debit", "InkDebiet", 102, 137, true},
        {"Inclusive Credit", "InkKrediet", 137, 172, true}, {"Debit", "Debiet", 172, 207, true},
        {"Credit", "Krediet", 207, 242, true},       {"Pay/Claimable", "Oorbetaal", 242, kWidth, true}};
    headings(r->addBand(BandKind::PageHeader, 9), cols);
    // These names must match `field` entries in the column list above exactly, including case.
    rowsAndSums(*r, cols, {"InkDebiet", "InkKrediet", "Debiet", "Krediet", "Oorbetaal"});

    r->setDataset(codes, "FRDS_BTWOpsomming");
    r->setVariable("FRDS_Table1Formreg.Naam", Value(company.toStdString()));
    heading.addTo(*r);
    return r;
}

Workbook makeVatSummarySheet(Dataset& codes, const QString& company, const QString& headingLine,
                             const std::function<void()>& rowWritten) {
    // Row 1 is the title, row 2 stays blank, row 3 holds the captions and the codes start at row
    // 4.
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
    // The totals are added up here as well, because each formula is written together with its
    // value.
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
    // With two codes in rows 4 and 5, `row` is now 6 and the first total is "=SUM(D4:D5)". With
    // none, `row` is still 4 and the last code row would be 3, before the first.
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
    // Starts with one entry per code in the order of the dataset, so the result keeps that order.
    // The entries without legs must stay until the walk is over, since the index refers to
    // positions in this list.
    std::vector<VatCodeDetail> all;
    if (!codes.active()) return all;
    const int kode = need(codes, "BTWKode"), name = need(codes, "Beskrywing");
    for (int r = 0; r < codes.recordCount(); ++r)
        all.push_back({codeText(codes.valueAt(r, kode)), codes.valueAt(r, name).toString(), {}});
    if (!all.empty() && accounts.active() && legs.active()) {
        // Each leg is read once, straight into its code's list, with the columns the reports print.
        static const char* const names[] = {"ReconBTW", "Datum",  "Faktuur", "BetaalVerw",
                                            "Besonderhede", "Debiet", "Krediet", "Hoev"};
        LegColumns<8> columns(names);
        const CodeIndex index(all, [](const VatCodeDetail& d) { return d.code; });
        // Ordered, unlike the totals: the legs are printed in the sequence in which they arrive
        // here.
        forVatLegs(accounts, legs, true, [&](const Dataset& view, int l) {
            const std::array<int, 8>& col = columns.of(view);
            const std::vector<size_t>& entries = index.find(view.valueAt(l, col[0]));
            if (entries.empty()) return;
            VatDetailLeg v{view.valueAt(l, col[1]), view.valueAt(l, col[2]), view.valueAt(l, col[3]),
                           view.valueAt(l, col[4]), view.valueAt(l, col[5]), view.valueAt(l, col[6]),
                           {},                      {}};
            // The side that does not apply gets an explicit zero. A leg with neither debit nor
            // credit keeps both inclusive values as they were initialised.
            switch (inclusiveSide(v.debiet, v.krediet)) {
                case InclusiveSide::Debit:
                    v.inkDebiet = Value(inclusiveMoney(view.valueAt(l, col[7])));
                    v.inkKrediet = Value(Money());
                    break;
                case InclusiveSide::Credit:
                    v.inkDebiet = Value(Money());
                    v.inkKrediet = Value(inclusiveMoney(view.valueAt(l, col[7])));
                    break;
                case InclusiveSide::None: break;
            }
            // The further entries get copies first and the front entry takes the original last;
            // moving it earlier would leave the others copying an emptied leg.
            for (size_t i = 1; i < entries.size(); ++i) all[entries[i]].legs.push_back(v);
            all[entries.front()].legs.push_back(std::move(v));
        });
    }
    std::vector<VatCodeDetail> out;
    for (VatCodeDetail& d : all)
        if (!d.legs.empty()) out.push_back(std::move(d));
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

    // The rows callback shares ownership of its own copy of the legs, so the report can be printed
    // after `code` has changed or gone.
    auto legs = std::make_shared<const std::vector<VatDetailLeg>>(code.legs);
    r->setRows(static_cast<int>(legs->size()), [legs](int row, const QString& field) -> Value {
        const VatDetailLeg& l = (*legs)[static_cast<size_t>(row)];
        // Field names are compared without regard to case. They must cover the fields in the
        // column list above, because an unknown name yields an empty value instead of an error.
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
        // Besides leaving out an empty block, this guarantees at least one leg row, so the sum
        // range below cannot run backwards into the totals row.
        if (code.legs.empty()) continue;
        // Leaves one blank row before each block. The first block has its type in row 3, captions
        // in row 4 and legs from row 5; with two legs its totals stand in row 7 and the next block
        // starts in row 9.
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
            // A leg without a date gets an empty text cell, so no date value is made up for it.
            if (date.isNull()) wb.setText(r, 1, "");
            else wb.setDate(r, 1, date);
            wb.setText(r, 2, l.faktuur.toString());
            wb.setText(r, 3, l.betaalVerw.toString());
            wb.setText(r, 4, l.besonderhede.toString());
            const Value* amounts[4] = {&l.debiet, &l.krediet, &l.inkDebiet, &l.inkKrediet};
            for (int i = 0; i < 4; ++i) {
                // A null amount is written as zero, so every leg row has a number in all four
                // amount columns.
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
            // `r` is already the totals row, so the range ends one row above it: legs in rows 5
            // and 6 give "=SUM(E5:E6)" in row 7.
            wb.setFormula(r, 5 + i, "=SUM(" + col + std::to_string(first) + ":" + col + std::to_string(r - 1) + ")",
                          sums[i].toDouble());
        }
        for (int c = 1; c <= 4; ++c) wb.setText(r, c, "");
        greyRow(r);
    }
    return wb;
}

}  // namespace vt::ledger
