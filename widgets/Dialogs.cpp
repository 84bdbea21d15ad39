/*
 * Builds and runs the modal message boxes and the one-line text prompt. messageDlg and showMessage
 * pick a title and icon for runBox, which gets its buttons from buttonSet and turns the clicked
 * one back into an mr value; inputBox wraps inputQuery. Each dialog lives on the stack and blocks
 * its caller in a nested event loop, so other events are still handled before the answer comes
 * back.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "Forms.h"

namespace vt {

namespace {

// A box opened from a modal window must belong to it, so that window is tried before the active
// one. With neither, the result is null and the box has no parent.
QWidget* boxParent() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}

// The Qt id both adds the button and finds it again after the run; the caption may carry an &
// shortcut mark, which the objectName leaves out.
struct ButtonDef {
    QMessageBox::StandardButton button;
    const char* text;
    const char* name;
    int result;
};

constexpr ButtonDef kOk{QMessageBox::Ok, "OK", "OK", mrOk};
constexpr ButtonDef kCancel{QMessageBox::Cancel, "Cancel", "Cancel", mrCancel};
constexpr ButtonDef kYes{QMessageBox::Yes, "&Yes", "Yes", mrYes};
constexpr ButtonDef kNo{QMessageBox::No, "&No", "No", mrNo};
constexpr ButtonDef kIgnore{QMessageBox::Ignore, "&Ignore", "Ignore", mrIgnore};
constexpr ButtonDef kClose{QMessageBox::Close, "&Close", "Close", mrClose};

// The buttons of a set, the first being the default and the last answering Escape.
std::vector<ButtonDef> buttonSet(Buttons b) {
    switch (b) {
        case Buttons::Ok: return {kOk};
        case Buttons::YesNo: return {kYes, kNo};
        case Buttons::OkCancel: return {kOk, kCancel};
        case Buttons::IgnoreClose: return {kIgnore, kClose};
    }
    // Reached only by a value outside the enum. A set is never empty, which runBox needs for
    // front() and back().
    return {kOk};
}

int runBox(const QString& title, const QString& text, QMessageBox::Icon icon, Buttons buttons) {
    QMessageBox box(boxParent());
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(title);
    // Left to itself, Qt would guess the format and could render a message containing tags as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(icon);
    const std::vector<ButtonDef> set = buttonSet(buttons);
    for (const ButtonDef& s : set) {
        box.addButton(s.button);
        QAbstractButton* b = box.button(s.button);
        // Replaces the caption Qt gives a standard button, which can vary with platform and
        // language.
        b->setText(QString::fromUtf8(s.text));
        b->setObjectName(QString::fromUtf8(s.name));
    }
    box.setDefaultButton(set.front().button);
    box.setEscapeButton(set.back().button);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // For YesNo, a click on Yes matches the first entry and returns mrYes (6). With no match, the
    // last entry answers, as for Escape.
    for (const ButtonDef& s : set)
        if (clicked == box.button(s.button)) return s.result;
    return set.back().result;
}

}  // namespace

int messageDlg(const QString& text, MsgType type, Buttons buttons) {
    switch (type) {
        case MsgType::Information: return runBox(QStringLiteral("Information"), text, QMessageBox::Information, buttons);
        case MsgType::Warning: return runBox(QStringLiteral("Warning"), text, QMessageBox::Warning, buttons);
        case MsgType::Error: return runBox(QStringLiteral("Error"), text, QMessageBox::Critical, buttons);
        case MsgType::Confirmation: return runBox(QStringLiteral("Confirm"), text, QMessageBox::Question, buttons);
    }
    return mrCancel;
}

void showMessage(const QString& text) { runBox(applicationTitle(), text, QMessageBox::NoIcon, Buttons::Ok); }

bool inputQuery(const QString& caption, const QString& prompt, QString& value, bool masked) {
    QDialog dlg(boxParent());
    dlg.setObjectName(QStringLiteral("InputQuery"));
    dlg.setWindowTitle(caption);

    auto* label = new QLabel(prompt, &dlg);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setTextFormat(Qt::PlainText);
    auto* edit = new QLineEdit(value, &dlg);
    edit->setObjectName(QStringLiteral("Value"));
    if (masked) edit->setEchoMode(QLineEdit::Password);
    // Typing at once replaces the preset text.
    edit->selectAll();
    label->setBuddy(edit);

    auto* buttons = new QDialogButtonBox(&dlg);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    // The button box only emits signals; these two connections are what end exec().
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);

    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    dlg.setMinimumWidth(320);
    edit->setFocus();

    // Escape and the close box reject too, so `value` is written only after OK. An empty text
    // confirmed with OK still returns true.
    if (dlg.exec() != QDialog::Accepted) return false;
    value = edit->text();
    return true;
}

QString inputBox(const QString& caption, const QString& prompt, const QString& defaultValue) {
    QString value = defaultValue;
    // A caller that must tell Cancel from an unchanged text confirmed with OK needs inputQuery
    // instead.
    return inputQuery(caption, prompt, value) ? value : defaultValue;
}

}  // namespace vt
