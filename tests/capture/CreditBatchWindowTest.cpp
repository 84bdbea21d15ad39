// The credit sales and credit purchases windows as one table over both: their texts, their lines, the
// keys, the posting on either VAT basis and the prints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <fstream>

#include "BTWZoemUnit.h"
#include "CaptureGrid.h"
#include "CaptureWindowFixture.h"
#include "CostOpstelF.h"
#include "DebiteureBondelF.h"
#include "GBZoemUnit.h"
#include "KodelysUnit.h"
#include "KosteZoemUnit.h"
#include "KrediteureBondelF.h"
#include "ModalDriver.h"
#include "PeriodeOpstelF.h"
#include "PreviewWindow.h"

using namespace vt;
using namespace vt::test;
using capture::CreditBatchKind;

namespace {

// Tests that range over this run sales first and purchases last, so a window still open after such
// a loop is the purchases one.
const CreditBatchKind kBoth[] = {CreditBatchKind::Sales, CreditBatchKind::Purchases};

const char* nameOf(CreditBatchKind k) { return k == CreditBatchKind::Sales ? "sales" : "purchases"; }
// The two windows differ in language here: sales asks and refuses in Afrikaans, purchases in
// English. The tests hand these texts to ModalDriver as the dialogs to expect, so they have to
// follow the windows' wording.
const char* confirmOf(CreditBatchKind k) {
    return k == CreditBatchKind::Sales ? "Pos bondel na grootboek ?" : "Post transactions to General Ledger ?";
}
const char* refusalOf(CreditBatchKind k) {
    return k == CreditBatchKind::Sales ? "Daar bestaan onvollegige/ongeldige kodes"
                                       : "There is an incomplete/invalid transaction";
}

// A leg or cost record of a sale as a purchase writes it: its debit and credit (the two columns at the
// given places of the "|"-joined row) swapped.
std::string swapped(const std::string& row, size_t debitColumn) {
    std::vector<std::string> cols;
    size_t from = 0;
    // Each pass takes the text up to the next bar and moves past it, so an empty column would be
    // kept and the positions stay true.
    for (size_t bar; (bar = row.find('|', from)) != std::string::npos; from = bar + 1) cols.push_back(row.substr(from, bar - from));
    // The last column has no bar after it, so the loop leaves it for this line.
    cols.push_back(row.substr(from));
    std::swap(cols[debitColumn], cols[debitColumn + 1]);
    std::string out;
    for (size_t i = 0; i < cols.size(); ++i) out += (i ? "|" : "") + cols[i];
    return out;
}

}  // namespace

// Checks what each window shows on opening. The same eleven fields appear in both, but RekNo comes
// second in sales and fourth in purchases, and only sales puts a mask on its account columns.
TEST_F(CreditBatchWindowTest, EachWindowHasItsCaptionButtonsColumnsAndMasks) {
    struct Case {
        CreditBatchKind kind;
        const char* caption;
        const char* print;
        QStringList titles;
        QStringList fields;
        const char* mask;
    };
    const Case cases[] = {
        {CreditBatchKind::Sales, "Debiteure Bondel Inlees", "Print group",
         {"CGLAcc", "GLAcc", "Period", "Date", "CostCode", "Invoice", "VAT", "Inclusive", "Exclusive", "Recon",
          "Description"},
         {"DRekNo", "RekNo", "Periode", "Datum", "KosteKode", "Faktuur", "BTW", "Inklusief", "Eksklusief", "Recon",
          "Besonderhede"},
         "!999/999;1;_"},
        {CreditBatchKind::Purchases, "Creditors Bundle Read In", "Print Bundle",
         {"CGLAcc", "Period", "Date", "GLAcc", "CostCode", "Invoice", "VAT", "Inclusive", "Exclusive", "Recon",
          "Description"},
         {"DRekNo", "Periode", "Datum", "RekNo", "KosteKode", "Faktuur", "BTW", "Inklusief", "Eksklusief", "Recon",
          "Besonderhede"},
         ""},
    };
    // Costing has to be switched on before the windows open, because the CostCode column in both
    // expected lists is shown only with GEBRUIK=1.
    writeFile(year / "COST.INI", "[COSTING]\nGEBRUIK=1\n");
    for (const Case& c : cases) {
        openBatch(c.kind);
        EXPECT_EQ(b->windowTitle(), c.caption);
        EXPECT_TRUE(b->windowState() & Qt::WindowMaximized) << c.caption;
        EXPECT_EQ(b->SpeedButton1->text(), "Post to General Ledger") << c.caption;
        EXPECT_EQ(b->SpeedButton2->text(), c.print) << c.caption;
        EXPECT_EQ(b->CloseButton->text(), "EXIT") << c.caption;
        EXPECT_EQ(headers(b->Grid), c.titles) << c.caption;
        QStringList fields;
        for (const GridColumn& g : b->Grid->columns()) {
            fields << g.fieldName;
            // The case's mask belongs to the two account fields. Every other column must have an
            // empty mask, so a mask that strays to another field fails as well.
            const bool account = g.fieldName == "DRekNo" || g.fieldName == "RekNo";
            EXPECT_EQ(g.editMask, account ? QString(c.mask) : QString()) << c.caption << " " << g.fieldName.toStdString();
        }
        EXPECT_EQ(fields, c.fields) << c.caption;
        // The exit button must keep 80 pixels between its right edge and the panel's, whatever the
        // width. Two widths show that it moves with the panel instead of standing at a fixed
        // place.
        for (int width : {900, 1300}) {
            b->Panel3->resize(width, b->Panel3->height());
            // Lets pending layout work run before the button's position is read.
            QApplication::processEvents();
            EXPECT_EQ(b->Panel3->width() - (b->CloseButton->x() + b->CloseButton->width()), 80) << c.caption;
        }
        click(b->CloseButton);
        EXPECT_FALSE(b->isVisible()) << c.caption;
    }
    // The sales window is designed in Afrikaans and speaks English once created; its caption stays.
    openBatch(CreditBatchKind::Sales);
    // The cast holds because the window was just opened with the Sales kind.
    auto* sales = static_cast<TDebiteureBondelForm*>(b);
    // A dummy text goes in first, so that finding "Print group" afterwards proves ToEng wrote it
    // and that it was not left over from creation.
    sales->SpeedButton2->setText("x");
    sales->ToEng();
    EXPECT_EQ(sales->SpeedButton2->text(), "Print group");
    EXPECT_EQ(sales->windowTitle(), "Debiteure Bondel Inlees");
    // The design record keeps the Afrikaans caption, so the translation changes the window's
    // button and not the shared design.
    EXPECT_EQ(creditBatchDesign(CreditBatchKind::Sales).printCaption, "Druk bondel");
}

// Types lines through the grid and navigator, so the defaults and the dropping of a line are
// tested on the path a user takes rather than by storing rows directly.
TEST_F(CreditBatchWindowTest, NewLinesGetTodayAndNoMarkAndALineWithoutDebtorIsDropped) {
    for (CreditBatchKind kind : kBoth) {
        openBatch(kind);
        // Nothing is expected of this driver. It is there to record dialogs, and its empty list at
        // the end shows that the incomplete line is dropped without a message.
        ModalDriver driver;
        typeLine(b->Grid, b->DBNavigator1, {{"RekNo", "100/000"}, {"Inklusief", "50"}});
        // The dataset must be back in Browse and not still inserting, or the second line typed
        // below would start from a half-finished record.
        EXPECT_EQ(b->DebTable.state(), DatasetState::Browse) << nameOf(kind);
        EXPECT_TRUE(storedLines(kind).empty()) << nameOf(kind);
        typeLine(b->Grid, b->DBNavigator1, {{"DRekNo", "600/001"}, {"RekNo", "100/000"}, {"BTW", "1"}, {"Inklusief", "115"}});
        EXPECT_EQ(storedLines(kind), std::vector<std::string>({"600/001|100/000|115.00|~"})) << nameOf(kind);
        // Neither the date nor the mark was typed, so today's date and 0 can only come from the
        // defaults given to a new line.
        EXPECT_EQ(one(std::string("SELECT Datum || ' ' || Recon FROM ") + capture::creditBatchTable(kind)),
                  Date::today().toIso() + " 0")
            << nameOf(kind);
        // VAT code 1 stands at 15 percent here, so 115 inclusive gives 115 / 1.15 = 100.00
        // exclusive.
        EXPECT_EQ(column(b->Grid, "Eksklusief"), QStringList({"100.00"})) << nameOf(kind);
        EXPECT_TRUE(driver.seen().isEmpty()) << nameOf(kind);
    }
}

TEST_F(CreditBatchWindowTest, PostingWritesEveryLegAndCostRecordOnEitherBasisAndDeletesTheBatch) {
    exec("INSERT INTO CostRek (Kode, Beskrywing) VALUES ('C02', 'Branch')");
    // The legs of a sale on invoice basis; a purchase swaps debit and credit, payment basis moves the VAT leg.
    const std::vector<std::string> saleLegs = {
        "100/003|1|2024-03-01|~|F1|600/001 - Goods|1.0000|~|100.0000|~",
        "800/000|1|2024-03-01|~|F1|Goods|115.0000|~|15.0000|3",
        "600/001|1|2024-03-01|~|F1|100/003 - Goods|1.0000|115.0000|~|1",
        "100/001|2|2024-04-02|~|F2|600/002 - Zero rated|1.0000|~|50.0000|~",
        "800/000|2|2024-04-02|~|F2|Zero rated|50.0000|~|0.0000|0",
        "600/002|2|2024-04-02|~|F2|100/001 - Zero rated|1.0000|50.0000|~|~",
        "400/003|3|2024-05-03|~|F3|100/002 - Odd|1.0000|~|8.6957|~",
        "800/000|3|2024-05-03|~|F3|Odd|10.0000|~|1.3043|3",
        "100/002|3|2024-05-03|~|F3|400/003 - Odd|1.0000|10.0000|~|~",
    };
    // Cost records carry the exclusive amount. There are two for three lines, because the line
    // with cost code NONE gets no record.
    const std::vector<std::string> saleCosts = {
        "C01|1|2024-03-01|~|F1|~|100.0000|Goods",
        "C02|3|2024-05-03|~|F3|~|8.6957|Odd",
    };
    struct Case { CreditBatchKind kind; bool paymentBasis; };
    const Case cases[] = {{CreditBatchKind::Sales, false}, {CreditBatchKind::Sales, true},
                          {CreditBatchKind::Purchases, false}, {CreditBatchKind::Purchases, true}};
    for (const Case& c : cases) {
        const std::string name = std::string(nameOf(c.kind)) + (c.paymentBasis ? " on payment basis" : " on invoice basis");
        // The legs and cost records are compared as whole lists below, so those of the previous
        // pass must be gone.
        exec("DELETE FROM Transaksies; DELETE FROM CostDetail");
        // Without FAKTUUR.INI the posting is on invoice basis, and TIPE=0 selects payment basis.
        // The file is removed on each pass so that a payment pass does not set the basis of the
        // pass after it.
        std::filesystem::remove(year / "FAKTUUR.INI");
        if (c.paymentBasis) writeFile(year / "FAKTUUR.INI", "[OPSTELLING]\nTIPE=0\n");
        // The true given here is the line's mark. It comes back as the 1 that ends the 600/001
        // leg, while the other two lines leave "~" there.
        storeLine(c.kind, {"600/001", "100/003", "115", "3", "Goods", "F1", "1", "2024-03-01", true, "C01"});
        storeLine(c.kind, {"600/002", "100/001", "50", "0", "Zero rated", "F2", "2", "2024-04-02", false, "NONE"});
        // A debtor or creditor column holding an income account passes: nothing asks what kind it is.
        storeLine(c.kind, {"100/002", "400/003", "10", "3", "Odd", "F3", "3", "2024-05-03", false, "C02"});
        // One line goes into the other window's batch. It must still be there after the posting,
        // which shows that only the posted kind's table is emptied, and its accounts must not turn
        // up among the legs.
        storeLine(c.kind == CreditBatchKind::Sales ? CreditBatchKind::Purchases : CreditBatchKind::Sales,
                  {"700/001", "200/001", "99", "1", "Other batch"});
        openBatch(c.kind);
        ModalDriver driver;
        driver.expect({confirmOf(c.kind), mrYes});
        click(b->SpeedButton1);
        EXPECT_EQ(driver.pending(), 0) << name;
        // One dialog in all: the posting asks its question and then finishes without a further
        // message.
        EXPECT_EQ(driver.seen().size(), 1) << name;
        std::vector<std::string> legs, costs;
        // The leg is taken by value, so it can be changed without spoiling saleLegs for the next
        // pass.
        for (std::string leg : saleLegs) {
            // rfind with position 0 tests whether the leg starts with the account. On payment
            // basis VAT goes to 801/000 instead of 800/000. This is done before the swap, though
            // the account in column 0 is not touched by it.
            if (c.paymentBasis && leg.rfind("800/000", 0) == 0) leg.replace(0, 7, "801/000");
            // In a leg row the debit is column 7 and the credit column 8. In a cost row they are
            // columns 5 and 6.
            legs.push_back(c.kind == CreditBatchKind::Sales ? leg : swapped(leg, 7));
        }
        for (const std::string& cost : saleCosts) costs.push_back(c.kind == CreditBatchKind::Sales ? cost : swapped(cost, 5));
        EXPECT_EQ(rows(kLegsQuery), legs) << name;
        EXPECT_EQ(rows(kCostQuery), costs) << name;
        // Counts legs on the VAT account of the other basis, so that a VAT leg written to both
        // accounts is caught by name.
        EXPECT_EQ(one(std::string("SELECT COUNT(*) FROM Transaksies WHERE GBRek = '") +
                      (c.paymentBasis ? "800/000" : "801/000") + "'"),
                  "0")
            << name;
        EXPECT_TRUE(storedLines(c.kind).empty()) << name;
        EXPECT_EQ(b->Grid->model()->rowCount(), 0) << name;
        EXPECT_EQ(storedLines(c.kind == CreditBatchKind::Sales ? CreditBatchKind::Purchases : CreditBatchKind::Sales).size(),
                  1u)
            << name;
        EXPECT_EQ(one("SELECT COUNT(*) FROM KvDetail"), "0") << name;
        // The legs must cancel out over the whole ledger: the first sale has 115 debit against 100
        // + 15 credit. The trial balance then has to agree on its own two totals.
        EXPECT_EQ(ledgerNet(), "0") << name;
        const auto [debit, credit] = trialBalance();
        EXPECT_EQ(debit, credit) << name;
        closeBatch();
        // Clears both batches, since the other kind's line was left in place on purpose and would
        // be counted again in the next pass.
        exec("DELETE FROM DebBondel; DELETE FROM KredBondel");
    }
}

// Line A is good, B is spoiled by the case at hand and C has an account outside the chart in every
// case. Stopping on B therefore shows that the check goes in order and halts at the first bad
// line.
TEST_F(CreditBatchWindowTest, ALineThatFailsTheCheckStopsThePostingWithItsWindowsTextAndStaysCurrent) {
    struct Case { const char* name; const char* sql; };
    const Case cases[] = {
        {"a debtor or creditor not in the chart", "UPDATE %T SET DRekNo = '655/001' WHERE Besonderhede = 'B'"},
        {"no debtor or creditor", "UPDATE %T SET DRekNo = NULL WHERE Besonderhede = 'B'"},
        {"an income or expense account not in the chart", "UPDATE %T SET RekNo = '455/000' WHERE Besonderhede = 'B'"},
        {"no income or expense account", "UPDATE %T SET RekNo = NULL WHERE Besonderhede = 'B'"},
        {"no period", "UPDATE %T SET Periode = NULL WHERE Besonderhede = 'B'"},
        {"a period not in the table", "UPDATE %T SET Periode = 13 WHERE Besonderhede = 'B'"},
        {"no VAT code", "UPDATE %T SET BTW = NULL WHERE Besonderhede = 'B'"},
        {"a VAT code not in the table", "UPDATE %T SET BTW = 9 WHERE Besonderhede = 'B'"},
    };
    for (CreditBatchKind kind : kBoth) {
        for (const Case& c : cases) {
            const std::string table = capture::creditBatchTable(kind);
            // A refused posting keeps its lines, so the three from the previous case are still in
            // the table.
            exec("DELETE FROM " + table);
            storeLine(kind, {"600/001", "100/000", "10", "1", "A"});
            storeLine(kind, {"600/001", "100/000", "20", "1", "B"});
            storeLine(kind, {"600/001", "455/000", "30", "1", "C"});
            std::string sql = c.sql;
            // Each statement holds "%T" once, and the 2 is the length of that mark.
            sql.replace(sql.find("%T"), 2, table);
            // The line is spoiled by SQL before the window opens, so the bad value is already in
            // the batch and does not pass through the grid's own entry handling.
            exec(sql);
            openBatch(kind);
            ModalDriver driver;
            driver.expect({confirmOf(kind), mrYes});
            // The refusal comes after the user has said yes, so the driver needs both answers in
            // this order.
            driver.expect({refusalOf(kind), mrOk});
            click(b->SpeedButton1);
            const std::string what = std::string(nameOf(kind)) + ": " + c.name;
            EXPECT_EQ(driver.pending(), 0) << what;
            // Record numbers count from one and grid rows from zero, so line B is record 2 and row
            // 1.
            EXPECT_EQ(b->DebTable.recNo(), 2) << what;
            EXPECT_EQ(b->DebTable.field("Besonderhede").asString(), "B") << what;
            EXPECT_EQ(b->Grid->currentIndex().row(), 1) << what;
            // The two counts are joined as text, so "00" means that both tables are empty. Line A
            // was good, yet it may not be posted on its own.
            EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies") + one("SELECT COUNT(*) FROM CostDetail"), "00") << what;
            EXPECT_EQ(storedLines(kind).size(), 3u) << what;
        }
    }
}

TEST_F(CreditBatchWindowTest, OnlyYesPostsAndAFailurePartWayLeavesNothing) {
    for (CreditBatchKind kind : kBoth) {
        // The trigger made for the previous kind must go, or creating one with the same name again
        // would fail.
        exec("DELETE FROM DebBondel; DELETE FROM KredBondel; DROP TRIGGER IF EXISTS forced");
        storeLine(kind, {"600/001", "100/000", "115", "1", "A", "F1", "1", "2024-03-01", false, "C01"});
        storeLine(kind, {"600/002", "100/000", "230", "1", "B", "F2", "1", "2024-03-01", false, "C01"});
        openBatch(kind);
        {
            ModalDriver driver;
            driver.expect({confirmOf(kind), mrNo});
            click(b->SpeedButton1);
            EXPECT_EQ(driver.pending(), 0) << nameOf(kind);
            EXPECT_EQ(driver.seen().size(), 1) << nameOf(kind);
        }
        EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0") << nameOf(kind);
        // The second line's cost record fails after five legs and a cost record were written.
        exec("CREATE TRIGGER forced BEFORE INSERT ON CostDetail WHEN NEW.Faktuur = 'F2' "
             "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
        // Taken before the failing attempt, to show afterwards that not even the first line, whose
        // records had been written, was removed from the batch.
        const auto before = storedLines(kind);
        {
            ModalDriver driver;
            driver.expect({confirmOf(kind), mrYes});
            // The text raised by the trigger must reach the user as a message.
            driver.expect({"forced failure", mrOk});
            click(b->SpeedButton1);
            EXPECT_EQ(driver.pending(), 0) << nameOf(kind);
        }
        // In SQLite, RAISE(ABORT) undoes just the statement that failed and keeps earlier changes
        // of the transaction. Empty tables therefore show that the posting itself rolls back what
        // it had written.
        EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies") + one("SELECT COUNT(*) FROM CostDetail"), "00") << nameOf(kind);
        EXPECT_EQ(storedLines(kind), before) << nameOf(kind);
        EXPECT_EQ(b->Grid->model()->rowCount(), 2) << nameOf(kind);
    }
}

// Both windows must offer the 600 and the 700 accounts, so the list is the same for sales and
// purchases.
TEST_F(CreditBatchWindowTest, TheDebtorColumnsLookupListsOnlyDebtorsAndCreditorsAndIsClearedAfterwards) {
    for (CreditBatchKind kind : kBoth) {
        for (bool accept : {true, false}) {
            exec("DELETE FROM DebBondel; DELETE FROM KredBondel");
            storeLine(kind, {"600/001", "100/000", "10"});
            openBatch(kind);
            QStringList listed;
            ModalDriver driver;
            // The function runs while the lookup is open. It notes the first seven characters of
            // each entry, which are the account number, then picks 700/002 and closes the lookup.
            driver.expectWindow({"GBZoemForm", [&](QWidget*) {
                                     for (int i = 0; i < GBZoemForm->ListBox1->count(); ++i)
                                         listed << GBZoemForm->ListBox1->item(i)->text().left(7);
                                     auto found = GBZoemForm->ListBox1->findItems("700/002", Qt::MatchStartsWith);
                                     ASSERT_EQ(found.size(), 1);
                                     GBZoemForm->ListBox1->setCurrentItem(found[0]);
                                     // Setting the current item does not send itemClicked, so the
                                     // signal is sent by hand to stand for the user's click.
                                     emit GBZoemForm->ListBox1->itemClicked(found[0]);
                                     click(accept ? GBZoemForm->OKButton : GBZoemForm->CancelButton);
                                 }});
            b->Grid->setCurrentIndex(cell(b->Grid, 0, "DRekNo"));
            pressKey(b->Grid, Qt::Key_F5);
            const std::string what = std::string(nameOf(kind)) + (accept ? " accepted" : " cancelled");
            EXPECT_EQ(driver.pending(), 0) << what;
            EXPECT_EQ(listed, QStringList({"600/001", "600/002", "600/003", "700/001", "700/002", "700/003"})) << what;
            // The same lookup form serves the RekNo column too. A filter left behind, after either
            // OK or cancel, would hide accounts there.
            EXPECT_EQ(GBZoemForm->LookupTable.filter(), "") << what;
            EXPECT_FALSE(GBZoemForm->LookupTable.filtered()) << what;
            // The value is read from the table and not from the grid: OK stores the chosen account
            // and cancel leaves 600/001.
            EXPECT_EQ(one(std::string("SELECT DRekNo FROM ") + capture::creditBatchTable(kind)),
                      accept ? "700/002" : "600/001")
                << what;
        }
    }
    // The income or expense column's lookup lists the whole chart.
    int listed = 0;
    ModalDriver driver;
    driver.expectWindow({"GBZoemForm", [&](QWidget*) {
                             listed = GBZoemForm->ListBox1->count();
                             click(GBZoemForm->CancelButton);
                         }});
    // Works on the window left open by the last pass, whose lookup was filtered and then
    // cancelled, so a full list here also shows that the filter is gone.
    b->Grid->setCurrentIndex(cell(b->Grid, 0, "RekNo"));
    pressKey(b->Grid, Qt::Key_F5);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(std::to_string(listed), one("SELECT COUNT(*) FROM Kodelys"));
}

// Leaving out the cost column shifts the columns after it. The cells are found by field name, and
// F5 must open the lookup that belongs to the field and not to a position.
TEST_F(CreditBatchWindowTest, TheCostColumnFollowsCostIniAndTheKeysStillActByField) {
    for (CreditBatchKind kind : kBoth) {
        for (bool costing : {false, true}) {
            const std::string what = std::string(nameOf(kind)) + (costing ? " with costing" : " without costing");
            std::filesystem::remove(year / "cost.ini");
            if (costing) writeFile(year / "cost.ini", "[COSTING]\nGEBRUIK=1\n");
            exec("DELETE FROM DebBondel; DELETE FROM KredBondel; DELETE FROM Transaksies; DELETE FROM CostDetail");
            // Starts with VAT code 2, so that the 1 read back after F5 must have come from the
            // lookup.
            storeLine(kind, {"600/001", "100/000", "115", "2", "A", "F1", "1", "2024-03-01", false, "C01"});
            openBatch(kind);
            EXPECT_EQ(headers(b->Grid).contains("CostCode"), costing) << what;
            {
                ModalDriver driver;
                driver.expectWindow({"BTWZoemForm", [](QWidget*) {
                                         BTWZoemForm->LookupTable.locate("BTWKode", {Value(1)});
                                         click(BTWZoemForm->OKButton);
                                     }});
                b->Grid->setCurrentIndex(cell(b->Grid, 0, "BTW"));
                pressKey(b->Grid, Qt::Key_F5);
                EXPECT_EQ(driver.pending(), 0) << what;
            }
            EXPECT_EQ(one(std::string("SELECT BTW FROM ") + capture::creditBatchTable(kind)), "1") << what;
            if (costing) {
                // IGNORE is needed because C09 is already there when the second kind comes round.
                exec("INSERT OR IGNORE INTO CostRek (Kode, Beskrywing) VALUES ('C09', 'Ninth')");
                ModalDriver driver;
                driver.expectWindow({"KosteZoemForm", [](QWidget*) {
                                         ASSERT_TRUE(KosteZoemForm->LookupTable.locate("Kode", {Value("C09")}));
                                         click(KosteZoemForm->OKButton);
                                     }});
                b->Grid->setCurrentIndex(cell(b->Grid, 0, "KosteKode"));
                pressKey(b->Grid, Qt::Key_F5);
                EXPECT_EQ(driver.pending(), 0) << what;
                EXPECT_EQ(one(std::string("SELECT KosteKode FROM ") + capture::creditBatchTable(kind)), "C09") << what;
            }
            ModalDriver driver;
            driver.expect({confirmOf(kind), mrYes});
            click(b->SpeedButton1);
            EXPECT_EQ(driver.pending(), 0) << what;
            // A sale fills Krediet and a purchase Debiet, so COALESCE lets one query serve both.
            // The code stored on the line is posted even when its column is hidden: C01 without
            // costing, C09 once the lookup has changed it. The amount is 115 / 1.15 = 100.00.
            EXPECT_EQ(one("SELECT KosteKode || ' ' || printf('%.2f', COALESCE(Debiet, Krediet)) FROM CostDetail"),
                      costing ? "C09 100.00" : "C01 100.00")
                << what;
        }
    }
}

TEST_F(CreditBatchWindowTest, TheF6KeysOpenTheSetupWindowsAndTheirTablesAreReadAgain) {
    storeLine(CreditBatchKind::Purchases, {"700/001", "200/001", "115", "1", "A"});
    // Without this the KosteKode column would be missing and the last case would have no cell to
    // stand on.
    writeFile(year / "COST.INI", "[COSTING]\nGEBRUIK=1\n");
    openBatch(CreditBatchKind::Purchases);
    struct Case { const char* field; const char* window; };
    const Case cases[] = {{"DRekNo", "KodelysForm"}, {"RekNo", "KodelysForm"}, {"Periode", "PeriodeOpstelForm"},
                          {"BTW", "BTWForm"}, {"KosteKode", "CostOpstelForm"}};
    for (const Case& c : cases) {
        ModalDriver driver;
        // The setup window is closed as soon as it appears. The point is which window each field
        // opens.
        driver.expectWindow({c.window, [](QWidget* win) { win->close(); }});
        b->Grid->setCurrentIndex(cell(b->Grid, 0, c.field));
        pressKey(b->Grid, Qt::Key_F6);
        EXPECT_EQ(driver.pending(), 0) << c.field;
    }
    // These two forms leave their global pointers null once closed, so code that uses them cannot
    // count on a form being there after F6.
    EXPECT_EQ(PeriodeOpstelForm, nullptr);
    EXPECT_EQ(CostOpstelForm, nullptr);
    // A VAT rate changed in the VAT codes window shows in the exclusive amounts at once.
    ModalDriver driver;
    // The rate changes while the setup window is still open, so the grid can pick it up only if
    // the table is read again on return. At 10 percent, 115 / 1.10 = 104.545, shown as 104.55.
    driver.expectWindow({"BTWForm", [this](QWidget* win) {
                             exec("UPDATE BTWTipes SET Persentasie = 10 WHERE BTWKode = 1");
                             win->close();
                         }});
    b->Grid->setCurrentIndex(cell(b->Grid, 0, "BTW"));
    pressKey(b->Grid, Qt::Key_F6);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(column(b->Grid, "Eksklusief"), QStringList({"104.55"}));
}

// The two layouts differ in small ways that the expected texts pin down: purchases prints the cost
// code and writes "Page: 1", while sales has no such column and writes "Page 1". The sums are 115
// + 50 = 165 and 100 + 50 = 150.
TEST_F(CreditBatchWindowTest, BothReportsShowTheBatchWithTheirTitlesHeadsSumsAndFooters) {
    struct Case { CreditBatchKind kind; const char* title; std::vector<std::string> want; };
    const Case cases[] = {
        {CreditBatchKind::Sales, "Debtors Bundle",
         {"Acme Traders", "Debtors Bundle", "DAccNo AccNo Period Date Invoice VAT Inclusive Exclusive Description",
          "600/001 100/000 1 2024/03/01 F1 1 115.00 100.00 Goods", "600/002 100/001 2 2024/04/02 F2 0 50.00 50.00 Zero",
          "165.00 150.00", "Page 1", "Printed: "}},
        {CreditBatchKind::Purchases, "Creditors Bundle",
         {"Acme Traders", "Creditors Bundle",
          "DAccNo AccNo CostCode Period Date Invoice VAT Inclusive Exclusive Description",
          "600/001 100/000 C01 1 2024/03/01 F1 1 115.00 100.00 Goods", "600/002 100/001 2 2024/04/02 F2 0 50.00 50.00 Zero",
          "165.00 150.00", "Page: 1", "Printed: "}},
    };
    for (const Case& c : cases) {
        storeLine(c.kind, {"600/001", "100/000", "115", "1", "Goods", "F1", "1", "2024-03-01", false, "C01"});
        // Stored without a cost code, so its row on the purchases report goes straight from the
        // account to the period.
        storeLine(c.kind, {"600/002", "100/001", "50", "0", "Zero", "F2", "2", "2024-04-02"});
        openBatch(c.kind);
        const std::filesystem::path pdf = tmp.path() / (std::string(nameOf(c.kind)) + ".pdf");
        QString caption;
        const int missing =
            exportPreview(b->SpeedButton2, pdf, [&](report::PreviewWindow& preview) { caption = preview.windowTitle(); });
        EXPECT_EQ(missing, 0) << c.title;
        EXPECT_EQ(caption, c.title);
        const std::string text = pdfText(pdf);
        // Each text is looked for on its own, so their order on the page is not tested. "Printed:
        // " stops before the part that changes from run to run.
        for (const std::string& s : c.want) EXPECT_NE(text.find(s), std::string::npos) << c.title << ": " << s << "\n" << text;
        // Printing must leave the batch as it was, since the lines still have to be posted.
        EXPECT_EQ(storedLines(c.kind).size(), 2u) << c.title;
    }
}
