/*
 * Walks the user through importing another year's documents in two pages: a folder is picked
 * first, then a year and two prefixes are typed. The second button checks the current page and
 * either moves on or starts the import, which checks the source again and hands the work to
 * importYearInvoices. While that runs, its progress callback lets the event loop turn, so running_
 * has to hold off further clicks and closing. imported_ is set once a run returns without a
 * refusal; it lets the window close unasked and is what runInvoiceImport returns.
 */
#include "UnitImportInvoices.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>

#include "Connection.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "ProgramFolder.h"
#include "VatBasis.h"

// Set by the constructor and cleared by the destructor, so it is null while no wizard exists.
TFormImportInvoices* FormImportInvoices = nullptr;

namespace fs = std::filesystem;

// The outcome is read after the modal loop ends but before the unique_ptr frees the form, since
// importRan reads a field of it.
bool vt::invoicing::runInvoiceImport() {
    auto wizard = std::make_unique<TFormImportInvoices>();
    wizard->showModal();
    return wizard->importRan();
}

// buildWindow has to come first: FormCreate works on the page stack, the Back button and the list,
// which are null until then.
TFormImportInvoices::TFormImportInvoices(QWidget* owner) : vt::Form(owner, "FormImportInvoices") {
    buildWindow();
    FormCreate();
    FormImportInvoices = this;
    created();
}

// The pointer is cleared only if it still names this form, so a wizard created later keeps its own
// entry.
TFormImportInvoices::~TFormImportInvoices() {
    if (FormImportInvoices == this) FormImportInvoices = nullptr;
}

// The order in which the pages are added matters: the click handlers go by index, with 0 for the
// folder list and 1 for the year and prefixes.
void TFormImportInvoices::buildWindow() {
    setWindowTitle("Import Invoices");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 12, 14, 12);
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName("Notebook1");

    auto* select = new QWidget(Notebook1);
    select->setObjectName("SelectYear");
    auto* selectLayout = new QVBoxLayout(select);
    selectLayout->addWidget(new QLabel("Select from which year to import the invoices.", select));
    ListBox1 = new QListWidget(select);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setSortingEnabled(true);
    selectLayout->addWidget(ListBox1, 1);
    Notebook1->addWidget(select);

    auto* fill = new QWidget(Notebook1);
    fill->setObjectName("FillInfo");
    auto* fillLayout = new QGridLayout(fill);
    fillLayout->addWidget(new QLabel("Fill in the invoice year that you want to import.", fill), 0, 0, 1, 3);
    Edit1 = new QLineEdit(fill);
    Edit1->setObjectName("Edit1");
    Edit1->setMaxLength(4);
    // The validator checks every change, typed or pasted: only digits, at most four.
    Edit1->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,4}"), Edit1));
    fillLayout->addWidget(new QLabel("Year:", fill), 1, 0);
    fillLayout->addWidget(Edit1, 1, 1);
    fillLayout->addWidget(new QLabel("(e.g. 2024)", fill), 1, 2);
    fillLayout->addWidget(new QLabel("Enter the invoice and credit note prefixes for the chosen year.", fill), 2, 0, 1, 3);
    Edit2 = new QLineEdit(fill);
    Edit2->setObjectName("Edit2");
    Edit2->setMaxLength(20);
    Edit3 = new QLineEdit(fill);
    Edit3->setObjectName("Edit3");
    Edit3->setMaxLength(20);
    fillLayout->addWidget(new QLabel("Invoice:", fill), 3, 0);
    fillLayout->addWidget(Edit2, 3, 1);
    fillLayout->addWidget(new QLabel("(e.g. IN)", fill), 3, 2);
    fillLayout->addWidget(new QLabel("Credit Note:", fill), 4, 0);
    fillLayout->addWidget(Edit3, 4, 1);
    fillLayout->addWidget(new QLabel("(e.g. CN)", fill), 4, 2);
    ProgressBar1 = new QProgressBar(fill);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->hide();
    fillLayout->addWidget(ProgressBar1, 5, 0, 1, 3);
    fillLayout->setRowStretch(6, 1);
    Notebook1->addWidget(fill);
    root->addWidget(Notebook1, 1);

    SpeedButton1 = vt::makeButton(this, "SpeedButton1", "Cancel");
    SpeedButton3 = vt::makeButton(this, "SpeedButton3", "Back");
    SpeedButton2 = vt::makeButton(this, "SpeedButton2", "Next");
    // In a dialog Qt lets Enter press an auto-default button; turning that off keeps Enter in an
    // edit from setting off one of these.
    for (QPushButton* b : {SpeedButton1, SpeedButton3, SpeedButton2}) b->setAutoDefault(false);
    root->addLayout(vt::buttonRow({SpeedButton1, SpeedButton3, SpeedButton2}));
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    resize(480, 340);
}

// Offers the subfolders of the program folder whose names hold no dot: "2023" is listed,
// "2023.old" is not. Whether a folder can serve as a source is checked later, on Next.
void TFormImportInvoices::FormCreate() {
    Notebook1->setCurrentIndex(0);
    SpeedButton3->setEnabled(false);
    const QDir program(QString::fromStdString(vt::programFolder().string()));
    for (const QString& name : program.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name.startsWith('.') || name.contains('.')) continue;
        ListBox1->addItem(name);
    }
}

QString TFormImportInvoices::currentPage() const { return Notebook1->currentWidget()->objectName(); }

void TFormImportInvoices::SpeedButton1Click() { close(); }

// Only the page and the buttons change; the chosen folder and the typed texts stay for the next
// try.
void TFormImportInvoices::SpeedButton3Click() {
    SpeedButton3->setEnabled(false);
    SpeedButton2->setText("Next");
    Notebook1->setCurrentIndex(0);
}

// The running_ test comes first because a click can be delivered from the processEvents calls made
// during an import.
void TFormImportInvoices::SpeedButton2Click() {
    if (running_) return;
    if (Notebook1->currentIndex() == 0) {
        const QString name = ListBox1->currentItem() ? ListBox1->currentItem()->text() : QString();
        const std::string open = FormData ? FormData->ConnectionYear.database() : std::string();
        // The one refusal let through is recognised by its whole text, so the literal below must
        // match what refusedImportSource returns; if the wordings part, such a folder is stopped
        // on this page.
        if (auto why = vt::invoicing::refusedImportSource(vt::programFolder(), name.toStdString(), open)) {
            // A folder without a database is only refused when the import starts.
            if (*why != "Selected year must first be updated to SQLite.") {
                vt::showMessage(QString::fromStdString(*why));
                return;
            }
        }
        SpeedButton3->setEnabled(true);
        SpeedButton2->setText("Import");
        Notebook1->setCurrentIndex(1);
        return;
    }
    if (auto why = vt::invoicing::refusedImportFilter(Edit1->text().toStdString(), Edit2->text().toStdString(),
                                                      Edit3->text().toStdString())) {
        vt::showMessage(QString::fromStdString(*why));
        return;
    }
    ImportYearInvoices();
}

// The source is checked again because the first page lets a folder without a database pass. After
// that the order counts: running_ is set before events are first processed, and reset before the
// closing call at the end.
void TFormImportInvoices::ImportYearInvoices() {
    const QString name = ListBox1->currentItem() ? ListBox1->currentItem()->text() : QString();
    const std::string open = FormData ? FormData->ConnectionYear.database() : std::string();
    if (auto why = vt::invoicing::refusedImportSource(vt::programFolder(), name.toStdString(), open)) {
        vt::showMessage(QString::fromStdString(*why));
        return;
    }
    const fs::path other = vt::programFolder() / name.toStdString() / "VelkorTellixDataFile.db";
    // The VAT basis is read from the folder of the open year's database, not from the year being
    // imported.
    const vt::capture::VatBasis basis = vt::capture::readVatBasis(fs::path(open).parent_path());
    running_ = true;
    for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton3}) b->setEnabled(false);
    // A range of 0 to 0 makes Qt show a busy bar until the first progress call brings the real
    // total.
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    QCoreApplication::processEvents();
    bool failed = false;
    try {
        report_ = vt::invoicing::importYearInvoices(
            FormData->ConnectionYear, other, Edit1->text().toStdString(), Edit2->text().toStdString(),
            Edit3->text().toStdString(), basis, [&](int done, int total) {
                // Three passes over the documents; the event loop turns every few steps so the bar moves.
                if (ProgressBar1->maximum() != total) ProgressBar1->setRange(0, total);
                ProgressBar1->setValue(done);
                // Events are processed at each multiple of 32 and at the end: with a total of 100,
                // at 32, 64, 96 and 100.
                if ((done & 31) == 0 || done == total) QCoreApplication::processEvents();
            });
    } catch (const std::exception& e) {
        // The failure is noted instead of returning here, so that the bar is hidden and the
        // buttons come back on this path too.
        failed = true;
        vt::messageDlg("The import failed and nothing of it was kept: " + QString::fromStdString(e.what()),
                       vt::MsgType::Error, vt::Buttons::Ok);
    }
    // Must be reset before close(), as formCloseQuery refuses to close while it is true.
    running_ = false;
    ProgressBar1->hide();
    for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton3}) b->setEnabled(true);
    if (failed) return;
    // After a refusal the wizard stays open with its entries, and imported_ stays false, so the
    // user can correct them and try again.
    if (!report_.refusal.empty()) {
        vt::showMessage(QString::fromStdString(report_.refusal) + "\nNothing was imported.");
        return;
    }
    // Set before close() so that no cancel question is asked. It also becomes true when the run
    // skipped every document and imported none.
    imported_ = true;
    QString text = QString::number(report_.imported) + " documents imported, " +
                   QString::number(report_.skipped.size()) + " skipped.";
    for (const std::string& s : report_.skipped) text += "\nSkipped " + QString::fromStdString(s);
    for (const std::string& d : report_.totalsDiffer)
        text += "\n" + QString::fromStdString(d) + ": its stored total differs from the legs written";
    vt::showMessage(text);
    close();
}

// A running import blocks closing outright, a finished one leaves canClose as it came in, and
// otherwise the user has to confirm.
void TFormImportInvoices::formCloseQuery(bool& canClose) {
    if (running_) {
        canClose = false;
        return;
    }
    if (imported_) return;
    canClose = vt::messageDlg("Cancel Import procedure?", vt::MsgType::Confirmation, vt::Buttons::YesNo) == vt::mrYes;
}
