#pragma once
#include "CreditBatchF.h"

// The credit purchases batch: invoices on account from creditors, kept in `KredBondel` until they are
// posted; the credit sales batch with every amount on the other side.
class TKrediteureBondelForm : public TCreditBatchForm {
    Q_OBJECT
public:
    explicit TKrediteureBondelForm(QWidget* owner = nullptr);
    ~TKrediteureBondelForm() override;
};

extern TKrediteureBondelForm* KrediteureBondelForm;
