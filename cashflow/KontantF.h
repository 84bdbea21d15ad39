#pragma once
#include <filesystem>

#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"
#include "KvDataFile.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

// The cash-flow detail the postings write: listed and corrected by date, pruned up to a date, and its
// month totals exported for the cash-flow planning program with planning values held while it is open.
class TKontantForm : public vt::Form {
    Q_OBJECT
public:
    explicit TKontantForm(QWidget* owner = nullptr);
    ~TKontantForm() override;

    vt::Dataset KTable{"KTable", "KvDetail"};
    vt::Dataset RekTable{"RekTable", "KVRek"};
    vt::DataSource* DataSource1 = nullptr;
    vt::DBGrid* DBGrid1 = nullptr;
    vt::DBNavigator* DBNavigator1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;  // "Cash Flow filename"
    QLineEdit* FileEdit = nullptr;
    QPushButton* Button1 = nullptr;  // "Browse..."
    QPushButton* Button3 = nullptr;  // "Setup"
    QPushButton* Button2 = nullptr;  // "Export"
    QPushButton* SpeedButton1 = nullptr;  // "Remove Data"
    QPushButton* ExitButton = nullptr;

    // The planning values of this opening: zero, with the company's name, until "Setup" changes them.
    vt::cashflow::SkvHeader Planning;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void SpeedButton1Click();
    void ExitButtonClick();

protected:
    void formCreate() override;

private:
    std::filesystem::path yearFolder_;
};
