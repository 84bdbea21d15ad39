// The invoice window on a year full of documents, driven offscreen through its own components and timed
// beside the work under it in the same run: opening the window on a year of 100k legs, 50,000 documents in
// the history and 2,000 open documents with 10,000 lines, beside the same on a year of 10k legs without
// documents; storing one line with its totals, beside SQLite's prepared INSERT of the line, the SUM of that
// document's lines and the UPDATE of its header on the same file; and "Edit" on a document of 200 lines,
// beside SQLite's own select of those lines, and the grid of that document repainted once it is shown, and
// "Edit" on a document without lines in the same year, to tell what the 200 lines add to the command.
// Prints figures; nothing here asserts a time.
//
//   vt_invoice_bench      (VT_BENCH_RUNS repeats each, default 5)
#include <sqlite3.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSqlite.h"
#include "BenchSupport.h"
#include "BenchWindows.h"
#include "Connection.h"
#include "DataUnit.h"
#include "InvoiceUnit.h"
#include "ModalDriver.h"
#include "ProgramFolder.h"
#include "YearContext.h"
#include "YearGenerator.h"

namespace fs = std::filesystem;
using namespace vt::bench;

namespace {

constexpr int kLegs = 100000, kSmallLegs = 10000, kAccounts = 750;
constexpr int kOpenDocuments = 2000, kOpenLines = 10000, kHistoryDocuments = 50000;
constexpr int kLineStores = 20;  // lines stored one by one in each run
// The generator gives the first open document, a tax invoice, its 200 lines.
const char* const kLargeDocument = "DOC000001";
constexpr int kLargeLines = 200;
// A tax invoice without lines, made by the window in its own copy of the year.
const char* const kEmptyDocument = "BENCH0";
constexpr int kEdits = 10;  // times the document is opened and saved in each run

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vt_invoice_bench: %s\n", what.c_str());
    std::exit(1);
}


// A year with the documents asked for, made on the first run and reused afterwards.
fs::path documentYear(int legs, int openDocuments, int openLines, int historyDocuments) {
    vt::YearSpec spec;
    spec.legs = legs;
    spec.accounts = kAccounts;
    spec.openDocuments = openDocuments;
    spec.openLines = openLines;
    spec.historyDocuments = historyDocuments;
    return keptYear("invoice-r" + std::to_string(kGeneratorRevision) + "-" + std::to_string(legs) + "-" +
                        std::to_string(openDocuments) + "-" + std::to_string(openLines) + "-" +
                        std::to_string(historyDocuments) + ".db",
                    spec);
}

using Sqlite = SqliteHandle;

// A program folder holding the template database and one year, a copy of `year`.
fs::path programFolder(const std::string& name, const std::string& yearName, const fs::path& year) {
    return programFolderWith(name, yearName, year);
}

void openYear(const fs::path& programDir, const std::string& yearName) {
    enterProgram(programDir, programDir);
    FormData = new TFormData();
    openYearFile(programDir, yearName);
}

void closeYear() {
    closeYearFile();
    freeWindow(FormData);
    leaveProgram();
}

// The window created, shown and left to settle, as the transactions menu opens it; its time in ms.
double openWindow() { return vt::bench::openWindow(InvoiceForm); }

void closeWindow() { vt::bench::closeWindow(InvoiceForm); }

void openDocument(const QString& number) {
    vt::test::typeInto(InvoiceForm->FaktuurCombo->lineEdit(), number);
    vt::test::ModalDriver driver;
    vt::test::click(InvoiceForm->VeranderButton);
    if (!driver.unexpected().isEmpty()) fail("a box came up: " + driver.unexpected().join(" / ").toStdString());
}

QModelIndex cell(int row, const char* field) {
    const auto& cols = InvoiceForm->Grid->columns();
    for (int c = 0; c < cols.size(); ++c)
        if (cols[c].fieldName == field) return InvoiceForm->Grid->model()->index(row, c);
    fail(std::string("the grid has no column ") + field);
}

void openingRun(const fs::path& year, const char* key, Figures& f) {
    const long long taxInvoices = Sqlite(year).count("SELECT COUNT(*) FROM faktuur2018 WHERE Tipe = 0");
    const fs::path dir = programFolder("invoice-program", "Docs", year);
    openYear(dir, "Docs");
    f.add(key, openWindow());
    if (InvoiceForm->FaktuurCombo->count() != taxInvoices) fail("the window opened without the tax invoices' numbers");
    closeWindow();
    closeYear();
}

// Lines typed into a new document while the other open lines are stored, each stored by moving down off
// it, which posts the line and writes the document's totals; the time of each store in ms.
void storeRun(const fs::path& year, Figures& f) {
    const fs::path dir = programFolder("invoice-program", "Docs", year);
    openYear(dir, "Docs");
    openWindow();
    openDocument("BENCH1");
    vt::DBGrid* grid = InvoiceForm->Grid;
    for (int i = 0; i < kLineStores; ++i) {
        vt::test::pressKey(grid, Qt::Key_Insert);
        const int row = grid->model()->rowCount() - 1;
        const std::pair<const char*, QString> cells[] = {
            {"GBRek", "100/001"}, {"Beskrywing", QString("Line %1").arg(i + 1)}, {"Hoev", "3"},
            {"EPrys", "12.5"}, {"BTWKode", "1"}};
        for (const auto& [field, text] : cells) {
            const QModelIndex at = cell(row, field);
            grid->setCurrentIndex(at);
            grid->model()->setData(at, text);
        }
        f.add("store", seconds([&] { vt::test::pressKey(grid, Qt::Key_Down); }) * 1e3);
        vt::test::pressKey(grid, Qt::Key_Escape);
    }
    vt::test::click(InvoiceForm->StoorButton);
    closeWindow();
    closeYear();
    Sqlite check(dir / "Docs" / "VelkorTellixDataFile.db");
    if (check.count("SELECT COUNT(*) FROM FakDet2018 WHERE FaktuurNo = 'BENCH1'") != kLineStores)
        fail("the window did not store every line");
    if (check.count("SELECT COUNT(*) FROM faktuur2018 WHERE FaktuurNo = 'BENCH1' AND Totaal = " +
                    std::to_string(kLineStores * 3 * 12.5 * 1.15)) != 1)
        fail("the document's totals are not the sums of its lines");
}

// The same lines written by SQLite on a copy of the same year: the INSERT committed alone, the SUM over the
// document's lines, and the UPDATE of its header committed alone, as the window commits them.
void storeReference(const fs::path& year, Figures& f) {
    const fs::path file = workingCopy(year, "invoice-reference.db");
    {
        Sqlite db(file);
        sqlite3_exec(db.db(), "INSERT INTO faktuur2018 (FaktuurNo, Tipe) VALUES ('BENCH1', 0)", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = db.prepare(
            "INSERT INTO FakDet2018 (FaktuurNo, GBRek, Rekening, Beskrywing, Hoev, EPrys, BTWKode) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* sum = db.prepare(
            "SELECT SUM(Hoev * EPrys), SUM(CASE WHEN BTWKode = 1 THEN Hoev * EPrys * 0.15 ELSE 0 END) "
            "FROM FakDet2018 WHERE FaktuurNo = ?");
        sqlite3_stmt* upd =
            db.prepare("UPDATE faktuur2018 SET SubTotaal = ?, BTWTotaal = ?, Totaal = ? WHERE FaktuurNo = ?");
        for (int i = 0; i < kLineStores; ++i) {
            const std::string text = "Line " + std::to_string(i + 1);
            f.add("reference_store", seconds([&] {
                      sqlite3_bind_text(ins, 1, "BENCH1", -1, SQLITE_STATIC);
                      sqlite3_bind_text(ins, 2, "100/001", -1, SQLITE_STATIC);
                      sqlite3_bind_text(ins, 3, "Sales - Hardware", -1, SQLITE_STATIC);
                      sqlite3_bind_text(ins, 4, text.c_str(), -1, SQLITE_STATIC);
                      sqlite3_bind_double(ins, 5, 3);
                      sqlite3_bind_double(ins, 6, 12.5);
                      sqlite3_bind_int(ins, 7, 1);
                      if (sqlite3_step(ins) != SQLITE_DONE) fail("the reference INSERT failed");
                      sqlite3_reset(ins);
                      sqlite3_bind_text(sum, 1, "BENCH1", -1, SQLITE_STATIC);
                      if (sqlite3_step(sum) != SQLITE_ROW) fail("the reference SUM failed");
                      const double sub = sqlite3_column_double(sum, 0), vat = sqlite3_column_double(sum, 1);
                      sqlite3_reset(sum);
                      sqlite3_bind_double(upd, 1, sub);
                      sqlite3_bind_double(upd, 2, vat);
                      sqlite3_bind_double(upd, 3, sub + vat);
                      sqlite3_bind_text(upd, 4, "BENCH1", -1, SQLITE_STATIC);
                      if (sqlite3_step(upd) != SQLITE_DONE) fail("the reference UPDATE failed");
                      sqlite3_reset(upd);
                  }) * 1e3);
        }
        sqlite3_finalize(ins);
        sqlite3_finalize(sum);
        sqlite3_finalize(upd);
        if (db.count("SELECT COUNT(*) FROM FakDet2018") != kOpenLines + kLineStores) fail("the reference lost lines");
    }
    fs::remove(file);
}

// "Edit" pressed on the 200-line document of the open window until its lines are in the grid and painted,
// then "Save"; the time of each "Edit" in ms, of the button's handler alone before the window paints, and
// of one more paint of the grid's lines as they are shown. Beside each, "Edit" on a document of the same
// year without lines, made by the window first: the panel shown and its boxes loaded, and the open lines
// looked through for none, which is what "Edit" costs whatever the document holds.
void editRun(const fs::path& year, Figures& f) {
    const fs::path dir = programFolder("invoice-program", "Docs", year);
    openYear(dir, "Docs");
    openWindow();
    openDocument(kEmptyDocument);
    vt::test::click(InvoiceForm->StoorButton);
    QApplication::processEvents();
    const auto edit = [&f](const char* number, const char* key, int lines) {
        vt::test::typeInto(InvoiceForm->FaktuurCombo->lineEdit(), number);
        if (InvoiceForm->VeranderButton->text() != "Edit") fail(std::string(number) + " is not among the open documents");
        double handler = 0;
        f.add(key, seconds([&] {
                  handler = seconds([] { vt::test::click(InvoiceForm->VeranderButton); });
                  QApplication::processEvents();
              }) * 1e3);
        f.add(std::string(key) + "_handler", handler * 1e3);
        if (InvoiceForm->Grid->model()->rowCount() != lines) fail(std::string("the grid does not show the lines of ") + number);
    };
    for (int i = 0; i < kEdits; ++i) {
        edit(kLargeDocument, "edit", kLargeLines);
        f.add("grid_repaint", seconds([] { InvoiceForm->Grid->viewport()->repaint(); }) * 1e3);
        vt::test::click(InvoiceForm->StoorButton);
        QApplication::processEvents();
        edit(kEmptyDocument, "edit_empty", 0);
        vt::test::click(InvoiceForm->StoorButton);
        QApplication::processEvents();
    }
    closeWindow();
    closeYear();
}

// SQLite's select of the same lines, every column of every row read.
void editReference(const fs::path& year, Figures& f) {
    Sqlite db(year);
    sqlite3_stmt* s = db.prepare("SELECT * FROM FakDet2018 WHERE FaktuurNo = ?");
    long long bytes = 0;
    int rows = 0;
    for (int i = 0; i < kEdits; ++i) f.add("reference_select", seconds([&] {
              sqlite3_bind_text(s, 1, kLargeDocument, -1, SQLITE_STATIC);
              rows = 0;
              while (sqlite3_step(s) == SQLITE_ROW) {
                  ++rows;
                  for (int c = 0; c < sqlite3_column_count(s); ++c) {
                      if (sqlite3_column_type(s, c) == SQLITE_TEXT) bytes += sqlite3_column_bytes(s, c);
                      else bytes += static_cast<long long>(sqlite3_column_double(s, c));
                  }
              }
              sqlite3_reset(s);
          }) * 1e3);
    sqlite3_finalize(s);
    if (rows != kLargeLines) fail("the reference select did not find the document's lines");
    if (bytes == 0) fail("the reference select read nothing");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = benchRuns(5);

    const fs::path full = documentYear(kLegs, kOpenDocuments, kOpenLines, kHistoryDocuments);
    const fs::path empty = documentYear(kSmallLegs, 0, 0, 0);
    {
        Sqlite check(full);
        if (check.count("SELECT COUNT(*) FROM Transaksies") != kLegs ||
            check.count("SELECT COUNT(*) FROM faktuur2018") != kOpenDocuments ||
            check.count("SELECT COUNT(*) FROM FakDet2018") != kOpenLines ||
            check.count("SELECT COUNT(*) FROM Gfaktuur2018") != kHistoryDocuments ||
            check.count("SELECT COUNT(*) FROM FakDet2018 WHERE FaktuurNo = '" + std::string(kLargeDocument) + "'") !=
                kLargeLines)
            fail("the generated year does not hold what it should");
    }

    Figures f;
    for (int i = 0; i < runs; ++i) {
        openingRun(empty, "open_empty", f);
        openingRun(full, "open_full", f);
        storeReference(full, f);
        storeRun(full, f);
        editReference(full, f);
        editRun(full, f);
    }

    std::printf("\n%d legs, %d history documents, %d open documents with %d lines; median of %d run(s)\n", kLegs,
                kHistoryDocuments, kOpenDocuments, kOpenLines, runs);
    const double open = f.med("open_full"), openRef = f.med("open_empty");
    std::printf("  %-34s %9.2f ms   the same at %d legs, no documents %9.2f ms   ratio %5.2f (budget 1.5)\n",
                "opening the window", open, kSmallLegs, openRef, openRef > 0 ? open / openRef : 0.0);
    const double store = f.med("store"), storeRef = f.med("reference_store");
    std::printf("  %-34s %9.2f ms   INSERT, SUM and UPDATE             %9.2f ms   ratio %5.2f (budget 3.0)\n",
                "storing one line with its totals", store, storeRef, storeRef > 0 ? store / storeRef : 0.0);
    const double edit = f.med("edit"), editRef = f.med("reference_select");
    std::printf("  %-34s %9.2f ms   SQLite's select of its lines       %9.2f ms   ratio %5.2f (budget 2.0)\n",
                "\"Edit\" on a 200-line document", edit, editRef, editRef > 0 ? edit / editRef : 0.0);
    const double handler = f.med("edit_handler");
    std::printf("  %-34s %9.2f ms                                                  ratio %5.2f\n",
                "  the button alone, before painting", handler, editRef > 0 ? handler / editRef : 0.0);
    std::printf("  %-34s %9.2f ms\n", "  its grid painted once more", f.med("grid_repaint"));
    const double noLines = f.med("edit_empty"), emptyHandler = f.med("edit_empty_handler");
    std::printf("  %-34s %9.2f ms   the 200 lines over it              %9.2f ms   ratio %5.2f to the select\n",
                "\"Edit\" on a document without lines", noLines, edit - noLines,
                editRef > 0 ? (edit - noLines) / editRef : 0.0);
    std::printf("  %-34s %9.2f ms   the 200 lines over it              %9.2f ms\n",
                "  the button alone, before painting", emptyHandler, handler - emptyHandler);
    return 0;
}
