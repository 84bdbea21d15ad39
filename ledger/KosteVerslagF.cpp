/*
 * Lets the user pick a range of cost centres, and if wanted a range of periods and dates, and
 * previews the matching detail rows. The constructor builds the controls, formCreate opens the
 * three tables and fills the lists from them, and BitBtn1Click turns the choices into filters on
 * CTable and KTable before it has the report made. CTable is shared by the code lists and the
 * report, so the lists are filled again when its filter is set and when it is lifted. KTable
 * follows CTable as its detail.
 */
#include "KosteVerslagF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

#include "Connection.h"
#include "CostReports.h"
#include "DataControls.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "OpsiesF.h"
#include "PreviewWindow.h"
#include "Report.h"

TKosteVerslagForm* KosteVerslagForm = nullptr;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A null date becomes an invalid QDate; any other is passed on through its ISO text.
QDate qdate(const vt::Date& d) {
    return d.isNull() ? QDate() : QDate::fromString(qs(d.toIso()), Qt::ISODate);
}

// A drop-down that lists several columns of a table and returns the first column of the chosen row.
QComboBox* lookupList(QWidget* parent, const char* name, const QStringList& headers, int rows) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    auto* model = new QStandardItemModel(0, static_cast<int>(headers.size()), c);
    model->setHorizontalHeaderLabels(headers);
    c->setModel(model);
    // The table view makes every column visible in the pop-up, while the closed box goes on
    // showing column 0 only.
    auto* view = new QTableView(c);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->horizontalHeader()->hide();
    view->setShowGrid(false);
    view->setWordWrap(false);
    c->setView(view);
    c->setMaxVisibleItems(rows);
    c->setMinimumWidth(300);
    return c;
}

// Replaces the rows of a list made by lookupList, whose model and view types the casts below rely
// on. Each row needs at least one cell. A null `keep` selects nothing.
void fillList(QComboBox* list, const std::vector<QStringList>& rows, const QString& keep) {
    auto* model = static_cast<QStandardItemModel*>(list->model());
    list->blockSignals(true);
    model->removeRows(0, model->rowCount());
    int chosen = -1;
    for (const QStringList& cells : rows) {
        QList<QStandardItem*> items;
        for (const QString& cell : cells) items.push_back(new QStandardItem(cell));
        // The row count before the append is the index the new row will get: a match in the third
        // row gives 2. With duplicate codes the last one wins.
        if (!keep.isNull() && cells.first() == keep) chosen = model->rowCount();
        model->appendRow(items);
    }
    // Needed even when nothing matched: a combo box selects its first row by itself when an empty
    // model is filled, and -1 takes that choice back.
    list->setCurrentIndex(chosen);
    auto* view = static_cast<QTableView*>(list->view());
    view->resizeColumnsToContents();
    int width = 0;
    for (int c = 0; c < model->columnCount(); ++c) width += view->columnWidth(c) + 8;
    // Columns of 60 and 200 pixels give 68 + 208 + 24 = 300. The pop-up is never made narrower
    // than the box itself.
    view->setMinimumWidth(std::max(width + 24, list->width()));
    list->blockSignals(false);
}

// Restores the whole range of centres and rows once a report is done, however it ended.
class Limits {
public:
    // Only keeps the references; the caller sets the filters afterwards. Both datasets must
    // outlive this object.
    Limits(vt::Dataset& centres, vt::Dataset& details) : centres_(centres), details_(details) {}
    ~Limits() {
        details_.setFiltered(false);
        details_.setFilter({});
        centres_.setFiltered(false);
        centres_.setFilter({});
    }
    // A copy would lift the filters when it went out of scope, possibly while the report still
    // needs them.
    Limits(const Limits&) = delete;
    Limits& operator=(const Limits&) = delete;

private:
    vt::Dataset& centres_;
    vt::Dataset& details_;
};

}  // namespace

TKosteVerslagForm::TKosteVerslagForm(QWidget* owner) : vt::Form(owner, "KosteVerslagForm") {
    setWindowTitle("Costing Report");
    KTable.setIndexFieldNames("KosteKode");
    // Ties KTable's KosteKode to the Kode of CTable's current row, so moving through CTable
    // changes the detail rows in view.
    KTable.setMaster(&CTable, "Kode", "KosteKode");
    PerTable.setIndexFieldNames("PeriodeNr");

    auto label = [this](const char* name, const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };
    BRekNo = lookupList(this, "BRekNo", {"Code", "Description"}, 15);
    ERekNo = lookupList(this, "ERekNo", {"Code", "Description"}, 15);
    BPer = lookupList(this, "BPer", {"Period", "Begin", "End"}, 13);
    EPer = lookupList(this, "EPer", {"Period", "Begin", "End"}, 13);
    Label5 = label("Label5", "Start account", BRekNo);
    Label6 = label("Label6", "End account", ERekNo);
    Label1 = label("Label1", "Start period", BPer);
    Label2 = label("Label2", "End period", EPer);
    PeriodeCheck = new QCheckBox("Periods", this);
    PeriodeCheck->setObjectName("PeriodeCheck");
    DatumCheck = new QCheckBox("Dates", this);
    DatumCheck->setObjectName("DatumCheck");
    auto dateEdit = [this](const char* name) {
        auto* d = new QDateEdit(this);
        d->setObjectName(name);
        d->setDisplayFormat("yyyy/MM/dd");
        d->setCalendarPopup(true);
        return d;
    };
    BDatum = dateEdit("BDatum");
    EDatum = dateEdit("EDatum");
    Label3 = label("Label3", "Start date", BDatum);
    Label4 = label("Label4", "End date", EDatum);

    auto* grid = new QGridLayout;
    grid->addWidget(Label5, 0, 0);
    grid->addWidget(BRekNo, 0, 1);
    grid->addWidget(Label6, 1, 0);
    grid->addWidget(ERekNo, 1, 1);
    grid->addWidget(PeriodeCheck, 2, 1);
    grid->addWidget(Label1, 3, 0);
    grid->addWidget(BPer, 3, 1);
    grid->addWidget(Label2, 4, 0);
    grid->addWidget(EPer, 4, 1);
    grid->addWidget(DatumCheck, 5, 1);
    grid->addWidget(Label3, 6, 0);
    grid->addWidget(BDatum, 6, 1);
    grid->addWidget(Label4, 7, 0);
    grid->addWidget(EDatum, 7, 1);

    BitBtn1 = vt::makeButton(this, "BitBtn1", "Generate");
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    BitBtn1->setDefault(true);
    BitBtn2 = vt::makeButton(this, "BitBtn2", "Cancel");
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BitBtn2->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(vt::buttonRow({BitBtn1, BitBtn2}));
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a dialog border

    // Both check boxes start unticked, so the fields they govern start disabled to match.
    for (QWidget* w : {static_cast<QWidget*>(BPer), static_cast<QWidget*>(EPer), static_cast<QWidget*>(BDatum),
                       static_cast<QWidget*>(EDatum)})
        TOpsiesForm::setControlEnabled(w, false);

    // `clicked` comes from the user and not from setChecked, so code that ticks a box must call
    // the handler itself.
    connect(PeriodeCheck, &QCheckBox::clicked, this, &TKosteVerslagForm::PeriodeCheckClick);
    connect(DatumCheck, &QCheckBox::clicked, this, &TKosteVerslagForm::DatumCheckClick);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { vt::guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &TKosteVerslagForm::BitBtn2Click);
    KosteVerslagForm = this;
    // formCreate fills the lists and date fields, so all of them are built before this call.
    created();
}

// The global is cleared only while it still points here; a window created later may have taken it
// over.
TKosteVerslagForm::~TKosteVerslagForm() {
    FormDestroy();
    if (KosteVerslagForm == this) KosteVerslagForm = nullptr;
}

// Without an open year connection the tables stay closed: the lists are then empty, the dates show
// today, and BitBtn1Click stops at its first check.
void TKosteVerslagForm::formCreate() {
    vt::Connection* year = FormData ? &FormData->ConnectionYear : nullptr;
    if (year && year->connected()) {
        // CTable comes before KTable, which depends on its current row.
        for (vt::Dataset* d : {&PerTable, &CTable, &KTable}) {
            d->setConnection(year);
            d->open();
        }
    }
    fillCodeLists();
    fillPeriodLists();
}

// Closes the detail before its master and then cuts the link between them, while both are still
// alive.
void TKosteVerslagForm::FormDestroy() {
    KTable.close();
    PerTable.close();
    CTable.close();
    KTable.setMaster(nullptr, {}, {});
}

void TKosteVerslagForm::fillCodeLists() {
    std::vector<QStringList> rows;
    if (CTable.active()) {
        const int kode = CTable.fieldIndex("Kode"), name = CTable.fieldIndex("Beskrywing");
        for (int r = 0; r < CTable.recordCount(); ++r)
            rows.push_back({qs(CTable.valueAt(r, kode).toString()), qs(CTable.valueAt(r, name).toString())});
    }
    // Taken before fillList empties the lists. No choice becomes a null string, and a chosen code
    // that CTable's filter now hides is dropped.
    const std::optional<QString> b = chosenCode(BRekNo), e = chosenCode(ERekNo);
    fillList(BRekNo, rows, b.value_or(QString()));
    fillList(ERekNo, rows, e.value_or(QString()));
}

void TKosteVerslagForm::fillPeriodLists() {
    std::vector<QStringList> rows;
    vt::Date first, last;
    if (PerTable.active()) {
        const int nr = PerTable.fieldIndex("PeriodeNr"), begin = PerTable.fieldIndex("BeginDatum"),
                  end = PerTable.fieldIndex("EindDatum");
        for (int r = 0; r < PerTable.recordCount(); ++r) {
            const vt::Value n = PerTable.valueAt(r, nr);
            const vt::Date b = PerTable.valueAt(r, begin).toDate(), e = PerTable.valueAt(r, end).toDate();
            rows.push_back({qs(n.toString()), qs(b.toShort()), qs(e.toShort())});
            // The year runs from its first period to its last; period 0 belongs to the year before.
            if (!n.isNull() && n.toInt() >= 1 && first.isNull()) first = b;
            // Each row overwrites the end date, so the last row's stays. This relies on the
            // PeriodeNr order set in the constructor.
            last = e;
        }
        // Reached when no period numbered 1 or higher gave a begin date, for example when the
        // table holds period 0 alone.
        if (first.isNull() && PerTable.recordCount() > 0) first = PerTable.valueAt(0, begin).toDate();
    }
    fillList(BPer, rows, QString());
    fillList(EPer, rows, QString());
    const QDate today = QDate::currentDate();
    BDatum->setDate(first.isNull() ? today : qdate(first));
    EDatum->setDate(last.isNull() ? today : qdate(last));
}

// Reads column 0 of the chosen row, which fillList filled with the code or period number.
std::optional<QString> TKosteVerslagForm::chosenCode(const QComboBox* list) {
    if (list->currentIndex() < 0) return std::nullopt;
    return list->model()->index(list->currentIndex(), 0).data().toString();
}

// Gives none both when no row is chosen and when the code is not a whole number, such as an empty
// text.
std::optional<int> TKosteVerslagForm::chosenPeriod(const QComboBox* list) {
    const std::optional<QString> code = chosenCode(list);
    if (!code) return std::nullopt;
    bool ok = false;
    const int p = code->toInt(&ok);
    return ok ? std::optional<int>(p) : std::nullopt;
}

// Unticking leaves the chosen periods unused, since BitBtn1Click reads them only while the box is
// ticked.
void TKosteVerslagForm::PeriodeCheckClick() {
    const bool on = PeriodeCheck->isChecked();
    TOpsiesForm::setControlEnabled(BPer, on);
    TOpsiesForm::setControlEnabled(EPer, on);
}

void TKosteVerslagForm::DatumCheckClick() {
    const bool on = DatumCheck->isChecked();
    TOpsiesForm::setControlEnabled(BDatum, on);
    TOpsiesForm::setControlEnabled(EDatum, on);
}

// Checks the choices, builds the range from them, and runs the report under filters that last only
// for the inner block. A failed check returns early and leaves the window open for correction.
void TKosteVerslagForm::BitBtn1Click() {
    const std::optional<QString> start = chosenCode(BRekNo), end = chosenCode(ERekNo);
    if (!start || !end) {
        vt::messageDlg("The start/end account should be entered", vt::MsgType::Error, vt::Buttons::Ok);
        return;
    }
    vt::ledger::CostReportRange range;
    range.startCode = start->toStdString();
    range.endCode = end->toStdString();
    // Period and date limits are independent: either, both or neither may apply. One that is not
    // ticked stays unset in `range`.
    if (PeriodeCheck->isChecked()) {
        range.startPeriod = chosenPeriod(BPer);
        range.endPeriod = chosenPeriod(EPer);
        // Tests whether a period was chosen, not its value, so period 0 is accepted.
        if (!range.startPeriod || !range.endPeriod) {
            vt::messageDlg("The start/end period should be entered", vt::MsgType::Error, vt::Buttons::Ok);
            return;
        }
    }
    if (DatumCheck->isChecked()) {
        const QDate b = BDatum->date(), e = EDatum->date();
        range.startDate = vt::Date::fromYmd(b.year(), b.month(), b.day());
        range.endDate = vt::Date::fromYmd(e.year(), e.month(), e.day());
    }
    if (!CTable.active() || !KTable.active()) return;
    {
        // Declared before the first filter is set, so that an exception from any later step still
        // lifts both.
        Limits limits(CTable, KTable);
        CTable.setFilter(vt::ledger::costCentreFilter(range));
        CTable.setFiltered(true);
        // Narrows the code lists to the centres in the report; the start and end codes stay
        // selected as long as they pass the filter.
        fillCodeLists();
        const std::string rows = vt::ledger::costDetailFilter(range);
        KTable.setFilter(rows);
        // An empty text means no limit on the detail rows, so filtering stays off and only the
        // link to the centre applies.
        KTable.setFiltered(!rows.empty());
        // Declared after `limits`, so the report is destroyed first, while the filters still
        // stand.
        const std::unique_ptr<vt::report::Report> r = vt::ledger::makeCostDetailReport(CTable, KTable);
        vt::report::showPreview(*r, this);
    }
    // The block has ended and lifted the filters, so this brings back the full lists.
    fillCodeLists();
    close();
}

// Filters exist only inside BitBtn1Click, so cancelling has nothing to undo.
void TKosteVerslagForm::BitBtn2Click() { close(); }
