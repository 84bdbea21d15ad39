#pragma once
#include <QString>
#include <memory>

#include "Dataset.h"
#include "Forms.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace vt {
class DBGrid;
class DBNavigator;
class DataSource;
namespace report {
class Report;
}
}  // namespace vt

// The age analysis of the debtors, or with Kred set of the creditors: splits the open balance of every
// account in the range its opener filters to into five age buckets by the periods of the year, stores
// them in the account rows and prints them. Created by the year menu for each use and freed afterwards.
class TOuderdomForm : public vt::Form {
    Q_OBJECT
public:
    explicit TOuderdomForm(QWidget* owner = nullptr);
    ~TOuderdomForm() override;

    // False after creation; the opener sets it for the creditor analysis.
    bool Kred = false;

    // The accounts with their stored buckets and the calculated Totaal; the opener sets the filter.
    vt::Dataset GBTable{"GBTable", "Kodelys"};
    vt::Dataset TransTable{"TransTable", "Transaksies"};  // the legs of GBTable's account, by date
    vt::Dataset PerTable{"PerTable", "Periodes"};
    vt::DataSource* DataSource1 = nullptr;

    QToolButton* SpeedButton1 = nullptr;  // Calculate
    QToolButton* SpeedButton2 = nullptr;  // Print
    QPushButton* BitBtn1 = nullptr;       // Search
    QLabel* Label1 = nullptr;
    QComboBox* PerList = nullptr;
    vt::DBNavigator* DBNavigator1 = nullptr;
    vt::DBGrid* DBGrid1 = nullptr;
    QPushButton* Button1 = nullptr;  // Exit

    void SpeedButton1Click();
    void SpeedButton2Click();
    void BitBtn1Click();
    void Button1Click();
    void GBTableCalcFields(vt::Dataset& ds);

    // The period of a period list entry: the number in front of its first "-"; -1 when there is none.
    static int periodOfEntry(const QString& entry);

protected:
    void formCreate() override;
    void formShow() override;
    void formClose(vt::CloseAction& action) override;

private:
    void bindDatasets();
    void fillPeriodList();
};

extern TOuderdomForm* OuderdomForm;

namespace vt::ledger {

// The printed age analysis "FR_Ouderdom" (A4 landscape): the company name from `company` ("Naam", none
// when null) over "Age analysis", one row per account of `accounts` that has a bucket (in the view's
// order), and the sums of the six amount columns. It prints what is stored and calculates nothing.
std::unique_ptr<report::Report> makeAgeAnalysisReport(Dataset& accounts, Dataset* company);

}  // namespace vt::ledger
