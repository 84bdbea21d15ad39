/*
 * Works directly on the STable dataset of the reconciliation window: the grid, the marking, the
 * filters and the search all use that one dataset, so a filter or record change made here holds
 * for its other users too. An action over a date range takes two steps: a button stores its choice
 * in ReconType and opens the date panel, then Accept carries the choice out or Cancel drops it.
 * Database work runs inside guarded(), whose false result means that the work did not complete.
 * Grid and dataset rows count from 0 but record numbers from 1, hence the conversions by one.
 */
#include "recontransf.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "Money.h"
#include "ReconF.h"
#include "Reconciliation.h"

using namespace vt;

TReconTransForm* ReconTransForm = nullptr;

namespace {

// A date that does not exist becomes a default Date instead of an error.
Date fromQDate(const QDate& d) { return Date::fromYmd(d.year(), d.month(), d.day()).value_or(Date()); }

}  // namespace

TReconTransForm::TReconTransForm(TReconForm* recon) : Form(recon, "ReconTransForm"), recon_(recon) {
    setWindowTitle("Reconciliation");
    // With the customize hint, the title bar gets just what is listed here: a title, without the
    // usual system buttons. The Close button in the window takes their place.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setMinimumSize(789, 575);
    // Set before the widgets are built, so code reached during construction already finds the
    // window through the global.
    ReconTransForm = this;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);

    auto* top = new QHBoxLayout;
    SpeedButton1 = makeButton(this, "SpeedButton1", "Reconcile All");
    SpeedButton2 = makeButton(this, "SpeedButton2", "Unreconcile All");
    SpeedButton5 = makeButton(this, "SpeedButton5", "Filter Between Dates");
    SpeedButton6 = makeButton(this, "SpeedButton6", "Clear Filter");
    VerlaatButton = makeButton(this, "VerlaatButton", "Close");
    for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton5, SpeedButton6}) top->addWidget(b);
    top->addStretch(1);
    top->addWidget(VerlaatButton);
    root->addLayout(top);

    auto* search = new QHBoxLayout;
    auto* l1 = new QLabel("Search Reference", this);
    l1->setObjectName("Label2");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    auto* l2 = new QLabel("Search Amount", this);
    l2->setObjectName("Label3");
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    Button1 = makeButton(this, "Button1", "Search");
    Button2 = makeButton(this, "Button2", "Next");
    // Next stays disabled until a search has found a leg, because it continues from the current
    // record.
    Button2->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{l1, Edit1, l2, Edit2, Button1, Button2}) search->addWidget(w);
    search->addStretch(1);
    root->addLayout(search);

    Grid = new DBGrid(this, "Grid");
    Grid->setDataSource(recon->SSource);
    Grid->setColumns({{"ReconBTW", "Recon", 52},
                      {"Datum", "Date", 88},
                      {"Debiet", "Debit", 100},
                      {"Krediet", "Credit", 100},
                      {"BetaalVerw", "PayRef", 110},
                      {"Faktuur", "Invoice", 110},
                      {"Besonderhede", "Description", 260},
                      {"Hoev", "Qty", 60}});
    Grid->setReadOnly(true);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->verticalHeader()->setDefaultSectionSize(22);
    root->addWidget(Grid, 1);

    auto* foot = new QHBoxLayout;
    Label1 = new QLabel("Double click to recon a transaction", this);
    Label1->setObjectName("Label1");
    CheckBox1 = new QCheckBox("Show reconciliated transactions", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(true);
    foot->addWidget(Label1);
    foot->addStretch(1);
    foot->addWidget(CheckBox1);
    root->addLayout(foot);

    // The date panel is in no layout, so it floats over the grid instead of taking space from it.
    // showPanel() therefore has to place it and bring it to the front.
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setAutoFillBackground(true);
    auto* panel = new QGridLayout(Panel1);
    panel->setContentsMargins(14, 12, 14, 12);
    auto picker = [this](const char* name) {
        auto* d = new QDateEdit(Panel1);
        d->setObjectName(name);
        d->setDisplayFormat("yyyy/MM/dd");
        d->setCalendarPopup(true);
        d->setDate(QDate::currentDate());
        return d;
    };
    DateTimePicker1 = picker("DateTimePicker1");
    DateTimePicker2 = picker("DateTimePicker2");
    panel->addWidget(new QLabel("Start Date:", Panel1), 0, 0);
    panel->addWidget(DateTimePicker1, 0, 1);
    panel->addWidget(new QLabel("End Date:", Panel1), 1, 0);
    panel->addWidget(DateTimePicker2, 1, 1);
    SpeedButton3 = makeButton(Panel1, "SpeedButton3", "Accept");
    SpeedButton4 = makeButton(Panel1, "SpeedButton4", "Cancel");
    auto* panelButtons = new QHBoxLayout;
    panelButtons->addWidget(SpeedButton3);
    panelButtons->addWidget(SpeedButton4);
    panel->addLayout(panelButtons, 2, 0, 1, 2);
    Panel1->setStyleSheet("#Panel1 { border: 1px solid palette(mid); }");
    Panel1->adjustSize();
    Panel1->hide();

    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { GridDblClick(); });
    connect(CheckBox1, &QCheckBox::clicked, this, &TReconTransForm::CheckBox1Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TReconTransForm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TReconTransForm::SpeedButton2Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TReconTransForm::SpeedButton5Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TReconTransForm::SpeedButton6Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TReconTransForm::SpeedButton3Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TReconTransForm::SpeedButton4Click);
    connect(Button1, &QPushButton::clicked, this, &TReconTransForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TReconTransForm::Button2Click);
    connect(VerlaatButton, &QPushButton::clicked, this, &TReconTransForm::VerlaatButtonClick);
    resize(900, 600);
    created();
}

// The comparison keeps the destruction of an older window from clearing the pointer to a newer
// one.
TReconTransForm::~TReconTransForm() {
    if (ReconTransForm == this) ReconTransForm = nullptr;
}

// Clears the global as soon as the window closes, without waiting for the destructor, and tells
// the reconciliation window that its mark window is gone.
void TReconTransForm::formClose(CloseAction& action) {
    action = CloseAction::Free;
    if (ReconTransForm == this) ReconTransForm = nullptr;
    recon_->markWindowClosed();
}

void TReconTransForm::VerlaatButtonClick() { close(); }

void TReconTransForm::GridDblClick() {
    guarded([&] {
        // The leg under the pointer, even before the grid has moved the legs there.
        const int row = Grid->currentIndex().row();
        // Row 4 of the grid is record 5, so the record is moved when row + 1 differs from recNo().
        // A row of -1 (no current cell) or one past the last leg leaves the current record as it
        // is.
        if (row >= 0 && row < recon_->STable.recordCount() && row + 1 != recon_->STable.recNo())
            recon_->STable.setRecNo(row + 1);
        capture::toggleLegMark(recon_->STable, recon_->account());
    });
}

void TReconTransForm::CheckBox1Click() { recon_->AddFilter(); }

// Size and position are worked out on each call because the window may have been resized since the
// last one. In a window 900 wide, a panel 300 wide is put at x = 300.
void TReconTransForm::showPanel() {
    Panel1->adjustSize();
    Panel1->move((width() - Panel1->width()) / 2, (height() - Panel1->height()) / 2);
    Panel1->show();
    Panel1->raise();
}

// Changes no leg yet: it records the choice for Accept, which does the marking once the dates are
// known.
void TReconTransForm::SpeedButton1Click() {
    if (messageDlg("Reconcile transactions?", MsgType::Confirmation, Buttons::YesNo) != mrYes) return;
    ReconType = 1;
    showPanel();
}

void TReconTransForm::SpeedButton2Click() {
    if (messageDlg("Unreconcile transactions?", MsgType::Confirmation, Buttons::YesNo) != mrYes) return;
    ReconType = 2;
    showPanel();
}

void TReconTransForm::SpeedButton5Click() {
    ReconType = 3;
    showPanel();
}

void TReconTransForm::SpeedButton4Click() {
    Panel1->hide();
    ReconType = 0;
}

// Carries out the choice held in ReconType for the chosen dates. The choice is copied and reset
// first, so a failure further on does not leave it pending.
void TReconTransForm::SpeedButton3Click() {
    Panel1->hide();
    Dataset& legs = recon_->STable;
    const std::string range =
        capture::reconRangeFilter(recon_->account(), fromQDate(DateTimePicker1->date()), fromQDate(DateTimePicker2->date()));
    const int type = ReconType;
    ReconType = 0;
    if (type == 1 || type == 2) {
        // The filter in force is remembered before the range replaces it; an empty string stands
        // for no filter.
        const std::string kept = legs.filtered() ? legs.filter() : std::string();
        // The dataset is narrowed to the range and refreshed before markLegs() gets it, so the
        // order of these calls matters. The last argument is true for reconciling and false for
        // unreconciling.
        bool done = guarded([&] {
            legs.setFilter(range);
            legs.setFiltered(true);
            legs.refresh();
            capture::markLegs(legs, recon_->account(), type == 1);
        });
        // The legs shown stay the account's: an empty kept filter means the account's own again.
        if (kept.empty()) {
            recon_->AddFilter();
        } else {
            // The earlier filter is put back whether or not the marking succeeded; otherwise a
            // failed run would leave the window narrowed to the date range.
            guarded([&] {
                legs.setFilter(kept);
                legs.setFiltered(true);
                legs.refresh();
            });
        }
        if (done) showMessage("Done");
    } else if (type == 3) {
        // Unlike the marking above, the range stays in force after this branch, so the earlier
        // filter goes into the member for SpeedButton6Click() to restore.
        Filter = legs.filtered() ? legs.filter() : std::string();
        guarded([&] {
            legs.setFilter(range);
            legs.setFiltered(true);
            legs.refresh();
        });
    }
}

void TReconTransForm::SpeedButton6Click() {
    // With no saved filter the reconciliation window sets the account's own again; simply
    // switching filtering off could show other accounts' legs.
    if (Filter.empty()) {
        recon_->AddFilter();
        return;
    }
    guarded([&] {
        recon_->STable.setFilter(Filter);
        recon_->STable.setFiltered(true);
        recon_->STable.refresh();
    });
}

// Looks for the first match from `fromRow` to the last leg, without wrapping round to the top. A
// reference matches by its beginning, in any case: "ab" finds "AB12" but not "1AB". An amount must
// equal the debit or the credit exactly. Both fields filled, both empty or an unreadable amount
// end the search with false before any leg is read.
bool TReconTransForm::search(int fromRow) {
    const QString ref = Edit1->text();
    const QString amountText = Edit2->text();
    if (!ref.isEmpty() && !amountText.isEmpty()) {
        showMessage("You can only search for a reference or an amount at a time.");
        return false;
    }
    if (ref.isEmpty() && amountText.isEmpty()) return false;
    std::optional<Money> amount;
    if (!amountText.isEmpty()) {
        amount = Money::parse(amountText.trimmed().toStdString());
        if (!amount) {
            messageDlg("Invalid amount", MsgType::Error, Buttons::Ok);
            return false;
        }
    }
    Dataset& legs = recon_->STable;
    const int refField = legs.fieldIndex("BetaalVerw");
    const int debit = legs.fieldIndex("Debiet");
    const int credit = legs.fieldIndex("Krediet");
    for (int r = std::max(0, fromRow), n = legs.recordCount(); r < n; ++r) {
        bool match;
        if (amount) {
            // An empty debit or credit is skipped instead of counting as zero, so a search for 0
            // finds a stored zero and not a blank side.
            const Value d = legs.valueAt(r, debit);
            const Value k = legs.valueAt(r, credit);
            match = (!d.isNull() && d.toMoney() == *amount) || (!k.isNull() && k.toMoney() == *amount);
        } else {
            match = QString::fromStdString(legs.valueAt(r, refField).toString()).startsWith(ref, Qt::CaseInsensitive);
        }
        if (match) {
            // Making the hit the current record is also what lets Next continue from it.
            guarded([&] { legs.setRecNo(r + 1); });
            Button2->setEnabled(true);
            return true;
        }
    }
    return false;
}

void TReconTransForm::Button1Click() { search(0); }

// The 1-based number of the current record equals the 0-based row of the one after it: a hit in
// row 4 is record 5, and the search goes on from row 5. It follows the current record, so
// selecting another leg changes where Next starts.
void TReconTransForm::Button2Click() { search(recon_->STable.recNo()); }
