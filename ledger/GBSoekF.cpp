/*
 * Finds ledger legs whose reference or invoice number holds a typed text, lists them, and moves
 * the ledger's own views to a hit that is double-clicked. A search narrows the ledger's account
 * view to the chosen range, collects the numbers of the matching legs in one pass over a separate
 * leg dataset, then walks the accounts in range to list those legs in the ledger's order. The form
 * works on the ledger window's live datasets, so a scope object holds their filter and display
 * state and puts both back when the search ends, also by an exception. Events are handled during a
 * search, which is why a flag blocks closing the form and starting a second one.
 */
#include "GBSoekF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <climits>
#include <unordered_set>

#include "DataUnit.h"
#include "Dialogs.h"
#include "Filter.h"
#include "GrootbUnit.h"
#include "Progress.h"

TGBSoekForm* GBSoekForm = nullptr;

namespace vt::ledger {

namespace {
// Works on plain ASCII only, independent of the locale; unlike std::toupper it also takes negative
// char values without harm.
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

// Tells whether the text holds the needle regardless of case. Only the text is upper-cased here,
// so the caller must pass a needle already upper-cased, as SoekButtonClick does with Qt's toUpper.
// Plain ASCII text is compared in place without a copy; one byte beyond ASCII sends the whole text
// through Qt. An empty needle matches nothing, so a ticked box with no text finds no legs.
bool holdsUpper(std::string_view text, std::string_view upperNeedle) {
    if (upperNeedle.empty()) return false;
    for (char c : text) {
        // Where char is signed, the bytes of a multi-byte UTF-8 letter are negative; without the
        // cast this test would miss them.
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Letters beyond ASCII are upper-cased as Qt knows them.
            const QByteArray upper = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toUtf8();
            return std::string_view(upper.constData(), static_cast<size_t>(upper.size())).find(upperNeedle) !=
                   std::string_view::npos;
        }
    }
    const size_t n = upperNeedle.size();
    const char first = upperNeedle[0];
    // Written as i + n so that a needle longer than the text ends the loop at once; text.size() -
    // n would wrap around. With text "ab12" and needle "B1", i = 0 fails on the first letter and i
    // = 1 matches both.
    for (size_t i = 0; i + n <= text.size(); ++i) {
        if (upperAscii(text[i]) != first) continue;
        size_t k = 1;
        while (k < n && upperAscii(text[i + k]) == upperNeedle[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

// Position 51 of 200 gives "25.5 %". A count of zero is answered first, so nothing is divided by
// it, and the cast to double comes before the multiplication, so that a large position can't
// overflow an int.
QString searchPercentage(int position, int count) {
    if (count <= 0) return QStringLiteral("0.0 %");
    return QString::number(static_cast<double>(position) * 100.0 / count, 'f', 1) + QStringLiteral(" %");
}

}  // namespace vt::ledger

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The columns of the result list and their widths; 0 keeps the list's default.
struct ListColumn {
    const char* caption;
    int width;
};
// The first two columns are the account's; the others must stay in step with kLegFields, since a
// row's cells are filled by position.
constexpr ListColumn kColumns[] = {{"GBRek", 75}, {"Account", 120}, {"Date", 100},  {"Ref", 75},    {"Invoice", 75},
                                   {"Amt", 60},   {"Debit", 75},    {"Credit", 75}, {"Recon", 0},   {"Details", 250}};

// The leg fields a result row shows after the account's number and name, in the list's order; Nr last.
constexpr const char* kLegFields[] = {"Datum", "BetaalVerw", "Faktuur", "Hoev", "Debiet", "Krediet",
                                      "ReconBTW", "Besonderhede", "Nr"};

// However a search ends, the accounts view gets its own filter back, the bar and the label are cleared,
// and the ledger's grids follow their datasets again.
class SearchScope {
public:
    // The filter and its on/off state are copied in the initialiser list, so the scope must be
    // created before the search sets its own filter.
    SearchScope(TGBSoekForm& form, vt::Dataset& accounts, vt::Dataset& legs, bool& searching)
        : form_(form), accounts_(accounts), legs_(legs), searching_(searching), filter_(accounts.filter()),
          filtered_(accounts.filtered()) {
        searching_ = true;
        form_.SoekButton->setEnabled(false);
        accounts_.disableControls();
        legs_.disableControls();
    }
    // Runs on normal return and on an exception alike. By the time the button's handler shows an
    // error, the ledger's views are restored and the button works again.
    ~SearchScope() {
        // An exception leaving a destructor during unwinding would end the program, and it would
        // also skip the enabling of the controls below.
        try {
            accounts_.setFiltered(false);
            accounts_.setFilter(filter_);
            accounts_.setFiltered(filtered_);
        } catch (const std::exception&) {
            // The remembered filter was accepted before; it parses again.
        }
        legs_.enableControls();
        accounts_.enableControls();
        form_.P->setValue(0);
        form_.PersLabel->clear();
        form_.SoekButton->setEnabled(true);
        searching_ = false;
    }

private:
    TGBSoekForm& form_;
    vt::Dataset& accounts_;
    vt::Dataset& legs_;
    bool& searching_;
    std::string filter_;
    bool filtered_;
};

// Whether the text of field `field` of visible row `row` holds the upper-case `needle`.
bool holdsTextAt(const vt::Dataset& legs, int row, int field, std::string_view needle) {
    if (needle.empty()) return false;
    return vt::ledger::holdsUpper(legs.valueAt(row, field).toString(), needle);
}

}  // namespace

// Without a given ledger window the global one is used. That may be null too, so the handlers that
// need the ledger test ledger_ first.
TGBSoekForm::TGBSoekForm(QWidget* owner, TGrootbForm* ledger)
    : vt::Form(owner, "GBSoekForm"), ledger_(ledger ? ledger : GrootbForm) {
    setWindowTitle("Search");

    VerwCheck = new QCheckBox("Reference number", this);
    VerwCheck->setObjectName("VerwCheck");
    VerwCheck->setChecked(true);
    FaktCheck = new QCheckBox("Invoice number", this);
    FaktCheck->setObjectName("FaktCheck");
    VerwLabel = new QLabel("Reference number", this);
    VerwLabel->setObjectName("VerwLabel");
    VerwEdit = new QLineEdit(this);
    VerwEdit->setObjectName("VerwEdit");
    FaktLabel = new QLabel("Invoice number", this);
    FaktLabel->setObjectName("FaktLabel");
    FaktEdit = new QLineEdit(this);
    FaktEdit->setObjectName("FaktEdit");
    BeginList = new QComboBox(this);
    BeginList->setObjectName("BeginList");
    EindList = new QComboBox(this);
    EindList->setObjectName("EindList");
    for (QComboBox* list : {BeginList, EindList}) list->setMinimumWidth(260);
    SoekButton = vt::makeButton(this, "SoekButton", "Search");
    SoekButton->setDefault(true);
    VoltooiButton = vt::makeButton(this, "VoltooiButton", "Finish");
    P = new QProgressBar(this);
    P->setObjectName("P");
    P->setTextVisible(false);
    P->setRange(0, 100);
    P->setValue(0);
    PersLabel = new QLabel(this);
    PersLabel->setObjectName("PersLabel");
    PersLabel->setMinimumWidth(60);

    SList = new QTreeWidget(this);
    SList->setObjectName("SList");
    SList->setRootIsDecorated(false);
    SList->setUniformRowHeights(true);
    SList->setSelectionBehavior(QAbstractItemView::SelectRows);
    SList->setSelectionMode(QAbstractItemView::SingleSelection);
    SList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SList->setAllColumnsShowFocus(true);
    SList->setStyleSheet("QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }");
    QStringList captions;
    for (const ListColumn& c : kColumns) captions << c.caption;
    SList->setColumnCount(static_cast<int>(std::size(kColumns)));
    SList->setHeaderLabels(captions);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        if (kColumns[i].width > 0) SList->setColumnWidth(i, kColumns[i].width);

    auto* boxes = new QGridLayout;
    boxes->addWidget(VerwCheck, 0, 0);
    boxes->addWidget(FaktCheck, 1, 0);
    boxes->addWidget(VerwLabel, 0, 1);
    boxes->addWidget(VerwEdit, 0, 2);
    boxes->addWidget(FaktLabel, 1, 1);
    boxes->addWidget(FaktEdit, 1, 2);
    auto* startLabel = new QLabel("Start with account", this);
    auto* endLabel = new QLabel("End at account", this);
    boxes->addWidget(startLabel, 0, 3);
    boxes->addWidget(BeginList, 0, 4);
    boxes->addWidget(endLabel, 1, 3);
    boxes->addWidget(EindList, 1, 4);
    boxes->setColumnStretch(2, 1);

    auto* bar = new QHBoxLayout;
    bar->addWidget(P, 1);
    bar->addWidget(PersLabel);
    bar->addSpacing(12);
    bar->addWidget(SoekButton);
    bar->addWidget(VoltooiButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addLayout(bar);
    layout->addWidget(SList, 1);
    resize(1000, 560);

    // The clicked signal comes from the user, not from setChecked, so the ticks set above don't
    // run these handlers; formCreate brings the edits in line with them.
    connect(VerwCheck, &QCheckBox::clicked, this, [this] { VerwCheckClick(); });
    connect(FaktCheck, &QCheckBox::clicked, this, [this] { FaktCheckClick(); });
    // Exceptions must not pass through Qt's event loop, so they end here as a message.
    connect(SoekButton, &QPushButton::clicked, this, [this] {
        try {
            SoekButtonClick();
        } catch (const std::exception& e) {
            vt::messageDlg(qs(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
        }
    });
    connect(VoltooiButton, &QPushButton::clicked, this, [this] { VoltooiButtonClick(); });
    connect(SList, &QTreeWidget::itemDoubleClicked, this, [this] {
        try {
            SListDblClick();
        } catch (const std::exception& e) {
            vt::messageDlg(qs(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
        }
    });
    created();
}

TGBSoekForm::~TGBSoekForm() = default;

// Needs the constructor's widgets to exist. Without an open connection it returns early and both
// account lists stay empty.
void TGBSoekForm::formCreate() {
    setBoxOpen(VerwCheck, VerwLabel, VerwEdit);
    setBoxOpen(FaktCheck, FaktLabel, FaktEdit);
    KodeTable.setIndexFieldNames("GBRek");
    KodeTable.setBoundFields({"GBRek", "Rekening"});
    KodeTable.setConnection(FormData ? &FormData->ConnectionYear : nullptr);
    if (!KodeTable.connection() || !KodeTable.connection()->connected()) return;
    KodeTable.open();
    const int rek = KodeTable.fieldIndex("GBRek"), name = KodeTable.fieldIndex("Rekening");
    QStringList entries;
    // Each entry begins with the account number, because SoekButtonClick cuts the range limits
    // from the front of the chosen entry.
    for (int r = 0; r < KodeTable.recordCount(); ++r)
        entries << qs(KodeTable.valueAt(r, rek).toString() + " - " + KodeTable.valueAt(r, name).toString());
    BeginList->addItems(entries);
    EindList->addItems(entries);
    BeginList->setCurrentIndex(entries.isEmpty() ? -1 : 0);
    // Preselects the last account, so the default range runs over the whole list; with no entries
    // this is -1, no selection.
    EindList->setCurrentIndex(static_cast<int>(entries.size()) - 1);
    KodeTable.close();
}

// The search lets events through while it runs, and closing then would take away widgets and
// datasets it is still using.
void TGBSoekForm::formCloseQuery(bool& canClose) {
    if (searching_) canClose = false;
}

// Closing a box also empties its edit, so a text typed earlier doesn't come back when the box is
// ticked again.
void TGBSoekForm::setBoxOpen(QCheckBox* box, QLabel* label, QLineEdit* edit) {
    const bool open = box->isChecked();
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, edit->style()->standardPalette().color(open ? QPalette::Base : QPalette::Button));
    edit->setPalette(p);
    edit->setEnabled(open);
    if (!open) edit->clear();
    label->setEnabled(open);
}

void TGBSoekForm::VerwCheckClick() { setBoxOpen(VerwCheck, VerwLabel, VerwEdit); }
void TGBSoekForm::FaktCheckClick() { setBoxOpen(FaktCheck, FaktLabel, FaktEdit); }

void TGBSoekForm::VoltooiButtonClick() { close(); }

void TGBSoekForm::SoekButtonClick() {
    // Also stops a second search that arrives through the event loop while one is running.
    if (searching_ || !ledger_) return;
    SList->clear();
    vt::Dataset& accounts = *ledger_->Table1;
    vt::Dataset& legs = *ledger_->Table2;
    if (!accounts.active() || !legs.active()) return;

    // Declared before the other guards and so destroyed last: the list's updates are back on and
    // SoekLegs is closed before the ledger's filter and controls return.
    SearchScope scope(*this, accounts, legs, searching_);
    accounts.setFiltered(false);
    accounts.setFilter("( GBRek >= " + vt::filterLiteral(BeginList->currentText().left(7).toStdString()) +
                       " ) and ( GBRek <= " + vt::filterLiteral(EindList->currentText().left(7).toStdString()) + " )");
    accounts.setFiltered(true);

    const int count = accounts.recordCount();
    // A range of 0 to 0 would turn the bar into Qt's moving busy indicator, so an empty account
    // range still gets a maximum of 1.
    P->setRange(0, std::max(count, 1));
    P->setValue(0);

    const bool byRef = VerwCheck->isChecked(), byInvoice = FaktCheck->isChecked();
    // The byte arrays must outlive the string views below, which point into them.
    const QByteArray refText = VerwEdit->text().toUpper().toUtf8();
    const QByteArray invoiceText = FaktEdit->text().toUpper().toUtf8();
    const std::string_view ref(refText.constData(), static_cast<size_t>(refText.size()));
    const std::string_view invoice(invoiceText.constData(), static_cast<size_t>(invoiceText.size()));

    const int accNo = accounts.fieldIndex("GBRek"), accName = accounts.fieldIndex("Rekening");
    int fields[std::size(kLegFields)];
    for (size_t i = 0; i < std::size(kLegFields); ++i) fields[i] = legs.fieldIndex(kLegFields[i]);
    // The event loop turns every few tens of milliseconds, however many legs an account has.
    vt::ProgressStepper loop(nullptr);
    // Both passes step the same counter and their total isn't known beforehand, so the range is
    // left as wide as it can be.
    loop.setRange(0, INT_MAX);

    // Every leg is read once in the order it is stored, which is far quicker than reading each account's
    // legs where they lie; the walk over the accounts below then only asks which of its legs were found.
    std::unordered_set<int64_t> refFound, invoiceFound;
    // Lets the second pass skip accounts without a hit before asking for their legs. It may hold
    // accounts outside the chosen range; those aren't visited, as the walk follows the filtered
    // view.
    std::unordered_set<std::string> accountsFound;
    SoekLegs.setConnection(legs.connection());
    SoekLegs.open();
    // Closes the dataset when the function is left, by an exception too.
    struct Closed {
        vt::Dataset& ds;
        ~Closed() { ds.close(); }
    } closed{SoekLegs};
    {
        const int nr = SoekLegs.fieldIndex("Nr"), acc = SoekLegs.fieldIndex("GBRek");
        const int refField = SoekLegs.fieldIndex("BetaalVerw"), invoiceField = SoekLegs.fieldIndex("Faktuur");
        const int n = SoekLegs.recordCount();
        for (int r = 0; r < n; ++r) {
            loop.step();
            const bool byThisRef = byRef && holdsTextAt(SoekLegs, r, refField, ref);
            const bool byThisInvoice = byInvoice && holdsTextAt(SoekLegs, r, invoiceField, invoice);
            if (!byThisRef && !byThisInvoice) continue;
            const int64_t legNr = SoekLegs.valueAt(r, nr).toInt();
            if (byThisRef) refFound.insert(legNr);
            if (byThisInvoice) invoiceFound.insert(legNr);
            accountsFound.insert(SoekLegs.valueAt(r, acc).toString());
        }
    }
    const int legNrField = fields[std::size(kLegFields) - 1];

    // Keeps the list from repainting while rows are added; the guard below turns updates on again
    // however the function ends.
    SList->setUpdatesEnabled(false);
    struct ListUpdates {
        QTreeWidget* list;
        ~ListUpdates() { list->setUpdatesEnabled(true); }
    } listUpdates{SList};

    int done = 0;
    QElapsedTimer shown;
    shown.start();
    accounts.first();
    while (!accounts.eof()) {
        QList<QTreeWidgetItem*> found;
        const std::string accountNo = accounts.field(accNo).asString();
        const int legCount = accountsFound.count(accountNo) ? legs.recordCount() : 0;
        if (legCount > 0) {
            const QString no = qs(accountNo);
            const QString name = qs(accounts.field(accName).asString());
            auto add = [&](int r) {
                QStringList cells{no, name};
                for (size_t i = 0; i + 1 < std::size(kLegFields); ++i) cells << qs(legs.valueAt(r, fields[i]).toString());
                auto* item = new QTreeWidgetItem(cells);
                // The leg's number has no column of its own; it rides on the first cell for
                // SListDblClick.
                item->setData(0, kNrRole, static_cast<qlonglong>(legs.valueAt(r, legNrField).toInt()));
                found << item;
            };
            // The same order as testing each leg: by reference, then by invoice.
            for (int r = 0; r < legCount; ++r) {
                loop.step();
                const int64_t legNr = legs.valueAt(r, legNrField).toInt();
                if (refFound.count(legNr)) add(r);
                // A leg found by both searches gets two rows: with "12" in both edits, a leg with
                // reference "A12" and invoice "F12" is listed twice in succession.
                if (invoiceFound.count(legNr)) add(r);
            }
        }
        // Adds an account's rows in one go. From here the list owns the items, and the clear() of
        // the next search deletes them.
        if (!found.isEmpty()) SList->addTopLevelItems(found);
        accounts.next();
        ++done;
        // The bar and the percentage are redrawn at once, but no more often than the eye can follow: a
        // redraw per account would cost more than searching its legs.
        if (accounts.eof() || shown.elapsed() >= vt::ProgressStepper::kIntervalMs) {
            P->setValue(std::min(done, P->maximum()));
            // At the end the count itself is passed, so a finished search shows 100.0 %.
            PersLabel->setText(vt::ledger::searchPercentage(accounts.eof() ? count : accounts.recNo(), count));
            PersLabel->repaint();
            shown.restart();
        }
    }
}

// Moves the ledger to the account first and then to the leg among that account's legs, so the
// order matters. On success the form closes and leaves the ledger standing there; if only the leg
// is missing, the form stays open and the account remains selected.
void TGBSoekForm::SListDblClick() {
    QTreeWidgetItem* item = SList->currentItem();
    if (!item || !ledger_) return;
    vt::Dataset& accounts = *ledger_->Table1;
    vt::Dataset& legs = *ledger_->Table2;
    if (!accounts.active() || !accounts.findKey({vt::Value(item->text(0).toStdString())})) {
        vt::messageDlg("Grootboekrekening nie gevind", vt::MsgType::Error, vt::Buttons::Ok);
        return;
    }
    // The leg is found by its number, so that the second of two legs alike in every shown field is found.
    const qlonglong nr = item->data(0, kNrRole).toLongLong();
    if (!legs.active() || !legs.locate("Nr", {vt::Value(static_cast<int64_t>(nr))})) {
        vt::messageDlg("Transaksie nie gevind", vt::MsgType::Error, vt::Buttons::Ok);
        return;
    }
    close();
}
