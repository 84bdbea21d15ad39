#pragma once
#include <QString>

#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"

class QButtonGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vt::invoicing {
// Opens the history window of a posted document's type on that document, modally, and frees it: the sales
// window for tax invoices and credit notes, the purchase window for purchase and debit notes.
void openHistoryDocument(const QString& number, int tipe);
}  // namespace vt::invoicing

// The history browser: every posted document, or the debtors and creditors, each opened in its window.
class TFaktuurGeskForm : public vt::Form {
    Q_OBJECT
public:
    explicit TFaktuurGeskForm(QWidget* owner = nullptr);
    ~TFaktuurGeskForm() override;

    vt::Dataset FaktuurTable{"FaktuurTable", "Gfaktuur2018"};
    vt::Dataset KodeTable{"KodeTable", "Kodelys"};
    vt::DataSource* FaktuurSource = nullptr;

    QGroupBox* VolgensBox = nullptr;  // "Invoice number" / "Debtor / Creditor"
    QRadioButton* VolgensNommer = nullptr;
    QRadioButton* VolgensKlient = nullptr;
    QFrame* NommerPanel = nullptr;
    vt::DBGrid* DBGrid1 = nullptr;
    QPushButton* BitBtn2 = nullptr;  // "Vertoon/Druk"
    QFrame* KlientPanel = nullptr;
    QComboBox* RekCombo = nullptr;
    QListWidget* KodeList = nullptr;
    QPushButton* BitBtn3 = nullptr;  // "Display / Print"
    QPushButton* BitBtn1 = nullptr;  // "Exit"

    void VolgensBoxClick();
    void RekComboChange();
    void KodeListClick();
    void BitBtn2Click();
    void BitBtn3Click();

private:
    void buildWindow();
    void FormCreate();
    bool syncing_ = false;
};

extern TFaktuurGeskForm* FaktuurGeskForm;
