#include "GrootbUnit.h"

TGrootbForm* GrootbForm = nullptr;

TGrootbForm::TGrootbForm(QWidget* owner) : vt::Form(owner, "GrootbForm") {
    setWindowTitle("General Ledger");
    created();
}
