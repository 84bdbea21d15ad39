#pragma once
#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"
#include "InterestLevy.h"

class QComboBox;
class QDateEdit;
class QPushButton;

namespace vt {
class DBLookupComboBox;
}

// Charges a month's interest on overdue debtor balances, from the age buckets the age analysis stored,
// and keeps the company's interest account and rate.
class TRenteForm : public vt::Form {
    Q_OBJECT
public:
    explicit TRenteForm(QWidget* owner = nullptr);
    ~TRenteForm() override;

    vt::Dataset RegTable{"RegTable", "Firma"};
    vt::Dataset GBTable{"GBTable", "Kodelys"};
    vt::DataSource* RegSource = nullptr;
    vt::DataSource* GBSource = nullptr;

    vt::DBLookupComboBox* RekList = nullptr;  // the interest account, on RenteRek
    vt::DBEdit* PersEdit = nullptr;           // the annual rate, on RentePer
    vt::DBNavigator* DBNavigator1 = nullptr;  // Post and Cancel of the Firma row
    QComboBox* DaeList = nullptr;             // "Levy Interest From"
    QDateEdit* StaatDatum = nullptr;          // the statement date
    QPushButton* Button2 = nullptr;           // "Levy"
    QPushButton* Button1 = nullptr;           // "Done"

    // What the window's controls ask for now.
    vt::capture::LevyRequest request();

    void Button1Click();
    void Button2Click();

protected:
    void formCreate() override;
    void formClose(vt::CloseAction& action) override;
};

extern TRenteForm* RenteForm;

// Creates the interest levy window, shows it modally (with `menu` hidden meanwhile when given) and frees it.
void showInterestLevy(QWidget* menu = nullptr);
