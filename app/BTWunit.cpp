/*
 * Sets up the VAT Codes window; its constructor adds no widgets.
 */
#include "BTWunit.h"

TBTWForm* BTWForm = nullptr;

TBTWForm::TBTWForm(QWidget* owner) : vt::Form(owner, "BTWForm") {
    setWindowTitle("VAT Codes");
    created();
}
