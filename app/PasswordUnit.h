#pragma once
#include <string_view>

#include "Dataset.h"
#include "Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vt {

// Whether `typed` opens a year whose stored password is `stored`: no password and nothing typed, a hashed
// password the text hashes to, or a clear value an earlier version left, compared exactly. The master
// password is a separate check.
bool yearPasswordAccepts(std::string_view stored, std::string_view typed);

}  // namespace vt

// The security check before a year opens: the year's own password or the installation's master password.
// It reads the company row of the year being opened through ConnectionYear.
class TPasswordDlg : public vt::Form {
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget* owner = nullptr);
    ~TPasswordDlg() override;

    QLabel* Label1 = nullptr;
    QLineEdit* Password = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    vt::Dataset RegTable{"RegTable", "Firma"};

    void OKBtnClick();
    void CancelBtnClick();

protected:
    void formCreate() override;
    bool keyPreview(QKeyEvent* event) override;

private:
    void FormDestroy();
    bool yearPasswordOk(const std::string& typed);
};

extern TPasswordDlg* PasswordDlg;
