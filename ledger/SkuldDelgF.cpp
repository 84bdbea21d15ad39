/*
 * Leads the user through a debt settlement in two stages that share one window. First a period is
 * chosen; accepting it recalculates the ledger totals and refills the schedule in DelgTable from
 * them. Then the schedule can be edited in the grid, and accepting that projects it over the
 * periods, shows the report and closes the window. setEditing() switches between the stages, and
 * period_ carries the chosen period from the first to the second. The account figures come from
 * the ledger window's HTable, so the calculations need GrootbForm to exist.
 */
#include "SkuldDelgF.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "Connection.h"
#include "DataControls.h"
#include "DataUnit.h"
#include "DebtSettlement.h"
#include "Dialogs.h"
#include "GrootbUnit.h"
#include "SkuldVerslagF.h"

TSkuldDelgForm* SkuldDelgForm = nullptr;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Keeps the Enter key in a dialog from pressing whichever button happens to be the automatic
    // default.
    b->setAutoDefault(false);
    return b;
}

// A control's background in the window colour while it takes input, the button-face colour while not.
void paintBackground(QWidget* w, bool open) {
    QPalette p = w->palette();
    // The colours come from the style's standard palette and not from the widget's own, whose Base
    // may already have been changed by an earlier call.
    p.setColor(QPalette::Base, w->style()->standardPalette().color(open ? QPalette::Base : QPalette::Button));
    w->setPalette(p);
}

}  // namespace

TSkuldDelgForm::TSkuldDelgForm(QWidget* owner) : vt::Form(owner, "SkuldDelgForm") {
    setWindowTitle("Debt Settlement");
    DelgTable.setIndexFieldNames("GBRek");
    DelgSource = new vt::DataSource(this, "DelgSource");
    DelgSource->setDataset(&DelgTable);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Label1 = new QLabel("Current Period", this);
    Label1->setObjectName("Label1");
    PerList = new QComboBox(this);
    PerList->setObjectName("PerList");
    // Room for periods 0 to 12 without scrolling.
    PerList->setMaxVisibleItems(13);
    PerList->setMinimumWidth(260);
    Label1->setBuddy(PerList);
    AanButton = pushButton(this, "AanButton", "Accept");
    KanselButton = pushButton(this, "KanselButton", "Cancel");
    top->addWidget(Label1);
    top->addWidget(PerList);
    top->addStretch(1);
    top->addWidget(AanButton);
    top->addWidget(KanselButton);
    layout->addLayout(top);

    DBNavigator1 = new vt::DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(DelgSource);
    DBNavigator1->setVisibleButtons({vt::NavButton::First, vt::NavButton::Prior, vt::NavButton::Next,
                                     vt::NavButton::Last, vt::NavButton::Insert, vt::NavButton::Delete,
                                     vt::NavButton::Post, vt::NavButton::Cancel});
    layout->addWidget(DBNavigator1);
    DBGrid1 = new vt::DBGrid(this, "DBGrid1");
    DBGrid1->setDataSource(DelgSource);
    // These captions are the bare field names; formCreate() replaces them once the year's tables
    // are open.
    DBGrid1->setColumns({{"GBRek", "GBRek", 80}, {"Rekening", "Rekening", 260}, {"Debiet", "Debiet", 110},
                         {"Krediet", "Krediet", 110}});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setMinimumSize(620, 320);
    layout->addWidget(DBGrid1, 1);

    AanvaarButton = pushButton(this, "AanvaarButton", "Accept");
    KanselleerButton = pushButton(this, "KanselleerButton", "Cancel");
    layout->addLayout(vt::buttonRow({AanvaarButton, KanselleerButton}));
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a dialog border

    connect(AanButton, &QPushButton::clicked, this, &TSkuldDelgForm::AanButtonClick);
    connect(KanselButton, &QPushButton::clicked, this, &TSkuldDelgForm::KanselButtonClick);
    connect(AanvaarButton, &QPushButton::clicked, this, &TSkuldDelgForm::AanvaarButtonClick);
    connect(KanselleerButton, &QPushButton::clicked, this, &TSkuldDelgForm::KanselleerButtonClick);
    // The window starts in the first stage: the period can be chosen, while the grid and its
    // buttons wait.
    setEditing(false);
    SkuldDelgForm = this;
    created();
}

TSkuldDelgForm::~TSkuldDelgForm() {
    // Cleared only if it still points here, so that a window created later keeps its own entry.
    if (SkuldDelgForm == this) SkuldDelgForm = nullptr;
    FormDestroy();
}

void TSkuldDelgForm::formCreate() {
    vt::Connection* year = FormData ? &FormData->ConnectionYear : nullptr;
    // Without an open year the tables stay closed and the period list empty; its index is then -1,
    // which AanButtonClick() turns away.
    if (!year || !year->connected()) return;
    DelgTable.setConnection(year);
    DelgTable.open();
    fillPeriodList();
    if (GrootbForm) {
        for (vt::Dataset* d : {GrootbForm->HTable, GrootbForm->STable}) {
            d->setConnection(year);
            if (!d->active()) d->open();
        }
    }
    DBGrid1->setColumns({{"GBRek", "LBAcc", 80}, {"Rekening", "Account", 260}, {"Debiet", "Debit", 110},
                         {"Krediet", "Credit", 110}});
}

void TSkuldDelgForm::FormDestroy() {
    // The controls and the source let go of the table before it is closed, so none of them is
    // still attached when DelgTable is destroyed with this window.
    DBGrid1->setDataSource(nullptr);
    DBNavigator1->setDataSource(nullptr);
    DelgSource->setDataset(nullptr);
    if (GrootbForm)
        for (vt::Dataset* d : {GrootbForm->HTable, GrootbForm->STable}) d->close();
    DelgTable.close();
}

void TSkuldDelgForm::fillPeriodList() {
    PerList->clear();
    headings_.clear();
    // Thirteen blank headings, one for each period from 0 to 12, so that a period without a row
    // still has an entry to read.
    for (int k = 0; k <= 12; ++k) headings_.push_back(QString());
    vt::Dataset periods("PerTable", "Periodes");
    periods.setConnection(DelgTable.connection());
    periods.setIndexFieldNames("PeriodeNr");
    periods.open();
    // Read in order of PeriodeNr because AanButtonClick() takes the position in the list as the
    // period number. That holds as long as the periods start at 0 and have no gaps: entry 3 is
    // then period 3.
    for (periods.first(); !periods.eof(); periods.next()) {
        const int nr = static_cast<int>(periods["PeriodeNr"].asInteger());
        const vt::Date begin = periods["BeginDatum"].asDate();
        PerList->addItem(QString::number(nr) + " - " + qs(begin.toShort()) + " to " +
                         qs(periods["EindDatum"].asDate().toShort()));
        // A number outside 0 to 12 gets a list entry but no heading, as the list of headings has
        // no place for it.
        if (nr >= 0 && nr <= 12) headings_[nr] = qs(vt::ledger::periodHeading(begin));
    }
    periods.close();
    // Preselects period 1, since period 0 is refused. With a single entry this gives 0, and with
    // an empty list -1, which means no selection.
    PerList->setCurrentIndex(PerList->count() > 1 ? 1 : PerList->count() - 1);
}

// The two groups of controls get opposite states, so the period cannot change while a schedule
// drawn for it is being edited.
void TSkuldDelgForm::setEditing(bool editing) {
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(PerList),
                       static_cast<QWidget*>(AanButton), static_cast<QWidget*>(KanselButton)})
        w->setEnabled(!editing);
    for (QWidget* w : {static_cast<QWidget*>(DBNavigator1), static_cast<QWidget*>(DBGrid1),
                       static_cast<QWidget*>(AanvaarButton), static_cast<QWidget*>(KanselleerButton)})
        w->setEnabled(editing);
    paintBackground(PerList, !editing);
    paintBackground(DBGrid1, editing);
}

void TSkuldDelgForm::AanButtonClick() {
    const int p = PerList->currentIndex();
    if (p == 0) {
        vt::messageDlg("Period 0 (previous year) cannot be the current period", vt::MsgType::Error,
                       vt::Buttons::Ok);
        return;
    }
    // Covers an empty list (-1), entries beyond period 12 and a window opened without a connected
    // year.
    if (p < 0 || p > 12 || !DelgTable.active()) return;
    period_ = p;
    setEditing(true);
    if (!GrootbForm) return;
    // The per-period totals and the schedule drawn from them are committed together, once.
    vt::Transaction tx(*DelgTable.connection());
    // The totals must come first, because refillSchedule() draws on HTable for period p. An
    // exception in either step skips the commit, so neither result is committed.
    GrootbForm->BerekenTotale();
    vt::ledger::refillSchedule(DelgTable, *GrootbForm->HTable, p);
    tx.commit();
}

void TSkuldDelgForm::KanselButtonClick() { close(); }

bool TSkuldDelgForm::postPendingEdit() {
    if (!vt::editing(DelgTable)) return true;
    // Has the controls hand over what is still being typed before the record is posted.
    DelgSource->updateRecord();
    // A refused post becomes an Abort, so that it ends in guarded() like any other failure; the
    // caller goes no further when the result is false.
    return vt::guarded([this] {
        if (!DelgTable.post()) throw vt::Abort();
    });
}

void TSkuldDelgForm::AanvaarButtonClick() {
    // The pending edit is tried last, and only when the table and the ledger window are there. If
    // it cannot be posted, the user stays in the grid and no report is made.
    if (!DelgTable.active() || !GrootbForm || !postPendingEdit()) return;
    vt::ledger::projectSchedule(DelgTable, *GrootbForm->HTable, period_);
    auto report = std::make_unique<TSkuldVerslagForm>(DelgSource, this);
    // Headings are handed over before the report is shown. For period 3 the current heading is
    // headings_[3], the same text as that period's column title.
    for (int k = 0; k <= 12; ++k) report->setPeriodTitle(k, headings_[k]);
    report->CurrentHeading = headings_.value(period_);
    report->showModal();
    // The report works on this window's DelgSource, so it is destroyed before the window closes.
    report.reset();
    close();
}

// Goes back to the choice of period instead of closing the window, as the upper Cancel does. The
// schedule is emptied, so amounts typed so far are dropped, and accepting a period fills it again.
void TSkuldDelgForm::KanselleerButtonClick() {
    setEditing(false);
    period_ = 0;
    vt::ledger::emptySchedule(DelgTable);
}
