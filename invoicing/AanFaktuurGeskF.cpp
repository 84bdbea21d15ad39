/*
 * Shows the stored header of one purchase document at a time in read-only boxes. The numbers reach
 * the combo box through fillNumbers, either all purchase numbers from the constructor or a single
 * one from BesigtigFaktuur. Each change of selection runs FaktuurComboChange, which reads the
 * header, address and period again from the open year and keeps the header for shownHeader().
 */
#include "AanFaktuurGeskF.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Connection.h"
#include "DataUnit.h"
#include "Dialogs.h"

TAanFaktuurGeskForm* AanFaktuurGeskForm = nullptr;

using namespace vt::invoicing;

namespace {

// Returns null both when FormData does not exist and when its year is not connected, so callers
// need only one test.
vt::Connection* yearConnection() {
    vt::Connection* c = FormData ? &FormData->ConnectionYear : nullptr;
    return c && c->connected() ? c : nullptr;
}

void showError(const std::exception& e) {
    vt::messageDlg(QString::fromStdString(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
}

}  // namespace

TAanFaktuurGeskForm::TAanFaktuurGeskForm(QWidget* owner) : vt::Form(owner, "AanFaktuurGeskForm") {
    // The controls must exist before fillNumbers touches the combo box. A failed read is reported
    // but does not stop the window from opening, and without an open year the list simply stays
    // empty.
    buildWindow();
    if (vt::Connection* year = yearConnection()) {
        try {
            fillNumbers(historyNumbersOfTypes(*year, historyTypesOf(HistoryWindow::Purchase)));
        } catch (const std::exception& e) {
            showError(e);
        }
    }
    AanFaktuurGeskForm = this;
    created();
}

TAanFaktuurGeskForm::~TAanFaktuurGeskForm() {
    // A later instance may have taken over the global pointer, and that one must survive this
    // destructor.
    if (AanFaktuurGeskForm == this) AanFaktuurGeskForm = nullptr;
}

void TAanFaktuurGeskForm::buildWindow() {
    setWindowTitle("Aankoop Faktuur Geskiedenis");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    auto* grid = new QGridLayout;
    auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        return e;
    };
    FaktuurCombo = new QComboBox(this);
    FaktuurCombo->setObjectName("FaktuurCombo");
    FaktuurCombo->setMinimumWidth(190);
    PeriodeBeskrywing = box("PeriodeBeskrywing");
    Datum = box("Datum");
    SubTotaal = box("SubTotaal");
    BTWTotaal = box("BTWTotaal");
    Totaal = box("Totaal");
    const char* captions[] = {"Invoice Number", "Period", "Date", "Exclusive", "VAT Total", "Invoice Total"};
    QWidget* boxes[] = {FaktuurCombo, PeriodeBeskrywing, Datum, SubTotaal, BTWTotaal, Totaal};
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(new QLabel(captions[i], this), i, 0);
        grid->addWidget(boxes[i], i, 1);
    }
    root->addLayout(grid);
    auto* sold = new QGroupBox("Company to whom sold", this);
    auto* soldLayout = new QVBoxLayout(sold);
    auto label = [sold](const char* name) {
        auto* l = new QLabel(sold);
        l->setObjectName(name);
        return l;
    };
    Adres1 = label("Adres1");
    Adres2 = label("Adres2");
    Adres3 = label("Adres3");
    Poskode = label("Poskode");
    for (QLabel* l : {Adres1, Adres2, Adres3, Poskode}) soldLayout->addWidget(l);
    root->addWidget(sold);
    connect(FaktuurCombo, &QComboBox::currentIndexChanged, this, [this] { FaktuurComboChange(); });
    resize(520, 380);
}

void TAanFaktuurGeskForm::fillNumbers(const std::vector<std::string>& numbers) {
    {
        // Adding the first item to an empty combo box already changes its index and would trigger
        // a database read. Signals are blocked until the list is complete, then FaktuurComboChange
        // is called once by hand, which also covers the empty list.
        const QSignalBlocker block(FaktuurCombo);
        FaktuurCombo->clear();
        for (const std::string& n : numbers) FaktuurCombo->addItem(QString::fromStdString(n));
        FaktuurCombo->setCurrentIndex(numbers.empty() ? -1 : 0);
    }
    FaktuurComboChange();
}

void TAanFaktuurGeskForm::BesigtigFaktuur(const QString& number) {
    std::optional<HistoryHeader> h;
    try {
        if (vt::Connection* year = yearConnection()) h = readHistoryHeader(*year, number.toStdString());
    } catch (const std::exception& e) {
        showError(e);
    }
    // A number that exists but belongs to another history window is treated like one that was not
    // found.
    if (h && historyWindowFor(h->type) != HistoryWindow::Purchase) h.reset();
    // The list gets the number as stored, which may differ in case from the one asked for. With no
    // header the list is empty, the index becomes -1 and the header boxes are blanked.
    fillNumbers(h ? std::vector<std::string>{h->number} : std::vector<std::string>{});
    FaktuurCombo->setEnabled(false);
}

void TAanFaktuurGeskForm::FaktuurComboChange() {
    vt::Connection* year = yearConnection();
    std::optional<HistoryHeader> h;
    HistoryAddress a;
    QString period;
    try {
        // Index -1 means nothing is selected. h then stays empty, and the code below clears the
        // boxes instead of leaving the previous document on show.
        if (year && FaktuurCombo->currentIndex() >= 0) h = readHistoryHeader(*year, FaktuurCombo->currentText().toStdString());
        if (h) {
            // Only the first seven characters of client select the address; a shorter value is
            // used whole, since substr stops at the end of the text.
            a = historyAddress(*year, h->client.substr(0, 7));
            period = periodDescription(*year, h->period, " to ");
        }
    } catch (const std::exception& e) {
        showError(e);
        h.reset();
    }
    // Stored even when empty, so shownHeader() never returns the document of an earlier selection.
    header_ = h;
    PeriodeBeskrywing->setText(period);
    // A header can exist without a date, so the date is tested separately; the amounts need only
    // the header.
    Datum->setText(h && h->date ? QString::fromStdString(h->date->toShort()) : QString());
    SubTotaal->setText(h ? QString::fromStdString(h->subTotal.toString(2)) : QString());
    BTWTotaal->setText(h ? QString::fromStdString(h->vat.toString(2)) : QString());
    Totaal->setText(h ? QString::fromStdString(h->total.toString(2)) : QString());
    Adres1->setText(a.Adreslyn1);
    Adres2->setText(a.Adreslyn2);
    Adres3->setText(a.Adreslyn3);
    Poskode->setText(a.Poskode);
}
