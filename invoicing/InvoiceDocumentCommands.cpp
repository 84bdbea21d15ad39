// The invoice window's print, PDF and posting commands; the rules they apply live in DocumentPrint and
// DocumentPosting.
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QCheckBox>
#include <QString>
#include <filesystem>

#include "Connection.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "DocumentPosting.h"
#include "DocumentPrint.h"
#include "InvoiceNumbering.h"
#include "InvoiceUnit.h"
#include "PreviewWindow.h"
#include "ProgramFolder.h"
#include "RegistreerUnit.h"
#include "YearContext.h"

namespace fs = std::filesystem;
using vt::Dataset;
using vt::Value;

namespace {

const char* kPostQuestion = "Post transactions to general ledger ?";

void showError(const QString& text) { vt::messageDlg(text, vt::MsgType::Error, vt::Buttons::Ok); }

}  // namespace

// Gathers the printable document from what the form shows now, saved or not: the boxes give the
// heading, DetTable gives the lines. The preview uses it as it stands, while posting keeps the
// heading boxes and later replaces the lines and totals.
vt::invoicing::DocumentPrint TInvoiceForm::documentPrint() const {
    vt::invoicing::HeadingInput in;
    in.date = DatumCombo->date();
    in.number = FaktuurCombo->currentText();
    in.orderNo = DBEdit4->text();
    // Text typed into the combo that matches no list entry has index -1 and counts as no client.
    in.client = KodeCombo->currentIndex() >= 0 ? KodeCombo->currentText() : QString();
    in.message = BoodskapCombo->currentText();
    in.type = chosenType();
    in.exclusive = DBEdit1->text();
    in.vat = DBEdit2->text();
    in.total = DBEdit3->text();
    vt::invoicing::DocumentPrint p;
    p.heading = vt::invoicing::fillDocumentHeading(in, yearFolder());
    const Dataset* company = FormRegistreer && FormRegistreer->DataSource1 ? FormRegistreer->DataSource1->dataset() : nullptr;
    p.company = vt::invoicing::companyDetails(company);
    p.client = vt::invoicing::clientAddress(BesSource->dataset());
    // Field positions are looked up once, before the loop over the rows. With the table closed the
    // document simply has no lines.
    if (DetTable.active()) {
        const int d = DetTable.fieldIndex("Beskrywing"), q = DetTable.fieldIndex("Hoev"), e = DetTable.fieldIndex("EPrys"),
                  s = DetTable.fieldIndex("SubTotaal"), v = DetTable.fieldIndex("BTWBedrag");
        for (int r = 0; r < DetTable.recordCount(); ++r) {
            vt::invoicing::PrintedLine line;
            line.description = QString::fromStdString(DetTable.valueAt(r, d).toString());
            const Value qty = DetTable.valueAt(r, q), price = DetTable.valueAt(r, e);
            // A null quantity or price is left unassigned instead of being converted to a number,
            // so an empty cell is not turned into an entered zero.
            if (!qty.isNull()) line.quantity = qty.toDouble();
            if (!price.isNull()) line.unitPrice = price.toMoney();
            line.subTotal = DetTable.valueAt(r, s).toMoney();
            line.vat = DetTable.valueAt(r, v).toMoney();
            p.lines.push_back(std::move(line));
        }
    }
    return p;
}

// Brings a line still being typed into the table before the document is read or printed. Only a
// record in insert state is handled after GridExit. A vt::Abort ends the attempt silently, other
// exceptions are shown, and in both cases the caller carries on.
void TInvoiceForm::storePendingLine() {
    GridExit();
    if (DetTable.state() != vt::DatasetState::Insert) return;
    try {
        DetSource->updateRecord();
        // An inserted line that was never filled in is cancelled, so an untouched new row does not
        // become an empty line of the document.
        if (DetTable.modified()) DetTable.post();
        else DetTable.cancel();
    } catch (const vt::Abort&) {
    } catch (const std::exception& e) {
        showError(QString::fromStdString(e.what()));
    }
}

void TInvoiceForm::ToolbarButton974Click() {
    if (!editing_) return;
    // The line being typed has to be stored first, because documentPrint takes its lines from
    // DetTable.
    storePendingLine();
    const vt::invoicing::DocumentPrint print = documentPrint();
    try {
        std::unique_ptr<vt::report::Report> report = vt::invoicing::documentReport(print);
        // The name is set before the preview opens, so that the preview already has it.
        report->setName(vt::invoicing::proposedExportName(print.heading));
        vt::report::showPreview(*report, this);
    } catch (const std::exception& e) {
        showError(QString::fromStdString(e.what()));
    }
}

// Writes the PDF under a temporary name and only records the final path in PDFInvoiceLocation;
// posting passes both paths on to postDocument. Failures are thrown, not shown, so that the caller
// can stop before anything is posted.
void TInvoiceForm::ExportInvoicePdf() {
    const fs::path folder = vt::invoicing::pdfInvoicesFolder(vt::programFolder(), vt::yearContext().yearName);
    const QString number = FaktuurCombo->currentText();
    const std::optional<fs::path> file = vt::invoicing::documentPdfPath(folder, number);
    if (!file) throw std::runtime_error("The document number " + number.toStdString() + " cannot name a PDF file");
    // The temporary file sits in the same folder as the final one: for INV0012.pdf it is
    // ~INV0012.pdf.part.
    fs::path temporary = folder / ("~" + file->filename().string() + ".part");
    // While a posting is under way postedPrint_ holds the recalculated document and wins over the
    // form; otherwise the form is read.
    const vt::invoicing::DocumentPrint print = postedPrint_ ? *postedPrint_ : documentPrint();
    vt::invoicing::writeDocumentPdf(print, QString::fromStdString(temporary.string()));
    pdfTemporary_ = temporary;
    PDFInvoiceLocation = file->string();
}

// Posts in a fixed order: check, save, write the PDF, post to the ledger. Each stage that fails
// returns before the next, so a document without its PDF is not posted. Afterwards the form shows
// either the same document again for editing or the next free number.
void TInvoiceForm::ToolbarButton973Click() {
    if (!editing_ || !yearOpen_) return;
    if (vt::messageDlg(kPostQuestion, vt::MsgType::Confirmation, vt::Buttons::YesNo) != vt::mrYes) return;
    storePendingLine();
    vt::Connection& year = *FaktuurTable.connection();
    // Copied once, because the combo's text is replaced further down while the messages still need
    // the posted number.
    const std::string number = FaktuurCombo->currentText().toStdString();

    // The document as "Save" is about to store it, checked before anything is written.
    std::optional<vt::invoicing::Document> doc;
    try {
        doc = vt::invoicing::readOpenDocument(year, number);
        if (!doc) return;
        const QString client = KodeCombo->currentIndex() >= 0 ? KodeCombo->currentText() : QString();
        // The client and period on screen are not saved yet, so they replace the stored ones for
        // the check. Seven characters is the length of an account such as 100/000, which drops
        // whatever follows it in the entry.
        doc->client = client.left(7).toStdString();
        // The list position is itself the period number; with nothing selected the stored period
        // stays.
        doc->period = PerCombo->currentIndex() >= 0 ? std::optional<int64_t>(PerCombo->currentIndex()) : doc->period;
        const vt::capture::CodeTables codes = vt::invoicing::documentCodes(year, *doc);
        if (auto refusal = vt::invoicing::checkDocument(*doc, codes)) {
            // A negative line means the refusal concerns the document as a whole; otherwise the
            // grid moves to the offending line before the message appears.
            if (refusal->line >= 0) {
                const int64_t nr = doc->lines[static_cast<size_t>(refusal->line)].nr;
                DetTable.locate("Nr", {Value(nr)});
            }
            showError(QString::fromStdString(refusal->message));
            return;
        }
        // The number is tested before saving too, against the prefix cut to the length that
        // postingPrefix allows.
        const vt::invoicing::NumberingKeys keys = vt::invoicing::readNumbering(yearFolder(), doc->type);
        if (auto why = vt::invoicing::refusedPostingNumber(year, number, vt::invoicing::postingPrefix(keys.prefix))) {
            showError(QString::fromStdString(*why));
            return;
        }
    } catch (const std::exception& e) {
        showError(QString::fromStdString(e.what()));
        return;
    }

    // The boxes are printed as they are saved; the lines and totals as the legs will carry them.
    vt::invoicing::DocumentPrint print = documentPrint();
    StoorButtonClick();
    // Still editing after the save means that it did not go through, so posting stops here.
    if (editing_) return;
    // Paths left by an earlier posting must not be taken for this one's.
    pdfTemporary_.clear();
    PDFInvoiceLocation.clear();
    try {
        // Read again after the save, so that the totals are worked out from what is now stored and
        // not from the screen.
        doc = vt::invoicing::readOpenDocument(year, number);
        if (!doc) return;
        const vt::invoicing::DocumentTotals totals =
            vt::invoicing::documentTotals(*doc, vt::invoicing::documentCodes(year, *doc));
        print.lines.clear();
        for (size_t i = 0; i < doc->lines.size(); ++i) {
            const vt::invoicing::DocumentLine& l = doc->lines[i];
            print.lines.push_back({QString::fromStdString(l.description), l.quantity, l.unitPrice,
                                   totals.lines[i].subTotal, totals.lines[i].vat});
        }
        print.heading.T1 = QString::fromStdString(totals.subTotal.toString(2));
        print.heading.T2 = QString::fromStdString(totals.vat.toString(2));
        print.heading.T3 = QString::fromStdString(totals.total.toString(2));
        // Set only around the export and reset on success and failure alike; left in place, it
        // would make a later export print this document instead of the one on the form.
        postedPrint_ = std::move(print);
        ExportInvoicePdf();
        postedPrint_.reset();
    } catch (const std::exception& e) {
        postedPrint_.reset();
        std::error_code ec;
        if (!pdfTemporary_.empty()) fs::remove(pdfTemporary_, ec);
        showError("The document's PDF could not be written, so the document was not posted: " +
                  QString::fromStdString(e.what()));
        return;
    }

    vt::invoicing::DocumentPostingContext context;
    context.yearFolder = yearFolder();
    context.pdfTemporary = pdfTemporary_;
    context.pdfFinal = PDFInvoiceLocation;
    vt::invoicing::DocumentPostingResult result;
    try {
        doc = vt::invoicing::readOpenDocument(year, number);
        if (doc) result = vt::invoicing::postDocument(year, *doc, context);
    } catch (const std::exception& e) {
        // An exception becomes a failed outcome, so that it takes the same path below as a refusal
        // by postDocument.
        result.outcome = vt::capture::PostingOutcome::Failed;
        result.error = e.what();
    }
    std::error_code ec;
    // With the error code overload a file that is already gone, or cannot be removed, raises no
    // exception here.
    fs::remove(pdfTemporary_, ec);
    pdfTemporary_.clear();

    if (result.outcome != vt::capture::PostingOutcome::Posted) {
        PDFInvoiceLocation.clear();
        const QString why = result.refusal ? QString::fromStdString(result.refusal->message)
                                           : QString::fromStdString(result.error);
        showError("The document " + QString::fromStdString(number) +
                  " was not posted; nothing was written to the ledger, the costs or the history: " + why);
        // The document stays open as it was saved.
        {
            // Signals are held back while the text is set, so that the change handler runs once,
            // through the explicit call below.
            const QSignalBlocker block(FaktuurCombo);
            FaktuurCombo->setEditText(QString::fromStdString(number));
        }
        FaktuurComboChange();
        // Saving ended the editing, so the document is reloaded and put back into edit mode for
        // correction.
        VeranderButtonClick();
        return;
    }
    fillNumberList();
    {
        const QSignalBlocker block(FaktuurCombo);
        FaktuurCombo->setEditText(QString::fromStdString(vt::invoicing::nextInvoiceNumber(yearFolder(), doc->type)));
    }
    FaktuurComboChange();
    // The posting stands even if the counter could not be written, hence a warning and not an
    // error.
    if (!result.counterError.empty())
        vt::messageDlg("The document " + QString::fromStdString(number) +
                           " was posted, but the next number could not be written to the settings: " +
                           QString::fromStdString(result.counterError),
                       vt::MsgType::Warning, vt::Buttons::Ok);
}
