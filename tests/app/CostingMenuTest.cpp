// The year menu's costing command: the costing window opened maximised over the hidden menu and freed
// once it has closed.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QToolButton>

#include "DataUnit.h"
#include "KosteF.h"
#include "MenuUnit.h"
#include "ModalDriver.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

using namespace vt;

namespace {

// Seeds one costing account with one entry in an open year, then puts a real menu on top of the
// fixture; each test gets its own menu.
class CostingMenu : public test::OpenYearTest {
protected:
    void SetUp() override {
        OpenYearTest::SetUp();
        // Both tables are emptied first, so the row count of 1 checked later can only come from
        // the ADV data added here.
        exec("DELETE FROM CostRek; DELETE FROM CostDetail;");
        exec("INSERT INTO CostRek (Kode, Beskrywing) VALUES ('ADV', 'Advertising')");
        exec("INSERT INTO CostDetail (KosteKode, Periode, Datum, Debiet) VALUES ('ADV', 1, '2024-03-10', 100)");
        setWorkingFolder(year);
        Menuform = new TMenuform();
    }
    void TearDown() override {
        // Undone in reverse of SetUp: the menu goes before the base fixture does, and the global
        // is cleared so that nothing follows a dangling pointer.
        delete Menuform;
        Menuform = nullptr;
        OpenYearTest::TearDown();
    }
};

}  // namespace

TEST_F(CostingMenu, CostingOpensTheCostingWindowMaximisedOverTheHiddenMenu) {
    ASSERT_TRUE(Menuform->KosteButton->isEnabled());
    EXPECT_EQ(Menuform->KosteButton->text(), "Costing");
    // Filled in while the costing window is open and checked after the run, because by then the
    // window is freed and can no longer be asked.
    bool hidden = false, modal = false, maximised = false;
    int rows = 0;
    test::ModalDriver driver;
    // The expectation must be in place before the click, since the handler runs while that click
    // is still waiting for the costing window to close.
    driver.expectWindow({"KosteForm", [&](QWidget* w) {
                             hidden = Menuform->isHidden();
                             auto* f = qobject_cast<TKosteForm*>(w);
                             ASSERT_NE(f, nullptr);
                             // The window found on screen must be the same object the global
                             // points to, not a second instance.
                             ASSERT_EQ(f, KosteForm);
                             modal = f->inModalRun();
                             maximised = f->windowState() & Qt::WindowMaximized;
                             EXPECT_EQ(f->windowTitle(), "Costing");
                             rows = f->KosteTable.recordCount();
                             test::click(f->ExitButton);
                         }});
    test::runModal(*Menuform, [&] {
        test::click(Menuform->KosteButton);
        EXPECT_TRUE(Menuform->isVisible()) << "the menu shows itself again";
        EXPECT_TRUE(Menuform->inModalRun());
        test::click(Menuform->CloseButton);
    });
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    EXPECT_TRUE(hidden) << "the menu hides while the costing window runs";
    EXPECT_TRUE(modal);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(KosteForm, nullptr) << "freed once it has closed";
}
