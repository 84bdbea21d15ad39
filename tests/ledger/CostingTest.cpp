// The costing window and the cost report window: the cost centre totals and their printed summary, the
// removal of old detail rows, and the cost report of a range of centres, periods and dates, each read back
// from its PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

#include "CostReports.h"
#include "DataControls.h"
#include "DataUnit.h"
#include "Dataset.h"
#include "DatumZoemUnit.h"
#include "KosteF.h"
#include "KosteVerslagF.h"
#include "LedgerReportSupport.h"
#include "LedgerYearFixture.h"
#include "ModalDriver.h"
#include "PreviewWindow.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// Cost centres and their detail rows as the postings write them: the amount on one side, the other
// side empty. Periods run from February 2024 (0) and March 2024 (1) to February 2025 (12).
//   ADV      debit 100 in March and 40 in April, credit 30.50 in April: profit -109.50
//   O'Brien  a code holding an apostrophe, debit 12 in May
//   RENT     costs only: 0.10 and 0.20 in March, one undated row of 5
//   SALES    income only: credit 500 in March
//   EMPTY    no rows; it carries totals of an earlier run
//   "adv"    a detail code that differs from ADV only in case, and "GONE" one without a centre
class CostYear : public test::LedgerYearTest {
protected:
    // Runs before each test. The base set-up comes first because it provides the database that
    // exec() writes to. The two tables are then emptied, so the counts the tests rely on, 5
    // centres and 10 detail rows, come from the lines below alone.
    void SetUp() override {
        LedgerYearTest::SetUp();
        exec("DELETE FROM CostRek; DELETE FROM CostDetail;");
        centre("ADV", "Advertising");
        centre("O'Brien", "Consulting O'Brien");
        centre("RENT", "Rent");
        centre("SALES", "Sales");
        centre("EMPTY", "Nothing yet");
        // The centre has to exist before this update. The other four keep NULL totals, so a test
        // can tell a centre that was not written ("null|null") from EMPTY keeping its old "7|8".
        exec("UPDATE CostRek SET Debiet = 7, Krediet = 8 WHERE Kode = 'EMPTY'");
        addRows();
    }

    // Kept apart from SetUp because the removal test empties the table and fills it again for each
    // of its cases. The order of the calls is the order refs() reports, and each reference is two
    // characters long, which that test uses to work out a row count. A new row here changes the
    // expected counts, totals and reference lists further down.
    void addRows() {
        detail("ADV", 1, "2024-03-10", "A1", "INV1", "100", "", "Radio");
        detail("ADV", 2, "2024-04-05", "A2", "INV2", "", "30.50", "Refund");
        detail("ADV", 2, "2024-04-20", "A3", "INV3", "40", "", "Posters");
        detail("O'Brien", 3, "2024-05-02", "B1", "INV4", "12", "", "Advice");
        detail("RENT", 1, "2024-03-01", "R1", "", "0.10", "", "Deposit");
        detail("RENT", 1, "2024-03-31", "R2", "", "0.20", "", "Fee");
        detail("RENT", 1, "", "R3", "", "5", "", "Undated");
        detail("SALES", 1, "2024-03-15", "S1", "INV5", "", "500", "Sale");
        // The odd amounts 999 and 888 make a wrong match easy to see: if codes were compared
        // without regard to case, ADV would show a debit of 1139 instead of 140.
        detail("adv", 1, "2024-03-11", "X1", "", "999", "", "Wrong case");
        detail("GONE", 1, "2024-03-12", "X2", "", "888", "", "No centre");
    }

    // Names only the code and the description, so both totals start as NULL.
    void centre(const std::string& code, const std::string& name) {
        exec("INSERT INTO CostRek (Kode, Beskrywing) VALUES (" + quoted(code) + ", " + quoted(name) + ")");
    }
    // Builds the statement as text. An empty date, invoice, debit or credit becomes NULL, not an
    // empty string or 0. The amounts go in without quotes and so must be valid SQL numbers, such
    // as "30.50"; the other texts pass through quoted().
    void detail(const std::string& code, int period, const std::string& date, const std::string& ref,
                const std::string& invoice, const std::string& debit, const std::string& credit,
                const std::string& text) {
        exec("INSERT INTO CostDetail (KosteKode, Periode, Datum, Verw, Faktuur, Debiet, Krediet, Besonderhede) "
             "VALUES (" + quoted(code) + ", " + std::to_string(period) + ", " + (date.empty() ? "NULL" : quoted(date)) +
             ", " + quoted(ref) + ", " + (invoice.empty() ? "NULL" : quoted(invoice)) + ", " +
             (debit.empty() ? "NULL" : debit) + ", " + (credit.empty() ? "NULL" : credit) + ", " + quoted(text) + ")");
    }
    // Makes an SQL text literal by doubling each apostrophe: O'Brien becomes 'O''Brien'. Without
    // this the statements for that centre would end in the middle of the name.
    static std::string quoted(const std::string& s) {
        std::string out = "'";
        for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    }

    // The stored totals of a centre, "debit|credit", NULL as "null".
    std::string totals(const std::string& code) {
        return one("SELECT ifnull(Debiet, 'null') || '|' || ifnull(Krediet, 'null') FROM CostRek WHERE Kode = " +
                   quoted(code));
    }
    // The references of the remaining detail rows in the order they were added, parted by one
    // space. The inner query sorts by rowid, so the result can be compared with a fixed text.
    std::string refs() {
        return one("SELECT group_concat(Verw, ' ') FROM (SELECT Verw FROM CostDetail ORDER BY rowid)");
    }

    // Shows the report that `act` brings up, exports it to a PDF and reads it back.
    std::vector<std::string> printed(const QString& caption, const std::function<void()>& act,
                                     const std::string& picture = {}) {
        // Each call uses the same file name, so a PDF lasts only until the next call.
        const fs::path pdf = tmp.path() / "cost.pdf";
        // A file from an earlier call has to go first. Otherwise a failed export would hand back
        // the old report's lines and the test could pass on them.
        fs::remove(pdf);
        test::ModalDriver driver;
        QString title;
        // The expectation must stand before act() runs, because the handler works on the preview
        // while act() is still under way. The title is copied out here so that it can be compared
        // after the preview has closed.
        driver.expectWindow({"PreviewForm", [&](QWidget* w) {
                                 auto* preview = static_cast<report::PreviewWindow*>(w);
                                 title = preview->windowTitle();
                                 if (!picture.empty()) {
                                     preview->resize(1100, 800);
                                     // Lets the new size take effect before the window is grabbed.
                                     QApplication::processEvents();
                                     preview->grab().save(QString::fromStdString(picture));
                                 }
                                 // The file name must be set before the export, and the preview
                                 // must be closed at the end so that act() can return.
                                 preview->setExportFileName(QString::fromStdString(pdf.string()));
                                 preview->ExportPdfClick();
                                 preview->CloseClick();
                             }});
        act();
        // Nothing pending means the preview did appear; nothing unexpected means no other window
        // or message came up with it.
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        EXPECT_EQ(title, caption);
        lastPdf = pdf;
        // With no file the result is an empty list, so the caller's line checks fail with their
        // own messages instead of the reader failing on a missing file.
        return fs::exists(pdf) ? test::pdfLines(pdf) : std::vector<std::string>{};
    }

    // Picks the entry whose first column is exactly this code, case included. The assertion leaves
    // only this function: if the code is not found, the test is marked as failed but the caller
    // goes on with the choice unchanged.
    static void choose(QComboBox* list, const QString& first) {
        const int i = list->findText(first, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(i, 0) << first.toStdString();
        list->setCurrentIndex(i);
    }

    // The PDF of the latest printed() call, kept so that the picture test can turn it into an
    // image.
    fs::path lastPdf;
};

}  // namespace

TEST_F(CostYear, TheCostingWindowListsTheDetailRowsInAnEditableGrid) {
    auto f = std::make_unique<TKosteForm>();
    EXPECT_EQ(f->windowTitle(), "Costing");
    EXPECT_TRUE(f->windowState() & Qt::WindowMaximized);
    const std::vector<std::string> captions = {"CostCode", "Period", "Date",  "PayRef",
                                               "Invoice",  "Debit",  "Credit", "Description"};
    // An assertion, not an expectation, so that the loop below does not ask for headings of
    // columns that do not exist.
    ASSERT_EQ(f->DBGrid1->model()->columnCount(), static_cast<int>(captions.size()));
    for (size_t i = 0; i < captions.size(); ++i)
        EXPECT_EQ(f->DBGrid1->model()->headerData(static_cast<int>(i), Qt::Horizontal).toString().toStdString(),
                  captions[i]);
    EXPECT_FALSE(f->DBGrid1->isReadOnly());
    EXPECT_EQ(f->DBGrid1->palette().color(QPalette::Base), QColor(255, 255, 225));
    for (NavButton b : {NavButton::First, NavButton::Prior, NavButton::Next, NavButton::Last, NavButton::Insert,
                        NavButton::Delete, NavButton::Post, NavButton::Cancel})
        EXPECT_FALSE(f->DBNavigator1->button(b)->isHidden());
    for (NavButton b : {NavButton::Edit, NavButton::Refresh}) EXPECT_TRUE(f->DBNavigator1->button(b)->isHidden());
    EXPECT_EQ(f->SpeedButton1->text(), "Detail");
    EXPECT_EQ(f->SpeedButton2->text(), "Summary");
    EXPECT_EQ(f->SpeedButton3->text(), "Remove data");
    EXPECT_EQ(f->ExitButton->text(), "Exit");
    // The rows "adv" and "GONE" are counted too: the grid shows detail rows whether or not a
    // centre matches their code.
    EXPECT_EQ(f->KosteTable.recordCount(), 10);
    EXPECT_EQ(f->KosteTable["KosteKode"].asString(), "ADV") << "by cost code";
    test::runModal(*f, [&] { test::click(f->ExitButton); });
    EXPECT_TRUE(f->isHidden());
    // The global pointer is checked only after the form is destroyed; closing the window merely
    // hides it.
    f.reset();
    EXPECT_EQ(KosteForm, nullptr);
}

// Adds a copy of the S1 row that equals it in each column the fixture writes, then changes one and
// deletes one through the window. An update or delete that searched by column values would hit
// both rows.
TEST_F(CostYear, TwoAlikeDetailRowsAreEditedAndDeletedOneAtATime) {
    // The table has no key: each row is written back by its own rowid.
    detail("SALES", 1, "2024-03-15", "S1", "INV5", "", "500", "Sale");
    auto f = std::make_unique<TKosteForm>();
    test::runModal(*f, [&] {
        ASSERT_TRUE(f->KosteTable.locate("Verw", {Value("S1")}));
        ASSERT_TRUE(f->KosteTable.edit());
        f->KosteTable["Krediet"].setMoney(Money::fromWhole(450));
        ASSERT_TRUE(f->KosteTable.post());
        // Sorted by amount, so the result does not depend on which of the two rows was found
        // first. "450 450" would mean that the edit reached both.
        EXPECT_EQ(one("SELECT group_concat(Krediet, ' ') FROM (SELECT Krediet FROM CostDetail WHERE Verw = 'S1' "
                      "ORDER BY Krediet)"),
                  "450 500");
        // Either of the two rows may be found here, which is why only the number left is checked
        // after the delete.
        ASSERT_TRUE(f->KosteTable.locate("Verw", {Value("S1")}));
        {
            test::ModalDriver driver;
            // The answer is set up before the click because the question is asked while the click
            // is being handled.
            driver.expect({"Delete record?", mrYes});
            test::click(f->DBNavigator1->button(NavButton::Delete));
        }
        EXPECT_EQ(one("SELECT count(*) FROM CostDetail WHERE Verw = 'S1'"), "1");
        test::click(f->ExitButton);
    });
}

// Checks one summary run twice over: first the totals stored in the cost centre table, then the
// printed lines. Profit is credit less debit, so ADV gives 30.50 - 140.00 = -109.50.
TEST_F(CostYear, SummaryStoresEveryCentresTotalsAndPrintsThemWithTheProfit) {
    auto f = std::make_unique<TKosteForm>();
    std::vector<std::string> lines;
    test::runModal(*f, [&] {
        lines = printed("Costing", [&] { test::click(f->SpeedButton2); });
        test::click(f->ExitButton);
    });
    EXPECT_EQ(totals("ADV"), "140|30.5") << "the row of code \"adv\" counts nowhere";
    EXPECT_EQ(totals("O'Brien"), "12|0");
    // RENT adds up 0.10 + 0.20 + 5 = 5.30; a row without a date counts in the summary like any
    // other.
    EXPECT_EQ(totals("RENT"), "5.3|0");
    EXPECT_EQ(totals("SALES"), "0|500");
    // EMPTY started with 7 and 8, so this also shows that old totals are replaced for a centre
    // that has no detail rows.
    EXPECT_EQ(totals("EMPTY"), "0|0") << "0 is stored, never left empty";
    EXPECT_EQ(one("SELECT count(*) FROM CostRek WHERE Debiet IS NULL OR Krediet IS NULL"), "0");

    const std::string all = test::joined(lines);
    EXPECT_TRUE(test::hasLine(lines, "Report")) << all;
    EXPECT_TRUE(test::hasLine(lines, "Code Description Debit Credit Profit")) << all;
    for (const char* row : {"ADV Advertising 140.00 30.50 -109.50", "O'Brien Consulting O'Brien 12.00 0.00 -12.00",
                            "RENT Rent 5.30 0.00 -5.30", "SALES Sales 0.00 500.00 500.00",
                            "EMPTY Nothing yet 0.00 0.00 0.00"})
        EXPECT_TRUE(test::hasLine(lines, row)) << row << "\n" << all;
    // Debit 140.00 + 12.00 + 5.30 = 157.30, credit 30.50 + 500.00 = 530.50, profit 530.50 - 157.30
    // = 373.20. The 999 and 888 of the two rows without a matching centre are not in it.
    EXPECT_TRUE(test::hasLine(lines, "157.30 530.50 373.20")) << "every centre is summed\n" << all;
    ASSERT_EQ(test::linesStarting(lines, "Printe: ").size(), 1u) << all;
    EXPECT_NE(test::linesStarting(lines, "Printe: ")[0].find("Page 1"), std::string::npos) << all;
}

// The credit of S1 is changed from 500 to 600 but not posted before Summary is clicked. A stored
// total of 600 shows that the open edit is saved before the rows are added up; 500 would mean that
// the summary had read the old row.
TEST_F(CostYear, SummaryPostsARowStillBeingTyped) {
    auto f = std::make_unique<TKosteForm>();
    test::runModal(*f, [&] {
        ASSERT_TRUE(f->KosteTable.locate("Verw", {Value("S1")}));
        ASSERT_TRUE(f->KosteTable.edit());
        f->KosteTable["Krediet"].setMoney(Money::fromWhole(600));
        printed("Costing", [&] { test::click(f->SpeedButton2); });
        test::click(f->ExitButton);
    });
    EXPECT_EQ(totals("SALES"), "0|600");
}

// Calls the storing function directly on two datasets, without the window, so that a hook can
// break it off part-way. Then the same datasets are used again to show that the failure left them
// fit for a normal run.
TEST_F(CostYear, TheTotalsOfOneSummaryAreWrittenTogetherOrNotAtAll) {
    Dataset centres("KTable", "CostRek"), details("KosteTable", "CostDetail");
    for (Dataset* d : {&centres, &details}) {
        d->setConnection(&db());
        d->open();
    }
    // Stops the run at SALES. ADV comes before it both in the order added and by code, so its new
    // totals had been reached by then and must be undone.
    centres.beforePost = [](Dataset& ds) {
        if (ds["Kode"].asString() == "SALES") throw Abort();
    };
    EXPECT_THROW(ledger::storeCostTotals(centres, details), Abort);
    EXPECT_EQ(totals("ADV"), "null|null");
    EXPECT_EQ(totals("EMPTY"), "7|8");
    // The transaction must be closed and the half-made edit dropped; otherwise the second call
    // below would start inside the remains of the first.
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(centres.state(), DatasetState::Browse);

    centres.beforePost = nullptr;
    ledger::storeCostTotals(centres, details);
    EXPECT_EQ(totals("ADV"), "140|30.5");

    // The sums are kept by the exact detail code and know nothing of the centres, so "adv" and
    // "GONE" have entries of their own. Matching codes to centres is left to storeCostTotals.
    const auto sums = ledger::addCostDetail(details);
    EXPECT_EQ(sums.at("adv").debit, Money::fromWhole(999));
    EXPECT_EQ(sums.at("GONE").debit, Money::fromWhole(888));
    EXPECT_EQ(sums.at("RENT").debit, Money::parse("5.30").value());
    // The credit of each RENT row is NULL, and the sum comes out as zero.
    EXPECT_TRUE(sums.at("RENT").credit.isZero());
}

// Runs the whole command through its question and date dialog. Rows dated before the chosen day
// go, a row on that day stays, and a row without a date goes whichever day is accepted.
TEST_F(CostYear, RemoveDataTakesTheRowsBeforeTheChosenDayAndTheUndatedOnes) {
    const std::string all = "A1 A2 A3 B1 R1 R2 R3 S1 X1 X2";
    struct Case {
        const char* what;
        int confirm;            // the answer to "Remove data to date ?"
        bool pickDate;          // whether the date dialog is shown
        bool accept;            // OK in the date dialog
        QDate day;
        std::string left;
    };
    // For 1 April the March rows A1, R1, R2, S1, X1 and X2 go together with the undated R3, which
    // leaves A2, A3 and B1. With 31 March, R2 carries that very date and stays as well.
    const Case cases[] = {
        {"No ends the command", mrNo, false, false, {}, all},
        {"the date dialog cancelled", mrYes, true, false, QDate(2024, 4, 5), all},
        {"on the first of April", mrYes, true, true, QDate(2024, 4, 1), "A2 A3 B1"},
        {"on a row's date: that row stays", mrYes, true, true, QDate(2024, 3, 31), "A2 A3 B1 R2"},
        {"before every dated row: only the undated row goes", mrYes, true, true, QDate(2024, 1, 1),
         "A1 A2 A3 B1 R1 R2 S1 X1 X2"},
    };
    for (const Case& c : cases) {
        // Each case starts from the full ten rows. The totals of all five centres are set to 1 and
        // 2, values that no summary of these rows gives, so any recalculation during the removal
        // would show.
        exec("DELETE FROM CostDetail");
        addRows();
        exec("UPDATE CostRek SET Debiet = 1, Krediet = 2");
        auto f = std::make_unique<TKosteForm>();
        test::runModal(*f, [&] {
            test::ModalDriver driver;
            driver.expect({"Remove data to date ?", c.confirm});
            if (c.pickDate)
                driver.expectWindow({"DatumZoemForm", [&](QWidget*) {
                                         // The dialog is reached through its global pointer, since
                                         // the command creates it and the test has no handle of
                                         // its own.
                                         DatumZoemForm->Calendar->setSelectedDate(c.day);
                                         test::click(c.accept ? DatumZoemForm->OKButton : DatumZoemForm->CancelButton);
                                     }});
            test::click(f->SpeedButton3);
            EXPECT_EQ(driver.pending(), 0) << c.what;
            // The only box is the question itself. This is asserted because the next line reads
            // the first entry of the list.
            ASSERT_EQ(driver.boxes().size(), 1u) << c.what << ": no message follows";
            EXPECT_EQ(driver.boxes()[0].title, "Confirm") << c.what;
            // Turns the length of the expected text into a number of rows: a reference has two
            // characters and a space follows each but the last. "A2 A3 B1" has 8 characters, so (8
            // + 1) / 3 = 3.
            EXPECT_EQ(f->KosteTable.recordCount(), static_cast<int>(c.left.size() + 1) / 3) << c.what;
            test::click(f->ExitButton);
        });
        EXPECT_EQ(refs(), c.left) << c.what;
        EXPECT_EQ(one("SELECT count(*) FROM CostRek WHERE Debiet = 1 AND Krediet = 2"), "5")
            << c.what << ": the totals are left for the next summary";
    }
}

// A hook refuses the undated row R3, one of the seven due to go before 1 April. All ten rows must
// still be there afterwards, and with the hook taken off the same dataset removes the seven.
TEST_F(CostYear, TheRowsOfOneRemovalGoTogetherOrNotAtAll) {
    Dataset details("KosteTable", "CostDetail");
    details.setIndexFieldNames("KosteKode");
    details.setConnection(&db());
    details.open();
    details.beforeDelete = [](Dataset& ds) {
        if (ds["Verw"].asString() == "R3") throw Abort();
    };
    EXPECT_THROW(ledger::removeCostDetailBefore(details, Date::fromYmd(2024, 4, 1).value()), Abort);
    EXPECT_EQ(one("SELECT count(*) FROM CostDetail"), "10");
    EXPECT_FALSE(db().inTransaction());
    details.beforeDelete = nullptr;
    EXPECT_EQ(ledger::removeCostDetailBefore(details, Date::fromYmd(2024, 4, 1).value()), 7);
    EXPECT_EQ(refs(), "A2 A3 B1");
    // The open dataset must agree with the table after the removal, without being opened again.
    EXPECT_EQ(details.recordCount(), 3);
}

// Without delete hooks the rows go in one statement each by rowid, still all in one transaction: a database
// failure part-way leaves every row where it was.
TEST_F(CostYear, AFailedRemovalWithoutHooksLeavesEveryRow) {
    Dataset details("KosteTable", "CostDetail");
    details.setIndexFieldNames("KosteKode");
    details.setConnection(&db());
    details.open();
    // The trigger makes the database itself refuse R3. In SQLite RAISE(ABORT) undoes just the
    // failing statement and keeps earlier changes of the transaction, so a count of ten shows that
    // the removal rolled the rest back itself.
    db().execute("CREATE TRIGGER refuse BEFORE DELETE ON CostDetail WHEN OLD.Verw = 'R3' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(ledger::removeCostDetailBefore(details, Date::fromYmd(2024, 4, 1).value()));
    EXPECT_EQ(one("SELECT count(*) FROM CostDetail"), "10");
    EXPECT_FALSE(db().inTransaction());
    // The trigger has to go before the second attempt, which deletes R3 too.
    db().execute("DROP TRIGGER refuse");
    EXPECT_EQ(ledger::removeCostDetailBefore(details, Date::fromYmd(2024, 4, 1).value()), 7);
    EXPECT_EQ(refs(), "A2 A3 B1");
    EXPECT_EQ(details.recordCount(), 3);
}

TEST_F(CostYear, TheCostReportWindowOffersItsChoicesWithTheYearsDates) {
    auto f = std::make_unique<TKosteVerslagForm>();
    EXPECT_EQ(f->windowTitle(), "Costing Report");
    EXPECT_EQ(f->Label5->text(), "Start account");
    EXPECT_EQ(f->Label6->text(), "End account");
    EXPECT_EQ(f->PeriodeCheck->text(), "Periods");
    EXPECT_EQ(f->Label1->text(), "Start period");
    EXPECT_EQ(f->Label2->text(), "End period");
    EXPECT_EQ(f->DatumCheck->text(), "Dates");
    EXPECT_EQ(f->Label3->text(), "Start date");
    EXPECT_EQ(f->Label4->text(), "End date");
    EXPECT_EQ(f->BitBtn1->text(), "Generate");
    EXPECT_TRUE(f->BitBtn1->isDefault());
    EXPECT_EQ(f->BitBtn2->text(), "Cancel");
    ASSERT_EQ(f->BRekNo->count(), 5);
    // O'Brien is second although EMPTY would come before it by code: the list shows the centres in
    // the order they were added.
    EXPECT_EQ(f->BRekNo->model()->index(1, 0).data().toString(), "O'Brien");
    EXPECT_EQ(f->BRekNo->model()->index(1, 1).data().toString(), "Consulting O'Brien");
    EXPECT_EQ(f->BRekNo->maxVisibleItems(), 15);
    EXPECT_EQ(f->BRekNo->currentIndex(), -1) << "no code chosen at first";
    EXPECT_EQ(f->ERekNo->count(), 5);
    // Periods 0 to 12. Entry 1 is period 1, with its first and last day in the next two columns,
    // which is why the later tests use a period number directly as a list index.
    ASSERT_EQ(f->BPer->count(), 13);
    EXPECT_EQ(f->BPer->maxVisibleItems(), 13);
    EXPECT_EQ(f->BPer->model()->index(1, 0).data().toString(), "1");
    EXPECT_EQ(f->BPer->model()->index(1, 1).data().toString(), "2024/03/01");
    EXPECT_EQ(f->BPer->model()->index(1, 2).data().toString(), "2024/03/31");
    EXPECT_EQ(f->BDatum->date(), QDate(2024, 3, 1)) << "the year's first day";
    EXPECT_EQ(f->EDatum->date(), QDate(2025, 2, 28)) << "the year's last day";

    // While their box is not ticked, the four fields are disabled and their background takes the
    // button colour. The colour is read before anything is ticked and compared with each field.
    const QColor face = f->BPer->palette().color(QPalette::Button);
    for (QWidget* w : {static_cast<QWidget*>(f->BPer), static_cast<QWidget*>(f->EPer),
                       static_cast<QWidget*>(f->BDatum), static_cast<QWidget*>(f->EDatum)}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_EQ(w->palette().color(QPalette::Base), face) << w->objectName().toStdString();
    }
    test::runModal(*f, [&] {
        test::click(f->PeriodeCheck);
        EXPECT_TRUE(f->BPer->isEnabled());
        EXPECT_TRUE(f->EPer->isEnabled());
        EXPECT_FALSE(f->BDatum->isEnabled());
        // Once enabled, the field has the normal background of a plain widget again.
        EXPECT_EQ(f->BPer->palette().color(QPalette::Base), QWidget().palette().color(QPalette::Base));
        test::click(f->DatumCheck);
        EXPECT_TRUE(f->BDatum->isEnabled());
        EXPECT_TRUE(f->EDatum->isEnabled());
        // The two tick boxes work apart from each other: clearing Periods disables the period
        // lists and leaves the date fields enabled.
        test::click(f->PeriodeCheck);
        EXPECT_FALSE(f->BPer->isEnabled());
        EXPECT_TRUE(f->BDatum->isEnabled());
        test::click(f->BitBtn2);
    });
    EXPECT_TRUE(f->isHidden());
}

// Each case leaves out part of a range, where a null code or -1 means that the list is not
// touched. Generate must answer with one error box and keep the window open so that the choice can
// be completed.
TEST_F(CostYear, GenerateRefusesARangeThatIsNotComplete) {
    struct Case {
        const char* what;
        const char* start;
        const char* end;
        bool periods;
        int startPeriod, endPeriod;
        const char* message;
    };
    // The third case has both periods filled in and still gets the account message: complete
    // periods do not make up for a missing code.
    const Case cases[] = {
        {"no codes", nullptr, nullptr, false, -1, -1, "The start/end account should be entered"},
        {"no end code", "ADV", nullptr, false, -1, -1, "The start/end account should be entered"},
        {"no start code", nullptr, "SALES", true, 1, 2, "The start/end account should be entered"},
        {"periods ticked, no period chosen", "ADV", "SALES", true, -1, -1, "The start/end period should be entered"},
        {"periods ticked, no end period", "ADV", "SALES", true, 1, -1, "The start/end period should be entered"},
    };
    for (const Case& c : cases) {
        // A new window for each case, so no choice carries over from the one before.
        auto f = std::make_unique<TKosteVerslagForm>();
        test::runModal(*f, [&] {
            if (c.start) choose(f->BRekNo, c.start);
            if (c.end) choose(f->ERekNo, c.end);
            if (c.periods) test::click(f->PeriodeCheck);
            if (c.startPeriod >= 0) f->BPer->setCurrentIndex(c.startPeriod);
            if (c.endPeriod >= 0) f->EPer->setCurrentIndex(c.endPeriod);
            test::ModalDriver driver;
            driver.expect({c.message, mrOk});
            test::click(f->BitBtn1);
            EXPECT_EQ(driver.pending(), 0) << c.what;
            ASSERT_EQ(driver.boxes().size(), 1u) << c.what;
            EXPECT_EQ(driver.boxes()[0].text, c.message) << c.what;
            EXPECT_EQ(driver.boxes()[0].title, "Error") << c.what;
            EXPECT_TRUE(f->isVisible()) << c.what << ": the window stays open";
            // A refused Generate does not close the window, so Cancel is needed to end the modal
            // run.
            test::click(f->BitBtn2);
        });
    }
}

// Each case sets the limits in a new window, prints the report and looks for lines that must and
// must not be there. The totals under a centre cover just the rows printed: with periods 1 to 1,
// ADV shows 100.00 and 0.00, not its full 140.00 and 30.50.
TEST_F(CostYear, GeneratePrintsTheRowsOfTheChosenCentresPeriodsAndDates) {
    struct Case {
        const char* what;
        const char* start;
        const char* end;
        int startPeriod, endPeriod;  // -1: periods not ticked
        QDate startDate, endDate;    // null: dates not ticked
        std::vector<std::string> present, absent;
    };
    const std::string advHead = "ADV Advertising", obHead = "O'Brien Consulting O'Brien", rentHead = "RENT Rent",
                      salesHead = "SALES Sales";
    // Both ends of a range are included: from 15 March to 5 April takes in S1 on the first day and
    // A2 on the last. The undated R3 passes a period limit but not a date limit, so RENT totals
    // 5.30 for period 1 and 0.10 + 0.20 = 0.30 once the dates of March are added. A range whose
    // start lies after its end prints the report with no centre in it.
    const Case cases[] = {
        {"every row of the centres from ADV to RENT",
         "ADV", "RENT", -1, -1, {}, {},
         {advHead, "ADV 1 2024/03/10 A1 INV1 100.00 Radio", "ADV 2 2024/04/05 A2 INV2 30.50 Refund",
          "ADV 2 2024/04/20 A3 INV3 40.00 Posters", "140.00 30.50", obHead, "O'Brien 3 2024/05/02 B1 INV4 12.00 Advice",
          "12.00 0.00", rentHead, "RENT 1 R3 5.00 Undated", "5.30 0.00"},
         {salesHead, "EMPTY", "Wrong case", "No centre"}},
        {"a code with an apostrophe", "O'Brien", "O'Brien", -1, -1, {}, {},
         {obHead, "O'Brien 3 2024/05/02 B1 INV4 12.00 Advice", "12.00 0.00"}, {advHead, rentHead, "Radio"}},
        {"a start code after the end code", "SALES", "ADV", -1, -1, {}, {}, {"Report"},
         {advHead, salesHead, rentHead, "Radio", "Sale"}},
        {"periods 1 to 1", "ADV", "SALES", 1, 1, {}, {},
         {advHead, "ADV 1 2024/03/10 A1 INV1 100.00 Radio", "100.00 0.00", rentHead, "RENT 1 R3 5.00 Undated",
          "5.30 0.00", salesHead, "0.00 500.00"},
         {obHead, "Refund", "Posters"}},
        {"periods 2 to 3", "ADV", "SALES", 2, 3, {}, {},
         {advHead, "40.00 30.50", obHead, "12.00 0.00"}, {rentHead, salesHead, "Radio"}},
        {"a start period after the end period", "ADV", "SALES", 3, 1, {}, {}, {"Report"},
         {advHead, obHead, rentHead, salesHead}},
        {"dates from 15 March to 5 April", "ADV", "SALES", -1, -1, QDate(2024, 3, 15), QDate(2024, 4, 5),
         {advHead, "ADV 2 2024/04/05 A2 INV2 30.50 Refund", "0.00 30.50", rentHead, "RENT 1 2024/03/31 R2 0.20 Fee",
          "0.20 0.00", salesHead},
         {"Radio", "Posters", "Undated", "Deposit", obHead}},
        {"periods and dates together", "ADV", "SALES", 1, 2, QDate(2024, 3, 1), QDate(2024, 3, 31),
         {advHead, "100.00 0.00", rentHead, "RENT 1 2024/03/01 R1 0.10 Deposit", "0.30 0.00", salesHead},
         {"Refund", "Posters", "Undated", obHead}},
        {"a start date after the end date", "ADV", "SALES", -1, -1, QDate(2024, 4, 1), QDate(2024, 3, 1), {"Report"},
         {advHead, rentHead, salesHead, obHead}},
    };
    for (const Case& c : cases) {
        auto f = std::make_unique<TKosteVerslagForm>();
        std::vector<std::string> lines;
        test::runModal(*f, [&] {
            choose(f->BRekNo, c.start);
            choose(f->ERekNo, c.end);
            // Ticking comes first, since it is what enables the lists; a case with -1 leaves the
            // box clear and sets no period limit.
            if (c.startPeriod >= 0) {
                test::click(f->PeriodeCheck);
                f->BPer->setCurrentIndex(c.startPeriod);
                f->EPer->setCurrentIndex(c.endPeriod);
            }
            if (c.startDate.isValid()) {
                test::click(f->DatumCheck);
                f->BDatum->setDate(c.startDate);
                f->EDatum->setDate(c.endDate);
            }
            lines = printed("Costing Report", [&] {
                test::click(f->BitBtn1);
                // Runs after the click has returned, when the preview is closed again but the form
                // still exists. Limits left on these tables would shorten the code lists and
                // narrow the next report.
                EXPECT_EQ(f->CTable.recordCount(), 5) << c.what << ": the limits are gone afterwards";
                EXPECT_FALSE(f->KTable.filtered()) << c.what;
                EXPECT_EQ(f->BRekNo->count(), 5) << c.what;
            });
            // No button is clicked to leave the window: a Generate that succeeds ends the modal
            // run by itself.
            EXPECT_FALSE(f->isVisible()) << c.what << ": the window closes after the report";
        });
        const std::string all = test::joined(lines);
        for (const std::string& want : c.present) EXPECT_TRUE(test::hasLine(lines, want)) << c.what << ": " << want << "\n" << all;
        // Searched in the whole text rather than line by line, so that a stray heading or
        // description is found wherever it stands.
        for (const std::string& absent : c.absent)
            EXPECT_EQ(all.find(absent), std::string::npos) << c.what << ": " << absent << "\n" << all;
        // One such line means one page, also for the reports that contain no centre.
        EXPECT_EQ(test::linesStarting(lines, "Printed: ").size(), 1u) << c.what << "\n" << all;
    }
}

// Goes the way a user does, from the Detail button to the report window and on to the preview. The
// outer driver handles the report window, and inside its handler printed() sets up a second driver
// for the preview.
TEST_F(CostYear, TheGroupsShowTheirColumnHeadingsAndTheReportWindowOpensFromDetail) {
    auto f = std::make_unique<TKosteForm>();
    std::vector<std::string> lines;
    test::runModal(*f, [&] {
        test::ModalDriver driver;
        driver.expectWindow({"KosteVerslagForm", [&](QWidget*) {
                                 // The window belongs to the Detail command, so its pointer is
                                 // valid only until that click returns; the check further down
                                 // expects null by then.
                                 ASSERT_NE(KosteVerslagForm, nullptr);
                                 EXPECT_TRUE(KosteVerslagForm->inModalRun());
                                 choose(KosteVerslagForm->BRekNo, "ADV");
                                 choose(KosteVerslagForm->ERekNo, "ADV");
                                 lines = printed("Costing Report", [&] { test::click(KosteVerslagForm->BitBtn1); });
                             }});
        test::click(f->SpeedButton1);
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_EQ(KosteVerslagForm, nullptr) << "freed once it has closed";
        test::click(f->ExitButton);
    });
    const std::string all = test::joined(lines);
    EXPECT_TRUE(test::hasLine(lines, "Cost Code Period Date Ref Invoice Debit Credit Description")) << all;
    EXPECT_TRUE(test::hasLine(lines, "Report")) << all;
    ASSERT_EQ(test::linesStarting(lines, "Printed: ").size(), 1u) << all;
    EXPECT_NE(test::linesStarting(lines, "Printed: ")[0].find("Page 1"), std::string::npos) << all;
}

// Keeps pictures of both windows and of page 1 of both reports for a person to look at
// (VT_STATEMENT_PICTURES names a folder).
TEST_F(CostYear, CostingPictures) {
    const char* folder = std::getenv("VT_STATEMENT_PICTURES");
    // An unset and an empty variable both skip the test, so a normal run writes no pictures.
    if (!folder || !*folder) GTEST_SKIP() << "set VT_STATEMENT_PICTURES to keep the pictures";
    const fs::path out(folder);
    // Turns page 1 of the latest PDF into name.png; pdftoppm adds the ending itself. It reads
    // lastPdf, so it must be called before the next printed(), which replaces that file.
    auto page = [&](const std::string& name) {
        QProcess p;
        p.start("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile",
                             QString::fromStdString(lastPdf.string()), QString::fromStdString((out / name).string())});
        // Waits up to 30 seconds, and the expectation then checks for the picture itself instead
        // of the exit code.
        p.waitForFinished(30000);
        EXPECT_TRUE(fs::exists(out / (name + ".png")));
    };
    auto f = std::make_unique<TKosteForm>();
    test::runModal(*f, [&] {
        QApplication::processEvents();
        f->grab().save(QString::fromStdString((out / "costing-window.png").string()));
        printed("Costing", [&] { test::click(f->SpeedButton2); }, (out / "costing-preview.png").string());
        // Has to come before the cost report is printed, because both reports are exported to the
        // same file.
        page("costing-summary-page1");
        test::ModalDriver driver;
        driver.expectWindow({"KosteVerslagForm", [&](QWidget*) {
                                 choose(KosteVerslagForm->BRekNo, "ADV");
                                 choose(KosteVerslagForm->ERekNo, "SALES");
                                 test::click(KosteVerslagForm->PeriodeCheck);
                                 KosteVerslagForm->BPer->setCurrentIndex(1);
                                 KosteVerslagForm->EPer->setCurrentIndex(12);
                                 // Lets the window draw the new choices before it is grabbed.
                                 QApplication::processEvents();
                                 KosteVerslagForm->grab().save(
                                     QString::fromStdString((out / "costing-report-window.png").string()));
                                 printed("Costing Report", [&] { test::click(KosteVerslagForm->BitBtn1); });
                             }});
        test::click(f->SpeedButton1);
        // The Detail click returns only after the report has been exported, so the PDF is now that
        // of the cost report.
        page("costing-report-page1");
        test::click(f->ExitButton);
    });
}
