/*
 * Runs the ledger window's maintenance: consolidating an account, recalculating and removing
 * periods, moving legs, opening the accounts grid for editing and writing two CSV files.
 * buildMaintenance wires the commands to their menu items through one wrapper, which drops a click
 * while engineBusy_ is set and shows a command's errors. A rewrite asks its questions first, then
 * calls a vt::ledger function on the engine's connection, and rereads the window's datasets
 * whether that call succeeds or throws. The commands share gridLocked_, which decides whether the
 * password is asked, and DetailDeleteChecks, which is off while legs are consolidated or removed.
 */
#include "GrootbUnit.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QProgressBar>
#include <filesystem>
#include <memory>

#include "Account.h"
#include "Connection.h"
#include "DataControls.h"
#include "Desktop.h"
#include "Dialogs.h"
#include "InstallSettings.h"
#include "LedgerCsv.h"
#include "LedgerEngine.h"
#include "LedgerMaintenance.h"
#include "PeriodeOpstelF.h"
#include "Progress.h"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

void errorBox(const QString& text) { vt::messageDlg(text, vt::MsgType::Error, vt::Buttons::Ok); }

// An answer other than Yes counts as a refusal, so a box closed in another way stops the command
// too.
bool confirmed(const QString& text, vt::MsgType type) {
    return vt::messageDlg(text, type, vt::Buttons::YesNo) == vt::mrYes;
}

// A command whose errors end it with the error box, as the platform shows an error nobody caught.
std::function<void()> reported(std::function<void()> command) {
    // The command is captured by value, so the returned function does not depend on the caller's
    // copy. An Abort ends the command without a box, and its handler stands ahead of the general
    // one so that it is met first.
    return [command] {
        try {
            command();
        } catch (const vt::Abort&) {
        } catch (const std::exception& e) {
            errorBox(QString::fromStdString(e.what()));
        }
    };
}

// While a batch command rewrites the legs, deleting one skips the legs grid's questions; set again however
// the command ends.
struct DetailChecksOff {
    DetailChecksOff() { DetailDeleteChecks = false; }
    // The end sets true, not the value found at the start, so two of these must not be nested: the
    // inner one's end would bring the questions back for the rest of the outer one.
    ~DetailChecksOff() { DetailDeleteChecks = true; }
    DetailChecksOff(const DetailChecksOff&) = delete;
    DetailChecksOff& operator=(const DetailChecksOff&) = delete;
};

// A period window of the command's own, hidden, over the given connection; a period window that other
// code holds stays the one the global names.
class OwnPeriodWindow {
public:
    // The global is remembered before the new window is made and put back right after, so whatever
    // the construction does to it lasts no longer than that line. The table is then closed before
    // it changes connection, and reopened unless it is already open on `db`.
    explicit OwnPeriodWindow(vt::Connection* db) : held_(PeriodeOpstelForm) {
        form_ = std::make_unique<TPeriodeOpstelForm>(nullptr);
        PeriodeOpstelForm = held_;
        vt::Dataset& t = form_->PerTable;
        if (t.connection() != db || !t.active()) {
            t.close();
            t.setConnection(db);
            t.open();
        }
    }
    // The window goes first and the global is set last, so the held window is what the global
    // names whatever the destruction did to it.
    ~OwnPeriodWindow() {
        form_.reset();
        PeriodeOpstelForm = held_;
    }
    OwnPeriodWindow(const OwnPeriodWindow&) = delete;
    OwnPeriodWindow& operator=(const OwnPeriodWindow&) = delete;

    // Reads the rows by position, in the table's own order, with the three field positions looked
    // up once before the loop. The spans are copies, so they stay usable after this window is
    // gone.
    std::vector<vt::ledger::PeriodSpan> periods() const {
        vt::Dataset& t = form_->PerTable;
        const int nr = t.fieldIndex("PeriodeNr"), begin = t.fieldIndex("BeginDatum"), end = t.fieldIndex("EindDatum");
        std::vector<vt::ledger::PeriodSpan> all;
        for (int r = 0; r < t.recordCount(); ++r)
            all.push_back({static_cast<int>(t.valueAt(r, nr).toInt()), t.valueAt(r, begin).toDate(),
                           t.valueAt(r, end).toDate()});
        return all;
    }
    // The end date of period `nr`, or nothing when the period table does not hold it.
    std::optional<vt::Date> endOf(int nr) const {
        // The first row with the number wins if the table holds it twice. Each call builds the
        // whole list anew, which suits one lookup but not a loop over many periods.
        for (const vt::ledger::PeriodSpan& p : periods())
            if (p.nr == nr) return p.end;
        return std::nullopt;
    }

private:
    TPeriodeOpstelForm* held_;
    std::unique_ptr<TPeriodeOpstelForm> form_;
};

// The bar follows the work, redrawn at most every few tens of milliseconds (each redraw paints the bar at
// once); the event loop does not run meanwhile.
class BarProgress : public vt::ledger::EngineProgress {
public:
    explicit BarProgress(QProgressBar* bar) : bar_(bar) {}
    void begin(int maximum) override {
        // The maximum is at least 1 because a Qt progress bar with the range 0 to 0 shows an
        // endless busy animation instead of an empty bar.
        bar_->setRange(0, std::max(maximum, 1));
        bar_->setValue(0);
        value_ = 0;
        clock_.start();
    }
    void step() override {
        // The count goes up at each step, but the clock is read only at multiples of 4096. With
        // 10000 steps that is at 4096 and 8192, so the bar can end no further than 8192 and the
        // caller sets it back to zero afterwards.
        if (++value_ % 4096 != 0 || clock_.elapsed() < vt::ProgressStepper::kIntervalMs) return;
        bar_->setValue(value_);
        clock_.restart();
    }
    void reset() override { bar_->setValue(0); }

private:
    QProgressBar* bar_;
    int value_ = 0;
    QElapsedTimer clock_;
};

}  // namespace

// Needs the datasets, the grids and the menu items in place, so the constructor calls it after the
// three other build methods.
void TGrootbForm::buildMaintenance() {
    // Turns on an item that buildMenus left off and without a handler. engineBusy_ is looked at
    // when the item is clicked, not when it is wired.
    auto wire = [this](QAction* a, void (TGrootbForm::*handler)()) {
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this, handler] {
            if (!engineBusy_) reported([this, handler] { (this->*handler)(); })();
        });
    };
    wire(Konsolideer1, &TGrootbForm::Konsolideer1Click);
    wire(BerekenPeriodes1, &TGrootbForm::BerekenPeriodes1Click);
    wire(VerwyderPeriode131, &TGrootbForm::VerwyderPeriode131Click);
    wire(VerwydertotPeriode121, &TGrootbForm::VerwydertotPeriode121Click);
    wire(Export1, &TGrootbForm::Export1Click);
    wire(ExportDetail1, &TGrootbForm::ExportDetail1Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // wire() enables what it is given, so the wanted state has to be set after it; the other way
    // round the three locked items would start enabled.
    auto item = [this, &wire](const char* name, const QString& caption, void (TGrootbForm::*handler)(), bool enabled) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setObjectName(name);
        wire(a, handler);
        a->setEnabled(enabled);
        return a;
    };
    Verskuif1 = item("Verskuif1", "Verskuif Transaksies na ander Rekening", &TGrootbForm::Verskuif1Click, false);
    Verskuif2 = item("Verskuif2", "Verskuif Debiteure almal na 600/000", &TGrootbForm::Verskuif2Click, false);
    RedigeerKodelys1 = item("RedigeerKodelys1", "Redigeer Kodelys", &TGrootbForm::RedigeerKodelys1Click, false);
    Submenus = item("Submenus", "Enable all menu items", &TGrootbForm::SubmenusClick, true);
    HGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the viewport's coordinates, so the viewport has to map it; the
    // grid's own mapping would be off by its headers.
    connect(HGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(HGrid->viewport()->mapToGlobal(at)); });

    // Once the accounts grid is editable, what is typed into it keeps to the chart's rules, so that no leg
    // loses its account.
    Table1->setValidator("GBRek", [this](vt::Field f) {
        // The number before the change is needed to tell a renumbering from a new account. recNo
        // counts from 1 and valueAt from 0, so record 1 is read as row 0; for a row being inserted
        // the old number stays empty.
        std::string old;
        if (Table1->state() == vt::DatasetState::Edit && Table1->recNo() > 0)
            old = Table1->valueAt(Table1->recNo() - 1, f.index()).toString();
        const std::string problem = vt::ledger::accountNumberProblem(*Table1->connection(), old, f.asString());
        if (!problem.empty()) {
            errorBox(qs(problem));
            // The box has already given the reason, so the Abort only stops the change.
            throw vt::Abort();
        }
    });
    // Throwing from this handler is what refuses the deletion; an empty problem text lets it go
    // on.
    Table1->beforeDelete = [this](vt::Dataset& ds) {
        const std::string problem = vt::ledger::accountDeletionProblem(*ds.connection(), ds["GBRek"].asString());
        if (!problem.empty()) {
            errorBox(qs(problem));
            throw vt::Abort();
        }
    };
}

// An unlocked grid passes without a question. Otherwise the right password lets this one command
// through and leaves gridLocked_ as it is, so the next rewrite asks again. A cancelled prompt ends
// like a wrong password, with the error box and false.
bool TGrootbForm::ledgerRewriteAllowed() {
    if (!gridLocked_) return true;
    vt::messageDlg("General Leger may not be edited. Please contact Velkor Tellix for assistance\n" + supportPhones(),
                   vt::MsgType::Warning, vt::Buttons::Ok);
    QString password;
    if (vt::inputQuery("Edit General Ledger", "Password", password, true) &&
        vt::CheckMasterPassword(password.toStdString()))
        return true;
    errorBox("Incorrect password");
    return false;
}

void TGrootbForm::refreshAfterMaintenance() {
    // Masters stand before their details: Table1, Table2, Table3 in a chain, and HTable before
    // STable. Closed datasets are passed over rather than opened.
    for (vt::Dataset* d : {Table1, Table2, Table3, TransTable, HTable, STable})
        if (d->active()) d->refresh();
}

// ------------------------------------------------------------------------------------ the ledger's rewrites

void TGrootbForm::Konsolideer1Click() {
    vt::Connection* db = engineConnection();
    if (!db || !db->connected() || !Table1->active() || Table1->isEmpty()) return;
    // The account is copied before the dialogs and the rewrite, since the refresh afterwards may
    // leave the grid on another row; the last line uses the copy to find it again.
    const std::string account = Table1->field("GBRek").asString();
    if (!ledgerRewriteAllowed()) return;
    const QString question = vt::isHeadAccount(account)
                                 ? "Consolidate all sub accounts for main account " + qs(account) + " for all periods ?"
                                 : "Consolidate account " + qs(account) + " for a period ?";
    if (!confirmed(question, vt::MsgType::Confirmation)) return;
    QString text;
    if (!vt::inputQuery("Consolidate", "Period that should be consolidated", text)) return;
    bool whole = false;
    // The flag tells a real number from text: "13" passes, while "1.5" and an empty answer are
    // refused here. Zero or a negative number does parse and is left to the lookup in the period
    // table.
    const int period = text.toInt(&whole);
    if (!whole) {
        errorBox(text + " is not a valid period number");
        return;
    }
    std::optional<vt::Date> end;
    {
        OwnPeriodWindow periods(db);
        end = periods.endOf(period);
    }
    if (!end) {
        errorBox("Period not found");
        return;
    }
    // The question comes only when detail rows are in the way, and a No ends the command before
    // any leg is changed.
    if (vt::ledger::consolidationMeetsDetail(*db, account, period) &&
        !confirmed("Transaction contains detail. Remove detail ?", vt::MsgType::Confirmation))
        return;
    {
        // Without this the delete handlers would question or refuse the deletions that the
        // consolidation needs. The block ends its life before the normal refresh.
        DetailChecksOff checksOff;
        try {
            vt::ledger::consolidate(*db, account, period, *end);
        } catch (...) {
            // A rewrite that stops halfway may have stored part of its work, so the grids are
            // reread before the error goes on to the wrapper's box.
            refreshAfterMaintenance();
            throw;
        }
    }
    refreshAfterMaintenance();
    Table1->locate("GBRek", {vt::Value(account)});
}

void TGrootbForm::BerekenPeriodes1Click() {
    vt::Connection* db = engineConnection();
    if (!db || !db->connected()) return;
    if (!ledgerRewriteAllowed()) return;
    if (!confirmed("Calculate outstanding period numbers using period dates ?", vt::MsgType::Confirmation)) return;
    std::vector<vt::ledger::PeriodSpan> periods;
    {
        OwnPeriodWindow window(db);
        // The periods are copied out before the block frees the hidden window, so the calculation
        // runs without it.
        periods = window.periods();
    }
    BarProgress progress(Progress);
    try {
        vt::ledger::calculatePeriods(*db, periods, &progress);
    } catch (...) {
        // The bar is cleared on this path too, since the error box would otherwise stand over a
        // half-filled one.
        Progress->setValue(0);
        refreshAfterMaintenance();
        throw;
    }
    refreshAfterMaintenance();
    Progress->setValue(0);
    vt::messageDlg("Calculation completed", vt::MsgType::Information, vt::Buttons::Ok);
}

namespace {

bool removalConfirmed(const QString& what) {
    // The second warning is put only after a Yes to the first.
    return confirmed("Remove " + what + " - are you sure", vt::MsgType::Warning) &&
           confirmed("Last warning. Remove " + what + " - are you sure", vt::MsgType::Warning);
}

}  // namespace

void TGrootbForm::VerwyderPeriode131Click() {
    vt::Connection* db = engineConnection();
    if (!db || !db->connected()) return;
    // The password comes first, then both warnings, and any refusal leaves the legs untouched. A
    // further question follows below if the removal meets detail rows.
    if (!ledgerRewriteAllowed() || !removalConfirmed("period 13")) return;
    using vt::ledger::PeriodRemoval;
    if (vt::ledger::removalMeetsDetail(*db, PeriodRemoval::Period13) &&
        !confirmed("Transaction contains detail. Remove detail ?", vt::MsgType::Confirmation))
        return;
    {
        DetailChecksOff checksOff;
        try {
            vt::ledger::removePeriods(*db, PeriodRemoval::Period13);
        } catch (...) {
            refreshAfterMaintenance();
            throw;
        }
    }
    refreshAfterMaintenance();
}

// Takes the same course as VerwyderPeriode131Click with the other PeriodRemoval value, so the
// order of password, two warnings, detail question and removal should stay alike in both.
void TGrootbForm::VerwydertotPeriode121Click() {
    vt::Connection* db = engineConnection();
    if (!db || !db->connected()) return;
    if (!ledgerRewriteAllowed() || !removalConfirmed("period 0 to 12")) return;
    using vt::ledger::PeriodRemoval;
    if (vt::ledger::removalMeetsDetail(*db, PeriodRemoval::UpToPeriod12) &&
        !confirmed("Transaction contains detail. Remove detail ?", vt::MsgType::Confirmation))
        return;
    {
        DetailChecksOff checksOff;
        try {
            vt::ledger::removePeriods(*db, PeriodRemoval::UpToPeriod12);
        } catch (...) {
            refreshAfterMaintenance();
            throw;
        }
    }
    refreshAfterMaintenance();
}

// ------------------------------------------------------------------------------------ the service commands

void TGrootbForm::SubmenusClick() {
    if (!confirmed("Enable all menu items - you require an authorization code from Velkor Tellix?",
                   vt::MsgType::Information))
        return;
    const QString code = vt::inputBox("AUTHORZATION", "Enter code", "xxxx");
    if (vt::CheckServiceCode(code.toStdString())) {
        // The three items stay on for as long as this window lives; a new window starts with them
        // off again.
        for (QAction* a : {Verskuif1, Verskuif2, RedigeerKodelys1}) a->setEnabled(true);
        vt::showMessage("Menu items are now enabled!");
    } else {
        vt::showMessage("Invalid code!");
    }
}

// Asks no ledger password: the item is off until SubmenusClick has accepted a service code. The
// account moved from is the current row of the accounts grid.
void TGrootbForm::Verskuif1Click() {
    vt::Connection* db = engineConnection();
    if (!db || !db->connected() || !Table1->active() || Table1->isEmpty()) return;
    const std::string from = Table1->field("GBRek").asString();
    if (!confirmed("Verskuif na nuwe rekening?", vt::MsgType::Information)) return;
    QString to = "999/999";
    if (!vt::inputQuery("Nuwe Rekeningnommer", "Nuwe rekeningnommer?", to)) return;
    // An empty answer means that the move may go ahead; otherwise the text names what stands
    // against it and nothing is moved.
    const std::string problem = vt::ledger::moveProblem(*db, from, to.toStdString());
    if (!problem.empty()) {
        vt::showMessage(qs(problem));
        return;
    }
    try {
        vt::ledger::moveLegs(*db, from, to.toStdString());
    } catch (...) {
        refreshAfterMaintenance();
        throw;
    }
    refreshAfterMaintenance();
}

void TGrootbForm::Verskuif2Click() {
    vt::Connection* db = engineConnection();
    if (!db || !db->connected()) return;
    if (!confirmed("Move debtors all to the main account?", vt::MsgType::Information)) return;
    try {
        vt::ledger::moveDebtorsToControl(*db);
    } catch (...) {
        refreshAfterMaintenance();
        throw;
    }
    refreshAfterMaintenance();
}

void TGrootbForm::RedigeerKodelys1Click() {
    QList<vt::GridColumn> columns = HGrid->columns();
    // These four are calculated from other fields and have no column of their own to store into,
    // so they stay read-only when the rest of the grid opens.
    for (vt::GridColumn& c : columns)
        if (c.fieldName == "BD" || c.fieldName == "BK" || c.fieldName == "DVerskil" || c.fieldName == "KVerskil")
            c.readOnly = true;
    HGrid->setColumns(columns);
    HGrid->setReadOnly(false);
    HGrid->setStyleSheet("QTableView { background-color: #FFFFFF; }");
    HGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    HGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // This opens the legs grid as well, not just the accounts, and lets ledgerRewriteAllowed pass
    // without a password until lockLegsGrid runs.
    gridLocked_ = false;
    applyLegsLock();
    vt::showMessage("Can now be edited");
}

// ------------------------------------------------------------------------------------ CSV exports

namespace {

std::filesystem::path yearFolderOf(vt::Connection* db) {
    // The folder that holds the database file: for "/books/2018/year.db" it is "/books/2018".
    // Without a database name the current folder serves.
    if (db && !db->database().empty()) return std::filesystem::path(db->database()).parent_path();
    return std::filesystem::current_path();
}

std::string captionOf(vt::DBGrid* grid, int column) {
    const QList<vt::GridColumn>& columns = grid->columns();
    // Columns count from 0 and must not be negative; one past the end gives an empty caption. A
    // column without a caption goes by its field name.
    if (column >= columns.size()) return {};
    const vt::GridColumn& c = columns[column];
    return (c.caption.isEmpty() ? c.fieldName : c.caption).toStdString();
}

}  // namespace

void TGrootbForm::Export1Click() {
    vt::Connection* db = engineConnection();
    if (!db || !db->connected() || !Table1->active()) return;
    const std::filesystem::path file = yearFolderOf(Table1->connection()) / vt::ledger::kTrialBalanceCsv;
    // The balances of the whole year, whatever restriction a report last ran under. The export is one
    // short command: the bar moves, the event loop waits until the file is written.
    try {
        BarProgress progress(Progress);
        try {
            // The empty filters make the engine take the whole year. The inner handler rereads the
            // views before the outer one shows a trial-balance error, so the grids behind that box
            // are current; other errors go on to the wrapper.
            vt::ledger::recalculate(*db, {}, &progress);
        } catch (...) {
            refreshAfterEngine();
            throw;
        }
        refreshAfterEngine();
    } catch (const EProefbalFout& e) {
        errorBox(QString::fromStdString(e.what()));
        return;
    }
    try {
        // The file is written from Table1, hence only after the refresh above. Columns 2 and 3 of
        // the accounts grid are Debit and Credit, so moving columns there changes these headings.
        vt::ledger::writeTrialBalanceCsv(file, *Table1, {captionOf(HGrid, 2), captionOf(HGrid, 3)});
    } catch (const vt::ledger::CsvWriteError& e) {
        errorBox(QString::fromStdString(e.what()));
        return;
    }
    vt::openDocument(QString::fromStdString(file.string()));
}

// Recalculates nothing: the legs are exported as they are stored. Columns 6 and 7 of the legs grid
// are Debit and Credit.
void TGrootbForm::ExportDetail1Click() {
    if (!Table1->active() || !Table2->active()) return;
    const std::filesystem::path file = yearFolderOf(Table1->connection()) / vt::ledger::kDetailCsv;
    try {
        vt::ledger::writeDetailCsv(file, *Table1, *Table2, {captionOf(Grid, 6), captionOf(Grid, 7)});
    } catch (const vt::ledger::CsvWriteError& e) {
        errorBox(QString::fromStdString(e.what()));
        return;
    }
    vt::openDocument(QString::fromStdString(file.string()));
}
