/*
 * Shows a year's posted documents in a grid and its 600 and 700 accounts in a combo and a list,
 * and opens the one picked in a modal history window. The constructor binds two read-only tables,
 * builds the widgets and then fills them. Two radio buttons decide which panel is visible. The
 * combo and the list hold the same accounts with the text turned round, and the shared syncing_
 * flag lets each move the other without looping. Without a connected year the window still opens,
 * with nothing to pick.
 */
#include "FaktuurGeskF.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

#include "AanFaktuurGeskF.h"
#include "BelFaktuurGeskF.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "DocumentHistory.h"

TFaktuurGeskForm* FaktuurGeskForm = nullptr;

using namespace vt::invoicing;

// The document is loaded before the modal call, and the unique_ptr frees the window even when
// loading throws. A type that historyWindowFor does not map to Sales goes to the purchase window.
void vt::invoicing::openHistoryDocument(const QString& number, int tipe) {
    if (historyWindowFor(tipe) == HistoryWindow::Sales) {
        auto window = std::make_unique<TBelFaktuurGeskForm>();
        window->BesigtigFaktuur(number);
        window->showModal();
    } else {
        auto window = std::make_unique<TAanFaktuurGeskForm>();
        window->BesigtigFaktuur(number);
        window->showModal();
    }
}

TFaktuurGeskForm::TFaktuurGeskForm(QWidget* owner) : vt::Form(owner, "FaktuurGeskForm") {
    FaktuurTable.setBoundFields({"FaktuurNo", "GBRek", "Rekening", "Totaal", "Tipe"});
    FaktuurTable.setIndexFieldNames("FaktuurNo");
    FaktuurTable.setReadOnly(true);
    // TipeStr is worked out per record from the number in Tipe, and the grid shows it under the
    // heading Tipe. Tipe must therefore stay among the bound fields.
    FaktuurTable.addCalcField("TipeStr", vt::FieldKind::Text, 20);
    FaktuurTable.onCalcFields = [](vt::Dataset& ds) {
        ds.field("TipeStr").setString(historyTypeName(static_cast<int>(ds.field("Tipe").asInteger())).toStdString());
    };
    KodeTable.setBoundFields({"GBRek", "Rekening"});
    KodeTable.setIndexFieldNames("GBRek");
    KodeTable.setReadOnly(true);
    FaktuurSource = new vt::DataSource(this, "FaktuurSource");
    FaktuurSource->setDataset(&FaktuurTable);
    buildWindow();
    FormCreate();
    FaktuurGeskForm = this;
    created();
}

TFaktuurGeskForm::~TFaktuurGeskForm() {
    if (FaktuurGeskForm == this) FaktuurGeskForm = nullptr;
    // Detached while the dataset still exists: the member datasets are destroyed before the base
    // class frees the form's child objects.
    FaktuurSource->setDataset(nullptr);
    FaktuurTable.close();
    KodeTable.close();
}

void TFaktuurGeskForm::buildWindow() {
    setWindowTitle("Faktuur Geskiedenis");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    VolgensBox = new QGroupBox("View / Print invoices according to:", this);
    VolgensBox->setObjectName("VolgensBox");
    auto* volgens = new QHBoxLayout(VolgensBox);
    VolgensNommer = new QRadioButton("Invoice number", VolgensBox);
    VolgensNommer->setObjectName("VolgensNommer");
    VolgensKlient = new QRadioButton("Debtor / Creditor", VolgensBox);
    VolgensKlient->setObjectName("VolgensKlient");
    // Checked before the signals are connected, so no handler runs yet; FormCreate makes the first
    // VolgensBoxClick call itself.
    VolgensNommer->setChecked(true);
    volgens->addWidget(VolgensNommer);
    volgens->addWidget(VolgensKlient);
    volgens->addStretch(1);
    root->addWidget(VolgensBox);

    NommerPanel = new QFrame(this);
    NommerPanel->setObjectName("NommerPanel");
    auto* nommer = new QVBoxLayout(NommerPanel);
    nommer->setContentsMargins(0, 0, 0, 0);
    DBGrid1 = new vt::DBGrid(NommerPanel, "DBGrid1");
    DBGrid1->setDataSource(FaktuurSource);
    DBGrid1->setColumns({{"FaktuurNo", "FaktuurNo", 130, true},
                         {"GBRek", "GBRek", 80, true},
                         {"Rekening", "Rekening", 240, true},
                         {"Totaal", "Totaal", 110, true},
                         {"TipeStr", "Tipe", 130, true}});
    DBGrid1->setReadOnly(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    nommer->addWidget(DBGrid1, 1);
    BitBtn2 = vt::makeButton(NommerPanel, "BitBtn2", "Vertoon/Druk");
    BitBtn2->setAutoDefault(false);
    nommer->addLayout(vt::buttonRow({BitBtn2}));
    root->addWidget(NommerPanel, 1);

    KlientPanel = new QFrame(this);
    KlientPanel->setObjectName("KlientPanel");
    auto* klient = new QVBoxLayout(KlientPanel);
    klient->setContentsMargins(0, 0, 0, 0);
    RekCombo = new QComboBox(KlientPanel);
    RekCombo->setObjectName("RekCombo");
    KodeList = new QListWidget(KlientPanel);
    KodeList->setObjectName("KodeList");
    KodeList->setSortingEnabled(true);
    klient->addWidget(RekCombo);
    klient->addWidget(KodeList, 1);
    BitBtn3 = vt::makeButton(KlientPanel, "BitBtn3", "Display / Print");
    BitBtn3->setAutoDefault(false);
    klient->addLayout(vt::buttonRow({BitBtn3}));
    root->addWidget(KlientPanel, 1);

    BitBtn1 = vt::makeButton(this, "BitBtn1", "Exit");
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    BitBtn1->setAutoDefault(false);
    root->addLayout(vt::buttonRow({BitBtn1}));

    // Radio buttons with one parent exclude each other, so a switch either way toggles this one
    // and a single connection is enough.
    connect(VolgensNommer, &QRadioButton::toggled, this, [this] { VolgensBoxClick(); });
    connect(RekCombo, &QComboBox::currentIndexChanged, this, [this] { RekComboChange(); });
    connect(KodeList, &QListWidget::currentRowChanged, this, [this] { KodeListClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    resize(760, 560);
}

void TFaktuurGeskForm::FormCreate() {
    vt::Connection* year = FormData && FormData->ConnectionYear.connected() ? &FormData->ConnectionYear : nullptr;
    if (year) {
        try {
            FaktuurTable.setConnection(year);
            KodeTable.setConnection(year);
            FaktuurTable.open();
            KodeTable.open();
            QStringList byNumber, byName;
            const int g = KodeTable.fieldIndex("GBRek"), n = KodeTable.fieldIndex("Rekening");
            for (int r = 0; r < KodeTable.recordCount(); ++r) {
                const QString account = QString::fromStdString(KodeTable.valueAt(r, g).toString());
                // Keeps codes that begin with 600 or 700: 600/001 stays, 801/000 is passed over.
                if (!account.startsWith("600") && !account.startsWith("700")) continue;
                const QString name = QString::fromStdString(KodeTable.valueAt(r, n).toString());
                // Each account is stored twice, as "600/001 - Cash" for the list and "Cash -
                // 600/001" for the combo. The two change handlers convert between them by
                // position, so they depend on a 7-character code and a 3-character separator.
                byNumber << account + " - " + name;
                byName << name + " - " + account;
            }
            byName.sort();
            // Filling an empty combo selects its first entry, which would run RekComboChange
            // before loading is done. The blockers last until the try block ends.
            const QSignalBlocker blockCombo(RekCombo), blockList(KodeList);
            KodeList->addItems(byNumber);
            RekCombo->addItems(byName);
        } catch (const std::exception& e) {
            vt::messageDlg(QString::fromStdString(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
        }
    }
    // The combo may already stand on entry 0, and then this signals nothing; the direct call below
    // selects the matching list row and sets the button.
    if (RekCombo->count() > 0) RekCombo->setCurrentIndex(0);
    RekComboChange();
    VolgensBoxClick();
}

void TFaktuurGeskForm::VolgensBoxClick() {
    const bool byNumber = VolgensNommer->isChecked();
    NommerPanel->setVisible(byNumber);
    KlientPanel->setVisible(!byNumber);
}

// Moves the list to the account shown in the combo. That signals KodeListClick, which finds
// syncing_ set and only refreshes the button.
void TFaktuurGeskForm::RekComboChange() {
    if (!syncing_) {
        syncing_ = true;
        const QString text = RekCombo->currentIndex() >= 0 ? RekCombo->currentText() : QString();
        // "Cash - 600/001" has 14 characters: right(7) is "600/001" and left(14 - 10) is "Cash",
        // giving "600/001 - Cash". A name that itself contains " - " survives, since only
        // positions count.
        const QString wanted = text.right(7) + " - " + text.left(text.size() - 10);
        const auto found = text.isEmpty() ? QList<QListWidgetItem*>() : KodeList->findItems(wanted, Qt::MatchExactly);
        KodeList->setCurrentItem(found.isEmpty() ? nullptr : found.first());
        syncing_ = false;
    }
    BitBtn3->setEnabled(KodeList->currentItem() != nullptr);
}

void TFaktuurGeskForm::KodeListClick() {
    if (!syncing_) {
        syncing_ = true;
        const QString text = KodeList->currentItem() ? KodeList->currentItem()->text() : QString();
        // From "600/001 - Cash", mid(10) gives "Cash" and left(7) gives "600/001". With no current
        // row, or no such entry, the combo goes to -1 and shows no selection.
        RekCombo->setCurrentIndex(text.isEmpty() ? -1 : RekCombo->findText(text.mid(10) + " - " + text.left(7)));
        syncing_ = false;
    }
    BitBtn3->setEnabled(KodeList->currentItem() != nullptr);
}

void TFaktuurGeskForm::BitBtn2Click() {
    // Without a year the table was never opened, and an empty one has no current record to read.
    if (!FaktuurTable.active() || FaktuurTable.isEmpty()) return;
    openHistoryDocument(QString::fromStdString(FaktuurTable.field("FaktuurNo").asString()),
                        static_cast<int>(FaktuurTable.field("Tipe").asInteger()));
}

void TFaktuurGeskForm::BitBtn3Click() {
    if (!KodeList->currentItem()) return;
    auto window = std::make_unique<TBelFaktuurGeskForm>();
    // The row text starts with the 7-character account code, and only that is passed on.
    window->BesigtigFakture(KodeList->currentItem()->text().left(7));
    window->showModal();
}
