/*
 * Drives the journal and credit batch windows for tests and reads back what they store and print.
 * The fixtures insert rows straight into the year database through the shared FormData connection,
 * open a window on them, and return table contents as text for comparison. Each fixture holds at
 * most one window of its kind, in `j` or `b`, and opening another closes the one before. Prints
 * are reached by clicking a command and letting a ModalDriver work the preview it opens.
 */
#include "CaptureWindowFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "Connection.h"
#include "ModalDriver.h"
#include "PreviewWindow.h"
#include "DataUnit.h"
#include "DebiteureBondelF.h"
#include "KrediteureBondelF.h"
#include "ProgramFolder.h"

namespace vt::test {

// Keeps NULL apart from zero in compared text: NULL gives '~', 0 gives '0.0000' and 2500 gives
// '2500.0000'. The column name is pasted into the SQL as it stands, so pass only fixed names.
std::string num(const std::string& column) {
    return "CASE WHEN " + column + " IS NULL THEN '~' ELSE printf('%.4f', " + column + ") END";
}

const std::string kLegsQuery = "SELECT GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, " + num("Hoev") + ", " +
                               num("Debiet") + ", " + num("Krediet") + ", ReconBTW FROM Transaksies ORDER BY Nr";

const std::string kCostQuery = "SELECT KosteKode, Periode, Datum, Verw, Faktuur, " + num("Debiet") + ", " +
                               num("Krediet") + ", Besonderhede FROM CostDetail ORDER BY rowid";

// Returns an empty string if the pipe cannot be opened, and also when pdftotext writes nothing,
// since its errors are discarded. The path sits in single quotes for the shell, so it must not
// contain one.
std::string pdfText(const std::filesystem::path& pdf) {
    std::string out;
    const std::string cmd = "pdftotext -layout '" + pdf.string() + "' - 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    // The -layout option pads columns with spaces, so runs of them shrink to one and "Rent
    // 2500" can be matched as "Rent 2500". Line breaks stay.
    std::string squeezed;
    for (char c : out)
        if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
    return squeezed;
}

// Returns the number of expected windows that never appeared, so 0 is success. `look` may be
// empty; otherwise it sees the preview before the export.
int exportPreview(QWidget* command, const std::filesystem::path& pdf,
                  const std::function<void(report::PreviewWindow&)>& look) {
    ModalDriver driver;
    // Must be set up before the click, because a modal preview holds click() until it is closed.
    // CloseClick at the end of the handler is what lets it return.
    driver.expectWindow({"PreviewForm", [&](QWidget* w) {
                             auto* preview = static_cast<report::PreviewWindow*>(w);
                             if (look) look(*preview);
                             preview->setExportFileName(QString::fromStdString(pdf.string()));
                             preview->ExportPdfClick();
                             preview->CloseClick();
                         }});
    click(command);
    return driver.pending();
}

// Unset and empty both count as no folder. A missing folder is created with its parents, and a
// failure to do so throws.
std::optional<std::filesystem::path> pictureFolder() {
    const char* folder = std::getenv("VT_SCREENSHOT_DIR");
    if (!folder || !*folder) return std::nullopt;
    const std::filesystem::path out(folder);
    std::filesystem::create_directories(out);
    return out;
}

void picture(QWidget* w, const std::filesystem::path& file) {
    // Lets pending layout and resize events run first, so the grab shows the window at its current
    // size.
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QString::fromStdString(file.string())));
}

namespace {

// An empty string is stored as NULL, so a test row cannot hold an empty text. SQLITE_TRANSIENT
// makes SQLite copy the value; `i` counts from 1.
void bindOrNull(sqlite3_stmt* st, int i, const std::string& v) {
    if (v.empty()) sqlite3_bind_null(st, i);
    else sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT);
}

void step(sqlite3_stmt* st) {
    // The result is kept before the reset so that the statement is ready for reuse even when the
    // check below fails.
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    ASSERT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(FormData->ConnectionYear.handle());
}

}  // namespace

void JournalWindowTest::SetUp() {
    BondelWindowTest::SetUp();
    exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('801/000', 'VAT provision')");
    setWorkingFolder(year);
}

void JournalWindowTest::TearDown() {
    // The window goes before the base fixture takes down what it was opened on.
    closeJournal();
    BondelWindowTest::TearDown();
}

void JournalWindowTest::openJournal() {
    closeJournal();
    j = new TJoernaalForm();
    // The program's global and `j` name the same object; closeJournal deletes it once and clears
    // both.
    JoernaalForm = j;
    j->show();
    QApplication::processEvents();
}

void JournalWindowTest::closeJournal() {
    if (!j) return;
    j->hide();
    delete j;
    j = nullptr;
    JoernaalForm = nullptr;
}

// Amounts are bound as text too, leaving any conversion to the column's type. The bind numbers
// follow the column list in the SQL, not the order of the fields in a Row.
void JournalWindowTest::storeRow(const Row& r) {
    sqlite3_stmt* st = FormData->ConnectionYear.prepare(
        "INSERT INTO Joernale (GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Hoev, Debiet, Krediet, "
        "ReconBTW) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bindOrNull(st, 1, r.account);
    bindOrNull(st, 2, r.period);
    bindOrNull(st, 3, r.date);
    bindOrNull(st, 4, r.reference);
    bindOrNull(st, 5, r.invoice);
    bindOrNull(st, 6, r.description);
    bindOrNull(st, 7, r.hoev);
    bindOrNull(st, 8, r.debit);
    bindOrNull(st, 9, r.credit);
    bindOrNull(st, 10, r.vatCode);
    step(st);
}

std::vector<std::string> JournalWindowTest::storedRows() {
    return rows("SELECT GBRek, " + num("Debiet") + ", " + num("Krediet") + ", Besonderhede FROM Joernale ORDER BY Nr");
}

void CreditBatchWindowTest::TearDown() {
    closeBatch();
    JournalWindowTest::TearDown();
}

void CreditBatchWindowTest::openBatch(capture::CreditBatchKind kind) {
    closeBatch();
    // The global for the chosen kind is set as well as `b`, which serves both kinds in the tests.
    if (kind == capture::CreditBatchKind::Sales) {
        DebiteureBondelForm = new TDebiteureBondelForm();
        b = DebiteureBondelForm;
    } else {
        KrediteureBondelForm = new TKrediteureBondelForm();
        b = KrediteureBondelForm;
    }
    b->show();
    QApplication::processEvents();
}

void CreditBatchWindowTest::closeBatch() {
    // Makes closing twice harmless, as happens when a test closes its batch and TearDown does so
    // again.
    if (!b) return;
    b->hide();
    delete b;
    b = nullptr;
}

void CreditBatchWindowTest::storeLine(capture::CreditBatchKind kind, const Line& l) {
    sqlite3_stmt* st = FormData->ConnectionYear.prepare(
        std::string("INSERT INTO ") + capture::creditBatchTable(kind) +
        " (DRekNo, RekNo, Periode, Datum, Faktuur, Besonderhede, BTW, Inklusief, Recon, KosteKode) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bindOrNull(st, 1, l.party);
    bindOrNull(st, 2, l.account);
    bindOrNull(st, 3, l.period);
    bindOrNull(st, 4, l.date);
    bindOrNull(st, 5, l.invoice);
    bindOrNull(st, 6, l.description);
    bindOrNull(st, 7, l.vatCode);
    // Unlike journal amounts this is bound as a number, "1150" as 1150.0; text that does not start
    // with a number makes stod throw.
    if (l.amount.empty()) sqlite3_bind_null(st, 8);
    else sqlite3_bind_double(st, 8, std::stod(l.amount));
    sqlite3_bind_int(st, 9, l.recon ? 1 : 0);
    bindOrNull(st, 10, l.costCode);
    step(st);
}

std::vector<std::string> CreditBatchWindowTest::storedLines(capture::CreditBatchKind kind) {
    // Two decimals here, so 230 reads '230.00'. A NULL amount reads '0.00', not the '~' that num()
    // gives.
    return rows(std::string("SELECT DRekNo, RekNo, printf('%.2f', Inklusief), Besonderhede FROM ") +
                capture::creditBatchTable(kind) + " ORDER BY rowid");
}

}  // namespace vt::test
