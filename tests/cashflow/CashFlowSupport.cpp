/*
 * Gives the cash-flow tests a prepared ledger year, ways to enter data, and readers that turn
 * printed output into plain text lines. Legs and budgets go straight into the database as SQL, a
 * report command is then triggered through the ledger window, and its results come back from the
 * KVloei table, the exported PDF or the written workbook. External programs read the workbook and
 * the PDF page data, so the tests compare strings and not the application's own objects. The
 * fixture's set-up must run first, because it sets the report hook and the output folder on which
 * the commands and readers depend.
 */
#include "CashFlowSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <cstdlib>
#include <fstream>

#include "CashFlowCommands.h"
#include "DataUnit.h"
#include "Desktop.h"
#include "GrootbUnit.h"
#include "LedgerReportSupport.h"
#include "OpsiesF.h"
#include "PreviewWindow.h"
#include "Workbook.h"

namespace fs = std::filesystem;

namespace vt::test {

namespace {

// Error output follows standard output, so a Python traceback lands in the returned lines and
// shows up in a failed comparison. A program that cannot start yields an empty list.
std::vector<std::string> run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    std::vector<std::string> out;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).split('\n'))
        if (!line.trimmed().isEmpty()) out.push_back(line.trimmed().toStdString());
    return out;
}

}  // namespace

std::vector<std::string> cashSheetLines(const std::filesystem::path& xlsx) {
    const std::filesystem::path script = xlsx.parent_path() / "read-cash-sheet.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python starts. Whole floats print as integers (1500.0 as 1500) and column widths lose
    // their fraction.
    std::ofstream(script) << R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print("sheet|" + ws.title)
print("merged|" + ",".join(sorted(str(r) for r in ws.merged_cells.ranges)))
for col in "ABCDEFGHIJKLM":
    print("width|%s|%d" % (col, int(ws.column_dimensions[col].width)))
def plain(v):
    if isinstance(v, float) and v == int(v):
        return int(v)
    return v
for row in ws.iter_rows():
    for c in row:
        b = c.border
        sides = [b.left.style, b.right.style, b.top.style, b.bottom.style]
        if c.value is None and not any(sides):
            continue
        fill = c.fill.fgColor.rgb if c.fill and c.fill.fill_type == "solid" else ""
        print("%s|%s|%s|%s|%s|%s|%s" % (c.coordinate, c.data_type, plain(c.value), fill,
              "all" if all(s == "thin" for s in sides) else ",".join(str(s) for s in sides),
              "b" if c.font and c.font.b else "", c.number_format))
)PY";
    return run("/usr/bin/python3", {QString::fromStdString(script.string()), QString::fromStdString(xlsx.string())});
}

std::vector<std::string> pdfInfo(const std::filesystem::path& pdf) {
    return run("/usr/bin/pdfinfo", {QString::fromStdString(pdf.string())});
}

}  // namespace vt::test

namespace vt::test {

std::string amountText(double v) {
    // 100 becomes "100.0000", loses zeros up to the point, then the point itself, so its own zeros
    // survive. A tiny negative such as -0.00001 can end as "-0", which the last step turns into
    // "0".
    QString s = QString::number(v, 'f', 4);
    while (s.endsWith('0')) s.chop(1);
    if (s.endsWith('.')) s.chop(1);
    if (s == "-0") s = "0";
    return s.toStdString();
}

void CashFlowYearTest::SetUp() {
    // The shell registers the cash-flow commands before the ledger window is made.
    TGrootbForm::cashFlowReport = cashflow::runCashFlowReport;
    LedgerYearTest::SetUp();
    db().execute("DELETE FROM Firma; INSERT INTO Firma (Naam) VALUES ('Acme Trading'); DELETE FROM KVloei;");
    outDir = tmp.path() / "sheets";
    fs::create_directories(outDir);
    setWorkbookOutputFolder(outDir);
}

// The report hook is static and outlives the fixture, so it is cleared for the next test, but only
// after the base class has finished its own tear-down.
void CashFlowYearTest::TearDown() {
    setWorkbookOutputFolder({});
    LedgerYearTest::TearDown();
    TGrootbForm::cashFlowReport = {};
}

void CashFlowYearTest::leg(const std::string& acc, int period, const std::string& debit, const std::string& credit) {
    // An empty amount is stored as NULL, not 0: leg("100/001", 1, "", "50") leaves Debiet NULL.
    // The date is the same for every leg, so only Periode tells periods apart.
    auto opt = [](const std::string& v) { return v.empty() ? std::string("NULL") : v; };
    db().execute("INSERT INTO Transaksies (GBRek, Periode, Datum, Debiet, Krediet) VALUES ('" + acc + "', " +
                 std::to_string(period) + ", '2024-03-10', " + opt(debit) + ", " + opt(credit) + ")");
}

void CashFlowYearTest::budget(const std::string& acc, const std::string& field, const std::string& amount) {
    // The account must exist already: an UPDATE that matches no row changes nothing and raises no
    // error.
    db().execute("UPDATE Kodelys SET " + field + " = " + amount + " WHERE GBRek = '" + acc + "'");
}

void CashFlowYearTest::accounts(const std::vector<const char*>& nos) {
    for (const char* no : nos) account(no, std::string("Account ") + no);
}

std::vector<CashTableRow> CashFlowYearTest::kvloei() {
    std::vector<CashTableRow> rows;
    std::string sql = "SELECT Beskrywing";
    for (int p = 1; p <= 12; ++p) sql += ", P" + std::to_string(p);
    sqlite3_stmt* st = db().prepare(sql + " FROM KVloei ORDER BY RecNo");
    while (sqlite3_step(st) == SQLITE_ROW) {
        // The braces make a list of one string, the label; the twelve amounts are appended behind
        // it, so P1 stands at index 1.
        CashTableRow r{reinterpret_cast<const char*>(sqlite3_column_text(st, 0))};
        for (int i = 1; i <= 12; ++i)
            r.push_back(sqlite3_column_type(st, i) == SQLITE_NULL ? "~" : amountText(sqlite3_column_double(st, i)));
        rows.push_back(std::move(r));
    }
    // The statement is reset, not finalized, so its handle stays valid after this method returns.
    sqlite3_reset(st);
    return rows;
}

QAction* CashFlowYearTest::command(const char* name) { return ledgerCommand(name); }

void CashFlowYearTest::withWindow(const std::function<void()>& steps) { withLedgerWindow(steps); }

WindowStep CashFlowYearTest::preview(const std::string& name) {
    // The step runs later than this call, hence the copy of the name. The file name must be set
    // before the export click, and the PDF is read only after the window has been told to close.
    return {"PreviewForm", [this, name](QWidget* w) {
                auto* p = static_cast<report::PreviewWindow*>(w);
                const fs::path pdf = tmp.path() / (name + ".pdf");
                p->setExportFileName(QString::fromStdString(pdf.string()));
                p->ExportPdfClick();
                p->CloseClick();
                lastPdf = pdf;
                printed = pdfLines(pdf);
                if (const char* shots = std::getenv("VT_CASHFLOW_SHOTS"))
                    fs::copy_file(pdf, fs::path(shots) / (name + ".pdf"), fs::copy_options::overwrite_existing);
            }};
}

void CashFlowYearTest::readSheet(const std::string& name) {
    const fs::path file = outDir / (name + ".xlsx");
    // A failed assertion leaves only this helper; the calling test goes on with the old content of
    // the sheet lines. Removing the file afterwards means a second read needs a newly written
    // sheet.
    ASSERT_TRUE(fs::exists(file)) << file;
    sheet = cashSheetLines(file);
    fs::remove(file);
}

void CashFlowYearTest::expectClean() {
    EXPECT_EQ(OpsiesForm, nullptr);
    EXPECT_FALSE(GrootbForm->CDS_ProefBalans.active());
    EXPECT_FALSE(cashflow::kvPerPeriodeRecord().active());
    EXPECT_FALSE(GrootbForm->busy());
}

void expectLines(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
    const std::string all = joined(lines);
    for (const std::string& w : want) EXPECT_TRUE(hasLine(lines, w)) << w << "\n" << all;
}

void expectFooter(const std::vector<std::string>& lines) {
    bool found = false;
    // One matching line is enough. The clock varies, so only the digit pattern is checked, as in
    // "Printed: 2024/03/10, 14:05 Page: 1"; a footer of page 2 does not count.
    for (const std::string& l : lines)
        found |= QString::fromStdString(l).contains(QRegularExpression("^Printed: \\d{4}/\\d\\d/\\d\\d, \\d\\d:\\d\\d Page: 1$"));
    EXPECT_TRUE(found) << joined(lines);
}

}  // namespace vt::test
