#pragma once
#include <array>

#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;

// The address and contact details of debtor and creditor accounts. It borrows the chart of accounts'
// dataset, restricted to debtor and creditor sub-accounts while this window is open, and shows the
// details row of the current account. Created for each use, shown modally and freed.
class TRekOpstelForm : public vt::Form {
    Q_OBJECT
public:
    explicit TRekOpstelForm(QWidget* owner = nullptr);
    ~TRekOpstelForm() override;

    vt::Dataset Table2{"Table2", "RekBes2018"};  // the details rows of the current account
    vt::Dataset Table3{"Table3", "RekBes"};      // the older address book, read by the upgrade only
    vt::DataSource* DataSource2 = nullptr;

    vt::DBNavigator* DBNavigator1 = nullptr;  // on the chart's accounts
    QPushButton* SearchButton = nullptr;
    QPushButton* ExitButton = nullptr;
    vt::DBGrid* DBGrid1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* EnableUpgrade = nullptr;
    QAction* Upgrade = nullptr;  // "Upgrade from 2006"
    vt::DBNavigator* DBNavigator2 = nullptr;  // on the details row
    // Adreslyn1, Adreslyn2, Adreslyn3, Poskode, Tel, Sel, Faks, Epos, Epos2, BTWNo, Kontak, Notas.
    std::array<vt::DBEdit*, 12> Edits{};
    std::array<QLabel*, 12> Labels{};

    void SearchButtonClick();
    void ExitButtonClick();
    void EnableUpgradeClick();
    void UpgradeClick();

    static const char* const kFilter;

protected:
    void formShow() override;
    void formClose(vt::CloseAction& action) override;
};

extern TRekOpstelForm* RekOpstelForm;
