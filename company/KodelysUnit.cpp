/*
 * Maintains the ledger accounts in a grid, with two search boxes, a printed list and a drop-down
 * for the cash-flow code of the current account. Table1 is the shared state: Table4 follows it as
 * its detail and holds the transactions that block a deletion, while KVTable fills the drop-down
 * and backs the checks on closing. A new number is judged by the field's validator, a deletion
 * just before it happens, and the cash-flow codes when the window closes. formShow connects and
 * opens the tables; formCloseQuery closes them once checkAccounts agrees.
 */
#include "KodelysUnit.h"

#include <sqlite3.h>

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <array>

#include "Account.h"
#include "CodeListReport.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "PreviewWindow.h"

TKodelysForm* KodelysForm = nullptr;

namespace {

// One list for both rules: an account that may not be deleted may not lose its number either, since a
// renumbered account could then be deleted under its new number.
constexpr std::array<std::string_view, 11> kProtected = {"500/000", "500/001", "500/002", "501/000",
                                                         "600/000", "700/000", "800/000", "801/000",
                                                         "900/000", "900/001", "900/002"};
// The cash-flow code reserved for account 800/000, and also the highest code checkAccounts lets
// through. That limit is a comparison of texts, so it follows the order of the numbers only while
// codes have the same width and shape.
const char* kVatControlCode = "994/000";

// Whether a table of the dataset's database holds a row whose column equals the value.
bool rowExists(vt::Connection* conn, const char* sql, const std::string& value) {
    if (!conn || !conn->connected()) return false;
    sqlite3_stmt* st = conn->prepare(sql);
    // Bound as a parameter, so quotes in the value need no escaping. SQLITE_TRANSIENT makes SQLite
    // take its own copy of the text.
    sqlite3_bind_text(st, 1, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    // A found row leaves the SELECT unfinished; the reset ends it, so that it does not keep a read
    // open on the database.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return found;
}

void errorBox(const QString& text) { vt::messageDlg(text, vt::MsgType::Error, vt::Buttons::Ok); }

// The cash-flow drop-down: tells the window when its list closes, so the focus can go back to the grid.
class KodeCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> onCloseUp;
    void hidePopup() override {
        // The list is closed before the callback runs, so the callback can move the focus without
        // the popup in the way.
        QComboBox::hidePopup();
        if (onCloseUp) onCloseUp();
    }
};

// The grid stays frozen while the close checks walk the accounts, and is released however they end.
struct FrozenControls {
    vt::Dataset& ds;
    explicit FrozenControls(vt::Dataset& d) : ds(d) { ds.disableControls(); }
    ~FrozenControls() { ds.enableControls(); }
};

}  // namespace

bool isProtectedAccount(std::string_view account) {
    for (std::string_view a : kProtected)
        if (a == account) return true;
    return false;
}

TKodelysForm::TKodelysForm(QWidget* owner) : vt::Form(owner, "KodelysForm") {
    setWindowTitle("General Ledger Account Setup");

    Table1.setBoundFields({"GBRek", "Rekening", "Hoev", "Debiet", "Krediet", "Huidig", "Dae30", "Dae60", "Dae90",
                           "Dae120", "KvRek"});
    Table1.setIndexFieldNames("GBRek");
    // Table4 is limited to the legs of the current account. Table1BeforeDelete depends on this
    // link when it takes an empty Table4 to mean an account without transactions.
    Table4.setMaster(&Table1, "GBRek", "GBRek");
    Table4.setIndexFieldNames("GBRek;Periode;Datum");
    KVTable.setIndexFieldNames("KVRek");
    Table1.setValidator("GBRek", [this](vt::Field f) { GBRekValidate(f); });
    Table1.beforeDelete = [this](vt::Dataset&) { Table1BeforeDelete(); };

    DataSource1 = new vt::DataSource(this, "DataSource1");
    DataSource1->setDataset(&Table1);
    DataSource4 = new vt::DataSource(this, "DataSource4");
    DataSource4->setDataset(&Table4);

    auto* layout = new QVBoxLayout(this);
    DBNavigator1 = new vt::DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(DataSource1);
    DBNavigator1->setVisibleButtons(vt::kGridEditButtons);
    layout->addWidget(DBNavigator1);

    auto* tools = new QHBoxLayout();
    CodeListButton = new QPushButton("Code list", this);
    CodeListButton->setObjectName("CodeListButton");
    Label3 = new QLabel("Search GLAcc", this);
    Label3->setObjectName("Label3");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setMaximumWidth(90);
    Label4 = new QLabel("Search Account", this);
    Label4->setObjectName("Label4");
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    NextButton = new QPushButton("Next", this);
    NextButton->setObjectName("NextButton");
    tools->addWidget(CodeListButton);
    tools->addSpacing(12);
    tools->addWidget(Label3);
    tools->addWidget(Edit1);
    tools->addSpacing(12);
    tools->addWidget(Label4);
    tools->addWidget(Edit2, 1);
    tools->addWidget(NextButton);
    layout->addLayout(tools);

    // The legs grid lies over the accounts grid and is shown only while it explains a refused deletion.
    auto* grids = new QGridLayout();
    DBGrid1 = new vt::DBGrid(this, "DBGrid1");
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setColumns({{"GBRek", "GLAcc", 80}, {"Rekening", "Account", 300}, {"KvRek", "CFAcc", 90}});
    DBGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    DBGrid2 = new vt::DBGrid(this, "DBGrid2");
    DBGrid2->setDataSource(DataSource4);
    DBGrid2->setColumns({{"Datum", "Date", 80}, {"BetaalVerw", "PayRef", 80}, {"Faktuur", "Invoice", 80},
                         {"Besonderhede", "Description", 180}, {"Hoev", "Amount", 70}, {"Debiet", "Debit", 80},
                         {"Krediet", "Credit", 80}});
    DBGrid2->setReadOnly(true);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid2->setToolTip("Dubbelkliek om transaksies te versteek");
    QPalette yellow = DBGrid2->palette();
    yellow.setColor(QPalette::Base, QColor(255, 255, 160));
    yellow.setColor(QPalette::AlternateBase, QColor(255, 255, 160));
    DBGrid2->setPalette(yellow);
    DBGrid2->hide();
    grids->addWidget(DBGrid1, 0, 0);
    grids->addWidget(DBGrid2, 0, 0);
    layout->addLayout(grids, 1);

    // A child of the grid's viewport, so the rectangle visualRect gives for a cell can be used as
    // the geometry of the drop-down without conversion.
    auto* combo = new KodeCombo(DBGrid1->viewport());
    KodeList = combo;
    KodeList->setObjectName("KodeList");
    // Editable so that setEditText can show a code that is not in the list; the line edit is
    // read-only so that the user can not type one.
    KodeList->setEditable(true);
    KodeList->lineEdit()->setReadOnly(true);
    KodeList->setInsertPolicy(QComboBox::NoInsert);
    KodeList->setMaxVisibleItems(15);
    auto* listView = new QTableView(KodeList);
    listView->horizontalHeader()->hide();
    listView->verticalHeader()->hide();
    listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView->setShowGrid(false);
    listView->setMinimumWidth(250);
    KodeList->setModel(new QStandardItemModel(0, 2, KodeList));
    KodeList->setView(listView);
    // Column 0 holds the code and column 1 the name. The closed box therefore shows the code, and
    // findText searches the codes, while the open list shows both.
    KodeList->setModelColumn(0);
    KodeList->hide();
    combo->onCloseUp = [this] { KodeListCloseUp(); };

    auto* bottom = new QHBoxLayout();
    auto* hints = new QVBoxLayout();
    Label1 = new QLabel("Use backspace to clear Cash Flow code", this);
    Label1->setObjectName("Label1");
    Label2 = new QLabel("Use F5 to zoom to a Cash Flow code", this);
    Label2->setObjectName("Label2");
    hints->addWidget(Label1);
    hints->addWidget(Label2);
    ExitButton = new QPushButton("Exit", this);
    ExitButton->setObjectName("ExitButton");
    bottom->addLayout(hints, 1);
    bottom->addWidget(ExitButton, 0, Qt::AlignBottom);
    layout->addLayout(bottom);

    connect(CodeListButton, &QPushButton::clicked, this, &TKodelysForm::CodeListButtonClick);
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
    connect(NextButton, &QPushButton::clicked, this, &TKodelysForm::NextButtonClick);
    connect(ExitButton, &QPushButton::clicked, this, &TKodelysForm::ExitButtonClick);
    connect(DBGrid2, &QAbstractItemView::doubleClicked, this, [this] { DBGrid2DblClick(); });
    connect(KodeList, &QComboBox::activated, this, [this](int i) { kodeListChosen(i); });

    // The drop-down follows the focused cell wherever the grid moves, scrolls or resizes.
    auto place = [this] { QMetaObject::invokeMethod(this, &TKodelysForm::placeKodeList, Qt::QueuedConnection); };
    // The placing is queued, so it runs from the event loop after the grid has dealt with the
    // move, and reads the new position of the cell rather than the old one.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this, place);
    connect(DBGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, place);
    connect(DBGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, place);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, place);
    connect(DataSource1, &vt::DataSource::datasetEvent, this, [this, place](vt::DatasetEvent e) {
        if (e == vt::DatasetEvent::Opened || e == vt::DatasetEvent::DataChanged || e == vt::DatasetEvent::Scrolled ||
            e == vt::DatasetEvent::StateChanged)
            place();
        // The text is brought up to date at once, while the placing waits its turn. After a close
        // there is no row to read, so the drop-down is hidden instead.
        if (e != vt::DatasetEvent::Closed) showKodeListValue();
        if (e == vt::DatasetEvent::Closed) KodeList->hide();
    });
    DBGrid1->installEventFilter(this);
    // Keys can reach the combo box or its line edit, and eventFilter treats both alike, so both
    // are watched.
    KodeList->installEventFilter(this);
    KodeList->lineEdit()->installEventFilter(this);

    resize(640, 560);
    created();
}

TKodelysForm::~TKodelysForm() {
    // The data sources belong to the window as child objects and are destroyed after its own
    // members. They let go of the tables here, while the tables still exist, and Table4 lets go of
    // its master for the same reason.
    DataSource1->setDataset(nullptr);
    DataSource4->setDataset(nullptr);
    Table4.setMaster(nullptr, {}, {});
}

void TKodelysForm::formShow() {
    vt::Connection* year = FormData ? &FormData->ConnectionYear : nullptr;
    // Without an open year the tables stay closed; the commands and checks test active() and then
    // do nothing.
    if (!year || !year->connected()) return;
    // Table1 is opened before Table4, its detail. All three must be open before fillKodeList,
    // which reads KVTable and then shows the code of Table1's current row.
    for (vt::Dataset* ds : {&KVTable, &Table1, &Table4}) {
        ds->setConnection(year);
        if (!ds->active()) ds->open();
    }
    fillKodeList();
    DBGrid2->hide();
}

// ------------------------------------------------------------------------------------------ checks

void TKodelysForm::GBRekValidate(vt::Field f) {
    // The tests run from form to duplicate to the rules for the old number. Each refusal shows its
    // own message and then throws vt::Abort, which kodeListChosen and clearKodeList catch without
    // a second message.
    const std::string no = f.asString();
    if (!vt::isValidAccountNo(no)) {
        errorBox("Account number is invalid");
        throw vt::Abort();
    }
    std::string old;
    // recNo counts from 1 and valueAt from 0, so record 5 is read as row 4. For an inserted
    // account old stays empty.
    if (Table1.state() == vt::DatasetState::Edit && Table1.recNo() > 0)
        old = Table1.valueAt(Table1.recNo() - 1, f.index()).toString();
    // Must come before the duplicate test, which would find the account's own row and refuse a
    // number that has not changed.
    if (!old.empty() && old == no) return;
    if (rowExists(Table1.connection(), "SELECT 1 FROM \"Kodelys\" WHERE \"GBRek\" = ?", no)) {
        errorBox("Account number already exists");
        throw vt::Abort();
    }
    // A new account has no earlier number that legs or code could refer to, so the remaining rules
    // do not concern it.
    if (old.empty()) return;
    // Legs, and the code that names these accounts, would be left pointing at a number that is gone.
    if (isProtectedAccount(old)) {
        errorBox("This account is a checking account and its number can not be changed");
        throw vt::Abort();
    }
    if (rowExists(Table1.connection(), "SELECT 1 FROM \"Transaksies\" WHERE \"GBRek\" = ? LIMIT 1", old)) {
        errorBox("There are transactions in this account and its number can not be changed");
        throw vt::Abort();
    }
}

void TKodelysForm::Table1BeforeDelete() {
    const std::string no = Table1.field("GBRek").asString();
    // Refuses by throwing, here and below, instead of showing a box itself. The protected accounts
    // are turned down even when they have no transactions.
    if (isProtectedAccount(no)) throw EFout("This account is a checking account and can not be deleted");
    if (!Table4.active()) {
        Table4.setConnection(Table1.connection());
        Table4.open();
    } else {
        // Read again, so that legs added since Table4 was opened count as well.
        Table4.refresh();
    }
    if (!Table4.isEmpty()) {
        // The legs now cover the accounts until a double-click or the next formShow hides them.
        // While they are visible placeKodeList keeps the drop-down away.
        DBGrid2->show();
        DBGrid2->raise();
        throw EFout("There are transactions in this account!");
    }
}

bool TKodelysForm::checkAccounts() {
    if (!Table1.active()) return true;
    // A row still being edited is posted first, because the walks below leave it and must judge
    // what was typed. A post that returns false or throws keeps the window open.
    if (Table1.state() == vt::DatasetState::Edit || Table1.state() == vt::DatasetState::Insert) {
        DataSource1->updateRecord();
        try {
            if (!Table1.post()) return false;
        } catch (const std::exception& e) {
            errorBox(QString::fromStdString(e.what()));
            return false;
        }
    }
    if (!KVTable.active()) {
        KVTable.setConnection(Table1.connection());
        KVTable.open();
    }
    // The message is only collected inside the block and shown after it, when the grid has been
    // released again.
    QString failure;
    {
        FrozenControls frozen(Table1);
        auto cashFlowMissing = [](const std::string& c, const std::string& name) {
            return QString::fromStdString("Cash Flow account '" + c + "' which was specified for '" + name +
                                          "' doesn't exist - Please correct");
        };
        // The first pass only asks whether each code exists; an empty code is allowed. The second
        // pass starts when all codes were found, so a missing code on the last account is reported
        // before a broken rule on the first.
        for (Table1.first(); !Table1.eof() && failure.isEmpty(); Table1.next()) {
            const std::string c = Table1.field("KvRek").asString();
            if (!c.empty() && !KVTable.findKey({vt::Value(c)}))
                failure = cashFlowMissing(c, Table1.field("Rekening").asString());
            // Leaves before next() runs, so the table stays on the account that has to be
            // corrected.
            if (!failure.isEmpty()) break;
        }
        if (failure.isEmpty()) {
            for (Table1.first(); !Table1.eof(); Table1.next()) {
                const std::string c = Table1.field("KvRek").asString();
                const std::string acc = Table1.field("GBRek").asString();
                // For account 610/000 the code 994/000 fails as reserved, 120/000 fails because
                // its last three characters are 000, 995/001 fails as greater than 994/000, and
                // 120/001 passes. Account 800/000 may have 994/000 or no code; 120/001 there gets
                // as far as the last test and fails.
                if (c == kVatControlCode && acc != "800/000")
                    failure = "VAT control account must be '994/000'";
                else if (c != kVatControlCode && c.size() >= 7 && c.substr(4, 3) == "000")
                    failure = cashFlowMissing(c, Table1.field("Rekening").asString());
                else if (c > kVatControlCode)
                    failure = "Cash Flow accounts greater than '994/000' are not allowed - Please correct";
                else if (acc == "800/000" && !c.empty() && c != kVatControlCode)
                    failure = "VAT control account must be '994/000'";
                if (!failure.isEmpty()) break;
            }
        }
    }
    if (!failure.isEmpty()) {
        errorBox(failure);
        return false;
    }
    return true;
}

void TKodelysForm::formCloseQuery(bool& canClose) {
    canClose = checkAccounts();
    if (!canClose) return;
    // Reached only when the checks agree; after a refusal the tables stay open for the correction.
    // The detail Table4 is closed before its master.
    KodeList->hide();
    KVTable.close();
    Table4.close();
    Table1.close();
}

// ------------------------------------------------------------------------------------------ commands

void TKodelysForm::ExitButtonClick() { close(); }

void TKodelysForm::DBGrid2DblClick() { DBGrid2->hide(); }

// Jumps to an account whose number begins with the typed text, so "50" can find 500/000. Clearing
// the box goes back to the first account.
void TKodelysForm::Edit1Change() {
    if (!Table1.active()) return;
    const std::string text = Edit1->text().toStdString();
    vt::LocateOptions opt;
    opt.partialKey = true;
    if (text.empty())
        Table1.first();
    else
        Table1.locate("GBRek", {vt::Value(text)}, opt);
}

// Matches the beginning of the name without regard to case. NextButtonClick is wider and finds the
// text anywhere in the name.
void TKodelysForm::Edit2Change() {
    if (!Table1.active()) return;
    const std::string text = Edit2->text().toStdString();
    vt::LocateOptions opt;
    opt.partialKey = true;
    opt.caseInsensitive = true;
    if (text.empty())
        Table1.first();
    else
        Table1.locate("Rekening", {vt::Value(text)}, opt);
}

void TKodelysForm::NextButtonClick() {
    if (!Table1.active() || Table1.isEmpty()) return;
    FrozenControls frozen(Table1);
    // Stepping on first keeps a repeated click from finding the same account again. From record 3
    // of 10 the search covers records 4 to 10 and does not start over at the top.
    Table1.next();
    const int remembered = Table1.recNo();
    const QString text = Edit2->text();
    const int name = Table1.fieldIndex("Rekening");
    if (!text.isEmpty()) {
        for (int r = remembered; r <= Table1.recordCount(); ++r) {
            // Reads the row through valueAt, so the table itself moves only once a match is known.
            if (QString::fromStdString(Table1.valueAt(r - 1, name).toString()).contains(text, Qt::CaseInsensitive)) {
                Table1.setRecNo(r);
                return;
            }
        }
    }
    // Reached with an empty search box or without a match: the button then just moves one row on.
    Table1.setRecNo(remembered);
}

void TKodelysForm::CodeListButtonClick() {
    if (!Table1.active()) return;
    // Opened the first time a list is asked for and read again after that, so the heading shows
    // the company's present details.
    if (!FirmaTable.active() && Table1.connection()) {
        FirmaTable.setConnection(Table1.connection());
        FirmaTable.open();
    } else if (FirmaTable.active()) {
        FirmaTable.refresh();
    }
    auto report = makeCodeListReport(Table1, companyHeading(&FirmaTable));
    vt::report::showPreview(*report, this);
}

// ----------------------------------------------------------------------------- cash-flow drop-down

void TKodelysForm::fillKodeList() {
    // The cast holds because the constructor gives the combo box a QStandardItemModel; another
    // model type there would break it here and in kodeListChosen.
    auto* model = static_cast<QStandardItemModel*>(KodeList->model());
    model->removeRows(0, model->rowCount());
    if (!KVTable.active()) return;
    const int code = KVTable.fieldIndex("KVRek");
    const int name = KVTable.fieldIndex("Rekening");
    for (int r = 0; r < KVTable.recordCount(); ++r) {
        QList<QStandardItem*> row;
        row << new QStandardItem(QString::fromStdString(KVTable.valueAt(r, code).toString()))
            << new QStandardItem(QString::fromStdString(KVTable.valueAt(r, name).toString()));
        // The model takes ownership of the items, and removeRows deletes them at the next filling.
        model->appendRow(row);
    }
    if (auto* view = qobject_cast<QTableView*>(KodeList->view())) {
        view->setColumnWidth(0, 70);
        view->horizontalHeader()->setStretchLastSection(true);
    }
    showKodeListValue();
}

void TKodelysForm::showKodeListValue() {
    if (!Table1.active() || Table1.isEmpty()) {
        KodeList->setEditText({});
        return;
    }
    const QString code = QString::fromStdString(Table1.field("KvRek").asString());
    // Gives -1 for a code that is not in the list; the current index then stays as it was and only
    // the text below changes.
    const int i = KodeList->findText(code, Qt::MatchExactly);
    if (i >= 0 && !code.isEmpty()) KodeList->setCurrentIndex(i);
    // Set last, because setCurrentIndex puts the text of its own item in the box. Neither call
    // emits activated, so showing a value does not write it back through kodeListChosen.
    KodeList->setEditText(code);
}

void TKodelysForm::placeKodeList() {
    // Hidden first and shown again only at the end, so every early return leaves no drop-down over
    // the wrong cell.
    KodeList->hide();
    if (!Table1.active() || DBGrid2->isVisible()) return;
    const QModelIndex cur = DBGrid1->currentIndex();
    if (!cur.isValid()) return;
    // The column is recognised by its title, which must stay equal to the one given to DBGrid1 in
    // the constructor; with another title the drop-down would no longer appear.
    const QString caption = DBGrid1->model()->headerData(cur.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    if (caption != "CFAcc") return;
    const QRect cell = DBGrid1->visualRect(cur);
    // A current cell that has been scrolled out of view gets no drop-down.
    if (!cell.isValid() || !DBGrid1->viewport()->rect().intersects(cell)) return;
    KodeList->setGeometry(cell.left(), cell.top(), DBGrid1->columnWidth(cur.column()), cell.height());
    showKodeListValue();
    KodeList->show();
    KodeList->raise();
}

void TKodelysForm::kodeListChosen(int index) {
    if (!Table1.active() || index < 0) return;
    auto* model = static_cast<QStandardItemModel*>(KodeList->model());
    const std::string code = model->item(index, 0)->text().toStdString();
    try {
        // The row must be in edit state before the field is set; when that is refused the code
        // stays as it was. The change is not posted here.
        if (!DataSource1->beginEdit()) return;
        Table1.field("KvRek").setString(code);
    } catch (const vt::Abort&) {
    } catch (const std::exception& e) {
        errorBox(QString::fromStdString(e.what()));
    }
    // Shows what the row holds now, so a code that was refused with an exception does not stay in
    // the box as if it had been taken.
    showKodeListValue();
}

void TKodelysForm::clearKodeList() {
    if (!Table1.active() || Table1.isEmpty()) return;
    try {
        if (!DataSource1->beginEdit()) return;
        // An account without a cash-flow code is valid, and checkAccounts lets an empty one pass.
        Table1.field("KvRek").clear();
    } catch (const vt::Abort&) {
    } catch (const std::exception& e) {
        errorBox(QString::fromStdString(e.what()));
    }
    showKodeListValue();
}

bool TKodelysForm::dropKodeList() {
    // The drop-down is visible only over a CFAcc cell. Elsewhere the result is false, and
    // eventFilter passes F5 on to the base class.
    if (!KodeList->isVisible()) return false;
    KodeList->setFocus();
    KodeList->showPopup();
    return true;
}

void TKodelysForm::KodeListCloseUp() {
    // The list can also close while the window is going away, and then the focus is left alone.
    if (isVisible()) DBGrid1->setFocus();
}

bool TKodelysForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease && watched == DBGrid1) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F5 && dropKodeList()) return true;
    }
    if (event->type() == QEvent::KeyPress && (watched == KodeList || watched == KodeList->lineEdit())) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Both keys empty the whole code, not one character. Returning true keeps the key from the
        // line edit and the combo box.
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            clearKodeList();
            return true;
        }
    }
    return vt::Form::eventFilter(watched, event);
}
