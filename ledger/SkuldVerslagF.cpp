/*
 * Shows the projected balances in a read-only grid and prints them as a landscape report. The grid
 * and the report read the same schedule through the data source given to the constructor, and the
 * grid's captions serve as the store for the period titles. Whoever opens the window sets those
 * titles and CurrentHeading before printing. Print copies both into the one-row CDS_Skuld record,
 * and the layout function refers to that record by name for its headings. The row lasts only as
 * long as the print call.
 */
#include "SkuldVerslagF.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "DataControls.h"
#include "PreviewWindow.h"
#include "RegistreerUnit.h"
#include "Report.h"

TSkuldVerslagForm* SkuldVerslagForm = nullptr;

namespace {

// Periods 0 to 12. The number must agree with the fields B0 to B12 of CDS_Skuld and of the
// schedule.
constexpr int kPeriods = 13;

// The same name, such as "B3" for period 3, picks the balance in the schedule and the heading in
// CDS_Skuld, so the two stay paired by period.
QString balanceField(int k) { return QString("B%1").arg(k); }

}  // namespace

TSkuldVerslagForm::TSkuldVerslagForm(vt::DataSource* schedule, QWidget* owner)
    : vt::Form(owner, "SkuldVerslagForm"), schedule_(schedule) {
    setWindowTitle("Debt Settlement Report");
    auto* layout = new QVBoxLayout(this);
    DBGrid1 = new vt::DBGrid(this, "DBGrid1");
    DBGrid1->setDataSource(schedule_);
    QList<vt::GridColumn> columns{{"GBRek", "GLAcc", 70}, {"Rekening", "Account", 200}};
    // The caption starts as the field name, so a period whose title is never set shows and prints
    // "B3" or the like.
    for (int k = 0; k < kPeriods; ++k) columns.push_back({balanceField(k), balanceField(k), 80});
    DBGrid1->setColumns(columns);
    DBGrid1->setReadOnly(true);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGrid1->setMinimumSize(1000, 380);
    layout->addWidget(DBGrid1, 1);

    BitBtn1 = new QPushButton("Back", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    BitBtn2 = new QPushButton("Print", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setIcon(QIcon::fromTheme("document-print", style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    for (QPushButton* b : {BitBtn1, BitBtn2}) b->setAutoDefault(false);
    layout->addLayout(vt::buttonRow({BitBtn2, BitBtn1}));
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a dialog border

    connect(BitBtn1, &QPushButton::clicked, this, &TSkuldVerslagForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TSkuldVerslagForm::BitBtn2Click);
    SkuldVerslagForm = this;
    created();
}

TSkuldVerslagForm::~TSkuldVerslagForm() {
    // The global is cleared only while it still points here, so a window created later keeps its
    // own entry.
    if (SkuldVerslagForm == this) SkuldVerslagForm = nullptr;
    // The data source belongs to the schedule window and is not deleted here, so the grid only
    // lets go of it.
    DBGrid1->setDataSource(nullptr);
}

// Two fixed columns, account and name, come before the balances: period 0 is column 2 and period
// 12 is column 14. A period outside the grid gives an empty string.
QString TSkuldVerslagForm::periodTitle(int k) const {
    const QList<vt::GridColumn>& columns = DBGrid1->columns();
    const int i = 2 + k;
    return k >= 0 && i < columns.size() ? columns[i].caption : QString();
}

// Works on a copy of the column list and hands the whole list back to the grid, as columns() is
// read here only through a const reference. A period outside the grid is ignored.
void TSkuldVerslagForm::setPeriodTitle(int k, const QString& title) {
    QList<vt::GridColumn> columns = DBGrid1->columns();
    const int i = 2 + k;
    if (k < 0 || i >= columns.size()) return;
    columns[i].caption = title;
    DBGrid1->setColumns(columns);
}

void TSkuldVerslagForm::BitBtn1Click() { close(); }

void TSkuldVerslagForm::BitBtn2Click() {
    vt::Dataset* schedule = schedule_ ? schedule_->dataset() : nullptr;
    if (!schedule || !schedule->active()) return;
    // Removes the heading row however the function is left, an exception included. It is declared
    // before the report, so the report is destroyed first and never outlives the row it refers to.
    struct HeadingRow {
        vt::ledger::HeadingRecord& record;
        ~HeadingRow() {
            record.deleteRow();
            record.close();
        }
    } heading{CDS_Skuld};
    CDS_Skuld.open();
    CDS_Skuld.edit();
    // Each heading is cut to 10 characters; "Mar 2024" has 8 and passes whole.
    for (int k = 0; k < kPeriods; ++k) CDS_Skuld.setText(balanceField(k).toStdString(), periodTitle(k).left(10));
    CDS_Skuld.setText("ReportTitle", "Debt Redemption Report for " + CurrentHeading);
    CDS_Skuld.post();
    // The company table is used only when its form exists and the table is open. Otherwise null is
    // passed and the report prints an empty company name.
    vt::Dataset* company = FormRegistreer && FormRegistreer->Table1.active() ? &FormRegistreer->Table1 : nullptr;
    const std::unique_ptr<vt::report::Report> r = vt::ledger::makeDebtSettlementReport(*schedule, company, CDS_Skuld);
    vt::report::showPreview(*r, this);
}

namespace vt::ledger {

namespace {

using report::BandKind;

// Column edges in millimetres from the left margin: account, name and the thirteen balances.
constexpr double kAccW = 17, kNameW = 52, kAmountW = 16.8;
constexpr double kWidth = kAccW + kNameW + kPeriods * kAmountW;
// Left edge of a balance column: period 0 starts at 17 + 52 = 69 mm and period 1 at 85.8 mm.
// Headings, amounts and sums all use it, which keeps them under one another.
double amountX(int k) { return kAccW + kNameW + k * kAmountW; }

}  // namespace

std::unique_ptr<report::Report> makeDebtSettlementReport(Dataset& schedule, Dataset* company,
                                                         const HeadingRecord& heading) {
    auto r = std::make_unique<report::Report>("FR_Skuld");
    r->setTitle("Debt Settlement Report");
    r->page.orientation = report::Orientation::Landscape;
    r->page.leftMm = r->page.rightMm = 5;
    r->page.topMm = r->page.bottomMm = 10;
    // The bracketed expressions below are built from the record's own report name, so they follow
    // it if it changes.
    const QString rec = QString::fromStdString(heading.reportName());

    report::Band& title = r->addBand(BandKind::ReportTitle, 16);
    title.addText({0, 0, kWidth, 8}, "[Firma.Naam]").name("Naam").size(14).bold().center();
    title.addText({0, 8, kWidth, 7}, "[" + rec + ".ReportTitle]").name("ReportTitle").size(12).bold().center();

    report::Band& head = r->addBand(BandKind::PageHeader, 8);
    head.addText({0, 1, kAccW, 6}, "LBAcc").name("HeadAcc").size(8).bold();
    head.addText({kAccW, 1, kNameW, 6}, "Account").name("HeadName").size(8).bold();
    for (int k = 0; k < kPeriods; ++k)
        head.addText({amountX(k), 1, kAmountW, 6}, "[" + rec + "." + balanceField(k) + "]")
            .name(QString("Head%1").arg(k))
            .size(8)
            .bold()
            .right()
            .padding(1);
    head.addHLine(0.5, 0, kWidth, 0.3);
    head.addHLine(7.5, 0, kWidth, 0.3);

    // This alignment includes AlignLeft, so the balance columns call right() after align(top), not
    // before it.
    const Qt::Alignment top = Qt::AlignLeft | Qt::AlignTop;
    report::Band& data = r->addBand(BandKind::MasterData, 5);
    data.addText({0, 0.5, kAccW, 4}).field("GBRek").name("GBRek").size(8).align(top);
    data.addText({kAccW, 0.5, kNameW, 4}).field("Rekening").name("Rekening").size(8).align(top);
    for (int k = 0; k < kPeriods; ++k)
        data.addText({amountX(k), 0.5, kAmountW, 4})
            .field(balanceField(k))
            .name(balanceField(k))
            .size(8)
            .align(top)
            .right()
            .padding(1)
            .money();

    report::Band& totals = r->addBand(BandKind::Summary, 8);
    totals.addHLine(1, amountX(0), kWidth, 0.3);
    // Each sum names the balance field of its own column, so the totals cover the rows that the
    // data band prints.
    for (int k = 0; k < kPeriods; ++k)
        totals.addText({amountX(k), 2, kAmountW, 5})
            .name("Sum" + balanceField(k))
            .size(8)
            .bold()
            .right()
            .padding(1)
            .money()
            .sum(balanceField(k));

    report::Band& footer = r->addBand(BandKind::PageFooter, 8);
    footer.addHLine(1, 0, kWidth, 0.2);
    footer.addText({0, 2, kWidth / 2, 5.5}, "Printed: [Date] [Time]").name("Printed").size(9);
    footer.addText({kWidth / 2, 2, kWidth / 2, 5.5}, "Page [Page#]").name("PageNo").size(9).right();

    r->setDataset(schedule, "FRDS_Skuld");
    // Without a company the variable takes the place of the dataset field, so that [Firma.Naam] in
    // the title still has a value.
    if (company) r->addDataset("Firma", *company);
    else
        r->setVariable("Firma.Naam", Value(std::string()));
    heading.addTo(*r);
    return r;
}

}  // namespace vt::ledger
