// The year menu opens the reconciliation window and the interest levy over itself, hidden meanwhile, and
// frees them once they have closed.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>

#include "DataUnit.h"
#include "MenuUnit.h"
#include "ModalDriver.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "ReconF.h"
#include "RenteF.h"

using namespace vt;

namespace {

// Each test gets its own menu in the global Menuform, built once the year is open and its folder
// is the working folder. TearDown frees it before the base fixture's own TearDown and clears the
// pointer, so the global never dangles between tests.
class ReconMenu : public test::OpenYearTest {
protected:
    void SetUp() override {
        OpenYearTest::SetUp();
        setWorkingFolder(year);
        Menuform = new TMenuform();
    }
    void TearDown() override {
        delete Menuform;
        Menuform = nullptr;
        OpenYearTest::TearDown();
    }

    // Runs the year menu, lets `command` open `window` and `act` drive it; the window must run modally
    // over the hidden menu.
    void run(const std::function<void()>& command, const QString& window, const std::function<void(QWidget*)>& act) {
        bool hidden = false, modal = false;
        test::ModalDriver driver;
        driver.expectWindow({window, [&](QWidget* w) {
                                 // Both flags are read while the window is up, because the menu
                                 // shows itself again as soon as it closes. If the window never
                                 // appears they stay false, and the expectations after the run
                                 // fail.
                                 hidden = Menuform->isHidden();
                                 auto* f = qobject_cast<Form*>(w);
                                 modal = f && f->inModalRun();
                                 act(w);
                             }});
        test::runModal(*Menuform, [&] {
            // The command returns only once the window has closed, so the next line already sees
            // the menu restored. Closing the menu here is what ends runModal.
            command();
            EXPECT_TRUE(Menuform->isVisible()) << "the menu shows itself again";
            test::click(Menuform->CloseButton);
        });
        EXPECT_TRUE(hidden) << window.toStdString();
        EXPECT_TRUE(modal) << window.toStdString();
        EXPECT_EQ(driver.pending(), 0) << window.toStdString();
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    }
};

TEST_F(ReconMenu, ReconciliationOpensTheReconciliationWindowOverTheHiddenMenu) {
    run([&] { test::click(Menuform->ReconButton); }, "ReconForm", [&](QWidget*) {
        ASSERT_NE(ReconForm, nullptr);
        EXPECT_EQ(ReconForm->RekList->currentText(), "900/001 - Bank");
        test::click(ReconForm->EditButton);
    });
    EXPECT_EQ(ReconForm, nullptr);
}

TEST_F(ReconMenu, InterestLevyOpensTheLevyOverTheHiddenMenu) {
    run([&] {
            // trigger() goes straight to the action, so the enabled state is checked first to show
            // that a user could have chosen it too.
            ASSERT_TRUE(Menuform->DebRente->isEnabled());
            Menuform->DebRente->trigger();
        },
        "RenteForm", [&](QWidget*) {
            ASSERT_NE(RenteForm, nullptr);
            EXPECT_EQ(RenteForm->windowTitle(), "Interest Levy");
            test::click(RenteForm->Button1);
        });
    EXPECT_EQ(RenteForm, nullptr);
}

}  // namespace
