/*
 * Drives the ledger window, its report options dialog and its recalculation through their real
 * widgets, on a year database that each test fills. Rows go in through SQL or a year generator
 * first; then a step function runs while the window is up modally, and the results are checked in
 * widgets, datasets and the database. Message boxes are answered by a ModalDriver, which has to be
 * told of each box before the action that raises it. The window, the delete-check switch, the
 * static callbacks and the document handler are global state, so they carry over between tests
 * unless reset.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>
#include <fstream>

#include "DataControls.h"
#include "DataUnit.h"
#include "Desktop.h"
#include "GrootbUnit.h"
#include "InstallSettings.h"
#include "LedgerFixture.h"
#include "ModalDriver.h"
#include "OpsiesF.h"
#include "ProgramFolder.h"
#include "LedgerYearFixture.h"
#include "TestSupport.h"
#include "YearGenerator.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// A program folder with the windows of a run, and one open year whose rows each test writes itself.
class LedgerWindow : public test::LedgerYearTest {
protected:
    void SetUp() override {
        LedgerYearTest::SetUp();
        // The password and the phone number reappear in the expectations further down: "sesame" is
        // the one answer that unlocks, and the number is the last line of both warning boxes.
        InstallSettings::setMasterPassword("sesame");
        InstallSettings::setValue("SUPPORT", "Phone1", "012 345 6789");
    }
    void TearDown() override {
        // An ASSERT inside a step function can return before the test puts the switch back, so it
        // is reset here too. The callbacks and the handler are lambdas holding references to
        // locals of a finished test, so they must be cleared before anything can call them again.
        DetailDeleteChecks = true;
        TGrootbForm::openDocumentHistory = nullptr;
        TGrootbForm::importInvoices = nullptr;
        setOpenDocumentHandler(nullptr);
        LedgerYearTest::TearDown();
    }

    using LedgerYearTest::account;
    // Declaring this overload hides the inherited two-argument one, which the using-declaration
    // above brings back. The name it builds, such as "Account 100/001", is what the options dialog
    // test expects to read in the account list.
    void account(const std::string& no) { account(no, "Account " + no); }
    // `values` is raw SQL for the eight columns after GBRek, in the order of the column list, so
    // texts need their own quotes and an empty side is written as NULL. NULL and 0 are different
    // input: the inclusive amounts depend on which of the two a side holds.
    int64_t leg(const std::string& acc, const std::string& values) {
        db().execute("INSERT INTO Transaksies (GBRek, Periode, Datum, Besonderhede, Debiet, Krediet, Hoev, Faktuur, "
                     "FaktuurLocation) VALUES ('" + acc + "', " + values + ")");
        // Tests use this rowid as the leg's number, both to attach KredDet rows and to predict the
        // row named in an error message.
        return db().lastInsertRowid();
    }
    // Returns the first column of the first row, so it also serves for max() and min(). No row
    // gives -1, which cannot be mistaken for a count of 0. The value has to be read before the
    // reset, which ends the row's lifetime.
    int count(const std::string& sql) {
        sqlite3_stmt* st = db().prepare(sql);
        int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_reset(st);
        return n;
    }
    // Shows the ledger window as the year menu does and runs `steps` while it is up.
    void withWindow(const std::function<void()>& steps) {
        // A failing ASSERT in `steps` returns from that function only, so the closing click still
        // runs and the modal loop ends instead of hanging the test.
        test::runModal(*GrootbForm, [&] {
            steps();
            GrootbForm->BitBtn1->click();
        });
    }
    // The master-password unlock, answered with `password` (nullopt cancels the prompt).
    void unlock(test::ModalDriver& driver, std::optional<QString> password, const char* answer) {
        // The boxes are queued in the order they appear, and all before the trigger, because they
        // come up while the trigger is still running.
        driver.expect({"General Leger may not be edited. Please contact Velkor Tellix for assistance\n012 345 6789", mrOk});
        if (password) driver.expect({"Password", mrOk, *password});
        else driver.expect({"Password", mrCancel});
        // An empty answer means that no box follows the prompt, as when it is cancelled.
        if (*answer) driver.expect({answer, mrOk});
        GrootbForm->Redigeer1->trigger();
    }

};

// A missing child is recorded as a failure with its name, but the null pointer is still returned,
// since EXPECT does not stop the test.
QWidget* child(QWidget* root, const char* name) {
    QWidget* w = test::findChildByName(root, name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

}  // namespace

// ---------------------------------------------------------------------------------- report options

struct OptionsCase {
    // Becomes part of the test's name, so it has to be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    // Makes the user's choices on a freshly built form; an empty function leaves the form as it
    // opens.
    std::function<void(TOpsiesForm&)> choose;
    // Lands verbatim behind the period and date clauses. As AND binds tighter than OR in SQL, a
    // suffix such as " or ( GBRek = '500/001' )" lets that account in whatever periods and dates
    // were chosen.
    const char* suffix;
    const char* filter;
};

class ReportOptions : public LedgerWindow, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(ReportOptions, BuildsTheReportFilter) {
    // The accounts must be there before the form is built, because its account lists are filled
    // from the database. Their range does not show up in reportFilter(); accountFilter() gives it
    // separately.
    for (const char* a : {"100/001", "500/001", "900/001"}) account(a);
    TOpsiesForm form(nullptr, &db());
    GetParam().choose(form);
    EXPECT_EQ(form.reportFilter(GetParam().suffix).toStdString(), GetParam().filter);
}

namespace {
// Uses click() and not setChecked() because a click on a disabled box does nothing, just as for a
// user. The order of calls therefore matters: DatCheck can only be ticked after PerCheck has
// enabled it.
void check(TOpsiesForm& f, const char* name) { qobject_cast<QCheckBox*>(test::findChildByName(&f, name))->click(); }
// The index equals the period number, because the list has 13 items and the one at index 0 comes
// before period 1.
void pick(TOpsiesForm& f, const char* name, int index) {
    qobject_cast<QComboBox*>(test::findChildByName(&f, name))->setCurrentIndex(index);
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Choices, ReportOptions,
    ::testing::Values(
        OptionsCase{"NothingChosen", [](TOpsiesForm&) {}, "", "( GBRek <> '000/000' )"},
        OptionsCase{"NothingChosenWithProfitClause", [](TOpsiesForm&) {}, " or ( GBRek = '500/002' )",
                    "( GBRek <> '000/000' ) or ( GBRek = '500/002' )"},
        OptionsCase{"PeriodsThreeToTwelve",
                    [](TOpsiesForm& f) {
                        check(f, "PerCheck");
                        // Only the first period is moved. The last one stays on its starting item,
                        // 12, which gives "Periode >= 3" with "Periode <= 12".
                        pick(f, "BPerList", 3);
                    },
                    "", "( GBRek <> '000/000' ) and ( Periode >= 3  ) and ( Periode <= 12 )"},
        OptionsCase{"PeriodsAndDates",
                    [](TOpsiesForm& f) {
                        check(f, "PerCheck");
                        pick(f, "BPerList", 1);
                        check(f, "DatCheck");
                        // Fixed dates are needed because BDat starts at today's date, which would
                        // change the expected filter from day to day.
                        f.BDat->setDate(QDate(2024, 4, 1));
                        f.EDat->setDate(QDate(2024, 4, 30));
                    },
                    " or ( GBRek = '500/001' )",
                    "( GBRek <> '000/000' ) and ( Periode >= 1  ) and ( Periode <= 12 ) and ( Datum >= '2024/04/01' ) "
                    "and ( Datum <= '2024/04/30' ) or ( GBRek = '500/001' )"},
        OptionsCase{"DatesWithoutPeriods",
                    [](TOpsiesForm& f) {
                        check(f, "PerCheck");
                        check(f, "DatCheck");
                        // The second click unticks PerCheck again. That disables DatCheck but
                        // leaves its tick in place, so the filter must not go by the tick alone:
                        // the expected text has neither a period nor a date clause.
                        check(f, "PerCheck");
                        EXPECT_TRUE(f.DatCheck->isChecked());
                        EXPECT_FALSE(f.DatCheck->isEnabled());
                    },
                    "", "( GBRek <> '000/000' )"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LedgerWindow, OptionsDialogStartsFromTheFirstAndLastItems) {
    for (const char* a : {"100/001", "500/001", "900/001"}) account(a);
    TOpsiesForm form(nullptr, &db());
    EXPECT_EQ(form.windowTitle(), "General Ledger Report Options");
    ASSERT_EQ(form.BPerList->count(), 13);
    // Period 1 is March 2024 in this year, so period 3 is May 2024 and period 12 is February 2025,
    // which has 28 days.
    EXPECT_EQ(form.BPerList->itemText(3), "3 - 2024/05/01 to 2024/05/31");
    EXPECT_EQ(form.EPerList->currentText(), "12 - 2025/02/01 to 2025/02/28");
    EXPECT_EQ(form.BRekList->currentText(), "100/001 - Account 100/001");
    // With nothing chosen the range runs from the first account to the last, so it covers them
    // all.
    EXPECT_EQ(form.accountFilter(), "( GBRek >= '100/001' ) and ( GBRek <= '900/001' )");
    EXPECT_FALSE(form.BPerList->isEnabled());
    EXPECT_FALSE(form.DatCheck->isEnabled());
    EXPECT_FALSE(form.BDat->isEnabled());
    EXPECT_EQ(form.BDat->date(), QDate::currentDate());
    // Ticking the periods opens the period lists and the date tick box, but the date fields stay
    // disabled until DatCheck is ticked as well.
    check(form, "PerCheck");
    EXPECT_TRUE(form.BPerList->isEnabled());
    EXPECT_TRUE(form.DatCheck->isEnabled());
    EXPECT_FALSE(form.BDat->isEnabled());
    EXPECT_EQ(test::runModal(form, [&] { test::click(child(&form, "Button1")); }), mrOk);
    EXPECT_EQ(test::runModal(form, [&] { test::click(child(&form, "Button2")); }), mrCancel);
}

// ---------------------------------------------------------------------------------- the legs lock

struct LockCase {
    const char* name;
    std::optional<QString> password;
    // Text of the box that follows the prompt, or empty when none does.
    const char* answer;
    bool unlocked;
};

class LegsLock : public LedgerWindow, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LegsLock, OnlyTheMasterPasswordUnlocksTheLegsGrid) {
    account("100/001");
    // With a leg in the grid, a disabled Delete button cannot be put down to there being nothing
    // to delete.
    leg("100/001", "1, '2024-03-01', 'Sale', NULL, 10, NULL, NULL, NULL");
    test::ModalDriver driver;
    withWindow([&] {
        EXPECT_TRUE(GrootbForm->legsGridLocked());
        EXPECT_FALSE(GrootbForm->DBNavigator2->button(NavButton::Insert)->isEnabled());
        unlock(driver, GetParam().password, GetParam().answer);
        // The lock has to agree in three places: the flag, the grid's read-only state and the
        // navigator's buttons. A change that moves only one of them fails here.
        EXPECT_EQ(GrootbForm->legsGridLocked(), !GetParam().unlocked);
        EXPECT_EQ(GrootbForm->Grid->isReadOnly(), !GetParam().unlocked);
        EXPECT_EQ(GrootbForm->DBNavigator2->button(NavButton::Insert)->isEnabled(), GetParam().unlocked);
        EXPECT_EQ(GrootbForm->DBNavigator2->button(NavButton::Delete)->isEnabled(), GetParam().unlocked);
    });
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    // Closing locks the grid again.
    EXPECT_TRUE(GrootbForm->legsGridLocked());
}

INSTANTIATE_TEST_SUITE_P(Passwords, LegsLock,
                         ::testing::Values(LockCase{"Right", QString("sesame"), "General Ledger can now be edited", true},
                                           LockCase{"Wrong", QString("sesam"), "Incorrect password", false},
                                           LockCase{"Cancelled", std::nullopt, "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------- deleting legs

struct DeleteCase {
    const char* name;
    bool unlock;
    // Value given to DetailDeleteChecks for the deletion. When it is off, the leg goes without a
    // question, even while the grid is locked.
    bool checks;
    std::vector<test::BoxAnswer> boxes;  // after "Delete record?" when deleting through the navigator
    // True clicks the navigator's button, which first asks "Delete record?"; false calls remove()
    // on the dataset, which skips that question.
    bool viaNavigator;
    bool legGone;
};

class LegDeletion : public LedgerWindow, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(LegDeletion, DetailRowsGoWithTheirLeg) {
    account("100/001");
    const int64_t nr = leg("100/001", "1, '2024-03-01', 'Sale', NULL, 10, NULL, NULL, NULL");
    // Two detail rows point at the leg through No, so the final counts show whether they share its
    // fate: 0 legs with 0 details, or 1 leg with 2.
    db().execute("INSERT INTO KredDet (No, Beskrywing) VALUES (" + std::to_string(nr) + ", 'a'), (" + std::to_string(nr) +
                 ", 'b')");
    const DeleteCase& c = GetParam();
    test::ModalDriver driver;
    withWindow([&] {
        if (c.unlock) unlock(driver, QString("sesame"), "General Ledger can now be edited");
        // Set only after the unlocking, and put back before the window closes, so that the switch
        // covers nothing but the deletion itself.
        DetailDeleteChecks = c.checks;
        ASSERT_EQ(GrootbForm->Table2->recordCount(), 1);
        for (const test::BoxAnswer& b : c.boxes) driver.expect(b);
        if (c.viaNavigator) {
            test::click(GrootbForm->DBNavigator2->button(NavButton::Delete));
        } else {
            // A refused removal reports false and raises no box; the check for unexpected boxes
            // below proves the silence.
            EXPECT_EQ(GrootbForm->Table2->remove(), c.legGone);
        }
        DetailDeleteChecks = true;
    });
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM Transaksies"), c.legGone ? 0 : 1);
    EXPECT_EQ(count("SELECT count(*) FROM KredDet"), c.legGone ? 0 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegDeletion,
    ::testing::Values(
        DeleteCase{"AskedAndConfirmed", true, true,
                   {{"Delete record?", mrYes}, {"Transaction contains detail. Remove detail ?", mrYes}}, true, true},
        DeleteCase{"AskedAndRefused", true, true,
                   {{"Delete record?", mrYes}, {"Transaction contains detail. Remove detail ?", mrNo}}, true, false},
        DeleteCase{"LockedIsRefusedSilently", false, true, {}, false, false},
        DeleteCase{"BatchDeletesWhileLocked", false, false, {}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------- the pane height

TEST_F(LedgerWindow, TheLegsPaneHeightIsKeptAcrossARestart) {
    test::ModalDriver driver;
    // 300 is the height when nothing has been stored yet.
    EXPECT_EQ(GrootbForm->LegsPanel->maximumHeight(), 300);
    GrootbForm->DetailHeight1->trigger();
    EXPECT_TRUE(GrootbForm->HeightPanel->isVisibleTo(GrootbForm));
    // Typing is enough: the pane follows each change of the text, and SpeedButton6 then keeps the
    // height and hides the panel.
    GrootbForm->Edit1->setText("420");
    EXPECT_EQ(GrootbForm->LegsPanel->maximumHeight(), 420);
    test::click(GrootbForm->SpeedButton6);
    EXPECT_FALSE(GrootbForm->HeightPanel->isVisibleTo(GrootbForm));

    // Stands in for the restart: a newly built window can know 420 only from what was stored. The
    // global must point to the new window before anything else uses it.
    delete GrootbForm;
    GrootbForm = new TGrootbForm();
    EXPECT_EQ(GrootbForm->LegsPanel->maximumHeight(), 420);
    EXPECT_EQ(GrootbForm->Edit1->text(), "420");

    // Zero is a valid height and folds the pane away, whereas "4x" raises the box and leaves the
    // last good height, 0, in force.
    GrootbForm->Edit1->setText("0");
    EXPECT_EQ(GrootbForm->LegsPanel->maximumHeight(), 0);
    driver.expect({"Invalid number.", mrOk});
    GrootbForm->Edit1->setText("4x");
    EXPECT_EQ(GrootbForm->LegsPanel->maximumHeight(), 0);
    // Goes back to the kept height, 420, and not to the one typed last. The file still holding 420
    // shows that typing alone stores nothing.
    test::click(GrootbForm->SpeedButton7);
    EXPECT_EQ(GrootbForm->LegsPanel->maximumHeight(), 420);
    std::ifstream ini(dir / "AppIni.INI");
    const std::string text((std::istreambuf_iterator<char>(ini)), {});
    EXPECT_NE(text.find("[GROOTBOEK]"), std::string::npos);
    EXPECT_NE(text.find("DETAILSIZE=420"), std::string::npos);
    EXPECT_TRUE(driver.unexpected().isEmpty());
}

// ---------------------------------------------------------------------------------- calculated fields

TEST_F(LedgerWindow, BudgetTotalsAndDifferencesOfTheAccounts) {
    account("100/001");
    account("100/002");
    std::string set;
    // Builds "BD1 = 100, BK1 = 100, BD2 = 100" and so on up to 12, so each side's budget adds up
    // to 12 x 100 = 1200.
    for (int m = 1; m <= 12; ++m) set += std::string(m > 1 ? ", " : "") + "BD" + std::to_string(m) + " = 100, BK" + std::to_string(m) + " = 100";
    db().execute("UPDATE Kodelys SET " + set + ", Debiet = 1200 WHERE GBRek = '100/001'");
    db().execute("UPDATE Kodelys SET BD3 = 0.5, Krediet = 20 WHERE GBRek = '100/002'");
    withWindow([&] {
        Dataset& t = *GrootbForm->Table1;
        ASSERT_TRUE(t.locate("GBRek", {Value("100/001")}));
        EXPECT_EQ(t["BD"].asMoney(), test::M("1200"));
        EXPECT_EQ(t["BK"].asMoney(), test::M("1200"));
        // The difference is budget less actual, and a zero result is left null: 1200 - 1200 on the
        // debit side shows nothing, while the credit side has no actual amount and keeps the full
        // 1200.
        EXPECT_TRUE(t["DVerskil"].isNull());
        EXPECT_EQ(t["KVerskil"].asMoney(), test::M("1200"));
        ASSERT_TRUE(t.locate("GBRek", {Value("100/002")}));
        EXPECT_EQ(t["BD"].asMoney(), test::M("0.5"));
        // No budget at all gives null, not 0, yet it counts as zero in the difference: nothing
        // less the credit of 20 gives -20.
        EXPECT_TRUE(t["BK"].isNull());
        EXPECT_EQ(t["DVerskil"].asMoney(), test::M("0.5"));
        EXPECT_EQ(t["KVerskil"].asMoney(), test::M("-20"));
    });
}

TEST_F(LedgerWindow, InclusiveAmountsGoToTheSideThatHoldsTheAmount) {
    account("800/000");
    struct Case { const char* values; const char* incD; const char* incK; };
    // The numbers after the text are Debiet, Krediet and Hoev, and the whole of Hoev has to land
    // on one side. With both sides filled the non-zero one wins, as 15 against 0; with one side
    // null the other wins even at 0. A test for non-zero alone would therefore misplace the last
    // row.
    const Case cases[] = {
        {"1, '2024-03-01', 'a', 15, 0, 115, NULL, NULL", "115", "0"},     // journal debit
        {"1, '2024-03-02', 'b', 0, 15, 115, NULL, NULL", "0", "115"},     // journal credit
        {"1, '2024-03-03', 'c', 15, NULL, 115, NULL, NULL", "115", "0"},  // posted debit
        {"1, '2024-03-04', 'd', NULL, 0, 100, NULL, NULL", "0", "100"},   // zero VAT on the credit side
    };
    for (const Case& c : cases) leg("800/000", c.values);
    withWindow([&] {
        // The inclusive fields depend on this switch, so it is set before the refresh that works
        // them out again.
        GrootbForm->CalckField2 = true;
        Dataset& s = *GrootbForm->STable;
        s.refresh();
        // STable shows the legs of the account HTable stands on, so the account is found before
        // the rows are counted.
        ASSERT_TRUE(GrootbForm->HTable->locate("GBRek", {Value("800/000")}));
        ASSERT_EQ(s.recordCount(), 4);
        for (s.first(); !s.eof(); s.next()) {
            // recNo() starts at 1 while the array starts at 0. The match relies on the rows coming
            // back in the order of `cases`, which is also their date order.
            const Case& c = cases[s.recNo() - 1];
            EXPECT_EQ(s["InkDebiet"].asMoney(), test::M(c.incD)) << c.values;
            EXPECT_EQ(s["InkKrediet"].asMoney(), test::M(c.incK)) << c.values;
        }
        GrootbForm->CalckField2 = false;
    });
}

// ---------------------------------------------------------------------------------- documents

struct DocumentCase {
    const char* name;
    // A function and not a fixed string, because the temporary folder is known only once the test
    // runs.
    std::function<QString(const fs::path&)> make;  // the document path the leg names
    bool opens;
    const char* message;
};

class OpenInvoice : public LedgerWindow, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(OpenInvoice, OnlyAnExistingDocumentIsHandedToTheDesktop) {
    account("100/001");
    const QString path = GetParam().make(tmp.path());
    leg("100/001", "1, '2024-03-01', 'Sale', NULL, 10, NULL, 'INV0001', '" + path.toStdString() + "'");
    QStringList opened;
    // Takes the place of the desktop, so no viewer starts and the paths handed over can be
    // compared.
    setOpenDocumentHandler([&](const QString& p) { opened << p; });
    test::ModalDriver driver;
    if (*GetParam().message) driver.expect({GetParam().message, mrOk});
    withWindow([&] {
        // The button is enabled because the leg names a document location, even one that does not
        // exist; the file itself is checked only on the click.
        ASSERT_TRUE(GrootbForm->SpeedButton3->isEnabled());
        test::click(GrootbForm->SpeedButton3);
    });
    EXPECT_EQ(opened, GetParam().opens ? QStringList{path} : QStringList{});
    EXPECT_EQ(driver.pending(), 0);
}

namespace {
QString writeDoc(const fs::path& dir, const char* name, bool executable) {
    const fs::path p = dir / name;
    std::ofstream(p) << "document";
    // A file made through ofstream has no execute permission, so the mode is changed only for the
    // case that needs a program.
    if (executable) ::chmod(p.c_str(), 0755);
    return QString::fromStdString(p.string());
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Files, OpenInvoice,
    ::testing::Values(
        DocumentCase{"ARegularDocument", [](const fs::path& d) { return writeDoc(d, "INV0001.pdf", false); }, true, ""},
        DocumentCase{"AMissingFile", [](const fs::path& d) { return QString::fromStdString((d / "gone.pdf").string()); },
                     false, "File does not exist."},
        DocumentCase{"AProgram", [](const fs::path& d) { return writeDoc(d, "run.sh", true); }, false, "is a program"},
        DocumentCase{"AFolder", [](const fs::path& d) { return QString::fromStdString(d.string()); }, false,
                     "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LedgerWindow, DetailFollowsTheDocumentHistory) {
    account("100/001");
    // The leg spells the number in lower case and the document in upper case. They still have to
    // match, and the callback gets the leg's own spelling with the document's Tipe, hence
    // "inv0007:2".
    leg("100/001", "1, '2024-03-01', 'Sale', NULL, 10, NULL, 'inv0007', NULL");
    leg("100/001", "2, '2024-04-01', 'Other', NULL, 5, NULL, 'INV0099', NULL");
    db().execute("INSERT INTO Gfaktuur2018 (FaktuurNo, Tipe) VALUES ('INV0007', 2)");
    QStringList shown;
    TGrootbForm::openDocumentHistory = [&](const QString& no, int tipe) { shown << no + ":" + QString::number(tipe); };
    withWindow([&] {
        Dataset& t2 = *GrootbForm->Table2;
        t2.first();
        EXPECT_TRUE(GrootbForm->DetailButton->isEnabled());
        // This leg has a document in the history but no file location, so one button is enabled
        // and the other is not.
        EXPECT_FALSE(GrootbForm->SpeedButton3->isEnabled());
        test::click(GrootbForm->DetailButton);
        t2.next();
        // INV0099 has no row in Gfaktuur2018, so moving to that leg has to switch the button off
        // again.
        EXPECT_FALSE(GrootbForm->DetailButton->isEnabled());
    });
    EXPECT_EQ(shown, QStringList{"inv0007:2"});
}

TEST_F(LedgerWindow, ImportInvoicesAsksTheMasterPasswordAndSaysDoneAndClosesOnlyAfterAnImport) {
    const char* warning =
        "Import invoices may only be used in special circumstances. Please contact Velkor Tellix for assistance\n012 345 6789";
    struct Case {
        const char* name;
        std::optional<QString> password;
        bool importRuns;
        const char* answer;  // the box after the prompt
        int wizardRuns;
        bool closes;
    };
    // The first two cases would report a successful import if the callback were reached, so a
    // password check that lets them through shows up as a run, a "Done" box and a closed window.
    const Case cases[] = {{"Cancelled", std::nullopt, true, "", 0, false},
                          {"Wrong", QString("sesam"), true, "Incorrect password", 0, false},
                          {"NoImport", QString("sesame"), false, "", 1, false},
                          {"Imported", QString("sesame"), true, "Done", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        TGrootbForm::importInvoices = [&] {
            ++runs;
            return c.importRuns;
        };
        bool stillOpen = false;
        // Not done through withWindow(), because after an import the window closes itself and must
        // not be closed a second time.
        test::runModal(*GrootbForm, [&] {
            EXPECT_TRUE(GrootbForm->ImportInvoices1->isEnabled());
            test::ModalDriver driver;
            driver.expect({warning, mrOk});
            if (c.password) driver.expect({"Password", mrOk, *c.password});
            else driver.expect({"Password", mrCancel});
            if (*c.answer) driver.expect({c.answer, mrOk});
            GrootbForm->ImportInvoices1->trigger();
            EXPECT_EQ(driver.unexpected(), QStringList());
            // Read straight after the trigger, before the test's own click closes the window and
            // hides the difference.
            stillOpen = GrootbForm->isVisible();
            if (stillOpen) GrootbForm->BitBtn1->click();
        });
        EXPECT_EQ(runs, c.wizardRuns);
        EXPECT_EQ(stillOpen, !c.closes);
    }
}

// ---------------------------------------------------------------------------------- the Calculate button

TEST_F(LedgerWindow, CalculateShowsTheHeadAccountErrorAndResetsTheBar) {
    for (const char* a : {"100/000", "100/001", "500/001", "500/002"}) account(a);
    // A leg booked directly on the head account 100/000 is what the recalculation objects to, and
    // the box names that account.
    leg("100/000", "1, '2024-03-01', 'x', 5, NULL, NULL, NULL, NULL");
    leg("100/001", "1, '2024-03-01', 'y', NULL, 5, NULL, NULL, NULL");
    test::ModalDriver driver;
    driver.expect({"Correct this problem! (100/000)", mrOk});
    withWindow([&] {
        test::click(GrootbForm->SpeedButton1);
        EXPECT_EQ(GrootbForm->Progress->value(), 0);
    });
    EXPECT_EQ(driver.pending(), 0);
    // Stopping at the error must leave no profit legs behind on the 500 accounts.
    EXPECT_EQ(count("SELECT count(*) FROM Transaksies WHERE GBRek LIKE '500/%'"), 0);
}

// A generated year through the window: the trial balance of what the recalculation stored balances.
TEST_F(LedgerWindow, AGeneratedYearRecalculatesToABalancedTrialBalance) {
    // The generator writes to the path the open connection uses, so the connection is closed first
    // and opened again on the new file.
    db().close();
    generateYear(yearDir / "VelkorTellixDataFile.db", {3000, 300, 7, 2024});
    db().open((yearDir / "VelkorTellixDataFile.db").string());
    withWindow([&] {
        GrootbForm->Label1->setText("Generated Trading (Pty) Ltd");
        test::click(GrootbForm->SpeedButton1);
        Dataset& t = *GrootbForm->Table1;
        Money debit, credit;
        int heads = 0;
        for (t.first(); !t.eof(); t.next()) {
            const std::string acc = t["GBRek"].asString();
            // Takes the accounts ending in "000" except 500/000, for which 500/001 and 500/002 are
            // taken instead. For "100/001", substr(4) gives "001" and the row is passed over.
            if ((acc.substr(4) == "000" && acc != "500/000") || acc == "500/001" || acc == "500/002") {
                debit += t["Debiet"].asMoney();
                credit += t["Krediet"].asMoney();
                ++heads;
            }
        }
        // Without these two checks an empty table would pass, since zero debit equals zero credit.
        EXPECT_GT(heads, 10);
        EXPECT_FALSE(debit.isZero());
        EXPECT_EQ(debit, credit);
        // Optional: with the variable set, a picture of the window is saved under that name. The
        // checks are already done, so the changed labels and size do not affect them.
        if (const char* shot = std::getenv("VT_LEDGER_SCREENSHOT")) {
            t.locate("GBRek", {Value("100/001")});
            GrootbForm->Label2->setText("Generated 2024");
            GrootbForm->resize(1201, 637);
            GrootbForm->grab().save(shot);
        }
    });
}

namespace {

// Every row of a table as the file holds it, "key|Debiet|Krediet" in key order, read past our own layer.
std::vector<std::string> storedSides(Connection& db, const std::string& key, const std::string& table) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT " + key + ", Debiet, Krediet FROM " + table + " ORDER BY " + key;
    // Goes straight to SQLite on the same connection, so that a mistake in the dataset layer
    // cannot hide itself by appearing on both sides of the comparison.
    sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &st, nullptr);
    auto text = [&](int c) -> std::string {
        // NULL becomes an empty text, so it stays distinct from a stored zero. Amounts pass
        // through Money, which makes the stored floating-point numbers comparable with those
        // shown.
        if (sqlite3_column_type(st, c) == SQLITE_NULL) return "";
        return Money::fromDouble(sqlite3_column_double(st, c)).toString(2);
    };
    while (sqlite3_step(st) == SQLITE_ROW)
        out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "|" + text(1) + "|" + text(2));
    sqlite3_finalize(st);
    return out;
}

// The same of a dataset's rows.
std::vector<std::string> shownSides(Dataset& d, const char* key) {
    std::vector<std::string> out;
    for (int r = 0; r < d.recordCount(); ++r) {
        auto side = [&](const char* f) {
            const Value v = d.valueAt(r, d.fieldIndex(f));
            return v.isNull() ? std::string() : v.toMoney().toString(2);
        };
        out.push_back(d.valueAt(r, d.fieldIndex(key)).toString() + "|" + side("Debiet") + "|" + side("Krediet"));
    }
    // The dataset may be in an order of its own, so the rows are put in text order for the
    // comparison.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// After "Calculate" the window's views show exactly what the engine stored: the balances of the accounts,
// the new profit legs in place of the old ones, and the legs it turned to the other side.
TEST_F(LedgerWindow, AfterCalculateTheViewsShowWhatTheEngineWrote) {
    db().close();
    generateYear(yearDir / "VelkorTellixDataFile.db", {4000, 200, 11, 2024});
    db().open((yearDir / "VelkorTellixDataFile.db").string());
    // Makes the debit negative on every 97th leg that has one, to give the recalculation legs to
    // move to the credit side.
    db().execute("UPDATE Transaksies SET Debiet = -Debiet WHERE Nr % 97 = 0 AND Debiet IS NOT NULL");
    withWindow([&] {
        test::click(GrootbForm->SpeedButton1);
        // The second run finds profit legs to replace and nothing to turn.
        db().execute("UPDATE Transaksies SET Krediet = -Krediet WHERE Nr % 89 = 0 AND Krediet IS NOT NULL");
        // Credits were made negative through the connection, without the window taking part, so
        // this run has to work from the database and not from rows loaded earlier.
        test::click(GrootbForm->SpeedButton1);
        EXPECT_EQ(count("SELECT count(*) FROM Transaksies WHERE Debiet < 0 OR Krediet < 0"), 0);
        const std::vector<std::string> accounts = storedSides(db(), "GBRek", "Kodelys");
        const std::vector<std::string> legs = storedSides(db(), "Nr", "Transaksies");
        EXPECT_EQ(shownSides(*GrootbForm->Table1, "GBRek"), accounts);
        EXPECT_EQ(shownSides(*GrootbForm->HTable, "GBRek"), accounts);
        // The query returns legs in numeric order, where 9 comes before 10; as text "10" comes
        // before "9", so they are sorted again to match shownSides(). Account numbers of equal
        // length need no such step.
        std::vector<std::string> sortedLegs = legs;
        std::sort(sortedLegs.begin(), sortedLegs.end());
        EXPECT_EQ(shownSides(*GrootbForm->TransTable, "Nr"), sortedLegs);
        // The legs grid follows its account: the profit leg of 500/001 is the one stored.
        ASSERT_TRUE(GrootbForm->Table1->locate("GBRek", {Value("500/001")}));
        EXPECT_EQ(GrootbForm->Table2->recordCount(), count("SELECT count(*) FROM Transaksies WHERE GBRek = '500/001'"));
    });
}

// A long command keeps the window's commands disabled; a second command given meanwhile does nothing, and
// the window does not close before the command is done.
TEST_F(LedgerWindow, ALongCommandKeepsTheCommandsDisabledAndASecondOneDoesNothing) {
    db().close();
    generateYear(yearDir / "VelkorTellixDataFile.db", {300000, 400, 5, 2024});
    db().open((yearDir / "VelkorTellixDataFile.db").string());
    // Marks the end of the generated legs, so that whatever the recalculation adds can be told
    // apart by its rowid.
    const int lastLeg = count("SELECT max(rowid) FROM Transaksies");
    test::ModalDriver driver;
    driver.expect({"Please wait until the current command has finished.", mrOk});
    // Each flag starts at the value that fails its check, so a probe that never ran cannot pass
    // for a good result.
    struct During {
        bool seen = false;
        bool busy = false;
        bool anyEnabled = true;
        bool stillOpen = false;
        bool noOptions = false;
    } during;
    // The window loads a year this big with its event loop turning: the steps wait until it is ready.
    std::function<void()> steps = [&] {
        // Tries again every 5 ms until loading is done. The lambda refers to itself through
        // `steps`, which therefore has to outlive the modal loop.
        if (GrootbForm->busy()) {
            QTimer::singleShot(5, GrootbForm, steps);
            return;
        }
        // A timer of 0 ms fires at the next turn of the event loop. No turn happens before the
        // click below, so the probe runs in the middle of the calculation.
        QTimer::singleShot(0, GrootbForm, [&] {
            during.seen = true;
            during.busy = GrootbForm->busy();
            during.anyEnabled = GrootbForm->SpeedButton1->isEnabled() || GrootbForm->BitBtn1->isEnabled() ||
                                GrootbForm->MainMenu1->isEnabled() || GrootbForm->HGrid->isEnabled();
            // Calls the handler directly, because a click on the disabled button would be
            // swallowed by Qt and would not show that the command itself refuses.
            GrootbForm->SpeedButton1Click();
            GrootbForm->Proefbalans1->trigger();
            // The trial balance command would bring up the options dialog, so a null OpsiesForm
            // shows that it did not start.
            during.noOptions = OpsiesForm == nullptr;
            GrootbForm->close();
            during.stillOpen = GrootbForm->isVisible();
        });
        test::click(GrootbForm->SpeedButton1);
        // The click returns only when the calculation is finished, so by now the commands must be
        // enabled again.
        EXPECT_FALSE(GrootbForm->busy());
        EXPECT_TRUE(GrootbForm->SpeedButton1->isEnabled());
        EXPECT_TRUE(GrootbForm->MainMenu1->isEnabled());
        GrootbForm->BitBtn1->click();
    };
    test::runModal(*GrootbForm, steps);
    ASSERT_TRUE(during.seen) << "the event loop never turned during Calculate";
    EXPECT_TRUE(during.busy);
    EXPECT_FALSE(during.anyEnabled);
    EXPECT_TRUE(during.noOptions);
    EXPECT_TRUE(during.stillOpen);
    EXPECT_EQ(driver.pending(), 0);
    // One run only: its two profit legs are the only legs added.
    EXPECT_EQ(count("SELECT count(*) FROM Transaksies WHERE rowid > " + std::to_string(lastLeg)), 2);
    EXPECT_EQ(count("SELECT min(rowid) FROM Transaksies WHERE rowid > " + std::to_string(lastLeg)), lastLeg + 1);
}

// A year holding an amount the books cannot represent: the ledger window names the table, row and column and
// closes again, instead of letting the error escape the window.
TEST_F(LedgerWindow, AYearItCannotReadIsNamedAndTheWindowClosesAgain) {
    account("400/001");
    // SQLite stores this amount without complaint, so the failure comes only when the window reads
    // the row.
    const int64_t nr = leg("400/001", "1, '2024-03-05', 'Too much', 930000000000000, NULL, NULL, NULL, NULL");
    test::ModalDriver driver;
    driver.expect({"Table Transaksies, row " + QString::number(nr) + ", column Debiet", mrOk});
    // Starts at a value other than mrCancel, so the result check cannot pass unless showModal()
    // really returned.
    int result = -1;
    EXPECT_NO_THROW(result = GrootbForm->showModal());
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(GrootbForm->isVisible());
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("; ").toStdString();
    // The failed load must leave the dataset closed, not open on part of the rows.
    EXPECT_FALSE(GrootbForm->HTable->active());
}
