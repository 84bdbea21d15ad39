// The debtor statements window: one debtor's statement over a range of periods, read back from its PDF,
// with the balance brought forward, the legs of the range and the buckets the age analysis last stored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <algorithm>
#include <cstdio>

#include "DataControls.h"
#include "DataUnit.h"
#include "Date.h"
#include "GBZoemUnit.h"
#include "LedgerReportSupport.h"
#include "LedgerYearFixture.h"
#include "ModalDriver.h"
#include "PreviewWindow.h"
#include "ProgramFolder.h"
#include "RegistreerUnit.h"
#include "StateF.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// Periods 0 to 12 run from February 2024 to February 2025.
//   600/001 Debtor A, with its address details and buckets of an earlier analysis (50 current, 150 of 60
//           days): 1000 charged and 300 paid in February 2024; 120 on 1 March (the first day of period 1),
//           80 paid in April, 45.50 on 31 January 2025 (the last day of period 11), 99 in February 2025
//           and 7 without a date;
//   600/002 Debtor B: no legs, no details, never analysed;
//   600/003 Debtor C: 250.75 paid in February 2024, more than it owed;
//   610/001 a debtor of a branch range, listed by this window.
class DebtorStatements : public test::LedgerYearTest {
protected:
    // The accounts are created before the UPDATE and the legs, since an UPDATE on an account that
    // does not exist would change no row and raise no error.
    void SetUp() override {
        LedgerYearTest::SetUp();
        exec("DELETE FROM Firma; INSERT INTO Firma (Naam, Adreslyn1, Adreslyn2, Adreslyn3, Poskode, Tel, Fax, Sel, "
             "BTWRegNr) VALUES ('Acme Trading', '12 Long Street', 'Gardens', 'Cape Town', '8001', '021 555 0101', "
             "'021 555 0102', '082 555 0103', '4123456789')");
        for (auto [no, name] : std::vector<std::pair<const char*, const char*>>{
                 {"100/000", "Sales"}, {"600/000", "Debtors"}, {"600/001", "Debtor A"}, {"600/002", "Debtor B"},
                 {"600/003", "Debtor C"}, {"610/001", "Branch debtor"}, {"700/000", "Creditors"},
                 {"700/001", "Supplier X"}})
            account(no, name);
        // Only Debtor A gets address details, so the tests can also see what a statement looks
        // like for a debtor that has none.
        exec("INSERT INTO RekBes2018 (GBRek, Adreslyn1, Adreslyn2, Adreslyn3, Poskode, Tel, Faks, Sel, Epos) VALUES "
             "('600/001', '1 Main Road', 'Rondebosch', 'Cape Town', '7700', '021 111 2222', '021 111 3333', "
             "'083 444 5555', 'accounts@debtor-a.example')");
        // The stored buckets add up to 200, which does not follow from the legs below. A statement
        // that worked out the ages itself would print other amounts, so 200 shows that the stored
        // ones are used.
        exec("UPDATE Kodelys SET Huidig = 50, Dae60 = 150 WHERE GBRek = '600/001'");
        leg("600/001", 0, "2024-02-10", "INV000", "Opening sale", "1000", "");
        leg("600/001", 0, "2024-02-20", "REC000", "Payment on account", "", "300");
        leg("600/001", 1, "2024-03-01", "INV001", "Sale of goods", "120", "");
        leg("600/001", 2, "2024-04-15", "REC002", "Payment received", "", "80");
        leg("600/001", 11, "2025-01-31", "INV003", "Service fee", "45.50", "");
        leg("600/001", 12, "2025-02-10", "INV004", "Fee of the next year", "99", "");
        // This leg has a period but no date. It falls inside periods 0 to 11 by its number, so it
        // tells a choice by date from a choice by period.
        leg("600/001", 5, "", "INV005", "Undated", "7", "");
        leg("600/003", 0, "2024-02-10", "REC010", "Overpaid", "", "250.75");
        leg("700/001", 1, "2024-03-05", "BILL1", "Supplies", "", "500");
        setWorkingFolder(yearDir);
        FormRegistreer = new TFormRegistreer();
    }
    // The global form is deleted before the base class takes the year down, and the pointer is
    // cleared so that it does not outlast the object.
    void TearDown() override {
        delete FormRegistreer;
        FormRegistreer = nullptr;
        LedgerYearTest::TearDown();
    }

    // An empty date is stored as NULL, as is an empty debit or credit. The reference goes to
    // Faktuur and the details to Besonderhede, the two texts printed on a statement line.
    void leg(const std::string& acc, int period, const std::string& date, const std::string& ref,
             const std::string& details, const std::string& debit, const std::string& credit) {
        exec("INSERT INTO Transaksies (GBRek, Periode, Datum, Faktuur, Besonderhede, Debiet, Krediet) VALUES ('" + acc +
             "', " + std::to_string(period) + ", " + (date.empty() ? "NULL" : "'" + date + "'") + ", '" + ref + "', '" +
             details + "', " + (debit.empty() ? "NULL" : debit) + ", " + (credit.empty() ? "NULL" : credit) + ")");
    }

    // What the user does before pressing Print: the debtor, the two periods, and the answer to the prompt.
    struct Choice {
        const char* debtor = "600/001";
        // Both numbers are rows of the period lists, where row and period number are the same. The
        // defaults are the periods the window itself proposes.
        int begin = 0, end = 11;
        std::optional<QString> typed;  // nothing: the proposed date is accepted
        bool cancel = false;
    };

    // Print with the preview exported to a PDF that is read back; the prompt is answered as `c` says.
    std::vector<std::string> print(TStateForm& f, const Choice& c, const std::string& picture = {}) {
        // The print takes the debtor from the current row of GBTable, so finding the account is
        // the same as the user clicking on it in the grid.
        EXPECT_TRUE(f.GBTable.locate("GBRek", {Value(c.debtor)})) << c.debtor;
        f.BeginPeriode->setCurrentIndex(c.begin);
        f.EindPeriode->setCurrentIndex(c.end);
        const fs::path pdf = tmp.path() / "statement.pdf";
        // Prints within one test share this file name. Removing the old file keeps an earlier
        // statement from being read as the new one, and makes a missing file after a cancelled
        // prompt mean that nothing was exported.
        fs::remove(pdf);
        test::ModalDriver driver;
        // The prompt and then the preview open inside the click on Print, so both answers are
        // queued before it. After a Cancel no preview is queued, and one that opened all the same
        // would be listed as unexpected.
        driver.expect({"Velkor Tellix", c.cancel ? mrCancel : mrOk, c.typed});
        bool headingDuringPreview = false;
        if (!c.cancel)
            driver.expectWindow({"PreviewForm", [&](QWidget* w) {
                                     auto* preview = static_cast<report::PreviewWindow*>(w);
                                     // The heading row is looked at while the preview is open,
                                     // because the print needs it then and clears it afterwards.
                                     // After the click it can only be checked that it is gone.
                                     headingDuringPreview = f.CDS_StaatForm.active() && f.CDS_StaatForm.hasRow();
                                     if (!picture.empty()) {
                                         preview->resize(900, 1100);
                                         QApplication::processEvents();
                                         preview->grab().save(QString::fromStdString(picture));
                                     }
                                     preview->setExportFileName(QString::fromStdString(pdf.string()));
                                     preview->ExportPdfClick();
                                     preview->CloseClick();
                                 }});
        test::click(f.SpeedButton1);
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        // The check on the number of open answers does not stop the function, so the list is
        // tested before its first element is read.
        if (!driver.boxes().empty()) {
            EXPECT_EQ(driver.boxes()[0].title, "Statement reference date");
            EXPECT_EQ(driver.boxes()[0].text, "Velkor Tellix");
        }
        EXPECT_EQ(headingDuringPreview, !c.cancel);
        // Nothing of the print is left behind.
        EXPECT_FALSE(f.CDS_StaatForm.active());
        // A filter left on the legs would still be in force when a second debtor is printed from
        // the same window.
        EXPECT_FALSE(f.TransTable.filtered());
        lastPdf = pdf;
        // A cancelled print leaves no PDF, so there is nothing to read and the result is empty.
        return c.cancel ? std::vector<std::string>{} : test::pdfLines(pdf);
    }

    // Runs `steps` while the window is shown as the year menu shows it, and closes it with "Done".
    void withWindow(const std::function<void(TStateForm&)>& steps) {
        // The form lives only inside this function, so a step that wants to keep something copies
        // it to a variable of the test. Pressing Button1 ends the modal run after the steps.
        TStateForm f;
        test::runModal(f, [&] {
            steps(f);
            test::click(f.Button1);
        });
    }

    // SQLite counts the rows inserted, updated and deleted since the connection was opened. The
    // same number before and after a print means that it changed no row over this connection.
    std::string changes() { return one("SELECT total_changes()"); }

    fs::path lastPdf;
};

// Finds a fragment anywhere in the text, which suits the address blocks and the checks that
// something is absent.
bool contains(const std::vector<std::string>& lines, const std::string& part) {
    return test::joined(lines).find(part) != std::string::npos;
}

}  // namespace

TEST_F(DebtorStatements, TheWindowListsTheDebtorsAndProposesPeriodsZeroToEleven) {
    withWindow([](TStateForm& f) {
        EXPECT_EQ(f.windowTitle(), "Debtor Statements");
        std::vector<std::string> listed;
        for (int r = 0; r < f.GBTable.recordCount(); ++r)
            listed.push_back(f.GBTable.valueAt(r, f.GBTable.fieldIndex("GBRek")).toString());
        // The head accounts 600/000 and 700/000 are left out, while 610/001 is in: the window
        // lists what lies between the two heads and not just the numbers that begin with 600.
        EXPECT_EQ(listed, (std::vector<std::string>{"600/001", "600/002", "600/003", "610/001"}));
        EXPECT_EQ(f.GBTable["GBRek"].asString(), "600/001");
        ASSERT_EQ(f.DBGrid1->model()->columnCount(), 2);
        EXPECT_EQ(f.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), "GLAcc");
        EXPECT_EQ(f.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), "Account");
        EXPECT_TRUE(f.DBGrid1->isReadOnly());
        EXPECT_EQ(f.Label1->text(), "Start period");
        EXPECT_EQ(f.Label2->text(), "End period");
        EXPECT_EQ(f.Label3->text(), "NB: The age analisys should be calculated before printed statements for debtors");
        EXPECT_EQ(f.SpeedButton1->text(), "Print");
        EXPECT_EQ(f.BitBtn1->text(), "Search");
        EXPECT_EQ(f.Button1->text(), "Done");
        ASSERT_EQ(f.BeginPeriode->count(), 13);
        ASSERT_EQ(f.EindPeriode->count(), 13);
        EXPECT_EQ(f.BeginPeriode->itemText(0), "0- (2024/02/01 to 2024/02/29 )");
        EXPECT_EQ(f.EindPeriode->itemText(12), "12- (2025/02/01 to 2025/02/28 )");
        // Period 12 is offered in the lists but not proposed; the end stands at 11, the last
        // period before February comes round again.
        EXPECT_EQ(f.BeginPeriode->currentIndex(), 0);
        EXPECT_EQ(f.EindPeriode->currentIndex(), 11);
    });
}

TEST_F(DebtorStatements, TheStatementCarriesCompanyDebtorOpeningBalanceLegsAndStoredBuckets) {
    const std::string before = changes();
    std::vector<std::string> lines;
    // Period 1 starts on 1 March 2024 and period 11 ends on 31 January 2025. Debtor A has a leg on
    // each of these two days, so both ends of the range are put to the test.
    withWindow([&](TStateForm& f) { lines = print(f, {"600/001", 1, 11, QString("2025/02/05")}); });
    const std::string all = test::joined(lines);
    for (const char* part : {"Acme Trading", "12 Long Street", "Gardens", "8001", "Tel: 021 555 0101",
                             "Fax: 021 555 0102", "Cell: 082 555 0103", "VAT Registration", "4123456789",
                             "STATEMENT", "2025/02/05", "600/001 Debtor A", "1 Main Road", "Rondebosch", "7700",
                             "Tel: 021 111 2222", "Fax: 021 111 3333", "Cell: 083 444 5555",
                             "E-Mail: accounts@debtor-a.example"})
        EXPECT_TRUE(contains(lines, part)) << part << "\n" << all;
    EXPECT_TRUE(test::hasLine(lines, "Date Reference Details Debit Credit")) << all;
    // The balance brought forward is everything before 1 March; the leg of 1 March is a line.
    EXPECT_TRUE(test::hasLine(lines, "2024/02/29 Starting balance R 700.00")) << all;
    // The leg on the first day is a line of its own and is not in the 700 brought forward, which
    // is 1000 - 300. Counting it on both sides would give 820 above and the line as well.
    EXPECT_TRUE(test::hasLine(lines, "2024/03/01 INV001 Sale of goods 120.00")) << all;
    EXPECT_TRUE(test::hasLine(lines, "2024/04/15 REC002 Payment received 80.00")) << all;
    EXPECT_TRUE(test::hasLine(lines, "2025/01/31 INV003 Service fee 45.50")) << all;
    // Each of these is left out for its own reason: INV000 and REC000 are in the opening balance,
    // INV004 lies after the range, INV005 has no date and BILL1 belongs to a creditor.
    for (const char* absent : {"INV000", "REC000", "INV004", "INV005", "Undated", "BILL1"})
        EXPECT_FALSE(contains(lines, absent)) << absent << "\n" << all;
    EXPECT_TRUE(test::hasLine(lines, "120 + Days 90 Days 60 Days 30 Days Current Total")) << all;
    // Only the 60 days and Current buckets hold an amount. The empty ones print nothing, so three
    // numbers remain, the last being the total of 150 + 50.
    EXPECT_TRUE(test::hasLine(lines, "150.00 50.00 200.00")) << all;
    EXPECT_EQ(changes(), before) << "printing writes nothing";
}

TEST_F(DebtorStatements, TheOpeningBalanceGoesToTheDebitOrWithoutItsSignToTheCredit) {
    struct Case {
        const char* what;
        Choice choice;
        const char* startLine;
    };
    // The opening line is dated one day before the start period. From period 2 that is 31 March
    // with 1000 - 300 + 120 = 820; from period 0 it is 31 January 2024 with 0, even for a debtor
    // with legs. Debtor C's credit of 250.75 is shown without a sign.
    const Case cases[] = {
        {"nothing before the start", {"600/002", 0, 11}, "2024/01/31 Starting balance R 0.00"},
        {"nothing before period 0 of a debtor with legs", {"600/001", 0, 11}, "2024/01/31 Starting balance R 0.00"},
        {"owing", {"600/001", 2, 11}, "2024/03/31 Starting balance R 820.00"},
        {"in credit", {"600/003", 1, 11}, "2024/02/29 Starting balance R 250.75"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        withWindow([&](TStateForm& f) { lines = print(f, c.choice); });
        EXPECT_TRUE(test::hasLine(lines, c.startLine)) << c.what << "\n" << test::joined(lines);
    }
    // In credit, the amount stands in the credit column: right of where a debit would be.
    std::vector<std::string> lines;
    withWindow([&](TStateForm& f) { lines = print(f, {"600/003", 1, 11}); });
    EXPECT_FALSE(contains(lines, "-250.75"));
    // The text read from the PDF does not tell in which column an amount stands, so the choice of
    // side is checked on the function itself. Zero goes to the debit side, and amounts are rounded
    // to cents without thousands separators.
    EXPECT_EQ(ledger::statementOpening(Money::parse("-250.75").value()).credit, "R 250.75");
    EXPECT_EQ(ledger::statementOpening(Money::parse("-250.75").value()).debit, "");
    EXPECT_EQ(ledger::statementOpening(Money()).debit, "R 0.00");
    EXPECT_EQ(ledger::statementOpening(Money::parse("1234567.891").value()).debit, "R 1234567.89");
}

TEST_F(DebtorStatements, AStatementOfTheFirstPeriodsListsTheLegsOfPeriodZero) {
    std::vector<std::string> lines;
    // With the start at period 0 the February legs are no longer part of the opening balance but
    // lines of the statement. The end at period 0 keeps out INV001, which is dated one day later.
    withWindow([&](TStateForm& f) { lines = print(f, {"600/001", 0, 0}); });
    EXPECT_TRUE(test::hasLine(lines, "2024/02/10 INV000 Opening sale 1000.00")) << test::joined(lines);
    EXPECT_TRUE(test::hasLine(lines, "2024/02/20 REC000 Payment on account 300.00")) << test::joined(lines);
    EXPECT_FALSE(contains(lines, "INV001"));
}

TEST_F(DebtorStatements, AStartAfterTheEndGivesTheHeadingAndTheOpeningBalanceWithoutLines) {
    std::vector<std::string> lines;
    // Period 5 starts on 1 July 2024, so the opening balance is that of 30 June: 1000 - 300 + 120
    // - 80 = 740. The undated 7 is not in it, although its period number is 5.
    withWindow([&](TStateForm& f) { lines = print(f, {"600/001", 5, 2}); });
    const std::string all = test::joined(lines);
    EXPECT_TRUE(contains(lines, "STATEMENT")) << all;
    EXPECT_TRUE(test::hasLine(lines, "Date Reference Details Debit Credit")) << all;
    EXPECT_TRUE(test::hasLine(lines, "2024/06/30 Starting balance R 740.00")) << all;
    // The two beginnings cover all the references of Debtor A, so no line of any date may appear.
    for (const char* absent : {"INV00", "REC00"}) EXPECT_FALSE(contains(lines, absent)) << absent << "\n" << all;
}

TEST_F(DebtorStatements, TheReferenceDateIsPrintedAsTypedCutToItsWidth) {
    struct Case {
        std::optional<QString> typed;
        std::string printed;
    };
    // The prompt takes free text and not just a date. The last case is cut after 25 characters, in
    // the middle of "days", while the shorter ones are printed whole.
    const Case cases[] = {
        {std::nullopt, Date::today().toShort()},  // the proposed date, today
        {QString("end of the month"), "end of the month"},
        {QString("payable within thirty days of this statement"), "payable within thirty day"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        withWindow([&](TStateForm& f) { lines = print(f, {"600/002", 0, 11, c.typed}); });
        // The date can stand alone on its line or behind other text, so both forms are accepted.
        // The space in front keeps it from matching the tail of a longer word.
        EXPECT_TRUE(test::hasLine(lines, c.printed) || contains(lines, " " + c.printed))
            << c.printed << "\n" << test::joined(lines);
        if (c.printed.size() == TStateForm::kDateLabelWidth) {
            EXPECT_FALSE(contains(lines, "payable within thirty days")) << test::joined(lines);
        }
    }
}

TEST_F(DebtorStatements, EveryPageCarriesTheHeadingBlocksAndTheBucketTable) {
    // Ninety lines are more than one page holds. The day is i % 28 + 1, so it runs from 1 to 28
    // and is valid in May; i = 8 gives 9, written as 09, and i = 28 gives 1 again.
    for (int i = 1; i <= 90; ++i) {
        char ref[16];
        std::snprintf(ref, sizeof ref, "INV%03d", 100 + i);
        leg("600/001", 3, "2024-05-" + std::string(i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1), ref,
            "Monthly delivery", "10", "");
    }
    std::vector<std::string> lines;
    withWindow([&](TStateForm& f) { lines = print(f, {"600/001", 1, 11, QString("2025/02/05")}); });
    QProcess info;
    // The number of pages comes from pdfinfo and not from the text, so the counts below are
    // compared with something the report did not print itself.
    info.start("pdfinfo", {QString::fromStdString(lastPdf.string())});
    info.waitForFinished(30000);
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    const qsizetype at = meta.indexOf("Pages:");
    ASSERT_GE(at, 0) << meta.toStdString();
    // The 6 is the length of "Pages:". The rest of that line, without its spaces, is the number;
    // text that is not a number would give 0 and fail the next check.
    const int pages = meta.mid(at + 6).section('\n', 0, 0).trimmed().toInt();
    // With a single page the counts below would hold even if the blocks were printed only at the
    // start of the statement.
    ASSERT_GE(pages, 2) << test::joined(lines);
    auto count = [&](const std::string& line) {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    };
    EXPECT_EQ(count("Date Reference Details Debit Credit"), pages);
    EXPECT_EQ(count("120 + Days 90 Days 60 Days 30 Days Current Total"), pages);
    EXPECT_EQ(count("150.00 50.00 200.00"), pages);
    EXPECT_EQ(static_cast<int>(test::linesStarting(lines, "600/001 Debtor A").size()), pages);
    // No other dated leg of Debtor A lies in May, so exactly 90 lines mean that none was lost or
    // printed twice at a page break.
    EXPECT_EQ(static_cast<int>(test::linesStarting(lines, "2024/05/").size()), 90) << "every leg once";
}

TEST_F(DebtorStatements, ACancelledPromptPrintsNothing) {
    const std::string before = changes();
    // The result is not used, as it is empty after a Cancel. What counts is that the file removed
    // before the prompt has not come back.
    withWindow([&](TStateForm& f) { print(f, {"600/001", 0, 11, std::nullopt, true}); });
    EXPECT_FALSE(fs::exists(lastPdf));
    EXPECT_EQ(changes(), before);
}

TEST_F(DebtorStatements, TheFooterShowsTheBucketsAsLastStoredAndEmptyForADebtorNeverAnalysed) {
    std::vector<std::string> never, analysed;
    // Dae60 is left unset, so five numbers are printed and not six. The negative amount counts in
    // the total: 10.25 + 20 + 0.5 - 3 = 27.75.
    exec("UPDATE Kodelys SET Dae120 = 10.25, Dae90 = 20, Dae30 = 0.5, Huidig = -3 WHERE GBRek = '600/003'");
    withWindow([&](TStateForm& f) {
        never = print(f, {"600/002", 0, 11});
        analysed = print(f, {"600/003", 3, 4});
    });
    // Debtor B: the bucket cells stay empty, the total shows 0.
    const auto afterHeading = [](const std::vector<std::string>& lines) {
        // Stops one short of the end because the line after the heading is read. If the heading is
        // missing the result is empty and the comparison fails with the whole text shown.
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i] == "120 + Days 90 Days 60 Days 30 Days Current Total") return lines[i + 1];
        return std::string();
    };
    EXPECT_EQ(afterHeading(never), "0.00") << test::joined(never);
    EXPECT_EQ(afterHeading(analysed), "10.25 20.00 0.50 -3.00 27.75") << test::joined(analysed);
    EXPECT_FALSE(contains(never, "E-Mail: accounts")) << "a debtor without details prints none";
}

TEST_F(DebtorStatements, SearchMakesTheChosenDebtorCurrentOrSaysItIsNotThere) {
    // Only builds the step; it runs later, while the search window is open and GBZoemForm points
    // to it. The row is found by the start of its text, so the account number alone is enough.
    auto choose = [](const char* account) {
        return test::WindowStep{"GBZoemForm", [account](QWidget*) {
                                    QListWidget* list = GBZoemForm->ListBox1;
                                    for (int i = 0; i < list->count(); ++i)
                                        if (list->item(i)->text().startsWith(account)) list->setCurrentRow(i);
                                    test::click(GBZoemForm->OKButton);
                                }};
    };
    withWindow([&](TStateForm& f) {
        {
            // Each search has its own block and driver, so the answers and boxes of the first do
            // not mix with those of the second.
            test::ModalDriver driver;
            driver.expectWindow(choose("600/003"));
            test::click(f.BitBtn1);
            EXPECT_EQ(driver.pending(), 0);
            EXPECT_TRUE(driver.seen().isEmpty());
        }
        EXPECT_EQ(f.GBTable["GBRek"].asString(), "600/003");
        {
            test::ModalDriver driver;
            // This account is in the chart but is not one of the debtors listed here. The search
            // then ends in a warning, and the debtor found before stays the current one.
            driver.expectWindow(choose("700/001"));
            driver.expect({"Account not found.", mrOk});
            test::click(f.BitBtn1);
            EXPECT_EQ(driver.pending(), 0);
            ASSERT_EQ(driver.boxes().size(), 1u);
            EXPECT_EQ(driver.boxes()[0].title, "Warning");
            EXPECT_EQ(driver.boxes()[0].text, "Account not found.");
        }
        EXPECT_EQ(f.GBTable["GBRek"].asString(), "600/003");
    });
}

TEST_F(DebtorStatements, WithoutADebtorPrintDoesNothing) {
    // The bounds are compared as text and are not included themselves, so the debtors 600/001 to
    // 610/001 go and both head accounts stay.
    exec("DELETE FROM Kodelys WHERE GBRek > '600/000' AND GBRek < '700/000'");
    withWindow([&](TStateForm& f) {
        EXPECT_TRUE(f.GBTable.isEmpty());
        // No answer is queued: Print must return without a prompt, since there is no current
        // debtor to print for.
        test::ModalDriver driver;
        test::click(f.SpeedButton1);
        EXPECT_TRUE(driver.seen().isEmpty());
    });
}

// Keeps pictures of the window and of page 1 of a statement for a person to look at
// (VT_STATEMENT_PICTURES names a folder).
TEST_F(DebtorStatements, StatementPictures) {
    const char* folder = std::getenv("VT_STATEMENT_PICTURES");
    if (!folder || !*folder) GTEST_SKIP() << "set VT_STATEMENT_PICTURES to keep the pictures";
    withWindow([&](TStateForm& f) {
        QApplication::processEvents();
        f.grab().save(QString::fromStdString((fs::path(folder) / "statements-window.png").string()));
        // Passing a file name makes print() also save a picture of the preview. It leaves the PDF
        // in lastPdf, from which the first page is drawn below.
        print(f, {"600/001", 1, 11, QString("2025/02/05")}, (fs::path(folder) / "statement-preview.png").string());
    });
    QProcess p;
    p.start("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", QString::fromStdString(lastPdf.string()),
                         QString::fromStdString((fs::path(folder) / "statement-page1").string())});
    p.waitForFinished(30000);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "statement-page1.png"));
}
