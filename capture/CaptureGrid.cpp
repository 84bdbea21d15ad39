/*
 * Carries a grid key press from the selected column to a modal lookup and back into the line. A
 * capture window asks which field is selected, calls the matching lookup and passes the accepted
 * value to storeLookup, which saves the line at once. The lookup forms are shared global objects,
 * so a restriction set on one has to be taken off again before the next use. The period and cost
 * code windows are instead built for each call and their global pointers reset.
 */
#include "CaptureGrid.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QResizeEvent>

#include "BTWZoemUnit.h"
#include "BTWunit.h"
#include "CostOpstelF.h"
#include "DatumZoemUnit.h"
#include "GBZoemUnit.h"
#include "KodelysUnit.h"
#include "KosteZoemUnit.h"
#include "PerZoemUnit.h"
#include "PeriodeOpstelF.h"
#include "Posting.h"

namespace vt::capture {

QPushButton* captureButton(QWidget* owner, const char* name, const QString& text) {
    auto* b = new QPushButton(text, owner);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setMinimumHeight(30);
    return b;
}

std::string fieldOfCurrentColumn(DBGrid* grid) {
    Dataset* ds = grid->datasetModel()->dataset();
    if (!ds || !ds->active()) return {};
    const int fieldIndex = grid->datasetModel()->fieldOfColumn(grid->currentIndex().column());
    if (fieldIndex < 0) return {};
    return ds->fieldInfo(fieldIndex).name;
}

// A line already being edited keeps what the user typed and gets the looked-up values on top.
// Otherwise the current line is opened, or a first one appended to an empty dataset; if that is
// refused, nothing is written.
void storeLookup(Dataset& ds, const std::vector<std::pair<std::string, Value>>& values) {
    guarded([&] {
        if (!editing(ds)) {
            if (ds.isEmpty()) {
                if (!ds.append()) return;
            } else if (!ds.edit()) {
                return;
            }
        }
        for (const auto& [field, value] : values) ds.field(field).setValue(value);
        ds.post();
    });
}

std::optional<Value> lookupAccount(const std::string& restriction) {
    Dataset& table = GBZoemForm->LookupTable;
    if (!restriction.empty()) {
        if (!guarded([&] {
                table.setFilter(restriction);
                table.setFiltered(true);
                if (table.active()) table.refresh();
            }))
            return std::nullopt;
    }
    GBZoemForm->showModal();
    std::optional<Value> chosen;
    // The account is read before the filter comes off, because the refresh below rereads the rows
    // and may change which one is current.
    if (GBZoemForm->OK) chosen = GBZoemForm->LookupTableGBRek().value();
    if (!restriction.empty()) {
        guarded([&] {
            table.setFilter("");
            table.setFiltered(false);
            if (table.active()) table.refresh();
        });
    }
    return chosen;
}

std::optional<Value> lookupPeriod() {
    PerZoemForm->showModal();
    if (!PerZoemForm->OK) return std::nullopt;
    return PerZoemForm->LookupTablePeriodeNr().value();
}

std::optional<Value> lookupDate() {
    DatumZoemForm->showModal();
    if (!DatumZoemForm->OK) return std::nullopt;
    const QDate d = DatumZoemForm->Calendar->selectedDate();
    // The calendar's date is converted by its parts; a date that Date cannot hold counts as
    // nothing chosen.
    const auto day = Date::fromYmd(d.year(), d.month(), d.day());
    if (!day) return std::nullopt;
    return Value(*day);
}

std::optional<Value> lookupVatCode() {
    BTWZoemForm->showModal();
    if (!BTWZoemForm->OK) return std::nullopt;
    return BTWZoemForm->LookupTableBTWKode().value();
}

std::optional<Value> lookupCostCode() {
    KosteZoemForm->showModal();
    if (!KosteZoemForm->OK) return std::nullopt;
    return KosteZoemForm->LookupTableKode().value();
}

void showChartOfAccounts() { KodelysForm->showModal(); }

void showVatCodes() { BTWForm->showModal(); }

void showPeriods(QWidget* owner) {
    PeriodeOpstelForm = new TPeriodeOpstelForm(owner);
    PeriodeOpstelForm->showModal();
    delete PeriodeOpstelForm;
    PeriodeOpstelForm = nullptr;
}

void showCostCodes(QWidget* owner) {
    CostOpstelForm = new TCostOpstelForm(owner);
    CostOpstelForm->showModal();
    delete CostOpstelForm;
    CostOpstelForm = nullptr;
}

// The first row with the code decides the rate, since the loop stops once one is found. At 15
// percent an inclusive 115.00 gives 100.00; with a null code or a closed table the rate is 0 and
// the amount comes back whole.
Money exclusiveAmount(Dataset& vatTable, const Field& code, Money inclusive) {
    std::optional<double> rate;
    if (!code.isNull() && vatTable.active()) {
        const int kode = vatTable.fieldIndex("BTWKode");
        const int pers = vatTable.fieldIndex("Persentasie");
        for (int r = 0; r < vatTable.recordCount() && !rate; ++r)
            if (!vatTable.valueAt(r, kode).isNull() && vatTable.valueAt(r, kode).toInt() == code.asInteger())
                rate = vatTable.valueAt(r, pers).toDouble();
    }
    return splitInclusive(inclusive, rate.value_or(0)).exclusive;
}

ResizePanel::ResizePanel(QWidget* parent, const char* name) : QFrame(parent) { setObjectName(name); }

void ResizePanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (onResize) onResize();
}

// With a panel 800 wide, a button 100 wide and a gap of 10, the left edge lands at 690. The place
// is worked out once per call, so it has to be called again when the panel changes size.
void keepFromRightEdge(QWidget* button, QWidget* panel, int gap) {
    button->move(panel->width() - button->width() - gap, (panel->height() - button->height()) / 2);
}

}  // namespace vt::capture
