/*
 * Runs the journal batch window: rows are typed into a grid over JTable, then posted to the
 * general ledger or printed. The table's events drop rows without an account and, with CheckBox1
 * ticked, carry the last row's fields into a new one; F5 opens the lookup that fits the current
 * column. Posting and printing both store an open row first. Posting then reads the rows into
 * memory, checks them and writes that same set, while printing lays the table out through
 * makeJournalReport.
 */
#include "JoernaalUnit.h"

#include <QCheckBox>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "BondelF.h"
#include "CaptureGrid.h"
#include "CodeListReport.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "PreviewWindow.h"
#include "WindowPosting.h"

using namespace vt;
using vt::report::BandKind;

TJoernaalForm* JoernaalForm = nullptr;

namespace {

QList<GridColumn> journalColumns() {
    return {
        {"GBRek", "GLAcc", 78},        {"Periode", "Period", 52},  {"Datum", "Date", 88},
        {"BetaalVerw", "PayRef", 110}, {"Faktuur", "Invoice", 110}, {"ReconBTW", "VAT", 44},
        {"Hoev", "Amount", 90},        {"Debiet", "Debit", 100},   {"Krediet", "Credit", 100},
        {"Besonderhede", "Description", 260},
    };
}

}  // namespace

TJoernaalForm::TJoernaalForm(QWidget* owner) : Form(owner, "JoernaalForm") {
    setWindowTitle("Journals");
    JSource = new DataSource(this, "JSource");
    JSource->setDataset(&JTable);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 8);
    root->setSpacing(6);

    auto* top = new QHBoxLayout;
    DBNavigator1 = new DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(JSource);
    DBNavigator1->setVisibleButtons(kGridEditButtons);
    CheckBox1 = new QCheckBox("Copy Fields on New Record", this);
    CheckBox1->setObjectName("CheckBox1");
    SpeedButton2 = capture::captureButton(this, "SpeedButton2", "Print bundle");
    SpeedButton2->setMinimumWidth(120);
    SpeedButton1 = capture::captureButton(this, "SpeedButton1", "Post to General Ledger");
    SpeedButton1->setMinimumWidth(200);
    QFont bold = SpeedButton1->font();
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    top->addWidget(DBNavigator1);
    top->addSpacing(24);
    top->addWidget(CheckBox1);
    top->addStretch(1);
    top->addWidget(SpeedButton2);
    top->addWidget(SpeedButton1);
    root->addLayout(top);

    Grid = new DBGrid(this, "Grid");
    Grid->setDataSource(JSource);
    Grid->setColumns(journalColumns());
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setAlternatingRowColors(true);
    Grid->verticalHeader()->setDefaultSectionSize(24);
    root->addWidget(Grid, 1);

    // Button1 is a child of the panel and sits in no layout, so Panel2Resize has to place it
    // whenever the panel changes size.
    Panel2 = new capture::ResizePanel(this, "Panel2");
    Panel2->setFixedHeight(46);
    Button1 = capture::captureButton(Panel2, "Button1", "EXIT");
    Button1->resize(110, 32);
    root->addWidget(Panel2);
    Panel2->onResize = [this] { Panel2Resize(); };

    connect(SpeedButton1, &QPushButton::clicked, this, &TJoernaalForm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TJoernaalForm::SpeedButton2Click);
    connect(Button1, &QPushButton::clicked, this, &TJoernaalForm::Button1Click);
    Grid->onKeyPress = [this](QKeyEvent* e) { return GridKeyUp(e); };

    created();
}

TJoernaalForm::~TJoernaalForm() {
    // A row still in edit is cancelled before its table closes, so closing the window discards
    // typing that was not stored.
    for (Dataset* ds : {&JTable, &RekTable, &BTWTable, &PerTable}) {
        if (editing(*ds)) ds->cancel();
        ds->close();
    }
    if (JoernaalForm == this) JoernaalForm = nullptr;
}

void TJoernaalForm::formCreate() {
    // Sort orders and handlers are set before the tables open. JTable sorts by account, which is
    // also the order in which rowsInGridOrder gathers the rows.
    JTable.setIndexFieldNames("GBRek");
    RekTable.setIndexFieldNames("GBRek");
    BTWTable.setIndexFieldNames("BTWKode");
    PerTable.setIndexFieldNames("PeriodeNr");
    JTable.afterInsert = [this](Dataset& d) { JTableAfterInsert(d); };
    JTable.beforePost = [this](Dataset& d) { JTableBeforePost(d); };
    JTable.beforeScroll = [this](Dataset& d) { JTableBeforeScroll(d); };
    for (Dataset* ds : {&JTable, &RekTable, &BTWTable, &PerTable}) {
        ds->setConnection(&FormData->ConnectionYear);
        ds->open();
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TJoernaalForm::refreshAll() {
    // A closed table is skipped, and so is one in edit, since a reload must not disturb a row
    // being typed.
    for (Dataset* ds : {&JTable, &RekTable, &BTWTable, &PerTable})
        if (ds->active() && !editing(*ds)) ds->refresh();
}

void TJoernaalForm::Panel2Resize() { capture::keepFromRightEdge(Button1, Panel2, 80); }

void TJoernaalForm::Button1Click() { close(); }

// ------------------------------------------------------------------------------------------- the rows

void TJoernaalForm::remember(Dataset& ds) {
    // Five fields are kept for the next new row. Account, VAT code, quantity and amounts are left
    // out, so they have to be entered for each row.
    CPeriod = ds.field("Periode").asInteger();
    CDate = ds.field("Datum").asDate();
    CPayRef = ds.field("BetaalVerw").asString();
    CInvoice = ds.field("Faktuur").asString();
    CDescription = ds.field("Besonderhede").asString();
}

void TJoernaalForm::JTableAfterInsert(Dataset& ds) {
    // Today stands when copying is off; with the box ticked the remembered date replaces it below.
    ds.field("Datum").setDate(Date::today());
    if (!CheckBox1->isChecked()) return;
    ds.field("Periode").setInteger(CPeriod);
    ds.field("Datum").setDate(CDate);
    ds.field("BetaalVerw").setString(CPayRef);
    ds.field("Faktuur").setString(CInvoice);
    ds.field("Besonderhede").setString(CDescription);
}

void TJoernaalForm::JTableBeforePost(Dataset& ds) {
    if (ds.field("GBRek").asString().empty()) {
        // Cancelling takes the table out of edit and Abort stops the post. The buttons that post
        // an open row test editing() afterwards, so a row without an account is dropped and they
        // carry on.
        ds.cancel();
        throw Abort();
    }
    if (CheckBox1->isChecked()) remember(ds);
}

void TJoernaalForm::JTableBeforeScroll(Dataset& ds) {
    // With no row being edited and record number 0 there is no current row to read.
    if (!editing(ds) && ds.recNo() == 0) return;
    // Leaving a row remembers it even when nothing in it changed, so a new row copies from the row
    // last left or stored.
    if (CheckBox1->isChecked()) remember(ds);
}

// ------------------------------------------------------------------------------------------- the keys

bool TJoernaalForm::GridKeyUp(QKeyEvent* event) {
    // False leaves the key to the grid; true reports it as handled.
    if (event->key() != Qt::Key_F5) return false;
    const std::string field = capture::fieldOfCurrentColumn(Grid);
    // What the user typed into an open cell belongs to the row before a lookup writes into it.
    Grid->setFocus();
    std::optional<Value> chosen;
    if (field == "GBRek") {
        chosen = capture::lookupAccount();
    } else if (field == "Periode") {
        chosen = capture::lookupPeriod();
    } else if (field == "Datum") {
        chosen = capture::lookupDate();
    } else if (field == "ReconBTW") {
        // `ReconBTW` is read as text when the rows are gathered for posting, so the chosen code is
        // stored as its number in text form.
        if (auto code = capture::lookupVatCode()) chosen = Value(std::to_string(code->toInt()));
    } else {
        // F5 in a column without a lookup is taken and does nothing.
        return true;
    }
    if (chosen) capture::storeLookup(JTable, {{field, *chosen}});
    return true;
}

// ------------------------------------------------------------------------------------------- posting

std::vector<capture::JournalRow> TJoernaalForm::rowsInGridOrder() const {
    // The rows are read by index through a const reference, so gathering them does not move the
    // current row and JTableBeforeScroll stays out of it.
    const Dataset& ds = JTable;
    // Null and empty text both come out as nullopt, so checkJournal sees one form of missing text.
    auto text = [&ds](int r, int f) -> std::optional<std::string> {
        const Value v = ds.valueAt(r, f);
        if (v.isNull()) return std::nullopt;
        std::string s = v.toString();
        if (s.empty()) return std::nullopt;
        return s;
    };
    const int nr = ds.fieldIndex("Nr"), gb = ds.fieldIndex("GBRek"), per = ds.fieldIndex("Periode"),
              dat = ds.fieldIndex("Datum"), verw = ds.fieldIndex("BetaalVerw"), fak = ds.fieldIndex("Faktuur"),
              bes = ds.fieldIndex("Besonderhede"), hoev = ds.fieldIndex("Hoev"), deb = ds.fieldIndex("Debiet"),
              kred = ds.fieldIndex("Krediet"), btw = ds.fieldIndex("ReconBTW");
    std::vector<capture::JournalRow> rows;
    rows.reserve(static_cast<size_t>(ds.recordCount()));
    for (int r = 0; r < ds.recordCount(); ++r) {
        capture::JournalRow j;
        j.nr = ds.valueAt(r, nr).toInt();
        j.account = text(r, gb);
        if (const Value v = ds.valueAt(r, per); !v.isNull()) j.period = v.toInt();
        // A value that is not null can still convert to a null date, and that also counts as no
        // date.
        if (const Value v = ds.valueAt(r, dat); !v.isNull() && !v.toDate().isNull()) j.date = v.toDate();
        j.reference = text(r, verw);
        j.invoice = text(r, fak);
        j.description = text(r, bes);
        if (const Value v = ds.valueAt(r, hoev); !v.isNull()) j.hoev = v.toDouble();
        // Null and 0 stay apart: an empty side gives nullopt and a stored 0 gives an amount of 0.
        if (const Value v = ds.valueAt(r, deb); !v.isNull()) j.debit = v.toMoney();
        if (const Value v = ds.valueAt(r, kred); !v.isNull()) j.credit = v.toMoney();
        // Does not pass through text(), so an empty string that is not null arrives as an empty
        // code, not as a missing one.
        if (const Value v = ds.valueAt(r, btw); !v.isNull()) j.vatCode = v.toString();
        rows.push_back(std::move(j));
    }
    return rows;
}

void TJoernaalForm::failedRowCurrent(size_t row, const std::vector<capture::JournalRow>& rows) {
    guarded([&] {
        // The row is found by its `Nr`, not by its position in `rows`. recNo counts from 1 and the
        // grid's rows from 0, so record 1 is grid row 0.
        if (JTable.locate("Nr", {Value(rows.at(row).nr)})) Grid->selectRow(JTable.recNo() - 1);
    });
}

void TJoernaalForm::SpeedButton1Click() {
    // A row still being typed is stored first, as leaving it would; one without an account is dropped.
    if (editing(JTable)) {
        guarded([&] { JTable.post(); });
        // Still in edit means the post failed; the method ends here, before the question is asked,
        // so the user can correct the row.
        if (editing(JTable)) return;
    }
    Connection& db = FormData->ConnectionYear;
    // Shared by the steps below: check fills both, refused reads the reason and the row, and write
    // uses the rows that passed the check.
    std::vector<capture::JournalRow> rows;
    std::optional<capture::JournalCheck> refusal;

    capture::PostingSteps steps;
    steps.confirm = [] {
        return messageDlg("Post to General Ledger ?", MsgType::Confirmation, Buttons::YesNo) == mrYes;
    };
    steps.check = [&](const capture::CodeTables& codes) {
        // The window's rows are the stored rows, already in the grid's order; reading them back from the
        // file would cost more than writing the legs.
        JTable.refresh();
        rows = rowsInGridOrder();
        refusal = capture::checkJournal(rows, codes);
        return !refusal.has_value();
    };
    steps.refused = [&] {
        // A refusal need not name a row; when it does, that row is selected before the message
        // appears.
        if (refusal->row) failedRowCurrent(*refusal->row, rows);
        switch (refusal->refusal) {
            case capture::JournalRefusal::InvalidRow:
                messageDlg("There is an incomplete/invalid transaction", MsgType::Error, Buttons::Ok);
                break;
            case capture::JournalRefusal::Unbalanced:
                messageDlg("Totals of debit and credit sides must be the same", MsgType::Error, Buttons::Ok);
                break;
            case capture::JournalRefusal::VatCodeNotWhole:
                messageDlg("VAT code not found", MsgType::Error, Buttons::Ok);
                break;
        }
    };
    steps.write = [&](capture::LedgerWriter& writer, const capture::CodeTables&) { capture::writeJournal(writer, rows); };

    if (capture::postFromWindow(db, steps)) guarded([&] { refreshAll(); });
}

// ------------------------------------------------------------------------------------------- printing

void TJoernaalForm::SpeedButton2Click() {
    // The report reads the table, so an open row is stored first; if that fails, nothing is
    // printed.
    if (editing(JTable)) {
        guarded([&] { JTable.post(); });
        if (editing(JTable)) return;
    }
    // The cash-book heading comes from a bank batch window created hidden for the print: it stands on the
    // first cash book of its list. It is freed once the preview has closed.
    TBondelForm* const before = BondelForm;
    TBondelForm* hidden = nullptr;
    guarded([&] {
        hidden = new TBondelForm(this);
        BondelForm = hidden;
        QString book, bookName;
        if (hidden->cashBook()) {
            Dataset* gb = hidden->GBSource->dataset();
            book = QString::fromStdString(gb->field("GBRek").asString());
            bookName = QString::fromStdString(gb->field("Rekening").asString());
        }
        Dataset firma("FirmaTable", "Firma");
        firma.setConnection(&FormData->ConnectionYear);
        firma.open();
        auto report = makeJournalReport(JTable, companyHeading(&firma), book, bookName);
        report::showPreview(*report, this);
    });
    if (hidden) hidden->close();
    delete hidden;
    // Restored whether or not the print succeeded, so that BondelForm does not stay pointing at
    // the freed window.
    BondelForm = before;
}

// Builds the layout and binds it to `rows`; showing it is up to the caller. The bracketed names in
// the heading texts get their values from the setVariable calls at the end, so the two must match.
// `Date`, `Time` and `Page#` in the footer are not set in this function.
std::unique_ptr<report::Report> makeJournalReport(Dataset& rows, const QString& companyName, const QString& cashBook,
                                                  const QString& cashBookName) {
    auto r = std::make_unique<report::Report>("FR_JoernaalBondel");
    r->setTitle("Journal");
    r->page.orientation = report::Orientation::Landscape;
    r->page.leftMm = r->page.topMm = r->page.rightMm = r->page.bottomMm = 10;
    const double width = r->page.printableWidthMm();

    // x and w are in millimetres. A column starts 1 mm after the one before it ends, or 4 mm after
    // Credit, and Qty takes what is left: with a printable width of 277 mm it gets 22 mm.
    struct Col { const char* heading; const char* field; double x, w; bool number; };
    const Col cols[] = {
        {"LBAcc", "GBRek", 0, 20, false},          {"Period", "Periode", 21, 14, false},
        {"Date", "Datum", 36, 22, false},          {"PayRef", "BetaalVerw", 59, 32, false},
        {"Description", "Besonderhede", 92, 90, false}, {"Debit", "Debiet", 183, 24, true},
        {"Credit", "Krediet", 208, 24, true},      {"ReconVAT", "ReconBTW", 236, 18, false},
        {"Qty", "Hoev", 255, width - 255, true},
    };
    const report::MoneyFormat amounts{2, false, true};

    report::Band& head = r->addBand(BandKind::ReportTitle, 27);
    head.addText({0, 0, width, 9}, "[CompanyName]").name("CompanyName").size(16).bold().center();
    head.addText({0, 10, width, 7}, "Journal").name("Title").size(13).bold().center();
    head.addText({0, 19, 24, 6}, "Cash book").name("CashBookHeading").bold();
    head.addText({25, 19, 22, 6}, "[CashBook]").name("CashBook").bold();
    head.addText({48, 19, 120, 6}, "[CashBookName]").name("CashBookName").bold();

    report::Band& header = r->addBand(BandKind::PageHeader, 8);
    // Headings and data cells are placed from the same table, so a change to a column moves both.
    for (const Col& c : cols) {
        report::TextObject& t = header.addText({c.x, 1, c.w, 6}, c.heading).name(QString(c.field) + "Heading").bold();
        if (c.number) t.right();
    }
    header.addHLine(7.5, 0, width, 0.3);

    report::Band& data = r->addBand(BandKind::MasterData, 5.5);
    for (const Col& c : cols) {
        report::TextObject& t = data.addText({c.x, 0, c.w, 5.5}).field(c.field).name(c.field);
        if (c.number) t.money(amounts).right();
    }

    report::Band& foot = r->addBand(BandKind::PageFooter, 9);
    foot.addHLine(1, 0, width, 0.2);
    foot.addText({0, 2.5, width / 2, 6}, "Printed: [Date], [Time]").name("Printed").size(8);
    foot.addText({width / 2, 2.5, width / 2, 6}, "Page [Page#]").name("PageNo").size(8).right();

    r->setDataset(rows, "FRDS_JTable");
    r->setVariable("CompanyName", Value(companyName.toStdString()));
    r->setVariable("CashBook", Value(cashBook.toStdString()));
    r->setVariable("CashBookName", Value(cashBookName.toStdString()));
    return r;
}
