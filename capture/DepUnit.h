#pragma once
#include "ChequeDocumentF.h"

// The deposit window: a deposit, receipt or direct bank deposit, split over the accounts it was received
// for or received from one debtor. Created for each use, shown modally and freed.
class TDepForm : public TChequeDocumentForm {
    Q_OBJECT
public:
    explicit TDepForm(QWidget* owner = nullptr);
    ~TDepForm() override;

    // The window's English texts: its labels, buttons, hints and column titles.
    void ToEng();

protected:
    void formCreate() override;
};

extern TDepForm* DepForm;
