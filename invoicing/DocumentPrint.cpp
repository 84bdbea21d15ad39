/*
 * Turns the texts of an invoice window, a company row, a client row and calculated lines into a
 * report and its PDF. The heading, company and address functions reduce their sources to plain
 * strings, which travel with the lines in one `DocumentPrint`. `documentReport` places bracketed
 * names in its bands and then sets variables under the same names, so a name changed in one place
 * must change in the other. Whether the bank details appear is settled once, when the heading is
 * filled. For a stored PDF, `pdfInvoicesFolder` supplies the folder that `documentPdfPath` checks
 * a number against, and the resulting path can go to `writeDocumentPdf`.
 */
#include "DocumentPrint.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>
#include <system_error>

#include "Dataset.h"
#include "FileResolver.h"
#include "IniFile.h"
#include "InvoiceNumbering.h"
#include "PreparedReport.h"

namespace vt::invoicing {

namespace fs = std::filesystem;
using report::BandKind;

namespace {

constexpr const char* kBankSection = "BANKBESONDERHEDE";

// Reads one column of the current record as text. `recNo` counts from 1 and `valueAt` from 0,
// hence the subtraction.
QString field(const Dataset* ds, const char* name) {
    // The null test must come first, and the empty test guards the row index, which has no meaning
    // without a record. A column the table lacks gives a blank instead of an error.
    if (!ds || !ds->active() || ds->isEmpty() || ds->fieldIndex(name) < 0) return {};
    return QString::fromStdString(ds->valueAt(ds->recNo() - 1, ds->fieldIndex(name)).toString());
}

}  // namespace

// Works from what the boxes show, not from stored rows, so the print agrees with the window even
// where the totals were worked out elsewhere.
DocumentHeading fillDocumentHeading(const HeadingInput& in, const fs::path& yearFolder) {
    const IniFile ini(invoiceSettingsFile(yearFolder));
    // The second argument is what prints when the settings file has no such key.
    auto bank = [&](const char* key, const char* def) {
        return QString::fromStdString(ini.readString(kBankSection, key, def));
    };
    DocumentHeading h;
    h.Label35 = bank("NAAM", "Rekening se naam");
    h.Label29 = bank("BANK", "Bank naam");
    h.Label30 = bank("TAK", "Tak naam");
    h.Label31 = bank("KODE", "Takkode");
    h.Label32 = bank("TIPE", "Rekening tipe");
    h.Label33 = bank("REKENING", "Rekening se nommer");
    // The client box has fixed positions: seven characters of number, three of separator, then the
    // name. "123/000 - Smith" gives "123/000" here and "Smith" from position 10. A change to the
    // width of the account number must be made in both calls; a text of ten characters or fewer
    // leaves the name empty.
    h.NommerLabel = in.client.left(7);
    h.NaamLabel = in.client.mid(10);
    // With a full seven-character number the reference is at most 7 + 3 + 30 = 40 characters; only
    // this copy of the name is shortened.
    h.Label34 = h.NommerLabel + " - " + h.NaamLabel.left(30);
    h.PrintTaxInvoice = false;
    h.DatumLabel = in.date;
    h.FaktuurLable = in.number;
    h.Lable37 = in.orderNo;
    h.T1 = printedAmount(in.exclusive);
    h.T2 = printedAmount(in.vat);
    h.T3 = printedAmount(in.total);
    h.Label21 = in.message;
    h.Lable1 = documentType(in.type).title;
    // This flag picks both the report's name and the band with the bank details in
    // `documentReport`.
    if (in.type == static_cast<int>(DocumentType::TaxInvoice)) h.PrintTaxInvoice = true;
    return h;
}

// Commas are taken as thousands separators and dropped before parsing, so "1,234.5" becomes
// "1234.50". When parsing fails the original text comes back, with its blanks and commas, rather
// than an empty total.
QString printedAmount(const QString& boxText) {
    QString plain = boxText.trimmed();
    plain.remove(QLatin1Char(','));
    const std::optional<Money> m = Money::parse(plain.toStdString());
    return m ? QString::fromStdString(m->toString(2)) : boxText;
}

// Each column is fetched separately through `field`, so one that is missing blanks only its own
// member.
CompanyDetails companyDetails(const Dataset* ds) {
    CompanyDetails c;
    c.Naam = field(ds, "Naam");
    c.Adreslyn1 = field(ds, "Adreslyn1");
    c.Adreslyn2 = field(ds, "Adreslyn2");
    c.Adreslyn3 = field(ds, "Adreslyn3");
    c.Poskode = field(ds, "Poskode");
    c.Tel = field(ds, "Tel");
    c.Fax = field(ds, "Fax");
    c.Sel = field(ds, "Sel");
    c.BTWRegNr = field(ds, "BTWRegNr");
    return c;
}

ClientAddress clientAddress(const Dataset* ds) {
    ClientAddress a;
    a.Adreslyn1 = field(ds, "Adreslyn1");
    a.Adreslyn2 = field(ds, "Adreslyn2");
    a.Adreslyn3 = field(ds, "Adreslyn3");
    a.Poskode = field(ds, "Poskode");
    a.BTWNo = field(ds, "BTWNo");
    a.Tel = field(ds, "Tel");
    a.Sel = field(ds, "Sel");
    a.Epos = field(ds, "Epos");
    return a;
}

// Lays out the bands first, then attaches the row source and the variables. Positions are in
// millimetres from the band's own top left corner.
std::unique_ptr<report::Report> documentReport(const DocumentPrint& print, const QString& numberCaption) {
    const DocumentHeading& h = print.heading;
    auto r = std::make_unique<report::Report>(h.PrintTaxInvoice ? "FR_InvoiceTrue" : "FR_InvoiceFalse");
    r->setTitle(h.Lable1 + " " + h.FaktuurLable);
    r->page.orientation = report::Orientation::Portrait;
    r->page.leftMm = r->page.topMm = r->page.rightMm = r->page.bottomMm = 10;
    // Read only after the margins are set, since it depends on them: on A4 portrait it is 210 - 20
    // = 190.
    const double width = r->page.printableWidthMm();
    const QColor accent(0x1f, 0x3a, 0x5f);
    const QColor shade(0xe8, 0xec, 0xf2);
    const QColor rule(0xb0, 0xb8, 0xc4);
    const QColor muted(0x55, 0x5b, 0x66);
    const report::MoneyFormat plain{2, false, false};

    // Columns of the lines: left edge and width, in millimetres.
    struct Col { const char* heading; const char* field; double x, w; bool amount; };
    // Each left edge is the sum of the widths before it (92, 108, 135, 162), so widening one
    // column means moving those to its right. The last takes what remains, 28 mm at a width of
    // 190.
    const Col cols[] = {
        {"Description", "Beskrywing", 0, 92, false}, {"Qty", "Hoev", 92, 16, true},
        {"Unit Price", "EPrys", 108, 27, true},      {"SubTotal", "SubTotaal", 135, 27, true},
        {"Vat  Amount", "BTWBedrag", 162, width - 162, true},
    };

    report::Band& head = r->addBand(BandKind::PageHeader, 88);
    head.addText({0, 0, 112, 9}, "[FirmaNaam]").name("Naam").size(16).bold().color(accent);
    head.addText({112, 0, width - 112, 10}, "[Lable1]").name("Lable1").size(20).bold().right().color(accent);
    // The object names drop the five letters "Firma", while the bracketed text keeps the full
    // variable name.
    const char* companyLines[] = {"FirmaAdreslyn1", "FirmaAdreslyn2", "FirmaAdreslyn3", "FirmaPoskode"};
    for (int i = 0; i < 4; ++i)
        head.addText({0, 10 + 4.6 * i, 110, 4.6}, QStringLiteral("[%1]").arg(companyLines[i]))
            .name(QString(companyLines[i]).mid(5)).size(9);
    head.addText({0, 29, 115, 4.6}, "Tel: [FirmaTel]    Fax: [FirmaFax]    Cell: [FirmaSel]").name("Phones").size(9);
    head.addText({0, 33.6, 115, 4.6}, "VAT registration [FirmaBTWRegNr]").name("BTWRegNr").size(9);

    head.addBox({122, 13, width - 122, 21}, 0.25).frameColor = rule;
    // Labels and fields are paired by index, so both arrays must keep the same order.
    const QString refLabels[] = {"Date", numberCaption, "OrderNo"};
    const char* refFields[] = {"DatumLabel", "FaktuurLable", "Lable37"};
    for (int i = 0; i < 3; ++i) {
        head.addText({124, 14.5 + 6 * i, 32, 6}, refLabels[i]).name(QString(refFields[i]) + "Caption").size(9).bold();
        head.addText({156, 14.5 + 6 * i, width - 158, 6}, QStringLiteral("[%1]").arg(refFields[i]))
            .name(refFields[i]).size(9).right();
    }
    head.addHLine(41, 0, width, 0.5).color = accent;

    head.addText({0, 43.5, 60, 4.5}, "Bill To").name("BillTo").size(8).bold().color(muted);
    head.addText({0, 48, 22, 5.5}, "[NommerLabel]").name("NommerLabel").size(10).bold();
    head.addText({22, 48, 98, 5.5}, "[NaamLabel]").name("NaamLabel").size(10).bold();
    const char* clientLines[] = {"BesAdreslyn1", "BesAdreslyn2", "BesAdreslyn3", "BesPoskode"};
    for (int i = 0; i < 4; ++i)
        head.addText({0, 54 + 4.6 * i, 118, 4.6}, QStringLiteral("[%1]").arg(clientLines[i]))
            .name(QString(clientLines[i]).mid(3)).size(9);
    const char* contactLabels[] = {"VAT No:", "Tel:", "Cell:", "E-Mail"};
    const char* contactFields[] = {"BesBTWNo", "BesTel", "BesSel", "BesEpos"};
    for (int i = 0; i < 4; ++i) {
        head.addText({122, 54 + 4.6 * i, 18, 4.6}, contactLabels[i]).name(QString(contactFields[i]) + "Caption").size(9).bold();
        head.addText({140, 54 + 4.6 * i, width - 140, 4.6}, QStringLiteral("[%1]").arg(contactFields[i]))
            .name(QString(contactFields[i]).mid(3)).size(9);
    }
    // The column headings belong to the page header, so they stand above the lines on each page.
    // They end at 87 mm, just inside the band's 88.
    for (const Col& c : cols) {
        report::TextObject& t = head.addText({c.x, 80, c.w, 7}, c.heading)
                                    .name(QString(c.field) + "Heading").size(9).bold().fill(shade).padding(1.5)
                                    .frame(report::FrameTop | report::FrameBottom, 0.3);
        t.frameColor = accent;
        if (c.amount) t.right();
    }

    report::Band& data = r->addBand(BandKind::MasterData, 6.5);
    data.addHLine(6.5, 0, width, 0.1).color = rule;
    for (const Col& c : cols) {
        report::TextObject& t = data.addText({c.x, 0.5, c.w, 5.5}).field(c.field).name(c.field).size(9).padding(1.5);
        if (c.amount) t.right();
        // `string_view` compares the characters; a plain `==` on the two pointers would not. The
        // description may wrap and make its row taller. The quantity gets no money format because
        // it need not have two decimals.
        if (std::string_view(c.field) == "Beskrywing") t.wrap().grow();
        else if (std::string_view(c.field) != "Hoev") t.money(plain);
    }

    if (h.PrintTaxInvoice) {
        // Seven rows of 5 mm starting at 13 end at 48, inside the box that ends at 49. An eighth
        // row would need a taller box and band.
        report::Band& bank = r->addBand(BandKind::Summary, 50);
        bank.addBox({0, 5, 115, 44}, 0.25).frameColor = rule;
        bank.addText({2, 6.5, 80, 6}, "Banking Details:").name("BankingDetails").size(10).bold().color(accent);
        const char* labels[] = {"Account Name:", "Bank:", "Branch:", "Branch Code:", "Type of Account:",
                                "Account Number:", "Reference:"};
        // Paired by index with the captions above; the numbers in these names do not follow the
        // printed order.
        const char* fields[] = {"Label35", "Label29", "Label30", "Label31", "Label32", "Label33", "Label34"};
        for (int i = 0; i < 7; ++i) {
            bank.addText({2, 13.0 + 5 * i, 32, 5}, labels[i]).name(QString(fields[i]) + "Caption").size(9).bold();
            bank.addText({34, 13.0 + 5 * i, 80, 5}, QStringLiteral("[%1]").arg(fields[i])).name(fields[i]).size(9);
        }
    }

    report::Band& foot = r->addBand(BandKind::PageFooter, 34);
    foot.addHLine(1, 0, width, 0.5).color = accent;
    foot.addText({0, 3, 115, 24}, "[Label21]").name("Label21").size(9).wrap().align(Qt::AlignLeft | Qt::AlignTop);
    const char* totalLabels[] = {"Exclusive:", "VAT Total:", "Invoice Total:"};
    const char* totalFields[] = {"T1", "T2", "T3"};
    for (int i = 0; i < 3; ++i) {
        report::TextObject& l = foot.addText({122, 3 + 6.5 * i, 36, 6.5}, totalLabels[i]).name(QString(totalFields[i]) + "Caption").size(9);
        // The totals are already formatted texts, so they take no money format, and one that is no
        // amount still prints as it stands.
        report::TextObject& v = foot.addText({158, 3 + 6.5 * i, width - 158, 6.5}, QStringLiteral("[%1]").arg(totalFields[i]))
                                    .name(totalFields[i]).size(9).right().padding(1.5);
        // The grand total sets its size again, replacing the 9 points given above.
        if (i == 2) {
            l.bold().size(10.5).fill(shade);
            v.bold().size(10.5).fill(shade);
        }
    }
    foot.addHLine(29.5, 0, width, 0.1).color = rule;
    foot.addText({0, 29.5, width, 4.5}, "Page [Page] of [TotalPages]").name("PageNo").size(7.5).right().color(muted);

    // The row function runs when the report is prepared, after this function has returned, so it
    // holds a pointer into `print`. The row count is fixed here and rows are not checked against
    // the vector, so the lines must not be removed before preparation.
    const std::vector<PrintedLine>* lines = &print.lines;
    r->setRows(static_cast<int>(lines->size()), [lines](int row, const QString& name) -> Value {
        const PrintedLine& l = (*lines)[static_cast<size_t>(row)];
        if (name.compare("Beskrywing", Qt::CaseInsensitive) == 0) return Value(l.description.toStdString());
        // Twelve significant digits hide binary rounding and trailing zeros: 3.0 prints as "3" and
        // 0.1 + 0.2 as "0.3". A line without a quantity gives an empty value, not a zero.
        if (name.compare("Hoev", Qt::CaseInsensitive) == 0)
            return l.quantity ? Value(QString::number(*l.quantity, 'g', 12).toStdString()) : Value();
        if (name.compare("EPrys", Qt::CaseInsensitive) == 0) return l.unitPrice ? Value(*l.unitPrice) : Value();
        if (name.compare("SubTotaal", Qt::CaseInsensitive) == 0) return Value(l.subTotal);
        if (name.compare("BTWBedrag", Qt::CaseInsensitive) == 0) return Value(l.vat);
        // A misspelt field name in the layout therefore stops the report instead of printing an
        // empty column.
        throw report::ReportError("A document line has no field " + name.toStdString());
    });

    auto text = [&](const char* name, const QString& value) { r->setVariable(name, Value(value.toStdString())); };
    const CompanyDetails& c = print.company;
    text("FirmaNaam", c.Naam);
    text("FirmaAdreslyn1", c.Adreslyn1);
    text("FirmaAdreslyn2", c.Adreslyn2);
    text("FirmaAdreslyn3", c.Adreslyn3);
    text("FirmaPoskode", c.Poskode);
    text("FirmaTel", c.Tel);
    text("FirmaFax", c.Fax);
    text("FirmaSel", c.Sel);
    text("FirmaBTWRegNr", c.BTWRegNr);
    const ClientAddress& a = print.client;
    text("BesAdreslyn1", a.Adreslyn1);
    text("BesAdreslyn2", a.Adreslyn2);
    text("BesAdreslyn3", a.Adreslyn3);
    text("BesPoskode", a.Poskode);
    text("BesBTWNo", a.BTWNo);
    text("BesTel", a.Tel);
    text("BesSel", a.Sel);
    text("BesEpos", a.Epos);
    // An invalid date prints as a blank.
    text("DatumLabel", h.DatumLabel.isValid() ? h.DatumLabel.toString("yyyy/MM/dd") : QString());
    text("FaktuurLable", h.FaktuurLable);
    text("Lable37", h.Lable37);
    // The bank variables are set for every type, though only the tax invoice's layout shows them.
    text("Label35", h.Label35);
    text("Label29", h.Label29);
    text("Label30", h.Label30);
    text("Label31", h.Label31);
    text("Label32", h.Label32);
    text("Label33", h.Label33);
    text("Label34", h.Label34);
    text("T1", h.T1);
    text("T2", h.T2);
    text("T3", h.T3);
    text("Label21", h.Label21);
    text("NommerLabel", h.NommerLabel);
    text("NaamLabel", h.NaamLabel);
    text("Lable1", h.Lable1);
    return r;
}

// Slashes in the name would read as folders: number "12" with client "A/B Traders" gives "12 A_B
// Traders". No extension is added.
QString proposedExportName(const DocumentHeading& heading) {
    QString name = heading.NaamLabel;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return heading.FaktuurLable + QLatin1Char(' ') + name;
}

// The year is resolved first because the subfolder is looked up inside the folder actually found.
fs::path pdfInvoicesFolder(const fs::path& programFolder, const QString& yearName) {
    const fs::path year = resolveNoCase(programFolder, yearName.toStdString());
    const fs::path folder = resolveNoCase(year, "PDFInvoices");
    std::error_code ec;
    // The error code is not examined; the test below decides, and it also catches a plain file
    // standing under the folder's name. A missing year folder is created along with the subfolder.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder)) throw std::runtime_error("The folder " + folder.string() + " cannot be created");
    return folder;
}

std::optional<fs::path> documentPdfPath(const fs::path& folder, const QString& number) {
    // A number stored before numbers were checked at Create may hold what no file name in the folder may.
    if (number.isEmpty() || !isSafeName(number.toStdString())) return std::nullopt;
    const QDir dir(QString::fromStdString(folder.string()));
    // Cleaning resolves ".." by text alone, so the file need not exist yet.
    const QString file = QDir::cleanPath(dir.absoluteFilePath(number + ".pdf"));
    const QString inside = QDir::cleanPath(dir.absolutePath());
    const QFileInfo info(file);
    // Both halves count: the parent must be the folder itself, not one below or above it, and the
    // file name must be the number unchanged. "A/1" would give the parent "A" and is refused.
    if (QDir::cleanPath(info.absolutePath()) != inside || info.fileName() != number + ".pdf") return std::nullopt;
    return fs::path(file.toStdString());
}

void writeDocumentPdf(const DocumentPrint& print, const QString& file) {
    // The report is a temporary that lives until the export ends, and `print` belongs to the
    // caller, so the row pointer stays valid throughout.
    documentReport(print)->prepare().exportPdf(file);
}

}  // namespace vt::invoicing
