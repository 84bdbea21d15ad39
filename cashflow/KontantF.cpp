/*
 * Lets the user correct the cash-flow detail by date, delete old rows and export month totals to a
 * planning file. The grid edits through KTable, while the export and the deletion run SQL directly
 * on the same year connection, so a pending edit is posted or cancelled before either. Planning is
 * the state shared by the handlers: formCreate resets it, the Setup dialog changes it and the
 * export writes it out. It is held in memory only, so each opening begins anew with just the
 * company name filled in.
 */
#include "KontantF.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QComboBox>
#include <QVBoxLayout>
#include <sqlite3.h>

#include "Connection.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "Dialogs.h"
#include "Errors.h"
#include "FileResolver.h"
#include "IniFile.h"
#include "RegistreerUnit.h"
#include "UitvoerOpstelF.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// The first 50 characters of a text.
std::string first50(const QString& s) { return s.left(50).toStdString(); }

}  // namespace

TKontantForm::TKontantForm(QWidget* owner) : Form(owner, "KontantForm") {
    setWindowTitle("Cash Flow");
    KTable.setBoundFields({"Datum", "KvRek", "Bedrag", "Beskrywing", "Verw", "Faktuur"});
    // Gives the grid its date order.
    KTable.setIndexFieldNames("Datum");
    RekTable.setBoundFields({"KVRek", "Rekening"});
    DataSource1 = new DataSource(this, "DataSource1");
    DataSource1->setDataset(&KTable);

    auto* root = new QVBoxLayout(this);
    DBNavigator1 = new DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(DataSource1);
    DBNavigator1->setVisibleButtons(kGridEditButtons);
    root->addWidget(DBNavigator1);
    DBGrid1 = new DBGrid(this, "DBGrid1");
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setColumns({{"Datum", "Date", 85}, {"KvRek", "CostCode", 70}, {"Bedrag", "Amount", 90},
                         {"Beskrywing", "Description", 220}, {"Verw", "Reference", 90}, {"Faktuur", "Invoice", 90}});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(DBGrid1, 1);

    GroupBox1 = new QGroupBox("Cash Flow filename", this);
    GroupBox1->setObjectName("GroupBox1");
    auto* fileRow = new QHBoxLayout(GroupBox1);
    FileEdit = new QLineEdit(GroupBox1);
    FileEdit->setObjectName("FileEdit");
    Button1 = makeButton(GroupBox1, "Button1", "Browse...");
    fileRow->addWidget(FileEdit, 1);
    fileRow->addWidget(Button1);
    root->addWidget(GroupBox1);

    Button3 = makeButton(this, "Button3", "Setup");
    Button2 = makeButton(this, "Button2", "Export");
    SpeedButton1 = makeButton(this, "SpeedButton1", "Remove Data");
    ExitButton = makeButton(this, "ExitButton", "Exit");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addStretch(1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    buttons->addWidget(ExitButton);
    root->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TKontantForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TKontantForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TKontantForm::Button3Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TKontantForm::SpeedButton1Click);
    connect(ExitButton, &QPushButton::clicked, this, &TKontantForm::ExitButtonClick);
    resize(760, 520);
    created();
}

// Both tables are closed here, before the data source and the grid are deleted as children of the
// form.
TKontantForm::~TKontantForm() {
    KTable.close();
    RekTable.close();
}

void TKontantForm::formCreate() {
    KTable.setConnection(&FormData->ConnectionYear);
    RekTable.setConnection(&FormData->ConnectionYear);
    KTable.open();
    RekTable.open();
    // Cleared first, so the month, year, interest and limit start from their defaults whichever
    // way the name is found below.
    Planning = {};
    // An open registration table supplies the name; otherwise the first row of Firma does. With no
    // row, or a NULL name, the company stays empty.
    if (FormRegistreer && FormRegistreer->Table1.active()) {
        Planning.company = first50(QString::fromStdString(FormRegistreer->Table1["Naam"].asString()));
    } else {
        sqlite3_stmt* st = FormData->ConnectionYear.prepare("SELECT \"Naam\" FROM \"Firma\" ORDER BY \"RecNo\" LIMIT 1");
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            Planning.company = first50(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        // Ends the read, so the idle statement holds no lock on the year database. The name has to
        // be copied before this, because the column's text is valid only until the reset.
        sqlite3_reset(st);
    }
    yearFolder_ = fs::path(FormData->ConnectionYear.database()).parent_path();
}

void TKontantForm::Button1Click() {
    const QString before = QDir::currentPath();
    std::string program;
    try {
        // Needed only to pick a starting folder, so a missing or unreadable file is passed over
        // and the dialog opens in its default place.
        program = IniFile(resolveNoCase(fs::current_path(), "KV.INI")).readString("KONTANTVLOEI", "PROGRAM");
    } catch (const std::exception&) {
    }
    QFileDialog dialog(this, "Save");
    dialog.setObjectName("SaveDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without a suffix gets this one: "budget" becomes "budget.SKV".
    dialog.setDefaultSuffix("SKV");
    dialog.setNameFilter(QString::fromUtf8("Kontantvloei leêr (*.SKV)"));
    // Starts beside the planning program: /plan/x.exe opens /plan.
    if (!program.empty()) dialog.setDirectory(QString::fromStdString(fs::path(program).parent_path().string()));
    dialog.selectFile(QString());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        FileEdit->setText(dialog.selectedFiles().first());
    // Undone on accept and cancel alike, since KV.INI above is looked up in the working folder and
    // would otherwise depend on where the user last browsed.
    QDir::setCurrent(before);
}

void TKontantForm::Button2Click() {
    // The export reads the database, not the dataset, so a row still being edited would be left
    // out. If it cannot be posted, nothing is exported.
    if (editing(KTable) && !guarded([this] { KTable.post(); })) return;
    std::string message;
    guarded([&] { message = cashflow::exportCashFlowFile(FormData->ConnectionYear, Planning, FileEdit->text().toStdString()); });
    // Runs after success and failure alike, leaving the working folder at the year's own.
    QDir::setCurrent(QString::fromStdString(yearFolder_.string()));
    if (!message.empty()) messageDlg(QString::fromStdString(message), MsgType::Error, Buttons::Ok);
}

void TKontantForm::Button3Click() {
    const QString before = QDir::currentPath();
    TUitvoerOpstelForm dialog(this);
    dialog.FirmaNaamEdit->setText(QString::fromStdString(Planning.company));
    // The combo index counts months from 0, so 0 to 11 are valid; anything else shows the first
    // month.
    dialog.MaandCombo->setCurrentIndex(Planning.startMonth >= 0 && Planning.startMonth < 12 ? Planning.startMonth : 0);
    dialog.JaarUpDown->setValue(Planning.startYear);
    dialog.OntvangEdit->setText(planningText(Planning.interestReceived));
    dialog.BetaalEdit->setText(planningText(Planning.interestPaid));
    dialog.LimietEdit->setText(planningText(Planning.bankLimit));
    // The way the dialog was closed is not looked at; the three numbers below decide whether its
    // values are taken.
    dialog.showModal();
    // Taken back whole or not at all: a number the close box let through unchecked keeps every value.
    const auto received = planningNumber(dialog.OntvangEdit->text());
    const auto paid = planningNumber(dialog.BetaalEdit->text());
    const auto limit = planningNumber(dialog.LimietEdit->text());
    // Tests whether each text could be read as a number, not its value, so an entered 0 is
    // accepted.
    if (received && paid && limit) {
        Planning.company = first50(dialog.FirmaNaamEdit->text());
        Planning.startMonth = dialog.MaandCombo->currentIndex();
        Planning.startYear = dialog.JaarUpDown->value();
        Planning.interestReceived = *received;
        Planning.interestPaid = *paid;
        Planning.bankLimit = *limit;
    }
    QDir::setCurrent(before);
}

void TKontantForm::SpeedButton1Click() {
    if (messageDlg("Remove data to date", MsgType::Confirmation, Buttons::YesNo) != mrYes) return;
    // Uses the shared date form when there is one. Otherwise a temporary one is made, which own
    // deletes on every way out.
    std::unique_ptr<TDatumZoemForm> own;
    TDatumZoemForm* dates = DatumZoemForm;
    if (!dates) {
        own = std::make_unique<TDatumZoemForm>();
        dates = own.get();
    }
    dates->showModal();
    if (!dates->OK) return;
    const std::string bound = dates->Calendar->selectedDate().toString("yyyy-MM-dd").toStdString();
    guarded([&] {
        // The row being edited may be among those deleted, so its changes are dropped first.
        if (editing(KTable)) KTable.cancel();
        Connection& c = FormData->ConnectionYear;
        // Dates are compared as text, which follows calendar order once slashes become dashes.
        // With a bound of 2024-03-10, "2024/03/09" goes and "2024-03-10" stays, as the comparison
        // is strict. Rows with a NULL or blank date go whatever the bound.
        sqlite3_stmt* st = c.prepare(
            "DELETE FROM \"KvDetail\" WHERE \"Datum\" IS NULL OR trim(\"Datum\") = '' OR "
            "replace(\"Datum\", '/', '-') < ?");
        sqlite3_bind_text(st, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        // Reset before the throw, so the statement is released on failure too. It reports the
        // step's error again, so sqlite3_errmsg still describes it.
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(c.handle()));
        KTable.refresh();
    });
}

void TKontantForm::ExitButtonClick() { close(); }
