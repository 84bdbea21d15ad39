/*
 * Exercises the modal life of a Form, from showModal to the result it returns, and the ModalDriver
 * that stands in for the user in these tests. The form tests build a ProbeForm, and nearly all of
 * them run steps inside its modal loop, then compare the result, the visibility and often the
 * recorded events. Because showModal and messageDlg block until something closes them, answers
 * have to be queued on the driver before the window or box opens. The last three tests turn to the
 * driver itself: a box it was not told about, a window nobody closes and an answer that is never
 * used.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "Dialogs.h"
#include "Forms.h"
#include "ModalDriver.h"

using namespace vt;
using vt::test::BoxAnswer;
using vt::test::ModalDriver;
using vt::test::runModal;

namespace {

// A window that records the order in which its events arrive and lets a test steer its close handlers.
class ProbeForm : public Form {
public:
    // The null parent makes the form a window of its own, which the first test checks with
    // isWindow().
    explicit ProbeForm(const QString& name = QStringLiteral("ProbeForm")) : Form(nullptr, name) {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit1"));
        okButton = new QPushButton(QStringLiteral("OK"), this);
        okButton->setObjectName(QStringLiteral("OKButton"));
        layout->addWidget(edit);
        layout->addWidget(okButton);
        // Without an onOk callback the button ends the run with mrOk; with one, setting a result
        // is left entirely to the callback.
        connect(okButton, &QPushButton::clicked, this, [this] {
            if (onOk)
                onOk();
            else
                setModalResult(mrOk);
        });
        // Called last, when the child controls exist and a virtual call already reaches
        // ProbeForm's formCreate; from the constructor of Form it could not.
        created();
    }

    // Names are appended in order of arrival, so one comparison checks both which hooks ran and
    // their order.
    QStringList events;
    // Read at each close query, so a test can refuse one close and allow the next within the same
    // run.
    bool allowClose = true;
    bool failOnShow = false;
    CloseAction closeAction = CloseAction::Hide;
    QLineEdit* edit;
    QPushButton* okButton;
    std::function<bool(QKeyEvent*)> onKey;
    std::function<void()> onOk;

protected:
    void formCreate() override { events << "create"; }
    void formShow() override {
        // Recorded before the throw, so a failed opening still leaves its trace in the list.
        events << "show";
        if (failOnShow) throw std::runtime_error("Table Kodelys, row 3: the account has no number");
    }
    void formCloseQuery(bool& canClose) override {
        events << "closequery";
        canClose = allowClose;
    }
    void formClose(CloseAction& action) override {
        events << "close";
        action = closeAction;
    }
    // True means the window has taken the key and the focused control does not get it.
    bool keyPreview(QKeyEvent* e) override { return onKey ? onKey(e) : false; }
};

// Lets the event loop run for a while (the form's own loop keeps turning underneath).
void pump(int ms) {
    // A plain sleep would block the thread, and timers and posted events would wait; this nested
    // loop handles them and returns after about ms milliseconds.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

TEST(Form, CreateHookRunsOnceWhenTheSubclassIsBuilt) {
    ProbeForm f;
    EXPECT_EQ(f.events, QStringList{"create"});
    EXPECT_TRUE(f.isWindow());
    EXPECT_EQ(f.objectName(), "ProbeForm");
}

TEST(Form, ModalRunSurvivesHidingAndShowingAgain) {
    ProbeForm f;
    bool stillModalWhileHidden = false;
    bool modalAgainAfterShow = false;
    // The steps run while showModal is blocking, so flags are gathered inside and checked after
    // the run has ended.
    const int r = runModal(f, [&] {
        f.hide();
        pump(50);
        // Hiding must not end the run: the form is out of sight, yet inModalRun() still holds.
        stillModalWhileHidden = f.inModalRun() && !f.isVisible();
        f.show();
        pump(20);
        modalAgainAfterShow = f.isVisible() && QApplication::activeModalWidget() == &f;
        f.okButton->click();
    });
    EXPECT_TRUE(stillModalWhileHidden);
    EXPECT_TRUE(modalAgainAfterShow);
    EXPECT_EQ(r, mrOk);
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.inModalRun());
    // Shown twice: once by the modal run, once again by the window itself.
    EXPECT_EQ(f.events, (QStringList{"create", "show", "show", "closequery", "close"}));
}

// What a window reads as it opens can fail: the user is told, the window closes again and the error does not
// escape through the window system.
TEST(Form, AFailureWhileShowingIsReportedAndTheWindowClosesAgain) {
    ProbeForm form;
    form.failOnShow = true;
    ModalDriver driver;
    // Queued before showModal, which would otherwise block on the error box; mrOk is the answer
    // that dismisses it.
    driver.expect({"Table Kodelys, row 3: the account has no number", mrOk});
    int result = -1;
    EXPECT_NO_THROW(result = form.showModal());
    // The failed opening ends like a cancelled window, although the error box itself was answered
    // with mrOk.
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(driver.pending(), 0);
}

TEST(Form, ClosingTheWindowEndsTheRunWithCancel) {
    ProbeForm f;
    EXPECT_EQ(runModal(f, [&] { f.close(); }), mrCancel);
    EXPECT_FALSE(f.isVisible());
}

TEST(Form, CloseQueryCanKeepTheWindowOpen) {
    ProbeForm f;
    f.allowClose = false;
    bool openAfterRefusedClose = false;
    const int r = runModal(f, [&] {
        f.close();
        // With allowClose false, the result mrOk is refused as well, and modalResult() falls back
        // to mrNone, so a later result can still end the run.
        f.setModalResult(mrOk);
        pump(30);
        openAfterRefusedClose = f.isVisible() && f.inModalRun() && f.modalResult() == mrNone;
        f.allowClose = true;
        // Permission has been given by now, so this second result goes through and is the one
        // returned.
        f.setModalResult(mrYes);
    });
    EXPECT_TRUE(openAfterRefusedClose);
    EXPECT_EQ(r, mrYes);
}

TEST(Form, CloseActionNoneKeepsTheWindowOpen) {
    ProbeForm f;
    f.closeAction = CloseAction::None;
    bool stillOpen = false;
    const int r = runModal(f, [&] {
        // The close query passes here; it is the action None, set later in formClose, that keeps
        // the window and its run alive.
        f.close();
        pump(20);
        stillOpen = f.isVisible() && f.inModalRun();
        f.closeAction = CloseAction::Hide;
        f.setModalResult(mrRetry);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(r, mrRetry);
}

TEST(Form, HandlerThatSetsAResultFinishesBeforeTheWindowCloses) {
    ProbeForm f;
    bool visibleAfterSet = false;
    const int r = runModal(f, [&] {
        // Setting a result does not hide the window on the spot, so the handler can still read it
        // and change its mind.
        f.setModalResult(mrOk);
        visibleAfterSet = f.isVisible();
        // The handler changes its mind before returning: the window stays, then closes with the new result.
        f.setModalResult(mrNone);
        // Fires after the handler has returned, which shows that the run went on after the result
        // was taken back.
        QTimer::singleShot(20, &f, [&] { f.setModalResult(mrNo); });
    });
    EXPECT_TRUE(visibleAfterSet);
    EXPECT_EQ(r, mrNo);
}

TEST(Form, FreeActionDeletesTheWindowAfterItsRun) {
    // A QPointer becomes null when its object is deleted, so the test can ask whether the window
    // still exists without touching freed memory.
    QPointer<ProbeForm> f = new ProbeForm;
    f->closeAction = CloseAction::Free;
    EXPECT_EQ(runModal(*f, [&] { f->setModalResult(mrOk); }), mrOk);
    ASSERT_FALSE(f.isNull());  // still there for the caller to read after showModal returned
    // Deferred deletion is a posted event, and no event loop is running here to deliver it, so the
    // test sends it itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull());
}

TEST(Form, NestedModalFormAndMessageBox) {
    setApplicationTitle(QStringLiteral("Velkor Tellix"));
    ProbeForm outer(QStringLiteral("OuterForm"));
    ProbeForm inner(QStringLiteral("InnerForm"));
    int innerResult = -1;
    int boxResult = -1;
    // The outer window hides itself while the inner one runs, as the year menu does.
    outer.onOk = [&] {
        // From the click onwards: outer hides, inner runs and returns mrOk, outer shows again, the
        // box is answered mrYes, and that answer becomes the result of outer.
        outer.hide();
        innerResult = inner.showModal();
        outer.show();
        boxResult = messageDlg(QStringLiteral("Fix current data?"), MsgType::Confirmation, Buttons::YesNo);
        outer.setModalResult(boxResult);
    };

    ModalDriver d;
    // This action runs while inner is open. It opens a message box of its own, so three modal
    // levels are active before inner is closed.
    d.expectWindow({QStringLiteral("InnerForm"), [&](QWidget*) {
                        EXPECT_TRUE(outer.inModalRun());
                        EXPECT_FALSE(outer.isVisible());
                        messageDlg(QStringLiteral("Inner says hello"), MsgType::Information, Buttons::Ok);
                        inner.okButton->click();
                    }});
    // A part of the message is enough for a match: "Inner says" answers the box that reads "Inner
    // says hello".
    d.expect(BoxAnswer{QStringLiteral("Inner says"), mrOk, {}});
    d.expect(BoxAnswer{QStringLiteral("Fix current data?"), mrYes, {}});

    const int r = runModal(outer, [&] { outer.okButton->click(); });
    EXPECT_EQ(innerResult, mrOk);
    EXPECT_EQ(boxResult, mrYes);
    EXPECT_EQ(r, mrYes);
    EXPECT_EQ(d.seen(), (QStringList{"Inner says hello", "Fix current data?"}));
    EXPECT_TRUE(d.unexpected().isEmpty());
    EXPECT_EQ(d.pending(), 0);
}

TEST(Form, KeyPreviewSeesKeysBeforeTheFocusedControl) {
    ProbeForm f;
    QStringList previewed;
    // Of the keys a, x and b only x gives true here, so the editor ends up with "ab" while all
    // three are in previewed.
    f.onKey = [&](QKeyEvent* e) {
        previewed << e->text();
        return e->key() == Qt::Key_X;  // the window takes X for itself
    };
    runModal(f, [&] {
        f.edit->setFocus();
        for (QChar c : QStringLiteral("axb")) {
            QKeyEvent press(QEvent::KeyPress, c == 'x' ? Qt::Key_X : (c == 'a' ? Qt::Key_A : Qt::Key_B),
                            Qt::NoModifier, QString(c));
            QApplication::sendEvent(f.edit, &press);
        }
        f.setModalResult(mrOk);
    });
    // Each key is seen once, although an unhandled key travels on to the window itself.
    EXPECT_EQ(previewed, (QStringList{"a", "x", "b"}));
    // The x is missing because the window took it before the editor could insert it.
    EXPECT_EQ(f.edit->text(), "ab");
}

TEST(ModalDriverTest, UnexpectedBoxIsRecordedAndAnsweredNegatively) {
    ModalDriver d;
    // No answer was queued, so the driver closes the box itself with mrCancel and keeps its text
    // for unexpected().
    const int r = messageDlg(QStringLiteral("Nobody asked"), MsgType::Warning, Buttons::OkCancel);
    EXPECT_EQ(r, mrCancel);
    EXPECT_EQ(d.unexpected(), QStringList{"Nobody asked"});
}

TEST(ModalDriverTest, WatchdogFailsTheTestAndClosesAStuckWindow) {
    static int result = -1;
    // The macro passes only if the block reports exactly one non-fatal failure whose text contains
    // "StuckForm". Nothing in the block closes the form, so showModal returns only because the
    // driver, built with a limit of 100, ends the run with mrAbort.
    EXPECT_NONFATAL_FAILURE(
        {
            ModalDriver d(100);
            ProbeForm f(QStringLiteral("StuckForm"));
            result = f.showModal();
        },
        "StuckForm");
    EXPECT_EQ(result, mrAbort);
}

TEST(ModalDriverTest, AnswersNeverUsedFailTheTest) {
    // The driver leaves scope inside the block, so the complaint about its unused answer is caught
    // by the macro.
    EXPECT_NONFATAL_FAILURE(
        {
            ModalDriver d;
            d.expect(BoxAnswer{QStringLiteral("Never shown"), mrOk, {}});
        },
        "Never shown");
}
