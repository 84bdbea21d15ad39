// The import, bank file and import rules pages of the bank batch window, driven through their named
// components with statement files written by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <fstream>
#include <sstream>

#include "BondelWindowFixture.h"
#include "DataUnit.h"
#include "GBZoemUnit.h"
#include "ModalDriver.h"
#include "ProgramFolder.h"

using namespace vt;
using namespace vt::test;

namespace {

// Binary mode matters because the tests check CRLF, byte-order marks and Latin-1 bytes exactly.
// The temporary stream closes at the end of the statement, so the window finds a complete file.
void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Reads without translating line breaks. A file that does not exist gives an empty string, so a
// save that wrote nothing shows up as a difference and not as an exception.
std::string readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Chooses `file` in the file dialog named `name`, as a user picks it and presses Open (or Save).
WindowStep choose(const QString& name, const std::filesystem::path& file) {
    // The path is captured by value because the step runs later, when the dialog is open and this
    // function has long returned.
    return {name, [file](QWidget* w) {
                auto* d = qobject_cast<QFileDialog*>(w);
                // A failed ASSERT leaves only this lambda, not the test; the dialog then stays
                // unanswered by this step.
                ASSERT_NE(d, nullptr);
                // The file name edit exists as a child widget only in Qt's own dialog. A native
                // dialog would leave the driver nothing to type into.
                EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
                auto* name = d->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                typeInto(name, QString::fromStdString(file.string()));
                // Open (or Save), as the dialog's Enter key presses it.
                static_cast<QDialog*>(d)->accept();
            }};
}

WindowStep cancel(const QString& name) {
    return {name, [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }};
}

// Covers each path of an import: a payment with blanks in its amount, a carried-forward line that
// is passed over, a quoted deposit and a plain payment. Four lines therefore become three entries,
// numbered 1 to 3.
const char* const kNedbank =
    "05 Mei 24,SALARY ABC,-R 1 500.00,12000.00\n"
    "06 Mei 24,Oorgedra,100.00,12100.00\n"
    "07 Mei 24,INTEREST,\"R 12.50\",12112.50\n"
    "08 Mei 24,BANK FEE,-5.00,12107.50\n";

}  // namespace

// Adds the actions that the tests repeat. The helpers go through the window's controls, while
// imported() reads the table itself, so a grid that shows the wrong thing cannot hide a wrong
// import.
class StatementImportWindow : public BondelWindowTest {
protected:
    // Imports `file` with the layout's button, choosing it in the file dialog.
    void importFile(QPushButton* button, const std::filesystem::path& file, std::initializer_list<BoxAnswer> boxes = {}) {
        // The steps are queued in the order in which the windows appear, the file dialog first and
        // then the message boxes. They have to stand ready before the click, which returns only
        // when the last window has closed.
        ModalDriver driver;
        driver.expectWindow(choose("OpenDialog2", file));
        for (const BoxAnswer& b : boxes) driver.expect(b);
        click(button);
        // Nothing pending means that each expected window came; the next check catches one that
        // was not expected.
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("; ").toStdString();
    }
    void chooseMonth(const QString& month) {
        // findText gives -1 for an unknown name, which would leave the box without a choice. The
        // check after it reports the wrong name here instead of letting a later import end in a
        // warning.
        w->ComboBox1->setCurrentIndex(w->ComboBox1->findText(month));
        ASSERT_GE(w->ComboBox1->currentIndex(), 0);
    }
    void chooseCashBook(int index) {
        w->RekList->setCurrentIndex(index);
        // Setting the index from code does not send activated(), which Qt keeps for a choice by
        // the user. It is sent by hand so that the window reacts as it would to a click.
        emit w->RekList->activated(index);
    }
    // Rows come in the order they were stored. A missing account is turned into an empty string,
    // and the amount is printed with four decimals so that 1500 and 1500.0 compare alike.
    std::vector<std::string> imported() {
        return rows("SELECT GBRek, Tipe, ifnull(RekNo, ''), Periode, Datum, Verw, Besonderhede, printf('%.4f', Inklusief), "
                    "BTW, Recon FROM Bondel ORDER BY Nr");
    }
};

// Fixes the state of the three pages before the user touches them.
TEST_F(StatementImportWindow, ThePagesShowTheirComponentsAndTexts) {
    openWindow();
    EXPECT_EQ(w->Edit1->text(), "0");
    EXPECT_TRUE(w->Edit1->styleSheet().contains("yellow"));
    EXPECT_EQ(w->Label8->text(), "Unique start Reference Number of Statement Number");
    EXPECT_EQ(w->Label6->text(), "Year :");
    // The year starts as the current one, so the expected text is taken from today's date and not
    // written as a constant.
    EXPECT_EQ(w->Edit2->text(), QString::fromStdString(Date::today().toShort()).left(4));
    EXPECT_EQ(w->Label9->text(), "Select First Period Of Tellix Year :");
    QStringList months;
    for (int i = 0; i < w->ComboBox1->count(); ++i) months << w->ComboBox1->itemText(i);
    EXPECT_EQ(months, QStringList({"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}));
    // No month is chosen at the start. The import buttons refuse to go on until one is, so a
    // forgotten first month cannot put lines in the wrong period.
    EXPECT_EQ(w->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(w->BitBtn3->text(), "Import Nedbank csv file");
    EXPECT_EQ(w->BitBtn9->text(), "Import FNB Personal csv file");
    EXPECT_EQ(w->BitBtn12->text(), "Import FNB Business csv file");
    EXPECT_EQ(w->BitBtn10->text(), "Import Standard csv file");
    EXPECT_EQ(w->BitBtn4->text(), "Empty Bundle");
    EXPECT_EQ(w->Label10->text(), "Please contact the Office of Velkor Tellix to make importing available for other "
                                  "banking institutions. This will be done free of charge.");
    EXPECT_EQ(headers(w->DBGrid1), QStringList({"LBAcc", "AccNo", "Period", "Date", "Reference", "Description", "VAT",
                                                "Inclusive", "Recon", "Type"}));
    EXPECT_TRUE(w->DBGrid1->isReadOnly());

    EXPECT_TRUE(w->Memo1->isReadOnly());
    EXPECT_EQ(w->BitBtn5->text(), "Load file on Clipboard");
    EXPECT_EQ(w->BitBtn6->text(), "Clear Clipboard");
    EXPECT_EQ(w->BitBtn7->text(), "Save Clipboard to File");
    EXPECT_EQ(w->BitBtn8->text(), "Edit Clipboard");

    EXPECT_EQ(headers(w->ZOLKGrid1), QStringList({"Description", "AccNo", "ExtraReels"}));
    EXPECT_EQ(w->Label11->text(), "Sort:");
    QStringList orders;
    for (int i = 0; i < w->ComboBox2->count(); ++i) orders << w->ComboBox2->itemText(i);
    EXPECT_EQ(orders, QStringList({"None", "Alphabetical", "Numerical"}));
    EXPECT_EQ(w->ComboBox2->currentText(), "None");
    EXPECT_EQ(w->Label12->text(), "<------- TABLE WITH IMPORT RULES");
    EXPECT_TRUE(w->Memo2->isReadOnly());
    // The text and the blank lines are checked apart: first the lines with content, in order, then
    // the number of empty ones. Some expected lines end in a blank, which is part of the text.
    const QStringList help = w->Memo2->toPlainText().split('\n');
    QStringList written;
    for (const QString& l : help)
        if (!l.isEmpty()) written << l;
    EXPECT_EQ(written, QStringList({"RULES HELP", "THE RULES WILL APPLY WHEN IMPORTING THE BANK FILE.",
                                    "THE RULES MUST BE SETUP BEFORE THE IMPORT", "HOW DOES IT WORK:",
                                    "===================", "WHEN A DESCRIPTION IN THE BANK FILE MATCHES THE A ",
                                    "DESCRIPTION ", "IN THE RULES, THAT LINE WILL BE ENTERED AGAINST THE ", "ACCOUNT ",
                                    "NUMBER NEXT TO IT.", "IN THE CASE YOU WANT TO SPLIT THE ENTRY FOR THAT ",
                                    "DESCRIPTION,  ", "ENTER THE NUMBER OF LINES YOU REQUIRE.  ",
                                    "THE COLUMN \"ENTRY LINES\" MUST BE AT LEAST 1"}));
    EXPECT_EQ(help.count(QString()), 4) << "blank lines part the paragraphs";
}

// Takes one file through the whole path: rules, chosen cash book, table and grids.
TEST_F(StatementImportWindow, AStatementBecomesLinesOfTheChosenCashBook) {
    exec("INSERT INTO rules2018 (Beskrywing, Rekno, ExtraReels) VALUES ('salary', '400/010', 2), ('INTEREST', "
         "'300/001', 1), ('BANK', '400/003', 1)");
    const std::filesystem::path file = tmp / "nedbank.csv";
    writeBytes(file, kNedbank);
    openWindow();
    // Index 1 is cash book 900/002. Another book than the first shows that the lines follow the
    // choice and not a default.
    chooseCashBook(1);
    chooseMonth("Mar");
    w->Edit1->setText("17");
    // A file dialog can move the program's working folder, so the folder is noted before the
    // import and compared after it.
    const std::filesystem::path before = workingFolder();
    importFile(w->BitBtn3, file);
    EXPECT_EQ(workingFolder(), before);
    // The rule in small letters matches SALARY ABC and splits it in two. The carried-forward line
    // takes no number, so INTEREST is 17/2. The fourth column is the period: May is 3 when March
    // is 1.
    EXPECT_EQ(imported(), (std::vector<std::string>{
                              "900/002|0|400/010|3|2024-05-05|17/1|SALARY ABC|1500.0000|0|1",
                              "900/002|0|400/010|3|2024-05-05|17/1|SALARY ABC|0.0000|0|1",
                              "900/002|1|300/001|3|2024-05-07|17/2|INTEREST|12.5000|0|1",
                              "900/002|0|400/003|3|2024-05-08|17/3|BANK FEE|5.0000|0|1",
                          }));
    // The payments grid holds type 0 and the deposits grid type 1 of the chosen book, while the
    // grid on the import page shows all four lines.
    EXPECT_EQ(column(w->BetGrid, "Verw"), QStringList({"17/1", "17/1", "17/3"}));
    EXPECT_EQ(column(w->BetGrid, "Inklusief"), QStringList({"1500.00", "0.00", "5.00"}));
    EXPECT_EQ(column(w->DepGrid, "Verw"), QStringList({"17/2"}));
    EXPECT_EQ(column(w->DBGrid1, "Verw").size(), 4);
    // With the other book chosen both grids are empty, although the table still holds the lines.
    chooseCashBook(0);
    EXPECT_TRUE(column(w->BetGrid, "Verw").isEmpty());
    EXPECT_TRUE(column(w->DepGrid, "Verw").isEmpty());

    // The same file again: every line twice, numbered again from 1.
    chooseCashBook(1);
    importFile(w->BitBtn3, file);
    // The grid goes by reference and not by the order of storing, which would have put the first
    // 17/3 before the second pair of 17/1.
    EXPECT_EQ(column(w->BetGrid, "Verw"), QStringList({"17/1", "17/1", "17/1", "17/1", "17/3", "17/3"}));
    EXPECT_EQ(one("SELECT COUNT(*) FROM Bondel"), "8");
}

TEST_F(StatementImportWindow, EachLayoutButtonReadsItsOwnLayout) {
    struct Case {
        const char* name;
        // A pointer to member names the button without a window, so the table can be built before
        // the first window is opened.
        QPushButton* TBondelForm::*button;
        std::string file;
        std::vector<std::string> rows;
    };
    // The samples are made to differ: the first has a byte-order mark, CRLF breaks and a blank
    // line, the second a comma in its description, and the third a heading to pass over. March,
    // April and June fall in periods 1, 2 and 4.
    const Case cases[] = {
        {"FNB Personal", &TBondelForm::BitBtn9, "\xEF\xBB\xBFx,y,\"05 Mrt\",\"DEBIT ORDER\",a,b,-250.00,c,d\r\n\r\n",
         {"900/001|0||1|2023-03-05|S/1|DEBIT ORDER|250.0000|0|1"}},
        {"FNB Business", &TBondelForm::BitBtn12, "1\n2\n3\n4\n5\n6\n7\n2024/04/05,99.5,0,RENT, APRIL\n",
         {"900/001|1||2|2024-04-05|S/1|RENT, APRIL|99.5000|0|1"}},
        {"Standard", &TBondelForm::BitBtn10, "H,0,x\n1,20240601,x,-3,y,WATER\n",
         {"900/001|0||4|2024-06-01|S/1|WATER|3.0000|0|1"}},
    };
    for (const Case& c : cases) {
        // The batch is emptied before the window opens, so each layout is compared with its own
        // rows only.
        exec("DELETE FROM Bondel");
        const std::filesystem::path file = tmp / "statement.csv";
        writeBytes(file, c.file);
        openWindow();
        chooseMonth("Mar");
        w->Edit1->setText("S");
        // Only the first layout uses this year, as its dates have none. The other two keep the
        // 2024 written in their files, which would show if the field were applied to them.
        w->Edit2->setText("2023");
        importFile(w->*(c.button), file);
        EXPECT_EQ(imported(), c.rows) << c.name;
    }
}

// The whole file is read before a line is stored, so an error in the last line also stops the good
// lines before it.
TEST_F(StatementImportWindow, ABadLineAnywhereImportsNothingAndSaysWhereAndWhat) {
    // A line already in the batch has to survive each refusal: the import may neither add to it
    // nor clear it.
    storeLine("900/001", 0, "400/003", "A1", "10");
    struct Case {
        const char* name;
        std::string file;
        const char* problem;
    };
    const Case cases[] = {
        {"a heading line", "Date,Description,Amount,Balance\n05 Mei 24,A,1,2\n", "line 1: the day \"Da\" is not a number"},
        {"a bad last line", std::string(kNedbank) + "09 Mei 24,X,1.2.3,0\n", "line 5: the amount \"1.2.3\" is not a number"},
        {"a quoted amount cut at its thousands comma", std::string(kNedbank) + "09 Mei 24,X,\"R 1,500.00\",0\n",
         "line 5: the amount \"R 1 holds a double quote that is not closed"},
        {"no comma after the amount", "05 Mei 24,A,1\n", "line 1: field 3 is not followed by a comma"},
        {"a day that does not exist", std::string(kNedbank) + "\n31 Jun 24,X,1,0\n", "line 6: the date 2024/06/31 does not exist"},
        {"an unknown month", "05 Mrt 24,A,1,\n", "line 1: \"Mrt\" is not a month name"},
        {"too few fields", "05 Mei 24,A\n", "line 1: it has fewer fields than the layout reads"},
    };
    const std::filesystem::path file = tmp / "bad.csv";
    openWindow();
    chooseMonth("Mar");
    for (const Case& c : cases) {
        writeBytes(file, c.file);
        const std::filesystem::path before = workingFolder();
        // The message names the full path as well as the line and the problem, so the user can see
        // which file to correct.
        const std::string message =
            "Nothing was imported from \"" + file.string() + "\": " + c.problem + ".";
        importFile(w->BitBtn3, file, {BoxAnswer(QString::fromStdString(message), mrOk)});
        EXPECT_EQ(workingFolder(), before) << c.name;
        // The same single row is expected after each case, so nothing has to be cleaned up between
        // them.
        EXPECT_EQ(storedLines(), (std::vector<std::string>{"900/001|0|400/003|A1|10.00|0"})) << c.name;
    }
}

// Goes through the ways in which an import stops before it reads a file, then shows that the same
// window still imports.
TEST_F(StatementImportWindow, TheWarningsAndCancelReadNothing) {
    const std::filesystem::path file = tmp / "nedbank.csv";
    writeBytes(file, kNedbank);
    openWindow();
    {
        // No first month: a warning, and no file is asked for.
        ModalDriver driver;
        driver.expect({"Make sure the Year and Period is filled in.", mrOk});
        click(w->BitBtn3);
        EXPECT_EQ(driver.pending(), 0);
        // One box and no file dialog: the month is checked before the user is asked for a file.
        ASSERT_EQ(driver.boxes().size(), 1u);
        EXPECT_EQ(driver.boxes()[0].title, "Warning");
    }
    chooseMonth("Jan");
    // The empty year stays for the rest of the test. It stops the layout that needs one and has no
    // effect on the import at the end.
    w->Edit2->clear();
    {
        // FNB Personal also wants the year; the other layouts do not.
        ModalDriver driver;
        driver.expect({"Make sure the Year and Period is filled in.", mrOk});
        click(w->BitBtn9);
        EXPECT_EQ(driver.pending(), 0);
    }
    {
        ModalDriver driver;
        driver.expectWindow(cancel("OpenDialog2"));
        const std::filesystem::path before = workingFolder();
        // A cancelled choice ends quietly, with no message and with the working folder where it
        // was.
        click(w->BitBtn3);
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.seen().isEmpty());
        EXPECT_EQ(workingFolder(), before);
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM Bondel"), "0");
    importFile(w->BitBtn3, file);
    // Four lines less the carried-forward one make three. No rules are stored, so none is split or
    // dropped.
    EXPECT_EQ(one("SELECT COUNT(*) FROM Bondel"), "3") << "the year field plays no part in this layout";
}

// The byte C9 followed by a blank or a letter is not valid UTF-8, so the file is taken as Latin-1.
// The table then holds the two-byte UTF-8 form of the same letter.
TEST_F(StatementImportWindow, ALatin1StatementKeepsItsAccents) {
    const std::filesystem::path file = tmp / "latin1.csv";
    writeBytes(file, "05 Mei 24,CAF\xC9 R\xC9SUM\xC9,-1,\r\n");
    openWindow();
    chooseMonth("Mar");
    importFile(w->BitBtn3, file);
    EXPECT_EQ(one("SELECT Besonderhede FROM Bondel"), "CAF\xC3\x89 R\xC3\x89SUM\xC3\x89");
}

// The import takes the rules in the order the grid shows them, and the last match decides, so the
// sort box changes the result and not only the view.
TEST_F(StatementImportWindow, TheSortOfTheRulesGridDecidesWhichRuleWins) {
    // Every rule matches: the last in the grid's order decides, and each order puts another rule last.
    exec("INSERT INTO rules2018 (Beskrywing, Rekno, ExtraReels) VALUES ('SAL', '100/001', 1), ('S', '400/010', 1), "
         "('SA', '200/001', 1)");
    const std::filesystem::path file = tmp / "one.csv";
    writeBytes(file, "05 Mei 24,SALARY,-1,\n");
    openWindow();
    chooseMonth("Mar");
    struct Case {
        int order;
        QStringList shown;
        const char* winner;
    };
    // All three rules are prefixes of SALARY. None keeps the order of entry and ends with SA; by
    // description SAL comes last; by account number S comes last with 400/010. The first order is
    // repeated to show that it can be restored after a sort.
    const Case cases[] = {
        {0, {"SAL", "S", "SA"}, "200/001"},
        {1, {"S", "SA", "SAL"}, "100/001"},
        {2, {"SAL", "SA", "S"}, "400/010"},
        {0, {"SAL", "S", "SA"}, "200/001"},
    };
    for (const Case& c : cases) {
        exec("DELETE FROM Bondel");
        w->ComboBox2->setCurrentIndex(c.order);
        // The sort reacts to a choice by the user, so the signal has to be sent after the index is
        // set from code.
        emit w->ComboBox2->activated(c.order);
        EXPECT_EQ(column(w->ZOLKGrid1, "Beskrywing"), c.shown) << c.order;
        importFile(w->BitBtn3, file);
        EXPECT_EQ(one("SELECT RekNo FROM Bondel"), c.winner) << c.order;
    }
}

// F5 in the account column opens the account list, and the choice is written to the rule at once.
TEST_F(StatementImportWindow, F5InTheAccountOfARuleStoresTheAccountAndOneLine) {
    exec("INSERT INTO rules2018 (Beskrywing, Rekno, ExtraReels) VALUES ('RENT', NULL, 0)");
    openWindow();
    w->PageControl1->setCurrentWidget(w->TabSheet7);
    // Returns a step that picks the one account starting with the given number and presses OK. The
    // list's click signal is sent by hand, because making an item current does not send it.
    auto pick = [](const char* account) {
        return WindowStep{"GBZoemForm", [account](QWidget*) {
                              auto found = GBZoemForm->ListBox1->findItems(account, Qt::MatchStartsWith);
                              ASSERT_EQ(found.size(), 1);
                              GBZoemForm->ListBox1->setCurrentItem(found[0]);
                              emit GBZoemForm->ListBox1->itemClicked(found[0]);
                              click(GBZoemForm->OKButton);
                          }};
    };
    {
        // F5 in another column opens nothing.
        ModalDriver driver;
        // The key acts on the current cell, so the column has to be chosen before the key is
        // pressed.
        w->ZOLKGrid1->setCurrentIndex(cell(w->ZOLKGrid1, 0, "Beskrywing"));
        pressKey(w->ZOLKGrid1, Qt::Key_F5);
        EXPECT_TRUE(driver.seen().isEmpty());
    }
    {
        ModalDriver driver;
        driver.expectWindow(pick("400/008"));
        w->ZOLKGrid1->setCurrentIndex(cell(w->ZOLKGrid1, 0, "Rekno"));
        pressKey(w->ZOLKGrid1, Qt::Key_F5);
        EXPECT_EQ(driver.pending(), 0);
    }
    // The line count goes from 0 to 1 together with the account. A rule left at 0 would drop its
    // statement lines from the import.
    EXPECT_EQ(rows("SELECT Beskrywing, Rekno, ExtraReels FROM rules2018"), (std::vector<std::string>{"RENT|400/008|1"}));
    {
        ModalDriver driver;
        driver.expectWindow({"GBZoemForm", [](QWidget*) { click(GBZoemForm->CancelButton); }});
        w->ZOLKGrid1->setCurrentIndex(cell(w->ZOLKGrid1, 0, "Rekno"));
        pressKey(w->ZOLKGrid1, Qt::Key_F5);
        EXPECT_EQ(driver.pending(), 0);
    }
    // Cancel leaves the account and the line count from the earlier choice as they were.
    EXPECT_EQ(rows("SELECT Beskrywing, Rekno, ExtraReels FROM rules2018"), (std::vector<std::string>{"RENT|400/008|1"}));
}

// Deleting the batch cannot be undone from this button, so an answer other than Yes has to leave
// it whole.
TEST_F(StatementImportWindow, EmptyBundleDeletesEveryLineOnlyOnYes) {
    // The four lines differ in type and book, and one has an empty book. Emptying has to remove
    // those that the chosen book's grids do not show as well.
    auto fill = [this] {
        exec("DELETE FROM Bondel");
        storeLine("900/001", 0, "400/003", "P1", "1");
        storeLine("900/002", 1, "100/001", "D1", "2");
        storeLine("900/001", 2, "400/003", "R1", "3");
        storeLine("", 3, "100/001", "R2", "4");
    };
    fill();
    openWindow();
    {
        ModalDriver driver;
        driver.expect({"Empty the batch below - are you sure?", mrNo});
        click(w->BitBtn4);
        EXPECT_EQ(driver.pending(), 0);
        ASSERT_EQ(driver.boxes().size(), 1u);
        EXPECT_EQ(driver.boxes()[0].title, "Information");
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM Bondel"), "4");
    {
        // The box closed with its close box: an answer that is not Yes.
        QTimer closer;
        closer.setInterval(10);
        bool closed = false;
        // The box is closed here without pressing one of its buttons, so a timer does it from
        // inside the modal loop while the click below is still waiting.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->close();
                closed = true;
            }
        });
        closer.start();
        click(w->BitBtn4);
        // Shows that the box did appear; without it, the unchanged count below would also pass if
        // the button did nothing.
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM Bondel"), "4");
    {
        ModalDriver driver;
        driver.expect({"Empty the batch below - are you sure?", mrYes});
        click(w->BitBtn4);
        EXPECT_EQ(driver.pending(), 0);
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM Bondel"), "0");
    // The grids have to be read again after the delete, or they would still show lines that are
    // gone from the table.
    EXPECT_TRUE(column(w->DBGrid1, "Verw").isEmpty());
    EXPECT_TRUE(column(w->DepBondelGrid, "Verw").isEmpty());
}

// A text editor keeps neither the kind of line break nor the byte-order mark in its text, so the
// page has to remember them from loading to give back the same bytes.
TEST_F(StatementImportWindow, TheBankFilePageLoadsEditsClearsAndSavesAFileByteForByte) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case loses something if the file is written from plain text alone: the mark and the
    // CRLF, the missing last break, the one-byte É, or the second empty line at the end.
    const Case cases[] = {
        {"CRLF with a byte-order mark", "\xEF\xBB\xBF" "05 Mei 24,A,1,\r\n06 Mei 24,B,2,\r\n"},
        {"LF without a final break", "a,b\nc,d"},
        {"Latin-1", "CAF\xC9,1\n"},
        {"UTF-8", "Caf\xC3\xA9,1\n\n"},
    };
    openWindow();
    w->PageControl1->setCurrentWidget(w->TabSheet5);
    for (const Case& c : cases) {
        const std::filesystem::path in = tmp / "in.csv";
        const std::filesystem::path out = tmp / "out.csv";
        // The result of the case before is removed, so a save that does nothing cannot pass with
        // an old file.
        std::filesystem::remove(out);
        writeBytes(in, c.bytes);
        {
            ModalDriver driver;
            driver.expectWindow(choose("OpenDialog1", in));
            click(w->BitBtn5);
            EXPECT_EQ(driver.pending(), 0);
        }
        {
            ModalDriver driver;
            driver.expectWindow(choose("SaveDialog1", out));
            click(w->BitBtn7);
            EXPECT_EQ(driver.pending(), 0);
        }
        EXPECT_EQ(readBytes(out), c.bytes) << c.name;
    }

    EXPECT_TRUE(w->Memo1->isReadOnly());
    click(w->BitBtn8);
    EXPECT_FALSE(w->Memo1->isReadOnly());
    // The background takes the colour of a tooltip to show that the text can now be edited.
    EXPECT_EQ(w->Memo1->palette().color(QPalette::Base), QToolTip::palette().color(QPalette::ToolTipBase));
    w->Memo1->selectAll();
    w->Memo1->insertPlainText("x,y\nz");
    const std::filesystem::path edited = tmp / "edited.csv";
    {
        ModalDriver driver;
        driver.expectWindow(choose("SaveDialog1", edited));
        click(w->BitBtn7);
    }
    // The new text is saved with the plain LF breaks of the file loaded last, and no break is
    // added at the end.
    EXPECT_EQ(readBytes(edited), "x,y\nz");
    click(w->BitBtn6);
    EXPECT_TRUE(w->Memo1->toPlainText().isEmpty());
    {
        // Cancel saves nothing.
        ModalDriver driver;
        driver.expectWindow(cancel("SaveDialog1"));
        const std::filesystem::path before = workingFolder();
        click(w->BitBtn7);
        EXPECT_EQ(workingFolder(), before);
    }
    // The editor is empty by now, so a save that ignored Cancel would have replaced this content
    // with nothing.
    EXPECT_EQ(readBytes(edited), "x,y\nz");
}

// Joins import and posting: however many lines a rule makes of one statement line, the cash book
// must show one amount, as the bank statement does.
TEST_F(StatementImportWindow, AnImportedStatementPostsOneContraLegPerStatementLine) {
    exec("INSERT INTO rules2018 (Beskrywing, Rekno, ExtraReels) VALUES ('SALARY', '400/010', 3), ('BANK', '400/003', 1), "
         "('INTEREST', '300/001', 1)");
    const std::filesystem::path file = tmp / "nedbank.csv";
    writeBytes(file, kNedbank);
    openWindow();
    chooseMonth("Mar");
    w->Edit1->setText("ST");
    importFile(w->BitBtn3, file);
    // The user spreads the salary over its three lines by hand.
    exec("UPDATE Bondel SET Inklusief = 1000 WHERE Verw = 'ST/1' AND Inklusief = 1500");
    exec("UPDATE Bondel SET Inklusief = 250 WHERE Verw = 'ST/1' AND Inklusief = 0");
    // The amounts were changed in the table behind the window's back, so the window has to read
    // them again before it posts.
    w->refreshAll();
    {
        ModalDriver driver;
        driver.expect({"Post payments to General Ledger ?", mrYes});
        driver.expect({"Done", mrOk});
        click(w->SpeedButton1);
        EXPECT_EQ(driver.pending(), 0);
    }
    // The three salary lines share ST/1 and give one credit of 1500. ST/2 is absent because it is
    // the deposit, and this button posts payments only.
    EXPECT_EQ(rows("SELECT BetaalVerw, printf('%.2f', ifnull(Debiet, 0)), printf('%.2f', ifnull(Krediet, 0)) FROM "
                   "Transaksies WHERE GBRek = '900/001' ORDER BY Nr"),
              (std::vector<std::string>{"ST/1|0.00|1500.00", "ST/3|0.00|5.00"}));
    // The expense account keeps the three parts apart; only the cash book side is joined.
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies WHERE GBRek = '400/010'"), "3");
    // The ledger has to balance after posting, both as a net sum and as equal totals in the trial
    // balance.
    EXPECT_EQ(ledgerNet(), "0");
    const auto [debit, credit] = trialBalance();
    EXPECT_EQ(debit, credit);
    EXPECT_EQ(one("SELECT COUNT(*) FROM Bondel"), "1") << "the deposit waits on its own page";
}
