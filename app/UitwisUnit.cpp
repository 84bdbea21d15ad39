/*
 * Lets the user pick a year folder under the program folder and deletes it with everything in it.
 * The chosen name travels through Label2: DirListClick() copies it there from the list, and
 * OKButtonClick() reads it back to build the path. Removal keeps a fixed order: confirm, close the
 * database connections, leave the folder, delete it, then reopen ConnectionHoofgids.
 */
#include "UitwisUnit.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "DataUnit.h"
#include "Dialogs.h"
#include "MainUnit.h"
#include "ProgramFolder.h"
#include "YearChoice.h"
#include "YearList.h"

namespace fs = std::filesystem;
using namespace vt;

TFormUitwis* FormUitwis = nullptr;

TFormUitwis::TFormUitwis(QWidget* owner) : Form(owner, "FormUitwis") {
    resize(420, 420);
    auto* root = new QVBoxLayout(this);
    const YearChoice choice = buildYearChoice(this, root, "DirList", 0, [this] { DirListClick(); },
                                              [this] { DirListDblClick(); });
    Label1 = choice.caption;
    Label2 = choice.chosen;
    DirList = choice.list;
    FileList = new QListWidget(this);
    FileList->setObjectName("FileList");
    FileList->hide();
    OKButton = makeButton(this, "OKButton");
    CancelButton = makeButton(this, "CancelButton");
    root->addLayout(buttonRow({OKButton, CancelButton}));
    connect(OKButton, &QPushButton::clicked, this, &TFormUitwis::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    created();
}

void TFormUitwis::formCreate() {
    if (MainForm && MainForm->Eng) {
        setWindowTitle("Remove");
        Label1->setText("Financial year to remove");
        OKButton->setText("Remove");
        CancelButton->setText("Cancel");
    }
    Label2->clear();
    for (const std::string& y : fillYearList(programFolder())) DirList->addItem(QString::fromStdString(y));
}

void TFormUitwis::formShow() { OKButton->setEnabled(false); }

void TFormUitwis::DirListClick() {
    QListWidgetItem* item = DirList->currentItem();
    // The current item can be unselected, so both are checked; otherwise Label2 would name a year
    // that is not highlighted.
    if (item && item->isSelected()) {
        Label2->setText(item->text());
        OKButton->setEnabled(true);
    } else {
        Label2->clear();
        OKButton->setEnabled(false);
    }
}

void TFormUitwis::DirListDblClick() {
    if (DirList->currentItem()) {
        // Fills Label2 first, because OKButtonClick() takes the year from the label and not from
        // the list.
        DirListClick();
        OKButtonClick();
    }
}

void TFormUitwis::OKButtonClick() {
    if (messageDlg("Last Warning : Remove the selected year permanently?", MsgType::Warning, Buttons::YesNo) != mrYes)
        return;
    const fs::path program = programFolder();
    // An empty name must stop here: program / "" is the program folder itself, and remove_all
    // below would delete it.
    if (Label2->text().isEmpty()) {
        setWorkingFolder(program);
        messageDlg("First select the YEAR to be removed!", MsgType::Information, Buttons::Ok);
        return;
    }
    const fs::path folder = program / Label2->text().toStdString();
    FormData->ConnectionHoofgids.close();
    // A connection still open on this year (a cancelled password leaves one) would keep its file busy.
    for (vt::Connection* c : {&FormData->ConnectionYear, &FormData->ConnectionNewYear}) {
        if (!c->connected()) continue;
        fs::path db = fs::path(c->database()).lexically_normal();
        // For folder .../2023, a database .../2023/x.db gives "x.db" and is closed, while
        // .../2024/x.db gives "../2024/x.db" and stays open. An empty result means no relative
        // path could be formed.
        auto rel = db.lexically_relative(folder.lexically_normal());
        if (!rel.empty() && *rel.begin() != "..") c->close();
    }
    std::error_code ec;
    fs::current_path(folder, ec);
    FileList->clear();
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        FileList->addItem(QString::fromStdString(it->path().filename().string()));
    // Must come before the delete, since Windows refuses to remove a folder that is a process's
    // current directory.
    setWorkingFolder(program);
    // The whole year goes, sub-folders included, so that a removed year is gone and not half there.
    fs::remove_all(folder, ec);
    // remove_all resets ec, so an error from the listing above does not count here.
    if (ec || fs::exists(folder))
        messageDlg("Process unsuccessful", MsgType::Warning, Buttons::Ok);
    else
        messageDlg("YEAR has been removed", MsgType::Information, Buttons::Ok);
    // Reopened whether or not the removal worked, because it was closed above; a failure is only
    // reported, and the dialog still ends with mrOk.
    try {
        FormData->ConnectionHoofgids.open((program / "VelkorTellixDataFile.db").string());
    } catch (const std::exception& e) {
        messageDlg(QString::fromStdString(e.what()), MsgType::Error, Buttons::Ok);
    }
    setModalResult(mrOk);
}
