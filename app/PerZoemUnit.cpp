/*
 * Builds a window that has a title and nothing else.
 */
#include "PerZoemUnit.h"

TPerZoemForm* PerZoemForm = nullptr;

TPerZoemForm::TPerZoemForm(QWidget* owner) : vt::Form(owner, "PerZoemForm") {
    setWindowTitle("Period Zoom");
    created();
}
