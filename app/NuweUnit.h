#pragma once
#include "Connection.h"
#include "Dataset.h"
#include "Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The new-year dialog: a new year folder as a copy of the template database and the template settings.
class TFormNuwe : public vt::Form {
    Q_OBJECT
public:
    explicit TFormNuwe(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* BitBtn2 = nullptr;
    vt::Connection ConnectionNuwe{"ConnectionNuwe"};
    vt::Dataset Table1{"Table1", "Firma"};

    void Edit1Change();
    void OKButtonClick();

protected:
    void formCreate() override;
    void formShow() override;

private:
    void ToEng();
};

extern TFormNuwe* FormNuwe;
