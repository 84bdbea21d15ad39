/*
 * Builds the "General Ledger Code List" window: names, titles, calls created().
 */
#include "KodelysUnit.h"

TKodelysForm* KodelysForm = nullptr;

TKodelysForm::TKodelysForm(QWidget* owner) : vt::Form(owner, "KodelysForm") {
    setWindowTitle("General Ledger Code List");
    created();
}
