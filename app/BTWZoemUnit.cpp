/*
 * Gives a bare form its caption, then calls created() last.
 */
#include "BTWZoemUnit.h"

TBTWZoemForm* BTWZoemForm = nullptr;

TBTWZoemForm::TBTWZoemForm(QWidget* owner) : vt::Form(owner, "BTWZoemForm") {
    setWindowTitle("VAT Zoom");
    created();
}
