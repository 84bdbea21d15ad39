#pragma once
#include <filesystem>

#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The year's cash-flow settings (whether cash-flow accounts are used, where the planning program and its
// data file are), saved on every close, and the import of the planning program's cash-flow accounts.
class TKVOpstelForm : public vt::Form {
    Q_OBJECT
public:
    explicit TKVOpstelForm(QWidget* owner = nullptr);
    ~TKVOpstelForm() override;

    vt::Dataset KVTable{"KVTable", "KVRek"};
    vt::DataSource* DataSource1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* Label2 = nullptr;  // "Program File"
    QLineEdit* ProgramEdit = nullptr;
    QPushButton* SpeedButton2 = nullptr;
    QLabel* Label3 = nullptr;  // "Data File"
    QLineEdit* InvoerEdit = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QPushButton* SpeedButton3 = nullptr;  // "Import"
    QLabel* Label1 = nullptr;
    vt::DBGrid* DBGrid1 = nullptr;
    vt::DBNavigator* DBNavigator1 = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton* UitButton = nullptr;

    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void UitButtonClick();
    void Panel2Resize();

protected:
    void formCreate() override;
    void formClose(vt::CloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::filesystem::path iniFile_;
};
