/*
 * Drives the setup windows and lookup dialogs with simulated clicks, keys and typed values, then
 * checks the widgets, the datasets and the rows left in the year database. A dialog runs modally,
 * so its test hands test::runModal a callback that acts while the window is up and also closes it.
 * Message boxes and nested dialogs are answered by a ModalDriver, and their expectations have to
 * be queued before the action that opens them. The lookups, BTWForm and KodelysForm are shared
 * objects reached through global pointers, so state set on them outlives a single run, while the
 * period, costing and details windows are built inside the tests and also checked for what their
 * destruction does.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "BTWZoemUnit.h"
#include "BTWunit.h"
#include "CostOpstelF.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "FileResolver.h"
#include "GBZoemUnit.h"
#include "IniFile.h"
#include "KVZoemUnit.h"
#include "KodelysUnit.h"
#include "KosteZoemUnit.h"
#include "ModalDriver.h"
#include "PerZoemUnit.h"
#include "PeriodeOpstelF.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "RekOpstelF.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// Adds queries on a chosen connection to the open-year fixture, so a test can compare the current
// year with a second year database.
class SetupWindows : public test::OpenYearTest {
protected:
    using OpenYearTest::one;
    // Declaring this overload would hide the ones inherited from OpenYearTest, which is why the
    // using-declaration above is needed for calls with only a query. A null connection means the
    // current year's database.
    std::string one(const std::string& q, Connection* c) {
        return test::sqlValue((c ? c : &FormData->ConnectionYear)->handle(), q);
    }
    // Runs one query per period number, so the text is in the order 0 to 12 whatever order the
    // rows were written in. The thirteen ranges are joined by single spaces with none after period
    // 12, which lets a test compare the whole table as one string.
    std::string periods(Connection* c = nullptr) {
        std::string out;
        for (int n = 0; n <= 12; ++n)
            out += one("SELECT BeginDatum || '..' || EindDatum FROM Periodes WHERE PeriodeNr = " + std::to_string(n), c) +
                   (n < 12 ? " " : "");
        return out;
    }

};

// sendEvent delivers straight to the given widget and returns after it has been handled, so the
// key arrives whether or not the widget has the focus. The widget must still exist after the
// press, because the release is sent to it even if the press closed its dialog.
void sendKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Sends the full sequence Qt produces for a double click: press, release, double-click, release.
// The point is in the target's own coordinates and is mapped to the screen for the global
// position. The release events carry NoButton as the held buttons, since that state describes the
// mouse after the button came up.
void doubleClick(QWidget* target, QPoint at) {
    QPointF p(at), g(target->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dbl);
    QMouseEvent release2(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release2);
}

// Item views take mouse input on their viewport, and visualRect is given in viewport coordinates,
// so the events go there and not to the view itself. The row counts from zero and has to exist.
void doubleClickRow(QAbstractItemView* view, int row) {
    const QRect r = view->visualRect(view->model()->index(row, 0));
    doubleClick(view->viewport(), r.center());
}

// Lets the modal driver see that a dialog it answered has closed before the same dialog opens again.
void settle() {
    QEventLoop loop;
    // The nested loop keeps handling events and timers for 40 ms. A plain sleep would block them,
    // and the driver would have no chance to notice the closing.
    QTimer::singleShot(40, &loop, &QEventLoop::quit);
    loop.exec();
}

// The first three ways accept and the last two dismiss. The numeric value appears in failure
// texts, from 0 for Button to 4 for CloseBox.
enum class Way { Button, Enter, DoubleClick, Cancel, CloseBox };

}  // namespace

// ------------------------------------------------------------------------------------------ lookups

TEST_F(SetupWindows, EveryLookupSetsOKOnlyWhenTheUserAccepts) {
    // The double click is stored per dialog because the widget to hit differs: a list, a grid or
    // the day cells of a calendar.
    struct Dialog {
        TLookupBase* form;
        std::function<void()> doubleClick;
    };
    const std::vector<Dialog> dialogs = {
        {GBZoemForm, [] { doubleClickRow(GBZoemForm->ListBox1, 2); }},
        {BTWZoemForm, [] { doubleClickRow(BTWZoemForm->DBGrid1, 1); }},
        {KVZoemForm, [] { doubleClickRow(KVZoemForm->DBGrid1, 0); }},
        {KosteZoemForm, [] { doubleClickRow(KosteZoemForm->DBGrid1, 0); }},
        {PerZoemForm, [] { doubleClickRow(PerZoemForm->DBGrid1, 3); }},
        {DatumZoemForm, [] {
             // QCalendarWidget has no accessor for its day grid, so the inner view is looked up as
             // a child. The click goes to the cell that is already current, which leaves the
             // selected date as it was.
             QWidget* cells = DatumZoemForm->Calendar->findChild<QAbstractItemView*>()->viewport();
             auto* view = DatumZoemForm->Calendar->findChild<QAbstractItemView*>();
             const QModelIndex cur = view->currentIndex();
             doubleClick(cells, view->visualRect(cur).center());
         }},
    };
    // Row 0 of the KVZoemForm and KosteZoemForm grids is double-clicked further on, so both tables
    // need at least one row.
    exec("INSERT INTO KVRek (KVRek, Rekening) VALUES ('101/001', 'Sales')");
    exec("INSERT INTO CostRek (Kode, Beskrywing) VALUES ('ADMIN', 'Administration')");
    const Way ways[] = {Way::Button, Way::Enter, Way::DoubleClick, Way::Cancel, Way::CloseBox};
    for (const Dialog& d : dialogs) {
        // Six dialogs times five ways gives thirty modal runs on the same form objects, so a
        // result left behind by one run would show up in the next.
        for (Way way : ways) {
            d.form->OK = true;  // left over from an earlier use
            test::runModal(*d.form, [&] {
                // Checked while the window is still open: opening it must already have cleared the
                // stale true. Otherwise Cancel and CloseBox, which choose nothing, would leave the
                // caller with an accepted result.
                EXPECT_FALSE(d.form->OK) << d.form->objectName().toStdString();
                // Lets pending show and focus events be handled first, because the Enter case asks
                // which widget has the focus.
                QApplication::processEvents();
                switch (way) {
                    case Way::Button: test::click(d.form->OKButton); break;
                    // The key goes to the focused widget as it would for a user. If the
                    // application has no focus widget, the form itself receives it.
                    case Way::Enter: sendKey(QApplication::focusWidget() ? QApplication::focusWidget() : d.form, Qt::Key_Return); break;
                    case Way::DoubleClick: d.doubleClick(); break;
                    case Way::Cancel: test::click(d.form->CancelButton); break;
                    case Way::CloseBox: d.form->close(); break;
                }
            });
            const bool accepted = way == Way::Button || way == Way::Enter || way == Way::DoubleClick;
            EXPECT_EQ(d.form->OK, accepted) << d.form->objectName().toStdString() << " way " << static_cast<int>(way);
            EXPECT_FALSE(d.form->isVisible());
        }
    }
}

TEST_F(SetupWindows, TheLookupsShowTheirTextsAndTheChosenRow) {
    // Expected texts per dialog. An empty hint stands for a hint label that is not shown.
    struct Texts {
        TLookupBase* form;
        const char* caption;
        const char* cancel;
        const char* hint;
    };
    const Texts texts[] = {
        {GBZoemForm, "General Ledger Zoom", "CANCEL", "Use 'Enter' or double-click to select"},
        {BTWZoemForm, "VAT Zoom", "CANCEL", ""},
        {KVZoemForm, "Cash Flow Account Zoom", "Exit", "Use 'Enter' or double click to select"},
        {KosteZoemForm, "Costing Account Zoom", "Cancel", "Use 'Enter' or double click to select."},
        {PerZoemForm, "Period Zoom", "Cancel", "Use 'Enter' or double click to select"},
        {DatumZoemForm, "Date Zoom", "EXIT", "User 'Enter' or double click to select"},
    };
    for (const Texts& t : texts) {
        EXPECT_EQ(t.form->windowTitle(), t.caption);
        EXPECT_EQ(t.form->OKButton->text(), "AANVAAR");
        EXPECT_EQ(t.form->CancelButton->text(), t.cancel);
        // isVisibleTo tells whether the label would show if the form were open, so it works here
        // while the dialogs are closed. A hidden label is compared as an empty string.
        EXPECT_EQ(t.form->HintLabel->isVisibleTo(t.form) ? t.form->HintLabel->text() : QString(), t.hint);
    }
    auto headers = [](vt::DBGrid* g) {
        QStringList out;
        for (int c = 0; c < g->model()->columnCount(); ++c) out << g->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    };
    EXPECT_EQ(headers(BTWZoemForm->DBGrid1), (QStringList{"VatCode", "Description", "Percentage"}));
    EXPECT_EQ(headers(KVZoemForm->DBGrid1), (QStringList{"CFAcc", "Account"}));
    EXPECT_EQ(headers(KosteZoemForm->DBGrid1), (QStringList{"Code", "Account"}));
    EXPECT_EQ(headers(PerZoemForm->DBGrid1), (QStringList{"Period Nr", "Start Date", "End Date"}));

    test::runModal(*PerZoemForm, [&] {
        // Enter accepts the record the dataset stands on, so moving the dataset to period 4 is
        // enough to choose it. The caller reads the choice from LookupTable after the dialog has
        // closed.
        PerZoemForm->LookupTable.locate("PeriodeNr", {Value(4)});
        sendKey(PerZoemForm->DBGrid1, Qt::Key_Return);
    });
    ASSERT_TRUE(PerZoemForm->OK);
    EXPECT_EQ(PerZoemForm->LookupTablePeriodeNr().asInteger(), 4);
    // Rows count from zero and the VAT codes start at 0, so row 3 is code 3.
    test::runModal(*BTWZoemForm, [&] { doubleClickRow(BTWZoemForm->DBGrid1, 3); });
    ASSERT_TRUE(BTWZoemForm->OK);
    EXPECT_EQ(BTWZoemForm->LookupTableBTWKode().asInteger(), 3);
}

TEST_F(SetupWindows, TheAccountLookupKeepsItsTwoListsInStep) {
    // An account without a description tests how NULL is shown: the name part becomes empty and
    // the separator stays, giving " - 450/000" in one list and "450/000 - " in the other.
    exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('450/000', NULL)");
    test::runModal(*GBZoemForm, [&] {
        QComboBox* names = GBZoemForm->ComboBox1;
        QListWidget* numbers = GBZoemForm->ListBox1;
        // The 54 accounts of the test year plus the one inserted above.
        EXPECT_EQ(names->count(), 55);
        EXPECT_EQ(numbers->count(), 55);
        // The names are ordered by description and the numbers by account, so the same index means
        // different accounts in the two lists. On opening, both stand at their own first entry:
        // 450/000 on the left of this check and 100/000 in the number list.
        EXPECT_EQ(names->itemText(0), " - 450/000");
        EXPECT_EQ(numbers->item(0)->text(), "100/000 - Sales");
        EXPECT_EQ(names->currentIndex(), 0);
        EXPECT_EQ(numbers->currentRow(), 0);
        EXPECT_EQ(GBZoemForm->focusWidget(), names);

        names->setCurrentIndex(names->findText("Bank - 900/001"));
        // Setting the index from code does not emit activated, which Qt keeps for a choice made by
        // the user. It is emitted by hand so the form moves the number list along.
        emit names->activated(names->currentIndex());
        ASSERT_NE(numbers->currentItem(), nullptr);
        EXPECT_EQ(numbers->currentItem()->text(), "900/001 - Bank");

        names->setCurrentIndex(names->findText(" - 450/000"));
        emit names->activated(names->currentIndex());
        EXPECT_EQ(numbers->currentItem()->text(), "450/000 - ");

        const auto found = numbers->findItems("700/002 - Supplier B", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        const QRect r = numbers->visualItemRect(found[0]);
        // The opposite direction uses a real press and release on the row's rectangle, so the
        // number list changes its row as it would for a user and the names must follow.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(r.center()), QPointF(numbers->viewport()->mapToGlobal(r.center())),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(numbers->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(r.center()), QPointF(numbers->viewport()->mapToGlobal(r.center())),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(numbers->viewport(), &release);
        EXPECT_EQ(names->currentText(), "Supplier B - 700/002");
        test::click(GBZoemForm->OKButton);
    });
    ASSERT_TRUE(GBZoemForm->OK);
    // Both fields come from the record the lookup's dataset stands on, so this shows that choosing
    // in a list also moved the dataset.
    EXPECT_EQ(GBZoemForm->LookupTableGBRek().asString(), "700/002");
    EXPECT_EQ(GBZoemForm->LookupTableRekening().asString(), "Supplier B");
}

TEST_F(SetupWindows, TheAccountLookupHonoursTheFilterOfTheCreditBatches) {
    // "and" binds tighter than "or", so the filter means two ranges, 600/001 to 600/999 or 700/001
    // to 700/999. The main accounts 600/000 and 700/000 fall outside both.
    GBZoemForm->LookupTable.setFilter(
        "( GBRek >= '600/001' ) and ( GBRek <= '600/999' ) or ( GBRek >= '700/001' ) and ( GBRek <= '700/999' )");
    GBZoemForm->LookupTable.setFiltered(true);
    test::runModal(*GBZoemForm, [&] {
        QStringList numbers;
        for (int i = 0; i < GBZoemForm->ListBox1->count(); ++i) numbers << GBZoemForm->ListBox1->item(i)->text().left(7);
        EXPECT_EQ(numbers, (QStringList{"600/001", "600/002", "600/003", "700/001", "700/002", "700/003"}));
        EXPECT_EQ(GBZoemForm->ComboBox1->count(), 6);
        // Row 4, counting from zero, is 700/002 in the filtered list of six. Key_Enter is the
        // keypad key, which Qt keeps apart from the Key_Return used in the other tests.
        GBZoemForm->ListBox1->setCurrentRow(4);
        sendKey(GBZoemForm->ListBox1, Qt::Key_Enter);
    });
    ASSERT_TRUE(GBZoemForm->OK);
    EXPECT_EQ(GBZoemForm->LookupTableGBRek().asString(), "700/002");
    // A filter that lets nothing through: accepting does nothing.
    GBZoemForm->LookupTable.setFilter("( GBRek = '123/456' )");
    test::runModal(*GBZoemForm, [&] {
        EXPECT_EQ(GBZoemForm->ListBox1->count(), 0);
        test::click(GBZoemForm->OKButton);
        // Handles pending events first, so that a close still waiting in the queue would be
        // noticed by the visibility check.
        QApplication::processEvents();
        EXPECT_TRUE(GBZoemForm->isVisible());
        EXPECT_FALSE(GBZoemForm->OK);
        // The dialog is still open after the refused OK, so the callback has to leave through
        // Cancel for the modal run to end.
        test::click(GBZoemForm->CancelButton);
    });
    EXPECT_FALSE(GBZoemForm->OK);
    // GBZoemForm is shared, so the filter must be taken off again or later users of the lookup
    // would still see the narrowed list. The run below confirms that the lists are filled anew on
    // opening and show 54 accounts.
    GBZoemForm->LookupTable.setFiltered(false);
    GBZoemForm->LookupTable.setFilter({});
    test::runModal(*GBZoemForm, [&] {
        EXPECT_EQ(GBZoemForm->ListBox1->count(), 54);
        test::click(GBZoemForm->CancelButton);
    });
}

TEST_F(SetupWindows, TheDateDialogOpensOnTodayAndRefusesADayTheYearLacks) {
    test::ModalDriver driver;
    // Queued before the dialog runs, because the box opens inside the YearEdit change to 2023
    // further down, and that call waits for the answer.
    driver.expect({"2023/02/29 is not a valid date", mrOk});
    test::runModal(*DatumZoemForm, [&] {
        const QDate today = QDate::currentDate();
        EXPECT_EQ(DatumZoemForm->Calendar->selectedDate(), today);
        EXPECT_EQ(DatumZoemForm->YearEdit->value(), today.year());
        // The month list counts from 0 and QDate months from 1.
        EXPECT_EQ(DatumZoemForm->MonthList->currentIndex(), today.month() - 1);
        EXPECT_EQ(DatumZoemForm->Calendar->firstDayOfWeek(), Qt::Sunday);

        DatumZoemForm->YearEdit->setValue(2024);
        DatumZoemForm->MonthList->setCurrentIndex(0);
        emit DatumZoemForm->MonthList->activated(0);
        DatumZoemForm->Calendar->setSelectedDate(QDate(2024, 1, 31));
        DatumZoemForm->MonthList->setCurrentIndex(1);
        emit DatumZoemForm->MonthList->activated(1);
        // Choosing another month goes to its first day: 31 January becomes 1 February, not 29
        // February.
        EXPECT_EQ(DatumZoemForm->Calendar->selectedDate(), QDate(2024, 2, 1));
        DatumZoemForm->Calendar->setSelectedDate(QDate(2024, 2, 29));
        // Changing the year keeps month and day, so 29 February 2024 would become 29 February
        // 2023. After the message both the calendar and the year box must be back at 2024, while
        // 2028, a leap year, is accepted below.
        DatumZoemForm->YearEdit->setValue(2023);
        EXPECT_EQ(DatumZoemForm->Calendar->selectedDate(), QDate(2024, 2, 29));
        EXPECT_EQ(DatumZoemForm->YearEdit->value(), 2024);
        DatumZoemForm->YearEdit->setValue(2028);
        EXPECT_EQ(DatumZoemForm->Calendar->selectedDate(), QDate(2028, 2, 29));
        test::click(DatumZoemForm->TodayButton);
        EXPECT_EQ(DatumZoemForm->Calendar->selectedDate(), today);
        EXPECT_EQ(DatumZoemForm->MonthList->currentText(), QLocale::c().standaloneMonthName(today.month()));
        DatumZoemForm->Calendar->setSelectedDate(QDate(2025, 12, 24));
        test::click(DatumZoemForm->OKButton);
    });
    EXPECT_TRUE(DatumZoemForm->OK);
    EXPECT_EQ(DatumZoemForm->Calendar->selectedDate(), QDate(2025, 12, 24));
    EXPECT_EQ(driver.unexpected(), QStringList());
    // The next use starts on today again, whatever was chosen last.
    test::runModal(*DatumZoemForm, [&] {
        EXPECT_EQ(DatumZoemForm->Calendar->selectedDate(), QDate::currentDate());
        test::click(DatumZoemForm->CancelButton);
    });
}

// ------------------------------------------------------------------------------------------ periods

TEST_F(SetupWindows, TheGeneratorLaysOutThirteenPeriods) {
    // monthIndex counts from 0, so 2 means March. For March 2023, period 1 is
    // 2023-03-01..2023-03-31, period 12 is February 2024 with its 29 days, and period 0 covers the
    // whole year before, 2022-03-01..2023-02-28.
    struct Case {
        int monthIndex, year;
        std::string expected;  // periods 0 to 12
    };
    const Case cases[] = {
        {2, 2023,
         "2022-03-01..2023-02-28 2023-03-01..2023-03-31 2023-04-01..2023-04-30 2023-05-01..2023-05-31 "
         "2023-06-01..2023-06-30 2023-07-01..2023-07-31 2023-08-01..2023-08-31 2023-09-01..2023-09-30 "
         "2023-10-01..2023-10-31 2023-11-01..2023-11-30 2023-12-01..2023-12-31 2024-01-01..2024-01-31 "
         "2024-02-01..2024-02-29"},
        {0, 2000,
         "1999-01-01..1999-12-31 2000-01-01..2000-01-31 2000-02-01..2000-02-29 2000-03-01..2000-03-31 "
         "2000-04-01..2000-04-30 2000-05-01..2000-05-31 2000-06-01..2000-06-30 2000-07-01..2000-07-31 "
         "2000-08-01..2000-08-31 2000-09-01..2000-09-30 2000-10-01..2000-10-31 2000-11-01..2000-11-30 "
         "2000-12-01..2000-12-31"},
    };
    for (const Case& c : cases) {
        // Declared before the form so that it is destroyed after it and can still answer a box
        // raised while the form goes away.
        test::ModalDriver driver;
        driver.expect({"Remove current periods to generate new ones?", mrYes});
        TPeriodeOpstelForm form;
        // The constructor publishes the form through the global pointer. The destructor clears it
        // again, which is checked after the loop.
        EXPECT_EQ(PeriodeOpstelForm, &form);
        test::runModal(form, [&] {
            form.MaandList->setCurrentIndex(c.monthIndex);
            form.JaarUpDown->setValue(c.year);
            test::click(form.GenerateButton);
            EXPECT_FALSE(form.Redigeer);
            EXPECT_EQ(form.PerTable.recordCount(), 13);
            test::click(form.CloseButton);
        });
        // Read from the database after the window has closed, so it proves that the generated rows
        // were stored and not merely shown in the grid.
        EXPECT_EQ(periods(), c.expected) << c.year;
    }
    EXPECT_EQ(PeriodeOpstelForm, nullptr);
    // February of 2100 is not a leap month; January starts mean period 0 is the calendar year before.
    const auto p2100 = periodLayout(1, 2100);
    // The month argument counts from 1, unlike the list index. Element 0 holds period 1, so
    // element 1 is period 2, here February, and period 0 comes last in element 12.
    EXPECT_EQ(p2100[1].end.toIso(), "2100-02-28");
    EXPECT_EQ(p2100[12].begin.toIso(), "2099-01-01");
    EXPECT_EQ(p2100[12].end.toIso(), "2099-12-31");
}

TEST_F(SetupWindows, PeriodsStayWhenTheUserSaysNoOrAWriteFails) {
    const std::string before = periods();
    {
        test::ModalDriver driver;
        driver.expect({"Remove current periods to generate new ones?", mrNo});
        TPeriodeOpstelForm form;
        form.MaandList->setCurrentIndex(6);
        // The handler is called directly, without showing the window. Answering No must end it
        // before anything is removed.
        form.GenerateButtonClick();
    }
    EXPECT_EQ(periods(), before);
    // The period-0 row cannot be written: the twelve before it must not stay either.
    exec("CREATE TRIGGER no_zero BEFORE INSERT ON Periodes WHEN NEW.PeriodeNr = 0 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    {
        test::ModalDriver driver;
        // The trigger's RAISE text is what the user sees. No question is queued before it, because
        // BitBtn2Click generates without asking, unlike GenerateButtonClick.
        driver.expect({"refused", mrOk});
        TPeriodeOpstelForm form;
        form.MaandList->setCurrentIndex(6);
        form.JaarUpDown->setValue(2030);
        form.BitBtn2Click();
        EXPECT_FALSE(form.Redigeer);
        // The table must show thirteen rows again after the failure, and the comparison with the
        // snapshot below shows that they are the old ones: removing and inserting count as one
        // unit.
        EXPECT_EQ(form.PerTable.recordCount(), 13);
    }
    EXPECT_EQ(periods(), before);
}

TEST_F(SetupWindows, TheYearEndEntryGeneratesOnTheConnectionPerTableIsBoundTo) {
    const fs::path other = test::makeYearFolder(dir, "ABC2025");
    const std::string before = periods();
    // Declared outside the form's block so that the connection outlives PerTable, which is bound
    // to it.
    Connection next("ConnectionNewYear");
    next.open((other / "VelkorTellixDataFile.db").string());
    {
        TPeriodeOpstelForm form;
        // The table is closed before it is moved to another connection and then reopened there.
        // The generator has to follow this binding and leave the current year's database alone.
        form.PerTable.close();
        form.PerTable.setConnection(&next);
        form.PerTable.open();
        ASSERT_TRUE(form.PerTable.findKey({Value(1)}));
        form.MaandList->setCurrentIndex(6);
        form.JaarUpDown->setValue(2025);
        EXPECT_FALSE(form.BitBtn2->isVisible());
        form.BitBtn2Click();
    }
    // Index 6 is July, so with 2025 the year runs from 2025-07-01 to 2026-06-30, and period 0 is
    // the twelve months before it.
    EXPECT_EQ(one("SELECT BeginDatum FROM Periodes WHERE PeriodeNr = 1", &next), "2025-07-01");
    EXPECT_EQ(one("SELECT EindDatum FROM Periodes WHERE PeriodeNr = 12", &next), "2026-06-30");
    EXPECT_EQ(one("SELECT BeginDatum || '..' || EindDatum FROM Periodes WHERE PeriodeNr = 0", &next),
              "2024-07-01..2025-06-30");
    EXPECT_EQ(periods(), before);
}

TEST_F(SetupWindows, PeriodDatesAreEditedButRowsNeitherAddedNorRemoved) {
    test::ModalDriver driver;
    TPeriodeOpstelForm form;
    test::runModal(form, [&] {
        auto* model = form.DBGrid1->model();
        // Column 0 holds the period number, which identifies the row and must not be editable.
        EXPECT_FALSE(model->flags(model->index(1, 0)) & Qt::ItemIsEditable);
        ASSERT_TRUE(form.PerTable.locate("PeriodeNr", {Value(1)}));
        const int row = form.PerTable.recNo() - 1;
        // recNo counts from 1 and model rows from 0, hence the subtraction above. The date is
        // typed with slashes and stored as 2024-03-15.
        model->setData(model->index(row, 2), QString("2024/03/15"));
        test::click(form.DBNavigator1->button(NavButton::Post));
        form.DBGrid1->setFocus();
        sendKey(form.DBGrid1, Qt::Key_Insert);
        // The Insert key in the grid must not start a new record, so the dataset stays in Browse.
        // Removing through the dataset is refused as well, not only hidden in the navigator.
        EXPECT_EQ(form.PerTable.state(), DatasetState::Browse);
        EXPECT_FALSE(form.PerTable.remove());
        EXPECT_FALSE(form.DBNavigator1->button(NavButton::Insert)->isVisibleTo(&form));
        EXPECT_FALSE(form.DBNavigator1->button(NavButton::Delete)->isVisibleTo(&form));
        test::click(form.CloseButton);
    });
    EXPECT_EQ(one("SELECT EindDatum FROM Periodes WHERE PeriodeNr = 1"), "2024-03-15");
    EXPECT_EQ(one("SELECT COUNT(*) FROM Periodes"), "13");
    // No expectation was queued and none may have been needed: the refusals above happen without a
    // message.
    EXPECT_EQ(driver.seen(), QStringList());
}

// ------------------------------------------------------------------------------------------ VAT codes

TEST_F(SetupWindows, TheVatCodesCalculatedFields) {
    exec("UPDATE BTWTipes SET Debiet = 15, Krediet = 30 WHERE BTWKode = 1");
    exec("UPDATE BTWTipes SET Debiet = 0, Krediet = 0 WHERE BTWKode = 0");
    exec("INSERT INTO BTWTipes (BTWKode, Beskrywing, Persentasie, Krediet) VALUES (4, 'Fourteen', 14, 7)");
    Dataset& t = BTWForm->Table1;
    // Totals handed to the form while CalckField is on. Code 0 takes its inclusive amounts from
    // here, and code 7 matches no row in the table.
    const std::vector<VatTypeTotals> list = {{"0", 0, {}, {}, *Money::parse("250.5"), *Money::parse("120.25")},
                                             {"7", 0, {}, {}, Money::fromWhole(1), Money::fromWhole(1)}};
    struct Row {
        int code;
        bool calc;
        std::optional<double> incDebit, incCredit;
        std::string payable;
    };
    // With calc off both inclusive fields are null. With it on, the VAT amount is worked back
    // through its percentage: code 1 has 15 at 15 %, so 100 + 15 = 115, and 30 gives 200 + 30 =
    // 230. Code 4 has 7 at 14 %, so 50 + 7 = 57. Code 0 shows the list's 250.5 and 120.25. Payable
    // is Krediet less Debiet: 30 - 15 = 15.00 for code 1.
    const Row rows[] = {
        {1, false, {}, {}, "15.00"},  {2, false, {}, {}, "0.00"},       {1, true, 115.0, 230.0, "15.00"},
        {0, true, 250.5, 120.25, "0.00"}, {2, true, {}, {}, "0.00"},      {4, true, 0.0, 57.0, "7.00"},
    };
    test::runModal(*BTWForm, [&] {
        EXPECT_EQ(BTWForm->windowTitle(), "VAT Setup");
        for (const Row& r : rows) {
            BTWForm->CalckField = r.calc;
            BTWForm->BTWList = r.calc ? &list : nullptr;
            // The calculated fields are worked out when the records are read, so the flag and the
            // list have to be set before this refresh.
            t.refresh();
            ASSERT_TRUE(t.locate("BTWKode", {Value(r.code)}));
            EXPECT_EQ(t.field("InkDebiet").isNull(), !r.incDebit.has_value()) << r.code << r.calc;
            EXPECT_EQ(t.field("InkKrediet").isNull(), !r.incCredit.has_value()) << r.code << r.calc;
            EXPECT_DOUBLE_EQ(t.field("InkDebiet").asDouble(), r.incDebit.value_or(0)) << r.code;
            EXPECT_DOUBLE_EQ(t.field("InkKrediet").asDouble(), r.incCredit.value_or(0)) << r.code;
            EXPECT_EQ(t.field("Oorbetaal").displayText(), r.payable) << r.code;
        }
        // BTWForm outlives the test while the list is a local variable, so the pointer must be
        // cleared before the list goes out of scope.
        BTWForm->CalckField = false;
        BTWForm->BTWList = nullptr;
        BTWForm->ExitButton->click();
    });
    EXPECT_FALSE(t.active());
}

TEST_F(SetupWindows, VatCodesOutsideTheRangeTwiceOrInUseAreRefused) {
    exec("INSERT INTO Transaksies (GBRek, Periode, ReconBTW, Krediet) VALUES ('800/000', 1, '1', 15)");
    exec("INSERT INTO Transaksies (GBRek, Periode, ReconBTW, Krediet) VALUES ('801/000', 1, '3', 15)");
    exec("INSERT INTO Transaksies (GBRek, Periode, ReconBTW, Debiet) VALUES ('900/001', 1, '2', 15)");  // reconciled
    Dataset& t = BTWForm->Table1;
    auto* model = BTWForm->DBGrid1->model();
    // A null message means that the code is accepted and the row is posted.
    struct Insert {
        const char* code;
        const char* message;
    };
    const Insert inserts[] = {{"10", "VAT code must be a number from 0 to 9"},
                              {"-1", "VAT code must be a number from 0 to 9"},
                              {"1", "VAT code already exists"},
                              {"0", "VAT code already exists"},
                              {"5", nullptr}};
    for (const Insert& c : inserts) {
        test::ModalDriver driver;
        if (c.message) driver.expect({c.message, mrOk});
        test::runModal(*BTWForm, [&] {
            test::click(BTWForm->DBNavigator1->button(NavButton::Insert));
            // While inserting, the new row comes after the stored ones, so its model index equals
            // the record count.
            model->setData(model->index(t.recordCount(), 0), QString(c.code));
            model->setData(model->index(t.recordCount(), 1), QString("Typed"));
            if (c.message) {
                // The refusal comes when the code is entered, not at Post: the field is empty
                // again while the row is still being inserted. The row is therefore cancelled
                // before leaving.
                EXPECT_TRUE(t.field("BTWKode").isNull());
                test::click(BTWForm->DBNavigator1->button(NavButton::Cancel));
            } else {
                test::click(BTWForm->DBNavigator1->button(NavButton::Post));
            }
            BTWForm->ExitButton->click();
        });
        EXPECT_EQ(driver.unexpected(), QStringList()) << c.code;
    }
    EXPECT_EQ(one("SELECT Beskrywing FROM BTWTipes WHERE BTWKode = 5"), "Typed");
    // Four codes, 0 to 3, plus the accepted 5.
    EXPECT_EQ(one("SELECT COUNT(*) FROM BTWTipes"), "5");

    const char* kInUse = "There are transactions with this VAT code and it can not be deleted";
    struct Change {
        int code;
        const char* to;  // nullptr: delete
        const char* message;
    };
    // The order matters: code 2 is first renamed to 8, and the last case deletes it under that new
    // code. Codes 1 and 3 are used by transactions and can be neither deleted nor renamed. The
    // reconciled transaction on code 2 does not hold it back.
    const Change changes[] = {{1, nullptr, kInUse}, {3, nullptr, kInUse}, {1, "6", kInUse}, {3, "7", kInUse},
                              {2, "8", nullptr},    {8, nullptr, nullptr}};
    for (const Change& c : changes) {
        test::ModalDriver driver;
        // A refused delete raises two boxes, first the confirmation and then the reason, so they
        // are queued in that order.
        if (!c.to) driver.expect({"Delete record?", mrYes});
        if (c.message) driver.expect({c.message, mrOk});
        test::runModal(*BTWForm, [&] {
            ASSERT_TRUE(t.locate("BTWKode", {Value(c.code)}));
            if (c.to) {
                model->setData(model->index(t.recNo() - 1, 0), QString(c.to));
                // A refused rename leaves the record being edited, so it is cancelled. An accepted
                // one still needs Post to be stored.
                test::click(BTWForm->DBNavigator1->button(c.message ? NavButton::Cancel : NavButton::Post));
            } else {
                test::click(BTWForm->DBNavigator1->button(NavButton::Delete));
            }
            BTWForm->ExitButton->click();
        });
        EXPECT_EQ(driver.unexpected(), QStringList()) << c.code;
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM BTWTipes WHERE BTWKode IN (1, 3)"), "2");
    EXPECT_EQ(one("SELECT COUNT(*) FROM BTWTipes WHERE BTWKode IN (2, 8)"), "0");
}

// ------------------------------------------------------------------------------------------ cost codes

TEST_F(SetupWindows, CostCentresWithDetailRecordsKeepTheirCode) {
    // ADMIN and admin differ only in case. Only ADMIN gets a detail record, so deleting admin must
    // succeed, which fails if either the locate or the usage check ignores case.
    exec("INSERT INTO CostRek (Kode, Beskrywing) VALUES ('ADMIN', 'Administration'), ('admin', 'Lower case'), "
         "('SALES', 'Sales'), ('SPARE', 'Unused')");
    exec("INSERT INTO CostDetail (KosteKode, Periode, Debiet) VALUES ('ADMIN', 1, 10)");
    const char* kUsed = "There is transactions under this account and can not be deleted";
    struct Case {
        const char* code;
        const char* renameTo;  // nullptr: delete
        bool refused;
    };
    const Case cases[] = {{"ADMIN", nullptr, true}, {"admin", nullptr, false}, {"ADMIN", "ADM2", true},
                          {"SALES", "SALES2", false}, {"SPARE", nullptr, false}};
    for (const Case& c : cases) {
        test::ModalDriver driver;
        if (!c.renameTo) driver.expect({"Delete record?", mrYes});
        if (c.refused) driver.expect({kUsed, mrOk});
        TCostOpstelForm form;
        test::runModal(form, [&] {
            ASSERT_TRUE(form.CostTable.locate("Kode", {Value(c.code)}));
            auto* model = form.DBGrid1->model();
            if (c.renameTo) {
                model->setData(model->index(form.CostTable.recNo() - 1, 0), QString(c.renameTo));
                test::click(form.DBNavigator1->button(c.refused ? NavButton::Cancel : NavButton::Post));
            } else {
                test::click(form.DBNavigator1->button(NavButton::Delete));
            }
            test::click(form.ExitButton);
        });
        EXPECT_EQ(driver.unexpected(), QStringList()) << c.code;
        // Deleting and renaming both make the old code disappear, so one count covers both: 1 if
        // refused, otherwise 0.
        EXPECT_EQ(one(std::string("SELECT COUNT(*) FROM CostRek WHERE Kode = '") + c.code + "'"), c.refused ? "1" : "0")
            << c.code;
    }
    EXPECT_EQ(one("SELECT Beskrywing FROM CostRek WHERE Kode = 'SALES2'"), "Sales");
}

TEST_F(SetupWindows, UseCostingIsWrittenToCostIniWhenTheWindowIsFreed) {
    // The file must not exist yet, otherwise the unchecked default and the first writing would not
    // be tested.
    ASSERT_FALSE(existsNoCase(year, "COST.INI"));
    {
        // The inner block ends the form's life, and its destructor does the writing. Leaving the
        // window with ExitButton alone stores nothing, as the second block shows.
        TCostOpstelForm form;
        EXPECT_EQ(form.windowTitle(), "Costing Setup");
        EXPECT_EQ(form.CheckBox1->text(), "Use Costing");
        EXPECT_FALSE(form.CheckBox1->isChecked());
        test::runModal(form, [&] { test::click(form.ExitButton); });
    }
    ASSERT_TRUE(fs::exists(year / "COST.INI"));
    // The setting is written even when the box was never touched, as 0 for unchecked.
    EXPECT_EQ(IniFile(year / "COST.INI").readString("COSTING", "GEBRUIK"), "0");
    {
        TCostOpstelForm form;
        test::runModal(form, [&] {
            form.CheckBox1->click();
            test::click(form.ExitButton);
        });
        EXPECT_EQ(IniFile(year / "COST.INI").readString("COSTING", "GEBRUIK"), "0");  // not yet: on freeing
    }
    EXPECT_EQ(IniFile(year / "COST.INI").readString("COSTING", "GEBRUIK"), "1");
    // A new window reads the stored 1 back from the file.
    TCostOpstelForm again;
    EXPECT_TRUE(again.CheckBox1->isChecked());
}

// ----------------------------------------------------------------------------- debtor and creditor details

TEST_F(SetupWindows, TheDetailsWindowListsDebtorAndCreditorSubAccountsOnly) {
    exec("DELETE FROM Kodelys WHERE GBRek LIKE '6%' OR GBRek LIKE '7%'");
    // Probes the edges of the list: the main account 600/000, the 999 sub-account and 650/000 must
    // stay out, leaving 600/001 and 700/005.
    exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('600/000', 'Debtors'), ('600/001', 'Alpha'), "
         "('600/999', 'Nines'), ('650/000', 'Other'), ('700/005', 'Omega')");
    test::ModalDriver driver;
    {
        TRekOpstelForm form;
        EXPECT_EQ(RekOpstelForm, &form);
        test::runModal(form, [&] {
            EXPECT_EQ(form.windowTitle(), "Debtors Information Setup");
            // The window works on the dataset owned by KodelysForm and narrows it with a filter,
            // so the record position and the filter are shared between the two.
            Dataset& chart = KodelysForm->Table1;
            QStringList listed;
            for (int r = 0; r < form.DBGrid1->model()->rowCount(); ++r)
                listed << form.DBGrid1->model()->index(r, 0).data().toString();
            EXPECT_EQ(listed, (QStringList{"600/001", "700/005"}));
            chart.last();
            // The search button opens the lookup modally and returns only after it has closed, so
            // the choice is queued as a callback before the click.
            driver.expectWindow({"GBZoemForm", [](QWidget*) {
                                     GBZoemForm->ListBox1->setCurrentRow(
                                         GBZoemForm->ListBox1->row(GBZoemForm->ListBox1->findItems("800/000 - VAT control", Qt::MatchExactly)[0]));
                                     test::click(GBZoemForm->OKButton);
                                 }});
            // The lookup offers the full chart, so 800/000 can be picked there although the
            // filtered list lacks it. The message follows and the chart stays on 700/005.
            driver.expect({"Account not found", mrOk});
            test::click(form.SearchButton);
            EXPECT_EQ(chart.field("GBRek").asString(), "700/005");
            // The same GBZoemForm is about to open again, so the driver must first see it closed.
            settle();
            driver.expectWindow({"GBZoemForm", [](QWidget*) {
                                     GBZoemForm->ListBox1->setCurrentRow(0);  // 100/000
                                     GBZoemForm->ListBox1->setCurrentRow(
                                         GBZoemForm->ListBox1->row(GBZoemForm->ListBox1->findItems("600/001 - Alpha", Qt::MatchExactly)[0]));
                                     test::click(GBZoemForm->OKButton);
                                 }});
            test::click(form.SearchButton);
            EXPECT_EQ(chart.field("GBRek").asString(), "600/001");
            settle();
            driver.expectWindow({"GBZoemForm", [](QWidget*) { test::click(GBZoemForm->CancelButton); }});
            test::click(form.SearchButton);
            EXPECT_EQ(chart.field("GBRek").asString(), "600/001");
            test::click(form.ExitButton);
        });
    }
    EXPECT_EQ(driver.unexpected(), QStringList());
    // Freeing the details window must close the shared dataset and take its filter off, otherwise
    // KodelysForm would open with a narrowed chart.
    EXPECT_FALSE(KodelysForm->Table1.active());
    EXPECT_FALSE(KodelysForm->Table1.filtered());
    EXPECT_EQ(KodelysForm->Table1.filter(), "");
    test::runModal(*KodelysForm, [&] {
        // Of 54 accounts, 8 were deleted and 5 inserted, so 51 show, including those that the
        // details window left out.
        EXPECT_EQ(KodelysForm->Table1.recordCount(), 54 - 8 + 5);
        test::click(KodelysForm->ExitButton);
    });
}

TEST_F(SetupWindows, TypingDetailsCreatesTheRowOfTheCurrentAccount) {
    TRekOpstelForm form;
    test::runModal(form, [&] {
        Dataset& chart = KodelysForm->Table1;
        // The details in Table2 follow the chart's current account, so finding an account there is
        // what selects the details shown.
        ASSERT_TRUE(chart.findKey({Value("700/002")}));
        EXPECT_TRUE(form.Table2.isEmpty());
        vt::DBEdit* tel = form.Edits[4];
        EXPECT_EQ(tel->dataField(), "Tel");
        EXPECT_EQ(form.Labels[4]->text(), "Landline");
        tel->setFocus();
        tel->setText("021 555 0100");
        // setText does not emit textEdited, which Qt sends only for typing by the user. Emitting
        // it makes the edit count as typed, so the field change reaches the dataset.
        emit tel->textEdited(tel->text());
        form.Edits[11]->setText("Pays late");
        emit form.Edits[11]->textEdited("Pays late");
        test::click(form.DBNavigator2->button(NavButton::Post));
        EXPECT_EQ(form.Table2.recordCount(), 1);
        // Visiting an account without details shows empty fields and must not create a row. The
        // final count of 1 confirms that only typing does.
        ASSERT_TRUE(chart.findKey({Value("600/001")}));
        EXPECT_TRUE(form.Table2.isEmpty());
        EXPECT_TRUE(form.Edits[4]->text().isEmpty());
        test::click(form.ExitButton);
    });
    EXPECT_EQ(one("SELECT Tel || '|' || Notas FROM RekBes2018 WHERE GBRek = '700/002'"), "021 555 0100|Pays late");
    EXPECT_EQ(one("SELECT COUNT(*) FROM RekBes2018"), "1");
}

TEST_F(SetupWindows, TheUpgradeFrom2006CopiesFourColumns) {
    // Two starting points for the copy: 600/001 exists only in the old table, while 700/003
    // already has a row in the new one with an address and a telephone number.
    exec("INSERT INTO RekBes (GBRek, \"Adreslyn 1\", BTWno, Kontak, Epos, Opmerkings) VALUES "
         "('600/001', 'Old street', '4123', 'Ann', 'ann@example.com', 'Good client'), "
         "('700/003', 'Far road', '4999', 'Ben', 'ben@example.com', 'Supplier note')");
    exec("INSERT INTO RekBes2018 (GBRek, Adreslyn1, Tel) VALUES ('700/003', 'New road', '011')");
    test::ModalDriver driver;
    TRekOpstelForm form;
    test::runModal(form, [&] {
        EXPECT_FALSE(form.Upgrade->isEnabled());
        // Triggering a disabled QAction does nothing, so no question may appear here, and none is
        // queued.
        form.Upgrade->trigger();  // cannot be chosen yet
        form.EnableUpgrade->trigger();
        EXPECT_TRUE(form.Upgrade->isEnabled());
        driver.expect({"Upgrade data of Version 2006 - are you sure?", mrNo});
        form.Upgrade->trigger();
        // After No, only the row inserted by the test is there.
        EXPECT_EQ(one("SELECT COUNT(*) FROM RekBes2018"), "1");
        driver.expect({"Upgrade data of Version 2006 - are you sure?", mrYes});
        driver.expect({"Done", mrOk});
        form.Upgrade->trigger();
        EXPECT_FALSE(form.Table3.active());
        test::click(form.ExitButton);
    });
    EXPECT_EQ(driver.unexpected(), QStringList());
    // Epos arrives in Epos2 and Opmerkings in Notas. The old address is not copied, so Adreslyn1
    // is NULL, and IFNULL is needed because joining a NULL with || would turn the whole result
    // into NULL.
    EXPECT_EQ(one("SELECT BTWNo || '|' || Kontak || '|' || Epos2 || '|' || Notas || '|' || IFNULL(Adreslyn1, '-') "
                  "FROM RekBes2018 WHERE GBRek = '600/001'"),
              "4123|Ann|ann@example.com|Good client|-");
    // An existing row is completed, not replaced: the address and telephone number already entered
    // stay beside the copied columns.
    EXPECT_EQ(one("SELECT BTWNo || '|' || Adreslyn1 || '|' || Tel || '|' || Notas FROM RekBes2018 WHERE GBRek = '700/003'"),
              "4999|New road|011|Supplier note");
    // One row was added and one updated, so no account appears twice.
    EXPECT_EQ(one("SELECT COUNT(*) FROM RekBes2018"), "2");
}
