/*
 * Asks for a password before a year opens and answers through the modal result: mrOk lets openYear
 * go on to the menu, mrCancel stops it. While being built, the dialog moves the working folder
 * into the year and opens the company row through ConnectionYear, which must already be connected.
 * A right password stored as clear text is replaced by its hash on the way.
 */
#include "PasswordUnit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DataUnit.h"
#include "Dialogs.h"
#include "InstallSettings.h"
#include "OpenUnit.h"
#include "PasswordHash.h"
#include "ProgramFolder.h"

using namespace vt;

TPasswordDlg* PasswordDlg = nullptr;

namespace vt {

bool yearPasswordAccepts(std::string_view stored, std::string_view typed) {
    // A year without a password accepts an empty entry alone; typing anything is a wrong answer.
    if (stored.empty()) return typed.empty();
    // Tested before the plain comparison, so that a stored hash is not matched as if it were the
    // password text itself.
    if (isPasswordHash(stored)) return verifyPassword(stored, typed);
    return equalConstantTime(stored, typed);
}

}  // namespace vt

TPasswordDlg::TPasswordDlg(QWidget* owner) : Form(owner, "PasswordDlg") {
    setWindowTitle("Security Check");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 12);
    root->setSpacing(8);

    Label1 = new QLabel("Enter password:", this);
    Label1->setObjectName("Label1");
    Password = new QLineEdit(this);
    Password->setObjectName("Password");
    Password->setEchoMode(QLineEdit::Password);
    Password->setMinimumWidth(260);
    Label1->setBuddy(Password);
    root->addWidget(Label1);
    root->addWidget(Password);
    root->addSpacing(6);

    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    root->addLayout(buttons);
    root->setSizeConstraint(QLayout::SetFixedSize);

    connect(OKBtn, &QPushButton::clicked, this, &TPasswordDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TPasswordDlg::CancelBtnClick);
    created();
}

// The table is closed here, while ConnectionYear, which belongs to FormData, still exists.
TPasswordDlg::~TPasswordDlg() { FormDestroy(); }

void TPasswordDlg::formCreate() {
    // The year folder: the open-year dialog names the year being opened.
    const QString year = FormOpen ? FormOpen->Label2->text() : QString();
    setWorkingFolder(programFolder() / year.toStdString());
    RegTable.setConnection(&FormData->ConnectionYear);
    RegTable.setBoundFields({"Magtigingsnr", "Naam"});
    RegTable.open();
    RegTable.first();
    Password->clear();
}

void TPasswordDlg::FormDestroy() { RegTable.close(); }

bool TPasswordDlg::keyPreview(QKeyEvent* event) {
    // A plain window has no default or cancel button of its own: Enter answers OK, Escape Cancel.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OKBtn->click();
            return true;
        case Qt::Key_Escape:
            CancelBtn->click();
            return true;
        default:
            return false;
    }
}

bool TPasswordDlg::yearPasswordOk(const std::string& typed) {
    // A table without rows counts as a year without a password, so an empty entry opens it.
    const bool hasRow = RegTable.active() && !RegTable.isEmpty();
    const std::string stored = hasRow ? RegTable["Magtigingsnr"].asString() : std::string();
    if (!yearPasswordAccepts(stored, typed)) return false;
    // Reached only after a match, so typed is the stored password and its hash can take its place.
    // An empty password stays empty and is not hashed.
    if (!stored.empty() && !isPasswordHash(stored)) {
        // A password an earlier version kept in the clear: from now on only its hash is stored.
        RegTable.edit();
        RegTable["Magtigingsnr"].setString(hashPassword(typed));
        RegTable.post();
    }
    return true;
}

void TPasswordDlg::OKBtnClick() {
    const std::string typed = Password->text().toStdString();
    // The master password is tried first; when it fits, yearPasswordOk is not called and the
    // stored value stays as it is.
    if (CheckMasterPassword(typed) || yearPasswordOk(typed)) {
        setModalResult(mrOk);
        return;
    }
    // A wrong answer sets no modal result, so the dialog stays open for another try with an
    // emptied field.
    messageDlg("Invalid password", MsgType::Error, Buttons::Ok);
    Password->clear();
    Password->setFocus();
}

void TPasswordDlg::CancelBtnClick() { setModalResult(mrCancel); }
