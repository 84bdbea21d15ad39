/*
 * Offers the transaction capture windows as two groups of buttons, group entries and single
 * entries. The menu lives for the whole run, but a capture window is created on its click, shown
 * modally and deleted when it closes, with its global pointer set for just that time. On each
 * showing the menu reads the VAT basis from the working folder, which openYear has pointed at the
 * open year, and enables or disables cheques and deposits accordingly.
 */
#include "TransUnit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "BondelF.h"
#include "DebiteureBondelF.h"
#include "DepUnit.h"
#include "JoernaalUnit.h"
#include "KrediteureBondelF.h"
#include "TjekUnit.h"
#include "Dialogs.h"
#include "InvoiceUnit.h"
#include "ProgramFolder.h"
#include "VatBasis.h"

using namespace vt;

TTransForm* TransForm = nullptr;

namespace {

// The owner is the button's parent, so Qt frees it with that widget. The object name repeats the
// member's name.
QPushButton* menuButton(QWidget* owner, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(name);
    b->setMinimumSize(180, 34);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

TTransForm::TTransForm(QWidget* owner) : Form(owner, "TransForm") {
    setWindowTitle("Transactions");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 14);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(14);

    GroupBox1 = new QGroupBox("Group Entries", this);
    GroupBox1->setObjectName("GroupBox1");
    auto* group = new QVBoxLayout(GroupBox1);
    BankPayButton = menuButton(GroupBox1, "BankPayButton", "Bank Payments");
    BankDepButton = menuButton(GroupBox1, "BankDepButton", "Bank Deposits");
    KredBondelButton = menuButton(GroupBox1, "KredBondelButton", "Credit Purchases");
    DebBondelButton = menuButton(GroupBox1, "DebBondelButton", "Credit Sales");
    JoernaalButton = menuButton(GroupBox1, "JoernaalButton", "Journal");
    // The order in this list is the order on screen, whatever the order of creation above.
    for (QPushButton* b : {BankPayButton, BankDepButton, KredBondelButton, DebBondelButton, JoernaalButton})
        group->addWidget(b);
    group->addStretch(1);

    GroupBox2 = new QGroupBox("Single Entries", this);
    GroupBox2->setObjectName("GroupBox2");
    auto* single = new QVBoxLayout(GroupBox2);
    TjekButton = menuButton(GroupBox2, "TjekButton", "Cheques");
    DepButton = menuButton(GroupBox2, "DepButton", "Deposits");
    InvoiceButton = menuButton(GroupBox2, "InvoiceButton", "Sales Invoices");
    for (QPushButton* b : {TjekButton, DepButton, InvoiceButton}) single->addWidget(b);
    single->addStretch(1);

    columns->addWidget(GroupBox1);
    columns->addWidget(GroupBox2);
    root->addLayout(columns);
    root->addSpacing(8);

    ExitButton = menuButton(this, "ExitButton", "Exit");
    ExitButton->setMinimumWidth(120);
    auto* exitRow = new QHBoxLayout;
    exitRow->addStretch(1);
    exitRow->addWidget(ExitButton);
    exitRow->addStretch(1);
    root->addLayout(exitRow);
    root->setSizeConstraint(QLayout::SetFixedSize);

    connect(BankPayButton, &QPushButton::clicked, this, &TTransForm::BankPayButtonClick);
    connect(BankDepButton, &QPushButton::clicked, this, &TTransForm::BankDepButtonClick);
    connect(KredBondelButton, &QPushButton::clicked, this, &TTransForm::KredBondelButtonClick);
    connect(DebBondelButton, &QPushButton::clicked, this, &TTransForm::DebBondelButtonClick);
    connect(JoernaalButton, &QPushButton::clicked, this, &TTransForm::JoernaalButtonClick);
    connect(TjekButton, &QPushButton::clicked, this, &TTransForm::TjekButtonClick);
    connect(DepButton, &QPushButton::clicked, this, &TTransForm::DepButtonClick);
    connect(InvoiceButton, &QPushButton::clicked, this, &TTransForm::InvoiceButtonClick);
    connect(ExitButton, &QPushButton::clicked, this, &TTransForm::ExitButtonClick);
    created();
}

bool TTransForm::VatBasisAllowsSingleEntries() const {
    // Depends on the working folder being that of the open year at the moment of the call. Any
    // basis other than Invoice gives false.
    return capture::readVatBasis(workingFolder()) == capture::VatBasis::Invoice;
}

void TTransForm::formShow() {
    // Worked out again on each showing, because the same menu object serves one year after
    // another. Sales Invoices is not tied to the basis and stays enabled.
    SingleEntriesAllowed = VatBasisAllowsSingleEntries();
    TjekButton->setEnabled(SingleEntriesAllowed);
    DepButton->setEnabled(SingleEntriesAllowed);
}

namespace {

// Payments and deposits share one window class and differ in the page shown first: false selects
// TabSheet1, true TabSheet2. That choice is why they do not go through showCaptureWindow.
void showBankBatch(QWidget* owner, bool deposits) {
    try {
        // If the constructor throws, the assignment does not happen: the global keeps its old
        // value, the message is shown and there is nothing to delete.
        BondelForm = new TBondelForm(owner);
    } catch (const std::exception& e) {
        messageDlg(QString::fromStdString(e.what()), MsgType::Error, Buttons::Ok);
        return;
    }
    // The page is chosen before showModal, which does not return until the window has closed.
    BondelForm->PageControl1->setCurrentWidget(deposits ? BondelForm->TabSheet2 : BondelForm->TabSheet1);
    BondelForm->showModal();
    delete BondelForm;
    BondelForm = nullptr;
}

}  // namespace

void TTransForm::BankPayButtonClick() { showBankBatch(this, false); }
void TTransForm::BankDepButtonClick() { showBankBatch(this, true); }

namespace {

// Creates a capture window into its global instance, shows it modally and frees it when it closes.
template <class Window>
void showCaptureWindow(QWidget* owner, Window*& instance) {
    try {
        // The instance is a reference to the global pointer, so other code can reach the window
        // through it while it is open. Tjek, Dep, Joernaal and both credit windows pass their own
        // global, from which the compiler also deduces the window type.
        instance = new Window(owner);
    } catch (const std::exception& e) {
        messageDlg(QString::fromStdString(e.what()), MsgType::Error, Buttons::Ok);
        return;
    }
    instance->showModal();
    delete instance;
    // Reset after the delete, so that a later test of the global does not find a freed window.
    instance = nullptr;
}

}  // namespace

void TTransForm::KredBondelButtonClick() { showCaptureWindow(this, KrediteureBondelForm); }
void TTransForm::DebBondelButtonClick() { showCaptureWindow(this, DebiteureBondelForm); }
void TTransForm::JoernaalButtonClick() { showCaptureWindow(this, JoernaalForm); }
void TTransForm::TjekButtonClick() { showCaptureWindow(this, TjekForm); }
void TTransForm::DepButtonClick() { showCaptureWindow(this, DepForm); }

// Follows the same steps as showCaptureWindow, written out for InvoiceForm: create, report a
// failed construction, show, delete, reset.
void TTransForm::InvoiceButtonClick() {
    try {
        InvoiceForm = new TInvoiceForm(this);
    } catch (const std::exception& e) {
        messageDlg(QString::fromStdString(e.what()), MsgType::Error, Buttons::Ok);
        return;
    }
    InvoiceForm->showModal();
    delete InvoiceForm;
    InvoiceForm = nullptr;
}

// Closes the menu without destroying it; freeLongLivedWindows does that at the end of the run.
void TTransForm::ExitButtonClick() { close(); }
