// The posting of documents without the window: every field of every leg, cost record and history row on a
// small year whose amounts are worked out by hand, the counter rule, and the balance of every document.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Connection.h"
#include "DataUnit.h"
#include "DocumentPosting.h"
#include "InvoiceNumbering.h"
#include "ProgramFixture.h"
#include "TestSupport.h"

using namespace vt;
using namespace vt::test;
using namespace vt::invoicing;
namespace fs = std::filesystem;

namespace {

// Every leg: account, period, date, reference, invoice, description, Hoev, debit, credit, ReconBTW,
// Kontrole, FaktuurLocation; NULL as "~".
const char* kLegs =
    "SELECT group_concat(r, char(10)) FROM (SELECT ifnull(GBRek,'~') || '|' || ifnull(Periode,'~') || '|' || "
    "ifnull(Datum,'~') || '|' || ifnull(BetaalVerw,'~') || '|' || ifnull(Faktuur,'~') || '|' || "
    "ifnull(Besonderhede,'~') || '|' || CASE WHEN Hoev IS NULL THEN '~' ELSE printf('%g', Hoev) END || '|' || "
    "CASE WHEN Debiet IS NULL THEN '~' ELSE printf('%.4f', Debiet) END || '|' || CASE WHEN Krediet IS NULL THEN '~' ELSE printf('%.4f', Krediet) END || '|' || "
    "ifnull(ReconBTW,'~') || '|' || ifnull(Kontrole,'~') || '|' || ifnull(FaktuurLocation,'~') AS r "
    "FROM Transaksies ORDER BY Nr)";
// One text row per cost record in rowid order, NULL as "~": code, period, date, Verw, invoice,
// debit, credit, description. The order of the columns here is the order the expected strings must
// follow.
const char* kCosts =
    "SELECT group_concat(r, char(10)) FROM (SELECT ifnull(KosteKode,'~') || '|' || ifnull(Periode,'~') || '|' || "
    "ifnull(Datum,'~') || '|' || ifnull(Verw,'~') || '|' || ifnull(Faktuur,'~') || '|' || "
    "CASE WHEN Debiet IS NULL THEN '~' ELSE printf('%.4f', Debiet) END || '|' || CASE WHEN Krediet IS NULL THEN '~' ELSE printf('%.4f', Krediet) END || '|' || "
    "ifnull(Besonderhede,'~') AS r FROM CostDetail ORDER BY rowid)";
// FaktuurNo, Tipe and Inklusief have no ifnull: a NULL in one of them makes the whole row NULL,
// and group_concat drops it, so the row is missing from the result. The totals go through printf,
// which shows a NULL as 0.0000.
const char* kHistory =
    "SELECT group_concat(r, char(10)) FROM (SELECT FaktuurNo || '|' || Tipe || '|' || ifnull(Periode,'~') || '|' || "
    "ifnull(Datum,'~') || '|' || ifnull(GBRek,'~') || '|' || ifnull(Rekening,'~') || '|' || ifnull(Boodskap,'~') || "
    "'|' || printf('%.4f|%.4f|%.4f', SubTotaal, BTWTotaal, Totaal) || '|' || Inklusief || '|' || "
    "ifnull(OrderNo,'~') AS r FROM Gfaktuur2018 ORDER BY FaktuurNo)";
// The lines of the history in the order of their Nr: number, account, name, cost code,
// description, quantity, price, tax code. A NULL quantity or price reads as 0 here, since printf
// takes NULL for zero.
const char* kHistoryLines =
    "SELECT group_concat(r, char(10)) FROM (SELECT FaktuurNo || '|' || ifnull(GBRek,'~') || '|' || "
    "ifnull(Rekening,'~') || '|' || ifnull(KosteKode,'~') || '|' || ifnull(Beskrywing,'~') || '|' || "
    "printf('%g', Hoev) || '|' || printf('%.4f', EPrys) || '|' || ifnull(BTWKode,'~') AS r FROM GFakDet2018 ORDER BY Nr)";

// A document line as SQL text. An empty member is stored as NULL, which is how the refusal cases
// leave a field out; quantity, price and vat are put into the statement without quotes and must
// therefore be valid SQL numbers.
struct Line {
    std::string account, name, cost, description, quantity, price, vat;
};

// Documents are put into the open tables with plain SQL, read back by readOpenDocument and handed
// to postDocument, so that no window takes part. The tests then compare whole tables as text.
class DocumentPosting : public OpenYearTest {
protected:
    // The balance query needs the year's connection, so it runs before the base class takes the
    // fixture down. It sees the legs still in Transaksies at that moment: a test that empties the
    // table between its cases has its last case checked here.
    void TearDown() override {
        // Every document posted by a test balances: its debits equal its credits to the last decimal.
        if (FormData && FormData->ConnectionYear.connected()) {
            // The subquery returns one row for each invoice number whose sides differ, and the
            // count of those rows must be 0. A NULL side counts as zero, because a leg fills one
            // side and leaves the other NULL.
            EXPECT_EQ(one("SELECT COUNT(*) FROM (SELECT Faktuur FROM Transaksies GROUP BY Faktuur "
                          "HAVING SUM(ifnull(Debiet,0)) * 10000 <> SUM(ifnull(Krediet,0)) * 10000)"),
                      "0");
        }
        OpenYearTest::TearDown();
    }
    // Quotes a text for SQL and turns an empty one into NULL. An apostrophe inside the value is
    // not doubled, so the test data must do without it.
    static std::string q(const std::string& v) { return v.empty() ? "NULL" : "'" + v + "'"; }
    // Stores an open document with its header and lines, in period 1 and dated 2024-03-05. The
    // defaults give an exclusive tax-invoice style header for client 600/001; pass an empty client
    // to store NULL for it.
    void store(const std::string& number, int type, const std::vector<Line>& lines, bool inclusive = false,
               const std::string& order = "PO1", const std::string& client = "600/001",
               const std::string& clientName = "Customer A") {
        // The totals 1, 2 and 3 fit no document of these tests. A posting that copied them instead
        // of adding up the lines would show at once in the history.
        exec("INSERT INTO faktuur2018 (FaktuurNo, Tipe, Periode, Datum, GBRek, Rekening, Boodskap, OrderNo, Inklusief, "
             "SubTotaal, BTWTotaal, Totaal) VALUES (" +
             q(number) + ", " + std::to_string(type) + ", 1, '2024-03-05', " + q(client) + ", " + q(clientName) +
             ", 'Thank you', " + q(order) + ", " + (inclusive ? "1" : "0") + ", 1, 2, 3)");
        // The lines are inserted in the order of the vector, and the expected legs and the line
        // index of a refusal count on that order.
        for (const Line& l : lines)
            exec("INSERT INTO FakDet2018 (FaktuurNo, GBRek, Rekening, KosteKode, Beskrywing, Hoev, EPrys, BTWKode) VALUES (" +
                 q(number) + ", " + q(l.account) + ", " + q(l.name) + ", " + q(l.cost) + ", " + q(l.description) + ", " +
                 (l.quantity.empty() ? "NULL" : l.quantity) + ", " + (l.price.empty() ? "NULL" : l.price) + ", " +
                 (l.vat.empty() ? "NULL" : l.vat) + ")");
    }
    // Posts a stored document and returns the result for the test to judge. Without a pdf argument
    // the context names no file, and FaktuurLocation is then expected to be NULL.
    DocumentPostingResult post(const std::string& number, const std::string& pdf = {}) {
        const std::optional<Document> doc = readOpenDocument(FormData->ConnectionYear, number);
        // EXPECT and not ASSERT, because a gtest ASSERT can stand only in a function that returns
        // void. The next line therefore leaves with an empty result before the missing document is
        // dereferenced.
        EXPECT_TRUE(doc.has_value()) << number;
        if (!doc) return {};
        DocumentPostingContext c;
        c.yearFolder = year;
        if (!pdf.empty()) {
            // The caller of postDocument supplies the finished PDF under a temporary name, and the
            // posting brings it to its final name. The text "%PDF new" lets a test tell this file
            // from one that was there earlier.
            c.pdfFinal = pdf;
            c.pdfTemporary = pdf + ".part";
            test::writeFile(c.pdfTemporary, "%PDF new");
        }
        return postDocument(FormData->ConnectionYear, *doc, c);
    }
    // The settings written here hold TIPE alone, without a prefix or a counter, so use it in tests
    // that don't look at the numbering.
    void basis(int tipe) { test::writeFile(year / "FAKTUUR.INI", "[OPSTELLING]\nTIPE=" + std::to_string(tipe) + "\n"); }
};

// The standard line: 2 x 50 = 100.00 exclusive, 15.00 VAT at 15 %, 115.00 in all. Most expected
// amounts below come from these three figures, so a change here reaches many tests.
const Line kWidgets{"100/001", "Sales of goods", "C1", "Widgets", "2", "50", "1"};

}  // namespace

TEST_F(DocumentPosting, TaxInvoiceUnderEitherBasisWritesEveryFieldOfItsLegsCostAndHistory) {
    struct Case {
        int tipe;
        const char* vatAccount;
    };
    // TIPE decides which account takes the VAT leg: 800/000 for 1 and 801/000 for 0. The rest of
    // the expected rows is the same for both.
    for (const Case c : {Case{1, "800/000"}, Case{0, "801/000"}}) {
        SCOPED_TRACE(c.tipe);
        // Both rounds post INV0001. The history must be emptied too, since a number it already
        // holds is refused.
        for (const char* t : {"Transaksies", "CostDetail", "Gfaktuur2018", "GFakDet2018"}) exec(std::string("DELETE FROM ") + t);
        basis(c.tipe);
        store("INV0001", 0, {kWidgets});
        const std::string pdf = (year / "PDFInvoices" / "INV0001.pdf").string();
        fs::create_directories(year / "PDFInvoices");
        const DocumentPostingResult r = post("INV0001", pdf);
        ASSERT_EQ(r.outcome, capture::PostingOutcome::Posted) << r.error;
        // A tax invoice credits the line and its VAT and debits the client with the sum, in that
        // order of legs. The VAT leg has no reference, carries the inclusive amount 115 in Hoev
        // and the line's tax code in ReconBTW.
        EXPECT_EQ(one(kLegs),
                  "100/001|1|2024-03-05|PO1|INV0001|600/001 - Widgets|2|~|100.0000|~|~|" + pdf + "\n" +
                  c.vatAccount + "|1|2024-03-05|~|INV0001|Customer A - 100/001 - Widgets|115|~|15.0000|1|~|" + pdf + "\n" +
                  "600/001|1|2024-03-05|PO1|INV0001|Invoice|~|115.0000|~|~|~|" + pdf);
        // C1 is no code of CostRek: the record is written all the same.
        EXPECT_EQ(one("SELECT COUNT(*) FROM CostRek WHERE Kode = 'C1'"), "0");
        EXPECT_EQ(one(kCosts), "C1|1|2024-03-05|~|INV0001|~|100.0000|Widgets");
        // The stored totals (1, 2, 3) are stale: the history holds those of the lines.
        EXPECT_EQ(one(kHistory), "INV0001|0|1|2024-03-05|600/001|Customer A|Thank you|100.0000|15.0000|115.0000|0|PO1");
        EXPECT_EQ(one(kHistoryLines), "INV0001|100/001|Sales of goods|C1|Widgets|2|50.0000|1");
        // The two counts are joined as text, not added: "00" means that neither the open header
        // nor its lines are left after the posting.
        EXPECT_EQ(one("SELECT COUNT(*) FROM faktuur2018") + one("SELECT COUNT(*) FROM FakDet2018"), "00");
        EXPECT_EQ(test::readFile(pdf), "%PDF new");
        EXPECT_FALSE(fs::exists(pdf + ".part"));
    }
}

// A credit note and a purchase note debit the lines and credit the client; a debit note has the
// sides of a tax invoice. The VAT leg goes with its line, and the client leg takes the opposite
// side under the type's own text.
TEST_F(DocumentPosting, TheOtherTypesTakeTheirSidesTextsAndTheirOwnHistoryType) {
    struct Case {
        int type;
        const char* number;
        bool linesOnDebit;
        const char* text;
    };
    const Case cases[] = {{1, "KN0001", true, "Credit Note"},
                          {2, "AK0001", true, "Purchase Note"},
                          {3, "DN0001", false, "Debit Note"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // The legs and costs are cleared so that each comparison sees one document. The history
        // can stay, because the three numbers differ and it is read by number.
        for (const char* t : {"Transaksies", "CostDetail"}) exec(std::string("DELETE FROM ") + t);
        store(c.number, c.type, {kWidgets});
        ASSERT_EQ(post(c.number).outcome, capture::PostingOutcome::Posted);
        const std::string n = c.number;
        // Builds the debit and credit columns as the queries print them: side(true, "15.0000")
        // gives "15.0000|~" and side(false, "15.0000") gives "~|15.0000".
        auto side = [&](bool debit, const char* amount) {
            return debit ? std::string(amount) + "|~" : "~|" + std::string(amount);
        };
        EXPECT_EQ(one(kLegs), "100/001|1|2024-03-05|PO1|" + n + "|600/001 - Widgets|2|" + side(c.linesOnDebit, "100.0000") +
                                  "|~|~|~\n800/000|1|2024-03-05|~|" + n + "|Customer A - 100/001 - Widgets|115|" +
                                  side(c.linesOnDebit, "15.0000") + "|1|~|~\n600/001|1|2024-03-05|PO1|" + n + "|" +
                                  c.text + "|~|" + side(!c.linesOnDebit, "115.0000") + "|~|~|~");
        EXPECT_EQ(one(kCosts), "C1|1|2024-03-05|~|" + n + "|" + side(c.linesOnDebit, "100.0000") + "|Widgets");
        EXPECT_EQ(one("SELECT Tipe FROM Gfaktuur2018 WHERE FaktuurNo = '" + n + "'"), std::to_string(c.type));
    }
}

// 3 x 20 = 60.00 under tax code 0 gives no VAT, yet the VAT leg is still written, with the 60 in
// Hoev.
TEST_F(DocumentPosting, AZeroVatLineStoresZeroOnItsSideAndNullOnTheOther) {
    store("INV0001", 0, {{"100/002", "Sales of services", "", "Exports", "3", "20", "0"}});
    ASSERT_EQ(post("INV0001").outcome, capture::PostingOutcome::Posted);
    // quote() tells a stored 0 from a NULL, which the formats of kLegs would not do as plainly.
    // The side in use must hold 0 and the other one NULL.
    EXPECT_EQ(one("SELECT quote(Debiet) || ' ' || quote(Krediet) || ' ' || Hoev || ' ' || ReconBTW FROM Transaksies "
                  "WHERE GBRek = '800/000'"),
              "NULL 0 60.0 0");
    EXPECT_EQ(one("SELECT COUNT(*) FROM CostDetail"), "0") << "a line without a cost code has no cost record";
}

TEST_F(DocumentPosting, InclusivePricesGoThroughTheFourDecimalRounding) {
    // 3 x 10.00 inclusive at 15 %: 30 / 1.15 = 26.08695.. held as 26.0870; its VAT 3.91305 held as 3.9131.
    store("INV0001", 0, {{"100/001", "Sales of goods", "", "Boxes", "3", "10", "1"}}, true);
    ASSERT_EQ(post("INV0001").outcome, capture::PostingOutcome::Posted);
    // The client leg is the sum of the rounded parts, 26.0870 + 3.9131 = 30.0001, and not the
    // 30.00 of the price. Taking 30.00 would leave the document out of balance by 0.0001.
    EXPECT_EQ(one("SELECT group_concat(printf('%s %s %s %s', GBRek, ifnull(Hoev,'~'), ifnull(Debiet,'~'), ifnull(Krediet,'~')), ', ') "
                  "FROM Transaksies"),
              "100/001 3.0 ~ 26.087, 800/000 30.0001 ~ 3.9131, 600/001 ~ 30.0001 ~");
    EXPECT_EQ(one("SELECT printf('%.4f %.4f %.4f', SubTotaal, BTWTotaal, Totaal) FROM Gfaktuur2018"),
              "26.0870 3.9131 30.0001");
}

// The legs keep 15 characters of the number and the reference and 60 of the description; the cost
// record keeps the whole number and 50 of the description. The number is cut alike on every leg,
// so the balance check can still group by it.
TEST_F(DocumentPosting, TextsAreCutToTheirFieldsAndTheHistoryKeepsTheWholeNumber) {
    const std::string longName(80, 'd');
    const std::string number = "FAKT00000000000001";  // 18 characters
    store(number, 0, {{"100/001", "Sales of goods", "C1", longName, "1", "10", "1"}}, false, "ORDER-1234567890-XYZ");
    ASSERT_EQ(post(number).outcome, capture::PostingOutcome::Posted);
    // The first two legs are cut from longer texts: "600/001 - " and 80 letters make 90
    // characters, of which 60 stay. The third is the client leg, whose text "Invoice" has 7.
    EXPECT_EQ(one("SELECT group_concat(length(Faktuur) || ' ' || ifnull(length(BetaalVerw),'~') || ' ' || "
                  "length(Besonderhede), ', ') FROM Transaksies"),
              "15 15 60, 15 ~ 60, 15 15 7");
    EXPECT_EQ(one("SELECT BetaalVerw FROM Transaksies WHERE GBRek = '600/001'"), "ORDER-123456789");
    EXPECT_EQ(one("SELECT length(Faktuur) || ' ' || length(Besonderhede) FROM CostDetail"), "18 50");
    EXPECT_EQ(one("SELECT FaktuurNo FROM Gfaktuur2018"), number);
    EXPECT_EQ(one("SELECT FaktuurNo || ' ' || length(Beskrywing) FROM GFakDet2018"), number + " 80");
}

// With no lines the client leg is still written, as a debit of zero, and the header still moves to
// the history.
TEST_F(DocumentPosting, ADocumentWithoutLinesPostsOnlyTheClientLegAndTheHistoryHeader) {
    store("INV0001", 0, {});
    ASSERT_EQ(post("INV0001").outcome, capture::PostingOutcome::Posted);
    EXPECT_EQ(one(kLegs), "600/001|1|2024-03-05|PO1|INV0001|Invoice|~|0.0000|~|~|~|~");
    EXPECT_EQ(one("SELECT COUNT(*) FROM GFakDet2018") + one("SELECT COUNT(*) FROM CostDetail"), "00");
    EXPECT_EQ(one("SELECT printf('%.4f', Totaal) FROM Gfaktuur2018"), "0.0000");
}

// The part after the prefix is read as a number and compared with the counter; on a match the
// counter goes up by one. For INV0007 the three characters of INV are cut off, 0007 is 7, and
// NOMMER=7 becomes 8. The prefix itself isn't compared, so XYZ0007 raises it as well.
TEST_F(DocumentPosting, TheCounterRisesOnlyForTheNumberItProposed) {
    struct Case {
        const char* settings;
        const char* number;
        const char* counterAfter;
    };
    const Case cases[] = {
        {"[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=7\n", "INV0007", "8"},      // the proposed number
        {"[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=7\n", "INV0100", "7"},      // a number typed over it
        {"[FAKTUUR]\nVOORVOEGSEL=\nNOMMER=3\n", "0003", "4"},            // an empty prefix: the whole number
        {"[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=7\n", "XYZ0007", "8"},      // the prefix's length is cut off
        {"[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=7\n", "XYZ0008", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // The settings are written anew for each case, because a raised counter from the case
        // before would spoil the match.
        test::writeFile(year / "FAKTUUR.INI", c.settings);
        store(c.number, 0, {kWidgets});
        const DocumentPostingResult r = post(c.number);
        ASSERT_EQ(r.outcome, capture::PostingOutcome::Posted) << r.error;
        EXPECT_EQ(std::to_string(readNumbering(year, 0).counter), c.counterAfter);
        // The expected flag is derived from the table: a counter still at its starting value of 7
        // or 3 was not raised. A new case that ends on 7 or 3 after a rise would need a column of
        // its own.
        EXPECT_EQ(r.counterRaised, std::string(c.counterAfter) != "7" && std::string(c.counterAfter) != "3");
        EXPECT_TRUE(r.counterError.empty());
    }
}

TEST_F(DocumentPosting, ACounterThatCannotBeRaisedIsReportedAndThePostingStands) {
    // The proposed number is the counter's last value: the counter cannot be raised past it.
    test::writeFile(year / "FAKTUUR.INI", "[FAKTUUR]\nVOORVOEGSEL=\nNOMMER=9223372036854775807\n");
    store("9223372036854775807", 0, {kWidgets});
    const DocumentPostingResult r = post("9223372036854775807");
    // The counter comes second to the books: its failure is told in counterError while the outcome
    // remains Posted.
    EXPECT_EQ(r.outcome, capture::PostingOutcome::Posted);
    EXPECT_FALSE(r.counterRaised);
    EXPECT_FALSE(r.counterError.empty());
    // Joined as text, "13" is one history row and three legs: line, VAT and client.
    EXPECT_EQ(one("SELECT COUNT(*) FROM Gfaktuur2018") + one("SELECT COUNT(*) FROM Transaksies"), "13");
    EXPECT_TRUE(refusedDocumentNumber(FormData->ConnectionYear, "9223372036854775807").has_value())
        << "Create refuses the number the history holds";
}

// Each case spoils one thing and expects a refusal with its message, with no row written and the
// counter unchanged. Where a good line comes first, the reported index 1 shows that the check goes
// past the first line.
TEST_F(DocumentPosting, RefusalsWriteNothing) {
    // This row is there for the case "inv0009", which must be found in the history without regard
    // to case. It is also the 1 in the history count that every case expects.
    exec("INSERT INTO Gfaktuur2018 (FaktuurNo, Tipe) VALUES ('INV0009', 0)");
    struct Case {
        const char* name;
        std::string number;
        std::vector<Line> lines;
        std::string client;
        // A part of the message is enough, since it is searched for and not compared whole.
        const char* message;
        // The index of the faulty line counted from 0, or -1 when the refusal concerns the
        // document as a whole.
        int line;
    };
    const std::vector<Case> cases = {
        {"no client", "INV0001", {kWidgets}, "", "Select a client for the invoice", -1},
        {"empty account", "INV0001", {kWidgets, {"", "", "", "x", "1", "1", "1"}}, "600/001",
         "Enter an account number for this transaction", 1},
        {"empty description", "INV0001", {{"100/001", "", "", "", "1", "1", "1"}}, "600/001",
         "Enter a description for this transaction", 0},
        {"empty quantity", "INV0001", {{"100/001", "", "", "x", "", "1", "1"}}, "600/001",
         "Enter a quantity for this transaction", 0},
        {"empty price", "INV0001", {{"100/001", "", "", "x", "1", "", "1"}}, "600/001",
         "Enter an amount for this transaction", 0},
        {"empty VAT code", "INV0001", {{"100/001", "", "", "x", "1", "1", ""}}, "600/001",
         "Enter a tax code for this transaction", 0},
        {"unknown account", "INV0001", {kWidgets, {"999/999", "", "", "x", "1", "1", "1"}}, "600/001",
         "999/999 of this transaction is not in the chart", 1},
        {"unknown VAT code", "INV0001", {{"100/001", "", "", "x", "1", "1", "7"}}, "600/001",
         "tax code 7 of this transaction does not exist", 0},
        {"unknown client account", "INV0001", {kWidgets}, "600/099", "600/099 is not in the chart", -1},
        {"number part not a number", "INV00A1", {kWidgets}, "600/001", "is not a whole number", -1},
        {"number in the history, other case", "inv0009", {kWidgets}, "600/001", "already has the number inv0009", -1},
    };
    test::writeFile(year / "FAKTUUR.INI", "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=1\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* t : {"faktuur2018", "FakDet2018"}) exec(std::string("DELETE FROM ") + t);
        store(c.number, 0, c.lines, false, "PO1", c.client);
        const DocumentPostingResult r = post(c.number);
        ASSERT_EQ(r.outcome, capture::PostingOutcome::Refused);
        ASSERT_TRUE(r.refusal.has_value());
        EXPECT_NE(r.refusal->message.find(c.message), std::string::npos) << r.refusal->message;
        EXPECT_EQ(r.refusal->line, c.line);
        // In order: no legs, no cost records, the one seeded history row, and the open document
        // still in its table.
        EXPECT_EQ(one("SELECT (SELECT COUNT(*) FROM Transaksies) || (SELECT COUNT(*) FROM CostDetail) || "
                      "(SELECT COUNT(*) FROM Gfaktuur2018) || (SELECT COUNT(*) FROM faktuur2018)"),
                  "0011");
        EXPECT_EQ(readNumbering(year, 0).counter, 1);
    }
    for (const char* t : {"faktuur2018", "FakDet2018"}) exec(std::string("DELETE FROM ") + t);
    store("INV0001", 0, {kWidgets});
    // store() writes period 1 for every document, so the unknown period has to be set afterwards.
    exec("UPDATE faktuur2018 SET Periode = 44");
    const DocumentPostingResult r = post("INV0001");
    ASSERT_TRUE(r.refusal.has_value());
    EXPECT_NE(r.refusal->message.find("period"), std::string::npos);
}

// RAISE(ABORT) undoes just the statement that fired the trigger. The rows written before it
// disappear only if the posting rolls back its whole transaction, which is what the counts below
// prove.
TEST_F(DocumentPosting, ADatabaseFailureAtAnyStepLeavesEverythingAsItWas) {
    // A trigger that raises on the nth row written to a table, so that the posting fails part-way.
    struct Case {
        const char* trigger;
    };
    // The failures fall on the third leg, the first cost record, the second history line and the
    // removal of the open document. The two-line document is needed for the third case, whose
    // trigger waits for a second line.
    const Case cases[] = {
        {"CREATE TRIGGER fail AFTER INSERT ON Transaksies WHEN (SELECT COUNT(*) FROM Transaksies) >= 3 "
         "BEGIN SELECT RAISE(ABORT, 'forced failure'); END"},
        {"CREATE TRIGGER fail AFTER INSERT ON CostDetail BEGIN SELECT RAISE(ABORT, 'forced failure'); END"},
        {"CREATE TRIGGER fail AFTER INSERT ON GFakDet2018 WHEN (SELECT COUNT(*) FROM GFakDet2018) >= 2 "
         "BEGIN SELECT RAISE(ABORT, 'forced failure'); END"},
        {"CREATE TRIGGER fail BEFORE DELETE ON faktuur2018 BEGIN SELECT RAISE(ABORT, 'forced failure'); END"},
    };
    test::writeFile(year / "FAKTUUR.INI", "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=1\n");
    store("INV0001", 0, {kWidgets, {"100/002", "Sales of services", "C2", "Fitting", "1", "30", "1"}});
    fs::create_directories(year / "PDFInvoices");
    const fs::path pdf = year / "PDFInvoices" / "INV0001.pdf";
    // An earlier PDF under the final name must survive a failed posting with its content intact.
    test::writeFile(pdf, "%PDF earlier");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        exec(c.trigger);
        const DocumentPostingResult r = post("INV0001", pdf.string());
        // The trigger goes before the checks, so that the next case can create one under the same
        // name and the final posting runs without it.
        exec("DROP TRIGGER fail");
        EXPECT_EQ(r.outcome, capture::PostingOutcome::Failed);
        EXPECT_NE(r.error.find("forced failure"), std::string::npos) << r.error;
        // Four empty tables, then the one header and its two lines. The document is still stored,
        // so each case can post it again without a new store().
        EXPECT_EQ(one("SELECT (SELECT COUNT(*) FROM Transaksies) || (SELECT COUNT(*) FROM CostDetail) || "
                      "(SELECT COUNT(*) FROM Gfaktuur2018) || (SELECT COUNT(*) FROM GFakDet2018) || "
                      "(SELECT COUNT(*) FROM faktuur2018) || (SELECT COUNT(*) FROM FakDet2018)"),
                  "000012");
        EXPECT_EQ(readNumbering(year, 0).counter, 1);
        EXPECT_EQ(test::readFile(pdf), "%PDF earlier");
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(year / "PDFInvoices")) files.push_back(e.path().filename().string());
        // The temporary file must be gone as well; the folder holds nothing but the earlier PDF.
        EXPECT_EQ(files, std::vector<std::string>{"INV0001.pdf"});
    }
    // With no trigger left the same document posts, which shows that the failures left nothing
    // behind that blocks it. INV0001 matches NOMMER=1, so the counter goes to 2.
    const DocumentPostingResult r = post("INV0001", pdf.string());
    EXPECT_EQ(r.outcome, capture::PostingOutcome::Posted) << r.error;
    EXPECT_EQ(test::readFile(pdf), "%PDF new") << "a posting replaces the earlier file";
    EXPECT_EQ(readNumbering(year, 0).counter, 2);
}

TEST_F(DocumentPosting, ARateChangedSinceTheLinesWereEnteredIsPostedAtTheRateOfNowAndBalances) {
    store("INV0001", 0, {kWidgets});
    exec("UPDATE BTWTipes SET Persentasie = 14 WHERE BTWKode = 1");
    ASSERT_EQ(post("INV0001").outcome, capture::PostingOutcome::Posted);
    // ifnull(Debiet, Krediet) takes whichever side the leg uses. At 14 % the VAT on 100 is 14 and
    // the client owes 114, in the legs as in the history.
    EXPECT_EQ(one("SELECT group_concat(GBRek || ' ' || printf('%.4f', ifnull(Debiet, Krediet)), ', ') FROM Transaksies"),
              "100/001 100.0000, 800/000 14.0000, 600/001 114.0000");
    EXPECT_EQ(one("SELECT printf('%.4f %.4f %.4f', SubTotaal, BTWTotaal, Totaal) FROM Gfaktuur2018"),
              "100.0000 14.0000 114.0000");
}
