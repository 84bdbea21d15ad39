/*
 * Shows posted documents read-only and prints copies of them. A choice in the number box, or a
 * call naming one document or one client, ends in openDocument, which reads the lines, and then in
 * showDocument, which fills the widgets and keeps the header, address and disagreement flag.
 * Printing works from that kept state and from the text already in the boxes, so a document has to
 * be shown before it can be printed. Read errors are reported in a message box and leave the
 * affected parts blank.
 */
#include "BelFaktuurGeskF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "Connection.h"
#include "DataUnit.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "PreviewWindow.h"

TBelFaktuurGeskForm* BelFaktuurGeskForm = nullptr;

using namespace vt::invoicing;

namespace {

// The order is that of the cells built in showDocument, and the column numbers used there and in
// buildWindow count along this list.
const char* kColumnTitles[] = {"LBAcc", "Account", "CostCode", "Description", "Qty",
                               "EPrice", "VAT Code", "SubTotal", "VAT Amount", "VAT Perc"};

// Gives null both when FormData does not exist and when its year connection is closed, so callers
// need one test and treat either case as having nothing to read.
vt::Connection* yearConnection() {
    vt::Connection* c = FormData ? &FormData->ConnectionYear : nullptr;
    return c && c->connected() ? c : nullptr;
}

QLineEdit* readOnlyBox(QWidget* owner, const char* name) {
    auto* e = new QLineEdit(owner);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

QLabel* addressLabel(QWidget* owner, const char* name) {
    auto* l = new QLabel(owner);
    l->setObjectName(name);
    return l;
}

QString amount(vt::Money m) { return QString::fromStdString(m.toString(2)); }

void showError(const std::exception& e) {
    vt::messageDlg(QString::fromStdString(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
}

}  // namespace

TBelFaktuurGeskForm::TBelFaktuurGeskForm(QWidget* owner) : vt::Form(owner, "BelFaktuurGeskForm") {
    buildWindow();
    // The global points at the window constructed last; an earlier one still open is no longer
    // reachable through it.
    BelFaktuurGeskForm = this;
    created();
}

TBelFaktuurGeskForm::~TBelFaktuurGeskForm() {
    // Cleared only while it still points here, so that destroying an older window does not lose a
    // newer one.
    if (BelFaktuurGeskForm == this) BelFaktuurGeskForm = nullptr;
}

void TBelFaktuurGeskForm::buildWindow() {
    setWindowTitle("Belasting Faktuur Geskiedenis");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    root->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Invoice Number", this));
    FaktuurCombo = new QComboBox(this);
    FaktuurCombo->setObjectName("FaktuurCombo");
    FaktuurCombo->setMinimumWidth(190);
    top->addWidget(FaktuurCombo);
    top->addStretch(1);
    ToolbarButton971 = vt::makeButton(this, "ToolbarButton971", "Print");
    ToolbarButton971->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    UitgangButton = vt::makeButton(this, "UitgangButton", "Exit");
    UitgangButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    for (QPushButton* b : {ToolbarButton971, UitgangButton}) {
        // Qt lets Enter press an auto-default button in a dialog; with this off, Enter in another
        // widget neither prints nor closes.
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    root->addLayout(top);

    auto* head = new QHBoxLayout;
    auto* sold = new QGroupBox("Company sold to", this);
    auto* soldLayout = new QVBoxLayout(sold);
    GBRekStr = readOnlyBox(sold, "GBRekStr");
    soldLayout->addWidget(GBRekStr);
    Adreslyn1 = addressLabel(sold, "Adreslyn1");
    Adreslyn2 = addressLabel(sold, "Adreslyn2");
    Adreslyn3 = addressLabel(sold, "Adreslyn3");
    Poskode = addressLabel(sold, "Poskode");
    Tel = addressLabel(sold, "Tel");
    Faks = addressLabel(sold, "Faks");
    Sel = addressLabel(sold, "Sel");
    EPos = addressLabel(sold, "EPos");
    BTWNo = addressLabel(sold, "BTWNo");
    for (QLabel* l : {Adreslyn1, Adreslyn2, Adreslyn3, Poskode, Tel, Faks, Sel, EPos, BTWNo}) soldLayout->addWidget(l);
    head->addWidget(sold, 1);

    auto* refs = new QGroupBox("Period and date", this);
    auto* refsLayout = new QGridLayout(refs);
    PeriodeBeskrywing = readOnlyBox(refs, "PeriodeBeskrywing");
    Datum = readOnlyBox(refs, "Datum");
    OrderNo = readOnlyBox(refs, "OrderNo");
    InkCheck = new QCheckBox("Inclusive", refs);
    InkCheck->setObjectName("InkCheck");
    // The box reports how the document was stored, so it is disabled: a tick changed here would
    // alter nothing.
    InkCheck->setEnabled(false);
    refsLayout->addWidget(new QLabel("Period", refs), 0, 0);
    refsLayout->addWidget(PeriodeBeskrywing, 0, 1);
    refsLayout->addWidget(new QLabel("Date", refs), 1, 0);
    refsLayout->addWidget(Datum, 1, 1);
    refsLayout->addWidget(new QLabel("Order no", refs), 2, 0);
    refsLayout->addWidget(OrderNo, 2, 1);
    refsLayout->addWidget(InkCheck, 3, 1);
    refsLayout->setRowStretch(4, 1);
    head->addWidget(refs, 1);
    root->addLayout(head);

    // Ten columns, one for each entry of kColumnTitles; the rows are set for each document in
    // showDocument.
    Grid = new QTableWidget(0, 10, this);
    Grid->setObjectName("Grid");
    // A posted document's lines are those the ledger holds: they are shown, never edited.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->verticalHeader()->hide();
    QStringList titles;
    for (const char* t : kColumnTitles) titles << t;
    Grid->setHorizontalHeaderLabels(titles);
    // Column 3, the description, takes the spare width.
    Grid->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    Grid->setMinimumHeight(200);
    root->addWidget(Grid, 1);

    WarningLabel = new QLabel(this);
    WarningLabel->setObjectName("WarningLabel");
    WarningLabel->setWordWrap(true);
    WarningLabel->setStyleSheet("color: #a01010; font-weight: bold;");
    // Stays hidden until showDocument finds lines that do not add up to the stored totals.
    WarningLabel->hide();
    root->addWidget(WarningLabel);

    auto* foot = new QHBoxLayout;
    auto* message = new QGridLayout;
    BoodskapEdit = readOnlyBox(this, "BoodskapEdit");
    message->addWidget(new QLabel("Message", this), 0, 0);
    message->addWidget(BoodskapEdit, 0, 1);
    foot->addLayout(message, 2);
    auto* totals = new QGridLayout;
    SubTotaal = readOnlyBox(this, "SubTotaal");
    BTWTotaal = readOnlyBox(this, "BTWTotaal");
    Totaal = readOnlyBox(this, "Totaal");
    const char* totalCaptions[] = {"Exclusive", "VAT Total", "Invoice Total"};
    QLineEdit* totalBoxes[] = {SubTotaal, BTWTotaal, Totaal};
    for (int i = 0; i < 3; ++i) {
        totalBoxes[i]->setAlignment(Qt::AlignRight);
        totals->addWidget(new QLabel(totalCaptions[i], this), i, 0);
        totals->addWidget(totalBoxes[i], i, 1);
    }
    foot->addLayout(totals, 1);
    root->addLayout(foot);

    // Connected after the widgets exist, since the handler writes to nearly all of them. This
    // signal also fires when code changes the index, which is why listNumbers blocks it.
    connect(FaktuurCombo, &QComboBox::currentIndexChanged, this, [this] { FaktuurComboChange(); });
    connect(UitgangButton, &QPushButton::clicked, this, [this] { close(); });
    connect(ToolbarButton971, &QPushButton::clicked, this, [this] { ToolbarButton971Click(); });
    resize(1000, 640);
}

void TBelFaktuurGeskForm::formShow() {
    // listNumbers sets listed_ as well, so a window filled by BesigtigFaktuur or BesigtigFakture
    // before it is shown keeps that list, and showing a window again does not read the list again.
    if (!listed_) FormCreate();
}

// The window's own list, the sales documents; read when it is shown without a document chosen, so that a
// window opened on one number reads nothing of the rest of the history.
void TBelFaktuurGeskForm::FormCreate() {
    // Set before the connection is tested, so the list is tried once and not at each later
    // showing.
    listed_ = true;
    vt::Connection* year = yearConnection();
    if (!year) return;
    try {
        fillNumbers(historyNumbersOfTypes(*year, historyTypesOf(HistoryWindow::Sales)));
    } catch (const std::exception& e) {
        showError(e);
    }
}

// listNumbers changes the box silently, so the first document is opened here by one direct call.
// With no numbers the index is -1 and the same call blanks the window.
void TBelFaktuurGeskForm::fillNumbers(const std::vector<std::string>& numbers) {
    listNumbers(numbers);
    FaktuurComboChange();
}

void TBelFaktuurGeskForm::listNumbers(const std::vector<std::string>& numbers) {
    listed_ = true;
    // Without the block, clearing the box, adding the first item (which Qt selects by itself) and
    // setting the index could each run FaktuurComboChange and read the database for a passing
    // state.
    const QSignalBlocker block(FaktuurCombo);
    FaktuurCombo->clear();
    for (const std::string& n : numbers) FaktuurCombo->addItem(QString::fromStdString(n));
    FaktuurCombo->setCurrentIndex(numbers.empty() ? -1 : 0);
}

// Goes round fillNumbers, because that would read the header again through FaktuurComboChange. A
// number not found, a failed read and a missing connection all leave h empty, which gives an empty
// box and a blank window.
void TBelFaktuurGeskForm::BesigtigFaktuur(const QString& number) {
    vt::Connection* year = yearConnection();
    std::optional<HistoryHeader> h;
    try {
        if (year) h = readHistoryHeader(*year, number.toStdString());
    } catch (const std::exception& e) {
        showError(e);
    }
    // The header found is the one shown: it is not looked up a second time under the number listed.
    listNumbers(h ? std::vector<std::string>{h->number} : std::vector<std::string>{});
    // The window is held to this one document; BesigtigFakture enables the box again.
    FaktuurCombo->setEnabled(false);
    openDocument(h);
}

void TBelFaktuurGeskForm::BesigtigFakture(const QString& account) {
    vt::Connection* year = yearConnection();
    std::vector<std::string> numbers;
    try {
        // Only the first seven characters are looked up, so a text such as "1234567 - Shop" finds
        // the documents of account 1234567.
        if (year) numbers = historyNumbersOfClient(*year, account.left(7).toStdString());
    } catch (const std::exception& e) {
        showError(e);
    }
    fillNumbers(numbers);
    FaktuurCombo->setEnabled(true);
}

// Reads the header for the number in the box and passes it on. Index -1 means an empty list, and
// then an empty header goes to openDocument, which clears the window.
void TBelFaktuurGeskForm::FaktuurComboChange() {
    vt::Connection* year = yearConnection();
    std::optional<HistoryHeader> h;
    try {
        if (year && FaktuurCombo->currentIndex() >= 0) h = readHistoryHeader(*year, FaktuurCombo->currentText().toStdString());
    } catch (const std::exception& e) {
        showError(e);
        h.reset();
    }
    openDocument(h);
}

// Takes the header by value so that it can be dropped when reading the lines fails: a header is
// then not shown beside lines that could not be read.
void TBelFaktuurGeskForm::openDocument(std::optional<HistoryHeader> h) {
    vt::Connection* year = yearConnection();
    try {
        lines_ = h && year ? readHistoryLines(*year, *h) : std::vector<HistoryLine>{};
    } catch (const std::exception& e) {
        showError(e);
        h.reset();
        lines_.clear();
    }
    showDocument(h);
}

// Fills the window from the header given and from lines_, which openDocument must have set for the
// same document beforehand. Without a header each box is emptied, so nothing of the previous
// document stays behind.
void TBelFaktuurGeskForm::showDocument(const std::optional<HistoryHeader>& h) {
    header_ = h;
    vt::Connection* year = yearConnection();
    // Starts out empty and stays so when there is no header. If a read below fails, the address or
    // period not yet read stays blank while the stored header and lines are still shown.
    HistoryAddress a;
    QString period;
    try {
        if (h && year) {
            a = historyAddress(*year, h->client);
            period = periodDescription(*year, h->period, " tot ");
        }
    } catch (const std::exception& e) {
        showError(e);
    }
    // This is the address for the printed copy. It leaves out Faks and has BTWNo in fifth place,
    // so its order differs from that of the labels below.
    address_ = {a.Adreslyn1, a.Adreslyn2, a.Adreslyn3, a.Poskode, a.BTWNo, a.Tel, a.Sel, a.EPos};
    GBRekStr->setText(h ? QString::fromStdString(h->client) + " - " + QString::fromStdString(h->clientName) : QString());
    PeriodeBeskrywing->setText(period);
    Datum->setText(h && h->date ? QString::fromStdString(h->date->toShort()) : QString());
    OrderNo->setText(h ? QString::fromStdString(h->orderNo) : QString());
    BoodskapEdit->setText(h ? QString::fromStdString(h->message) : QString());
    InkCheck->setChecked(h && h->inclusive);
    SubTotaal->setText(h ? amount(h->subTotal) : QString());
    BTWTotaal->setText(h ? amount(h->vat) : QString());
    Totaal->setText(h ? amount(h->total) : QString());
    // Runs parallel to labels: entry i of one belongs to entry i of the other, so a field added or
    // moved must change in both, and in the loop's count.
    const QString addr[] = {a.Adreslyn1, a.Adreslyn2, a.Adreslyn3, a.Poskode, a.Tel, a.Faks, a.Sel, a.EPos, a.BTWNo};
    QLabel* labels[] = {Adreslyn1, Adreslyn2, Adreslyn3, Poskode, Tel, Faks, Sel, EPos, BTWNo};
    for (int i = 0; i < 9; ++i) labels[i]->setText(addr[i]);

    Grid->setRowCount(static_cast<int>(lines_.size()));
    for (int r = 0; r < static_cast<int>(lines_.size()); ++r) {
        const HistoryLine& l = lines_[static_cast<size_t>(r)];
        // In the order of kColumnTitles. A quantity, price, code or rate that is not stored gives
        // an empty cell rather than 0. Quantities and rates print without padding, so 2.5 shows as
        // "2.5", while money has two decimals.
        const QString cells[] = {
            QString::fromStdString(l.account),
            QString::fromStdString(l.accountName),
            QString::fromStdString(l.costCode),
            QString::fromStdString(l.description),
            l.quantity ? QString::number(*l.quantity, 'g', 12) : QString(),
            l.unitPrice ? amount(*l.unitPrice) : QString(),
            l.vatCode ? QString::number(*l.vatCode) : QString(),
            amount(l.amounts.subTotal),
            amount(l.amounts.vat),
            l.rate ? QString::number(*l.rate, 'g', 12) : QString()};
        for (int c = 0; c < 10; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            // Right-aligns quantity, price, both amounts and the percentage; column 6, the VAT
            // code, is a label and not a figure, and keeps the default.
            if (c == 4 || c == 5 || c >= 7) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Grid->setItem(r, c, item);
        }
    }
    // Kept for printing too, so that the copy carries the warning exactly when the window shows
    // it.
    disagrees_ = h && linesDisagreeWithTotals(*h, lines_);
    WarningLabel->setText(disagrees_ ? disagreementWarning() : QString());
    WarningLabel->setVisible(disagrees_);
    ToolbarButton971->setEnabled(h.has_value());
}

// The folder that holds the year's database file, or an empty string without a connection.
std::string TBelFaktuurGeskForm::yearFolder() const {
    vt::Connection* year = yearConnection();
    return year ? std::filesystem::path(year->database()).parent_path().string() : std::string();
}

// Takes the client and the totals as the boxes show them and the rest from header_, so the copy
// agrees with the window. Nothing shown gives an empty print.
DocumentPrint TBelFaktuurGeskForm::documentPrint() const {
    DocumentPrint p;
    if (!header_) return p;
    const HistoryHeader& h = *header_;
    HeadingInput in;
    // A document stored without a date gets an invalid QDate.
    in.date = h.date ? QDate(h.date->year(), h.date->month(), h.date->day()) : QDate();
    in.number = QString::fromStdString(h.number);
    in.orderNo = QString::fromStdString(h.orderNo);
    in.client = GBRekStr->text();
    in.message = QString::fromStdString(h.message);
    in.type = h.type;
    in.exclusive = SubTotaal->text();
    in.vat = BTWTotaal->text();
    in.total = Totaal->text();
    p.heading = fillDocumentHeading(in, yearFolder());
    // The copy names the client whole in the payment reference, is titled by its own type and always
    // carries the bank details.
    p.heading.Label34 = in.client.left(7) + " - " + in.client.mid(10);
    p.heading.Lable1 = historyCopyTitle(h.type);
    p.heading.PrintTaxInvoice = true;
    p.client = address_;
    // The company details are optional: without a connection, or when Firma cannot be read,
    // p.company keeps its default and the copy is still made.
    if (vt::Connection* year = yearConnection()) {
        vt::Dataset firma("Firma", "Firma");
        try {
            firma.setConnection(year);
            firma.open();
            firma.first();
            p.company = companyDetails(&firma);
        } catch (const std::exception&) {
        }
        // Stands after the try block so that it runs whether or not the read succeeded.
        firma.close();
    }
    for (const HistoryLine& l : lines_)
        p.lines.push_back({QString::fromStdString(l.description), l.quantity, l.unitPrice, l.amounts.subTotal, l.amounts.vat});
    return p;
}

void TBelFaktuurGeskForm::ToolbarButton971Click() {
    // The button is disabled without a document, but this method is public and can be called
    // directly.
    if (!header_) return;
    // Declared before the report, and so destroyed after it, because the report needs the print to
    // outlive it.
    const DocumentPrint print = documentPrint();
    try {
        std::unique_ptr<vt::report::Report> report = historyReport(print, disagrees_);
        // Replaces the fixed name given by historyReport with one made from this document's
        // heading.
        report->setName(proposedExportName(print.heading));
        vt::report::showPreview(*report, this);
    } catch (const std::exception& e) {
        showError(e);
    }
}
