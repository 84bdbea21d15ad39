/*
 * Shows the period rows of the open year for editing and can replace them all with a computed
 * year. The confirmed button and BitBtn2Click both lead to Generate, which takes month and year
 * from the two inputs, has periodLayout compute the dates, then deletes and writes the rows in one
 * transaction. Redigeer gates inserts and deletes: the dataset's hooks refuse them unless Generate
 * has raised it.
 */
#include "PeriodeOpstelF.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "Connection.h"
#include "DataUnit.h"
#include "Dialogs.h"

TPeriodeOpstelForm* PeriodeOpstelForm = nullptr;

namespace {

// Century years count only when divisible by 400: February has 28 days in 1900 but 29 in 2000.
bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, since it indexes the table directly.
int daysOfMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// The date must exist, because the result is dereferenced without a test; periodLayout passes only
// first and last days of months.
vt::Date ymd(int y, int m, int d) { return *vt::Date::fromYmd(y, m, d); }

// The period number is not for typing: its column is drawn on a pale background.
class PaleColumn : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call comes first because it fills the option from the model, background
        // included, and could overwrite the colour.
        QStyledItemDelegate::initStyleOption(option, index);
        option->backgroundBrush = QColor(236, 236, 228);
    }
};

}  // namespace

// For month 3 of 2000, period 1 is 1 to 31 March 2000, period 10 is December, and the month then
// wraps to January 2001 for period 11. Period 12 ends on 28 February 2001, and period 0 runs from
// 1 March 1999 to 29 February 2000.
std::array<PeriodDates, 13> periodLayout(int startMonth, int startYear) {
    std::array<PeriodDates, 13> out;
    int m = startMonth, y = startYear;
    for (int n = 1; n <= 12; ++n) {
        out[n - 1] = {n, ymd(y, m, 1), ymd(y, m, daysOfMonth(y, m))};
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    // Ending one day before period 1 leaves no gap or overlap, and gets a leap day right without
    // looking up the month's length.
    out[12] = {0, ymd(startYear - 1, startMonth, 1), ymd(startYear, startMonth, 1).addDays(-1)};
    return out;
}

TPeriodeOpstelForm::TPeriodeOpstelForm(QWidget* owner) : vt::Form(owner, "PeriodeOpstelForm") {
    setWindowTitle("Period Setup");
    PerTable.setBoundFields({"PeriodeNr", "BeginDatum", "EindDatum"});
    // Sorting by number lists period 0 first, although periodLayout puts it last.
    PerTable.setIndexFieldNames("PeriodeNr");
    // Outside the generator the thirteen rows are fixed: an insert or a delete is refused silently.
    PerTable.beforeInsert = [this](vt::Dataset&) {
        if (!Redigeer) throw vt::Abort();
    };
    PerTable.beforeDelete = [this](vt::Dataset&) {
        if (!Redigeer) throw vt::Abort();
    };

    DataSource1 = new vt::DataSource(this, "DataSource1");
    DataSource1->setDataset(&PerTable);

    auto* layout = new QVBoxLayout(this);
    DBNavigator1 = new vt::DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(DataSource1);
    DBNavigator1->setVisibleButtons({vt::NavButton::First, vt::NavButton::Prior, vt::NavButton::Next,
                                     vt::NavButton::Last, vt::NavButton::Post, vt::NavButton::Cancel});
    layout->addWidget(DBNavigator1);
    DBGrid1 = new vt::DBGrid(this, "DBGrid1");
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setColumns({{"PeriodeNr", "Period Nr", 70, true}, {"BeginDatum", "Start Date", 110},
                         {"EindDatum", "End Date", 110}});
    DBGrid1->setItemDelegateForColumn(0, new PaleColumn(DBGrid1));
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(DBGrid1, 1);

    Label1 = new QLabel("Period 0 : Previous year", this);
    Label1->setObjectName("Label1");
    Label2 = new QLabel("Period 0 is used for start balances", this);
    Label2->setObjectName("Label2");
    layout->addWidget(Label1);
    layout->addWidget(Label2);

    GroupBox1 = new QGroupBox("Generate Periods", this);
    GroupBox1->setObjectName("GroupBox1");
    auto* gen = new QGridLayout(GroupBox1);
    Label3 = new QLabel("Start month", GroupBox1);
    Label3->setObjectName("Label3");
    MaandList = new QComboBox(GroupBox1);
    MaandList->setObjectName("MaandList");
    // Generate uses the list index plus one as the month number, so the items must stay in
    // calendar order.
    MaandList->addItems({"Januarie", "Februarie", "March", "April", "May", "June", "July", "August", "September",
                         "October", "November", "December"});
    Label4 = new QLabel("Start year", GroupBox1);
    Label4->setObjectName("Label4");
    JaarUpDown = new QSpinBox(GroupBox1);
    JaarUpDown->setObjectName("JaarUpDown");
    JaarUpDown->setRange(1900, 2500);
    JaarUpDown->setValue(2000);
    JaarUpDown->setGroupSeparatorShown(false);
    GenerateButton = new QPushButton("Generate", GroupBox1);
    GenerateButton->setObjectName("GenerateButton");
    gen->addWidget(Label3, 0, 0);
    gen->addWidget(MaandList, 0, 1);
    gen->addWidget(Label4, 1, 0);
    gen->addWidget(JaarUpDown, 1, 1);
    gen->addWidget(GenerateButton, 2, 1);
    layout->addWidget(GroupBox1);

    auto* bottom = new QHBoxLayout();
    BitBtn2 = new QPushButton("YearEndFunction", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setVisible(false);
    CloseButton = new QPushButton(this);
    CloseButton->setObjectName("CloseButton");
    CloseButton->setIcon(QIcon::fromTheme("window-close", style()->standardIcon(QStyle::SP_DialogCloseButton)));
    CloseButton->setIconSize(QSize(24, 24));
    CloseButton->setToolTip("Close");
    bottom->addStretch(1);
    bottom->addWidget(BitBtn2);
    bottom->addWidget(CloseButton);
    layout->addLayout(bottom);

    connect(GenerateButton, &QPushButton::clicked, this, &TPeriodeOpstelForm::GenerateButtonClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TPeriodeOpstelForm::BitBtn2Click);
    connect(CloseButton, &QPushButton::clicked, this, &TPeriodeOpstelForm::CloseButtonClick);

    // With no open year PerTable stays closed, and Generate returns at once until a caller binds
    // and opens it.
    if (FormData && FormData->ConnectionYear.connected()) {
        PerTable.setConnection(&FormData->ConnectionYear);
        PerTable.open();
    }
    MaandList->setCurrentIndex(0);
    Redigeer = false;
    PeriodeOpstelForm = this;
    resize(380, 520);
    created();
}

TPeriodeOpstelForm::~TPeriodeOpstelForm() {
    // A newer instance may have taken over the global pointer, so it is cleared only when it still
    // points here.
    if (PeriodeOpstelForm == this) PeriodeOpstelForm = nullptr;
    // The data source, a child, outlives the member PerTable during destruction and must not keep
    // pointing at it.
    DataSource1->setDataset(nullptr);
    PerTable.close();
}

void TPeriodeOpstelForm::GenerateButtonClick() {
    if (vt::messageDlg("Remove current periods to generate new ones?", vt::MsgType::Confirmation,
                       vt::Buttons::YesNo) != vt::mrYes)
        return;
    Generate();
}

void TPeriodeOpstelForm::BitBtn2Click() { Generate(); }

void TPeriodeOpstelForm::CloseButtonClick() { close(); }

void TPeriodeOpstelForm::Generate() {
    if (!PerTable.active() || !PerTable.connection()) return;
    // Raises Redigeer for the rest of Generate. The destructor lowers it on every way out, so a
    // failed run cannot leave the rows open to inserts and deletes.
    struct EditWindow {
        bool& flag;
        explicit EditWindow(bool& f) : flag(f) { flag = true; }
        ~EditWindow() { flag = false; }
    } editing(Redigeer);
    const auto periods = periodLayout(MaandList->currentIndex() + 1, JaarUpDown->value());
    try {
        // All thirteen rows are replaced, or the old ones stay.
        vt::Transaction tx(*PerTable.connection());
        // A half-finished edit is dropped, so that the deletions start from browse state.
        if (PerTable.state() != vt::DatasetState::Browse) PerTable.cancel();
        PerTable.first();
        // A refused deletion has to leave the loop by throwing, as the table would otherwise never
        // become empty.
        while (!PerTable.isEmpty())
            if (!PerTable.remove()) throw vt::Abort();
        for (const PeriodDates& p : periods) {
            PerTable.append();
            PerTable.field("PeriodeNr").setInteger(p.nr);
            PerTable.field("BeginDatum").setDate(p.begin);
            PerTable.field("EindDatum").setDate(p.end);
            if (!PerTable.post()) throw vt::Abort();
        }
        // Reached only when every row was posted; a throw before this point skips the commit.
        tx.commit();
    } catch (const vt::Abort&) {
    } catch (const std::exception& e) {
        // A vt::Abort ends the run without a message; only other exceptions are reported.
        vt::messageDlg(QString::fromStdString(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
    }
    PerTable.first();
}
