#pragma once
#include <array>

#include "DataControls.h"
#include "Date.h"
#include "Dataset.h"
#include "Forms.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

// The begin and end date of one period.
struct PeriodDates {
    int nr = 0;
    vt::Date begin, end;
};

// The thirteen periods of a year whose period 1 is month `startMonth` (1 to 12) of `startYear`, in the
// order they are written: 1 to 12, then period 0, the twelve months before period 1.
std::array<PeriodDates, 13> periodLayout(int startMonth, int startYear);

// The periods of the open year: shown for correcting their dates and generating all thirteen, and
// created hidden wherever the period table is needed. Created for each use and freed afterwards.
class TPeriodeOpstelForm : public vt::Form {
    Q_OBJECT
public:
    explicit TPeriodeOpstelForm(QWidget* owner = nullptr);
    ~TPeriodeOpstelForm() override;

    vt::Dataset PerTable{"PerTable", "Periodes"};
    vt::DataSource* DataSource1 = nullptr;
    // Rows may be inserted or deleted only while the generator runs.
    bool Redigeer = false;

    vt::DBNavigator* DBNavigator1 = nullptr;
    vt::DBGrid* DBGrid1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* MaandList = nullptr;
    QLabel* Label4 = nullptr;
    QSpinBox* JaarUpDown = nullptr;
    QPushButton* GenerateButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* BitBtn2 = nullptr;  // "YearEndFunction": never visible

    void GenerateButtonClick();
    // The generator without a question, on whatever connection PerTable is bound to: the year-end
    // close lays out the new year's periods through it.
    void BitBtn2Click();
    void CloseButtonClick();

private:
    void Generate();
};

extern TPeriodeOpstelForm* PeriodeOpstelForm;
