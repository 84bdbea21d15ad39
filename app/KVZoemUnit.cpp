/*
 * Builds the "Cash Flow Account Zoom" window: names, titles, calls created().
 */
#include "KVZoemUnit.h"

TKVZoemForm* KVZoemForm = nullptr;

TKVZoemForm::TKVZoemForm(QWidget* owner) : vt::Form(owner, "KVZoemForm") {
    setWindowTitle("Cash Flow Account Zoom");
    created();
}
