/*
 * Binds the shared cheque document window to the deposit design and applies its texts before the
 * base's creation step.
 */
#include "DepUnit.h"

TDepForm* DepForm = nullptr;

TDepForm::TDepForm(QWidget* owner)
    : TChequeDocumentForm(owner, chequeDocumentDesign(vt::capture::DocumentKind::Deposit)) {
    created();
}

TDepForm::~TDepForm() {
    if (DepForm == this) DepForm = nullptr;
}

void TDepForm::ToEng() { applyTexts(); }

void TDepForm::formCreate() {
    ToEng();
    TChequeDocumentForm::formCreate();
}
