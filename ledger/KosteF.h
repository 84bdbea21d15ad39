#pragma once
#include "Dataset.h"
#include "Forms.h"

class QPushButton;
class QToolButton;

namespace vt {
class DBGrid;
class DBNavigator;
class DataSource;
}  // namespace vt

// The costing window: lists and edits the cost detail rows, recomputes and prints the totals of every
// cost centre with its profit, removes the rows dated before a chosen day and opens the cost report
// window. Created by the year menu for each use, maximised, and freed afterwards.
class TKosteForm : public vt::Form {
    Q_OBJECT
public:
    explicit TKosteForm(QWidget* owner = nullptr);
    ~TKosteForm() override;

    // The detail rows by cost code; the table has no key, so a row is written back by its rowid.
    vt::Dataset KosteTable{"KosteTable", "CostDetail"};
    // The cost centres with the calculated profit Wins.
    vt::Dataset KTable{"KTable", "CostRek"};
    vt::DataSource* DataSource1 = nullptr;

    vt::DBNavigator* DBNavigator1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;  // Detail
    QToolButton* SpeedButton2 = nullptr;  // Summary
    QToolButton* SpeedButton3 = nullptr;  // Remove data
    vt::DBGrid* DBGrid1 = nullptr;
    QPushButton* ExitButton = nullptr;

    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void ExitButtonClick();
    void KTableCalcFields(vt::Dataset& ds);

protected:
    void formCreate() override;

private:
    void FormDestroy();
    // A row still being typed in the grid is stored before a command reads the rows.
    bool postPendingEdit();
};

extern TKosteForm* KosteForm;
