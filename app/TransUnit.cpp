#include "TransUnit.h"

TTransForm* TransForm = nullptr;

TTransForm::TTransForm(QWidget* owner) : vt::Form(owner, "TransForm") {
    setWindowTitle("Transactions");
    created();
}
