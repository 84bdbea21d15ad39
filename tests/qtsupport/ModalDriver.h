#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "Forms.h"

class QLineEdit;
class QWidget;

namespace vt::test {

// The answer to one message box or text prompt.
struct BoxAnswer {
    BoxAnswer(QString text = {}, int answer = mrOk, std::optional<QString> typed = std::nullopt)
        : textContains(std::move(text)), button(answer), input(std::move(typed)) {}
    BoxAnswer(const char* text, int answer = mrOk, std::optional<QString> typed = std::nullopt)
        : BoxAnswer(QString(text), answer, std::move(typed)) {}

    QString textContains;          // the box must show a text holding this ("" takes any box)
    int button = mrOk;             // the button to press, as its modal result
    std::optional<QString> input;  // for a prompt: the text typed into "Value" before the button is pressed
};

// What to do with one modal window of our own (a Form or any dialog that is not a box or prompt).
struct WindowStep {
    QString objectName;
    std::function<void(QWidget*)> act;  // runs inside that window's modal run
};

// One box or prompt as it was shown.
struct SeenBox {
    QString title;
    QString text;
    bool expected = true;
};

// Answers modal boxes and prompts during a test, in the order they were expected. It looks at the
// application's active modal widget every 10 ms; a box or prompt nobody expected is recorded and
// answered with its negative button, and any modal widget that stays up past the watchdog time is
// reported as a test failure and closed, so a test fails instead of hanging. On destruction, answers
// still waiting are reported as failures.
class ModalDriver {
public:
    explicit ModalDriver(int watchdogMs = 10000);
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    void expect(BoxAnswer answer);
    void expectWindow(WindowStep step);

    QStringList seen() const;        // the texts of every box and prompt shown, in order
    QStringList unexpected() const;  // the texts of those nobody expected
    const std::vector<SeenBox>& boxes() const { return boxes_; }
    int pending() const { return static_cast<int>(queue_.size()); }

private:
    using Step = std::variant<BoxAnswer, WindowStep>;
    void poll();
    void handleBox(QWidget* box);
    void handleWindow(QWidget* window);
    void watchdog(QWidget* modal);

    QTimer timer_;
    int watchdogMs_;
    std::deque<Step> queue_;
    std::vector<SeenBox> boxes_;
    QPointer<QWidget> current_;  // the modal widget we last looked at
    qint64 currentSince_ = 0;
    QPointer<QWidget> acted_;    // a window whose step has run and that has not closed yet
};

// The widget named `name` at or below `root`; nullptr when there is none.
QWidget* findChildByName(QWidget* root, const QString& name);
// Types into a text box as a user would: what it holds is selected and erased, then each character is
// pressed, so the box's edit signals fire as they do for a person.
void typeInto(QLineEdit* box, const QString& text);
// Presses one key in a widget.
void pressKey(QWidget* widget, Qt::Key key);
// Clicks a button as a user would; fails the test when the widget is not an enabled button.
void click(QWidget* button);
// Shows `form` modally and runs `whileOpen` inside its modal run; returns the form's modal result.
// A form still open 10 s after `whileOpen` returned fails the test and is closed with mrAbort.
int runModal(Form& form, std::function<void()> whileOpen);

}  // namespace vt::test
