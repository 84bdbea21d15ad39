#pragma once
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DataControls.h"
#include "Dataset.h"
#include "Money.h"

class QPushButton;

// What the capture grids of the journal and the credit batches share: their buttons, the lookups their
// keys open, storing what a lookup accepted, the exclusive amount of a line and the bottom bar that keeps
// its exit button near its right edge.
namespace vt::capture {

// A command button of a capture window.
QPushButton* captureButton(QWidget* owner, const char* name, const QString& text);

// The field of the grid's selected column; empty when none is selected.
std::string fieldOfCurrentColumn(DBGrid* grid);

// Writes what a lookup accepted into the dataset's current line (a new line when there is none), and
// stores the line: the dataset's save rules apply as when the user stores it.
void storeLookup(Dataset& ds, const std::vector<std::pair<std::string, Value>>& values);

// The lookups of the grid keys, each shown modally: the value accepted, nullopt when the lookup was not
// accepted. The account lookup may be restricted by a filter on its dataset while it is shown; the filter
// is emptied and switched off afterwards, whether or not a row was chosen.
std::optional<Value> lookupAccount(const std::string& restriction = {});
std::optional<Value> lookupPeriod();
std::optional<Value> lookupDate();
std::optional<Value> lookupVatCode();
std::optional<Value> lookupCostCode();

// The setup windows of the F6 key: the chart of accounts and the VAT codes window (long-lived), the
// period and cost codes windows (created for the key and freed after it).
void showChartOfAccounts();
void showVatCodes();
void showPeriods(QWidget* owner);
void showCostCodes(QWidget* owner);

// The VAT-exclusive amount of a line as its grid shows it: the inclusive amount divided by (100 + rate)
// / 100, with the rate of `code` in `vatTable` (`BTWTipes`), or rate 0 when the code is not there.
Money exclusiveAmount(Dataset& vatTable, const Field& code, Money inclusive);

// A bottom bar of a capture window: its handler runs each time the bar is resized.
class ResizePanel : public QFrame {
    Q_OBJECT
public:
    explicit ResizePanel(QWidget* parent, const char* name);
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Puts `button` so that its right edge stands `gap` pixels from the right edge of `panel`, vertically
// centred.
void keepFromRightEdge(QWidget* button, QWidget* panel, int gap);

}  // namespace vt::capture
