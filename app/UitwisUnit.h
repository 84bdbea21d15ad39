#pragma once
#include "Forms.h"

class QLabel;
class QListWidget;
class QPushButton;

// The remove-year dialog: deletes the files of a year folder and the folder itself.
class TFormUitwis : public vt::Form {
    Q_OBJECT
public:
    explicit TFormUitwis(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* DirList = nullptr;
    QListWidget* FileList = nullptr;  // scratch list of the folder's entries; never shown
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void DirListClick();
    void DirListDblClick();
    void OKButtonClick();

protected:
    void formCreate() override;
    void formShow() override;
};

extern TFormUitwis* FormUitwis;
