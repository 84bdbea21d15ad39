/*
 * Builds the frame the lookup dialogs share and runs their accept and cancel logic. Each show
 * clears OK, reopens the bound table and then calls prepareShow. The accept button, a double click
 * in a grid and plain Enter all meet in OKButtonClick, which asks canAccept, lets takeChoice
 * settle the choice and only then sets OK.
 */
#include "LookupBase.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "DataUnit.h"

TLookupBase::TLookupBase(QWidget* owner, const QString& name, const QString& caption, const QString& cancelCaption,
                         const QString& hint)
    : vt::Form(owner, name) {
    setWindowTitle(caption);
    DataSource1 = new vt::DataSource(this, "DataSource1");
    DataSource1->setDataset(&LookupTable);
    DataSource1->setAutoEdit(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    body_ = new QVBoxLayout();
    body_->setContentsMargins(4, 4, 4, 4);
    outer->addLayout(body_, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* bar = new QHBoxLayout(Panel1);
    // The cancel button keeps 5 pixels from the bar's right edge however the dialog is sized.
    bar->setContentsMargins(5, 5, 5, 5);
    OKButton = new QPushButton("AANVAAR", Panel1);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    OKButton->setAutoDefault(false);
    HintLabel = new QLabel(hint, Panel1);
    HintLabel->setObjectName("HintLabel");
    HintLabel->setVisible(!hint.isEmpty());
    CancelButton = new QPushButton(cancelCaption, Panel1);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setAutoDefault(false);
    bar->addWidget(OKButton);
    bar->addSpacing(8);
    bar->addWidget(HintLabel, 1);
    // A hidden label takes no room in the layout, so without a hint this stretch is what pushes
    // the cancel button to the right.
    if (hint.isEmpty()) bar->addStretch(1);
    bar->addWidget(CancelButton);
    outer->addWidget(Panel1);

    connect(OKButton, &QPushButton::clicked, this, &TLookupBase::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TLookupBase::CancelButtonClick);
}

TLookupBase::~TLookupBase() {
    // The data source is a child freed by the base destructor, after the member LookupTable is
    // gone, so it is detached first.
    DataSource1->setDataset(nullptr);
}

vt::DBGrid* TLookupBase::makeGrid(const QString& name, const QList<vt::GridColumn>& columns) {
    auto* grid = new vt::DBGrid(this, name);
    grid->setDataSource(DataSource1);
    grid->setColumns(columns);
    grid->setReadOnly(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { OKButtonClick(); });
    body_->addWidget(grid, 1);
    return grid;
}

void TLookupBase::formShow() {
    OK = false;
    if (!LookupTable.tableName().empty() && FormData) {
        // Always the current rows of the open year; the caller's filter survives the reopening.
        LookupTable.close();
        LookupTable.setConnection(&FormData->ConnectionYear);
        // Without an open year the table stays closed, and prepareShow still runs.
        if (FormData->ConnectionYear.connected()) LookupTable.open();
    }
    prepareShow();
}

void TLookupBase::OKButtonClick() {
    if (!canAccept()) return;
    // If takeChoice throws, OK keeps the false it got in formShow.
    takeChoice();
    OK = true;
    setModalResult(vt::mrOk);
    // Without a modal loop to end, the window has to be closed here.
    if (!inModalRun()) close();
}

void TLookupBase::CancelButtonClick() {
    OK = false;
    setModalResult(vt::mrCancel);
    if (!inModalRun()) close();
}

bool TLookupBase::keyPreview(QKeyEvent* event) {
    // Qt marks Enter on the keypad with KeypadModifier, which would fail the test for no
    // modifiers. The key counts as handled even when canAccept refuses.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        OKButtonClick();
        return true;
    }
    return false;
}
