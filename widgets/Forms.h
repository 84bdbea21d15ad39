#pragma once
#include <QString>
#include <QWidget>
#include <initializer_list>

class QEventLoop;
class QHBoxLayout;
class QPushButton;
class QKeyEvent;

namespace vt {

// What a modal window hands back to the code that showed it.
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrClose = 8 };

// What happens to a window once it agreed to close.
enum class CloseAction {
    None,      // stay open
    Hide,      // hide (the default)
    Free,      // hide and delete the window once its modal run (if any) has returned
    Minimize,  // minimise instead of closing
};

// The title of plain message boxes and of the program as a whole.
void setApplicationTitle(const QString& title);
QString applicationTitle();

// A top-level window with the life cycle the program's windows are written against.
//
// showModal() runs a loop of its own rather than QDialog::exec(): several windows hide themselves while
// they are modal (the year menu hides while one of its windows runs over it) and that must not end their
// modal run. The run ends only when a modal result is set or the window is closed.
//
// A subclass builds its components in its constructor and calls created() as its last statement, which
// runs formCreate() with the whole object in place.
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* owner = nullptr, const QString& name = {});
    ~Form() override;

    // Shows the window application-modal and returns its modal result once it has closed.
    int showModal();
    bool inModalRun() const { return loop_ != nullptr; }

    int modalResult() const { return modalResult_; }
    // A result other than mrNone ends the modal run once the current event has been handled (after the
    // window agreed to close through formCloseQuery and formClose). Without a modal run it only stores it.
    void setModalResult(int result);

protected:
    void created();

    virtual void formCreate() {}
    virtual void formShow() {}      // each time the window is shown, before it is painted
    virtual void formActivate() {}  // each time the window becomes the active window
    virtual void formCloseQuery(bool& canClose) { (void)canClose; }
    virtual void formClose(CloseAction& action) { (void)action; }
    // Sees every key pressed in the window before the focused component does; true swallows the key.
    virtual bool keyPreview(QKeyEvent* event) { (void)event; return false; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class KeyPreviewFilter;
    // Asks the window whether it may close and how; false when it stays open.
    bool runCloseHandlers(CloseAction& action);
    void checkModalResult();
    void endModalRun();

    QEventLoop* loop_ = nullptr;
    int modalResult_ = mrNone;
    bool checkQueued_ = false;
    bool freeAfterRun_ = false;
};

// A push button of a window, with its objectName.
QPushButton* makeButton(QWidget* owner, const QString& name, const QString& text = {});
// A row of buttons pushed to the right edge, as at the foot of a dialog.
QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons);

// Hides `menu`, shows `window` modally over the hidden menu, and shows the menu again afterwards (also
// when showing the window failed). Returns the window's modal result.
int showModalHiding(QWidget* menu, Form& window);

}  // namespace vt
