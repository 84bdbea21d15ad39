#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "Dataset.h"
#include "Forms.h"
#include "Money.h"

class QPushButton;
class TGrootbForm;

namespace vt {
class Connection;
class DBGrid;
class DBNavigator;
namespace report {
class Report;
}
}  // namespace vt

// The audit of the ledger: every leg of the year in one grid, printed as a list, given a running control
// total, checked against the chart, and editable only after the master password (for this window only).
// Works on the ledger window's TransTable; created by the ledger window's "&Audit" command for each use
// and freed afterwards.
class TOuditForm : public vt::Form {
    Q_OBJECT
public:
    explicit TOuditForm(QWidget* owner = nullptr, TGrootbForm* ledger = nullptr);
    ~TOuditForm() override;

    vt::DBGrid* Grid = nullptr;
    vt::DBNavigator* DBNavigator1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Print"
    QPushButton* BitBtn2 = nullptr;  // "Edit"
    QPushButton* BitBtn3 = nullptr;  // "Check"
    QPushButton* BitBtn4 = nullptr;  // "Research codes"
    QPushButton* VoltooiButton = nullptr;  // "Done"

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void VoltooiButtonClick();

    bool unlocked() const { return unlocked_; }

protected:
    void formCreate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLock();
    void guardEdits();
    void restoreHooks();
    void detailDeleteStarted(vt::Dataset& ds);
    void detailDeleteEnded();

    TGrootbForm* ledger_;
    bool unlocked_ = false;
    bool checking_ = false;
    bool deleteOpen_ = false;
    std::function<void(vt::Dataset&)> oldBeforeEdit_, oldBeforeInsert_, oldBeforeDelete_, oldAfterDelete_;
};

extern TOuditForm* OuditForm;

namespace vt::ledger {

// The running control total of the audit: each leg of `legs`, in the view's order, gets in `Kontrole`
// the net (debit less credit, an empty side as 0) of itself and every leg before it. Every leg is
// written through the view, in one transaction: all of them, or none. The view's controls are detached
// meanwhile; it stands on its first leg afterwards, however the run ends. Returns the last total.
Money writeControlTotals(Dataset& legs);

// The visible row (0-based) of the first leg of `legs` whose account the chart `accounts` does not hold;
// -1 when every account exists.
int firstLegWithoutAccount(const Dataset& legs, const Dataset& accounts);

// The printed audit list "FR_Oudit" (A4 portrait): `companyName` over the legs of `legs` in its order.
std::unique_ptr<report::Report> makeAuditReport(Dataset& legs, const QString& companyName);

}  // namespace vt::ledger
