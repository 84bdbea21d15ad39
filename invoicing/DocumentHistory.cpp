/*
 * Reads posted documents back from the history tables and works out what a window or a reprint
 * needs from them. A header is looked up first, and its stored number and inclusive flag then
 * drive the reading of the lines. Totals come from the header as stored, while line amounts are
 * calculated anew at the present VAT rates, so the two can differ and linesDisagreeWithTotals
 * tests for that. The queries go through the shared column readers and the each helper, which
 * resets a statement after its last row and throws on a database error.
 */
#include "DocumentHistory.h"

#include <sqlite3.h>

#include <functional>

#include "Connection.h"
#include "DocumentColumns.h"

namespace vt::invoicing {

namespace {

using columns::each;
using columns::integer;
using columns::money;
using columns::real;
using columns::text;

// SQLITE_TRANSIENT makes SQLite copy the text, so v need not live until the statement is stepped.
void bindText(sqlite3_stmt* st, int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// headerAt reads these columns by position, so the list and that function must change together.
// The closing space lets a WHERE clause be appended.
const char* kHeaderColumns =
    "SELECT FaktuurNo, Tipe, Periode, Datum, GBRek, Rekening, Boodskap, OrderNo, Inklusief, SubTotaal, BTWTotaal, "
    "Totaal FROM Gfaktuur2018 ";

// A null type reads as 0 and null amounts as zero, while a null period stays empty so that it can
// be told from a real one.
HistoryHeader headerAt(sqlite3_stmt* st) {
    HistoryHeader h;
    h.number = text(st, 0);
    h.type = static_cast<int>(integer(st, 1).value_or(0));
    h.period = integer(st, 2);
    h.date = Date::parse(text(st, 3));
    h.client = text(st, 4);
    h.clientName = text(st, 5);
    h.message = text(st, 6);
    h.orderNo = text(st, 7);
    h.inclusive = integer(st, 8).value_or(0) != 0;
    h.subTotal = money(st, 9).value_or(Money());
    h.vat = money(st, 10).value_or(Money());
    h.total = money(st, 11).value_or(Money());
    return h;
}

// Returns the first column of each row. The bind callback runs after preparing and before the
// first step, as SQLite requires.
std::vector<std::string> numbers(Connection& year, const std::string& sql,
                                 const std::function<void(sqlite3_stmt*)>& bind) {
    std::vector<std::string> out;
    sqlite3_stmt* st = year.prepare(sql);
    bind(st);
    each(year, st, [&](sqlite3_stmt* s) { out.push_back(text(s, 0)); });
    return out;
}

}  // namespace

QString historyTypeName(int tipe) {
    switch (tipe) {
        case 0: return "Belastingfaktuur";
        case 1: return "Kredietnota";
        case 2: return "Aankopefaktuur";
        case 3: return "Debietnota";
        default: return {};
    }
}

// A type other than 2 or 3 goes to the sales window, unknown ones included, although
// historyTypesOf lists only 0 and 1 for it.
HistoryWindow historyWindowFor(int tipe) { return tipe == 2 || tipe == 3 ? HistoryWindow::Purchase : HistoryWindow::Sales; }

std::vector<int> historyTypesOf(HistoryWindow window) {
    return window == HistoryWindow::Sales ? std::vector<int>{0, 1} : std::vector<int>{2, 3};
}

QString historyCopyTitle(int tipe) {
    switch (tipe) {
        case 0: return "TAX INVOICE - Copy";
        case 1: return "CREDIT NOTE - Copy";
        case 2: return "PURCHASE INVOICE - Copy";
        case 3: return "DEBIT NOTE - Copy";
        default: return {};
    }
}

// The result carries the number as stored, not as typed: "inv12" may return a header numbered
// "INV12". readHistoryLines depends on that, since it matches the number exactly.
std::optional<HistoryHeader> readHistoryHeader(Connection& year, const std::string& number) {
    // An empty number ends here, before any query.
    if (number.empty()) return std::nullopt;
    std::optional<HistoryHeader> found;
    // The key first, so that the usual look-up reads one row by the index; another spelling only after.
    for (const char* where : {"WHERE FaktuurNo = ?1 LIMIT 1", "WHERE FaktuurNo = ?1 COLLATE NOCASE ORDER BY FaktuurNo LIMIT 1"}) {
        sqlite3_stmt* st = year.prepare(std::string(kHeaderColumns) + where);
        bindText(st, 1, number);
        each(year, st, [&](sqlite3_stmt* s) { found = headerAt(s); });
        // An exact match wins, so the search without regard to case runs only when the first found
        // nothing.
        if (found) break;
    }
    return found;
}

std::vector<HistoryLine> readHistoryLines(Connection& year, const HistoryHeader& header) {
    std::vector<HistoryLine> out;
    const bool inclusive = header.inclusive;
    // The percentage comes from a subquery and not from a join, so a line whose VAT code no longer
    // exists is still returned, with an empty rate.
    sqlite3_stmt* st = year.prepare(
        "SELECT d.GBRek, d.Rekening, d.KosteKode, d.Beskrywing, d.Hoev, d.EPrys, d.BTWKode, "
        "(SELECT b.Persentasie FROM BTWTipes b WHERE b.BTWKode = d.BTWKode LIMIT 1) "
        "FROM GFakDet2018 d WHERE d.FaktuurNo = ?1 ORDER BY d.Nr");
    bindText(st, 1, header.number);
    each(year, st, [&](sqlite3_stmt* s) {
        HistoryLine l;
        l.account = text(s, 0);
        l.accountName = text(s, 1);
        l.costCode = text(s, 2);
        l.description = text(s, 3);
        l.quantity = real(s, 4);
        l.unitPrice = money(s, 5);
        l.vatCode = integer(s, 6);
        l.rate = real(s, 7);
        // A missing quantity or price counts as zero in the calculation only; the fields
        // themselves stay empty, so a window can show a blank.
        l.amounts = lineAmounts(l.quantity.value_or(0), l.unitPrice.value_or(Money()), l.rate, inclusive);
        out.push_back(std::move(l));
    });
    return out;
}

std::vector<std::string> historyNumbersOfTypes(Connection& year, const std::vector<int>& types) {
    std::string in;
    // The types are integers, so they are written straight into the SQL: {0, 1} becomes "IN (0,
    // 1)".
    for (int t : types) in += (in.empty() ? "" : ", ") + std::to_string(t);
    return numbers(year, "SELECT FaktuurNo FROM Gfaktuur2018 WHERE Tipe IN (" + in + ") ORDER BY FaktuurNo",
                   [](sqlite3_stmt*) {});
}

std::vector<std::string> historyNumbersOfClient(Connection& year, const std::string& account) {
    return numbers(year, "SELECT FaktuurNo FROM Gfaktuur2018 WHERE GBRek = ?1 ORDER BY FaktuurNo",
                   [&](sqlite3_stmt* st) { bindText(st, 1, account); });
}

int historyTypeOf(Connection& year, const std::string& number) {
    const auto h = readHistoryHeader(year, number);
    return h ? h->type : -1;
}

// All three figures must match exactly. If the lines now come to 100.00 and 15.00 while the header
// holds 100.00, 14.00 and 114.00, the VAT and the total both differ and the result is true.
bool linesDisagreeWithTotals(const HistoryHeader& header, const std::vector<HistoryLine>& lines) {
    Money sub, vat;
    for (const HistoryLine& l : lines) {
        sub = sub + l.amounts.subTotal;
        vat = vat + l.amounts.vat;
    }
    return sub != header.subTotal || vat != header.vat || sub + vat != header.total;
}

// Period 3 with the separator " tot " gives "3 - ", the begin date, " tot " and the end date. No
// period, or none with that number, gives an empty string.
QString periodDescription(Connection& year, std::optional<int64_t> period, const QString& separator) {
    if (!period) return {};
    QString out;
    sqlite3_stmt* st = year.prepare("SELECT BeginDatum, EindDatum FROM Periodes WHERE PeriodeNr = ?1");
    sqlite3_bind_int64(st, 1, *period);
    each(year, st, [&](sqlite3_stmt* s) {
        auto shortDate = [](const std::string& t) {
            const auto d = Date::parse(t);
            // A stored date that cannot be parsed is shown as it stands rather than dropped.
            return QString::fromStdString(d ? d->toShort() : t);
        };
        out = QString::number(*period) + " - " + shortDate(text(s, 0)) + separator + shortDate(text(s, 1));
    });
    return out;
}

HistoryAddress historyAddress(Connection& year, const std::string& account) {
    HistoryAddress a;
    if (account.empty()) return a;
    sqlite3_stmt* st = year.prepare(
        "SELECT Adreslyn1, Adreslyn2, Adreslyn3, Poskode, Tel, Faks, Sel, Epos, BTWNo FROM RekBes2018 "
        "WHERE GBRek = ?1 ORDER BY Nr LIMIT 1");
    bindText(st, 1, account);
    each(year, st, [&](sqlite3_stmt* s) {
        // In the order of the SELECT above: column i fills entry i, so both lists and the count of
        // nine must change together.
        QString* fields[] = {&a.Adreslyn1, &a.Adreslyn2, &a.Adreslyn3, &a.Poskode, &a.Tel, &a.Faks, &a.Sel, &a.EPos, &a.BTWNo};
        for (int i = 0; i < 9; ++i) *fields[i] = QString::fromStdString(text(s, i));
    });
    return a;
}

QString disagreementWarning() {
    return "The lines, worked out at today's VAT rates, do not add up to the totals stored with this document: "
           "a rate has changed since it was posted.";
}

// Builds the ordinary document layout and adds the warning only when the lines disagree and the
// layout has a summary band to hold it.
std::unique_ptr<report::Report> historyReport(const DocumentPrint& print, bool disagrees) {
    std::unique_ptr<report::Report> r = documentReport(print, QStringLiteral("Invoice Number"));
    r->setName("FR_FaktuurGeskidenis");
    if (disagrees)
        if (report::Band* bank = r->band(report::BandKind::Summary))
            bank->addText({120, 6, 70, 42}, disagreementWarning()).name("Waarskuwing").size(9).bold().wrap();
    return r;
}

}  // namespace vt::invoicing
