/*
 * Builds the "General Ledger Zoom" window: names it, titles it, calls created().
 */
#include "GBZoemUnit.h"

TGBZoemForm* GBZoemForm = nullptr;

TGBZoemForm::TGBZoemForm(QWidget* owner) : vt::Form(owner, "GBZoemForm") {
    setWindowTitle("General Ledger Zoom");
    created();
}
