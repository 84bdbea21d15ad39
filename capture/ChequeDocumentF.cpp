/*
 * Captures one cheque or deposit document and posts it to the ledger, with a design record
 * supplying the texts, check order and switches that differ between the two. The first radio
 * button picks split mode, where the document's amount is the total of the priced lines in Table1;
 * the second picks account mode, where one typed amount goes against a payee. Account names and
 * VAT rates are held in two maps that feed both the grid's calculated fields and the lines sent to
 * posting, so rereadCodes must follow any change to those tables. Posting runs as a set of steps
 * handed to runPosting: the check step validates and prepares the posting, and the write step
 * stores what was prepared.
 */
#include "ChequeDocumentF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "BatchLineRules.h"
#include "CaptureGrid.h"
#include "CashFlowSettingsHook.h"
#include "Connection.h"
#include "DataUnit.h"
#include "GBZoemUnit.h"
#include "KVZoemUnit.h"
#include "LookupComboBox.h"
#include "ProgramFolder.h"
#include "YearContext.h"

using namespace vt;
using capture::DocumentKind;
using Check = ChequeDocumentDesign::Check;

namespace {

// The titles are matched to the fields by position, so a design must give eleven of them in this
// order. A title left out would make the index run past the end of the list.
QList<GridColumn> splitColumns(const QStringList& titles) {
    const char* fields[] = {"GBRek", "Rekening", "KVRek", "KosteKode", "Beskrywing", "Hoev",
                            "EPrys", "BTWKode", "BTWPers", "Subtotaal", "BTWBedrag"};
    const int widths[] = {78, 150, 64, 84, 200, 64, 90, 44, 50, 96, 96};
    QList<GridColumn> cols;
    for (int i = 0; i < 11; ++i) {
        // These positions are Rekening, BTWPers, Subtotaal and BTWBedrag, the four fields that
        // formCreate adds as calculated and Table1CalcFields fills. A column inserted in the
        // arrays above shifts them.
        const bool calculated = i == 1 || i == 8 || i == 9 || i == 10;
        cols.append(GridColumn{fields[i], titles[i], widths[i], calculated});
    }
    return cols;
}

ChequeDocumentDesign chequeDesign() {
    ChequeDocumentDesign d{DocumentKind::Cheque, "TjekForm", "PeriodeCombo", "KVList"};
    d.caption = "ENTERING CHECK PAYMENTS, CASH PAYMENTS, BANK TRANSFERS AND BANK DEDUCTIONS";
    d.splitMode = "Buy and Sell, cash transaction";
    d.accountMode = "Payment of an account";
    d.numberLabel = "Cheque nr/Bank balance nr";
    d.periodLabel = "Period/Date";
    d.cashBookLabel = "Cash book for payment";
    d.payeeLabel = "Creditor to be paid";
    d.invoiceLabel = "Invoice nr";
    d.cashFlowLabel = "Cash Flow account";
    d.costLabel = "Costing account";
    d.inclusiveLabel = "Including imports";
    d.exclusiveLabel = "Exclusive";
    d.vatLabel = "VAT Total";
    d.amountLabel = "Cheque Amount";
    d.saveCaption = "Save and Process";
    d.exitCaption = "Exit";
    d.hints = {"Use 'Alt+Down' to zoom", "F5 - Zoom / F6 - Add"};
    d.columns = splitColumns({"GBRek", "Account", "CFAcc", "CostCode", "Description", "Amount", "UPrice", "VAT", "VAT",
                              "Sub Total", "VAT Amount"});
    d.confirmation = "Post transaction to General Ledger ?";
    d.totalsNotCurrent = "Totals not calculated, try again";
    d.numberMissing = "Cheque number not entered";
    d.invoiceMissing = "Invoice number not entered";
    d.periodInvalid = "Period number not entered";
    d.noLines = "Second leg of transaction should be entered first";
    d.lineAccount = "General Ledger Account should be enetered";
    d.lineDescription = "Description should be entered";
    d.lineQuantity = "Amounts should be entered";
    d.linePrice = "Unit price should be entered";
    d.lineVatCode = "VAT code should be entered";
    d.accountNumberMissing = "Cheque number should be entered";
    d.accountPeriodInvalid = "Period should be entered";
    d.amountMissing = "Cheque amount should be entered";
    d.refusalBox = MsgType::Warning;
    // Refusals are recognised by their text, so these entries are copied from the fields above and
    // must be set after them. For a cheque these two appear as information and the rest as
    // warnings.
    d.informationRefusals = {d.totalsNotCurrent, d.accountNumberMissing};
    // The order here is the order in which the split mode checks run, and the first one that fails
    // is the one the user sees. A cheque does not ask for the payee in this mode.
    d.splitChecks = {Check::Number, Check::Invoice, Check::Period};
    // Keeps the cash book and payee boxes hidden until a mode is chosen; both mode handlers show
    // them.
    d.hidesCashBookAndPayee = true;
    return d;
}

ChequeDocumentDesign depositDesign() {
    ChequeDocumentDesign d{DocumentKind::Deposit, "DepForm", "PerCombo", "KvList"};
    d.caption = "Deposits";
    d.splitMode = "Sell and Receive, cash transaction";
    d.accountMode = "Receipts";
    d.numberLabel = "Receipt no./Bank Balance no";
    d.periodLabel = "Date";
    d.cashBookLabel = "Cash book";
    d.payeeLabel = "Debtor received from";
    d.invoiceLabel = "Invoice no";
    d.cashFlowLabel = "Cash Flow Account";
    d.costLabel = "Costing Account";
    d.inclusiveLabel = "Enter inclusively";
    d.exclusiveLabel = "Exclusive";
    d.vatLabel = "VAT Total";
    d.amountLabel = "Cheque amount";
    d.saveCaption = "Save and Process";
    d.exitCaption = "EXIT";
    d.hints = {"Use 'Alt+Down' to zoom", "F5 - Zoom", "F6 - Add"};
    d.columns = splitColumns({"GLAcc", "Account", "CFAcc", "CostCode", "Description", "Amount", "UPrice", "VAT", "VAT%",
                              "Sub Total", "VAT Amount"});
    d.confirmation = "Mail transaction - are you sure?";
    d.totalsNotCurrent = "Calculator just launched";
    d.numberMissing = "Receipt number must first be filled in";
    d.invoiceMissing = "Invoice number must first be filled in";
    d.periodInvalid = "Period number is invalid";
    d.payerMissing = "Company number must be filled in first?";
    d.noLines = "Second leg of transaction must first be completed";
    d.lineAccount = "Ledger account must first be entered in table";
    d.lineDescription = "Descriptions must first be filled in table";
    d.lineQuantity = "Quantities must first be entered in table";
    d.linePrice = "EPrice must first be entered in table";
    d.lineVatCode = "VAT codes must first be entered in the table";
    d.accountNumberMissing = "Check number must first be entered";
    d.accountPeriodInvalid = "Period number is invalid";
    d.accountPayerMissing = "Company name must be filled in first?";
    d.amountMissing = "Check amount must be filled in first?";
    d.refusalBox = MsgType::Information;
    // A deposit checks the period before the number and also demands a payer, unlike a cheque.
    // Each check listed here needs its own message set above.
    d.splitChecks = {Check::Period, Check::Number, Check::Payer, Check::Invoice};
    // Sorts the grid lines by account, and also the chart entries offered in the cash book and
    // payee boxes.
    d.orderedByAccount = true;
    d.rereadOnShow = true;
    return d;
}

// The rows of the field grid the controls stand on as designed; FormCreate moves two of them.
constexpr int kInvoiceRow = 2, kCashFlowRow = 3, kCostRow = 4;

std::string trimmed(const QString& s) { return s.trimmed().toStdString(); }

}  // namespace

// Each design is built at the first call and lives until the program ends, so the returned
// reference stays valid for any form that uses it.
const ChequeDocumentDesign& chequeDocumentDesign(DocumentKind kind) {
    static const ChequeDocumentDesign cheque = chequeDesign();
    static const ChequeDocumentDesign deposit = depositDesign();
    return kind == DocumentKind::Cheque ? cheque : deposit;
}

TChequeDocumentForm::TChequeDocumentForm(QWidget* owner, const ChequeDocumentDesign& design)
    : Form(owner, design.instanceName), design_(design) {
    // The constructor makes and places the controls without opening a table or setting the
    // design's captions. The captions come from applyTexts and the data from formCreate, so the
    // boxes are still empty when it ends.
    resize(1180, 760);
    DataSource1 = new DataSource(this, "DataSource1");
    DataSource1->setDataset(&Table1);
    PerSource = new DataSource(this, "PerSource");
    PerSource->setDataset(&PerTable);
    CostSource = new DataSource(this, "CostSource");
    CostSource->setDataset(&CostTable);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    root->setSpacing(8);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    auto* modes = new QHBoxLayout(GroupBox1);
    RadioButton1 = new QRadioButton(GroupBox1);
    RadioButton1->setObjectName("RadioButton1");
    RadioButton2 = new QRadioButton(GroupBox1);
    RadioButton2->setObjectName("RadioButton2");
    modes->addWidget(RadioButton1);
    modes->addSpacing(30);
    modes->addWidget(RadioButton2);
    modes->addStretch(1);
    root->addWidget(GroupBox1);

    auto label = [this](const char* control) {
        auto* l = new QLabel(this);
        // Names a label after the row it belongs to, for instance LabelEdit8 or LabelPeriod.
        l->setObjectName(QString("Label") + control);
        return l;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    Edit8 = edit("Edit8");
    PeriodeCombo = new DBLookupComboBox(this, design.periodBoxName);
    PeriodeCombo->setKeyField("PeriodeNr");
    PeriodeCombo->setListFields({"PeriodeNr", "BeginDatum", "EindDatum"});
    PeriodeCombo->setListSource(PerSource);
    PeriodeCombo->setMinimumWidth(70);
    DatePicker = new QDateEdit(QDate::currentDate(), this);
    DatePicker->setObjectName("DatePicker");
    DatePicker->setDisplayFormat("yyyy/MM/dd");
    DatePicker->setCalendarPopup(true);
    KasboekCombo = new QComboBox(this);
    KasboekCombo->setObjectName("KasboekCombo");
    KasboekCombo->setMinimumWidth(260);
    FirmaCombo = new QComboBox(this);
    FirmaCombo->setObjectName("FirmaCombo");
    FirmaCombo->setEditable(true);
    // A payee typed by hand is not added to the list, which stays limited to accounts from the
    // chart. The typed text can therefore be no account at all, and the posting check looks it up
    // in the chart.
    FirmaCombo->setInsertPolicy(QComboBox::NoInsert);
    FirmaCombo->setMinimumWidth(260);
    Edit3 = edit("Edit3");
    KVList = new QComboBox(this);
    KVList->setObjectName(design.cashFlowBoxName);
    KosteCombo = new DBLookupComboBox(this, "KosteCombo");
    KosteCombo->setKeyField("Kode");
    KosteCombo->setListFields({"Kode", "Beskrywing"});
    KosteCombo->setListSource(CostSource);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName("CheckBox1");
    Edit6 = edit("Edit6");
    Edit4 = edit("Edit4");
    Edit5 = edit("Edit5");
    // Right alignment and a fixed-width font keep the digits of the three amounts under each
    // other.
    for (QLineEdit* e : {Edit6, Edit4, Edit5}) {
        e->setAlignment(Qt::AlignRight);
        QFont mono = e->font();
        mono.setFamily("Liberation Mono");
        mono.setStyleHint(QFont::Monospace);
        e->setFont(mono);
        e->setMaximumWidth(160);
    }
    // The exclusive and VAT totals come from the lines and cannot be typed. The amount in Edit5 is
    // left open here because each mode sets its own read-only state.
    Edit6->setReadOnly(true);
    Edit4->setReadOnly(true);

    fields_ = new QGridLayout;
    fields_->setHorizontalSpacing(10);
    fields_->setVerticalSpacing(6);
    auto* periodBox = new QWidget(this);
    auto* periodRow = new QHBoxLayout(periodBox);
    periodRow->setContentsMargins(0, 0, 0, 0);
    periodRow->addWidget(PeriodeCombo);
    periodRow->addWidget(DatePicker);
    periodRow->addStretch(1);
    // Pairs each label with its field under one key, so that setShown, placeRow and applyTexts
    // treat them as a unit. Period stands for two controls, the period box and the date picker,
    // held together in one container widget. The keys are looked up with at() later, which throws
    // for a key that is not listed here.
    rows_ = {
        {"Edit8", {label("Edit8"), Edit8}},
        {"Period", {label("Period"), periodBox}},
        {"KasboekCombo", {label("KasboekCombo"), KasboekCombo}},
        {"FirmaCombo", {label("FirmaCombo"), FirmaCombo}},
        {"Edit3", {label("Edit3"), Edit3}},
        {"KVList", {label("KVList"), KVList}},
        {"KosteCombo", {label("KosteCombo"), KosteCombo}},
        {"Edit6", {label("Edit6"), Edit6}},
        {"Edit4", {label("Edit4"), Edit4}},
        {"Edit5", {label("Edit5"), Edit5}},
    };
    fields_->addWidget(rows_["Edit8"].label, 0, 0);
    fields_->addWidget(rows_["Edit8"].field, 0, 1);
    fields_->addWidget(rows_["Period"].label, 0, 2);
    fields_->addWidget(rows_["Period"].field, 0, 3);
    fields_->addWidget(rows_["KasboekCombo"].label, 1, 0);
    fields_->addWidget(rows_["KasboekCombo"].field, 1, 1);
    fields_->addWidget(rows_["FirmaCombo"].label, 1, 2);
    fields_->addWidget(rows_["FirmaCombo"].field, 1, 3);
    placeRow(kInvoiceRow, "Edit3");
    placeRow(kCashFlowRow, "KVList");
    placeRow(kCostRow, "KosteCombo");
    fields_->addWidget(rows_["Edit6"].label, kInvoiceRow, 2, Qt::AlignRight);
    fields_->addWidget(rows_["Edit6"].field, kInvoiceRow, 3);
    fields_->addWidget(rows_["Edit4"].label, kCashFlowRow, 2, Qt::AlignRight);
    fields_->addWidget(rows_["Edit4"].field, kCashFlowRow, 3);
    fields_->addWidget(rows_["Edit5"].label, kCostRow, 2, Qt::AlignRight);
    fields_->addWidget(rows_["Edit5"].field, kCostRow, 3);
    fields_->setColumnStretch(1, 1);
    fields_->setColumnStretch(3, 1);
    root->addLayout(fields_);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout;
    DBNavigator1 = new DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(DataSource1);
    DBNavigator1->setVisibleButtons(kGridEditButtons);
    SpeedButton1 = capture::captureButton(this, "SpeedButton1", "Totals");
    SpeedButton1->setMinimumWidth(110);
    tools->addWidget(DBNavigator1);
    tools->addSpacing(20);
    tools->addWidget(CheckBox1);
    tools->addStretch(1);
    for (int i = 0; i < design.hints.size(); ++i) {
        auto* h = new QLabel(this);
        // The label has not been appended yet, so the size plus one numbers the hints from 1.
        h->setObjectName(QString("HintLabel%1").arg(HintLabels.size() + 1));
        HintLabels.append(h);
        tools->addWidget(h);
        tools->addSpacing(12);
    }
    tools->addWidget(SpeedButton1);
    panel->addLayout(tools);
    Grid = new DBGrid(this, "Grid");
    Grid->setDataSource(DataSource1);
    Grid->setColumns(design.columns);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setAlternatingRowColors(true);
    Grid->verticalHeader()->setDefaultSectionSize(24);
    panel->addWidget(Grid, 1);
    root->addWidget(Panel1, 1);
    // Takes the room of the grid panel while it is hidden, so that the fields keep their places.
    root->addStretch(0);

    auto* bottom = new QHBoxLayout;
    BitBtn2 = capture::captureButton(this, "BitBtn2", QString());
    BitBtn2->setMinimumWidth(160);
    QFont bold = BitBtn2->font();
    bold.setBold(true);
    BitBtn2->setFont(bold);
    BitBtn1 = capture::captureButton(this, "BitBtn1", QString());
    BitBtn1->setMinimumWidth(110);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn2);
    bottom->addWidget(BitBtn1);
    root->addLayout(bottom);

    // The clicked signal comes from a click and not from setChecked, so clearing the buttons in
    // formCreate does not run a mode handler.
    connect(RadioButton1, &QRadioButton::clicked, this, &TChequeDocumentForm::RadioButton1Click);
    connect(RadioButton2, &QRadioButton::clicked, this, &TChequeDocumentForm::RadioButton2Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TChequeDocumentForm::SpeedButton1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TChequeDocumentForm::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TChequeDocumentForm::BitBtn1Click);
    // Switching between inclusive and exclusive prices changes the calculated amounts of every
    // line, so the lines are reread to work them out again. A line being edited is left alone,
    // since a refresh could lose what was typed. The totals in the boxes are not touched here;
    // they follow at the next Totals or posting.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] {
        guarded([&] {
            if (Table1.active() && !editing(Table1)) Table1.refresh();
        });
        Grid->viewport()->update();
    });
    Grid->onKeyPress = [this](QKeyEvent* e) { return GridKeyUp(e); };
}

// An unfinished line is cancelled before its dataset closes, so closing the window does not store
// a half-typed line.
TChequeDocumentForm::~TChequeDocumentForm() {
    for (Dataset* ds : {&Table1, &RekTable, &BTWTable, &KVTable, &PerTable, &CostTable}) {
        if (editing(*ds)) ds->cancel();
        ds->close();
    }
}

void TChequeDocumentForm::applyTexts() {
    const ChequeDocumentDesign& d = design_;
    setWindowTitle(d.caption);
    GroupBox1->setTitle("Select the type of transaction");
    RadioButton1->setText(d.splitMode);
    RadioButton2->setText(d.accountMode);
    // The labels do not follow the control numbers: Edit6 carries the exclusive total, Edit4 the
    // VAT and Edit5 the document amount, in line with showTotals.
    const std::pair<const char*, QString> labels[] = {
        {"Edit8", d.numberLabel},       {"Period", d.periodLabel},     {"KasboekCombo", d.cashBookLabel},
        {"FirmaCombo", d.payeeLabel},   {"Edit3", d.invoiceLabel},     {"KVList", d.cashFlowLabel},
        {"KosteCombo", d.costLabel},    {"Edit6", d.exclusiveLabel},   {"Edit4", d.vatLabel},
        {"Edit5", d.amountLabel},
    };
    for (const auto& [control, text] : labels) rows_.at(control).label->setText(text);
    CheckBox1->setText(d.inclusiveLabel);
    BitBtn2->setText(d.saveCaption);
    BitBtn1->setText(d.exitCaption);
    // value() returns an empty text when the design has fewer hints than there are labels.
    for (int i = 0; i < HintLabels.size(); ++i) HintLabels[i]->setText(d.hints.value(i));
    QList<GridColumn> cols = Grid->columns();
    // Captions are matched by field name and not by position, because formCreate may have taken
    // out the cash flow or cost column. Going by position would put the captions after a removed
    // column one place off.
    for (GridColumn& c : cols)
        for (const GridColumn& designed : d.columns)
            if (designed.fieldName == c.fieldName) c.caption = designed.caption;
    Grid->setColumns(cols);
    Grid->horizontalHeader()->setStretchLastSection(true);
}

QLabel* TChequeDocumentForm::LabelOf(const QString& control) const {
    const auto it = rows_.find(control.toStdString());
    return it == rows_.end() ? nullptr : it->second.label;
}

// Adding a widget that already stands in the grid moves it to the new cell, which is how
// formCreate shifts rows the constructor placed. Other widgets in the target cell stay there, so
// two rows can share a place as long as they are not shown together.
void TChequeDocumentForm::placeRow(int row, const QString& control) {
    const Row& r = rows_.at(control.toStdString());
    fields_->addWidget(r.label, row, 0);
    fields_->addWidget(r.field, row, 1);
}

void TChequeDocumentForm::setShown(const QStringList& controls, bool shown) {
    for (const QString& c : controls) {
        const Row& r = rows_.at(c.toStdString());
        r.label->setVisible(shown);
        r.field->setVisible(shown);
    }
}

// The setting is read from the working folder at each call and not kept, so a change takes effect
// without reopening the window.
bool TChequeDocumentForm::cashFlowInUse() const { return capture::optionalColumns(workingFolder()).cashFlow; }
bool TChequeDocumentForm::costInUse() const { return capture::optionalColumns(workingFolder()).cost; }

// ------------------------------------------------------------------------------------------- life cycle

void TChequeDocumentForm::formCreate() {
    // The sort orders, the calculated fields and their handler are all set before the datasets
    // open, so the first load already has them.
    if (design_.orderedByAccount) Table1.setIndexFieldNames("GBRek");
    BTWTable.setIndexFieldNames("BTWKode");
    PerTable.setIndexFieldNames("PeriodeNr");
    CostTable.setIndexFieldNames("Kode");
    Table1.addCalcField("Rekening", FieldKind::Text, 40);
    Table1.addCalcField("BTWPers", FieldKind::Double);
    Table1.addCalcField("Subtotaal", FieldKind::Money);
    Table1.addCalcField("BTWBedrag", FieldKind::Money);
    Table1.onCalcFields = [this](Dataset& d) { Table1CalcFields(d); };
    // The chart and the VAT codes come first: the lines' calculated fields are worked out from them.
    for (Dataset* ds : {&RekTable, &BTWTable, &KVTable, &PerTable, &CostTable}) {
        ds->setConnection(&FormData->ConnectionYear);
        ds->open();
    }
    // Fills the name and rate maps while Table1 is still closed, so its refresh is skipped here.
    // Opening the lines first would calculate them from empty maps, leaving account names and VAT
    // rates blank.
    rereadCodes();
    Table1.setConnection(&FormData->ConnectionYear);
    Table1.open();

    fillLists();

    // The cost box takes the cash-flow box's row, and the cash-flow box the invoice number's: in account
    // mode, where the invoice number is hidden, they close up under the payee.
    placeRow(kCashFlowRow, "KosteCombo");
    // This cell still holds the invoice number. The two can share it because split mode shows the
    // invoice and hides the cash flow box, while account mode does the reverse.
    placeRow(kInvoiceRow, "KVList");

    for (QLineEdit* e : {Edit8, Edit3, Edit6, Edit4, Edit5}) e->clear();
    for (QRadioButton* r : {RadioButton1, RadioButton2}) {
        // A radio button in an exclusive group cannot be unchecked by code, so exclusivity is
        // lifted for the moment. Both end up off, and BitBtn2Click does nothing until one is
        // chosen.
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    CheckBox1->setChecked(false);
    // Everything that depends on the mode starts hidden; RadioButton1Click or RadioButton2Click
    // brings up what its mode needs.
    setShown({"Edit8", "Period", "Edit3", "Edit6", "Edit4", "Edit5", "KVList", "KosteCombo"}, false);
    Panel1->setVisible(false);
    BitBtn2->setVisible(false);
    setShown({"KasboekCombo", "FirmaCombo"}, !design_.hidesCashBookAndPayee);

    const capture::OptionalColumns optional = capture::optionalColumns(workingFolder());
    QList<GridColumn> cols;
    // The columns for cash flow and cost are dropped when the year does not use them. This is
    // decided once per window, whereas account mode asks again at each click.
    for (const GridColumn& c : Grid->columns()) {
        if (c.fieldName == "KVRek" && !optional.cashFlow) continue;
        if (c.fieldName == "KosteKode" && !optional.cost) continue;
        cols.append(c);
    }
    Grid->setColumns(cols);
    Grid->horizontalHeader()->setStretchLastSection(true);
}

void TChequeDocumentForm::formShow() {
    if (!design_.rereadOnShow) return;
    guarded([&] {
        // A line in the middle of an edit is not reread, so that its typed values stay.
        if (Table1.active() && !editing(Table1)) Table1.refresh();
    });
}

// Rebuilds the list without losing the user's choice, which is remembered as text because row
// numbers may shift. If the entry is gone or was renamed, findText gives -1 and the box ends up
// with nothing selected.
void TChequeDocumentForm::refillCashFlowList() {
    const QString chosen = KVList->currentIndex() >= 0 ? KVList->currentText() : QString();
    KVList->clear();
    const int kv = KVTable.fieldIndex("KVRek"), kvName = KVTable.fieldIndex("Rekening");
    for (int r = 0; r < KVTable.recordCount(); ++r)
        KVList->addItem(QString::fromStdString(KVTable.valueAt(r, kv).toString() + " - " +
                                               KVTable.valueAt(r, kvName).toString()));
    KVList->setCurrentIndex(chosen.isEmpty() ? -1 : KVList->findText(chosen));
}

void TChequeDocumentForm::fillLists() {
    KVList->clear();
    refillCashFlowList();

    // The chart's rows as the window goes through them: in stored order, or by account number.
    const int gb = RekTable.fieldIndex("GBRek"), name = RekTable.fieldIndex("Rekening");
    std::vector<std::pair<std::string, std::string>> chart;
    chart.reserve(static_cast<size_t>(RekTable.recordCount()));
    for (int r = 0; r < RekTable.recordCount(); ++r)
        chart.emplace_back(RekTable.valueAt(r, gb).toString(), RekTable.valueAt(r, name).toString());
    // Pairs compare by account first and then by name, so this is account number order.
    if (design_.orderedByAccount) std::stable_sort(chart.begin(), chart.end());
    KasboekCombo->clear();
    FirmaCombo->clear();
    for (const auto& [account, accountName] : chart) {
        const std::string group = account.substr(0, 3);
        const QString entry = QString::fromStdString(account + " - " + accountName);
        // Accounts ending in 000 are left out as cash books. For example 9001010 has group 900 and
        // ending 010 and is offered, while 9001000 is not. The payee list takes every account
        // starting with 600 or 700, those ending in 000 included.
        const bool groupAccount = account.size() >= 3 && account.substr(account.size() - 3) == "000";
        if (group == "900" && !groupAccount) KasboekCombo->addItem(entry);
        if (group == "600" || group == "700") FirmaCombo->addItem(entry);
    }
    KasboekCombo->setCurrentIndex(-1);
    FirmaCombo->setCurrentIndex(-1);
    // An editable box can keep its text after the selection is cleared, so the text is emptied
    // too. Otherwise a payee could appear chosen, since the checks read the text and not the
    // index.
    FirmaCombo->clearEditText();
}

// Reads the rows already loaded in the two datasets, so a caller that expects changes must refresh
// those first, as GridKeyUp does. The maps are emptied beforehand, which drops deleted codes. When
// a code occurs twice, the later row wins.
void TChequeDocumentForm::rereadCodes() {
    accountNames_.clear();
    vatRates_.clear();
    const int gb = RekTable.fieldIndex("GBRek"), name = RekTable.fieldIndex("Rekening");
    for (int r = 0; r < RekTable.recordCount(); ++r)
        accountNames_[RekTable.valueAt(r, gb).toString()] = RekTable.valueAt(r, name).toString();
    const int code = BTWTable.fieldIndex("BTWKode"), rate = BTWTable.fieldIndex("Persentasie");
    for (int r = 0; r < BTWTable.recordCount(); ++r) {
        const Value c = BTWTable.valueAt(r, code);
        // A code with an empty percentage counts as rate 0, which differs from an unknown code:
        // that one gets no entry and leaves the line without a rate.
        if (!c.isNull()) vatRates_[c.toInt()] = BTWTable.valueAt(r, rate).isNull() ? 0 : BTWTable.valueAt(r, rate).toDouble();
    }
    // The refresh makes the lines' calculated fields use the new names and rates. It is skipped
    // while a line is being edited.
    if (Table1.active() && !editing(Table1)) Table1.refresh();
}

// ------------------------------------------------------------------------------------------- the modes

void TChequeDocumentForm::RadioButton1Click() {
    setShown({"Edit8", "Period", "KasboekCombo", "FirmaCombo", "Edit5", "Edit3", "Edit6", "Edit4"}, true);
    Panel1->setVisible(true);
    BitBtn2->setVisible(true);
    setShown({"KVList", "KosteCombo"}, false);
    // In this mode the amount is the total of the lines, so it can be read but not typed.
    Edit5->setReadOnly(true);
}

void TChequeDocumentForm::RadioButton2Click() {
    setShown({"Edit8", "Period", "KasboekCombo", "FirmaCombo", "Edit5"}, true);
    // The line totals and the invoice number have no part in this mode. The lines themselves stay
    // in Table1 while the panel is hidden and come back with split mode.
    setShown({"Edit3", "Edit6", "Edit4"}, false);
    Panel1->setVisible(false);
    BitBtn2->setVisible(true);
    // The settings are read again at every click: they may have been changed meanwhile.
    setShown({"KVList"}, cashFlowInUse());
    setShown({"KosteCombo"}, costInUse());
    // With no lines to add up, the user types the amount here and the posting check parses it.
    Edit5->setReadOnly(false);
}

// ------------------------------------------------------------------------------------------- the lines

void TChequeDocumentForm::Table1CalcFields(Dataset& ds) {
    // Runs for one line at a time and takes names and rates from the maps, so no other dataset has
    // to be searched or moved. An account that is not in the chart shows an empty name.
    const auto name = accountNames_.find(ds.field("GBRek").asString());
    ds.field("Rekening").setString(name == accountNames_.end() ? std::string() : name->second);
    std::optional<double> rate;
    if (!ds.field("BTWKode").isNull()) {
        const auto it = vatRates_.find(ds.field("BTWKode").asInteger());
        if (it != vatRates_.end()) rate = it->second;
    }
    // An unknown VAT code leaves the percentage blank, so it can be told apart from a real rate of
    // 0.
    if (rate) ds.field("BTWPers").setDouble(*rate);
    else ds.field("BTWPers").clear();
    // An empty quantity or price stays unset in the line and is not read as a typed zero. The
    // amounts come from the same splitAmounts call, with the same inclusive switch, that
    // linesInGridOrder uses, so the grid and the posting agree.
    capture::SplitLine line;
    if (!ds.field("Hoev").isNull()) line.quantity = ds.field("Hoev").asDouble();
    if (!ds.field("EPrys").isNull()) line.unitPrice = ds.field("EPrys").asMoney();
    const capture::SplitAmounts a = capture::splitAmounts(line, rate, CheckBox1->isChecked());
    ds.field("Subtotaal").setMoney(a.subtotal);
    ds.field("BTWBedrag").setMoney(a.vat);
}

// Reads the rows by index without moving the current line, so the user's place in the grid is
// kept. The result has one entry per row in dataset order, which lets the posting check use an
// entry's index as the row to point at.
std::vector<capture::PricedLine> TChequeDocumentForm::linesInGridOrder() const {
    const Dataset& ds = Table1;
    auto text = [&ds](int r, int f) -> std::optional<std::string> {
        const Value v = ds.valueAt(r, f);
        if (v.isNull()) return std::nullopt;
        std::string s = v.toString();
        // An empty text counts as missing, just like null, so the checks on account and
        // description have one case to test.
        if (s.empty()) return std::nullopt;
        return s;
    };
    const int gb = ds.fieldIndex("GBRek"), bes = ds.fieldIndex("Beskrywing"), kv = ds.fieldIndex("KVRek"),
              cost = ds.fieldIndex("KosteKode"), hoev = ds.fieldIndex("Hoev"), prys = ds.fieldIndex("EPrys"),
              btw = ds.fieldIndex("BTWKode");
    const bool inclusive = CheckBox1->isChecked();
    std::vector<capture::PricedLine> lines;
    lines.reserve(static_cast<size_t>(ds.recordCount()));
    for (int r = 0; r < ds.recordCount(); ++r) {
        capture::PricedLine p;
        p.line.account = text(r, gb);
        p.line.description = text(r, bes);
        p.line.cashFlowCode = text(r, kv);
        p.line.costCode = text(r, cost);
        if (const Value v = ds.valueAt(r, hoev); !v.isNull()) p.line.quantity = v.toDouble();
        if (const Value v = ds.valueAt(r, prys); !v.isNull()) p.line.unitPrice = v.toMoney();
        if (const Value v = ds.valueAt(r, btw); !v.isNull()) p.line.vatCode = v.toInt();
        // The rate is looked up again from the map and not taken from the calculated column; a
        // code that is absent there gives no rate.
        std::optional<double> rate;
        if (p.line.vatCode) {
            const auto it = vatRates_.find(*p.line.vatCode);
            if (it != vatRates_.end()) rate = it->second;
        }
        p.amounts = capture::splitAmounts(p.line, rate, inclusive);
        lines.push_back(std::move(p));
    }
    return lines;
}

// Writes all three boxes together, including Edit5, so whoever needs the earlier amount must read
// it before this call. BitBtn2Click does so.
void TChequeDocumentForm::showTotals(const capture::DocumentTotals& t) {
    Edit6->setText(QString::fromStdString(capture::totalText(t.exclusive)));
    Edit4->setText(QString::fromStdString(capture::totalText(t.vat)));
    Edit5->setText(QString::fromStdString(capture::totalText(t.amount())));
}

void TChequeDocumentForm::SpeedButton1Click() {
    guarded([&] {
        // A line still being typed is stored first so that it counts in the totals; a refused save
        // ends the guarded step through Abort.
        if (editing(Table1) && !Table1.post()) throw Abort();
    });
    std::vector<capture::SplitAmounts> amounts;
    for (const capture::PricedLine& l : linesInGridOrder()) amounts.push_back(l.amounts);
    showTotals(capture::documentTotals(amounts));
}

// ------------------------------------------------------------------------------------------- the keys

bool TChequeDocumentForm::GridKeyUp(QKeyEvent* event) {
    // Returns true for F5 and F6 even when the column has no lookup, so the grid does not handle
    // those keys itself. Any other key returns false and is left to the grid.
    const bool f5 = event->key() == Qt::Key_F5;
    if (!f5 && event->key() != Qt::Key_F6) return false;
    const std::string field = capture::fieldOfCurrentColumn(Grid);
    if (field.empty()) return true;
    // What the user typed into an open cell belongs to the line before a lookup writes into it.
    Grid->setFocus();

    if (f5) {
        if (field == "GBRek") {
            // The lookup is opened directly and not through lookupAccount, because two values are
            // taken from the chosen row. The account's cash flow code goes into the line with it
            // and replaces one entered earlier.
            GBZoemForm->showModal();
            if (GBZoemForm->OK)
                capture::storeLookup(Table1, {{"GBRek", GBZoemForm->LookupTableGBRek().value()},
                                              {"KVRek", GBZoemForm->LookupTableKvRek().value()}});
        } else if (field == "BTWKode") {
            if (auto code = capture::lookupVatCode()) capture::storeLookup(Table1, {{field, *code}});
        } else if (field == "KVRek") {
            KVZoemForm->showModal();
            if (KVZoemForm->OK) capture::storeLookup(Table1, {{field, KVZoemForm->LookupTableKVRek().value()}});
        } else if (field == "KosteKode") {
            if (auto code = capture::lookupCostCode()) capture::storeLookup(Table1, {{field, *code}});
        }
        return true;
    }

    // F6 opens the setup window for the field and rereads its table afterwards, since codes may
    // have been added. Accounts and VAT codes also need rereadCodes, because the calculated fields
    // use the maps and not the datasets.
    if (field == "GBRek") {
        capture::showChartOfAccounts();
        guarded([&] {
            RekTable.refresh();
            rereadCodes();
        });
    } else if (field == "BTWKode") {
        capture::showVatCodes();
        guarded([&] {
            BTWTable.refresh();
            rereadCodes();
        });
    } else if (field == "KosteKode") {
        capture::showCostCodes(this);
        guarded([&] { CostTable.refresh(); });
    } else if (field == "KVRek") {
        // The table and its list are reread when the call reports true. The box in the header is
        // filled by hand, so refreshing the dataset alone would not update it.
        if (showCashFlowSettings())
            guarded([&] {
                KVTable.refresh();
                refillCashFlowList();
            });
    }
    return true;
}

// ------------------------------------------------------------------------------------------- posting

capture::DocumentHeader TChequeDocumentForm::header(int64_t period) const {
    capture::DocumentHeader doc;
    doc.number = Edit8->text().toStdString();
    doc.invoice = Edit3->text().toStdString();
    doc.period = period;
    const QDate d = DatePicker->date();
    // The cash book and payee below are passed on as the full text of their boxes, account number
    // and name together. A date that cannot be converted falls back to a default Date.
    doc.date = Date::fromYmd(d.year(), d.month(), d.day()).value_or(Date());
    doc.cashBookEntry = KasboekCombo->currentText().toStdString();
    doc.payee = FirmaCombo->currentText().toStdString();
    return doc;
}

// The line index counts from 0 and record numbers from 1, so index 2 becomes record 3 while the
// grid selects row 2. The row is marked before the message appears, so the user sees which line is
// meant. Without a line the selection stays as it is.
void TChequeDocumentForm::refuse(const QString& text, std::optional<size_t> line) {
    if (line) {
        guarded([&] { Table1.setRecNo(static_cast<int>(*line) + 1); });
        Grid->selectRow(static_cast<int>(*line));
    }
    const MsgType box = design_.informationRefusals.contains(text) ? MsgType::Information : design_.refusalBox;
    messageDlg(text, box, Buttons::Ok);
}

void TChequeDocumentForm::clearDocument() {
    // The period, date, cash book and payee keep their values, ready for the next document.
    for (QLineEdit* e : {Edit8, Edit3, Edit6, Edit4, Edit5}) e->clear();
}

void TChequeDocumentForm::BitBtn2Click() {
    const bool split = RadioButton1->isChecked();
    if (!split && !RadioButton2->isChecked()) return;
    // A line still being typed is stored first, as leaving it would.
    if (editing(Table1)) {
        guarded([&] { Table1.post(); });
        // Still being in edit means the save was refused; posting now would leave out or misread
        // that line.
        if (editing(Table1)) return;
    }
    Connection& db = FormData->ConnectionYear;
    // These three carry results between the steps: check fills either the refusal and its line or
    // the posting, and then refused or write reads them. The steps capture them by reference, so
    // they may not be used after this method returns.
    QString refusal;
    std::optional<size_t> failedLine;
    capture::DocumentPosting posting;

    capture::PostingSteps steps;
    steps.confirm = [this] {
        return messageDlg(design_.confirmation, MsgType::Warning, Buttons::YesNo) == mrYes;
    };
    steps.check = [&](const capture::CodeTables& codes) {
        // A period that cannot be read goes into the header as 0. Both modes refuse it before a
        // posting is built: account mode directly, split mode through the Period entry of its
        // check list.
        const std::optional<int64_t> period = capture::documentPeriod(trimmed(PeriodeCombo->currentText()));
        const capture::DocumentHeader doc = header(period.value_or(0));
        // Records the reason and returns false, so that a check can refuse in a single return
        // statement.
        auto stop = [&](const QString& text, std::optional<size_t> line = std::nullopt) {
            refusal = text;
            failedLine = line;
            return false;
        };
        const QString notInChart = QStringLiteral("Account %1 is not in the chart of accounts");
        if (!split) {
            if (Edit8->text().isEmpty()) return stop(design_.accountNumberMissing);
            if (!period) return stop(design_.accountPeriodInvalid);
            // Only a deposit has its own message for an empty payer here. For a cheque the empty
            // text goes on to the chart check below.
            if (kind() == DocumentKind::Deposit && FirmaCombo->currentText().isEmpty())
                return stop(design_.accountPayerMissing);
            if (Edit5->text().isEmpty()) return stop(design_.amountMissing);
            if (KasboekCombo->currentText().isEmpty()) return stop("Select a cash book first");
            // The box holds an entry such as 6001001 - Name, and its first seven characters are
            // the account number to look up.
            const std::string payee = capture::cutToWidth(doc.payee, 7);
            if (!codes.hasAccount(payee)) return stop(notInChart.arg(QString::fromStdString(payee)));
            // The amount is typed freely in this mode, so text that is not a number is refused
            // here, before a posting is made from it.
            const std::optional<Money> amount = capture::typedAmount(Edit5->text().toStdString());
            if (!amount) return stop("The amount is not a number");
            const std::string cashFlow = KVList->currentText().toStdString();
            posting = capture::accountModePosting(kind(), doc, *amount, cashFlow, KosteCombo->keyText().toStdString(),
                                                  yearContext().eng);
            return true;
        }

        // Takes the amount as the user last saw it, before showTotals overwrites the box. If a
        // line changed since then, the fresh total differs and the posting is refused, but the box
        // now holds the new figure. A second press with the lines unchanged then passes this
        // check, so the user has seen the amount that gets posted.
        const std::string kept = capture::cutToWidth(Edit5->text().toStdString(), 20);
        const std::vector<capture::PricedLine> lines = linesInGridOrder();
        std::vector<capture::SplitAmounts> amounts;
        for (const capture::PricedLine& l : lines) amounts.push_back(l.amounts);
        showTotals(capture::documentTotals(amounts));
        if (Edit5->text().toStdString() != kept) return stop(design_.totalsNotCurrent);
        for (Check c : design_.splitChecks) {
            switch (c) {
                case Check::Number:
                    if (Edit8->text().isEmpty()) return stop(design_.numberMissing);
                    break;
                case Check::Invoice:
                    if (Edit3->text().isEmpty()) return stop(design_.invoiceMissing);
                    break;
                case Check::Period:
                    if (!period) return stop(design_.periodInvalid);
                    break;
                case Check::Payer:
                    if (FirmaCombo->currentText().isEmpty()) return stop(design_.payerMissing);
                    break;
            }
        }
        if (lines.empty()) return stop(design_.noLines);
        if (KasboekCombo->currentText().isEmpty()) return stop("Select a cash book first");
        // Each line is checked completely before the next, so the first faulty line is reported
        // with its index. The chart lookup comes last because it needs an account to be present.
        for (size_t i = 0; i < lines.size(); ++i) {
            const capture::SplitLine& l = lines[i].line;
            if (!l.account) return stop(design_.lineAccount, i);
            if (!l.description) return stop(design_.lineDescription, i);
            if (!l.quantity) return stop(design_.lineQuantity, i);
            if (!l.unitPrice) return stop(design_.linePrice, i);
            if (!l.vatCode) return stop(design_.lineVatCode, i);
            if (!codes.hasAccount(*l.account)) return stop(notInChart.arg(QString::fromStdString(*l.account)), i);
        }
        // Uses the same priced lines that were totalled and checked above, so nothing is read from
        // the grid again in between.
        posting = capture::splitModePosting(kind(), doc, lines);
        return true;
    };
    steps.refused = [&] { refuse(refusal, failedLine); };
    // Writes what the check prepared and reads no controls, so the result cannot differ from what
    // was validated.
    steps.write = [&](capture::LedgerWriter& writer, const capture::CodeTables&) {
        capture::writeDocument(writer, posting);
    };
    steps.failed = [](const std::string& error) {
        messageDlg(QString::fromStdString(error), MsgType::Error, Buttons::Ok);
    };

    // Starts as Declined, so a run that sets no other outcome is not taken for a posting.
    capture::PostingOutcome outcome = capture::PostingOutcome::Declined;
    if (!guarded([&] { outcome = capture::runPosting(db, steps); })) return;
    // A declined, refused or failed posting leaves the fields as typed, so the user can correct
    // them and try again.
    if (outcome != capture::PostingOutcome::Posted) return;
    clearDocument();
    // Shows the lines as they are stored after the posting.
    guarded([&] { Table1.refresh(); });
}

void TChequeDocumentForm::BitBtn1Click() { close(); }
