#pragma once
#include <string>
#include <vector>

#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"

class QPushButton;

// One VAT code's totals over the legs of a VAT summary, as the summary collects them in code order.
struct VatTypeTotals {
    std::string Code;  // BTWKode as decimal text
    double Rate = 0;
    double VatDebit = 0;
    double VatCredit = 0;
    double InclusiveDebit = 0;   // sum of Hoev over the code's legs with a debit
    double InclusiveCredit = 0;  // sum of Hoev over the code's legs with a credit
};

// The VAT codes of the open year. Its dataset also serves the VAT summaries, which print the
// calculated fields: the VAT-inclusive debit and credit (worked out only while CalckField is set)
// and the amount payable.
class TBTWForm : public vt::Form {
    Q_OBJECT
public:
    explicit TBTWForm(QWidget* owner = nullptr);
    ~TBTWForm() override;

    vt::Dataset Table1{"Table1", "BTWTipes"};
    vt::DataSource* DataSource1 = nullptr;

    // Set by a VAT summary while it runs, with BTWList pointing at the totals it collected.
    bool CalckField = false;
    const std::vector<VatTypeTotals>* BTWList = nullptr;

    vt::DBNavigator* DBNavigator1 = nullptr;
    vt::DBGrid* DBGrid1 = nullptr;
    QPushButton* ExitButton = nullptr;

    void ExitButtonClick();

protected:
    void formShow() override;
    void formClose(vt::CloseAction& action) override;

private:
    void MakeEng();
    void Table1CalcFields();
    void BTWKodeValidate(vt::Field f);
    void Table1BeforePost();
    void Table1BeforeDelete();
    bool codeInUse(int64_t code) const;
};

extern TBTWForm* BTWForm;
