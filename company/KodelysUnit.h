#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// A refused deletion of an account; its message is shown in an error box and nothing is deleted.
class EFout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The accounts that the rest of the system relies on by number: they can never be deleted nor renumbered.
bool isProtectedAccount(std::string_view account);

// The chart of accounts of the open year. Created hidden at start-up and shown modally by the setup
// menu and by the capture and invoicing grids; every show binds and reopens its datasets.
class TKodelysForm : public vt::Form {
    Q_OBJECT
public:
    explicit TKodelysForm(QWidget* owner = nullptr);
    ~TKodelysForm() override;

    vt::Dataset Table1{"Table1", "Kodelys"};       // the accounts, by number
    vt::Dataset Table4{"Table4", "Transaksies"};   // the legs of the current account
    vt::Dataset KVTable{"KVTable", "KVRek"};       // the cash-flow accounts, by code
    vt::Dataset FirmaTable{"FirmaTable", "Firma"}; // the company name for the printed list
    vt::DataSource* DataSource1 = nullptr;         // on Table1; also the master of the details window
    vt::DataSource* DataSource4 = nullptr;         // on Table4

    vt::DBNavigator* DBNavigator1 = nullptr;
    QPushButton* CodeListButton = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;  // "Search GLAcc"
    QLabel* Label4 = nullptr;
    QLineEdit* Edit2 = nullptr;  // "Search Account"
    QPushButton* NextButton = nullptr;
    vt::DBGrid* DBGrid1 = nullptr;  // the accounts
    QComboBox* KodeList = nullptr;  // the cash-flow account of the current account, over its cell
    vt::DBGrid* DBGrid2 = nullptr;  // the legs of an account whose deletion was refused
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* ExitButton = nullptr;

    void CodeListButtonClick();
    void Edit1Change();
    void Edit2Change();
    void NextButtonClick();
    void ExitButtonClick();
    void DBGrid2DblClick();
    void KodeListCloseUp();

protected:
    void formShow() override;
    void formCloseQuery(bool& canClose) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Table1BeforeDelete();
    void GBRekValidate(vt::Field f);
    void placeKodeList();
    void fillKodeList();
    void showKodeListValue();
    void kodeListChosen(int index);
    void clearKodeList();
    bool dropKodeList();
    bool checkAccounts();
};

extern TKodelysForm* KodelysForm;
