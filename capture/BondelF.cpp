/*
 * Runs the bank batch window, where payments, deposits and their recurring lines are typed, copied
 * or imported, then printed or posted to the general ledger for the chosen cash book. The pages
 * are Dataset views told apart by `Tipe`; those linked to GBTable follow it when another cash book
 * is chosen. Saving a payment or deposit remembers its fields for the next new line, spreads its
 * Recon mark over its reference group and refreshes views and totals. The widgets must exist
 * before the datasets are bound, and the datasets must be open before the cash book list is
 * filled. `posting_` keeps other commands out while a posting runs.
 */
#include "BondelF.h"

#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <filesystem>

#include "BTWZoemUnit.h"
#include "BTWunit.h"
#include "BatchLineRules.h"
#include "BondelReport.h"
#include "ReconF.h"
#include "CaptureGrid.h"
#include "CashFlowSettingsHook.h"
#include "CodeListReport.h"
#include "Connection.h"
#include "CostOpstelF.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "Dialogs.h"
#include "GBZoemUnit.h"
#include "HerBondelF.h"
#include "KVZoemUnit.h"
#include "KodelysUnit.h"
#include "KosteZoemUnit.h"
#include "PerZoemUnit.h"
#include "PeriodeOpstelF.h"
#include "PreviewWindow.h"
#include "ProgramFolder.h"
#include "RecurringBatch.h"
#include "VatBasis.h"
#include "YearContext.h"

using namespace vt;
using capture::BatchPage;

// The destructor clears this pointer only if it still names the window being destroyed, so a newer
// window is not forgotten by mistake.
TBondelForm* BondelForm = nullptr;

namespace {

const char* kNoCashBook = "There is no cash book in the chart of accounts";
const QString kAccountMask = QStringLiteral("!999/999;1;_");

QPushButton* commandButton(QWidget* owner, const char* name, const QString& text) {
    auto* b = new QPushButton(text, owner);
    b->setObjectName(name);
    // In a dialog Qt may let Enter press an auto-default button. These buttons include clearing
    // and posting, so they must be pressed on purpose.
    b->setAutoDefault(false);
    b->setMinimumHeight(30);
    return b;
}

QLabel* label(QWidget* owner, const char* name, const QString& text) {
    auto* l = new QLabel(text, owner);
    l->setObjectName(name);
    return l;
}

QCheckBox* checkBox(QWidget* owner, const char* name, const QString& text, bool checked) {
    auto* c = new QCheckBox(text, owner);
    c->setObjectName(name);
    c->setChecked(checked);
    return c;
}

// The item is checkable so that sortBy can tick the order in force. The items are not in an
// exclusive group, so sortBy has to untick the others itself.
QAction* sortItem(QMenu* menu, const char* name, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setCheckable(true);
    return a;
}

// The columns of the payment and deposit grids, and of the recurring grids, in design order.
QList<GridColumn> lineColumns(bool depositMask) {
    // The field names are more than headings: GridKeyUp chooses its lookup by them, and
    // removeOptionalColumns drops `KVRek` and `KosteKode` by them. Only the deposit grid puts the
    // mask on `RekNo`, while `KVRek` has it in both.
    return {
        {"RekNo", "RekNo", 78, false, {}, depositMask ? kAccountMask : QString()},
        {"Periode", "Periode", 52},
        {"Datum", "Datum", 88},
        {"KVRek", "KVRek", 74, false, {}, kAccountMask},
        {"KosteKode", "KosteKode", 92},
        {"Verw", "Verw", 120},
        {"Faktuur", "Faktuur", 110},
        {"BTW", "BTW", 44},
        {"Inklusief", "Inklusief", 100},
        {"Eksklusief", "Eksklusief", 100, true},
        {"Recon", "Recon", 52},
        {"Besonderhede", "Besonderhede", 260},
    };
}

// The same fields as lineColumns, except `Datum`: a recurring line gets its date from the
// afterInsert handlers and the grid does not show it.
QList<GridColumn> recurringColumns() {
    return {
        {"RekNo", "RekNo", 78},       {"Periode", "Periode", 52},   {"KVRek", "KVRek", 74},
        {"KosteKode", "KosteKode", 92}, {"Verw", "Verw", 120},      {"Faktuur", "Faktuur", 110},
        {"BTW", "BTW", 44},           {"Inklusief", "Inklusief", 100}, {"Eksklusief", "Eksklusief", 100, true},
        {"Recon", "Recon", 52},       {"Besonderhede", "Besonderhede", 260},
    };
}

// The English column titles, by field; the recurring grids call the period their day.
QString columnTitle(const QString& field, bool recurring) {
    static const std::pair<const char*, const char*> titles[] = {
        {"RekNo", "AccNo"},        {"Periode", "Period"},    {"Datum", "Date"},      {"KVRek", "CFAcc"},
        {"KosteKode", "CostAcc"},  {"Verw", "Reference"},    {"Faktuur", "Invoice"}, {"BTW", "VAT"},
        {"Inklusief", "Inclusive"}, {"Eksklusief", "Exclusive"}, {"Recon", "Recon"}, {"Besonderhede", "Description"},
    };
    if (recurring && field == "Periode") return "Day";
    for (const auto& [f, t] : titles)
        if (field == f) return t;
    // A field without a title in the list is shown under its own name, so a new column still gets
    // a heading.
    return field;
}

// References are told apart without regard to (ASCII) case, as the posting groups them.
bool sameReference(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // With this, `inv/12` and `INV/12` belong to one group, while `INV/12` and `INV/012` already
    // differ in length. Bytes outside a to z are compared as they stand, so an accented small
    // letter and its capital stay different.
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// NULL and empty text both become "no value", so a field that was emptied in the grid and one that
// was never filled in look the same to the posting and copying code.
std::optional<std::string> textOf(const Value& v) {
    if (v.isNull()) return std::nullopt;
    std::string s = v.toString();
    if (s.empty()) return std::nullopt;
    return s;
}

}  // namespace

TBondelForm::TBondelForm(QWidget* owner) : Form(owner, "BondelForm") {
    setWindowTitle("Bondels");

    // The sources are made first because buildPages hands them to the grids and navigators it
    // creates.
    GBSource = new DataSource(this, "GBSource");
    GBSource->setDataset(&GBTable);
    BetSource = new DataSource(this, "BetSource");
    BetSource->setDataset(&BetTable);
    DepSource = new DataSource(this, "DepSource");
    DepSource->setDataset(&DepTable);
    BetBondelSource = new DataSource(this, "BetBondelSource");
    BetBondelSource->setDataset(&BetBondelTable);
    DepBondelSource = new DataSource(this, "DepBondelSource");
    DepBondelSource->setDataset(&DepBondelTable);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 8);
    root->setSpacing(6);

    auto* top = new QHBoxLayout;
    Label1 = label(this, "Label1", "KASBOEK");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    RekList = new QComboBox(this);
    RekList->setObjectName("RekList");
    RekList->setMinimumWidth(360);
    Label7 = label(this, "Label7", QString());
    QFont big = bold;
    big.setPointSizeF(big.pointSizeF() * 1.3);
    Label7->setFont(big);
    top->addWidget(Label1);
    top->addWidget(RekList);
    top->addStretch(1);
    top->addWidget(Label7);
    root->addLayout(top);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    root->addWidget(PageControl1, 1);
    // The pages must be built before the connects below, which use their buttons, check boxes and
    // menu actions. Button5, Button6 and the BitBtn buttons are not in that list because the page
    // builders connect them themselves.
    buildPages();

    Panel7 = new QFrame(this);
    Panel7->setObjectName("Panel7");
    auto* bottom = new QHBoxLayout(Panel7);
    bottom->setContentsMargins(0, 0, 0, 0);
    Label2 = label(Panel7, "Label2", "F5 - Zoem  F6 - Byvoeg");
    Label3 = label(Panel7, "Label3",
                   "Die gebruik van kontantvloei (KvRek) en Kosteberekening (KosteKode) is opsioneel");
    Label3->setStyleSheet("color: #555;");
    CloseButton = commandButton(Panel7, "CloseButton", "UITGANG");
    CloseButton->setMinimumWidth(110);
    bottom->addWidget(Label2);
    bottom->addSpacing(24);
    bottom->addWidget(Label3);
    bottom->addStretch(1);
    bottom->addWidget(CloseButton);
    root->addWidget(Panel7);

    connect(RekList, &QComboBox::activated, this, [this] { RekListChange(); });
    connect(CloseButton, &QPushButton::clicked, this, &TBondelForm::CloseButtonClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TBondelForm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TBondelForm::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TBondelForm::SpeedButton3Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TBondelForm::SpeedButton4Click);
    connect(Button1, &QPushButton::clicked, this, &TBondelForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TBondelForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TBondelForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TBondelForm::Button4Click);
    connect(Button7, &QPushButton::clicked, this, &TBondelForm::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TBondelForm::Button8Click);
    connect(Reference1, &QAction::triggered, this, &TBondelForm::Reference1Click);
    connect(Date1, &QAction::triggered, this, &TBondelForm::Date1Click);
    connect(Period1, &QAction::triggered, this, &TBondelForm::Period1Click);
    connect(AccNo1, &QAction::triggered, this, &TBondelForm::AccNo1Click);
    connect(Reference2, &QAction::triggered, this, &TBondelForm::Reference2Click);
    connect(Date2, &QAction::triggered, this, &TBondelForm::Date2Click);
    connect(Period2, &QAction::triggered, this, &TBondelForm::Period2Click);
    connect(AccNo2, &QAction::triggered, this, &TBondelForm::AccNo2Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TBondelForm::CheckBox2Click);
    connect(CheckBox7, &QCheckBox::toggled, this, &TBondelForm::CheckBox7Click);
    connect(CheckBox3, &QCheckBox::toggled, this, &TBondelForm::CheckBox3Click);
    connect(CheckBox6, &QCheckBox::toggled, this, &TBondelForm::CheckBox6Click);
    // The total belongs to the reference of the current line, not to the page as a whole, so it is
    // worked out again at each event of the page's dataset.
    connect(BetSource, &DataSource::datasetEvent, this, [this] { BerekenBetalingsTotale(); });
    connect(DepSource, &DataSource::datasetEvent, this, [this] { BerekenDepositoTotale(); });
    // One key handler serves the four line grids. The grid pointer is captured by value, since a
    // reference to the loop variable would no longer be valid when a key is pressed.
    for (DBGrid* g : {BetGrid, DepGrid, BetBondelGrid, DepBondelGrid})
        g->onKeyPress = [this, g](QKeyEvent* e) { return GridKeyUp(g, e); };

    created();
}

// The line views are unlinked first, so that none of them still has GBTable as its master when
// GBTable closes. A view added to the window belongs in the second list, and in the first as well
// if it is linked.
TBondelForm::~TBondelForm() {
    for (Dataset* ds : {&BetTable, &DepTable, &BetBondelTable, &DepBondelTable, &BBTable, &DBTable, &Table1})
        ds->setMaster(nullptr, {}, {});
    for (Dataset* ds : {&GBTable, &BetTable, &DepTable, &BetBondelTable, &DepBondelTable, &BBTable, &DBTable, &Table1,
                        &Table2, &LysTable, &BTWTable, &KVTable, &KosteTable, &PeriodeTable}) {
        // A line still open at this point is dropped, not saved. Saving it would run the save
        // handlers on a window that is being taken down.
        if (editing(*ds)) ds->cancel();
        ds->close();
    }
    if (BondelForm == this) BondelForm = nullptr;
}

QWidget* TBondelForm::buildBatchPage(QWidget* page, DBGrid* grid, DBNavigator* nav, QWidget* commands) {
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(6, 6, 6, 6);
    l->addWidget(nav, 0, Qt::AlignLeft);
    l->addWidget(grid, 1);
    l->addWidget(commands);
    return page;
}

// Creates the tabs and the widgets on them, without reading data. The order of the makePage calls
// is the order of the tabs, so Import (TabSheet6) stands before Bank File (TabSheet5) whatever
// their numbers say.
void TBondelForm::buildPages() {
    auto makePage = [this](const char* name, const QString& caption) {
        auto* w = new QWidget(PageControl1);
        w->setObjectName(name);
        PageControl1->addTab(w, caption);
        return w;
    };
    TabSheet1 = makePage("TabSheet1", "Payments");
    TabSheet2 = makePage("TabSheet2", "Deposits");
    TabSheet3 = makePage("TabSheet3", "Recurring Payments");
    TabSheet4 = makePage("TabSheet4", "Recurring Deposits");
    TabSheet6 = makePage("TabSheet6", "Import");
    TabSheet5 = makePage("TabSheet5", "Bank File");
    TabSheet7 = makePage("TabSheet7", "Import Rules");
    TabSheet8 = makePage("TabSheet8", "Copy Fields");

    auto makeGrid = [](QWidget* page, const char* name, DataSource* source, const QList<GridColumn>& cols) {
        auto* g = new DBGrid(page, name);
        g->setDataSource(source);
        g->setColumns(cols);
        g->horizontalHeader()->setStretchLastSection(true);
        g->setAlternatingRowColors(true);
        g->verticalHeader()->setDefaultSectionSize(24);
        return g;
    };
    auto makeNav = [](QWidget* page, const char* name, DataSource* source) {
        auto* n = new DBNavigator(page, name);
        n->setDataSource(source);
        n->setVisibleButtons(kGridEditButtons);
        return n;
    };
    // `total` may be null, as it is for the recurring pages, which show no running total. The
    // stretch between the two button lists pushes the printing and posting buttons to the far
    // edge, away from the clearing button.
    auto commandRow = [](QWidget* page, QLabel* total, std::initializer_list<QWidget*> left,
                         std::initializer_list<QWidget*> right) {
        auto* row = new QWidget(page);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 0);
        if (total) {
            total->setMinimumWidth(260);
            QFont f = total->font();
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 1.15);
            total->setFont(f);
            h->addWidget(total);
        }
        for (QWidget* w : left) h->addWidget(w);
        h->addStretch(1);
        for (QWidget* w : right) h->addWidget(w);
        return row;
    };

    BetGrid = makeGrid(TabSheet1, "BetGrid", BetSource, lineColumns(false));
    DBNavigator1 = makeNav(TabSheet1, "DBNavigator1", BetSource);
    BetTotaalLabel = label(TabSheet1, "BetTotaalLabel", QString());
    Button7 = commandButton(TabSheet1, "Button7", "Sort");
    Button1 = commandButton(TabSheet1, "Button1", "Clear all payments");
    BitBtn1 = commandButton(TabSheet1, "BitBtn1", "Enter recurring payments");
    Button5 = commandButton(TabSheet1, "Button5", "Reconciliation");
    SpeedButton3 = commandButton(TabSheet1, "SpeedButton3", "Druk bondel");
    SpeedButton1 = commandButton(TabSheet1, "SpeedButton1", "Pos na Grootboek");
    buildBatchPage(TabSheet1, BetGrid, DBNavigator1,
                   commandRow(TabSheet1, BetTotaalLabel, {Button7, Button1, BitBtn1, Button5}, {SpeedButton3, SpeedButton1}));

    DepGrid = makeGrid(TabSheet2, "DepGrid", DepSource, lineColumns(true));
    DBNavigator2 = makeNav(TabSheet2, "DBNavigator2", DepSource);
    DepTotaalLabel = label(TabSheet2, "DepTotaalLabel", QString());
    Button8 = commandButton(TabSheet2, "Button8", "Sort");
    Button2 = commandButton(TabSheet2, "Button2", "Clear all deposits");
    BitBtn2 = commandButton(TabSheet2, "BitBtn2", "Enter recurring deposits");
    Button6 = commandButton(TabSheet2, "Button6", "Reconciliation");
    SpeedButton4 = commandButton(TabSheet2, "SpeedButton4", "Druk bondel");
    SpeedButton2 = commandButton(TabSheet2, "SpeedButton2", "Pos na Grootboek");
    buildBatchPage(TabSheet2, DepGrid, DBNavigator2,
                   commandRow(TabSheet2, DepTotaalLabel, {Button8, Button2, BitBtn2, Button6}, {SpeedButton4, SpeedButton2}));

    BetBondelGrid = makeGrid(TabSheet3, "BetBondelGrid", BetBondelSource, recurringColumns());
    DBNavigator3 = makeNav(TabSheet3, "DBNavigator3", BetBondelSource);
    Button3 = commandButton(TabSheet3, "Button3", "Clear all recurring payments");
    buildBatchPage(TabSheet3, BetBondelGrid, DBNavigator3, commandRow(TabSheet3, nullptr, {Button3}, {}));

    DepBondelGrid = makeGrid(TabSheet4, "DepBondelGrid", DepBondelSource, recurringColumns());
    DBNavigator4 = makeNav(TabSheet4, "DBNavigator4", DepBondelSource);
    Button4 = commandButton(TabSheet4, "Button4", "Clear all recurring deposits");
    buildBatchPage(TabSheet4, DepBondelGrid, DBNavigator4, commandRow(TabSheet4, nullptr, {Button4}, {}));

    for (QPushButton* b : {SpeedButton1, SpeedButton2}) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        b->setMinimumWidth(200);
    }
    for (QPushButton* b : {SpeedButton3, SpeedButton4}) b->setMinimumWidth(120);

    // Both pages open the reconciliation window over the bank batch window.
    for (QPushButton* b : {Button5, Button6}) connect(b, &QPushButton::clicked, this, [] { showReconciliation(); });

    // This call has to come after the makePage calls and after BitBtn1 and BitBtn2 are made: it
    // fills TabSheet5, TabSheet6 and TabSheet7, and it connects those two buttons as well.
    buildImportPages();

    auto* copy = new QGridLayout(TabSheet8);
    copy->setContentsMargins(24, 18, 24, 18);
    copy->setHorizontalSpacing(30);
    copy->setVerticalSpacing(10);
    Label4 = label(TabSheet8, "Label4", "Copy field of previous line ");
    QFont heading = Label4->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    Label4->setFont(heading);
    // These starting states already agree with the rules in the click handlers: Date is on and
    // Today's date off, Increment is on and Reference number off. The handlers are connected only
    // after buildPages returns, so nothing corrects a contradictory pair set here.
    CheckBox1 = checkBox(TabSheet8, "CheckBox1", "Period number", true);
    CheckBox2 = checkBox(TabSheet8, "CheckBox2", "Date", true);
    CheckBox3 = checkBox(TabSheet8, "CheckBox3", "Reference number", false);
    CheckBox4 = checkBox(TabSheet8, "CheckBox4", "VAT", true);
    CheckBox5 = checkBox(TabSheet8, "CheckBox5", "Description", true);
    CheckBox6 = checkBox(TabSheet8, "CheckBox6", "Increment", true);
    CheckBox7 = checkBox(TabSheet8, "CheckBox7", "Today's date", false);
    Label5 = label(TabSheet8, "Label5",
                   "Example of a reference number that will increment : State234/3  next ref = State234/4. "
                   "The reference number must contain a '/', with the increment after the '/'.");
    Label5->setWordWrap(true);
    copy->addWidget(Label4, 0, 0, 1, 2);
    copy->addWidget(CheckBox1, 1, 0);
    copy->addWidget(CheckBox2, 2, 0);
    copy->addWidget(CheckBox7, 2, 1);
    copy->addWidget(CheckBox3, 3, 0);
    copy->addWidget(CheckBox6, 3, 1);
    copy->addWidget(CheckBox4, 4, 0);
    copy->addWidget(CheckBox5, 5, 0);
    copy->addWidget(Label5, 6, 0, 1, 3);
    copy->setColumnStretch(2, 1);
    copy->setRowStretch(7, 1);

    PM_SortPayments = new QMenu(this);
    PM_SortPayments->setObjectName("PM_SortPayments");
    Reference1 = sortItem(PM_SortPayments, "Reference1", "Reference");
    Date1 = sortItem(PM_SortPayments, "Date1", "Date");
    Period1 = sortItem(PM_SortPayments, "Period1", "Period");
    AccNo1 = sortItem(PM_SortPayments, "AccNo1", "AccNo");
    PM_SortDeposits = new QMenu(this);
    PM_SortDeposits->setObjectName("PM_SortDeposits");
    Reference2 = sortItem(PM_SortDeposits, "Reference2", "Reference");
    Date2 = sortItem(PM_SortDeposits, "Date2", "Date");
    Period2 = sortItem(PM_SortDeposits, "Period2", "Period");
    AccNo2 = sortItem(PM_SortDeposits, "AccNo2", "AccNo");
}

// ------------------------------------------------------------------------------------- create and show

void TBondelForm::formCreate() {
    ToEng();
    // The optional column settings and the VAT basis are both read from the folder in which the
    // year's database lies.
    yearFolder_ = std::filesystem::path(FormData->ConnectionYear.database()).parent_path();
    // fillRekList reads the accounts from GBTable, so the datasets must be open before it runs.
    // Choosing the first cash book then moves GBTable, and the linked pages with it.
    bindDatasets();
    fillRekList();
    if (RekList->count() > 0) {
        RekList->setCurrentIndex(0);
        RekListChange();
    } else {
        // Without a cash book no batch can be chosen: the pages of a cash book stay empty and closed to
        // typing, and their commands say why.
        for (DataSource* s : {BetSource, DepSource, BetBondelSource}) s->setDataset(nullptr);
        // DepBondelGrid is left out on purpose: its view is not linked to a cash book, so
        // recurring deposits can be typed without one. Button4 can clear them without one for the
        // same reason.
        for (DBGrid* g : {BetGrid, DepGrid, BetBondelGrid}) g->setReadOnly(true);
    }
    PageControl1->setCurrentWidget(TabSheet1);
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
    removeOptionalColumns();
}

// Gives the datasets their filter, order, cash book link and handlers, and opens them only in the
// last loop. A view therefore shows just its own lines from its first read, and calculated fields
// are known before any row is loaded.
void TBondelForm::bindDatasets() {
    Connection* year = &FormData->ConnectionYear;
    GBTable.setIndexFieldNames("GBRek");
    auto batch = [this](Dataset& ds, const char* filter, const char* order, bool linked) {
        ds.setFilter(filter);
        ds.setFiltered(true);
        ds.setIndexFieldNames(order);
        if (linked) ds.setMaster(&GBTable, "GBRek", "GBRek");
    };
    // `Tipe` says which page a line belongs to: 0 payments, 1 deposits, 2 recurring payments, 3
    // recurring deposits. The afterInsert handlers below give a new line the number of its page;
    // with a different number it would fall outside the filter of the view in which it was typed.
    batch(BetTable, "( Tipe = 0 )", "GBRek;Verw", true);
    batch(DepTable, "( Tipe = 1 )", "GBRek;Verw", true);
    batch(BetBondelTable, "( Tipe = 2 )", "GBRek", true);
    // This view has no link to GBTable, so it shows the recurring deposits of all cash books,
    // whichever one is chosen in RekList.
    batch(DepBondelTable, "( Tipe = 3 )", "GBRek", false);
    // The stored order is the order of Nr, the order in which the lines were typed.
    batch(BBTable, "( Tipe = 0 )", "GBRek;Nr", true);
    batch(DBTable, "( Tipe = 1 )", "GBRek;Nr", true);
    Table1.setIndexFieldNames("GBRek");
    LysTable.setIndexFieldNames("GBRek");
    BTWTable.setIndexFieldNames("BTWKode");
    KVTable.setIndexFieldNames("KVRek");
    KosteTable.setIndexFieldNames("Kode");
    PeriodeTable.setIndexFieldNames("PeriodeNr");

    // `Eksklusief` is not stored. It is added to each of the six filtered line views and worked
    // out from the line's VAT code and inclusive amount, so it cannot disagree with them in the
    // database.
    for (Dataset* ds : {&BetTable, &DepTable, &BetBondelTable, &DepBondelTable, &BBTable, &DBTable}) {
        ds->addCalcField("Eksklusief", FieldKind::Money);
        ds->onCalcFields = [this](Dataset& d) { calcExclusive(d); };
    }
    BetTable.beforePost = DepTable.beforePost = [this](Dataset& d) { lineBeforePost(d); };
    // Moving off a line remembers it too, so a new line continues from the line the user last
    // stood on and not only from the last one saved.
    BetTable.beforeScroll = DepTable.beforeScroll = [this](Dataset& d) { takeRemembered(d); };
    // Each page is paired with a second view of the same `Tipe`: BBTable for payments, DBTable for
    // deposits. lineAfterPost looks for the reference group there and updateTotal adds it up
    // there, whatever order the user has chosen for the page.
    BetTable.afterPost = [this](Dataset& d) { lineAfterPost(d, BBTable); };
    DepTable.afterPost = [this](Dataset& d) { lineAfterPost(d, DBTable); };
    // A saved line and the mark it spreads over its group are committed together, once.
    BetTable.setAfterPostInTransaction(true);
    DepTable.setAfterPostInTransaction(true);
    BetTable.onNewRecord = DepTable.onNewRecord = [this](Dataset& d) { lineNewRecord(d); };
    BetTable.afterInsert = [](Dataset& d) {
        d.field("Recon").setBoolean(false);
        d.field("Tipe").setInteger(0);
    };
    DepTable.afterInsert = [](Dataset& d) {
        d.field("Recon").setBoolean(false);
        d.field("Tipe").setInteger(1);
    };
    BetBondelTable.afterInsert = [](Dataset& d) {
        d.field("Recon").setBoolean(false);
        d.field("Tipe").setInteger(2);
        // The user cannot fill in a date here, because the recurring grids have no column for it.
        d.field("Datum").setDate(Date::today());
    };
    DepBondelTable.afterInsert = [](Dataset& d) {
        d.field("Recon").setBoolean(false);
        d.field("Tipe").setInteger(3);
        d.field("Datum").setDate(Date::today());
    };
    for (Dataset* ds : {&BetBondelTable, &DepBondelTable}) {
        // A new recurring line takes over the last reference unchanged. It is not counted up as on
        // the payment and deposit pages, and the Copy Fields boxes have no say in it.
        ds->onNewRecord = [this](Dataset& d) { d.field("Verw").setString(remembered_.reference); };
        ds->beforePost = [this](Dataset& d) { recurringBeforePost(d); };
        ds->beforeScroll = [this](Dataset& d) {
            // On an empty page with no open line there is no reference to take, and the one
            // remembered earlier is kept.
            if (d.recNo() > 0 || editing(d)) remembered_.reference = d.field("Verw").asString();
        };
        ds->afterPost = [this](Dataset&) { refreshAll(); };
    }

    for (Dataset* ds : {&GBTable, &BetTable, &DepTable, &BetBondelTable, &DepBondelTable, &BBTable, &DBTable, &Table1,
                        &Table2, &LysTable, &BTWTable, &KVTable, &KosteTable, &PeriodeTable}) {
        ds->setConnection(year);
        ds->open();
    }
}

// Reads the accounts by row number, so GBTable's current record does not move. An entry is the
// account, " - " and the name, and cashBook() later gets the account back out of that text; a
// change of this format must be matched there.
void TBondelForm::fillRekList() {
    RekList->clear();
    const int gbrek = GBTable.fieldIndex("GBRek");
    const int name = GBTable.fieldIndex("Rekening");
    for (int r = 0; r < GBTable.recordCount(); ++r) {
        const std::string account = GBTable.valueAt(r, gbrek).toString();
        if (!capture::isCashBookAccount(account)) continue;
        RekList->addItem(QString::fromStdString(account + " - " + GBTable.valueAt(r, name).toString()));
    }
    // refuseWithoutCashBook and cashBook() go by this flag, which is set only here. A cash book
    // added to the accounts later is not noticed until the list is filled again.
    hasCashBook_ = RekList->count() > 0;
}

// Builds the list of columns to keep and sets it as a whole. The kept columns are copied with
// their captions, so the English titles set by ToEng survive.
void TBondelForm::removeOptionalColumns() {
    const capture::OptionalColumns on = capture::optionalColumns(yearFolder_);
    for (DBGrid* g : {BetGrid, DepGrid, BetBondelGrid, DepBondelGrid}) {
        QList<GridColumn> cols;
        for (const GridColumn& c : g->columns()) {
            if (c.fieldName == "KVRek" && !on.cashFlow) continue;
            if (c.fieldName == "KosteKode" && !on.cost) continue;
            cols.append(c);
        }
        g->setColumns(cols);
        g->horizontalHeader()->setStretchLastSection(true);
    }
}

// Puts English texts over those given when the widgets were made. In the grids only the captions
// change: the field names must stay, since lookups, column removal and the datasets go by them.
void TBondelForm::ToEng() {
    setWindowTitle("Group Entries");
    Label1->setText("Cashbook");
    Label2->setText("F5 Zoom\nF6 - Add");
    Label3->setText("The use of Costing (CostAcc) and Cash Flow (CFAcc) is optional");
    CloseButton->setText("EXIT");
    SpeedButton1->setText("Post to General Ledger");
    SpeedButton2->setText("Post to General Ledger");
    SpeedButton3->setText("Print Group");
    SpeedButton4->setText("Print Group");
    for (DBGrid* g : {BetGrid, DepGrid, BetBondelGrid, DepBondelGrid}) {
        const bool recurring = g == BetBondelGrid || g == DepBondelGrid;
        QList<GridColumn> cols = g->columns();
        for (GridColumn& c : cols) c.caption = columnTitle(c.fieldName, recurring);
        g->setColumns(cols);
    }
    importPagesToEng();
}

// Each time the window is shown, the values carried from line to line start again with today's
// date and empty texts, and both pages go back to reference order. Sorting also refreshes the
// views, so the pages are up to date when they appear.
void TBondelForm::formShow() {
    Label7->setText(yearContext().yearName);
    remembered_ = Remembered{Date::today(), 1, std::string(), 2, std::string()};
    // The import page's Year box is filled from the first four characters of today's short date;
    // the user can change it before importing.
    Edit2->setText(QString::fromStdString(Date::today().toShort().substr(0, 4)));
    Reference1Click();
    Reference2Click();
}

// A payments posting lets the event loop turn between lines, so a request to close can arrive
// halfway through. It is refused until postPage has cleared the flag.
void TBondelForm::formCloseQuery(bool& canClose) {
    if (posting_) canClose = false;
}

// Gives no value when there is no cash book or nothing is selected. postPage, importStatement and
// copyRecurring use the result without testing it, so they must call refuseWithoutCashBook first.
std::optional<std::string> TBondelForm::cashBook() const {
    if (!hasCashBook_ || RekList->currentIndex() < 0) return std::nullopt;
    return capture::cashBookOf(RekList->currentText().toStdString());
}

// Moving GBTable to the chosen account is what switches the linked pages; the refresh then reads
// the views again and recomputes both totals.
void TBondelForm::RekListChange() {
    const std::optional<std::string> book = cashBook();
    if (!book) return;
    guarded([&] {
        GBTable.locate("GBRek", {Value(*book)});
        refreshAll();
    });
}

namespace {

// The re-reads of a refresh in one read transaction: SQLite then takes its lock and looks at the file once,
// not once for every row read back (a posting has the refresh read back thousands of deleted lines).
class ReadingTogether {
public:
    // SQLite reports autocommit as long as no transaction is open. If one is open already, this
    // object neither begins nor ends anything: a second BEGIN would fail, and a COMMIT would end
    // the work of whoever opened the first.
    explicit ReadingTogether(Connection& db) : db_(db), own_(db.handle() && sqlite3_get_autocommit(db.handle())) {
        if (own_) db_.execute("BEGIN");
    }
    ~ReadingTogether() {
        // If SQLite has rolled the transaction back by itself, autocommit is on again and there is
        // nothing left to commit. sqlite3_exec gives back an error code instead of throwing, which
        // suits a destructor that may run while another exception is on its way.
        if (own_ && !sqlite3_get_autocommit(db_.handle())) sqlite3_exec(db_.handle(), "COMMIT", nullptr, nullptr, nullptr);
    }
    // Two copies would both believe they own the transaction, and each would try to end it.
    ReadingTogether(const ReadingTogether&) = delete;
    ReadingTogether& operator=(const ReadingTogether&) = delete;

private:
    Connection& db_;
    bool own_;
};

}  // namespace

// A view with an open line is skipped, so that unsaved typing is not lost. Callers that need such
// a view to be current must save or cancel its line first, as clearPage and copyRecurring do. The
// totals are worked out after the inner block, when the read transaction has ended.
void TBondelForm::refreshAll() {
    {
        ReadingTogether reading(FormData->ConnectionYear);
        for (Dataset* ds : {&GBTable, &BetTable, &DepTable, &BetBondelTable, &DepBondelTable, &BBTable, &DBTable,
                            &Table1, &Table2, &LysTable, &BTWTable, &KVTable, &KosteTable, &PeriodeTable})
            if (ds->active() && !editing(*ds)) ds->refresh();
    }
    BerekenBetalingsTotale();
    BerekenDepositoTotale();
}

void TBondelForm::CloseButtonClick() { close(); }

// ------------------------------------------------------------------------------------------- the lines

void TBondelForm::takeRemembered(Dataset& ds) {
    // Record number 0 without an open line means that the page is empty, so there is nothing to
    // remember and the earlier values stay.
    if (!editing(ds) && ds.recNo() == 0) return;
    if (CheckBox2->isChecked()) {
        const Date d = ds.field("Datum").asDate();
        // A line saved without a date hands on today's date, so the remembered date is never empty
        // after this.
        remembered_.date = d.isNull() ? Date::today() : d;
    }
    if (CheckBox1->isChecked()) remembered_.period = ds.field("Periode").asInteger();
    // The reference is remembered whatever the boxes say, because both Increment and Reference
    // number start from it. The other fields change only while their own box is ticked.
    remembered_.reference = ds.field("Verw").asString();
    if (CheckBox4->isChecked()) remembered_.vatCode = ds.field("BTW").asInteger();
    if (CheckBox5->isChecked()) remembered_.description = ds.field("Besonderhede").asString();
}

// A line without an account is given up: cancel() closes the edit, and the Abort then stops the
// save. The order matters to postPage, which sees that the dataset is no longer editing and goes
// on without the line.
void TBondelForm::lineBeforePost(Dataset& ds) {
    if (ds.field("RekNo").asString().empty()) {
        ds.cancel();
        throw Abort();
    }
    takeRemembered(ds);
}

// Spreads the saved line's Recon mark to the lines with the same reference. `spreading_` stops a
// save that happens meanwhile from starting a second round. The work is wrapped in guarded so that
// after a failure the flag is still cleared and the views are still refreshed.
void TBondelForm::lineAfterPost(Dataset& ds, Dataset& stored) {
    if (spreading_) return;
    spreading_ = true;
    const std::string reference = ds.field("Verw").asString();
    const bool recon = ds.field("Recon").asBoolean();
    bool marksWritten = false;
    guarded([&] {
        // The stored-order view has no save rules of its own: the mark goes to the whole reference group,
        // every line of it or none (a savepoint within the line's own transaction), and the refresh below
        // shows it on every page at once.
        const int verw = stored.fieldIndex("Verw");
        const int mark = stored.fieldIndex("Recon");
        const int nr = stored.fieldIndex("Nr");
        std::vector<int64_t> lines;
        for (int r = 0; r < stored.recordCount(); ++r) {
            if (!sameReference(stored.valueAt(r, verw).toString(), reference)) continue;
            // Only lines whose mark differs are collected. In a group of five of which two already
            // have the new mark in `stored`, three are updated; if none differs, no transaction is
            // begun. The line numbers are gathered before the first update, so the view is not
            // read while its table changes.
            if (stored.valueAt(r, mark).toBool() == recon) continue;
            lines.push_back(stored.valueAt(r, nr).toInt());
        }
        if (lines.empty()) return;
        Connection& db = FormData->ConnectionYear;
        Transaction t(db);
        sqlite3_stmt* st = db.prepare("UPDATE \"Bondel\" SET \"Recon\" = ? WHERE \"Nr\" = ?");
        for (int64_t n : lines) {
            sqlite3_bind_int(st, 1, recon ? 1 : 0);
            sqlite3_bind_int64(st, 2, n);
            const int rc = sqlite3_step(st);
            sqlite3_reset(st);
            if (rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(db.handle()));
        }
        sqlite3_clear_bindings(st);
        t.commit();
        // Set only once the commit has gone through. If the spreading failed or had nothing to do,
        // refreshLines does not have to read the saved view again.
        marksWritten = true;
    });
    spreading_ = false;
    refreshLines(ds, marksWritten);
}

// After a line is saved only batch lines can have changed. The views sharing the saved line's rows show it
// already: only the marks spread by statement are read back, once for all of them; a view that holds a
// copy of its own is read again.
void TBondelForm::refreshLines(Dataset& saved, bool marksWritten) {
    for (Dataset* d : {&BetTable, &DepTable, &BetBondelTable, &DepBondelTable, &BBTable, &DBTable, &Table1}) {
        if (!d->active() || editing(*d)) continue;
        if (d == &saved ? marksWritten : !d->sharesRowsWith(saved)) d->refresh();
    }
    BerekenBetalingsTotale();
    BerekenDepositoTotale();
}

void TBondelForm::lineNewRecord(Dataset& ds) {
    // Today's date goes before the remembered date. The click handlers keep exactly one of the two
    // boxes ticked, so in practice a new line always starts with a date.
    if (CheckBox7->isChecked())
        ds.field("Datum").setDate(Date::today());
    else if (CheckBox2->isChecked())
        ds.field("Datum").setDate(remembered_.date);
    if (CheckBox1->isChecked()) ds.field("Periode").setInteger(remembered_.period);
    // With `State234/3` remembered, Increment gives `State234/4` and Reference number gives
    // `State234/3` again. At most one of the two boxes is ticked; when both are off, the reference
    // is left for the user to type.
    if (CheckBox6->isChecked()) ds.field("Verw").setString(bepaalref(remembered_.reference));
    if (CheckBox3->isChecked()) ds.field("Verw").setString(remembered_.reference);
    if (CheckBox4->isChecked()) ds.field("BTW").setInteger(remembered_.vatCode);
    if (CheckBox5->isChecked()) ds.field("Besonderhede").setString(remembered_.description);
}

// Follows the same rule as lineBeforePost for a missing account, but remembers only the reference:
// the other carried-over values are for the payment and deposit pages and must not be changed from
// here.
void TBondelForm::recurringBeforePost(Dataset& ds) {
    if (ds.field("RekNo").asString().empty()) {
        ds.cancel();
        throw Abort();
    }
    remembered_.reference = ds.field("Verw").asString();
}

// The result depends on BTWTable as well as on the line itself, so a changed VAT code alters
// amounts on lines nobody has touched. For that reason GridKeyUp refreshes the views after the VAT
// window closes.
void TBondelForm::calcExclusive(Dataset& ds) {
    ds.field("Eksklusief").setMoney(capture::exclusiveAmount(BTWTable, ds.field("BTW"), ds.field("Inklusief").asMoney()));
}

std::string TBondelForm::bepaalref(const std::string& reference) const { return capture::nextReference(reference); }

// The two date boxes are always opposites: unticking Date ticks Today's date, and the other way
// round. The handlers call each other only once, because Qt sends `toggled` only when a box really
// changes, and the second call finds the first box already right.
void TBondelForm::CheckBox2Click() { CheckBox7->setChecked(!CheckBox2->isChecked()); }
void TBondelForm::CheckBox7Click() { CheckBox2->setChecked(!CheckBox7->isChecked()); }
// Reference number and Increment shut each other out only when one is ticked. Unlike the date
// boxes, both may be off, so unticking one leaves the other alone.
void TBondelForm::CheckBox3Click() {
    if (CheckBox3->isChecked()) CheckBox6->setChecked(false);
}
void TBondelForm::CheckBox6Click() {
    if (CheckBox6->isChecked()) CheckBox3->setChecked(false);
}

// ------------------------------------------------------------------------------------------- the totals

void TBondelForm::updateTotal(Dataset& page, Dataset& stored, QLabel* label) {
    // The label is blanked when there is no current line, and also during a posting, when adding
    // up the group at each dataset event would be wasted work.
    if (!page.active() || !stored.active() || (page.recNo() == 0 && !editing(page)) || posting_) {
        label->clear();
        return;
    }
    const std::string reference = page.field("Verw").asString();
    if (reference.empty()) {
        label->clear();
        return;
    }
    const int verw = stored.fieldIndex("Verw");
    const int amount = stored.fieldIndex("Inklusief");
    Money sum;
    // Adds the whole reference group from the stored-order view. If the current line has reference
    // `A/1`, and the lines are `A/1` 100.00, `a/1` 50.00 and `A/2` 30.00, the label shows the
    // total 150.00.
    for (int r = 0; r < stored.recordCount(); ++r)
        if (sameReference(stored.valueAt(r, verw).toString(), reference)) sum += stored.valueAt(r, amount).toMoney();
    label->setText(QString::fromStdString(capture::referenceTotalText(reference, sum)));
}

void TBondelForm::BerekenBetalingsTotale() { updateTotal(BetTable, BBTable, BetTotaalLabel); }
void TBondelForm::BerekenDepositoTotale() { updateTotal(DepTable, DBTable, DepTotaalLabel); }

// ------------------------------------------------------------------------------------------- sorting

void TBondelForm::sortBy(Dataset& ds, QAction* chosen, const std::string& order) {
    // The menu follows from which dataset is sorted, so this works only for BetTable and DepTable.
    // Any other dataset would tick items in the deposits menu.
    QMenu* menu = &ds == &BetTable ? PM_SortPayments : PM_SortDeposits;
    for (QAction* a : menu->actions()) a->setChecked(a == chosen);
    guarded([&] {
        ds.setIndexFieldNames(order);
        refreshAll();
    });
}

void TBondelForm::Button7Click() { PM_SortPayments->popup(QCursor::pos()); }
void TBondelForm::Button8Click() { PM_SortDeposits->popup(QCursor::pos()); }
// The orders all begin with `GBRek`, the field by which the views are linked to GBTable. The menu
// decides only the second field.
void TBondelForm::Reference1Click() { sortBy(BetTable, Reference1, "GBRek;Verw"); }
void TBondelForm::Date1Click() { sortBy(BetTable, Date1, "GBRek;Datum"); }
void TBondelForm::Period1Click() { sortBy(BetTable, Period1, "GBRek;Periode"); }
void TBondelForm::AccNo1Click() { sortBy(BetTable, AccNo1, "GBRek;Rekno"); }
void TBondelForm::Reference2Click() { sortBy(DepTable, Reference2, "GBRek;Verw"); }
void TBondelForm::Date2Click() { sortBy(DepTable, Date2, "GBRek;Datum"); }
void TBondelForm::Period2Click() { sortBy(DepTable, Period2, "GBRek;Periode"); }
void TBondelForm::AccNo2Click() { sortBy(DepTable, AccNo2, "GBRek;Rekno"); }

// ------------------------------------------------------------------------------------------- clearing

bool TBondelForm::refuseWithoutCashBook() {
    // Answers true when the caller has to stop, after the user has been told why. With a cash book
    // it is silent, so it can stand in front of any command.
    if (hasCashBook_) return false;
    messageDlg(kNoCashBook, MsgType::Error, Buttons::Ok);
    return true;
}

// Deletes every batch line the view shows, all of them in one transaction or none.
static void deleteShownLines(Dataset& ds) {
    // The view itself decides what is deleted: its filter and its cash book link, if it has them,
    // are the only limits. The numbers are collected before the first delete. The rows held by the
    // view are not touched here, so the caller has to refresh afterwards.
    std::vector<int64_t> lines;
    const int nr = ds.fieldIndex("Nr");
    for (int r = 0; r < ds.recordCount(); ++r) lines.push_back(ds.valueAt(r, nr).toInt());
    Connection& db = FormData->ConnectionYear;
    Transaction t(db);
    sqlite3_stmt* st = db.prepare("DELETE FROM \"Bondel\" WHERE \"Nr\" = ?");
    for (int64_t n : lines) {
        sqlite3_bind_int64(st, 1, n);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        // Throwing here leaves before the commit, so the lines already deleted in this loop come
        // back.
        if (rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(db.handle()));
    }
    sqlite3_clear_bindings(st);
    t.commit();
}

// Refusals and the question come before anything is changed. `needsCashBook` is false only for the
// recurring deposits, whose view shows lines without regard to the chosen cash book.
void TBondelForm::clearPage(Dataset& ds, const QString& question, bool needsCashBook) {
    if (posting_) return;
    if (needsCashBook && refuseWithoutCashBook()) return;
    if (messageDlg(question, MsgType::Confirmation, Buttons::YesNo) != mrYes) return;
    guarded([&] {
        // An open line must be cancelled first: refreshAll passes over a view that is being
        // edited, which would then go on showing deleted lines, and saving the line later would
        // write to a row that is gone.
        if (editing(ds)) ds.cancel();
        deleteShownLines(ds);
        refreshAll();
    });
}

void TBondelForm::Button1Click() { clearPage(BetTable, "Clear all payments in table?", true); }
void TBondelForm::Button2Click() { clearPage(DepTable, "Clear all deposits in table?", true); }
void TBondelForm::Button3Click() { clearPage(BetBondelTable, "Clear all recurring payments in table?", true); }
void TBondelForm::Button4Click() { clearPage(DepBondelTable, "Clear all recurring deposits in table?", false); }

// ------------------------------------------------------------------------------------------- the keys

void TBondelForm::storeLookup(Dataset& ds, const std::vector<std::pair<std::string, Value>>& values) {
    capture::storeLookup(ds, values);
}

bool TBondelForm::GridKeyUp(DBGrid* grid, QKeyEvent* event) {
    // F5 looks a value up and F6 opens the window where such values are set up; other keys are
    // left to the grid. From here on both keys count as handled, even where nothing can be done,
    // such as in a read-only grid.
    if (event->key() != Qt::Key_F5 && event->key() != Qt::Key_F6) return false;
    if (posting_ || grid->isReadOnly()) return true;
    Dataset* ds = grid->datasetModel()->dataset();
    if (!ds || !ds->active()) return true;
    // The column's position is not its field number, since optional columns may have been left
    // out, so the grid's model has to translate it.
    const int fieldIndex = grid->datasetModel()->fieldOfColumn(grid->currentIndex().column());
    if (fieldIndex < 0) return true;
    const std::string field = ds->fieldInfo(fieldIndex).name;
    // In the recurring grids `Periode` holds a day and there is no date column, so the period and
    // date windows are only for the payment and deposit grids.
    const bool batchPage = grid == BetGrid || grid == DepGrid;
    // What the user typed into an open cell belongs to the line before a lookup writes into it.
    grid->setFocus();

    if (event->key() == Qt::Key_F5) {
        if (field == "RekNo") {
            GBZoemForm->showModal();
            // Choosing an account also fills in the cash flow code kept with it, replacing the one
            // on the line. Nothing is written if the user leaves the window without choosing.
            if (GBZoemForm->OK)
                storeLookup(*ds, {{"RekNo", GBZoemForm->LookupTableGBRek().value()},
                                  {"KVRek", GBZoemForm->LookupTableKvRek().value()}});
        } else if (field == "Periode" && batchPage) {
            PerZoemForm->showModal();
            if (PerZoemForm->OK) storeLookup(*ds, {{"Periode", PerZoemForm->LookupTablePeriodeNr().value()}});
        } else if (field == "Datum" && batchPage) {
            DatumZoemForm->showModal();
            if (DatumZoemForm->OK) {
                const QDate d = DatumZoemForm->Calendar->selectedDate();
                // The calendar's day is turned into the program's own Date first; if that gives no
                // value, the line keeps the date it had.
                if (auto day = Date::fromYmd(d.year(), d.month(), d.day())) storeLookup(*ds, {{"Datum", Value(*day)}});
            }
        } else if (field == "BTW") {
            BTWZoemForm->showModal();
            if (BTWZoemForm->OK) storeLookup(*ds, {{"BTW", BTWZoemForm->LookupTableBTWKode().value()}});
        } else if (field == "KVRek") {
            KVZoemForm->showModal();
            if (KVZoemForm->OK) storeLookup(*ds, {{"KVRek", KVZoemForm->LookupTableKVRek().value()}});
        } else if (field == "KosteKode") {
            KosteZoemForm->showModal();
            if (KosteZoemForm->OK) storeLookup(*ds, {{"KosteKode", KosteZoemForm->LookupTableKode().value()}});
        }
        return true;
    }

    if (field == "RekNo") {
        KodelysForm->showModal();
        guarded([&] {
            // The user may have changed accounts in that window, so the views that read them are
            // loaded again. RekList is not filled again here and keeps its entries.
            GBTable.refresh();
            LysTable.refresh();
        });
    } else if (field == "Periode" && batchPage) {
        // This window is made for one use and deleted afterwards. Its global pointer is set back
        // to null so that nothing can reach the deleted window; the cost window below is treated
        // the same way.
        PeriodeOpstelForm = new TPeriodeOpstelForm(this);
        PeriodeOpstelForm->showModal();
        delete PeriodeOpstelForm;
        PeriodeOpstelForm = nullptr;
        guarded([&] { PeriodeTable.refresh(); });
    } else if (field == "BTW") {
        BTWForm->showModal();
        guarded([&] { BTWTable.refresh(); });
        // The exclusive amounts are calculated from the VAT codes, so BTWTable is read again first
        // and the line views after it.
        refreshAll();
    } else if (field == "KosteKode") {
        CostOpstelForm = new TCostOpstelForm(this);
        CostOpstelForm->showModal();
        delete CostOpstelForm;
        CostOpstelForm = nullptr;
        guarded([&] { KosteTable.refresh(); });
    } else if (field == "KVRek") {
        if (showCashFlowSettings()) guarded([&] { KVTable.refresh(); });
    }
    return true;
}

// ------------------------------------------------------------------------------------------- posting

std::vector<capture::BatchLine> TBondelForm::linesInGridOrder(Dataset& ds) const {
    // Line r of the result is row r of the view, and postPage relies on that to find the failing
    // row. Rows are read by number, so the user's current line does not move. A missing period,
    // date, VAT code or amount stays unset instead of becoming 0, so "not filled in" can still be
    // told from zero.
    std::vector<capture::BatchLine> lines;
    auto idx = [&ds](const char* f) { return ds.fieldIndex(f); };
    const int nr = idx("Nr"), gb = idx("GBRek"), rek = idx("RekNo"), kv = idx("KVRek"), koste = idx("KosteKode"),
              per = idx("Periode"), dat = idx("Datum"), verw = idx("Verw"), fak = idx("Faktuur"),
              bes = idx("Besonderhede"), btw = idx("BTW"), ink = idx("Inklusief"), recon = idx("Recon"),
              tipe = idx("Tipe");
    for (int r = 0; r < ds.recordCount(); ++r) {
        capture::BatchLine l;
        l.nr = ds.valueAt(r, nr).toInt();
        l.cashBook = textOf(ds.valueAt(r, gb));
        l.account = textOf(ds.valueAt(r, rek));
        l.cashFlowCode = textOf(ds.valueAt(r, kv));
        l.costCode = textOf(ds.valueAt(r, koste));
        if (!ds.valueAt(r, per).isNull()) l.period = ds.valueAt(r, per).toInt();
        if (!ds.valueAt(r, dat).isNull() && !ds.valueAt(r, dat).toDate().isNull()) l.date = ds.valueAt(r, dat).toDate();
        l.reference = textOf(ds.valueAt(r, verw));
        l.invoice = textOf(ds.valueAt(r, fak));
        l.description = textOf(ds.valueAt(r, bes));
        if (!ds.valueAt(r, btw).isNull()) l.vatCode = ds.valueAt(r, btw).toInt();
        if (!ds.valueAt(r, ink).isNull()) l.inclusive = ds.valueAt(r, ink).toMoney();
        l.recon = ds.valueAt(r, recon).toBool();
        if (!ds.valueAt(r, tipe).isNull()) l.page = ds.valueAt(r, tipe).toInt();
        lines.push_back(std::move(l));
    }
    return lines;
}

// Disabling PageControl1 also disables the grids and buttons on its pages, so no line can be
// changed while the batch is being posted. Each call with false needs a later call with true.
void TBondelForm::setCommandsEnabled(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(PageControl1), static_cast<QWidget*>(RekList),
                       static_cast<QWidget*>(CloseButton)})
        w->setEnabled(on);
}

// Prepares the steps that runPosting carries out and deals with the outcome. `check` reads the
// page into `lines`, and `write` posts those same lines, so what was checked is what is posted.
// Both pages share this code and differ in dataset, texts and repainting.
void TBondelForm::postPage(BatchPage page) {
    if (posting_) return;
    if (refuseWithoutCashBook()) return;
    const bool payments = page == BatchPage::Payments;
    Dataset& ds = payments ? BetTable : DepTable;
    DBGrid* grid = payments ? BetGrid : DepGrid;
    // A line still being typed is saved first, as leaving it would; one without an account is dropped.
    if (editing(ds)) {
        guarded([&] { ds.post(); });
        // Still editing means that the save failed, and then nothing is posted. A line without an
        // account has been cancelled by lineBeforePost, so it does not stop the posting.
        if (editing(ds)) return;
    }

    const std::string book = *cashBook();
    std::vector<capture::BatchLine> lines;
    std::optional<size_t> failedLine;
    // The payments posting lets the window repaint between lines; the deposits posting does not.
    std::function<void()> repaint;
    // It repaints at the first line and then every 20 ms: a turn of the event loop for every line of a
    // long batch would cost more than the writing.
    if (payments)
        repaint = [turned = QElapsedTimer()]() mutable {
            // A timer that was never started is not valid, so the first call repaints. It is
            // started again after the events are handled: with calls at 0, 8, 16 and 24 ms and a
            // negligible repaint time, those at 0 and 24 ms repaint. User input is excluded, so a
            // key or click cannot act in the middle of a posting.
            if (turned.isValid() && turned.elapsed() < 20) return;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            turned.start();
        };

    capture::PostingSteps steps;
    steps.confirm = [&] {
        const QString q = payments ? "Post payments to General Ledger ?" : "Post deposits to General Ledger ?";
        return messageDlg(q, MsgType::Confirmation, Buttons::YesNo) == mrYes;
    };
    steps.check = [&](const capture::CodeTables& codes) {
        // The page is read here, inside the posting, and not when the button is pressed. The index
        // that firstInvalidLine returns counts in this list, which is why the list keeps the order
        // of the grid.
        lines = linesInGridOrder(ds);
        failedLine = capture::firstInvalidLine(lines, codes, repaint);
        return !failedLine.has_value();
    };
    steps.refused = [&] {
        // `failedLine` counts from 0 and record numbers count from 1: index 4 is record 5 in the
        // dataset but row 4 in the grid. This step may only run after `check` has found a bad
        // line, since it uses the index without testing it.
        guarded([&] { ds.setRecNo(static_cast<int>(*failedLine) + 1); });
        grid->selectRow(static_cast<int>(*failedLine));
        messageDlg(payments ? "There is an incomplete/invalid code" : "There is an incomplete/invalid transaction",
                   MsgType::Error, Buttons::Ok);
    };
    steps.write = [&](capture::LedgerWriter& writer, const capture::CodeTables& codes) {
        capture::BankBatch batch{book, page, lines, repaint};
        capture::writeBankBatch(writer, codes, batch, capture::readVatBasis(yearFolder_));
    };
    steps.failed = [](const std::string& error) {
        messageDlg(QString::fromStdString(error), MsgType::Error, Buttons::Ok);
    };

    // The flag and the disabled widgets are set before the first question appears, because dialogs
    // run an event loop of their own. guarded keeps an error from leaving this function, so the
    // two lines after it always give the window back.
    posting_ = true;
    setCommandsEnabled(false);
    capture::PostingOutcome outcome = capture::PostingOutcome::Declined;
    const bool ran = guarded([&] { outcome = capture::runPosting(FormData->ConnectionYear, steps); });
    // The flag must be cleared before the refresh below: refreshAll recomputes the totals, and
    // updateTotal leaves the labels blank as long as `posting_` is set.
    posting_ = false;
    setCommandsEnabled(true);
    if (!ran) return;
    // A failed posting is followed by a refresh as well, so that the pages show what the database
    // holds and not what was loaded before the attempt.
    if (outcome == capture::PostingOutcome::Posted || outcome == capture::PostingOutcome::Failed)
        guarded([&] { refreshAll(); });
    if (outcome == capture::PostingOutcome::Posted) showMessage("Done");
}

void TBondelForm::SpeedButton1Click() { postPage(BatchPage::Payments); }
void TBondelForm::SpeedButton2Click() { postPage(BatchPage::Deposits); }

// ------------------------------------------------------------------------------------------- printing

void TBondelForm::printPage(BatchPage page) {
    // Printing waits for a posting to finish, since the lines on the page may be about to
    // disappear.
    if (posting_ || refuseWithoutCashBook()) return;
    Dataset& ds = page == BatchPage::Payments ? BetTable : DepTable;
    guarded([&] {
        // An open line is saved first, so that it appears on the printout; if it cannot be saved,
        // no report is made.
        if (editing(ds) && !ds.post()) throw Abort();
        // This dataset is needed only for the company heading, so it is opened here and not kept
        // with the window's other datasets.
        Dataset firma("FirmaTable", "Firma");
        firma.setConnection(&FormData->ConnectionYear);
        firma.open();
        const QString company = companyHeading(&firma);
        auto report = makeBatchReport(page, ds, GBTable, company);
        report::showPreview(*report, this);
    });
}

void TBondelForm::SpeedButton3Click() { printPage(BatchPage::Payments); }
void TBondelForm::SpeedButton4Click() { printPage(BatchPage::Deposits); }

// ------------------------------------------------------------------------------------- the import pages

namespace {

const char* const kRulesHelp[] = {
    "RULES HELP",
    "",
    "THE RULES WILL APPLY WHEN IMPORTING THE BANK FILE.",
    "THE RULES MUST BE SETUP BEFORE THE IMPORT",
    "",
    "HOW DOES IT WORK:",
    "===================",
    "WHEN A DESCRIPTION IN THE BANK FILE MATCHES THE A ",
    "DESCRIPTION ",
    "IN THE RULES, THAT LINE WILL BE ENTERED AGAINST THE ",
    "ACCOUNT ",
    "NUMBER NEXT TO IT.",
    "",
    "IN THE CASE YOU WANT TO SPLIT THE ENTRY FOR THAT ",
    "DESCRIPTION,  ",
    "ENTER THE NUMBER OF LINES YOU REQUIRE.  ",
    "",
    "THE COLUMN \"ENTRY LINES\" MUST BE AT LEAST 1",
};

QString importColumnTitle(const QString& field) {
    // `RekNo` and `Rekno` are both listed because the batch lines and the import rules spell the
    // field differently, and this comparison takes case into account.
    static const std::pair<const char*, const char*> titles[] = {
        {"GBRek", "LBAcc"},     {"RekNo", "AccNo"},          {"Periode", "Period"}, {"Datum", "Date"},
        {"Verw", "Reference"},  {"Besonderhede", "Description"}, {"BTW", "VAT"},     {"Inklusief", "Inclusive"},
        {"Recon", "Recon"},     {"Tipe", "Type"},            {"Beskrywing", "Description"}, {"Rekno", "AccNo"},
    };
    for (const auto& [f, t] : titles)
        if (field == f) return t;
    return field;
}

}  // namespace

void TBondelForm::buildImportPages() {
    DataSource1 = new DataSource(this, "DataSource1");
    DataSource1->setDataset(&Table1);
    DataSource2 = new DataSource(this, "DataSource2");
    DataSource2->setDataset(&Table2);

    // The import page.
    Label8 = label(TabSheet6, "Label8", "Unique start Reference Number of Statement Number");
    Edit1 = new QLineEdit("0", TabSheet6);
    Edit1->setObjectName("Edit1");
    Edit1->setStyleSheet("background-color: yellow; color: black;");
    Edit1->setMaximumWidth(140);
    Label6 = label(TabSheet6, "Label6", "Year :");
    Edit2 = new QLineEdit(TabSheet6);
    Edit2->setObjectName("Edit2");
    Edit2->setMaximumWidth(80);
    Label9 = label(TabSheet6, "Label9", "Select First Period Of Tellix Year :");
    ComboBox1 = new QComboBox(TabSheet6);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems({"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"});
    // No month is chosen at the start, and importStatement refuses to run until the user picks
    // one. A preset month could put a whole statement into the wrong periods without anyone
    // noticing.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setMinimumWidth(90);
    BitBtn3 = commandButton(TabSheet6, "BitBtn3", "Import Nedbank csv file");
    BitBtn9 = commandButton(TabSheet6, "BitBtn9", "Import FNB Personal csv file");
    BitBtn12 = commandButton(TabSheet6, "BitBtn12", "Import FNB Business csv file");
    BitBtn10 = commandButton(TabSheet6, "BitBtn10", "Import Standard csv file");
    BitBtn4 = commandButton(TabSheet6, "BitBtn4", "Empty Bundle");
    Label10 = label(TabSheet6, "Label10",
                    "Please contact the Office of Velkor Tellix to make importing available for other banking "
                    "institutions. This will be done free of charge.");
    Label10->setWordWrap(true);
    DBGrid1 = new DBGrid(TabSheet6, "DBGrid1");
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setColumns({{"GBRek", "GBRek", 70},      {"RekNo", "RekNo", 70},   {"Periode", "Periode", 52},
                         {"Datum", "Datum", 88},      {"Verw", "Verw", 100},    {"Besonderhede", "Besonderhede", 260},
                         {"BTW", "BTW", 44},          {"Inklusief", "Inklusief", 100}, {"Recon", "Recon", 52},
                         {"Tipe", "Tipe", 44}});
    // Lines are only shown in this grid. They are changed on the payment and deposit pages, whose
    // save handlers remember fields and spread the Recon mark.
    DBGrid1->setReadOnly(true);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setAlternatingRowColors(true);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->addWidget(Label8, 0, 0);
    fields->addWidget(Edit1, 0, 1);
    fields->addWidget(Label6, 1, 0);
    fields->addWidget(Edit2, 1, 1);
    fields->addWidget(Label9, 2, 0);
    fields->addWidget(ComboBox1, 2, 1);
    fields->setColumnStretch(2, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {BitBtn3, BitBtn9, BitBtn12, BitBtn10}) {
        b->setMinimumWidth(230);
        buttons->addWidget(b);
    }
    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addLayout(buttons);
    auto* foot = new QHBoxLayout;
    foot->addWidget(Label10, 1);
    foot->addWidget(BitBtn4);
    auto* importPage = new QVBoxLayout(TabSheet6);
    importPage->addLayout(top);
    importPage->addLayout(foot);
    importPage->addWidget(DBGrid1, 1);

    // The bank file page.
    Memo1 = new QPlainTextEdit(TabSheet5);
    Memo1->setObjectName("Memo1");
    // The text can be read but not changed until BitBtn8Click opens it for editing.
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed("Liberation Mono");
    fixed.setStyleHint(QFont::Monospace);
    Memo1->setFont(fixed);
    BitBtn5 = commandButton(TabSheet5, "BitBtn5", "Load file on Clipboard");
    BitBtn6 = commandButton(TabSheet5, "BitBtn6", "Clear Clipboard");
    BitBtn7 = commandButton(TabSheet5, "BitBtn7", "Save Clipboard to File");
    BitBtn8 = commandButton(TabSheet5, "BitBtn8", "Edit Clipboard");
    auto* fileButtons = new QHBoxLayout;
    for (QPushButton* b : {BitBtn5, BitBtn8, BitBtn6, BitBtn7}) fileButtons->addWidget(b);
    fileButtons->addStretch(1);
    auto* filePage = new QVBoxLayout(TabSheet5);
    filePage->addLayout(fileButtons);
    filePage->addWidget(Memo1, 1);

    // The import rules page.
    ZOLKGrid1 = new DBGrid(TabSheet7, "ZOLKGrid1");
    ZOLKGrid1->setDataSource(DataSource2);
    ZOLKGrid1->setColumns({{"Beskrywing", "Beskrywing", 300}, {"Rekno", "Rekno", 90}, {"ExtraReels", "ExtraReels", 90}});
    ZOLKGrid1->setAlternatingRowColors(true);
    // The rules grid has its own key handler, because its fields and its dataset are not those of
    // the batch grids; F6 does nothing special here.
    ZOLKGrid1->onKeyPress = [this](QKeyEvent* e) { return ZOLKGrid1KeyUp(e); };
    Label11 = label(TabSheet7, "Label11", "Sort:");
    ComboBox2 = new QComboBox(TabSheet7);
    ComboBox2->setObjectName("ComboBox2");
    ComboBox2->addItems({"None", "Alphabetical", "Numerical"});
    ComboBox2->setCurrentIndex(0);
    Label12 = label(TabSheet7, "Label12", "<------- TABLE WITH IMPORT RULES");
    QFont strong = Label12->font();
    strong.setBold(true);
    Label12->setFont(strong);
    Memo2 = new QPlainTextEdit(TabSheet7);
    Memo2->setObjectName("Memo2");
    Memo2->setReadOnly(true);
    QStringList help;
    for (const char* l : kRulesHelp) help << QString::fromUtf8(l);
    Memo2->setPlainText(help.join('\n'));
    auto* sortRow = new QHBoxLayout;
    sortRow->addWidget(Label11);
    sortRow->addWidget(ComboBox2);
    sortRow->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addLayout(sortRow);
    left->addWidget(ZOLKGrid1, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(Label12);
    right->addWidget(Memo2, 1);
    auto* rulesPage = new QHBoxLayout(TabSheet7);
    rulesPage->addLayout(left, 3);
    rulesPage->addLayout(right, 2);

    connect(BitBtn1, &QPushButton::clicked, this, &TBondelForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TBondelForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TBondelForm::BitBtn3Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TBondelForm::BitBtn9Click);
    connect(BitBtn12, &QPushButton::clicked, this, &TBondelForm::BitBtn12Click);
    connect(BitBtn10, &QPushButton::clicked, this, &TBondelForm::BitBtn10Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TBondelForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TBondelForm::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TBondelForm::BitBtn6Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TBondelForm::BitBtn7Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TBondelForm::BitBtn8Click);
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
}

void TBondelForm::importPagesToEng() {
    for (DBGrid* g : {DBGrid1, ZOLKGrid1}) {
        QList<GridColumn> cols = g->columns();
        for (GridColumn& c : cols) c.caption = importColumnTitle(c.fieldName);
        g->setColumns(cols);
    }
}

// `dialog` is a reference to one of the window's own pointers. The dialog is made at first use,
// stored through that reference and used again the next time; `name` and `saving` therefore matter
// only on the first call.
std::optional<QString> TBondelForm::chooseFile(QFileDialog*& dialog, const char* name, bool saving) {
    if (!dialog) {
        dialog = new QFileDialog(this);
        dialog->setObjectName(name);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // The new dialog has just been stored through the reference, so this is true exactly when
        // the caller passed OpenDialog2. Only the statement import gets the csv filter and suffix.
        if (dialog == OpenDialog2) {
            dialog->setDefaultSuffix("csv");
            dialog->setNameFilters({"CSV files (*.csv *.CSV *.Csv)", "All files (*)"});
        }
    }
    const std::filesystem::path before = workingFolder();
    dialog->setDirectory(QString::fromStdString(before.string()));
    const bool chosen = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    // The working folder is put back whatever the user did, so browsing to another folder does not
    // change where the next dialog begins or where relative paths lead.
    setWorkingFolder(before);
    if (!chosen) return std::nullopt;
    return dialog->selectedFiles().first();
}

// Nothing is written until the whole file has been read and understood. Settings, file and
// statement are checked in that order, and each problem ends the import with a message that says
// why. Only then are the rules collected, the batch lines made and stored, and the views
// refreshed.
void TBondelForm::importStatement(capture::StatementLayout layout) {
    if (posting_ || refuseWithoutCashBook()) return;
    // The first period is required for each layout, but the year only for FnbPersonal, although
    // the text of Edit2 is passed to the reader in each case.
    if (ComboBox1->currentIndex() < 0 ||
        (layout == capture::StatementLayout::FnbPersonal && Edit2->text().trimmed().isEmpty())) {
        messageDlg("Make sure the Year and Period is filled in.", MsgType::Warning, Buttons::Ok);
        return;
    }
    const std::optional<QString> file = chooseFile(OpenDialog2, "OpenDialog2", false);
    if (!file) return;
    QFile in(*file);
    if (!in.open(QIODevice::ReadOnly)) {
        messageDlg(QString("Nothing was imported: \"%1\" cannot be read (%2).").arg(*file, in.errorString()),
                   MsgType::Error, Buttons::Ok);
        return;
    }
    const QByteArray bytes = in.readAll();
    in.close();

    std::vector<capture::StatementLine> statement;
    try {
        statement = capture::readStatement(capture::statementLines(bytes), layout, Edit2->text());
    } catch (const capture::MalformedStatementLine& e) {
        messageDlg(QString("Nothing was imported from \"%1\": line %2: %3.").arg(*file).arg(e.line()).arg(e.problem()),
                   MsgType::Error, Buttons::Ok);
        return;
    }
    guarded([&] {
        // A rule still being typed is saved first so that it counts in this import. If it cannot
        // be saved, the Abort stops the import before any line is stored.
        if (editing(Table2) && !Table2.post()) throw Abort();
        std::vector<capture::ImportRule> rules;
        const int description = Table2.fieldIndex("Beskrywing");
        const int account = Table2.fieldIndex("Rekno");
        const int lines = Table2.fieldIndex("ExtraReels");
        for (int r = 0; r < Table2.recordCount(); ++r)
            rules.push_back({QString::fromStdString(Table2.valueAt(r, description).toString()),
                             Table2.valueAt(r, account).toString(), Table2.valueAt(r, lines).toInt()});
        // The list of months counts from 0 and periods are given from 1, so "Mar", at index 2, is
        // passed on as 3.
        const capture::ImportTarget target{*cashBook(), ComboBox1->currentIndex() + 1, Edit1->text().toStdString()};
        capture::storeImportedLines(FormData->ConnectionYear, capture::importedBatchLines(statement, rules, target));
        refreshAll();
    });
}

void TBondelForm::BitBtn3Click() { importStatement(capture::StatementLayout::Nedbank); }
void TBondelForm::BitBtn9Click() { importStatement(capture::StatementLayout::FnbPersonal); }
void TBondelForm::BitBtn12Click() { importStatement(capture::StatementLayout::FnbBusiness); }
void TBondelForm::BitBtn10Click() { importStatement(capture::StatementLayout::Standard); }

// bindDatasets gives Table1 neither a filter nor a cash book link, so this clears whatever the
// grid below shows and is not limited to one page or to the cash book in RekList. It therefore
// does not ask for a cash book either.
void TBondelForm::BitBtn4Click() {
    if (posting_) return;
    if (messageDlg("Empty the batch below - are you sure?", MsgType::Information, Buttons::YesNo) != mrYes) return;
    guarded([&] {
        // The rows behind open lines on the four pages may be among those deleted, so these lines
        // are given up first. Otherwise refreshAll would skip their views.
        for (Dataset* ds : {&BetTable, &DepTable, &BetBondelTable, &DepBondelTable})
            if (editing(*ds)) ds->cancel();
        deleteShownLines(Table1);
        refreshAll();
    });
}

// Loads a file into the memo and notes in `memoForm_` how it was written: byte order mark, line
// ends and encoding. BitBtn7Click uses these notes to save the text in the same form.
void TBondelForm::BitBtn5Click() {
    const std::optional<QString> file = chooseFile(OpenDialog1, "OpenDialog1", false);
    if (!file) return;
    QFile in(*file);
    if (!in.open(QIODevice::ReadOnly)) {
        messageDlg(QString("\"%1\" cannot be read (%2).").arg(*file, in.errorString()), MsgType::Error, Buttons::Ok);
        return;
    }
    const QByteArray bytes = in.readAll();
    memoForm_.byteOrderMark = bytes.startsWith("\xEF\xBB\xBF");
    // One CRLF anywhere is enough to treat the whole file as having such line ends.
    memoForm_.crlf = bytes.contains("\r\n");
    const QByteArray body = memoForm_.byteOrderMark ? bytes.mid(3) : bytes;
    // Decoding as UTF-8 replaces invalid bytes, so text that does not turn back into the same
    // bytes was not UTF-8 and is noted as Latin-1. A lone byte E9, for example, comes back as EF
    // BF BD. The byte order mark is cut off beforehand so that it cannot disturb the comparison.
    memoForm_.latin1 = QString::fromUtf8(body).toUtf8() != body;
    QString text = capture::decodeStatementText(bytes);
    // The memo works with single line feeds; the carriage returns are put back when the text is
    // saved.
    if (memoForm_.crlf) text.replace("\r\n", "\n");
    Memo1->setPlainText(text);
}

void TBondelForm::BitBtn6Click() { Memo1->clear(); }

// Rebuilds the file from the memo by the notes in `memoForm_`: line ends first, then the byte
// order mark, then the text in its encoding. The line ends must be changed before encoding, while
// the text is still a QString.
void TBondelForm::BitBtn7Click() {
    const std::optional<QString> file = chooseFile(SaveDialog1, "SaveDialog1", true);
    if (!file) return;
    QString text = Memo1->toPlainText();
    if (memoForm_.crlf) text.replace("\n", "\r\n");
    QByteArray bytes = memoForm_.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    bytes += memoForm_.latin1 ? text.toLatin1() : text.toUtf8();
    QSaveFile out(*file);
    // The tests run from left to right and stop at the first failure. QSaveFile replaces the
    // chosen file only at commit, so if opening or writing fails, a file that already existed
    // stays as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        messageDlg(QString("\"%1\" cannot be written (%2).").arg(*file, out.errorString()), MsgType::Error, Buttons::Ok);
}

// The tooltip colours show that the memo can now be edited. Loading or clearing a file afterwards
// does not lock it again.
void TBondelForm::BitBtn8Click() {
    Memo1->setReadOnly(false);
    QPalette p = Memo1->palette();
    p.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    p.setColor(QPalette::Text, QToolTip::palette().color(QPalette::ToolTipText));
    Memo1->setPalette(p);
}

bool TBondelForm::ZOLKGrid1KeyUp(QKeyEvent* event) {
    if (event->key() != Qt::Key_F5) return false;
    if (!Table2.active()) return true;
    const int fieldIndex = ZOLKGrid1->datasetModel()->fieldOfColumn(ZOLKGrid1->currentIndex().column());
    // `compare` gives 0 for equal texts, so any other result means that the cursor is in another
    // column. F5 is then used up without opening the account list.
    if (fieldIndex < 0 || QString::fromStdString(Table2.fieldInfo(fieldIndex).name).compare("Rekno", Qt::CaseInsensitive))
        return true;
    ZOLKGrid1->setFocus();
    GBZoemForm->showModal();
    if (!GBZoemForm->OK) return true;
    const Value account = GBZoemForm->LookupTableGBRek().value();
    guarded([&] {
        if (!editing(Table2)) {
            // An empty table has no row to edit, so a new one is added to receive the account.
            // Otherwise the current row is changed, and an edit that is already open is simply
            // continued. The returns leave only the lambda.
            if (Table2.isEmpty()) {
                if (!Table2.append()) return;
            } else if (!Table2.edit()) {
                return;
            }
        }
        Table2.field("Rekno").setValue(account);
        // A rule must have at least one entry line, so the count is set together with the account.
        // This replaces a higher count that was typed earlier, so the number of lines is to be
        // entered after the account has been chosen.
        Table2.field("ExtraReels").setInteger(1);
        Table2.post();
    });
    return true;
}

void TBondelForm::ComboBox2Change() {
    static const char* const orders[] = {"", "Beskrywing", "Rekno"};
    const int i = ComboBox2->currentIndex();
    // The index picks an entry of `orders`, which must stay in step with the items given to
    // ComboBox2. The test keeps the index inside the array, including -1 for no selection.
    if (i < 0 || i > 2) return;
    guarded([&] {
        // An open rule is saved before the order changes; if that fails, the Abort leaves the
        // order as it was.
        if (editing(Table2) && !Table2.post()) throw Abort();
        Table2.setIndexFieldNames(orders[i]);
        Table2.refresh();
    });
}

// ------------------------------------------------------------------------------------- recurring copies

void TBondelForm::copyRecurring(BatchPage page) {
    // Copies the page's recurring lines into the batch for the period and days the user asks for.
    // It settles open lines, asks for the range, makes the copies in memory, stores them, and only
    // then changes the remembered values and refreshes.
    if (posting_ || refuseWithoutCashBook()) return;
    const bool payments = page == BatchPage::Payments;
    Dataset& recurring = payments ? BetBondelTable : DepBondelTable;
    // Both views have to be settled. A recurring line still being typed would be missing from the
    // copies, and an open line on the batch page would make refreshAll skip that view, so the new
    // lines would not appear.
    for (Dataset* ds : {payments ? &BetTable : &DepTable, &recurring}) {
        if (!editing(*ds)) continue;
        guarded([&] { ds->post(); });
        if (editing(*ds)) return;
    }

    HerBondelForm = new THerBondelForm(this);
    const int result = HerBondelForm->showModal();
    capture::RecurringCopy copy;
    copy.cashBook = *cashBook();
    copy.page = page;
    // The answers are read before the window is deleted below. Cancelling, or leaving the period
    // out, ends the copying with nothing changed.
    copy.firstDay = HerBondelForm->startDay();
    copy.lastDay = HerBondelForm->endDay();
    const std::optional<int64_t> period = HerBondelForm->period();
    delete HerBondelForm;
    HerBondelForm = nullptr;
    if (result != mrOk || !period) return;

    guarded([&] {
        copy.period = *period;
        PeriodeTable.refresh();
        // If the period is not found or has no begin date, `periodBegin` stays unset and the
        // copying goes on without it.
        if (PeriodeTable.locate("PeriodeNr", {Value(*period)}) && !PeriodeTable.field("BeginDatum").isNull())
            copy.periodBegin = PeriodeTable.field("BeginDatum").asDate();
        // Chooses the date by the same rule as lineNewRecord, so a copied line is dated like one
        // that is typed.
        if (CheckBox7->isChecked())
            copy.newLineDate = Date::today();
        else if (CheckBox2->isChecked())
            copy.newLineDate = remembered_.date;
        std::vector<capture::BatchLine> lines = linesInGridOrder(recurring);
        // The recurring view is ordered only by `GBRek`, so its lines are put in order of `nr`,
        // the order of typing. Lines numbered 12, 7 and 9 are copied as 7, 9 and 12. This also
        // decides which copy comes last and is remembered below.
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.nr < b.nr; });
        const std::vector<capture::BatchLine> copies = capture::recurringCopies(lines, copy);
        capture::storeRecurringCopies(FormData->ConnectionYear, copy, copies);
        if (!copies.empty()) {
            // The last copy saved is the line the page's save rules remember.
            const capture::BatchLine& last = copies.back();
            // Keeps to the boxes as takeRemembered does, since the copies are stored directly and
            // do not pass through the page's save handlers. A missing date becomes today, a
            // missing number 0 and a missing text empty. The next typed line then continues from
            // the last copy, for example with its reference counted up.
            if (CheckBox2->isChecked()) remembered_.date = last.date && !last.date->isNull() ? *last.date : Date::today();
            if (CheckBox1->isChecked()) remembered_.period = last.period.value_or(0);
            remembered_.reference = last.reference.value_or(std::string());
            if (CheckBox4->isChecked()) remembered_.vatCode = last.vatCode.value_or(0);
            if (CheckBox5->isChecked()) remembered_.description = last.description.value_or(std::string());
        }
        refreshAll();
    });
}

void TBondelForm::BitBtn1Click() { copyRecurring(BatchPage::Payments); }
void TBondelForm::BitBtn2Click() { copyRecurring(BatchPage::Deposits); }
