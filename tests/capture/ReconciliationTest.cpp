// The bank reconciliation: the figures, the accounts it offers, marking legs in the mark window beside it,
// the printed statement, and the openers.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "BondelWindowFixture.h"
#include "CaptureWindowFixture.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "GrootbUnit.h"
#include "KodelysUnit.h"
#include "ModalDriver.h"
#include "PreviewWindow.h"
#include "ReconF.h"
#include "Reconciliation.h"
#include "recontransf.h"

using namespace vt;
using namespace vt::test;

namespace {

// The last day of March, so that a leg of 31 March is the last one to count and one of 1 April is
// the first left out.
const QDate kStatement(2024, 3, 31);

// Holds one reconciliation window and the helpers that put legs straight into the year database,
// work the window as a user would, and read back both the grid and the stored rows. Comparing
// those two is how the tests tell a mark that is only shown from one that is stored.
class ReconTest : public BondelWindowTest {
protected:
    // The window goes before the base fixture is taken down, as it works on the connection in
    // FormData. Deleting a null r is harmless, so tests that never open a window need no special
    // case.
    void TearDown() override {
        delete r;
        r = nullptr;
        BondelWindowTest::TearDown();
    }

    // Everything is text so that a leg can tell NULL from zero: an empty string is stored as NULL,
    // while "0" is stored as the number 0. An empty mark is therefore a leg that was never marked.
    struct L {
        std::string account;
        std::string date;
        std::string debit;
        std::string credit;
        std::string mark;
        std::string reference = "R";
        std::string description = "Leg";
        std::string invoice = "F";
    };
    // Period is fixed at 1 for every leg, so the date alone decides whether a leg falls inside a
    // test's range.
    void leg(const L& l) {
        sqlite3_stmt* st = FormData->ConnectionYear.prepare(
            "INSERT INTO Transaksies (GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Debiet, Krediet, "
            "ReconBTW) VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?)");
        auto text = [&](int i, const std::string& v) {
            if (v.empty()) sqlite3_bind_null(st, i);
            else sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT);
        };
        text(1, l.account);
        text(2, l.date);
        text(3, l.reference);
        text(4, l.invoice);
        text(5, l.description);
        if (l.debit.empty()) sqlite3_bind_null(st, 6); else sqlite3_bind_double(st, 6, std::stod(l.debit));
        if (l.credit.empty()) sqlite3_bind_null(st, 7); else sqlite3_bind_double(st, 7, std::stod(l.credit));
        text(8, l.mark);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        // The statement is not finalized here, so it is reset and its bindings cleared; the next
        // leg then starts without values left from this one.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }

    // Replaces any window still open, so a test can call it repeatedly. canOpen() is asked before
    // show(), and a failed assertion leaves only this helper, not the test that called it.
    void open() {
        delete r;
        r = new TReconForm();
        ASSERT_TRUE(r->canOpen());
        r->show();
        QApplication::processEvents();
    }
    void choose(const QString& account, const QDate& date) {
        // The list items read like "900/001 - Bank", so the account number is matched against the
        // start of the text.
        const int i = r->RekList->findText(account, Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << account.toStdString();
        r->RekList->setCurrentIndex(i);
        r->DatePicker->setDate(date);
    }
    // Opens the window on `account` at the statement date and runs `steps` while its mark window is up.
    void withMarkWindow(const QString& account, const std::function<void(TReconTransForm*)>& steps) {
        open();
        choose(account, kStatement);
        // The steps run inside the modal run and must end it themselves: first VerlaatButton to
        // close the mark window, then EditButton, which is disabled until the mark window is gone.
        runModal(*r, [&] {
            click(r->ReconButton);
            TReconTransForm* m = ReconTransForm;
            ASSERT_NE(m, nullptr);
            steps(m);
        });
    }
    void typeBalance(const QString& text) {
        r->DBEdit1->setFocus();
        typeInto(r->DBEdit1, text);
        // Calls the exit handler directly, so the balance is stored even when the test environment
        // delivers no focus change.
        r->DBEdit1Exit();
    }
    // The order is outstanding debits, outstanding credits, reconciled balance, computer balance,
    // difference; the expected lists rely on it.
    QStringList figures() {
        QStringList out;
        for (DBEdit* e : {r->DBEdit2, r->DBEdit3, r->DBEdit4, r->DBEdit5, r->DBEdit6}) out << e->text();
        return out;
    }
    // What the grid shows, which covers only the rows its filter lets through; storedMarks() reads
    // the table itself.
    QStringList marks() { return column(ReconTransForm->Grid, "ReconBTW"); }
    QStringList refs() { return column(ReconTransForm->Grid, "BetaalVerw"); }
    void dblClick(int row) {
        DBGrid* g = ReconTransForm->Grid;
        const QModelIndex at = g->model()->index(row, 1);
        // The row is made current before the signal is sent, as a real double click would do. The
        // signal is emitted directly, so no mouse position has to be worked out.
        g->setCurrentIndex(at);
        emit g->doubleClicked(at);
        QApplication::processEvents();
    }
    // Takes legs of every date in the order they were inserted, with NULL shown as "~". This way a
    // test also sees marks on legs that the grid leaves out.
    std::vector<std::string> storedMarks(const std::string& account) {
        return rows("SELECT BetaalVerw, COALESCE(ReconBTW, '~') FROM Transaksies WHERE GBRek = '" + account +
                    "' ORDER BY Nr");
    }

    // Owned by the fixture. A test that deletes it early must set it back to null, because open()
    // and TearDown() delete it again.
    TReconForm* r = nullptr;
};

TEST_F(ReconTest, TheFiguresCountOnlyTheAccountsLegsUpToTheDateAndOutstandingOnesUnmarked) {
    struct Case {
        const char* name;
        std::vector<L> legs;
        const char* balance;
        QStringList expected;  // outstanding debits, credits, reconciled balance, computer balance, difference
    };
    // Reconciled balance is the bank balance plus unmarked debits less unmarked credits; computer
    // balance is all debits less all credits, marked or not; the difference is the first less the
    // second. In the worked example 1000 + 200 - 150 = 1050 and 5000 - 4000 + 200 - 150 = 1050,
    // which leaves 0.00.
    const std::vector<Case> cases = {
        {"the worked example",
         {{"900/001", "2024-03-02", "5000", "", "1"},
          {"900/001", "2024-03-03", "", "4000", "1"},
          {"900/001", "2024-03-04", "200", "", ""},
          {"900/001", "2024-03-05", "", "150", ""}},
         "1000",
         {"200.00", "150.00", "1050.00", "1050.00", "0.00"}},
        {"a leg on the statement date counts, the day after does not",
         {{"900/001", "2024-03-31", "10", "", ""}, {"900/001", "2024-04-01", "99", "", ""}},
         "0",
         {"10.00", "0.00", "10.00", "10.00", "0.00"}},
        {"legs of other accounts never count",
         {{"900/002", "2024-03-05", "70", "", ""}, {"600/001", "2024-03-05", "", "30", ""},
          {"900/001", "2024-03-05", "", "5", ""}},
         "100",
         {"0.00", "5.00", "95.00", "-5.00", "100.00"}},
        {"any mark other than 1 is outstanding, and 0 on one side counts nothing",
         {{"900/001", "2024-03-05", "12.3456", "0", "2"}, {"900/001", "2024-03-06", "0", "0.0001", "1"}},
         "0.01",
         {"12.35", "0.00", "12.36", "12.35", "0.01"}},
    };
    for (const Case& c : cases) {
        exec("DELETE FROM Transaksies");
        for (const L& l : c.legs) leg(l);
        open();
        choose("900/001", kStatement);
        // Only Transaksies is emptied between cases and the Recon row stays, so each case types
        // its own balance, even when that is 0.
        typeBalance(c.balance);
        click(r->CalcButton);
        EXPECT_EQ(figures(), c.expected) << c.name;
        delete r;
        r = nullptr;
    }
    // Exactly, not to the cent: the fourth decimal of a leg is kept in what is stored.
    EXPECT_EQ(rows("SELECT printf('%.4f', UDepos), printf('%.4f', RekSaldo) FROM Recon"),
              std::vector<std::string>({"12.3456|12.3455"}));
}

TEST_F(ReconTest, TheStatementRowIsStoredWhenTheBoxIsLeftAndShownAgainNextTime) {
    EXPECT_EQ(one("SELECT COUNT(*) FROM Recon"), "0");
    open();
    // Leaving the box stores what was typed.
    r->activateWindow();
    r->DBEdit1->setFocus();
    typeInto(r->DBEdit1, "1234.5");
    // Here the focus really moves to another box, unlike in typeBalance(), so this covers the link
    // between leaving the box and storing it. The window was activated above because focus changes
    // reach only an active window.
    r->DBEdit5->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(rows("SELECT printf('%.2f', BankSaldo) FROM Recon"), std::vector<std::string>({"1234.50"}));
    {
        ModalDriver driver;
        runModal(*r, [&] { click(r->EditButton); });
    }
    delete r;
    r = nullptr;
    // Closing and reopening the database file shows that the balance comes from disk and not from
    // anything the window or the connection still held.
    FormData->ConnectionYear.close();
    FormData->ConnectionYear.open((year / "VelkorTellixDataFile.db").string());
    open();
    EXPECT_EQ(r->DBEdit1->text(), "1234.50");
    typeBalance("10");
    // Storing a second balance overwrites the one row instead of adding another.
    EXPECT_EQ(one("SELECT COUNT(*) FROM Recon"), "1");
}

TEST_F(ReconTest, CashBooksThenCreditorsThenDebtorsAreOfferedWithoutTheirBounds) {
    // The added accounts test the edges of the ranges: 901/000 is a bound and must be left out,
    // while 900/999 and 699/999 are the last numbers inside theirs. The deletions below keep the
    // expected list short.
    exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('901/000', 'Not a cash book')");
    exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('900/999', 'Last cash book')");
    exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('699/999', 'Last debtor')");
    exec("DELETE FROM Kodelys WHERE GBRek IN ('600/002', '600/003', '700/002', '700/003')");
    open();
    QStringList offered;
    for (int i = 0; i < r->RekList->count(); ++i) offered << r->RekList->itemText(i);
    EXPECT_EQ(offered, QStringList({"900/001 - Bank", "900/002 - Petty cash", "900/999 - Last cash book",
                                    "700/001 - Supplier A", "600/001 - Customer A", "699/999 - Last debtor"}));
    // The first account offered is already selected, so a test for a missing choice has to clear
    // the selection itself.
    EXPECT_EQ(r->RekList->currentIndex(), 0);
    EXPECT_EQ(r->DatePicker->date(), QDate::currentDate());
    EXPECT_EQ(r->windowTitle(), "Reconciliation");
    EXPECT_FALSE(r->windowFlags() & Qt::WindowCloseButtonHint);
    // The panel stays centred as the window is widened.
    for (int width : {r->minimumWidth() + 10, 1100}) {
        r->resize(width, r->height());
        QApplication::processEvents();
        // Integer division can put the panel half a pixel off centre, hence the tolerance of 1.
        EXPECT_NEAR(r->Panel1->x(), (r->width() - r->Panel1->width()) / 2, 1) << width;
    }
}

TEST_F(ReconTest, AChartWithoutAnyAccountToReconcileShowsTheErrorAndNothingOpens) {
    // AND binds tighter than OR, so this deletes three open ranges: debtors, creditors and cash
    // books. Accounts equal to a bound would stay in the chart, and they do not count as something
    // to reconcile.
    exec("DELETE FROM Kodelys WHERE GBRek > '600/000' AND GBRek < '700/000' OR GBRek > '700/000' AND GBRek < "
         "'800/000' OR GBRek > '900/000' AND GBRek < '901/000'");
    ModalDriver driver;
    driver.expect({"There should be at least one cash book/debtor/creditor set up", mrOk});
    showReconciliation();
    EXPECT_EQ(driver.pending(), 0);
    // showReconciliation() must leave the global pointer null after the refusal.
    EXPECT_EQ(ReconForm, nullptr);
    EXPECT_TRUE(driver.unexpected().isEmpty());
}

TEST_F(ReconTest, MarkingByDoubleClickIsStoredAtOnceAndSeenByTheNextCalculation) {
    leg({"900/001", "2024-03-02", "100", "", "", "A"});
    leg({"900/001", "2024-03-03", "", "40", "1", "B"});
    // LATE lies after the statement date and OTHER in another account; neither may appear in the
    // grid or change its mark.
    leg({"900/001", "2024-04-03", "", "7", "", "LATE"});
    leg({"900/002", "2024-03-03", "", "9", "", "OTHER"});
    open();
    choose("900/001", kStatement);
    runModal(*r, [&] {
        click(r->ReconButton);
        ASSERT_NE(ReconTransForm, nullptr);
        // The mark window takes input while the reconciliation window is modal.
        EXPECT_FALSE(QApplication::activeModalWidget() != r);
        EXPECT_TRUE(ReconTransForm->isVisible());
        EXPECT_TRUE(ReconTransForm->CheckBox1->isChecked());
        EXPECT_GE(ReconTransForm->minimumWidth(), 789);
        EXPECT_GE(ReconTransForm->minimumHeight(), 575);
        EXPECT_EQ(ReconTransForm->windowTitle(), "Reconciliation");
        EXPECT_EQ(ReconTransForm->Label1->text(), "Double click to recon a transaction");
        EXPECT_EQ(headers(ReconTransForm->Grid),
                  QStringList({"Recon", "Date", "Debit", "Credit", "PayRef", "Invoice", "Description", "Qty"}));
        // The controls that would change the account or date, or leave the window, are locked
        // while legs are being marked. The calculation stays available, as the next steps need it.
        for (QWidget* w : std::initializer_list<QWidget*>{r->ReconButton, r->EditButton, r->DatePicker, r->RekList})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_TRUE(r->CalcButton->isEnabled());
        EXPECT_EQ(refs(), QStringList({"A", "B"}));

        dblClick(0);
        EXPECT_EQ(storedMarks("900/001"), std::vector<std::string>({"A|1", "B|1", "LATE|~"}));
        click(r->CalcButton);
        // No balance was typed, so the bank side is 0. Both legs are now marked and nothing is
        // outstanding, which gives 0 reconciled, 100 - 40 = 60 by computer and a difference of
        // -60.
        EXPECT_EQ(figures(), QStringList({"0.00", "0.00", "0.00", "60.00", "-60.00"}));
        dblClick(1);
        EXPECT_EQ(storedMarks("900/001"), std::vector<std::string>({"A|1", "B|~", "LATE|~"}));
        click(r->CalcButton);
        // The second double click cleared the mark of B, so its 40 is outstanding again: 0 - 40 =
        // -40 reconciled, and -40 - 60 = -100. The computer balance does not move, because marks
        // play no part in it.
        EXPECT_EQ(figures(), QStringList({"0.00", "40.00", "-40.00", "60.00", "-100.00"}));

        // With the reconciled legs hidden the grid follows the box, and a marked leg leaves it.
        click(ReconTransForm->CheckBox1);
        EXPECT_EQ(refs(), QStringList({"B"}));
        // B is the only row left, so row 0 now means B and no longer A.
        dblClick(0);
        EXPECT_EQ(refs(), QStringList());
        // The calculation shows the reconciled legs meanwhile and puts the box back.
        click(r->CalcButton);
        EXPECT_FALSE(ReconTransForm->CheckBox1->isChecked());
        EXPECT_EQ(refs(), QStringList());
        // The figures include the marked legs although the grid hides them; with the filter left
        // on, the computer balance would come out as 0.00 instead of 60.00.
        EXPECT_EQ(figures(), QStringList({"0.00", "0.00", "0.00", "60.00", "-60.00"}));
        click(ReconTransForm->CheckBox1);
        EXPECT_EQ(refs(), QStringList({"A", "B"}));

        click(ReconTransForm->VerlaatButton);
        QApplication::processEvents();
        EXPECT_EQ(ReconTransForm, nullptr);
        for (QWidget* w : std::initializer_list<QWidget*>{r->ReconButton, r->EditButton, r->DatePicker, r->RekList})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        // EditButton works again only now that the mark window is closed, and it ends the modal
        // run.
        click(r->EditButton);
    });
    EXPECT_EQ(storedMarks("900/002"), std::vector<std::string>({"OTHER|~"}));
}

TEST_F(ReconTest, BulkMarkingAsksMarksTheRangeAndTheGridNeverLeavesTheAccount) {
    leg({"900/001", "2024-03-02", "100", "", "", "A"});
    leg({"900/001", "2024-03-20", "", "40", "", "B"});
    leg({"900/001", "2024-04-03", "", "7", "", "LATE"});
    leg({"900/002", "2024-03-10", "", "9", "", "OTHER"});
    // This leg of another account already carries a mark, so an unmarking that strayed outside the
    // account would show here, just as a stray marking would show on OTHER.
    leg({"800/000", "2024-03-10", "", "5", "1", "VAT"});
    withMarkWindow("900/001", [&](TReconTransForm* m) {
        // Going on to the next match is possible only after a first search.
        EXPECT_FALSE(m->Button2->isEnabled());
        EXPECT_TRUE(m->Panel1->isHidden());
        EXPECT_EQ(m->DateTimePicker1->date(), QDate::currentDate());

        {
            ModalDriver driver;
            driver.expect({"Reconcile transactions?", mrNo});
            click(m->SpeedButton1);
        }
        EXPECT_TRUE(m->Panel1->isHidden());
        // ReconType tells which action the date panel is open for, and 0 means none. Answering No
        // must leave it at 0 and the panel hidden.
        EXPECT_EQ(m->ReconType, 0);

        // The range reaches past the statement date: the later leg is marked too.
        {
            ModalDriver driver;
            driver.expect({"Reconcile transactions?", mrYes});
            click(m->SpeedButton1);
            EXPECT_FALSE(m->Panel1->isHidden());
            EXPECT_EQ(m->ReconType, 1);
            m->DateTimePicker1->setDate(QDate(2024, 3, 10));
            m->DateTimePicker2->setDate(QDate(2024, 4, 30));
            // The message is expected only now, because the dates have to be set between the
            // question and the run.
            driver.expect({"Done", mrOk});
            click(m->SpeedButton3);
            EXPECT_EQ(driver.pending(), 0);
        }
        EXPECT_EQ(m->ReconType, 0);
        // The range is 10 March to 30 April: A of 2 March stays out, while B of 20 March and LATE
        // of 3 April are marked.
        EXPECT_EQ(storedMarks("900/001"), std::vector<std::string>({"A|~", "B|1", "LATE|1"}));
        // After the run the grid is back on legs up to the statement date, so LATE is marked in
        // the table but not shown.
        EXPECT_EQ(refs(), QStringList({"A", "B"}));

        {
            ModalDriver driver;
            driver.expect({"Unreconcile transactions?", mrYes});
            click(m->SpeedButton2);
            m->DateTimePicker1->setDate(QDate(2024, 1, 1));
            m->DateTimePicker2->setDate(QDate(2024, 3, 31));
            driver.expect({"Done", mrOk});
            click(m->SpeedButton3);
        }
        // This range ends on 31 March, so B loses its mark and LATE keeps the one it got above.
        EXPECT_EQ(storedMarks("900/001"), std::vector<std::string>({"A|~", "B|~", "LATE|1"}));

        // "Clear Filter" before any date filter shows the account's legs, not the whole ledger.
        click(m->SpeedButton6);
        EXPECT_EQ(refs(), QStringList({"A", "B"}));
        dblClick(0);
        click(m->SpeedButton5);
        EXPECT_EQ(m->ReconType, 3);
        m->DateTimePicker1->setDate(QDate(2024, 3, 15));
        m->DateTimePicker2->setDate(QDate(2024, 4, 30));
        // No dialog is expected here: the date filter neither asks first nor reports when it is
        // done, unlike the two bulk actions.
        click(m->SpeedButton3);
        // The filter's own dates replace the statement date as the limit, which is why LATE
        // appears. A of 2 March falls before the range.
        EXPECT_EQ(refs(), QStringList({"B", "LATE"}));
        click(m->SpeedButton5);
        // Cancelling the panel drops the pending filter action and returns ReconType to 0.
        // Clearing the filter afterwards brings back the account's legs up to the statement date.
        click(m->SpeedButton4);
        EXPECT_TRUE(m->Panel1->isHidden());
        EXPECT_EQ(m->ReconType, 0);
        click(m->SpeedButton6);
        EXPECT_EQ(refs(), QStringList({"A", "B"}));
        click(m->VerlaatButton);
        click(r->EditButton);
    });
    EXPECT_EQ(storedMarks("900/002"), std::vector<std::string>({"OTHER|~"}));
    EXPECT_EQ(storedMarks("800/000"), std::vector<std::string>({"VAT|1"}));
}

TEST_F(ReconTest, ABulkMarkingTheDatabaseRefusesLeavesEveryMarkAsItWas) {
    leg({"900/001", "2024-03-02", "100", "", "", "A"});
    leg({"900/001", "2024-03-20", "", "40", "", "B"});
    leg({"900/001", "2024-03-21", "", "41", "1", "C"});
    // The trigger refuses only B. A is earlier in the range and acceptable by itself, so a run
    // that was not undone as a whole could leave A marked.
    exec("CREATE TRIGGER RefuseMark BEFORE UPDATE ON Transaksies WHEN NEW.BetaalVerw = 'B' "
         "BEGIN SELECT RAISE(ABORT, 'mark refused'); END");
    withMarkWindow("900/001", [&](TReconTransForm* m) {
        ModalDriver driver;
        driver.expect({"Reconcile transactions?", mrYes});
        click(m->SpeedButton1);
        m->DateTimePicker1->setDate(QDate(2024, 3, 1));
        m->DateTimePicker2->setDate(QDate(2024, 3, 31));
        // The database's own message reaches the user, and it takes the place of "Done".
        driver.expect({"mark refused", mrOk});
        click(m->SpeedButton3);
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_FALSE(driver.seen().contains("Done"));
        EXPECT_EQ(storedMarks("900/001"), std::vector<std::string>({"A|~", "B|~", "C|1"}));
        // The grid is checked as well as the table, since it could still show a mark that was
        // rolled back. A NULL mark reads as empty text here.
        EXPECT_EQ(marks(), QStringList({"", "", "1"}));
        EXPECT_EQ(refs(), QStringList({"A", "B", "C"}));
        click(m->VerlaatButton);
        click(r->EditButton);
    });
}

// Calls the marking functions directly on a table without any filter. The window's filter would
// hide a foreign leg, so only this way does their own check of the account come into play.
TEST_F(ReconTest, ALegOfAnotherAccountIsNeverMarked) {
    leg({"800/000", "2024-03-10", "", "5", "1", "VAT"});
    Dataset legs("STable", "Transaksies");
    legs.setConnection(&FormData->ConnectionYear);
    legs.open();
    // The cursor stands on the only leg, which belongs to 800/000 and not to the account passed
    // in. Nothing may be toggled, and the result false reports that.
    EXPECT_FALSE(capture::toggleLegMark(legs, "900/001"));
    EXPECT_EQ(capture::markLegs(legs, "900/001", false), 0);
    EXPECT_EQ(storedMarks("800/000"), std::vector<std::string>({"VAT|1"}));
}

TEST_F(ReconTest, TheSearchesFindByReferenceOrAmountAndNextGoesOn) {
    leg({"900/001", "2024-03-02", "100", "", "", "INV-0042"});
    leg({"900/001", "2024-03-03", "", "40", "", "XYZ"});
    leg({"900/001", "2024-03-04", "40", "", "", "inv-0043"});
    withMarkWindow("900/001", [&](TReconTransForm* m) {
        // Starting from the last leg shows that a search begins at the top and not at the cursor.
        // The mark window works on the STable of the reconciliation window, so the cursor is read
        // from there.
        r->STable.last();
        typeInto(m->Edit1, "inv");
        click(m->Button1);
        EXPECT_EQ(r->STable.field("BetaalVerw").asString(), "INV-0042");
        EXPECT_TRUE(m->Button2->isEnabled());
        click(m->Button2);
        // The search ignores case and passes over XYZ, which does not match.
        EXPECT_EQ(r->STable.field("BetaalVerw").asString(), "inv-0043");

        {
            ModalDriver driver;
            typeInto(m->Edit2, "40");
            driver.expect({"You can only search for a reference or an amount at a time.", mrOk});
            click(m->Button1);
        }
        // With both boxes filled the search is refused and the cursor stays where it was.
        EXPECT_EQ(r->STable.field("BetaalVerw").asString(), "inv-0043");
        typeInto(m->Edit1, "");
        click(m->Button1);
        // An amount is looked for on both sides: XYZ has 40 as a credit, and the next match,
        // inv-0043, has it as a debit.
        EXPECT_EQ(r->STable.field("BetaalVerw").asString(), "XYZ");
        click(m->Button2);
        EXPECT_EQ(r->STable.field("BetaalVerw").asString(), "inv-0043");
        {
            ModalDriver driver;
            typeInto(m->Edit2, "forty");
            driver.expect({"Invalid amount", mrOk});
            click(m->Button1);
        }
        click(m->VerlaatButton);
        click(r->EditButton);
    });
}

TEST_F(ReconTest, WorkingOutWithoutAnAccountShowsTheError) {
    open();
    // The window opens with its first account selected, so the selection has to be removed to
    // reach the error.
    r->RekList->setCurrentIndex(-1);
    ModalDriver driver;
    driver.expect({"First select an account", mrOk});
    click(r->CalcButton);
    // The same message is expected a second time because both buttons check for an account
    // themselves; the second must also not open a mark window.
    driver.expect({"First select an account", mrOk});
    click(r->ReconButton);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(ReconTransForm, nullptr);
}

TEST_F(ReconTest, TheStatementListsTheOutstandingLegsAndTheLedgerWindowWorksAfterwards) {
    // One leg for each reason to be left off the list: DONE1 is marked, AFTER is past the
    // statement date and ELSEWHERE belongs to another account. Only DEP1 and CHQ1 may be printed.
    leg({"900/001", "2024-03-02", "5000", "", "1", "DONE1"});
    leg({"900/001", "2024-03-04", "200", "", "", "DEP1", "Deposit one", "INV-7"});
    leg({"900/001", "2024-03-05", "", "150", "", "CHQ1", "Cheque one", "INV-8"});
    leg({"900/001", "2024-04-05", "", "33", "", "AFTER"});
    leg({"900/002", "2024-03-05", "", "44", "", "ELSEWHERE"});
    open();
    choose("900/001", kStatement);
    typeBalance("1000");
    const std::filesystem::path pdf = tmp.path() / "recon.pdf";
    // CalcButton is not clicked first, so the statement has to work out its own figures: 1000 +
    // 200 - 150 = 1050 reconciled, 5000 + 200 - 150 = 5050 by computer, and a difference of -4000.
    EXPECT_EQ(exportPreview(r->SpeedButton3, pdf), 0);
    const std::string text = pdfText(pdf);
    for (const char* expected :
         {"Acme Traders", "Reconciliation Report", "Reconciliation Statement of 900/001 - Bank", "Bank balance 1,000.00",
          "Plus outstanding debits (deposits) - detail as follows 200.00", "2024/03/04 INV-7 DEP1 200.00 Deposit one",
          "Minus outstanding credits (payments) - detail as follows 150.00", "2024/03/05 INV-8 CHQ1 Cheque one 150.00",
          "Reconciled balance 1,050.00", "Computer bank balance 5,050.00", "Difference -4,000.00", "Printed:",
          "Page: 1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    for (const char* absent : {"DONE1", "AFTER", "ELSEWHERE"}) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    // The working sets behind the printed lists must be empty again afterwards, or the second
    // print below could carry lines over from the first.
    EXPECT_TRUE(r->CDS_M1.empty());
    EXPECT_TRUE(r->CDS_M2.empty());
    EXPECT_TRUE(r->CDS_Recon.isEmpty());

    // A list without lines keeps its label and a total of 0.00.
    exec("UPDATE Transaksies SET ReconBTW = '1' WHERE Krediet IS NOT NULL");
    // The marks were changed by SQL behind the open table, so it has to read its rows again before
    // the next print.
    r->STable.refresh();
    EXPECT_EQ(exportPreview(r->SpeedButton3, pdf), 0);
    const std::string empty = pdfText(pdf);
    EXPECT_NE(empty.find("Minus outstanding credits (payments) - detail as follows 0.00"), std::string::npos) << empty;
    EXPECT_EQ(empty.find("CHQ1"), std::string::npos);
    EXPECT_NE(empty.find("DEP1"), std::string::npos);

    // Exit closes the chart's and the ledger window's accounts; the ledger window opens them again.
    GrootbForm = new TGrootbForm();
    // The ledger window's accounts are opened by hand so that the Exit below has something to
    // close.
    GrootbForm->Table1->setConnection(&FormData->ConnectionYear);
    GrootbForm->Table1->open();
    runModal(*r, [&] { click(r->EditButton); });
    EXPECT_FALSE(GrootbForm->Table1->active());
    EXPECT_FALSE(KodelysForm->Table1.active());
    EXPECT_FALSE(r->Table1.active());
    runModal(*GrootbForm, [&] {
        EXPECT_TRUE(GrootbForm->Table1->active());
        EXPECT_TRUE(GrootbForm->Table1->locate("GBRek", {Value("900/001")}));
        // The ledger counts all four legs of 900/001, including the marked DONE1 and the later
        // AFTER, so no filter of the reconciliation is left on it.
        EXPECT_EQ(GrootbForm->Table2->recordCount(), 4);
        GrootbForm->BitBtn1->click();
    });
    delete GrootbForm;
    // The global pointer is cleared along with the window, so that later code does not find a
    // deleted form.
    GrootbForm = nullptr;
}

}  // namespace

namespace {

TEST_F(BondelWindowTest, BothReconciliationButtonsOpenTheReconciliationWindow) {
    openWindow();
    for (QPushButton* button : {w->Button5, w->Button6}) {
        ModalDriver driver;
        // Set only inside the handler, so the check below also fails if the window never appears
        // or the assertion in the handler leaves early.
        bool modal = false;
        driver.expectWindow({"ReconForm", [&](QWidget*) {
                                 ASSERT_NE(ReconForm, nullptr);
                                 modal = ReconForm->inModalRun();
                                 // The handler has to close the window itself, as it runs while
                                 // the reconciliation window is still in its modal run.
                                 click(ReconForm->EditButton);
                             }});
        click(button);
        EXPECT_EQ(driver.pending(), 0) << button->objectName().toStdString();
        EXPECT_TRUE(modal);
        // The pointer must be null again after each button, so the second one starts from a clean
        // state and opens a window of its own.
        EXPECT_EQ(ReconForm, nullptr);
    }
}

}  // namespace
