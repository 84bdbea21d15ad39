/*
 * Runs the credit sales window, in which one document at a time is opened or created, edited,
 * saved or removed. Choosing a type filters the headers and proposes a number; the Edit or Create
 * button then reads that number's header and lines, loads the boxes and shows the panel. Posting
 * or deleting a line makes the form add up the lines again through a second read of them and write
 * the totals to the header. Saving stores the pending line first, then the header, then the
 * client's record, and closes the document. The editing_, removing_ and syncingClients_ flags keep
 * these handlers from running at the wrong moment.
 */
#include "InvoiceUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <sqlite3.h>

#include "BTWZoemUnit.h"
#include "BTWunit.h"
#include "BatchLineRules.h"
#include "CashFlowSettingsHook.h"
#include "Connection.h"
#include "CostOpstelF.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "FileResolver.h"
#include "Filter.h"
#include "GBZoemUnit.h"
#include "InvoiceNumbering.h"
#include "KodelysUnit.h"
#include "KosteZoemUnit.h"

// Points to the form constructed last. The destructor clears it only while it still points to the
// form being destroyed, so an older form going away does not unset a newer one.
TInvoiceForm* InvoiceForm = nullptr;

namespace vt::invoicing {

// A line without a rate counts as 0 percent. With quantity 2, price 115 and rate 15 the product is
// 230: exclusive gives a subtotal of 230 and VAT of 34.50, inclusive divides by 1.15 and gives 200
// and 30.
LineAmounts lineAmounts(double quantity, Money unitPrice, std::optional<double> rate, bool inclusive) {
    const double percent = rate.value_or(0.0);
    double amount = quantity * unitPrice.toDouble();
    if (inclusive) amount /= (percent + 100.0) / 100.0;
    LineAmounts out;
    out.subTotal = Money::fromDouble(amount);
    // VAT is taken from the subtotal already turned into Money, not from the raw double, so it
    // agrees with the subtotal that is shown and added up.
    out.vat = out.subTotal.times(percent / 100.0);
    return out;
}

namespace {

// The table name goes into the SQL text itself, so callers pass fixed names; the number is bound
// as a parameter. NOCASE makes "fakt0001" and "FAKT0001" the same number as far as ASCII letters
// go.
bool heldBy(Connection& year, const char* table, std::string_view number) {
    sqlite3_stmt* st = year.prepare(std::string("SELECT 1 FROM \"") + table +
                                    "\" WHERE \"FaktuurNo\" = ? COLLATE NOCASE LIMIT 1");
    sqlite3_bind_text(st, 1, number.data(), static_cast<int>(number.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    // The statement is not finalized here, so it is reset to end its read of the table, and its
    // binding is dropped.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return found;
}

}  // namespace

// Returns the first reason the number cannot be used for a new document, worded for the user, or
// nothing when it can. The tests on the text come before the two queries, so those run with a
// number that is well formed.
std::optional<std::string> refusedDocumentNumber(Connection& year, std::string_view number) {
    const std::string n(number);
    if (n.empty()) return "Type a document number.";
    // The length is counted in QString units, not in UTF-8 bytes, which matches the limit of 20
    // set on the number box.
    if (QString::fromStdString(n).size() > 20) return "A document number has at most 20 characters.";
    if (!isSafeName(n))
        return "The document number " + n +
               " cannot be used: it becomes the name of the document's file, so it may not hold \"/\", \"\\\", "
               "\"..\", a leading \".\" or control characters.";
    if (heldBy(year, "faktuur2018", n)) return "An open document already has the number " + n + ".";
    if (heldBy(year, "Gfaktuur2018", n)) return "A posted document in the history already has the number " + n + ".";
    return std::nullopt;
}

// Gives the numbers of one type in byte order, a null number as an empty string. The headers
// themselves are not loaded for this, and a failing read throws instead of returning a partial
// list.
std::vector<std::string> openDocumentNumbers(Connection& year, int type) {
    sqlite3_stmt* st = year.prepare("SELECT \"FaktuurNo\" FROM \"faktuur2018\" WHERE \"Tipe\" = ?");
    sqlite3_bind_int(st, 1, type);
    std::vector<std::string> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out.emplace_back(text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, 0))) : std::string());
    }
    // The message is fetched before the statement is reset, because sqlite3_errmsg speaks of the
    // latest call on the handle. The throw waits until after the reset, so a failure does not
    // leave the statement in the middle of its read.
    const std::string why = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(year.handle());
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (!why.empty()) throw DatabaseError("faktuur2018: " + why);
    // FaktuurComboChange looks numbers up with a binary search over this list, so the order has to
    // be that of std::string's own comparison and not a locale's.
    std::sort(out.begin(), out.end());
    return out;
}

// Other methods take this text apart by position: the first 7 characters are the account and the
// name starts at 10, after the three of " - ". "6000010 - Shop" gives "6000010" and "Shop".
// Changing the separator or the account length means changing each of those cuts.
QString clientByNumber(const QString& account, const QString& name) { return account + " - " + name; }
// The same pair with the name in front. RekComboChange cuts it from the right, since the name has
// no fixed length.
QString clientByName(const QString& account, const QString& name) { return name + " - " + account; }

}  // namespace vt::invoicing

using vt::Dataset;
using vt::Money;
using vt::Value;

namespace {

const char* kRemoveDocument = "Remove current invoice?";
const char* kRemoveLine = "Remove current line ?";

// Runs a dataset action; a hook's silent abort ends it quietly, a database failure is shown.
bool safely(const std::function<void()>& action) {
    // The result tells the caller whether the action ran to its end, so that it can stop or undo
    // its own steps. Catching here also keeps exceptions from passing through Qt's signal
    // handling, which does not support them.
    try {
        action();
        return true;
    } catch (const vt::Abort&) {
        return false;
    } catch (const std::exception& e) {
        vt::messageDlg(QString::fromStdString(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
        return false;
    }
}

// Insert counts as well as Edit: in both states the dataset holds changes that still have to be
// posted or cancelled.
bool inEdit(const Dataset& ds) {
    return ds.state() == vt::DatasetState::Edit || ds.state() == vt::DatasetState::Insert;
}

QLabel* caption(QWidget* owner, const QString& text, bool bold = false) {
    auto* l = new QLabel(text, owner);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// The money columns of the lines show all four decimals the amounts are held to.
class FourDecimals : public vt::GridCellDelegate {
public:
    FourDecimals(vt::DBGrid* grid) : vt::GridCellDelegate(grid->model(), grid), grid_(grid) {}
    // Commas are taken out before parsing, so "1,234.5" shows as "1234.5000". Text that is no
    // amount is left to the base delegate.
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        const std::optional<Money> m = Money::parse(value.toString().remove(',').toStdString());
        if (!m) return vt::GridCellDelegate::displayText(value, locale);
        return QString::fromStdString(m->toString(4));
    }
    // Replaces the text the base class prepared with the amount read from the dataset itself.
    // Columns that are not money, and a grid without an open dataset, keep the base text.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        vt::GridCellDelegate::initStyleOption(option, index);
        Dataset* ds = grid_->datasetModel()->dataset();
        const int field = grid_->datasetModel()->fieldOfColumn(index.column());
        if (!ds || field < 0 || !ds->active() || ds->fieldInfo(field).kind != vt::FieldKind::Money) return;
        std::optional<Money> exact;
        // The row being edited is read from the current field, so that it shows values not yet
        // posted; other rows come from the records held by the dataset.
        if (index.row() == grid_->datasetModel()->datasetRow() && inEdit(*ds)) {
            exact = ds->field(field).asMoney();
        } else if (index.row() < ds->recordCount()) {
            const Value v = ds->valueAt(index.row(), field);
            if (!v.isNull()) exact = v.toMoney();
        }
        // A null amount, or a grid row beyond the last record, shows as blank and not as 0.0000.
        option->text = exact ? QString::fromStdString(exact->toString(4)) : QString();
    }

private:
    vt::DBGrid* grid_;
};

}  // namespace

// The tables, their calculated fields and the data sources are set up first, because buildWindow
// ties its boxes to the sources and FormCreate opens the tables and fills the controls.
TInvoiceForm::TInvoiceForm(QWidget* owner) : vt::Form(owner, "InvoiceForm") {
    FaktuurTable.setIndexFieldNames("FaktuurNo");
    // Both sets read the document's lines and share one calculation. DetTable feeds the grid,
    // while CalcTable is walked by setTotals, which leaves the grid's current line where it is.
    for (Dataset* d : {&DetTable, &CalcTable}) {
        d->setIndexFieldNames("FaktuurNo");
        d->addCalcField("SubTotaal", vt::FieldKind::Money);
        d->addCalcField("BTWPers", vt::FieldKind::Double);
        d->addCalcField("BTWBedrag", vt::FieldKind::Money);
        d->onCalcFields = [this](Dataset& ds) { CalcFields(ds); };
    }
    KodeTable.setBoundFields({"GBRek", "Rekening"});
    KodeTable.setIndexFieldNames("GBRek");
    BesTable.setIndexFieldNames("GBRek");
    RekTable.setBoundFields({"GBRek", "Rekening"});
    RekTable.setIndexFieldNames("GBRek");
    BTWTable.setBoundFields({"BTWKode", "Persentasie"});
    BTWTable.setIndexFieldNames("BTWKode");
    PerTable.setIndexFieldNames("PeriodeNr");
    BoodskapTable.setBoundFields({"Boodskap"});

    FaktuurSource = new vt::DataSource(this, "FaktuurSource");
    FaktuurSource->setDataset(&FaktuurTable);
    DetSource = new vt::DataSource(this, "DetSource");
    DetSource->setDataset(&DetTable);
    KodeSource = new vt::DataSource(this, "KodeSource");
    KodeSource->setDataset(&KodeTable);
    BesSource = new vt::DataSource(this, "BesSource");
    BesSource->setDataset(&BesTable);

    // These hooks keep the header in step with its lines: a posted or deleted line rewrites the
    // totals, and deleting the header takes its lines with it.
    DetTable.beforePost = [this](Dataset& ds) { DetTableBeforePost(ds); };
    DetTable.afterPost = [this](Dataset&) { setTotals(); };
    DetTable.afterDelete = [this](Dataset&) { setTotals(); };
    FaktuurTable.beforeDelete = [this](Dataset& ds) { Faktuur2018TableBeforeDelete(ds); };

    buildWindow();
    FormCreate();
    InvoiceForm = this;
    created();
}

// The sources and the master links are detached before the tables close, so that closing one table
// does not make a box or a detail table read from it. The detail sets are closed ahead of the
// header and client tables they follow.
TInvoiceForm::~TInvoiceForm() {
    if (InvoiceForm == this) InvoiceForm = nullptr;
    for (vt::DataSource* s : {FaktuurSource, DetSource, KodeSource, BesSource}) s->setDataset(nullptr);
    DetTable.setMaster(nullptr, {}, {});
    CalcTable.setMaster(nullptr, {}, {});
    BesTable.setMaster(nullptr, {}, {});
    for (Dataset* d : {&DetTable, &CalcTable, &BesTable, &FaktuurTable, &KodeTable, &RekTable, &BTWTable, &PerTable,
                       &BoodskapTable})
        d->close();
}

// Creates the controls and connects their signals at the very end, so that filling lists and
// setting texts on the way runs none of the handlers.
void TInvoiceForm::buildWindow() {
    setWindowTitle("Credit Sales");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    root->setSpacing(8);

    auto* top = new QGroupBox(this);
    auto* topRow = new QHBoxLayout(top);
    topRow->setSpacing(8);
    TipeCombo = new QComboBox(top);
    TipeCombo->setObjectName("TipeCombo");
    // The position in this list is used as the type's code by chosenType, so the entries must stay
    // in code order, 0 to 4, with none left out.
    for (const auto& t : vt::invoicing::documentTypes()) TipeCombo->addItem(t.listName);
    TipeCombo->setMinimumWidth(140);
    FaktuurCombo = new QComboBox(top);
    FaktuurCombo->setObjectName("FaktuurCombo");
    FaktuurCombo->setEditable(true);
    // Pressing Enter on a typed number must not add it to the list, which stands for the documents
    // found in the database.
    FaktuurCombo->setInsertPolicy(QComboBox::NoInsert);
    FaktuurCombo->lineEdit()->setMaxLength(20);
    FaktuurCombo->setMinimumWidth(190);
    VeranderButton = vt::makeButton(top, "VeranderButton", "Edit");
    VolgendeButton = vt::makeButton(top, "VolgendeButton", "Next");
    UitgangButton = vt::makeButton(top, "UitgangButton", "Exit");
    UitgangButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // In a dialog an auto-default button can be clicked by Enter pressed in another box; switching
    // that off keeps Enter from opening or leaving something by accident.
    for (QPushButton* b : {VeranderButton, VolgendeButton, UitgangButton}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(80);
    }
    topRow->addWidget(TipeCombo);
    topRow->addSpacing(12);
    topRow->addWidget(caption(top, "Invoice number"));
    topRow->addWidget(FaktuurCombo);
    topRow->addWidget(VeranderButton);
    topRow->addWidget(VolgendeButton);
    topRow->addStretch(1);
    topRow->addWidget(UitgangButton);
    root->addWidget(top);

    FaktuurPanel = new QFrame(this);
    FaktuurPanel->setObjectName("FaktuurPanel");
    auto* panel = new QVBoxLayout(FaktuurPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* when = new QGroupBox("Period and Date", FaktuurPanel);
    auto* whenLayout = new QVBoxLayout(when);
    PerCombo = new QComboBox(when);
    PerCombo->setObjectName("PerCombo");
    PerCombo->setMinimumWidth(230);
    DatumCombo = new QDateEdit(when);
    DatumCombo->setObjectName("DatumCombo");
    DatumCombo->setDisplayFormat("yyyy/MM/dd");
    DatumCombo->setCalendarPopup(true);
    whenLayout->addWidget(PerCombo);
    whenLayout->addWidget(DatumCombo);
    whenLayout->addStretch(1);
    head->addWidget(when);

    auto* company = new QGroupBox("Company", FaktuurPanel);
    auto* companyLayout = new QGridLayout(company);
    companyLayout->setHorizontalSpacing(10);
    KodeCombo = new QComboBox(company);
    KodeCombo->setObjectName("KodeCombo");
    RekCombo = new QComboBox(company);
    RekCombo->setObjectName("RekCombo");
    for (QComboBox* c : {KodeCombo, RekCombo}) c->setMinimumWidth(260);
    // Pointers to the form's own members, so that one loop both creates each label and stores it
    // where KodeComboChange later finds it.
    vt::DBText** texts[4] = {&DBText1, &DBText2, &DBText3, &DBText4};
    const char* addressFields[4] = {"Adreslyn1", "Adreslyn2", "Adreslyn3", "Poskode"};
    auto* address = new QVBoxLayout;
    address->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        auto* t = *texts[i] = new vt::DBText(company, "DBText" + QString::number(i + 1));
        t->setDataSource(BesSource);
        t->setDataField(addressFields[i]);
        t->setMinimumWidth(220);
        address->addWidget(t);
    }
    DBEdit4 = new vt::DBEdit(company, "DBEdit4");
    DBEdit4->setDataSource(FaktuurSource);
    DBEdit4->setDataField("OrderNo");
    DBEdit5 = new vt::DBEdit(company, "DBEdit5");
    // This box edits the client's own record and not the invoice header, which is why
    // StoorButtonClick posts BesTable separately.
    DBEdit5->setDataSource(BesSource);
    DBEdit5->setDataField("BTWno");
    companyLayout->addWidget(KodeCombo, 0, 0);
    companyLayout->addWidget(RekCombo, 1, 0);
    companyLayout->addLayout(address, 0, 1, 3, 1);
    auto* refs = new QGridLayout;
    refs->setHorizontalSpacing(8);
    refs->addWidget(caption(company, "Order no"), 0, 0);
    refs->addWidget(DBEdit4, 0, 1);
    refs->addWidget(caption(company, "VAT no"), 1, 0);
    refs->addWidget(DBEdit5, 1, 1);
    companyLayout->addLayout(refs, 0, 2, 2, 1);
    companyLayout->setColumnStretch(1, 1);
    head->addWidget(company, 1);
    panel->addLayout(head);

    Grid = new vt::DBGrid(FaktuurPanel, "Grid");
    Grid->setDataSource(DetSource);
    Grid->setMinimumHeight(220);
    // The grid offers its keys to GridKeyUp first, and the event filter on the next line watches
    // for the focus leaving so that an edited line gets posted.
    Grid->onKeyPress = [this](QKeyEvent* e) { return GridKeyUp(e); };
    Grid->installEventFilter(this);
    auto* money = new FourDecimals(Grid);
    QList<vt::GridColumn> columns = {{"GBRek", "GLAcc", 80},         {"Rekening", "Account", 180, true},
                                     {"KosteKode", "CostCode", 80},  {"Beskrywing", "Description", 220},
                                     {"Hoev", "Qty", 60},            {"EPrys", "UPrice", 100},
                                     {"BTWKode", "VAT", 50},         {"SubTotaal", "Sub Total", 110, true},
                                     {"BTWBedrag", "VAT Amount", 100, true}, {"BTWPers", "VAT %", 60, true}};
    Grid->setColumns(columns);
    fourDecimals_ = money;
    showFourDecimals();
    panel->addWidget(Grid, 1);

    auto* foot = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    InkCheck = new QCheckBox("Inclusive Import", FaktuurPanel);
    InkCheck->setObjectName("InkCheck");
    BoodskapCombo = new QComboBox(FaktuurPanel);
    BoodskapCombo->setObjectName("BoodskapCombo");
    BoodskapCombo->setEditable(true);
    BoodskapCombo->setInsertPolicy(QComboBox::NoInsert);
    BoodskapCombo->lineEdit()->setMaxLength(150);
    BoodskapCombo->setEditText("Message");
    BoodskapCombo->setMinimumWidth(420);
    left->addWidget(InkCheck);
    left->addWidget(caption(FaktuurPanel, "Invoice Message"));
    left->addWidget(BoodskapCombo);
    left->addStretch(1);
    foot->addLayout(left, 1);
    auto* totals = new QGridLayout;
    vt::DBEdit** edits[3] = {&DBEdit1, &DBEdit2, &DBEdit3};
    const char* totalFields[3] = {"SubTotaal", "BTWTotaal", "Totaal"};
    const char* totalLabels[3] = {"Exclusive", "VAT Total", "Invoice Total"};
    // The three totals are read-only and take no focus, since setTotals works them out from the
    // lines and would overwrite anything typed.
    for (int i = 0; i < 3; ++i) {
        auto* e = *edits[i] = new vt::DBEdit(FaktuurPanel, "DBEdit" + QString::number(i + 1));
        e->setDataSource(FaktuurSource);
        e->setDataField(totalFields[i]);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(140);
        totals->addWidget(caption(FaktuurPanel, totalLabels[i], i == 2), i, 0, Qt::AlignRight);
        totals->addWidget(e, i, 1);
    }
    foot->addLayout(totals);
    panel->addLayout(foot);

    ToolbarButton975 = vt::makeButton(FaktuurPanel, "ToolbarButton975", "Add Codes");
    ToolbarButton973 = vt::makeButton(FaktuurPanel, "ToolbarButton973", "Save and Post");
    StoorButton = vt::makeButton(FaktuurPanel, "StoorButton", "Save");
    ToolbarButton974 = vt::makeButton(FaktuurPanel, "ToolbarButton974", "&Print Invoice");
    ToolbarButton972 = vt::makeButton(FaktuurPanel, "ToolbarButton972", "Remove");
    ToolbarButton971 = vt::makeButton(FaktuurPanel, "ToolbarButton971", "Remove line");
    ToolbarButton975->setIcon(QIcon::fromTheme("list-add"));
    StoorButton->setIcon(QIcon::fromTheme("document-save", style()->standardIcon(QStyle::SP_DialogSaveButton)));
    ToolbarButton973->setIcon(QIcon::fromTheme("mail-send"));
    ToolbarButton974->setIcon(QIcon::fromTheme("document-print"));
    ToolbarButton972->setIcon(QIcon::fromTheme("edit-delete", style()->standardIcon(QStyle::SP_TrashIcon)));
    ToolbarButton971->setIcon(QIcon::fromTheme("list-remove"));
    auto* toolbar = new QHBoxLayout;
    for (QPushButton* b : {ToolbarButton975, ToolbarButton973, StoorButton, ToolbarButton974, ToolbarButton972,
                           ToolbarButton971}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(100);
        toolbar->addWidget(b);
    }
    toolbar->addStretch(1);
    panel->addLayout(toolbar);
    root->addWidget(FaktuurPanel, 1);
    // The panel stays hidden until VeranderButtonClick has a document loaded.
    FaktuurPanel->hide();

    connect(TipeCombo, &QComboBox::currentIndexChanged, this, [this] { TipeComboChange(); });
    connect(FaktuurCombo, &QComboBox::editTextChanged, this, [this] { FaktuurComboChange(); });
    connect(VeranderButton, &QPushButton::clicked, this, &TInvoiceForm::VeranderButtonClick);
    connect(VolgendeButton, &QPushButton::clicked, this, &TInvoiceForm::VolgendeButtonClick);
    connect(UitgangButton, &QPushButton::clicked, this, &TInvoiceForm::UitgangButtonClick);
    connect(StoorButton, &QPushButton::clicked, this, &TInvoiceForm::StoorButtonClick);
    connect(ToolbarButton972, &QPushButton::clicked, this, &TInvoiceForm::ToolbarButton972Click);
    connect(ToolbarButton971, &QPushButton::clicked, this, &TInvoiceForm::ToolbarButton971Click);
    connect(ToolbarButton975, &QPushButton::clicked, this, &TInvoiceForm::ToolbarButton975Click);
    connect(ToolbarButton973, &QPushButton::clicked, this, &TInvoiceForm::ToolbarButton973Click);
    connect(ToolbarButton974, &QPushButton::clicked, this, &TInvoiceForm::ToolbarButton974Click);
    connect(KodeCombo, &QComboBox::currentIndexChanged, this, [this] { KodeComboChange(); });
    connect(RekCombo, &QComboBox::currentIndexChanged, this, [this] { RekComboChange(); });
    // The clicked signal is sent for the user's own click and not for setChecked, so loadControls
    // can set the box without recalculating and writing totals.
    connect(InkCheck, &QCheckBox::clicked, this, [this] { InkCheckClick(); });
    resize(1040, 660);
}

// Without a connected year it returns before yearOpen_ is set, and the lists stay empty. Otherwise
// it connects the tables, opens the lookup tables and fills the lists from them.
void TInvoiceForm::FormCreate() {
    vt::Connection* year = FormData ? &FormData->ConnectionYear : nullptr;
    if (!year || !year->connected()) return;
    yearOpen_ = true;
    // The documents are read one at a time, when one is opened: the window holds none while idle.
    safely([&] {
        for (Dataset* d : {&FaktuurTable, &DetTable, &CalcTable, &KodeTable, &BesTable, &RekTable, &BTWTable,
                           &PerTable, &BoodskapTable})
            d->setConnection(year);
        KodeTable.open();
        BesTable.open();
        RekTable.open();
        BTWTable.open();
        PerTable.open();
        BoodskapTable.open();
        // The two line sets follow the header's number. BesTable follows the client that is
        // current in KodeTable, so finding an account there is enough to bring up its address.
        DetTable.setMaster(&FaktuurTable, "FaktuurNo", "FaktuurNo");
        CalcTable.setMaster(&FaktuurTable, "FaktuurNo", "FaktuurNo");
        BesTable.setMaster(&KodeTable, "GBRek", "GBRek");
    });
    // Each of these checks that its own table is open, so a table that failed to open above leaves
    // its list empty.
    fillPeriods();
    fillClients();
    fillMessages();
    // A year without the cost column loses it in the grid too. The delegates are then assigned
    // again, because the columns after it have moved one place to the left.
    if (!vt::capture::optionalColumns(yearFolder()).cost) {
        QList<vt::GridColumn> columns = Grid->columns();
        columns.erase(std::remove_if(columns.begin(), columns.end(),
                                     [](const vt::GridColumn& c) { return c.fieldName == "KosteKode"; }),
                      columns.end());
        Grid->setColumns(columns);
        showFourDecimals();
    }
    // Index 0 has been current since the types were added, so this sends no signal and
    // TipeComboChange has to be called directly.
    TipeCombo->setCurrentIndex(0);
    TipeComboChange();
}

// The folder that holds the year's database file, where the numbering settings are looked for: a
// database "/books/a/year.db" gives "/books/a". Empty when there is no data module.
std::string TInvoiceForm::yearFolder() const {
    const vt::Connection* year = FormData ? &FormData->ConnectionYear : nullptr;
    if (!year) return {};
    return std::filesystem::path(year->database()).parent_path().string();
}

// Delegates belong to column positions and not to fields, so the old ones are cleared before the
// new ones are set. Without the cost column, for example, EPrys stands at position 4 instead of 5,
// and a delegate left at 5 would be on the VAT code.
void TInvoiceForm::showFourDecimals() {
    const auto& columns = Grid->columns();
    for (int c = 0; c < Grid->model()->columnCount(); ++c) Grid->setItemDelegateForColumn(c, nullptr);
    for (int c = 0; c < columns.size(); ++c) {
        const QString& f = columns[c].fieldName;
        if (f == "EPrys" || f == "SubTotaal" || f == "BTWBedrag") Grid->setItemDelegateForColumn(c, fourDecimals_);
    }
}

// A list without a choice gives -1, which is treated as type 0 so that the result can be passed to
// documentType.
int TInvoiceForm::chosenType() const { return std::max(0, TipeCombo->currentIndex()); }

void TInvoiceForm::formShow() { DatumCombo->setDate(QDate::currentDate()); }

// A document stores its period as the position in this list, and loadControls reads it back the
// same way. The rows therefore go in exactly as the table orders them, by PeriodeNr, with none
// skipped.
void TInvoiceForm::fillPeriods() {
    PerCombo->clear();
    if (!PerTable.active()) return;
    for (int r = 0; r < PerTable.recordCount(); ++r) {
        auto text = [&](const char* f) { return QString::fromStdString(PerTable.displayTextAt(r, PerTable.fieldIndex(f))); };
        PerCombo->addItem(text("PeriodeNr") + " - " + text("BeginDatum") + " tot " + text("EindDatum"));
    }
}

// Rebuilds both client lists and the three lookups from KodeTable. Signals are blocked meanwhile,
// so no handler sees a half-filled list, and both lists end without a choice; a caller that wants
// the old client back has to select it again.
void TInvoiceForm::fillClients() {
    const QSignalBlocker a(KodeCombo), b(RekCombo);
    KodeCombo->clear();
    RekCombo->clear();
    clientsByNumber_.clear();
    clientsByName_.clear();
    clientAccounts_.clear();
    if (!KodeTable.active()) return;
    QStringList byNumber, byName;
    const int gb = KodeTable.fieldIndex("GBRek"), rek = KodeTable.fieldIndex("Rekening");
    for (int r = 0; r < KodeTable.recordCount(); ++r) {
        const QString account = QString::fromStdString(KodeTable.valueAt(r, gb).toString());
        const QString name = QString::fromStdString(KodeTable.valueAt(r, rek).toString());
        // Kept are accounts that start with 600 or 700 and do not end in 000: "6000010" stays,
        // while "6000000" and "5000010" are left out.
        if (!(account.startsWith("600") || account.startsWith("700")) || account.endsWith("000")) continue;
        byNumber << vt::invoicing::clientByNumber(account, name);
        byName << vt::invoicing::clientByName(account, name);
    }
    // Sorting comes before the lookups are filled, because they hold positions in the finished
    // lists.
    byNumber.sort();
    byName.sort();
    KodeCombo->addItems(byNumber);
    RekCombo->addItems(byName);
    // The first entry of each text, as the lists' own search finds it.
    const auto place = [](QHash<QString, int>& where, const QString& text, int i) {
        if (!where.contains(text)) where.insert(text, i);
    };
    for (int i = 0; i < byNumber.size(); ++i) {
        place(clientsByNumber_, byNumber[i], i);
        // The account alone is a second key, used where the name is unknown or may have changed,
        // as in clientIndex.
        place(clientAccounts_, byNumber[i].left(7), i);
    }
    for (int i = 0; i < byName.size(); ++i) place(clientsByName_, byName[i], i);
    // A combo box selects its first entry when it is filled, so the choice is taken away again;
    // otherwise the first client would seem to be chosen.
    KodeCombo->setCurrentIndex(-1);
    RekCombo->setCurrentIndex(-1);
}

void TInvoiceForm::fillMessages() {
    BoodskapCombo->clear();
    if (!BoodskapTable.active()) return;
    const int f = BoodskapTable.fieldIndex("Boodskap");
    for (int r = 0; r < BoodskapTable.recordCount(); ++r)
        BoodskapCombo->addItem(QString::fromStdString(BoodskapTable.valueAt(r, f).toString()));
    // Adding entries to the empty list puts the first message in the box, so the text is set again
    // afterwards.
    BoodskapCombo->setEditText("Message");
}

// Reads the open documents of the chosen type into numbers_ and the drop-down, and keeps what the
// user had typed. Signals are blocked, so a caller that needs the Edit or Create caption brought
// up to date calls FaktuurComboChange itself.
void TInvoiceForm::fillNumberList() {
    const QString typed = FaktuurCombo->currentText();
    const QSignalBlocker block(FaktuurCombo);
    FaktuurCombo->clear();
    numbers_.clear();
    // The list was cleared beforehand and is assigned only when the read succeeds, so after a
    // failure it is empty and does not show another type's numbers.
    if (yearOpen_) safely([&] { numbers_ = vt::invoicing::openDocumentNumbers(*FaktuurTable.connection(), chosenType()); });
    QStringList items;
    items.reserve(static_cast<qsizetype>(numbers_.size()));
    for (const std::string& n : numbers_) items << QString::fromStdString(n);
    FaktuurCombo->addItems(items);
    FaktuurCombo->setCurrentIndex(-1);
    FaktuurCombo->setEditText(typed);
}

// Switches the window to another type: the post button, the header filter, the list of numbers,
// and then the proposed number. The list has to be read before FaktuurComboChange, which compares
// the number with it.
void TInvoiceForm::TipeComboChange() {
    const int type = chosenType();
    ToolbarButton973->setEnabled(vt::invoicing::documentType(type).posted);
    safely([&] {
        // With this filter on, a number held by a document of another type is not found when it is
        // opened. It is then treated as new, and refusedDocumentNumber reports it as taken.
        FaktuurTable.setFilter("( Tipe = " + vt::filterLiteral(std::to_string(type)) + " )");
        FaktuurTable.setFiltered(true);
    });
    fillNumberList();
    {
        const QSignalBlocker block(FaktuurCombo);
        FaktuurCombo->setEditText(QString::fromStdString(vt::invoicing::nextInvoiceNumber(yearFolder(), type)));
    }
    // Called directly because the signal was blocked, and because the caption can change even when
    // the text does not: the same number may be open under one type and not under the other.
    FaktuurComboChange();
}

// The caption tells whether the number is in numbers_ and so would be opened, or would be created.
// The button itself is off while a document is open or the box is empty.
void TInvoiceForm::FaktuurComboChange() {
    const QString number = FaktuurCombo->currentText();
    VeranderButton->setEnabled(!editing_ && !number.isEmpty());
    const bool open = !number.isEmpty() && std::binary_search(numbers_.begin(), numbers_.end(), number.toStdString());
    VeranderButton->setText(open ? "Edit" : "Create");
}

// Turning editing on shows the panel and locks the top row, Exit included, so an open document is
// left by saving or removing it. Turning it off closes the document's tables.
void TInvoiceForm::setEditing(bool on) {
    editing_ = on;
    FaktuurPanel->setVisible(on);
    // The type is part of the open document: switching it would put another document under the boxes.
    for (QWidget* w : {static_cast<QWidget*>(TipeCombo), static_cast<QWidget*>(FaktuurCombo),
                       static_cast<QWidget*>(VeranderButton), static_cast<QWidget*>(VolgendeButton),
                       static_cast<QWidget*>(UitgangButton)})
        w->setEnabled(!on);
    if (!on) {
        releaseDocument();
        // The loop above switched the button on regardless of the number, so its state is worked
        // out again; an empty number has to leave it off.
        FaktuurComboChange();
    }
}

// Reads `ds` as the rows of the document `number` alone, again when it holds them already.
void TInvoiceForm::readDocumentRows(Dataset& ds, const std::string& number) {
    const Value key(number);
    // The same document is read again and not skipped, because its rows may have changed through
    // another dataset: a line posted in DetTable reaches CalcTable this way.
    if (ds.active() && ds.rowScopeField() == "FaktuurNo" && ds.rowScopeValue() == key) {
        ds.refresh();
        return;
    }
    ds.setRowScope("FaktuurNo", key);
    ds.open();
}

// The document left: its header and lines are no longer held.
void TInvoiceForm::releaseDocument() {
    // The lines are closed ahead of the header they depend on. An edit still pending is cancelled
    // first, so that closing does not meet a record in the middle of a change.
    for (Dataset* d : {&DetTable, &CalcTable, &FaktuurTable}) {
        if (inEdit(*d)) d->cancel();
        d->close();
    }
}

// Opens the typed number, or creates its header when the type has none, then loads the boxes,
// reads the lines and shows the panel. A failure on the way closes what was opened and leaves the
// window as it was, ready for another number.
void TInvoiceForm::VeranderButtonClick() {
    const std::string number = FaktuurCombo->currentText().toStdString();
    if (number.empty() || !yearOpen_) return;
    const bool done = safely([&] {
        // The header under this number, when it is one of the chosen type's (the filter hides the others).
        readDocumentRows(FaktuurTable, number);
        if (!FaktuurTable.findKey({Value(number)})) {
            if (auto why = vt::invoicing::refusedDocumentNumber(*FaktuurTable.connection(), number)) {
                vt::messageDlg(QString::fromStdString(*why), vt::MsgType::Error, vt::Buttons::Ok);
                // The reason has already been shown, so the quiet abort ends the action without a
                // second message.
                throw vt::Abort();
            }
            // A new header is posted at once with just its type, number and date, because the
            // lines entered later are tied to it by its number. The remaining fields follow when
            // the document is saved.
            FaktuurTable.append();
            FaktuurTable.field("Tipe").setInteger(chosenType());
            FaktuurTable.field("FaktuurNo").setString(number);
            FaktuurTable.field("Datum").setDate(vt::Date::today());
            FaktuurTable.post();
            fillNumberList();
            // The new header is looked up again, so that the steps below start from a record that
            // is current and passes the type filter.
            if (!FaktuurTable.findKey({Value(number)})) throw vt::Abort();
        }
    });
    if (!done) {
        releaseDocument();
        return;
    }
    loadControls();
    // The lines are read once the inclusive box shows the document's own setting, which their amounts
    // follow, and before the panel shows, so that the grid lays itself out once.
    if (!safely([&] { readDocumentRows(DetTable, number); })) {
        releaseDocument();
        return;
    }
    setEditing(true);
    PerCombo->setFocus();
}

// Copies the header into the controls that are not bound to a field; StoorButtonClick writes the
// same ones back. A header without a period gets no choice, and one without a date leaves the date
// box as it stands.
void TInvoiceForm::loadControls() {
    const int period = static_cast<int>(FaktuurTable.field("Periode").asInteger());
    PerCombo->setCurrentIndex(FaktuurTable.field("Periode").isNull() ? -1 : period);
    const vt::Date d = FaktuurTable.field("Datum").asDate();
    if (!d.isNull()) DatumCombo->setDate(QDate(d.year(), d.month(), d.day()));
    BoodskapCombo->setEditText(QString::fromStdString(FaktuurTable.field("Boodskap").asString()));
    const int found = clientIndex(QString::fromStdString(FaktuurTable.field("GBRek").asString()));
    {
        // The signal is blocked and KodeComboChange called by hand, so that it runs exactly once.
        // It has to run even when the index stays the same, because the address must be looked up
        // for this document.
        const QSignalBlocker block(KodeCombo);
        KodeCombo->setCurrentIndex(found);
    }
    KodeComboChange();
    InkCheck->setChecked(FaktuurTable.field("Inklusief").asBoolean());
}

// Saves from the inside out: the changed line, a new line, the header, then the client's record.
// Posting lines first matters because each post makes setTotals write the header's totals.
void TInvoiceForm::StoorButtonClick() {
    if (!editing_) return;
    GridExit();
    // A new line typed but not yet stored belongs to the document being saved; an empty one is dropped.
    safely([&] {
        if (DetTable.state() != vt::DatasetState::Insert) return;
        // Text still in an editor is moved into the record first; without that, modified() could
        // take a line just typed for an empty one.
        DetSource->updateRecord();
        if (DetTable.modified()) DetTable.post();
        else DetTable.cancel();
    });
    const bool done = safely([&] {
        // Posting a line has also posted the header through setTotals, so the header usually has
        // to be put into edit again here.
        if (!inEdit(FaktuurTable)) FaktuurTable.edit();
        FaktuurSource->updateRecord();
        if (PerCombo->currentIndex() >= 0) FaktuurTable.field("Periode").setInteger(PerCombo->currentIndex());
        const QDate d = DatumCombo->date();
        if (auto day = vt::Date::fromYmd(d.year(), d.month(), d.day())) FaktuurTable.field("Datum").setDate(*day);
        const QString client = KodeCombo->currentIndex() >= 0 ? KodeCombo->currentText() : QString();
        const QString account = client.left(7);
        QString name = client.mid(10);
        // The name in the accounts table goes before the one cut from the list text, which serves
        // when the account is not found there.
        if (!account.isEmpty() && RekTable.findKey({Value(account.toStdString())}))
            name = QString::fromStdString(RekTable.field("Rekening").asString());
        FaktuurTable.field("GBRek").setString(account.toStdString());
        FaktuurTable.field("Rekening").setString(name.toStdString());
        FaktuurTable.field("Boodskap").setString(BoodskapCombo->currentText().toStdString());
        FaktuurTable.field("Inklusief").setBoolean(InkCheck->isChecked());
        FaktuurTable.post();
        // BesTable is in edit when the client's VAT number was changed in its box, and that change
        // is stored with the document.
        if (inEdit(BesTable)) {
            BesSource->updateRecord();
            BesTable.post();
        }
    });
    // After a failure the panel stays open with the input in it, so that the user can correct it
    // and save again.
    if (!done) return;
    setEditing(false);
}

// Runs inside FaktuurTable.remove(), before the header goes, while the lines can still be reached
// through it. A line in edit is cancelled first, then the current line is removed until none is
// left.
void TInvoiceForm::Faktuur2018TableBeforeDelete(Dataset&) {
    if (inEdit(DetTable)) DetTable.cancel();
    DetTable.first();
    while (!DetTable.isEmpty()) DetTable.remove();
    DetTable.refresh();
}

// Removes the open document after a confirmation, with lines and header in one transaction, and
// then returns to the idle window.
void TInvoiceForm::ToolbarButton972Click() {
    if (!editing_) return;
    if (vt::messageDlg(kRemoveDocument, vt::MsgType::Confirmation, vt::Buttons::YesNo) != vt::mrYes) return;
    const bool done = safely([&] {
        if (inEdit(FaktuurTable)) FaktuurTable.cancel();
        vt::Transaction t(*FaktuurTable.connection());
        // The lines go with the header; the totals of a document about to go are not worth writing.
        removing_ = true;
        // The destructor clears the flag when an exception leaves the block as well. Were it left
        // set, the totals of later documents would no longer be written.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{removing_};
        FaktuurTable.remove();
        t.commit();
    });
    if (!done) {
        // Lines may already have gone from the sets in memory when the removal failed, so both are
        // read again to show what the database holds.
        safely([&] {
            FaktuurTable.refresh();
            DetTable.refresh();
        });
        return;
    }
    fillNumberList();
    setEditing(false);
}

void TInvoiceForm::ToolbarButton971Click() {
    if (!editing_) return;
    if (vt::messageDlg(kRemoveLine, vt::MsgType::Confirmation, vt::Buttons::YesNo) != vt::mrYes) return;
    safely([&] {
        // A new line has no record yet, so cancelling it is the whole removal. The return matters:
        // going on would also delete the stored line that becomes current.
        if (DetTable.state() == vt::DatasetState::Insert) {
            DetTable.cancel();
            return;
        }
        if (inEdit(DetTable)) DetTable.cancel();
        // Removing the line runs setTotals through the afterDelete hook, so nothing more is needed
        // here for the totals.
        if (!DetTable.isEmpty()) DetTable.remove();
    });
}

// Raises the stored counter and proposes the number that follows, without creating a document:
// with the counter at 7, "FAKT0007" becomes "FAKT0008". If the file cannot be written, the error
// is shown and the number is proposed from whatever the file holds.
void TInvoiceForm::VolgendeButtonClick() {
    const int type = chosenType();
    safely([&] { vt::invoicing::incrementInvoiceNumber(yearFolder(), type); });
    const QSignalBlocker block(FaktuurCombo);
    FaktuurCombo->setEditText(QString::fromStdString(vt::invoicing::nextInvoiceNumber(yearFolder(), type)));
    FaktuurComboChange();
}

void TInvoiceForm::UitgangButtonClick() {
    setModalResult(vt::mrOk);
    close();
}

// Opens the account codes window and then reads both account tables again, since codes may have
// been added or renamed there.
void TInvoiceForm::ToolbarButton975Click() {
    if (KodelysForm) KodelysForm->showModal();
    safely([&] {
        KodeTable.refresh();
        RekTable.refresh();
    });
    // The account is noted before fillClients clears the lists, and the client is found again by
    // it, because both position and name may have changed. Selecting the entry sends the signal
    // that sets the other list and the address.
    const QString account = KodeCombo->currentText().left(7);
    fillClients();
    if (const int i = clientIndex(account); i >= 0) KodeCombo->setCurrentIndex(i);
}

// The entry of the list by number that the account starts, or -1.
int TInvoiceForm::clientIndex(const QString& account) const {
    return account.isEmpty() ? -1 : clientAccounts_.value(account, -1);
}

// Brings the list by name and the address into line with the client chosen by number. It is the
// common end of both lists' changes, and loadControls calls it too.
void TInvoiceForm::KodeComboChange() {
    if (syncingClients_) return;
    // Setting RekCombo below sends its own signal; the flag makes RekComboChange return, so the
    // two lists do not keep setting each other.
    syncingClients_ = true;
    const QString text = KodeCombo->currentIndex() >= 0 ? KodeCombo->currentText() : QString();
    const QString account = text.left(7);
    const QString name = text.mid(10);
    RekCombo->setCurrentIndex(text.isEmpty() ? -1 : clientsByName_.value(vt::invoicing::clientByName(account, name), -1));
    bool found = false;
    safely([&] {
        // An unsaved VAT number belongs to the client being left, so it is dropped before
        // KodeTable moves and BesTable follows it to another account.
        if (inEdit(BesTable)) BesTable.cancel();
        found = !account.isEmpty() && KodeTable.active() && KodeTable.findKey({Value(account.toStdString())});
    });
    // Without a client the address labels and the VAT number show nothing rather than another account's.
    BesSource->setDataset(found ? &BesTable : nullptr);
    if (!found)
        for (vt::DBText* t : {DBText1, DBText2, DBText3, DBText4}) t->clear();
    syncingClients_ = false;
}

// Cuts the text from the right, so a name that itself contains " - " stays whole: "Shop - 6000010"
// has 14 characters, the last 7 are the account and the first 4 the name. KodeComboChange does the
// rest.
void TInvoiceForm::RekComboChange() {
    if (syncingClients_) return;
    const QString text = RekCombo->currentIndex() >= 0 ? RekCombo->currentText() : QString();
    const QString account = text.right(7);
    const QString name = text.left(text.size() - 10);
    {
        const QSignalBlocker block(KodeCombo);
        KodeCombo->setCurrentIndex(text.isEmpty() ? -1 : clientsByNumber_.value(vt::invoicing::clientByNumber(account, name), -1));
    }
    KodeComboChange();
}

// Fills the calculated columns of one line, for the grid and for the totals alike. The result
// depends on the inclusive box at the moment of calculation, so lines already read have to be
// refreshed when the box changes.
void TInvoiceForm::CalcFields(Dataset& ds) {
    std::optional<double> rate;
    const Value code = ds.field("BTWKode").value();
    if (!code.isNull()) {
        const int f = BTWTable.fieldIndex("BTWKode"), p = BTWTable.fieldIndex("Persentasie");
        // The rates are scanned by row and not through findKey, which leaves the current record of
        // BTWTable alone. The scan stops at the first row with this code that has a percentage.
        for (int r = 0; r < BTWTable.recordCount() && !rate; ++r)
            if (BTWTable.valueAt(r, f).toInt() == code.toInt() && !BTWTable.valueAt(r, p).isNull())
                rate = BTWTable.valueAt(r, p).toDouble();
    }
    const auto amounts = vt::invoicing::lineAmounts(ds.field("Hoev").asDouble(), ds.field("EPrys").asMoney(), rate,
                                                    InkCheck->isChecked());
    // An unknown or missing code leaves the percentage blank, which keeps it apart from a code
    // whose rate is 0, although the VAT amount is zero in both cases.
    if (rate) ds.field("BTWPers").setDouble(*rate);
    else ds.field("BTWPers").clear();
    ds.field("SubTotaal").setMoney(amounts.subTotal);
    ds.field("BTWBedrag").setMoney(amounts.vat);
}

// Completes a line before it is stored: the document number if the line has none, and the
// account's name from the accounts table in place of what the line held. An account that is not
// found there keeps the name as it is.
void TInvoiceForm::DetTableBeforePost(Dataset& ds) {
    const std::string account = ds.field("GBRek").asString();
    if (ds.field("FaktuurNo").isNull()) ds.field("FaktuurNo").setString(FaktuurTable.field("FaktuurNo").asString());
    if (!account.empty() && RekTable.findKey({Value(account)}))
        ds.field("Rekening").setString(RekTable.field("Rekening").asString());
}

// Adds up the document's lines and posts the sums to the header. Lines of 200 with VAT 30 and of
// 50 without VAT give 250, 30 and 280.
void TInvoiceForm::setTotals() {
    if (removing_ || !FaktuurTable.active() || FaktuurTable.isEmpty()) return;
    // The lines are read from the database again, so the line just posted or deleted is taken into
    // account.
    readDocumentRows(CalcTable, FaktuurTable.field("FaktuurNo").asString());
    Money sub, vat;
    const int s = CalcTable.fieldIndex("SubTotaal"), v = CalcTable.fieldIndex("BTWBedrag");
    for (int r = 0; r < CalcTable.recordCount(); ++r) {
        sub += CalcTable.valueAt(r, s).toMoney();
        vat += CalcTable.valueAt(r, v).toMoney();
    }
    // If the header is already in edit, that edit is used, and its other changes are posted
    // together with the totals.
    if (!inEdit(FaktuurTable)) FaktuurTable.edit();
    FaktuurTable.field("SubTotaal").setMoney(sub);
    FaktuurTable.field("BTWTotaal").setMoney(vat);
    FaktuurTable.field("Totaal").setMoney(sub + vat);
    FaktuurTable.post();
}

// The lines store no amounts of their own kind of price, so a change of the box means calculating
// again: a pending line is posted, the refresh runs CalcFields for each line, and the new sums go
// to the header.
void TInvoiceForm::InkCheckClick() {
    if (!editing_) return;
    safely([&] {
        if (inEdit(DetTable)) DetTable.post();
        DetTable.refresh();
        setTotals();
    });
}

// Posts a stored line that was being changed. A new line in Insert is left as typed, and
// StoorButtonClick later decides whether to post or drop it.
void TInvoiceForm::GridExit() {
    if (DetTable.state() != vt::DatasetState::Edit) return;
    safely([&] {
        DetSource->updateRecord();
        DetTable.post();
    });
}

bool TInvoiceForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Grid && event->type() == QEvent::FocusOut) {
        // An editor opened inside the grid takes the focus without leaving the grid.
        QWidget* now = QApplication::focusWidget();
        // No focus widget at all means the focus has left the application's windows, and that
        // counts as leaving the grid too.
        if (!now || !Grid->isAncestorOf(now)) GridExit();
    }
    return vt::Form::eventFilter(watched, event);
}

// Writes the values picked in a lookup window to the current line, or to a new one when the
// document has none, and posts it at once, so that the account name and the totals follow. If the
// dataset refuses the append or edit, nothing is written.
void TInvoiceForm::storeLookup(const std::vector<std::pair<std::string, Value>>& values) {
    safely([&] {
        if (!inEdit(DetTable)) {
            if (DetTable.isEmpty()) {
                if (!DetTable.append()) return;
            } else if (!DetTable.edit()) {
                return;
            }
        }
        for (const auto& [field, value] : values) DetTable.field(field).setValue(value);
        DetTable.post();
    });
}

// F5 picks a value for the current column and F6 opens the window where such values are
// maintained. Returning true marks the key as handled, which is also done when the column has no
// window; other keys return false and are left to the grid.
bool TInvoiceForm::GridKeyUp(QKeyEvent* event) {
    if (event->key() != Qt::Key_F5 && event->key() != Qt::Key_F6) return false;
    if (!DetTable.active()) return true;
    // A grid without lines has no cell to stand in; the keys then act as in its first column.
    const QModelIndex current = Grid->currentIndex();
    const int fieldIndex = Grid->datasetModel()->fieldOfColumn(current.isValid() ? current.column() : 0);
    if (fieldIndex < 0) return true;
    const std::string field = DetTable.fieldInfo(fieldIndex).name;
    Grid->setFocus();
    if (event->key() == Qt::Key_F5) {
        if (field == "GBRek" && GBZoemForm) {
            GBZoemForm->showModal();
            // A lookup closed without OK leaves the line as it was.
            if (GBZoemForm->OK)
                storeLookup({{"GBRek", GBZoemForm->LookupTableGBRek().value()},
                             {"Rekening", GBZoemForm->LookupTableRekening().value()}});
        } else if (field == "KosteKode" && KosteZoemForm) {
            KosteZoemForm->showModal();
            if (KosteZoemForm->OK) storeLookup({{"KosteKode", KosteZoemForm->LookupTableKode().value()}});
        } else if (field == "BTWKode" && BTWZoemForm) {
            BTWZoemForm->showModal();
            if (BTWZoemForm->OK) storeLookup({{"BTWKode", BTWZoemForm->LookupTableBTWKode().value()}});
        }
        return true;
    }
    if (field == "GBRek" && KodelysForm) {
        KodelysForm->showModal();
        // DetTableBeforePost takes account names from RekTable, so a name changed in that window
        // has to be read before the next line is posted.
        safely([&] { RekTable.refresh(); });
    } else if (field == "BTWKode" && BTWForm) {
        BTWForm->showModal();
        safely([&] {
            // The rates are read before the lines, because refreshing the lines runs CalcFields,
            // which looks the percentages up in BTWTable.
            BTWTable.refresh();
            DetTable.refresh();
        });
    } else if (field == "KosteKode") {
        // Unlike the other windows used here, this one is created for each use and deleted
        // afterwards; the pointer is then reset so that it does not refer to a deleted form.
        CostOpstelForm = new TCostOpstelForm(this);
        CostOpstelForm->showModal();
        delete CostOpstelForm;
        CostOpstelForm = nullptr;
    } else if (field == "Rekening") {
        showCashFlowSettings();
    }
    return true;
}
