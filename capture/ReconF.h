#pragma once
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "DataControls.h"
#include "Dataset.h"
#include "Date.h"
#include "Forms.h"
#include "Money.h"
#include "Report.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

// A leg listed on the reconciliation statement: an outstanding debit or credit.
struct ReconStatementLine {
    vt::Date date;
    std::string reference;
    std::string invoice;
    std::string description;
    vt::Money amount;
};

// What the reconciliation statement prints.
struct ReconStatement {
    QString companyName;
    QString heading;  // "Reconciliation Statement of " and the chosen account
    vt::Money bankBalance, outstandingDebits, outstandingCredits, reconciledBalance, computerBalance, difference;
    std::vector<ReconStatementLine> debits;   // outstanding debits, in the legs' order
    std::vector<ReconStatementLine> credits;  // outstanding credits, in the legs' order
};

// The statement, A4 portrait: the heading with the bank balance, each list under its label and total
// (a list without lines keeps its label and total), the closing figures, and the page footer.
std::unique_ptr<vt::report::Report> makeReconReport(const ReconStatement& statement);

class TReconTransForm;

// Reconciles the ledger of a cash book, creditor or debtor with an outside statement up to a date: the
// user types the statement's closing balance, the window works out what is outstanding and the
// difference, and prints the statement; legs are marked in the mark window beside it.
class TReconForm : public vt::Form {
    Q_OBJECT
public:
    explicit TReconForm(QWidget* owner = nullptr);
    ~TReconForm() override;

    // False when there was no account to offer: the error has been shown and the window is not to open.
    bool canOpen() const { return canOpen_; }

    vt::Dataset Table1{"Table1", "Recon"};
    vt::Dataset HTable{"HTable", "Kodelys"};
    vt::Dataset STable{"STable", "Transaksies"};
    vt::DataSource* DataSource1 = nullptr;  // on Table1
    vt::DataSource* SSource = nullptr;      // on STable, the mark window's grid

    // The statement's lists, filled while it prints and emptied afterwards.
    std::vector<ReconStatementLine> CDS_M1;
    std::vector<ReconStatementLine> CDS_M2;
    QString CDS_Recon;  // OpskrifLabel

    QWidget* Panel1 = nullptr;
    QComboBox* RekList = nullptr;
    QDateEdit* DatePicker = nullptr;
    vt::DBEdit* DBEdit1 = nullptr;
    vt::DBEdit* DBEdit2 = nullptr;
    vt::DBEdit* DBEdit3 = nullptr;
    vt::DBEdit* DBEdit4 = nullptr;
    vt::DBEdit* DBEdit5 = nullptr;
    vt::DBEdit* DBEdit6 = nullptr;
    QPushButton* CalcButton = nullptr;
    QPushButton* ReconButton = nullptr;
    QPushButton* SpeedButton3 = nullptr;  // "Detail": the statement
    QPushButton* EditButton = nullptr;    // "Exit"

    // The chosen account and statement date.
    std::string account() const;
    vt::Date statementDate() const;

    // Shows the chosen account's legs dated up to the statement date; only the outstanding ones when the
    // mark window is open with its reconciled legs hidden.
    void AddFilter();

    void CalcButtonClick();
    void ReconButtonClick();
    void SpeedButton3Click();
    void EditButtonClick();
    void DBEdit1Exit();
    void FormResize();
    void Table1CalcFields(vt::Dataset& ds);

    // The mark window closed: its controls are enabled again.
    void markWindowClosed();

protected:
    void formCreate() override;
    void formClose(vt::CloseAction& action) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Works out the figures and stores them in the Recon row; false when no account is chosen.
    bool workOut();
    void storeRecon(const std::function<void(vt::Dataset&)>& write);
    void setControlsEnabled(bool on);

    bool canOpen_ = true;
};

extern TReconForm* ReconForm;

// Creates the reconciliation window, shows it modally (with `menu` hidden meanwhile when given) and frees
// it; nothing opens when there is no account to reconcile.
void showReconciliation(QWidget* menu = nullptr);
