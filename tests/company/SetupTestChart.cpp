/*
 * Drives the chart of accounts window, KodelysForm, and checks the code list report printed from
 * it. A test queues the message boxes it expects in a ModalDriver, works in the grid and navigator
 * inside withChart, and then mostly checks the year database with SQL once the window has closed.
 * KodelysForm is one long-lived window shared by these steps: showing it opens its datasets and
 * closing it shuts them, so a row inserted with SQL while it is closed is seen at the next show.
 * Closing also runs the check on cash-flow codes, which can keep the window open. The report tests
 * export a PDF and search its text.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>

#include "CodeListReport.h"
#include "DataUnit.h"
#include "KodelysUnit.h"
#include "ModalDriver.h"
#include "PreviewWindow.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// A program folder with the template database, the long-lived windows of start-up and one open year.
class Chart : public test::OpenYearTest {
protected:
    // Adds a debit of 100 in period 1 for the account. An empty `recon` is stored as NULL, not as
    // an empty string. The arguments are pasted into the SQL, so they must not contain an
    // apostrophe.
    void addLeg(const std::string& account, const std::string& recon = {}) {
        exec("INSERT INTO Transaksies (GBRek, Periode, Datum, Besonderhede, Debiet, ReconBTW) VALUES ('" + account +
             "', 1, '2024-03-05', 'Leg of " + account + "', 100, " + (recon.empty() ? "NULL" : "'" + recon + "'") +
             ")");
    }
    // Shows the chart modally, runs `steps` in it and closes it with Exit (when it is still open).
    void withChart(const std::function<void()>& steps) {
        test::runModal(*KodelysForm, [&] {
            steps();
            // A failed ASSERT inside `steps` returns from that lambda alone, so this line still
            // runs and ends the modal loop.
            if (KodelysForm->isVisible()) KodelysForm->ExitButton->click();
        });
    }
    // Also moves Table1 to the account, and some tests call it just for that. recNo() counts from
    // 1 and model rows from 0, hence the subtraction. Column 0 is the number, 1 the name and 2 the
    // cash-flow code.
    QModelIndex cell(const QString& account, int column) {
        Dataset& t = KodelysForm->Table1;
        EXPECT_TRUE(t.locate("GBRek", {Value(account.toStdString())}));
        return KodelysForm->DBGrid1->model()->index(t.recNo() - 1, column);
    }
    QToolButton* nav(NavButton b) { return KodelysForm->DBNavigator1->button(b); }

};

// The accounts the rest of the system relies on by number.
const char* const kProtectedAccounts[] = {"500/000", "500/001", "500/002", "501/000", "600/000", "700/000",
                                          "800/000", "801/000", "900/000", "900/001", "900/002"};

// Runs pdftotext and reads its standard output, waiting up to 30 seconds. The -layout option keeps
// the columns of a printed row on one text line, which the check of number against name needs. If
// the tool can't be started the text is empty and the searches fail.
std::string pdfText(const fs::path& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().toStdString();
}

}  // namespace

TEST_F(Chart, AccountNumbersOfTheWrongFormAreRefusedAndTheRowStaysInEdit) {
    struct Case {
        const char* typed;
        const char* message;  // nullptr: taken
    };
    // A number is three digits, a slash and three digits. "10 /000" has the right length but a
    // space for a digit. 100/001 and 900/001 have the right form and are refused because they are
    // in the chart already.
    const Case cases[] = {
        {"A1B/000", "Account number is invalid"}, {"100-000", "Account number is invalid"},
        {"1000/00", "Account number is invalid"}, {"100/00", "Account number is invalid"},
        {"100/0001", "Account number is invalid"}, {"10 /000", "Account number is invalid"},
        {"100/00x", "Account number is invalid"}, {"100/001", "Account number already exists"},
        {"900/001", "Account number already exists"}, {"450/000", nullptr},
        {"999/999", nullptr},
    };
    for (const Case& c : cases) {
        test::ModalDriver driver;
        if (c.message) driver.expect({c.message, mrOk});
        withChart([&] {
            Dataset& t = KodelysForm->Table1;
            test::click(nav(NavButton::Insert));
            ASSERT_EQ(t.state(), DatasetState::Insert);
            auto* model = KodelysForm->DBGrid1->model();
            // Existing rows have the indexes 0 to recordCount() - 1, so this index addresses the
            // row being inserted.
            model->setData(model->index(t.recordCount(), 0), QString(c.typed));
            if (c.message) {
                EXPECT_EQ(t.state(), DatasetState::Insert) << c.typed;
                EXPECT_TRUE(t.field("GBRek").isNull()) << c.typed;
                // The refused row is still in Insert with an empty number; cancelling drops it
                // before withChart presses Exit.
                test::click(nav(NavButton::Cancel));
            } else {
                EXPECT_EQ(t.field("GBRek").asString(), c.typed);
                model->setData(model->index(t.recordCount(), 1), QString("New account"));
                test::click(nav(NavButton::Post));
            }
        });
        EXPECT_EQ(driver.unexpected(), QStringList()) << c.typed;
        EXPECT_EQ(one("SELECT Rekening FROM Kodelys WHERE GBRek = '" + std::string(c.typed) + "'"),
                  c.message ? (std::string(c.typed) == "100/001"   ? "Sales of goods"
                               : std::string(c.typed) == "900/001" ? "Bank"
                                                                   : "<none>")
                            : "New account")
            << c.typed;
    }
}

TEST_F(Chart, RenumberingIsRefusedForFixedAccountsAndAccountsWithLegs) {
    // The leg makes 100/001 an account with transactions, while 100/002 stays without and can be
    // renumbered.
    addLeg("100/001");
    exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('801/000', 'VAT provision')");
    struct Case {
        const char* from;
        const char* to;
        const char* message;  // nullptr: renumbered
    };
    // The cases share the database, so order matters: 100/002 is first refused as 100/003, which
    // is taken, and then becomes 100/008. After that there is no 100/002 left to try.
    const Case cases[] = {
        {"900/001", "900/009", "This account is a checking account and its number can not be changed"},
        {"500/001", "500/009", "This account is a checking account and its number can not be changed"},
        {"600/000", "600/500", "This account is a checking account and its number can not be changed"},
        {"100/001", "100/009", "There are transactions in this account and its number can not be changed"},
        {"100/002", "100/003", "Account number already exists"},
        {"100/002", "100/008", nullptr},
        {"801/000", "802/000", "This account is a checking account and its number can not be changed"},
    };
    for (const Case& c : cases) {
        test::ModalDriver driver;
        if (c.message) driver.expect({c.message, mrOk});
        withChart([&] {
            KodelysForm->DBGrid1->model()->setData(cell(c.from, 0), QString(c.to));
            if (c.message) {
                // The old number is back in the field as soon as the message is closed, before
                // anything is cancelled.
                EXPECT_EQ(KodelysForm->Table1.field("GBRek").asString(), c.from);
                test::click(nav(NavButton::Cancel));
            } else {
                test::click(nav(NavButton::Post));
            }
        });
        EXPECT_EQ(driver.unexpected(), QStringList()) << c.from;
        // A refused account must still be there once under its old number; a renumbered one must
        // be gone from it.
        EXPECT_EQ(one("SELECT COUNT(*) FROM Kodelys WHERE GBRek = '" + std::string(c.from) + "'"),
                  c.message ? "1" : "0")
            << c.from;
        if (!c.message) {
            EXPECT_EQ(one("SELECT COUNT(*) FROM Kodelys WHERE GBRek = '" + std::string(c.to) + "'"), "1");
        }
    }
    // The refused change must not have touched the transaction, which still points to 100/001.
    EXPECT_EQ(one("SELECT COUNT(*) FROM Transaksies WHERE GBRek = '100/001'"), "1");
}

TEST_F(Chart, ProtectedAccountsAreNeverDeleted) {
    // 801/000 is on the protected list but is added here, so that the loop finds a row for every
    // number.
    exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('801/000', 'VAT provision')");
    for (const char* a : kProtectedAccounts) {
        test::ModalDriver driver;
        // The question comes first and is answered Yes, so it is the program that stops the
        // deletion and not the user.
        driver.expect({"Delete record?", mrYes});
        driver.expect({"This account is a checking account and can not be deleted", mrOk});
        withChart([&] {
            cell(a, 0);
            test::click(nav(NavButton::Delete));
            // DBGrid2 lists the transactions of an account that can't be deleted because of them.
            // A fixed account is refused for its number, so the list must stay hidden.
            EXPECT_FALSE(KodelysForm->DBGrid2->isVisible()) << a;
        });
        EXPECT_EQ(driver.unexpected(), QStringList()) << a;
        EXPECT_EQ(one(std::string("SELECT COUNT(*) FROM Kodelys WHERE GBRek = '") + a + "'"), "1") << a;
    }
}

// A protected account typed over with a new number and posted keeps its number, so it can not be deleted
// under the new one either.
TEST_F(Chart, ProtectedAccountsCanNeitherBeRenumberedNorDeletedAfterwards) {
    exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('801/000', 'VAT provision')");
    for (const char* a : kProtectedAccounts) {
        // Keeps the first four characters and sets a new ending: 500/001 becomes 500/009, a number
        // that is not itself protected.
        const std::string renumbered = std::string(a).substr(0, 4) + "009";
        test::ModalDriver driver;
        driver.expect({"This account is a checking account and its number can not be changed", mrOk});
        driver.expect({"Delete record?", mrYes});
        driver.expect({"This account is a checking account and can not be deleted", mrOk});
        withChart([&] {
            Dataset& t = KodelysForm->Table1;
            KodelysForm->DBGrid1->model()->setData(cell(a, 0), QString::fromStdString(renumbered));
            EXPECT_EQ(t.field("GBRek").asString(), a);
            // The old number is already restored, so Post has nothing to refuse and must bring the
            // table back to Browse.
            test::click(nav(NavButton::Post));
            EXPECT_EQ(t.state(), DatasetState::Browse) << a;
            EXPECT_FALSE(t.locate("GBRek", {Value(renumbered)})) << a;
            // Called to put the table back on the protected account after the search for the new
            // number, since Delete acts on the current row.
            cell(a, 0);
            test::click(nav(NavButton::Delete));
        });
        EXPECT_EQ(driver.unexpected(), QStringList()) << a;
        // All three boxes must have come: the refused number, the delete question and the refused
        // deletion.
        EXPECT_EQ(driver.pending(), 0) << a;
        EXPECT_EQ(one(std::string("SELECT COUNT(*) FROM Kodelys WHERE GBRek = '") + a + "'"), "1") << a;
        EXPECT_EQ(one("SELECT COUNT(*) FROM Kodelys WHERE GBRek = '" + renumbered + "'"), "0") << a;
    }
}

TEST_F(Chart, AnAccountWithLegsShowsThemInsteadOfBeingDeleted) {
    addLeg("100/001");
    {
        test::ModalDriver driver;
        driver.expect({"Delete record?", mrYes});
        driver.expect({"There are transactions in this account!", mrOk});
        withChart([&] {
            cell("100/001", 0);
            test::click(nav(NavButton::Delete));
            EXPECT_TRUE(KodelysForm->DBGrid2->isVisible());
            EXPECT_EQ(KodelysForm->DBGrid2->model()->rowCount(), 1);
            // Column 3 holds the description that addLeg wrote, which shows that the listed
            // transaction belongs to this account.
            EXPECT_EQ(KodelysForm->DBGrid2->model()->index(0, 3).data().toString(), "Leg of 100/001");
            // A double click puts the list away again. The signal is emitted directly, so no mouse
            // position is needed.
            emit KodelysForm->DBGrid2->doubleClicked(KodelysForm->DBGrid2->model()->index(0, 0));
            EXPECT_FALSE(KodelysForm->DBGrid2->isVisible());
        });
        EXPECT_EQ(driver.unexpected(), QStringList());
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM Kodelys WHERE GBRek = '100/001'"), "1");
    // The first driver ended with its block, so this one answers alone. 100/002 has no
    // transactions: the question is the only box, and Yes really deletes the row.
    test::ModalDriver driver;
    driver.expect({"Delete record?", mrYes});
    withChart([&] {
        cell("100/002", 0);
        test::click(nav(NavButton::Delete));
    });
    EXPECT_EQ(driver.unexpected(), QStringList());
    EXPECT_EQ(one("SELECT COUNT(*) FROM Kodelys WHERE GBRek = '100/002'"), "0");
}

// Account 800/000 must have the code 994/000 or none, and no other account may have 994/000. Other
// codes must exist in KVRek, must not be a head ending in /000 and must not lie above 994/000. The
// head 995/000 breaks two of these rules and is reported as not existing, so that check comes
// before the limit.
TEST_F(Chart, ClosingChecksTheCashFlowAccounts) {
    exec("INSERT INTO KVRek (KVRek, Rekening) VALUES ('994/000', 'VAT'), ('101/001', 'Sales'), ('995/000', 'Head'), "
         "('995/001', 'Above'), ('120/000', 'Head two')");
    const std::string missing995 = "Cash Flow account '995/000' which was specified for 'Sales of goods' doesn't exist - Please correct";
    struct Case {
        std::vector<std::pair<std::string, std::string>> kv;  // account, cash-flow account
        std::string message;                                   // empty: the window closes
        std::string failing;
    };
    const std::vector<Case> cases = {
        {{{"800/000", "994/000"}}, "", ""},
        {{{"800/000", ""}}, "", ""},
        {{{"800/000", "101/001"}, {"100/001", "101/001"}}, "VAT control account must be '994/000'", "800/000"},
        {{{"100/000", "994/000"}}, "VAT control account must be '994/000'", "100/000"},
        {{{"100/001", "995/000"}}, missing995, "100/001"},
        {{{"100/001", "995/001"}}, "Cash Flow accounts greater than '994/000' are not allowed - Please correct", "100/001"},
        {{{"100/001", "120/000"}},
         "Cash Flow account '120/000' which was specified for 'Sales of goods' doesn't exist - Please correct", "100/001"},
        // A code missing from KVRek is found before any pass-2 check of an earlier account.
        {{{"100/000", "994/000"}, {"900/002", "777/001"}},
         "Cash Flow account '777/001' which was specified for 'Petty cash' doesn't exist - Please correct", "900/002"},
    };
    for (const Case& c : cases) {
        // Clears the codes of the previous case, so that just the accounts listed in this one can
        // fail.
        exec("UPDATE Kodelys SET KvRek = NULL");
        for (const auto& [acc, kv] : c.kv)
            exec("UPDATE Kodelys SET KvRek = " + (kv.empty() ? std::string("NULL") : "'" + kv + "'") +
                 " WHERE GBRek = '" + acc + "'");
        test::ModalDriver driver;
        if (!c.message.empty()) driver.expect({QString::fromStdString(c.message), mrOk});
        // withChart isn't used because its Exit may be refused here, and the test has to act on
        // the window that stays open.
        test::runModal(*KodelysForm, [&] {
            // Starting on the last row shows that the check itself moves the table to the failing
            // account.
            KodelysForm->Table1.last();
            KodelysForm->ExitButton->click();
            if (c.message.empty()) return;
            EXPECT_TRUE(KodelysForm->isVisible()) << c.message;
            EXPECT_EQ(KodelysForm->Table1.field("GBRek").asString(), c.failing);
            // The grid must be painting again after the refusal; with updates switched off it
            // would look frozen to the user.
            EXPECT_TRUE(KodelysForm->DBGrid1->updatesEnabled());
            // Clearing the code lets the window close.
            exec("UPDATE Kodelys SET KvRek = NULL");
            // The codes were cleared with SQL behind the dataset's back, so it must read its rows
            // again before the next close is checked.
            KodelysForm->Table1.refresh();
            KodelysForm->close();
        });
        EXPECT_FALSE(KodelysForm->isVisible());
        EXPECT_FALSE(KodelysForm->Table1.active());
        EXPECT_FALSE(KodelysForm->KVTable.active());
        EXPECT_EQ(driver.unexpected(), QStringList()) << c.message;
        // One box for the refused close and none for the second, which runs after the codes were
        // cleared.
        EXPECT_EQ(driver.seen().size(), c.message.empty() ? 0 : 1);
    }
}

TEST_F(Chart, TheCashFlowDropDownSitsOverItsCellAndWritesOrClearsTheCode) {
    exec("INSERT INTO KVRek (KVRek, Rekening) VALUES ('101/001', 'Sales'), ('101/002', 'Services')");
    exec("UPDATE Kodelys SET KvRek = '101/001' WHERE GBRek = '100/002'");
    withChart([&] {
        vt::DBGrid* grid = KodelysForm->DBGrid1;
        grid->setFocus();
        // Column 1 is the name, where the drop-down must stay hidden; it belongs to column 2
        // alone.
        grid->setCurrentIndex(cell("100/001", 1));
        QApplication::processEvents();
        EXPECT_FALSE(KodelysForm->KodeList->isVisible());
        const QModelIndex kv = cell("100/001", 2);
        grid->setCurrentIndex(kv);
        QApplication::processEvents();
        // The second pass handles events that the first one queued.
        QApplication::processEvents();
        ASSERT_TRUE(KodelysForm->KodeList->isVisible());
        // The two rectangles are compared as they are, so the drop-down has to be placed in the
        // coordinates that visualRect uses, those of the grid's viewport.
        const QRect box = KodelysForm->KodeList->geometry(), under = grid->visualRect(kv);
        EXPECT_EQ(box.topLeft(), under.topLeft());
        EXPECT_EQ(box.height(), under.height());
        EXPECT_EQ(box.width(), grid->columnWidth(2));
        EXPECT_EQ(KodelysForm->KodeList->count(), 2);
        // Stands for a user's choice of the second entry, 101/002. Changing the index from code
        // would not emit activated, and the code would not be written.
        emit KodelysForm->KodeList->activated(1);
        EXPECT_EQ(KodelysForm->Table1.state(), DatasetState::Edit);
        EXPECT_EQ(KodelysForm->Table1.field("KvRek").asString(), "101/002");
        test::click(nav(NavButton::Post));
        EXPECT_EQ(one("SELECT KvRek FROM Kodelys WHERE GBRek = '100/001'"), "101/002");

        grid->setCurrentIndex(cell("100/002", 2));
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(KodelysForm->KodeList->currentText(), "101/001");
        // One Backspace removes the whole code and leaves the field NULL; it doesn't shorten
        // 101/001 by a character. sendEvent delivers the key at once, so the field can be checked
        // on the next line.
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(KodelysForm->KodeList->lineEdit(), &back);
        EXPECT_TRUE(KodelysForm->Table1.field("KvRek").isNull());
        test::click(nav(NavButton::Post));
    });
    EXPECT_EQ(one("SELECT KvRek FROM Kodelys WHERE GBRek = '100/002'"), "<null>");
}

// Typing in Edit1 goes to the first number that starts with the text: "60" finds 600/000. Edit2
// searches the names without regard to case, so "PETTY" finds Petty cash at 900/002.
TEST_F(Chart, SearchingByNumberByNameAndNext) {
    withChart([&] {
        Dataset& t = KodelysForm->Table1;
        auto at = [&] { return t.field("GBRek").asString(); };
        KodelysForm->Edit1->setText("60");
        EXPECT_EQ(at(), "600/000");
        KodelysForm->Edit1->setText("600/00");
        EXPECT_EQ(at(), "600/000");
        KodelysForm->Edit1->setText("70");
        EXPECT_EQ(at(), "700/000");
        KodelysForm->Edit1->setText("6x");  // nothing matches: the row stays
        EXPECT_EQ(at(), "700/000");
        KodelysForm->Edit2->setText("supp");
        EXPECT_EQ(at(), "700/001");
        KodelysForm->Edit2->setText("PETTY");
        EXPECT_EQ(at(), "900/002");

        struct Case {
            const char* start;
            const char* text;
            const char* end;
        };
        // The Next button searches downward from the row below the current one and doesn't wrap.
        // From 700/003, "sales" misses the earlier Sales of goods and moves a single row, to
        // 800/000.
        const Case next[] = {
            {"100/000", "cash", "900/000"},     // "Cash books", further down
            {"600/001", "customer", "600/002"}, // the row after the start already matches
            {"100/000", "zzz", "100/001"},      // nothing matches: one row below the start
            {"100/000", "", "100/001"},         // an empty text matches nothing
            {"900/002", "zzz", "900/002"},      // on the last row it stays there
            {"700/003", "sales", "800/000"},    // earlier matches are not searched
        };
        for (const Case& c : next) {
            t.locate("GBRek", {Value(c.start)});
            {
                // Setting the text would normally start a search and move the table off the start
                // row. The block keeps Edit2 silent until the text is in, and ends before Next is
                // clicked.
                QSignalBlocker quiet(KodelysForm->Edit2);
                KodelysForm->Edit2->setText(c.text);
            }
            test::click(KodelysForm->NextButton);
            EXPECT_EQ(at(), c.end) << c.start << " " << c.text;
        }
    });
}

TEST_F(Chart, EveryShowReopensTheDatasetsAnotherWindowClosed) {
    // Opens and closes the window with no steps in between, which leaves its datasets closed.
    withChart([] {});
    EXPECT_FALSE(KodelysForm->Table1.active());
    // Inserted while the datasets are closed, so the row can be found only if the next show really
    // reads the table again.
    exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('450/001', 'Added elsewhere')");
    withChart([&] {
        EXPECT_TRUE(KodelysForm->Table1.active());
        EXPECT_TRUE(KodelysForm->KVTable.active());
        EXPECT_TRUE(KodelysForm->Table1.locate("GBRek", {Value("450/001")}));
        EXPECT_EQ(KodelysForm->windowTitle(), "General Ledger Account Setup");
    });
}

TEST_F(Chart, TheCodeListLooksFinished) {
    exec("UPDATE Firma SET Naam = 'Acme Trading (Pty) Ltd'");
    test::ModalDriver driver;
    const fs::path pdf = tmp.path() / "codelist.pdf";
    // The step must be queued before the window runs, since the preview opens inside the click on
    // CodeListButton. It exports the PDF and then closes the preview, which lets that click
    // return.
    driver.expectWindow({"PreviewForm", [&](QWidget* w) {
                             auto* preview = static_cast<report::PreviewWindow*>(w);
                             preview->resize(900, 1000);
                             QApplication::processEvents();
                             preview->grab().save("/tmp/setup/codelist-preview.png");
                             preview->setExportFileName(QString::fromStdString(pdf.string()));
                             preview->ExportPdfClick();
                             preview->CloseClick();
                         }});
    withChart([&] {
        KodelysForm->resize(700, 600);
        QApplication::processEvents();
        // Selecting the cash-flow column brings up the drop-down, so that it appears in the
        // picture.
        KodelysForm->DBGrid1->setCurrentIndex(cell("100/001", 2));
        QApplication::processEvents();
        QApplication::processEvents();
        KodelysForm->grab().save("/tmp/setup/chart-of-accounts.png");
        test::click(KodelysForm->CodeListButton);
    });
    ASSERT_TRUE(fs::exists(pdf));
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Acme Trading (Pty) Ltd"), std::string::npos);
    EXPECT_NE(text.find("Account Code List"), std::string::npos);
    EXPECT_NE(text.find("Page 1"), std::string::npos);
    // Turns page 1 of the PDF into a small PNG at 60 dots per inch for viewing; its result isn't
    // checked.
    QProcess::execute("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", QString::fromStdString(pdf.string()),
                                   "/tmp/setup/codelist-page"});
}

TEST_F(Chart, TheCodeListPrintsEveryAccountInOrderOverPages) {
    exec("UPDATE Firma SET Naam = 'Acme Trading'");
    // Seventy more accounts push the list past one page. "410/%03d" gives seven characters, such
    // as 410/007, and with the closing zero fills the buffer of 8 exactly.
    for (int i = 1; i <= 70; ++i) {
        char no[8];
        std::snprintf(no, sizeof no, "410/%03d", i);
        exec(std::string("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('") + no + "', 'Expense line " +
             std::to_string(i) + "')");
    }
    Dataset accounts("Kodelys", "Kodelys");
    accounts.setConnection(&FormData->ConnectionYear);
    // The loop below looks for the accounts in the order of this index, so the table and the
    // printed list must both run by GBRek.
    accounts.setIndexFieldNames("GBRek");
    accounts.open();
    Dataset firma("Firma", "Firma");
    firma.setConnection(&FormData->ConnectionYear);
    firma.open();
    auto report = makeCodeListReport(accounts, companyHeading(&firma));
    // A fixed time makes the printed line predictable: 7 March 2024 at 14:05 gives "Printed:
    // 2024/03/07, 14:05".
    report->setPrintTime(QDateTime(QDate(2024, 3, 7), QTime(14, 5)));
    report::PreparedReport prepared = report->prepare();
    // With a single page, the check for a repeated heading would show nothing.
    ASSERT_GE(prepared.pageCount(), 2);
    const fs::path pdf = tmp.path() / "list.pdf";
    prepared.exportPdf(QString::fromStdString(pdf.string()));
    const std::string text = pdfText(pdf);

    EXPECT_NE(text.find("Acme Trading"), std::string::npos);
    EXPECT_NE(text.find("Account Code List"), std::string::npos);
    EXPECT_NE(text.find("GBRek"), std::string::npos);
    EXPECT_NE(text.find("Rekening"), std::string::npos);
    EXPECT_NE(text.find("Printed: 2024/03/07, 14:05"), std::string::npos);
    size_t at = 0;
    int lines = 0;
    for (accounts.first(); !accounts.eof(); accounts.next(), ++lines) {
        const std::string no = accounts.field("GBRek").asString();
        // The search starts behind the previous number, so an account printed too early isn't
        // found and fails the test like one left out.
        const size_t found = text.find(no, at);
        ASSERT_NE(found, std::string::npos) << no << " missing or out of order";
        const size_t eol = text.find('\n', found);
        // Cuts out the rest of the printed line, so the name must stand beside its own number and
        // not merely somewhere in the list.
        EXPECT_NE(text.substr(found, eol - found).find(accounts.field("Rekening").asString()), std::string::npos) << no;
        at = found + no.size();
    }
    // The chart starts with 54 accounts and 70 were added, so 124 lines must have been checked.
    // This also catches a loop that ran over too few rows.
    EXPECT_EQ(lines, 54 + 70);
    for (int p = 1; p <= prepared.pageCount(); ++p)
        EXPECT_NE(text.find("Page " + std::to_string(p)), std::string::npos) << p;
    // With the loop above, this fixes the numbering: every page up to the count is named and none
    // after it.
    EXPECT_EQ(text.find("Page " + std::to_string(prepared.pageCount() + 1)), std::string::npos);
    // The page heading is repeated on every page.
    size_t headings = 0;
    for (size_t p = text.find("GBRek"); p != std::string::npos; p = text.find("GBRek", p + 1)) ++headings;
    EXPECT_EQ(headings, static_cast<size_t>(prepared.pageCount()));
}
