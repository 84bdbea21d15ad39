// The writer of legs and side records: NULL against a stored 0, money as its columns keep it, texts cut to
// their columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PostingFixture.h"

using namespace vt;
using namespace vt::capture;
using namespace vt::test;

// Three legs go in: one with no field set, one with its fields at zero or empty text, and one with
// ordinary values. A field that was never set must come back as NULL ("~"), while a zero period,
// date or amount must come back as a stored value. Kontrole is NULL in the three rows, since
// nothing these legs carry ends up there.
TEST(LedgerWriter, EveryFieldIsNullOrTheValueGiven) {
    PostingYear y;
    LedgerWriter w(y.db);
    w.append(Leg{});
    Leg zeros;
    zeros.account = "400/003";
    zeros.period = 0;
    // Serial 0 is a real day, 1899-12-30, so the writer may not take a zero serial for a missing
    // date.
    zeros.date = Date::fromSerial(0);
    zeros.reference = "";
    zeros.invoice = "";
    zeros.description = "";
    zeros.hoev = 0.0;
    // A zero amount that was set is stored as integer 0, unlike the amounts of the first leg,
    // which were never set and are NULL.
    zeros.debit = Money();
    zeros.credit = Money();
    zeros.recon = "";
    zeros.document = "";
    w.append(zeros);
    Leg values;
    values.account = "900/001";
    values.period = 12;
    values.date = Date::fromYmd(2025, 2, 28);
    values.reference = "R1";
    values.invoice = "INV0007";
    values.description = "Rent";
    values.hoev = -115.5;
    // Four decimals is the finest step an amount has here. Both amounts must come back unrounded,
    // the negative one with its sign, and typeof shows them as real where the zero amounts are
    // integers.
    values.debit = Amt("86.9565");
    values.credit = Amt("-0.0001");
    values.recon = "1";
    values.document = "/years/Acme2024/PDFInvoices/INV0007.pdf";
    w.append(values);
    EXPECT_EQ(y.rows("SELECT GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Hoev, Debiet, Krediet, ReconBTW, "
                     "Kontrole, FaktuurLocation, typeof(Debiet), typeof(Krediet) FROM Transaksies ORDER BY Nr"),
              (std::vector<std::string>{
                  "~|~|~|~|~|~|~|~|~|~|~|~|null|null",
                  "400/003|0|1899-12-30|~|~|~|0.0|0|0|~|~|~|integer|integer",  // empty texts are NULL
                  "900/001|12|2025-02-28|R1|INV0007|Rent|-115.5|86.9565|-0.0001|1|~|"
                  "/years/Acme2024/PDFInvoices/INV0007.pdf|real|real",
              }));

    // The values follow the order of the columns that cashFlowRecords reads: date, code, amount,
    // description, reference, invoice.
    w.append(CashFlowRecord{});
    w.append(CashFlowRecord{Date::fromYmd(2024, 3, 1), "K01", Amt("-12.5"), "Rent", "R1", "F1"});
    EXPECT_EQ(y.cashFlowRecords(), (std::vector<std::string>{"~|~|~|~|~|~", "2024-03-01|K01|-12.5|Rent|R1|F1"}));

    w.append(CostRecord{});
    // Period 0 and the zero debit are kept as 0, while the credit passed as nullopt becomes NULL,
    // so the two amount columns of one record can differ in this way.
    w.append(CostRecord{"C01", 0, Date::fromYmd(2024, 3, 1), "R1", "F1", Money(), std::nullopt, "Rent"});
    EXPECT_EQ(y.costRecords(), (std::vector<std::string>{"~|~|~|~|~|~|~|~", "C01|0|2024-03-01|R1|F1|0|~|Rent"}));
}

// A text longer than its column is cut to the column: 15 for a leg's reference and invoice number, 60 for
// its description; the side records keep what their own columns hold.
TEST(LedgerWriter, TextsAreCutToTheirColumns) {
    // First a whole posting, so that the cuts are seen on legs built by the batch code. The
    // reference and invoice are 20 characters each, which the side records hold in full and a leg
    // does not.
    PostingYear y;
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    const std::string fifty(50, 'd');
    BatchLine l = batchLine("400/003", "115");
    l.reference = twenty;
    l.invoice = "INV-" + std::string(16, '9');
    l.description = fifty;
    y.line(l);
    ASSERT_EQ(y.post("900/001", BatchPage::Payments, VatBasis::Invoice).outcome, PostingOutcome::Posted);
    // DISTINCT gives one row only if the three legs were cut alike. "INV-" and 16 nines shrink to
    // "INV-" and 11 nines, 15 characters in all.
    EXPECT_EQ(y.rows("SELECT DISTINCT BetaalVerw, Faktuur FROM Transaksies"),
              std::vector<std::string>{"ABCDEFGHIJKLMNO|INV-99999999999"});
    // The prefix "900/001 - " is 10 characters, so with the 50 letters the text fills the 60 of
    // the column exactly and loses nothing. The VAT leg in the middle carries the plain
    // description.
    EXPECT_EQ(y.rows("SELECT Besonderhede FROM Transaksies ORDER BY Nr"),
              (std::vector<std::string>{"900/001 - " + fifty, fifty, "400/003 - " + fifty}));
    EXPECT_EQ(y.rows("SELECT Verw, Faktuur, Beskrywing FROM KvDetail"),
              std::vector<std::string>{twenty + "|INV-" + std::string(16, '9') + "|" + fifty});
    EXPECT_EQ(y.rows("SELECT Verw, Faktuur, Besonderhede FROM CostDetail"),
              std::vector<std::string>{twenty + "|INV-" + std::string(16, '9') + "|" + fifty});

    // Now records are appended directly, with texts longer than a posting above produced, to find
    // the width of the other columns.
    LedgerWriter w(y.db);
    Leg leg;
    leg.account = "400/003-extra";
    leg.description = std::string(70, 'x');
    leg.recon = "15";
    leg.document = std::string(600, 'p');
    w.append(leg);
    w.append(CashFlowRecord{std::nullopt, "K01-long", std::nullopt, std::string(55, 'b'), std::string(25, 'r'),
                            std::string(25, 'f')});
    w.append(CostRecord{std::string(20, 'c'), std::nullopt, std::nullopt, std::string(35, 'r'), std::string(35, 'f'),
                        std::nullopt, std::nullopt, std::string(55, 'b')});
    // The posting above left three legs in the table, so the highest Nr picks out the one just
    // appended.
    EXPECT_EQ(y.rows("SELECT GBRek, length(Besonderhede), ReconBTW, length(FaktuurLocation) FROM Transaksies "
                     "ORDER BY Nr DESC LIMIT 1"),
              std::vector<std::string>{"400/003|60|1|512"});
    EXPECT_EQ(y.rows("SELECT KvRek, length(Beskrywing), length(Verw), length(Faktuur) FROM KvDetail ORDER BY rowid DESC "
                     "LIMIT 1"),
              std::vector<std::string>{"K01-lon|50|20|20"});
    EXPECT_EQ(y.rows("SELECT length(KosteKode), length(Verw), length(Faktuur), length(Besonderhede) FROM CostDetail "
                     "ORDER BY rowid DESC LIMIT 1"),
              std::vector<std::string>{"15|30|30|50"});
}

// Widths count whole UTF-8 characters: two of "ééé" are four bytes, and a cut by bytes could split
// a letter.
TEST(LedgerWriter, CutsCountCharactersNotBytes) {
    struct Case { const char* text; int width; const char* cut; };
    // The euro case is written as two adjacent literals because a hex escape takes in as many hex
    // digits as follow it, and the letter b is one.
    const Case cases[] = {
        {"abc", 2, "ab"},
        {"abc", 3, "abc"},
        {"abc", 4, "abc"},
        {"", 5, ""},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},              // ééé
        {"a\xE2\x82\xAC" "b", 2, "a\xE2\x82\xAC"},                         // a€b
        {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80"},                     // an emoji is one character
        {"abc", 0, "abc"},                                                 // no width: nothing to cut
    };
    for (const Case& c : cases) EXPECT_EQ(cutToWidth(c.text, c.width), c.cut) << c.text << " to " << c.width;

    // The same rule through the database: 70 letters of two bytes are cut to 60. SQLite's length
    // counts characters in a text and bytes in a blob, hence 60 and 120.
    PostingYear y;
    LedgerWriter w(y.db);
    Leg leg;
    std::string e70;
    for (int i = 0; i < 70; ++i) e70 += "\xC3\xA9";
    leg.description = e70;
    w.append(leg);
    EXPECT_EQ(y.rows("SELECT length(Besonderhede), length(CAST(Besonderhede AS BLOB)) FROM Transaksies"),
              std::vector<std::string>{"60|120"});
}

TEST(LedgerWriter, RemovesACapturedLineByItsNumber) {
    PostingYear y;
    const int64_t first = y.line(batchLine("400/003", "1"));
    const int64_t second = y.line(batchLine("400/003", "2"));
    LedgerWriter w(y.db);
    w.removeLine("Bondel", first);
    w.removeLine("Bondel", first);  // already gone: nothing more happens
    EXPECT_EQ(y.rows("SELECT Nr FROM Bondel"), std::vector<std::string>{std::to_string(second)});
}

// The second argument is the key column as SQL text, which is why Nr comes with its own quotes and
// rowid without. A number that matches no line, here third + 100, is passed over and the others
// are still removed.
TEST(LedgerWriter, RemovesCapturedLinesByTheGivenKey) {
    PostingYear y;
    const int64_t first = y.line(batchLine("400/003", "1"));
    const int64_t second = y.line(batchLine("400/003", "2"));
    const int64_t third = y.line(batchLine("400/003", "3"));
    LedgerWriter w(y.db);
    w.removeLines("Bondel", "\"Nr\"", {first, third, third + 100});
    EXPECT_EQ(y.rows("SELECT Nr FROM Bondel"), std::vector<std::string>{std::to_string(second)});
    // The number that line returned is the row's rowid as well as its Nr, so either key finds the
    // same line.
    w.removeLines("Bondel", "rowid", {second});
    EXPECT_TRUE(y.rows("SELECT Nr FROM Bondel").empty());
}
