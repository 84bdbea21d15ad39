// Confirm, check, write and delete: the order every posting keeps, and all or nothing.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "PostingFixture.h"

using namespace vt;
using namespace vt::capture;
using namespace vt::test;

namespace {

// A small batch of two reference groups on the payments page, beside lines the posting must not touch.
void fillBatch(PostingYear& y) {
    // "inv7" and "INV7" differ only in case and form one group, with "X" as the other, so the page
    // gives two contra legs for three lines. The last two lines belong to another page and another
    // cash book, and are the two that must remain in Bondel after a posting.
    BatchLine a = batchLine("400/003", "115");
    a.reference = "inv7";
    BatchLine b = batchLine("700/015", "230");
    b.reference = "X";
    BatchLine c = batchLine("650/001", "46");
    c.reference = "INV7";
    y.line(a);
    y.line(b);
    y.line(c);
    y.line(batchLine("400/003", "10", 1, BatchPage::Deposits));
    y.line(batchLine("400/003", "20", 1, BatchPage::Payments, "900/002"));
}

// The rows are held as text and compared member by member, so a changed value, a lost row or a
// different order makes two snapshots unequal.
struct Snapshot {
    std::vector<std::string> legs, cashFlow, cost, batch;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(PostingYear& y) { return {y.legs(), y.cashFlowRecords(), y.costRecords(), y.batchLines()}; }

}  // namespace

// A real trigger refuses one row part-way: whatever the posting had written by then is gone, the batch is as
// it was, and the database's message reaches the user.
TEST(PostingFlow, ADatabaseFailurePartWayLeavesNothingOfThePosting) {
    struct Case { const char* name; const char* trigger; };
    // The triggers pick their row by amounts worked out from fillBatch. The second line's 230
    // includes 15 % VAT, so its VAT leg has Hoev 230 and its cost record a debit of 200; the third
    // line's cash-flow record carries its full 46. Changing those amounts would leave a trigger
    // that never fires. RAISE(ABORT) undoes only the statement that hit it and leaves the
    // transaction open, so the earlier rows vanish only if the posting rolls back.
    const Case cases[] = {
        {"the second line's VAT leg",
         "BEFORE INSERT ON Transaksies WHEN NEW.GBRek = '800/000' AND NEW.Hoev = 230 BEGIN "
         "SELECT RAISE(ABORT, 'forced failure'); END"},
        {"the payment-basis release leg",
         "BEFORE INSERT ON Transaksies WHEN NEW.GBRek = '801/000' BEGIN SELECT RAISE(ABORT, 'forced failure'); END"},
        {"the third line's cash-flow record",
         "BEFORE INSERT ON KvDetail WHEN NEW.Bedrag = 46 BEGIN SELECT RAISE(ABORT, 'forced failure'); END"},
        {"a cost record",
         "BEFORE INSERT ON CostDetail WHEN NEW.Debiet = 200 BEGIN SELECT RAISE(ABORT, 'forced failure'); END"},
        {"the deletion of a line",
         "BEFORE DELETE ON Bondel WHEN OLD.RekNo = '700/015' BEGIN SELECT RAISE(ABORT, 'forced failure'); END"},
        {"the first contra leg",
         "BEFORE INSERT ON Transaksies WHEN NEW.GBRek = '900/001' BEGIN SELECT RAISE(ABORT, 'forced failure'); END"},
        {"the second contra leg, after the first group's lines were deleted",
         "BEFORE INSERT ON Transaksies WHEN NEW.GBRek = '900/001' AND NEW.BetaalVerw = 'X' BEGIN "
         "SELECT RAISE(ABORT, 'forced failure'); END"},
    };
    for (const Case& c : cases) {
        PostingYear y;
        fillBatch(y);
        // Rows from before the posting must survive the failure, so a rollback can be told from
        // tables that were simply emptied.
        y.exec("INSERT INTO Transaksies (GBRek, Periode, Debiet) VALUES ('400/003', 1, 5)");
        y.exec("INSERT INTO KvDetail (KvRek, Bedrag) VALUES ('K01', 1)");
        y.exec(std::string("CREATE TRIGGER forced ") + c.trigger);
        const Snapshot before = snapshot(y);

        // The payment basis is needed for the release leg on 801/000; on the invoice basis that
        // trigger would have nothing to refuse.
        const PostingYear::Result r = y.post("900/001", BatchPage::Payments, VatBasis::Payment);
        EXPECT_EQ(r.outcome, PostingOutcome::Failed) << c.name;
        EXPECT_NE(r.error.find("forced failure"), std::string::npos) << c.name << ": " << r.error;
        EXPECT_EQ(snapshot(y), before) << c.name;
        EXPECT_FALSE(y.db.inTransaction()) << c.name;

        // Without the trigger the same batch posts whole.
        y.exec("DROP TRIGGER forced");
        // The batch itself was good, so the trigger alone caused the failure, and the failed
        // attempt left nothing that stands in the way of a second one.
        EXPECT_EQ(y.post("900/001", BatchPage::Payments, VatBasis::Payment).outcome, PostingOutcome::Posted) << c.name;
        EXPECT_EQ(y.count("Bondel"), 2) << c.name;
    }
}

TEST(PostingFlow, OnlyAnExplicitYesPostsAndARefusedCheckWritesNothing) {
    PostingYear y;
    fillBatch(y);
    const Snapshot before = snapshot(y);
    // Each step records its name and whether a transaction was open when it ran, so one list shows
    // both the order and the transaction's limits.
    std::vector<std::string> steps;
    auto run = [&](bool yes, bool pass) {
        steps.clear();
        PostingSteps s;
        s.confirm = [&] { steps.push_back("confirm"); return yes; };
        s.check = [&](const CodeTables&) {
            steps.push_back(y.db.inTransaction() ? "check in transaction" : "check outside");
            // The check writes a row on purpose. Without it a refusal would have nothing to undo,
            // and a missing rollback would go unnoticed.
            y.exec("INSERT INTO Transaksies (GBRek) VALUES ('written by the check')");
            return pass;
        };
        // The expected entry is the plain "refused": the transaction has to be closed before this
        // step is called.
        s.refused = [&] { steps.push_back(y.db.inTransaction() ? "refused in transaction" : "refused"); };
        s.write = [&](LedgerWriter& w, const CodeTables& codes) {
            steps.push_back(y.db.inTransaction() ? "write in transaction" : "write outside");
            writeBankBatch(w, codes, {"900/001", BatchPage::Payments, readBatchLines(y.db, "900/001", BatchPage::Payments), {}},
                           VatBasis::Invoice);
        };
        s.failed = [&](const std::string&) { steps.push_back("failed"); };
        return runPosting(y.db, s);
    };

    EXPECT_EQ(run(false, true), PostingOutcome::Declined);
    // After a No the check is not even called, so its row is never written.
    EXPECT_EQ(steps, std::vector<std::string>{"confirm"});
    EXPECT_EQ(snapshot(y), before);

    // What a check wrote goes too: a refused posting leaves the database as it found it.
    EXPECT_EQ(run(true, false), PostingOutcome::Refused);
    EXPECT_EQ(steps, (std::vector<std::string>{"confirm", "check in transaction", "refused"}));
    EXPECT_EQ(snapshot(y), before);

    y.exec("DELETE FROM Transaksies");
    EXPECT_EQ(run(true, true), PostingOutcome::Posted);
    EXPECT_EQ(steps, (std::vector<std::string>{"confirm", "check in transaction", "write in transaction"}));
    EXPECT_EQ(y.count("Bondel"), 2);
    EXPECT_FALSE(y.db.inTransaction());
}

// For each case the second of three lines is changed first and must be reported as index 1, then
// the first line as well, which must move the answer to 0. The cases that pass show what the check
// leaves alone: unknown cash-flow and cost codes, a missing date and a missing amount.
TEST(PostingFlow, TheCheckStopsAtTheFirstFailingLineInTheGridsOrder) {
    PostingYear y;
    struct Case { const char* name; std::function<void(BatchLine&)> change; bool passes; };
    const Case cases[] = {
        {"a complete line", [](BatchLine&) {}, true},
        {"an account not in the chart", [](BatchLine& l) { l.account = "400/099"; }, false},
        {"no account", [](BatchLine& l) { l.account.reset(); }, false},
        {"an account in another case", [](BatchLine& l) { l.account = "abc/001"; }, false},
        {"a period not in the table", [](BatchLine& l) { l.period = 13; }, false},
        {"no period (counts as 0)", [](BatchLine& l) { l.period.reset(); }, true},
        {"no VAT code", [](BatchLine& l) { l.vatCode.reset(); }, false},
        {"a VAT code not in the table", [](BatchLine& l) { l.vatCode = 9; }, false},
        {"an unknown cash-flow code", [](BatchLine& l) { l.cashFlowCode = "K99"; }, true},
        {"an unknown cost code", [](BatchLine& l) { l.costCode = "C99"; }, true},
        {"no date", [](BatchLine& l) { l.date.reset(); }, true},
        {"no amount", [](BatchLine& l) { l.inclusive.reset(); }, true},
    };
    // Two readings of the codes are taken around a change of the chart: codes knows "abc/001",
    // while now knows only "ABC/001". The case with the lower-case account is tried against now,
    // so it fails only because accounts are matched with their case.
    y.account("abc/001");
    const CodeTables codes = CodeTables::read(y.db);
    y.exec("DELETE FROM Kodelys WHERE GBRek = 'abc/001'");
    y.account("ABC/001");
    const CodeTables now = CodeTables::read(y.db);
    for (const Case& c : cases) {
        std::vector<BatchLine> lines = {batchLine("400/003", "1"), batchLine("400/003", "2"), batchLine("400/003", "3")};
        c.change(lines[1]);
        EXPECT_EQ(firstInvalidLine(lines, now), c.passes ? std::nullopt : std::optional<size_t>(1)) << c.name;
        c.change(lines[0]);
        EXPECT_EQ(firstInvalidLine(lines, now), c.passes ? std::nullopt : std::optional<size_t>(0)) << c.name;
    }
    // The codes are those stored when they were read.
    std::vector<BatchLine> lines = {batchLine("abc/001", "1")};
    // The account has left the table by now, yet the earlier reading still accepts it. A
    // CodeTables does not look at the database again after it is read.
    EXPECT_EQ(firstInvalidLine(lines, codes), std::nullopt);
    EXPECT_EQ(firstInvalidLine(lines, now), std::optional<size_t>(0));
}

TEST(PostingFlow, ARefusedPostingNamesTheLineAndWritesNothing) {
    PostingYear y;
    fillBatch(y);
    // This line is the fourth on its page, after the three of fillBatch, with a reference group of
    // its own.
    BatchLine bad = batchLine("999/999", "5");
    bad.reference = "Y";
    y.line(bad);
    const Snapshot before = snapshot(y);
    // In the grid's order the unknown account is the second line.
    std::vector<BatchLine> grid = readBatchLines(y.db, "900/001", BatchPage::Payments);
    // The unknown account moves from index 3 to index 1. An answer of 3 below would mean that the
    // stored order was checked in place of the grid's.
    std::swap(grid[1], grid[3]);
    const PostingYear::Result r = y.post("900/001", BatchPage::Payments, VatBasis::Invoice, grid);
    EXPECT_EQ(r.outcome, PostingOutcome::Refused);
    EXPECT_EQ(r.failedLine, std::optional<size_t>(1));
    EXPECT_EQ(snapshot(y), before);
}

// A page without lines counts as posted and not as refused, and it adds no contra leg. The deposit
// line shows that other pages are left alone.
TEST(PostingFlow, AnEmptyPagePostsNothing) {
    PostingYear y;
    y.line(batchLine("400/003", "10", 1, BatchPage::Deposits));
    const Snapshot before = snapshot(y);
    EXPECT_EQ(y.post("900/001", BatchPage::Payments, VatBasis::Invoice).outcome, PostingOutcome::Posted);
    EXPECT_EQ(snapshot(y), before);
}

namespace {

// SQLite calls this while it compiles a statement, once for each access the statement would make.
// Denying a read makes that statement fail to compile, while inserting into the table is a
// different action and stays allowed. The table name can be null for some actions, so it is tested
// before a string is made from it.
int denyLedgerReads(void* reads, int action, const char* table, const char*, const char*, const char*) {
    if (action == SQLITE_READ && table && std::string(table) == "Transaksies") {
        ++*static_cast<int*>(reads);
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

}  // namespace

// Appending needs nothing of the ledger: a posting with every read of `Transaksies` forbidden still posts.
TEST(PostingFlow, APostingNeverReadsTheLedger) {
    PostingYear y;
    fillBatch(y);
    y.exec("INSERT INTO Transaksies (GBRek, Periode, Debiet) VALUES ('400/003', 1, 5)");
    int reads = 0;
    sqlite3_set_authorizer(y.db.handle(), denyLedgerReads, &reads);
    const PostingYear::Result r = y.post("900/001", BatchPage::Payments, VatBasis::Payment);
    // The authorizer is taken off before the count below, which itself reads Transaksies and would
    // be denied.
    sqlite3_set_authorizer(y.db.handle(), nullptr, nullptr);
    EXPECT_EQ(r.outcome, PostingOutcome::Posted) << r.error;
    // The counter also catches a read whose failure the posting might have swallowed, which the
    // outcome alone would not show.
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(y.count("Transaksies"), 1 + 3 * 2 + 1 + 2);  // the old leg, three lines, one release leg, two contras
}

// The payments posting lets the window repaint before each line is checked and before each line is written.
TEST(PostingFlow, TheWindowHearsOfEachLineCheckedAndWritten) {
    PostingYear y;
    fillBatch(y);
    // The batch is put together by hand because the fixture's post leaves the callback empty.
    BankBatch batch{"900/001", BatchPage::Payments, readBatchLines(y.db, "900/001", BatchPage::Payments), {}};
    int checked = 0, written = 0;
    const CodeTables codes = CodeTables::read(y.db);
    EXPECT_EQ(firstInvalidLine(batch.lines, codes, [&] { ++checked; }), std::nullopt);
    EXPECT_EQ(checked, 3);

    // Only the copy in memory is changed. The callback comes before each line's check, so the
    // failing second line is counted too, and the third is never reached.
    batch.lines[1].account = "999/999";
    checked = 0;
    EXPECT_EQ(firstInvalidLine(batch.lines, codes, [&] { ++checked; }), std::optional<size_t>(1));
    EXPECT_EQ(checked, 2) << "the check stops at the failing line";

    batch.lines[1].account = "700/015";
    // On the invoice basis each of these lines writes two legs, one for the account and one for
    // the VAT, so the three calls must find 0, 2 and 4 legs. It follows that no contra leg may be
    // written before the legs of the last line are in.
    batch.beforeEachLine = [&] {
        EXPECT_EQ(y.count("Transaksies"), written * 2) << "called before the line's legs";
        ++written;
    };
    // The writer is called here without runPosting, so the test opens the transaction itself. The
    // counts in the callback use the same connection and therefore see rows that are not yet
    // committed.
    Transaction tx(y.db);
    LedgerWriter w(y.db);
    writeBankBatch(w, codes, batch, VatBasis::Invoice);
    EXPECT_EQ(written, 3);
}
