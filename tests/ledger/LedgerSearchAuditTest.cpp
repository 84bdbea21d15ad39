/*
 * Drives the ledger's search window, audit window and delete-all warning through their widgets
 * over a small database year, then checks what the windows show and what SQL finds afterwards. A
 * test usually writes its accounts and legs first and then works inside withWindow, which runs its
 * steps while GrootbForm is up and closes it again. Message boxes and password prompts are queued
 * on a ModalDriver before the click that raises them, and noSurprises checks at the end that the
 * queue was used up and nothing else appeared. The windows work on GrootbForm's own datasets
 * (Table1 for accounts, Table2 for the current account's legs, TransTable for all legs), so
 * filters, cursors and edit hooks are state they share.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>

#include "DataControls.h"
#include "DataUnit.h"
#include "GBSoekF.h"
#include "GrootbUnit.h"
#include "InstallSettings.h"
#include "LedgerFixture.h"
#include "LedgerReportSupport.h"
#include "LedgerYearFixture.h"
#include "ModalDriver.h"
#include "OuditF.h"
#include "PreviewWindow.h"
#include "TestSupport.h"
#include "WaarskuwingF.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// One leg as the tests write it; an empty text leaves the column NULL.
struct LegRow {
    // Goes to GBRek as it stands. The account need not exist in Kodelys, which is how tests write
    // legs that the chart does not know.
    std::string acc;
    std::string date;
    std::string ref;
    std::string invoice;
    // Amounts, quantity and period are SQL number text and go into the statement unquoted: "10" is
    // stored as a number, and "" as NULL rather than zero.
    std::string debit;
    std::string credit;
    std::string hoev = "";
    std::string recon = "";
    std::string text = "";
    // Last in the struct so that the usual positional initialisers can leave it out and get period
    // 1.
    std::string period = "1";
};

// A ledger window over a small year whose legs and detail rows each test writes itself.
class SearchAuditYear : public test::LedgerYearTest {
protected:
    // The base set-up has to run first, because the statement on Firma needs its database. The
    // values set here come back in expected texts: the phone number in the lock messages, the
    // company name as the first line of the printed audit.
    void SetUp() override {
        LedgerYearTest::SetUp();
        InstallSettings::setMasterPassword("sesame");
        InstallSettings::setValue("SUPPORT", "Phone1", "012 345 6789");
        db().execute("DELETE FROM Firma; INSERT INTO Firma (Naam) VALUES ('Acme Trading')");
    }
    // DetailDeleteChecks is a global that delete-all switches off while it removes detail rows. It
    // is put back here so that a test that ends halfway cannot hand the next one a switched-off
    // check.
    void TearDown() override {
        DetailDeleteChecks = true;
        LedgerYearTest::TearDown();
    }

    using LedgerYearTest::account;
    // The using-declaration above keeps the base's two-argument overload visible, which this one
    // would otherwise hide. The generated name matters to the search window test, which expects
    // the list entry "200/000 - Account 200/000".
    void account(const std::string& no) { account(no, "Account " + no); }

    // Inserts through SQL, past the ledger's datasets, and returns the new row's id, which the
    // tests use as the leg's Nr. Texts are put between quotes as they are, so they must not hold
    // an apostrophe.
    int64_t leg(const LegRow& l) {
        auto text = [](const std::string& s) { return s.empty() ? std::string("NULL") : "'" + s + "'"; };
        auto num = [](const std::string& s) { return s.empty() ? std::string("NULL") : s; };
        // The values follow this column list and not the order of LegRow: the period is second
        // here but last in the struct.
        db().execute("INSERT INTO Transaksies (GBRek, Periode, Datum, BetaalVerw, Faktuur, Debiet, Krediet, Hoev, "
                     "ReconBTW, Besonderhede) VALUES (" + text(l.acc) + ", " + num(l.period) + ", " + text(l.date) + ", " +
                     text(l.ref) + ", " + text(l.invoice) + ", " + num(l.debit) + ", " + num(l.credit) + ", " +
                     num(l.hoev) + ", " + text(l.recon) + ", " + text(l.text) + ")");
        return db().lastInsertRowid();
    }
    // KredDet.No holds the Nr of the leg the row belongs to. Nothing here checks that such a leg
    // exists, and DeleteAll uses that to write an orphan.
    void detail(int64_t nr, const std::string& text) {
        db().execute("INSERT INTO KredDet (No, Beskrywing) VALUES (" + std::to_string(nr) + ", '" + text + "')");
    }
    int count(const std::string& sql) {
        sqlite3_stmt* st = db().prepare(sql);
        // Without a row the result is -1, so a query that yields nothing cannot pass for a count
        // of zero.
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        // A statement left standing on a row would keep its read open, so it is reset as soon as
        // the number has been copied out.
        sqlite3_reset(st);
        return n;
    }
    // Gives one text per row with the columns joined by a bar, such as "100/000|0.25"; a query
    // without rows gives an empty vector.
    std::vector<std::string> rows(const std::string& sql) { return test::sqlRows(db().handle(), sql); }

    // Shows the ledger window as the year menu does and runs `steps` while it is up.
    void withWindow(const std::function<void()>& steps) {
        // A failed ASSERT inside `steps` returns from that lambda alone, so the click on BitBtn1
        // still follows and the ledger window does not stay open.
        test::runModal(*GrootbForm, [&] {
            steps();
            GrootbForm->BitBtn1->click();
        });
    }
    // The ledger's "&Edit" with the master password.
    void unlockLedger(test::ModalDriver& driver) {
        // The three dialogs open inside trigger(), which does not return until they are answered,
        // so they are queued beforehand in the order they appear. The text here is just the
        // opening of the message; DeleteAll expects a longer part of it.
        driver.expect({"General Leger may not be edited", mrOk});
        driver.expect({"Password", mrOk, QString("sesame")});
        driver.expect({"General Ledger can now be edited", mrOk});
        GrootbForm->Redigeer1->trigger();
        // Callers count on this state: with the grid unlocked, delete-all goes to its warning
        // without asking for the password. The ASSERT leaves only this method, and the caller's
        // steps go on.
        ASSERT_FALSE(GrootbForm->legsGridLocked());
    }
    // Both halves are needed: `pending` counts queued dialogs that did not come, `unexpected`
    // names dialogs that nobody queued. Called after withWindow, it also covers whatever appeared
    // while the ledger window was closing.
    static void noSurprises(const test::ModalDriver& driver) {
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    }
};

// The texts of a row of the result list, the hidden Nr last.
std::vector<std::string> listedRow(QTreeWidgetItem* item) {
    // The result is one longer than the column count: the ten visible texts, then the Nr that the
    // list keeps under kNrRole on column 0.
    std::vector<std::string> out;
    for (int c = 0; c < item->columnCount(); ++c) out.push_back(item->text(c).toStdString());
    out.push_back(std::to_string(item->data(0, TGBSoekForm::kNrRole).toLongLong()));
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------- search rules

TEST(SearchRules, TextsAreComparedInUpperCaseAnywhere) {
    struct Case {
        const char* text;
        const char* needle;  // as the search holds it: upper case
        bool holds;
    };
    // The needle is already in upper case, so only the text is converted. That can change its
    // length: "straße" becomes "STRASSE" and so holds the seven-letter needle. Accents are kept,
    // which is why "Ünion" does not hold "UNION". An empty needle is held by nothing, unlike an
    // ordinary substring test.
    const Case cases[] = {
        {"abcCHQ1002x", "CHQ100", true}, {"chq1002", "CHQ1002", true}, {"CHQ", "CHQ1", false},
        {"", "A", false},                {"anything", "", false},      {"xy", "Y", true},
        {"Café Noir", "CAFÉ", true},     {"straße", "STRASSE", true},  {"Ünion", "UNION", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ledger::holdsUpper(c.text, c.needle), c.holds) << c.text << " / " << c.needle;
}

TEST(SearchRules, PercentageHasOneDecimalAndAPoint) {
    struct Case {
        int position, count;
        const char* text;
    };
    // The result is rounded to one decimal, so 2 of 3 (66.66...) gives 66.7 and 1 of 3 gives 33.3.
    // A count of zero must give "0.0 %" instead of dividing by it.
    const Case cases[] = {{3, 8, "37.5 %"}, {1, 3, "33.3 %"}, {2, 3, "66.7 %"}, {8, 8, "100.0 %"}, {0, 0, "0.0 %"}};
    for (const Case& c : cases)
        EXPECT_EQ(ledger::searchPercentage(c.position, c.count).toStdString(), c.text) << c.position << "/" << c.count;
}

// ---------------------------------------------------------------------------------- the search window

namespace {

// One run of the search window: the wanted state of the two check boxes, the texts to type, the
// account range and the rows that must be listed. A text is typed only when its box is checked, so
// for an unchecked box it is just a placeholder.
struct SearchCase {
    const char* name;
    bool byRef;
    const char* ref;
    bool byInvoice;
    const char* invoice;
    int begin, end;  // entries of BeginList and EindList; -1 keeps the window's choice
    std::vector<std::string> found;  // "account ref invoice" of each listed row, in order
};

}  // namespace

class LedgerSearch : public SearchAuditYear, public ::testing::WithParamInterface<SearchCase> {
protected:
    // The five accounts become list entries 0 to 4 in this order, so a range of 1 to 3 means
    // 100/000 to 100/999, with 099/999 and 200/000 just outside on either side.
    void writeLedger() {
        for (const char* a : {"099/999", "100/000", "100/500", "100/999", "200/000"}) account(a);
        leg({"099/999", "2024-03-02", "chq1", "", "10", ""});
        leg({"100/000", "2024-03-03", "XCHQ12Y", "INV7", "", "20"});
        // The invoice holds "chq" while the reference does not. A search on references alone must
        // leave this leg out, which shows that the two fields are not mixed up.
        leg({"100/500", "2024-03-04", "EFT9", "chq-INV", "30", ""});
        leg({"100/999", "2024-03-05", "CHQ3", "", "", "40"});
        leg({"200/000", "2024-03-06", "Chq4", "INV8", "50", ""});
        // Reference and invoice are NULL here, and no case may list this leg.
        leg({"200/000", "2024-03-07", "", "", "60", ""});
    }
};

TEST_P(LedgerSearch, ListsTheLegsOfTheRangeThatHoldTheTexts) {
    writeLedger();
    const SearchCase& c = GetParam();
    test::ModalDriver driver;
    withWindow([&] {
        TGBSoekForm f;
        // A click toggles, so it is made only when the box is not yet in the wanted state; the
        // window starts with the reference box checked and the invoice box clear. Clicking, rather
        // than setting the state, also runs the handler that opens the text field.
        if (f.VerwCheck->isChecked() != c.byRef) test::click(f.VerwCheck);
        if (f.FaktCheck->isChecked() != c.byInvoice) test::click(f.FaktCheck);
        if (c.byRef) test::typeInto(f.VerwEdit, c.ref);
        if (c.byInvoice) test::typeInto(f.FaktEdit, c.invoice);
        if (c.begin >= 0) f.BeginList->setCurrentIndex(c.begin);
        if (c.end >= 0) f.EindList->setCurrentIndex(c.end);
        test::click(f.SoekButton);
        std::vector<std::string> found;
        for (int i = 0; i < f.SList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = f.SList->topLevelItem(i);
            // Columns 0, 3 and 4 are the account, reference and invoice. Trimming drops the blank
            // left by an empty invoice, so the first leg reads "099/999 chq1".
            found.push_back((item->text(0) + " " + item->text(3) + " " + item->text(4)).trimmed().toStdString());
        }
        EXPECT_EQ(found, c.found);
        // Whatever the outcome, also with nothing found, the window must be ready for another
        // search: button enabled, progress bar at zero and percentage text gone.
        EXPECT_TRUE(f.SoekButton->isEnabled());
        EXPECT_EQ(f.P->value(), 0);
        EXPECT_TRUE(f.PersLabel->text().isEmpty());
    });
    noSurprises(driver);
}

// With both boxes checked each field is tried separately and a leg is listed once per hit: 100/000
// has CHQ in its reference and INV in its invoice and appears twice, while 100/500 (EFT9, chq-INV)
// matches on the invoice alone and appears once. In the range case "q" finds the legs on entries 1
// and 3, the two ends, while 100/500 between them has no q in its reference.
INSTANTIATE_TEST_SUITE_P(
    Cases, LedgerSearch,
    ::testing::Values(
        SearchCase{"LowerCaseFindsUpperCaseInside", true, "chq", false, "", -1, -1,
                   {"099/999 chq1", "100/000 XCHQ12Y INV7", "100/999 CHQ3", "200/000 Chq4 INV8"}},
        SearchCase{"InvoiceOnly", false, "", true, "inv", -1, -1,
                   {"100/000 XCHQ12Y INV7", "100/500 EFT9 chq-INV", "200/000 Chq4 INV8"}},
        SearchCase{"BothBoxesListALegTwice", true, "CHQ", true, "INV", -1, -1,
                   {"099/999 chq1", "100/000 XCHQ12Y INV7", "100/000 XCHQ12Y INV7", "100/500 EFT9 chq-INV",
                    "100/999 CHQ3", "200/000 Chq4 INV8", "200/000 Chq4 INV8"}},
        SearchCase{"RangeOfOneGroupBothEndsIncluded", true, "q", false, "", 1, 3,
                   {"100/000 XCHQ12Y INV7", "100/999 CHQ3"}},
        SearchCase{"EmptyTextFindsNothing", true, "", false, "", -1, -1, {}},
        SearchCase{"EmptyInvoiceTextFindsNothingForItsBox", true, "EFT", true, "", -1, -1, {"100/500 EFT9 chq-INV"}},
        SearchCase{"NoBoxCheckedFindsNothing", false, "", false, "", -1, -1, {}},
        SearchCase{"TextNowhere", true, "ZZZ", true, "ZZZ", -1, -1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchAuditYear, SearchWindowStartsWithTheWholeChartAndTheReferenceBox) {
    for (const char* a : {"100/000", "200/000", "300/000"}) account(a);
    withWindow([&] {
        TGBSoekForm f;
        EXPECT_EQ(f.objectName(), "GBSoekForm");
        ASSERT_EQ(f.BeginList->count(), 3);
        EXPECT_EQ(f.BeginList->itemText(1).toStdString(), "200/000 - Account 200/000");
        EXPECT_EQ(f.BeginList->currentIndex(), 0);
        // The end list starts on its last entry and the begin list on its first, so a search
        // without any choice covers the whole chart.
        EXPECT_EQ(f.EindList->currentIndex(), 2);
        EXPECT_TRUE(f.VerwCheck->isChecked());
        EXPECT_FALSE(f.FaktCheck->isChecked());
        EXPECT_TRUE(f.VerwEdit->isEnabled());
        EXPECT_FALSE(f.FaktEdit->isEnabled());
        EXPECT_FALSE(f.FaktLabel->isEnabled());
        EXPECT_TRUE(f.SoekButton->isDefault());
        // A closed field takes the button face colour and an open one the base colour. Both are
        // read from the style's standard palette, so the check holds under any style.
        EXPECT_EQ(f.FaktEdit->palette().color(QPalette::Base), f.style()->standardPalette().color(QPalette::Button));
        // The account table is needed only to fill the two lists and must not stay open
        // afterwards.
        EXPECT_FALSE(f.KodeTable.active());

        const QStringList captions = {"GBRek", "Account", "Date", "Ref", "Invoice", "Amt", "Debit", "Credit", "Recon", "Details"};
        // In step with the captions. The -1 for Recon means that its width is not checked.
        const int widths[] = {75, 120, 100, 75, 75, 60, 75, 75, -1, 250};
        ASSERT_EQ(f.SList->columnCount(), captions.size());
        for (int i = 0; i < captions.size(); ++i) {
            EXPECT_EQ(f.SList->headerItem()->text(i), captions[i]);
            if (widths[i] > 0) {
                EXPECT_EQ(f.SList->columnWidth(i), widths[i]) << i;
            }
        }

        // The invoice pair opens and closes with its box; closing empties the text.
        test::click(f.FaktCheck);
        EXPECT_TRUE(f.FaktEdit->isEnabled());
        EXPECT_TRUE(f.FaktLabel->isEnabled());
        EXPECT_EQ(f.FaktEdit->palette().color(QPalette::Base), f.style()->standardPalette().color(QPalette::Base));
        test::typeInto(f.FaktEdit, "INV");
        // The second click on the same box closes the pair again, now with a text in the field, so
        // the empty text below is the result of closing.
        test::click(f.FaktCheck);
        EXPECT_FALSE(f.FaktEdit->isEnabled());
        EXPECT_TRUE(f.FaktEdit->text().isEmpty());
        test::click(f.VerwCheck);
        EXPECT_FALSE(f.VerwEdit->isEnabled());
        EXPECT_FALSE(f.VerwLabel->isEnabled());
    });
}

TEST_F(SearchAuditYear, AResultRowShowsTheLegsFieldsAsTheirTexts) {
    account("100/000", "Bank");
    // Positional order is account, date, reference, invoice, debit, credit, quantity, recon,
    // details: 150.5 is the debit, the credit is NULL and 2.5 is the quantity.
    const int64_t nr = leg({"100/000", "2024-03-05", "CHQ7", "INV1", "150.5", "", "2.5", "R", "Cheque to supplier"});
    withWindow([&] {
        TGBSoekForm f;
        test::typeInto(f.VerwEdit, "chq");
        test::click(f.SoekButton);
        ASSERT_EQ(f.SList->topLevelItemCount(), 1);
        // The list does not follow the order of LegRow: the quantity comes before the debit and
        // credit. The date is shown with slashes, and the NULL credit as an empty text rather than
        // 0.
        EXPECT_EQ(listedRow(f.SList->topLevelItem(0)),
                  (std::vector<std::string>{"100/000", "Bank", "2024/03/05", "CHQ7", "INV1", "2.5", "150.5", "", "R",
                                            "Cheque to supplier", std::to_string(nr)}));
    });
}

TEST_F(SearchAuditYear, TheLedgersOwnFilterComesBackAfterTheSearch) {
    for (const char* a : {"100/000", "200/000", "300/000"}) account(a);
    leg({"100/000", "2024-03-05", "CHQ1", "", "1", ""});
    leg({"300/000", "2024-03-05", "CHQ3", "", "1", ""});
    withWindow([&] {
        // This is the ledger window's own dataset and not a copy, so whatever the search leaves
        // changed on it would show in the ledger.
        Dataset& t1 = *GrootbForm->Table1;
        t1.setFilter("GBRek <> '200/000'");
        t1.setFiltered(true);
        TGBSoekForm f;
        test::typeInto(f.VerwEdit, "CHQ");
        test::click(f.SoekButton);
        // Text, switch and row count are checked separately, since a filter could come back as
        // text without being applied. Two of the three accounts pass it.
        EXPECT_EQ(f.SList->topLevelItemCount(), 2);
        EXPECT_EQ(t1.filter(), "GBRek <> '200/000'");
        EXPECT_TRUE(t1.filtered());
        EXPECT_EQ(t1.recordCount(), 2);

        // An unfiltered ledger stays unfiltered, with its text kept.
        t1.setFiltered(false);
        // The text is set while filtering is off. Had the search switched filtering on, the count
        // would be 1 instead of 3.
        t1.setFilter("GBRek = '100/000'");
        test::click(f.SoekButton);
        EXPECT_EQ(t1.filter(), "GBRek = '100/000'");
        EXPECT_FALSE(t1.filtered());
        EXPECT_EQ(t1.recordCount(), 3);
    });
}

TEST_F(SearchAuditYear, TheSearchLetsTheWindowLiveWithItsButtonDisabled) {
    account("100/000");
    account("200/000");
    withWindow([&] {
        // Enough legs, with texts beyond ASCII, that the search takes longer than a few turns of the event loop.
        db().execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
                     "INSERT INTO Transaksies (GBRek, Periode, Datum, BetaalVerw, Debiet) "
                     "SELECT CASE WHEN i % 2 = 0 THEN '100/000' ELSE '200/000' END, 1, '2024-03-05', "
                     "'Réf' || i, 1 FROM n");
        // The 300000 legs were written by SQL, so the open ledger has to read them again before
        // the search can meet them. Even numbers went to 100/000 and odd ones to 200/000.
        GrootbForm->Table2->refresh();
        ASSERT_EQ(GrootbForm->TransTable->recordCount(), 300000);
        TGBSoekForm f;
        // The lower-case é must match "Réf" in the legs, so the comparison cannot take a shortcut
        // for plain ASCII texts.
        test::typeInto(f.VerwEdit, "réf29999");
        int turns = 0;
        bool enabledWhileRunning = false, closedWhileRunning = false;
        QTimer probe;
        probe.setInterval(1);
        // The timer can fire during the search only if the search itself lets events through. Each
        // such turn records whether the button was enabled and tries to close the window, which
        // has to be refused until the search is done.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!f.searching()) return;
            ++turns;
            enabledWhileRunning = enabledWhileRunning || f.SoekButton->isEnabled();
            f.close();
            closedWhileRunning = closedWhileRunning || !f.isVisible();
        });
        probe.start();
        // The window must really be visible, because the probe recognises a refused close by the
        // window still being shown.
        f.show();
        test::click(f.SoekButton);
        probe.stop();
        // Without at least one turn during the search the two checks below would pass without
        // having tested anything.
        EXPECT_GT(turns, 0);
        EXPECT_FALSE(enabledWhileRunning);
        EXPECT_FALSE(closedWhileRunning);
        EXPECT_TRUE(f.SoekButton->isEnabled());
        // Réf29999 and Réf299990 to Réf299999.
        EXPECT_EQ(f.SList->topLevelItemCount(), 11);
        // The same close that was refused during the search has to work once it has ended.
        f.close();
        EXPECT_FALSE(f.isVisible());
    });
}

// ---------------------------------------------------------------------------------- the double click

namespace {

// Goes by the Nr, because two legs can have identical texts in every column. The item stays owned
// by the list; the result is null when the leg is not listed.
QTreeWidgetItem* rowOfNr(TGBSoekForm& f, int64_t nr) {
    for (int i = 0; i < f.SList->topLevelItemCount(); ++i)
        if (f.SList->topLevelItem(i)->data(0, TGBSoekForm::kNrRole).toLongLong() == nr) return f.SList->topLevelItem(i);
    return nullptr;
}

// Makes the row current as a real double click would, then emits the signal directly, so no mouse
// position or visible row is needed.
void doubleClick(TGBSoekForm& f, QTreeWidgetItem* item) {
    f.SList->setCurrentItem(item);
    emit f.SList->itemDoubleClicked(item, 0);
}

}  // namespace

TEST_F(SearchAuditYear, DoubleClickFindsTheSecondOfTwoIdenticalLegs) {
    account("100/000");
    account("200/000");
    leg({"100/000", "2024-03-01", "CHQ1", "INV1", "10", ""});
    leg({"200/000", "2024-03-02", "CHQ1", "INV1", "10", ""});
    leg({"200/000", "2024-03-02", "CHQ1", "INV1", "10", ""});
    // Has to be read before the next insert, which changes the last row id. This leg and the one
    // before it differ only in their Nr.
    const int64_t second = db().lastInsertRowid();
    leg({"200/000", "2024-03-03", "CHQ1", "INV1", "10", ""});
    test::ModalDriver driver;
    withWindow([&] {
        TGBSoekForm f;
        int result = test::runModal(f, [&] {
            test::typeInto(f.VerwEdit, "chq1");
            test::click(f.SoekButton);
            ASSERT_EQ(f.SList->topLevelItemCount(), 4);
            QTreeWidgetItem* item = rowOfNr(f, second);
            ASSERT_NE(item, nullptr);
            doubleClick(f, item);
        });
        (void)result;
        EXPECT_FALSE(f.isVisible());
        // The double click moves two cursors: the accounts to the leg's account, then that
        // account's legs to the very leg. Stopping on the first match by text would leave Table2
        // on the twin.
        EXPECT_EQ(GrootbForm->Table1->field("GBRek").asString(), "200/000");
        EXPECT_EQ(GrootbForm->Table2->field("Nr").asInteger(), second);
    });
    noSurprises(driver);
}

TEST_F(SearchAuditYear, DoubleClickOnARowTheLedgerCannotShowKeepsTheWindowOpen) {
    account("100/000");
    account("200/000");
    const int64_t kept = leg({"100/000", "2024-03-01", "CHQ1", "", "10", ""});
    const int64_t gone = leg({"100/000", "2024-03-02", "CHQ2", "", "10", ""});
    leg({"200/000", "2024-03-02", "CHQ3", "", "10", ""});
    test::ModalDriver driver;
    withWindow([&] {
        TGBSoekForm f;
        test::runModal(f, [&] {
            test::typeInto(f.VerwEdit, "CHQ");
            test::click(f.SoekButton);
            ASSERT_EQ(f.SList->topLevelItemCount(), 3);

            // The ledger window's own filter hides the account.
            GrootbForm->Table1->setFilter("GBRek = '100/000'");
            GrootbForm->Table1->setFiltered(true);
            driver.expect({"Grootboekrekening nie gevind", mrOk});
            // The list is in account order, so index 2 is the leg of 200/000, after the two legs
            // of 100/000.
            doubleClick(f, f.SList->topLevelItem(2));
            EXPECT_TRUE(f.isVisible());

            // The leg has gone since the search.
            db().execute("DELETE FROM Transaksies WHERE Nr = " + std::to_string(gone));
            // Until it is refreshed, the dataset would still hold the deleted leg and the double
            // click would find it.
            GrootbForm->Table2->refresh();
            driver.expect({"Transaksie nie gevind", mrOk});
            doubleClick(f, rowOfNr(f, gone));
            EXPECT_TRUE(f.isVisible());

            // After two refusals a leg that can still be reached must work as usual and close the
            // window.
            doubleClick(f, rowOfNr(f, kept));
        });
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(GrootbForm->Table2->field("Nr").asInteger(), kept);
    });
    noSurprises(driver);
}

TEST_F(SearchAuditYear, TheTransactionCommandOpensAndFreesTheSearch) {
    account("100/000");
    test::ModalDriver driver;
    bool seen = false;
    withWindow([&] {
        EXPECT_TRUE(GrootbForm->Transaksie1->isEnabled());
        // The search window runs inside trigger(), so the handler must be queued first. While it
        // is up the global GBSoekForm points to it, and the check after trigger() needs that
        // pointer to be null again.
        driver.expectWindow({"GBSoekForm", [&](QWidget* w) {
                                 seen = w == GBSoekForm && GBSoekForm != nullptr;
                                 test::click(static_cast<TGBSoekForm*>(w)->VoltooiButton);
                             }});
        GrootbForm->Transaksie1->trigger();
        EXPECT_EQ(GBSoekForm, nullptr);
    });
    EXPECT_TRUE(seen);
    noSurprises(driver);
}

// ---------------------------------------------------------------------------------- the audit window

namespace {

std::vector<std::string> gridCaptions(DBGrid* g) {
    std::vector<std::string> out;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        out.push_back(g->model()->headerData(c, Qt::Horizontal).toString().toStdString());
    return out;
}

}  // namespace

TEST_F(SearchAuditYear, TheAuditGridShowsEveryLegLockedInTheButtonFaceColour) {
    account("100/000");
    account("200/000");
    // The 200/000 leg is written first, yet row 0 of the grid must show 100/000: the order is by
    // account and not by Nr.
    leg({"200/000", "2024-03-01", "A", "", "10", ""});
    leg({"100/000", "2024-03-01", "B", "", "", "10"});
    withWindow([&] {
        // A leg written behind the ledger window's back shows once the audit opens.
        leg({"300/000", "2024-03-02", "C", "", "5", ""});
        TOuditForm f;
        EXPECT_EQ(f.windowTitle(), "Audit");
        EXPECT_EQ(gridCaptions(f.Grid), (std::vector<std::string>{"Nr", "GLAcc", "Per", "Date", "Ref", "Invoice", "Qty",
                                                                 "Debit", "Credit", "Control", "Recon", "Details"}));
        ASSERT_EQ(f.Grid->model()->rowCount(), 3);
        EXPECT_EQ(f.Grid->model()->index(0, 1).data().toString(), "100/000");
        EXPECT_EQ(f.Grid->model()->index(2, 1).data().toString(), "300/000");
        EXPECT_TRUE(f.Grid->isReadOnly());
        // The grid's colour is set through its style sheet, so the check looks for the colour's
        // name in that text instead of asking the palette.
        EXPECT_NE(f.Grid->styleSheet().indexOf(QPalette().color(QPalette::Button).name()), -1);
        for (NavButton b : {NavButton::First, NavButton::Prior, NavButton::Next, NavButton::Last, NavButton::Insert,
                            NavButton::Delete, NavButton::Post, NavButton::Cancel})
            EXPECT_FALSE(f.DBNavigator1->button(b)->isHidden());
        // Editing goes through the window's own Edit button, which asks for the password, so the
        // navigator's Edit button is hidden. Insert and Delete stay visible but disabled while the
        // grid is locked.
        EXPECT_TRUE(f.DBNavigator1->button(NavButton::Edit)->isHidden());
        EXPECT_FALSE(f.DBNavigator1->button(NavButton::Insert)->isEnabled());
        EXPECT_FALSE(f.DBNavigator1->button(NavButton::Delete)->isEnabled());
        EXPECT_EQ(f.BitBtn1->text(), "Print");
        EXPECT_EQ(f.BitBtn2->text(), "Edit");
        EXPECT_EQ(f.BitBtn3->text(), "Check");
        EXPECT_EQ(f.BitBtn4->text(), "Research codes");
        EXPECT_EQ(f.VoltooiButton->text(), "Done");
    });
}

TEST_F(SearchAuditYear, CheckWritesTheRunningNetInAccountOrder) {
    account("100/000");
    account("200/000");
    // Written out of account order: the check goes by account.
    const int64_t credit = leg({"200/000", "2024-03-01", "", "", "", "100"});
    const int64_t debit = leg({"100/000", "2024-03-01", "", "", "100", ""});
    test::ModalDriver driver;
    withWindow([&] {
        TOuditForm f;
        // Puts the cursor on the last leg so that standing on record 1 afterwards is the work of
        // the check.
        GrootbForm->TransTable->last();
        test::click(f.BitBtn3);
        EXPECT_EQ(GrootbForm->TransTable->recNo(), 1);
        // Kontrole is the running sum of debit minus credit: 100 after the first leg, then 100 -
        // 100 = 0 after the second. In the order of writing it would have been -100 and then 0.
        EXPECT_EQ(GrootbForm->TransTable->field("Kontrole").asMoney(), test::M("100"));
        // recNo counts from 1 and the grid's row from 0, so both name the first leg.
        EXPECT_EQ(f.Grid->datasetModel()->datasetRow(), 0);
    });
    EXPECT_EQ(rows("SELECT Nr, Kontrole FROM Transaksies ORDER BY GBRek"),
              (std::vector<std::string>{std::to_string(debit) + "|100", std::to_string(credit) + "|0"}));
    noSurprises(driver);
}

TEST_F(SearchAuditYear, CheckCountsEmptySidesAsZeroAndExactly) {
    for (const char* a : {"100/000", "200/000", "300/000"}) account(a);
    // Traced through: 0.1, then 0.1 + 0.2 - 0.05 = 0.25, then unchanged by the leg with two empty
    // sides, then 0.25 - 0.25 = 0. Summed as binary fractions, amounts like 0.1 and 0.2 would not
    // come out exactly.
    leg({"100/000", "2024-03-01", "", "", "0.1", ""});
    leg({"100/000", "2024-03-02", "", "", "0.2", "0.05"});
    leg({"200/000", "2024-03-01", "", "", "", ""});
    leg({"300/000", "2024-03-01", "", "", "", "0.25"});
    withWindow([&] {
        // Called directly, without the audit window. The return value is the net after the last
        // leg, which is zero when the ledger balances.
        EXPECT_EQ(ledger::writeControlTotals(*GrootbForm->TransTable), test::M("0"));
    });
    EXPECT_EQ(rows("SELECT GBRek, Kontrole FROM Transaksies ORDER BY Nr"),
              (std::vector<std::string>{"100/000|0.1", "100/000|0.25", "200/000|0.25", "300/000|0"}));
}

TEST_F(SearchAuditYear, ACheckThatFailsPartWayWritesNoControlTotal) {
    account("100/000");
    account("200/000");
    leg({"100/000", "2024-03-01", "", "", "10", ""});
    const int64_t second = leg({"100/000", "2024-03-02", "", "", "20", ""});
    leg({"200/000", "2024-03-01", "", "", "", "30"});
    // A known value on all legs makes a partly written check visible, as neither 10 nor 30 could
    // be mistaken for 7.
    db().execute("UPDATE Transaksies SET Kontrole = 7");
    // Refuses the second leg, so the check fails after it has already written a total to the first
    // one.
    db().execute("CREATE TRIGGER refuse BEFORE UPDATE OF Kontrole ON Transaksies WHEN NEW.Nr = " +
                 std::to_string(second) + " BEGIN SELECT RAISE(ABORT, 'control refused'); END");
    test::ModalDriver driver;
    withWindow([&] {
        TOuditForm f;
        driver.expect({"control refused", mrOk});
        test::click(f.BitBtn3);
        // The failed check has to end its own transaction, otherwise later writes would land
        // inside it. The dataset must show 7 again as well, not the 10 it had reached for the
        // first leg.
        EXPECT_FALSE(db().inTransaction());
        EXPECT_EQ(GrootbForm->TransTable->recNo(), 1);
        EXPECT_EQ(GrootbForm->TransTable->field("Kontrole").asMoney(), test::M("7"));
    });
    // DISTINCT gives the single row "7" only when all three legs kept their old value.
    EXPECT_EQ(rows("SELECT DISTINCT Kontrole FROM Transaksies"), (std::vector<std::string>{"7"}));
    noSurprises(driver);
}

TEST_F(SearchAuditYear, ResearchCodesStopsOnTheFirstLegWithoutAnAccount) {
    for (const char* a : {"100/000", "200/000", "400/000"}) account(a);
    leg({"100/000", "2024-03-01", "", "", "1", ""});
    leg({"200/000", "2024-03-01", "", "", "1", ""});
    // This leg and the next have no account in the chart. One message is expected, so the check
    // must stop here and not go on to 350/000.
    leg({"300/000", "2024-03-01", "", "", "1", ""});
    leg({"350/000", "2024-03-01", "", "", "1", ""});
    leg({"400/000", "2024-03-01", "", "", "1", ""});
    test::ModalDriver driver;
    withWindow([&] {
        TOuditForm f;
        driver.expect({"Account Number not find.", mrOk});
        test::click(f.BitBtn4);
        EXPECT_EQ(GrootbForm->TransTable->recNo(), 3);
        EXPECT_EQ(GrootbForm->TransTable->field("GBRek").asString(), "300/000");
        // Checked between the two runs: the message has been used up, so the second run has none
        // waiting and any dialog it raised would count as unexpected.
        EXPECT_EQ(driver.pending(), 0);

        // With the chart complete nothing is said and the grid ends on the last leg.
        account("300/000");
        account("350/000");
        // The accounts were added by SQL, and the check looks them up in this dataset, so it has
        // to be read again.
        GrootbForm->HTable->refresh();
        GrootbForm->TransTable->first();
        test::click(f.BitBtn4);
        EXPECT_EQ(GrootbForm->TransTable->recNo(), 5);
    });
    noSurprises(driver);
}

struct AuditLockCase {
    const char* name;
    // Without a value the password prompt is cancelled; this is a different case from a wrong
    // password, which gets an answer.
    std::optional<QString> password;
    // The message that follows the prompt; empty when none may follow, as after a cancelled
    // prompt.
    const char* answer;
    bool unlocked;
};

class AuditLock : public SearchAuditYear, public ::testing::WithParamInterface<AuditLockCase> {};

TEST_P(AuditLock, OnlyTheMasterPasswordLetsTheAuditGridBeEdited) {
    account("100/000");
    leg({"100/000", "2024-03-01", "A", "", "10", ""});
    leg({"100/000", "2024-03-02", "B", "", "10", ""});
    const AuditLockCase& c = GetParam();
    test::ModalDriver driver;
    withWindow([&] {
        {
            // Lives in an inner block so that it is gone before the next audit window is made;
            // both work on the same TransTable.
            TOuditForm f;
            driver.expect({"GENERAL LEDGER MAY NOT BE EDITED. CONTACT ZOLK ON\r\n012 345 6789 TO GET PASSWORD", mrOk});
            if (c.password) driver.expect({"Password", mrOk, *c.password});
            else driver.expect({"Password", mrCancel});
            if (*c.answer) driver.expect({c.answer, mrOk});
            test::click(f.BitBtn2);
            EXPECT_EQ(f.unlocked(), c.unlocked);
            EXPECT_EQ(f.Grid->isReadOnly(), !c.unlocked);
            EXPECT_NE(f.Grid->styleSheet().indexOf(QPalette().color(c.unlocked ? QPalette::Base : QPalette::Button).name()), -1);
            for (NavButton b : {NavButton::Insert, NavButton::Delete})
                EXPECT_EQ(f.DBNavigator1->button(b)->isEnabled(), c.unlocked);
            // The browsing buttons work either way.
            GrootbForm->TransTable->first();
            test::click(f.DBNavigator1->button(NavButton::Next));
            EXPECT_EQ(GrootbForm->TransTable->recNo(), 2);
            test::click(f.DBNavigator1->button(NavButton::First));
            EXPECT_EQ(GrootbForm->TransTable->recNo(), 1);
            // Locked, the legs refuse to be changed through the audit; unlocked, the number still cannot be typed.
            EXPECT_EQ(GrootbForm->TransTable->edit(), c.unlocked);
            // Leaves the edit state that the line above opened, so that the changes made through
            // the grid below start from a record that is not being edited.
            if (c.unlocked) GrootbForm->TransTable->cancel();
            const QModelIndex nr = f.Grid->model()->index(0, 0), ref = f.Grid->model()->index(0, 4);
            EXPECT_FALSE(f.Grid->model()->flags(nr) & Qt::ItemIsEditable);
            // The number refuses a value even in an unlocked grid, not just in its flags but also
            // when a value is set directly.
            EXPECT_FALSE(f.Grid->model()->setData(nr, 999));
            EXPECT_EQ(static_cast<bool>(f.Grid->model()->flags(ref) & Qt::ItemIsEditable), c.unlocked);
            if (c.unlocked) {
                EXPECT_TRUE(f.Grid->model()->setData(ref, "NEWREF"));
                // Setting the cell changes only the record being edited; the navigator's Post
                // writes it to the table, where the query at the end looks for it.
                test::click(f.DBNavigator1->button(NavButton::Post));
            }
        }
        // The next audit window starts locked again, and the ledger's dataset takes edits again once it is gone.
        TOuditForm next;
        EXPECT_FALSE(next.unlocked());
        EXPECT_TRUE(next.Grid->isReadOnly());
        EXPECT_FALSE(next.DBNavigator1->button(NavButton::Insert)->isEnabled());
    });
    // The first leg carries the new reference only when the grid was unlocked; the second was not
    // touched in any case.
    EXPECT_EQ(rows("SELECT BetaalVerw FROM Transaksies ORDER BY Nr"),
              (std::vector<std::string>{c.unlocked ? "NEWREF" : "A", "B"}));
    // The lock works through a hook on TransTable, which outlives the audit windows. A hook left
    // behind would refuse edits in the ledger and call into a window that is gone.
    EXPECT_FALSE(static_cast<bool>(GrootbForm->TransTable->beforeEdit));
    noSurprises(driver);
}

// The wrong password differs from the right one only in its first letter's case, so the comparison
// has to be case-sensitive.
INSTANTIATE_TEST_SUITE_P(Passwords, AuditLock,
                         ::testing::Values(AuditLockCase{"Right", QString("sesame"), "Transactions can now be edited", true},
                                           AuditLockCase{"Wrong", QString("Sesame"), "Incorrect password", false},
                                           AuditLockCase{"Cancelled", std::nullopt, "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchAuditYear, ALegDeletedInTheAuditTakesItsDetailRows) {
    account("100/000");
    const int64_t keep = leg({"100/000", "2024-03-01", "A", "", "10", ""});
    const int64_t drop = leg({"100/000", "2024-03-02", "B", "", "20", ""});
    detail(keep, "kept");
    detail(drop, "one");
    detail(drop, "two");
    test::ModalDriver driver;
    withWindow([&] {
        TOuditForm f;
        // Three dialogs in a row, answered in this order by the one click on Edit. Deleting needs
        // the unlocked grid, as the navigator's Delete button is disabled before that.
        driver.expect({"GENERAL LEDGER MAY NOT BE EDITED", mrOk});
        driver.expect({"Password", mrOk, QString("sesame")});
        driver.expect({"Transactions can now be edited", mrOk});
        test::click(f.BitBtn2);
        // The navigator deletes the current record, so the cursor must stand on the right leg
        // first.
        ASSERT_TRUE(GrootbForm->TransTable->locate("Nr", {Value(drop)}));
        driver.expect({"Delete record?", mrYes});
        test::click(f.DBNavigator1->button(NavButton::Delete));
        EXPECT_FALSE(db().inTransaction());
    });
    EXPECT_EQ(rows("SELECT Nr FROM Transaksies"), (std::vector<std::string>{std::to_string(keep)}));
    // Both detail rows of the deleted leg are gone while the row of the other leg remains, so the
    // deletion goes by the leg's number.
    EXPECT_EQ(rows("SELECT No, Beskrywing FROM KredDet"), (std::vector<std::string>{std::to_string(keep) + "|kept"}));
    noSurprises(driver);
}

TEST_F(SearchAuditYear, ALegWhoseDeletionFailsKeepsItsDetailRows) {
    account("100/000");
    const int64_t nr = leg({"100/000", "2024-03-01", "A", "", "10", ""});
    detail(nr, "one");
    // Refuses the deletion of any leg. The detail rows must then survive too, whichever of the two
    // is deleted first.
    db().execute("CREATE TRIGGER refuse BEFORE DELETE ON Transaksies BEGIN SELECT RAISE(ABORT, 'leg refused'); END");
    test::ModalDriver driver;
    withWindow([&] {
        TOuditForm f;
        driver.expect({"GENERAL LEDGER MAY NOT BE EDITED", mrOk});
        driver.expect({"Password", mrOk, QString("sesame")});
        driver.expect({"Transactions can now be edited", mrOk});
        test::click(f.BitBtn2);
        driver.expect({"Delete record?", mrYes});
        driver.expect({"leg refused", mrOk});
        test::click(f.DBNavigator1->button(NavButton::Delete));
        // Gives work that was queued during the failed deletion its turn before the state is
        // checked.
        QApplication::processEvents();
        EXPECT_FALSE(db().inTransaction());
    });
    EXPECT_EQ(count("SELECT count(*) FROM Transaksies"), 1);
    // One row left means that leg and details share a transaction and the failure undid both
    // parts.
    EXPECT_EQ(count("SELECT count(*) FROM KredDet"), 1);
    noSurprises(driver);
}

TEST_F(SearchAuditYear, TheAuditPrintListsEveryLegUnderTheCompanyName) {
    account("100/000");
    account("200/000");
    // Written first but with the later period, date and account, so the printed order cannot
    // simply be the order of writing.
    leg({"200/000", "2024-03-02", "", "", "", "150.5", "", "", "Sale of goods", "2"});
    leg({"100/000", "2024-03-01", "", "", "150.5", "", "", "", "Bank deposit", "1"});
    const fs::path pdf = tmp.path() / "audit.pdf";
    test::ModalDriver driver;
    QString caption;
    withWindow([&] {
        TOuditForm f;
        // The preview runs inside the click on Print, so its handler is queued before. It takes
        // the caption, exports and closes in one go, and the file is complete by the time
        // withWindow returns.
        driver.expectWindow({"PreviewForm", [&](QWidget* w) {
                                 auto* preview = static_cast<report::PreviewWindow*>(w);
                                 caption = preview->windowTitle();
                                 // The name must be set before the export is started, since the
                                 // lines are later read back from exactly this path.
                                 preview->setExportFileName(QString::fromStdString(pdf.string()));
                                 preview->ExportPdfClick();
                                 preview->CloseClick();
                             }});
        test::click(f.BitBtn1);
    });
    noSurprises(driver);
    EXPECT_EQ(caption, "Audit");
    const std::vector<std::string> lines = test::pdfLines(pdf);
    // An ASSERT, because the lines below index up to 4.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Acme Trading");
    EXPECT_EQ(lines[1], "Period Date LBAcc Debit Kredit Details");
    // Amounts are printed with two decimals, so 150.5 reads 150.50. Runs of blanks are reduced to
    // one when the page is read back, so these lines do not show whether an amount stands under
    // Debit or Kredit.
    EXPECT_EQ(lines[2], "1 2024/03/01 100/000 150.50 Bank deposit");
    EXPECT_EQ(lines[3], "2 2024/03/02 200/000 150.50 Sale of goods");
    // Comparing rfind from position 0 with 0 tests how the line starts. The print time differs
    // from run to run, so only its label is looked for.
    EXPECT_EQ(lines[4].rfind("Page: 1", 0), 0u) << lines[4];
    EXPECT_NE(lines[4].find("Printed: "), std::string::npos) << lines[4];
}

TEST_F(SearchAuditYear, TheAuditCommandOpensAndFreesTheAudit) {
    account("100/000");
    test::ModalDriver driver;
    withWindow([&] {
        EXPECT_TRUE(GrootbForm->Oudit1->isEnabled());
        // Queued before trigger(), which returns only when the audit window has closed. The global
        // OuditForm has to point to the window while it is up and be null afterwards.
        driver.expectWindow({"OuditForm", [&](QWidget* w) {
                                 EXPECT_EQ(w, OuditForm);
                                 test::click(static_cast<TOuditForm*>(w)->VoltooiButton);
                             }});
        GrootbForm->Oudit1->trigger();
        EXPECT_EQ(OuditForm, nullptr);
    });
    noSurprises(driver);
}

// ---------------------------------------------------------------------------------- the warning

TEST_F(SearchAuditYear, TheWarningBlinksRedAndWhite) {
    TWaarskuwingForm f;
    EXPECT_EQ(f.windowTitle(), "Waarskuwing");
    EXPECT_EQ(f.Panel2->text(), "WARNING");
    EXPECT_EQ(f.Panel2->font().pixelSize(), 40);
    EXPECT_TRUE(f.Panel2->font().bold());
    EXPECT_EQ(f.Label1->text(),
              "All transactions will be permanently removed from general ledger.  Are you sure you want to continue?");
    EXPECT_TRUE(f.Label1->wordWrap());
    EXPECT_EQ(f.OKButton->text(), "Continue");
    EXPECT_EQ(f.CancelButton->text(), "Cancel");
    EXPECT_EQ(f.Timer1->interval(), 100);
    // The timer runs, but no events are processed in this test, so it cannot fire between the
    // checks; the colours change only through the direct calls below.
    EXPECT_TRUE(f.Timer1->isActive());
    struct Colours {
        QColor back, text;
    };
    // Entry 0 is the state after construction. Each call of Timer1Timer then swaps background and
    // text, so the fourth state equals the second.
    const Colours expected[] = {{Qt::white, Qt::red}, {Qt::red, Qt::white}, {Qt::white, Qt::red}, {Qt::red, Qt::white}};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) f.Timer1Timer();
        EXPECT_EQ(f.Panel2->palette().color(QPalette::Window), expected[i].back) << i;
        EXPECT_EQ(f.Panel2->palette().color(QPalette::WindowText), expected[i].text) << i;
    }
}

namespace {

// What the user does on the warning window. ContinueOk presses Continue and confirms the last
// warning; ContinueCancel presses Continue but cancels the last warning, which leaves the window
// open for a further step; CancelButton presses the window's own Cancel.
enum WarningStep { ContinueOk, ContinueCancel, CancelButton };

// One way through delete-all. With `unlockFirst` the ledger is unlocked beforehand and no password
// is asked, so `password` counts only when it is false; no value then means that the prompt is
// cancelled.
struct DeleteAllPlan {
    const char* name;
    bool unlockFirst;
    std::optional<QString> password;
    std::vector<WarningStep> steps;  // empty: the warning never shows
    bool emptied;
};

}  // namespace

class DeleteAll : public SearchAuditYear, public ::testing::WithParamInterface<DeleteAllPlan> {
protected:
    // Legs on every kind of account: one the ledger's filter hides, one not in the chart; detail rows on two.
    void writeLedger() {
        account("100/000");
        account("200/000");
        const int64_t a = leg({"100/000", "2024-03-01", "A", "", "10", ""});
        leg({"100/000", "2024-03-02", "B", "", "", "5"});
        const int64_t b = leg({"200/000", "2024-03-01", "C", "", "", "5"});
        leg({"999/999", "2024-03-01", "D", "", "1", ""});
        detail(a, "one");
        detail(b, "two");
        detail(b, "three");
        // No leg has this number. The row must go with the rest, so removing only the details of
        // existing legs would not be enough.
        detail(424242, "orphan");
    }
};

TEST_P(DeleteAll, EmptiesTheWholeLedgerOnlyPastEveryCheck) {
    writeLedger();
    // Each detail row that goes notes the ledger's detail-delete switch as it stands at that moment.
    sqlite3_create_function(
        db().handle(), "detail_checks", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, DetailDeleteChecks ? 1 : 0); }, nullptr,
        nullptr);
    // Table and trigger are temporary, so they belong to this connection and leave the year's
    // schema alone. The trigger fires once per deleted row and stores 0 or 1, which shows the
    // switch during the deletion and not just before and after it.
    db().execute("CREATE TEMP TABLE seen (v INTEGER); CREATE TEMP TRIGGER watch AFTER DELETE ON main.KredDet "
                 "BEGIN INSERT INTO seen VALUES (detail_checks()); END");
    const DeleteAllPlan& c = GetParam();
    test::ModalDriver driver;
    bool checksDuringWarning = false;
    withWindow([&] {
        // Hides account 200/000 in the ledger window. Its leg, and the leg on 999/999, must be
        // deleted all the same.
        GrootbForm->Table1->setFilter("GBRek = '100/000'");
        GrootbForm->Table1->setFiltered(true);
        if (c.unlockFirst) unlockLedger(driver);
        else {
            driver.expect({"General Leger may not be edited. Please contact Velkor Tellix for assistance\n012 345 6789", mrOk});
            if (c.password) driver.expect({"Password", mrOk, *c.password});
            else driver.expect({"Password", mrCancel});
            // A cancelled prompt gets the same answer here as a wrong password, unlike in the
            // audit window, where cancelling brings no message.
            if (c.steps.empty()) driver.expect({"Incorrect password", mrOk});
        }
        if (!c.steps.empty()) {
            driver.expectWindow({"WaarskuwingForm", [&](QWidget* w) {
                                     auto* f = static_cast<TWaarskuwingForm*>(w);
                                     // Taken while the warning is up: the checks must still be on
                                     // at this point and go off only for the deletion itself.
                                     checksDuringWarning = DetailDeleteChecks;
                                     for (WarningStep s : c.steps) {
                                         if (s == CancelButton) {
                                             test::click(f->CancelButton);
                                             continue;
                                         }
                                         // The last warning opens inside the click on Continue, so
                                         // its answer has to be queued just before it, once per
                                         // press.
                                         driver.expect({"LAST WARNING", s == ContinueOk ? mrOk : mrCancel});
                                         test::click(f->OKButton);
                                         if (s == ContinueCancel) {
                                             EXPECT_TRUE(f->isVisible());
                                         }
                                     }
                                 }});
        }
        GrootbForm->Verwyderalletransaksies1->trigger();
        EXPECT_EQ(WaarskuwingForm, nullptr);
        // Table2 holds the two legs of the current account and TransTable all four. Both must show
        // the outcome while the ledger window is still open, without a refresh by the test.
        EXPECT_EQ(GrootbForm->Table2->recordCount(), c.emptied ? 0 : 2);
        EXPECT_EQ(GrootbForm->TransTable->recordCount(), c.emptied ? 0 : 4);
    });
    noSurprises(driver);
    EXPECT_TRUE(DetailDeleteChecks);
    if (!c.steps.empty()) {
        EXPECT_TRUE(checksDuringWarning);
    }
    EXPECT_EQ(count("SELECT count(*) FROM Transaksies"), c.emptied ? 0 : 4);
    EXPECT_EQ(count("SELECT count(*) FROM KredDet"), c.emptied ? 0 : 4);
    // Only legs and their details go; the chart keeps its two accounts.
    EXPECT_EQ(count("SELECT count(*) FROM Kodelys"), 2);
    // A single 0 means that the switch was off for all the detail rows that went. Where the ledger
    // was not emptied no row may have been recorded, which also rules out a deletion that was
    // later undone by hand.
    EXPECT_EQ(rows("SELECT DISTINCT v FROM temp.seen"), c.emptied ? std::vector<std::string>{"0"} : std::vector<std::string>{});
}

// In the two cases that begin with ContinueCancel the warning has to stay usable after the refused
// confirmation: one goes on to delete, the other leaves everything in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteAll,
    ::testing::Values(DeleteAllPlan{"LockedRightPassword", false, QString("sesame"), {ContinueOk}, true},
                      DeleteAllPlan{"LockedWrongPassword", false, QString("sesam"), {}, false},
                      DeleteAllPlan{"LockedPasswordCancelled", false, std::nullopt, {}, false},
                      DeleteAllPlan{"Unlocked", true, std::nullopt, {ContinueOk}, true},
                      DeleteAllPlan{"LastWarningCancelledThenContinued", true, std::nullopt, {ContinueCancel, ContinueOk}, true},
                      DeleteAllPlan{"LastWarningCancelledThenWindowCancelled", true, std::nullopt,
                                    {ContinueCancel, CancelButton}, false},
                      DeleteAllPlan{"WindowCancelled", false, QString("sesame"), {CancelButton}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchAuditYear, ADeleteAllThatFailsPartWayLeavesEveryLeg) {
    account("100/000");
    leg({"100/000", "2024-03-01", "A", "", "10", ""});
    const int64_t second = leg({"100/000", "2024-03-02", "B", "", "", "5"});
    leg({"100/000", "2024-03-03", "C", "", "", "5"});
    detail(second, "one");
    // Lets the first leg go and refuses the second, so the failure comes when part of the work is
    // already done.
    db().execute("CREATE TRIGGER refuse BEFORE DELETE ON Transaksies WHEN OLD.Nr = " + std::to_string(second) +
                 " BEGIN SELECT RAISE(ABORT, 'leg refused'); END");
    test::ModalDriver driver;
    withWindow([&] {
        unlockLedger(driver);
        driver.expectWindow({"WaarskuwingForm", [&](QWidget* w) {
                                 driver.expect({"LAST WARNING", mrOk});
                                 // Comes from the same click as the last warning, after it has
                                 // been confirmed, so both are queued before Continue is pressed.
                                 driver.expect({"leg refused", mrOk});
                                 test::click(static_cast<TWaarskuwingForm*>(w)->OKButton);
                             }});
        GrootbForm->Verwyderalletransaksies1->trigger();
        EXPECT_FALSE(db().inTransaction());
        EXPECT_EQ(GrootbForm->Table2->recordCount(), 3);
    });
    noSurprises(driver);
    // The switch has to come back on when the deletion fails as well, otherwise later deletions in
    // the ledger would run without the detail checks.
    EXPECT_TRUE(DetailDeleteChecks);
    EXPECT_EQ(count("SELECT count(*) FROM Transaksies"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM KredDet"), 1);
}

// ---------------------------------------------------------------------------------- pictures

// Keeps pictures of the three windows for a person to look at (VT_STATEMENT_PICTURES names a folder).
TEST_F(SearchAuditYear, SearchAuditWarningPictures) {
    const char* folder = std::getenv("VT_STATEMENT_PICTURES");
    if (!folder || !*folder) GTEST_SKIP() << "set VT_STATEMENT_PICTURES to keep the pictures";
    account("100/000", "Bank");
    account("600/001", "Debtor Jones");
    leg({"100/000", "2024-03-05", "CHQ1001", "INV0001", "1150", "", "1", "R", "Deposit Jones"});
    leg({"600/001", "2024-03-05", "CHQ1001", "INV0001", "", "1150", "1", "", "Receipt INV0001"});
    leg({"100/000", "2024-03-09", "CHQ1002", "", "", "250.75", "", "", "Stationery"});
    // Events are processed between showing and grabbing so that layout and painting are done. The
    // folder must already exist, as saving a picture does not create it.
    auto save = [&](QWidget* w, const char* name) {
        w->show();
        QApplication::processEvents();
        w->grab().save(QString::fromStdString((fs::path(folder) / name).string()));
    };
    withWindow([&] {
        {
            TGBSoekForm f;
            // The invoice field is closed at first, so its box has to be clicked before a text can
            // be typed into it.
            test::click(f.FaktCheck);
            test::typeInto(f.VerwEdit, "chq");
            test::typeInto(f.FaktEdit, "inv");
            test::click(f.SoekButton);
            save(&f, "search-window.png");
            f.close();
        }
        {
            TOuditForm f;
            // Fills the Control column for the picture; the last total is 1150 - 1150 - 250.75 =
            // -250.75, as these sample legs do not balance.
            test::click(f.BitBtn3);
            save(&f, "audit-window.png");
            f.close();
        }
        {
            TWaarskuwingForm f;
            save(&f, "warning-window.png");
            // Steps the blink by hand, so the second picture does not have to wait for the timer's
            // 100 ms.
            f.Timer1Timer();
            save(&f, "warning-window-blink.png");
            f.close();
        }
    });
}
