/*
 * Serves one open company-year: buttons and popup menus lead to its windows, and closing the menu
 * closes the year's database connections. formCreate makes the shared FormRegistreer, formShow
 * reads the company name from it and FormDestroy frees it. Windows mostly run through runHidden,
 * which takes the menu off the screen meanwhile; a few open over it. Some are globals borrowed
 * from elsewhere, others are created for one click and freed on return. A completed year-end
 * closes the menu too, by way of JaarSluitGedoen.
 */
#include "MenuUnit.h"

#include "AgeAnalysis.h"
#include "FaktuurGeskF.h"
#include "GrootbUnit.h"
#include "KontantF.h"
#include "KosteF.h"
#include "OuderdomF.h"
#include "ReconF.h"
#include "RenteF.h"
#include "SkuldDelgF.h"
#include "StateF.h"

#include <QAction>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "DataUnit.h"
#include "Desktop.h"
#include "FileResolver.h"
#include "OpenUnit.h"
#include "OpstelUnit.h"
#include "ProgramFolder.h"
#include "RegistreerUnit.h"
#include "TransUnit.h"
#include "UnitJaarafsluit.h"

using namespace vt;

TMenuform* Menuform = nullptr;

namespace {

const QColor kMaroon(128, 0, 0);

// Enlarges relative to the label's present font, which must be sized in points. From a 9-point
// font the company name, with 4 more, becomes 13 and the year name, with 2 more, becomes 11.
void makeHeading(QLabel* label, int pointsMore) {
    QFont f = label->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + pointsMore);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, kMaroon);
    label->setPalette(p);
    label->setAlignment(Qt::AlignCenter);
}

// Used as a title line at the top of a popup menu: visible, but it cannot be chosen.
QAction* disabledItem(QMenu* menu, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setEnabled(false);
    return a;
}

}  // namespace

TMenuform::TMenuform(QWidget* owner) : Form(owner, "Menuform") {
    setWindowTitle("Main Menu");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(6);

    Label3 = new QLabel(this);
    Label3->setObjectName("Label3");
    makeHeading(Label3, 4);
    Label5 = new QLabel(this);
    Label5->setObjectName("Label5");
    makeHeading(Label5, 2);
    root->addWidget(Label3);
    root->addWidget(Label5);
    root->addSpacing(10);

    TransButton = makeButton("TransButton", "Transactions");
    DebiteureButton = makeButton("DebiteureButton", "Debtors");
    FaktuurGeskButton = makeButton("FaktuurGeskButton", "Invoice history");
    KVButton = makeButton("KVButton", "Cash Flow");
    JaarafsluitButton = makeButton("JaarafsluitButton", "Year End");
    GrootbButton = makeButton("GrootbButton", "General Ledger");
    KrediteureButton = makeButton("KrediteureButton", "Creditors");
    ReconButton = makeButton("ReconButton", "Reconciliation");
    KosteButton = makeButton("KosteButton", "Costing");
    OpstelButton = makeButton("OpstelButton", "Setup");
    CloseButton = makeButton("CloseButton", "Close");

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    // Entries with the same index share a row, so index 1 puts Debtors beside Creditors. A button
    // added to one column needs a partner in the other, and the loop's 5 must follow the length of
    // both arrays.
    QPushButton* const left[] = {TransButton, DebiteureButton, FaktuurGeskButton, KVButton, JaarafsluitButton};
    QPushButton* const right[] = {GrootbButton, KrediteureButton, ReconButton, KosteButton, OpstelButton};
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(left[i], i, 0);
        grid->addWidget(right[i], i, 1);
    }
    root->addLayout(grid);
    root->addSpacing(10);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(CloseButton);
    closeRow->addStretch(1);
    root->addLayout(closeRow);
    // Ties the window to the layout's preferred size: the user cannot resize it, and it grows by
    // itself when formShow fills in a long company name.
    root->setSizeConstraint(QLayout::SetFixedSize);

    // The menus are children of the window and are freed with it. They stay unseen until popUp
    // shows them.
    DebiteureMenu = new QMenu(this);
    DebiteureMenu->setObjectName("DebiteureMenu");
    DebTitle = disabledItem(DebiteureMenu, "Debtors");
    DebiteureMenu->addSeparator()->setEnabled(false);
    DebOuderdom = DebiteureMenu->addAction("Age analysis");
    DebState = DebiteureMenu->addAction("Statements");
    DebRente = DebiteureMenu->addAction("Interest Levy");

    KrediteureMenu = new QMenu(this);
    KrediteureMenu->setObjectName("KrediteureMenu");
    KredTitle = disabledItem(KrediteureMenu, "Creditors");
    KrediteureMenu->addSeparator()->setEnabled(false);
    KredOuderdom = KrediteureMenu->addAction("Age analysis");
    KrediteureMenu->addSeparator();
    KredSkuldDelg = KrediteureMenu->addAction("Debt Settlement Report");

    KVPopup = new QMenu(this);
    KVPopup->setObjectName("KVPopup");
    KVProgram = KVPopup->addAction("External Program");
    KVData = KVPopup->addAction("External Data");


    // The two title entries have no connection because they are disabled.
    connect(TransButton, &QPushButton::clicked, this, &TMenuform::TransButtonClick);
    connect(DebiteureButton, &QPushButton::clicked, this, &TMenuform::DebiteureButtonClick);
    connect(KrediteureButton, &QPushButton::clicked, this, &TMenuform::KrediteureButtonClick);
    connect(KVButton, &QPushButton::clicked, this, &TMenuform::KVButtonClick);
    connect(OpstelButton, &QPushButton::clicked, this, &TMenuform::OpstelButtonClick);
    connect(GrootbButton, &QPushButton::clicked, this, &TMenuform::GrootbButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &TMenuform::CloseButtonClick);
    connect(KosteButton, &QPushButton::clicked, this, &TMenuform::KosteButtonClick);
    connect(JaarafsluitButton, &QPushButton::clicked, this, &TMenuform::JaarafsluitButtonClick);
    connect(KVProgram, &QAction::triggered, this, &TMenuform::KVProgramClick);
    connect(KVData, &QAction::triggered, this, &TMenuform::KVDataClick);
    connect(DebOuderdom, &QAction::triggered, this, &TMenuform::DebOuderdomClick);
    connect(KredOuderdom, &QAction::triggered, this, &TMenuform::KredOuderdomClick);
    connect(DebState, &QAction::triggered, this, &TMenuform::DebStateClick);
    connect(KredSkuldDelg, &QAction::triggered, this, &TMenuform::KredSkuldDelgClick);
    connect(ReconButton, &QPushButton::clicked, this, &TMenuform::ReconButtonClick);
    connect(FaktuurGeskButton, &QPushButton::clicked, this, &TMenuform::FaktuurGeskButtonClick);
    connect(DebRente, &QAction::triggered, this, &TMenuform::DebRenteClick);
    // Called once the widgets and connections are complete, so the creation step can count on
    // them.
    created();
}

// Cleans up here and not in formClose, so FormRegistreer lasts as long as the menu object and not
// just until it is closed.
TMenuform::~TMenuform() { FormDestroy(); }

QPushButton* TMenuform::makeButton(const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setMinimumSize(190, 36);
    // Keeps Enter from pressing whichever button the dialog would otherwise pick as its default.
    b->setAutoDefault(false);
    return b;
}

void TMenuform::formCreate() {
    // The one company details window of the open year; the report headings read it.
    FormRegistreer = new TFormRegistreer();
}

void TMenuform::formShow() {
    // Both headings are read afresh when this runs, so a company name changed in the meantime
    // appears. The year's name comes from the open dialog, which is still alive while the menu
    // runs from it; without that dialog the heading is empty.
    Label5->setText(FormOpen ? FormOpen->Label2->text() : QString());
    Dataset& firma = FormRegistreer->Table1;
    // The record is read only when the table is open and has one; otherwise the heading stays
    // empty.
    Label3->setText(firma.active() && !firma.isEmpty() ? QString::fromStdString(firma["Naam"].asString()) : QString());
}

// Leaves the proposed close action as it is. Both year connections are closed, since a year-end
// works with a second year beside the open one.
void TMenuform::formClose(CloseAction& action) {
    (void)action;
    FormData->ConnectionYear.close();
    FormData->ConnectionNewYear.close();
}

void TMenuform::FormDestroy() {
    // This runs from the destructor, where an escaping exception would end the program, and it
    // would also skip freeing FormRegistreer below.
    try {
        setWorkingFolder(programFolder());
    } catch (...) {
        // Nothing to put right at this point: the next open or New sets the working folder again.
    }
    delete FormRegistreer;
    // Nulled so that a later test of the global does not find a freed window.
    FormRegistreer = nullptr;
}

// Takes no ownership. The window must live until the modal run has ended, which callers ensure
// with a local unique_ptr or by passing a global.
void TMenuform::runHidden(Form* window) { showModalHiding(this, *window); }

void TMenuform::popUp(QMenu* menu, QPushButton* button) {
    // At the button's upper right corner.
    const QPoint corner(button->x() + button->width(), button->y());
    // Returns at once, without waiting for a choice; the chosen entry arrives later through its
    // triggered connection.
    menu->popup(mapToGlobal(corner));
}

void TMenuform::TransButtonClick() { runHidden(TransForm); }
void TMenuform::DebiteureButtonClick() { popUp(DebiteureMenu, DebiteureButton); }
void TMenuform::KrediteureButtonClick() { popUp(KrediteureMenu, KrediteureButton); }
void TMenuform::KVButtonClick() { popUp(KVPopup, KVButton); }
void TMenuform::OpstelButtonClick() { runHidden(Opstelform); }

void TMenuform::GrootbButtonClick() {
    // Copied before the window is shown, so that the ledger opens with the current company name.
    GrootbForm->Label1->setText(Label3->text());
    runHidden(GrootbForm);
}
void TMenuform::CloseButtonClick() { close(); }

void TMenuform::KVProgramClick() {
    // A separate program beside ours; whether it started is not checked.
    startProgram(QString::fromStdString(resolveNoCase(programFolder(), "Geldplan.exe").string()));
}

// A fresh window for each click, so nothing entered in an earlier one carries over; it is freed
// when the modal run returns.
void TMenuform::KVDataClick() {
    auto window = std::make_unique<TKontantForm>();
    runHidden(window.get());
}

// One window serves both sides. Kred and the account filter must both be set from the same flag
// before the window is shown, or the report would treat one side's accounts as the other's.
void TMenuform::openAgeAnalysis(bool creditors) {
    auto window = std::make_unique<TOuderdomForm>();
    if (creditors) window->Kred = true;
    window->GBTable.setFilter(
        vt::ledger::ageAccountFilter(creditors ? vt::ledger::AgeSide::Creditors : vt::ledger::AgeSide::Debtors));
    // The filter is switched on and the rows reread only for an open table. On a closed one just
    // the filter text is set.
    if (window->GBTable.active()) {
        window->GBTable.setFiltered(true);
        window->GBTable.refresh();
    }
    runHidden(window.get());
}

void TMenuform::DebOuderdomClick() { openAgeAnalysis(false); }
void TMenuform::KredOuderdomClick() { openAgeAnalysis(true); }

void TMenuform::DebStateClick() {
    auto window = std::make_unique<TStateForm>();
    runHidden(window.get());
}

void TMenuform::KredSkuldDelgClick() {
    // The schedule opens over the menu, which stays in view.
    auto window = std::make_unique<TSkuldDelgForm>();
    // Calls showModal directly, without runHidden, which is what leaves the menu on the screen.
    window->showModal();
}

void TMenuform::KosteButtonClick() {
    auto window = std::make_unique<TKosteForm>();
    runHidden(window.get());
}

void TMenuform::JaarafsluitButtonClick() {
    // Cleared first, so that an earlier year-end cannot close the menu when this one is cancelled.
    JaarSluitGedoen = false;
    if (!FormJaarafsluit) return;
    // The year-end window reports success through this callback. Leaving that window without
    // completing the close does not call it, and the flag stays false.
    FormJaarafsluit->yearEndDone = [this] { JaarSluitGedoen = true; };
    runHidden(FormJaarafsluit);
    // The year-end window is a global that can outlive this menu, and the callback holds a pointer
    // to the menu; left in place it could be called after the menu was freed.
    FormJaarafsluit->yearEndDone = nullptr;
    // The ended year is closed: the user goes on in the new one, opened from the main window.
    if (JaarSluitGedoen) close();
}

// The invoice history opens over the year menu, which stays in sight.
void TMenuform::FaktuurGeskButtonClick() {
    auto window = std::make_unique<TFaktuurGeskForm>();
    window->showModal();
}

// These two hand over the menu itself and leave creating and showing the window to the called
// function.
void TMenuform::ReconButtonClick() { showReconciliation(this); }
void TMenuform::DebRenteClick() { showInterestLevy(this); }
