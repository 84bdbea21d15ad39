#pragma once
#include "Forms.h"

// Created hidden at start-up and reached through its global instance for the whole run.
// Its components and commands come with the window's own work; until then it offers none.
class TBTWZoemForm : public vt::Form {
    Q_OBJECT
public:
    explicit TBTWZoemForm(QWidget* owner = nullptr);
};

extern TBTWZoemForm* BTWZoemForm;
