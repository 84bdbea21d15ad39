/*
 * Shows the age analysis of debtors or creditors in a read-only grid, calculates it up to a chosen
 * period and prints it. The constructor sets up the datasets and controls; formCreate() opens the
 * datasets and fills the period list. Calculating takes the period number out of the chosen list
 * line and has storeAgeBuckets() work on GBTable and TransTable, while the total is a calculated
 * field that is summed for display. Kred switches between the two sides and is read by the window
 * title and the calculation. The report built at the end works on the same GBTable as the grid.
 */
#include "OuderdomF.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "AgeAnalysis.h"
#include "Connection.h"
#include "DataControls.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "GBZoemUnit.h"
#include "PreviewWindow.h"
#include "RegistreerUnit.h"
#include "Report.h"

TOuderdomForm* OuderdomForm = nullptr;

namespace {

// Read by both the total and the print test. A name added here also needs a place among the bound
// fields, the grid columns and the columns of the report.
const char* const kBuckets[] = {"Huidig", "Dae30", "Dae60", "Dae90", "Dae120"};

QString qs(const std::string& s) { return QString::fromStdString(s); }

QToolButton* glyphButton(QWidget* parent, const char* name, const QString& caption, const char* themeIcon,
                         QStyle::StandardPixmap fallback) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    QIcon icon = QIcon::fromTheme(QLatin1String(themeIcon));
    // An icon theme may lack the name or be absent altogether; the style's own picture then stands
    // in.
    b->setIcon(icon.isNull() ? parent->style()->standardIcon(fallback) : icon);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setMinimumHeight(28);
    return b;
}

QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Qt makes push buttons in a dialog auto-default, so Enter could press one unasked; this turns
    // that off.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

TOuderdomForm::TOuderdomForm(QWidget* owner) : vt::Form(owner, "OuderdomForm") {
    GBTable.setIndexFieldNames("GBRek");
    GBTable.setBoundFields(
        {"GBRek", "Rekening", "Hoev", "Debiet", "Krediet", "Huidig", "Dae30", "Dae60", "Dae90", "Dae120"});
    // Left out of the bound fields above because it is worked out in GBTableCalcFields() and not
    // read from the table.
    GBTable.addCalcField("Totaal", vt::FieldKind::Money);
    GBTable.onCalcFields = [this](vt::Dataset& ds) { GBTableCalcFields(ds); };
    TransTable.setIndexFieldNames("GBRek;Datum");
    // Ties the legs to the current account of GBTable. The index starts with the linking field,
    // and puts the legs of one account in date order.
    TransTable.setMaster(&GBTable, "GBRek", "GBRek");
    PerTable.setIndexFieldNames("PeriodeNr");
    // Nothing here adds or removes periods.
    PerTable.beforeInsert = [](vt::Dataset&) { throw vt::Abort(); };
    PerTable.beforeDelete = [](vt::Dataset&) { throw vt::Abort(); };
    DataSource1 = new vt::DataSource(this, "DataSource1");
    DataSource1->setDataset(&GBTable);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    SpeedButton1 = glyphButton(this, "SpeedButton1", "Calculate", "accessories-calculator", QStyle::SP_BrowserReload);
    SpeedButton2 = glyphButton(this, "SpeedButton2", "Print", "document-print", QStyle::SP_FileDialogDetailedView);
    BitBtn1 = pushButton(this, "BitBtn1", "Search");
    BitBtn1->setIcon(QIcon::fromTheme("edit-find", style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    Label1 = new QLabel("To period number", this);
    Label1->setObjectName("Label1");
    PerList = new QComboBox(this);
    PerList->setObjectName("PerList");
    PerList->setMinimumWidth(240);
    Label1->setBuddy(PerList);
    DBNavigator1 = new vt::DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(DataSource1);
    // Only the buttons that move between rows, in keeping with the read-only grid.
    DBNavigator1->setVisibleButtons(
        {vt::NavButton::First, vt::NavButton::Prior, vt::NavButton::Next, vt::NavButton::Last});
    top->addWidget(SpeedButton1);
    top->addWidget(SpeedButton2);
    top->addWidget(BitBtn1);
    top->addSpacing(16);
    top->addWidget(Label1);
    top->addWidget(PerList);
    top->addStretch(1);
    top->addWidget(DBNavigator1);
    layout->addLayout(top);

    DBGrid1 = new vt::DBGrid(this, "DBGrid1");
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setColumns({{"GBRek", "GLAcc", 70},
                         {"Rekening", "Account", 230},
                         {"Huidig", "Current", 95},
                         {"Dae30", "30 Days", 95},
                         {"Dae60", "60 Days", 95},
                         {"Dae90", "90 Days", 95},
                         {"Dae120", "120 Days", 95},
                         {"Totaal", "Total", 100}});
    // The window writes the buckets and nothing else.
    DBGrid1->setReadOnly(true);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setMinimumSize(920, 380);
    layout->addWidget(DBGrid1, 1);

    Button1 = pushButton(this, "Button1", "Exit");
    layout->addLayout(vt::buttonRow({Button1}));
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a dialog border

    connect(SpeedButton1, &QToolButton::clicked, this, &TOuderdomForm::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TOuderdomForm::SpeedButton2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TOuderdomForm::BitBtn1Click);
    connect(Button1, &QPushButton::clicked, this, &TOuderdomForm::Button1Click);
    OuderdomForm = this;
    created();
}

TOuderdomForm::~TOuderdomForm() {
    // Cleared only while it still points to this form; a form constructed later has put its own
    // address there.
    if (OuderdomForm == this) OuderdomForm = nullptr;
    // The controls let go of the accounts before the datasets go.
    DataSource1->setDataset(nullptr);
    TransTable.close();
    PerTable.close();
    GBTable.close();
    // The members are destroyed after this body, so the link is cut here and TransTable no longer
    // refers to GBTable by then.
    TransTable.setMaster(nullptr, {}, {});
}

// The datasets have to be open before the period list, which reads PerTable. Kred is put back to
// false here, so a caller that wants creditors sets it after this and before the form is shown.
void TOuderdomForm::formCreate() {
    bindDatasets();
    Kred = false;
    fillPeriodList();
}

void TOuderdomForm::bindDatasets() {
    vt::Connection* year = FormData ? &FormData->ConnectionYear : nullptr;
    // Without a connected year the datasets stay closed, which is why the other methods test
    // active() before they use them.
    if (!year || !year->connected()) return;
    // GBTable is opened before TransTable, which takes its account from it.
    for (vt::Dataset* d : {&GBTable, &PerTable, &TransTable}) {
        d->setConnection(year);
        d->open();
    }
}

void TOuderdomForm::fillPeriodList() {
    // Emptied even when PerTable is closed, so no lines of an earlier filling remain.
    PerList->clear();
    if (!PerTable.active()) return;
    for (PerTable.first(); !PerTable.eof(); PerTable.next())
        PerList->addItem(QString::number(PerTable["PeriodeNr"].asInteger()) + " - (" +
                         qs(PerTable["BeginDatum"].asDate().toShort()) + " to " +
                         qs(PerTable["EindDatum"].asDate().toShort()) + ")");
    // Selects the first period, or nothing at all (-1) when the table has none.
    PerList->setCurrentIndex(PerList->count() > 0 ? 0 : -1);
}

void TOuderdomForm::formShow() { setWindowTitle(Kred ? "Creditors" : "Debtors"); }

void TOuderdomForm::formClose(vt::CloseAction& action) {
    (void)action;
    // Once this is closed the handlers for calculating, printing and searching return at once. The
    // destructor closes the three datasets again for a form that goes without passing through
    // here.
    GBTable.close();
    PerTable.close();
    TransTable.close();
}

// Reads the number in front of the first dash. In "3 - (" and what follows, the dash is at index
// 2, "3 " is trimmed to "3" and the result is 3. Without a dash, or with something other than a
// number before it, the result is -1, which the caller treats as no period.
int TOuderdomForm::periodOfEntry(const QString& entry) {
    const qsizetype dash = entry.indexOf(QLatin1Char('-'));
    if (dash < 0) return -1;
    bool ok = false;
    const int p = entry.left(dash).trimmed().toInt(&ok);
    return ok ? p : -1;
}

// Works on the dataset it is handed and writes only the total: buckets of 100, 50, 0, 0 and 25
// give 175.
void TOuderdomForm::GBTableCalcFields(vt::Dataset& ds) {
    vt::Money total;
    for (const char* b : kBuckets) total += ds[b].asMoney();
    ds["Totaal"].setMoney(total);
}

void TOuderdomForm::SpeedButton1Click() {
    if (!GBTable.active() || !PerTable.active()) return;
    // The number comes from the text and not from the position in the list, as the two differ when
    // the periods do not start at 0 or leave a number out.
    const int p = PerList->currentIndex() < 0 ? -1 : periodOfEntry(PerList->currentText());
    const vt::ledger::AgePeriods periods = vt::ledger::readAgePeriods(PerTable);
    // The limits come before the index, so `ranges` is read only at 0 to 12. No selection, a
    // period 13 and a period without a range all end in the message, before any bucket is stored.
    if (p < 0 || p > 12 || !periods.ranges[static_cast<size_t>(p)]) {
        vt::messageDlg("There are no periods to calculate for", vt::MsgType::Information, vt::Buttons::Ok);
        return;
    }
    // Only the legs up to the end of the period count; the bucket function holds to that by itself.
    vt::ledger::storeAgeBuckets(GBTable, TransTable, periods, p,
                                Kred ? vt::ledger::AgeSide::Creditors : vt::ledger::AgeSide::Debtors);
    // Leaves PerTable on the calculated period, whichever row the reading of the ranges ended on.
    PerTable.locate("PeriodeNr", {vt::Value(p)});
}

void TOuderdomForm::SpeedButton2Click() {
    if (!GBTable.active()) return;
    // Stays null when the registration form does not exist or its table is closed; the report
    // accepts that and takes the company name from a variable instead.
    vt::Dataset* company = FormRegistreer && FormRegistreer->Table1.active() ? &FormRegistreer->Table1 : nullptr;
    const std::unique_ptr<vt::report::Report> r = vt::ledger::makeAgeAnalysisReport(GBTable, company);
    // The report is owned by this method and is destroyed when it returns.
    vt::report::showPreview(*r, this);
}

void TOuderdomForm::BitBtn1Click() {
    if (!GBZoemForm || !GBTable.active()) return;
    GBZoemForm->showModal();
    // If the search was left without OK, the grid stays on its row.
    if (!GBZoemForm->OK) return;
    const std::string no = GBZoemForm->LookupTableGBRek().asString();
    // The account picked in the search need not be among the rows of GBTable, so a failed locate
    // is reported.
    if (!GBTable.locate("GBRek", {vt::Value(no)}))
        vt::messageDlg("Account not found", vt::MsgType::Warning, vt::Buttons::Ok);
}

void TOuderdomForm::Button1Click() { close(); }

// ------------------------------------------------------------------------------------ printed layout

namespace vt::ledger {

namespace {

using report::BandKind;

// Column edges in millimetres from the left margin: account, name, five buckets and the total.
constexpr double kAccW = 24, kNameW = 85, kAmountW = 28;
// 24 + 85 + 6 * 28 = 277 mm.
constexpr double kWidth = kAccW + kNameW + 6 * kAmountW;
// Left edge of amount column i: 109 mm for the first bucket (0) and 249 mm for the total (5),
// which ends at 277.
double amountX(int i) { return kAccW + kNameW + i * kAmountW; }

// Tests for null and not for zero, so an account whose buckets are all stored as 0 is still
// printed.
bool hasBucket(const report::RowContext& row) {
    for (const char* b : kBuckets)
        if (!row.value(b).isNull()) return true;
    return false;
}

}  // namespace

// Headings, row amounts and sums are placed by three loops over the same index 0 to 5, so
// `captions` and `amounts` have to keep the same order.
std::unique_ptr<report::Report> makeAgeAnalysisReport(Dataset& accounts, Dataset* company) {
    auto r = std::make_unique<report::Report>("FR_Ouderdom");
    r->setTitle("Age analysis");
    // The columns together are wider than the 210 mm of an upright A4 sheet.
    r->page.orientation = report::Orientation::Landscape;

    report::Band& title = r->addBand(BandKind::ReportTitle, 17);
    // The name in brackets is filled from whichever source is attached near the end of this
    // function.
    title.addText({0, 0, kWidth, 8}, "[Firma.Naam]").name("Naam").size(14).bold().center();
    title.addText({0, 8, kWidth, 7}, "Age analysis").name("Title").size(12).bold().center();

    report::Band& head = r->addBand(BandKind::PageHeader, 9);
    const QString captions[] = {"Current", "30 Days", "60 Days", "90 Days", "120 Days +", "Total"};
    head.addText({0, 1, kAccW, 7}, "LBAcc").name("HeadAcc").size(10).bold();
    head.addText({kAccW, 1, kNameW, 7}, "Account").name("HeadName").size(10).bold();
    for (int i = 0; i < 6; ++i)
        head.addText({amountX(i), 1, kAmountW, 7}, captions[i])
            .name(QString("Head%1").arg(i))
            .size(10)
            .bold()
            .right()
            .padding(1.5);
    head.addHLine(0.8, 0, kWidth, 0.3);
    head.addHLine(8.2, 0, kWidth, 0.3);

    report::MoneyFormat bucket;
    // Applies to the five buckets only; the total, at index 5, gets the default format.
    bucket.blankWhenZero = true;
    // An account name may wrap and make its row grow; aligned to the top, the number and amounts
    // stay beside its first line.
    const Qt::Alignment top = Qt::AlignLeft | Qt::AlignTop;
    report::Band& data = r->addBand(BandKind::MasterData, 5.5);
    data.addText({0, 0.5, kAccW, 4.5}).field("GBRek").name("GBRek").size(10).align(top);
    data.addText({kAccW, 0.5, kNameW, 4.5}).field("Rekening").name("Rekening").size(10).align(top).wrap().grow();
    const char* amounts[] = {"Huidig", "Dae30", "Dae60", "Dae90", "Dae120", "Totaal"};
    for (int i = 0; i < 6; ++i)
        data.addText({amountX(i), 0.5, kAmountW, 4.5})
            .field(amounts[i])
            .name(amounts[i])
            .size(10)
            .align(top)
            .right()
            .padding(1.5)
            .money(i < 5 ? bucket : report::MoneyFormat{});

    report::Band& totals = r->addBand(BandKind::Summary, 9);
    // Runs from 109 to 277 mm, over the amounts only.
    totals.addHLine(1, amountX(0), kWidth, 0.3);
    // The sums read the same columns as the rows, so the last one adds up the row totals and
    // agrees with the five bucket sums together.
    for (int i = 0; i < 6; ++i)
        totals.addText({amountX(i), 2, kAmountW, 6})
            .name(QString("Sum%1").arg(amounts[i]))
            .size(10)
            .bold()
            .right()
            .padding(1.5)
            .money()
            .sum(amounts[i]);

    report::Band& footer = r->addBand(BandKind::PageFooter, 8);
    footer.addHLine(1, 0, kWidth, 0.2);
    footer.addText({0, 2, kWidth / 2, 5.5}, "Page: [Page#]").name("PageNo").size(9);
    footer.addText({kWidth / 2, 2, kWidth / 2, 5.5}, "Printed: [Date], [Time]").name("Printed").size(9).right();

    r->setDataset(accounts, "FRDS_Ouderdom");
    // Firma.Naam is supplied either way, as a field of this dataset or as a variable of the same
    // name, so the title has a source for it.
    if (company) r->addDataset("Firma", *company);
    else
        r->setVariable("Firma.Naam", Value(std::string()));
    // Only the accounts that carry a bucket are printed, and only they are summed.
    r->onBeforeRow = [](report::RowContext& row) { row.visible = hasBucket(row); };
    return r;
}

}  // namespace vt::ledger
