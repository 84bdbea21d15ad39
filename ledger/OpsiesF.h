#pragma once
#include <QString>

#include "Forms.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;

namespace vt {
class Connection;
}

// The report options: which accounts, periods and dates a ledger report covers, and two printing
// options. The dialog only collects the choices; the report turns them into its filters with
// accountFilter() and reportFilter(). Each report creates one, shows it once and frees it.
class TOpsiesForm : public vt::Form {
    Q_OBJECT
public:
    // Fills the lists from the open year's accounts and periods (or from `year` when given).
    explicit TOpsiesForm(QWidget* owner = nullptr, vt::Connection* year = nullptr);

    QComboBox* BRekList = nullptr;
    QComboBox* ERekList = nullptr;
    QCheckBox* PerCheck = nullptr;
    QComboBox* BPerList = nullptr;
    QComboBox* EPerList = nullptr;
    QCheckBox* DatCheck = nullptr;
    QDateEdit* BDat = nullptr;
    QDateEdit* EDat = nullptr;
    QCheckBox* DebKredCheck = nullptr;
    QCheckBox* NulCheck = nullptr;
    QPushButton* Button2 = nullptr;  // Cancel
    QPushButton* Button1 = nullptr;  // Accept

    void PerCheckClick();
    void DatCheckClick();

    // The leg filter of a ledger report: every leg but those of 000/000, within the chosen periods and,
    // with periods, the chosen dates; `suffix` is the report's own clause, appended last.
    QString reportFilter(const QString& suffix = {}) const;
    // The account range clause of the reports that use the account lists.
    QString accountFilter() const;

    // Paints a list or date picker in the window colour (enabled) or the button-face colour (disabled).
    static void setControlEnabled(QWidget* control, bool enabled);

protected:
    bool keyPreview(QKeyEvent* event) override;

private:
    void fillLists(vt::Connection& year);
};

extern TOpsiesForm* OpsiesForm;
