/*
 * Shows a column of buttons that lead to the setup windows of the open year. The constructor
 * builds the buttons from one table and connects them to their handlers. The handlers follow three
 * patterns: a window made for this one use, a long-lived window reached through its global
 * pointer, or a window shown while the menu stays in view. The menu itself outlives a single year,
 * so its heading is filled in on showing and not on construction.
 */
#include "OpstelUnit.h"

#include "BTWunit.h"
#include "CostOpstelF.h"
#include "FaktuurOpstelF.h"
#include "IntKvF.h"
#include "KVOpstelF.h"
#include "KodelysUnit.h"
#include "PeriodeOpstelF.h"
#include "RekOpstelF.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "OpenUnit.h"
#include "RegistreerUnit.h"

using namespace vt;

TOpstelform* Opstelform = nullptr;

TOpstelform::TOpstelform(QWidget* owner) : Form(owner, "Opstelform") {
    setWindowTitle("Setup");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 14, 20, 14);
    root->setSpacing(6);

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    QFont f = Label1->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 6);
    Label1->setFont(f);
    QPalette p = Label1->palette();
    p.setColor(QPalette::WindowText, QColor(128, 0, 0));
    Label1->setPalette(p);
    root->addWidget(Label1);
    root->addSpacing(6);

    // Holds the address of the member pointer, so the loop can both create a button and store it
    // in the right field. A new button needs a row here and its own connect below; the order of
    // the rows is the order on screen.
    struct Item { QPushButton** member; const char* name; const char* caption; };
    const Item items[] = {{&FirmaButton, "FirmaButton", "Company"},
                          {&PeriodeButton, "PeriodeButton", "Periods"},
                          {&KVOpstelButton, "KVOpstelButton", "External Cash Flow"},
                          {&KodelysButton, "KodelysButton", "General Ledger Code List"},
                          {&IntKvButton, "IntKvButton", "Internal Cash Flow"},
                          {&BTWButton, "BTWButton", "VAT Codes"},
                          {&CostButton, "CostButton", "Costing Codes"},
                          {&RekOpstelButton, "RekOpstelButton", "Deb/Cred Details"},
                          {&FaktuurOpstelButton, "FaktuurOpstelButton", "Invoice Setup"},
                          {&ExitButton, "ExitButton", "Exit"}};
    for (const Item& it : items) {
        auto* b = new QPushButton(it.caption, this);
        b->setObjectName(it.name);
        b->setMinimumSize(230, 32);
        b->setAutoDefault(false);
        *it.member = b;
        // This test works because the line above has just stored b in its member: on the last row
        // ExitButton already equals b, while on the earlier rows it is still null. Exit gets a gap
        // above it and a centred row of its own, with a smaller minimum width than the 230 of the
        // others.
        if (b == ExitButton) {
            root->addSpacing(10);
            auto* row = new QHBoxLayout;
            row->addStretch(1);
            row->addWidget(b);
            row->addStretch(1);
            b->setMinimumWidth(120);
            root->addLayout(row);
        } else {
            root->addWidget(b);
        }
    }
    // The layout keeps the window at its size hint, so the user cannot resize it.
    root->setSizeConstraint(QLayout::SetFixedSize);

    connect(FirmaButton, &QPushButton::clicked, this, &TOpstelform::FirmaButtonClick);
    connect(PeriodeButton, &QPushButton::clicked, this, &TOpstelform::PeriodeButtonClick);
    connect(KodelysButton, &QPushButton::clicked, this, &TOpstelform::KodelysButtonClick);
    connect(KVOpstelButton, &QPushButton::clicked, this, &TOpstelform::KVOpstelButtonClick);
    connect(IntKvButton, &QPushButton::clicked, this, &TOpstelform::IntKvButtonClick);
    connect(BTWButton, &QPushButton::clicked, this, &TOpstelform::BTWButtonClick);
    connect(CostButton, &QPushButton::clicked, this, &TOpstelform::CostButtonClick);
    connect(RekOpstelButton, &QPushButton::clicked, this, &TOpstelform::RekOpstelButtonClick);
    connect(FaktuurOpstelButton, &QPushButton::clicked, this, &TOpstelform::FaktuurOpstelButtonClick);
    connect(ExitButton, &QPushButton::clicked, this, &TOpstelform::ExitButtonClick);
    created();
}

// Read again on each showing, because another year may have been opened since the last one.
// Without an open-year dialog the heading is empty.
void TOpstelform::formShow() { Label1->setText(FormOpen ? FormOpen->Label2->text() : QString()); }

// The one company details window of the open year: shown over the setup menu, which stays, and kept.
void TOpstelform::FirmaButtonClick() {
    if (FormRegistreer) FormRegistreer->showModal();
}

namespace {

// A window created for one use, shown modally over the hidden menu and freed.
template <class T>
void runCreated(QWidget* menu) {
    // A local object, so each click starts with fresh fields and the window is destroyed when the
    // modal run ends, also by an exception.
    T window;
    showModalHiding(menu, window);
}

}  // namespace

void TOpstelform::PeriodeButtonClick() { runCreated<TPeriodeOpstelForm>(this); }
// KodelysForm and BTWForm are dereferenced without a test: they must exist before this menu is
// used, which createLongLivedWindows ensures by creating them ahead of it.
void TOpstelform::KodelysButtonClick() { showModalHiding(this, *KodelysForm); }
void TOpstelform::BTWButtonClick() { showModalHiding(this, *BTWForm); }
void TOpstelform::CostButtonClick() { runCreated<TCostOpstelForm>(this); }
void TOpstelform::RekOpstelButtonClick() { runCreated<TRekOpstelForm>(this); }
void TOpstelform::FaktuurOpstelButtonClick() { runCreated<TFaktuurOpstelForm>(this); }
void TOpstelform::KVOpstelButtonClick() { runCreated<TKVOpstelForm>(this); }

// The budget grid opens over the setup menu, which stays in view.
void TOpstelform::IntKvButtonClick() {
    TIntKvForm window;
    window.showModal();
}

void TOpstelform::ExitButtonClick() { close(); }
