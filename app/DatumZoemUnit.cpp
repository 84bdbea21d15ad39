/*
 * Builds the "Date Zoom" window: names it, titles it, calls created().
 */
#include "DatumZoemUnit.h"

TDatumZoemForm* DatumZoemForm = nullptr;

TDatumZoemForm::TDatumZoemForm(QWidget* owner) : vt::Form(owner, "DatumZoemForm") {
    setWindowTitle("Date Zoom");
    created();
}
