/*
 * Asks for a range of days and a period, and hands them back through startDay, endDay and period.
 * formCreate fills the period list from the year's `Periodes` table and picks the defaults. The
 * list handlers then correct what the user chooses, so that the start day does not pass the end
 * day and the first period is not kept when there are others.
 */
#include "HerBondelF.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "DataUnit.h"

using namespace vt;

THerBondelForm* HerBondelForm = nullptr;

namespace {

// Adds the days in order from 1, so an entry's index is its day less one; startDay and endDay rely
// on this.
QComboBox* dayList(QWidget* owner, const char* name) {
    auto* c = new QComboBox(owner);
    c->setObjectName(name);
    for (int d = 1; d <= 31; ++d) c->addItem(QString::number(d));
    return c;
}

QLabel* label(QWidget* owner, const char* name, const QString& text) {
    auto* l = new QLabel(text, owner);
    l->setObjectName(name);
    return l;
}

}  // namespace

THerBondelForm::THerBondelForm(QWidget* owner) : Form(owner, "HerBondelForm") {
    setWindowTitle("Herhalende bondel invoer opsies");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Label1 = label(this, "Label1", "Start Day");
    BDList = dayList(this, "BDList");
    Label2 = label(this, "Label2", "End Day");
    EDList = dayList(this, "EDList");
    Label3 = label(this, "Label3", "Period");
    PerList = new QComboBox(this);
    PerList->setObjectName("PerList");
    PerList->setMaxVisibleItems(13);
    PerList->setMinimumWidth(280);
    BitBtn1 = makeButton(this, "BitBtn1", "Accept");
    BitBtn2 = makeButton(this, "BitBtn2", "Cancel");
    BitBtn1->setDefault(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(BDList, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(EDList, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(PerList, 2, 1);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 16, 18, 14);
    root->addLayout(grid);
    root->addSpacing(8);
    root->addLayout(buttonRow({BitBtn1, BitBtn2}));

    // `activated` fires for a choice by the user and not for setCurrentIndex, so a handler that
    // moves the other list does not set off that list's handler.
    connect(BDList, &QComboBox::activated, this, [this] { BDListChange(); });
    connect(EDList, &QComboBox::activated, this, [this] { EDListChange(); });
    connect(PerList, &QComboBox::activated, this, [this] { PerListChange(); });
    connect(BitBtn1, &QPushButton::clicked, this, &THerBondelForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &THerBondelForm::BitBtn2Click);

    created();
}

THerBondelForm::~THerBondelForm() {
    PerTable.close();
    if (HerBondelForm == this) HerBondelForm = nullptr;
}

void THerBondelForm::formCreate() {
    BDList->setCurrentIndex(0);
    // Index 30 is day 31, so the default range covers the whole month.
    EDList->setCurrentIndex(30);
    PerTable.setConnection(&FormData->ConnectionYear);
    PerTable.setIndexFieldNames("PeriodeNr");
    PerTable.open();
    const int nr = PerTable.fieldIndex("PeriodeNr");
    const int begin = PerTable.fieldIndex("BeginDatum");
    const int end = PerTable.fieldIndex("EindDatum");
    for (int r = 0; r < PerTable.recordCount(); ++r) {
        const Value n = PerTable.valueAt(r, nr);
        const QString text = QString::number(n.toInt()) + " - " +
                             QString::fromStdString(PerTable.valueAt(r, begin).toDate().toShort()) + " to " +
                             QString::fromStdString(PerTable.valueAt(r, end).toDate().toShort());
        // The period number travels as the entry's data, so period() does not depend on the
        // entry's position or text.
        PerList->addItem(text, QVariant::fromValue<qlonglong>(n.toInt()));
    }
    PerTable.close();
    // Picks the second entry when there is one; a single entry gives index 0 and an empty list -1,
    // for which period() answers nullopt.
    PerList->setCurrentIndex(PerList->count() > 1 ? 1 : PerList->count() - 1);
    adjustSize();
    setFixedSize(sizeHint());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

int THerBondelForm::startDay() const { return BDList->currentIndex() + 1; }
int THerBondelForm::endDay() const { return EDList->currentIndex() + 1; }

std::optional<int64_t> THerBondelForm::period() const {
    if (PerList->currentIndex() < 0) return std::nullopt;
    return PerList->currentData().toLongLong();
}

void THerBondelForm::BDListChange() {
    // With days 5 to 10 chosen, a start day of 20 moves the end day to 20 as well.
    if (BDList->currentIndex() > EDList->currentIndex()) EDList->setCurrentIndex(BDList->currentIndex());
}

void THerBondelForm::EDListChange() {
    if (EDList->currentIndex() < BDList->currentIndex()) BDList->setCurrentIndex(EDList->currentIndex());
}

void THerBondelForm::PerListChange() {
    // The first entry, the lowest period number, jumps to the second unless it is the only one.
    if (PerList->currentIndex() == 0 && PerList->count() > 1) PerList->setCurrentIndex(1);
}

void THerBondelForm::BitBtn1Click() { setModalResult(mrOk); }
void THerBondelForm::BitBtn2Click() { setModalResult(mrCancel); }
