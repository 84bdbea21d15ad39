/*
 * Prints a statement for the debtor on which the grid stands, over a range of periods. GBTable is
 * the master of DetTable and TransTable, so moving in the grid also selects the address details
 * and the ledger legs that will be printed. Printing narrows TransTable twice: first to the legs
 * before the range, to add up the starting balance, then to the range itself, which the report
 * reads. The starting balance and dates reach the layout function through the one-row
 * CDS_StaatForm record. The tables are opened on the year connection, and without it the print
 * button does nothing.
 */
#include "StateF.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "Connection.h"
#include "DataControls.h"
#include "DataUnit.h"
#include "Date.h"
#include "Dialogs.h"
#include "Filter.h"
#include "GBZoemUnit.h"
#include "OuderdomF.h"
#include "PreviewWindow.h"
#include "RegistreerUnit.h"
#include "Report.h"

TStateForm* StateForm = nullptr;

// Account numbers are compared as text and both ends are excluded: '600/001' and '699/999' pass,
// '600/000' and '700/000' do not.
const char* const TStateForm::kDebtorFilter = "( GBRek > '600/000' ) and ( GBRek < '700/000' )";

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Switches a leg restriction off however the print ends.
class LegRestriction {
public:
    // Nothing is restricted until the first set(). The dataset is held by reference and must
    // outlive this object.
    explicit LegRestriction(vt::Dataset& legs) : legs_(legs) {}
    // The catch is needed because an exception leaving a destructor would end the program.
    ~LegRestriction() {
        try {
            legs_.setFiltered(false);
            legs_.setFilter({});
        } catch (...) {
            // The legs were closed under us: nothing is restricted any more.
        }
    }
    // Replaces the previous restriction and does not add to it. The filter is off while its text
    // changes, then switched on with the new text.
    void set(const std::string& filter) {
        legs_.setFiltered(false);
        legs_.setFilter(filter);
        legs_.setFiltered(true);
    }
    // A copy would lift the restriction when it was destroyed, while the first object still relied
    // on it.
    LegRestriction(const LegRestriction&) = delete;
    LegRestriction& operator=(const LegRestriction&) = delete;

private:
    vt::Dataset& legs_;
};

}  // namespace

TStateForm::TStateForm(QWidget* owner) : vt::Form(owner, "StateForm") {
    setWindowTitle("Debtor Statements");

    GBTable.setIndexFieldNames("GBRek");
    // The five buckets from Huidig to Dae120 have to stay in this list, because GBTableCalcFields
    // reads them for each row.
    GBTable.setBoundFields(
        {"GBRek", "Rekening", "Hoev", "Debiet", "Krediet", "Huidig", "Dae30", "Dae60", "Dae90", "Dae120"});
    GBTable.addCalcField("Totaal", vt::FieldKind::Money);
    GBTable.onCalcFields = [this](vt::Dataset& ds) { GBTableCalcFields(ds); };
    // Sets only the text of the filter; formCreate switches it on once the table is open.
    GBTable.setFilter(kDebtorFilter);
    DetTable.setIndexFieldNames("GBRek");
    DetTable.setMaster(&GBTable, "GBRek", "GBRek");
    // Within an account the legs come in date order, which is the order of the printed lines.
    TransTable.setIndexFieldNames("GBRek;Datum");
    TransTable.setMaster(&GBTable, "GBRek", "GBRek");
    PerTable.setIndexFieldNames("PeriodeNr");
    DataSource1 = new vt::DataSource(this, "DataSource1");
    DataSource1->setDataset(&GBTable);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    DBNavigator1 = new vt::DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(DataSource1);
    // Only the moving buttons are shown, so the navigator offers no way to insert, delete or edit
    // an account.
    DBNavigator1->setVisibleButtons(
        {vt::NavButton::First, vt::NavButton::Prior, vt::NavButton::Next, vt::NavButton::Last});
    BitBtn1 = pushButton(this, "BitBtn1", "Search");
    BitBtn1->setIcon(QIcon::fromTheme("edit-find", style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    top->addWidget(DBNavigator1);
    top->addWidget(BitBtn1);
    top->addStretch(1);
    layout->addLayout(top);

    auto* body = new QHBoxLayout;
    DBGrid1 = new vt::DBGrid(this, "DBGrid1");
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setColumns({{"GBRek", "GLAcc", 70}, {"Rekening", "Account", 260}});
    DBGrid1->setReadOnly(true);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setMinimumSize(380, 340);
    body->addWidget(DBGrid1, 1);

    auto* side = new QGridLayout;
    side->setVerticalSpacing(8);
    Label1 = new QLabel("Start period", this);
    Label1->setObjectName("Label1");
    BeginPeriode = new QComboBox(this);
    BeginPeriode->setObjectName("BeginPeriode");
    BeginPeriode->setMinimumWidth(250);
    Label1->setBuddy(BeginPeriode);
    Label2 = new QLabel("End period", this);
    Label2->setObjectName("Label2");
    EindPeriode = new QComboBox(this);
    EindPeriode->setObjectName("EindPeriode");
    EindPeriode->setMinimumWidth(250);
    Label2->setBuddy(EindPeriode);
    // The report prints the buckets as they stand in GBTable, and nothing in this window works
    // them out again from the legs.
    Label3 = new QLabel("NB: The age analisys should be calculated before printed statements for debtors", this);
    Label3->setObjectName("Label3");
    Label3->setWordWrap(true);
    Label3->setMaximumWidth(340);
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    SpeedButton1 = pushButton(this, "SpeedButton1", "Print");
    SpeedButton1->setIcon(QIcon::fromTheme("document-print", style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    SpeedButton1->setMinimumHeight(30);
    side->addWidget(Label1, 0, 0);
    side->addWidget(BeginPeriode, 0, 1);
    side->addWidget(Label2, 1, 0);
    side->addWidget(EindPeriode, 1, 1);
    side->addWidget(Label3, 2, 0, 1, 2);
    side->addWidget(SpeedButton1, 3, 1, Qt::AlignLeft);
    side->setRowStretch(4, 1);
    body->addSpacing(8);
    body->addLayout(side);
    layout->addLayout(body, 1);

    Button1 = pushButton(this, "Button1", "Done");
    layout->addLayout(vt::buttonRow({Button1}));
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a dialog border

    connect(SpeedButton1, &QPushButton::clicked, this, &TStateForm::SpeedButton1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TStateForm::BitBtn1Click);
    connect(Button1, &QPushButton::clicked, this, &TStateForm::Button1Click);
    StateForm = this;
    created();
}

TStateForm::~TStateForm() { FormDestroy(); }

// Needs the indexes, master links and combo boxes that the constructor sets up. Without a
// connected year the tables stay closed and both period lists stay empty.
void TStateForm::formCreate() {
    vt::Connection* year = FormData ? &FormData->ConnectionYear : nullptr;
    if (year && year->connected()) {
        // GBTable is opened ahead of DetTable and TransTable, which take their rows from its
        // current account.
        for (vt::Dataset* d : {&GBTable, &PerTable, &DetTable, &TransTable}) {
            d->setConnection(year);
            d->open();
        }
        GBTable.setFiltered(true);
        GBTable.first();
    }
    fillPeriodLists();
}

// The order matters: the grid and navigator lose their table first, then the detail tables close
// before their master GBTable. The master links are cut last, so neither detail table still points
// at GBTable when the members are destroyed.
void TStateForm::FormDestroy() {
    if (StateForm == this) StateForm = nullptr;
    DataSource1->setDataset(nullptr);
    CDS_StaatForm.close();
    TransTable.close();
    DetTable.close();
    PerTable.close();
    GBTable.close();
    TransTable.setMaster(nullptr, {}, {});
    DetTable.setMaster(nullptr, {}, {});
}

// Lists the periods in order of PeriodeNr and moves the cursor of PerTable to its end while doing
// so.
void TStateForm::fillPeriodLists() {
    BeginPeriode->clear();
    EindPeriode->clear();
    if (!PerTable.active()) return;
    for (PerTable.first(); !PerTable.eof(); PerTable.next()) {
        // The period number must stay at the front in this form, for example "3- (" and then the
        // dates, since SpeedButton1Click gets the number back from the text through periodOfEntry.
        const QString entry = QString::number(PerTable["PeriodeNr"].asInteger()) + "- (" +
                              qs(PerTable["BeginDatum"].asDate().toShort()) + " to " +
                              qs(PerTable["EindDatum"].asDate().toShort()) + " )";
        BeginPeriode->addItem(entry);
        EindPeriode->addItem(entry);
    }
    // The end list opens on its twelfth entry, period 11.
    BeginPeriode->setCurrentIndex(BeginPeriode->count() > 0 ? 0 : -1);
    // With 13 entries this gives index 11, with 5 entries index 4, the last one, and with none -1,
    // which selects nothing.
    EindPeriode->setCurrentIndex(std::min(11, EindPeriode->count() - 1));
}

// Totaal is not stored but added up from the five buckets: 100, 50, 0, 0 and -20 give 130. It
// fills the last cell of the statement's footer.
void TStateForm::GBTableCalcFields(vt::Dataset& ds) {
    vt::Money total;
    for (const char* b : {"Huidig", "Dae30", "Dae60", "Dae90", "Dae120"}) total += ds[b].asMoney();
    ds["Totaal"].setMoney(total);
}

void TStateForm::SpeedButton1Click() {
    if (!GBTable.active() || GBTable.isEmpty() || !TransTable.active() || !PerTable.active()) return;
    QString reference = qs(vt::Date::today().toShort());
    // The reference is free text that is only printed. It plays no part in choosing the legs, and
    // cancelling here leaves everything as it was.
    if (!vt::inputQuery("Statement reference date", "Velkor Tellix", reference)) return;

    const int s = TOuderdomForm::periodOfEntry(BeginPeriode->currentText());
    const int e = TOuderdomForm::periodOfEntry(EindPeriode->currentText());
    // findKey moves PerTable to the period found, so the start date has to be read before the
    // second search moves it on.
    if (!PerTable.findKey({vt::Value(s)})) return;
    const vt::Date begin = PerTable["BeginDatum"].asDate();
    if (!PerTable.findKey({vt::Value(e)})) return;
    const vt::Date end = PerTable["EindDatum"].asDate();
    // Both dates go into the filters below, so a period without one stops the print.
    if (begin.isNull() || end.isNull()) return;

    LegRestriction restriction(TransTable);
    // The first pass takes the legs strictly before the start date, for the current debtor only,
    // because of the master link.
    restriction.set("( Datum < " + vt::filterLiteral(begin.toShort()) + " )");
    vt::Money opening;
    // The field positions are looked up once and the rows are then read by number. Debit less
    // credit means that a positive result is owed by the debtor: debits of 500 and credits of 200
    // give 300.
    for (int row = 0, debit = TransTable.fieldIndex("Debiet"), credit = TransTable.fieldIndex("Krediet");
         row < TransTable.recordCount(); ++row)
        opening += TransTable.valueAt(row, debit).toMoney() - TransTable.valueAt(row, credit).toMoney();
    // Both ends are included here while the first pass stopped short of the start date, so a leg
    // dated on the start date is printed and not also counted in the starting balance. This
    // restriction has to stay on while the report reads TransTable.
    restriction.set("( Datum >= " + vt::filterLiteral(begin.toShort()) + " ) and ( Datum <= " +
                    vt::filterLiteral(end.toShort()) + " )");

    // Clears the heading row on every way out. Locals are destroyed in reverse order: first the
    // report, then this row, and last the restriction on the legs, so the report never outlives
    // what it reads.
    struct HeadingRow {
        vt::ledger::HeadingRecord& record;
        ~HeadingRow() {
            record.deleteRow();
            record.close();
        }
    } heading{CDS_StaatForm};
    CDS_StaatForm.open();
    CDS_StaatForm.edit();
    const vt::ledger::StatementOpening o = vt::ledger::statementOpening(opening);
    CDS_StaatForm.setText("BeginDt", o.debit);
    CDS_StaatForm.setText("BeginKt", o.credit);
    // The starting balance is dated the day before the range: for a start on 1 March 2024 it shows
    // 29 February.
    CDS_StaatForm.setText("BeginDatum", qs(begin.addDays(-1).toShort()));
    CDS_StaatForm.setText("DatumLabel", reference.left(kDateLabelWidth));
    CDS_StaatForm.post();

    vt::Dataset* company = FormRegistreer && FormRegistreer->Table1.active() ? &FormRegistreer->Table1 : nullptr;
    const std::unique_ptr<vt::report::Report> r =
        vt::ledger::makeDebtorStatementReport(TransTable, GBTable, DetTable, company, CDS_StaatForm);
    vt::report::showPreview(*r, this);
}

// Lets the user pick an account in the search window and moves GBTable to it, which also changes
// the debtor that will be printed. Cancelling leaves the current account alone.
void TStateForm::BitBtn1Click() {
    if (!GBZoemForm || !GBTable.active()) return;
    GBZoemForm->showModal();
    if (!GBZoemForm->OK) return;
    const std::string no = GBZoemForm->LookupTableGBRek().asString();
    if (!GBTable.locate("GBRek", {vt::Value(no)}))
        vt::messageDlg("Account not found.", vt::MsgType::Warning, vt::Buttons::Ok);
}

void TStateForm::Button1Click() { close(); }

// ------------------------------------------------------------------------------------ printed layout

namespace vt::ledger {

// Puts the balance on one side and leaves the other empty. A balance of -250.50 becomes "R 250.50"
// as credit, without its sign; zero counts as debit, so a starting amount is always printed.
StatementOpening statementOpening(Money balance) {
    StatementOpening o;
    if (balance < Money()) o.credit = "R " + qs(balance.abs().toString(2));
    else
        o.debit = "R " + qs(balance.toString(2));
    return o;
}

namespace {

using report::BandKind;

constexpr double kWidth = 190;  // A4 portrait inside margins of 10 mm
// The leg columns: date, reference, details, debit, credit.
constexpr double kColX[] = {0, 24, 54, 130, 160};
// Each left edge above is the sum of the widths before it, for example 24 + 30 = 54 for the
// details, and the widths add up to 190. Change both arrays together.
constexpr double kColW[] = {24, 30, 76, 30, 30};

// Has to hold every field used in a [Firma...] expression below, because these names are given
// empty values when there is no company.
const char* const kCompanyFields[] = {"Naam", "Adreslyn1", "Adreslyn2", "Adreslyn3", "Poskode",
                                      "Tel",  "Fax",       "Sel",       "BTWRegNr"};

}  // namespace

// Company, debtor, column headings and starting balance all sit in the page header, so they are
// repeated on each page. The legs form the data band between that and the buckets in the footer.
std::unique_ptr<report::Report> makeDebtorStatementReport(Dataset& legs, Dataset& debtor, Dataset& details,
                                                          Dataset* company, const HeadingRecord& heading) {
    auto r = std::make_unique<report::Report>("FR_StaatForm");
    r->setTitle("Statement");
    r->page = report::PageSetup{};
    const QString rec = qs(heading.reportName()) + ".";
    // Returns a pointer so that callers can go on styling the object. Size 9 is the default, and a
    // later size() call replaces it.
    auto text = [](report::Band& b, double x, double y, double w, double h, const QString& t, const QString& name) {
        return &b.addText({x, y, w, h}, t).name(name).size(9);
    };

    // Everything in this band is placed by hand. The lowest item, the starting line, ends at 87 +
    // 5.5 = 92.5 mm, so anything added below it needs a taller band.
    report::Band& head = r->addBand(BandKind::PageHeader, 95);

    // The company, framed.
    head.addBox({0, 0, 125, 36}, 0.3);
    text(head, 2, 1.5, 121, 6.5, "[Firma.Naam]", "FirmaNaam")->size(12).bold();
    const char* address[] = {"Adreslyn1", "Adreslyn2", "Adreslyn3", "Poskode"};
    for (int i = 0; i < 4; ++i)
        text(head, 2, 9 + i * 5, 62, 5, QString("[Firma.%1]").arg(address[i]), QString("Firma%1").arg(address[i]));
    const char* phoneLabels[] = {"Tel:", "Fax:", "Cell:"};
    const char* phones[] = {"Tel", "Fax", "Sel"};
    // The three lines start at 9, 14 and 19 mm and end at 24, just above the VAT caption at 24.5.
    for (int i = 0; i < 3; ++i) {
        text(head, 66, 9 + i * 5, 12, 5, phoneLabels[i], QString("FirmaLabel%1").arg(phones[i]));
        text(head, 78, 9 + i * 5, 45, 5, QString("[Firma.%1]").arg(phones[i]), QString("Firma%1").arg(phones[i]));
    }
    text(head, 66, 24.5, 57, 5, "VAT Registration", "FirmaLabelBTW");
    text(head, 66, 29.5, 57, 5, "[Firma.BTWRegNr]", "FirmaBTWRegNr");

    // The title and the reference date.
    text(head, 130, 0, 60, 10, "STATEMENT", "Title")->size(18).bold().right();
    text(head, 130, 16, 60, 6, "Date", "DateLabel")->bold().center().frame(report::FrameAll, 0.3).fill(QColor(235, 235, 235));
    text(head, 130, 22, 60, 7, "[" + rec + "DatumLabel]", "DatumLabel")->size(10).center().frame(report::FrameAll, 0.3);

    // The debtor, framed.
    head.addBox({0, 40, kWidth, 34}, 0.3);
    text(head, 2, 41.5, 30, 6, "[GBTable.GBRek]", "GBRek")->size(11).bold();
    text(head, 32, 41.5, 156, 6, "[GBTable.Rekening]", "Rekening")->size(11).bold();
    for (int i = 0; i < 4; ++i)
        text(head, 2, 49 + i * 5, 90, 5, QString("[DetTable.%1]").arg(address[i]), QString("Det%1").arg(address[i]));
    const char* debtorLabels[] = {"Tel:", "Fax:", "Cell:", "E-Mail:"};
    // The details table has its own field names, Faks where the company has Fax, so the company's
    // list cannot be used here.
    const char* debtorFields[] = {"Tel", "Faks", "Sel", "Epos"};
    for (int i = 0; i < 4; ++i) {
        text(head, 100, 49 + i * 5, 15, 5, debtorLabels[i], QString("DetLabel%1").arg(debtorFields[i]));
        text(head, 115, 49 + i * 5, 73, 5, QString("[DetTable.%1]").arg(debtorFields[i]),
             QString("Det%1").arg(debtorFields[i]));
    }

    // The column heading, framed, and the starting line under it.
    const char* captions[] = {"Date", "Reference", "Details", "Debit", "Credit"};
    for (int i = 0; i < 5; ++i) {
        report::TextObject* t = text(head, kColX[i], 78, kColW[i], 7, captions[i], QString("Head%1").arg(captions[i]));
        t->bold().frame(report::FrameAll, 0.3).fill(QColor(235, 235, 235)).padding(1.5);
        // Columns 3 and 4 are debit and credit, set to the right to stand over their amounts.
        if (i >= 3) t->right();
    }
    text(head, kColX[0], 87, kColW[0], 5.5, "[" + rec + "BeginDatum]", "BeginDatum")->padding(1.5);
    text(head, kColX[2], 87, kColW[2], 5.5, "Starting balance", "StartLabel")->padding(1.5);
    // BeginDt and BeginKt arrive as finished text with "R " in front, so they take no money
    // format; one of the two is empty.
    text(head, kColX[3], 87, kColW[3], 5.5, "[" + rec + "BeginDt]", "BeginDt")->right().padding(1.5);
    text(head, kColX[4], 87, kColW[4], 5.5, "[" + rec + "BeginKt]", "BeginKt")->right().padding(1.5);

    // One line per leg; an empty side prints empty.
    report::MoneyFormat side;
    side.blankWhenZero = true;
    const Qt::Alignment top = Qt::AlignLeft | Qt::AlignTop;
    report::Band& data = r->addBand(BandKind::MasterData, 5.5);
    // In the order of the column arrays, since the index picks both the field and its place.
    const char* legFields[] = {"Datum", "Faktuur", "Besonderhede", "Debiet", "Krediet"};
    for (int i = 0; i < 5; ++i) {
        report::TextObject& t =
            data.addText({kColX[i], 0.5, kColW[i], 4.5}).field(legFields[i]).name(legFields[i]).size(9).align(top).padding(1.5);
        // Only the details may run over several lines, and the row grows with them.
        if (i == 2) t.wrap().grow();
        if (i >= 3) t.right().money(side);
    }

    // The stored buckets, oldest first, at the foot of every page.
    report::Band& footer = r->addBand(BandKind::PageFooter, 18);
    const char* bucketCaptions[] = {"120 + Days", "90 Days", "60 Days", "30 Days", "Current", "Total"};
    // Must stay in step with the captions above. Totaal has to be last, as the index also decides
    // which cell may be blank.
    const char* bucketFields[] = {"Dae120", "Dae90", "Dae60", "Dae30", "Huidig", "Totaal"};
    // Six equal cells across the page, about 31.7 mm each.
    const double cell = kWidth / 6;
    for (int i = 0; i < 6; ++i) {
        text(footer, i * cell, 4, cell, 6, bucketCaptions[i], QString("Foot%1").arg(bucketFields[i]))
            ->bold()
            .center()
            .frame(report::FrameAll, 0.3)
            .fill(QColor(235, 235, 235));
        report::MoneyFormat f;
        f.blankWhenZero = i < 5;  // an empty bucket stays empty; the total always shows
        text(footer, i * cell, 10, cell, 7, QString("[GBTable.%1]").arg(bucketFields[i]),
             QString("Bucket%1").arg(bucketFields[i]))
            ->size(10)
            .center()
            .frame(report::FrameAll, 0.3)
            .money(f);
    }

    // The legs drive the data band, one line for each row left by the caller's filter.
    r->setDataset(legs, "FRDS_Trans");
    // The names given here and below are the prefixes used in the bracketed expressions, so both
    // have to change together.
    r->addDataset("GBTable", debtor);
    r->addDataset("DetTable", details);
    // Without a company each field becomes an empty variable, so the expressions in the frame
    // still find a value and print nothing.
    if (company) r->addDataset("Firma", *company);
    else
        for (const char* f : kCompanyFields) r->setVariable(QString("Firma.%1").arg(f), Value(std::string()));
    heading.addTo(*r);
    return r;
}

}  // namespace vt::ledger
