/*
 * Runs the shared credit batch form with the purchases design, and clears the global pointer only
 * if it names this form.
 */
#include "KrediteureBondelF.h"

TKrediteureBondelForm* KrediteureBondelForm = nullptr;

TKrediteureBondelForm::TKrediteureBondelForm(QWidget* owner)
    : TCreditBatchForm(owner, creditBatchDesign(vt::capture::CreditBatchKind::Purchases)) {
    created();
}

TKrediteureBondelForm::~TKrediteureBondelForm() {
    if (KrediteureBondelForm == this) KrediteureBondelForm = nullptr;
}
