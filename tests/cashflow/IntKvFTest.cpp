// The budget grid: its month titles, typed and copied budgets, the head-account rule and the commands
// it refuses without a word.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "DataUnit.h"
#include "IntKvF.h"
#include "LedgerYearFixture.h"
#include "ModalDriver.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

class BudgetGridTest : public vt::test::LedgerYearTest {
protected:
    void SetUp() override {
        LedgerYearTest::SetUp();
        // The numbers carry the head-account cases: 700/000 has the sub-account 700/001 below it,
        // while 990/000 ends in 000 too but has none.
        account("100/000", "Sales");
        account("700/000", "Creditors head");
        account("700/001", "Creditor one");
        account("990/000", "Lone head");
    }

    // The caller owns the form, so it is destroyed at the end of the test. Events are processed
    // once after showing, so work queued by opening is done before a test touches the grid.
    std::unique_ptr<TIntKvForm> open() {
        auto f = std::make_unique<TIntKvForm>();
        f->show();
        QApplication::processEvents();
        return f;
    }
    // Looks up by field name because the captions change with the start of the year. Returns -1
    // when no column shows the field.
    int columnOf(TIntKvForm& f, const QString& field) {
        for (int c = 0; c < f.Grid->columns().size(); ++c)
            if (f.Grid->columns()[c].fieldName == field) return c;
        return -1;
    }
    int rowOf(TIntKvForm& f, const std::string& account) {
        for (int r = 0; r < f.KTable.recordCount(); ++r)
            if (f.KTable.valueAt(r, f.KTable.fieldIndex("GBRek")).toString() == account) return r;
        return -1;
    }
    // The copy commands and the pop-up work from the grid's current cell, so tests call this
    // before triggering them.
    void select(TIntKvForm& f, const std::string& account, const QString& field) {
        f.Grid->setCurrentIndex(f.Grid->datasetModel()->index(rowOf(f, account), columnOf(f, field)));
        QApplication::processEvents();
    }
    bool type(TIntKvForm& f, const std::string& account, const QString& field, const QString& text) {
        select(f, account, field);
        // Writes through the grid's model without opening an editor and returns the model's
        // answer, false for a refused cell. The events processed afterwards let any queued
        // follow-up of the edit run.
        const bool taken = f.Grid->datasetModel()->setData(f.Grid->currentIndex(), text);
        QApplication::processEvents();
        return taken;
    }
    // The stored budgets of an account: "BD1..BD12|BK1..BK12", each as SQLite holds it (empty for NULL).
    std::string budgets(const std::string& account) {
        // Each side always has eleven commas, so a value's place gives its period: BK3 = 250.5
        // alone reads as eleven commas, the bar, two commas, 250.5 and nine commas. NULL shows as
        // nothing but a stored 0 as "0", which the copy tests rely on.
        std::string s;
        for (const char* side : {"BD", "BK"}) {
            if (!s.empty()) s += "|";
            for (int c = 1; c <= 12; ++c)
                s += (c > 1 ? "," : "") + one("SELECT ifnull(" + std::string(side) + std::to_string(c) +
                                              ", '') FROM Kodelys WHERE GBRek = '" + account + "'");
        }
        return s;
    }
};

TEST_F(BudgetGridTest, TitlesRunTwelveMonthsFromPeriodOne) {
    struct Case {
        const char* begin;
        const char* first;
        const char* last;
    };
    // Twelve months from March 2024 end in February 2025, so the year in the title must change on
    // the way; a January start stays within one year.
    for (const Case& c : {Case{"2024-03-01", "Mar 2024", "Feb 2025"}, Case{"2025-01-01", "Jan 2025", "Dec 2025"}}) {
        SCOPED_TRACE(c.begin);
        exec(std::string("UPDATE Periodes SET BeginDatum = '") + c.begin + "' WHERE PeriodeNr = 1");
        auto f = open();
        const QList<GridColumn>& cols = f->Grid->columns();
        // Two account columns plus a debit and a credit column for twelve periods make 26. BDn
        // stands at index 2n and BKn at 2n + 1, so BD12 is at 24. The assertion also guards the
        // fixed indexes below.
        ASSERT_EQ(cols.size(), 26);
        EXPECT_EQ(f->windowTitle(), "Interne Kontantvloeibegroting");
        EXPECT_EQ(cols[0].caption, "GLAcc");
        EXPECT_EQ(cols[1].caption, "Account");
        EXPECT_EQ(cols[2].fieldName, "BD1");
        EXPECT_EQ(cols[2].caption, QString(c.first) + " (D)");
        EXPECT_EQ(cols[3].caption, QString(c.first) + " (K)");
        EXPECT_EQ(cols[24].fieldName, "BD12");
        EXPECT_EQ(cols[24].caption, QString(c.last) + " (D)");
        EXPECT_EQ(cols[25].caption, QString(c.last) + " (K)");
        for (const GridColumn& g : cols) EXPECT_EQ(g.width, 75);
    }
}

TEST_F(BudgetGridTest, ATypedBudgetIsStoredAtOnceAndAlone) {
    auto f = open();
    EXPECT_TRUE(type(*f, "100/000", "BK3", "250.5"));
    EXPECT_EQ(f->KTable.state(), DatasetState::Browse) << "posted as soon as typed";
    EXPECT_EQ(budgets("100/000"), ",,,,,,,,,,,|,,250.5,,,,,,,,,");
    // The account number and name can be seen in the grid but not edited. The query's pattern also
    // matches 101/000, so a renumbered account would show up in the result.
    EXPECT_FALSE(type(*f, "100/000", "GBRek", "101/000"));
    EXPECT_FALSE(type(*f, "100/000", "Rekening", "Renamed"));
    EXPECT_EQ(one("SELECT GBRek || ' ' || Rekening FROM Kodelys WHERE GBRek LIKE '10%'"), "100/000 Sales");
}

TEST_F(BudgetGridTest, ABudgetTypedJustBeforeExitIsStoredToo) {
    auto f = open();
    select(*f, "990/000", "BD4");
    // Calls the model directly, not through type(), so that no events are processed between the
    // entry and the click that leaves the form.
    ASSERT_TRUE(f->Grid->datasetModel()->setData(f->Grid->currentIndex(), "42"));
    test::click(f->BitBtn1);
    EXPECT_EQ(budgets("990/000"), ",,,42,,,,,,,,|,,,,,,,,,,,");
}

TEST_F(BudgetGridTest, CopyingFillsTheSelectedPeriodAndEveryLaterOne) {
    auto f = open();
    // The later credits 7 and 3 are there to be kept or overwritten: the debit copy must leave
    // them alone, and the copy from BK9 further down must replace both.
    type(*f, "100/000", "BD5", "1000");
    type(*f, "100/000", "BK12", "3");
    type(*f, "100/000", "BK11", "7");
    select(*f, "100/000", "BD5");
    f->KopierDebiete1->trigger();
    EXPECT_EQ(budgets("100/000"), ",,,,1000,1000,1000,1000,1000,1000,1000,1000|,,,,,,,,,,7,3");
    // Period 12 has no later period, so this copy leaves the row exactly as it was.
    select(*f, "100/000", "BK12");
    f->KopierKrediete1->trigger();
    EXPECT_EQ(budgets("100/000"), ",,,,1000,1000,1000,1000,1000,1000,1000,1000|,,,,,,,,,,7,3");
    select(*f, "100/000", "BK9");
    f->KopierKrediete1->trigger();
    EXPECT_EQ(budgets("100/000"), ",,,,1000,1000,1000,1000,1000,1000,1000,1000|,,,,,,,,0,0,0,0")
        << "an empty cell copies 0";
    select(*f, "100/000", "BD7");
    f->KopierKrediete1->trigger();
    select(*f, "100/000", "Rekening");
    f->KopierDebiete1->trigger();
    f->KopierKrediete1->trigger();
    EXPECT_EQ(budgets("100/000"), ",,,,1000,1000,1000,1000,1000,1000,1000,1000|,,,,,,,,0,0,0,0")
        << "a copy of the other side or from an account column changes nothing";
}

TEST_F(BudgetGridTest, AHeadAccountWithSubAccountsTakesNoBudget) {
    auto f = open();
    EXPECT_FALSE(type(*f, "700/000", "BD1", "5"));
    // The copy command is a second way to write budgets, so it is tried separately. An empty cell
    // copies 0, so a copy that got through would show as zeros in BD1 to BD12.
    select(*f, "700/000", "BD1");
    f->KopierDebiete1->trigger();
    EXPECT_EQ(budgets("700/000"), ",,,,,,,,,,,|,,,,,,,,,,,");
    EXPECT_TRUE(type(*f, "700/001", "BD1", "5"));
    EXPECT_TRUE(type(*f, "990/000", "BD2", "8"));
    // Copying from period 2 must leave BD1 empty, which shows that the fill starts at the selected
    // period and not at the first.
    select(*f, "990/000", "BD2");
    f->KopierDebiete1->trigger();
    EXPECT_EQ(budgets("700/001"), "5,,,,,,,,,,,|,,,,,,,,,,,");
    EXPECT_EQ(budgets("990/000"), ",8,8,8,8,8,8,8,8,8,8,8|,,,,,,,,,,,");
}

TEST_F(BudgetGridTest, InsertDeleteAndAppendAreRefusedWithoutABox) {
    auto f = open();
    // The driver has to exist before the first key press, so that a message box raised by any of
    // the refused actions is recorded.
    test::ModalDriver driver;
    select(*f, "100/000", "BD1");
    test::pressKey(f->Grid, Qt::Key_Insert);
    // Built by hand because the key needs the Ctrl modifier. sendEvent delivers at once and takes
    // no ownership, so an event on the stack is fine.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::sendEvent(f->Grid, &del);
    // Pressing Down on the highest account number is the case where a grid could open a new record
    // at the end.
    select(*f, "990/000", "BD1");
    test::pressKey(f->Grid, Qt::Key_Down);
    for (NavButton b : {NavButton::Insert, NavButton::Delete})
        if (f->DBNavigator1->button(b)->isEnabled()) f->DBNavigator1->button(b)->click();
    QApplication::processEvents();
    // Checks the stored rows, the rows of the dataset and its state, since a record begun but not
    // yet posted would be missing from the table's count.
    EXPECT_EQ(one("SELECT count(*) FROM Kodelys"), "4");
    EXPECT_EQ(f->KTable.recordCount(), 4);
    EXPECT_NE(f->KTable.state(), DatasetState::Insert);
    EXPECT_TRUE(driver.seen().isEmpty()) << driver.seen().join("; ").toStdString();
}

TEST_F(BudgetGridTest, ThePopUpOffersTheCopyOfItsColumnOnly) {
    auto f = open();
    struct Case {
        const char* field;
        bool debits, credits;
    };
    for (const Case& c : {Case{"GBRek", false, false}, Case{"Rekening", false, false}, Case{"BD1", true, false},
                          Case{"BK1", false, true}, Case{"BD12", true, false}, Case{"BK10", false, true}}) {
        SCOPED_TRACE(c.field);
        select(*f, "100/000", c.field);
        // Calls the pop-up's handler directly, which sets the enabled states for the current
        // column without showing a menu.
        f->GridPopupPopup();
        EXPECT_EQ(f->KopierDebiete1->isEnabled(), c.debits);
        EXPECT_EQ(f->KopierKrediete1->isEnabled(), c.credits);
    }
    EXPECT_EQ(f->KopierDebiete1->text(), "Kopieër &Debiete");
    EXPECT_EQ(f->KopierKrediete1->text(), "Kopieër &Krediete");
}

TEST_F(BudgetGridTest, PictureOfTheGrid) {
    exec("UPDATE Kodelys SET BD1 = 1500, BK1 = 200, BD2 = 1500 WHERE GBRek = '100/000'");
    auto f = open();
    // Saving a picture does not create folders, so the folder must be there first. Only the
    // success of the save is checked, not what the picture shows.
    fs::create_directories("/tmp/shots-budget");
    EXPECT_TRUE(f->grab().save("/tmp/shots-budget/budget-grid.png"));
}

}  // namespace
