/*
 * Reconciles one ledger account with an outside statement up to a chosen date and prints the
 * result. The typed closing balance and the worked-out totals live in the Recon row of Table1; a
 * calculated-field handler derives the reconciled balance and the difference from them. workOut
 * filters the legs in STable through AddFilter, totals them and stores the figures, and the same
 * filter decides what the mark window's grid shows. Printing runs workOut first, then gathers the
 * outstanding legs through a separate dataset and passes a ReconStatement to makeReconReport,
 * which needs nothing from the window itself.
 */
#include "ReconF.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QCheckBox>

#include "CodeListReport.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "Filter.h"
#include "GrootbUnit.h"
#include "KodelysUnit.h"
#include "PreviewWindow.h"
#include "Reconciliation.h"
#include "recontransf.h"

using namespace vt;
using report::BandKind;

// Set by the constructor and reset by the destructor, so it is null whenever no reconciliation
// window exists.
TReconForm* ReconForm = nullptr;

namespace {

// A date that fromYmd rejects becomes a default Date instead of an error.
Date fromQDate(const QDate& d) { return Date::fromYmd(d.year(), d.month(), d.day()).value_or(Date()); }
QString amountText(Money m) { return QString::fromStdString(m.toGroupedString(2)); }

}  // namespace

// Builds the panel row by row, connects the buttons and calls created() last, when every widget,
// the event filter and the ReconForm pointer are in place.
TReconForm::TReconForm(QWidget* owner) : Form(owner, "ReconForm") {
    setWindowTitle("Reconciliation");
    // No window buttons: the window closes only with Exit.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    DataSource1 = new DataSource(this, "DataSource1");
    DataSource1->setDataset(&Table1);
    SSource = new DataSource(this, "SSource");
    SSource->setDataset(&STable);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(16, 14, 16, 14);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // The grid row being filled. The lambda below captures it by reference, so a caption must be
    // placed before the row++ that ends its line.
    int row = 0;
    auto caption = [&](const char* name, const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, Panel1);
        l->setObjectName(name);
        l->setBuddy(buddy);
        grid->addWidget(l, row, 0);
        return l;
    };

    RekList = new QComboBox(Panel1);
    RekList->setObjectName("RekList");
    RekList->setMinimumWidth(300);
    caption("Label1", "Select Cash Book", RekList);
    grid->addWidget(RekList, row++, 1, 1, 2);

    DatePicker = new QDateEdit(Panel1);
    DatePicker->setObjectName("DatePicker");
    DatePicker->setDisplayFormat("yyyy/MM/dd");
    DatePicker->setCalendarPopup(true);
    caption("Label2", "To date", DatePicker);
    grid->addWidget(DatePicker, row++, 1);

    // Makes a box bound to a field of Table1. Only BankSaldo is created editable; the other five
    // show stored or calculated figures.
    auto edit = [&](const char* name, const char* field, bool readOnly) {
        auto* e = new DBEdit(Panel1, name);
        e->setDataSource(DataSource1);
        e->setDataField(field);
        e->setReadOnly(readOnly);
        e->setAlignment(Qt::AlignRight);
        e->setMinimumWidth(160);
        return e;
    };
    DBEdit1 = edit("DBEdit1", "BankSaldo", false);
    caption("Label3", "Statement Closing Balance", DBEdit1);
    grid->addWidget(DBEdit1, row++, 1);
    DBEdit2 = edit("DBEdit2", "UDepos", true);
    caption("Label4", "Outstanding Debits (deposits)", DBEdit2);
    // The row is not advanced here because the "Plus" label still has to go into column 2 of the
    // same line. The cheques line below works the same way with "Min".
    grid->addWidget(DBEdit2, row, 1);
    auto* plus = new QLabel("Plus", Panel1);
    plus->setObjectName("Label5");
    grid->addWidget(plus, row++, 2);
    DBEdit3 = edit("DBEdit3", "UTjeks", true);
    caption("Label6", "Outstanding Credits (cheques)", DBEdit3);
    grid->addWidget(DBEdit3, row, 1);
    auto* minus = new QLabel("Min", Panel1);
    minus->setObjectName("Label7");
    grid->addWidget(minus, row++, 2);
    DBEdit4 = edit("DBEdit4", "ReconSaldo", true);
    caption("Label8", "Reconciled Balance", DBEdit4);
    grid->addWidget(DBEdit4, row++, 1);
    DBEdit5 = edit("DBEdit5", "RekSaldo", true);
    caption("Label9", "Computer Balance", DBEdit5);
    grid->addWidget(DBEdit5, row++, 1);
    DBEdit6 = edit("DBEdit6", "Verskil", true);
    caption("Label10", "Difference", DBEdit6);
    grid->addWidget(DBEdit6, row++, 1);

    CalcButton = new QPushButton(Panel1);
    CalcButton->setObjectName("CalcButton");
    CalcButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    CalcButton->setToolTip("Calculate");
    CalcButton->setFixedSize(40, 32);
    // A fixed position: row 0 holds the account, row 1 the date and row 2 the closing balance, so
    // the button stands beside the balance. Inserting a line above means changing this number.
    grid->addWidget(CalcButton, 2, 2);

    auto* buttons = new QHBoxLayout;
    ReconButton = makeButton(Panel1, "ReconButton", "Reconcile");
    SpeedButton3 = makeButton(Panel1, "SpeedButton3", "Detail");
    EditButton = makeButton(Panel1, "EditButton", "Exit");
    for (QPushButton* b : {ReconButton, SpeedButton3, EditButton}) {
        b->setMinimumSize(110, 32);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, row++, 0, 1, 3);
    Panel1->adjustSize();
    // The panel keeps its natural size and the window may not become smaller than its starting
    // size, so enlarging the window only moves the panel.
    Panel1->setFixedSize(Panel1->sizeHint());
    resize(Panel1->width() + 80, Panel1->height() + 30);
    setMinimumSize(size());

    connect(CalcButton, &QPushButton::clicked, this, &TReconForm::CalcButtonClick);
    connect(ReconButton, &QPushButton::clicked, this, &TReconForm::ReconButtonClick);
    connect(SpeedButton3, &QPushButton::clicked, this, &TReconForm::SpeedButton3Click);
    connect(EditButton, &QPushButton::clicked, this, &TReconForm::EditButtonClick);
    // Lets eventFilter see the focus leave the closing balance, which is when the typed value is
    // posted.
    DBEdit1->installEventFilter(this);
    ReconForm = this;
    created();
}

// The mark window goes first, while the datasets it shows are still alive: as members they are
// destroyed before the base class deletes child widgets. An edit still pending here is cancelled,
// not posted; saving is the job of formClose.
TReconForm::~TReconForm() {
    delete ReconTransForm;
    ReconTransForm = nullptr;
    for (Dataset* ds : {&Table1, &HTable, &STable}) {
        if (editing(*ds)) ds->cancel();
        ds->close();
    }
    // Another window may have taken over the pointer since, so it is reset only when it still
    // refers to this one.
    if (ReconForm == this) ReconForm = nullptr;
}

// Prepares the tables and fills the account list. canOpen_ turns false in two cases, when a table
// cannot be opened and when there is no account to offer; showReconciliation reads it before
// showing anything.
void TReconForm::formCreate() {
    // The calculated fields and their handler are set up before the table opens, so that the first
    // row read already has its reconciled balance and difference.
    Table1.addCalcField("ReconSaldo", FieldKind::Money);
    Table1.addCalcField("Verskil", FieldKind::Money);
    Table1.onCalcFields = [this](Dataset& ds) { Table1CalcFields(ds); };
    if (!guarded([&] {
            for (Dataset* ds : {&Table1, &HTable, &STable}) {
                ds->setConnection(&FormData->ConnectionYear);
                ds->open();
            }
        })) {
        canOpen_ = false;
        return;
    }
    for (const std::string& entry : capture::reconAccounts(HTable)) RekList->addItem(QString::fromStdString(entry));
    if (RekList->count() == 0) {
        messageDlg("There should be at least one cash book/debtor/creditor set up", MsgType::Error, Buttons::Ok);
        canOpen_ = false;
        return;
    }
    RekList->setCurrentIndex(0);
    DatePicker->setDate(QDate::currentDate());
}

// Removes the mark window, then posts a pending edit before closing Table1, since closing first
// would leave nothing to post. It also closes the tables of two other forms when those forms
// exist.
void TReconForm::formClose(CloseAction& action) {
    (void)action;
    delete ReconTransForm;
    ReconTransForm = nullptr;
    guarded([&] {
        if (KodelysForm) KodelysForm->Table1.close();
        if (editing(Table1)) Table1.post();
        Table1.close();
        if (GrootbForm && GrootbForm->Table1) GrootbForm->Table1->close();
    });
}

void TReconForm::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    FormResize();
}

// Centres the panel across the window and stops at the left edge. A panel 500 wide in a window of
// 580 starts at (580 - 500) / 2 = 40; in a window narrower than the panel the result would be
// negative, so 0 is used.
void TReconForm::FormResize() { Panel1->move(std::max(0, (width() - Panel1->width()) / 2), 15); }

// Acts on the focus change but still passes the event on, so the box does its own focus handling
// as usual.
bool TReconForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBEdit1 && event->type() == QEvent::FocusOut) DBEdit1Exit();
    return Form::eventFilter(watched, event);
}

// Moves the typed balance into the record and posts it if that left the table in edit mode. The
// active() test matters because focus can also leave the box after formClose has closed the table.
void TReconForm::DBEdit1Exit() {
    guarded([&] {
        if (!Table1.active()) return;
        DataSource1->updateRecord();
        if (editing(Table1)) Table1.post();
    });
}

void TReconForm::Table1CalcFields(Dataset& ds) {
    const Money recon = ds.field("BankSaldo").asMoney() + ds.field("UDepos").asMoney() - ds.field("UTjeks").asMoney();
    ds.field("ReconSaldo").setMoney(recon);
    ds.field("Verskil").setMoney(recon - ds.field("RekSaldo").asMoney());
}

// Takes the account out of the chosen list entry. An empty result means nothing is chosen, which
// the callers test before working with it.
std::string TReconForm::account() const {
    const std::string entry = RekList->currentText().toStdString();
    return entry.empty() ? std::string() : capture::reconAccountOf(entry);
}

Date TReconForm::statementDate() const { return fromQDate(DatePicker->date()); }

// Builds the filter from the account, date and tick box as they stand at the moment of the call.
// Without a mark window, reconciled legs are included. It has to be called again after one of
// these inputs changes.
void TReconForm::AddFilter() {
    const bool outstandingOnly = ReconTransForm && !ReconTransForm->CheckBox1->isChecked();
    guarded([&] {
        STable.setFilter(capture::reconLegFilter(account(), statementDate(), outstandingOnly));
        STable.setFiltered(true);
        STable.refresh();
    });
}

// Stores figures through a callback between edit() and post(). Pending input is taken over first
// so that a balance still being typed is kept, and nothing is written when the table refuses to
// enter edit mode. No row is looked up by account: the values go into the current row of Table1.
void TReconForm::storeRecon(const std::function<void(Dataset&)>& write) {
    guarded([&] {
        DataSource1->updateRecord();
        if (!Table1.edit()) return;
        write(Table1);
        Table1.post();
    });
}

// Shared by the Calculate and Detail buttons. The result tells only whether an account was chosen.
bool TReconForm::workOut() {
    if (account().empty()) {
        messageDlg("First select an account", MsgType::Error, Buttons::Ok);
        return false;
    }
    DBEdit1Exit();
    // The figures count reconciled legs too, whatever the mark window shows.
    const bool shown = ReconTransForm && ReconTransForm->CheckBox1->isChecked();
    // Ticking the box makes AddFilter include the reconciled legs, because it reads its choice
    // from there. The user's own setting was saved in the line above.
    if (ReconTransForm) ReconTransForm->CheckBox1->setChecked(true);
    AddFilter();
    const capture::ReconFigures f = capture::reconFigures(STable);
    storeRecon([&](Dataset& ds) {
        ds.field("UDepos").setMoney(f.outstandingDebits);
        ds.field("UTjeks").setMoney(f.outstandingCredits);
        ds.field("RekSaldo").setMoney(f.balance);
    });
    if (ReconTransForm) {
        // Puts the tick back and filters again; without the second AddFilter the grid would go on
        // showing reconciled legs that the user had hidden.
        ReconTransForm->CheckBox1->setChecked(shown);
        AddFilter();
    }
    return true;
}

void TReconForm::CalcButtonClick() { workOut(); }

// Calculate, Detail and the closing balance are not in this list and stay usable beside an open
// mark window, which is why workOut has to allow for one.
void TReconForm::setControlsEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{ReconButton, EditButton, DatePicker, RekList}) w->setEnabled(on);
}

// Opens the mark window beside this one. The account and date are locked meanwhile so that they
// keep matching the legs on show, and Reconcile itself is locked so that a second click cannot
// replace the ReconTransForm pointer. markWindowClosed unlocks them.
void TReconForm::ReconButtonClick() {
    if (account().empty()) {
        messageDlg("First select an account", MsgType::Error, Buttons::Ok);
        return;
    }
    setControlsEnabled(false);
    // The pointer has to be set before AddFilter runs, since AddFilter looks at this window's tick
    // box to decide whether to hide reconciled legs.
    ReconTransForm = new TReconTransForm(this);
    AddFilter();
    // Beside the reconciliation window, as far as the screen allows.
    ReconTransForm->move(frameGeometry().right() + 8, y());
    ReconTransForm->show();
    ReconTransForm->raise();
    ReconTransForm->activateWindow();
}

void TReconForm::markWindowClosed() { setControlsEnabled(true); }

void TReconForm::EditButtonClick() { close(); }

// Brings the stored figures up to date, collects the outstanding legs into the debit and credit
// lists, and shows the statement in the preview.
void TReconForm::SpeedButton3Click() {
    if (!workOut()) return;
    guarded([&] {
        const std::string acc = account();
        const Date to = statementDate();
        // A dataset of its own leaves the filter and position of STable, and so the mark window's
        // grid, undisturbed. It filters by account alone; the date and the mark are tested in the
        // loop.
        Dataset legs("Table2", "Transaksies");
        legs.setConnection(&FormData->ConnectionYear);
        // This order carries over to the printed lists: by period, and by date within a period.
        legs.setIndexFieldNames("GBRek;Periode;Datum");
        legs.setFilter("( GBRek = " + filterLiteral(acc) + " )");
        legs.setFiltered(true);
        legs.open();
        // Field positions are looked up once here and reused for every row in the loop.
        const int date = legs.fieldIndex("Datum"), ref = legs.fieldIndex("BetaalVerw"),
                  inv = legs.fieldIndex("Faktuur"), text = legs.fieldIndex("Besonderhede"),
                  debit = legs.fieldIndex("Debiet"), credit = legs.fieldIndex("Krediet"),
                  mark = legs.fieldIndex("ReconBTW");
        for (int r = 0, n = legs.recordCount(); r < n; ++r) {
            const Date d = legs.valueAt(r, date).toDate();
            // Leaves out legs without a date, legs after the statement date and legs already
            // reconciled. With a statement date of 31 March, a leg of 31 March is listed and one
            // of 1 April is not.
            if (d.isNull() || d > to || capture::isReconciled(legs.valueAt(r, mark))) continue;
            auto line = [&](Money amount) {
                return ReconStatementLine{d, legs.valueAt(r, ref).toString(), legs.valueAt(r, inv).toString(),
                                          legs.valueAt(r, text).toString(), amount};
            };
            const Money dm = legs.valueAt(r, debit).toMoney();
            const Money km = legs.valueAt(r, credit).toMoney();
            // The two tests are independent: a leg with both amounts appears in both lists, and
            // one with neither appears in none.
            if (!dm.isZero()) CDS_M1.push_back(line(dm));
            if (!km.isZero()) CDS_M2.push_back(line(km));
        }
        legs.close();
        CDS_Recon = "Reconciliation Statement of " + RekList->currentText();

        ReconStatement s;
        Dataset firma("FirmaTable", "Firma");
        firma.setConnection(&FormData->ConnectionYear);
        firma.open();
        s.companyName = companyHeading(&firma);
        s.heading = CDS_Recon;
        // Read from the row that workOut has just stored, including the two calculated fields, so
        // that the printed figures are the ones in the window.
        s.bankBalance = Table1.field("BankSaldo").asMoney();
        s.outstandingDebits = Table1.field("UDepos").asMoney();
        s.outstandingCredits = Table1.field("UTjeks").asMoney();
        s.reconciledBalance = Table1.field("ReconSaldo").asMoney();
        s.computerBalance = Table1.field("RekSaldo").asMoney();
        s.difference = Table1.field("Verskil").asMoney();
        s.debits = CDS_M1;
        s.credits = CDS_M2;
        auto report = makeReconReport(s);
        // The statement holds its own copies, so the window's lists can be emptied before the
        // preview opens.
        CDS_M1.clear();
        CDS_M2.clear();
        CDS_Recon.clear();
        report::showPreview(*report, this);
    });
    // Repeated for the case where the work above stopped halfway; leftover lines would otherwise
    // be printed again with the next statement, because the loop only appends.
    CDS_M1.clear();
    CDS_M2.clear();
    CDS_Recon.clear();
}

// Flattens both lists into one series of ready-formatted text rows printed by a single data band.
// Bracketed names in the bands are filled from the row callback or from the variables set at the
// end, so a name must be spelled the same in both places.
std::unique_ptr<report::Report> makeReconReport(const ReconStatement& s) {
    auto r = std::make_unique<report::Report>("FR_Recon");
    r->setTitle("Reconciliation Report");
    r->page.orientation = report::Orientation::Portrait;
    r->page.leftMm = r->page.topMm = r->page.rightMm = r->page.bottomMm = 12;
    const double width = r->page.printableWidthMm();
    const double amountW = 30;

    report::Band& title = r->addBand(BandKind::ReportTitle, 40);
    title.addText({0, 0, width, 9}, "[CompanyName]").name("CompanyName").size(15).bold().center();
    title.addText({0, 10, width, 7}, "Reconciliation Report").name("Title").size(13).bold().center();
    title.addText({0, 18, width, 7}, "[OpskrifLabel]").name("OpskrifLabel").size(11).center();
    title.addText({0, 30, width - amountW, 7}, "Bank balance").name("BankLabel").bold();
    title.addText({width - amountW, 30, amountW, 7}, "[BankSaldo]").name("BankSaldo").bold().right();

    // One row a printed line: a list's label with its total, or one of its legs. A debit's amount stands
    // before its description, a credit's after it.
    struct Row { QString heading, total, date, invoice, reference, dAmount, dText, kText, kAmount; bool head; };
    std::vector<Row> rows;
    // Adds the label row with the total first, then a row for each leg. Two debits and no credits
    // give 1 + 2 + 1 = 4 rows, so an empty list still prints its label and total.
    auto list = [&](const QString& heading, Money total, const std::vector<ReconStatementLine>& lines, bool debits) {
        rows.push_back({heading, amountText(total), {}, {}, {}, {}, {}, {}, {}, true});
        for (const ReconStatementLine& l : lines) {
            Row row{{}, {}, QString::fromStdString(l.date.toShort()), QString::fromStdString(l.invoice),
                    QString::fromStdString(l.reference), {}, {}, {}, {}, false};
            const QString amount = amountText(l.amount);
            const QString text = QString::fromStdString(l.description);
            if (debits) {
                row.dAmount = amount;
                row.dText = text;
            } else {
                row.kText = text;
                row.kAmount = amount;
            }
            rows.push_back(row);
        }
    };
    list("Plus outstanding debits (deposits) - detail as follows", s.outstandingDebits, s.debits, true);
    list("Minus outstanding credits (payments) - detail as follows", s.outstandingCredits, s.credits, false);

    // Column positions in millimetres. With a printable width of 186, x5 is 156: a debit has its
    // amount at 90 to 118 and its text at 122 to 154, while a credit has its text at 90 to 154 and
    // its amount at 156 to 186.
    const double xDate = 4, xInv = 26, xRef = 58, x4 = 90;
    const double x5 = width - amountW;
    report::Band& data = r->addBand(BandKind::MasterData, 6);
    // The cells of this band overlap on purpose. Each row fills either the label and total, the
    // debit cells or the credit cells and leaves the others empty, so no two texts print over each
    // other.
    data.addText({0, 0, width - amountW, 6}, "[Heading]").name("Heading");
    data.addText({width - amountW, 0, amountW, 6}, "[Total]").name("Total").right();
    data.addText({xDate, 0, xInv - xDate - 1, 6}, "[Datum]").name("Datum").size(9);
    data.addText({xInv, 0, xRef - xInv - 1, 6}, "[Faktuur]").name("Faktuur").size(9);
    data.addText({xRef, 0, x4 - xRef - 1, 6}, "[BetaalVerw]").name("BetaalVerw").size(9);
    data.addText({x4, 0, amountW - 2, 6}, "[DAmount]").name("Debiet").size(9).right();
    data.addText({x4 + amountW + 2, 0, x5 - x4 - amountW - 4, 6}, "[DText]").name("DebitText").size(9);
    data.addText({x4, 0, x5 - x4 - 2, 6}, "[KText]").name("CreditText").size(9);
    data.addText({x5, 0, amountW, 6}, "[KAmount]").name("Krediet").size(9).right();
    // Both callbacks hold their own copy of the rows, because the local vector is gone once this
    // function returns and the report calls them later. An unknown field name yields an empty
    // Value.
    r->setRows(static_cast<int>(rows.size()), [rows](int i, const QString& field) -> Value {
        const Row& row = rows[static_cast<size_t>(i)];
        const QString* v = field == "Heading"      ? &row.heading
                           : field == "Total"      ? &row.total
                           : field == "Datum"      ? &row.date
                           : field == "Faktuur"    ? &row.invoice
                           : field == "BetaalVerw" ? &row.reference
                           : field == "DAmount"    ? &row.dAmount
                           : field == "DText"      ? &row.dText
                           : field == "KText"      ? &row.kText
                           : field == "KAmount"    ? &row.kAmount
                                                   : nullptr;
        return v ? Value(v->toStdString()) : Value();
    });
    r->onBeforeRow = [rows](report::RowContext& ctx) { ctx.bold = rows[static_cast<size_t>(ctx.index())].head; };

    report::Band& sums = r->addBand(BandKind::Summary, 26);
    sums.addHLine(1, 0, width, 0.3);
    // Each label is paired with the name that serves both as the text's name and as its variable.
    // The lines start at 3, 10 and 17 mm and the last ends at 24, within the band's 26; a fourth
    // would need a taller band.
    const std::pair<const char*, const char*> closing[] = {
        {"Reconciled balance", "ReconSaldo"}, {"Computer bank balance", "RekSaldo"}, {"Difference", "Verskil"}};
    double y = 3;
    for (const auto& [label, var] : closing) {
        sums.addText({0, y, width - amountW, 7}, label).name(QString(var) + "Label").bold();
        sums.addText({width - amountW, y, amountW, 7}, QString("[") + var + "]").name(var).bold().right();
        y += 7;
    }

    report::Band& foot = r->addBand(BandKind::PageFooter, 9);
    foot.addHLine(1, 0, width, 0.2);
    foot.addText({0, 2.5, width / 2, 6}, "Printed: [Date], [Time]").name("Printed").size(8);
    foot.addText({width / 2, 2.5, width / 2, 6}, "Page: [Page#]").name("PageNo").size(8).right();

    // Amounts are passed as formatted text, so the report prints them with the same grouping and
    // two decimals as the rows.
    r->setVariable("CompanyName", Value(s.companyName.toStdString()));
    r->setVariable("OpskrifLabel", Value(s.heading.toStdString()));
    r->setVariable("BankSaldo", Value(amountText(s.bankBalance).toStdString()));
    r->setVariable("ReconSaldo", Value(amountText(s.reconciledBalance).toStdString()));
    r->setVariable("RekSaldo", Value(amountText(s.computerBalance).toStdString()));
    r->setVariable("Verskil", Value(amountText(s.difference).toStdString()));
    return r;
}

// The window is owned here and freed on every way out, including the early return when it may not
// open; by then formCreate's failure has been dealt with and the menu has not been hidden.
void showReconciliation(QWidget* menu) {
    auto window = std::make_unique<TReconForm>();
    if (!window->canOpen()) return;
    if (menu) showModalHiding(menu, *window);
    else window->showModal();
}
