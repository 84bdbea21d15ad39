/*
 * Builds the "Costing Account Zoom" window: names it, titles it, calls created().
 */
#include "KosteZoemUnit.h"

TKosteZoemForm* KosteZoemForm = nullptr;

TKosteZoemForm::TKosteZoemForm(QWidget* owner) : vt::Form(owner, "KosteZoemForm") {
    setWindowTitle("Costing Account Zoom");
    created();
}
