// The year menu's debt settlement command: the schedule window opened modally over the menu, which stays
// in view, and freed once it has closed; the schedule it accepts stays in the year.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>

#include "DataUnit.h"
#include "Date.h"
#include "GrootbUnit.h"
#include "MenuUnit.h"
#include "ModalDriver.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "SkuldDelgF.h"
#include "SkuldVerslagF.h"
#include "TestSupport.h"

using namespace vt;

namespace {

// An open year with periods 0 to 12 from February 2024 and one creditor with a budget in period 1.
class DebtSettlementMenu : public test::OpenYearTest {
protected:
    // The ledger window is added after the base windows and freed before them, so the order of
    // destruction mirrors the order of creation.
    void createWindows() override {
        OpenYearTest::createWindows();
        GrootbForm = new TGrootbForm();
    }
    void freeWindows() override {
        delete GrootbForm;
        GrootbForm = nullptr;
        OpenYearTest::freeWindows();
    }
    void SetUp() override {
        OpenYearTest::SetUp();
        // SkuldD is emptied as well, so the row read at the end of the test, with no WHERE clause,
        // can only be the one the accepted schedule wrote.
        exec("DELETE FROM Kodelys; DELETE FROM Transaksies; DELETE FROM Periodes; DELETE FROM SkuldD;");
        for (int p = 0; p <= 12; ++p) {
            // The offset of p - 1 puts period 1 in March 2024: period 0 begins on 2024-02-01 and
            // period 12 on 2025-02-01.
            const Date begin = Date::fromYmd(2024, 3, 1).value().addMonths(p - 1);
            exec("INSERT INTO Periodes (PeriodeNr, BeginDatum, EindDatum) VALUES (" + std::to_string(p) + ", '" +
                 begin.toIso() + "', '" + begin.addMonths(1).addDays(-1).toIso() + "')");
        }
        // BD1 is the budget for period 1, the 25 that the schedule later shows as paid.
        exec("INSERT INTO Kodelys (GBRek, Rekening, BD1) VALUES ('700/001', 'Alpha Supplies', 25)");
        // The credit is dated inside period 0, so it counts as the balance of 100 brought forward
        // into period 1.
        exec("INSERT INTO Transaksies (GBRek, Periode, Datum, Krediet) VALUES ('700/001', 0, '2024-02-10', 100)");
        setWorkingFolder(year);
        Menuform = new TMenuform();
    }
    void TearDown() override {
        delete Menuform;
        Menuform = nullptr;
        OpenYearTest::TearDown();
    }
};

}  // namespace

TEST_F(DebtSettlementMenu, TheScheduleOpensModallyOverTheMenuThatStaysInView) {
    ASSERT_TRUE(Menuform->KredSkuldDelg->isEnabled());
    EXPECT_EQ(Menuform->KredSkuldDelg->text(), "Debt Settlement Report");
    // The test triggers the action directly, without opening the popup, so its place in the
    // creditors' menu needs a check of its own.
    EXPECT_TRUE(Menuform->KrediteureMenu->actions().contains(Menuform->KredSkuldDelg));
    bool menuVisible = false, modal = false;
    QString caption, reportCaption, heading;
    test::ModalDriver driver;
    // Two modal windows are nested here: this handler drives the schedule, and accepting the
    // schedule opens the report, which the inner driver handles before the accept click returns.
    driver.expectWindow({"SkuldDelgForm", [&](QWidget* w) {
                             auto* f = qobject_cast<TSkuldDelgForm*>(w);
                             ASSERT_NE(f, nullptr);
                             ASSERT_EQ(f, SkuldDelgForm);
                             menuVisible = Menuform->isVisible();
                             modal = f->inModalRun();
                             caption = f->windowTitle();
                             EXPECT_EQ(f->PerList->currentIndex(), 1);
                             test::click(f->AanButton);
                             // Set up before the accept click, because that click does not come
                             // back until the report has been closed.
                             test::ModalDriver report;
                             report.expectWindow({"SkuldVerslagForm", [&](QWidget* r) {
                                                      auto* v = qobject_cast<TSkuldVerslagForm*>(r);
                                                      ASSERT_NE(v, nullptr);
                                                      reportCaption = v->windowTitle();
                                                      // Copied out while the report exists; period 1
                                                      // begins on 2024-03-01, which gives the heading Mar
                                                      // 2024 expected below.
                                                      heading = v->periodTitle(1);
                                                      test::click(v->BitBtn1);
                                                  }});
                             test::click(f->AanvaarButton);
                             // Checked straight after the click, so a report that never opened is
                             // noticed here, while the schedule is still being handled.
                             EXPECT_EQ(report.pending(), 0);
                         }});
    test::runModal(*Menuform, [&] {
        // Triggering blocks until the schedule has closed, so the two checks after it see the menu
        // back in its own modal run, which the close button then ends.
        Menuform->KredSkuldDelg->trigger();
        EXPECT_TRUE(Menuform->isVisible());
        EXPECT_TRUE(Menuform->inModalRun());
        test::click(Menuform->CloseButton);
    });
    // Nothing pending means the schedule did open; the next check fails if some other window
    // appeared, and names it.
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    EXPECT_TRUE(menuVisible) << "the menu stays in view while the schedule runs";
    EXPECT_TRUE(modal);
    EXPECT_EQ(caption, "Debt Settlement");
    EXPECT_EQ(reportCaption, "Debt Settlement Report");
    EXPECT_EQ(heading, "Mar 2024");
    EXPECT_EQ(SkuldDelgForm, nullptr) << "freed once it has closed";
    EXPECT_EQ(SkuldVerslagForm, nullptr);
    // 100 brought forward, 25 planned to be paid in period 1.
    EXPECT_EQ(test::sqlValue(year / "VelkorTellixDataFile.db",
                             "SELECT GBRek || '|' || Debiet || '|' || Krediet || '|' || B0 || '|' || B1 || '|' || B12 "
                             "FROM SkuldD"),
              "700/001|25|0|100|75|75");
}
