// The document history and the invoice import, timed beside SQLite doing the same work in the same run:
// opening the history browser on 50,000 posted documents, beside SQLite's own ordered select of its columns
// stepped to the end; the sales history window opened on one number on that year, beside the same on a year
// of 100 documents; the ledger window's leg cursor moved leg by leg through 10,000 legs on that year, beside
// the same on a year without history (with the plan of the look-up each move makes); and importing 5,000
// documents of 5 lines each from another year, beside the same legs written by prepared INSERTs in one
// transaction. Prints figures; nothing here asserts a time.
//
//   vt_history_bench      (VT_BENCH_RUNS repeats each, default 5)
#include <sqlite3.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "BelFaktuurGeskF.h"
#include "BenchSupport.h"
#include "BenchLedger.h"
#include "BenchWindows.h"
#include "Connection.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "DocumentLink.h"
#include "FaktuurGeskF.h"
#include "GrootbUnit.h"
#include "InvoiceImport.h"
#include "ProgramFolder.h"
#include "UnitJaarafsluit.h"
#include "YearContext.h"
#include "YearGenerator.h"

namespace fs = std::filesystem;
using namespace vt::bench;

namespace {

constexpr int kHistory = 50000, kSmallHistory = 100, kImportDocuments = 5000, kImportLines = 5, kMovedLegs = 10000;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vt_history_bench: %s\n", what.c_str());
    std::exit(1);
}

fs::path historyYear(int documents) {
    const fs::path file = benchDir() / ("history-r" + std::to_string(kGeneratorRevision) + "-" + std::to_string(documents) + ".db");
    if (!fs::exists(file)) {
        vt::YearSpec spec;
        spec.legs = 10000;
        spec.historyDocuments = documents;
        vt::generateYear(file, spec);
    }
    return file;
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) fail(err ? err : "sqlite error");
}

// The other year for the import: a year with no history, given 5,000 documents of 5 lines dated in 2024.
fs::path importSource() {
    const fs::path file = benchDir() / ("history-import-r" + std::to_string(kGeneratorRevision) + ".db");
    if (fs::exists(file)) return file;
    const fs::path part = file.string() + ".part";
    vt::YearSpec spec;
    spec.legs = 1000;
    vt::generateYear(part, spec);
    sqlite3* db = nullptr;
    sqlite3_open(part.c_str(), &db);
    exec(db, "BEGIN");
    sqlite3_stmt* h = nullptr;
    sqlite3_stmt* l = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Gfaktuur2018 (FaktuurNo, Tipe, Periode, Datum, GBRek, Rekening, Inklusief, Totaal) "
                           "VALUES (?1, 0, 1, ?2, '600/001', 'Customer A', 0, 575)", -1, &h, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO GFakDet2018 (FaktuurNo, GBRek, Beskrywing, Hoev, EPrys, BTWKode) "
                           "VALUES (?1, '100/001', 'Goods', 1, 100, 1)", -1, &l, nullptr);
    for (int i = 0; i < kImportDocuments; ++i) {
        char no[20], date[20];
        std::snprintf(no, sizeof no, "%s%05d", i % 5 == 0 ? "CN" : "IN", i);
        std::snprintf(date, sizeof date, "2024-%02d-%02d", 3 + i % 10, 1 + i % 28);
        sqlite3_bind_text(h, 1, no, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(h, 2, date, -1, SQLITE_TRANSIENT);
        sqlite3_step(h);
        sqlite3_reset(h);
        for (int k = 0; k < kImportLines; ++k) {
            sqlite3_bind_text(l, 1, no, -1, SQLITE_TRANSIENT);
            sqlite3_step(l);
            sqlite3_reset(l);
        }
    }
    sqlite3_finalize(h);
    sqlite3_finalize(l);
    exec(db, "COMMIT");
    sqlite3_close(db);
    fs::rename(part, file);
    return file;
}

fs::path programWith(const std::string& yearName, const fs::path& year) {
    const fs::path dir = benchDir() / "history-program";
    fs::create_directories(dir / yearName);
    if (!fs::exists(dir / "VelkorTellixDataFile.db"))
        fs::copy_file(fs::path(VT_PROGRAM_DIR) / "VelkorTellixDataFile.db", dir / "VelkorTellixDataFile.db");
    fs::copy_file(year, dir / yearName / "VelkorTellixDataFile.db", fs::copy_options::overwrite_existing);
    return dir;
}

void openYear(const fs::path& dir, const std::string& name) {
    enterProgram(dir, dir);
    FormData = new TFormData();
    openYearFile(dir, name);
}

void closeYear() {
    closeYearFile();
    freeWindow(FormData);
    leaveProgram();
}

double sqliteBrowse(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    long long rows = 0;
    const double s = seconds([&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT FaktuurNo, GBRek, Rekening, Totaal, Tipe FROM Gfaktuur2018 ORDER BY FaktuurNo", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 5; ++c) sqlite3_column_text(st, c);
            ++rows;
        }
        sqlite3_finalize(st);
    });
    sqlite3_close(db);
    if (rows != kHistory) fail("the reference read the wrong number of rows");
    return s * 1000;
}

double openBrowser(const fs::path& year) {
    const fs::path dir = programWith("Hist", year);
    openYear(dir, "Hist");
    int rows = 0;
    const double s = seconds([&] {
        TFaktuurGeskForm w;
        w.show();
        QApplication::processEvents();
        rows = w.DBGrid1->model()->rowCount();
    });
    closeYear();
    if (rows != kHistory) fail("the browser did not list every document");
    return s * 1000;
}

double openSales(const fs::path& year, const QString& number) {
    const fs::path dir = programWith("Hist", year);
    openYear(dir, "Hist");
    QString shown;
    const double s = seconds([&] {
        TBelFaktuurGeskForm w;
        w.BesigtigFaktuur(number);
        w.show();
        QApplication::processEvents();
        shown = w.FaktuurCombo->currentText();
    });
    closeYear();
    if (shown != number) fail("the sales window did not show the document");
    return s * 1000;
}

// The ledger window shown on the year with the shell's history hook, and its leg cursor moved leg by leg,
// account by account, through kMovedLegs legs: the moves alone are timed. Every move asks the history for
// the leg's document.
double moveLegs(const fs::path& year) {
    const fs::path dir = programWith("Hist", year);
    openLedgerYear(dir, "Hist");
    TGrootbForm::openDocumentHistory = vt::invoicing::openHistoryDocument;
    GrootbForm->show();
    QApplication::processEvents();
    vt::Dataset& accounts = *GrootbForm->Table1;
    vt::Dataset& legs = *GrootbForm->Table2;
    int moved = 0;
    const double s = seconds([&] {
        for (accounts.first(); !accounts.eof() && moved < kMovedLegs; accounts.next())
            for (legs.first(); !legs.eof() && moved < kMovedLegs; legs.next()) ++moved;
    });
    TGrootbForm::openDocumentHistory = nullptr;
    closeLedgerYear();
    if (moved != kMovedLegs) fail("the ledger window did not move through every leg");
    return s * 1000;
}

// The plan SQLite makes for the look-up of a leg's document, on the year as the program opens it.
std::string lookupPlan(const fs::path& year) {
    const fs::path dir = programWith("Hist", year);
    vt::Connection c("ConnectionYear");
    c.open((dir / "Hist" / "VelkorTellixDataFile.db").string());
    std::string plan;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c.handle(), (std::string("EXPLAIN QUERY PLAN ") + vt::ledger::kDocumentTypeQuery).c_str(), -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) plan += std::string(plan.empty() ? "" : "; ") + reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
    return plan;
}

// The number of a document in the middle of the year's history.
QString middleNumber(const fs::path& file, int documents) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT FaktuurNo FROM Gfaktuur2018 ORDER BY FaktuurNo LIMIT 1 OFFSET ?1", -1, &st, nullptr);
    sqlite3_bind_int(st, 1, documents / 2);
    QString n = sqlite3_step(st) == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) : QString();
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// The import as the wizard runs it, the progress stepped for every document and the event loop turned every
// 32 documents; with `quiet` the same import without either, to show what they cost.
double runImport(const fs::path& target, const fs::path& source, int* steps, bool quiet = false) {
    const fs::path dir = programWith("Open", target);
    openYear(dir, "Open");
    vt::invoicing::InvoiceImportReport r;
    *steps = 0;
    std::function<void(int, int)> step;
    if (!quiet)
        step = [&](int done, int total) {
            ++*steps;
            if ((done & 31) == 0 || done == total) QApplication::processEvents();
        };
    const double s = seconds([&] {
        r = vt::invoicing::importYearInvoices(FormData->ConnectionYear, source, "2024", "IN", "CN", vt::capture::VatBasis::Invoice,
                                              step);
    });
    closeYear();
    if (r.imported != kImportDocuments) fail("the import did not post every document: " + r.refusal);
    return s * 1000;
}

// The same legs, 11 a document, written by prepared INSERTs in one transaction.
double importReference(const fs::path& target) {
    const fs::path file = workingCopy(target, "history-import-reference.db");
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    const double s = seconds([&] {
        exec(db, "BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Transaksies (GBRek, Periode, Datum, Faktuur, Besonderhede, Hoev, Debiet, Krediet, ReconBTW) "
                               "VALUES (?1, 1, '2024-03-01', ?2, ?3, 1, ?4, ?5, ?6)", -1, &st, nullptr);
        for (int i = 0; i < kImportDocuments; ++i) {
            char no[20];
            std::snprintf(no, sizeof no, "IN%05d", i);
            for (int leg = 0; leg < 2 * kImportLines + 1; ++leg) {
                sqlite3_bind_text(st, 1, leg == 2 * kImportLines ? "600/001" : leg % 2 ? "800/000" : "100/001", -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 2, no, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 3, "Customer A - 100/001 - Goods", -1, SQLITE_STATIC);
                sqlite3_bind_double(st, 4, leg == 2 * kImportLines ? 575.0 : 0.0);
                sqlite3_bind_double(st, 5, leg == 2 * kImportLines ? 0.0 : 100.0);
                sqlite3_bind_text(st, 6, leg % 2 ? "1" : nullptr, -1, SQLITE_STATIC);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
    });
    sqlite3_close(db);
    return s * 1000;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = benchRuns(5);
    const fs::path big = historyYear(kHistory), small = historyYear(kSmallHistory), source = importSource();
    const fs::path target = historyYear(0);
    const QString bigNumber = middleNumber(big, kHistory), smallNumber = middleNumber(small, kSmallHistory);
    Figures f;
    for (int i = 0; i < runs; ++i) {
        f.add("sqlite_browse", sqliteBrowse(big));
        f.add("browser_open", openBrowser(big));
        f.add("sales_50k", openSales(big, bigNumber));
        f.add("sales_100", openSales(small, smallNumber));
        f.add("legs_50k", moveLegs(big));
        f.add("legs_none", moveLegs(target));
        int steps = 0;
        f.add("import", runImport(target, source, &steps));
        f.add("import_reference", importReference(target));
        int none = 0;
        f.add("import_quiet", runImport(target, source, &none, true));
        if (steps != 3 * kImportDocuments) fail("the import did not step three times a document");
    }
    std::printf("history browser on %d documents: %.1f ms, SQLite's ordered select %.1f ms, ratio %.2f\n", kHistory,
                f.med("browser_open"), f.med("sqlite_browse"), f.med("browser_open") / f.med("sqlite_browse"));
    std::printf("sales window by number: %.1f ms on %d documents, %.1f ms on %d, ratio %.2f\n", f.med("sales_50k"), kHistory,
                f.med("sales_100"), kSmallHistory, f.med("sales_50k") / f.med("sales_100"));
    std::printf("ledger leg cursor through %d legs: %.1f ms with %d history documents, %.1f ms with none, ratio %.2f\n",
                kMovedLegs, f.med("legs_50k"), kHistory, f.med("legs_none"), f.med("legs_50k") / f.med("legs_none"));
    std::printf("  plan of the look-up per move: %s\n", lookupPlan(big).c_str());
    std::printf("import of %d documents of %d lines: %.1f ms, prepared INSERTs %.1f ms, ratio %.2f\n", kImportDocuments,
                kImportLines, f.med("import"), f.med("import_reference"), f.med("import") / f.med("import_reference"));
    std::printf("  the same import without progress or event loop: %.1f ms (the two cost %+.1f %%)\n", f.med("import_quiet"),
                (f.med("import") / f.med("import_quiet") - 1) * 100);
    return 0;
}
