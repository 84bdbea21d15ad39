/*
 * Keeps the cash-flow settings in an INI file and refills the year's account list from a planning
 * data file. formCreate opens the table and loads the settings; formClose writes them back, both
 * through the path held in iniFile_. The file buttons change nothing but the text of the edits, so
 * a chosen path reaches the INI file when the form closes. The import takes its path from the
 * data-file edit as it stands, and works on the same year connection that the grid reads.
 */
#include "KVOpstelF.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "DataUnit.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "KvDataFile.h"
#include "KvSettings.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// The load and the save share this name, so what is written at close is found at the next opening.
// TKontantForm::Button1Click reads the same section through its own literal, so a change here has
// to be made there as well.
constexpr const char* kSection = "KONTANTVLOEI";

// Runs a file dialog of our own (Qt's, not the desktop's) and gives the chosen file, or an empty text.
// The working folder is the same afterwards.
QString chooseFile(QFileDialog& dialog) {
    const QString before = QDir::currentPath();
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(QString());
    QString chosen;
    // Cancelling leaves the text empty, which both callers take as "keep the present path".
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) chosen = dialog.selectedFiles().first();
    QDir::setCurrent(before);
    return chosen;
}

}  // namespace

TKVOpstelForm::TKVOpstelForm(QWidget* owner) : Form(owner, "KVOpstelForm") {
    setWindowTitle("Cash Flow Setup");
    KVTable.setBoundFields({"KVRek", "Rekening"});
    KVTable.setReadOnly(true);
    DataSource1 = new DataSource(this, "DataSource1");
    DataSource1->setDataset(&KVTable);

    auto* root = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    root->addLayout(top);
    CheckBox1 = new QCheckBox("Use Cash Flow", this);
    CheckBox1->setObjectName("CheckBox1");
    top->addWidget(CheckBox1, 0, 0, 1, 3);
    // Makes one line of the grid and hands its three widgets back through the reference
    // parameters, which is how the members get set. The tooltip repeats the label because the
    // button itself shows only dots.
    auto row = [&](int r, QLabel*& label, const char* labelName, const char* text, QLineEdit*& edit,
                   const char* editName, QPushButton*& button, const char* buttonName) {
        label = new QLabel(text, this);
        label->setObjectName(labelName);
        edit = new QLineEdit(this);
        edit->setObjectName(editName);
        edit->setMinimumWidth(320);
        button = makeButton(this, buttonName, "...");
        button->setToolTip(text);
        button->setFixedWidth(32);
        top->addWidget(label, r, 0);
        top->addWidget(edit, r, 1);
        top->addWidget(button, r, 2);
    };
    row(1, Label2, "Label2", "Program File", ProgramEdit, "ProgramEdit", SpeedButton2, "SpeedButton2");
    row(2, Label3, "Label3", "Data File", InvoerEdit, "InvoerEdit", SpeedButton1, "SpeedButton1");
    SpeedButton3 = makeButton(this, "SpeedButton3", "Import");
    top->addWidget(SpeedButton3, 3, 1, Qt::AlignLeft);
    Label1 = new QLabel("Cash Flow accounts should be set up in the cash flow budget program.", this);
    Label1->setObjectName("Label1");
    root->addWidget(Label1);

    DBNavigator1 = new DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(DataSource1);
    // Moving buttons only, in keeping with the read-only table and grid; the import replaces the
    // rows instead.
    DBNavigator1->setVisibleButtons({NavButton::First, NavButton::Prior, NavButton::Next, NavButton::Last});
    root->addWidget(DBNavigator1);
    DBGrid1 = new DBGrid(this, "DBGrid1");
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setReadOnly(true);
    DBGrid1->setColumns({{"KVRek", "CFAcc", 80, true}, {"Rekening", "Account", 260, true}});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(DBGrid1, 1);

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(44);
    UitButton = makeButton(Panel2, "UitButton", "Exit");
    UitButton->setFixedWidth(75);
    // Panel2 has no layout, so its resize events are watched here to keep the Exit button in
    // place.
    Panel2->installEventFilter(this);
    root->addWidget(Panel2);

    connect(SpeedButton1, &QPushButton::clicked, this, &TKVOpstelForm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TKVOpstelForm::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TKVOpstelForm::SpeedButton3Click);
    connect(UitButton, &QPushButton::clicked, this, &TKVOpstelForm::UitButtonClick);
    resize(520, 460);
    // Stays last: formCreate fills the edits and the check box, which must exist by then.
    created();
}

// The body runs before members and child widgets are destroyed, so the table closes while the grid
// and data source bound to it still exist.
TKVOpstelForm::~TKVOpstelForm() { KVTable.close(); }

void TKVOpstelForm::formCreate() {
    KVTable.setConnection(&FormData->ConnectionYear);
    KVTable.open();
    // Searched from the folder that holds the year database, and kept so that formClose writes to
    // the path that was read.
    iniFile_ = kvSettingsFile(fs::path(FormData->ConnectionYear.database()).parent_path());
    // A failing read is reported and the form still opens; fields not yet reached stay as
    // constructed.
    try {
        const IniFile ini(iniFile_);
        ProgramEdit->setText(QString::fromStdString(ini.readString(kSection, "PROGRAM", "")));
        InvoerEdit->setText(QString::fromStdString(ini.readString(kSection, "INVOER", "")));
        CheckBox1->setChecked(ini.readBool(kSection, "GEBRUIK", false));
    } catch (const std::exception& e) {
        messageDlg(QString::fromStdString(e.what()), MsgType::Error, Buttons::Ok);
    }
}

// The action is left as it came, so a failed save is reported but does not by itself hold the form
// open.
void TKVOpstelForm::formClose(CloseAction& action) {
    (void)action;
    try {
        IniFile ini(iniFile_);
        ini.writeBool(kSection, "GEBRUIK", CheckBox1->isChecked());
        ini.writeString(kSection, "PROGRAM", ProgramEdit->text().toStdString());
        ini.writeString(kSection, "INVOER", InvoerEdit->text().toStdString());
        ini.save();
    } catch (const std::exception& e) {
        messageDlg(QString::fromStdString(e.what()), MsgType::Error, Buttons::Ok);
    }
}

bool TKVOpstelForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel2 && event->type() == QEvent::Resize) Panel2Resize();
    return Form::eventFilter(watched, event);
}

void TKVOpstelForm::Panel2Resize() {
    // 80 is the button's width of 75 plus a margin of 5: in a panel 500 wide it runs from 420 to
    // 495.
    UitButton->move(Panel2->width() - 80, (Panel2->height() - UitButton->height()) / 2);
}

void TKVOpstelForm::SpeedButton1Click() {
    QFileDialog dialog(this, QString::fromUtf8("Selekteer kontantvloei leêr om in te voer..."));
    dialog.setObjectName("OpenDialog");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("SKV");
    dialog.setNameFilter(QString::fromUtf8("Kontantvloei leêrs (*.SKV)"));
    // Starts in the folder of the file already named: /a/b/x.SKV opens /a/b.
    if (!InvoerEdit->text().isEmpty()) dialog.setDirectory(QFileInfo(InvoerEdit->text()).absolutePath());
    const QString chosen = chooseFile(dialog);
    if (!chosen.isEmpty()) InvoerEdit->setText(chosen);
}

void TKVOpstelForm::SpeedButton2Click() {
    QFileDialog dialog(this);
    dialog.setObjectName("EXEDialog");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("EXE");
    dialog.setNameFilter("Geldplan (Geldplan.EXE)");
    const QString chosen = chooseFile(dialog);
    if (!chosen.isEmpty()) ProgramEdit->setText(chosen);
}

void TKVOpstelForm::SpeedButton3Click() {
    const std::string file = InvoerEdit->text().toStdString();
    std::error_code ec;
    // The error_code overload gives false instead of throwing, so an unreachable path gets the
    // same message as a missing file.
    if (file.empty() || !fs::is_regular_file(file, ec)) {
        messageDlg("File does not exist", MsgType::Error, Buttons::Ok);
        return;
    }
    if (messageDlg("Import cash flow accounts ?", MsgType::Confirmation, Buttons::YesNo) != mrYes) return;
    std::string message;
    // There are two ways to fail: a refused file comes back as text and is shown below, while a
    // database error is thrown and left to guarded, with the message still empty.
    guarded([&] {
        message = cashflow::importCashFlowAccounts(FormData->ConnectionYear, file);
        // The import changes the rows by SQL of its own, so the dataset has to read them again
        // before the grid can show them.
        KVTable.refresh();
        KVTable.first();
    });
    if (!message.empty()) messageDlg(QString::fromStdString(message), MsgType::Error, Buttons::Ok);
}

void TKVOpstelForm::UitButtonClick() { close(); }
