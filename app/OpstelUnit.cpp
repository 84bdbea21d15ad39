#include "OpstelUnit.h"

TOpstelform* Opstelform = nullptr;

TOpstelform::TOpstelform(QWidget* owner) : vt::Form(owner, "Opstelform") {
    setWindowTitle("Setup");
    created();
}
