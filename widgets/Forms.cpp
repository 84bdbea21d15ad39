#include "Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QPointer>
#include <stdexcept>

#include "Dialogs.h"

namespace vt {

namespace {
QString& titleStore() {
    static QString title;
    return title;
}
}  // namespace

void setApplicationTitle(const QString& title) { titleStore() = title; }
QString applicationTitle() { return titleStore(); }

// Hands every key press aimed at a window of ours to that window first. Qt offers a key press to the
// focused widget and then to each parent in turn, calling application filters at every step; to give the
// window one look at it, the filter takes the press over and delivers it again itself, letting that
// second delivery (and its walk up the parents) pass untouched.
class KeyPreviewFilter : public QObject {
public:
    static void install() {
        static KeyPreviewFilter* filter = nullptr;
        if (!filter && qApp) {
            filter = new KeyPreviewFilter(qApp);
            qApp->installEventFilter(filter);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || event == delivering_) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        auto* form = qobject_cast<Form*>(widget->window());
        if (!form) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (form->keyPreview(key)) return true;
        QEvent* outer = delivering_;
        delivering_ = event;
        QCoreApplication::sendEvent(watched, event);
        delivering_ = outer;
        // The whole walk up the parents has been made; stop Qt from making it a second time.
        event->accept();
        return true;
    }

private:
    using QObject::QObject;
    QEvent* delivering_ = nullptr;
};

Form::Form(QWidget* owner, const QString& name) : QWidget(owner, Qt::Window) {
    setObjectName(name);
    KeyPreviewFilter::install();
}

Form::~Form() {
    if (loop_) loop_->exit(0);
}

void Form::created() { formCreate(); }

int Form::showModal() {
    if (loop_) throw std::logic_error("Form::showModal: " + objectName().toStdString() + " is already modal");
    // Modality can only be given to a hidden window.
    if (isVisible()) hide();
    setWindowModality(Qt::ApplicationModal);
    modalResult_ = mrNone;
    freeAfterRun_ = false;

    QEventLoop loop;
    loop_ = &loop;
    QPointer<Form> self(this);
    show();
    raise();
    activateWindow();
    loop.exec(QEventLoop::DialogExec);
    if (!self) return mrCancel;  // deleted while it ran

    loop_ = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    const int result = modalResult_;
    if (freeAfterRun_) deleteLater();
    return result;
}

void Form::setModalResult(int result) {
    modalResult_ = result;
    if (!loop_ || result == mrNone || checkQueued_) return;
    // As with a button whose click sets the result, the handler that set it finishes first; it may
    // still clear the result again.
    checkQueued_ = true;
    QMetaObject::invokeMethod(this, &Form::checkModalResult, Qt::QueuedConnection);
}

void Form::checkModalResult() {
    checkQueued_ = false;
    if (!loop_ || modalResult_ == mrNone) return;
    CloseAction action = CloseAction::Hide;
    if (!runCloseHandlers(action)) {
        modalResult_ = mrNone;
        return;
    }
    if (action == CloseAction::Free) freeAfterRun_ = true;
    endModalRun();
}

bool Form::runCloseHandlers(CloseAction& action) {
    bool canClose = true;
    formCloseQuery(canClose);
    if (!canClose) return false;
    action = CloseAction::Hide;
    formClose(action);
    return action != CloseAction::None;
}

void Form::endModalRun() {
    hide();
    if (loop_) loop_->exit(0);
}

void Form::showEvent(QShowEvent* event) {
    // Spontaneous shows are the window manager restoring a minimised window, not a new showing.
    if (!event->spontaneous()) {
        try {
            formShow();
        } catch (const std::exception& e) {
            // What a window reads as it opens (a year's tables) can fail; an error must not escape through
            // the window system. The user is told, and the window goes away again.
            messageDlg(QString::fromStdString(e.what()), MsgType::Error, Buttons::Ok);
            QTimer::singleShot(0, this, [this] { close(); });
        }
    }
    QWidget::showEvent(event);
}

void Form::closeEvent(QCloseEvent* event) {
    CloseAction action = CloseAction::Hide;
    if (!runCloseHandlers(action)) {
        event->ignore();
        return;
    }
    if (loop_) {
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        if (action == CloseAction::Free) freeAfterRun_ = true;
        event->accept();
        endModalRun();
        return;
    }
    if (action == CloseAction::Minimize) {
        event->ignore();
        showMinimized();
        return;
    }
    event->accept();
    if (action == CloseAction::Free) deleteLater();
}

bool Form::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) formActivate();
    return QWidget::event(event);
}

QPushButton* makeButton(QWidget* owner, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, owner);
    b->setObjectName(name);
    return b;
}

QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QWidget* b : buttons) row->addWidget(b);
    return row;
}

int showModalHiding(QWidget* menu, Form& window) {
    menu->hide();
    struct ShowAgain {
        QWidget* m;
        ~ShowAgain() { m->show(); }
    } again{menu};
    return window.showModal();
}

}  // namespace vt
