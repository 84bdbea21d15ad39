// Recurring payments and deposits copied into a batch: the copy's rules without a window, the options
// dialog, and the copy through the bank batch window's buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "BondelWindowFixture.h"
#include "DataUnit.h"
#include "HerBondelF.h"
#include "ModalDriver.h"
#include "RecurringBatch.h"

using namespace vt;
using namespace vt::capture;
using namespace vt::test;

namespace {

// Builds a recurring line whose cash book, page and date match none of those the copies are asked
// for, so a value left over from the source shows up in a comparison. A null account or reference
// leaves that field unset rather than empty. The amount must parse, since its value is taken
// unchecked.
BatchLine recurringLine(int64_t nr, int64_t day, const char* account, const char* reference, const char* amount,
                        bool recon = false) {
    BatchLine l;
    l.nr = nr;
    l.cashBook = "900/009";
    l.page = 2;
    // In a recurring line the period field holds a day of the month, not an accounting period. The
    // copy uses it twice: to test the line against the day range and to work out the new date.
    l.period = day;
    if (account) l.account = account;
    if (reference) l.reference = reference;
    l.inclusive = Money::parse(amount).value();
    l.recon = recon;
    l.vatCode = 1;
    l.date = Date::fromYmd(2020, 1, 1);
    return l;
}

// Flattens a line to one string so that a failed comparison prints all of it. Unset text, dates
// and amounts show as "~" and unset numbers as -1, while an empty text shows as nothing, which
// keeps unset and empty apart. The line's nr is left out.
std::string show(const BatchLine& l) {
    return l.cashBook.value_or("~") + "|" + std::to_string(l.page.value_or(-1)) + "|" + l.account.value_or("~") + "|" +
           std::to_string(l.period.value_or(-1)) + "|" + (l.date ? l.date->toShort() : "~") + "|" +
           l.cashFlowCode.value_or("~") + "|" + l.costCode.value_or("~") + "|" + l.reference.value_or("~") + "|" +
           l.invoice.value_or("~") + "|" + std::to_string(l.vatCode.value_or(-1)) + "|" +
           (l.inclusive ? l.inclusive->toString(2) : "~") + "|" + (l.recon ? "R" : "-") + "|" +
           l.description.value_or("~");
}

}  // namespace

// Only the year and month of the begin date count: 2025-02-10 with day 5 gives 2025/02/05, before
// the period's own begin. A day past the month's end is cut back, so 31 in April becomes the 30th,
// and 29 in February stays in 2024 but becomes 28 in 2023.
TEST(RecurringCopy, ADayTheMonthLacksIsItsLastDay) {
    struct Case {
        const char* begin;
        int day;
        const char* date;
    };
    const Case cases[] = {
        {"2024-05-01", 15, "2024/05/15"}, {"2024-04-01", 31, "2024/04/30"}, {"2024-04-01", 30, "2024/04/30"},
        {"2024-02-01", 31, "2024/02/29"}, {"2024-02-01", 29, "2024/02/29"}, {"2023-02-01", 29, "2023/02/28"},
        {"2023-02-01", 1, "2023/02/01"},  {"2024-12-15", 31, "2024/12/31"}, {"2025-02-10", 5, "2025/02/05"},
    };
    for (const Case& c : cases) EXPECT_EQ(recurringDate(*Date::parse(c.begin), c.day).toShort(), c.date) << c.begin;
}

// Both ends of the day range belong to it. Of days 4, 5, 10, 11, 7, 0 and 8 against the range 5 to
// 10, the copies are 5, 10 and 8, in the order of the input and not of the days. Day 7 is in range
// but dropped because its line has no account; a missing reference does not drop a line.
TEST(RecurringCopy, LinesOfTheDayRangeAreCopiedWithEveryField) {
    BatchLine full = recurringLine(1, 5, "400/008", "RENT/1", "1150", true);
    full.cashFlowCode = "110/001";
    full.costCode = "C01";
    full.invoice = "INV9";
    full.description = "Office rent";
    const std::vector<BatchLine> recurring = {
        recurringLine(2, 4, "400/001", "D4", "4"),   full,
        recurringLine(3, 10, "400/002", "D10", "10"), recurringLine(4, 11, "400/003", "D11", "11"),
        recurringLine(5, 7, nullptr, "NOACC", "7"),   recurringLine(6, 0, "400/004", "D0", "0"),
        recurringLine(7, 8, "400/005", nullptr, "8"),
    };
    RecurringCopy copy;
    copy.cashBook = "900/002";
    copy.page = BatchPage::Payments;
    copy.firstDay = 5;
    copy.lastDay = 10;
    copy.period = 3;
    copy.periodBegin = Date::parse("2024-05-01");
    std::vector<std::string> got;
    for (const BatchLine& l : recurringCopies(recurring, copy)) got.push_back(show(l));
    // Cash book, page, period and date come from the request; the other fields shown come from the
    // recurring line. For the first copy 900/009, page 2 and 2020/01/01 become 900/002, page 0 and
    // 2024/05/05.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "900/002|0|400/008|3|2024/05/05|110/001|C01|RENT/1|INV9|1|1150.00|R|Office rent",
                       "900/002|0|400/002|3|2024/05/10|~|~|D10|~|1|10.00|-|~",
                       "900/002|0|400/005|3|2024/05/08|~|~|~|~|1|8.00|-|~",
                   }));

    // A period that is not in the period table: the copy keeps the date a new line gets.
    copy.page = BatchPage::Deposits;
    // The full range lets the line of day 31 through. Without a period begin there is no month to
    // place that day in, so the day plays no part in the date.
    copy.firstDay = 1;
    copy.lastDay = 31;
    copy.periodBegin.reset();
    copy.newLineDate = Date::parse("2024-07-04");
    got.clear();
    for (const BatchLine& l : recurringCopies({recurringLine(1, 31, "100/001", "X", "1")}, copy)) got.push_back(show(l));
    EXPECT_EQ(got, (std::vector<std::string>{"900/002|1|100/001|3|2024/07/04|~|~|X|~|1|1.00|-|~"}));
    // With neither a period begin nor a new line date, the line is still copied, but undated.
    copy.newLineDate.reset();
    EXPECT_FALSE(recurringCopies({recurringLine(1, 31, "100/001", "X", "1")}, copy)[0].date.has_value());
}

class RecurringStore : public BondelWindowTest {};

// Each stored copy passes its reconciled mark to the lines with its reference, compared without
// case, in the same cash book and on the same page. Copies are written in order, so the last one
// decides: Inv7 is unmarked, then inV7 is marked, and all four lines of that group end as 1. The
// unmarked OTHER turns the stored "other" from 1 to 0.
TEST_F(RecurringStore, TheLastCopyOfAReferenceMarksItsWholeGroup) {
    storeLine("900/001", 0, "400/003", "inv7", "1", 1, false);
    storeLine("900/001", 0, "400/003", "INV7", "2", 1, false);
    storeLine("900/001", 0, "400/003", "other", "3", 1, true);
    storeLine("900/001", 1, "100/001", "INV7", "4", 1, false);  // another page
    storeLine("900/002", 0, "400/003", "INV7", "5", 1, false);  // another cash book
    RecurringCopy copy;
    copy.cashBook = "900/001";
    copy.period = 1;
    copy.periodBegin = Date::parse("2024-03-01");
    const std::vector<BatchLine> copies =
        recurringCopies({recurringLine(1, 1, "400/001", "Inv7", "10", false), recurringLine(2, 2, "400/001", "inV7", "11", true),
                         recurringLine(3, 3, "400/001", "OTHER", "12", false)},
                        copy);
    storeRecurringCopies(FormData->ConnectionYear, copy, copies);
    EXPECT_EQ(storedLines(), (std::vector<std::string>{
                                 "900/001|0|400/003|inv7|1.00|1", "900/001|0|400/003|INV7|2.00|1",
                                 "900/001|0|400/003|other|3.00|0", "900/001|1|100/001|INV7|4.00|0",
                                 "900/002|0|400/003|INV7|5.00|0", "900/001|0|400/001|Inv7|10.00|1",
                                 "900/001|0|400/001|inV7|11.00|1", "900/001|0|400/001|OTHER|12.00|0",
                             }));
}

// The copies are stored all or none. The first one, marked, would also mark the stored G1 line, so
// both its insert and that change have to be undone when the second fails.
TEST_F(RecurringStore, AFailedWriteLeavesTheBatchAsItWas) {
    storeLine("900/001", 0, "400/003", "G1", "1", 1, false);
    RecurringCopy copy;
    copy.cashBook = "900/001";
    copy.periodBegin = Date::parse("2024-03-01");
    const std::vector<BatchLine> copies = recurringCopies(
        {recurringLine(1, 1, "400/001", "G1", "10", true), recurringLine(2, 2, "999/999", "G2", "11")}, copy);
    // The trigger refuses only the second copy, so the first is already written when the error
    // comes. In SQLite, ABORT undoes just the failing statement; the first copy can disappear only
    // through a transaction around them all.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON Bondel WHEN NEW.RekNo = '999/999' BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_THROW(storeRecurringCopies(FormData->ConnectionYear, copy, copies), DatabaseError);
    EXPECT_EQ(storedLines(), (std::vector<std::string>{"900/001|0|400/003|G1|1.00|0"}));
}

class RecurringWindow : public BondelWindowTest {
protected:
    // Runs a copy with the options dialog set to the days and the period's entry; Cancel when `accept` is false.
    void copyWith(QPushButton* button, int startDay, int endDay, int periodEntry, bool accept = true) {
        // The steps for the dialog are registered before the click, because a modal dialog keeps
        // the click from returning until it is closed.
        ModalDriver driver;
        driver.expectWindow({"HerBondelForm", [=](QWidget* w) {
                                 auto* d = static_cast<THerBondelForm*>(w);
                                 // setCurrentIndex does not emit activated, which Qt keeps for a
                                 // choice by the user, so the signal is emitted by hand to run the
                                 // dialog's handler. The start is set before the end: the end is
                                 // still 31 then, so the start cannot push it.
                                 d->BDList->setCurrentIndex(startDay - 1);
                                 emit d->BDList->activated(startDay - 1);
                                 d->EDList->setCurrentIndex(endDay - 1);
                                 emit d->EDList->activated(endDay - 1);
                                 // The entry's index equals the period number, since the list
                                 // begins with period 0.
                                 d->PerList->setCurrentIndex(periodEntry);
                                 emit d->PerList->activated(periodEntry);
                                 click(accept ? d->BitBtn1 : d->BitBtn2);
                             }});
        click(button);
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.seen().isEmpty()) << driver.seen().join("; ").toStdString();
        EXPECT_EQ(HerBondelForm, nullptr) << "the dialog is freed after the copy";
    }
    // The rows of one page in the order they were stored, with "~" for NULL. Pages 0 and 1 are the
    // payments and deposits of the batch; 2 and 3 hold their recurring lines.
    std::vector<std::string> batch(int tipe) {
        return rows("SELECT GBRek, RekNo, ifnull(KVRek, '~'), ifnull(KosteKode, '~'), Periode, Datum, ifnull(Verw, '~'), "
                    "ifnull(Faktuur, '~'), BTW, printf('%.2f', Inklusief), Recon, ifnull(Besonderhede, '~') FROM Bondel "
                    "WHERE Tipe = " + std::to_string(tipe) + " ORDER BY Nr");
    }
};

TEST_F(RecurringWindow, TheOptionsDialogHasItsListsAndCouplings) {
    // The global pointer is set here as the window's code would use it; deleting the form sets it
    // back to null, which the end of the test checks. The reference d must not be used after that.
    HerBondelForm = new THerBondelForm();
    THerBondelForm& d = *HerBondelForm;
    EXPECT_EQ(d.windowTitle(), "Herhalende bondel invoer opsies");
    EXPECT_EQ(d.BDList->count(), 31);
    EXPECT_EQ(d.BDList->itemText(0), "1");
    EXPECT_EQ(d.EDList->itemText(30), "31");
    EXPECT_EQ(d.startDay(), 1);
    EXPECT_EQ(d.endDay(), 31);
    ASSERT_EQ(d.PerList->count(), 13);
    EXPECT_EQ(d.PerList->itemText(0), "0 - 2023/03/01 to 2024/02/29");
    EXPECT_EQ(d.PerList->itemText(3), "3 - 2024/05/01 to 2024/05/31");
    EXPECT_EQ(d.PerList->maxVisibleItems(), 13);
    EXPECT_EQ(d.period(), 1);
    EXPECT_FALSE(d.PerTable.active()) << "the periods are read only while the list is filled";
    EXPECT_EQ(d.BitBtn1->text(), "Accept");
    EXPECT_EQ(d.BitBtn2->text(), "Cancel");

    struct Step {
        const char* what;
        QComboBox* list;
        int day;
        int start, end;
    };
    // The steps build on each other, so their order matters. Starting at day 20 with the end at 10
    // lifts the end to 20; ending at day 3 with the range at 5 to 25 pulls the start down to 3.
    const Step steps[] = {
        {"end before start moves the start", d.EDList, 10, 1, 10},
        {"start after the end moves the end", d.BDList, 20, 20, 20},
        {"start before the end stays", d.BDList, 5, 5, 20},
        {"end after the start stays", d.EDList, 25, 5, 25},
        {"end before start again", d.EDList, 3, 3, 3},
    };
    for (const Step& s : steps) {
        s.list->setCurrentIndex(s.day - 1);
        emit s.list->activated(s.day - 1);
        EXPECT_EQ(d.startDay(), s.start) << s.what;
        EXPECT_EQ(d.endDay(), s.end) << s.what;
    }
    d.PerList->setCurrentIndex(0);
    emit d.PerList->activated(0);
    EXPECT_EQ(d.period(), 1) << "period 0 cannot be chosen";
    d.PerList->setCurrentIndex(12);
    emit d.PerList->activated(12);
    EXPECT_EQ(d.period(), 12);
    delete HerBondelForm;
    EXPECT_EQ(HerBondelForm, nullptr);
}

// Payments are taken from the chosen cash book only: OTHERBOOK has day 6, inside the range, and is
// left out for its cash book 900/002 alone. D4 and D11 fall just outside the range on either side.
TEST_F(RecurringWindow, RecurringPaymentsOfTheDayRangeGoIntoTheChosenPeriod) {
    exec("INSERT INTO Bondel (GBRek, RekNo, KVRek, KosteKode, Periode, Datum, Verw, Faktuur, Besonderhede, BTW, Inklusief, "
         "Recon, Tipe) VALUES "
         "('900/001', '400/001', NULL, NULL, 4, '2020-01-01', 'D4', NULL, 'day four', 1, 4, 0, 2), "
         "('900/001', '400/008', '110/001', 'C01', 5, '2020-01-01', 'RENT/1', 'INV9', 'Office rent', 3, 1150, 1, 2), "
         "('900/001', '400/002', NULL, NULL, 10, '2020-01-01', 'D10', NULL, NULL, 1, 10.5, 0, 2), "
         "('900/001', '400/003', NULL, NULL, 11, '2020-01-01', 'D11', NULL, NULL, 1, 11, 0, 2), "
         "('900/002', '400/004', NULL, NULL, 6, '2020-01-01', 'OTHERBOOK', NULL, NULL, 1, 6, 0, 2)");
    openWindow();
    ASSERT_TRUE(w->BitBtn1->isEnabled());
    copyWith(w->BitBtn1, 5, 10, 3);
    const std::vector<std::string> once = {
        "900/001|400/008|110/001|C01|3|2024-05-05|RENT/1|INV9|3|1150.00|1|Office rent",
        "900/001|400/002|~|~|3|2024-05-10|D10|~|1|10.50|0|~",
    };
    EXPECT_EQ(batch(0), once);
    // The grid shows the new lines without the window being reopened, in an order of its own
    // rather than the stored one.
    EXPECT_EQ(column(w->BetGrid, "Verw"), QStringList({"D10", "RENT/1"}));
    EXPECT_EQ(one("SELECT COUNT(*) FROM Bondel WHERE Tipe = 2"), "5") << "the recurring lines stay";

    // Cancel copies nothing; a second copy gives the lines again.
    copyWith(w->BitBtn1, 1, 31, 3, false);
    EXPECT_EQ(batch(0), once);
    copyWith(w->BitBtn1, 5, 10, 3);
    // Nothing checks for earlier copies, so the same two lines are added again after the first
    // two.
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(batch(0), twice);
}

// Unlike payments, deposits are taken from every cash book, even from a line whose cash book is
// empty, and all are stored under the chosen one.
TEST_F(RecurringWindow, RecurringDepositsOfEveryCashBookGoIntoTheChosenOne) {
    // The last argument is the day of the month: 31, 15 and 1 become 30, 15 and 1 April.
    storeLine("900/001", 3, "100/001", "RD1", "7", 1, false, "2020-01-01", 31);
    storeLine("900/002", 3, "100/002", "RD2", "8", 1, false, "2020-01-01", 15);
    storeLine("", 3, "100/003", "RD3", "9", 1, false, "2020-01-01", 1);
    storeLine("900/001", 1, "100/001", "rd2", "1", 1, true);  // already in the batch, reconciled
    storeLine("900/002", 1, "100/001", "rd2", "2", 1, true);
    openWindow();
    // Entry 1 is 900/002. It is chosen before the copy, as the copies go to the cash book selected
    // at that moment.
    w->RekList->setCurrentIndex(1);
    emit w->RekList->activated(1);
    copyWith(w->BitBtn2, 1, 31, 2);
    EXPECT_EQ(rows("SELECT GBRek, RekNo, Periode, Datum, Verw, Recon FROM Bondel WHERE Tipe = 1 ORDER BY Nr"),
              (std::vector<std::string>{"900/001|100/001|1|2024-03-01|rd2|1", "900/002|100/001|1|2024-03-01|rd2|0",
                                        "900/002|100/001|2|2024-04-30|RD1|0", "900/002|100/002|2|2024-04-15|RD2|0",
                                        "900/002|100/003|2|2024-04-01|RD3|0"}))
        << "day 31 in April is 30 April; the copied RD2 unmarks its group in 900/002 only";
    // Sorted so that the check does not depend on the grid's order. The sort is case sensitive,
    // which puts rd2 after RD3.
    QStringList shown = column(w->DepGrid, "Verw");
    shown.sort();
    EXPECT_EQ(shown, QStringList({"RD1", "RD2", "RD3", "rd2"}));
}

// The checked increment box has no effect on copies: M/7 stays M/7, and the line without a
// reference does not get one.
TEST_F(RecurringWindow, CopiesKeepTheReferencesOfTheirRecurringLinesWithIncrementChecked) {
    storeLine("900/001", 2, "400/001", "M/7", "1", 1, true, "2020-01-01", 1);
    storeLine("900/001", 2, "400/002", "", "2", 1, false, "2020-01-01", 2);
    storeLine("900/001", 0, "400/003", "m/7", "3", 1, false);
    openWindow();
    ASSERT_TRUE(w->CheckBox6->isChecked());
    copyWith(w->BitBtn1, 1, 31, 1);
    EXPECT_EQ(rows("SELECT RekNo, ifnull(Verw, '~'), Recon FROM Bondel WHERE Tipe = 0 ORDER BY Nr"),
              (std::vector<std::string>{"400/003|m/7|1", "400/001|M/7|1", "400/002|~|0"}))
        << "the copy spreads its reconciled mark to the line of the same reference";
    // The last copy is the one of day 2, which has no reference, so the remembered one is empty
    // and not M/7.
    EXPECT_EQ(w->remembered().reference, "") << "the last copy saved is remembered";
}

// The message comes in place of the options dialog, and the one row left in the table is the
// recurring line itself.
TEST_F(RecurringWindow, WithoutACashBookNothingIsCopied) {
    storeLine("900/001", 2, "400/001", "M/7", "1", 1, true, "2020-01-01", 1);
    exec("DELETE FROM Kodelys WHERE GBRek LIKE '900/%'");
    openWindow();
    ModalDriver driver;
    driver.expect({"There is no cash book in the chart of accounts", mrOk});
    click(w->BitBtn1);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(one("SELECT COUNT(*) FROM Bondel"), "1");
}
