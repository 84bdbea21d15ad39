/*
 * Edits a year's invoice settings and standard messages, and keeps the VAT provision account in
 * the chart in step with the VAT basis. FormCreate loads the INI file into the boxes; edits there
 * only refresh the example numbers until Accept decides what happens to the account, saves the
 * file and then changes the chart. Messages take another route: the grid works on BSTable, and a
 * row still being typed is settled when the form closes. The radio group signals program changes
 * too, so CheckTipe is lowered around them to keep the basis warning quiet. Without a connected
 * year no settings are loaded or saved.
 */
#include "FaktuurOpstelF.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <sqlite3.h>

#include "Connection.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "InvoiceNumbering.h"

TFaktuurOpstelForm* FaktuurOpstelForm = nullptr;

namespace vt::invoicing {

// Button ids are the item positions, which is what lets the other methods use an index directly as
// an id. Items fill one column from top to bottom before the next begins.
RadioGroup::RadioGroup(QWidget* parent, const QString& name, const QString& caption, const QStringList& items,
                       int columns)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    setObjectName(name);
    columns = std::max(1, columns);
    // Rounds up, so that no item falls outside the columns: 5 items in 2 columns give (5 + 1) / 2
    // = 3, with items 0 to 2 in the first column and 3 and 4 in the second. The clamp above rules
    // out a division by zero.
    const int perColumn = (static_cast<int>(items.size()) + columns - 1) / columns;
    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(24);
    layout->setVerticalSpacing(4);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setObjectName(name + "Item" + QString::number(i));
        group_->addButton(b, i);
        layout->addWidget(b, i % perColumn, i / perColumn);
    }
    // The empty column after the last one takes the spare width and keeps the buttons together on
    // the left.
    layout->setColumnStretch(columns, 1);
    // idClicked comes from user clicks and not from setChecked, so this and setItemIndex never
    // both emit for one change. A click on the button already chosen is dropped.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == index_) return;
        index_ = id;
        emit clicked();
    });
}

int RadioGroup::itemIndex() const { return index_; }

int RadioGroup::count() const { return static_cast<int>(group_->buttons().size()); }

QStringList RadioGroup::items() const {
    QStringList out;
    for (int i = 0; i < count(); ++i) out << group_->button(i)->text();
    return out;
}

// An index out of range counts as -1, and setting the current index again emits nothing. The new
// index is stored before the signal goes out, so a handler that calls itemIndex reads the new
// value.
void RadioGroup::setItemIndex(int index) {
    if (index < 0 || index >= count()) index = -1;
    if (index == index_) return;
    index_ = index;
    if (index < 0) {
        // An exclusive group never lets its last checked button go.
        group_->setExclusive(false);
        if (QAbstractButton* b = group_->checkedButton()) b->setChecked(false);
        group_->setExclusive(true);
    } else {
        group_->button(index)->setChecked(true);
    }
    emit clicked();
}

// The filter on the associated box lets the Up and Down keys step the number as the buttons do.
// The buttons take no focus, so a click leaves the cursor in the box, and holding one down repeats
// the step.
CounterUpDown::CounterUpDown(QWidget* parent, QLineEdit* associate, const QString& name)
    : QWidget(parent), associate_(associate), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* b : {up_, down_}) {
        b->setFixedSize(18, 12);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
    }
    up_->setObjectName("Up");
    up_->setArrowType(Qt::UpArrow);
    down_->setObjectName("Down");
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    if (associate_) associate_->installEventFilter(this);
}

// The text is the only store of the number. Empty, non-numeric, negative or overflowing text reads
// as 0.
std::int64_t CounterUpDown::position() const {
    if (!associate_) return 0;
    bool ok = false;
    const qlonglong value = associate_->text().trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

// Writing the text makes the box emit textChanged when it differs, and that is how a step reaches
// the example number.
void CounterUpDown::setPosition(std::int64_t position) {
    if (associate_) associate_->setText(QString::number(std::max<std::int64_t>(0, position)));
}

void CounterUpDown::step(int by) {
    const std::int64_t p = position();
    // Only the upper end needs a test, since adding past the maximum would overflow. A step down
    // from 0 gives -1, which setPosition raises to 0.
    if (by > 0 && p > std::numeric_limits<std::int64_t>::max() - by) return;
    setPosition(p + by);
}

bool CounterUpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == associate_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? 1 : -1);
            // The key is swallowed here so that the box does not act on it as well; other keys
            // take the normal route.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Index 0 is payment basis, which needs the account; any other index, -1 included, is handled as
// invoice basis, which does not. For example, chosen 1 with the account present and no legs gives
// Remove. With legs on it the answer depends on the loaded basis: 0 gives Refuse, 1 gives None.
ProvisionChange provisionChange(int chosenIndex, int loadedIndex, bool accountExists, bool legsOnAccount) {
    if (chosenIndex == 0) return accountExists ? ProvisionChange::None : ProvisionChange::Create;
    if (!accountExists) return ProvisionChange::None;
    if (!legsOnAccount) return ProvisionChange::Remove;
    // The legs would be left on an account the chart no longer has. A year that was already on invoice
    // basis when the window opened keeps the account as long as legs use it.
    return loadedIndex == 0 ? ProvisionChange::Refuse : ProvisionChange::None;
}

}  // namespace vt::invoicing

using vt::invoicing::CounterUpDown;
using vt::invoicing::ProvisionChange;

namespace {

// The key TIPE occurs twice in the file: in this section it holds the VAT basis, in the bank
// section the account type.
const char* kBasisSection = "OPSTELLING";
const char* kBasisKey = "TIPE";
const char* kBankSection = "BANKBESONDERHEDE";
const char* kProvisionAccount = "801/000";
const char* kProvisionName = "BTW VOORSIENINGSREKENING";
const char* kBasisWarning =
    "Changing this option changes the way VAT is calculated and may affect your existing VAT report.";
const char* kProvisionInUse =
    "Transactions are posted to the VAT provision account 801/000. The year stays on payment basis until they "
    "are moved to another account.";

// Labels of the numbering rows, by the code of the kind.
const char* const kTypeLabels[5] = {"Tax invoice", "Credit note", "Purchase invoice", "Debit note", "Quotation"};

void errorBox(const QString& text) { vt::messageDlg(text, vt::MsgType::Error, vt::Buttons::Ok); }

QLineEdit* lineEdit(QWidget* owner, const QString& name, int width = 0) {
    auto* e = new QLineEdit(owner);
    e->setObjectName(name);
    if (width > 0) e->setFixedWidth(width);
    return e;
}

QLabel* label(QWidget* owner, const QString& text) { return new QLabel(text, owner); }

QLabel* columnHead(QWidget* owner, const QString& text) {
    auto* l = new QLabel(text, owner);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

}  // namespace

// DataSource1 must exist before buildWindow hands it to the navigator and the grid, and the
// widgets must exist before FormCreate fills them.
TFaktuurOpstelForm::TFaktuurOpstelForm(QWidget* owner) : vt::Form(owner, "FaktuurOpstelForm") {
    BSTable.setBoundFields({"Boodskap"});
    KodeTable.setBoundFields({"GBRek", "Rekening"});
    KodeTable.setIndexFieldNames("GBRek");
    DataSource1 = new vt::DataSource(this, "DataSource1");
    DataSource1->setDataset(&BSTable);
    buildWindow();
    FormCreate();
    FaktuurOpstelForm = this;
    created();
}

TFaktuurOpstelForm::~TFaktuurOpstelForm() {
    if (FaktuurOpstelForm == this) FaktuurOpstelForm = nullptr;
    // Has to come before the source is detached and the table closed, as storing the row needs
    // both. It covers a form that is destroyed without having been closed.
    commitMessages();
    DataSource1->setDataset(nullptr);
    KodeTable.close();
    BSTable.close();
}

void TFaktuurOpstelForm::buildWindow() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 12, 14, 12);
    root->setSpacing(10);

    TipeCheck = new vt::invoicing::RadioGroup(this, "TipeCheck", "Invoices are done on:",
                                              {"Payment basis", "Invoice basis"}, 2);
    connect(TipeCheck, &vt::invoicing::RadioGroup::clicked, this, &TFaktuurOpstelForm::TipeCheckClick);
    root->addWidget(TipeCheck);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);

    auto* numbers = new QGroupBox(this);
    auto* grid = new QGridLayout(numbers);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(columnHead(numbers, "Prefix"), 0, 1);
    grid->addWidget(columnHead(numbers, "Next number"), 0, 2);
    grid->addWidget(columnHead(numbers, "Example"), 0, 3);
    // At most 18 digits can be typed, so a typed number fits in 64 bits. An empty box is allowed
    // and counts as 0.
    auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,18}"), this);
    // These arrays hold the addresses of the named members, so one pass of the loop sets both the
    // member and its entry in rows_. Row i is document kind i, while the widget names count from
    // 1: kind 0 has Voor1, Volg1, Up1 and Beeld1.
    QLineEdit** voor[5] = {&Voor1, &Voor2, &Voor3, &Voor4, &Voor5};
    QLineEdit** volg[5] = {&Volg1, &Volg2, &Volg3, &Volg4, &Volg5};
    CounterUpDown** up[5] = {&Up1, &Up2, &Up3, &Up4, &Up5};
    QLineEdit** beeld[5] = {&Beeld1, &Beeld2, &Beeld3, &Beeld4, &Beeld5};
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        TypeRow& row = rows_[i];
        row.voor = *voor[i] = lineEdit(numbers, "Voor" + n, 110);
        row.volg = *volg[i] = lineEdit(numbers, "Volg" + n, 80);
        row.volg->setText("0");
        row.volg->setAlignment(Qt::AlignRight);
        row.volg->setValidator(digits);
        row.up = *up[i] = new CounterUpDown(numbers, row.volg, "Up" + n);
        row.beeld = *beeld[i] = lineEdit(numbers, "Beeld" + n, 140);
        row.beeld->setReadOnly(true);
        row.beeld->setFocusPolicy(Qt::NoFocus);
        QPalette pale = row.beeld->palette();
        // The example box takes the window's background colour so that it does not look like a
        // field to type in.
        pale.setColor(QPalette::Base, pale.color(QPalette::Window));
        row.beeld->setPalette(pale);

        auto* counter = new QHBoxLayout;
        counter->setSpacing(1);
        counter->addWidget(row.volg);
        counter->addWidget(row.up);
        grid->addWidget(label(numbers, kTypeLabels[i]), i + 1, 0);
        grid->addWidget(row.voor, i + 1, 1);
        grid->addLayout(counter, i + 1, 2);
        grid->addWidget(row.beeld, i + 1, 3);
    }
    // Prefix and counter share a handler because the example is made from both. Connecting after
    // the loop means that the initial "0" triggers nothing.
    connect(Voor1, &QLineEdit::textChanged, this, &TFaktuurOpstelForm::Voor1Change);
    connect(Volg1, &QLineEdit::textChanged, this, &TFaktuurOpstelForm::Voor1Change);
    connect(Voor2, &QLineEdit::textChanged, this, &TFaktuurOpstelForm::Voor2Change);
    connect(Volg2, &QLineEdit::textChanged, this, &TFaktuurOpstelForm::Voor2Change);
    connect(Voor3, &QLineEdit::textChanged, this, &TFaktuurOpstelForm::Voor3Change);
    connect(Volg3, &QLineEdit::textChanged, this, &TFaktuurOpstelForm::Voor3Change);
    connect(Voor4, &QLineEdit::textChanged, this, &TFaktuurOpstelForm::Voor4Change);
    connect(Volg4, &QLineEdit::textChanged, this, &TFaktuurOpstelForm::Voor4Change);
    connect(Voor5, &QLineEdit::textChanged, this, &TFaktuurOpstelForm::Voor5Change);
    connect(Volg5, &QLineEdit::textChanged, this, &TFaktuurOpstelForm::Voor5Change);
    top->addWidget(numbers);

    auto* bank = new QGroupBox(this);
    auto* bankLayout = new QVBoxLayout(bank);
    bankLayout->addWidget(columnHead(bank, "Bank details"));
    auto* form = new QFormLayout;
    bankLayout->addLayout(form);
    bankLayout->addStretch(1);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(6);
    form->setLabelAlignment(Qt::AlignRight);
    Edit6 = lineEdit(bank, "Edit6");
    Edit1 = lineEdit(bank, "Edit1");
    Edit2 = lineEdit(bank, "Edit2");
    Edit3 = lineEdit(bank, "Edit3");
    Edit4 = lineEdit(bank, "Edit4");
    Edit5 = lineEdit(bank, "Edit5");
    form->addRow("Account Name:", Edit6);
    form->addRow("Bank :", Edit1);
    form->addRow("Branch :", Edit2);
    form->addRow("Branch Code :", Edit3);
    form->addRow("Bank account number:", Edit4);
    form->addRow("Account type:", Edit5);
    for (QLineEdit* e : {Edit6, Edit1, Edit2, Edit3, Edit4, Edit5}) e->setMinimumWidth(220);
    top->addWidget(bank, 1);
    root->addLayout(top);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName("GroupBox2");
    auto* messages = new QVBoxLayout(GroupBox2);
    DBNavigator1 = new vt::DBNavigator(GroupBox2, "DBNavigator1");
    DBNavigator1->setDataSource(DataSource1);
    DBNavigator1->setVisibleButtons(vt::kGridEditButtons);
    messages->addWidget(DBNavigator1, 0, Qt::AlignLeft);
    DBGrid1 = new vt::DBGrid(GroupBox2, "DBGrid1");
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setMinimumHeight(150);
    messages->addWidget(DBGrid1, 1);
    root->addWidget(GroupBox2, 1);

    BitBtn1 = vt::makeButton(this, "BitBtn1", "Accept");
    BitBtn1->setIcon(QIcon::fromTheme("dialog-ok-apply", style()->standardIcon(QStyle::SP_DialogApplyButton)));
    BitBtn2 = vt::makeButton(this, "BitBtn2", "Cancel");
    BitBtn2->setIcon(QIcon::fromTheme("dialog-cancel", style()->standardIcon(QStyle::SP_DialogCancelButton)));
    for (QPushButton* b : {BitBtn1, BitBtn2}) {
        b->setMinimumWidth(100);
        b->setAutoDefault(false);
    }
    root->addLayout(vt::buttonRow({BitBtn1, BitBtn2}));
    connect(BitBtn1, &QPushButton::clicked, this, &TFaktuurOpstelForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFaktuurOpstelForm::BitBtn2Click);
}

void TFaktuurOpstelForm::FormCreate() {
    vt::Connection* year = FormData ? &FormData->ConnectionYear : nullptr;
    if (year && year->connected()) {
        BSTable.setConnection(year);
        KodeTable.setConnection(year);
        BSTable.open();
        KodeTable.open();
        // The settings file is looked up from the folder that holds the year's database. fINI
        // stays null without a connected year, and Accept takes that as having nothing to save.
        const std::filesystem::path folder = std::filesystem::path(year->database()).parent_path();
        fINI = std::make_unique<vt::IniFile>(vt::invoicing::invoiceSettingsFile(folder));
    }
    if (fINI) {
        CheckTipe = false;
        const std::int64_t tipe = fINI->readInteger(kBasisSection, kBasisKey, 1);
        // A missing key reads as 1, invoice basis. Stored values are brought into the group's
        // range: 5 becomes 1, -3 becomes -1 (nothing chosen), and 0 and 1 stay.
        loadedTipe_ = tipe > 1 ? 1 : tipe < 0 ? -1 : static_cast<int>(tipe);
        TipeCheck->setItemIndex(loadedTipe_);
        CheckTipe = true;
        for (int i = 0; i < 5; ++i) {
            const char* section = vt::invoicing::documentType(i).section;
            rows_[i].voor->setText(QString::fromStdString(fINI->readString(section, "VOORVOEGSEL", "")));
            rows_[i].up->setPosition(fINI->readInteger(section, "NOMMER", 0));
        }
        // The second argument is shown when the key is missing. It is ordinary text in the box, so
        // Accept writes it to the file unless the user changes it.
        auto bank = [this](const char* key, const char* def) {
            return QString::fromStdString(fINI->readString(kBankSection, key, def));
        };
        Edit6->setText(bank("NAAM", "Naam van rekening"));
        Edit1->setText(bank("BANK", "Bank se naam"));
        Edit2->setText(bank("TAK", "Naam van tak"));
        Edit3->setText(bank("KODE", "Takkode"));
        Edit4->setText(bank("REKENING", "Rekening nommer"));
        Edit5->setText(bank("TIPE", "Tipe rekening"));
    }
    // A box loaded with the text it already held fires no change: every example is shown once here.
    for (int i = 0; i < 5; ++i) showExample(i);
    ToEng();
    // Set again outside the block above, so that a choice by the user also asks for confirmation
    // when no settings file was loaded.
    CheckTipe = true;
}

void TFaktuurOpstelForm::ToEng() {
    setWindowTitle("Invoice Setup");
    GroupBox2->setTitle("Invoice Messages");
    // The message grid gets its column here and not in buildWindow.
    DBGrid1->setColumns({{"Boodskap", "Message", 0}});
}

// OK keeps the new choice on screen. Cancel flips the index to the other one, for instance from 0
// to 1; setItemIndex then emits clicked again, and the lowered CheckTipe stops that from asking a
// second time.
void TFaktuurOpstelForm::TipeCheckClick() {
    if (!CheckTipe) return;
    if (vt::messageDlg(kBasisWarning, vt::MsgType::Warning, vt::Buttons::OkCancel) == vt::mrOk) return;
    CheckTipe = false;
    TipeCheck->setItemIndex(TipeCheck->itemIndex() == 0 ? 1 : 0);
    CheckTipe = true;
}

void TFaktuurOpstelForm::showExample(int type) {
    const TypeRow& row = rows_[type];
    if (!row.beeld) return;
    // The counter is read through position() and not as raw text, so an emptied box gives the
    // example for 0.
    row.beeld->setText(row.voor->text() + QString::fromStdString(vt::invoicing::ZeroPad(row.up->position(), 4)));
}

void TFaktuurOpstelForm::Voor1Change() { showExample(0); }
void TFaktuurOpstelForm::Voor2Change() { showExample(1); }
void TFaktuurOpstelForm::Voor3Change() { showExample(2); }
void TFaktuurOpstelForm::Voor4Change() { showExample(3); }
void TFaktuurOpstelForm::Voor5Change() { showExample(4); }

// Tells whether at least one row of Transaksies uses the provision account; LIMIT 1 stops at the
// first. Without a connection the answer is false.
bool TFaktuurOpstelForm::legsOnProvisionAccount() {
    vt::Connection* conn = KodeTable.connection();
    if (!conn || !conn->connected()) return false;
    sqlite3_stmt* st = conn->prepare("SELECT 1 FROM \"Transaksies\" WHERE \"GBRek\" = ? LIMIT 1");
    // SQLITE_STATIC tells SQLite not to copy the text, which is fine for a constant that lives as
    // long as the program.
    sqlite3_bind_text(st, 1, kProvisionAccount, -1, SQLITE_STATIC);
    const bool used = sqlite3_step(st) == SQLITE_ROW;
    // The result is read before this point because the reset ends the query. A statement left
    // standing on a row would keep its read open while Accept goes on to change the chart.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return used;
}

// None and Refuse fall through without touching the chart.
void TFaktuurOpstelForm::applyProvisionChange(ProvisionChange change) {
    if (change == ProvisionChange::Create) {
        KodeTable.append();
        KodeTable.field("GBRek").setString(kProvisionAccount);
        KodeTable.field("Rekening").setString(kProvisionName);
        // A row that cannot be posted is cancelled, so the table is not left in the middle of an
        // insert.
        if (!KodeTable.post()) KodeTable.cancel();
    } else if (change == ProvisionChange::Remove) {
        // The lookup makes the account the current record, the one remove() acts on. If it is no
        // longer there, nothing is removed.
        if (KodeTable.findKey({vt::Value(kProvisionAccount)})) KodeTable.remove();
    }
}

void TFaktuurOpstelForm::BitBtn1Click() {
    if (fINI) {
        const int index = TipeCheck->itemIndex();
        const bool exists = KodeTable.active() && KodeTable.findKey({vt::Value(kProvisionAccount)});
        const ProvisionChange change =
            vt::invoicing::provisionChange(index, loadedTipe_, exists, exists && legsOnProvisionAccount());
        // Tested before anything is written, so a refusal leaves file and chart as they were and
        // the window open.
        if (change == ProvisionChange::Refuse) {
            errorBox(kProvisionInUse);
            return;
        }
        // Every key goes into one copy of the file, saved at once: a failed write leaves the old file whole.
        vt::IniFile ini = *fINI;
        try {
            ini.writeInteger(kBasisSection, kBasisKey, index);
            for (int i = 0; i < 5; ++i) {
                const char* section = vt::invoicing::documentType(i).section;
                ini.writeString(section, "VOORVOEGSEL", rows_[i].voor->text().toStdString());
                ini.writeInteger(section, "NOMMER", rows_[i].up->position());
            }
            ini.writeString(kBankSection, "BANK", Edit1->text().toStdString());
            ini.writeString(kBankSection, "TAK", Edit2->text().toStdString());
            ini.writeString(kBankSection, "KODE", Edit3->text().toStdString());
            ini.writeString(kBankSection, "REKENING", Edit4->text().toStdString());
            ini.writeString(kBankSection, "TIPE", Edit5->text().toStdString());
            ini.writeString(kBankSection, "NAAM", Edit6->text().toStdString());
            ini.save();
        } catch (const std::exception& e) {
            errorBox(QString::fromStdString(e.what()));
            return;
        }
        *fINI = ini;
        loadedTipe_ = index;
        try {
            // The chart comes last, when the file is already saved. If this throws, the window
            // stays open, and another Accept works out the change afresh from the chart as it then
            // is.
            applyProvisionChange(change);
        } catch (const std::exception& e) {
            errorBox(QString::fromStdString(e.what()));
            return;
        }
    }
    setModalResult(vt::mrOk);
    close();
}

void TFaktuurOpstelForm::BitBtn2Click() {
    // The boxes are simply dropped, since they were never copied into fINI. Message rows already
    // posted stay in the table.
    setModalResult(vt::mrCancel);
    close();
}

void TFaktuurOpstelForm::formClose(vt::CloseAction& action) {
    (void)action;
    commitMessages();
}

// A message row being typed is stored whichever way the window closes; an empty new row is dropped.
void TFaktuurOpstelForm::commitMessages() {
    // Without a connected year the table was never opened. Outside Edit and Insert there is no
    // pending row, so calling this again on closing and in the destructor does no harm.
    if (!BSTable.active()) return;
    if (BSTable.state() != vt::DatasetState::Edit && BSTable.state() != vt::DatasetState::Insert) return;
    try {
        // Comes before the modified() test so that the test takes in what the controls still hold.
        DataSource1->updateRecord();
        if (BSTable.modified()) {
            if (!BSTable.post()) BSTable.cancel();
        } else {
            BSTable.cancel();
        }
    } catch (const std::exception& e) {
        // The row is given up before the message box opens. The exception must end here because
        // the destructor calls this method too, and one that escaped from there would terminate
        // the program.
        BSTable.cancel();
        errorBox(QString::fromStdString(e.what()));
    }
}
