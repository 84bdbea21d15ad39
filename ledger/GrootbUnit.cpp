/*
 * Builds and runs the ledger window: accounts in one grid, the current account's legs below it,
 * and menus for reports, exports, editing and search. Table1 and Table2 feed the grids, while
 * HTable and STable are a second pair of views that reports filter, so a report's restriction
 * leaves the grids alone. A report takes its options, filters that pair, has the engine
 * recalculate, fills a heading record and ends in a preview or a workbook. engineBusy_ holds back
 * commands while one runs, and gridLocked_ keeps the legs from being edited. formShow must have
 * opened the year's tables before the commands have data to work on.
 */
#include "GrootbUnit.h"

#include <array>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "Connection.h"
#include "DataControls.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "Errors.h"
#include "DocumentLink.h"
#include "FileResolver.h"
#include "GBSoekF.h"
#include "IniFile.h"
#include "InstallSettings.h"
#include "LedgerEngine.h"
#include "Desktop.h"
#include "OpsiesF.h"
#include "OuditF.h"
#include "VatReports.h"
#include "PreviewWindow.h"
#include "Progress.h"
#include "WaarskuwingF.h"
#include "CodeListReport.h"
#include "Workbook.h"
#include "ProgramFolder.h"
#include "YearContext.h"

// True except while a batch command deletes legs. When it is false, the delete handlers of Table2
// and Table3 ask nothing and let the rows go even though the grid is locked.
bool DetailDeleteChecks = true;
TGrootbForm* GrootbForm = nullptr;
// The three hooks are empty until something outside the window sets them, and their commands stay
// off without them. They are looked at at different times: cashFlowReport when the menus are
// built, importInvoices again at each show, and this one whenever the current leg changes.
std::function<void(const QString&, int)> TGrootbForm::openDocumentHistory;
std::function<bool()> TGrootbForm::importInvoices;
std::function<void(TGrootbForm&, const QString&)> TGrootbForm::cashFlowReport;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The height of the legs pane when the INI file holds none.
constexpr int kDefaultDetailSize = 300;
const char* const kAppIni = "AppIni.INI";

// The recalculation moves the bar and lets the window repaint now and then, not at every leg.
class StepperProgress : public vt::ledger::EngineProgress {
public:
    explicit StepperProgress(QProgressBar* bar) : stepper_(bar) {}
    void begin(int maximum) override { stepper_.setRange(0, maximum); }
    void step() override { stepper_.step(); }
    void reset() override { stepper_.reset(); }

private:
    vt::ProgressStepper stepper_;
};

// The per-period totals move the bar only; the event loop does not run meanwhile.
class BarOnlyProgress : public vt::ledger::EngineProgress {
public:
    explicit BarOnlyProgress(QProgressBar* bar) : bar_(bar) {}
    void begin(int maximum) override {
        bar_->setRange(0, maximum);
        bar_->setValue(0);
        value_ = 0;
        clock_.start();
    }
    void step() override {
        ++value_;
        // The counter is tested first so that the clock is read only at each kCheckEvery-th step;
        // the bar then moves if kIntervalMs have gone by since it last did.
        if (value_ % vt::ProgressStepper::kCheckEvery != 0 || clock_.elapsed() < vt::ProgressStepper::kIntervalMs) return;
        bar_->setValue(value_);
        clock_.restart();
    }
    void reset() override { bar_->setValue(0); }

private:
    QProgressBar* bar_;
    int value_ = 0;
    QElapsedTimer clock_;
};

// Keeps the window's commands still while a long command runs and lets the event loop in. Scopes nest:
// the window is busy until the outermost ends.
class BusyScope {
public:
    // The earlier value of the flag is kept, and only widgets found enabled are turned off and
    // remembered. A nested scope therefore finds them off already, remembers none, and at its end
    // leaves both the widgets and the flag as the outer scope set them.
    BusyScope(bool& busy, std::initializer_list<QWidget*> widgets) : busy_(busy), was_(busy) {
        busy_ = true;
        for (QWidget* w : widgets)
            if (w && w->isEnabled()) {
                w->setEnabled(false);
                disabled_.push_back(w);
            }
    }
    ~BusyScope() {
        for (QWidget* w : disabled_) w->setEnabled(true);
        busy_ = was_;
    }

private:
    bool& busy_;
    bool was_;
    // The widgets that this scope itself turned off, and so the ones it turns on again. A widget
    // that was off before, for a reason of its own, stays off.
    std::vector<QWidget*> disabled_;
    vt::LiveLoop live_;
};

QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint = {}) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumHeight(26);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

// Adds twelve numbered fields: with the prefix "BD" these are BD1 to BD12.
vt::Money sumOf(vt::Dataset& ds, const char* prefix) {
    vt::Money total;
    for (int m = 1; m <= 12; ++m) total += ds[std::string(prefix) + std::to_string(m)].asMoney();
    return total;
}

void setOrClear(vt::Field f, vt::Money m) {
    // A zero is stored as an empty field, so the grid shows a blank instead of a column of zeros.
    if (m.isZero()) f.clear(); else f.setMoney(m);
}

}  // namespace

// ------------------------------------------------------------------------------------------- TUpDown

TUpDown::TUpDown(QWidget* parent, QLineEdit* associate, const QString& name) : QWidget(parent), associate_(associate) {
    setObjectName(name);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setObjectName("Up");
    up_->setArrowType(Qt::UpArrow);
    up_->setFixedSize(18, 12);
    down_ = new QToolButton(this);
    down_->setObjectName("Down");
    down_->setArrowType(Qt::DownArrow);
    down_->setFixedSize(18, 12);
    l->addWidget(up_);
    l->addWidget(down_);
    // The arrows count from the last position set, and setPosition keeps the result within its
    // limits.
    connect(up_, &QToolButton::clicked, this, [this] { setPosition(position_ + increment_); });
    connect(down_, &QToolButton::clicked, this, [this] { setPosition(position_ - increment_); });
}

void TUpDown::setPosition(int p) {
    // The upper limit is raised to 0 if need be, because std::clamp requires that its bounds are
    // in order. With a maximum of 600, a step from 595 to 605 ends at 600, and one from 5 to -5 at
    // 0.
    position_ = std::clamp(p, 0, std::max(0, maximum_));
    // Writing the text is how a new position takes effect: the ledger window listens to the edit
    // field and resizes the legs pane from it.
    if (associate_) associate_->setText(QString::number(position_));
}

// --------------------------------------------------------------------------------------- TGrootbForm

TGrootbForm::TGrootbForm(QWidget* owner) : vt::Form(owner, "GrootbForm") {
    setWindowTitle("General Ledger");
    // The order matters: the grids are bound to the datasets, the menus hang on the menu bar made
    // with the window, and the maintenance part wires items that buildMenus made.
    buildDatasets();
    buildWindow();
    buildMenus();
    buildMaintenance();
    // This heading record stays open as long as the window lives, which is why runDetailedLedger
    // neither opens nor closes it.
    CDS_GBPerDet.open();
    created();
}

TGrootbForm::~TGrootbForm() {
    // The grids and sources go before the datasets they show.
    delete HGrid;
    delete Grid;
    delete DBNavigator1;
    delete DBNavigator2;
    // The pointers are cleared so that nothing reached during the rest of the teardown can use a
    // deleted grid or navigator.
    HGrid = Grid = nullptr;
    DBNavigator1 = DBNavigator2 = nullptr;
    // The sources are children of the window and are freed after this destructor's body, so they
    // have to let go of the datasets before those are reset below.
    for (vt::DataSource* s : {DataSource1, DataSource2, TransSource, HSource, SSource}) s->setDataset(nullptr);
    // Details first, then their masters.
    for (int i : {2, 1, 5, 0, 4, 3, 6, 7, 8}) datasets_[i].reset();
}

void TGrootbForm::buildDatasets() {
    // The slot decides when the dataset is freed: the destructor lists slot numbers, details
    // before masters. A dataset that changes its slot, or a new one, needs that list changed as
    // well.
    auto make = [this](int slot, const char* name, const char* table) {
        datasets_[slot] = std::make_unique<vt::Dataset>(name, table);
        return datasets_[slot].get();
    };
    Table1 = make(0, "Table1", "Kodelys");
    Table2 = make(1, "Table2", "Transaksies");
    Table3 = make(2, "Table3", "KredDet");
    TransTable = make(3, "TransTable", "Transaksies");
    HTable = make(4, "HTable", "Kodelys");
    STable = make(5, "STable", "Transaksies");
    KTable = make(6, "KTable", "KVloei");
    FaktuurTable = make(7, "FaktuurTable", "Gfaktuur2018");
    FirmaTable = make(8, "FirmaTable", "Firma");

    Table1->setIndexFieldNames("GBRek");
    Table1->setBoundFields({"GBRek", "Rekening", "Debiet", "Krediet", "BD1", "BK1", "BD12", "BK12"});
    for (const char* f : {"BD", "BK", "DVerskil", "KVerskil"}) Table1->addCalcField(f, vt::FieldKind::Money);
    Table1->onCalcFields = [this](vt::Dataset& ds) { Table1CalcFields(ds); };

    // The index begins with the field that links the legs to their account and then puts them in
    // order of period and date.
    Table2->setIndexFieldNames("GBRek;Periode;Datum");
    Table2->setMaster(Table1, "GBRek", "GBRek");
    Table2->setBoundFields({"Nr", "GBRek", "Periode", "Datum", "BetaalVerw", "Faktuur", "Besonderhede", "Debiet",
                            "Krediet", "ReconBTW", "FaktuurLocation"});
    Table2->beforeDelete = [this](vt::Dataset& ds) { Table2BeforeDelete(ds); };

    Table3->setIndexFieldNames("No");
    Table3->setMaster(Table2, "Nr", "No");
    Table3->setBoundFields({"Nr", "No"});
    // The detail rows are taken from the same database as the legs, even if the table is opened
    // outside formShow.
    Table3->beforeOpen = [this](vt::Dataset& ds) { ds.setConnection(Table2->connection()); };
    Table3->beforeDelete = [this](vt::Dataset& ds) { Table3BeforeDelete(ds); };

    TransTable->setIndexFieldNames("GBRek");

    HTable->setIndexFieldNames("GBRek");
    STable->setIndexFieldNames("GBRek;Periode;Datum");
    STable->setMaster(HTable, "GBRek", "GBRek");
    // These two stay empty except during a VAT detail report, when CalckField2 is set.
    STable->addCalcField("InkDebiet", vt::FieldKind::Money);
    STable->addCalcField("InkKrediet", vt::FieldKind::Money);
    STable->onCalcFields = [this](vt::Dataset& ds) { STableCalcFields(ds); };

    KTable->setIndexFieldNames("RecNo");
    FaktuurTable->setIndexFieldNames("GBRek");
    FaktuurTable->setBoundFields({"FaktuurNo", "Tipe"});

    DataSource1 = new vt::DataSource(this, "DataSource1");
    DataSource1->setDataset(Table1);
    DataSource2 = new vt::DataSource(this, "DataSource2");
    DataSource2->setDataset(Table2);
    TransSource = new vt::DataSource(this, "TransSource");
    TransSource->setDataset(TransTable);
    HSource = new vt::DataSource(this, "HSource");
    HSource->setDataset(HTable);
    SSource = new vt::DataSource(this, "SSource");
    SSource->setDataset(STable);
    // The buttons over the legs depend on the current leg, so each event of the legs dataset works
    // them out anew. A close is left out, as no leg is there to read then.
    connect(DataSource2, &vt::DataSource::datasetEvent, this, [this](vt::DatasetEvent e) {
        if (e != vt::DatasetEvent::Closed) DataSource2DataChange();
    });
}

void TGrootbForm::buildWindow() {
    QFont bold = font();
    bold.setBold(true);

    auto* top = new QWidget(this);
    top->setObjectName("Panel1");
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(6, 4, 6, 4);
    Label1 = new QLabel(top);
    Label1->setObjectName("Label1");
    Label1->setFont(bold);
    Label2 = new QLabel(top);
    Label2->setObjectName("Label2");
    Label2->setFont(bold);
    SpeedButton1 = makeButton(top, "SpeedButton1", "Calculate", "Bereken Subrekeninge");
    SpeedButton2 = makeButton(top, "SpeedButton2", "Jaarafsluit");
    SpeedButton2->setVisible(false);
    BitBtn1 = makeButton(top, "BitBtn1", "Exit");
    Progress = new QProgressBar(top);
    Progress->setObjectName("Progress");
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    Progress->setMinimumWidth(200);
    DBNavigator1 = new vt::DBNavigator(top, "DBNavigator1");
    DBNavigator1->setVisibleButtons({vt::NavButton::First, vt::NavButton::Prior, vt::NavButton::Next, vt::NavButton::Last});
    DBNavigator1->setDataSource(DataSource1);
    topRow->addWidget(Label1);
    topRow->addSpacing(12);
    topRow->addWidget(Label2);
    topRow->addStretch();
    topRow->addWidget(SpeedButton1);
    topRow->addWidget(BitBtn1);
    topRow->addWidget(Progress);
    topRow->addWidget(DBNavigator1);

    HGrid = new vt::DBGrid(this, "HGrid");
    HGrid->setDataSource(DataSource1);
    HGrid->setColumns({{"GBRek", "GLAcc", 70}, {"Rekening", "Account", 300}, {"Debiet", "Debit", 110},
                       {"Krediet", "Credit", 110}, {"BD", "B Debit", 110}, {"BK", "B Credit", 110},
                       {"DVerskil", "D Difference", 110}, {"KVerskil", "C Difference", 110}});
    // The accounts stay read-only until RedigeerKodelys1Click opens them; Redigeer1Click unlocks
    // just the legs.
    HGrid->setReadOnly(true);
    HGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    HGrid->setStyleSheet("QTableView { background-color: #FFFFE1; }");

    HeightPanel = new QWidget(this);
    HeightPanel->setObjectName("HeightPanel");
    auto* hp = new QHBoxLayout(HeightPanel);
    hp->setContentsMargins(6, 2, 6, 2);
    auto* hl = new QLabel("Detail Height:", HeightPanel);
    Edit1 = new QLineEdit(HeightPanel);
    Edit1->setObjectName("Edit1");
    // Lets digits and the empty text through, so a sign or a letter cannot be typed. Edit1Change
    // still has to deal with an empty field and with a number too large for an int.
    Edit1->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), Edit1));
    Edit1->setMaximumWidth(70);
    UpDown1 = new TUpDown(HeightPanel, Edit1, "UpDown1");
    UpDown1->setIncrement(10);
    SpeedButton6 = makeButton(HeightPanel, "SpeedButton6", "Save");
    SpeedButton7 = makeButton(HeightPanel, "SpeedButton7", "Cancel");
    hp->addWidget(hl);
    hp->addWidget(Edit1);
    hp->addWidget(UpDown1);
    hp->addWidget(SpeedButton6);
    hp->addWidget(SpeedButton7);
    hp->addStretch();
    HeightPanel->setVisible(false);

    LegsPanel = new QWidget(this);
    LegsPanel->setObjectName("LegsPanel");
    auto* lp = new QVBoxLayout(LegsPanel);
    lp->setContentsMargins(0, 0, 0, 0);
    lp->setSpacing(2);
    auto* legBar = new QHBoxLayout;
    legBar->setContentsMargins(6, 0, 6, 0);
    DBNavigator2 = new vt::DBNavigator(LegsPanel, "DBNavigator2");
    DBNavigator2->setVisibleButtons({vt::NavButton::First, vt::NavButton::Prior, vt::NavButton::Next, vt::NavButton::Last,
                                     vt::NavButton::Insert, vt::NavButton::Delete, vt::NavButton::Post,
                                     vt::NavButton::Cancel});
    DBNavigator2->setDataSource(DataSource2);
    // The window watches the buttons that change legs, so that eventFilter can turn one off again
    // when the navigator enables it while the grid is locked.
    for (vt::NavButton b : {vt::NavButton::Insert, vt::NavButton::Delete, vt::NavButton::Edit, vt::NavButton::Post,
                            vt::NavButton::Cancel})
        DBNavigator2->button(b)->installEventFilter(this);
    DetailButton = makeButton(LegsPanel, "DetailButton", "Detail");
    SpeedButton3 = makeButton(LegsPanel, "SpeedButton3", "Open Invoice");
    SpeedButton4 = makeButton(LegsPanel, "SpeedButton4", "Add InvoiceLocation");
    SpeedButton5 = makeButton(LegsPanel, "SpeedButton5", "Clear InvoiceLocation");
    DetailButton->setEnabled(false);
    SpeedButton3->setEnabled(false);
    legBar->addWidget(DBNavigator2);
    legBar->addSpacing(12);
    legBar->addWidget(DetailButton);
    legBar->addWidget(SpeedButton3);
    legBar->addWidget(SpeedButton4);
    legBar->addWidget(SpeedButton5);
    legBar->addStretch();
    Grid = new vt::DBGrid(LegsPanel, "Grid");
    Grid->setDataSource(DataSource2);
    Grid->setColumns({{"Periode", "Per", 40}, {"Datum", "Date", 85}, {"GBRek", "GLAcc", 70}, {"BetaalVerw", "PayRef", 90},
                      {"Faktuur", "Invoice", 90}, {"Besonderhede", "Description", 300}, {"Debiet", "Debit", 100},
                      {"Krediet", "Credit", 100}, {"ReconBTW", "Recon", 50}, {"FaktuurLocation", "InvoiceLocation", 200}});
    Grid->setStyleSheet("QTableView { background-color: #00FFFF; }");
    lp->addLayout(legBar);
    lp->addWidget(Grid);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(top);
    // The accounts grid alone has a stretch factor and takes the spare height, while the legs
    // panel keeps the fixed height that setLegsPaneHeight gives it.
    layout->addWidget(HGrid, 1);
    layout->addWidget(HeightPanel);
    layout->addWidget(LegsPanel);

    resize(1201, 637);
    setMinimumSize(1051, 568);
    setWindowState(Qt::WindowMaximized);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        // Qt does not support exceptions that leave a slot and pass through its event loop, so an
        // engine error has to be shown here.
        try {
            SpeedButton1Click();
        } catch (const std::exception& e) {
            vt::messageDlg(QString::fromStdString(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
        }
    });
    connect(BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(DetailButton, &QToolButton::clicked, this, [this] { DetailButtonClick(); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(SpeedButton7, &QToolButton::clicked, this, [this] { SpeedButton7Click(); });
    // The signal also comes when the program sets the text, so the arrows and a stored height
    // reach the pane by the same way as typing.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
}

void TGrootbForm::buildMenus() {
    auto add = [this](QMenu* menu, const char* name, const QString& caption, bool available,
                      std::function<void()> handler = {}) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        // Commands whose reports and windows come later stay disabled until then.
        a->setEnabled(available);
        // An item without a handler is only created here; buildMaintenance later enables and
        // connects most of these.
        if (handler) connect(a, &QAction::triggered, this, [handler] { handler(); });
        return a;
    };
    // A command whose errors end it with the error box, as the platform shows an error nobody caught.
    auto reported = [](std::function<void()> command) {
        return [command] {
            try {
                command();
            } catch (const std::exception& e) {
                vt::messageDlg(QString::fromStdString(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
            }
        };
    };
    // Every cash-flow command goes to the shell's hook under its menu item's name.
    auto cashFlow = [&](QMenu* parent, std::array<std::pair<const char*, QAction**>, 5> items) {
        QMenu* m = parent->addMenu("&Cash Flow");
        // Read once, while the menu is built: a hook set later leaves the cash-flow items of this
        // window off.
        const bool cashFlowReady = static_cast<bool>(cashFlowReport);
        const std::array<const char*, 5> captions{"&Summary", "Summary per &Period", "Detail", "Detail per Period",
                                                  "Cash Flow Budget"};
        for (size_t i = 0; i < items.size(); ++i) {
            // The command is a string of its own that the handler copies, because the item list is
            // gone by the time the item is clicked.
            const QString command = QString::fromLatin1(items[i].first);
            *items[i].second = add(m, items[i].first, captions[i], cashFlowReady,
                                   reported([this, command] { runCashFlowCommand(command); }));
        }
    };

    QMenu* reports = MainMenu1->addMenu("&Reports");
    reports->setObjectName("Verslae1");
    QMenu* detailed = reports->addMenu("&Detailed Prints");
    GedetaileerdeGrootboek1 = add(detailed, "GedetaileerdeGrootboek1", "Detailed Ledger", true,
                                  reported([this] { GedetaileerdeGrootboek1Click(); }));
    GedetaileerdeGrootboekPerPeriode1 = add(detailed, "GedetaileerdeGrootboekPerPeriode1", "Detailed Ledger Per Period",
                                            true, reported([this] { GedetaileerdeGrootboekPerPeriode1Click(); }));
    Inkomstestaat1 = add(reports, "Inkomstestaat1", "&Income Statement", true, reported([this] { Inkomstestaat1Click(); }));
    Balansstaat1 = add(reports, "Balansstaat1", "&Balance Sheet", true, reported([this] { Balansstaat1Click(); }));
    Proefbalans1 = add(reports, "Proefbalans1", "&Trial-balance", true, reported([this] { Proefbalans1Click(); }));
    BTWOpsomming1 = add(reports, "BTWOpsomming1", "VAT &Summary", true, reported([this] { BTWOpsomming1Click(); }));
    BTWDetailVerslag1 = add(reports, "BTWDetailVerslag1", "VAT &Detail Report", true,
                            reported([this] { BTWDetailVerslag1Click(); }));
    cashFlow(reports, {{{"Opsomming1", &Opsomming1},
                        {"OpsommingperPeriode1", &OpsommingperPeriode1},
                        {"Detail1", &Detail1},
                        {"DetailperPeriode1", &DetailperPeriode1},
                        {"Kontantvloeibegroting1", &Kontantvloeibegroting1}}});
    Oudit1 = add(reports, "Oudit1", "&Audit", true, reported([this] { Oudit1Click(); }));
    Export1 = add(reports, "Export1", "Export Trial Balance", false);
    ExportDetail1 = add(reports, "ExportDetail1", "Export Detail", false);

    QMenu* exports = MainMenu1->addMenu("&Exports");
    exports->setObjectName("Exports1");
    QMenu* detailedX = exports->addMenu("&Detailed Prints");
    DetailedLedger1 = add(detailedX, "DetailedLedger1", "Detailed Ledger", true, reported([this] { DetailedLedger1Click(); }));
    DetailedLedgerperPeriod1 = add(detailedX, "DetailedLedgerperPeriod1", "Detailed Ledger per Period", true,
                                   reported([this] { DetailedLedgerperPeriod1Click(); }));
    IncomeStatement1 = add(exports, "IncomeStatement1", "&Income Statement", true, reported([this] { IncomeStatement1Click(); }));
    BalanceSheet1 = add(exports, "BalanceSheet1", "&Balance Sheet", true, reported([this] { BalanceSheet1Click(); }));
    rialbalance1 = add(exports, "rialbalance1", "&Trial-balance", true, reported([this] { rialbalance1Click(); }));
    VATSummary1 = add(exports, "VATSummary1", "VAT &Summary", true, reported([this] { VATSummary1Click(); }));
    VATDetailReport1 = add(exports, "VATDetailReport1", "VAT &Detail Report", true,
                           reported([this] { VATDetailReport1Click(); }));
    cashFlow(exports, {{{"Summary1", &Summary1},
                        {"SummaryperPeriod1", &SummaryperPeriod1},
                        {"Detail2", &Detail2},
                        {"DetailperPeriod1", &DetailperPeriod1},
                        {"CashFlowBudget1", &CashFlowBudget1}}});

    QMenu* trans = MainMenu1->addMenu("&Transactions");
    trans->setObjectName("Transaksies1");
    Redigeer1 = add(trans, "Redigeer1", "&Edit", true, [this] { Redigeer1Click(); });
    ImportInvoices1 = add(trans, "ImportInvoices1", "&Import Invoices", static_cast<bool>(importInvoices),
                          [this] { ImportInvoices1Click(); });
    Konsolideer1 = add(trans, "Konsolideer1", "&Consolidate", false);
    BerekenPeriodes1 = add(trans, "BerekenPeriodes1", "&Calculate Periods", false);
    Verwyderalletransaksies1 = add(trans, "Verwyderalletransaksies1", "&Delete all transactions", true,
                                   reported([this] { Verwyderalletransaksies1Click(); }));
    VerwyderPeriode131 = add(trans, "VerwyderPeriode131", "Remove Period13", false);
    VerwydertotPeriode121 = add(trans, "VerwydertotPeriode121", "Remove to Period12", false);

    QMenu* search = MainMenu1->addMenu("&Search");
    search->setObjectName("Soek1");
    Rekening1 = add(search, "Rekening1", "&Account", false);
    Transaksie1 = add(search, "Transaksie1", "&Transaction", true, reported([this] { Transaksie1Click(); }));

    QMenu* settings = MainMenu1->addMenu("Sett&ings");
    settings->setObjectName("Settings1");
    DetailHeight1 = add(settings, "DetailHeight1", "&Detail Height", true, [this] { DetailHeight1Click(); });
}

// ------------------------------------------------------------------------------------ life cycle

void TGrootbForm::formCreate() {
    CalckField2 = false;
    // The pane can be set no higher than the window is at this moment.
    UpDown1->setMaximum(height());
    const int h = storedDetailSize();
    // This also fills the edit field. The pane's height is set directly as well, since a text that
    // does not change sends no signal.
    UpDown1->setPosition(h);
    setLegsPaneHeight(h);
    // A new window starts locked, whatever an earlier one was set to.
    lockLegsGrid();
}

void TGrootbForm::formShow() {
    // The report headings take the year from this label, so it is set before anything can be
    // printed.
    Label2->setText(vt::yearContext().yearName);
    ImportInvoices1->setEnabled(static_cast<bool>(importInvoices));

    vt::Connection* year = FormData ? &FormData->ConnectionYear : nullptr;
    // The datasets are closed before they are given a connection, so that none stays open on the
    // year shown before.
    for (vt::Dataset* d : {Table1, Table2, Table3, TransTable, HTable, STable}) d->close();
    for (vt::Dataset* d : {Table1, Table2, Table3, TransTable, HTable, STable, FirmaTable, KTable}) d->setConnection(year);
    if (year && year->connected()) {
        // A big year takes a while: the bar moves with each dataset and the window repaints meanwhile.
        try {
            // Letting the window repaint also lets clicks in, so the commands are held back until
            // the tables are open.
            whileBusy([&] {
                Progress->setRange(0, 9);
                int opened = 0;
                // Masters come before the details linked to them. The eight datasets bring the bar
                // to 8 of 9, the documents table below is the ninth piece of work, and the bar
                // then returns to zero.
                for (vt::Dataset* d : {Table1, Table2, Table3, TransTable, HTable, STable, KTable, FirmaTable}) {
                    d->open();
                    Progress->setValue(++opened);
                }
                FaktuurTable->setConnection(year);
                FaktuurTable->open();
                FaktuurTable->refresh();
                Progress->setValue(0);
            });
        } catch (...) {
            // A year whose tables cannot be read (an amount beyond the money range): nothing half-opened stays
            // behind; the form reports the error and closes the window again.
            Progress->setValue(0);
            for (vt::Dataset* d : {FaktuurTable, Table1, Table2, Table3, TransTable, HTable, STable, KTable, FirmaTable})
                d->close();
            throw;
        }
    }
    // Called directly so that the buttons are right now that the documents table is open: the
    // events sent while it was closed changed nothing.
    DataSource2DataChange();
    openVatCodes();

    if (QScreen* screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        // Shrinks the window to the free area of a small screen: 1201 by 637 becomes 1100 by 600
        // where only that much is free. Qt still keeps the minimum size set in buildWindow.
        if (width() > avail.width() || height() > avail.height())
            resize(std::min(width(), avail.width()), std::min(height(), avail.height()));
    }
}

void TGrootbForm::formClose(vt::CloseAction& action) {
    (void)action;
    // HTable and STable are not in this list; the next formShow closes them before it sets the
    // connection.
    for (vt::Dataset* d : {FaktuurTable, Table1, Table2, TransTable, Table3, KTable, FirmaTable}) d->close();
    // An unlocking does not outlast the window's showing.
    lockLegsGrid();
}

void TGrootbForm::BitBtn1Click() {
    lockLegsGrid();
    close();
}

// ------------------------------------------------------------------------------------ the engine

vt::Connection* TGrootbForm::engineConnection() const {
    // The views' own connection comes first, so the engine works on the same database that the
    // reports read. Without it the shared year connection serves, and the result is null when
    // there is neither.
    if (HTable->connection()) return HTable->connection();
    return FormData ? &FormData->ConnectionYear : nullptr;
}

std::string TGrootbForm::yearName() const {
    const vt::YearContext& context = vt::yearContext();
    // Falls back on the label when no year is open in the context.
    return (context.yearOpen() ? context.yearName : Label2->text()).toStdString();
}

void TGrootbForm::refreshAfterEngine() {
    if (HTable->active()) {
        // The accounts view goes back to its first row and is reread before its detail STable.
        // Each dataset is skipped if it is closed, so this can be called at any time.
        HTable->first();
        HTable->refresh();
    }
    for (vt::Dataset* d : {STable, Table1, Table2, TransTable})
        if (d->active()) d->refresh();
}

void TGrootbForm::whileBusy(const std::function<void()>& work) {
    // The scope ends with the call, also when the work throws, so the controls come back either
    // way. The work runs on this thread; only the event loop is let in between its steps.
    BusyScope busy(engineBusy_, {MainMenu1, HGrid, LegsPanel, SpeedButton1, BitBtn1, DBNavigator1});
    work();
}

void TGrootbForm::formCloseQuery(bool& canClose) {
    // The Exit button is off during a command, but the window frame can still ask to close, and
    // the running command uses the datasets and widgets of this window.
    if (!engineBusy_) return;
    canClose = false;
    vt::messageDlg("Please wait until the current command has finished.", vt::MsgType::Information, vt::Buttons::Ok);
}

void TGrootbForm::SpeedButton1Click() {
    // A second start could arrive while the first lets events through.
    if (engineBusy_) return;
    whileBusy([this] { recalculateViews(); });
}

// Callers wrap this in whileBusy, because its progress object lets events in. The views' filters
// have to be set beforehand, since they are what the engine is told to count.
void TGrootbForm::recalculateViews() {
    vt::Connection* db = engineConnection();
    if (!db || !db->connected()) return;
    // A filter text counts only while the view is filtered; otherwise the engine gets an empty
    // text, which means no restriction.
    const vt::ledger::EngineFilters filters{HTable->filtered() ? HTable->filter() : std::string(),
                                            STable->filtered() ? STable->filter() : std::string()};
    StepperProgress progress(Progress);
    try {
        vt::ledger::recalculate(*db, filters, &progress);
    } catch (...) {
        // The normalised legs are stored by then: the views show them.
        refreshAfterEngine();
        throw;
    }
    refreshAfterEngine();
}

void TGrootbForm::BerekenTotale() {
    HTable->setFilter("");
    STable->setFilter("");
    vt::Connection* db = engineConnection();
    if (!db || !db->connected()) return;
    BarOnlyProgress progress(Progress);
    vt::ledger::periodTotals(*db, &progress);
    // Only the two views on the accounts are reread, as that is where the grids and reports look
    // for the totals.
    for (vt::Dataset* d : {HTable, Table1})
        if (d->active()) d->refresh();
}

void TGrootbForm::SpeedButton2Click() {
    vt::Connection* db = engineConnection();
    if (!db || !db->connected()) return;
    // Table3's delete handler would abort on a locked grid, so the checks are off for the whole
    // command and come back on however it ends.
    struct ChecksOff {
        ChecksOff() { DetailDeleteChecks = false; }
        ~ChecksOff() { DetailDeleteChecks = true; }
    } checksOff;
    const vt::ledger::EngineFilters filters{HTable->filtered() ? HTable->filter() : std::string(),
                                            STable->filtered() ? STable->filter() : std::string()};
    vt::ledger::carryForward(*db, yearName(), vt::Date::today(), filters);
    refreshAfterEngine();
    if (Table3->active()) {
        Table3->refresh();
        while (!Table3->isEmpty()) {
            Table3->first();
            // A refused deletion leaves the row in place, so without this exit the loop would try
            // the same first row for ever.
            if (!Table3->remove()) break;
        }
        Table3->refresh();
    }
}

// ------------------------------------------------------------------------------------ statements

namespace {

// However a statement, VAT or detailed-ledger command ends (done, cancelled, or stopped by an error), it
// leaves both views unfiltered and refreshed, the options dialog freed, the heading and option records
// closed (a record that lives as long as the window only loses its row), the command's flags clear and
// the VAT codes window reading no list, so that the next report starts from a clean state.
class StatementScope {
public:
    StatementScope(TGrootbForm& window, vt::ledger::HeadingRecord& heading, bool closeHeading = true)
        : window_(window), heading_(heading), closeHeading_(closeHeading) {}
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;
    // Runs on each way out, also while an exception passes through. An error must not leave a
    // destructor, which is why the rereading of codes and views catches its own.
    ~StatementScope() {
        // The flags go first, so that the views refreshed below show their inclusive fields empty again.
        for (bool* flag : flags_) *flag = false;
        if (resetVatCodes_ && BTWForm) {
            // The pointer leads to a list in the ledger window, so the VAT codes window lets go of
            // it before it works out its rows again.
            BTWForm->BTWList = nullptr;
            try {
                if (BTWForm->Table1.active()) {
                    if (BTWForm->Table1.state() != vt::DatasetState::Browse) BTWForm->Table1.cancel();
                    BTWForm->Table1.refresh();
                }
            } catch (const std::exception&) {
                // The codes window shows what it read last; its fields are worked out again when it reads.
            }
        }
        // Stays false until the options are accepted, so a cancelled dialog costs no rereading of
        // a big year.
        if (filtersSet) {
            window_.whileBusy([this] {
                for (vt::Dataset* d : {window_.STable, window_.HTable}) {
                    try {
                        // A row in editing is given up before the filter changes. The filter is
                        // switched off before its text is cleared, so the rows are not chosen
                        // again for the text alone.
                        if (d->active() && d->state() != vt::DatasetState::Browse) d->cancel();
                        d->setFiltered(false);
                        d->setFilter("");
                        if (d->active()) d->refresh();
                    } catch (const std::exception&) {
                        // The view stays as it is; the next report sets its filters anew.
                    }
                }
            });
        }
        // The dialog can go this late because a report copies its choices or reads them before it
        // returns.
        delete OpsiesForm;
        OpsiesForm = nullptr;
        // The heading row is dropped in every case, so the next report does not print this one's
        // text; closing is left out for the record that the window keeps open.
        heading_.deleteRow();
        if (closeHeading_) heading_.close();
        for (vt::ledger::HeadingRecord* r : records_) r->close();
    }

    // A flag the command sets for its run, cleared however it ends.
    void clearOnEnd(bool& flag) { flags_.push_back(&flag); }
    // The VAT codes window's list pointer reset and its rows read again, however the command ends.
    void resetVatCodesOnEnd() { resetVatCodes_ = true; }
    // A further record the command opened for its run.
    void closeOnEnd(vt::ledger::HeadingRecord& record) { records_.push_back(&record); }

    bool filtersSet = false;

private:
    TGrootbForm& window_;
    vt::ledger::HeadingRecord& heading_;
    bool closeHeading_;
    bool resetVatCodes_ = false;
    std::vector<bool*> flags_;
    std::vector<vt::ledger::HeadingRecord*> records_;
};

// The view filtered on `filter` and refreshed; a filtered view takes the new text at once, so that its
// rows are chosen once, not twice.
void setViewFilter(vt::Dataset* view, const std::string& filter) {
    if (view->filtered()) {
        view->setFilter(filter);
    } else {
        view->setFilter(filter);
        view->setFiltered(true);
    }
    if (view->active()) view->refresh();
}

}  // namespace

// The entries of the Reports menu pass false and end in a preview; those of the Exports menu pass
// true and end in a workbook.
void TGrootbForm::Inkomstestaat1Click() { runStatement(vt::ledger::Statement::IncomeStatement, false); }
void TGrootbForm::Balansstaat1Click() { runStatement(vt::ledger::Statement::BalanceSheet, false); }
void TGrootbForm::Proefbalans1Click() { runStatement(vt::ledger::Statement::TrialBalance, false); }
void TGrootbForm::IncomeStatement1Click() { runStatement(vt::ledger::Statement::IncomeStatement, true); }
void TGrootbForm::BalanceSheet1Click() { runStatement(vt::ledger::Statement::BalanceSheet, true); }
void TGrootbForm::rialbalance1Click() { runStatement(vt::ledger::Statement::TrialBalance, true); }

void TGrootbForm::runStatement(vt::ledger::Statement statement, bool toSheet) {
    if (engineBusy_) return;
    using vt::ledger::Statement;
    const vt::ledger::StatementKind& kind = vt::ledger::statementKind(statement);
    const bool trial = statement == Statement::TrialBalance;
    vt::ledger::HeadingRecord& heading = trial ? CDS_ProefBalans : CDS_InkomsStaat;

    // The record is opened before the scope exists and the scope before the dialog, so that a
    // cancelled dialog already finds everything cleaned up by the scope.
    heading.open();
    StatementScope scope(*this, heading);

    OpsiesForm = new TOpsiesForm(nullptr, engineConnection());
    // The account range is not the user's choice here: the kind of statement brings its own
    // account filter.
    TOpsiesForm::setControlEnabled(OpsiesForm->BRekList, false);
    TOpsiesForm::setControlEnabled(OpsiesForm->ERekList, false);
    if (OpsiesForm->showModal() != vt::mrOk) return;

    vt::ledger::StatementOptions options;
    options.periods = OpsiesForm->PerCheck->isChecked();
    options.dates = OpsiesForm->DatCheck->isChecked();
    options.beginPeriod = OpsiesForm->BPerList->currentText();
    options.endPeriod = OpsiesForm->EPerList->currentText();
    options.beginDate = OpsiesForm->BDat->date();
    options.endDate = OpsiesForm->EDat->date();

    // Set before the first filter, so that a failure halfway through still has both views
    // unfiltered.
    scope.filtersSet = true;
    const std::string legFilter = OpsiesForm->reportFilter(kind.profitClause).toStdString();
    whileBusy([&] {
        // Both filters have to stand before the recalculation, which reads them from the views.
        // The leg filter combines the chosen periods or dates with the clause that this kind of
        // statement adds.
        setViewFilter(HTable, kind.accountFilter);
        setViewFilter(STable, legFilter);
        recalculateViews();
    });

    const QString company = companyHeading(FirmaTable);
    const QString year = Label2->text();
    if (!toSheet) {
        std::unique_ptr<vt::report::PreviewWindow> preview;
        whileBusy([&] {
            // The totals are worked out from the filtered accounts and kept in the heading record,
            // where the report finds them.
            const vt::ledger::StatementTotals totals = vt::ledger::statementTotals(statement, *HTable);
            HTable->refresh();
            heading.edit();
            // The trial balance uses another record, whose debit total goes by another field name.
            heading.setMoney(trial ? "TotDep" : "TotDeb", totals.debit);
            heading.setMoney("TotCred", totals.credit);
            heading.post();
            heading.edit();
            if (!trial) heading.setText("Label6", "Prepared By " + vt::yearContext().caption);
            heading.setText("OpskrifLabel", vt::ledger::screenPeriodHeading(options));
            heading.setText("Label7", vt::ledger::companyHeadingLine(company, kind.companyOpening, year));
            heading.post();
            const auto report = vt::ledger::makeStatementReport(statement, *HTable, heading);
            // The report is prepared inside the wait but shown after it. A modal preview inside
            // would keep the window busy for as long as the user reads.
            preview = std::make_unique<vt::report::PreviewWindow>(report->prepare(), this);
        });
        preview->showModal();
        return;
    }

    // The workbook needs no stored totals, just the two heading lines, which are joined with the
    // sheet's title below.
    heading.edit();
    heading.setText("OpskrifLabel", vt::ledger::sheetPeriodHeading(statement, options));
    heading.setText("Label7", vt::ledger::companyHeadingLine(company, "(  ", year));
    heading.post();

    // The window stays responsive while the sheet is written, but its commands wait for it.
    BusyScope busy(engineBusy_, {MainMenu1, HGrid, LegsPanel, SpeedButton1, BitBtn1, DBNavigator1});
    vt::ProgressStepper stepper(Progress);
    // One step for each account row in the filtered view.
    stepper.setRange(0, HTable->recordCount());
    const vt::Workbook sheet = vt::ledger::makeStatementSheet(
        statement, *HTable, heading.text("Label7") + kind.sheetTitle + heading.text("OpskrifLabel"),
        [&stepper] { stepper.step(); });
    stepper.reset();
    // Lets the emptied bar be painted before the workbook is handed over.
    QCoreApplication::processEvents();
    vt::presentWorkbook(sheet);
}

// ------------------------------------------------------------------------------------ VAT reports

namespace {

// The choices of the options dialog that the reports read.
vt::ledger::StatementOptions chosenOptions(const TOpsiesForm& f) {
    vt::ledger::StatementOptions options;
    options.periods = f.PerCheck->isChecked();
    options.dates = f.DatCheck->isChecked();
    options.beginPeriod = f.BPerList->currentText();
    options.endPeriod = f.EPerList->currentText();
    options.beginDate = f.BDat->date();
    options.endDate = f.EDat->date();
    return options;
}

}  // namespace

void TGrootbForm::runCashFlowCommand(const QString& command) {
    // The menu item's name is the whole message: the hook tells the ten commands apart by it. A
    // click during another command, or without a hook, does nothing.
    if (!engineBusy_ && cashFlowReport) cashFlowReport(*this, command);
}
void TGrootbForm::Opsomming1Click() { runCashFlowCommand("Opsomming1"); }
void TGrootbForm::Summary1Click() { runCashFlowCommand("Summary1"); }
void TGrootbForm::OpsommingperPeriode1Click() { runCashFlowCommand("OpsommingperPeriode1"); }
void TGrootbForm::SummaryperPeriod1Click() { runCashFlowCommand("SummaryperPeriod1"); }
void TGrootbForm::Detail1Click() { runCashFlowCommand("Detail1"); }
void TGrootbForm::Detail2Click() { runCashFlowCommand("Detail2"); }
void TGrootbForm::DetailperPeriode1Click() { runCashFlowCommand("DetailperPeriode1"); }
void TGrootbForm::DetailperPeriod1Click() { runCashFlowCommand("DetailperPeriod1"); }
void TGrootbForm::Kontantvloeibegroting1Click() { runCashFlowCommand("Kontantvloeibegroting1"); }
void TGrootbForm::CashFlowBudget1Click() { runCashFlowCommand("CashFlowBudget1"); }

// The first argument chooses the summary over the detail report, the second the workbook over the
// preview.
void TGrootbForm::BTWOpsomming1Click() { runVatReport(true, false); }
void TGrootbForm::VATSummary1Click() { runVatReport(true, true); }
void TGrootbForm::BTWDetailVerslag1Click() { runVatReport(false, false); }
void TGrootbForm::VATDetailReport1Click() { runVatReport(false, true); }

// The VAT codes window's rows on the open year: the VAT reports list them and their totals.
void TGrootbForm::openVatCodes() {
    if (!BTWForm) return;
    vt::Connection* year = engineConnection();
    if (!year || !year->connected()) return;
    vt::Dataset& codes = BTWForm->Table1;
    // A table left open on another year's connection is closed first, so its rows cannot be taken
    // for this year's.
    if (codes.active() && codes.connection() != year) codes.close();
    codes.setConnection(year);
    if (!codes.active()) {
        // A fresh opening reads the rows, so the refresh further down is for a table that was
        // already open.
        codes.open();
        return;
    }
    // A row being edited in the VAT codes window is posted first, as moving off it would post it; a row
    // its checks refuse stays in editing, and the rows are read again another time.
    if (codes.state() != vt::DatasetState::Browse && !codes.post()) return;
    codes.refresh();
}

void TGrootbForm::runVatReport(bool summary, bool toSheet) {
    if (engineBusy_ || !BTWForm) return;
    vt::ledger::HeadingRecord& heading = CDS_ProefBalans;
    heading.open();
    StatementScope scope(*this, heading);
    // The two reports raise different flags: the summary one in the VAT codes window, the detail
    // one here, where it makes STableCalcFields fill the inclusive amounts. It has to be up before
    // the views are read.
    bool& flag = summary ? BTWForm->CalckField : CalckField2;
    flag = true;
    scope.clearOnEnd(flag);
    scope.resetVatCodesOnEnd();

    OpsiesForm = new TOpsiesForm(nullptr, engineConnection());
    TOpsiesForm::setControlEnabled(OpsiesForm->BRekList, false);
    TOpsiesForm::setControlEnabled(OpsiesForm->ERekList, false);
    if (OpsiesForm->showModal() != vt::mrOk) return;
    // Copied once, so the heading and the filters rest on the same choices.
    const vt::ledger::StatementOptions options = chosenOptions(*OpsiesForm);

    scope.filtersSet = true;
    const std::string baseFilter = OpsiesForm->reportFilter().toStdString();
    vt::Dataset& codes = BTWForm->Table1;
    const QString company = companyHeading(FirmaTable);
    // Called after the totals on each path, to write the one line of heading that the VAT reports
    // share.
    auto headingLine = [&] {
        heading.edit();
        heading.setText("OpskrifLabel", vt::ledger::vatHeadingLine(options));
        heading.post();
    };
    std::unique_ptr<vt::report::PreviewWindow> preview;
    whileBusy([&] {
        openVatCodes();
        setViewFilter(HTable, summary ? "( GBRek = '800/000' )" : "(GBRek = '800/000' )");
        setViewFilter(STable, baseFilter);
        recalculateViews();
        // The summary's totals, and its preview, in the same wait: the window's commands are not let go
        // and taken again, and the window repaints once.
        if (!summary) return;
        // The list is a lasting one and not a local, because the codes window keeps a pointer to
        // it until the scope resets that. The totals are stored and the pointer is set before the
        // refresh, which then shows the new figures.
        BTWList = vt::ledger::vatTotals(codes, *HTable, *STable);
        BTWForm->BTWList = &BTWList;
        vt::Connection* db = engineConnection();
        if (db && db->connected()) vt::ledger::storeVatTotals(*db, BTWList);
        codes.refresh();
        codes.first();
        // Leaves just the function given to whileBusy; the workbook is made below, after the wait.
        if (toSheet) return;
        headingLine();
        const auto report = vt::ledger::makeVatSummaryReport(codes, company, heading);
        preview = std::make_unique<vt::report::PreviewWindow>(report->prepare(), this);
    });

    if (summary) {
        if (!toSheet) {
            preview->showModal();
            return;
        }
        headingLine();
        // A row a VAT code: the sheet is written before a progress bar could show anything, and each of its
        // steps would repaint the window that repaints once the command ends.
        BusyScope busy(engineBusy_, {MainMenu1, HGrid, LegsPanel, SpeedButton1, BitBtn1, DBNavigator1});
        vt::presentWorkbook(vt::ledger::makeVatSummarySheet(codes, company, heading.text("OpskrifLabel")));
        return;
    }

    headingLine();
    // Each code's legs under the base filter: the leg view filtered on the code, one code after the other.
    auto showCode = [&](int row) {
        // Rows count from 0 and record numbers from 1, so row 0 is record 1.
        codes.setRecNo(row + 1);
        const std::string code = vt::ledger::codeText(codes.valueAt(row, codes.fieldIndex("BTWKode")));
        setViewFilter(STable, vt::ledger::vatDetailFilter(code, baseFilter));
        std::vector<vt::ledger::VatCodeDetail> found = vt::ledger::vatDetail(codes, *HTable, *STable);
        // The detail may name codes other than the one filtered on, and just this code's entry is
        // wanted, so the result has one code's legs or is empty.
        std::erase_if(found, [&](const vt::ledger::VatCodeDetail& d) { return d.code != code; });
        return found;
    };
    if (!toSheet) {
        // One preview for each code that has legs, and the next code is worked out only after the
        // user closes the one before. A code without legs leaves the pointer empty and is passed
        // over.
        for (int row = 0; row < codes.recordCount(); ++row) {
            std::unique_ptr<vt::report::PreviewWindow> preview;
            whileBusy([&] {
                const std::vector<vt::ledger::VatCodeDetail> found = showCode(row);
                if (found.empty()) return;
                const auto report = vt::ledger::makeVatDetailReport(found.front(), company, heading);
                preview = std::make_unique<vt::report::PreviewWindow>(report->prepare(), this);
            });
            if (preview) preview->showModal();
        }
        return;
    }
    BusyScope busy(engineBusy_, {MainMenu1, HGrid, LegsPanel, SpeedButton1, BitBtn1, DBNavigator1});
    // The sheet shows no code by itself: each code's legs under the base filter are taken in one pass, the
    // same legs the code's own filter would show.
    const std::vector<vt::ledger::VatCodeDetail> details = vt::ledger::vatDetail(codes, *HTable, *STable);
    // The bar runs over legs, not codes: two codes with 30 and 12 legs give it 42 steps. The
    // detail rests on STable still holding the base filter, which is so because showCode is not
    // used on this path.
    size_t legsListed = 0;
    for (const vt::ledger::VatCodeDetail& d : details) legsListed += d.legs.size();
    vt::ProgressStepper stepper(Progress);
    stepper.setRange(0, static_cast<int>(legsListed));
    const vt::Workbook sheet = vt::ledger::makeVatDetailSheet(details, company, heading.text("OpskrifLabel"),
                                                              [&stepper] { stepper.step(); });
    stepper.reset();
    QCoreApplication::processEvents();
    vt::presentWorkbook(sheet);
}

// ------------------------------------------------------------------------------------ detailed ledgers

void TGrootbForm::GedetaileerdeGrootboek1Click() { runDetailedLedger(vt::ledger::DetailedLedger::Plain, false); }
void TGrootbForm::GedetaileerdeGrootboekPerPeriode1Click() {
    runDetailedLedger(vt::ledger::DetailedLedger::PerPeriod, false);
}
void TGrootbForm::DetailedLedger1Click() { runDetailedLedger(vt::ledger::DetailedLedger::Plain, true); }
void TGrootbForm::DetailedLedgerperPeriod1Click() { runDetailedLedger(vt::ledger::DetailedLedger::PerPeriod, true); }

void TGrootbForm::runDetailedLedger(vt::ledger::DetailedLedger kind, bool toSheet) {
    if (engineBusy_) return;
    using vt::ledger::DetailedLedger;
    const bool plain = kind == DetailedLedger::Plain;
    vt::ledger::HeadingRecord& heading = plain ? CDS_GBDetail : CDS_GBPerDet;
    // The per-period record has been open since the constructor, so only the plain one is opened
    // here, and the scope is told to close only that one.
    if (plain) heading.open();
    if (!toSheet) CDS_PrintOption.open();
    StatementScope scope(*this, heading, plain);
    if (!toSheet) scope.closeOnEnd(CDS_PrintOption);

    OpsiesForm = new TOpsiesForm(nullptr, engineConnection());
    // The account lists stay usable here, unlike in the statements, and the choice to print zero
    // accounts is offered.
    OpsiesForm->NulCheck->setEnabled(true);
    if (OpsiesForm->showModal() != vt::mrOk) return;
    const bool printZero = OpsiesForm->NulCheck->isChecked();
    if (!toSheet) {
        // The preview takes this choice from a record that goes into the report with it; the
        // workbook gets it as a plain argument.
        CDS_PrintOption.edit();
        CDS_PrintOption.setBoolean("PrintZero", printZero);
        CDS_PrintOption.post();
    }
    const vt::ledger::StatementOptions options = chosenOptions(*OpsiesForm);

    scope.filtersSet = true;
    // Here the accounts are restricted by the range chosen in the dialog rather than by a fixed
    // filter.
    const std::string accountFilter = OpsiesForm->accountFilter().toStdString();
    const std::string legFilter = OpsiesForm->reportFilter().toStdString();
    whileBusy([&] {
        setViewFilter(HTable, accountFilter);
        setViewFilter(STable, legFilter);
        recalculateViews();
    });
    if (!plain) {
        vt::Connection* db = engineConnection();
        if (db && db->connected()) {
            BarOnlyProgress progress(Progress);
            // The per-period totals follow the recalculation and keep to the filtered views.
            // HTable is reread afterwards, since the report takes the figures from it.
            vt::ledger::viewPeriodTotals(*db, *HTable, *STable, &progress);
            HTable->refresh();
        }
    }

    // The heading gets the first and last entries of the lists beside the chosen options. An empty
    // list gives -1, which is raised to 0, and Qt returns an empty text for an entry that is not
    // there.
    const int lastPeriod = OpsiesForm->EPerList->count() - 1;
    vt::ledger::fillDetailedLedgerHeading(
        kind, heading, companyHeading(FirmaTable), Label2->text(),
        vt::ledger::detailedLedgerPeriodText(options, OpsiesForm->BPerList->itemText(0),
                                             OpsiesForm->EPerList->itemText(std::max(0, lastPeriod))),
        OpsiesForm->BRekList->currentText(), OpsiesForm->ERekList->currentText());

    if (!toSheet) {
        std::unique_ptr<vt::report::PreviewWindow> preview;
        whileBusy([&] {
            // Both the report and its option record are needed only until it is prepared; the
            // preview keeps the result.
            const auto report = vt::ledger::makeDetailedLedgerReport(kind, *HTable, *STable, heading,
                                                                     CDS_PrintOption.boolean("PrintZero"));
            CDS_PrintOption.addTo(*report);
            preview = std::make_unique<vt::report::PreviewWindow>(report->prepare(), this);
        });
        preview->showModal();
        return;
    }
    BusyScope busy(engineBusy_, {MainMenu1, HGrid, LegsPanel, SpeedButton1, BitBtn1, DBNavigator1});
    vt::ProgressStepper stepper(Progress);
    stepper.setRange(0, HTable->recordCount());
    const vt::Workbook sheet = vt::ledger::makeDetailedLedgerSheet(kind, *HTable, *STable, heading, printZero,
                                                                   [&stepper] { stepper.step(); });
    stepper.reset();
    QCoreApplication::processEvents();
    vt::presentWorkbook(sheet);
}

// ------------------------------------------------------------------------------------ locks

void TGrootbForm::lockLegsGrid() {
    // The flag is set before it is applied, since both the grid and the event filter go by it.
    gridLocked_ = true;
    applyLegsLock();
}

void TGrootbForm::applyLegsLock() {
    Grid->setReadOnly(gridLocked_);
    // The navigator enables its buttons from the dataset's state; the event filter keeps the editing ones
    // off while the grid is locked. Setting the source again makes it look afresh.
    DBNavigator2->setDataSource(DataSource2);
}

bool TGrootbForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange && gridLocked_) {
        auto* b = qobject_cast<QToolButton*>(watched);
        // Turning the button off sends the same event once more; by then it is disabled, so the
        // test ends the recursion. The event is still passed on afterwards.
        if (b && b->isEnabled()) b->setEnabled(false);
    }
    return vt::Form::eventFilter(watched, event);
}

QString TGrootbForm::supportPhones() const {
    QStringList phones;
    for (const char* key : {"Phone1", "Phone2"}) {
        const std::string p = vt::InstallSettings::value("SUPPORT", key);
        // A number that is not filled in is left out, so one number stands without stray blanks
        // and none gives an empty text.
        if (!p.empty()) phones << qs(p);
    }
    return phones.join("  ");
}

void TGrootbForm::Redigeer1Click() {
    vt::messageDlg("General Leger may not be edited. Please contact Velkor Tellix for assistance\n" + supportPhones(),
                   vt::MsgType::Warning, vt::Buttons::Ok);
    QString password;
    // A cancelled prompt ends quietly, without the error that a wrong password gets.
    if (!vt::inputQuery("Edit General Ledger", "Password", password, true)) return;
    if (vt::CheckMasterPassword(password.toStdString())) {
        // The grid stays open for editing until the window closes or is left by the Exit button,
        // unlike ledgerRewriteAllowed, which lets through a single command.
        gridLocked_ = false;
        applyLegsLock();
        vt::messageDlg("General Ledger can now be edited", vt::MsgType::Warning, vt::Buttons::Ok);
    } else {
        vt::messageDlg("Incorrect password", vt::MsgType::Error, vt::Buttons::Ok);
    }
}

void TGrootbForm::ImportInvoices1Click() {
    if (!importInvoices || busy()) return;
    vt::messageDlg("Import invoices may only be used in special circumstances. Please contact Velkor Tellix for "
                   "assistance\n" + supportPhones(),
                   vt::MsgType::Warning, vt::Buttons::Ok);
    QString password;
    if (!vt::inputQuery("Edit General Ledger", "Password", password, true)) return;
    if (!vt::CheckMasterPassword(password.toStdString())) {
        vt::messageDlg("Incorrect password", vt::MsgType::Error, vt::Buttons::Ok);
        return;
    }
    // Only an import that ran changed the books: the window then closes, to be opened on them afresh.
    if (!importInvoices()) return;
    vt::messageDlg("Done", vt::MsgType::Information, vt::Buttons::Ok);
    close();
}

void TGrootbForm::Table2BeforeDelete(vt::Dataset& ds) {
    // On a locked grid the deletion ends without a message.
    if (DetailDeleteChecks && gridLocked_) throw vt::Abort();
    const bool tableOpen = Table3->active();
    // The question comes only when this leg has detail rows; anything but Yes keeps both the leg
    // and its detail.
    if (DetailDeleteChecks && tableOpen && !Table3->isEmpty() &&
        vt::messageDlg("Transaction contains detail. Remove detail ?", vt::MsgType::Confirmation, vt::Buttons::YesNo) !=
            vt::mrYes)
        throw vt::Abort();
    if (tableOpen) {
        // Table3 is linked to the current leg, so emptying it removes this leg's rows and no
        // others. A row that cannot be removed stops the leg's deletion too, so that no detail is
        // left without its leg.
        while (!Table3->isEmpty()) {
            Table3->first();
            if (!Table3->remove()) throw vt::Abort();
        }
    } else if (ds.connection()) {
        // With the detail table closed there is nothing to look at or ask about, so the rows are
        // deleted in the database by the leg's number.
        vt::ledger::deleteDetailRows(*ds.connection(), ds["Nr"].asInteger());
    }
}

void TGrootbForm::Table3BeforeDelete(vt::Dataset&) {
    // Batch commands pass because they switch the checks off; otherwise the lock covers the detail
    // rows as it does the legs.
    if (DetailDeleteChecks && gridLocked_) {
        vt::messageDlg("General Ledger can not be edited", vt::MsgType::Error, vt::Buttons::Ok);
        throw vt::Abort();
    }
}

// ------------------------------------------------------------------------------ calculated fields

void TGrootbForm::Table1CalcFields(vt::Dataset& ds) {
    const vt::Money bd = sumOf(ds, "BD"), bk = sumOf(ds, "BK");
    setOrClear(ds["BD"], bd);
    setOrClear(ds["BK"], bk);
    // The difference is the twelve periods' sum less the stored total. Periods of 100 and 50
    // against a stored 160 give -10; against 150 the field is left empty, so a filled field points
    // at an account that does not agree.
    setOrClear(ds["DVerskil"], bd - ds["Debiet"].asMoney());
    setOrClear(ds["KVerskil"], bk - ds["Krediet"].asMoney());
}

void TGrootbForm::STableCalcFields(vt::Dataset& ds) {
    // Outside the VAT detail report the two fields are left untouched and so stay empty.
    if (!CalckField2) return;
    // A journal leg carries 0 on the side without its amount: the inclusive amount goes to the side that
    // holds the amount, and to the side that is set at all when the other is empty.
    vt::Field d = ds["Debiet"], k = ds["Krediet"];
    const vt::Money inclusive = vt::Money::fromDouble(ds["Hoev"].asDouble());
    bool debitSide;
    // With both sides filled, the debit side is taken only if it has an amount and the credit side
    // is zero; two zeros or two amounts go to credit. A debit of 100, a credit of 0 and a Hoev of
    // 115 give InkDebiet 115 and InkKrediet 0.
    if (!d.isNull() && !k.isNull()) debitSide = !d.asMoney().isZero() && k.asMoney().isZero();
    else if (!d.isNull()) debitSide = true;
    else if (!k.isNull()) debitSide = false;
    else return;
    // The other side gets a zero rather than staying empty, so both fields are filled once a side
    // has been found.
    ds["InkDebiet"].setMoney(debitSide ? inclusive : vt::Money());
    ds["InkKrediet"].setMoney(debitSide ? vt::Money() : inclusive);
}

// ------------------------------------------------------------------------------ legs and documents

void TGrootbForm::DataSource2DataChange() {
    // While the documents table is closed the buttons stay as they are, which spares the work
    // during the opening of a year.
    if (!FaktuurTable->active()) return;
    const bool haveLeg = Table2->active() && !Table2->isEmpty();
    // Without a leg the invoice number is an empty text, so nothing here reads a field of an empty
    // dataset.
    const std::string faktuur = haveLeg ? Table2->field("Faktuur").asString() : std::string();
    // Asked of the file by the history's number index, not by a pass over every document held.
    documentTipe_ = FaktuurTable->connection() ? vt::ledger::documentTypeOfLeg(*FaktuurTable->connection(), faktuur) : -1;
    // A negative type means that no document was found for the leg. The detail button also needs
    // the hook that opens the document's history.
    DetailButton->setEnabled(documentTipe_ >= 0 && static_cast<bool>(openDocumentHistory));
    SpeedButton3->setEnabled(haveLeg && !Table2->field("FaktuurLocation").asString().empty());
    SpeedButton4->setEnabled(haveLeg);
    SpeedButton5->setEnabled(haveLeg);
}

void TGrootbForm::DetailButtonClick() {
    // The type was worked out when the current leg last changed, so it belongs to the leg whose
    // number is read here.
    if (documentTipe_ < 0 || !openDocumentHistory || !Table2->active() || Table2->isEmpty()) return;
    openDocumentHistory(qs(Table2->field("Faktuur").asString()), documentTipe_);
}

void TGrootbForm::SpeedButton3Click() {
    if (!Table2->active() || Table2->isEmpty()) return;
    const QString path = qs(Table2->field("FaktuurLocation").asString());
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists()) {
        vt::messageDlg("File does not exist.", vt::MsgType::Error, vt::Buttons::Ok);
        return;
    }
    // Only a document is handed to the desktop: never a folder, a device or anything it would run.
    if (!fi.isFile() || fi.isExecutable()) {
        vt::messageDlg("Only a document can be opened: \"" + path + "\" is a program or not a regular file.",
                       vt::MsgType::Error, vt::Buttons::Ok);
        return;
    }
    // A relative path is completed from the working folder, the same way the existence test above
    // took it.
    vt::openDocument(fi.absoluteFilePath());
}

void TGrootbForm::SpeedButton4Click() {
    if (!Table2->active() || Table2->isEmpty()) return;
    QFileDialog dialog(this);
    dialog.setObjectName("OpenDialog1");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // This mode also accepts a typed name that does not exist, hence the test for a regular file
    // further down.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    const QString name = chosen ? dialog.selectedFiles().first() : QString();
    // The working folder is set back to the year's folder before the early return, so a cancelled
    // dialog is covered as well as a choice.
    if (Table2->connection() && !Table2->connection()->database().empty())
        vt::setWorkingFolder(std::filesystem::path(Table2->connection()->database()).parent_path());
    if (!chosen) return;
    const QFileInfo fi(name);
    if (!fi.isFile()) {
        vt::messageDlg("File does not exist.", vt::MsgType::Error, vt::Buttons::Ok);
        return;
    }
    // gridLocked_ plays no part here: the location of an invoice can be changed without unlocking
    // the ledger.
    Table2->edit();
    Table2->field("FaktuurLocation").setString(fi.absoluteFilePath().toStdString());
    Table2->post();
}

void TGrootbForm::SpeedButton5Click() {
    if (!Table2->active() || Table2->isEmpty()) return;
    if (vt::messageDlg("Remove Invoice location?", vt::MsgType::Confirmation, vt::Buttons::YesNo) != vt::mrYes) return;
    Table2->edit();
    // The field is emptied, and DataSource2DataChange then turns off the button that opens the
    // invoice.
    Table2->field("FaktuurLocation").clear();
    Table2->post();
}

// ------------------------------------------------------------------------------ detail height

static std::filesystem::path appIniFile() { return vt::resolveNoCase(vt::programFolder(), kAppIni); }

int TGrootbForm::storedDetailSize() const {
    // Read from the file at each call, so Cancel gets what was last saved and not what is on the
    // screen.
    return static_cast<int>(vt::IniFile(appIniFile()).readInteger("GROOTBOEK", "DETAILSIZE", kDefaultDetailSize));
}

void TGrootbForm::setLegsPaneHeight(int h) {
    // Remembered so that Save writes the height in use, including one that was typed without the
    // arrows.
    legsPaneHeight_ = h;
    LegsPanel->setFixedHeight(h);
}

void TGrootbForm::DetailHeight1Click() { HeightPanel->setVisible(true); }

void TGrootbForm::Edit1Change() {
    bool ok = false;
    const int h = Edit1->text().toInt(&ok);
    // An emptied field lands here too, as does a number beyond the int range; the pane then keeps
    // its last height.
    if (!ok) {
        vt::showMessage("Invalid number.");
        return;
    }
    setLegsPaneHeight(h);
}

void TGrootbForm::SpeedButton6Click() {
    // The pane already has this height, so saving only writes it and hides the row of controls.
    vt::IniFile::setValue(appIniFile(), "GROOTBOEK", "DETAILSIZE", std::to_string(legsPaneHeight_));
    HeightPanel->setVisible(false);
}

void TGrootbForm::SpeedButton7Click() {
    const int h = storedDetailSize();
    UpDown1->setPosition(h);
    // Set directly as well as through the position, because an edit field that already shows this
    // number sends no signal.
    setLegsPaneHeight(h);
    HeightPanel->setVisible(false);
}

// ------------------------------------------------------------------------------ search, audit, delete all

namespace {

// Creates a window of the ledger into its global instance, shows it modally and frees it, however it ends.
template <class Window>
void runOwnWindow(Window*& instance, TGrootbForm* ledger) {
    // The guard exists before the window is made, so a constructor or a modal run that throws
    // still leaves the global empty. The global must be null on entry, since its value is
    // overwritten below.
    struct Freed {
        Window*& instance;
        ~Freed() {
            delete instance;
            instance = nullptr;
        }
    } freed{instance};
    instance = new Window(nullptr, ledger);
    instance->showModal();
}

}  // namespace

void TGrootbForm::Transaksie1Click() {
    // The search works on this window's own datasets, so it cannot start while another command
    // uses them.
    if (engineBusy_) return;
    runOwnWindow(GBSoekForm, this);
}

void TGrootbForm::Oudit1Click() {
    if (engineBusy_) return;
    runOwnWindow(OuditForm, this);
}

void TGrootbForm::Verwyderalletransaksies1Click() {
    if (engineBusy_) return;
    // A locked ledger asks for the master password before the warning is even shown.
    if (!ledgerRewriteAllowed()) return;
    // The deletion itself is left to the window opened here; this command only decides whether
    // that window may appear.
    runOwnWindow(WaarskuwingForm, this);
}
