#pragma once
#include <QString>
#include <string>

#include "DataControls.h"
#include "Forms.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class TReconForm;

// The mark window: shows the legs of the account being reconciled beside the reconciliation window and
// marks them reconciled or outstanding, one by double click or all of a date range at once; it also
// narrows the legs to a date range and finds a leg by its reference or amount.
class TReconTransForm : public vt::Form {
    Q_OBJECT
public:
    // Over `recon`'s legs; a top-level child of it, so that it takes input while `recon` is modal.
    explicit TReconTransForm(TReconForm* recon);
    ~TReconTransForm() override;

    vt::DBGrid* Grid = nullptr;
    QLabel* Label1 = nullptr;  // the hint
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;  // "Reconcile All"
    QPushButton* SpeedButton2 = nullptr;  // "Unreconcile All"
    QPushButton* SpeedButton5 = nullptr;  // "Filter Between Dates"
    QPushButton* SpeedButton6 = nullptr;  // "Clear Filter"
    QPushButton* VerlaatButton = nullptr; // "Close"
    QLineEdit* Edit1 = nullptr;           // search reference
    QLineEdit* Edit2 = nullptr;           // search amount
    QPushButton* Button1 = nullptr;       // "Search"
    QPushButton* Button2 = nullptr;       // "Next"
    QWidget* Panel1 = nullptr;            // the date panel
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QPushButton* SpeedButton3 = nullptr;  // "Accept"
    QPushButton* SpeedButton4 = nullptr;  // "Cancel"

    // 0 none, 1 reconcile all, 2 unreconcile all, 3 filter between dates: what "Accept" does.
    int ReconType = 0;
    // The leg filter saved by the date filter, put back by "Clear Filter".
    std::string Filter;

    void GridDblClick();
    void CheckBox1Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton5Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton6Click();
    void Button1Click();
    void Button2Click();
    void VerlaatButtonClick();

protected:
    void formClose(vt::CloseAction& action) override;

private:
    void showPanel();
    // Searches from the leg at `fromRow` (0-based) on; true when a leg was found.
    bool search(int fromRow);

    TReconForm* recon_;
};

extern TReconTransForm* ReconTransForm;
