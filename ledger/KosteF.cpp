/*
 * Shows the cost detail rows of the open year in an editable grid and runs the commands on them.
 * KosteTable feeds the grid through DataSource1, while KTable holds the cost centres and serves
 * the summary. The constructor builds the controls before it calls created(); formCreate then ties
 * both tables to the year's connection. Summary and Remove data first store a row still being
 * edited, and do nothing while the tables they need are closed. On destruction the grid is
 * detached before the tables close.
 */
#include "KosteF.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "Connection.h"
#include "CostReports.h"
#include "DataControls.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "Dialogs.h"
#include "KosteVerslagF.h"
#include "PreviewWindow.h"
#include "Report.h"

#include <QCalendarWidget>

TKosteForm* KosteForm = nullptr;

namespace {

// The grid's background: the pale yellow of a tool tip.
const QColor kInfoBackground(255, 255, 225);

// A desktop theme may lack the named icon, in which case the style's standard pixmap takes its
// place. The parent owns the button.
QToolButton* glyphButton(QWidget* parent, const char* name, const QString& caption, const char* themeIcon,
                         QStyle::StandardPixmap fallback) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    QIcon icon = QIcon::fromTheme(QLatin1String(themeIcon));
    b->setIcon(icon.isNull() ? parent->style()->standardIcon(fallback) : icon);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setMinimumHeight(28);
    return b;
}

}  // namespace

TKosteForm::TKosteForm(QWidget* owner) : vt::Form(owner, "KosteForm") {
    setWindowTitle("Costing");
    KosteTable.setIndexFieldNames("KosteKode");
    KTable.addCalcField("Wins", vt::FieldKind::Money);
    KTable.onCalcFields = [this](vt::Dataset& ds) { KTableCalcFields(ds); };
    DataSource1 = new vt::DataSource(this, "DataSource1");
    DataSource1->setDataset(&KosteTable);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    DBNavigator1 = new vt::DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(DataSource1);
    DBNavigator1->setVisibleButtons(vt::kGridEditButtons);
    SpeedButton1 = glyphButton(this, "SpeedButton1", "Detail", "document-preview", QStyle::SP_FileDialogDetailedView);
    SpeedButton2 = glyphButton(this, "SpeedButton2", "Summary", "accessories-calculator", QStyle::SP_BrowserReload);
    SpeedButton3 = glyphButton(this, "SpeedButton3", "Remove data", "edit-delete", QStyle::SP_TrashIcon);
    top->addWidget(DBNavigator1);
    top->addSpacing(16);
    top->addWidget(SpeedButton1);
    top->addWidget(SpeedButton2);
    top->addWidget(SpeedButton3);
    top->addStretch(1);
    layout->addLayout(top);

    DBGrid1 = new vt::DBGrid(this, "DBGrid1");
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setColumns({{"KosteKode", "CostCode", 110},
                         {"Periode", "Period", 60},
                         {"Datum", "Date", 90},
                         {"Verw", "PayRef", 120},
                         {"Faktuur", "Invoice", 120},
                         {"Debiet", "Debit", 100},
                         {"Krediet", "Credit", 100},
                         {"Besonderhede", "Description", 300}});
    QPalette grid = DBGrid1->palette();
    grid.setColor(QPalette::Base, kInfoBackground);
    DBGrid1->setPalette(grid);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(DBGrid1, 1);

    ExitButton = vt::makeButton(this, "ExitButton", "Exit");
    // In a dialog, an auto-default button can be pressed by Enter typed elsewhere, which here
    // would close the window.
    ExitButton->setAutoDefault(false);
    layout->addLayout(vt::buttonRow({ExitButton}));

    resize(1000, 600);
    setWindowState(Qt::WindowMaximized);

    connect(SpeedButton1, &QToolButton::clicked, this, &TKosteForm::SpeedButton1Click);
    // Exceptions must not travel out of a Qt slot, so the commands that write to the tables run
    // inside guarded.
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        vt::guarded([this] { SpeedButton2Click(); });
    });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] {
        vt::guarded([this] { SpeedButton3Click(); });
    });
    connect(ExitButton, &QPushButton::clicked, this, &TKosteForm::ExitButtonClick);
    KosteForm = this;
    created();
}

TKosteForm::~TKosteForm() {
    FormDestroy();
    // Cleared only while it still points here, so that destroying this window cannot wipe the
    // pointer to a newer one.
    if (KosteForm == this) KosteForm = nullptr;
}

// Without a connected year both tables stay closed, and the commands find that out through
// active().
void TKosteForm::formCreate() {
    vt::Connection* year = FormData ? &FormData->ConnectionYear : nullptr;
    if (!year || !year->connected()) return;
    for (vt::Dataset* d : {&KosteTable, &KTable}) {
        d->setConnection(year);
        d->open();
    }
}

// The tables are members and die before the child controls, which Qt deletes in the base
// destructor; a grid still attached by then would refer to destroyed tables.
void TKosteForm::FormDestroy() {
    // The controls let go of the rows before the datasets close.
    DataSource1->setDataset(nullptr);
    KTable.close();
    KosteTable.close();
}

// Profit is credit less debit: Krediet 450 and Debiet 300 give 150, and the reverse gives -150.
void TKosteForm::KTableCalcFields(vt::Dataset& ds) {
    ds["Wins"].setMoney(ds["Krediet"].asMoney() - ds["Debiet"].asMoney());
}

// Returns true when the caller may go on: nothing was being edited, or the row was stored. The
// control's text goes into the record before the post, or the last typed value would be missed.
bool TKosteForm::postPendingEdit() {
    if (!vt::editing(KosteTable)) return true;
    DataSource1->updateRecord();
    return vt::guarded([this] {
        // A post that merely reports false becomes an exception, so guarded ends both kinds of
        // failure the same way.
        if (!KosteTable.post()) throw vt::Abort();
    });
}

void TKosteForm::SpeedButton1Click() {
    auto window = std::make_unique<TKosteVerslagForm>(this);
    window->showModal();
}

// The totals are stored first because the report is built from KTable. The report object must
// outlive the preview call.
void TKosteForm::SpeedButton2Click() {
    if (!KosteTable.active() || !KTable.active() || !postPendingEdit()) return;
    vt::ledger::storeCostTotals(KTable, KosteTable);
    // Every cost centre is listed, so that the sums hold every detail row of a known code.
    const std::unique_ptr<vt::report::Report> r = vt::ledger::makeCostSummaryReport(KTable);
    vt::report::showPreview(*r, this);
}

// The pending row is stored before the question, so it stays stored even when the answer is No.
// Declining, or leaving the date window without OK, removes nothing.
void TKosteForm::SpeedButton3Click() {
    if (!KosteTable.active() || !postPendingEdit()) return;
    if (vt::messageDlg("Remove data to date ?", vt::MsgType::Confirmation, vt::Buttons::YesNo) != vt::mrYes) return;
    if (!DatumZoemForm) return;
    DatumZoemForm->showModal();
    if (!DatumZoemForm->OK) return;
    const QDate chosen = DatumZoemForm->Calendar->selectedDate();
    const auto day = vt::Date::fromYmd(chosen.year(), chosen.month(), chosen.day());
    // A date that does not convert ends the command before any row is deleted.
    if (!day) return;
    vt::ledger::removeCostDetailBefore(KosteTable, *day);
    // The current row may be among those removed, so the cursor returns to the start.
    KosteTable.first();
}

void TKosteForm::ExitButtonClick() { close(); }
