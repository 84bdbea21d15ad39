#pragma once
#include <QDate>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Money.h"
#include "Report.h"

namespace vt {
class Dataset;
}

namespace vt::invoicing {

// The headings of a printed document, one record under the names the layouts print them by.
struct DocumentHeading {
    QDate DatumLabel;      // the document date
    QString FaktuurLable;  // the document number
    QString Lable37;       // the order number
    QString Label35;       // bank account name
    QString Label29;       // bank
    QString Label30;       // branch
    QString Label31;       // branch code
    QString Label32;       // account type
    QString Label33;       // account number
    QString Label34;       // payment reference: client number, " - ", the first 30 characters of the name
    QString T1, T2, T3;    // exclusive total, VAT total, total, as the window's total boxes show them
    QString Label21;       // the message
    QString NommerLabel;   // the client's account number
    QString NaamLabel;     // the client's name
    QString Lable1;        // the title
    // A tax invoice: printed on the layout with the bank details.
    bool PrintTaxInvoice = false;
};

// What the headings are filled from: the window's boxes as they stand.
struct HeadingInput {
    QDate date;
    QString number;
    QString orderNo;
    QString client;  // the client box: number, " - ", name
    QString message;
    int type = 0;
    QString exclusive, vat, total;
};

// Fills the headings from the window's boxes and the bank details of the year's "FAKTUUR.INI" (the
// placeholders the print shows where the file has none).
DocumentHeading fillDocumentHeading(const HeadingInput& in, const std::filesystem::path& yearFolder);

// A total box's text as printed: an amount with two decimals and "."; a text that is no amount as it stands.
QString printedAmount(const QString& boxText);

// The company's heading of the open year (`Firma`).
struct CompanyDetails {
    QString Naam, Adreslyn1, Adreslyn2, Adreslyn3, Poskode, Tel, Fax, Sel, BTWRegNr;
};
// The client's address row (`RekBes2018`); all empty for a client without one.
struct ClientAddress {
    QString Adreslyn1, Adreslyn2, Adreslyn3, Poskode, BTWNo, Tel, Sel, Epos;
};
// One printed line, with its amounts as calculated now.
struct PrintedLine {
    QString description;
    std::optional<double> quantity;
    std::optional<Money> unitPrice;
    Money subTotal, vat;
};

// A document as it is printed.
struct DocumentPrint {
    DocumentHeading heading;
    CompanyDetails company;
    ClientAddress client;
    std::vector<PrintedLine> lines;
};

// The company's heading at the current row of a `Firma` dataset, the client's address at the current row
// of a `RekBes2018` dataset (none when `ds` is null, closed or empty).
CompanyDetails companyDetails(const Dataset* ds);
ClientAddress clientAddress(const Dataset* ds);

// The layout of a document on A4 portrait with 10 mm margins: "FR_InvoiceTrue" (with the bank details
// after the last line) for a tax invoice, "FR_InvoiceFalse" for the other types. The report reads `print`,
// which must outlive it. `numberCaption` labels the document's number in the heading box.
std::unique_ptr<report::Report> documentReport(const DocumentPrint& print,
                                               const QString& numberCaption = QStringLiteral("Document Number"));

// The name the preview's PDF export proposes: the number, a blank and the client's name, with "/" and "\"
// of the name replaced.
QString proposedExportName(const DocumentHeading& heading);

// The year's folder of posted documents' PDFs, the program folder, the year's name and "PDFInvoices", each
// found without regard to case; created when missing. Throws std::runtime_error when it cannot be made.
std::filesystem::path pdfInvoicesFolder(const std::filesystem::path& programFolder, const QString& yearName);

// The PDF file of document `number` in `folder`, or nothing when the name would not lie directly inside it.
std::optional<std::filesystem::path> documentPdfPath(const std::filesystem::path& folder, const QString& number);

// Writes the document's PDF to `file`, replacing one that is there. Throws report::ReportError.
void writeDocumentPdf(const DocumentPrint& print, const QString& file);

}  // namespace vt::invoicing
