#pragma once
#include "Forms.h"

class QGroupBox;
class QPushButton;

// The transactions menu: created hidden at start-up, shown modally from the year menu. Each show looks
// at the open year's VAT basis.
class TTransForm : public vt::Form {
    Q_OBJECT
public:
    explicit TTransForm(QWidget* owner = nullptr);

    QGroupBox* GroupBox1 = nullptr;  // "Group Entries"
    QPushButton* BankPayButton = nullptr;
    QPushButton* BankDepButton = nullptr;
    QPushButton* KredBondelButton = nullptr;
    QPushButton* DebBondelButton = nullptr;
    QPushButton* JoernaalButton = nullptr;
    QGroupBox* GroupBox2 = nullptr;  // "Single Entries"
    QPushButton* TjekButton = nullptr;
    QPushButton* DepButton = nullptr;
    QPushButton* InvoiceButton = nullptr;
    QPushButton* ExitButton = nullptr;

    // The open year's FAKTUUR.INI, read now: true on invoice basis (TIPE of OPSTELLING not 0, or no
    // such setting), false on payment basis, where cheques and deposits are not captured one by one.
    bool VatBasisAllowsSingleEntries() const;
    // What the last show found.
    bool SingleEntriesAllowed = true;

    // "Bank Payments" and "Bank Deposits": the bank batch window, opened on its page and freed on close.
    void BankPayButtonClick();
    void BankDepButtonClick();
    // "Credit Purchases", "Credit Sales" and "Journal": their capture windows, created for this use and
    // freed on close.
    void KredBondelButtonClick();
    void DebBondelButtonClick();
    void JoernaalButtonClick();
    // "Cheques" and "Deposits": the cheque and deposit windows, created for this use and freed on close.
    void TjekButtonClick();
    void DepButtonClick();
    // "Sales Invoices": the invoice window, created for this use and freed on close.
    void InvoiceButtonClick();
    void ExitButtonClick();

protected:
    void formShow() override;
};

extern TTransForm* TransForm;
