#pragma once
#include "CreditBatchF.h"

// The credit sales batch: invoices on account to debtors, kept in `DebBondel` until they are posted.
// Designed with Afrikaans texts; it sets its English texts when it is created, all but its caption.
class TDebiteureBondelForm : public TCreditBatchForm {
    Q_OBJECT
public:
    explicit TDebiteureBondelForm(QWidget* owner = nullptr);
    ~TDebiteureBondelForm() override;

    void ToEng();

protected:
    void formCreate() override;
    void formShow() override;
};

extern TDebiteureBondelForm* DebiteureBondelForm;
