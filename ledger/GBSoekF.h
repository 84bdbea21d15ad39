#pragma once
#include <QString>
#include <string_view>

#include "Dataset.h"
#include "Forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class TGrootbForm;

// The ledger search: lists the legs of a range of accounts whose payment reference or invoice number
// holds a typed text, and a double click on a found leg makes it the ledger window's current leg. It
// works on the ledger window's own accounts and legs; created by the ledger window's "&Transaction"
// command for each use and freed afterwards.
class TGBSoekForm : public vt::Form {
    Q_OBJECT
public:
    explicit TGBSoekForm(QWidget* owner = nullptr, TGrootbForm* ledger = nullptr);
    ~TGBSoekForm() override;

    QCheckBox* VerwCheck = nullptr;  // "Reference number"
    QCheckBox* FaktCheck = nullptr;  // "Invoice number"
    QLabel* VerwLabel = nullptr;
    QLineEdit* VerwEdit = nullptr;
    QLabel* FaktLabel = nullptr;
    QLineEdit* FaktEdit = nullptr;
    QComboBox* BeginList = nullptr;  // "Start with account"
    QComboBox* EindList = nullptr;   // "End at account"
    QPushButton* SoekButton = nullptr;     // "Search"
    QPushButton* VoltooiButton = nullptr;  // "Finish"
    QProgressBar* P = nullptr;
    QLabel* PersLabel = nullptr;
    // One row per hit: GBRek, Account, Date, Ref, Invoice, Amt, Debit, Credit, Recon, Details; the leg's
    // Nr rides along unseen in the first cell (kNrRole).
    QTreeWidget* SList = nullptr;
    vt::Dataset KodeTable{"KodeTable", "Kodelys"};
    // The legs in the order they are stored, open only while a search reads them.
    vt::Dataset SoekLegs{"SoekLegs", "Transaksies"};

    static constexpr int kNrRole = Qt::UserRole + 1;

    void VerwCheckClick();
    void FaktCheckClick();
    void SoekButtonClick();
    void SListDblClick();
    void VoltooiButtonClick();

    // Whether a search is running: the event loop turns meanwhile, so the window must not start a second
    // one nor close under it.
    bool searching() const { return searching_; }

protected:
    void formCreate() override;
    void formCloseQuery(bool& canClose) override;

private:
    void setBoxOpen(QCheckBox* box, QLabel* label, QLineEdit* edit);

    TGrootbForm* ledger_;
    bool searching_ = false;
};

extern TGBSoekForm* GBSoekForm;

namespace vt::ledger {

// Whether `text` holds `upperNeedle` (already in upper case) anywhere, compared in upper case; an empty
// needle is held by nothing.
bool holdsUpper(std::string_view text, std::string_view upperNeedle);

// The percentage the search shows after an account: `position` of `count`, one decimal, "37.5 %".
QString searchPercentage(int position, int count);

}  // namespace vt::ledger
