// The import of another year's posted documents into the open year: every leg written, the skips and
// refusals, one transaction, and the other year's file left as it was.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Connection.h"
#include "DataUnit.h"
#include "InvoiceImport.h"
#include "ModalDriver.h"
#include "UnitImportInvoices.h"
#include "ProgramFixture.h"
#include "TestSupport.h"

using namespace vt;
using namespace vt::test;
using namespace vt::invoicing;
namespace fs = std::filesystem;

namespace {

// Every leg: account, period, date, invoice, description, Hoev, debit, credit, ReconBTW; NULL as "~".
const char* kLegs =
    "SELECT ifnull(group_concat(r, char(10)), '') FROM (SELECT ifnull(GBRek,'~') || '|' || ifnull(Periode,'~') || '|' || "
    "ifnull(Datum,'~') || '|' || ifnull(Faktuur,'~') || '|' || ifnull(Besonderhede,'~') || '|' || "
    "CASE WHEN Hoev IS NULL THEN '~' ELSE printf('%g', Hoev) END || '|' || "
    "CASE WHEN Debiet IS NULL THEN '~' ELSE printf('%.2f', Debiet) END || '|' || "
    "CASE WHEN Krediet IS NULL THEN '~' ELSE printf('%.2f', Krediet) END || '|' || ifnull(ReconBTW,'~') AS r "
    "FROM Transaksies ORDER BY Nr)";

class InvoiceImport : public OpenYearTest {
protected:
    void SetUp() override {
        OpenYearTest::SetUp();
        other = makeYear("OLD2023");
        Connection c;
        c.open((other / "VelkorTellixDataFile.db").string());
        auto doc = [&](const std::string& no, const std::string& date, const std::string& client, bool inclusive,
                       const std::string& total) {
            c.execute("INSERT INTO Gfaktuur2018 (FaktuurNo, Tipe, Periode, Datum, GBRek, Rekening, Inklusief, Totaal) VALUES ('" +
                      no + "', 0, 1, '" + date + "', '" + client + "', 'Name of " + client + "', " + (inclusive ? "1" : "0") +
                      ", " + total + ")");
        };
        auto line = [&](const std::string& no, const std::string& acc, const std::string& desc, const std::string& qty,
                        const std::string& price, const std::string& code) {
            c.execute("INSERT INTO GFakDet2018 (FaktuurNo, GBRek, Beskrywing, Hoev, EPrys, BTWKode) VALUES ('" + no + "', '" +
                      acc + "', '" + desc + "', " + qty + ", " + price + ", " + code + ")");
        };
        doc("IN001", "2024-03-05", "600/001", false, "135");
        line("IN001", "100/001", "Widgets", "2", "50", "1");
        line("IN001", "100/099", "Bolts", "1", "20", "0");
        doc("CN001", "2024-04-10", "600/002", true, "115");
        line("CN001", "100/001", "Returned", "1", "115", "1");
        doc("IN002", "2024-12-31", "600/001", false, "999");  // its stored total disagrees with its line
        line("IN002", "100/001", "Late", "1", "10", "1");
        doc("IN003", "2025-01-01", "600/001", false, "11.5");
        line("IN003", "100/001", "Next year", "1", "10", "1");
        doc("XX001", "2024-05-05", "600/001", false, "11.5");
        line("XX001", "100/001", "Neither", "1", "10", "1");
        c.close();
        otherDb = other / "VelkorTellixDataFile.db";
        exec("DELETE FROM Transaksies");
    }
    InvoiceImportReport run(const std::string& inv = "IN", const std::string& crn = "CN",
                            capture::VatBasis basis = capture::VatBasis::Invoice) {
        steps = 0;
        return importYearInvoices(FormData->ConnectionYear, otherDb, "2024", inv, crn, basis, [this](int done, int total) {
            EXPECT_EQ(done, ++steps);
            lastTotal = total;
        });
    }
    fs::path other, otherDb;
    int steps = 0;
    int lastTotal = 0;
};

TEST_F(InvoiceImport, EachDocumentOfTheYearIsPostedBalancedUnderItsPrefixWithItsVatLegs) {
    const std::string before = test::readFile(otherDb);
    struct Case {
        capture::VatBasis basis;
        const char* vat;
    };
    for (const Case c : {Case{capture::VatBasis::Invoice, "800/000"}, Case{capture::VatBasis::Payment, "801/000"}}) {
        SCOPED_TRACE(c.vat);
        exec("DELETE FROM Transaksies");
        exec("DELETE FROM Kodelys WHERE GBRek = '100/099'");
        const InvoiceImportReport r = run("IN", "CN", c.basis);
        EXPECT_EQ(r.refusal, "");
        EXPECT_EQ(r.imported, 3);
        EXPECT_EQ(r.totalsDiffer, std::vector<std::string>{"IN002"});
        EXPECT_TRUE(r.skipped.empty());
        EXPECT_EQ(steps, 3 * 4);  // the four documents dated 2024, three passes
        EXPECT_EQ(lastTotal, 3 * 4);
        const std::string v = c.vat;
        EXPECT_EQ(one(kLegs),
                  "100/001|1|2024-03-05|IN001|Widgets|2|~|100.00|~\n" +
                  v + "|1|2024-03-05|IN001|Name of 600/001 - 100/001 - Widgets|115|~|15.00|1\n"
                  "100/099|1|2024-03-05|IN001|Bolts|1|~|20.00|~\n" +
                  v + "|1|2024-03-05|IN001|Name of 600/001 - 100/099 - Bolts|20|~|0.00|0\n"
                  "600/001|1|2024-03-05|IN001|~|~|135.00|~|~\n"
                  "100/001|10|2024-12-31|IN002|Late|1|~|10.00|~\n" +
                  v + "|10|2024-12-31|IN002|Name of 600/001 - 100/001 - Late|11.5|~|1.50|1\n"
                  "600/001|10|2024-12-31|IN002|~|~|11.50|~|~\n"
                  "100/001|2|2024-04-10|CN001|Returned|1|100.00|~|~\n" +
                  v + "|2|2024-04-10|CN001|Name of 600/002 - 100/001 - Returned|115|15.00|~|1\n"
                  "600/002|2|2024-04-10|CN001|~|~|~|115.00|~");
        // The account the open year lacked is added with its number alone.
        EXPECT_EQ(one("SELECT ifnull(Rekening, '~') FROM Kodelys WHERE GBRek = '100/099'"), "~");
        EXPECT_EQ(one("SELECT COUNT(*) FROM (SELECT Faktuur FROM Transaksies GROUP BY Faktuur "
                      "HAVING SUM(ifnull(Debiet,0)) * 10000 <> SUM(ifnull(Krediet,0)) * 10000)"),
                  "0");
    }
    EXPECT_EQ(test::readFile(otherDb), before);
}

TEST_F(InvoiceImport, ASecondRunSkipsEveryDocumentButAReceiptQuotingANumberSkipsNone) {
    // A receipt on the client's account quotes IN001 on the credit side: not the document itself.
    exec("INSERT INTO Transaksies (GBRek, Periode, Datum, Faktuur, Krediet) VALUES ('600/001', 1, '2024-03-20', 'in001', 135)");
    InvoiceImportReport r = run();
    EXPECT_EQ(r.imported, 3);
    EXPECT_TRUE(r.skipped.empty());
    const std::string legs = one(kLegs);
    r = run();
    EXPECT_EQ(r.imported, 0);
    EXPECT_EQ(r.skipped.size(), 3u);
    EXPECT_EQ(one(kLegs), legs);
}

TEST_F(InvoiceImport, TheLongerOfTwoMatchingPrefixesDecidesAndIdenticalPrefixesAreRefused) {
    InvoiceImportReport r = run("I", "IN");
    EXPECT_EQ(r.imported, 2);
    // Every IN document is now a credit note: its client leg credited, never imported twice.
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies WHERE GBRek = '600/001'"), "2");
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies WHERE GBRek = '600/001' AND Krediet > 0"), "2");
    r = run("IN", "IN");
    EXPECT_NE(r.refusal, "");
    EXPECT_EQ(refusedImportFilter("24", "IN", "CN").has_value(), true);
    EXPECT_EQ(refusedImportFilter("20a4", "IN", "CN").has_value(), true);
    EXPECT_EQ(refusedImportFilter("2024", "", "CN"), std::optional<std::string>("Make sure all fields are filled."));
    EXPECT_FALSE(refusedImportFilter("2024", "IN", "CN").has_value());
}

TEST_F(InvoiceImport, ADocumentInNoPeriodIsSkippedAndAnUnknownCodeOrBadAccountRefusesEverything) {
    exec("DELETE FROM Periodes WHERE PeriodeNr = 10");
    InvoiceImportReport r = run();
    EXPECT_EQ(r.imported, 2);
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_NE(r.skipped[0].find("IN002"), std::string::npos);

    for (const char* fault : {"UPDATE GFakDet2018 SET BTWKode = 9 WHERE FaktuurNo = 'CN001'",
                              "UPDATE GFakDet2018 SET GBRek = '100-001' WHERE FaktuurNo = 'CN001'"}) {
        SCOPED_TRACE(fault);
        exec("DELETE FROM Transaksies");
        exec("DELETE FROM Kodelys WHERE GBRek = '100/099'");
        Connection c;
        c.open(otherDb.string());
        c.execute("UPDATE GFakDet2018 SET BTWKode = 1, GBRek = '100/001' WHERE FaktuurNo = 'CN001'");
        c.execute(fault);
        c.close();
        r = run();
        EXPECT_NE(r.refusal.find("CN001"), std::string::npos) << r.refusal;
        EXPECT_EQ(r.imported, 0);
        EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0");
        EXPECT_EQ(one("SELECT COUNT(*) FROM Kodelys WHERE GBRek = '100/099'"), "0");
    }
}

TEST_F(InvoiceImport, AFailurePartWayLeavesNothingOfTheImport) {
    exec("CREATE TRIGGER forced BEFORE INSERT ON Transaksies WHEN NEW.Faktuur = 'CN001' BEGIN SELECT RAISE(ABORT, 'forced'); END");
    EXPECT_THROW(run(), std::exception);
    exec("DROP TRIGGER forced");
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0");
    EXPECT_EQ(one("SELECT COUNT(*) FROM Kodelys WHERE GBRek = '100/099'"), "0");
    EXPECT_FALSE(FormData->ConnectionYear.inTransaction());
}

TEST_F(InvoiceImport, OnlyADirectYearFolderOtherThanTheOpenYearWithADatabaseIsASource) {
    const std::string open = FormData->ConnectionYear.database();
    EXPECT_FALSE(refusedImportSource(dir, "OLD2023", open).has_value());
    fs::create_directory_symlink(year, dir / "LINKED");
    EXPECT_EQ(refusedImportSource(dir, "LINKED", open), std::optional<std::string>("Cannot import from an already opened year."));
    EXPECT_EQ(refusedImportSource(dir, year.filename().string(), open),
              std::optional<std::string>("Cannot import from an already opened year."));
    const fs::path outside = tmp.path() / "elsewhere";
    fs::create_directories(outside);
    fs::copy_file(otherDb, outside / "VelkorTellixDataFile.db");
    fs::create_directory_symlink(outside, dir / "AWAY");
    EXPECT_TRUE(refusedImportSource(dir, "AWAY", open).has_value());
    EXPECT_TRUE(refusedImportSource(dir, "../elsewhere", open).has_value());
    fs::create_directories(dir / "EMPTY");
    EXPECT_EQ(refusedImportSource(dir, "EMPTY", open), std::optional<std::string>("Selected year must first be updated to SQLite."));
    EXPECT_EQ(refusedImportSource(dir, "", open), std::optional<std::string>("Select a year first."));
}

TEST_F(InvoiceImport, TheWizardWalksItsPagesWithItsMessagesAndImportsOnce) {
    TFormImportInvoices w;
    EXPECT_EQ(w.windowTitle(), "Import Invoices");
    EXPECT_EQ(w.currentPage(), "SelectYear");
    EXPECT_FALSE(w.SpeedButton3->isEnabled());
    ASSERT_FALSE(w.ListBox1->findItems("OLD2023", Qt::MatchExactly).isEmpty());
    auto choose = [&](const char* name) { w.ListBox1->setCurrentItem(w.ListBox1->findItems(name, Qt::MatchExactly).first()); };
    runModal(w, [&] {
        ModalDriver driver;
        driver.expect({"Select a year first."});
        click(w.SpeedButton2);
        choose(year.filename().string().c_str());
        driver.expect({"Cannot import from an already opened year."});
        click(w.SpeedButton2);
        EXPECT_EQ(w.currentPage(), "SelectYear");
        // Closing before an import asks; No keeps the wizard open.
        driver.expect({"Cancel Import procedure?", mrNo});
        click(w.SpeedButton1);
        EXPECT_TRUE(w.isVisible());
        choose("OLD2023");
        click(w.SpeedButton2);
        EXPECT_EQ(w.currentPage(), "FillInfo");
        EXPECT_EQ(w.SpeedButton2->text(), "Import");
        click(w.SpeedButton3);
        EXPECT_EQ(w.currentPage(), "SelectYear");
        EXPECT_EQ(w.SpeedButton2->text(), "Next");
        click(w.SpeedButton2);
        driver.expect({"Make sure all fields are filled."});
        click(w.SpeedButton2);
        typeInto(w.Edit1, "20a45");
        EXPECT_EQ(w.Edit1->text(), "2045");
        w.Edit1->clear();
        w.Edit1->insert("x2024");  // a paste passes the same validator
        EXPECT_NE(w.Edit1->text(), "x2024");
        typeInto(w.Edit1, "2024");
        typeInto(w.Edit2, "IN");
        typeInto(w.Edit3, "CN");
        driver.expect({"3 documents imported, 0 skipped."});
        click(w.SpeedButton2);
        EXPECT_EQ(driver.unexpected(), QStringList());
    });
    EXPECT_TRUE(w.importRan());
    EXPECT_EQ(w.report().imported, 3);
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "11");
}

TEST_F(InvoiceImport, AWizardImportThatFailsSaysSoKeepsNothingAndStaysOpen) {
    exec("CREATE TRIGGER forced BEFORE INSERT ON Transaksies WHEN NEW.Faktuur = 'CN001' BEGIN SELECT RAISE(ABORT, 'forced'); END");
    TFormImportInvoices w;
    w.ListBox1->setCurrentItem(w.ListBox1->findItems("OLD2023", Qt::MatchExactly).first());
    runModal(w, [&] {
        ModalDriver driver;
        click(w.SpeedButton2);
        typeInto(w.Edit1, "2024");
        typeInto(w.Edit2, "IN");
        typeInto(w.Edit3, "CN");
        driver.expect({"nothing of it was kept"});
        click(w.SpeedButton2);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.SpeedButton2->isEnabled());
        driver.expect({"Cancel Import procedure?", mrYes});
        click(w.SpeedButton1);
        EXPECT_EQ(driver.unexpected(), QStringList());
    });
    EXPECT_FALSE(w.importRan());
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "0");
}

// Keeps both wizard pages as pictures for a person to look at (VT_HISTORY_PICTURES names a folder).
TEST_F(InvoiceImport, WizardPictures) {
    const char* folder = std::getenv("VT_HISTORY_PICTURES");
    if (!folder || !*folder) GTEST_SKIP() << "set VT_HISTORY_PICTURES to keep the pictures";
    const fs::path out(folder);
    fs::create_directories(out);
    TFormImportInvoices w;
    w.show();
    w.ListBox1->setCurrentItem(w.ListBox1->findItems("OLD2023", Qt::MatchExactly).first());
    EXPECT_TRUE(w.grab().save(QString::fromStdString((out / "wizard-select-year.png").string())));
    click(w.SpeedButton2);
    typeInto(w.Edit1, "2024");
    typeInto(w.Edit2, "IN");
    typeInto(w.Edit3, "CN");
    EXPECT_TRUE(w.grab().save(QString::fromStdString((out / "wizard-fill-info.png").string())));
    ModalDriver driver;
    driver.expect({"Cancel Import procedure?", mrYes});
    w.close();
}

}  // namespace
