// The VAT reports and the detailed ledger on a generated year of 100k legs and about 1000 accounts, run
// from the ledger window's menus offscreen (the options dialog answered, each preview exported to a PDF
// file and closed, each sheet written to a file; the clock runs from the options' Accept until the window
// has painted what the command left behind, as for "Calculate") and timed beside the work under them in
// the same run: each command beside "Calculate" on the same views; the VAT detail and the detailed ledger also beside a
// bare reference of the same rows (a one-band table of the report engine for the PDFs, plain cells through
// the workbook layer for the sheets); the per-period totals over the view of the whole chart beside the
// unfiltered ones. The VAT summary's own work is also timed without the window, its PDF taken apart into
// the layout, the file written, and the preview opened, saved from and closed. Prints figures; nothing here
// asserts a time.
//
//   vt_report_bench      (VT_BENCH_RUNS repeats each, default 3; for a profiler, VT_BENCH_PART=vat times
//                         only the VAT summaries and the VAT detail sheet, VT_BENCH_PART=vat-summary only
//                         the summaries, VT_BENCH_PART=vat-detail only the detail sheet)
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BTWunit.h"
#include "BenchSupport.h"
#include "BenchWindows.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Dataset.h"
#include "Desktop.h"
#include "DetailedLedger.h"
#include "GrootbUnit.h"
#include "LedgerEngine.h"
#include "ModalDriver.h"
#include "OpsiesF.h"
#include "PreparedReport.h"
#include "PreviewWindow.h"
#include "ProgramFolder.h"
#include "Report.h"
#include "UnitJaarafsluit.h"
#include "VatReports.h"
#include "Workbook.h"
#include "YearContext.h"
#include "YearGenerator.h"

namespace fs = std::filesystem;
using namespace vt::bench;

namespace {

constexpr int kLegs = 100000, kAccounts = 1000;
const char* const kBaseFilter = "( GBRek <> '000/000' )";

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vt_report_bench: %s\n", what.c_str());
    std::exit(1);
}

fs::path programFolder(const fs::path& year) {
    return programFolderWith("report-program", "Books", year);
}

void openYear(const fs::path& programDir) {
    enterProgram(programDir, programDir);
    FormData = new TFormData();
    BTWForm = new TBTWForm();
    GrootbForm = new TGrootbForm();
    FormJaarafsluit = new TFormJaarafsluit();
    openYearFile(programDir, "Books");
}

void closeYear() {
    closeYearFile();
    freeWindow(FormJaarafsluit);
    freeWindow(GrootbForm);
    freeWindow(BTWForm);
    freeWindow(FormData);
    leaveProgram();
}

void noBoxes(const vt::test::ModalDriver& driver, const char* what) {
    if (!driver.unexpected().isEmpty())
        fail(std::string(what) + ": a box came up: " + driver.unexpected().join(" / ").toStdString());
    if (driver.pending() != 0) fail(std::string(what) + ": a window it shows did not come up");
}

// One row of a reference: its cells as the report or sheet shows them.
using Row = std::vector<vt::Value>;

std::vector<Row> readRows(vt::Connection& db, const std::string& sql, int columns) {
    std::vector<Row> rows;
    sqlite3_stmt* st = db.prepare(sql);
    while (sqlite3_step(st) == SQLITE_ROW) {
        Row r;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_NULL: r.emplace_back(); break;
                case SQLITE_INTEGER:
                case SQLITE_FLOAT: r.emplace_back(vt::Money::fromDouble(sqlite3_column_double(st, c))); break;
                default: r.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
            }
        }
        rows.push_back(std::move(r));
    }
    sqlite3_reset(st);
    return rows;
}

// The rows printed as a one-band table by the report engine, to a PDF file.
void referencePdf(const std::vector<Row>& rows, int columns, const fs::path& pdf) {
    vt::report::Report r("Reference");
    r.page.orientation = vt::report::Orientation::Landscape;
    vt::report::Band& band = r.addBand(vt::report::BandKind::MasterData, 5);
    const double width = 277.0 / columns;
    for (int c = 0; c < columns; ++c)
        band.addText({c * width, 0.5, width, 4.5}).field(QString("F%1").arg(c)).name(QString("F%1").arg(c)).size(10);
    r.setRows(static_cast<int>(rows.size()), [&rows](int row, const QString& field) {
        return rows[static_cast<size_t>(row)][static_cast<size_t>(field.mid(1).toInt())];
    });
    r.prepare().exportPdf(QString::fromStdString(pdf.string()));
}

// The rows written as plain cells through the workbook layer, to a file.
void referenceXlsx(const std::vector<Row>& rows, int columns, const fs::path& xlsx) {
    vt::Workbook wb("Reference");
    int n = 1;
    for (const Row& row : rows) {
        for (int c = 0; c < columns; ++c) {
            const vt::Value& v = row[static_cast<size_t>(c)];
            if (v.type() == vt::Value::Type::Money) wb.setMoney(n, c + 1, v.toMoney());
            else wb.setText(n, c + 1, v.toString());
        }
        ++n;
    }
    wb.save(xlsx);
}

QAction* command(const char* name) {
    auto* a = GrootbForm->findChild<QAction*>(name);
    if (!a) fail(std::string("no command ") + name);
    return a;
}

// Runs a command from the ledger window's menu: the options accepted (zero accounts printed when asked),
// then `previews` previews each exported to a PDF file and closed. Returns the milliseconds from the
// user's Accept in the options dialog until the window has painted after the command: what the user waits
// for once chosen.
double runCommand(const char* name, bool printZero, int previews, const fs::path& out) {
    vt::test::ModalDriver driver(600000);
    std::chrono::steady_clock::time_point accepted;
    driver.expectWindow({"OpsiesForm", [printZero, &accepted](QWidget* w) {
                             auto& f = *static_cast<TOpsiesForm*>(w);
                             if (printZero && !f.NulCheck->isChecked()) vt::test::click(f.NulCheck);
                             accepted = std::chrono::steady_clock::now();
                             vt::test::click(f.Button1);
                         }});
    for (int i = 0; i < previews; ++i)
        driver.expectWindow({"PreviewForm", [&out, i](QWidget* w) {
                                 auto* p = static_cast<vt::report::PreviewWindow*>(w);
                                 p->setExportFileName(QString::fromStdString((out / ("preview-" + std::to_string(i) + ".pdf")).string()));
                                 p->ExportPdfClick();
                                 p->CloseClick();
                             }});
    command(name)->trigger();
    QApplication::processEvents();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - accepted).count();
    noBoxes(driver, name);
    return ms;
}

// "Calculate" on the ledger window's views filtered as a command filters them, until the window has painted
// the recalculated views.
double calculateOn(const std::string& accounts, const std::string& legs) {
    for (auto [view, filter] : {std::pair{GrootbForm->HTable, accounts}, std::pair{GrootbForm->STable, legs}}) {
        view->setFilter(filter);
        view->setFiltered(!filter.empty());
        view->refresh();
    }
    vt::test::ModalDriver driver;
    const double ms = seconds([&] {
                          vt::test::click(GrootbForm->SpeedButton1);
                          QApplication::processEvents();
                      }) * 1e3;
    noBoxes(driver, "Calculate");
    for (vt::Dataset* view : {GrootbForm->STable, GrootbForm->HTable}) {
        view->setFiltered(false);
        view->setFilter("");
        view->refresh();
    }
    return ms;
}

struct Counts {
    int vatCodesWithLegs = 0;
    size_t vatRows = 0, ledgerRows = 0;
};

std::string part() {
    const char* p = std::getenv("VT_BENCH_PART");
    return p ? p : "";
}

void run(const fs::path& year, Figures& f, Counts& counts) {
    const fs::path dir = programFolder(year);
    const fs::path out = benchDir() / "report-out";
    fs::remove_all(out);
    fs::create_directories(out);
    vt::setWorkbookOutputFolder(out);
    openYear(dir);
    GrootbForm->show();
    QApplication::processEvents();
    GrootbForm->Label2->setText("Books");
    vt::Connection& db = FormData->ConnectionYear;

    // The first Calculate turns the negative amounts; every run after it sees the same legs.
    calculateOn("", "");
    f.add("calculate", calculateOn("", ""));
    const std::string chart = "( GBRek >= '000/000' ) and ( GBRek <= '999/999' )";
    f.add("calculate_vat", calculateOn("( GBRek = '800/000' )", kBaseFilter));
    f.add("calculate_chart", calculateOn(chart, kBaseFilter));

    // What the detail reports print, read before any clock starts.
    const std::vector<Row> vatRows = readRows(
        db,
        "SELECT Datum, Faktuur, BetaalVerw, Besonderhede, Debiet, Krediet, Hoev, Hoev FROM Transaksies WHERE "
        "GBRek = '800/000' AND ReconBTW IN (SELECT CAST(BTWKode AS TEXT) FROM BTWTipes) ORDER BY ReconBTW, Periode, Datum",
        8);
    const std::vector<Row> ledgerRows = readRows(
        db,
        "SELECT Datum, Besonderhede, Faktuur, Hoev, Debiet, Krediet, BetaalVerw FROM Transaksies WHERE "
        "GBRek <> '000/000' UNION ALL SELECT GBRek, Rekening, NULL, Hoev, Debiet, Krediet, NULL FROM Kodelys",
        7);
    counts.vatRows = vatRows.size();
    counts.ledgerRows = ledgerRows.size();
    {
        sqlite3_stmt* st = db.prepare(
            "SELECT COUNT(DISTINCT ReconBTW) FROM Transaksies WHERE GBRek = '800/000' AND ReconBTW IN "
            "(SELECT CAST(BTWKode AS TEXT) FROM BTWTipes)");
        counts.vatCodesWithLegs = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_reset(st);
    }

    const bool all = part().empty(), summaries = all || part() == "vat" || part() == "vat-summary",
               detailSheet = all || part() == "vat" || part() == "vat-detail";
    if (summaries) {
        f.add("vat_summary_pdf", runCommand("BTWOpsomming1", false, 1, out));
        f.add("vat_summary_xlsx", runCommand("VATSummary1", false, 0, out));
    }
    if (all) f.add("vat_detail_pdf", runCommand("BTWDetailVerslag1", false, counts.vatCodesWithLegs, out));
    if (detailSheet) f.add("vat_detail_xlsx", runCommand("VATDetailReport1", false, 0, out));
    if (all) {
        f.add("ledger_pdf", runCommand("GedetaileerdeGrootboek1", true, 1, out));
        f.add("ledger_xlsx", runCommand("DetailedLedger1", true, 0, out));
    }
    if ((summaries && !fs::exists(out / "VAT Summary.xlsx")) || (detailSheet && !fs::exists(out / "VAT Detail Report.xlsx")) ||
        (all && !fs::exists(out / "Detailed Ledger.xlsx")))
        fail("a sheet was not written");

    if (all) f.add("ref_vat_pdf", seconds([&] { referencePdf(vatRows, 8, out / "reference-vat.pdf"); }) * 1e3);
    if (detailSheet) f.add("ref_vat_xlsx", seconds([&] { referenceXlsx(vatRows, 8, out / "reference-vat.xlsx"); }) * 1e3);
    if (all) {
        f.add("ref_ledger_pdf", seconds([&] { referencePdf(ledgerRows, 6, out / "reference-ledger.pdf"); }) * 1e3);
        // The printed ledger has six columns, the sheet seven (the payment reference as well).
        f.add("ref_ledger_xlsx", seconds([&] { referenceXlsx(ledgerRows, 7, out / "reference-ledger.xlsx"); }) * 1e3);
    }

    // The VAT summary's own work without the window: the recalculation of the VAT view alone, and followed
    // by the totals, their storing and the finished PDF or .xlsx.
    {
        vt::Dataset accounts("HTable", "Kodelys"), legs("STable", "Transaksies");
        accounts.setConnection(&db);
        accounts.setIndexFieldNames("GBRek");
        legs.setConnection(&db);
        legs.setIndexFieldNames("GBRek;Periode;Datum");
        legs.setMaster(&accounts, "GBRek", "GBRek");
        accounts.setFilter("( GBRek = '800/000' )");
        accounts.setFiltered(true);
        legs.setFilter(kBaseFilter);
        legs.setFiltered(true);
        accounts.open();
        legs.open();
        vt::Dataset& codes = BTWForm->Table1;
        vt::ledger::HeadingRecord heading{"CDS_ProefBalans", "FRDS_ProefBalans", {"Label7", "OpskrifLabel"}, {"TotCred", "TotDep"}};
        auto recalculate = [&] {
            vt::ledger::recalculate(db, {accounts.filter(), legs.filter()});
            accounts.first();
            accounts.refresh();
            legs.refresh();
        };
        std::vector<VatTypeTotals> list;
        auto totals = [&] {
            recalculate();
            list = vt::ledger::vatTotals(codes, accounts, legs);
            vt::ledger::storeVatTotals(db, list);
            BTWForm->BTWList = &list;
            BTWForm->CalckField = true;
            codes.refresh();
            heading.open();
            heading.edit();
            heading.setText("OpskrifLabel", "for all existing dates");
        };
        auto done = [&] {
            heading.close();
            BTWForm->CalckField = false;
            BTWForm->BTWList = nullptr;
            codes.refresh();
        };
        f.add("fn_recalc_vat", seconds(recalculate) * 1e3);
        f.add("fn_summary_pdf", seconds([&] {
                  totals();
                  vt::ledger::makeVatSummaryReport(codes, "Generated", heading)
                      ->prepare()
                      .exportPdf(QString::fromStdString((out / "summary.pdf").string()));
              }) * 1e3);
        done();
        // Where the PDF's part of that goes: the layout; the PDF written straight to a file; the preview
        // opened (layout, window, first paint) and the PDF saved from it, then closed.
        {
            totals();
            const auto summary = vt::ledger::makeVatSummaryReport(codes, "Generated", heading);
            vt::report::PreparedReport prepared;
            f.add("fn_prepare", seconds([&] { prepared = summary->prepare(); }) * 1e3);
            f.add("fn_export", seconds([&] { prepared.exportPdf(QString::fromStdString((out / "direct.pdf").string())); }) * 1e3);
            std::unique_ptr<vt::report::PreviewWindow> preview;
            QApplication::processEvents();  // the ledger window's own repaint is not the preview's
            f.add("fn_preview_open", seconds([&] {
                      preview = std::make_unique<vt::report::PreviewWindow>(summary->prepare());
                      preview->show();
                      QApplication::processEvents();
                  }) * 1e3);
            preview->setExportFileName(QString::fromStdString((out / "from-preview.pdf").string()));
            f.add("fn_preview_export", seconds([&] { preview->ExportPdfClick(); }) * 1e3);
            f.add("fn_preview_close", seconds([&] {
                      preview->close();
                      preview.reset();
                      QApplication::processEvents();
                  }) * 1e3);
            done();
        }
        f.add("fn_summary_xlsx", seconds([&] {
                  totals();
                  vt::ledger::makeVatSummarySheet(codes, "Generated", "for all existing dates").save(out / "summary.xlsx");
              }) * 1e3);
        done();
    }

    // The per-period totals over the view of the whole chart, beside the unfiltered ones.
    {
        vt::Dataset accounts("HTable", "Kodelys"), legs("STable", "Transaksies");
        accounts.setConnection(&db);
        accounts.setIndexFieldNames("GBRek");
        legs.setConnection(&db);
        legs.setIndexFieldNames("GBRek;Periode;Datum");
        legs.setMaster(&accounts, "GBRek", "GBRek");
        accounts.setFilter(chart);
        accounts.setFiltered(true);
        legs.setFilter(kBaseFilter);
        legs.setFiltered(true);
        accounts.open();
        legs.open();
        f.add("period_totals", seconds([&] { vt::ledger::periodTotals(db); }) * 1e3);
        f.add("view_period_totals", seconds([&] { vt::ledger::viewPeriodTotals(db, accounts, legs); }) * 1e3);
    }

    GrootbForm->hide();
    vt::setWorkbookOutputFolder({});
    closeYear();
}

void line(const char* what, double ms, const char* ref, double refMs, const char* budget) {
    std::printf("%-40s %9.1f ms   %-34s %9.1f ms   %s\n", what, ms, ref, refMs, budget);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = benchRuns(3);
    const fs::path year = generatedYear("report", kLegs, kAccounts);
    Figures f;
    Counts counts;
    for (int r = 0; r < runs; ++r) run(year, f, counts);

    std::printf("%d legs, %d accounts; medians of %d runs\n", kLegs, kAccounts, runs);
    std::printf("Calculate, whole year: %.1f ms; on the VAT view %.1f ms; on the view of the whole chart %.1f ms\n\n",
                f.med("calculate"), f.med("calculate_vat"), f.med("calculate_chart"));
    char buf[96];
    for (auto [name, key] : {std::pair{"VAT summary to PDF", "vat_summary_pdf"}, std::pair{"VAT summary to .xlsx", "vat_summary_xlsx"}}) {
        if (f.values.count(key) == 0) continue;
        const double added = (f.med(key) - f.med("calculate_vat")) / f.med("calculate_vat") * 100;
        std::snprintf(buf, sizeof buf, "adds %5.1f %% (budget <= 50 %%)", added);
        line(name, f.med(key), "Calculate on the VAT view", f.med("calculate_vat"), buf);
    }
    for (auto [name, key] : {std::pair{"  the same work without the window, PDF", "fn_summary_pdf"},
                             std::pair{"  the same work without the window, .xlsx", "fn_summary_xlsx"}}) {
        const double added = (f.med(key) - f.med("fn_recalc_vat")) / f.med("fn_recalc_vat") * 100;
        std::snprintf(buf, sizeof buf, "adds %5.1f %% (budget <= 50 %%)", added);
        line(name, f.med(key), "the recalculation of the VAT view", f.med("fn_recalc_vat"), buf);
    }
    std::printf("  of the PDF: layout %.1f ms, PDF to a file %.1f ms; preview opened %.1f ms, saved from it %.1f ms, "
                "closed %.1f ms\n",
                f.med("fn_prepare"), f.med("fn_export"), f.med("fn_preview_open"), f.med("fn_preview_export"),
                f.med("fn_preview_close"));
    struct Detail {
        const char* name;
        const char* key;
        const char* recalc;
        const char* ref;
        size_t rows;
    };
    for (const Detail& d : {Detail{"VAT detail (every code) to PDF", "vat_detail_pdf", "calculate_vat", "ref_vat_pdf", counts.vatRows},
                            Detail{"VAT detail to .xlsx", "vat_detail_xlsx", "calculate_vat", "ref_vat_xlsx", counts.vatRows},
                            Detail{"detailed ledger (zero accounts) to PDF", "ledger_pdf", "calculate_chart", "ref_ledger_pdf",
                                   counts.ledgerRows},
                            Detail{"detailed ledger to .xlsx", "ledger_xlsx", "calculate_chart", "ref_ledger_xlsx",
                                   counts.ledgerRows}}) {
        if (f.values.count(d.key) == 0) continue;
        const double beyond = f.med(d.key) - f.med(d.recalc);
        std::snprintf(buf, sizeof buf, "%zu rows: %.2f vs %.2f us a row, ratio %4.2f (budget <= 2)", d.rows,
                      beyond * 1e3 / d.rows, f.med(d.ref) * 1e3 / d.rows, beyond / f.med(d.ref));
        line(d.name, f.med(d.key), "bare reference of the same rows", f.med(d.ref), buf);
    }
    std::snprintf(buf, sizeof buf, "ratio %4.2f (budget <= 1.2)", f.med("view_period_totals") / f.med("period_totals"));
    line("per-period totals over the chart's view", f.med("view_period_totals"), "periodTotals, unfiltered",
         f.med("period_totals"), buf);
    fs::remove_all(benchDir() / "report-program");
    fs::remove_all(benchDir() / "report-out");
    return 0;
}
