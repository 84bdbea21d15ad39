/*
 * Shows an editable grid of accounts with a debit and a credit budget for each of twelve periods,
 * and stores every change in the year's database. The constructor builds the columns and handlers;
 * formCreate then opens the tables, counts the accounts per group and puts month names in the
 * headings. Those counts decide in KTableBeforeEdit whether a row may be changed. The context menu
 * and CopyForward both work from the grid's current cell, whose field name gives the side and the
 * period.
 */
#include "IntKvF.h"

#include <QAction>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <sqlite3.h>

#include "CashFlowFrame.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Errors.h"

using namespace vt;

TIntKvForm* IntKvForm = nullptr;

namespace {

std::string groupOf(const std::string& account) { return account.substr(0, 3); }
// True for "100/000", false for "100/001". The length test comes first because substr throws when
// its start lies beyond the end of the text.
bool isHeadAccount(const std::string& account) { return account.size() >= 7 && account.substr(4, 3) == "000"; }

}  // namespace

int budgetPeriodOf(const QString& fieldName) {
    if (!fieldName.startsWith("BD", Qt::CaseInsensitive) && !fieldName.startsWith("BK", Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int c = fieldName.mid(2).toInt(&ok);
    // "BD" alone fails the conversion and "BK13" is out of range, so both give 0, the same as a
    // field that is no budget.
    return ok && c >= 1 && c <= 12 ? c : 0;
}

TIntKvForm::TIntKvForm(QWidget* owner) : Form(owner, "IntKvForm") {
    setWindowTitle("Interne Kontantvloeibegroting");
    std::vector<std::string> bound = {"GBRek", "Rekening"};
    // These two columns must stay in front of the budget pairs: formCreate finds the headings of
    // period c at positions 2c and 2c + 1.
    QList<GridColumn> columns = {{"GBRek", "GLAcc", 75, true}, {"Rekening", "Account", 75, true}};
    for (int c = 1; c <= 12; ++c) {
        const QString n = QString::number(c);
        bound.push_back("BD" + n.toStdString());
        bound.push_back("BK" + n.toStdString());
        columns.append({"BD" + n, "Debit " + n, 75});
        columns.append({"BK" + n, "Credit " + n, 75});
    }
    KTable.setBoundFields(bound);
    KTable.setIndexFieldNames("GBRek");
    // Only counted, never shown: it needs no order of its own.
    CTable.setBoundFields({"GBRek"});
    // Rows here are accounts, so this window refuses to add or remove any and lets only existing
    // ones be edited.
    KTable.beforeInsert = [](Dataset&) { throw Abort(); };
    KTable.beforeDelete = [](Dataset&) { throw Abort(); };
    KTable.beforeEdit = [this](Dataset&) { KTableBeforeEdit(); };

    DataSource1 = new DataSource(this, "DataSource1");
    DataSource1->setDataset(&KTable);

    auto* layout = new QVBoxLayout(this);
    DBNavigator1 = new DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(DataSource1);
    DBNavigator1->setVisibleButtons(kGridEditButtons);
    DBNavigator1->setConfirmDelete(false);
    layout->addWidget(DBNavigator1);

    Grid = new DBGrid(this, "Grid");
    Grid->setDataSource(DataSource1);
    Grid->setColumns(columns);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Twenty-six columns of 75 pixels: a smaller heading font lets "Mar 2024 (D)" fit its column.
    QFont heading = Grid->horizontalHeader()->font();
    heading.setPointSizeF(heading.pointSizeF() * 0.8);
    Grid->horizontalHeader()->setFont(heading);
    layout->addWidget(Grid, 1);

    GridPopup = new QMenu(this);
    GridPopup->setObjectName("GridPopup");
    KopierDebiete1 = GridPopup->addAction("Kopieër &Debiete");
    KopierDebiete1->setObjectName("KopierDebiete1");
    KopierKrediete1 = GridPopup->addAction("Kopieër &Krediete");
    KopierKrediete1->setObjectName("KopierKrediete1");
    connect(GridPopup, &QMenu::aboutToShow, this, &TIntKvForm::GridPopupPopup);
    connect(KopierDebiete1, &QAction::triggered, this, &TIntKvForm::KopierDebiete1Click);
    connect(KopierKrediete1, &QAction::triggered, this, &TIntKvForm::KopierKrediete1Click);
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex cell = Grid->indexAt(at);
        // The clicked cell becomes current before the menu opens, since both the enabling of its
        // items and the copy read the current cell.
        if (cell.isValid()) Grid->setCurrentIndex(cell);
        GridPopup->popup(Grid->viewport()->mapToGlobal(at));
    });
    // A typed budget is stored as soon as the cell is left, not when the row is.
    connect(Grid->datasetModel(), &QAbstractItemModel::dataChanged, this, [this] {
        // The zero delay lets the model finish its change notification before the row is posted.
        // By then the row may already be stored, hence the editing test.
        QTimer::singleShot(0, this, [this] {
            if (editing(KTable)) guarded([this] { KTable.post(); });
        });
    });

    BitBtn1 = makeButton(this, "BitBtn1", "Exit");
    connect(BitBtn1, &QPushButton::clicked, this, &TIntKvForm::BitBtn1Click);
    layout->addLayout(buttonRow({BitBtn1}));
    resize(1000, 560);
    created();
}

TIntKvForm::~TIntKvForm() {
    CTable.close();
    KTable.close();
    // Cleared only when it still points here, so destroying an older window doesn't lose a newer
    // one.
    if (IntKvForm == this) IntKvForm = nullptr;
}

void TIntKvForm::formCreate() {
    IntKvForm = this;
    KTable.setConnection(&FormData->ConnectionYear);
    CTable.setConnection(&FormData->ConnectionYear);
    KTable.open();
    CTable.open();
    const int account = CTable.fieldIndex("GBRek");
    // The head account counts too: "100/000" and "100/001" give group "100" a count of 2.
    for (int r = 0, n = CTable.recordCount(); r < n; ++r) ++groupCount_[groupOf(CTable.valueAt(r, account).toString())];

    // Period 1's begin date, read from the period table without building the period window around it.
    std::optional<Date> begin;
    sqlite3_stmt* st = FormData->ConnectionYear.prepare(
        "SELECT \"BeginDatum\" FROM \"Periodes\" WHERE \"PeriodeNr\" = 1");
    // A missing row or a NULL date leaves `begin` empty, and the headings fall back to plain
    // numbers such as "1 (D)". SQLite's text pointer doesn't outlive the reset, so the date is
    // parsed before it.
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        begin = Date::parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_reset(st);
    const auto months = cashflow::monthHeadings(begin);
    QList<GridColumn> columns = Grid->columns();
    for (int c = 1; c <= 12; ++c) {
        // Period 1 has columns 2 and 3, period 12 has 24 and 25.
        columns[2 * c].caption = months[c - 1] + " (D)";
        columns[2 * c + 1].caption = months[c - 1] + " (K)";
    }
    Grid->setColumns(columns);
}

void TIntKvForm::formClose(CloseAction& action) {
    (void)action;
    // An edit still pending when the window closes is stored here.
    if (editing(KTable)) guarded([this] { KTable.post(); });
}

void TIntKvForm::KTableBeforeEdit() {
    const std::string account = KTable["GBRek"].asString();
    if (!isHeadAccount(account)) return;
    // A count of 1 means the head account stands alone in its group and may be edited; from 2 on
    // the edit is aborted. Accounts added after the window opened aren't counted.
    const auto it = groupCount_.find(groupOf(account));
    if (it != groupCount_.end() && it->second > 1) throw Abort();
}

QString TIntKvForm::SelectedField() const {
    const int column = Grid->currentIndex().column();
    // Without a current cell the column is -1; the empty name returned then makes budgetPeriodOf
    // give 0, which disables both copy items.
    if (column < 0 || column >= Grid->columns().size()) return {};
    return Grid->columns()[column].fieldName;
}

void TIntKvForm::GridPopupPopup() {
    const QString field = SelectedField();
    const int c = budgetPeriodOf(field);
    KopierDebiete1->setEnabled(c > 0 && field.startsWith("BD", Qt::CaseInsensitive));
    KopierKrediete1->setEnabled(c > 0 && field.startsWith("BK", Qt::CaseInsensitive));
}

void TIntKvForm::CopyForward(const char* prefix) {
    const QString field = SelectedField();
    const int c = budgetPeriodOf(field);
    if (c == 0 || !field.startsWith(prefix, Qt::CaseInsensitive) || KTable.isEmpty()) return;
    guarded([&] {
        // A pending edit is posted first, so the record isn't moved in the middle of an edit and
        // the value read below includes what was typed.
        if (editing(KTable)) KTable.post();
        const int row = Grid->currentIndex().row();
        // Grid rows count from 0 and record numbers from 1.
        if (row >= 0 && row < KTable.recordCount()) KTable.setRecNo(row + 1);
        const Money v = KTable[field.toStdString()].asMoney();
        if (!KTable.edit()) return;
        // With 500 in BD10, the debits of periods 10, 11 and 12 become 500 and those of 1 to 9
        // keep their values.
        for (int p = c; p <= 12; ++p) KTable[prefix + std::to_string(p)].setMoney(v);
        KTable.post();
    });
}

void TIntKvForm::KopierDebiete1Click() { CopyForward("BD"); }
void TIntKvForm::KopierKrediete1Click() { CopyForward("BK"); }

void TIntKvForm::BitBtn1Click() { close(); }
