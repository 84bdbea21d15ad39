#pragma once
#include <filesystem>

#include "Forms.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// The open-year dialog: choose a year, back it up, ask its password and run the year menu until the
// year is closed. While a year is open this dialog lives on hidden, and its Label2 names the open year.
class TFormOpen : public vt::Form {
    Q_OBJECT
public:
    explicit TFormOpen(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;  // the chosen (and, while open, the open) year's name
    QListWidget* StelList = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* BitBtn1 = nullptr;  // the automatic backup; never visible
    QProgressBar* Progress = nullptr;  // how far the automatic backup has come

    void StelListClick();
    void StelListDblClick();
    void OKButtonClick();
    void CloseButtonClick();
    void BitBtn1Click();

    // The year's name as shown in Label2.
    QString yearName() const;

protected:
    void formCreate() override;
    void formCloseQuery(bool& canClose) override;

private:
    void ToEng();
    // Runs the open; false when it stopped before the year menu.
    bool openYear();

    bool busy_ = false;
};

extern TFormOpen* FormOpen;
