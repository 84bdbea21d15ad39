#pragma once
#include <string>
#include <vector>

#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"
#include "Money.h"

class QPushButton;

// One VAT code's totals over the VAT legs of a summary, as the summary collects them in code order.
// Exact money: the summary stores the two VAT sums and the VAT codes window prints the inclusive ones.
struct VatTypeTotals {
    std::string Code;  // BTWKode as decimal text, at most 3 characters
    double Rate = 0;   // Persentasie, in percent; empty counts 0
    vt::Money VatDebit, VatCredit;
    vt::Money InclusiveDebit, InclusiveCredit;  // Hoev of the code's legs, each leg on its one inclusive side
};

// The VAT-inclusive amount behind a VAT amount at `rate` percent: vat x (rate + 100) / rate, worked out
// exactly (the rate taken to four decimals) and rounded half away from zero at the fourth decimal. A rate
// of 0 carries no VAT to work back from: the result is 0.
vt::Money vatInclusive(vt::Money vat, double rate);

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
