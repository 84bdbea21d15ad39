#pragma once
#include "Connection.h"
#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The company details of the open year. One instance lives, mostly hidden, while a year is open: the
// report layouts of other windows print their company heading from its DataSource1.
class TFormRegistreer : public vt::Form {
    Q_OBJECT
public:
    explicit TFormRegistreer(QWidget* owner = nullptr);
    ~TFormRegistreer() override;

    // Declared before Table1: the query must go before its connection.
    vt::Connection ConnectionReg{"ConnectionReg"};
    vt::Dataset Table1{"Table1", "Firma"};
    vt::DataSource* DataSource1 = nullptr;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    vt::DBEdit* DBEdit1 = nullptr;  // Naam
    vt::DBEdit* DBEdit2 = nullptr;  // Adreslyn1
    vt::DBEdit* DBEdit3 = nullptr;  // Adreslyn2
    vt::DBEdit* DBEdit4 = nullptr;  // Adreslyn3
    vt::DBEdit* DBEdit5 = nullptr;  // Poskode
    vt::DBEdit* DBEdit6 = nullptr;  // Tel
    vt::DBEdit* DBEdit7 = nullptr;  // Sel
    vt::DBEdit* DBEdit8 = nullptr;  // Fax
    vt::DBEdit* DBEdit9 = nullptr;  // BTWRegNr
    // Magtigingsnr. Not bound like the others: the stored value is a hash and is never shown. The box
    // starts empty; what is typed into it is written to the field when the row is posted.
    QLineEdit* DBEdit10 = nullptr;
    vt::DBNavigator* DBNavigator1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

    void BitBtn1Click();

protected:
    void formCreate() override;
    void formClose(vt::CloseAction& action) override;
    bool keyPreview(QKeyEvent* event) override;

private:
    void MakeEng();
    void FormDestroy();
    void passwordEdited();
    void writePassword();
    void datasetChanged();

    bool passwordTyped_ = false;
};

extern TFormRegistreer* FormRegistreer;
