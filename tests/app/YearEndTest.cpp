// The year-end close from the year menu: the dialog's name rule, its checks and questions, a complete close of
// a small year worked out by hand, and closes that fail half-way and leave nothing behind.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "Connection.h"
#include "DataUnit.h"
#include "Date.h"
#include "IniFile.h"
#include "LedgerEngine.h"
#include "MainUnit.h"
#include "MenuUnit.h"
#include "ModalDriver.h"
#include "OpenUnit.h"
#include "PasswordHash.h"
#include "PasswordUnit.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "StartUp.h"
#include "TestSupport.h"
#include "UnitJaarafsluit.h"
#include "YearList.h"

using namespace vt;
namespace fs = std::filesystem;
using vt::ledger::YearEndStep;

namespace {

// The three questions stand in the order they are asked; a complete close answers them and then
// shows the two messages after them. kInvalid is the warning for a name that the dialog's OK
// button let through but the close refuses.
const char* kYear = "ABC2024";
const char* kNewYear = "ABC2025";
const char* kQuestion1 = "Do Year End ?";
const char* kQuestion2 = "This process accepts that all transactions for this year has been completed - Do Year End ?";
const char* kQuestion3 = "FINAL WARNING BEFORE YEAR END - Proceed ?";
const char* kCompleted = "Year End completed";
const char* kFurther = "Further transactions should be entered on the new year";
const char* kInvalid = "The name of the new year is invalid";

// Reads the file through a read-only connection of its own, not the program's, so a test sees what
// has been committed. SQLite can hand back a handle even when opening fails, and closing null does
// nothing, so the handle is closed on all three ways out.
std::vector<std::string> rows(const fs::path& db, const std::string& query) {
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        throw std::runtime_error("cannot open " + db.string());
    }
    std::vector<std::string> out;
    try {
        out = test::sqlRows(h, query);
    } catch (...) {
        sqlite3_close(h);
        throw;
    }
    sqlite3_close(h);
    return out;
}

// sqlite_sequence is listed too, since SQLite keeps the counters of AUTOINCREMENT columns in an
// ordinary table; a dump therefore also notices a leg counter that has moved.
std::vector<std::string> tablesOf(const fs::path& db) {
    return rows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
}

// Every row of every table, in stored order, with the value types visible (0 and 0.0 differ).
std::map<std::string, std::vector<std::string>> dump(const fs::path& db) {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& t : tablesOf(db)) out[t] = rows(db, "SELECT * FROM \"" + t + "\" ORDER BY rowid");
    return out;
}

std::set<std::string> entriesOf(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

bool anyStagedFolder(const fs::path& program) {
    for (const auto& e : fs::directory_iterator(program))
        if (e.path().filename().string().rfind(".staging", 0) == 0) return true;
    return false;
}

// A small year whose close is worked out by hand: opening balances, two sales to one debtor (one paid, one
// outstanding with an attached document), a purchase still owed, an outstanding cheque, interest without a
// period, detail rows on a surviving leg, on a deleted leg and on no leg at all.
void seedYear(Connection& c, int firstDay = 1) {
    // Clears what an earlier seeding left, so that a test can call this once for each of its
    // cases. The counter row goes too, or the next automatic leg number would carry on from an
    // earlier highest one.
    c.execute("DELETE FROM Kodelys; DELETE FROM Transaksies; DELETE FROM Periodes; DELETE FROM KredDet; "
              "DELETE FROM sqlite_sequence WHERE name = 'Transaksies';");
    // Period 0 is the long one: it runs from 2024-02-01 to 2025-01-31, while period 1 starts on
    // 2024-03-01, or on `firstDay`, and ends on 2024-03-31, and period 12 covers February 2025.
    // `firstDay` moves the begin date of period 1 alone. The ends are reckoned from the first of
    // the month, as the day before the first of a later month, so they stay where they are.
    for (int p = 0; p <= 12; ++p) {
        const Date begin = Date::fromYmd(2024, 3, 1).value().addMonths(p - 1);
        const Date first = p == 1 ? Date::fromYmd(2024, 3, firstDay).value() : begin;
        c.execute("INSERT INTO Periodes (PeriodeNr, BeginDatum, EindDatum) VALUES (" + std::to_string(p) + ", '" +
                  first.toIso() + "', '" + begin.addMonths(p == 0 ? 12 : 1).addDays(-1).toIso() + "')");
    }
    // An account with others below it acts as a total: the chart expected after a complete close
    // gives 600/000 the 310 of 600/001. 501/000 has none below it and takes legs of its own, and
    // the close refuses a year where that is not so.
    const char* const chart[][2] = {
        {"100/000", "Sales"},        {"400/000", "Expenses"},         {"500/000", "Profit and loss"},
        {"500/001", "Profit generated"}, {"500/002", "Profit brought over"}, {"501/000", "Retained income"},
        {"550/000", "Equipment"},    {"600/000", "Debtors"},          {"600/001", "Debtor A"},
        {"700/000", "Creditors"},    {"700/001", "Creditor B"},       {"900/000", "Cash books"},
        {"900/001", "Bank"}};
    for (const auto& a : chart)
        c.execute(std::string("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('") + a[0] + "', '" + a[1] + "')");
    // Debits and credits both come to 2410. 100/000 receives 300 + 200 + 10 = 510 and 400/000
    // bears 150 + 50 = 200, so the year's profit is 310. On the bank, the legs with 1 in ReconBTW
    // give 500 + 200 = 700 and the unmarked cheque takes off 50, leaving 650. The numbers start at
    // 5 and jump from 17 to 20, so renumbering has gaps to close.
    c.execute(
        "INSERT INTO Transaksies (Nr, GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Hoev, Debiet, Krediet, "
        "ReconBTW, Kontrole, FaktuurLocation) VALUES "
        "(5, '550/000', 0, '2024-02-29', NULL, NULL, 'Opening balance', NULL, 1000, NULL, NULL, NULL, NULL),"
        "(6, '900/001', 0, '2024-02-29', NULL, NULL, 'Opening balance', NULL, 500, NULL, '1', NULL, NULL),"
        "(7, '501/000', NULL, '2024-02-29', NULL, NULL, 'Retained income brought forward', NULL, NULL, 1500, NULL, NULL, NULL),"
        "(8, '600/001', 1, '2024-03-10', NULL, 'INV1', 'Invoice INV1', NULL, 300, NULL, NULL, 12.5, '/docs/inv1.pdf'),"
        "(9, '100/000', 1, '2024-03-10', NULL, 'INV1', 'Invoice INV1', NULL, NULL, 300, NULL, NULL, '/docs/inv1.pdf'),"
        "(10, '600/001', 2, '2024-04-05', NULL, 'INV2', 'Invoice INV2', NULL, 200, NULL, '1', NULL, NULL),"
        "(11, '100/000', 2, '2024-04-05', NULL, 'INV2', 'Invoice INV2', NULL, NULL, 200, NULL, NULL, NULL),"
        "(12, '900/001', 3, '2024-05-01', NULL, NULL, 'Receipt INV2', NULL, 200, NULL, '1', NULL, NULL),"
        "(13, '600/001', 3, '2024-05-01', NULL, NULL, 'Receipt INV2', NULL, NULL, 200, '1', NULL, NULL),"
        "(14, '400/000', 2, '2024-04-20', NULL, 'P1', 'Purchase P1', 2.5, 150, NULL, NULL, NULL, NULL),"
        "(15, '700/001', 2, '2024-04-20', NULL, 'P1', 'Purchase P1', 1.5, NULL, 150, NULL, NULL, NULL),"
        "(16, '900/001', 4, '2024-06-15', '101', NULL, 'Cheque 101', NULL, NULL, 50, NULL, NULL, NULL),"
        "(17, '400/000', 4, '2024-06-15', '101', NULL, 'Cheque 101', NULL, 50, NULL, NULL, NULL, NULL),"
        "(20, '600/001', NULL, '2024-06-30', NULL, NULL, 'Interest', NULL, 10, NULL, NULL, NULL, NULL),"
        "(21, '100/000', NULL, '2024-06-30', NULL, NULL, 'Interest levied', NULL, NULL, 10, NULL, NULL, NULL)");
    // Legs 8 and 15 live on in the new year, so their two rows must follow them to new numbers.
    // Leg 17 does not survive the close, and there is no leg 99.
    c.execute("INSERT INTO KredDet (No, Beskrywing, Hoev) VALUES (15, 'Purchase line', 1.5), (17, 'Cheque line', 1), "
              "(99, 'Line of no leg', 1), (8, 'Invoice line', 2)");
}

// The open year (ABC2024) as the shell leaves it, with the year menu about to run and the program folder's
// scratch ledger beside the template.
class YearEnd : public test::OpenYearTest {
protected:
    // The year is prepared before the last two windows are made: FormJaarafsluit and Menuform are
    // built when FormOpen already names the year and the working folder is the year's. The name
    // and password hash put into Firma, and the row in CostRek, give the comparison of the
    // carried-over tables something to find.
    void SetUp() override {
        OpenYearTest::SetUp();
        fs::copy_file(test::builtProgramDir() / "Empty.db", dir / "Empty.db");
        seedYear(FormData->ConnectionYear);
        exec("UPDATE Firma SET Naam = 'Velkor Trading', Magtigingsnr = '" + hashPassword("geheim") + "'");
        exec("INSERT INTO CostRek (Kode, Beskrywing) VALUES ('KS001', 'Workshop')");
        FormOpen = new TFormOpen();
        FormOpen->Label2->setText(kYear);
        setWorkingFolder(year);
        FormJaarafsluit = new TFormJaarafsluit();
        Menuform = new TMenuform();
    }
    // The windows go in the reverse of the order in which they were made, and before the base
    // fixture's own TearDown. Each global is set to null so that no later test meets a freed
    // window.
    void TearDown() override {
        delete Menuform;
        Menuform = nullptr;
        delete FormJaarafsluit;
        FormJaarafsluit = nullptr;
        delete FormOpen;
        FormOpen = nullptr;
        OpenYearTest::TearDown();
    }

    fs::path yearDb() const { return year / "VelkorTellixDataFile.db"; }
    fs::path newDb() const { return dir / kNewYear / "VelkorTellixDataFile.db"; }

    // The open year as one recalculation leaves it, worked on a copy.
    std::map<std::string, std::vector<std::string>> recalculatedDump() {
        // The reference comes from the same engine, run on a copy, so it shows whether the close
        // recalculated the year and not whether the figures are right. The connection ends with
        // the inner block, before dump opens the file again for reading.
        const fs::path copy = tmp / "recalculated.db";
        fs::copy_file(yearDb(), copy, fs::copy_options::overwrite_existing);
        {
            Connection c;
            c.open(copy.string());
            vt::ledger::recalculate(c, {});
        }
        return dump(copy);
    }

    struct MenuRun {
        bool menuHidden = false;   // while the dialog ran
        bool menuOpenAfter = false;  // the menu still running its year once the dialog had closed
        bool flag = false;
    };

    // One press of "Year End": what to do in the dialog, and the boxes it is to show, in order.
    struct DialogRun {
        std::function<void()> inDialog;
        std::vector<test::BoxAnswer> boxes = {};
    };

    // Runs the year menu and presses "Year End" once for each run, each driving the dialog it opens; a dialog
    // left open by its step is cancelled. The menu is closed at the end when it is still open.
    std::vector<MenuRun> runMenu(test::ModalDriver& driver, const std::vector<DialogRun>& dialogRuns,
                                 const std::function<void()>& betweenRuns = {}) {
        std::vector<MenuRun> out(dialogRuns.size());
        test::runModal(*Menuform, [&] {
            for (size_t i = 0; i < dialogRuns.size(); ++i) {
                // A complete close ends the menu as well, and the button of a menu that no longer
                // runs must not be pressed. The runs left over are skipped and keep their false
                // flags.
                if (!Menuform->inModalRun()) break;
                // The dialog and its boxes are queued before the button is pressed, because the
                // click returns only when the dialog has closed. A refused or failed close leaves
                // the dialog open, so one that is still visible after `inDialog` is cancelled
                // through BitBtn2; otherwise the click would not return.
                driver.expectWindow({"FormJaarafsluit", [&, i](QWidget*) {
                                         out[i].menuHidden = Menuform->isHidden();
                                         dialogRuns[i].inDialog();
                                         if (FormJaarafsluit->isVisible()) test::click(FormJaarafsluit->BitBtn2);
                                     }});
                for (const test::BoxAnswer& b : dialogRuns[i].boxes) driver.expect(b);
                test::click(Menuform->JaarafsluitButton);
                out[i].menuOpenAfter = Menuform->isVisible() && Menuform->inModalRun();
                out[i].flag = Menuform->JaarSluitGedoen;
                // This is called after the last run too when the menu is still open, so the step
                // must bear being repeated; create_directory on a folder that exists, for one,
                // does nothing.
                if (betweenRuns && out[i].menuOpenAfter) betweenRuns();
                // The driver sees the dialog closed before it is shown again.
                QEventLoop wait;
                QTimer::singleShot(50, &wait, &QEventLoop::quit);
                wait.exec();
            }
            if (Menuform->inModalRun()) test::click(Menuform->CloseButton);
        });
        return out;
    }

    // A successful close shows these five boxes and no others. A test queues them whole, then
    // looks at pending() for one that did not come and at unexpected() for one too many.
    static std::vector<test::BoxAnswer> completeClose() {
        return {{kQuestion1, mrYes}, {kQuestion2, mrYes}, {kQuestion3, mrYes}, {kCompleted, mrOk}, {kFurther, mrOk}};
    }

    static void typeName(const QString& name) { test::typeInto(FormJaarafsluit->Edit1, name); }
    static void pressOk() { test::click(FormJaarafsluit->OKButton); }

    void expectNoNewYear(const std::string& why) {
        EXPECT_FALSE(fs::exists(dir / kNewYear)) << why;
        EXPECT_FALSE(anyStagedFolder(dir)) << why;
    }
};

}  // namespace

TEST_F(YearEnd, TheDialogShowsTheOpenYearAndEnablesOkOnlyForAFreeYearName) {
    makeYear("XYZ2023");
    // Control characters cannot be typed; they come in pasted.
    struct Case { QString name; bool enabled; bool pasted = false; };
    // A name is refused when it is empty, when a folder has it in any mix of capitals, when it
    // holds a point, a slash, a backslash or a control character, or when it is too long: 100
    // letters pass and 101 do not. abc2025 passes, since small letters are no fault in themselves
    // and no folder has that name yet.
    const Case cases[] = {
        {"", false},          {"abc2024", false},   {"xyz2023", false},   {"XYZ2023", false},
        {".", false},         {"..", false},        {"ABC.2025", false},  {".ABC2025", false},
        {"ABC/2025", false},  {"ABC\\2025", false}, {"AB..C", false},     {"AB\tC", false, true}, {"AB\x01C", false, true},
        {QString(101, 'A'), false}, {QString(100, 'A'), true}, {kNewYear, true}, {"abc2025", true},
    };
    test::ModalDriver driver;
    QString caption, label1, label2, label3, ok, cancel;
    // These start at the opposite of what is expected, so that a dialog that never ran fails the
    // test instead of passing unnoticed. The expectations wait until the menu has closed.
    bool okAtShow = true, okDefault = false;
    runMenu(driver, {{[&] {
        caption = FormJaarafsluit->windowTitle();
        label1 = FormJaarafsluit->Label1->text();
        label2 = FormJaarafsluit->Label2->text();
        label3 = FormJaarafsluit->Label3->text();
        ok = FormJaarafsluit->OKButton->text();
        cancel = FormJaarafsluit->BitBtn2->text();
        okAtShow = FormJaarafsluit->OKButton->isEnabled();
        okDefault = FormJaarafsluit->OKButton->isDefault();
        for (const Case& c : cases) {
            if (c.pasted) FormJaarafsluit->Edit1->setText(c.name);
            else typeName(c.name);
            EXPECT_EQ(FormJaarafsluit->OKButton->isEnabled(), c.enabled) << c.name.toStdString();
        }
        typeName(kNewYear);
        if (const char* shots = std::getenv("VT_SCREENSHOT_DIR"))
            FormJaarafsluit->grab().save(QDir(shots).filePath("YearEnd.png"));
    }}});
    EXPECT_EQ(caption, "Year End");
    EXPECT_EQ(label1, "The current year to be ended :");
    EXPECT_EQ(label2, kYear);
    EXPECT_EQ(label3, "The name of the new financial year :");
    EXPECT_EQ(ok, "DO YEAR END");
    EXPECT_EQ(cancel, "Cancel");
    EXPECT_FALSE(okAtShow);
    EXPECT_TRUE(okDefault);
    EXPECT_TRUE(driver.seen().isEmpty()) << driver.seen().join(" / ").toStdString();
    expectNoNewYear("a cancelled dialog");
}

// The first show is cancelled with ABC2025 typed and nothing created. Between the shows a folder
// abc2025 appears, so the name that enabled OK the first time must leave it disabled the second
// time: the dialog has to read the folders again at each show, and to empty the name field.
TEST_F(YearEnd, EachShowStartsAfreshWithTheFoldersAsTheyAreThen) {
    test::ModalDriver driver;
    bool enabledBefore = false, enabledAfter = true, okAtSecondShow = true;
    QString nameAtSecondShow = "x";
    runMenu(driver,
            {{[&] {
                 typeName(kNewYear);
                 enabledBefore = FormJaarafsluit->OKButton->isEnabled();
             }},
             {[&] {
                 nameAtSecondShow = FormJaarafsluit->Edit1->text();
                 okAtSecondShow = FormJaarafsluit->OKButton->isEnabled();
                 typeName(kNewYear);
                 enabledAfter = FormJaarafsluit->OKButton->isEnabled();
             }}},
            [&] { fs::create_directory(dir / "abc2025"); });
    EXPECT_TRUE(enabledBefore);
    EXPECT_EQ(nameAtSecondShow, "");
    EXPECT_FALSE(okAtSecondShow);
    EXPECT_FALSE(enabledAfter) << "a folder made since the last show is a taken name";
}

TEST_F(YearEnd, ARefusedQuestionEndsTheCloseAndOnlyTheFirstYesRecalculatesTheOpenYear) {
    struct Case { int yeses; bool recalculated; };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, true}}) {
        const std::string label = std::to_string(c.yeses) + " times Yes";
        SCOPED_TRACE(label);
        // The round before may have recalculated the year in place, so it is seeded again, and
        // both references are taken from this fresh state before the menu runs.
        seedYear(FormData->ConnectionYear);
        const auto original = dump(yearDb());
        const auto recalculated = recalculatedDump();
        ASSERT_NE(original, recalculated) << "the seeded year must change when it is recalculated";
        test::ModalDriver driver;
        const char* questions[] = {kQuestion1, kQuestion2, kQuestion3};
        std::vector<test::BoxAnswer> boxes;
        // With yeses = 1 this queues Yes to the first question and No to the second, and nothing
        // for the third, so a third question would turn up as unexpected.
        for (int i = 0; i <= c.yeses; ++i) boxes.push_back({questions[i], i < c.yeses ? mrYes : mrNo});
        bool stillOpen = false;
        const auto runs = runMenu(driver, {{[&] {
                                                typeName(kNewYear);
                                                pressOk();
                                                stillOpen = FormJaarafsluit->isVisible();
                                            },
                                            boxes}});
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        EXPECT_TRUE(stillOpen);
        EXPECT_TRUE(runs[0].menuOpenAfter);
        EXPECT_FALSE(runs[0].flag);
        expectNoNewYear(label);
        EXPECT_EQ(fs::current_path(), year);
        EXPECT_EQ(dump(yearDb()), c.recalculated ? recalculated : original);
        FormData->ConnectionYear.open(yearDb().string());
    }
}

TEST_F(YearEnd, EveryRefusingCheckComesBeforeTheFirstQuestionAndChangesNothing) {
    struct Case {
        const char* what;
        std::function<void()> prepare;  // before the dialog shows
        std::function<void()> afterShow;
        QString name;
        const char* warning;
    };
    // The first two cases reach the check with OK enabled for different reasons: a folder made
    // after the dialog was shown is not noticed until OK is pressed, and a plain file does not
    // count as a year when the button is enabled. Both are spelt differently from ABC2025, so the
    // check behind the button must ignore case as well.
    const std::vector<Case> cases = {
        {"a folder of the name made after the dialog opened", nullptr,
         [this] { fs::create_directory(dir / "abc2025"); }, kNewYear, kInvalid},
        {"a file of the name", [this] { test::writeFile(dir / "Abc2025", "x"); }, nullptr, kNewYear, kInvalid},
        {"a name its backups would confuse with the open year", nullptr, nullptr, "ABC2024_1", kInvalid},
        {"no account 500/002", [this] { exec("DELETE FROM Kodelys WHERE GBRek = '500/002'"); }, nullptr,
         kNewYear, "no account 500/002"},
        {"no account 500/001", [this] { exec("DELETE FROM Kodelys WHERE GBRek = '500/001'"); }, nullptr,
         kNewYear, "no account 500/001"},
        {"no account 501/000", [this] { exec("DELETE FROM Kodelys WHERE GBRek = '501/000'"); }, nullptr,
         kNewYear, "no account 501/000"},
        {"sub-accounts of 501/000",
         [this] { exec("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('501/001', 'Reserve')"); }, nullptr,
         kNewYear, "Account 501/000 has sub-accounts"},
        {"no Empty.db", [this] { fs::remove(dir / "Empty.db"); }, nullptr, kNewYear, "Empty.db is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seedYear(FormData->ConnectionYear);
        // Takes away what the earlier cases left in the program folder, such as the folder abc2025
        // or the file Abc2025, and keeps the open year and the template database. Empty.db goes as
        // well, because copy_file refuses to overwrite a file that is already there.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != kYear && e.path().filename() != "VelkorTellixDataFile.db") fs::remove_all(e.path());
        fs::copy_file(test::builtProgramDir() / "Empty.db", dir / "Empty.db");
        if (c.prepare) c.prepare();
        // Taken after `prepare`, so that a removed account or an added file counts as part of the
        // starting state and only the doings of the close can make a difference.
        const auto before = dump(yearDb());
        const auto entriesBefore = entriesOf(dir);
        test::ModalDriver driver;
        const auto runs = runMenu(driver, {{[&] {
                                                if (c.afterShow) c.afterShow();
                                                typeName(c.name);
                                                ASSERT_TRUE(FormJaarafsluit->OKButton->isEnabled());
                                                pressOk();
                                            },
                                            {{c.warning, mrOk}}}});
        EXPECT_EQ(driver.pending(), 0);
        // One box in all means that the warning came instead of the first question; the dialog
        // itself is driven as a window and is not counted here.
        EXPECT_EQ(driver.seen().size(), 1) << driver.seen().join(" / ").toStdString();
        ASSERT_FALSE(driver.boxes().empty());
        EXPECT_EQ(driver.boxes()[0].title, "Warning");
        EXPECT_EQ(dump(yearDb()), before) << "not even recalculated";
        std::set<std::string> entriesAfter = entriesOf(dir);
        if (c.afterShow) entriesAfter.erase("abc2025");
        EXPECT_EQ(entriesAfter, entriesBefore);
        EXPECT_TRUE(runs[0].menuOpenAfter);
        EXPECT_FALSE(runs[0].flag);
        FormData->ConnectionYear.open(yearDb().string());
    }
}

TEST_F(YearEnd, AHeadAccountErrorInTheOpenYearShowsTheEnginesTextAndCreatesNothing) {
    // 600/000 has 600/001 below it, so a leg written straight to it is an error for the engine. It
    // comes to light in the recalculation after the first Yes, which is why only one question is
    // queued before the message.
    exec("INSERT INTO Transaksies (GBRek, Periode, Datum, Debiet) VALUES ('600/000', 1, '2024-03-11', 5)");
    test::ModalDriver driver;
    const auto runs = runMenu(
        driver, {{[&] {
                      typeName(kNewYear);
                      pressOk();
                  },
                  {{kQuestion1, mrYes}, {QString::fromStdString(vt::ledger::headAccountMessage("600/000")), mrOk}}}});
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    expectNoNewYear("head-account error");
    EXPECT_TRUE(runs[0].menuOpenAfter);
}

TEST_F(YearEnd, ACompleteCloseBuildsTheNewYearTableByTable) {
    // A row left in the scratch ledger, and the hidden folder of a close that was killed half-way.
    test::sqlExec(dir / "Empty.db", "INSERT INTO Transaksies (GBRek, Besonderhede, Debiet) VALUES ('999/999', 'planted', 1)");
    // Compared byte for byte after the close: the planted row must neither disappear from this
    // file nor turn up in the new year.
    const std::string scratchBefore = test::readFile(dir / "Empty.db");
    fs::create_directories(dir / ".staging-999999999-0000abcd" / "half");
    // The name in small letters must be found and come out as FAKTUUR.INI. The EPOS section,
    // KV.INI and COST.INI are there to show what is not taken along. QUOTATION has a NOMMER but no
    // VOORVOEGSEL, and none may be made up for it.
    test::writeFile(year / "faktuur.ini",
                    "[BANKBESONDERHEDE]\nBANK=First Bank\nNAAM=Velkor Trading\n[OPSTELLING]\nTIPE=0\n"
                    "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=42\n[QUOTATION]\nNOMMER=7\n[EPOS]\nSERVER=mail.example\n");
    test::writeFile(year / "KV.INI", "[KV]\nGEBRUIK=1\n");
    test::writeFile(year / "COST.INI", "[COST]\nGEBRUIK=1\n");
    const auto expectedOpenYear = recalculatedDump();
    const std::string today = Date::today().toIso();

    test::ModalDriver driver;
    std::vector<YearEndStep> steps;
    FormJaarafsluit->stepDone = [&](YearEndStep s) { steps.push_back(s); };
    bool menuShownAfter = true;
    const auto runs = runMenu(driver, {{[&] {
                                            typeName(kNewYear);
                                            pressOk();
                                        },
                                        completeClose()}});
    menuShownAfter = Menuform->isVisible();
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    ASSERT_EQ(driver.boxes().size(), 5u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(driver.boxes()[i].title, "Warning");
    for (int i = 3; i < 5; ++i) EXPECT_EQ(driver.boxes()[i].title, "Information");
    EXPECT_TRUE(runs[0].menuHidden);
    EXPECT_TRUE(runs[0].flag);
    EXPECT_FALSE(runs[0].menuOpenAfter) << "the menu closes with its ended year";
    EXPECT_FALSE(menuShownAfter);
    EXPECT_FALSE(FormData->ConnectionYear.connected());
    EXPECT_FALSE(FormData->ConnectionNewYear.connected());
    EXPECT_FALSE(FormJaarafsluit->ConnectionEmpty.connected());
    // Renamed stands last: until then the new year exists only as a hidden folder, so a close that
    // stops at an earlier step leaves nothing under the new name.
    EXPECT_EQ(steps, (std::vector<YearEndStep>{YearEndStep::Recalculated, YearEndStep::Copied, YearEndStep::Settings,
                                               YearEndStep::CarriedForward, YearEndStep::Periods,
                                               YearEndStep::ScratchFilled, YearEndStep::Renumbered,
                                               YearEndStep::Closed, YearEndStep::Renamed}));

    // The folders: the new year beside the old one, holding the database and its settings only; the hidden
    // folder of the earlier run is gone, and the scratch ledger of the program folder is as it was.
    ASSERT_TRUE(fs::is_directory(dir / kNewYear));
    EXPECT_EQ(entriesOf(dir / kNewYear), (std::set<std::string>{"FAKTUUR.INI", "VelkorTellixDataFile.db"}));
    EXPECT_FALSE(anyStagedFolder(dir));
    EXPECT_EQ(test::readFile(dir / "Empty.db"), scratchBefore);
    EXPECT_EQ(fillYearList(dir), (std::vector<std::string>{kYear, kNewYear}));

    // The ledger: the surviving legs in their old order, then what the carry-forward and the last
    // recalculation wrote, numbered from 1; every empty number 0, every empty date the zero date.
    // Nr|GBRek|Periode|Datum|BetaalVerw|Faktuur|Besonderhede|Hoev|Debiet|Krediet|ReconBTW|Kontrole|FaktuurLocation
    const std::vector<std::string> ledger = {
        "1|501/000|0|2024-02-29|~|~|Retained income brought forward|0.0|0|1500|~|0|~",
        "2|600/001|0|2024-03-10|~|INV1|Outstanding / Invoice INV1|0.0|300|0|~|12.5|/docs/inv1.pdf",
        "3|700/001|0|2024-04-20|~|P1|Outstanding / Purchase P1|1.5|0|150|~|0|~",
        "4|900/001|0|2024-06-15|101|~|Outstanding / Cheque 101|0.0|0|50|~|0|~",
        "5|600/001|0|2024-06-30|~|~|Outstanding / Interest|0.0|10|0|~|0|~",
        "6|600/001|0|" + today + "|~|~|Opening balance|0.0|0|0|1|0|~",
        "7|700/001|0|" + today + "|~|~|Opening balance|0.0|0|0|1|0|~",
        "8|900/001|0|" + today + "|~|~|Opening balance|0.0|700|0|1|0|~",
        "9|501/000|0|1899-12-30|~|~|Profit in year ABC2024|0.0|0|310|~|0|~",
        "10|550/000|0|" + today + "|~|~|Start balance|0.0|1000|0|~|0|~",
        "11|500/001|0|1899-12-30|~|~|Profit generated|0.0|0|0|~|0|~",
        "12|500/002|0|1899-12-30|~|~|Profit brought over|0.0|0|0|~|0|~",
    };
    // Legs 7, 8, 15, 16 and 20 survive as 1 to 5, and seven more follow. The bank's legs marked 1
    // become one opening balance of 500 + 200 = 700, with the cheque of 50 kept apart; the
    // debtor's paid invoice gives 200 - 200 = 0 beside the open 300 and 10. The 310 credited to
    // 501/000 is the profit, 510 less 200. Debits and credits meet again, at 2010.
    EXPECT_EQ(rows(newDb(), "SELECT Nr, GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Hoev, Debiet, "
                            "Krediet, ReconBTW, Kontrole, FaktuurLocation FROM Transaksies ORDER BY Nr"),
              ledger);
    EXPECT_EQ(rows(newDb(), "SELECT seq FROM sqlite_sequence WHERE name = 'Transaksies'"),
              std::vector<std::string>{"12"});
    // The detail rows follow their legs (the invoice to 2, the purchase to 3); those of a deleted leg and
    // of no leg are gone.
    EXPECT_EQ(rows(newDb(), "SELECT No, Beskrywing FROM KredDet ORDER BY No"),
              (std::vector<std::string>{"2|Invoice line", "3|Purchase line"}));

    // The chart as the last recalculation leaves it.
    EXPECT_EQ(rows(newDb(), "SELECT GBRek, Rekening, Hoev, Debiet, Krediet FROM Kodelys ORDER BY GBRek"),
              (std::vector<std::string>{"100/000|Sales|~|~|~", "400/000|Expenses|~|~|~",
                                        "500/000|Profit and loss|~|~|~", "500/001|Profit generated|~|~|~",
                                        "500/002|Profit brought over|~|~|~", "501/000|Retained income|~|~|1810",
                                        "550/000|Equipment|~|1000|~", "600/000|Debtors|~|310|~",
                                        "600/001|Debtor A|~|310|~", "700/000|Creditors|1.5|~|150",
                                        "700/001|Creditor B|1.5|~|150", "900/000|Cash books|~|650|~",
                                        "900/001|Bank|~|650|~"}));

    // The periods one year later.
    const auto periods = rows(newDb(), "SELECT PeriodeNr, BeginDatum, EindDatum FROM Periodes ORDER BY PeriodeNr");
    // Thirteen rows are periods 0 to 12. Period 1 moves from 2024-03-01 to 2025-03-01, and period
    // 12 ends on 2026-02-28. Period 0 is not simply shifted by a year: it now covers the twelve
    // months before period 1, from 2024-03-01 to 2025-02-28.
    ASSERT_EQ(periods.size(), 13u);
    EXPECT_EQ(periods[0], "0|2024-03-01|2025-02-28");
    EXPECT_EQ(periods[1], "1|2025-03-01|2025-03-31");
    EXPECT_EQ(periods[12], "12|2026-02-01|2026-02-28");

    // Every other table as the open year holds it, and the open year as one recalculation leaves it.
    const auto oldTables = dump(yearDb()), newTables = dump(newDb());
    EXPECT_EQ(oldTables, expectedOpenYear);
    ASSERT_EQ(tablesOf(yearDb()), tablesOf(newDb()));
    for (const auto& [table, content] : oldTables) {
        // These tables are rewritten for the new year and have their own expectations above. A
        // table added to the database later falls under the general rule instead and must arrive
        // unchanged, unless it is named here.
        if (table == "Transaksies" || table == "Kodelys" || table == "KredDet" || table == "Periodes" ||
            table == "sqlite_sequence")
            continue;
        EXPECT_EQ(newTables.at(table), content) << table;
    }
    EXPECT_EQ(rows(newDb(), "SELECT Naam, Magtigingsnr FROM Firma"), rows(yearDb(), "SELECT Naam, Magtigingsnr FROM Firma"));

    // The settings: the bank details, the VAT basis and the document counters, nothing else.
    IniFile ini(dir / kNewYear / "FAKTUUR.INI");
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"BANKBESONDERHEDE", "OPSTELLING", "FAKTUUR", "QUOTATION"}));
    EXPECT_EQ(ini.readString("BANKBESONDERHEDE", "BANK"), "First Bank");
    EXPECT_EQ(ini.readString("BANKBESONDERHEDE", "NAAM"), "Velkor Trading");
    // The old file has no KODE, so the new one gets the placeholder text instead of going without
    // the key.
    EXPECT_EQ(ini.readString("BANKBESONDERHEDE", "KODE"), "Takkode");
    EXPECT_EQ(ini.readInteger("OPSTELLING", "TIPE", 1), 0);
    EXPECT_EQ(ini.readString("FAKTUUR", "VOORVOEGSEL"), "INV");
    EXPECT_EQ(ini.readInteger("FAKTUUR", "NOMMER", 0), 42);
    EXPECT_EQ(ini.readInteger("QUOTATION", "NOMMER", 0), 7);
    EXPECT_FALSE(ini.keyExists("QUOTATION", "VOORVOEGSEL"));

    // The working folder is the open year's again, until the menu lets the year go.
    EXPECT_EQ(fs::current_path(), year);
}

TEST_F(YearEnd, ThePeriodsStartOneYearLaterInTheMonthOfPeriodOneOrStayWithoutIt) {
    struct Case {
        const char* what;
        int firstDay;
        bool withoutPeriodOne;
        std::vector<std::string> expected;  // empty: the open year's periods
    };
    // A period 1 from 15 March still gives 2025-03-01, so only its month and year are used and the
    // day is dropped; period 0 comes out the same in both cases. Without period 1 there is nothing
    // to reckon from, and the whole table is expected as it stood in the open year.
    const Case cases[] = {
        {"period 1 from 1 March", 1, false, {"0|2024-03-01|2025-02-28", "1|2025-03-01|2025-03-31"}},
        {"period 1 from 15 March", 15, false, {"0|2024-03-01|2025-02-28", "1|2025-03-01|2025-03-31"}},
        {"no period 1", 1, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The round before closed into the same name, and the dialog keeps OK disabled for a
        // folder that exists.
        fs::remove_all(dir / kNewYear);
        seedYear(FormData->ConnectionYear, c.firstDay);
        if (c.withoutPeriodOne) exec("DELETE FROM Periodes WHERE PeriodeNr = 1");
        const auto oldPeriods = rows(yearDb(), "SELECT * FROM Periodes ORDER BY rowid");
        test::ModalDriver driver;
        runMenu(driver, {{[&] {
                              typeName(kNewYear);
                              pressOk();
                          },
                          completeClose()}});
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        const auto periods = rows(newDb(), "SELECT PeriodeNr, BeginDatum, EindDatum FROM Periodes ORDER BY PeriodeNr");
        if (c.expected.empty()) {
            EXPECT_EQ(rows(newDb(), "SELECT * FROM Periodes ORDER BY rowid"), oldPeriods);
        } else {
            ASSERT_EQ(periods.size(), 13u);
            EXPECT_EQ(periods[0], c.expected[0]);
            EXPECT_EQ(periods[1], c.expected[1]);
        }
        // The completed close ended the menu and closed the year, so the next round needs the year
        // opened again, a new menu, and the year's folder as the working folder.
        FormData->ConnectionYear.open(yearDb().string());
        delete Menuform;
        Menuform = new TMenuform();
        setWorkingFolder(year);
    }
}

TEST_F(YearEnd, AFailureHalfWayLeavesNoNewYearAndTheNextCloseSucceeds) {
    // The failure is forced right after the copy, in the middle of the work, and once the legs
    // have their new numbers, so each round leaves a different amount of half-finished work to be
    // cleared away.
    for (const YearEndStep failAt : {YearEndStep::Copied, YearEndStep::CarriedForward, YearEndStep::Renumbered}) {
        const std::string label = "failing after step " + std::to_string(static_cast<int>(failAt));
        SCOPED_TRACE(label);
        fs::remove_all(dir / kNewYear);
        seedYear(FormData->ConnectionYear);
        const auto recalculated = recalculatedDump();
        test::ModalDriver driver;
        bool failed = false;
        fs::path workingAfterFailure;
        bool openAfterFailure = false;
        bool failedFolderLeft = true;
        const auto runs = runMenu(driver, {{[&] {
                                               FormJaarafsluit->stepDone = [&](YearEndStep s) {
                                                   // `failed` lets the hook throw only once. The hook
                                                   // stays set for the second close of the same round,
                                                   // which passes the same step and must get through
                                                   // it.
                                                   if (s == failAt && !failed) {
                                                       failed = true;
                                                       throw std::runtime_error("Forced failure");
                                                   }
                                               };
                                               typeName(kNewYear);
                                               pressOk();
                                               // Read while the dialog is still up, right after the
                                               // failed close, so that the clearing away is shown
                                               // to happen then and not later, when the dialog or
                                               // the menu closes.
                                               workingAfterFailure = fs::current_path();
                                               openAfterFailure = FormJaarafsluit->isVisible();
                                               failedFolderLeft = fs::exists(dir / kNewYear) || anyStagedFolder(dir);
                                           },
                                           {{kQuestion1, mrYes}, {kQuestion2, mrYes}, {kQuestion3, mrYes},
                                            {"Forced failure", mrOk}}},
                                          {[&] {
                                               typeName(kNewYear);
                                               pressOk();
                                           },
                                           completeClose()}},
                                   [&] {
                                       // Back in the year menu after the failed close.
                                       EXPECT_TRUE(FormData->ConnectionYear.connected());
                                       EXPECT_FALSE(FormData->ConnectionNewYear.connected());
                                       // The open year keeps the recalculation that followed the
                                       // first Yes even though the close failed; nothing else in
                                       // it may differ.
                                       EXPECT_EQ(dump(yearDb()), recalculated);
                                   });
        // The hook refers to locals of this round, and the dialog lives on into the next, so it
        // has to be taken out before they go.
        FormJaarafsluit->stepDone = nullptr;
        EXPECT_TRUE(failed);
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
        EXPECT_FALSE(failedFolderLeft);
        EXPECT_EQ(workingAfterFailure, year);
        EXPECT_TRUE(openAfterFailure) << "the dialog stays for the user to close";
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_TRUE(runs[0].menuOpenAfter);
        EXPECT_FALSE(runs[0].flag);
        EXPECT_TRUE(runs[1].flag);
        EXPECT_EQ(rows(newDb(), "SELECT count(*), min(Nr), max(Nr) FROM Transaksies"),
                  std::vector<std::string>{"12|1|12"});
        EXPECT_FALSE(anyStagedFolder(dir));
        FormData->ConnectionYear.open(yearDb().string());
        delete Menuform;
        Menuform = new TMenuform();
        setWorkingFolder(year);
    }
}

TEST_F(YearEnd, AnotherProgramWritingToTheOpenYearEndsTheCloseBeforeTheCopyWithItsError) {
    // Another program on the same file begins writing once the open year has been recalculated; the copy
    // waits for it as long as any connection waits, then gives up.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(yearDb().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    FormJaarafsluit->stepDone = [&](YearEndStep s) {
        if (s == YearEndStep::Recalculated) {
            // BEGIN IMMEDIATE takes SQLite's write lock at once without changing a row, and the
            // ROLLBACK at the end lets it go. It waits for the Recalculated step because an
            // earlier lock would stop the recalculation itself, which writes to the same file.
            ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        if (s == YearEndStep::Copied) {
            ADD_FAILURE() << "copied while another program was writing";
        }
    };
    // The driver must outlast the wait for the lock, so it gets kBusyTimeoutMs and ten seconds
    // more; otherwise it would give up before the error box appears.
    test::ModalDriver driver(Connection::kBusyTimeoutMs + 10000);
    const auto runs = runMenu(driver, {{[&] {
                                            typeName(kNewYear);
                                            pressOk();
                                        },
                                        {{kQuestion1, mrYes}, {kQuestion2, mrYes}, {kQuestion3, mrYes},
                                         {"locked", mrOk}}}});
    FormJaarafsluit->stepDone = nullptr;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    ASSERT_EQ(driver.boxes().size(), 4u);
    EXPECT_EQ(driver.boxes()[3].title, "Error");
    expectNoNewYear("a locked year");
    EXPECT_TRUE(runs[0].menuOpenAfter);
    EXPECT_FALSE(runs[0].flag);
}

TEST(YearEndRenumbering, LegsAreNumberedFromOneThroughTheEmptiedScratchLedgerWithTheirTypedValues) {
    test::TempDir tmp;
    const fs::path yearFile = tmp / "year.db", scratchFile = tmp / "Empty.db";
    fs::copy_file(test::builtProgramDir() / "VelkorTellixDataFile.db", yearFile);
    fs::copy_file(test::builtProgramDir() / "Empty.db", scratchFile);
    // Rows left in the scratch ledger, with its counter moved on.
    test::sqlExec(scratchFile, "INSERT INTO Transaksies (Nr, GBRek, Besonderhede) VALUES (40, '999/999', 'left over')");
    Connection year, scratch;
    year.open(yearFile.string());
    scratch.open(scratchFile.string());
    year.execute("DELETE FROM Transaksies; DELETE FROM KredDet;");
    // Leg 3 mixes empty texts with NULL and has its Debiet as the text '12.5', leg 7 has a value
    // in nearly all columns, and leg 9 has only a number and an account. They must come out as 1,
    // 2 and 3 although the scratch counter stood at 40, so the counter has to start again and not
    // just the rows go.
    year.execute(
        "INSERT INTO Transaksies (Nr, GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Hoev, Debiet, Krediet, "
        "ReconBTW, Kontrole, FaktuurLocation) VALUES "
        "(3, '600/001', '', '', '', NULL, '', NULL, '12.5', NULL, NULL, 0.12346, ''),"
        "(7, '900/001', 5, '2024-07-01', 'R7', 'F7', 'Paid', 2.25, 100, 0.5, '1', NULL, '/docs/b.pdf'),"
        "(9, '700/001', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    // The row of 7 must move to 2 and the row of 9 to 3, with their legs; 4 and NULL name no leg,
    // so those two rows are dropped.
    year.execute("INSERT INTO KredDet (No, Beskrywing) VALUES (7, 'of 7'), (4, 'of no leg'), (9, 'of 9'), (NULL, 'of none')");
    std::vector<YearEndStep> steps;
    // In the rows expected below, ~ is NULL. Leg 3 therefore keeps its empty BetaalVerw apart from
    // its NULL Faktuur, while its empty Datum becomes 1899-12-30, its text '12.5' the number 12.5,
    // and its Kontrole of 0.12346 is rounded to 0.1235.
    vt::ledger::renumberLegs(year, scratch, [&](YearEndStep s) { steps.push_back(s); });
    EXPECT_EQ(steps, (std::vector<YearEndStep>{YearEndStep::ScratchFilled, YearEndStep::Renumbered}));
    EXPECT_FALSE(year.inTransaction());
    EXPECT_FALSE(scratch.inTransaction());
    // Empty numbers 0, an empty date the zero date, amounts through their four decimals, texts as they were.
    EXPECT_EQ(test::sqlRows(year.handle(), "SELECT Nr, GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Hoev, "
                                           "Debiet, Krediet, ReconBTW, Kontrole, FaktuurLocation FROM Transaksies ORDER BY Nr"),
              (std::vector<std::string>{"1|600/001|0|1899-12-30||~||0.0|12.5|0|~|0.1235|",
                                        "2|900/001|5|2024-07-01|R7|F7|Paid|2.25|100|0.5|1|0|/docs/b.pdf",
                                        "3|700/001|0|1899-12-30|~|~|~|0.0|0|0|~|0|~"}));
    EXPECT_EQ(test::sqlValue(year.handle(), "SELECT seq FROM sqlite_sequence WHERE name = 'Transaksies'"), "3");
    EXPECT_EQ(test::sqlRows(year.handle(), "SELECT No, Beskrywing FROM KredDet ORDER BY No"),
              (std::vector<std::string>{"2|of 7", "3|of 9"}));
    // The scratch ledger holds the year's legs only.
    EXPECT_EQ(test::sqlValue(scratch.handle(), "SELECT group_concat(GBRek, ',') FROM Transaksies"),
              "600/001,900/001,700/001");
}

TEST(YearEndRenumbering, AFailingPassLeavesTheYearsLedgerAsItWas) {
    test::TempDir tmp;
    const fs::path yearFile = tmp / "year.db", scratchFile = tmp / "Empty.db";
    fs::copy_file(test::builtProgramDir() / "VelkorTellixDataFile.db", yearFile);
    fs::copy_file(test::builtProgramDir() / "Empty.db", scratchFile);
    Connection year, scratch;
    year.open(yearFile.string());
    scratch.open(scratchFile.string());
    year.execute("DELETE FROM Transaksies; DELETE FROM KredDet;");
    year.execute("INSERT INTO Transaksies (Nr, GBRek, Debiet) VALUES (5, '600/001', 1), (8, '700/001', 2)");
    year.execute("INSERT INTO KredDet (No, Beskrywing) VALUES (8, 'of 8')");
    const auto legs = test::sqlRows(year.handle(), "SELECT * FROM Transaksies ORDER BY Nr");
    // Both rounds use the same connections and the same seeded legs, so the second also shows that
    // the first failure left them fit for use. An exception from the hook at Renumbered comes when
    // the pass has done its work, and must still bring back the numbers 5 and 8 and the detail row
    // of 8.
    for (const YearEndStep failAt : {YearEndStep::ScratchFilled, YearEndStep::Renumbered}) {
        EXPECT_THROW(vt::ledger::renumberLegs(year, scratch,
                                              [&](YearEndStep s) {
                                                  if (s == failAt) throw std::runtime_error("stop");
                                              }),
                     std::runtime_error);
        EXPECT_EQ(test::sqlRows(year.handle(), "SELECT * FROM Transaksies ORDER BY Nr"), legs);
        EXPECT_EQ(test::sqlRows(year.handle(), "SELECT No FROM KredDet"), std::vector<std::string>{"8"});
        EXPECT_FALSE(year.inTransaction());
        EXPECT_FALSE(scratch.inTransaction());
    }
}

TEST(YearEndSettings, TheNewSettingsFileCarriesTheBankDetailsTheVatBasisAndTheDocumentCounters) {
    struct Case {
        const char* what;
        const char* oldName;  // nullptr: no file
        const char* oldText;
        // Lists and not maps, because the order of the sections and keys in the new file is
        // compared as well.
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> expected;
    };
    // Written where the old year has no bank details, so the new file has this section in any
    // case. The TIPE here is a different key from the TIPE under OPSTELLING, which has no
    // placeholder.
    const std::vector<std::pair<std::string, std::string>> placeholders = {
        {"BANK", "Bank se naam"},        {"TAK", "Naam van tak"},  {"KODE", "Takkode"},
        {"REKENING", "Rekening nommer"}, {"TIPE", "Tipe rekening"}, {"NAAM", "Naam van rekening"}};
    // The third old file also holds EXTRA, OTHER and a BOODSKAP section, none of them expected:
    // the new file is put together from a fixed choice of keys, not copied. A document section
    // carries over just the keys it had, so KREDIETNOTA with NOMMER alone gets no VOORVOEGSEL, and
    // a document section the old file lacks is not created.
    const std::vector<Case> cases = {
        {"no old file", nullptr, nullptr, {{"BANKBESONDERHEDE", placeholders}}},
        {"an old file without bank details, on invoice basis", "Faktuur.ini",
         "[OPSTELLING]\nTIPE=1\n[KREDIETNOTA]\nVOORVOEGSEL=KN\nNOMMER=3\n",
         {{"BANKBESONDERHEDE", placeholders}, {"OPSTELLING", {{"TIPE", "1"}}},
          {"KREDIETNOTA", {{"VOORVOEGSEL", "KN"}, {"NOMMER", "3"}}}}},
        {"payment basis and every document type", "FAKTUUR.INI",
         "[BANKBESONDERHEDE]\nBANK=First\nTAK=Main\nKODE=250\nREKENING=123\nTIPE=Cheque\nNAAM=Velkor\nEXTRA=no\n"
         "[OPSTELLING]\nTIPE=0\nOTHER=no\n[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=42\n[KREDIETNOTA]\nNOMMER=5\n"
         "[AANKOOPFAKTUUR]\nVOORVOEGSEL=AF\n[DEBIETNOTA]\nVOORVOEGSEL=DN\nNOMMER=9\n[QUOTATION]\nVOORVOEGSEL=Q\n"
         "NOMMER=11\n[BOODSKAP]\nLYN1=Thank you\n",
         {{"BANKBESONDERHEDE",
           {{"BANK", "First"}, {"TAK", "Main"}, {"KODE", "250"}, {"REKENING", "123"}, {"TIPE", "Cheque"}, {"NAAM", "Velkor"}}},
          {"OPSTELLING", {{"TIPE", "0"}}},
          {"FAKTUUR", {{"VOORVOEGSEL", "INV"}, {"NOMMER", "42"}}},
          {"KREDIETNOTA", {{"NOMMER", "5"}}},
          {"AANKOOPFAKTUUR", {{"VOORVOEGSEL", "AF"}}},
          {"DEBIETNOTA", {{"VOORVOEGSEL", "DN"}, {"NOMMER", "9"}}},
          {"QUOTATION", {{"VOORVOEGSEL", "Q"}, {"NOMMER", "11"}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        const fs::path oldYear = tmp / "old", newFile = tmp / "FAKTUUR.INI";
        fs::create_directories(oldYear);
        if (c.oldName) test::writeFile(oldYear / c.oldName, c.oldText);
        vt::ledger::writeNewYearSettings(oldYear, newFile, vt::ledger::readBankDetails(oldYear));
        IniFile ini(newFile);
        std::vector<std::string> sections;
        for (const auto& [section, keys] : c.expected) {
            sections.push_back(section);
            std::vector<std::string> names;
            for (const auto& [key, value] : keys) {
                names.push_back(key);
                // A missing key reads as the default text given here, which no expected value
                // equals. The comparisons of key names and sections that follow catch the
                // opposite, a key or section too many.
                EXPECT_EQ(ini.readString(section, key, "<absent>"), value) << section << "/" << key;
            }
            EXPECT_EQ(ini.keys(section), names) << section;
        }
        EXPECT_EQ(ini.sections(), sections);
    }
}

namespace {

// The whole program: the year opened from the main window, closed into the new year from its menu, and the
// new year opened afterwards with the old year's password.
class YearEndProgram : public test::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        fs::copy_file(test::builtProgramDir() / "Empty.db", dir / "Empty.db");
        year = makeYear(kYear);
        {
            // The year is seeded through a connection of its own that ends with this block, before
            // the program's windows are created and the program opens the same file itself.
            Connection c;
            c.open((year / "VelkorTellixDataFile.db").string());
            seedYear(c);
            c.execute("UPDATE Firma SET Naam = 'Velkor Trading', Magtigingsnr = '" + hashPassword("geheim") + "'");
        }
        ASSERT_TRUE(createLongLivedWindows());
    }
    void TearDown() override {
        freeLongLivedWindows();
        ProgramFolderTest::TearDown();
    }

    // Queues what the program shows on opening a year, in order: the list of years, the backup
    // message, the password window and the year menu. Nothing happens until OpenButton is pressed.
    // `inMenu` is moved into the queued step because this function has returned before the menu
    // appears; whatever it refers to must live until then.
    void queueOpen(test::ModalDriver& driver, const char* name, std::function<void()> inMenu) {
        driver.expectWindow({"FormOpen", [name](QWidget*) {
                                 auto items = FormOpen->StelList->findItems(name, Qt::MatchExactly);
                                 ASSERT_EQ(items.size(), 1) << name;
                                 FormOpen->StelList->setCurrentItem(items[0]);
                                 test::click(FormOpen->OKButton);
                             }});
        driver.expect({"Auto backup complete", mrOk});
        driver.expectWindow({"PasswordDlg", [](QWidget*) {
                                 test::typeInto(PasswordDlg->Password, "geheim");
                                 test::click(PasswordDlg->OKBtn);
                             }});
        driver.expectWindow({"Menuform", [inMenu = std::move(inMenu)](QWidget*) { inMenu(); }});
    }

    fs::path year;
};

}  // namespace

TEST_F(YearEndProgram, TheClosedYearsMenuClosesAndTheNewYearOpensWithTheOldPassword) {
    test::ModalDriver driver(30000);
    bool menuGone = false;
    // This step only presses the button; the dialog and the five boxes that follow from it are
    // queued separately below. Nothing here closes the menu, so the close has to do that itself,
    // or the click on OpenButton would not return.
    queueOpen(driver, kYear, [] { test::click(Menuform->JaarafsluitButton); });
    driver.expectWindow({"FormJaarafsluit", [](QWidget*) {
                             test::typeInto(FormJaarafsluit->Edit1, kNewYear);
                             test::click(FormJaarafsluit->OKButton);
                         }});
    for (const char* q : {kQuestion1, kQuestion2, kQuestion3}) driver.expect({q, mrYes});
    driver.expect({kCompleted, mrOk});
    driver.expect({kFurther, mrOk});
    // This click runs the program from the list of years to the end of the year menu and returns
    // only then, so the state read below is that of the main window with no year open.
    test::click(MainForm->OpenButton);
    menuGone = Menuform == nullptr;
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    EXPECT_TRUE(menuGone) << "the ended year is no longer open";
    EXPECT_FALSE(FormData->ConnectionYear.connected());
    EXPECT_EQ(fs::current_path(), dir);

    QString openedYear;
    std::string legs;
    queueOpen(driver, kNewYear, [&] {
        openedYear = Menuform->Label5->text();
        // Read over the program's own connection, which shows that the old password was accepted
        // and that this year is the open one. A complete close of the seeded year gives 12 legs:
        // five that survive and seven written by the close.
        legs = test::sqlValue(FormData->ConnectionYear.handle(), "SELECT count(*) FROM Transaksies");
        test::click(Menuform->CloseButton);
    });
    test::click(MainForm->OpenButton);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    EXPECT_EQ(openedYear, kNewYear);
    EXPECT_EQ(legs, "12");
}
