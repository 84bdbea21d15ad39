/*
 * Builds the shared cheque document form with the cheque design and applies its texts.
 */
#include "TjekUnit.h"

TTjekForm* TjekForm = nullptr;

TTjekForm::TTjekForm(QWidget* owner)
    : TChequeDocumentForm(owner, chequeDocumentDesign(vt::capture::DocumentKind::Cheque)) {
    applyTexts();
    created();
}

TTjekForm::~TTjekForm() {
    if (TjekForm == this) TjekForm = nullptr;
}
