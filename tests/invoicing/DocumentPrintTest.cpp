// The invoice window's "&Print Invoice" and "Save and Post", driven through its components: the printed
// document read back from its PDF with pdftotext, and what a posting leaves in the year.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Connection.h"
#include "DataUnit.h"
#include "DocumentPrint.h"
#include "InvoiceNumbering.h"
#include "InvoiceUnit.h"
#include "ModalDriver.h"
#include "PreviewWindow.h"
#include "ProgramFixture.h"
#include "RegistreerUnit.h"
#include "TestSupport.h"

using namespace vt;
using namespace vt::test;
namespace fs = std::filesystem;

namespace {

// The text of a PDF as pdftotext reads it, one entry per page.
std::vector<std::string> pdfPages(const fs::path& pdf) {
    // Needs the pdftotext program on the path. If it can't be run, its output is empty and the
    // function returns no pages, so the caller's page checks fail.
    QProcess p;
    // -layout keeps the columns of the page side by side, so the cells of a table row follow each
    // other in the text. The "-" sends the text to standard output.
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    p.waitForFinished(30000);
    const QString all = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<std::string> pages;
    for (const QString& page : all.split(QChar('\f'))) pages.push_back(page.toStdString());
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // page. Without this the page count would be one too high.
    if (!pages.empty() && QString::fromStdString(pages.back()).trimmed().isEmpty()) pages.pop_back();
    return pages;
}

std::string joined(const std::vector<std::string>& pages) {
    std::string all;
    for (const auto& p : pages) all += p + "\n";
    return all;
}

// Every text of `texts` is found in `page`, in that order.
::testing::AssertionResult inOrder(const std::string& page, const std::vector<std::string>& texts) {
    // The search goes on behind the last match, so a text listed twice must occur twice. Other
    // text may stand between the matches.
    size_t at = 0;
    for (const std::string& t : texts) {
        const size_t found = page.find(t, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << t << "\" not found after position " << at << " in:\n" << page;
        at = found + t.size();
    }
    return ::testing::AssertionSuccess();
}

// Counts occurrences that don't overlap. The searched text must not be empty, or the position
// would not move and the loop would not end.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Works the real invoice window through its buttons and boxes, with ModalDriver answering the
// dialogs. Two helpers carry the tests: openStored puts a document in the year and opens it, and
// printed brings back the text of its preview.
class DocumentCommands : public OpenYearTest {
protected:
    void createWindows() override {
        OpenYearTest::createWindows();
        FormRegistreer = new TFormRegistreer();
    }
    // Frees in the reverse order of createWindows and clears the global pointer, so that nothing
    // can reach the deleted window through it.
    void freeWindows() override {
        delete FormRegistreer;
        FormRegistreer = nullptr;
        OpenYearTest::freeWindows();
    }
    // Gives every field of the printed heading a known value. Client 600/001 gets an address row,
    // while 600/009 gets a name and no address, for the test of a client without one.
    void SetUp() override {
        OpenYearTest::SetUp();
        exec("UPDATE Firma SET Naam = 'Velkor Traders (Pty) Ltd', Adreslyn1 = '12 Church Street', Adreslyn2 = 'Arcadia', "
             "Adreslyn3 = 'Pretoria', Poskode = '0002', Tel = '012 345 6789', Fax = '012 345 6790', Sel = '082 555 0101', "
             "BTWRegNr = '4123456789'");
        exec("INSERT INTO RekBes2018 (GBRek, Adreslyn1, Adreslyn2, Adreslyn3, Poskode, BTWNo, Tel, Sel, Epos) VALUES "
             "('600/001', '1 Main Road', 'Hatfield', 'Pretoria', '0083', '4001234567', '012 111 2222', '083 333 4444', "
             "'accounts@customer-a.example')");
        exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('600/009', 'Mahlangu & Sons Civil Engineering Co Ltd')");
        // The table belongs to a window made in createWindows, so it can be attached only after
        // the base SetUp has run.
        FormRegistreer->Table1.setConnection(&FormData->ConnectionYear);
        FormRegistreer->Table1.open();
    }
    void TearDown() override {
        // The invoice window goes first, while the year it works on is still there.
        w.reset();
        OpenYearTest::TearDown();
    }
    // A stored document of `type` with `lines` lines, and the window open on it for editing.
    void openStored(const std::string& number, int type, int lines, const std::string& client = "600/001") {
        // The stored client name is 'x' on purpose of no use to the print: the tests expect
        // "Customer A" on paper, which is the name of the account and not that of the document
        // row.
        exec("INSERT INTO faktuur2018 (FaktuurNo, Tipe, Periode, Datum, GBRek, Rekening, Boodskap, OrderNo) VALUES ('" +
             number + "', " + std::to_string(type) + ", 1, '2024-03-05', '" + client + "', 'x', 'Thank you for your business', 'PO-77')");
        // Line i is "Item i" with quantity i at 10.50, so each line has its own amount: 10.50,
        // 21.00, 31.50 and so on.
        for (int i = 1; i <= lines; ++i)
            exec("INSERT INTO FakDet2018 (FaktuurNo, GBRek, Beskrywing, Hoev, EPrys, BTWKode) VALUES ('" + number +
                 "', '100/001', 'Item " + std::to_string(i) + "', " + std::to_string(i) + ", 10.5, 1)");
        // The totals as the window stores them when lines are typed.
        const std::string of = " FROM FakDet2018 WHERE FaktuurNo = '" + number + "')";
        // VAT is rounded per line to four decimals and then added. For three lines: 10.50 + 21.00
        // + 31.50 = 63.00, VAT 1.575 + 3.15 + 4.725 = 9.45, total 72.45. The text in `of` also
        // closes the bracket of the subquery.
        exec("UPDATE faktuur2018 SET SubTotaal = (SELECT ifnull(SUM(Hoev * EPrys), 0)" + of +
             ", BTWTotaal = (SELECT ifnull(SUM(round(Hoev * EPrys * 0.15, 4)), 0)" + of + " WHERE FaktuurNo = '" + number + "'");
        exec("UPDATE faktuur2018 SET Totaal = SubTotaal + BTWTotaal WHERE FaktuurNo = '" + number + "'");
        // The rows must be in the tables before the window is made and opens the document. Type
        // and number are set as a user would, and the edit button then loads it.
        w = std::make_unique<TInvoiceForm>();
        w->TipeCombo->setCurrentIndex(type);
        typeInto(w->FaktuurCombo->lineEdit(), QString::fromStdString(number));
        ModalDriver driver;
        click(w->VeranderButton);
        EXPECT_EQ(driver.unexpected(), QStringList());
        // An ASSERT here leaves openStored but not the calling test; the failure is recorded and
        // the test goes on.
        ASSERT_FALSE(w->FaktuurPanel->isHidden());
    }
    // Presses "&Print Invoice", exports the preview to a PDF and returns its pages.
    std::vector<std::string> printed(QString* proposed = nullptr, int* pages = nullptr, const fs::path& keep = {}) {
        const fs::path pdf = tmp.path() / "printed.pdf";
        // An export left from an earlier call must not be read as the result of this one.
        fs::remove(pdf);
        ModalDriver driver;
        // The preview is modal, so the click below returns only after it is closed. The handler
        // must therefore be registered first; it reads the report, exports it and closes the
        // window during the click.
        driver.expectWindow({"PreviewForm", [&](QWidget* win) {
                                 auto* preview = static_cast<report::PreviewWindow*>(win);
                                 // The cast isn't checked and relies on the window named
                                 // "PreviewForm" being a PreviewWindow.
                                 if (proposed) *proposed = preview->report().name();
                                 if (pages) *pages = preview->report().pageCount();
                                 preview->setExportFileName(QString::fromStdString(pdf.string()));
                                 preview->ExportPdfClick();
                                 preview->CloseClick();
                             }});
        click(w->ToolbarButton974);
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_EQ(driver.unexpected(), QStringList());
        // The next call removes printed.pdf, so a caller that wants the file gets a copy now.
        if (!keep.empty()) fs::copy_file(pdf, keep, fs::copy_options::overwrite_existing);
        return pdfPages(pdf);
    }
    // A fingerprint of the year for comparing before and after: the row counts of the posted
    // tables, then number, date and message of the open documents, then the count of their lines.
    // Date and message are in it so that an unwanted save of the header shows too.
    std::string stored() {
        return one("SELECT (SELECT COUNT(*) FROM Transaksies) || '/' || (SELECT COUNT(*) FROM CostDetail) || '/' || "
                   "(SELECT COUNT(*) FROM Gfaktuur2018) || '/' || (SELECT COUNT(*) FROM GFakDet2018) || '/' || "
                   "(SELECT group_concat(FaktuurNo || ' ' || ifnull(Datum,'') || ' ' || ifnull(Boodskap,'')) FROM faktuur2018) || '/' || "
                   "(SELECT COUNT(*) FROM FakDet2018)");
    }
    std::vector<std::string> pdfFolder() {
        std::vector<std::string> out;
        if (fs::exists(year / "PDFInvoices"))
            for (const auto& e : fs::directory_iterator(year / "PDFInvoices")) out.push_back(e.path().filename().string());
        // A directory iterator gives its entries in no fixed order, so the names are sorted for
        // comparison.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::unique_ptr<TInvoiceForm> w;
};

// Indexed by document type, which is also the index in TipeCombo.
const char* kTitles[] = {"TAX INVOICE", "CREDIT NOTE", "PURCHASE NOTE", "DEBIT NOTE", "QUOTATION"};

}  // namespace

TEST_F(DocumentCommands, EachTypePrintsItsItemsInBandOrderAndOnlyTaxInvoicesHaveTheBankBlock) {
    for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE(type);
        const std::string number = "DOC" + std::to_string(type);
        openStored(number, type, 3);
        const std::vector<std::string> pages = printed();
        ASSERT_EQ(pages.size(), 1u);
        const std::string& p = pages[0];
        // Each call starts again at the top of the page, so the order is checked within a block
        // and not between the blocks.
        EXPECT_TRUE(inOrder(p, {"Velkor Traders (Pty) Ltd", "12 Church Street", "Arcadia", "Pretoria", "0002"}));
        EXPECT_TRUE(inOrder(p, {"Tel: 012 345 6789", "Fax: 012 345 6790", "Cell: 082 555 0101"}));
        EXPECT_TRUE(inOrder(p, {"VAT registration 4123456789"}));
        EXPECT_TRUE(inOrder(p, {kTitles[type]}));
        EXPECT_TRUE(inOrder(p, {"Date", "Document Number", "OrderNo"}));
        // The date is stored as 2024-03-05 and printed with slashes.
        EXPECT_TRUE(inOrder(p, {"2024/03/05", number, "PO-77"}));
        EXPECT_TRUE(inOrder(p, {"600/001", "Customer A", "1 Main Road", "Hatfield", "Pretoria", "0083"}));
        EXPECT_TRUE(inOrder(p, {"VAT No:", "4001234567"}));
        EXPECT_TRUE(inOrder(p, {"E-Mail", "accounts@customer-a.example"}));
        // Header, then the lines in order (2 x 10.50 = 21.00 and its VAT 3.15), then the bank block.
        std::vector<std::string> order = {"Description", "Qty", "Unit Price", "SubTotal", "Vat", "Amount",
                                          "Item 1", "10.50", "1.58", "Item 2", "21.00", "3.15", "Item 3", "31.50", "4.73"};
        // The bank block stands between the lines and the totals, and only on type 0. This test
        // writes no bank settings, so texts such as "Rekening se naam" are what the block shows
        // without them.
        if (type == 0)
            for (const char* t : {"Banking Details:", "Account Name:", "Rekening se naam", "Bank:", "Bank naam",
                                  "Branch:", "Tak naam", "Branch Code:", "Takkode", "Type of Account:", "Rekening tipe",
                                  "Account Number:", "Rekening se nommer", "Reference:", "600/001 - Customer A"})
                order.push_back(t);
        // Amounts are printed to two decimals: the line VAT of 1.575 shows as 1.58 and 4.725 as
        // 4.73, while the total stays 9.45 because it is added from the unrounded figures.
        order.insert(order.end(), {"Exclusive:", "63.00", "VAT Total:", "9.45", "Invoice Total:", "72.45"});
        EXPECT_TRUE(inOrder(p, order));
        // The message comes after the bank block where there is one, otherwise after the last
        // line.
        EXPECT_TRUE(inOrder(p, {type == 0 ? "Reference:" : "Item 3", "Thank you for your business"}));
        EXPECT_EQ(count(p, "Banking Details:"), type == 0 ? 1u : 0u);
        EXPECT_EQ(count(p, "Rekening se naam"), type == 0 ? 1u : 0u);
        w.reset();
        exec("DELETE FROM FakDet2018");
    }
}

TEST_F(DocumentCommands, TheBankDetailsComeFromTheSettingsAndTheReferenceCutsTheNameAt30) {
    // These six values must take the place of the texts that the block shows without settings.
    test::writeFile(year / "FAKTUUR.INI",
                    "[BANKBESONDERHEDE]\nNAAM=Velkor Traders\nBANK=First Bank\nTAK=Arcadia\nKODE=250655\n"
                    "TIPE=Cheque\nREKENING=62012345678\n");
    openStored("INV0001", 0, 1, "600/009");
    const std::string p = printed().at(0);
    EXPECT_TRUE(inOrder(p, {"600/009", "Mahlangu & Sons Civil Engineering Co Ltd"}));
    // The first 30 characters of the name are "Mahlangu & Sons Civil Engineer". The line break
    // after them in the expected text proves that nothing follows, which the shorter text alone
    // would not.
    EXPECT_TRUE(inOrder(p, {"Banking Details:", "Velkor Traders", "First Bank", "Arcadia", "250655", "Cheque",
                            "62012345678", "Reference:", "600/009 - Mahlangu & Sons Civil Engineer\n"}));
    EXPECT_EQ(count(p, "Civil Engineering Co Ltd"), 1u) << "whole in the client block only";
    // The client without an address row prints no other client's address.
    EXPECT_EQ(count(p, "1 Main Road"), 0u);
    // The label is printed even though this client has no VAT number.
    EXPECT_EQ(count(p, "VAT No:"), 1u);
}

TEST_F(DocumentCommands, ALongDocumentRepeatsTheHeaderOnEveryPageAndTheBankBlockOnce) {
    openStored("INV0060", 0, 60);
    int pageCount = 0;
    const std::vector<std::string> pages = printed(nullptr, &pageCount);
    // The test means nothing on one page, so it stops here if the 60 lines don't fill at least
    // two.
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(static_cast<int>(pages.size()), pageCount);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        // Heading, column titles and the totals box belong to every page, not just to the first or
        // the last.
        EXPECT_TRUE(inOrder(pages[i], {"Velkor Traders (Pty) Ltd", "TAX INVOICE", "INV0060", "Customer A", "Description",
                                       "Vat", "Item", "Invoice Total:"}));
        EXPECT_TRUE(inOrder(pages[i], {"Page " + std::to_string(i + 1) + " of " + std::to_string(pages.size())}));
    }
    const std::string all = joined(pages);
    std::vector<std::string> items;
    // The space at the end keeps "Item 1 " from matching "Item 10".
    for (int i = 1; i <= 60; ++i) items.push_back("Item " + std::to_string(i) + " ");
    EXPECT_TRUE(inOrder(all, items));
    EXPECT_EQ(count(all, "Banking Details:"), 1u);
    // The bank block follows the last line, so it stands on the last page.
    EXPECT_TRUE(inOrder(pages.back(), {"Item 60", "Banking Details:"}));
}

// The print takes what the boxes show and not what is stored, and it must not save those boxes on
// the way.
TEST_F(DocumentCommands, PrintShowsUnsavedBoxesChangesNothingAndProposesTheExportName) {
    exec("UPDATE Kodelys SET Rekening = 'Smith/Jones \\ Partners' WHERE GBRek = '600/001'");
    openStored("INV0001", 0, 2);
    const std::string before = stored();
    w->DatumCombo->setDate(QDate(2024, 4, 30));
    w->BoodskapCombo->setEditText("Paid with thanks");
    QString proposed;
    const std::string p = printed(&proposed).at(0);
    // The name is the number and the client, with the slash and the backslash replaced by "_"
    // because they would act as path separators in a file name.
    EXPECT_EQ(proposed, "INV0001 Smith_Jones _ Partners");
    EXPECT_TRUE(inOrder(p, {"2024/04/30", "INV0001", "Item 1", "Item 2", "Paid with thanks"}));
    EXPECT_EQ(count(p, "Thank you for your business"), 0u);
    // The stored header still has its old date and message, and no table has gained or lost a row.
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(w->FaktuurPanel->isHidden()) << "the document stays open after the preview";
    EXPECT_TRUE(pdfFolder().empty());
}

// The typed message is not saved beforehand. It must reach both the PDF and the history, so the
// posting has to save the document before it prints and posts it.
TEST_F(DocumentCommands, SaveAndPostWritesThePdfTheLegsAndTheHistoryAndProposesTheNextNumber) {
    test::writeFile(year / "FAKTUUR.INI", "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=1\n");
    openStored("INV0001", 0, 2);
    w->BoodskapCombo->setEditText("Paid with thanks");
    {
        ModalDriver driver;
        // The question is expected before the click, because the click doesn't return until the
        // dialog is answered.
        driver.expect({"Post transactions to general ledger ?", mrYes});
        click(w->ToolbarButton973);
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_EQ(driver.unexpected(), QStringList()) << "a successful posting shows no message";
    }
    const fs::path pdf = year / "PDFInvoices" / "INV0001.pdf";
    EXPECT_EQ(pdfFolder(), std::vector<std::string>{"INV0001.pdf"});
    // DISTINCT leaves one path only if all the legs that name a file name the same one.
    EXPECT_EQ(one("SELECT group_concat(DISTINCT FaktuurLocation) FROM Transaksies"), pdf.string());
    // Two legs for each of the two lines and one for the client.
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies"), "5");
    EXPECT_EQ(one("SELECT Boodskap || ' ' || Tipe FROM Gfaktuur2018 WHERE FaktuurNo = 'INV0001'"), "Paid with thanks 0");
    EXPECT_EQ(one("SELECT COUNT(*) FROM faktuur2018") + one("SELECT COUNT(*) FROM FakDet2018"), "00");
    // 10.50 + 21.00 = 31.50, VAT 1.575 + 3.15 = 4.725, together 36.225, which is printed as 36.23.
    EXPECT_TRUE(inOrder(pdfPages(pdf).at(0), {"TAX INVOICE", "INV0001", "Item 1", "Item 2", "Banking Details:",
                                               "Paid with thanks", "Invoice Total:", "36.23"}));
    // The window is ready for the next document: the raised counter gives INV0002, the panel is
    // closed and the type can be chosen again.
    EXPECT_EQ(w->FaktuurCombo->currentText(), "INV0002");
    EXPECT_EQ(invoicing::readNumbering(year, 0).counter, 2);
    EXPECT_TRUE(w->FaktuurPanel->isHidden());
    EXPECT_TRUE(w->TipeCombo->isEnabled());
}

// The same refusals as seen by the user: the question, one message box, and the window still open
// with the cursor on the faulty line. Neither the tables, the settings file nor the PDF folder may
// change.
TEST_F(DocumentCommands, EachRefusalLeavesTheYearAsItWasAndTheDocumentOpen) {
    exec("INSERT INTO Gfaktuur2018 (FaktuurNo, Tipe) VALUES ('INV0009', 0)");
    struct Case {
        const char* name;
        std::string number;
        std::string spoil;  // a statement run once the document is open; "client" clears the client box
        QString message;  // "" : no box beyond the question, answered No
        // Counted from 1 like recNo(), whereas the posting's own refusal counts lines from 0.
        int currentLine;  // 1-based; 0 when no line is named
    };
    const std::vector<Case> cases = {
        {"No to the question", "INV0001", "", "", 0},
        {"no client", "INV0001", "client",
         "Select a client for the invoice", 0},
        {"empty account", "INV0001", "UPDATE FakDet2018 SET GBRek = NULL WHERE Beskrywing = 'Item 2'",
         "Enter an account number for this transaction", 2},
        {"empty description", "INV0001", "UPDATE FakDet2018 SET Beskrywing = NULL WHERE Hoev = 2",
         "Enter a description for this transaction", 2},
        {"empty quantity", "INV0001", "UPDATE FakDet2018 SET Hoev = NULL WHERE Beskrywing = 'Item 2'",
         "Enter a quantity for this transaction", 2},
        {"empty price", "INV0001", "UPDATE FakDet2018 SET EPrys = NULL WHERE Beskrywing = 'Item 2'",
         "Enter an amount for this transaction", 2},
        {"empty VAT code", "INV0001", "UPDATE FakDet2018 SET BTWKode = NULL WHERE Beskrywing = 'Item 2'",
         "Enter a tax code for this transaction", 2},
        {"unknown account", "INV0001", "UPDATE FakDet2018 SET GBRek = '999/999' WHERE Beskrywing = 'Item 2'",
         "999/999", 2},
        {"unknown VAT code", "INV0001", "UPDATE FakDet2018 SET BTWKode = 8 WHERE Beskrywing = 'Item 2'",
         "tax code 8", 2},
        {"unknown period", "INV0001", "DELETE FROM Periodes WHERE PeriodeNr = 1",
         "period", 0},
        {"number part not a number", "INV00X1", "", "is not a whole number", 0},
        {"number in the history in another case", "inv0009", "", "already has the number inv0009", 0},
    };
    test::writeFile(year / "FAKTUUR.INI", "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=1\n");
    const std::string settings = test::readFile(year / "FAKTUUR.INI");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three lines, of which the second is spoiled, so that the expected position is neither
        // the first nor the last record.
        openStored(c.number, 0, 3);
        w->DatumCombo->setDate(QDate(2024, 4, 30));  // unsaved: a refusal saves nothing
        if (c.spoil == "client") w->KodeCombo->setCurrentIndex(-1);
        else if (!c.spoil.empty()) exec(c.spoil);
        // The spoiling statement goes straight to the database, so the window's table must read
        // its rows again to see it.
        w->DetTable.refresh();
        // Taken after the spoiling and before the click, so that the comparison shows only what
        // the click did.
        const std::string before = stored();
        {
            ModalDriver driver;
            // Without a message the question is answered No and no further box may appear;
            // otherwise Yes, followed by the refusal.
            driver.expect({"Post transactions to general ledger ?", c.message.isEmpty() ? mrNo : mrYes});
            if (!c.message.isEmpty()) driver.expect({c.message, mrOk});
            click(w->ToolbarButton973);
            EXPECT_EQ(driver.pending(), 0);
            EXPECT_EQ(driver.unexpected(), QStringList());
        }
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(test::readFile(year / "FAKTUUR.INI"), settings);
        EXPECT_TRUE(pdfFolder().empty());
        EXPECT_FALSE(w->FaktuurPanel->isHidden()) << "the document stays open";
        if (c.currentLine > 0) {
            EXPECT_EQ(w->DetTable.recNo(), c.currentLine);
        }
        w.reset();
        // The case "unknown period" deletes period 1, which the later cases need. After the other
        // cases the row is still there and OR IGNORE passes over it.
        exec("INSERT OR IGNORE INTO Periodes (PeriodeNr, BeginDatum, EindDatum) VALUES (1, '2024-03-01', '2024-03-31')");
        for (const char* t : {"faktuur2018", "FakDet2018"}) exec(std::string("DELETE FROM ") + t);
    }
}

// Unlike a refusal, a failure comes after the document was saved: the new message stays in the
// open document, while the legs, costs, history and PDF are undone.
TEST_F(DocumentCommands, AFailureForcedPartWayLeavesNothingAndTheDocumentOpenAsSaved) {
    test::writeFile(year / "FAKTUUR.INI", "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=1\n");
    openStored("INV0001", 0, 3);
    // Three lines would make seven legs, so the fourth falls in the middle of the posting.
    exec("CREATE TRIGGER fail AFTER INSERT ON Transaksies WHEN (SELECT COUNT(*) FROM Transaksies) >= 4 "
         "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
    w->BoodskapCombo->setEditText("Saved message");
    {
        ModalDriver driver;
        driver.expect({"Post transactions to general ledger ?", mrYes});
        driver.expect({"forced failure", mrOk});
        click(w->ToolbarButton973);
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_EQ(driver.unexpected(), QStringList());
    }
    EXPECT_EQ(stored(), "0/0/0/0/INV0001 2024-03-05 Saved message/3");
    EXPECT_TRUE(pdfFolder().empty());
    EXPECT_EQ(invoicing::readNumbering(year, 0).counter, 1);
    EXPECT_FALSE(w->FaktuurPanel->isHidden());
    EXPECT_EQ(w->FaktuurCombo->currentText(), "INV0001");
}

TEST_F(DocumentCommands, ThePdfPathLiesDirectlyInsideTheDocumentsFolder) {
    // The call also creates the folder when it isn't there, as the directory check below shows.
    const fs::path folder = invoicing::pdfInvoicesFolder(dir, "abc2024");
    EXPECT_EQ(folder, year / "PDFInvoices") << "the year folder is found without regard to case";
    EXPECT_TRUE(fs::is_directory(folder));
    fs::rename(folder, year / "pdfinvoices");
    EXPECT_EQ(invoicing::pdfInvoicesFolder(dir, "ABC2024"), year / "pdfinvoices") << "no second folder in another case";
    const fs::path in = year / "pdfinvoices";
    EXPECT_EQ(invoicing::documentPdfPath(in, "INV0001"), std::optional<fs::path>(in / "INV0001.pdf"));
    // A name with a separator, a parent step or nothing in it gets no path. The absolute one
    // matters because joining a folder with an absolute path drops the folder altogether.
    for (const char* bad : {"../INV0001", "sub/INV0001", "..", "", "/etc/passwd"})
        EXPECT_FALSE(invoicing::documentPdfPath(in, bad).has_value()) << bad;
}

// Keeps the printed pages of a tax invoice, a credit note and a long invoice as pictures for a person to
// look at (VT_DOCUMENT_PICTURES names a folder).
TEST_F(DocumentCommands, DocumentPictures) {
    const char* folder = std::getenv("VT_DOCUMENT_PICTURES");
    // Unset and empty count alike: the test is skipped, so an ordinary run writes no pictures.
    if (!folder || !*folder) GTEST_SKIP() << "set VT_DOCUMENT_PICTURES to keep the pictures";
    const fs::path out(folder);
    fs::create_directories(out);
    test::writeFile(year / "FAKTUUR.INI",
                    "[BANKBESONDERHEDE]\nNAAM=Velkor Traders\nBANK=First Bank\nTAK=Arcadia\nKODE=250655\n"
                    "TIPE=Cheque\nREKENING=62012345678\n");
    struct Shot {
        const char* name;
        const char* number;
        int type;
        int lines;
    };
    for (const Shot& s : {Shot{"tax-invoice", "INV0042", 0, 4}, Shot{"credit-note", "KN0007", 1, 3},
                          Shot{"long-invoice", "INV0060", 0, 60}}) {
        openStored(s.number, s.type, s.lines);
        // A long description in one line shows how the text wraps in its column. The doubled
        // apostrophe is SQL's way of writing one inside a text.
        exec(std::string("UPDATE FakDet2018 SET Beskrywing = 'Installation and commissioning of the new conveyor "
                         "line, with two site visits and the operators'' training' WHERE Beskrywing = 'Item 2' AND FaktuurNo = '") +
             s.number + "'");
        w->DetTable.refresh();
        const fs::path pdf = out / (std::string(s.name) + ".pdf");
        printed(nullptr, nullptr, pdf);
        QProcess p;
        // Writes one PNG per page at 80 dots per inch; the last argument is the start of the file
        // names, to which pdftoppm adds the page number.
        p.start("pdftoppm", {"-png", "-r", "80", QString::fromStdString(pdf.string()),
                             QString::fromStdString((out / s.name).string())});
        p.waitForFinished(60000);
        EXPECT_EQ(p.exitCode(), 0);
        w.reset();
    }
}
