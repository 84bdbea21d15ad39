// The cash-flow setup, cash-flow and export setup windows, driven as a user drives them: the settings file,
// the import and export through the windows, the removal of old detail, the planning values and the
// save dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <fstream>
#include <memory>

#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "KVOpstelF.h"
#include "KontantF.h"
#include "KvDataFile.h"
#include "KvSettings.h"
#include "LedgerYearFixture.h"
#include "ModalDriver.h"
#include "ProgramFolder.h"
#include "UitvoerOpstelF.h"

using namespace vt;
using namespace vt::test;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the line ends as they are on disk, so the tests can compare whole files byte
// for byte. A file that can't be opened reads as an empty string.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds the step that a ModalDriver runs when the file dialog called `name` opens. `look` runs
// before the file name is typed, so it sees the dialog as the program set it up. Both arguments
// are captured by value because the step runs after this function has returned.
WindowStep choose(const QString& name, const QString& file, std::function<void(QFileDialog*)> look = {}) {
    return {name, [file, look](QWidget* w) {
                auto* d = qobject_cast<QFileDialog*>(w);
                ASSERT_NE(d, nullptr);
                // The step types into the child widget fileNameEdit, which belongs to Qt's own
                // dialog; a native dialog would have no such widget to find.
                EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
                if (look) look(d);
                auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(edit, nullptr);
                typeInto(edit, file);
                // QFileDialog makes accept() protected while QDialog has it public. The call is
                // virtual, so the file dialog's own checks still run.
                static_cast<QDialog*>(d)->accept();
                // accept() can leave the dialog open, as when the overwrite question is answered
                // No. Rejecting it then ends the modal loop, which would otherwise keep the test
                // waiting.
                if (d->isVisible()) d->reject();
            }};
}

class KvWindowsTest : public LedgerYearTest {
protected:
    // Empties the cash-flow tables so that the row counts in the tests cover just the rows they
    // insert. The company name is 55 characters long on purpose: the planning test expects 50 of
    // them back.
    void SetUp() override {
        LedgerYearTest::SetUp();
        exec("DELETE FROM KVRek; DELETE FROM KvDetail; DELETE FROM Firma;");
        exec("INSERT INTO Firma (Naam) VALUES ('" + std::string(55, 'N') + "')");
    }
    // Gives the KVRek rows in insertion order as one string, such as "C1=Cash in;C2=Cash out".
    // group_concat over no rows yields NULL, which ifnull turns into an empty string.
    std::string codes() {
        return one("SELECT ifnull(group_concat(KVRek || '=' || Rekening, ';'), '') FROM (SELECT * FROM KVRek ORDER BY rowid)");
    }
    // Writes the accounts under a default header. The temporary stream is destroyed at the end of
    // the statement, so the file is flushed and closed before a test reads it.
    void writeSkv(const fs::path& p, const std::vector<cashflow::SkvAccount>& accounts) {
        std::ofstream(p, std::ios::binary) << cashflow::encodeSkv({}, accounts);
    }
};

TEST_F(KvWindowsTest, TheSettingsFileIsCreatedOnTheFirstCloseAndReadBack) {
    // The check on creation below means something only if the year folder starts without the file.
    ASSERT_FALSE(fs::exists(yearDir / "KV.INI"));
    {
        TKVOpstelForm f;
        runModal(f, [&] {
            EXPECT_EQ(f.windowTitle(), "Cash Flow Setup");
            EXPECT_FALSE(f.CheckBox1->isChecked());
            click(f.UitButton);
        });
    }
    // Closing writes the file even though nothing was changed: the clear box becomes GEBRUIK=0 and
    // the two empty paths still get their keys.
    EXPECT_EQ(readText(yearDir / "KV.INI"), "[KONTANTVLOEI]\nGEBRUIK=0\nPROGRAM=\nINVOER=\n");
    EXPECT_FALSE(cashFlowAccountsUsed(yearDir));
    {
        TKVOpstelForm f;
        runModal(f, [&] {
            f.CheckBox1->setChecked(true);
            typeInto(f.ProgramEdit, "/opt/plan/Geldplan.exe");
            typeInto(f.InvoerEdit, "/data/plan.skv");
            click(f.UitButton);
        });
    }
    // This window is built after the one that took the input has been destroyed, so the values it
    // shows must have been stored outside the window.
    TKVOpstelForm again;
    runModal(again, [&] {
        EXPECT_TRUE(again.CheckBox1->isChecked());
        EXPECT_EQ(again.ProgramEdit->text(), "/opt/plan/Geldplan.exe");
        EXPECT_EQ(again.InvoerEdit->text(), "/data/plan.skv");
        click(again.UitButton);
    });
    EXPECT_TRUE(cashFlowAccountsUsed(yearDir));
}

// Section and key names are matched without regard to case. An existing file keeps its name, its
// comment line and the spelling of its keys; values are changed in place, and the absent INVOER
// key is added at the end in capitals.
TEST_F(KvWindowsTest, ALowerCaseSettingsFileIsTheOneReadAndWritten) {
    std::ofstream(yearDir / "kv.ini") << "; kept\n[kontantvloei]\ngebruik=1\nprogram=/p/Geldplan.exe\n";
    EXPECT_TRUE(cashFlowAccountsUsed(yearDir));
    TKVOpstelForm f;
    runModal(f, [&] {
        EXPECT_TRUE(f.CheckBox1->isChecked());
        EXPECT_EQ(f.ProgramEdit->text(), "/p/Geldplan.exe");
        f.CheckBox1->setChecked(false);
        click(f.UitButton);
    });
    // Shows that no second file was made beside kv.ini. The check needs a file system that tells
    // upper from lower case, since elsewhere both names lead to the same file.
    EXPECT_FALSE(fs::exists(yearDir / "KV.INI"));
    EXPECT_EQ(readText(yearDir / "kv.ini"), "; kept\n[kontantvloei]\ngebruik=0\nprogram=/p/Geldplan.exe\nINVOER=\n");
}

// The cases share one KVRek table and run in order. The first three must leave the OLD row alone,
// so the import that succeeds and replaces the table has to come last.
TEST_F(KvWindowsTest, ImportThroughTheSetupWindow) {
    exec("INSERT INTO KVRek VALUES ('OLD', 'Old')");
    const fs::path good = tmp / "good.skv";
    writeSkv(good, {{"C1", "Cash in", {}}, {"C2", "Cash out", {}}});
    const fs::path bad = tmp / "bad.skv";
    // Cuts the valid file off after at most 200 bytes, so it begins correctly and then breaks off.
    // The expected OLD=Old shows that a failed import keeps the existing accounts.
    std::ofstream(bad, std::ios::binary) << readText(good).substr(0, 200);
    struct Case {
        const char* what;
        fs::path file;
        std::vector<BoxAnswer> boxes;
        const char* after;
    };
    const Case cases[] = {
        {"missing", tmp / "none.skv", {{"File does not exist", mrOk}}, "OLD=Old"},
        {"answered No", good, {{"Import cash flow accounts ?", mrNo}}, "OLD=Old"},
        {"malformed", bad, {{"Import cash flow accounts ?", mrYes}, {"Invalid cash flow file: ", mrOk}}, "OLD=Old"},
        {"good", good, {{"Import cash flow accounts ?", mrYes}}, "C1=Cash in;C2=Cash out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TKVOpstelForm f;
        runModal(f, [&] {
            typeInto(f.InvoerEdit, QString::fromStdString(c.file.string()));
            // The answers must be queued before the click, because the message boxes open and are
            // answered while click() is still running.
            ModalDriver driver;
            for (const BoxAnswer& b : c.boxes) driver.expect(b);
            click(f.SpeedButton3);
            // pending() at 0 means that every expected box appeared; the next check makes sure
            // that no other box did.
            EXPECT_EQ(driver.pending(), 0);
            EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("; ").toStdString();
            // The window's own dataset has to show the result while it is still open: 1 row when
            // OLD was kept, 2 after the import. codes() checks the database itself after the
            // window has closed.
            EXPECT_EQ(f.KVTable.recordCount(), std::string(c.after) == "OLD=Old" ? 1 : 2);
            click(f.UitButton);
        });
        EXPECT_EQ(codes(), c.after);
    }
}

TEST_F(KvWindowsTest, TheDataFileDialogStartsInTheFolderOfTheNamedFile) {
    const fs::path folder = tmp / "plans";
    fs::create_directories(folder);
    writeSkv(folder / "a.skv", {});
    const QString before = QDir::currentPath();
    TKVOpstelForm f;
    runModal(f, [&] {
        // old.skv doesn't exist; it is there for its folder, where the dialog should start
        // although the named file is missing.
        typeInto(f.InvoerEdit, QString::fromStdString((folder / "old.skv").string()));
        ModalDriver driver;
        QString started;
        // The bare name a.skv is typed, yet InvoerEdit must end up with the full path, so the name
        // is resolved against the dialog's folder and not the working folder.
        driver.expectWindow(choose("OpenDialog", "a.skv", [&](QFileDialog* d) {
            started = d->directory().absolutePath();
            EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Selekteer kontantvloei leêr om in te voer..."));
            EXPECT_EQ(d->nameFilters(), QStringList{QString::fromUtf8("Kontantvloei leêrs (*.SKV)")});
        }));
        click(f.SpeedButton1);
        EXPECT_EQ(started.toStdString(), folder.string());
        EXPECT_EQ(f.InvoerEdit->text().toStdString(), (folder / "a.skv").string());
        click(f.UitButton);
    });
    // Browsing in another folder must not move the working folder of the process, on which
    // relative paths elsewhere depend.
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(KvWindowsTest, TheProgramFileDialogOffersOnlyThePlanningProgram) {
    const fs::path folder = tmp / "planner";
    fs::create_directories(folder);
    std::ofstream(folder / "Geldplan.EXE") << "x";
    const QString before = QDir::currentPath();
    TKVOpstelForm f;
    runModal(f, [&] {
        ModalDriver driver;
        driver.expectWindow(choose("EXEDialog", QString::fromStdString((folder / "Geldplan.EXE").string()),
                                   [&](QFileDialog* d) {
                                       EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
                                       EXPECT_EQ(d->defaultSuffix(), "EXE");
                                       EXPECT_EQ(d->nameFilters(), QStringList{"Geldplan (Geldplan.EXE)"});
                                   }));
        click(f.SpeedButton2);
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_EQ(f.ProgramEdit->text().toStdString(), (folder / "Geldplan.EXE").string());
        // The second opening is cancelled, and the path from the first has to survive it.
        driver.expectWindow({"EXEDialog", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
        click(f.SpeedButton2);
        EXPECT_EQ(f.ProgramEdit->text().toStdString(), (folder / "Geldplan.EXE").string()) << "kept when cancelled";
        click(f.UitButton);
    });
    EXPECT_EQ(QDir::currentPath(), before);
    // The chosen path reaches KV.INI when the window is closed with UitButton, so this is read
    // after the modal run.
    EXPECT_NE(readText(yearDir / "KV.INI").find("PROGRAM=" + (folder / "Geldplan.EXE").string() + "\n"),
              std::string::npos);
}

// The chosen date itself is kept. With 1 March 2024, the row of 29 February goes and those of 1
// March and 2 April stay. The row without a date is removed too, which leaves 2 of the 4.
TEST_F(KvWindowsTest, RemoveDataAsksThenRemovesUpToTheChosenDate) {
    struct Case {
        const char* what;
        int answer;
        bool chooseDate;
        const char* left;
    };
    const Case cases[] = {
        {"No", mrNo, false, "2024-02-29;2024-03-01;2024-04-02;none"},
        {"Yes then Cancel", mrYes, false, "2024-02-29;2024-03-01;2024-04-02;none"},
        {"Yes with 1 March", mrYes, true, "2024-03-01;2024-04-02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case deletes rows, so the table is filled afresh to give each case the same
        // four.
        exec("DELETE FROM KvDetail");
        exec("INSERT INTO KvDetail (Datum, KvRek, Bedrag) VALUES ('2024-02-29', 'A', 1), ('2024-03-01', 'A', 2), "
             "('2024-04-02', 'A', 3), (NULL, 'A', 4)");
        TKontantForm f;
        runModal(f, [&] {
            ModalDriver driver;
            driver.expect({"Remove data to date", c.answer});
            // The date window follows only a Yes, so a step for it is queued in that case alone.
            // With No it would stay pending and fail the check below.
            if (c.answer == mrYes)
                driver.expectWindow({"DatumZoemForm", [&](QWidget*) {
                                         if (c.chooseDate) {
                                             DatumZoemForm->Calendar->setSelectedDate(QDate(2024, 3, 1));
                                             click(DatumZoemForm->OKButton);
                                         } else {
                                             click(DatumZoemForm->CancelButton);
                                         }
                                     }});
            click(f.SpeedButton1);
            EXPECT_EQ(driver.pending(), 0);
            EXPECT_EQ(f.KTable.recordCount(), c.chooseDate ? 2 : 4);
            click(f.ExitButton);
        });
        // SQLite sorts NULL before other values. Sorting on "Datum IS NULL" first gives dated rows
        // 0 and undated rows 1, which puts "none" at the end of the string.
        EXPECT_EQ(one("SELECT group_concat(ifnull(Datum, 'none'), ';') FROM (SELECT Datum FROM KvDetail ORDER BY "
                      "Datum IS NULL, Datum)"),
                  c.left);
    }
}

// The fields are checked as received, paid, limit, and the first bad one ends the check: x/y/z
// reports x alone. Commas are refused both as decimal and as thousands sign, while spaces around
// the number, an exponent, a leading point and a plus sign are taken. The message starts with the
// refused text, so for an empty field nothing stands before "is not a valid value".
TEST_F(KvWindowsTest, ExportSetupChecksTheThreeNumbersInOrder) {
    struct Case {
        const char* received;
        const char* paid;
        const char* limit;
        const char* message;  // empty when accepted
    };
    const Case cases[] = {
        {"12.5", "7", "-1000", ""},
        {"12,5", "7", "1000", "12,5is not a valid value"},
        {"1", "", "1000", "is not a valid value"},
        {"1", "2", "1,000", "1,000is not a valid value"},
        {"x", "y", "z", "xis not a valid value"},
        {" 3e2 ", ".5", "+4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received + std::string("/") + c.paid + "/" + c.limit);
        TUitvoerOpstelForm d;
        runModal(d, [&] {
            d.OntvangEdit->setText(c.received);
            d.BetaalEdit->setText(c.paid);
            d.LimietEdit->setText(c.limit);
            ModalDriver driver;
            if (*c.message) driver.expect({c.message, mrOk});
            click(d.OKButton);
            QApplication::processEvents();
            EXPECT_EQ(driver.pending(), 0);
            // A refusal leaves the window open for correction, so the test has to close it to end
            // the modal run.
            if (*c.message) {
                ASSERT_EQ(driver.seen().size(), 1);
                EXPECT_EQ(driver.seen()[0], c.message);
                EXPECT_TRUE(d.isVisible());
                d.close();
            }
        });
        // Compares two truth values: the result is mrOk exactly when no message was expected.
        EXPECT_EQ(d.modalResult() == mrOk, !*c.message);
    }
}

// The planning values live in the TKontantForm object. OK in the setup window copies them into
// Planning, Button2 exports with them, and a new TKontantForm starts from the defaults again.
TEST_F(KvWindowsTest, PlanningValuesGoThroughSetupAndAreLostOnReopening) {
    exec("INSERT INTO KVRek VALUES ('B1', 'Bank')");
    exec("INSERT INTO KvDetail (Datum, KvRek, Bedrag) VALUES ('2024-03-15', 'B1', 100)");
    const fs::path out = tmp / "plan.skv";
    {
        TKontantForm f;
        runModal(f, [&] {
            EXPECT_EQ(f.Planning.company, std::string(50, 'N'));
            ModalDriver driver;
            driver.expectWindow({"UitvoerOpstelForm", [&](QWidget* w) {
                                     auto* d = static_cast<TUitvoerOpstelForm*>(w);
                                     EXPECT_EQ(d->windowTitle(), "Export Setup");
                                     EXPECT_EQ(d->JaarUpDown->value(), 1900) << "a held year of 0";
                                     EXPECT_EQ(d->OntvangEdit->text(), "0");
                                     d->FirmaNaamEdit->setText("Plan Co");
                                     // Months count from 0, so index 2 is March. With the year
                                     // 2024 the payment of 15 March falls in the first exported
                                     // month, amounts[0].
                                     d->MaandCombo->setCurrentIndex(2);
                                     d->JaarUpDown->setValue(2024);
                                     d->OntvangEdit->setText("12.5");
                                     d->BetaalEdit->setText("7.25");
                                     d->LimietEdit->setText("100000");
                                     click(d->OKButton);
                                 }});
            click(f.Button3);
            EXPECT_EQ(f.Planning.company, "Plan Co");
            EXPECT_EQ(f.Planning.startMonth, 2);
            EXPECT_EQ(f.Planning.startYear, 2024);
            EXPECT_EQ(f.Planning.interestReceived, 12.5);
            EXPECT_EQ(f.Planning.bankLimit, 100000);

            // Opens setup again to see the held values come back, then closes it without OK. The
            // entries are dropped unread: "7,5" would be refused on OK but raises no message here.
            driver.expectWindow({"UitvoerOpstelForm", [&](QWidget* w) {
                                     auto* d = static_cast<TUitvoerOpstelForm*>(w);
                                     EXPECT_EQ(d->LimietEdit->text(), "100000");
                                     EXPECT_EQ(d->BetaalEdit->text(), "7.25");
                                     d->FirmaNaamEdit->setText("Other");
                                     d->JaarUpDown->setValue(2030);
                                     d->BetaalEdit->setText("7,5");
                                     d->close();
                                 }});
            click(f.Button3);
            EXPECT_TRUE(driver.seen().isEmpty()) << "no conversion error";
            EXPECT_EQ(f.Planning.company, "Plan Co");
            EXPECT_EQ(f.Planning.startYear, 2024);
            EXPECT_EQ(f.Planning.interestPaid, 7.25);

            f.FileEdit->setText(QString::fromStdString(out.string()));
            click(f.Button2);
            click(f.ExitButton);
        });
        const auto file = cashflow::decodeSkv(readText(out));
        ASSERT_EQ(file.error, "");
        EXPECT_EQ(file.header.startYear, 2024);
        EXPECT_EQ(file.accounts.at(0).amounts[0], 100.0);
    }
    TKontantForm again;
    runModal(again, [&] {
        EXPECT_EQ(again.Planning.startYear, 0);
        again.FileEdit->setText(QString::fromStdString(out.string()));
        click(again.Button2);
        click(again.ExitButton);
    });
    // The second export went to the same file, so these values come from the new window. Its start
    // year is 0, and the 2024 payment no longer lands in the first month.
    const auto file = cashflow::decodeSkv(readText(out));
    EXPECT_EQ(file.header.startYear, 0);
    EXPECT_EQ(file.header.company, std::string(50, 'N'));
    EXPECT_EQ(file.accounts.at(0).amounts[0], 0.0);
}

TEST_F(KvWindowsTest, ARowAddedInTheGridReachesTheNextExport) {
    exec("INSERT INTO KVRek VALUES ('B1', 'Bank')");
    const fs::path out = tmp / "grid.skv";
    TKontantForm f;
    runModal(f, [&] {
        // Sets the start to March 2024 directly, without the setup window. The row of 10 April
        // then belongs to the second month, amounts[1].
        f.Planning.startMonth = 2;
        f.Planning.startYear = 2024;
        ASSERT_TRUE(f.KTable.append());
        f.KTable["Datum"].setDate(*Date::fromYmd(2024, 4, 10));
        f.KTable["KvRek"].setString("B1");
        // Money counts in ten-thousandths here: 123450 units are 12.345, the amount expected in
        // the file.
        f.KTable["Bedrag"].setMoney(Money::fromUnits(123450));
        f.FileEdit->setText(QString::fromStdString(out.string()));
        // The test doesn't post the appended row itself. The export must include it all the same,
        // and the count after closing shows that it reached the table.
        click(f.Button2);
        click(f.ExitButton);
    });
    EXPECT_EQ(one("SELECT count(*) FROM KvDetail"), "1");
    EXPECT_EQ(cashflow::decodeSkv(readText(out)).accounts.at(0).amounts[1], 12.345);
}

TEST_F(KvWindowsTest, ExportMessagesForAnEmptyName) {
    TKontantForm f;
    runModal(f, [&] {
        ModalDriver driver;
        driver.expect({"Enter the name of the cash flow file to export.", mrOk});
        click(f.Button2);
        EXPECT_EQ(driver.pending(), 0);
        click(f.ExitButton);
    });
}

TEST_F(KvWindowsTest, BrowseStartsInTheProgramFolderAddsTheExtensionAndAsksBeforeOverwriting) {
    const fs::path programDir = tmp / "planner";
    fs::create_directories(programDir);
    // The folder in PROGRAM decides where the save dialog starts. Geldplan.exe itself isn't
    // created, so the folder alone has to be enough.
    std::ofstream(yearDir / "KV.INI") << "[KONTANTVLOEI]\nPROGRAM=" << (programDir / "Geldplan.exe").string() << "\n";
    std::ofstream(programDir / "taken.SKV") << "x";
    setWorkingFolder(yearDir);  // as opening the year leaves it
    const QString before = QDir::currentPath();
    TKontantForm f;
    runModal(f, [&] {
        // In the second round FileEdit already holds a full path, and the dialog must still start
        // in the program folder. Choosing a name creates no file, so budget.SKV raises no
        // overwrite question.
        for (int round = 0; round < 2; ++round) {
            ModalDriver driver;
            QString started;
            driver.expectWindow(choose("SaveDialog", "budget", [&](QFileDialog* d) {
                started = d->directory().absolutePath();
                EXPECT_EQ(d->windowTitle(), "Save");
                EXPECT_EQ(d->defaultSuffix(), "SKV");
                EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
            }));
            click(f.Button1);
            EXPECT_EQ(started.toStdString(), programDir.string()) << round;
            EXPECT_EQ(f.FileEdit->text().toStdString(), (programDir / "budget.SKV").string());
            EXPECT_EQ(QDir::currentPath(), before);
        }
        ModalDriver driver;
        // Starts from an empty field, so any name put there despite the refused overwrite would
        // show.
        f.FileEdit->clear();
        driver.expectWindow(choose("SaveDialog", "taken.SKV"));
        click(f.Button1);
        EXPECT_EQ(driver.pending(), 0);
        // The overwrite question is deliberately not queued, so the driver lists it under
        // unexpected(). The taken name must then not reach FileEdit.
        ASSERT_EQ(driver.unexpected().size(), 1) << "the overwrite question";
        EXPECT_TRUE(driver.unexpected()[0].contains("already exists")) << driver.unexpected()[0].toStdString();
        EXPECT_EQ(f.FileEdit->text(), "") << "not overwritten when answered No";
        click(f.ExitButton);
    });
}

TEST_F(KvWindowsTest, PicturesOfTheWindows) {
    exec("INSERT INTO KVRek VALUES ('B1', 'Bank'), ('S1', 'Sales')");
    exec("INSERT INTO KvDetail (Datum, KvRek, Bedrag, Beskrywing, Verw, Faktuur) VALUES "
         "('2024-03-15', 'B1', 100, 'Rent', 'R1', 'F1'), ('2024-04-02', 'S1', 250.5, 'Sale', 'R2', 'F2')");
    // The folder must exist first, because save() doesn't create it and returns false without it.
    fs::create_directories("/tmp/shots-budget");
    {
        TKVOpstelForm f;
        f.show();
        // Lets the pending layout and paint events run, so the picture and the button position are
        // those of the finished window.
        QApplication::processEvents();
        EXPECT_TRUE(f.grab().save("/tmp/shots-budget/cash-flow-setup.png"));
        EXPECT_EQ(f.UitButton->x(), f.Panel2->width() - 80);
        f.close();
    }
    {
        TKontantForm f;
        f.show();
        QApplication::processEvents();
        EXPECT_TRUE(f.grab().save("/tmp/shots-budget/cash-flow.png"));
        f.close();
    }
    TUitvoerOpstelForm d;
    d.show();
    QApplication::processEvents();
    EXPECT_TRUE(d.grab().save("/tmp/shots-budget/export-setup.png"));
    d.close();
}

}  // namespace
