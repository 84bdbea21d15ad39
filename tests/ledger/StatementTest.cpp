// The income statement, balance sheet and trial balance of the ledger window, on a small year computed by
// hand: printed (read back from the PDF export and from the prepared pages) and as sheets (read back from
// the .xlsx with openpyxl).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <fstream>
#include <map>

#include "DataUnit.h"
#include "Desktop.h"
#include "GrootbUnit.h"
#include "ModalDriver.h"
#include "OpsiesF.h"
#include "PreviewWindow.h"
#include "ProgramFolder.h"
#include "StatementReports.h"
#include "LedgerReportSupport.h"
#include "LedgerYearFixture.h"
#include "TestSupport.h"

using namespace vt;
using vt::ledger::Statement;
using vt::test::hasLine;
using vt::test::joined;
using vt::test::pdfLines;
namespace fs = std::filesystem;

namespace {

// Too long for one line of the name column on the income statement. The row checks compare against
// this constant to recognise the one row whose PDF line cannot be matched as a whole.
const char* const kLongName = "Salaries and wages of the permanent staff at the head office";

// One printed account row as the prepared pages hold it.
struct PrintedRow {
    // The amounts stay text as printed, so a blank cell and "0.00" remain different: the income
    // statement and balance sheet leave an absent amount blank, while the trial balance prints
    // zero.
    std::string name, debit, credit;
    bool bold = false, nameBold = false;
    // Lines the name was laid out on: 2 when it wrapped, 1 when it was kept on a single line.
    int nameLines = 0;
};

// Joins the separate text cells of a page into rows by their top edge: the first pass notes the
// top of each account cell, the second gives the other cells with the same top to that account.
// Tops are compared exactly, so a row is only complete when its cells share one top. The map is
// keyed by account, so an account printed twice would count as one row, and it is sorted by key,
// so it says nothing about the printed order.
std::map<std::string, PrintedRow> printedRows(const report::PreparedReport& r) {
    std::map<std::string, PrintedRow> rows;
    for (const report::PreparedPage& page : r.pages()) {
        // Made anew for each page, because the same top edge comes back on the next page with
        // another account.
        std::map<double, std::string> accountAt;
        for (const report::PreparedText& t : page.texts)
            if (t.objectName == "GBRek") {
                accountAt[t.rectMm.top()] = t.text().toStdString();
                // The entry is created here, before any name or amount is seen, so an account
                // whose other cells are missing still counts in the size of the result.
                rows[t.text().toStdString()].bold = t.bold;
            }
        for (const report::PreparedText& t : page.texts) {
            auto it = accountAt.find(t.rectMm.top());
            // Texts that are not level with an account cell, such as a title or the totals, belong
            // to no row.
            if (it == accountAt.end()) continue;
            PrintedRow& row = rows[it->second];
            if (t.objectName == "Rekening") {
                row.name = t.text().toStdString();
                row.nameBold = t.bold;
                row.nameLines = static_cast<int>(t.lines.size());
            } else if (t.objectName == "Debiet") {
                row.debit = t.text().toStdString();
            } else if (t.objectName == "Krediet") {
                row.credit = t.text().toStdString();
            }
        }
    }
    return rows;
}

// Gives the first text of that name on the one page asked for, the first page by default, and null
// when the page has none.
const report::PreparedText* findPrinted(const report::PreparedReport& r, const QString& name, int page = 0) {
    for (const report::PreparedText& t : r.page(page).texts)
        if (t.objectName == name) return &t;
    return nullptr;
}

// Reads a sheet back with openpyxl: "sheet|name", "merged|ranges", "width|A|8", then per cell
// "A1|type|value|cached|fill|borders" (borders "all" when every side has a thin line).
std::vector<std::string> sheetLines(const fs::path& file) {
    // The script is written beside the workbook and stays there, so a check that the output folder
    // is empty has to come before the first sheet is read back.
    const fs::path script = file.parent_path() / "read.py";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Python starts. The workbook is loaded twice because openpyxl gives either the
    // formulas or their stored results, not both at once. Whole floats are printed as integers, so
    // 1750.0 reads "1750", and a cell with neither a value nor a border is left out.
    std::ofstream(script) << R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
cached = openpyxl.load_workbook(sys.argv[1], data_only=True).active
ws = wb.active
print("sheet|" + ws.title)
print("merged|" + ",".join(sorted(str(r) for r in ws.merged_cells.ranges)))
for col in ("A", "B", "C", "D"):
    print("width|%s|%g" % (col, ws.column_dimensions[col].width))
for row in ws.iter_rows():
    for c in row:
        b = c.border
        sides = [b.left.style, b.right.style, b.top.style, b.bottom.style]
        if c.value is None and not any(sides):
            continue
        fill = c.fill.fgColor.rgb if c.fill and c.fill.fill_type == "solid" else ""
        v = c.value
        if isinstance(v, float) and v == int(v):
            v = int(v)
        cv = cached[c.coordinate].value
        if isinstance(cv, float) and cv == int(cv):
            cv = int(cv)
        print("%s|%s|%s|%s|%s|%s" % (c.coordinate, c.data_type, v, cv if c.data_type == "f" else "", fill,
                                      "all" if all(s == "thin" for s in sides) else ",".join(str(s) for s in sides)))
)PY";
    QProcess p;
    p.start("/usr/bin/python3", {QString::fromStdString(script.string()), QString::fromStdString(file.string())});
    p.waitForFinished(30000);
    std::vector<std::string> out;
    // Standard error is added to the lines, so when the script fails its message appears in the
    // failure text of the tests that then miss their cells.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).split('\n'))
        if (!line.isEmpty()) out.push_back(line.toStdString());
    return out;
}

// The number format of every cell from row 4 on in the amount columns C and D, read back with openpyxl:
// "C4|#,##0.00".
std::vector<std::string> amountFormats(const fs::path& file) {
    // Has its own script name, so it does not overwrite the one that reads the cells. Both amount
    // columns are listed for each row down to the last used one, empty or not, which lets a caller
    // check the number of lines as well as the formats.
    const fs::path script = file.parent_path() / "formats.py";
    std::ofstream(script) << R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows(min_row=4, min_col=3, max_col=4):
    for c in row:
        print("%s|%s" % (c.coordinate, c.number_format))
)PY";
    QProcess p;
    p.start("/usr/bin/python3", {QString::fromStdString(script.string()), QString::fromStdString(file.string())});
    p.waitForFinished(30000);
    std::vector<std::string> out;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).split('\n'))
        if (!line.isEmpty()) out.push_back(line.toStdString());
    return out;
}

// A program folder with the windows of a run and one open year: a small hand-computed ledger.
//
// Full year: sales 100/001 credit 1500 and 100/002 credit 250 (head 100/000: 1750 credit); cost of sales
// 200/000, a head account without sub-accounts, debit 400; expenses 300/001 debit 300 and 300/002 debit
// 300 (head 300/000: 600 debit). Income debits 1000 against credits 1750: 500/001 carries a debit of 750.
// Debtor 600/001 debit 500, bank 900/001 debit 1250 and credit 1000 (net debit 250): 500/002 carries a
// credit of 750. A leg of 9999 on 000/000 never counts.
class Statements : public test::LedgerYearTest {
protected:
    // The base set-up comes first because it makes the year's database that the next statement
    // writes to. The company name is replaced so that the headings can be compared with a fixed
    // "Acme Trading".
    void SetUp() override {
        LedgerYearTest::SetUp();
        db().execute("DELETE FROM Firma; INSERT INTO Firma (Naam) VALUES ('Acme Trading');");
        outDir = tmp.path() / "sheets";
        fs::create_directories(outDir);
        setWorkbookOutputFolder(outDir);
    }
    void TearDown() override {
        // The output folder is not a member of this fixture and would outlast it, so it is set
        // back to an empty path for the tests that follow.
        setWorkbookOutputFolder({});
        LedgerYearTest::TearDown();
    }

    void leg(const std::string& acc, int period, const std::string& date, const std::string& debit,
             const std::string& credit) {
        // An empty amount becomes NULL, not 0, so a leg has a value on one side and none on the
        // other. The profit leg is later looked up with the same distinction, "Debiet IS NULL".
        db().execute("INSERT INTO Transaksies (GBRek, Periode, Datum, Besonderhede, Debiet, Krediet) VALUES ('" + acc +
                     "', " + std::to_string(period) + ", '" + date + "', 'entry', " + (debit.empty() ? "NULL" : debit) +
                     ", " + (credit.empty() ? "NULL" : credit) + ")");
    }
    void smallYear() {
        // The list holds the shapes the statements treat differently: heads with sub-accounts,
        // heads without them (200/000, 950/000), and the profit accounts. "=Rent" starts with an
        // equals sign so that the sheets can be seen to store it as text and not as a formula.
        for (auto [no, name] : std::vector<std::pair<const char*, const char*>>{
                 {"000/000", "Suspense"}, {"100/000", "Sales"}, {"100/001", "Sales - local"},
                 {"100/002", "Sales - export"}, {"200/000", "Cost of sales"}, {"300/000", "Expenses"},
                 {"300/001", "=Rent"}, {"300/002", kLongName}, {"500/000", "Profit"},
                 {"500/001", "Profit generated"}, {"500/002", "Profit brought over"}, {"600/000", "Debtors"},
                 {"600/001", "Debtor A"}, {"900/000", "Bank"}, {"900/001", "Current account"},
                 {"950/000", "Empty head"}})
            account(no, name);
        // The legs come in pairs with equal debit and credit, so the year balances apart from the
        // one on 000/000. Periods and dates agree: period 1 is March, 2 April, 3 May and 4 June.
        // The bank receives 1000 + 250 = 1250 and pays 400 + 300 + 200 + 100 = 1000.
        leg("100/001", 1, "2024-03-10", "", "1000");
        leg("900/001", 1, "2024-03-10", "1000", "");
        leg("100/001", 2, "2024-04-15", "", "500");
        leg("600/001", 2, "2024-04-15", "500", "");
        leg("100/002", 3, "2024-05-20", "", "250");
        leg("900/001", 3, "2024-05-20", "250", "");
        // A leg directly on a head account is accepted here because 200/000 has no sub-accounts.
        // The same on 100/000, which has them, stops the recalculation.
        leg("200/000", 2, "2024-04-20", "400", "");
        leg("900/001", 2, "2024-04-20", "", "400");
        leg("300/001", 1, "2024-03-31", "300", "");
        leg("900/001", 1, "2024-03-31", "", "300");
        leg("300/002", 2, "2024-04-30", "200", "");
        leg("900/001", 2, "2024-04-30", "", "200");
        leg("300/002", 4, "2024-06-30", "100", "");
        leg("900/001", 4, "2024-06-30", "", "100");
        // Has no counter leg. If it were counted, the trial balance would be out by 9999, so the
        // equal totals show that it is left out.
        leg("000/000", 1, "2024-03-15", "9999", "");
    }
    int count(const std::string& sql) {
        sqlite3_stmt* st = db().prepare(sql);
        // A query that yields no row gives -1, which no count can equal. The column is read before
        // the reset, since its value belongs to the current row, and the reset ends the read so
        // that the statement does not hold the database.
        int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_reset(st);
        return n;
    }
    QAction* command(const char* name) { return test::ledgerCommand(name); }
    void withWindow(const std::function<void()>& steps) { test::withLedgerWindow(steps); }
    // Answers the report options dialog: `choose` sets what the user picks, then Accept (or Cancel).
    static test::WindowStep options(std::function<void(TOpsiesForm&)> choose, bool accept = true) {
        // The step runs after this function has returned, so the lambda keeps its own copies of
        // the choice and the answer.
        return {"OpsiesForm", [choose, accept](QWidget* w) {
                    auto& f = *static_cast<TOpsiesForm*>(w);
                    // The statements offer no account range.
                    EXPECT_FALSE(f.BRekList->isEnabled());
                    EXPECT_FALSE(f.ERekList->isEnabled());
                    // An empty function leaves the dialog as it opened, which is how the full-year
                    // cases are run.
                    if (choose) choose(f);
                    test::click(accept ? f.Button1 : f.Button2);
                }};
    }
    // Runs a statement to the preview, exports it to PDF and keeps the prepared pages.
    void print(const char* commandName, std::function<void(TOpsiesForm&)> choose = {}) {
        pdf = tmp.path() / (std::string(commandName) + ".pdf");
        // Both windows are announced before the command is triggered, because they open and are
        // answered while trigger() is still running. Afterwards nothing may be pending, which
        // means both came, and nothing unexpected may have been seen, which means no other window
        // or message did.
        test::ModalDriver driver;
        driver.expectWindow(options(std::move(choose)));
        driver.expectWindow({"PreviewForm", [this](QWidget* w) {
                                 auto* preview = static_cast<report::PreviewWindow*>(w);
                                 // Copied into the fixture, so the prepared pages can still be
                                 // examined after the preview has been closed below.
                                 printed = preview->report();
                                 caption = preview->windowTitle();
                                 // The path is empty unless a test wants a picture. Pending events
                                 // are processed between the resize and the grab, so that the
                                 // picture shows the window laid out at its new size.
                                 if (!shot.empty()) {
                                     preview->resize(900, 1100);
                                     QApplication::processEvents();
                                     preview->grab().save(QString::fromStdString(shot));
                                 }
                                 // The name has to be set before the export, so that the PDF is
                                 // written where pdfLines reads it afterwards, and the window is
                                 // closed last.
                                 preview->setExportFileName(QString::fromStdString(pdf.string()));
                                 preview->ExportPdfClick();
                                 preview->CloseClick();
                             }});
        withWindow([&] { command(commandName)->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        lines = pdfLines(pdf);
    }
    // Runs a statement to a sheet and reads it back.
    void exportSheet(const char* commandName, const char* sheetName, std::function<void(TOpsiesForm&)> choose = {}) {
        // Only the options dialog is expected: a sheet command opens no preview, and a message box
        // would be reported as unexpected.
        test::ModalDriver driver;
        driver.expectWindow(options(std::move(choose)));
        withWindow([&] { command(commandName)->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        sheetFile = outDir / (std::string(sheetName) + ".xlsx");
        // A failed ASSERT leaves only this helper, not the calling test. The caller then goes on
        // with `sheet` as it was, and its own expectations fail too.
        ASSERT_TRUE(fs::exists(sheetFile)) << sheetFile;
        sheet = sheetLines(sheetFile);
    }
    // Nothing of a statement command is left once it has ended.
    void expectCleanState() {
        // The ledger window lives on from one command to the next, so a filter or an open dataset
        // left by one statement would narrow or disturb the following one. The tests check this
        // after success, after a cancel and after an error.
        EXPECT_FALSE(GrootbForm->HTable->filtered());
        EXPECT_FALSE(GrootbForm->STable->filtered());
        EXPECT_EQ(GrootbForm->HTable->filter(), "");
        EXPECT_EQ(GrootbForm->STable->filter(), "");
        EXPECT_EQ(OpsiesForm, nullptr);
        EXPECT_FALSE(GrootbForm->CDS_InkomsStaat.active());
        EXPECT_FALSE(GrootbForm->CDS_ProefBalans.active());
    }

    // These fields and those below hold the outcome of the latest run. A second print() or
    // exportSheet() in the same test replaces them, so anything still needed from the first must
    // be taken out before.
    fs::path outDir, pdf, sheetFile;
    // Where the next print() saves a picture of the preview; empty for no picture.
    std::string shot;
    report::PreparedReport printed;
    QString caption;
    std::vector<std::string> lines, sheet;
};

void usePeriods(TOpsiesForm& f, int begin, int end) {
    // The click toggles the box, so this is meant for a dialog where it is still off and is called
    // once. The list positions serve as period numbers because the year has the periods 0 to 12
    // without a gap.
    test::click(f.PerCheck);
    f.BPerList->setCurrentIndex(begin);
    f.EPerList->setCurrentIndex(end);
}

void useDates(TOpsiesForm& f, QDate begin, QDate end) {
    // Toggles like the period box. Every caller ticks the period box first, since dates count only
    // together with periods.
    test::click(f.DatCheck);
    f.BDat->setDate(begin);
    f.EDat->setDate(end);
}

}  // namespace

// ---------------------------------------------------------------------------------- printed statements

namespace {

// One expected row. The bold rows are also those the totals add up: on the income statement the
// debits 400 + 600 + 750 and the credit 1750 both come to 1750.
struct Row {
    const char* account;
    const char* name;
    const char* debit;   // as printed; "" blank
    const char* credit;
    // Not fixed per account: 500/001 is bold on the income statement, where it is added, and plain
    // on the balance sheet, where it is only listed.
    bool bold;
};

// What one printed statement must show over the full year, with default options.
struct PrintCase {
    const char* name;
    const char* command;
    const char* caption;
    const char* company;   // the heading line as stored
    const char* title;
    const char* totalsLabel;
    const char* totals;    // the totals line as read
    std::vector<Row> rows;
    // Selects two things at once: the "Prepared By" footer instead of the print time, and the
    // heading "Description" instead of "Account" over the names.
    bool preparedByFooter;
};

// What the dialog gives when nothing is chosen: the first day of period 0 up to the last day of
// period 12.
const char* const kFullYear = "for period 0 - 2024/02/01 to 12 - 2025/02/28";

}  // namespace

class PrintedStatement : public Statements, public ::testing::WithParamInterface<PrintCase> {};

// Checks each statement twice. The prepared pages tell which column an amount is in and whether it
// is bold, which a plain line of PDF text cannot; the PDF lines show that the same content arrives
// in the exported file in the right order.
TEST_P(PrintedStatement, ShowsEveryRowItsTotalsAndItsHeadings) {
    const PrintCase& c = GetParam();
    smallYear();
    print(c.command);
    const std::string text = joined(lines);

    EXPECT_EQ(caption.toStdString(), c.title);
    // Title band: company and year, the statement, the period (the options' first and last period).
    const report::PreparedText* company = findPrinted(printed, "Label7");
    ASSERT_NE(company, nullptr);
    EXPECT_EQ(company->text().toStdString(), c.company);
    EXPECT_TRUE(company->bold);
    // The stored heading can hold two spaces after the bracket, so runs of spaces are folded
    // before it is looked up among the PDF lines.
    EXPECT_TRUE(hasLine(lines, QString(c.company).simplified().toStdString())) << text;
    EXPECT_TRUE(hasLine(lines, c.title)) << text;
    EXPECT_TRUE(hasLine(lines, kFullYear)) << text;
    EXPECT_EQ(findPrinted(printed, "OpskrifLabel")->text().toStdString(), kFullYear);

    // Every row of the statement, in account order, with its amounts in their columns and its weight.
    const auto model = printedRows(printed);
    // Together with the lookup of each expected account below, the equal count shows that no other
    // account was printed.
    EXPECT_EQ(model.size(), c.rows.size());
    // Position in the PDF lines after the row found last. Each search starts there, so a row
    // printed out of order is not found.
    size_t at = 0;
    for (const Row& r : c.rows) {
        SCOPED_TRACE(r.account);
        ASSERT_TRUE(model.count(r.account));
        const PrintedRow& p = model.at(r.account);
        EXPECT_EQ(p.debit, r.debit);
        EXPECT_EQ(p.credit, r.credit);
        EXPECT_EQ(p.bold, r.bold);
        EXPECT_EQ(p.nameBold, r.bold);
        std::string amounts;
        // Blank amounts leave nothing in the line: 200/000 ends in " 400.00" on the income
        // statement, but in " 400.00 0.00" on the trial balance.
        for (const char* a : {r.debit, r.credit})
            if (*a) amounts += std::string(" ") + a;
        // The row as read from the PDF; a long name wraps (or is cut) after the first words.
        auto it = std::find_if(lines.begin() + static_cast<long>(at), lines.end(), [&](const std::string& l) {
            // rfind with position 0 tests whether the line starts with the text. The space after
            // the number keeps a longer text that begins the same from matching.
            return l.rfind(std::string(r.account) + " ", 0) == 0;
        });
        ASSERT_NE(it, lines.end()) << text;
        if (std::string(r.name) == kLongName) {
            // Only the first words and the end of this line are compared, as how much of the name
            // stands between them depends on the layout.
            EXPECT_EQ(it->rfind(std::string(r.account) + " Salaries and wages", 0), 0u) << *it;
            // Tests that the line ends in the amounts. The length is compared first, because the
            // unsigned subtraction would wrap around for a shorter line.
            EXPECT_TRUE(it->size() >= amounts.size() && it->compare(it->size() - amounts.size(), amounts.size(), amounts) == 0)
                << *it;
        } else {
            EXPECT_EQ(*it, std::string(r.account) + " " + r.name + amounts);
            EXPECT_EQ(p.name, r.name);
        }
        at = static_cast<size_t>(it - lines.begin()) + 1;
    }

    EXPECT_TRUE(hasLine(lines, c.totals)) << text;
    const report::PreparedText* label = findPrinted(printed, "TotalsLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), c.totalsLabel);
    EXPECT_TRUE(label->bold);
    EXPECT_TRUE(findPrinted(printed, "TotalDebit")->bold);

    // Column headings and page footer.
    const std::string headings = c.preparedByFooter ? "LBAcc Description Debit Credit" : "LBAcc Account Debit Credit";
    EXPECT_TRUE(hasLine(lines, headings)) << text;
    if (c.preparedByFooter) {
        EXPECT_TRUE(hasLine(lines, "Prepared By Velkor Tellix Page: 1")) << text;
    } else {
        // The time of printing differs from run to run, so only its form and the page number are
        // matched.
        const auto footer = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return QRegularExpression("^Printed: \\d{4}/\\d{2}/\\d{2}, \\d{2}:\\d{2} Page: 1$")
                .match(QString::fromStdString(l)).hasMatch();
        });
        EXPECT_NE(footer, lines.end()) << text;
    }
    expectCleanState();
}

// The balance sheet totals are 500 + 250 debit against 750 credit. The trial balance adds both
// statements: 400 + 600 + 750 + 500 + 250 = 2500 debit and 1750 + 750 = 2500 credit. The last
// argument names each test after its case, so the names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    ThreeStatements, PrintedStatement,
    ::testing::Values(
        PrintCase{"IncomeStatement", "Inkomstestaat1", "Income Statement", "Acme Trading(  Acme 2024 )",
                  "Income Statement", "Totals :", "Totals : 1750.00 1750.00",
                  {{"100/000", "Sales", "", "1750.00", true},
                   {"100/001", "Sales - local", "", "1500.00", false},
                   {"100/002", "Sales - export", "", "250.00", false},
                   {"200/000", "Cost of sales", "400.00", "", true},
                   {"300/000", "Expenses", "600.00", "", true},
                   {"300/001", "=Rent", "300.00", "", false},
                   {"300/002", kLongName, "300.00", "", false},
                   {"500/000", "Profit", "", "", true},
                   {"500/001", "Profit generated", "750.00", "", true}},
                  true},
        PrintCase{"BalanceSheet", "Balansstaat1", "Balance sheet", "Acme Trading( Acme 2024 )", "Balance sheet",
                  "Total:", "Total: 750.00 750.00",
                  {{"500/001", "Profit generated", "", "", false},
                   {"500/002", "Profit brought over", "", "750.00", true},
                   {"600/000", "Debtors", "500.00", "", true},
                   {"600/001", "Debtor A", "500.00", "", false},
                   {"900/000", "Bank", "250.00", "", true},
                   {"900/001", "Current account", "250.00", "", false},
                   {"950/000", "Empty head", "", "", true}},
                  true},
        PrintCase{"TrialBalance", "Proefbalans1", "Trial-balance", "Acme Trading(  Acme 2024 )", "Trial-balance",
                  "Total:", "Total: 2500.00 2500.00",
                  {{"000/000", "Suspense", "0.00", "0.00", true},
                   {"100/000", "Sales", "0.00", "1750.00", true},
                   {"100/001", "Sales - local", "0.00", "1500.00", false},
                   {"100/002", "Sales - export", "0.00", "250.00", false},
                   {"200/000", "Cost of sales", "400.00", "0.00", true},
                   {"300/000", "Expenses", "600.00", "0.00", true},
                   {"300/001", "=Rent", "300.00", "0.00", false},
                   {"300/002", kLongName, "300.00", "0.00", false},
                   {"500/000", "Profit", "0.00", "0.00", true},
                   {"500/001", "Profit generated", "750.00", "0.00", true},
                   {"500/002", "Profit brought over", "0.00", "750.00", true},
                   {"600/000", "Debtors", "500.00", "0.00", true},
                   {"600/001", "Debtor A", "500.00", "0.00", false},
                   {"900/000", "Bank", "250.00", "0.00", true},
                   {"900/001", "Current account", "250.00", "0.00", false},
                   {"950/000", "Empty head", "0.00", "0.00", true}},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Statements, LongNamesWrapOnTheStatementsAndAreCutOnTheTrialBalance) {
    smallYear();
    print("Inkomstestaat1");
    auto rows = printedRows(printed);
    EXPECT_EQ(rows.at("300/002").nameLines, 2);
    // The text of a wrapped name can hold a break where the line ended, so white space is folded
    // on both sides before comparing.
    EXPECT_EQ(QString::fromStdString(rows.at("300/002").name).simplified().toStdString(),
              QString(kLongName).simplified().toStdString());
    print("Proefbalans1");
    rows = printedRows(printed);
    EXPECT_EQ(rows.at("300/002").nameLines, 1);
    EXPECT_EQ(rows.at("300/002").name, kLongName);  // kept whole, shown cut to its column
}

namespace {

// A word of a PDF with its box in points, as pdftotext -bbox reads it.
struct PdfWord {
    // The coordinates count from the top left corner of the page, so a scale factor alone turns
    // them into pixels of the rendered page.
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

std::vector<PdfWord> pdfWords(const fs::path& pdf) {
    QProcess p;
    // The "-" sends the result to standard output instead of a file.
    p.start("pdftotext", {"-bbox", QString::fromStdString(pdf.string()), "-"});
    p.waitForFinished(30000);
    std::vector<PdfWord> words;
    const QRegularExpression word(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    for (auto it = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The word's text is the fifth capture but the first member, hence the order. It is taken
        // as it stands in the markup, which is enough for the plain letters and digits looked for
        // here.
        words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble()});
    }
    return words;
}

// An inch is 72 points and 25.4 mm, so one millimetre is about 2.83 points. The prepared pages
// measure in millimetres, the PDF in points.
constexpr double kPointsPerMm = 72.0 / 25.4;

}  // namespace

// A name far wider than its column keeps the letters' width and is cut where the column ends; a short
// name of the same letters shows the width they have.
TEST_F(Statements, TheTrialBalanceCutsAWideNameAtItsColumnAtItsNormalWidth) {
    smallYear();
    // One repeated letter without spaces: the name offers no place to wrap, the PDF reader returns
    // it as a single word, and dividing a word's width by its length gives the width of one letter
    // for both names.
    const QString wide(40, 'W'), narrow(5, 'W');
    db().execute("UPDATE Kodelys SET Rekening = '" + wide.toStdString() + "' WHERE GBRek = '300/002'");
    db().execute("UPDATE Kodelys SET Rekening = '" + narrow.toStdString() + "' WHERE GBRek = '300/001'");
    print("Proefbalans1");
    const report::PreparedText* cell = nullptr;
    for (const report::PreparedText& t : printed.page(0).texts)
        if (t.objectName == "Rekening" && t.text() == wide) cell = &t;
    ASSERT_NE(cell, nullptr);
    // A single line in the prepared page means that the name was neither wrapped nor shortened, so
    // any cut must happen when it is drawn.
    ASSERT_EQ(cell->lines, QStringList{wide});

    const std::vector<PdfWord> words = pdfWords(pdf);
    auto find = [&](const QString& text) -> const PdfWord* {
        for (const PdfWord& w : words)
            if (w.text == text) return &w;
        return nullptr;
    };
    const PdfWord* longName = find(wide);
    const PdfWord* shortName = find(narrow);
    ASSERT_NE(longName, nullptr);
    ASSERT_NE(shortName, nullptr);
    const double cellLeft = cell->rectMm.left() * kPointsPerMm, cellRight = cell->rectMm.right() * kPointsPerMm;

    // The letters keep their width (at most the few percent that screen metrics may take away) ...
    const double letter = (shortName->xMax - shortName->xMin) / narrow.size();
    // Squeezing the name to fit would make each letter narrower than in the short name, which fits
    // its column without any help.
    EXPECT_GT((longName->xMax - longName->xMin) / wide.size(), 0.95 * letter);
    EXPECT_NEAR(longName->xMin, shortName->xMin, 0.1);
    EXPECT_LT(longName->xMin, cellLeft + 2);
    EXPECT_GT(longName->xMax, cellRight + 10 * letter);  // the text runs on past the column ...

    // ... but only what lies inside the column is seen: the page as printed, in the name's line.
    const fs::path png = tmp.path() / "trial";
    // The word boxes cannot show the cut, since they report the whole text even where it is
    // hidden. The page is therefore rendered to pixels and the ink is counted.
    QProcess render;
    // With -singlefile the picture is named after the given root with ".png" added and no page
    // number. The resolution of 150 per inch must agree with the factor `px` below.
    render.start("pdftoppm", {"-r", "150", "-f", "1", "-l", "1", "-png", "-singlefile", QString::fromStdString(pdf.string()),
                              QString::fromStdString(png.string())});
    ASSERT_TRUE(render.waitForFinished(30000));
    const QImage page(QString::fromStdString(png.string() + ".png"));
    ASSERT_FALSE(page.isNull());
    const double px = 150.0 / 72.0;
    // Counts the dark pixels, those under half brightness, in the height of the name's line
    // between two horizontal positions given in points.
    auto inkBetween = [&](double fromPt, double toPt) {
        int ink = 0;
        for (int y = static_cast<int>(longName->yMin * px); y <= static_cast<int>(longName->yMax * px); ++y)
            for (int x = static_cast<int>(fromPt * px); x <= static_cast<int>(toPt * px); ++x)
                if (qGray(page.pixel(x, y)) < 128) ++ink;
        return ink;
    };
    // "300.00" is printed on several rows, so the word is also matched by its top edge to get the
    // one on the long name's row.
    const PdfWord* debit = nullptr;
    for (const PdfWord& w : words)
        if (w.yMin == longName->yMin && w.text == "300.00") debit = &w;
    ASSERT_NE(debit, nullptr);
    // One point on either side of the column's edge is left out, so that smoothed edges of letters
    // do not decide the result. The empty stretch ends just before the debit amount, which would
    // otherwise count as ink.
    EXPECT_GT(inkBetween(cellRight - 3 * letter, cellRight - 1), 0);  // letters up to the column's end
    EXPECT_EQ(inkBetween(cellRight + 1, debit->xMin - 1), 0);         // and none after it
}

// ---------------------------------------------------------------------------------- options

namespace {
// One choice in the options dialog and what the income statement must show for it.
struct RangeCase {
    const char* name;
    std::function<void(TOpsiesForm&)> choose;
    const char* heading;
    // The line has a single amount and does not tell its column: 150.00 is a profit on the debit
    // side, while 100.00 in the April case is a loss on the credit side. The equal totals settle
    // which it is.
    const char* profitRow;  // 500/001 as read
    const char* totals;
    const char* stable;     // the leg filter while the statement ran (kept by the engine's profit leg)
};
}  // namespace

class StatementRange : public Statements, public ::testing::WithParamInterface<RangeCase> {};

// The same ledger is used for each case, so differences in the result come from the chosen periods
// and dates alone.
TEST_P(StatementRange, CoversOnlyTheChosenLegs) {
    const RangeCase& c = GetParam();
    smallYear();
    print("Inkomstestaat1", c.choose);
    const std::string text = joined(lines);
    EXPECT_TRUE(hasLine(lines, c.heading)) << text;
    EXPECT_EQ(findPrinted(printed, "OpskrifLabel")->text().toStdString(), c.heading);
    EXPECT_TRUE(hasLine(lines, c.profitRow)) << text;
    EXPECT_TRUE(hasLine(lines, c.totals)) << text;
    expectCleanState();
}

INSTANTIATE_TEST_SUITE_P(
    Choices, StatementRange,
    ::testing::Values(
        // Periods 2 and 3: sales 500 + 250, cost 400, expenses 200: a profit of 150.
        RangeCase{"PeriodRange", [](TOpsiesForm& f) { usePeriods(f, 2, 3); },
                  "for period 2 - 2024/04/01 to 3 - 2024/05/31", "500/001 Profit generated 150.00",
                  "Totals : 750.00 750.00", ""},
        // April only: sales 500 against cost 400 and expenses 200: a loss of 100, on the credit side.
        RangeCase{"DateRange",
                  [](TOpsiesForm& f) {
                      // The periods span March to February, wider than the dates, so it is the
                      // dates that narrow the result to April.
                      usePeriods(f, 1, 12);
                      // Both end dates are included: the 200 on 300/002 is dated 30 April, and
                      // without it the statement would show a profit of 100.
                      useDates(f, QDate(2024, 4, 1), QDate(2024, 4, 30));
                  },
                  "for period 1 - 2024/03/01 to 12 - 2025/02/28 and from 2024/04/01 to 2024/04/30",
                  "500/001 Profit generated 100.00", "Totals : 600.00 600.00", ""},
        // Dates without periods count for nothing.
        RangeCase{"DatesWithoutPeriods",
                  [](TOpsiesForm& f) {
                      // The period box is ticked, the dates are set, and the box is then cleared
                      // again. The date box stays ticked, yet the heading and the totals are those
                      // of the full year.
                      test::click(f.PerCheck);
                      useDates(f, QDate(2024, 4, 1), QDate(2024, 4, 30));
                      test::click(f.PerCheck);
                  },
                  kFullYear, "500/001 Profit generated 750.00", "Totals : 1750.00 1750.00", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Statements, TheProfitLegOfADateRangeIsWrittenForTheStatement) {
    smallYear();
    print("Inkomstestaat1", [](TOpsiesForm& f) {
        usePeriods(f, 1, 12);
        useDates(f, QDate(2024, 4, 1), QDate(2024, 4, 30));
    });
    // April has income of 500 against costs of 400 + 200, a loss of 100, and a loss is written as
    // a credit with the debit left NULL. The second count shows that this is the only leg on the
    // account, so no full-year profit leg stands beside it.
    EXPECT_EQ(count("SELECT count(*) FROM Transaksies WHERE GBRek = '500/001' AND Krediet = 100 AND Debiet IS NULL"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM Transaksies WHERE GBRek = '500/001'"), 1);
}

TEST_F(Statements, CancellingTheOptionsShowsNothingAndLeavesNothingBehind) {
    smallYear();
    // Three commands that print and three that write sheets. One ledger serves them all in turn,
    // so anything a cancelled command left behind would also show up in the next round.
    for (const char* name : {"Inkomstestaat1", "Balansstaat1", "Proefbalans1", "IncomeStatement1", "BalanceSheet1",
                             "rialbalance1"}) {
        SCOPED_TRACE(name);
        test::ModalDriver driver;
        driver.expectWindow(options({}, false));
        withWindow([&] { command(name)->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty());
        expectCleanState();
    }
    // Nothing was recalculated or written.
    EXPECT_EQ(count("SELECT count(*) FROM Transaksies WHERE GBRek IN ('500/001', '500/002')"), 0);
    // The account rows are added without balances, and a recalculation would fill them in. All
    // still being NULL shows that the cancel came before that step.
    EXPECT_EQ(count("SELECT count(*) FROM Kodelys WHERE Debiet IS NOT NULL OR Krediet IS NOT NULL"), 0);
    EXPECT_TRUE(fs::is_empty(outDir));
}

TEST_F(Statements, AStatementAfterAFailedOneStartsClean) {
    smallYear();
    // A head account with sub-accounts and a leg of its own stops the recalculation.
    leg("100/000", 2, "2024-04-01", "", "5");
    // One command of each kind, printed and sheet. The error must stop both before a preview or a
    // workbook is made.
    for (const char* name : {"Proefbalans1", "IncomeStatement1"}) {
        SCOPED_TRACE(name);
        test::ModalDriver driver;
        // The options are accepted, so the message comes from the recalculation that follows. The
        // second step answers it with OK.
        driver.expectWindow(options({}));
        driver.expect({"There is transactions under a HEAD ACCOUNT that has SUB ACCOUNT. Correct this problem! (100/000)",
                       mrOk});
        withWindow([&] { command(name)->trigger(); });
        EXPECT_EQ(driver.pending(), 0);
        expectCleanState();
    }
    EXPECT_TRUE(fs::is_empty(outDir));

    // With the offending leg removed the ledger is the small year again, so the usual full-year
    // figures show that nothing of the failed runs is left in the balances or the window.
    db().execute("DELETE FROM Transaksies WHERE GBRek = '100/000'");
    print("Inkomstestaat1");
    EXPECT_TRUE(hasLine(lines, "Totals : 1750.00 1750.00")) << joined(lines);
    exportSheet("IncomeStatement1", "Income Statement");
    EXPECT_TRUE(hasLine(sheet, "C13|f|=SUM(C4,C7:C8,C11:C12)|1750|FFC0C0C0|all")) << joined(sheet);
    expectCleanState();
}

TEST_F(Statements, AStillOpenHeadingRecordIsRefused) {
    // Exercises the heading record by itself, with two text fields and two money fields. The order
    // is open, edit, set, close; setting a text after the close throws, just as a second open
    // without a close in between does.
    ledger::HeadingRecord r("CDS_ProefBalans", "FRDS_ProefBalans", {"Label7", "OpskrifLabel"}, {"TotCred", "TotDep"});
    r.open();
    EXPECT_THROW(r.open(), std::logic_error);
    r.edit();
    r.setText("Label7", QString(130, 'x'));
    // A text of 130 characters is cut to the field's 100 without an error.
    EXPECT_EQ(r.text("Label7").size(), 100);
    r.setMoney("TotDep", Money::fromWhole(12));
    r.close();
    EXPECT_FALSE(r.hasRow());
    EXPECT_THROW(r.setText("Label7", "late"), std::logic_error);
    // Reopening gives an empty row: neither the 12 nor the 100 letters from before come back.
    r.open();
    EXPECT_EQ(r.money("TotDep"), Money());
    EXPECT_EQ(r.text("Label7"), "");
}

// ---------------------------------------------------------------------------------- sheets

namespace {
// What one sheet command must write; the cells are lines in the form that sheetLines returns.
struct SheetCase {
    const char* name;
    const char* command;
    const char* sheetName;
    // Empty for the full year with the options as they open.
    std::function<void(TOpsiesForm&)> choose;
    const char* title;
    std::vector<const char*> cells;  // lines as read back
};
}  // namespace

class StatementSheet : public Statements, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(StatementSheet, ReadsAsTheStatementDoes) {
    const SheetCase& c = GetParam();
    smallYear();
    exportSheet(c.command, c.sheetName, c.choose);
    const std::string all = joined(sheet);
    EXPECT_TRUE(hasLine(sheet, std::string("sheet|") + c.sheetName)) << all;
    EXPECT_TRUE(hasLine(sheet, "merged|A1:D1")) << all;
    // Widths of 8, 40 and 12 characters, stored as a spreadsheet stores them (with the cell padding).
    for (const char* w : {"width|A|8.71094", "width|B|40.7109", "width|C|12.7109", "width|D|12.7109"})
        EXPECT_TRUE(hasLine(sheet, w)) << w << all;
    // The title and the column headings are text cells, so the part for a stored result is empty
    // and two bars follow the value directly.
    EXPECT_TRUE(hasLine(sheet, std::string("A1|s|") + c.title + "||FFC0C0C0|all")) << all;
    for (const char* h : {"A3|s|GLAcc||FFC0C0C0|all", "B3|s|Description||FFC0C0C0|all", "C3|s|Debit||FFC0C0C0|all",
                          "D3|s|Credit||FFC0C0C0|all"})
        EXPECT_TRUE(hasLine(sheet, h)) << h << "\n" << all;
    for (const char* cell : c.cells) EXPECT_TRUE(hasLine(sheet, cell)) << cell << "\n" << all;
    // Row 2 stays empty.
    for (const std::string& l : sheet) EXPECT_FALSE(QString::fromStdString(l).contains(QRegularExpression("^[A-D]2\\|")));
    // Every amount and both totals show as money: one line per cell of C and D from row 4 to the totals.
    const std::vector<std::string> formats = amountFormats(sheetFile);
    // The totals are the only formulas in column C, so the row of the last formula found there is
    // the totals row; 0 means that there was none.
    const int totalsRow = [&] {
        int last = 0;
        for (const std::string& l : sheet) {
            const QRegularExpressionMatch m = QRegularExpression("^C(\\d+)\\|f\\|").match(QString::fromStdString(l));
            if (m.hasMatch()) last = m.captured(1).toInt();
        }
        return last;
    }();
    // Row 4 is the first row below the column headings. Totals further down prove that at least
    // one account was listed, and the subtraction below stays positive.
    ASSERT_GT(totalsRow, 4) << all;
    // Two cells for each row from 4 to the totals. With the income statement's totals in row 13
    // that is 2 * 10 = 20 lines.
    EXPECT_EQ(formats.size(), static_cast<size_t>(2 * (totalsRow - 3))) << joined(formats);
    for (const std::string& f : formats)
        EXPECT_TRUE(QString::fromStdString(f).endsWith("|#,##0.00")) << f << "\n" << joined(formats);
    expectCleanState();
}

// Account rows start at 4, in account order. On the income statement row 4 is 100/000, 7 and 8 are
// 200/000 and 300/000, and 11 and 12 are the profit accounts, so C13 adds 0 + 400 + 600 + 0 + 750
// = 1750 and skips the sub-accounts in between. The result stored with each formula is checked as
// well as the formula.
INSTANTIATE_TEST_SUITE_P(
    ThreeSheets, StatementSheet,
    ::testing::Values(
        SheetCase{"IncomeStatement", "IncomeStatement1", "Income Statement", {},
                  "Acme Trading(  Acme 2024 ) Income Statement for all dates",
                  {"A4|s|100/000|||all", "B4|s|Sales|||all", "C4|n|0|||all", "D4|n|1750|||all",
                   "A9|s|300/001|||all", "B9|s|=Rent|||all", "C9|n|300|||all",
                   "A11|s|500/000|||all", "C11|n|0|||all", "D11|n|0|||all",
                   "A12|s|500/001|||all", "C12|n|750|||all",
                   // Head accounts and 500/001 are added, as on the printed statement; sub-accounts are not.
                   "A13|n|None||FFC0C0C0|all", "B13|n|None||FFC0C0C0|all",
                   "C13|f|=SUM(C4,C7:C8,C11:C12)|1750|FFC0C0C0|all", "D13|f|=SUM(D4,D7:D8,D11:D12)|1750|FFC0C0C0|all"}},
        SheetCase{"BalanceSheet", "BalanceSheet1", "Balance Sheet", {},
                  "Acme Trading(  Acme 2024 ) Balance Sheet for all dates",
                  {"A4|s|500/001|||all", "C4|n|0|||all", "D4|n|0|||all", "A5|s|500/002|||all", "D5|n|750|||all",
                   "A10|s|950/000|||all", "C10|n|0|||all",
                   // 500/001 is listed but not added.
                   "C11|f|=SUM(C5:C6,C8,C10)|750|FFC0C0C0|all", "D11|f|=SUM(D5:D6,D8,D10)|750|FFC0C0C0|all"}},
        SheetCase{"TrialBalance", "rialbalance1", "Trial-balance", {},
                  "Acme Trading(  Acme 2024 ) Trial-balance for period 0  to 12",
                  {"A4|s|000/000|||all", "C4|n|0|||all", "A19|s|950/000|||all",
                   "C20|f|=SUM(C4:C5,C8:C9,C12:C15,C17,C19)|2500|FFC0C0C0|all",
                   "D20|f|=SUM(D4:D5,D8:D9,D12:D15,D17,D19)|2500|FFC0C0C0|all"}},
        SheetCase{"TrialBalanceOverTwoPeriods", "rialbalance1", "Trial-balance",
                  [](TOpsiesForm& f) { usePeriods(f, 2, 3); },
                  "Acme Trading(  Acme 2024 ) Trial-balance for period 2  to 3 ",
                  // Periods 2 and 3: income 600 debit, 750 credit; debtor 500, bank 250 - 600. The profit legs
                  // are of period 0 and the trial balance brings no profit account back: both stay empty.
                  {"D5|n|750|||all", "C13|n|0|||all", "D14|n|0|||all", "C16|n|500|||all", "D18|n|350|||all",
                   "C20|f|=SUM(C4:C5,C8:C9,C12:C15,C17,C19)|1100|FFC0C0C0|all",
                   "D20|f|=SUM(D4:D5,D8:D9,D12:D15,D17,D19)|1100|FFC0C0C0|all"}},
        SheetCase{"BalanceSheetWithDates", "BalanceSheet1", "Balance Sheet",
                  [](TOpsiesForm& f) {
                      // The heading names both the periods and the dates, while the amounts cover
                      // April alone, the part common to both.
                      usePeriods(f, 1, 12);
                      useDates(f, QDate(2024, 4, 1), QDate(2024, 4, 30));
                  },
                  "Acme Trading(  Acme 2024 ) Balance Sheet for period 1  to 12 and from 2024/04/01 to 2024/04/30",
                  // April: debtor 500, bank credit 600: net credit 100 against 500/002's debit of 100.
                  {"C5|n|100|||all", "C6|n|500|||all", "D8|n|600|||all",
                   "C11|f|=SUM(C5:C6,C8,C10)|600|FFC0C0C0|all", "D11|f|=SUM(D5:D6,D8,D10)|600|FFC0C0C0|all"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The ledger has balance sheet accounts only, so the income statement lists nothing and its totals
// move up to row 4, directly below the headings.
TEST_F(Statements, ASheetWithoutRowsTotalsZero) {
    account("900/000", "Bank");
    account("900/001", "Current account");
    leg("900/001", 1, "2024-03-10", "10", "");
    exportSheet("IncomeStatement1", "Income Statement");
    const std::string all = joined(sheet);
    EXPECT_TRUE(hasLine(sheet, "C4|f|=0|0|FFC0C0C0|all")) << all;
    EXPECT_TRUE(hasLine(sheet, "D4|f|=0|0|FFC0C0C0|all")) << all;
    // Exactly two cells: even without rows the totals are formatted as money, and nothing is
    // written below them.
    EXPECT_EQ(amountFormats(sheetFile), (std::vector<std::string>{"C4|#,##0.00", "D4|#,##0.00"}));
}

// Balances each within the range can add up beyond it on a statement: the totals are refused, on paper
// and in the sheet, rather than wrapped.
TEST_F(Statements, TotalsBeyondTheRangeOfAnAmountAreRefused) {
    // The balances are written straight into the accounts, without legs or a recalculation, so the
    // totals can be tested apart from the rest. One amount of 500000000000000 is accepted, but two
    // added together are beyond the range.
    for (const char* a : {"100/000", "200/000", "500/001", "600/000"}) account(a, a);
    db().execute("UPDATE Kodelys SET Debiet = 500000000000000 WHERE GBRek IN ('100/000', '200/000')");
    db().execute("UPDATE Kodelys SET Krediet = 500000000000000 WHERE GBRek IN ('500/001', '600/000')");
    Dataset accounts("HTable", "Kodelys");
    accounts.setConnection(&db());
    accounts.setIndexFieldNames("GBRek");
    accounts.open();
    struct Case {
        Statement statement;
        const char* message;
    };
    // On the trial balance the credits of 500/001 and 600/000 are beyond the range as well, yet
    // the debit message is expected: the debit total is judged first.
    for (const Case& c : {Case{Statement::TrialBalance, "The debit total of the Trial-balance is beyond the range of an amount"},
                          Case{Statement::IncomeStatement, "The debit total of the Income Statement is beyond the range of an amount"}}) {
        // The wording matters as well as the type, so the error is caught and its text compared.
        // The line after the call is reached only when nothing was thrown.
        try {
            ledger::statementTotals(c.statement, accounts);
            ADD_FAILURE() << "no error";
        } catch (const std::overflow_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        try {
            // The sheet has to refuse the same rows with the same message, before its formulas
            // could give a total that the printed statement does not.
            ledger::makeStatementSheet(c.statement, accounts, "title", {});
            ADD_FAILURE() << "no error";
        } catch (const std::overflow_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Leaves 100/000 as the only debit, which fits, so the credit total is now the one refused.
    // The open dataset has to be refreshed before it sees the change.
    db().execute("UPDATE Kodelys SET Debiet = NULL WHERE GBRek = '200/000'");
    accounts.refresh();
    try {
        ledger::statementTotals(Statement::TrialBalance, accounts);
        ADD_FAILURE() << "no error";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "The credit total of the Trial-balance is beyond the range of an amount");
    }
    // Without 500/001, which the balance sheet does not add, its totals lie within the range.
    const ledger::StatementTotals totals = ledger::statementTotals(Statement::BalanceSheet, accounts);
    // No filter is set on this dataset, so 100/000 is added here although a printed balance sheet
    // does not list it. The debit is that account's and the credit is that of 600/000.
    EXPECT_EQ(totals.debit, Money::fromWhole(500000000000000));
    EXPECT_EQ(totals.credit, Money::fromWhole(500000000000000));
}

TEST(StatementFormula, AddsTheListedRows) {
    struct Case {
        std::vector<int> rows;
        const char* formula;
    };
    // Neighbouring rows are joined into a range and single ones stay as they are: 4, 5, 6 and 9
    // become C4:C6,C9. With no rows the formula is "=0", as an empty SUM would not be valid.
    for (const Case& c : {Case{{}, "=0"}, Case{{4}, "=SUM(C4)"}, Case{{4, 5, 6, 9}, "=SUM(C4:C6,C9)"},
                          Case{{4, 6, 8, 9}, "=SUM(C4,C6,C8:C9)"}})
        EXPECT_EQ(ledger::sumFormula("C", c.rows), c.formula);
    // More separate rows than one SUM takes.
    std::vector<int> rows;
    // Every second row from 4 to 602, which is 300 rows with no two adjacent, so none can be
    // joined and each takes an argument of its own.
    for (int r = 4; r < 4 + 2 * 300; r += 2) rows.push_back(r);
    const std::string f = ledger::sumFormula("D", rows);
    EXPECT_EQ(f.rfind("=SUM(D4,D6,", 0), 0u);
    const auto plus = f.find(")+SUM(");
    ASSERT_NE(plus, std::string::npos);
    // The first SUM takes 255 arguments, which have 254 commas between them.
    EXPECT_EQ(std::count(f.begin(), f.begin() + static_cast<long>(plus), ','), 254);
    // The second SUM begins with the 256th row, 4 + 2 * 255 = 514. The piece compared,
    // ")+SUM(D514,", is 11 characters long.
    EXPECT_EQ(f.substr(plus, 11), ")+SUM(D" + std::to_string(4 + 2 * 255) + ",");
    EXPECT_EQ(f.back(), ')');
    // The remaining 45 rows have 44 commas between them, and 254 + 44 = 298, so no row was lost or
    // repeated at the join.
    EXPECT_EQ(std::count(f.begin(), f.end(), ','), 298);
}

// ---------------------------------------------------------------------------------- headings

TEST(StatementHeadings, PeriodHeadingsOfTheOptions) {
    // The two switches, the first and last period as the dialog lists them, and the three headings
    // made from them: on screen, on the income statement and balance sheet, and on the trial
    // balance.
    struct Case {
        bool periods, dates;
        const char *begin, *end, *screen, *income, *trial;
    };
    const QDate d1(2024, 4, 1), d2(2024, 4, 30);
    for (const Case& c : {
             Case{false, false, "0 - 2024/02/01 to 2024/02/29", "12 - 2025/02/01 to 2025/02/28",
                  "for period 0 - 2024/02/01 to 12 - 2025/02/28", "for all dates", "for period 0  to 12"},
             Case{false, true, "0 - 2024/02/01 to 2024/02/29", "12 - 2025/02/01 to 2025/02/28",
                  "for period 0 - 2024/02/01 to 12 - 2025/02/28", "for all dates", "for period 0  to 12"},
             Case{true, false, "3 - 2024/05/01 to 2024/05/31", "10 - 2024/12/01 to 2024/12/31",
                  "for period 3 - 2024/05/01 to 10 - 2024/12/31", "for period 3  to 10", "for period 3  to 10"},
             Case{true, true, "1 - 2024/03/01 to 2024/03/31", "12 - 2025/02/01 to 2025/02/28",
                  "for period 1 - 2024/03/01 to 12 - 2025/02/28 and from 2024/04/01 to 2024/04/30",
                  "for period 1  to 12 and from 2024/04/01 to 2024/04/30",
                  "for period 1  to 12 and from 2024/04/01 to 2024/04/30"}}) {
        // The dates are filled in for every case, also when their switch is off, so the headings
        // must go by the switches. On screen the first entry gives its number and first day and
        // the last entry its number and last day: "3 - 2024/05/01 to 2024/05/31" shortens to "3 -
        // 2024/05/01". The sheets keep the numbers alone.
        ledger::StatementOptions o{c.periods, c.dates, c.begin, c.end, d1, d2};
        EXPECT_EQ(ledger::screenPeriodHeading(o).toStdString(), c.screen);
        EXPECT_EQ(ledger::sheetPeriodHeading(Statement::IncomeStatement, o).toStdString(), c.income);
        EXPECT_EQ(ledger::sheetPeriodHeading(Statement::BalanceSheet, o).toStdString(), c.income);
        EXPECT_EQ(ledger::sheetPeriodHeading(Statement::TrialBalance, o).toStdString(), c.trial);
    }
}

// ---------------------------------------------------------------------------------- the look

// Keeps pictures of the printed income statement for a person to look at (VT_STATEMENT_PICTURES names a
// folder): the preview as shown, and page 1 of its PDF.
TEST_F(Statements, IncomeStatementPictures) {
    const char* folder = std::getenv("VT_STATEMENT_PICTURES");
    // An empty value counts as unset. The test is skipped before any ledger is written, so an
    // ordinary run leaves no pictures.
    if (!folder || !*folder) GTEST_SKIP() << "set VT_STATEMENT_PICTURES to keep the pictures";
    smallYear();
    // Has to be set before print(), because the picture is taken while the preview is open.
    shot = (fs::path(folder) / "income-statement-preview.png").string();
    print("Inkomstestaat1");
    QProcess p;
    // Renders the first page of the PDF that print() has just exported. The target has no
    // extension because pdftoppm adds it.
    p.start("pdftoppm", {"-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", QString::fromStdString(pdf.string()),
                         QString::fromStdString((fs::path(folder) / "income-statement-page1").string())});
    p.waitForFinished(30000);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "income-statement-page1.png"));
    EXPECT_TRUE(fs::exists(shot));
}
