/*
 * Runs one window in two designs, a batch of credit sales or of credit purchases, whose lines are
 * typed into a grid over the batch's table and later turned into ledger rows. formCreate ties the
 * datasets to the year database and must do so before the grid, keys or buttons have data to work
 * on. Posting stores an open line first, then hands postFromWindow a set of steps; the check step
 * reads the lines and the write step posts that same list. Printing reads DebTable instead, so it
 * shows the lines in the grid's order with their calculated amounts.
 */
#include "CreditBatchF.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "BatchLineRules.h"
#include "CaptureGrid.h"
#include "CodeListReport.h"
#include "Connection.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "PreviewWindow.h"
#include "VatBasis.h"
#include "WindowPosting.h"

using namespace vt;
using capture::CreditBatchKind;
using vt::report::BandKind;

// "and" binds tighter than "or", so the two ranges are alternatives without outer brackets. The
// bounds compare as text, which follows number order because the account numbers have a fixed
// width: 600/001 is offered, 600/000 is not.
const char* const kDebtorsAndCreditorsFilter =
    "( GBRek >= '600/001' ) and ( GBRek <= '600/999' ) or ( GBRek >= '700/001' ) and ( GBRek <= '700/999' )";

namespace {

// Three digits, a slash and three digits, the same shape as the bounds of the lookup filter.
const QString kAccountMask = QStringLiteral("!999/999;1;_");

CreditBatchDesign salesDesign() {
    CreditBatchDesign d{CreditBatchKind::Sales, "DebiteureBondelForm"};
    d.caption = "Debiteure Bondel Inlees";
    d.postCaption = "Pos na Grootboek";
    d.printCaption = "Druk bondel";
    d.closeCaption = "UITGANG";
    // The first name of each column is the field that the key handler and formCreate compare with.
    // Eksklusief is not read from the table but added by formCreate as a calculated field, so both
    // places must use the same name.
    d.columns = {
        {"DRekNo", "DRekNo", 78, false, {}, kAccountMask},
        {"RekNo", "RekNo", 78, false, {}, kAccountMask},
        {"Periode", "Periode", 52},
        {"Datum", "Datum", 88},
        {"KosteKode", "KosteKode", 92},
        {"Faktuur", "Faktuur", 120},
        {"BTW", "BTW", 44},
        {"Inklusief", "Inklusief", 100},
        {"Eksklusief", "Eksklusief", 100, true},
        {"Recon", "Recon", 52},
        {"Besonderhede", "Besonderhede", 260},
    };
    d.confirmation = "Pos bondel na grootboek ?";
    d.refusal = "Daar bestaan onvollegige/ongeldige kodes";
    return d;
}

// The field names match those of the sales design, because the handlers, lookups and posting code
// are shared; order, titles and messages may differ freely. DRekNo holds the creditor here.
CreditBatchDesign purchasesDesign() {
    CreditBatchDesign d{CreditBatchKind::Purchases, "KrediteureBondelForm"};
    d.caption = "Creditors Bundle Read In";
    d.postCaption = "Post to General Ledger";
    d.printCaption = "Print Bundle";
    d.closeCaption = "EXIT";
    d.columns = {
        {"DRekNo", "CGLAcc", 78},
        {"Periode", "Period", 52},
        {"Datum", "Date", 88},
        {"RekNo", "GLAcc", 78},
        {"KosteKode", "CostCode", 92},
        {"Faktuur", "Invoice", 120},
        {"BTW", "VAT", 44},
        {"Inklusief", "Inclusive", 100},
        {"Eksklusief", "Exclusive", 100, true},
        {"Recon", "Recon", 52},
        {"Besonderhede", "Description", 260},
    };
    d.confirmation = "Post transactions to General Ledger ?";
    d.refusal = "There is an incomplete/invalid transaction";
    return d;
}

}  // namespace

// Each design is built on the first call and lives until the program ends, which lets a form keep
// a plain reference to it.
const CreditBatchDesign& creditBatchDesign(CreditBatchKind kind) {
    static const CreditBatchDesign sales = salesDesign();
    static const CreditBatchDesign purchases = purchasesDesign();
    return kind == CreditBatchKind::Sales ? sales : purchases;
}

// Builds and connects the widgets but loads no data; that waits for formCreate. The design is held
// by reference, so one passed in from elsewhere must outlive the form.
TCreditBatchForm::TCreditBatchForm(QWidget* owner, const CreditBatchDesign& design)
    : Form(owner, design.instanceName), DebTable("DebTable", capture::creditBatchTable(design.kind)), design_(design) {
    setWindowTitle(design.caption);
    DebSource = new DataSource(this, "DebSource");
    DebSource->setDataset(&DebTable);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 8);
    root->setSpacing(6);

    auto* top = new QHBoxLayout;
    DBNavigator1 = new DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(DebSource);
    DBNavigator1->setVisibleButtons(kGridEditButtons);
    SpeedButton2 = capture::captureButton(this, "SpeedButton2", design.printCaption);
    SpeedButton2->setMinimumWidth(120);
    SpeedButton1 = capture::captureButton(this, "SpeedButton1", design.postCaption);
    SpeedButton1->setMinimumWidth(200);
    QFont bold = SpeedButton1->font();
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    top->addWidget(DBNavigator1);
    top->addStretch(1);
    top->addWidget(SpeedButton2);
    top->addWidget(SpeedButton1);
    root->addLayout(top);

    Grid = new DBGrid(this, "Grid");
    Grid->setDataSource(DebSource);
    Grid->setColumns(design.columns);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setAlternatingRowColors(true);
    Grid->verticalHeader()->setDefaultSectionSize(24);
    root->addWidget(Grid, 1);

    Panel3 = new capture::ResizePanel(this, "Panel3");
    Panel3->setFixedHeight(46);
    CloseButton = capture::captureButton(Panel3, "CloseButton", design.closeCaption);
    CloseButton->resize(110, 32);
    root->addWidget(Panel3);
    // CloseButton is in no layout, so it is placed again whenever the panel changes size.
    Panel3->onResize = [this] { Panel3Resize(); };

    connect(SpeedButton1, &QPushButton::clicked, this, &TCreditBatchForm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TCreditBatchForm::SpeedButton2Click);
    connect(CloseButton, &QPushButton::clicked, this, &TCreditBatchForm::CloseButtonClick);
    Grid->onKeyPress = [this](QKeyEvent* e) { return GridKeyUp(e); };
}

// A line still being edited is cancelled, not stored, before its dataset closes. DebTable goes
// before BTWTable, which its calculated field reads.
TCreditBatchForm::~TCreditBatchForm() {
    for (Dataset* ds : {&DebTable, &GBTable, &BTWTable, &PerTable, &CostTable}) {
        if (editing(*ds)) ds->cancel();
        ds->close();
    }
}

void TCreditBatchForm::formCreate() {
    GBTable.setIndexFieldNames("GBRek");
    BTWTable.setIndexFieldNames("BTWKode");
    PerTable.setIndexFieldNames("PeriodeNr");
    CostTable.setIndexFieldNames("Kode");
    // The calculated field and the handlers are attached before the datasets open, so that the
    // first rows loaded already show their exclusive amounts.
    DebTable.addCalcField("Eksklusief", FieldKind::Money);
    DebTable.onCalcFields = [this](Dataset& d) { DebTableCalcFields(d); };
    DebTable.onNewRecord = [this](Dataset& d) { DebTableNewRecord(d); };
    DebTable.afterInsert = [this](Dataset& d) { DebTableAfterInsert(d); };
    DebTable.beforePost = [this](Dataset& d) { DebTableBeforePost(d); };
    // The VAT codes come first: the lines' exclusive amounts are worked out from them.
    for (Dataset* ds : {&BTWTable, &DebTable, &GBTable, &PerTable, &CostTable}) {
        ds->setConnection(&FormData->ConnectionYear);
        ds->open();
    }
    // The folder that holds the database file: books/north/year.db gives books/north.
    yearFolder_ = std::filesystem::path(FormData->ConnectionYear.database()).parent_path();
    // Without cost codes in this year only the grid column goes. CostTable stays open, and the
    // KosteKode branches of the key handler are then never reached, since no current column
    // carries that field.
    if (!capture::optionalColumns(yearFolder_).cost) {
        QList<GridColumn> cols;
        for (const GridColumn& c : Grid->columns())
            if (c.fieldName != "KosteKode") cols.append(c);
        Grid->setColumns(cols);
        Grid->horizontalHeader()->setStretchLastSection(true);
    }
    // The screen is null when none is attached, and the size is then left alone. The free area set
    // here is what the window falls back to when it is no longer maximized.
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TCreditBatchForm::formShow() {
    guarded([&] {
        // The insert is opened and dropped at once, so no row is stored, and the window starts on
        // the first line.
        if (DebTable.append()) DebTable.cancel();
        DebTable.first();
    });
}

// A dataset that is closed or being edited is skipped, so a half-typed line survives the refresh.
// The VAT codes are read before the lines, whose exclusive amounts depend on them.
void TCreditBatchForm::refreshAll() {
    for (Dataset* ds : {&BTWTable, &DebTable, &GBTable, &PerTable, &CostTable})
        if (ds->active() && !editing(*ds)) ds->refresh();
}

void TCreditBatchForm::CloseButtonClick() { close(); }

void TCreditBatchForm::Panel3Resize() { capture::keepFromRightEdge(CloseButton, Panel3, 80); }

// ------------------------------------------------------------------------------------------- the lines

void TCreditBatchForm::DebTableNewRecord(Dataset& ds) { ds.field("Datum").setDate(Date::today()); }

// Recon starts as false instead of empty; readCreditLines takes both as not reconciled.
void TCreditBatchForm::DebTableAfterInsert(Dataset& ds) {
    ds.field("Datum").setDate(Date::today());
    ds.field("Recon").setBoolean(false);
}

// A line without a debtor or creditor is given up: the cancel discards the typing and Abort stops
// the post that called this. For a line already stored, clearing DRekNo therefore undoes the edit
// and leaves the row as it was.
void TCreditBatchForm::DebTableBeforePost(Dataset& ds) {
    if (ds.field("DRekNo").asString().empty()) {
        ds.cancel();
        throw Abort();
    }
}

// Serves the grid and the print. Posting does not read this value but works out its own split from
// the inclusive amount.
void TCreditBatchForm::DebTableCalcFields(Dataset& ds) {
    ds.field("Eksklusief").setMoney(capture::exclusiveAmount(BTWTable, ds.field("BTW"), ds.field("Inklusief").asMoney()));
}

// ------------------------------------------------------------------------------------------- the keys

bool TCreditBatchForm::GridKeyUp(QKeyEvent* event) {
    // Other keys return false and stay with the grid. F5 and F6 return true even on a column with
    // nothing to look up or open.
    const bool f5 = event->key() == Qt::Key_F5;
    if (!f5 && event->key() != Qt::Key_F6) return false;
    // Choosing by field name instead of position keeps the branches right for both column orders
    // and when the cost column is missing.
    const std::string field = capture::fieldOfCurrentColumn(Grid);
    if (field.empty()) return true;
    // What the user typed into an open cell belongs to the line before a lookup writes into it.
    Grid->setFocus();

    if (f5) {
        // Stays empty on a column without a lookup, such as Faktuur, and then nothing is written
        // to the line.
        std::optional<Value> chosen;
        if (field == "DRekNo") chosen = capture::lookupAccount(kDebtorsAndCreditorsFilter);
        else if (field == "RekNo") chosen = capture::lookupAccount();
        else if (field == "Periode") chosen = capture::lookupPeriod();
        else if (field == "Datum") chosen = capture::lookupDate();
        else if (field == "BTW") chosen = capture::lookupVatCode();
        else if (field == "KosteKode") chosen = capture::lookupCostCode();
        if (chosen) capture::storeLookup(DebTable, {{field, *chosen}});
        return true;
    }

    // F6 opens the list behind the column and afterwards reads again just the dataset that list
    // could have changed.
    if (field == "DRekNo" || field == "RekNo") {
        capture::showChartOfAccounts();
        guarded([&] { GBTable.refresh(); });
    } else if (field == "Periode") {
        capture::showPeriods(this);
        guarded([&] { PerTable.refresh(); });
    } else if (field == "BTW") {
        capture::showVatCodes();
        guarded([&] {
            // A changed rate alters the exclusive amount of the lines, so DebTable follows
            // BTWTable, unless a line is being edited, which a refresh would disturb.
            BTWTable.refresh();
            if (!editing(DebTable)) DebTable.refresh();
        });
    } else if (field == "KosteKode") {
        capture::showCostCodes(this);
        guarded([&] { CostTable.refresh(); });
    }
    return true;
}

// ------------------------------------------------------------------------------------------- posting

void TCreditBatchForm::SpeedButton1Click() {
    // A line still being typed is stored first, as leaving it would; one without a debtor or creditor is
    // dropped.
    if (editing(DebTable)) {
        guarded([&] { DebTable.post(); });
        // Still editing means the line could not be stored, so the posting stops. A dropped line
        // has left edit mode and lets it go on.
        if (editing(DebTable)) return;
    }
    Connection& db = FormData->ConnectionYear;
    // The steps below capture these by reference: the check fills them, and the refusal and the
    // write use them.
    std::vector<capture::CreditLine> lines;
    std::optional<size_t> failedLine;

    capture::PostingSteps steps;
    steps.confirm = [this] {
        return messageDlg(design_.confirmation, MsgType::Confirmation, Buttons::YesNo) == mrYes;
    };
    steps.check = [&](const capture::CodeTables& codes) {
        // Read from the database, not from the grid's dataset, so what is checked and posted is
        // what is stored.
        lines = capture::readCreditLines(db, kind());
        failedLine = capture::firstInvalidCreditLine(lines, codes);
        return !failedLine.has_value();
    };
    steps.refused = [&] {
        guarded([&] {
            DebTable.refresh();
            // The index counts from 0 in rowid order, record numbers from 1 and grid rows from 0:
            // index 2 is record 3 and grid row 2. The refresh before it brings the dataset in step
            // with the rows just read.
            DebTable.setRecNo(static_cast<int>(*failedLine) + 1);
        });
        Grid->selectRow(static_cast<int>(*failedLine));
        messageDlg(design_.refusal, MsgType::Error, Buttons::Ok);
    };
    steps.write = [&](capture::LedgerWriter& writer, const capture::CodeTables& codes) {
        // The VAT basis is read once per posting, so one batch cannot mix two.
        capture::writeCreditBatch(writer, codes, kind(), lines, capture::readVatBasis());
    };

    // A posted batch has had its lines deleted, so the grid must be read again to stop showing
    // them.
    if (capture::postFromWindow(db, steps)) guarded([&] { refreshAll(); });
}

// ------------------------------------------------------------------------------------------- printing

void TCreditBatchForm::SpeedButton2Click() {
    guarded([&] {
        // The open line has to be stored to appear in the print. If that fails, or the line is
        // dropped for want of a debtor or creditor, the print ends here, while a posting would go
        // on.
        if (editing(DebTable) && !DebTable.post()) throw Abort();
        Dataset firma("FirmaTable", "Firma");
        firma.setConnection(&FormData->ConnectionYear);
        firma.open();
        auto report = makeCreditBatchReport(kind(), DebTable, companyHeading(&firma));
        report::showPreview(*report, this);
    });
}

// One list of columns drives the heading, line and total bands, so the three stay aligned when a
// width changes.
std::unique_ptr<report::Report> makeCreditBatchReport(CreditBatchKind kind, Dataset& lines, const QString& companyName) {
    const bool sales = kind == CreditBatchKind::Sales;
    auto r = std::make_unique<report::Report>(sales ? "FR_DebiteureBondel" : "FR_KrediteureBondle");
    const QString title = sales ? "Debtors Bundle" : "Creditors Bundle";
    r->setTitle(title);
    r->page.orientation = report::Orientation::Landscape;
    r->page.leftMm = r->page.topMm = r->page.rightMm = r->page.bottomMm = 10;
    const double width = r->page.printableWidthMm();

    struct Col { const char* heading; const char* field; double w; bool amount; };
    std::vector<Col> cols = {{"DAccNo", "DRekNo", 20, false}, {"AccNo", "RekNo", 20, false}};
    if (!sales) cols.push_back({"CostCode", "KosteKode", 28, false});
    const std::vector<Col> rest = {
        {"Period", "Periode", 14, false}, {"Date", "Datum", 22, false},       {"Invoice", "Faktuur", 36, false},
        {"VAT", "BTW", 10, false},        {"Inclusive", "Inklusief", 26, true}, {"Exclusive", "Eksklusief", 26, true},
    };
    cols.insert(cols.end(), rest.begin(), rest.end());
    // Left edges: each column starts its own width plus 1 after the one before. The first two, 20
    // wide, start at 0 and 21, so Period starts at 42 for sales and at 71 for purchases, behind
    // the cost code.
    std::vector<double> xs;
    double x = 0;
    for (const Col& c : cols) {
        xs.push_back(x);
        x += c.w + 1;
    }
    x += 3;  // the description stands clear of the amounts
    // The description takes the width that remains, so it is added last: it starts at 185 for
    // sales and 214 for purchases, and widening another column narrows it.
    cols.push_back({"Description", "Besonderhede", width - x, false});
    xs.push_back(x);
    const report::MoneyFormat plain{2, false, false};

    report::Band& head = r->addBand(BandKind::ReportTitle, 19);
    head.addText({0, 0, width, 9}, "[CompanyName]").name("CompanyName").size(16).bold().center();
    head.addText({0, 10, width, 7}, title).name("Title").size(13).bold().center();

    report::Band& header = r->addBand(BandKind::PageHeader, 8);
    report::Band& data = r->addBand(BandKind::MasterData, 5.5);
    report::Band& sums = r->addBand(BandKind::Summary, 9);
    for (size_t i = 0; i < cols.size(); ++i) {
        const Col& c = cols[i];
        report::TextObject& h = header.addText({xs[i], 1, c.w, 6}, c.heading).name(QString(c.field) + "Heading").bold();
        report::TextObject& t = data.addText({xs[i], 0, c.w, 5.5}).field(c.field).name(c.field);
        // Columns without an amount end here; the rest is right alignment, a rule and a sum.
        if (!c.amount) continue;
        h.right();
        t.money(plain).right();
        sums.addHLine(1, xs[i], xs[i] + c.w, 0.3);
        sums.addText({xs[i], 2, c.w, 6})
            .sum(c.field)
            .money(plain)
            .name(QString("Total") + c.field)
            .bold()
            .right();
    }
    header.addHLine(7.5, 0, width, 0.3);

    report::Band& foot = r->addBand(BandKind::PageFooter, 9);
    foot.addHLine(1, 0, width, 0.2);
    if (sales) {
        foot.addText({0, 2.5, width / 3, 6}, "[Date] [Time]").name("PrintTime").size(8);
        foot.addText({width / 3, 2.5, width / 3, 6}, "Page [Page#]").name("PageNo").size(8).center();
        foot.addText({2 * width / 3, 2.5, width / 3, 6}, "Printed: [date], [time]").name("Printed").size(8).right();
    } else {
        foot.addText({0, 2.5, width / 2, 6}, "Page: [Page#]").name("PageNo").size(8);
        foot.addText({width / 2, 2.5, width / 2, 6}, "Printed: [Date], [Time]").name("Printed").size(8).right();
    }

    r->setDataset(lines, sales ? "FRDS_DebTable" : "FRDS_KredTable");
    // Fills the [CompanyName] placeholder of the title band, so the two names must agree.
    r->setVariable("CompanyName", Value(companyName.toStdString()));
    return r;
}
