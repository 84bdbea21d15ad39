/*
 * Lets the user walk the chart of accounts in a grid and edit the details row that belongs to the
 * current account. The chart dataset is owned by KodelysForm; Table2 and Table3 are tied to it as
 * details on GBRek, so moving the chart cursor is what selects the rows they show. The constructor
 * links and opens the datasets, formShow puts the filter on the chart, and formClose takes it off
 * again and closes the chart. UpgradeClick uses the same link to walk the accounts and copy fields
 * from Table3 into Table2.
 */
#include "RekOpstelF.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "Connection.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "GBZoemUnit.h"
#include "KodelysUnit.h"

TRekOpstelForm* RekOpstelForm = nullptr;

// Both bounds are exclusive and GBRek is compared as text: '600/010' passes, while '600/000' and
// '600/999' themselves do not. The 700 range works the same way.
const char* const TRekOpstelForm::kFilter =
    "(( GBRek > '600/000' ) and ( GBRek < '600/999' )) OR (( GBRek > '700/000' ) and ( GBRek < '700/999' ))";

namespace {

struct EditDef {
    const char* name;
    const char* field;
    const char* caption;
};

// Entry i builds Labels[i] and Edits[i], so the order here is the order on screen. The count must
// stay equal to the size of those two arrays and to the limit of the constructor's loop.
const EditDef kEdits[12] = {
    {"DBEdit1", "Adreslyn1", "Address Line 1"}, {"DBEdit2", "Adreslyn2", "Address Line 2"},
    {"DBEdit3", "Adreslyn3", "Address Line 3"}, {"DBEdit4", "Poskode", "Postal Code"},
    {"DBEdit5", "Tel", "Landline"},             {"DBEdit6", "Sel", "Mobile"},
    {"DBEdit7", "Faks", "Fax"},                 {"DBEdit8", "Epos", "Email1"},
    {"DBEdit9", "Epos2", "Email2"},             {"DBEdit10", "BTWNo", "Vat Number"},
    {"DBEdit11", "Kontak", "Contact Person"},   {"DBEdit12", "Notas", "Notes"},
};

}  // namespace

TRekOpstelForm::TRekOpstelForm(QWidget* owner) : vt::Form(owner, "RekOpstelForm") {
    setWindowTitle("Debtors Information Setup");
    // KodelysForm may be absent. The window is then still built, but its grid and first navigator
    // get no data source and the details have no master.
    vt::Dataset* chart = KodelysForm ? &KodelysForm->Table1 : nullptr;
    vt::DataSource* chartSource = KodelysForm ? KodelysForm->DataSource1 : nullptr;

    Table2.setIndexFieldNames("GBRek");
    if (chart) {
        // The master link makes both tables follow the chart's current account. UpgradeClick
        // relies on it: it never searches for an account in Table2 or Table3.
        Table2.setMaster(chart, "GBRek", "GBRek");
        Table3.setMaster(chart, "GBRek", "GBRek");
    }
    DataSource2 = new vt::DataSource(this, "DataSource2");
    DataSource2->setDataset(&Table2);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    DBNavigator1 = new vt::DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(chartSource);
    DBNavigator1->setVisibleButtons({vt::NavButton::First, vt::NavButton::Prior, vt::NavButton::Next,
                                     vt::NavButton::Last});
    SearchButton = new QPushButton("Search", this);
    SearchButton->setObjectName("SearchButton");
    ExitButton = new QPushButton("Exit", this);
    ExitButton->setObjectName("ExitButton");
    top->addWidget(DBNavigator1);
    top->addWidget(SearchButton);
    top->addStretch(1);
    top->addWidget(ExitButton);
    layout->addLayout(top);

    auto* body = new QHBoxLayout();
    DBGrid1 = new vt::DBGrid(this, "DBGrid1");
    DBGrid1->setDataSource(chartSource);
    DBGrid1->setColumns({{"GBRek", "GLAcc", 70}, {"Rekening", "Account Name", 220}});
    DBGrid1->setReadOnly(true);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    EnableUpgrade = PopupMenu1->addAction("Enable Upgrade");
    EnableUpgrade->setObjectName("EnableUpgrade");
    Upgrade = PopupMenu1->addAction("Upgrade from 2006");
    Upgrade->setObjectName("Upgrade");
    // Stays disabled until EnableUpgrade is chosen from the same menu, so the upgrade takes two
    // deliberate steps before its confirmation question.
    Upgrade->setEnabled(false);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(at)); });
    body->addWidget(DBGrid1, 1);

    auto* right = new QVBoxLayout();
    DBNavigator2 = new vt::DBNavigator(this, "DBNavigator2");
    DBNavigator2->setDataSource(DataSource2);
    DBNavigator2->setVisibleButtons({vt::NavButton::Delete, vt::NavButton::Post, vt::NavButton::Cancel});
    right->addWidget(DBNavigator2);
    auto* form = new QFormLayout();
    for (int i = 0; i < 12; ++i) {
        Labels[i] = new QLabel(kEdits[i].caption, this);
        Labels[i]->setObjectName(QString("Label%1").arg(i + 1));
        Edits[i] = new vt::DBEdit(this, kEdits[i].name);
        Edits[i]->setDataSource(DataSource2);
        Edits[i]->setDataField(kEdits[i].field);
        Edits[i]->setMinimumWidth(260);
        form->addRow(Labels[i], Edits[i]);
    }
    right->addLayout(form);
    right->addStretch(1);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);

    connect(SearchButton, &QPushButton::clicked, this, &TRekOpstelForm::SearchButtonClick);
    connect(ExitButton, &QPushButton::clicked, this, &TRekOpstelForm::ExitButtonClick);
    connect(EnableUpgrade, &QAction::triggered, this, &TRekOpstelForm::EnableUpgradeClick);
    connect(Upgrade, &QAction::triggered, this, &TRekOpstelForm::UpgradeClick);

    vt::Connection* year = FormData ? &FormData->ConnectionYear : nullptr;
    // Without a connected year the datasets stay closed and the window comes up empty. Table3 is
    // left alone here, because UpgradeClick connects and opens it for the length of its own run.
    if (year && year->connected()) {
        Table2.setConnection(year);
        Table2.open();
        if (chart) {
            chart->setConnection(year);
            // The chart may already have been opened elsewhere, so it is opened only when it is
            // not active.
            if (!chart->active()) chart->open();
        }
    }
    RekOpstelForm = this;
    resize(760, 520);
    created();
}

TRekOpstelForm::~TRekOpstelForm() {
    // Cleared only when it still points here, so that destroying this window cannot wipe the
    // pointer to a newer one.
    if (RekOpstelForm == this) RekOpstelForm = nullptr;
    // DataSource2 is a child of the window and is destroyed after the member Table2, so it must
    // let go of the dataset first. The master links are cut below for a similar reason: the chart
    // belongs to another form and outlives both tables.
    DataSource2->setDataset(nullptr);
    Table2.close();
    Table3.close();
    Table2.setMaster(nullptr, {}, {});
    Table3.setMaster(nullptr, {}, {});
}

void TRekOpstelForm::formShow() {
    if (KodelysForm && KodelysForm->Table1.active()) {
        vt::Dataset& chart = KodelysForm->Table1;
        // The filter text is set before filtering is switched on, and the refresh comes before
        // first(), so the cursor lands on the first account that passes.
        chart.setFilter(kFilter);
        chart.setFiltered(true);
        chart.refresh();
        chart.first();
    }
    // Shrinks the window to the usable screen height: with 480 pixels available, the 520 set in
    // the constructor becomes 480. The width is kept.
    if (QScreen* s = screen(); s && s->availableGeometry().height() < height())
        resize(width(), s->availableGeometry().height());
}

void TRekOpstelForm::formClose(vt::CloseAction& action) {
    (void)action;
    Table2.close();
    // The chart is shared, so the filter must not stay behind: the next user of KodelysForm's
    // table would see only the 600 and 700 accounts. An inactive chart has its filter cleared too,
    // but is neither refreshed nor closed.
    if (KodelysForm) {
        vt::Dataset& chart = KodelysForm->Table1;
        chart.setFiltered(false);
        chart.setFilter({});
        if (chart.active()) {
            chart.refresh();
            chart.close();
        }
    }
}

void TRekOpstelForm::ExitButtonClick() { close(); }

void TRekOpstelForm::SearchButtonClick() {
    if (!GBZoemForm || !KodelysForm) return;
    GBZoemForm->showModal();
    // Leaving the search window without a choice keeps the current account. Otherwise the number
    // comes from the row its lookup table stands on, and moving the chart there brings the details
    // along.
    if (!GBZoemForm->OK) return;
    const std::string no = GBZoemForm->LookupTableGBRek().asString();
    if (!KodelysForm->Table1.findKey({vt::Value(no)}))
        vt::messageDlg("Account not found", vt::MsgType::Information, vt::Buttons::Ok);
}

void TRekOpstelForm::EnableUpgradeClick() { Upgrade->setEnabled(true); }

void TRekOpstelForm::UpgradeClick() {
    // The enabled state is tested here as well, because this method is public and can be called
    // without going through the menu.
    if (!Upgrade->isEnabled() || !KodelysForm) return;
    if (vt::messageDlg("Upgrade data of Version 2006 - are you sure?", vt::MsgType::Warning, vt::Buttons::YesNo) !=
        vt::mrYes)
        return;
    vt::Dataset& chart = KodelysForm->Table1;
    // The year connection is taken from Table2, which got it in the constructor. Using the same
    // one for Table3 keeps its reads and the writes to Table2 inside one transaction.
    vt::Connection* year = Table2.connection();
    if (!chart.active() || !Table2.active() || !year) return;
    Table3.setConnection(year);
    Table3.open();
    try {
        // One command: every account's details are upgraded, or none.
        vt::Transaction tx(*year);
        // Each step of the chart changes the rows visible in Table2 and Table3. Only accounts that
        // pass the filter set by formShow are visited.
        for (chart.first(); !chart.eof(); chart.next()) {
            if (Table3.isEmpty()) continue;  // nothing to copy from
            Table3.first();
            // An account without details gets a new row; otherwise its first row is edited. Fields
            // not named below, such as the address lines and Epos, keep their values in an
            // existing row.
            if (Table2.isEmpty()) {
                Table2.append();
            } else {
                Table2.first();
                Table2.edit();
            }
            Table2.field("BTWNo").setString(Table3.field("BTWno").asString());
            Table2.field("Kontak").setString(Table3.field("Kontak").asString());
            // The old Epos goes into Epos2, so an address already entered in the new Epos is not
            // overwritten.
            Table2.field("Epos2").setString(Table3.field("Epos").asString());
            Table2.field("Notas").setString(Table3.field("Opmerkings").asString());
            // A refused post leaves the loop before commit() is reached, so the accounts handled
            // earlier are not committed either.
            if (!Table2.post()) throw vt::Abort();
        }
        tx.commit();
    } catch (const vt::Abort&) {
    } catch (const std::exception& e) {
        Table3.close();
        vt::messageDlg(QString::fromStdString(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
        return;
    }
    Table3.close();
    chart.first();
    vt::showMessage("Done");
}
