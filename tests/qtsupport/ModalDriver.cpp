/*
 * Drives modal windows from inside their own event loops, while the test that opened them is
 * blocked. A repeating timer calls poll, which sends a box or prompt to handleBox, a window named
 * by the front step to handleWindow, and leaves anything else to the watchdog. Boxes and windows
 * share one queue, so steps must be queued in the order the windows will appear. The free
 * functions at the end send input straight to widgets and run a form with a test's steps inside
 * it.
 */
#include "ModalDriver.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace vt::test {

namespace {

bool isPrompt(QWidget* w) { return qobject_cast<QDialog*>(w) && w->objectName() == QLatin1String("InputQuery"); }

// Empty for a window that is neither a message box nor has a Prompt label.
QString shownText(QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) return box->text();
    if (auto* label = w->findChild<QLabel*>(QStringLiteral("Prompt"))) return label->text();
    return {};
}

QString buttonName(int result) {
    switch (result) {
        case mrOk: return QStringLiteral("OK");
        case mrCancel: return QStringLiteral("Cancel");
        case mrYes: return QStringLiteral("Yes");
        case mrNo: return QStringLiteral("No");
        case mrIgnore: return QStringLiteral("Ignore");
        case mrClose: return QStringLiteral("Close");
        default: return {};
    }
}

// Closes a modal widget the way its negative answer would.
void dismiss(QWidget* w) {
    // A QMessageBox is also a QDialog, so it must be tested before the general dialog branch, or
    // its escape button would be passed over.
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        if (QAbstractButton* esc = box->escapeButton()) {
            esc->click();
            return;
        }
        box->reject();
        return;
    }
    if (auto* form = qobject_cast<Form*>(w)) {
        form->setModalResult(mrAbort);
        return;
    }
    if (auto* dlg = qobject_cast<QDialog*>(w)) {
        dlg->reject();
        return;
    }
    w->close();
}

qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

ModalDriver::ModalDriver(int watchdogMs) : watchdogMs_(watchdogMs) {
    timer_.setInterval(10);
    // The timer is a member, so it and this connection end with the driver that the lambda points
    // to.
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

ModalDriver::~ModalDriver() {
    timer_.stop();
    for (const Step& s : queue_) {
        if (const auto* a = std::get_if<BoxAnswer>(&s))
            ADD_FAILURE() << "expected box never shown: \"" << a->textContains.toStdString() << "\"";
        else
            ADD_FAILURE() << "expected window never shown: " << std::get<WindowStep>(s).objectName.toStdString();
    }
}

void ModalDriver::expect(BoxAnswer answer) { queue_.push_back(std::move(answer)); }
void ModalDriver::expectWindow(WindowStep step) { queue_.push_back(std::move(step)); }

QStringList ModalDriver::seen() const {
    QStringList out;
    for (const SeenBox& b : boxes_) out << b.text;
    return out;
}

QStringList ModalDriver::unexpected() const {
    QStringList out;
    for (const SeenBox& b : boxes_)
        if (!b.expected) out << b.text;
    return out;
}

void ModalDriver::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // Once the window has hidden, the same widget may be shown again and take another step.
    if (acted_ && !acted_->isVisible()) acted_.clear();
    if (!modal || !modal->isVisible()) {
        current_.clear();
        return;
    }
    // A different modal widget starts a new watchdog period. A window that gets a box on top of it
    // therefore has the full time again after the box closes.
    if (modal != current_) {
        current_ = modal;
        currentSince_ = now();
    }
    if (qobject_cast<QMessageBox*>(modal) || isPrompt(modal)) {
        handleBox(modal);
        return;
    }
    // A window is acted on once per showing. Two steps queued for the same window need it to close
    // in between.
    if (modal != acted_ && !queue_.empty() && std::holds_alternative<WindowStep>(queue_.front()) &&
        std::get<WindowStep>(queue_.front()).objectName == modal->objectName()) {
        handleWindow(modal);
        return;
    }
    if (now() - currentSince_ > watchdogMs_) watchdog(modal);
}

void ModalDriver::handleBox(QWidget* w) {
    SeenBox seen{w->windowTitle(), shownText(w), false};
    std::optional<BoxAnswer> answer;
    if (!queue_.empty()) {
        // Only the front step is considered. With a window step in front, a box whose answer is
        // queued behind it counts as unexpected and is dismissed, and the queue stays as it was.
        if (const auto* a = std::get_if<BoxAnswer>(&queue_.front()); a && seen.text.contains(a->textContains)) {
            answer = *a;
            queue_.pop_front();
        }
    }
    seen.expected = answer.has_value();
    boxes_.push_back(seen);
    if (!answer) {
        dismiss(w);
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        auto* b = box->findChild<QAbstractButton*>(buttonName(answer->button));
        // The box is closed even after this failure, so the blocked test can go on.
        if (!b) {
            ADD_FAILURE() << "box \"" << seen.text.toStdString() << "\" has no button for result " << answer->button;
            dismiss(w);
            return;
        }
        b->click();
        return;
    }
    // The cast holds because poll passes only message boxes and widgets that isPrompt found to be
    // a QDialog.
    auto* dlg = static_cast<QDialog*>(w);
    if (answer->input) {
        if (auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("Value")))
            edit->setText(*answer->input);
        else
            ADD_FAILURE() << "prompt \"" << seen.text.toStdString() << "\" has no Value box";
    }
    // For a prompt, any result other than mrOk presses Cancel.
    auto* b = dlg->findChild<QPushButton*>(answer->button == mrOk ? QStringLiteral("OK") : QStringLiteral("Cancel"));
    if (b)
        b->click();
    else
        dlg->reject();
}

void ModalDriver::handleWindow(QWidget* w) {
    WindowStep step = std::get<WindowStep>(queue_.front());
    queue_.pop_front();
    // Marked before the step runs, so polls that come in between do not start the next step on
    // this window.
    acted_ = w;
    // The step may open further modal windows; it runs from a timer of its own so this poll keeps going.
    QPointer<QWidget> target(w);
    // The guarded pointer turns null if the window is deleted before the timer fires; the step is
    // then skipped.
    QTimer::singleShot(0, [target, act = std::move(step.act)] {
        if (target && act) act(target);
    });
}

void ModalDriver::watchdog(QWidget* modal) {
    ADD_FAILURE() << "modal window \"" << modal->objectName().toStdString() << "\" (" << shownText(modal).toStdString()
                  << ") still open after " << watchdogMs_ << " ms; closing it";
    // Starts a new period, so a window that survives the dismissal is reported once per period and
    // not at every poll.
    currentSince_ = now();
    dismiss(modal);
}

void typeInto(QLineEdit* box, const QString& text) {
    box->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(box, &erase);
    for (QChar c : text) {
        // The line edit inserts the event's text, so the key code does not matter; its validator
        // and length limit still apply.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &key);
    }
}

void pressKey(QWidget* widget, Qt::Key k) {
    QKeyEvent key(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(widget, &key);
}

QWidget* findChildByName(QWidget* root, const QString& name) {
    if (!root) return nullptr;
    // findChild looks only below root, so root itself is compared first.
    if (root->objectName() == name) return root;
    return root->findChild<QWidget*>(name);
}

void click(QWidget* button) {
    auto* b = qobject_cast<QAbstractButton*>(button);
    if (!b) {
        ADD_FAILURE() << "not a button: " << (button ? button->objectName().toStdString() : std::string("<null>"));
        return;
    }
    // Qt ignores click() on a disabled button, so without this check the test would carry on as if
    // it had been pressed.
    if (!b->isEnabled()) {
        ADD_FAILURE() << "button " << b->objectName().toStdString() << " is disabled";
        return;
    }
    b->click();
}

int runModal(Form& form, std::function<void()> whileOpen) {
    QPointer<Form> target(&form);
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [target] {
        if (target && target->inModalRun()) {
            ADD_FAILURE() << "form " << target->objectName().toStdString() << " still modal after the test's steps";
            target->setModalResult(mrAbort);
        }
    });
    // Queued before showModal blocks, this runs once the form's event loop turns. With safety as
    // context it is dropped if runModal has already returned, so the captured references stay
    // valid.
    QTimer::singleShot(0, &safety, [&] {
        try {
            whileOpen();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception while the form was open: " << e.what();
        }
        // The limit counts from the end of whileOpen, so slow steps do not use it up.
        safety.start(10000);
    });
    return form.showModal();
}

}  // namespace vt::test
