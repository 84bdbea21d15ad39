/*
 * Runs the ledger's audit window and the three jobs behind it: writing running control totals,
 * finding a leg whose account is not in the chart, and laying out the printed list. The window
 * owns no data; its grid, navigator and commands all work on the ledger window's TransTable. While
 * it lives it replaces four of that table's event hooks, so that a locked window refuses changes
 * and a deleted leg takes its detail rows along. The lock opens with the master password, and the
 * hooks go back to their earlier values when the window is destroyed.
 */
#include "OuditF.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <unordered_set>

#include "CodeListReport.h"
#include "Connection.h"
#include "DataControls.h"
#include "Dialogs.h"
#include "GrootbUnit.h"
#include "InstallSettings.h"
#include "LedgerEngine.h"
#include "PreviewWindow.h"
#include "Report.h"

TOuditForm* OuditForm = nullptr;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QColor systemColour(QPalette::ColorRole role) { return QPalette().color(role); }

// Paints the cells of one grid column on a colour of their own.
class ColumnColour : public QStyledItemDelegate {
public:
    ColumnColour(QObject* parent, QColor colour) : QStyledItemDelegate(parent), colour_(colour) {}

protected:
    // The base class fills the option from the model first; the brush is set afterwards so that it
    // replaces whatever background the model gave.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->backgroundBrush = colour_;
    }

private:
    QColor colour_;
};

// The support numbers as one line, as the installation's settings give them.
QString supportPhones() {
    // A number with an empty setting is skipped, so one number alone prints without stray
    // separators and none at all gives an empty string.
    QStringList phones;
    for (const char* key : {"Phone1", "Phone2"}) {
        const std::string p = vt::InstallSettings::value("SUPPORT", key);
        if (!p.empty()) phones << qs(p);
    }
    return phones.join("  ");
}

// A button's command whose errors end it with the error box.
template <class F>
void reported(F&& command) {
    // An Abort ends the command without a message, which is how a refusal by the locked hooks
    // stays silent; other standard exceptions show their text. Neither gets out into Qt's signal
    // handling, which is not built to carry exceptions.
    try {
        command();
    } catch (const vt::Abort&) {
    } catch (const std::exception& e) {
        vt::messageDlg(qs(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
    }
}

const QList<vt::GridColumn> kColumns = {
    {"Nr", "Nr", 60, true},           {"GBRek", "GLAcc", 70},       {"Periode", "Per", 40},
    {"Datum", "Date", 85},            {"BetaalVerw", "Ref", 90},    {"Faktuur", "Invoice", 90},
    {"Hoev", "Qty", 70},              {"Debiet", "Debit", 95},      {"Krediet", "Credit", 95},
    {"Kontrole", "Control", 100},     {"ReconBTW", "Recon", 50},    {"Besonderhede", "Details", 300}};
// The position of Kontrole in kColumns, counted from 0. Inserting or moving a column in front of
// it means changing this number too, or the dark colour lands on another column.
constexpr int kControlColumn = 9;

}  // namespace

// ------------------------------------------------------------------------------------------ the rules

namespace vt::ledger {

// Keeps one running sum and stores it in each leg as it passes. Legs of debit 100, credit 30 and
// debit 50 get 100, 70 and 120, and 120 is returned. Since the sum follows the view's order,
// another sort order gives other totals per leg but the same last one.
Money writeControlTotals(Dataset& legs) {
    Connection* db = legs.connection();
    if (!db || !db->connected()) throw DatabaseError(legs.name() + ": the connection is not open");
    const int debit = legs.fieldIndex("Debiet"), credit = legs.fieldIndex("Krediet"), control = legs.fieldIndex("Kontrole");
    if (debit < 0 || credit < 0 || control < 0) throw DatabaseError(legs.name() + ": the legs have no control column");
    legs.disableControls();
    // Declared before the transaction and therefore destroyed after it: by the time the view is
    // moved and its controls come back, the transaction has already ended, on success and on an
    // exception alike.
    struct Reattach {
        Dataset& legs;
        ~Reattach() {
            // A destructor that lets an exception out ends the program, so errors from cancel() or
            // first() stop here and enableControls() is still reached.
            try {
                if (legs.active()) {
                    // A leg whose write failed can still be in edit state; it is cancelled before
                    // the view moves, so the half-done change is dropped.
                    if (legs.state() != DatasetState::Browse) legs.cancel();
                    legs.first();
                }
            } catch (const std::exception&) {
                // The view stays where it stands; its controls follow it again all the same.
            }
            legs.enableControls();
        }
    } reattach{legs};

    Money total;
    Transaction t(*db);
    for (legs.first(); !legs.eof(); legs.next()) {
        total += legs.field(debit).asMoney() - legs.field(credit).asMoney();
        // The steps run left to right and stop at the first one that fails. The throw then skips
        // the commit below, so the legs already written are not committed either. edit() passes
        // through the table's beforeEdit hook, which is why the window sets checking_ before it
        // calls this function.
        if (!legs.edit() || !legs.field(control).setMoney(total) || !legs.post())
            throw DatabaseError(legs.name() + ": the control total of leg " + legs.field("Nr").asString() +
                                " could not be written");
        busyPulse();
    }
    t.commit();
    return total;
}

// Collects the chart's account numbers in a hash set, then looks each leg up once, so the time
// grows with legs plus accounts and not with their product. Rows are read by index, which leaves
// the current record of both views where it is. Numbers are compared as exact text, and a leg with
// an empty account counts as missing unless the chart holds an empty one.
int firstLegWithoutAccount(const Dataset& legs, const Dataset& accounts) {
    const int accNo = accounts.fieldIndex("GBRek"), legAcc = legs.fieldIndex("GBRek");
    std::unordered_set<std::string> chart;
    chart.reserve(static_cast<size_t>(accounts.recordCount()) * 2);
    for (int r = 0; r < accounts.recordCount(); ++r) chart.insert(accounts.valueAt(r, accNo).toString());
    const int n = legs.recordCount();
    for (int r = 0; r < n; ++r)
        if (!chart.count(legs.valueAt(r, legAcc).toString())) return r;
    return -1;
}

std::unique_ptr<report::Report> makeAuditReport(Dataset& legs, const QString& companyName) {
    using report::BandKind;
    auto r = std::make_unique<report::Report>("FR_Oudit");
    r->setTitle("Audit");
    r->page.orientation = report::Orientation::Portrait;
    r->page.leftMm = r->page.topMm = r->page.rightMm = r->page.bottomMm = 10;
    // Read after the margins are set, because it depends on them: an A4 sheet of 210 mm less 10 mm
    // on each side leaves 190 mm.
    const double width = r->page.printableWidthMm();

    // 21 pixels of a 96-dpi screen.
    report::Band& title = r->addBand(BandKind::ReportTitle, 11);
    // The bracketed name is a placeholder, filled by the variable of the same name that is set at
    // the end of this function; the two spellings must match.
    title.addText({0, 0, width, 9}, "[CompanyName]").name("CompanyName").font("Arial", 15.75).bold().center();

    // Period, date, account, debit, credit and details across the page.
    const double x[] = {0, 16, 40, 62, 92, 122};
    report::Band& header = r->addBand(BandKind::PageHeader, 7);
    header.addText({x[0], 0.5, 15, 6}, "Period").name("PeriodHeading").bold();
    header.addText({x[1], 0.5, 23, 6}, "Date").name("DateHeading").bold();
    header.addText({x[2], 0.5, 21, 6}, "LBAcc").name("AccountHeading").bold();
    header.addText({x[3], 0.5, 29, 6}, "Debit").name("DebitHeading").bold().right();
    header.addText({x[4], 0.5, 29, 6}, "Kredit").name("CreditHeading").bold().right();
    header.addText({x[5], 0.5, width - x[5], 6}, "Details").name("DetailsHeading").bold();
    header.addHLine(6.8, 0, width, 0.3);

    // An empty side prints nothing.
    report::MoneyFormat amounts;
    amounts.blankWhenZero = true;
    report::Band& data = r->addBand(BandKind::MasterData, 5);
    data.addText({x[0], 0, 15, 5}).field("Periode").name("Periode");
    data.addText({x[1], 0, 23, 5}).field("Datum").name("Datum");
    data.addText({x[2], 0, 21, 5}).field("GBRek").name("GBRek");
    data.addText({x[3], 0, 29, 5}).field("Debiet").name("Debiet").right().money(amounts);
    data.addText({x[4], 0, 29, 5}).field("Krediet").name("Krediet").right().money(amounts);
    data.addText({x[5], 0, width - x[5], 5}).field("Besonderhede").name("Besonderhede");

    report::Band& footer = r->addBand(BandKind::PageFooter, 8);
    footer.addHLine(1, 0, width, 0.2);
    footer.addText({0, 2, width / 2, 5.5}, "Page: [Page#]").name("PageNo").size(8);
    footer.addText({width / 2, 2, width / 2, 5.5}, "Printed: [Date], [Time]").name("Printed").size(8).right();

    r->setDataset(legs, "Transaksies");
    r->setVariable("CompanyName", Value(companyName.toStdString()));
    return r;
}

}  // namespace vt::ledger

// ------------------------------------------------------------------------------------------ the window

TOuditForm::TOuditForm(QWidget* owner, TGrootbForm* ledger) : vt::Form(owner, "OuditForm"), ledger_(ledger ? ledger : GrootbForm) {
    // Without a ledger argument the window uses the global GrootbForm. If that is null as well,
    // the window still opens, but its grid stays empty and the commands on the legs return at
    // once.
    setWindowTitle("Audit");

    Grid = new vt::DBGrid(this, "Grid");
    Grid->setColumns(kColumns);
    Grid->setItemDelegateForColumn(kControlColumn, new ColumnColour(Grid, systemColour(QPalette::Dark)));
    DBNavigator1 = new vt::DBNavigator(this, "DBNavigator1");
    DBNavigator1->setVisibleButtons(vt::kGridEditButtons);
    // These four buttons change data. Watching them lets eventFilter() switch them off again
    // whenever the navigator enables them during a lock.
    for (vt::NavButton b : {vt::NavButton::Insert, vt::NavButton::Delete, vt::NavButton::Post, vt::NavButton::Cancel})
        DBNavigator1->button(b)->installEventFilter(this);
    if (ledger_) {
        Grid->setDataSource(ledger_->TransSource);
        DBNavigator1->setDataSource(ledger_->TransSource);
    }

    BitBtn1 = vt::makeButton(this, "BitBtn1", "Print");
    BitBtn2 = vt::makeButton(this, "BitBtn2", "Edit");
    BitBtn3 = vt::makeButton(this, "BitBtn3", "Check");
    BitBtn4 = vt::makeButton(this, "BitBtn4", "Research codes");
    VoltooiButton = vt::makeButton(this, "VoltooiButton", "Done");

    auto* top = new QHBoxLayout;
    top->addWidget(DBNavigator1);
    top->addStretch();
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, VoltooiButton}) top->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Grid, 1);
    resize(1150, 600);

    // The commands that touch data or settings run inside reported(); Done only closes the window
    // and is connected directly.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { reported([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reported([this] { BitBtn2Click(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { reported([this] { BitBtn3Click(); }); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { reported([this] { BitBtn4Click(); }); });
    connect(VoltooiButton, &QPushButton::clicked, this, [this] { VoltooiButtonClick(); });
    // Comes last because formCreate() already works on the grid and the navigator built above.
    created();
}

TOuditForm::~TOuditForm() {
    detailDeleteEnded();
    // The installed hooks capture this window, while the table belongs to the ledger window and
    // stays in use; left in place they would call into a destroyed object.
    restoreHooks();
    // Deleted here and not left to the QWidget destructor, which would remove the children only
    // after this class's own members are gone.
    delete Grid;
    delete DBNavigator1;
}

void TOuditForm::formCreate() {
    applyLock();
    guardEdits();
    if (ledger_ && ledger_->TransTable->active()) ledger_->TransTable->refresh();
}

// Saves the table's hooks and puts wrappers around them. It must run once per window: a second run
// would save the wrappers as the old hooks, and the delete hooks would then call themselves
// without end.
void TOuditForm::guardEdits() {
    if (!ledger_) return;
    vt::Dataset* legs = ledger_->TransTable;
    oldBeforeEdit_ = legs->beforeEdit;
    oldBeforeInsert_ = legs->beforeInsert;
    oldBeforeDelete_ = legs->beforeDelete;
    oldAfterDelete_ = legs->afterDelete;
    // While the window is locked no leg is changed through it; the control totals are its own writes.
    auto locked = [this](const std::function<void(vt::Dataset&)>& old) {
        // The old hook is copied into the wrapper, and it runs only when the change is allowed.
        // The flags are read at each call, so unlocking takes effect without installing the hooks
        // again.
        return [this, old](vt::Dataset& ds) {
            if (!unlocked_ && !checking_) throw vt::Abort();
            if (old) old(ds);
        };
    };
    legs->beforeEdit = locked(oldBeforeEdit_);
    legs->beforeInsert = locked(oldBeforeInsert_);
    // Unlike the edit hook this one makes no exception for checking_, as the control totals never
    // delete. The old hook runs before the transaction is opened, so a refusal from it leaves
    // nothing to undo.
    legs->beforeDelete = [this](vt::Dataset& ds) {
        if (!unlocked_) throw vt::Abort();
        if (oldBeforeDelete_) oldBeforeDelete_(ds);
        detailDeleteStarted(ds);
    };
    legs->afterDelete = [this](vt::Dataset& ds) {
        // The commit comes first, so the old hook runs when the deletion of the leg and its detail
        // rows is already stored.
        detailDeleteEnded();
        if (oldAfterDelete_) oldAfterDelete_(ds);
    };
}

void TOuditForm::restoreHooks() {
    if (!ledger_) return;
    vt::Dataset* legs = ledger_->TransTable;
    legs->beforeEdit = oldBeforeEdit_;
    legs->beforeInsert = oldBeforeInsert_;
    legs->beforeDelete = oldBeforeDelete_;
    legs->afterDelete = oldAfterDelete_;
}

// A leg deleted here takes its detail rows with it: both go in one transaction, opened before the rows
// and committed once the leg is gone. Should the leg's own deletion fail, nothing of it is kept.
void TOuditForm::detailDeleteStarted(vt::Dataset& ds) {
    vt::Connection* db = ds.connection();
    if (!db || !db->connected()) return;
    db->startTransaction();
    deleteOpen_ = true;
    try {
        vt::ledger::deleteDetailRows(*db, ds["Nr"].asInteger());
    } catch (...) {
        // Cleared before the rollback so that neither the timer nor detailDeleteEnded() touches a
        // transaction that is already over. The exception goes on to the code that asked for the
        // deletion.
        deleteOpen_ = false;
        db->rollback();
        throw;
    }
    // A zero timer fires once control is back in the event loop. A deletion that succeeded has
    // cleared deleteOpen_ through afterDelete by then; a flag still set means the leg was not
    // deleted, and the detail rows are rolled back. With this window as context object, the timer
    // does not fire after the window is destroyed.
    QTimer::singleShot(0, this, [this] {
        if (!deleteOpen_ || !ledger_) return;
        deleteOpen_ = false;
        if (vt::Connection* c = ledger_->TransTable->connection(); c && c->inTransaction()) c->rollback();
    });
}

void TOuditForm::detailDeleteEnded() {
    // Does nothing unless detailDeleteStarted() opened a transaction, so a transaction begun
    // elsewhere is not committed here.
    if (!deleteOpen_ || !ledger_) return;
    deleteOpen_ = false;
    if (vt::Connection* c = ledger_->TransTable->connection(); c && c->inTransaction()) c->commit();
}

// Serves both states, since it reads unlocked_ for the grid, the colour and the buttons. It only
// ever disables buttons; after unlocking, the navigator decides which of them are enabled.
void TOuditForm::applyLock() {
    Grid->setReadOnly(!unlocked_);
    Grid->setStyleSheet(QString("QTableView { background-color: %1; }")
                            .arg(systemColour(unlocked_ ? QPalette::Base : QPalette::Button).name()));
    // Setting the source again makes the navigator look at its buttons afresh; the event filter keeps the
    // editing ones off while the window is locked.
    if (ledger_) DBNavigator1->setDataSource(ledger_->TransSource);
    for (vt::NavButton b : {vt::NavButton::Insert, vt::NavButton::Delete, vt::NavButton::Post, vt::NavButton::Cancel})
        if (!unlocked_) DBNavigator1->button(b)->setEnabled(false);
}

bool TOuditForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !unlocked_) {
        auto* b = qobject_cast<QToolButton*>(watched);
        // Disabling the button sends another EnabledChange through this filter. That one finds the
        // button disabled and does nothing, so the exchange ends after one round.
        if (b && b->isEnabled()) b->setEnabled(false);
    }
    return vt::Form::eventFilter(watched, event);
}

void TOuditForm::BitBtn1Click() {
    if (!ledger_ || !ledger_->TransTable->active()) return;
    const auto report = vt::ledger::makeAuditReport(*ledger_->TransTable, companyHeading(ledger_->FirmaTable));
    vt::report::showPreview(*report, this);
}

void TOuditForm::BitBtn2Click() {
    vt::messageDlg("GENERAL LEDGER MAY NOT BE EDITED. CONTACT ZOLK ON\r\n" + supportPhones() + " TO GET PASSWORD",
                   vt::MsgType::Warning, vt::Buttons::Ok);
    QString password;
    // Cancelling the prompt leaves the lock as it was. Once opened, the lock stays open for the
    // life of this window, as nothing sets unlocked_ back to false.
    if (!vt::inputQuery("Edit General Ledger", "Password", password, true)) return;
    if (vt::CheckMasterPassword(password.toStdString())) {
        unlocked_ = true;
        applyLock();
        vt::messageDlg("Transactions can now be edited", vt::MsgType::Warning, vt::Buttons::Ok);
    } else {
        vt::messageDlg("Incorrect password", vt::MsgType::Error, vt::Buttons::Ok);
    }
}

void TOuditForm::BitBtn3Click() {
    if (!ledger_ || !ledger_->TransTable->active()) return;
    vt::Dataset& legs = *ledger_->TransTable;
    // A leg still being edited is posted first, so its amounts count in the totals; if it cannot
    // be posted, the check does not start.
    if (vt::editing(legs) && !legs.post()) return;
    checking_ = true;
    // The ledger window's own views of the legs share their rows: their controls wait as well.
    std::vector<vt::Dataset*> views{ledger_->Table2, ledger_->STable};
    for (vt::Dataset* d : views) d->disableControls();
    // Clears checking_ and gives the views their controls back even when the run throws. Otherwise
    // the locked window would go on letting edits through and the ledger window's controls would
    // stay frozen.
    struct Done {
        bool& checking;
        std::vector<vt::Dataset*>& views;
        ~Done() {
            checking = false;
            for (vt::Dataset* d : views) d->enableControls();
        }
    } done{checking_, views};
    vt::ledger::writeControlTotals(legs);
}

void TOuditForm::BitBtn4Click() {
    if (!ledger_ || !ledger_->TransTable->active() || !ledger_->HTable->active()) return;
    vt::Dataset& legs = *ledger_->TransTable;
    if (vt::editing(legs) && !legs.post()) return;
    const int missing = vt::ledger::firstLegWithoutAccount(legs, *ledger_->HTable);
    if (missing < 0) {
        // Moving to the last leg is the only sign that all accounts were found; no message
        // appears.
        legs.last();
        return;
    }
    // The search counts rows from 0 and setRecNo() from 1, so row 4 becomes record 5. Only the
    // first such leg is shown; after it is corrected the command has to be run again to find the
    // next.
    legs.setRecNo(missing + 1);
    vt::messageDlg("Account Number not find.", vt::MsgType::Error, vt::Buttons::Ok);
}

void TOuditForm::VoltooiButtonClick() { close(); }
