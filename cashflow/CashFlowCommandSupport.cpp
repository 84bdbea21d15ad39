/*
 * Holds the steps that the cash-flow commands share: finding the year's connection, totalling
 * accounts, reading periods, asking for a range, filling headings and presenting the result. A
 * command keeps one CommandScope alive for its whole run; the heading functions register their
 * records with it, and its destructor empties and closes them and frees the options window. Slow
 * work runs inside the ledger window's whileBusy(), while the modal windows here are shown outside
 * it.
 */
#include "CashFlowCommandSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <stdexcept>

#include "CashFlowCommands.h"
#include "CashFlowFrame.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Desktop.h"
#include "Dialogs.h"
#include "Dataset.h"
#include "GrootbUnit.h"
#include "OpsiesF.h"
#include "PeriodeOpstelF.h"
#include "PreviewWindow.h"
#include "Progress.h"
#include "StatementReports.h"

namespace vt::cashflow {

namespace {

// The period window made hidden for one look-up and freed straight after, whatever the look-up does.
struct HiddenPeriodWindow {
    HiddenPeriodWindow() : form(new TPeriodeOpstelForm()) {}
    ~HiddenPeriodWindow() { delete form; }
    // Copying is barred because two copies would delete the same form.
    HiddenPeriodWindow(const HiddenPeriodWindow&) = delete;
    HiddenPeriodWindow& operator=(const HiddenPeriodWindow&) = delete;
    TPeriodeOpstelForm* form;
};

}  // namespace

// Prefers the connection of the window's own table and falls back to the year connection of
// FormData. With neither connected it throws, so callers get a usable reference and need no null
// check.
Connection& yearConnection(TGrootbForm& window) {
    if (Connection* c = window.HTable->connection(); c && c->connected()) return *c;
    if (FormData && FormData->ConnectionYear.connected()) return FormData->ConnectionYear;
    throw std::runtime_error("No year is open");
}

// Moves the company table to its first record; a missing, closed or empty table gives an empty
// name.
QString companyName(TGrootbForm& window) {
    Dataset* firma = window.FirmaTable;
    if (!firma || !firma->active() || firma->isEmpty()) return {};
    firma->first();
    return QString::fromStdString(firma->field("Naam").asString());
}

std::vector<AccountAmounts> totalledAccounts(TGrootbForm& window) {
    std::vector<AccountAmounts> accounts;
    window.whileBusy([&] {
        // The totals are worked out before the accounts are read, since readAccounts() takes its
        // figures from HTable.
        window.BerekenTotale();
        accounts = readAccounts(*window.HTable);
    });
    return accounts;
}

// Null when no period has that number. The pointer goes into `rows`, so it holds while the table
// lives and its rows are unchanged.
const PeriodTable::Row* PeriodTable::find(int nr) const {
    for (const Row& r : rows)
        if (r.nr == nr) return &r;
    return nullptr;
}

// The values are copied out because the window and its dataset are gone on return. A dataset that
// is not active gives an empty table, which chooseRange() reports as having no periods.
PeriodTable readPeriods() {
    HiddenPeriodWindow w;
    PeriodTable t;
    Dataset& per = w.form->PerTable;
    if (!per.active()) return t;
    const int nr = per.fieldIndex("PeriodeNr"), b = per.fieldIndex("BeginDatum"), e = per.fieldIndex("EindDatum");
    for (int r = 0; r < per.recordCount(); ++r)
        t.rows.push_back({static_cast<int>(per.valueAt(r, nr).toInt()), per.valueAt(r, b).toDate(),
                          per.valueAt(r, e).toDate()});
    return t;
}

// The pointer is reset after the delete so that no one finds a freed options window. The records
// are held by address and must outlive the scope.
CommandScope::~CommandScope() {
    delete OpsiesForm;
    OpsiesForm = nullptr;
    for (ledger::HeadingRecord* r : records_) {
        r->deleteRow();
        r->close();
    }
}

void CommandScope::open(ledger::HeadingRecord& record) {
    record.open();
    // Remembered after the opening, so a record whose opening throws is not closed by the
    // destructor.
    records_.push_back(&record);
}

// Takes the text before the first space as the number: "12 abc" gives 12. An empty entry, a
// leading space or a word gives 0.
int periodOfEntry(const QString& entry) {
    const QString n = entry.section(' ', 0, 0).trimmed();
    bool ok = false;
    const int p = n.toInt(&ok);
    return ok ? p : 0;
}

void showPreview(TGrootbForm& window, const std::function<std::unique_ptr<report::Report>()>& make) {
    std::unique_ptr<report::PreviewWindow> preview;
    // The report is built and prepared while the window is busy, but shown after that has ended,
    // so the busy state does not last as long as the user reads.
    window.whileBusy([&] { preview = std::make_unique<report::PreviewWindow>(make()->prepare(), &window); });
    preview->showModal();
}

void presentSheet(TGrootbForm& window, int rowCount,
                  const std::function<Workbook(const std::function<void()>&)>& make) {
    window.whileBusy([&] {
        ProgressStepper stepper(window.Progress);
        stepper.setRange(0, rowCount);
        const Workbook sheet = make([&stepper] {
            stepper.step();
            // Lets the progress bar repaint between rows. It also lets user input through, so
            // commands have to check busy() on entry.
            QCoreApplication::processEvents();
        });
        stepper.reset();
        QCoreApplication::processEvents();
        presentWorkbook(sheet);
    });
}

int askDebtorCreditorDetail() {
    return messageDlg("Print detail of debtors/creditors?", MsgType::Confirmation, Buttons::YesNo);
}

// Leaves the options window allocated in the global on return, cancelled or not, so the caller
// needs a CommandScope to free it. Gives nullopt when there are no periods or the user does not
// accept.
std::optional<RangeChoice> chooseRange(TGrootbForm& window, Connection& db, bool offerDebtorsCreditors) {
    // This write of an empty row list comes before the question, so it has been done even when the
    // user then cancels.
    window.whileBusy([&] { writeReport(db, *window.KTable, {}); });
    RangeChoice choice;
    choice.periods = readPeriods();
    if (choice.periods.rows.empty()) {
        messageDlg("There are no periods - set up the periods first", MsgType::Warning, Buttons::Ok);
        return std::nullopt;
    }

    OpsiesForm = new TOpsiesForm(nullptr, &db);
    TOpsiesForm::setControlEnabled(OpsiesForm->BRekList, false);
    TOpsiesForm::setControlEnabled(OpsiesForm->ERekList, false);
    OpsiesForm->PerCheck->setChecked(true);
    // setChecked() does not emit clicked(), so the handler is called by hand to bring the window
    // in line with the tick.
    OpsiesForm->PerCheckClick();
    // Both boxes are locked so that the choice stays one of periods and cannot be switched to
    // dates.
    OpsiesForm->PerCheck->setEnabled(false);
    OpsiesForm->DatCheck->setEnabled(false);
    if (offerDebtorsCreditors) OpsiesForm->DebKredCheck->setEnabled(true);
    if (OpsiesForm->showModal() != mrOk) return std::nullopt;
    choice.begin = periodOfEntry(OpsiesForm->BPerList->currentText());
    choice.end = periodOfEntry(OpsiesForm->EPerList->currentText());
    choice.debtorsAndCreditors = offerDebtorsCreditors && OpsiesForm->DebKredCheck->isChecked();
    return choice;
}

// A period number that is not in the table, such as the 0 of an unreadable entry, puts a default
// Date in the heading instead of failing.
ledger::HeadingRecord& rangeHeading(TGrootbForm& window, CommandScope& scope, const RangeChoice& range) {
    const PeriodTable::Row* first = range.periods.find(range.begin);
    const PeriodTable::Row* last = range.periods.find(range.end);
    ledger::HeadingRecord& heading = window.CDS_ProefBalans;
    scope.open(heading);
    heading.edit();
    heading.setText("OpskrifLabel", summaryHeading(first ? first->begin : Date(), last ? last->end : Date()));
    heading.post();
    return heading;
}

// Writes the twelve headings to fields M1 to M12 for the printed report and returns the same texts
// for the sheet, so both outputs agree. The record stays open until `scope` ends.
std::array<QString, 12> fillMonthHeadings(CommandScope& scope) {
    const std::array<QString, 12> months = monthHeadings(period1Begin());
    ledger::HeadingRecord& record = kvPerPeriodeRecord();
    scope.open(record);
    record.edit();
    for (int c = 0; c < 12; ++c) record.setText("M" + std::to_string(c + 1), months[static_cast<size_t>(c)]);
    record.post();
    return months;
}

}  // namespace vt::cashflow
