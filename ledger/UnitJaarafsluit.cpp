#include "UnitJaarafsluit.h"

TFormJaarafsluit* FormJaarafsluit = nullptr;

TFormJaarafsluit::TFormJaarafsluit(QWidget* owner) : vt::Form(owner, "FormJaarafsluit") {
    setWindowTitle("Year End");
    created();
}
