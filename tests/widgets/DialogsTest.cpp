/*
 * Checks the message and input dialogs by their return values and by how they look while open. The
 * calls block in a modal loop, so whatever inspects or answers a dialog is set up before the call
 * and runs from within that loop. ModalDriver supplies prepared answers, while whenModalShown()
 * lets a test look at the open window or close it itself. Local variables filled by such a look
 * are compared after the call returns.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "Dialogs.h"
#include "Forms.h"
#include "ModalDriver.h"

using namespace vt;
using vt::test::BoxAnswer;
using vt::test::ModalDriver;

namespace {

// Runs `look` on the box or prompt once it is up, then leaves it to the driver to answer.
void whenModalShown(std::function<void(QWidget*)> look) {
    // A poll is used because the caller is stuck inside the dialog's own event loop, where timers
    // still fire. It looks every 2 ms and serves just the first modal window it finds. Whatever
    // `look` captures by reference must live until then.
    auto* poll = new QTimer;
    poll->setInterval(2);
    QObject::connect(poll, &QTimer::timeout, [poll, look] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before `look` runs, so it cannot fire again if `look` handles events. The
            // timer is deleted later because this code runs from its own signal.
            poll->stop();
            poll->deleteLater();
            look(w);
        }
    });
    poll->start();
}

}  // namespace

TEST(MessageDlg, ReturnsTheResultOfThePressedButton) {
    struct Case {
        Buttons buttons;
        int press;
        int expected;
    };
    const Case cases[] = {
        {Buttons::Ok, mrOk, mrOk},         {Buttons::YesNo, mrYes, mrYes},         {Buttons::YesNo, mrNo, mrNo},
        {Buttons::OkCancel, mrOk, mrOk},   {Buttons::OkCancel, mrCancel, mrCancel}, {Buttons::IgnoreClose, mrIgnore, mrIgnore},
        {Buttons::IgnoreClose, mrClose, mrClose},
    };
    for (const Case& c : cases) {
        ModalDriver d;
        d.expect(BoxAnswer{QStringLiteral("Question"), c.press, {}});
        // The button number goes into the text, so each case shows its own message while the
        // prepared answer "Question" still fits it.
        EXPECT_EQ(messageDlg(QStringLiteral("Question %1").arg(c.press), MsgType::Confirmation, c.buttons), c.expected)
            << "set " << static_cast<int>(c.buttons) << " pressing " << c.press;
        EXPECT_TRUE(d.unexpected().isEmpty());
    }
}

// A set with a single button answers with that one, so Escape on an OK box gives mrOk. The larger
// sets give No, Cancel or Close.
TEST(MessageDlg, EscapeAnswersWithTheNegativeButtonOfTheSet) {
    struct Case {
        Buttons buttons;
        int expected;
        QStringList texts;
    };
    const Case cases[] = {
        {Buttons::Ok, mrOk, {"OK"}},
        {Buttons::YesNo, mrNo, {"&Yes", "&No"}},
        {Buttons::OkCancel, mrCancel, {"OK", "Cancel"}},
        {Buttons::IgnoreClose, mrClose, {"&Ignore", "&Close"}},
    };
    for (const Case& c : cases) {
        QStringList texts;
        whenModalShown([&texts](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            // The captions are read while the box is still open; it is gone when messageDlg()
            // returns.
            for (QAbstractButton* b : box->buttons()) texts << b->text();
            box->close();  // the close box, as Escape
        });
        EXPECT_EQ(messageDlg(QStringLiteral("Escape me"), MsgType::Warning, c.buttons), c.expected);
        // Sorted on both sides, so the test does not depend on the order of the buttons.
        texts.sort();
        QStringList want = c.texts;
        want.sort();
        EXPECT_EQ(texts, want);
    }
}

TEST(MessageDlg, KindGivesTitleAndIcon) {
    struct Case {
        MsgType type;
        const char* title;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {MsgType::Information, "Information", QMessageBox::Information},
        {MsgType::Warning, "Warning", QMessageBox::Warning},
        {MsgType::Error, "Error", QMessageBox::Critical},
        {MsgType::Confirmation, "Confirm", QMessageBox::Question},
    };
    for (const Case& c : cases) {
        QString title, name;
        // None of the cases expects NoIcon, so the test fails if the look never ran.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        whenModalShown([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            name = box->objectName();
            icon = box->icon();
            // No ModalDriver is at work here, so the look has to press OK itself to end the call.
            box->button(QMessageBox::Ok)->click();
        });
        messageDlg(QStringLiteral("Kind"), c.type, Buttons::Ok);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(icon, c.icon) << c.title;
        EXPECT_EQ(name, "MessageBox");
    }
}

TEST(ShowMessage, PlainBoxHasTheApplicationTitleAndShowsMarkupLiterally) {
    setApplicationTitle(QStringLiteral("Velkor Tellix"));
    // Starts with a value the box must not have, so PlainText can only have been read from the
    // box.
    Qt::TextFormat format = Qt::RichText;
    whenModalShown([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) format = box->textFormat();
    });
    ModalDriver d;
    d.expect(BoxAnswer{QStringLiteral("<b>Done</b>"), mrOk, {}});
    showMessage(QStringLiteral("<b>Done</b> & dusted"));
    ASSERT_EQ(d.boxes().size(), 1u);
    EXPECT_EQ(d.boxes()[0].title, "Velkor Tellix");
    // The markup and the ampersand come through unchanged, as plain text.
    EXPECT_EQ(d.boxes()[0].text, "<b>Done</b> & dusted");
    EXPECT_EQ(format, Qt::PlainText);
}

// The value goes in as the text first shown and comes out changed only on OK. With Cancel the
// typed text is dropped and the variable keeps "start".
TEST(InputQuery, ReturnsTheTypedValueOnOkAndKeepsItOnCancel) {
    struct Case {
        bool masked;
        int press;
        bool accepted;
        const char* after;
    };
    const Case cases[] = {
        {false, mrOk, true, "typed"},
        {true, mrOk, true, "typed"},
        {false, mrCancel, false, "start"},
        {true, mrCancel, false, "start"},
    };
    for (const Case& c : cases) {
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        QString title, shownValue;
        whenModalShown([&](QWidget* w) {
            title = w->windowTitle();
            if (auto* e = w->findChild<QLineEdit*>(QStringLiteral("Value"))) {
                echo = e->echoMode();
                // Expected to be "start", so this must be read before the driver types its answer.
                shownValue = e->text();
            }
        });
        ModalDriver d;
        d.expect(BoxAnswer{QStringLiteral("Password"), c.press, QStringLiteral("typed")});
        QString value = QStringLiteral("start");
        EXPECT_EQ(inputQuery(QStringLiteral("Open year"), QStringLiteral("Password:"), value, c.masked), c.accepted);
        EXPECT_EQ(value, c.after);
        // Masking changes only how the text is displayed; the value returned is the same either
        // way.
        EXPECT_EQ(echo, c.masked ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(title, "Open year");
        EXPECT_EQ(shownValue, "start");
        EXPECT_EQ(d.seen(), QStringList{"Password:"});
    }
}

TEST(InputBox, GivesTheDefaultWhenCancelled) {
    {
        ModalDriver d;
        d.expect(BoxAnswer{QStringLiteral("Name"), mrCancel, QStringLiteral("ignored")});
        // The typed text is dropped on Cancel. The result alone cannot tell a caller whether the
        // user cancelled or accepted the default; inputQuery() reports that separately.
        EXPECT_EQ(inputBox(QStringLiteral("New"), QStringLiteral("Name"), QStringLiteral("JQM2019")), "JQM2019");
    }
    {
        // A driver of its own in a separate scope, so the first one is gone before this dialog
        // opens.
        ModalDriver d;
        d.expect(BoxAnswer{QStringLiteral("Name"), mrOk, QStringLiteral("ABC2024")});
        EXPECT_EQ(inputBox(QStringLiteral("New"), QStringLiteral("Name"), QStringLiteral("JQM2019")), "ABC2024");
    }
}
