/*
 * Drives the report's option form and turns the resulting PDF or workbook into plain text lines
 * that can be compared. choose copies the form's state into a Chosen, whose account and leg
 * filters have the form the LedgerViews constructor takes. Files are read back through external
 * programs, pdftotext and Python with openpyxl, so both must be installed. The line helpers then
 * search that text, while the insert helpers write VAT rows straight to the database. The last two
 * functions use the global GrootbForm, which must exist before they are called.
 */
#include "LedgerReportSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QToolButton>
#include <QString>
#include <algorithm>
#include <fstream>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>

#include "Connection.h"
#include "GrootbUnit.h"
#include "ModalDriver.h"
#include "OpsiesF.h"
#include "PreparedReport.h"
#include "Report.h"

namespace vt::test {

// Links legs to accounts as a detail set on GBRek, which is why the legs index starts with that
// field. Filters are in place before either set opens, and an empty string leaves filtering off.
LedgerViews::LedgerViews(Connection& db, const std::string& accountFilter, const std::string& legFilter) {
    accounts.setConnection(&db);
    accounts.setIndexFieldNames("GBRek");
    legs.setConnection(&db);
    legs.setIndexFieldNames("GBRek;Periode;Datum");
    legs.setMaster(&accounts, "GBRek", "GBRek");
    accounts.setFilter(accountFilter);
    accounts.setFiltered(!accountFilter.empty());
    legs.setFilter(legFilter);
    legs.setFiltered(!legFilter.empty());
    accounts.open();
    legs.open();
}

// The form lives only for this call, so its state is copied out before returning. An empty pick is
// allowed and yields the form's initial choices.
Chosen choose(Connection& db, const std::function<void(TOpsiesForm&)>& pick) {
    TOpsiesForm f(nullptr, &db);
    if (pick) pick(f);
    Chosen c;
    c.options.periods = f.PerCheck->isChecked();
    c.options.dates = f.DatCheck->isChecked();
    c.options.beginPeriod = f.BPerList->currentText();
    c.options.endPeriod = f.EPerList->currentText();
    c.options.beginDate = f.BDat->date();
    c.options.endDate = f.EDat->date();
    c.accountFilter = f.accountFilter().toStdString();
    c.legFilter = f.reportFilter().toStdString();
    // These two give the ends of the lists on offer, whatever is currently selected.
    c.firstPeriod = f.BPerList->itemText(0);
    c.lastPeriod = f.EPerList->itemText(f.EPerList->count() - 1);
    c.beginAccount = f.BRekList->currentText();
    c.endAccount = f.ERekList->currentText();
    c.printZero = f.NulCheck->isChecked();
    return c;
}

// begin and end are zero-based list positions, so 0 picks the first entry. The check before
// clicking keeps a repeated call from toggling the box off again.
void usePeriods(TOpsiesForm& f, int begin, int end) {
    if (!f.PerCheck->isChecked()) click(f.PerCheck);
    f.BPerList->setCurrentIndex(begin);
    f.EPerList->setCurrentIndex(end);
}

// Months count from 1. An impossible date such as 30 February makes an invalid QDate, which the
// editor ignores, keeping its previous value.
void useDates(TOpsiesForm& f, int y1, int m1, int d1, int y2, int m2, int d2) {
    if (!f.DatCheck->isChecked()) click(f.DatCheck);
    f.BDat->setDate(QDate(y1, m1, d1));
    f.EDat->setDate(QDate(y2, m2, d2));
}

// The -layout option keeps the columns of a row on one line, and simplified() then collapses the
// padding: "4000    Sales   12.00" becomes "4000 Sales 12.00". If the tool cannot start, the
// result is empty.
std::vector<std::string> pdfLines(const std::filesystem::path& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    p.waitForFinished(30000);
    std::vector<std::string> out;
    for (QString line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        line = line.simplified();
        if (!line.isEmpty()) out.push_back(line.toStdString());
    }
    return out;
}

std::vector<std::string> printedLines(const report::Report& report, const std::filesystem::path& pdf) {
    report.prepare().exportPdf(QString::fromStdString(pdf.string()));
    return pdfLines(pdf);
}

std::vector<std::string> sheetLines(const std::filesystem::path& xlsx) {
    const std::filesystem::path script = xlsx.parent_path() / "read-sheet.py";
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before Python starts. It loads the workbook twice, for formulas and for their stored
    // results. A thin-bordered, unfilled B3 holding =SUM(B1:B2) with stored result 30.0 prints as
    // "B3|f|=SUM(B1:B2)|30||all".
    std::ofstream(script) << R"PY(
import sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
cached = openpyxl.load_workbook(sys.argv[1], data_only=True).active
ws = wb.active
print("sheet|" + ws.title)
print("merged|" + ",".join(sorted(str(r) for r in ws.merged_cells.ranges)))
for col in "ABCDEFGH":
    print("width|%s|%g" % (col, ws.column_dimensions[col].width))
def plain(v):
    if isinstance(v, float) and v == int(v):
        return int(v)
    if isinstance(v, datetime.datetime):
        return v.strftime("%Y-%m-%d")
    return v
for row in ws.iter_rows():
    for c in row:
        b = c.border
        sides = [b.left.style, b.right.style, b.top.style, b.bottom.style]
        if c.value is None and not any(sides):
            continue
        fill = c.fill.fgColor.rgb if c.fill and c.fill.fill_type == "solid" else ""
        cv = plain(cached[c.coordinate].value)
        print("%s|%s|%s|%s|%s|%s" % (c.coordinate, c.data_type, plain(c.value), cv if c.data_type == "f" else "", fill,
                                      "all" if all(s == "thin" for s in sides) else ",".join(str(s) for s in sides)))
)PY";
    QProcess p;
    p.start("/usr/bin/python3", {QString::fromStdString(script.string()), QString::fromStdString(xlsx.string())});
    p.waitForFinished(30000);
    std::vector<std::string> out;
    // Error output is appended, so a Python traceback shows up among the returned lines.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).split('\n'))
        if (!line.isEmpty()) out.push_back(line.toStdString());
    return out;
}

// Matches a whole line exactly, not a part of one.
bool hasLine(const std::vector<std::string>& lines, const std::string& want) {
    return std::find(lines.begin(), lines.end(), want) != lines.end();
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// rfind from position 0 can match only at the start of the line. Order and duplicates are kept.
std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// rate goes into the statement unquoted, so it must be a numeric literal such as "15".
void addVatCode(Connection& db, int code, const std::string& name, const std::string& rate) {
    db.execute("INSERT INTO BTWTipes (BTWKode, Beskrywing, Persentasie) VALUES (" + std::to_string(code) + ", '" + name +
               "', " + rate + ")");
}

// Empty optional fields become NULL, whereas "0" stores a real zero: debit "100.00" with an empty
// credit inserts 100.00, NULL. Account and date are quoted even when empty.
void addVatLeg(Connection& db, const VatLeg& l) {
    auto opt = [](const std::string& v) { return v.empty() ? std::string("NULL") : v; };
    auto str = [](const std::string& v) { return v.empty() ? std::string("NULL") : "'" + v + "'"; };
    db.execute("INSERT INTO Transaksies (GBRek, Periode, Datum, Debiet, Krediet, Hoev, ReconBTW, Besonderhede, "
               "Faktuur, BetaalVerw) VALUES ('" + l.account + "', " + std::to_string(l.period) + ", '" + l.date +
               "', " + opt(l.debit) + ", " + opt(l.credit) + ", " + opt(l.hoev) + ", " + str(l.recon) + ", " +
               str(l.text) + ", " + str(l.invoice) + ", " + str(l.reference) + ")");
}

// A missing action records a test failure but does not stop the test, so the caller still receives
// the null pointer.
QAction* ledgerCommand(const char* name) {
    auto* a = GrootbForm->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
}

// The label is set before steps runs and the button is clicked after it, so steps must return
// normally; an exception would skip the click.
void withLedgerWindow(const std::function<void()>& steps) {
    runModal(*GrootbForm, [&] {
        GrootbForm->Label2->setText("Acme 2024");
        steps();
        GrootbForm->BitBtn1->click();
    });
}

}  // namespace vt::test
