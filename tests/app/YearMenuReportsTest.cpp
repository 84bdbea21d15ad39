// The debtor and creditor commands of the year menu: the age analyses and the statements, each opened
// over the hidden year menu, set up as the menu sets it, and freed once it has closed.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "DataUnit.h"
#include "Date.h"
#include "MenuUnit.h"
#include "ModalDriver.h"
#include "OuderdomF.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "StateF.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// An open year with periods 0 to 12 from February 2024, two debtors, a branch debtor and two creditors,
// each with one leg as the credit batches write them.
class YearMenuReports : public test::OpenYearTest {
protected:
    // The base fixture opens the year first; its tables are then refilled and the menu is built
    // last, over the finished data.
    void SetUp() override {
        OpenYearTest::SetUp();
        // The tables are emptied first, so the account lists and amounts compared below come only
        // from the rows inserted here.
        exec("DELETE FROM Kodelys; DELETE FROM Transaksies; DELETE FROM Periodes;");
        for (int p = 0; p <= 12; ++p) {
            // Counting from p - 1 puts period 0 one month before March: period 0 runs from
            // 2024-02-01 to 2024-02-29, period 1 is March 2024 and period 12 ends on 2025-02-28.
            // The last day is the first of the next month less one day, which copes with months of
            // unequal length.
            const Date begin = Date::fromYmd(2024, 3, 1).value().addMonths(p - 1);
            exec("INSERT INTO Periodes (PeriodeNr, BeginDatum, EindDatum) VALUES (" + std::to_string(p) + ", '" +
                 begin.toIso() + "', '" + begin.addMonths(1).addDays(-1).toIso() + "')");
        }
        // 600/000 and 700/000 sit on the excluded lower bound of the age analysis filters, 600/999
        // and 700/999 on the included upper bound, and 610/001 outside both, so a bound that slips
        // by one account changes a list.
        for (const char* acc : {"600/000", "600/001", "600/999", "610/001", "700/000", "700/001", "700/999"})
            exec(std::string("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('") + acc + "', 'Account " + acc + "')");
        exec("INSERT INTO Transaksies (GBRek, Periode, Datum, Debiet) VALUES ('600/001', 1, '2024-03-10', 100)");
        exec("INSERT INTO Transaksies (GBRek, Periode, Datum, Krediet) VALUES ('700/001', 1, '2024-03-12', 300)");
        // The 7 is a marker that matches no leg. An account that an analysis rewrites loses it,
        // and one left alone keeps it. 600/001 and 700/001 go without it and read as empty until
        // an analysis fills them.
        exec("UPDATE Kodelys SET Huidig = 7 WHERE GBRek IN ('600/999', '700/999', '610/001')");
        setWorkingFolder(year);
        Menuform = new TMenuform();
    }
    void TearDown() override {
        // The menu goes before the base fixture is torn down, and the global is cleared so that no
        // later test finds a freed menu.
        delete Menuform;
        Menuform = nullptr;
        OpenYearTest::TearDown();
    }

    // A value from the year's file, read after the menu has closed the year.
    std::string stored(const std::string& query) { return test::sqlValue(year / "VelkorTellixDataFile.db", query); }
    // ifnull makes NULL and an empty text read alike, as "".
    std::string current(const char* acc) {
        return stored(std::string("SELECT ifnull(Huidig, '') FROM Kodelys WHERE GBRek = '") + acc + "'");
    }

    // Runs the year menu, triggers `command` in it and lets `act` drive the window it opens.
    void run(QAction* command, const QString& window, const std::function<void(QWidget*)>& act) {
        // The opened window is gone by the time run() makes its last checks, so its state is noted
        // while it is open.
        bool hidden = false, modal = false;
        test::ModalDriver driver;
        // The window is registered before the command is triggered, because trigger() returns only
        // once that window has closed. For the same reason act has to end by closing it.
        driver.expectWindow({window, [&](QWidget* w) {
                                 hidden = Menuform->isHidden();
                                 auto* f = qobject_cast<Form*>(w);
                                 // A window that is not a Form gives a null cast and counts as not
                                 // modal.
                                 modal = f && f->inModalRun();
                                 act(w);
                             }});
        test::runModal(*Menuform, [&] {
            ASSERT_TRUE(command->isEnabled()) << command->text().toStdString();
            command->trigger();
            EXPECT_TRUE(Menuform->isVisible()) << "the menu shows itself again";
            EXPECT_TRUE(Menuform->inModalRun());
            test::click(Menuform->CloseButton);
        });
        EXPECT_TRUE(hidden) << window.toStdString() << ": the menu hides while it runs";
        EXPECT_TRUE(modal) << window.toStdString();
        EXPECT_EQ(driver.pending(), 0) << window.toStdString();
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    }

    // Reads the rows as the dataset presents them, so an active filter narrows the result: of the
    // seven accounts the debtor analysis lists two.
    static std::vector<std::string> listed(Dataset& ds) {
        std::vector<std::string> out;
        for (int r = 0; r < ds.recordCount(); ++r) out.push_back(ds.valueAt(r, ds.fieldIndex("GBRek")).toString());
        return out;
    }
};

}  // namespace

TEST_F(YearMenuReports, TheDebtorAndCreditorPopUpsOfferTheAnalysesAndTheStatements) {
    struct Item { QAction* action; const char* text; bool enabled; };
    const Item items[] = {{Menuform->DebOuderdom, "Age analysis", true},
                          {Menuform->DebState, "Statements", true},
                          {Menuform->DebRente, "Interest Levy", true},
                          {Menuform->KredOuderdom, "Age analysis", true},
                          {Menuform->KredSkuldDelg, "Debt Settlement Report", true}};
    for (const Item& i : items) {
        EXPECT_EQ(i.action->text(), i.text);
        EXPECT_EQ(i.action->isEnabled(), i.enabled) << i.text;
    }
    EXPECT_TRUE(Menuform->DebiteureMenu->actions().contains(Menuform->DebState));
    EXPECT_TRUE(Menuform->KrediteureMenu->actions().contains(Menuform->KredOuderdom));
}

TEST_F(YearMenuReports, TheDebtorAgeAnalysisOpensOverTheHiddenMenuWithTheDebtorRange) {
    run(Menuform->DebOuderdom, "OuderdomForm", [&](QWidget*) {
        ASSERT_NE(OuderdomForm, nullptr);
        EXPECT_FALSE(OuderdomForm->Kred);
        EXPECT_EQ(OuderdomForm->windowTitle(), "Debtors");
        // The strict lower bound drops 600/000, the inclusive upper bound keeps 600/999, and
        // 610/001 sorts after it and falls out.
        EXPECT_EQ(OuderdomForm->GBTable.filter(), "( GBRek > '600/000' ) and ( GBRek <= '600/999' )");
        EXPECT_TRUE(OuderdomForm->GBTable.filtered());
        EXPECT_EQ(listed(OuderdomForm->GBTable), (std::vector<std::string>{"600/001", "600/999"}));
        OuderdomForm->PerList->setCurrentIndex(1);
        test::click(OuderdomForm->SpeedButton1);
        test::click(OuderdomForm->Button1);
    });
    EXPECT_EQ(OuderdomForm, nullptr) << "freed once it has closed";
    // The single debit of 100 becomes the current amount. 600/999 is in the range but has no legs,
    // so its 7 is replaced by nothing, while accounts outside the range keep theirs.
    EXPECT_EQ(current("600/001"), "100");
    EXPECT_EQ(current("600/999"), "") << "no legs: rewritten empty";
    for (const char* other : {"700/999", "610/001"}) EXPECT_EQ(current(other), "7") << other;
    EXPECT_EQ(current("700/001"), "");
}

TEST_F(YearMenuReports, TheCreditorAgeAnalysisOpensWithItsFlagSetAndTheCreditorRange) {
    run(Menuform->KredOuderdom, "OuderdomForm", [&](QWidget*) {
        ASSERT_NE(OuderdomForm, nullptr);
        EXPECT_TRUE(OuderdomForm->Kred);
        EXPECT_EQ(OuderdomForm->windowTitle(), "Creditors");
        EXPECT_EQ(OuderdomForm->GBTable.filter(), "( GBRek > '700/000' ) and ( GBRek <= '700/999' )");
        EXPECT_EQ(listed(OuderdomForm->GBTable), (std::vector<std::string>{"700/001", "700/999"}));
        OuderdomForm->PerList->setCurrentIndex(1);
        test::click(OuderdomForm->SpeedButton1);
        test::click(OuderdomForm->Button1);
    });
    EXPECT_EQ(OuderdomForm, nullptr);
    // The credit leg of 300 is stored as 300 without a minus sign, just as the debit of 100 is for
    // a debtor.
    EXPECT_EQ(current("700/001"), "300");
    EXPECT_EQ(current("700/999"), "");
    for (const char* other : {"600/999", "610/001"}) EXPECT_EQ(current(other), "7") << other;
    EXPECT_EQ(current("600/001"), "");
}

TEST_F(YearMenuReports, TheStatementsOpenOverTheHiddenMenuWithEveryDebtor) {
    run(Menuform->DebState, "StateForm", [&](QWidget*) {
        ASSERT_NE(StateForm, nullptr);
        EXPECT_EQ(StateForm->windowTitle(), "Debtor Statements");
        // Unlike the age analysis, the statements do not stop at 600/999, so 610/001 is listed
        // too; 600/000 and the creditors stay out.
        EXPECT_EQ(listed(StateForm->GBTable), (std::vector<std::string>{"600/001", "600/999", "610/001"}));
        EXPECT_EQ(StateForm->EindPeriode->currentIndex(), 11);
        test::click(StateForm->Button1);
    });
    EXPECT_EQ(StateForm, nullptr) << "freed once it has closed";
    EXPECT_EQ(current("600/999"), "7") << "the statements write nothing";
}
