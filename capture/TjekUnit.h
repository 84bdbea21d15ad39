#pragma once
#include "ChequeDocumentF.h"

// The cheque window: a cheque, cash payment, bank transfer or bank deduction, split over the accounts it
// pays for or paid to one creditor. Created for each use, shown modally and freed.
class TTjekForm : public TChequeDocumentForm {
    Q_OBJECT
public:
    explicit TTjekForm(QWidget* owner = nullptr);
    ~TTjekForm() override;
};

extern TTjekForm* TjekForm;
