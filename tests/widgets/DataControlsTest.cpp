/*
 * Drives the data-bound grid, navigator, text box, label and check box against a real SQLite file,
 * and checks what they display, the dataset's state and the rows stored. The fixture builds a
 * small database in a temporary directory and opens two datasets on it. Tests put a window or
 * loose controls over one of them through a DataSource. Input is sent as key events, clicks or
 * direct model writes, and stored values are read back with plain SQL, so an edit still in the
 * buffer can be told from a posted one. The painting tests compare images of the grid with images
 * painted by the style.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QImage>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <functional>

#include "Connection.h"
#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"
#include "ModalDriver.h"
#include "Schema.h"
#include "TestSupport.h"

using namespace vt;
using vt::test::BoxAnswer;
using vt::test::ModalDriver;

namespace {

// Several rounds, so that events queued while one round is handled get their turn too.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The events go straight to the widget, whether or not it has the focus. The release uses the same
// pointer as the press, so the widget must survive its own press handler; an editor removed with
// deleteLater does, because the event loop runs only afterwards, in settle().
void sendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
    settle();
}

void typeText(QWidget* w, const QString& text) {
    // Qt's codes for Latin letters are those of the capitals, while the text keeps the real case:
    // 'a' is sent as Key_A with the text "a". No Shift is reported for a capital.
    for (QChar c : text) sendKey(w, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

// The editor the grid has open, if any.
template <typename W = QLineEdit>
W* openEditor(DBGrid* grid) {
    // The search goes through all descendants, so the line edit inside an editable combo box would
    // match the default type too. Hidden ones are skipped because a closed editor can linger until
    // its deferred deletion.
    for (W* e : grid->viewport()->findChildren<W*>())
        if (e->isVisible()) return e;
    return nullptr;
}

// A window as the program's windows are built: a grid and a navigator over one dataset.
class GridForm : public Form {
public:
    // The form keeps using the dataset through its DataSource, so the dataset has to outlive it.
    // In the tests it is a fixture member and the form a local, which gives that order.
    explicit GridForm(Dataset& ds) : Form(nullptr, QStringLiteral("KodelysForm")) {
        setWindowTitle(QStringLiteral("Chart of accounts"));
        DataSource1 = new DataSource(this, QStringLiteral("DataSource1"));
        DataSource1->setDataset(&ds);
        auto* layout = new QVBoxLayout(this);
        DBNavigator1 = new DBNavigator(this, QStringLiteral("DBNavigator1"));
        DBNavigator1->setDataSource(DataSource1);
        DBGrid1 = new DBGrid(this, QStringLiteral("DBGrid1"));
        // Tests address these columns by position: 0 has an edit mask, 1 is plain text, 2 an
        // amount, 3 a read-only amount and 4 a pick list. Changing the order means changing the
        // indexes in the tests.
        DBGrid1->setColumns({{QStringLiteral("GBRek"), QStringLiteral("Account"), 80, false, {}, QStringLiteral("!999/999;1;_")},
                             {QStringLiteral("Rekening"), QStringLiteral("Description"), 220, false, {}, {}},
                             {QStringLiteral("Debiet"), QStringLiteral("Debit"), 90, false, {}, {}},
                             {QStringLiteral("Krediet"), QStringLiteral("Credit"), 90, true, {}, {}},
                             {QStringLiteral("KvRek"), QStringLiteral("Cash flow"), 80, false,
                              {QStringLiteral("CF1"), QStringLiteral("CF2")}, {}}});
        DBGrid1->setDataSource(DataSource1);
        layout->addWidget(DBNavigator1);
        layout->addWidget(DBGrid1);
        resize(640, 300);
        // Called last, when the controls exist and are bound.
        created();
    }
    DataSource* DataSource1;
    DBNavigator* DBNavigator1;
    DBGrid* DBGrid1;
};

// GoogleTest makes a new fixture object for each test, so each one starts from a new database and
// can change rows freely.
class DataControls : public ::testing::Test {
protected:
    void SetUp() override {
        // The tables come from the program's own schema, so field types, lengths and the auto
        // number are the ones the controls meet in use.
        file = (tmp / "Test.db").string();
        conn.open(file, true);
        conn.execute(createTableSql(*findYearTable("Kodelys")));
        conn.execute(createTableSql(*findYearTable("Bondel")));
        // The NULLs matter: the tests rely on row 0 having no Debiet and row 1 having 1234.5.
        // KvRek is left out and so has no value from this insert.
        conn.execute(
            "INSERT INTO Kodelys (GBRek, Rekening, Debiet, Krediet) VALUES "
            "('100/000','Capital',NULL,5000), ('600/001','Bank',1234.5,NULL), ('800/000','Sales',NULL,99.99)");
        conn.execute(
            "INSERT INTO Bondel (GBRek, Datum, Besonderhede, Inklusief, Recon) VALUES "
            "('600/001','2024-03-01','Rent',1500,1), ('600/001','2024-03-15','Fees',12.3,0)");
        accounts.setConnection(&conn);
        accounts.open();
        batch.setConnection(&conn);
        batch.open();
    }

    std::string sql1(const std::string& q) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(conn.handle(), q.c_str(), -1, &st, nullptr), SQLITE_OK) << q;
        std::string out = "<none>";
        if (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            // Copied before the statement is finalized, since SQLite's text pointer is not valid
            // after that.
            out = t ? reinterpret_cast<const char*>(t) : "<null>";
        }
        sqlite3_finalize(st);
        return out;
    }

    // An invalid variant turns into an empty string, so a cell without data reads as "".
    QString cell(DBGrid* g, int row, int col, int role = Qt::DisplayRole) {
        return g->model()->index(row, col).data(role).toString();
    }

    // Members are destroyed in reverse order: the datasets go first, then the connection they use,
    // and the directory holding the file last.
    test::TempDir tmp;
    std::string file;
    Connection conn{"ConnectionYear"};
    Dataset accounts{"Table1", "Kodelys"};
    Dataset batch{"BondelTable", "Bondel"};
};

}  // namespace

TEST_F(DataControls, GridShowsTheRowsWithTheirDisplayTexts) {
    GridForm f(accounts);
    DBGrid* g = f.DBGrid1;
    ASSERT_EQ(g->model()->rowCount(), 3);
    ASSERT_EQ(g->model()->columnCount(), 5);
    EXPECT_EQ(g->model()->headerData(2, Qt::Horizontal).toString(), "Debit");
    EXPECT_EQ(g->columnWidth(1), 220);
    EXPECT_EQ(cell(g, 0, 0), "100/000");
    EXPECT_EQ(cell(g, 1, 1), "Bank");
    // Stored as 1234.5; the display text pads it to two decimals.
    EXPECT_EQ(cell(g, 1, 2), "1234.50");  // money with two decimals
    EXPECT_EQ(cell(g, 2, 3), "99.99");
    EXPECT_EQ(cell(g, 0, 2), "");         // NULL
    // Amounts are aligned right and texts left, so both kinds of column are checked.
    const auto align = g->model()->index(1, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    EXPECT_TRUE(align & Qt::AlignRight);
    EXPECT_TRUE(g->model()->index(1, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
}

// No setColumns() here, so the grid makes its columns from the dataset's fields, in field order.
// That is why a field index can serve as a column index below.
TEST_F(DataControls, GridWithoutColumnsShowsEveryFieldAndDatesShort) {
    DataSource src;
    src.setDataset(&batch);
    DBGrid g(nullptr, QStringLiteral("BondelGrid"));
    g.setDataSource(&src);
    ASSERT_EQ(g.model()->columnCount(), batch.fieldCount());
    const int datum = batch.fieldIndex("Datum");
    const int recon = batch.fieldIndex("Recon");
    EXPECT_EQ(g.model()->headerData(datum, Qt::Horizontal).toString(), "Datum");
    // The stored text is 2024-03-01; only the display uses slashes.
    EXPECT_EQ(cell(&g, 0, datum), "2024/03/01");
    EXPECT_EQ(cell(&g, 1, batch.fieldIndex("Inklusief")), "12.30");
    EXPECT_FALSE(g.model()->index(0, batch.fieldIndex("Nr")).flags() & Qt::ItemIsEditable);  // auto number
    EXPECT_TRUE(g.model()->index(0, recon).flags() & Qt::ItemIsEditable);
    // Closing the dataset empties the grid; opening fills it again.
    batch.close();
    EXPECT_EQ(g.model()->rowCount(), 0);
    batch.open();
    EXPECT_EQ(g.model()->rowCount(), 2);
}

TEST_F(DataControls, CurrentRowFollowsBothWays) {
    GridForm f(accounts);
    f.show();
    DBGrid* g = f.DBGrid1;
    // Record numbers count from 1 and grid rows from 0, so record 3 is row 2.
    accounts.setRecNo(3);
    EXPECT_EQ(g->currentIndex().row(), 2);
    accounts.first();
    EXPECT_EQ(g->currentIndex().row(), 0);
    // Now the other direction: moving in the grid has to move the dataset, first by index to
    // record 2, then by key to record 3.
    g->setCurrentIndex(g->model()->index(1, 1));
    settle();
    EXPECT_EQ(accounts.recNo(), 2);
    sendKey(g, Qt::Key_Down);
    EXPECT_EQ(accounts.recNo(), 3);
    EXPECT_EQ(accounts["GBRek"].asString(), "800/000");
}

TEST_F(DataControls, EditingACellPostsWhenTheRowIsLeft) {
    GridForm f(accounts);
    f.show();
    DBGrid* g = f.DBGrid1;
    const QModelIndex idx = g->model()->index(1, 1);
    g->setCurrentIndex(idx);
    settle();
    g->edit(idx);
    QLineEdit* editor = openEditor(g);
    ASSERT_NE(editor, nullptr);
    // With the old text selected, the first key replaces "Bank" instead of adding to it.
    editor->selectAll();
    typeText(editor, "Bank account");
    // Return hands the text to the dataset's edit buffer only. The dataset stays in Edit and the
    // table keeps the old value until the row is left.
    sendKey(editor, Qt::Key_Return);
    EXPECT_EQ(accounts.state(), DatasetState::Edit);
    EXPECT_EQ(cell(g, 1, 1), "Bank account");
    EXPECT_EQ(sql1("SELECT Rekening FROM Kodelys WHERE GBRek='600/001'"), "Bank");  // not yet posted
    // The vertical header marks the row being edited with "I".
    EXPECT_EQ(g->model()->headerData(1, Qt::Vertical).toString(), "I");

    // Leaving the row is what posts it, with no explicit call to post().
    sendKey(g, Qt::Key_Up);
    EXPECT_EQ(accounts.state(), DatasetState::Browse);
    EXPECT_EQ(accounts.recNo(), 1);
    EXPECT_EQ(sql1("SELECT Rekening FROM Kodelys WHERE GBRek='600/001'"), "Bank account");
}

TEST_F(DataControls, RefusedValueIsNotTaken) {
    // A validator refuses a value by throwing Abort. The model turns that into a false return from
    // setData(), and the field keeps its old value.
    accounts.setValidator("Rekening", [](Field fld) {
        if (fld.asString() == "bad") throw Abort();
    });
    GridForm f(accounts);
    DatasetModel* m = f.DBGrid1->datasetModel();
    EXPECT_FALSE(m->setData(m->index(0, 1), QStringLiteral("bad")));
    EXPECT_EQ(cell(f.DBGrid1, 0, 1), "Capital");
    EXPECT_TRUE(m->setData(m->index(0, 1), QStringLiteral("good")));
    EXPECT_EQ(cell(f.DBGrid1, 0, 1), "good");
    // A read-only column and a text that is not an amount are refused as well; the latter says why.
    EXPECT_FALSE(m->setData(m->index(0, 3), QStringLiteral("1")));
    ModalDriver d;
    // The driver answers the message box that explains the refusal; without an answer the modal
    // box would hold up the test.
    d.expect(BoxAnswer{QStringLiteral("not a valid amount"), mrOk, {}});
    EXPECT_FALSE(m->setData(m->index(0, 2), QStringLiteral("abc")));
    // Debiet was NULL in this row, and a refused text must leave it NULL rather than turn it into
    // zero.
    EXPECT_TRUE(accounts["Debiet"].isNull());
}

TEST_F(DataControls, InsertKeyAddsARowThatIsPostedOrDroppedWhenLeft) {
    GridForm f(accounts);
    f.show();
    DBGrid* g = f.DBGrid1;
    g->setCurrentIndex(g->model()->index(0, 1));
    settle();

    // A new row left untouched disappears.
    sendKey(g, Qt::Key_Insert);
    // The new row exists only in the dataset's buffer so far, yet the model already counts it: 3
    // stored rows make 4, and the new one is row 3, marked "*".
    EXPECT_EQ(accounts.state(), DatasetState::Insert);
    ASSERT_EQ(g->model()->rowCount(), 4);
    EXPECT_EQ(g->currentIndex().row(), 3);
    EXPECT_EQ(g->model()->headerData(3, Qt::Vertical).toString(), "*");
    // Nothing was filled in, so leaving the row cancels the insert instead of posting an empty
    // record.
    sendKey(g, Qt::Key_Up);
    EXPECT_EQ(accounts.state(), DatasetState::Browse);
    EXPECT_EQ(g->model()->rowCount(), 3);

    // Down on the last row opens a new one; filled in, it is posted when the grid leaves it.
    g->setCurrentIndex(g->model()->index(2, 1));
    settle();
    sendKey(g, Qt::Key_Down);
    // An assertion that stops the test, because the writes to row 3 below make sense only if that
    // row was opened.
    ASSERT_EQ(accounts.state(), DatasetState::Insert);
    DatasetModel* m = g->datasetModel();
    ASSERT_TRUE(m->setData(m->index(3, 0), QStringLiteral("900/000")));
    ASSERT_TRUE(m->setData(m->index(3, 1), QStringLiteral("Suspense")));
    EXPECT_EQ(cell(g, 3, 1), "Suspense");
    g->setCurrentIndex(g->model()->index(0, 1));
    settle();
    EXPECT_EQ(accounts.state(), DatasetState::Browse);
    EXPECT_EQ(sql1("SELECT Rekening FROM Kodelys WHERE GBRek='900/000'"), "Suspense");
    EXPECT_EQ(g->model()->rowCount(), 4);
    // Posting may change where records stand, so this checks that grid and dataset agree on the
    // current row instead of naming a fixed one.
    EXPECT_EQ(g->currentIndex().row(), accounts.recNo() - 1);
}

TEST_F(DataControls, CtrlDeleteDeletesTheCurrentRowWithoutAsking) {
    GridForm f(accounts);
    f.show();
    DBGrid* g = f.DBGrid1;
    // No answer is prepared, and the empty list of seen boxes at the end proves that none came up.
    // The navigator's Delete button, in contrast, does ask.
    ModalDriver d;  // any box would be unexpected
    g->setCurrentIndex(g->model()->index(1, 0));
    settle();
    sendKey(g, Qt::Key_Delete);  // without Ctrl nothing is deleted
    EXPECT_EQ(g->model()->rowCount(), 3);
    sendKey(g, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(g->model()->rowCount(), 2);
    EXPECT_EQ(sql1("SELECT COUNT(*) FROM Kodelys WHERE GBRek='600/001'"), "0");
    EXPECT_TRUE(d.seen().isEmpty());
}

TEST_F(DataControls, EscapeCancelsTheRowsEdit) {
    GridForm f(accounts);
    f.show();
    DatasetModel* m = f.DBGrid1->datasetModel();
    // Written through the model with no cell editor open, so the Escape sent to the grid has to
    // cancel the whole row and not merely close an editor.
    ASSERT_TRUE(m->setData(m->index(2, 1), QStringLiteral("Turnover")));
    sendKey(f.DBGrid1, Qt::Key_Escape);
    EXPECT_EQ(accounts.state(), DatasetState::Browse);
    EXPECT_EQ(cell(f.DBGrid1, 2, 1), "Sales");
}

TEST_F(DataControls, WindowKeyHookSeesKeysFirst) {
    GridForm f(accounts);
    f.show();
    QList<int> keys;
    // Returning true takes the key away from the grid, false lets the grid handle it. Insert is
    // swallowed, while Down is recorded and still moves from record 1 to 2.
    f.DBGrid1->onKeyPress = [&](QKeyEvent* e) {
        keys << e->key();
        return e->key() == Qt::Key_F2 || e->key() == Qt::Key_Insert;
    };
    sendKey(f.DBGrid1, Qt::Key_Insert);  // taken by the window: no new row
    EXPECT_EQ(accounts.state(), DatasetState::Browse);
    sendKey(f.DBGrid1, Qt::Key_Down);
    EXPECT_EQ(keys, (QList<int>{Qt::Key_Insert, Qt::Key_Down}));
    EXPECT_EQ(accounts.recNo(), 2);
}

TEST_F(DataControls, PickListAndMaskEditors) {
    GridForm f(accounts);
    f.show();
    DBGrid* g = f.DBGrid1;

    // Column 4 is the one with a pick list, so its editor is a combo box and not a line edit.
    const QModelIndex pick = g->model()->index(0, 4);
    g->setCurrentIndex(pick);
    settle();
    g->edit(pick);
    auto* combo = openEditor<QComboBox>(g);
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), "CF2");
    combo->setCurrentText(QStringLiteral("CF9"));  // a value not in the list is allowed
    sendKey(combo, Qt::Key_Return);
    EXPECT_EQ(accounts["KvRek"].asString(), "CF9");
    // Leaving a row posts it, so the CF9 edit is dropped here before the test moves on to row 2.
    accounts.cancel();

    const QModelIndex masked = g->model()->index(2, 0);
    g->setCurrentIndex(masked);
    settle();
    g->edit(masked);
    QLineEdit* edit = openEditor(g);
    ASSERT_NE(edit, nullptr);
    // The column's mask "!999/999;1;_" in Qt's notation: the optional digit is 9 in the one and 0
    // in the other.
    EXPECT_EQ(edit->inputMask(), "000/000;_");
    edit->setCursorPosition(0);
    // Only the six digits are typed; the line edit steps over the slash of its mask, which turns
    // 810002 into 810/002.
    typeText(edit, "810002");
    sendKey(edit, Qt::Key_Return);
    EXPECT_EQ(accounts["GBRek"].asString(), "810/002");  // the slash is stored with the value
}

// A mask has up to three parts split by semicolons: the pattern, whether literals are stored with
// the value, and the blank character. For "!999/999;1;_" the "!" is dropped, each 9 becomes Qt's
// optional digit 0, the 1 sets saveLiterals and "_" stays the blank.
TEST(EditMask, TranslatesTheMaskLanguage) {
    struct Case {
        const char* mask;
        const char* qt;
        bool saveLiterals;
    };
    // The digits swap meaning: 0 is a required digit here and 9 in Qt. Characters that are plain
    // text here but special to Qt, such as N and x, have to be escaped. Parts left out default to
    // stored literals and "_" as the blank, as in "N\9x".
    const Case cases[] = {
        {"!999/999;1;_", "000/000;_", true},
        {"000/000;0;_", "999/999;_", false},
        {"!9999/99/99;1; ", "0000/00/00; ", true},
        {">LL-aa;1;*", ">AA-nn;*", true},
        {"ccC;0", "xxX;_", false},
        {"N\\9x", "\\N\\9\\x;_", true},
        {"<>l_#", "!a #;_", true},
    };
    for (const Case& c : cases) {
        EditMask m = translateEditMask(QString::fromUtf8(c.mask));
        EXPECT_EQ(m.inputMask, c.qt) << c.mask;
        EXPECT_EQ(m.saveLiterals, c.saveLiterals) << c.mask;
    }
    EXPECT_EQ(maskedValue(QStringLiteral("600/001"), translateEditMask(QStringLiteral("!999/999;1;_"))), "600/001");
    // The same value under a mask that does not store literals loses its slash.
    EXPECT_EQ(maskedValue(QStringLiteral("600/001"), translateEditMask(QStringLiteral("000/000;0;_"))), "600001");
    // Literals are dropped by position, not by comparing text: the pattern has literals in its
    // first three places, so "AB-" goes although the mask says "LL-", and 12 is left. The ">"
    // switches case and takes up no place.
    EXPECT_EQ(maskedValue(QStringLiteral("AB-12"), translateEditMask(QStringLiteral(">\\L\\L-00;0;_"))), "12");
}

TEST_F(DataControls, NavigatorEnablesButtonsByPositionAndState) {
    GridForm f(accounts);
    DBNavigator* nav = f.DBNavigator1;
    // One digit for each button in the order listed, 1 for enabled, so a whole state compares as a
    // single string.
    auto enabled = [&] {
        QString s;
        for (const char* n : {"First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel", "Refresh"})
            s += test::findChildByName(nav, QString::fromUtf8(n))->isEnabled() ? '1' : '0';
        return s;
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* expected;  // First Prior Next Last Insert Delete Edit Post Cancel Refresh
    };
    // The steps run in order on one dataset, each starting from where the last one stopped:
    // "editing" happens on the last row, and "read-only" first cancels the pending insert. Post
    // and Cancel are enabled only while editing or inserting, and Edit and Refresh are off then.
    const Case cases[] = {
        {"first row", [&] { accounts.first(); }, "0011111001"},
        {"middle row", [&] { accounts.next(); }, "1111111001"},
        {"last row", [&] { accounts.last(); }, "1100111001"},
        {"editing", [&] { accounts.edit(); }, "1100110110"},
        {"inserting", [&] { accounts.cancel(); accounts.append(); }, "1100110110"},
        {"read-only", [&] { accounts.cancel(); accounts.close(); accounts.setReadOnly(true); accounts.open(); },
         "0011000001"},
        {"closed", [&] { accounts.close(); }, "0000000000"},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(enabled(), c.expected) << c.what;
    }
}

TEST_F(DataControls, NavigatorButtonsMoveAndEditTheDataset) {
    GridForm f(accounts);
    f.show();
    // Looked up by object name, so renaming a navigator button breaks these tests.
    auto btn = [&](const char* n) { return test::findChildByName(f.DBNavigator1, QString::fromUtf8(n)); };
    test::click(btn("Last"));
    EXPECT_EQ(accounts.recNo(), 3);
    EXPECT_EQ(f.DBGrid1->currentIndex().row(), 2);
    test::click(btn("Prior"));
    EXPECT_EQ(accounts.recNo(), 2);
    test::click(btn("Edit"));
    EXPECT_EQ(accounts.state(), DatasetState::Edit);
    // Set on the field directly; the Edit click before it put the dataset in the state that
    // accepts the change.
    accounts["Rekening"].setString("Current account");
    test::click(btn("Post"));
    EXPECT_EQ(sql1("SELECT Rekening FROM Kodelys WHERE GBRek='600/001'"), "Current account");

    // The list names the buttons to keep, and the others are hidden.
    f.DBNavigator1->setVisibleButtons({NavButton::First, NavButton::Delete});
    EXPECT_FALSE(btn("Next")->isVisibleTo(f.DBNavigator1));
    EXPECT_TRUE(btn("Delete")->isVisibleTo(f.DBNavigator1));

    // Delete asks first; No keeps the row, Yes deletes it.
    ModalDriver d;
    // The answers are used in this order: the first click meets No and the second Yes.
    d.expect(BoxAnswer{QStringLiteral("Delete record?"), mrNo, {}});
    d.expect(BoxAnswer{QStringLiteral("Delete record?"), mrYes, {}});
    test::click(btn("Delete"));
    EXPECT_EQ(accounts.recordCount(), 3);
    test::click(btn("Delete"));
    EXPECT_EQ(accounts.recordCount(), 2);
    EXPECT_EQ(sql1("SELECT COUNT(*) FROM Kodelys WHERE GBRek='600/001'"), "0");
    EXPECT_EQ(d.boxes().size(), 2u);
    EXPECT_EQ(d.boxes()[0].title, "Confirm");
}

TEST_F(DataControls, FieldControlsShowEditAndFollowTheCursor) {
    DataSource src(nullptr, QStringLiteral("DataSource2"));
    src.setDataset(&batch);
    DBEdit descr(nullptr, QStringLiteral("DBEdit1"));
    descr.setDataSource(&src);
    descr.setDataField(QStringLiteral("Besonderhede"));
    DBText date(nullptr, QStringLiteral("DBText1"));
    date.setDataSource(&src);
    date.setDataField(QStringLiteral("Datum"));
    DBText amount(nullptr, QStringLiteral("DBText2"));
    amount.setDataSource(&src);
    amount.setDataField(QStringLiteral("Inklusief"));
    DBCheckBox recon(nullptr, QStringLiteral("DBCheckBox1"));
    recon.setDataSource(&src);
    recon.setDataField(QStringLiteral("Recon"));

    EXPECT_EQ(descr.text(), "Rent");
    // No limit is set on the box here; the 50 arrives with the field it is bound to.
    EXPECT_EQ(descr.maxLength(), 50);
    EXPECT_EQ(date.text(), "2024/03/01");
    EXPECT_EQ(amount.text(), "1500.00");
    EXPECT_TRUE(recon.isChecked());
    batch.next();
    EXPECT_EQ(descr.text(), "Fees");
    EXPECT_EQ(amount.text(), "12.30");
    EXPECT_FALSE(recon.isChecked());

    // Typing puts the dataset into edit; the text is written when editing finishes.
    descr.end(false);
    // The cursor stands at the end, so " due" is added to "Fees". The first key starts the edit,
    // but the field keeps "Fees" until Return.
    typeText(&descr, " due");
    EXPECT_EQ(batch.state(), DatasetState::Edit);
    EXPECT_EQ(batch["Besonderhede"].asString(), "Fees");
    sendKey(&descr, Qt::Key_Return);
    EXPECT_EQ(batch["Besonderhede"].asString(), "Fees due");

    // A check box has no typing to finish, so its click changes the field at once.
    recon.click();
    EXPECT_TRUE(batch["Recon"].asBoolean());
    ASSERT_TRUE(batch.post());
    EXPECT_EQ(sql1("SELECT Recon FROM Bondel WHERE Besonderhede='Fees due'"), "1");

    // Without autoEdit a browsing dataset refuses what is typed.
    src.setAutoEdit(false);
    // The key must leave no trace: the box still shows the field's text and the dataset stays in
    // Browse. The click on the check box below is undone in the same way.
    typeText(&descr, "x");
    EXPECT_EQ(batch.state(), DatasetState::Browse);
    EXPECT_EQ(descr.text(), "Fees due");
    recon.click();
    EXPECT_TRUE(recon.isChecked());
    EXPECT_EQ(batch.state(), DatasetState::Browse);
}

// The text is still only in the box when Post is clicked, so the click has to bring it into the
// field before the record is posted.
TEST_F(DataControls, PostButtonWritesWhatIsStillBeingTyped) {
    DataSource src;
    src.setDataset(&batch);
    DBEdit descr(nullptr, QStringLiteral("DBEdit1"));
    descr.setDataSource(&src);
    descr.setDataField(QStringLiteral("Besonderhede"));
    DBNavigator nav(nullptr, QStringLiteral("DBNavigator1"));
    nav.setDataSource(&src);
    descr.selectAll();
    typeText(&descr, "Water");
    // The navigator's buttons take no focus, so the box never finished editing.
    test::click(test::findChildByName(&nav, QStringLiteral("Post")));
    EXPECT_EQ(batch.state(), DatasetState::Browse);
    EXPECT_EQ(sql1("SELECT COUNT(*) FROM Bondel WHERE Besonderhede='Water'"), "1");
}

TEST_F(DataControls, SampleWindowScreenshot) {
    GridForm f(accounts);
    f.show();
    accounts.setRecNo(2);
    settle();
    const QString path = QStringLiteral("/tmp/vt_grid_form.png");
    // Stops here if the file cannot be written, since reading it back would then say nothing. An
    // image that fails to load has width 0.
    ASSERT_TRUE(f.grab().save(path));
    EXPECT_GT(QImage(path).width(), 0);
}

namespace {

// The grid's viewport as painted now.
QImage paintedByTheGrid(DBGrid* g) { return g->viewport()->grab().toImage(); }

// The same viewport with every cell painted by the style itself, through a plain QStyledItemDelegate.
QImage paintedByTheStyle(DBGrid* g) {
    // The view does not own its delegate, so the grid's own one survives being replaced. It has to
    // be put back before returning, because the plain one lives on this function's stack.
    QAbstractItemDelegate* own = g->itemDelegate();
    QStyledItemDelegate plain;
    g->setItemDelegate(&plain);
    const QImage out = g->viewport()->grab().toImage();
    g->setItemDelegate(own);
    return out;
}

}  // namespace

TEST_F(DataControls, GridPaintsItsCellsExactlyAsTheStyleDoes) {
    // A long text and a large amount, chosen to overflow the narrow columns below. The dataset was
    // opened before this insert, so it needs the refresh to see the row.
    conn.execute("INSERT INTO Kodelys (GBRek, Rekening, Debiet, Krediet) VALUES "
                 "('100/001', 'Sales of hardware and building material - Branch 2', 1234567.89, NULL)");
    accounts.refresh();
    GridForm f(accounts);
    DBGrid* g = f.DBGrid1;
    f.show();
    settle();
    // Gives access to laidOutCells(), and fails if the grid does not use its own delegate.
    auto* cells = dynamic_cast<GridCellDelegate*>(g->itemDelegate());
    ASSERT_NE(cells, nullptr);

    // Run one after the other on the same grid, so each case also finds the texts laid out for the last.
    struct Case {
        const char* what;
        int descriptionWidth;
        int debitWidth;
        bool wordWrap;
        int pointSize;  // 0: the grid's own font
    };
    const Case cases[] = {
        {"wide columns", 320, 110, true, 0},
        {"narrow columns, long texts wrapped", 90, 50, true, 0},
        {"narrow columns, long texts cut short", 90, 50, false, 0},
        {"wide again, texts cut no longer", 320, 110, false, 0},
        {"a larger font", 200, 80, true, 14},
    };
    // Each case starts from this font, so the larger size does not carry over into a later one.
    const QFont normal = g->font();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g->setColumnWidth(1, c.descriptionWidth);
        g->setColumnWidth(2, c.debitWidth);
        g->setWordWrap(c.wordWrap);
        QFont font = normal;
        if (c.pointSize) font.setPointSize(c.pointSize);
        g->setFont(font);
        settle();
        const QImage first = paintedByTheGrid(g);
        // The first picture may have to lay texts out again after the change of width, wrapping or
        // font; this second one can reuse them. Both must equal the style's picture pixel for
        // pixel.
        const QImage again = paintedByTheGrid(g);
        const QImage style = paintedByTheStyle(g);
        EXPECT_EQ(first, style);
        EXPECT_EQ(again, style) << "painted a second time from the kept texts";
        // Without kept layouts the second picture would prove nothing about reusing them.
        EXPECT_GT(cells->laidOutCells(), 0);
    }
}

TEST_F(DataControls, GridRepaintsACellWhoseValueChanged) {
    GridForm f(accounts);
    DBGrid* g = f.DBGrid1;
    f.show();
    // The current cell is put back here before each picture, so that a difference between pictures
    // comes from the changed text and not from the highlight.
    g->setCurrentIndex(g->model()->index(0, 0));
    settle();
    const QImage before = paintedByTheGrid(g);
    ASSERT_EQ(before, paintedByTheStyle(g));

    // Changed by the program: the row is read again.
    accounts.setRecNo(2);
    accounts.edit();
    accounts.field("Rekening").setString("Bank and cash");
    accounts.post();
    g->setCurrentIndex(g->model()->index(0, 0));
    settle();
    const QImage posted = paintedByTheGrid(g);
    // Both checks are needed: the picture must differ from the old one, which a stale layout would
    // not, and must match what the style paints for the new text.
    EXPECT_NE(posted, before);
    EXPECT_EQ(posted, paintedByTheStyle(g));

    // Typed into the grid: the row shows its edit buffer before it is posted.
    ASSERT_TRUE(g->model()->setData(g->model()->index(2, 2), "77.5"));
    ASSERT_TRUE(editing(accounts));
    g->setCurrentIndex(g->model()->index(0, 0));
    settle();
    EXPECT_EQ(cell(g, 2, 2), "77.50");
    const QImage typed = paintedByTheGrid(g);
    EXPECT_NE(typed, posted);
    EXPECT_EQ(typed, paintedByTheStyle(g));
}

namespace {

// Fusion, counting how often a header caption is measured.
class CountingStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style created here.
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_HeaderSection) ++measured;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    // Mutable because the style function that counts is const.
    mutable int measured = 0;
};

// What a plain header over the same captions, in the same font and style, asks for.
QSize plainHeaderHint(DBGrid* g) {
    QHeaderView plain(Qt::Horizontal);
    plain.setStyle(g->horizontalHeader()->style());
    plain.setFont(g->horizontalHeader()->font());
    plain.setModel(g->model());
    return plain.sizeHint();
}

}  // namespace

// The grid's rows are read again for every document a window opens; the captions along the top are not
// measured again for it, yet the header still follows a caption, font or style that changed.
TEST_F(DataControls, GridHeaderMeasuresACaptionOnceAndFollowsWhatChangesIt) {
    GridForm f(accounts);
    DBGrid* g = f.DBGrid1;
    CountingStyle counting;
    // A widget does not own its style, and this one is destroyed before the form. The header
    // therefore has to be off it by the end of the test.
    g->horizontalHeader()->setStyle(&counting);
    f.show();
    settle();
    EXPECT_EQ(g->horizontalHeader()->sizeHint(), plainHeaderHint(g));
    const int headerHeight = g->horizontalHeader()->height();

    // Reset only now, after the first layout and the plain header have added to the count.
    counting.measured = 0;
    for (int i = 0; i < 3; ++i) {
        accounts.close();
        accounts.open();
        // Asked for outright, so that a header that had forgotten its sizes would have to measure
        // here and be counted.
        g->horizontalHeader()->sizeHint();
        settle();
    }
    EXPECT_EQ(counting.measured, 0) << "the rows read again measured the captions again";
    EXPECT_EQ(g->model()->rowCount(), 3);
    EXPECT_EQ(g->horizontalHeader()->height(), headerHeight);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The changes add up: the larger font is applied to the two-line caption, and the new style to
    // both.
    const Case cases[] = {
        {"a caption over two lines",
         [&] {
             QList<GridColumn> columns = g->columns();
             columns[1].caption = QStringLiteral("Description\nof the account");
             g->setColumns(columns);
         }},
        {"a larger font",
         [&] {
             QFont font = g->horizontalHeader()->font();
             font.setPointSize(font.pointSize() + 8);
             g->horizontalHeader()->setFont(font);
         }},
        {"another style", [&] { g->horizontalHeader()->setStyle(QApplication::style()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QSize before = g->horizontalHeader()->sizeHint();
        c.change();
        settle();
        EXPECT_EQ(g->horizontalHeader()->sizeHint(), plainHeaderHint(g));
        // A second line and a larger font must make the header taller. Another style may give any
        // height, so there only the match with the plain header counts.
        if (std::string(c.what) != "another style") EXPECT_GT(g->horizontalHeader()->sizeHint().height(), before.height());
    }
    g->horizontalHeader()->setStyle(nullptr);
}
