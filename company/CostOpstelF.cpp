/*
 * Maintains the cost codes of the open year and the switch for using costing. The constructor
 * opens both tables and the settings file if a year is connected, and the destructor writes the
 * switch back. A code that has detail records can be neither deleted nor changed: both checks go
 * through codeUsed and stop the operation by throwing Abort.
 */
#include "CostOpstelF.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "DataUnit.h"
#include "Dialogs.h"
#include "FileResolver.h"

TCostOpstelForm* CostOpstelForm = nullptr;

namespace {
const char* kCodeUsed = "There is transactions under this account and can not be deleted";
}

TCostOpstelForm::TCostOpstelForm(QWidget* owner) : vt::Form(owner, "CostOpstelForm") {
    CostTable.setBoundFields({"Kode", "Beskrywing", "Debiet", "Krediet"});
    CostTable.setIndexFieldNames("Kode");
    Table1.setBoundFields({"KosteKode"});
    Table1.setIndexFieldNames("KosteKode");
    CostTable.beforeDelete = [this](vt::Dataset&) { CostTableBeforeDelete(); };
    CostTable.setValidator("Kode", [this](vt::Field f) { KodeValidate(f); });

    DataSource1 = new vt::DataSource(this, "DataSource1");
    DataSource1->setDataset(&CostTable);

    auto* layout = new QVBoxLayout(this);
    DBNavigator1 = new vt::DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(DataSource1);
    DBNavigator1->setVisibleButtons(vt::kGridEditButtons);
    layout->addWidget(DBNavigator1);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName("CheckBox1");
    layout->addWidget(CheckBox1);
    DBGrid1 = new vt::DBGrid(this, "DBGrid1");
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(DBGrid1, 1);
    ExitButton = vt::makeButton(this, "ExitButton");
    layout->addLayout(vt::buttonRow({ExitButton}));
    connect(ExitButton, &QPushButton::clicked, this, &TCostOpstelForm::ExitButtonClick);

    // Designed with Afrikaans texts.
    setWindowTitle("Koste Opstelling");
    CheckBox1->setText("Gebruik Koste");
    ExitButton->setText("UITGANG");
    DBGrid1->setColumns({{"Kode", "Kode", 120}, {"Beskrywing", "Beskrywing", 260}});

    // Without a connected year the tables stay closed and Ini stays null; codeUsed and the
    // destructor test for that.
    vt::Connection* year = FormData ? &FormData->ConnectionYear : nullptr;
    if (year && year->connected()) {
        CostTable.setConnection(year);
        Table1.setConnection(year);
        CostTable.open();
        Table1.open();
        // The switch belongs to the year: its file lies in the folder of the year's database.
        const std::filesystem::path folder = std::filesystem::path(year->database()).parent_path();
        Ini = std::make_unique<vt::IniFile>(vt::resolveNoCase(folder, "COST.INI"));
        // A missing entry counts as costing not in use.
        CheckBox1->setChecked(Ini->readBool("COSTING", "GEBRUIK", false));
    }
    MakeEng();
    CostOpstelForm = this;
    resize(460, 420);
    created();
}

TCostOpstelForm::~TCostOpstelForm() {
    // Cleared only if it still points here, so that a form created later keeps its own entry.
    if (CostOpstelForm == this) CostOpstelForm = nullptr;
    // Written on every close, changed or not: the capture windows read it when they are next opened.
    if (Ini) {
        // An exception that leaves a destructor ends the program, so a failed write is reported
        // here. The check box can still be read because child widgets are freed later, by the base
        // class.
        try {
            Ini->writeBool("COSTING", "GEBRUIK", CheckBox1->isChecked());
            Ini->save();
        } catch (const std::exception& e) {
            vt::messageDlg(QString::fromStdString(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
        }
    }
    Ini.reset();
    // The data source lets go of the dataset before the table closes and, as a member, is
    // destroyed.
    DataSource1->setDataset(nullptr);
    CostTable.close();
    Table1.close();
}

void TCostOpstelForm::MakeEng() {
    setWindowTitle("Costing Setup");
    CheckBox1->setText("Use Costing");
    ExitButton->setText("EXIT");
    DBGrid1->setColumns({{"Kode", "Code", 120}, {"Beskrywing", "Description", 260}});
}

void TCostOpstelForm::ExitButtonClick() { close(); }

// Compared exactly, case included, as the detail records hold it.
bool TCostOpstelForm::codeUsed(const std::string& code) {
    if (!Table1.active()) return false;
    // Reads the detail records one by one from the first and leaves Table1's cursor where the
    // search ended. An unused code costs a pass over the whole table.
    for (Table1.first(); !Table1.eof(); Table1.next())
        if (Table1.field("KosteKode").asString() == code) return true;
    return false;
}

void TCostOpstelForm::CostTableBeforeDelete() {
    // The code is taken from the current record, the one about to be deleted.
    if (codeUsed(CostTable.field("Kode").asString())) {
        vt::messageDlg(kCodeUsed, vt::MsgType::Error, vt::Buttons::Ok);
        throw vt::Abort();
    }
}

void TCostOpstelForm::KodeValidate(vt::Field f) {
    // A new record has no earlier code that detail records could hold, so only edits of an
    // existing one are checked.
    if (CostTable.state() != vt::DatasetState::Edit || CostTable.recNo() < 1) return;
    // recNo counts from 1 and valueAt from 0; this fetches the code the row had before the edit.
    const std::string old = CostTable.valueAt(CostTable.recNo() - 1, f.index()).toString();
    // The detail records would keep the old code, and the cost reports would lose them.
    if (!old.empty() && old != f.asString() && codeUsed(old)) {
        vt::messageDlg(kCodeUsed, vt::MsgType::Error, vt::Buttons::Ok);
        throw vt::Abort();
    }
}
