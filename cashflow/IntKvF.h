#pragma once
#include <QString>
#include <string>
#include <unordered_map>

#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"

class QAction;
class QMenu;
class QPushButton;

// The period number of a budget column's field ("BD7", "BK12"), or 0 for any other field.
int budgetPeriodOf(const QString& fieldName);

// The monthly budget of every account, a debit and a credit for each of the twelve periods, typed into the
// chart of accounts and stored at once. Head accounts that have sub-accounts carry no budget of their own.
class TIntKvForm : public vt::Form {
    Q_OBJECT
public:
    explicit TIntKvForm(QWidget* owner = nullptr);
    ~TIntKvForm() override;

    vt::Dataset KTable{"KTable", "Kodelys"};
    vt::Dataset CTable{"CTable", "Kodelys"};
    vt::DataSource* DataSource1 = nullptr;
    vt::DBNavigator* DBNavigator1 = nullptr;
    vt::DBGrid* Grid = nullptr;
    QMenu* GridPopup = nullptr;
    QAction* KopierDebiete1 = nullptr;
    QAction* KopierKrediete1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

    void BitBtn1Click();
    void GridPopupPopup();
    void KopierDebiete1Click();
    void KopierKrediete1Click();

protected:
    void formCreate() override;
    void formClose(vt::CloseAction& action) override;

private:
    void KTableBeforeEdit();
    // Sets the selected period and every later one of the row's debits ("BD") or credits ("BK") to the
    // selected cell's value, and posts the row.
    void CopyForward(const char* prefix);
    QString SelectedField() const;

    // Accounts per group (the first three characters of GBRek), counted once when the window opens.
    std::unordered_map<std::string, int> groupCount_;
};

extern TIntKvForm* IntKvForm;
