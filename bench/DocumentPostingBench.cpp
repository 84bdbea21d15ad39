// The posting of documents and their PDFs, timed beside the work under them in the same run: 1,000 tax
// invoices of 5 lines posted through the posting service (no PDF) on years of 10k, 100k and 1M legs, beside
// the same rows written by prepared INSERTs, one transaction per document, on the 100k year; the PDF of a
// 5-line and of a 60-line tax invoice, beside the same strings drawn by plain QPainter on a QPdfWriter; and
// the whole posting of one document with its PDF. The rows are timed with a counter no number matches; the
// posting of the proposed number, which also writes the raised counter to the settings file, is timed apart.
// Prints figures; nothing here asserts a time.
//
//   vt_docpost_bench      (VT_BENCH_RUNS repeats each PDF, default 5)
#include <sqlite3.h>

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Connection.h"
#include "DocumentPosting.h"
#include "DocumentPrint.h"
#include "PreparedReport.h"

namespace fs = std::filesystem;
using namespace vt::bench;

namespace {

// Each timed stage works on a throwaway copy of a generated year under the bench folder: the copy
// is opened, open documents are stored in it, they are posted, and the folder is removed. Document
// numbers carry the coordination between stages: on each year 0 to 999 go to the service and 1000
// to 1999 are set aside for the plain INSERTs, and on the 100k year 2000 to 2099 go to the run
// that raises the counter. The ranges must not overlap, because posting takes a document out of
// the open tables and it cannot be posted twice. The PDF stage needs no database; it draws made-up
// print data, first through the report and then from the same prepared pages by hand.
constexpr int kDocuments = 1000, kLinesPerDocument = 5;

// Ends the process at once, also from inside a timed lambda, so no figure is printed for a run
// that went wrong. std::exit does not unwind the callers' locals, so work folders stay on disk;
// the next run removes them before it copies.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vt_docpost_bench: %s\n", what.c_str());
    std::exit(1);
}

// Takes the lowest account in text order that matches the pattern and does not end in /000. The
// pattern is pasted into the SQL text, so it must be a plain literal without quotes.
std::string firstAccount(vt::Connection& db, const char* like) {
    sqlite3_stmt* st = db.prepare(std::string("SELECT GBRek FROM Kodelys WHERE GBRek LIKE '") + like +
                                  "' AND GBRek NOT LIKE '%/000' ORDER BY GBRek LIMIT 1");
    std::string out;
    // The text belongs to the statement and is gone after the reset below, so it is copied into
    // the string first. A NULL GBRek cannot pass LIKE, so a returned row has text.
    if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_reset(st);
    if (out.empty()) fail(std::string("no account like ") + like);
    return out;
}

// The year's invoice settings: tax invoices numbered "BP", the counter at `counter`. A document whose number
// is the counter's raises it, a file written safely beside the rows; the rows alone are timed with a counter
// that no document number matches.
void writeSettings(const fs::path& folder, int counter = 999999) {
    // Opening the stream truncates an older file, so a second call replaces the counter. The
    // temporary stream is closed at the end of this statement, so the file is complete before the
    // next posting reads the folder.
    std::ofstream(folder / "FAKTUUR.INI") << "[FAKTUUR]\nVOORVOEGSEL=BP\nNOMMER=" << counter << "\n[OPSTELLING]\nTIPE=1\n";
}

// Stores `count` open tax invoices of five lines each, numbered from `first`.
void storeDocuments(vt::Connection& db, int first, int count, const std::string& client, const std::string& sales) {
    // One transaction covers the whole batch, since this is preparation and not timed; a commit
    // for each document would only slow the setup.
    vt::Transaction tx(db);
    sqlite3_stmt* h = db.prepare(
        "INSERT INTO faktuur2018 (FaktuurNo, Tipe, Periode, Datum, GBRek, Rekening, Boodskap, OrderNo, Inklusief) "
        "VALUES (?, 0, 3, '2024-05-10', ?, 'Bench Client', 'Thank you', 'PO-1', 0)");
    sqlite3_stmt* l = db.prepare(
        "INSERT INTO FakDet2018 (FaktuurNo, GBRek, Rekening, KosteKode, Beskrywing, Hoev, EPrys, BTWKode) "
        "VALUES (?, ?, 'Sales', 'C1', ?, ?, 12.5, 1)");
    for (int d = first; d < first + count; ++d) {
        const std::string number = "BP" + std::to_string(d);
        // Only the number and the account vary. A reset keeps the bindings, but both are bound
        // again each round, and SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        sqlite3_bind_text(h, 1, number.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(h, 2, client.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(h) != SQLITE_DONE) fail(sqlite3_errmsg(db.handle()));
        sqlite3_reset(h);
        for (int i = 0; i < kLinesPerDocument; ++i) {
            const std::string text = "Bench line " + std::to_string(i + 1);
            sqlite3_bind_text(l, 1, number.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(l, 2, sales.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(l, 3, text.c_str(), -1, SQLITE_TRANSIENT);
            // The quantity is the line's position, at a price of 12.5: the lines come to 12.5, 25,
            // 37.5, 50 and 62.5, so a document is 187.5 before VAT. plainInserts computes the same
            // amounts.
            sqlite3_bind_int(l, 4, i + 1);
            if (sqlite3_step(l) != SQLITE_DONE) fail(sqlite3_errmsg(db.handle()));
            sqlite3_reset(l);
        }
    }
    tx.commit();
}

// Posts the open documents numbered from `first` through the posting service; seconds per document.
double postDocuments(vt::Connection& db, const fs::path& folder, int first, int count) {
    // One context serves the whole batch. Only the year folder is set, so no PDF paths are handed
    // to the posting.
    vt::invoicing::DocumentPostingContext context;
    context.yearFolder = folder;
    const double total = seconds([&] {
        for (int d = first; d < first + count; ++d) {
            // Reading the open document back is inside the timed span, so the service figure
            // covers the read as well as the posting.
            const auto doc = vt::invoicing::readOpenDocument(db, "BP" + std::to_string(d));
            if (!doc) fail("document missing");
            const auto r = vt::invoicing::postDocument(db, *doc, context);
            if (r.outcome != vt::capture::PostingOutcome::Posted) fail("posting failed: " + r.error + (r.refusal ? r.refusal->message : std::string()));
        }
    });
    return total / count;
}

// The same rows as a posting writes, by prepared INSERTs and DELETEs, one transaction per document.
double plainInserts(vt::Connection& db, int first, int count, const std::string& client, const std::string& sales) {
    // Per document this writes 11 ledger legs (a sales and a VAT leg for each of 5 lines, and one
    // client leg), 5 cost rows, 1 header and 5 lines, then runs 2 deletes. All six statements are
    // prepared before the clock starts, so their compilation is not in the figure.
    sqlite3_stmt* leg = db.prepare(
        "INSERT INTO Transaksies (GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Hoev, Debiet, Krediet, "
        "ReconBTW, FaktuurLocation) VALUES (?, 3, '2024-05-10', ?, ?, ?, ?, ?, ?, ?, NULL)");
    sqlite3_stmt* cost = db.prepare(
        "INSERT INTO CostDetail (KosteKode, Periode, Datum, Verw, Faktuur, Debiet, Krediet, Besonderhede) "
        "VALUES ('C1', 3, '2024-05-10', NULL, ?, NULL, ?, ?)");
    sqlite3_stmt* head = db.prepare(
        "INSERT INTO Gfaktuur2018 (FaktuurNo, Tipe, Periode, Datum, GBRek, Rekening, Boodskap, SubTotaal, BTWTotaal, "
        "Totaal, Inklusief, OrderNo) VALUES (?, 0, 3, '2024-05-10', ?, 'Bench Client', 'Thank you', ?, ?, ?, 0, 'PO-1')");
    sqlite3_stmt* line = db.prepare(
        "INSERT INTO GFakDet2018 (FaktuurNo, GBRek, Rekening, KosteKode, Beskrywing, Hoev, EPrys, BTWKode) "
        "VALUES (?, ?, 'Sales', 'C1', ?, ?, 12.5, 1)");
    sqlite3_stmt* delLines = db.prepare("DELETE FROM FakDet2018 WHERE FaktuurNo = ?");
    sqlite3_stmt* delHead = db.prepare("DELETE FROM faktuur2018 WHERE FaktuurNo = ?");
    // The reset directly after the step makes the statement ready for its next use and leaves none
    // active at the commit. It does not clear bindings, so a parameter that is NULL in one leg and
    // filled in another must be bound every time.
    auto step = [&](sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE) fail(sqlite3_errmsg(db.handle()));
        sqlite3_reset(st);
    };
    const double total = seconds([&] {
        for (int d = first; d < first + count; ++d) {
            const std::string number = "BP" + std::to_string(d);
            // The transaction opens inside the loop so that every document pays for its own
            // commit; moved outside, the reference would become one bulk load and the ratio would
            // mean nothing.
            vt::Transaction tx(db);
            double sub = 0, vat = 0;
            for (int i = 0; i < kLinesPerDocument; ++i) {
                // For the second line (i = 1) s is 25 and v is 3.75. Over five lines sub reaches
                // 187.5 and vat 28.125.
                const double s = 12.5 * (i + 1), v = s * 0.15;
                sub += s;
                vat += v;
                const std::string text = client + " - Bench line " + std::to_string(i + 1);
                sqlite3_bind_text(leg, 1, sales.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(leg, 2, "PO-1", -1, SQLITE_STATIC);
                sqlite3_bind_text(leg, 3, number.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(leg, 4, text.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(leg, 5, i + 1);
                // Parameter 6 is the debit and 7 the credit: the sales leg is a credit of the
                // amount without VAT, and its ReconBTW stays NULL.
                sqlite3_bind_null(leg, 6);
                sqlite3_bind_double(leg, 7, s);
                sqlite3_bind_null(leg, 8);
                step(leg);
                sqlite3_bind_text(leg, 1, "800/000", -1, SQLITE_STATIC);
                sqlite3_bind_null(leg, 2);
                sqlite3_bind_text(leg, 3, number.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(leg, 4, text.c_str(), -1, SQLITE_TRANSIENT);
                // On the VAT leg the quantity column holds the line's amount with VAT, 28.75 for
                // the second line, while the credit is the VAT alone, 3.75.
                sqlite3_bind_double(leg, 5, s + v);
                sqlite3_bind_null(leg, 6);
                sqlite3_bind_double(leg, 7, v);
                sqlite3_bind_text(leg, 8, "1", -1, SQLITE_STATIC);
                step(leg);
                sqlite3_bind_text(cost, 1, number.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(cost, 2, s);
                sqlite3_bind_text(cost, 3, text.c_str(), -1, SQLITE_TRANSIENT);
                step(cost);
            }
            // The client leg balances the document: its debit of 215.625 equals the sales credits
            // of 187.5 and the VAT credits of 28.125.
            sqlite3_bind_text(leg, 1, client.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(leg, 2, "PO-1", -1, SQLITE_STATIC);
            sqlite3_bind_text(leg, 3, number.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(leg, 4, "Invoice", -1, SQLITE_STATIC);
            sqlite3_bind_null(leg, 5);
            sqlite3_bind_double(leg, 6, sub + vat);
            sqlite3_bind_null(leg, 7);
            sqlite3_bind_null(leg, 8);
            step(leg);
            sqlite3_bind_text(head, 1, number.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(head, 2, client.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(head, 3, sub);
            sqlite3_bind_double(head, 4, vat);
            sqlite3_bind_double(head, 5, sub + vat);
            step(head);
            for (int i = 0; i < kLinesPerDocument; ++i) {
                const std::string text = "Bench line " + std::to_string(i + 1);
                sqlite3_bind_text(line, 1, number.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(line, 2, sales.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(line, 3, text.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(line, 4, i + 1);
                step(line);
            }
            // The deletes share the transaction with the inserts, so a document leaves the open
            // tables and appears in the posted ones in a single commit.
            for (sqlite3_stmt* del : {delLines, delHead}) {
                sqlite3_bind_text(del, 1, number.c_str(), -1, SQLITE_TRANSIENT);
                step(del);
            }
            tx.commit();
        }
    });
    return total / count;
}

// Only the number of lines varies. The heading totals are fixed text and do not follow from the
// lines, which is enough for timing the drawing but not for checking amounts.
vt::invoicing::DocumentPrint samplePrint(int lines) {
    vt::invoicing::DocumentPrint p;
    vt::invoicing::HeadingInput in;
    in.date = QDate(2024, 5, 10);
    in.number = "INV0042";
    in.orderNo = "PO-1";
    in.client = "600/001 - Bench Client Trading";
    in.message = "Thank you for your business";
    in.exclusive = "1000.00";
    in.vat = "150.00";
    in.total = "1150.00";
    // The folder named here is never created by this program.
    p.heading = vt::invoicing::fillDocumentHeading(in, fs::temp_directory_path() / "vt-docpost-no-settings");
    p.company = {"Velkor Traders (Pty) Ltd", "12 Church Street", "Arcadia", "Pretoria", "0002", "012 345 6789",
                 "012 345 6790", "082 555 0101", "4123456789"};
    p.client = {"1 Main Road", "Hatfield", "Pretoria", "0083", "4001234567", "012 111 2222", "083 333 4444",
                "accounts@example.com"};
    // Quantity is the position and the price 12, so the second line reads 2 at 12, amounting to
    // 24.
    for (int i = 0; i < lines; ++i)
        p.lines.push_back({QString("Bench line %1").arg(i + 1), double(i + 1), vt::Money::fromWhole(12),
                           vt::Money::fromWhole(12 * (i + 1)), vt::Money::fromUnits(18000 * (i + 1))});
    return p;
}

// The strings the report draws, each at its place, by plain QPainter calls on a QPdfWriter at the same
// resolution: the reference for the cost of laying the report out.
void plainPdf(const vt::report::PreparedReport& prepared, const QString& file) {
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Zero margins put the painter's origin at the corner of the paper instead of at the corner of
    // a margin.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(600);
    // Declared after the writer, so it is destroyed first and ends the painting while the writer
    // still exists. That also finishes the file inside the timed call.
    QPainter painter(&writer);
    // Millimetres become device dots: 600 / 25.4 is about 23.6, so 10 mm lands at about 236 dots.
    // The 600 must stay equal to the resolution set on the writer.
    const double dotsPerMm = 600 / 25.4;
    for (int p = 0; p < prepared.pageCount(); ++p) {
        // A new writer already stands on its first page; a call for page 0 would leave a blank
        // sheet in front.
        if (p) writer.newPage();
        for (const auto& t : prepared.page(p).texts) {
            QFont f(t.fontFamily);
            f.setPointSizeF(t.fontSize);
            f.setBold(t.bold);
            painter.setFont(f);
            const QRectF r(t.rectMm.x() * dotsPerMm, t.rectMm.y() * dotsPerMm, t.rectMm.width() * dotsPerMm,
                           t.rectMm.height() * dotsPerMm);
            painter.drawText(r, static_cast<int>(t.alignment), t.text());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = benchRuns(5);

    std::printf("posting of %d tax invoices of %d lines, without the PDF\n", kDocuments, kLinesPerDocument);
    {
        // The three years are open side by side and posted in alternating rounds of 100 documents, the plain
        // INSERTs among them on the 100k year, so that no run has a quieter disk than another.
        struct Year {
            int legs;
            fs::path folder;
            std::unique_ptr<vt::Connection> db;
            std::string client, sales;
            double service = 0, plain = 0;
        };
        std::vector<Year> years;
        for (const int legs : {10000, 100000, 1000000}) {
            Year y;
            y.legs = legs;
            // The generated year is only copied from, so the postings leave it unchanged for later
            // stages and runs.
            const fs::path original = generatedYear("docpost", legs, 1000);
            y.folder = benchDir() / ("docpost-work-" + std::to_string(legs));
            // Clears what an interrupted run left behind; copy_file below throws if the target
            // file already exists.
            fs::remove_all(y.folder);
            fs::create_directories(y.folder);
            writeSettings(y.folder);
            fs::copy_file(original, y.folder / "VelkorTellixDataFile.db");
            y.db = std::make_unique<vt::Connection>("bench");
            y.db->open((y.folder / "VelkorTellixDataFile.db").string());
            y.client = firstAccount(*y.db, "600/%");
            y.sales = firstAccount(*y.db, "1%");
            // The open documents of both runs are stored first, so that the service and the INSERTs find the
            // same tables.
            storeDocuments(*y.db, 0, 2 * kDocuments, y.client, y.sales);
            years.push_back(std::move(y));
        }
        constexpr int kRound = 100;
        // The round size must divide kDocuments, here 1000 / 100 = 10 rounds; otherwise the last
        // round would run past its range of numbers.
        for (int d = 0; d < kDocuments; d += kRound)
            for (Year& y : years) {
                // The function returns seconds per document, so multiplying by the round size
                // restores the round's total. Ten rounds at 2 ms per document add up to 2 s, and
                // the division by 1000 below gives 2 ms again.
                y.service += postDocuments(*y.db, y.folder, d, kRound) * kRound;
                if (y.legs == 100000) y.plain += plainInserts(*y.db, kDocuments + d, kRound, y.client, y.sales) * kRound;
            }
        for (Year& y : years) {
            y.service /= kDocuments;
            y.plain /= kDocuments;
            std::printf("  %8d legs: service %.3f ms/document\n", y.legs, y.service * 1e3);
            // plain was only summed for this year and is 0 for the others, so the ratio can be
            // formed only here.
            if (y.legs == 100000) {
                std::printf("  %8d legs: prepared INSERTs %.3f ms/document; service / INSERTs = %.2f (budget 2)\n",
                            y.legs, y.plain * 1e3, y.service / y.plain);
                // Each posting of the proposed number raises the counter.
                constexpr int kProposed = 100;
                storeDocuments(*y.db, 2 * kDocuments, kProposed, y.client, y.sales);
                // Replaces the counter of 999999 with 2000, the number of the first document just
                // stored. It happens after the rounds are summed, so the settings writes do not
                // enter the service figure.
                writeSettings(y.folder, 2 * kDocuments);
                const double raised = postDocuments(*y.db, y.folder, 2 * kDocuments, kProposed);
                std::printf("  %8d legs: posting the proposed number, counter raised: %.3f ms/document\n", y.legs,
                            raised * 1e3);
            }
        }
        // The indexes follow the order of the leg counts above: 0 is the 10k year and 2 the 1M
        // year. Reordering that list changes what is divided here.
        std::printf("  1M-leg year / 10k-leg year per document = %.2f (budget 1.2)\n",
                    years[2].service / years[0].service);
        for (Year& y : years) {
            // The connection is closed first so that the database file is no longer open when its
            // folder is deleted.
            y.db->close();
            fs::remove_all(y.folder);
        }
    }

    std::printf("PDF of a tax invoice (median of %d)\n", runs);
    const fs::path out = benchDir() / "docpost-pdf";
    fs::create_directories(out);
    for (const int lines : {5, 60}) {
        const vt::invoicing::DocumentPrint print = samplePrint(lines);
        const QString reportFile = QString::fromStdString((out / "report.pdf").string());
        const QString plainFile = QString::fromStdString((out / "plain.pdf").string());
        std::vector<double> report, plain;
        // The two ways take turns within each run, so a slow spell of the machine tends to touch
        // both medians.
        for (int i = 0; i < runs; ++i) {
            report.push_back(seconds([&] { vt::invoicing::writeDocumentPdf(print, reportFile); }));
            // Prepared outside the second clock: the plain figure covers fonts, drawing and
            // writing, but not the layout, whose cost the ratio is meant to show.
            const vt::report::PreparedReport prepared = vt::invoicing::documentReport(print)->prepare();
            plain.push_back(seconds([&] { plainPdf(prepared, plainFile); }));
        }
        std::printf("  %2d lines: report %.2f ms, plain QPainter %.2f ms, ratio %.2f (budget 3)\n", lines,
                    median(report) * 1e3, median(plain) * 1e3, median(report) / median(plain));
    }

    {
        // A fresh copy is used, since the earlier stage has removed its own, so the tables hold
        // none of the documents posted before.
        const fs::path original = generatedYear("docpost", 100000, 1000);
        const fs::path folder = benchDir() / "docpost-work-pdf";
        fs::remove_all(folder);
        fs::create_directories(folder / "PDFInvoices");
        // The default counter stays clear of numbers 0 to 49, so no posting here raises it.
        writeSettings(folder);
        const fs::path file = folder / "VelkorTellixDataFile.db";
        fs::copy_file(original, file);
        vt::Connection db("bench");
        db.open(file.string());
        const std::string client = firstAccount(db, "600/%"), sales = firstAccount(db, "1%");
        const int count = 50;
        storeDocuments(db, 0, count, client, sales);
        // Built once and drawn for all 50 documents, so gathering the print data is not timed and
        // every PDF shows the same sample content, whatever its file name.
        const vt::invoicing::DocumentPrint print = samplePrint(kLinesPerDocument);
        const double total = seconds([&] {
            for (int d = 0; d < count; ++d) {
                const std::string number = "BP" + std::to_string(d);
                vt::invoicing::DocumentPostingContext context;
                context.yearFolder = folder;
                context.pdfFinal = folder / "PDFInvoices" / (number + ".pdf");
                context.pdfTemporary = folder / "PDFInvoices" / ("~" + number + ".pdf.part");
                // The PDF is written under its temporary name before the posting is called, and
                // the posting receives both paths. Drawing, reading and posting all fall inside
                // the timed span.
                vt::invoicing::writeDocumentPdf(print, QString::fromStdString(context.pdfTemporary.string()));
                const auto doc = vt::invoicing::readOpenDocument(db, number);
                if (!doc) fail("document missing");
                const auto res = vt::invoicing::postDocument(db, *doc, context);
                if (res.outcome != vt::capture::PostingOutcome::Posted) fail("posting failed: " + res.error + (res.refusal ? res.refusal->message : std::string()));
            }
        });
        std::printf("full posting with its PDF on the 100k year: %.2f ms/document\n", total / count * 1e3);
        db.close();
        fs::remove_all(folder);
    }
    return 0;
}
