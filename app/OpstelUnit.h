#pragma once
#include "Forms.h"

class QLabel;
class QPushButton;

// The setup menu: created hidden at start-up, shown modally from the year menu; it names the open year.
class TOpstelform : public vt::Form {
    Q_OBJECT
public:
    explicit TOpstelform(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;  // the open year's name
    QPushButton* FirmaButton = nullptr;
    QPushButton* PeriodeButton = nullptr;
    QPushButton* KVOpstelButton = nullptr;
    QPushButton* KodelysButton = nullptr;
    QPushButton* IntKvButton = nullptr;
    QPushButton* BTWButton = nullptr;
    QPushButton* CostButton = nullptr;
    QPushButton* RekOpstelButton = nullptr;
    QPushButton* FaktuurOpstelButton = nullptr;
    QPushButton* ExitButton = nullptr;

    void FirmaButtonClick();
    void PeriodeButtonClick();
    void KodelysButtonClick();
    void BTWButtonClick();
    void CostButtonClick();
    void RekOpstelButtonClick();
    void FaktuurOpstelButtonClick();
    void KVOpstelButtonClick();
    void IntKvButtonClick();
    void ExitButtonClick();

protected:
    void formShow() override;
};

extern TOpstelform* Opstelform;
