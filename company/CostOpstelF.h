#pragma once
#include <memory>

#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"
#include "IniFile.h"

class QCheckBox;
class QPushButton;

// The cost centres of the open year and the year's switch, "COST.INI", that says whether the capture
// and invoicing windows ask for cost codes. Created for each use, shown modally and freed; the switch
// is written when the window is freed.
class TCostOpstelForm : public vt::Form {
    Q_OBJECT
public:
    explicit TCostOpstelForm(QWidget* owner = nullptr);
    ~TCostOpstelForm() override;

    vt::Dataset CostTable{"CostTable", "CostRek"};
    vt::Dataset Table1{"Table1", "CostDetail"};  // only KosteKode: which codes have detail records
    vt::DataSource* DataSource1 = nullptr;

    vt::DBNavigator* DBNavigator1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;  // "Use Costing"
    vt::DBGrid* DBGrid1 = nullptr;
    QPushButton* ExitButton = nullptr;

    void ExitButtonClick();

private:
    void MakeEng();
    void CostTableBeforeDelete();
    void KodeValidate(vt::Field f);
    bool codeUsed(const std::string& code);

    std::unique_ptr<vt::IniFile> Ini;
};

extern TCostOpstelForm* CostOpstelForm;
