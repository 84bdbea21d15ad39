#pragma once
#include <QString>

#include "Forms.h"

class QLabel;
class QPushButton;
class QTimer;
class TGrootbForm;

namespace vt {
class Connection;
}

// The last step before the ledger is emptied: a blinking "WARNING", a last question, then every leg of
// the year goes with its detail rows. Created by the ledger window's "&Delete all transactions" command
// (after its lock was passed) for each use and freed afterwards.
class TWaarskuwingForm : public vt::Form {
    Q_OBJECT
public:
    explicit TWaarskuwingForm(QWidget* owner = nullptr, TGrootbForm* ledger = nullptr);
    ~TWaarskuwingForm() override;

    QLabel* Panel2 = nullptr;  // "WARNING"
    QLabel* Label1 = nullptr;
    QPushButton* OKButton = nullptr;      // "Continue"
    QPushButton* CancelButton = nullptr;  // "Cancel"
    QTimer* Timer1 = nullptr;

    void Timer1Timer();
    void OKButtonClick();
    void CancelButtonClick();

private:
    void paintPanel(bool redOnWhite);

    TGrootbForm* ledger_;
    bool redOnWhite_ = true;
};

extern TWaarskuwingForm* WaarskuwingForm;

namespace vt::ledger {

// What emptying the ledger removed.
struct LedgerEmptied {
    int legs = 0;
    int details = 0;
};

// Removes every leg of the year and every detail row (KredDet), whatever account they stand on. One
// transaction: all of them go, or none.
LedgerEmptied deleteAllLegs(Connection& db);

}  // namespace vt::ledger
