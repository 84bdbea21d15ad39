/*
 * Takes the user from a list of years to the menu of the chosen one: lock, settings entry,
 * database connection, backup, password, menu. Label2 is the one record of the choice: a click in
 * the list copies the name there, openYear reads it back, and the password dialog reads it too
 * while it is being built. The Open button and a double click both end in openYear, which for an
 * opened year returns after its menu has closed. A missing database, a refused lock or an
 * exception during the backup is reported to the user and ends the attempt.
 */
#include "OpenUnit.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "AutoBackup.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "FileResolver.h"
#include "IniFile.h"
#include "MenuUnit.h"
#include "PasswordUnit.h"
#include "ProgramFolder.h"
#include "Progress.h"
#include "YearChoice.h"
#include "YearContext.h"
#include "YearList.h"
#include "YearLock.h"

namespace fs = std::filesystem;
using namespace vt;

TFormOpen* FormOpen = nullptr;

TFormOpen::TFormOpen(QWidget* owner) : Form(owner, "FormOpen") {
    resize(420, 420);
    auto* root = new QVBoxLayout(this);
    const YearChoice choice = buildYearChoice(this, root, "StelList", 2, [this] { StelListClick(); },
                                              [this] { StelListDblClick(); });
    Label1 = choice.caption;
    Label2 = choice.chosen;
    StelList = choice.list;
    OKButton = makeButton(this, "OKButton");
    OKButton->setDefault(true);
    CloseButton = makeButton(this, "CloseButton");
    BitBtn1 = makeButton(this, "BitBtn1");
    BitBtn1->hide();
    Progress = new QProgressBar(this);
    Progress->setObjectName("Progress");
    Progress->setTextVisible(false);
    Progress->setRange(0, 1000);
    Progress->setValue(0);
    root->addWidget(Progress);
    root->addLayout(buttonRow({OKButton, CloseButton}));

    connect(OKButton, &QPushButton::clicked, this, &TFormOpen::OKButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &TFormOpen::CloseButtonClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormOpen::BitBtn1Click);
    created();
}

void TFormOpen::ToEng() {
    setWindowTitle("Open financial year");
    Label1->setText("Financial year selected");
    OKButton->setText("Open");
    CloseButton->setText("Cancel");
}

void TFormOpen::formCreate() {
    ToEng();
    // No year is chosen yet, so Open stays disabled until StelListClick has put a name in Label2.
    OKButton->setEnabled(false);
    Label2->clear();
    StelList->clear();
    for (const std::string& y : fillYearList(programFolder())) StelList->addItem(QString::fromStdString(y));
}

QString TFormOpen::yearName() const { return Label2->text(); }

void TFormOpen::StelListClick() {
    QListWidgetItem* item = StelList->currentItem();
    // A list can have a current row that is not selected; such a row must not replace the choice
    // already shown in Label2.
    if (!item || !item->isSelected()) return;
    Label2->setText(item->text());
    OKButton->setEnabled(true);
}

void TFormOpen::StelListDblClick() {
    if (!StelList->currentItem()) return;
    StelListClick();
    // Unlike the Open button, the dialog stays for another choice when the open stops early.
    if (openYear()) setModalResult(mrOk);
}

void TFormOpen::OKButtonClick() {
    openYear();
    setModalResult(mrOk);
}

void TFormOpen::CloseButtonClick() {
    // An earlier attempt may have moved the working folder into a year, for example when the
    // password was cancelled after a double click, so leaving the dialog puts it back.
    setWorkingFolder(programFolder());
    setModalResult(mrCancel);
}

void TFormOpen::BitBtn1Click() {
    // The archive of a big year takes seconds: the bar follows it and the dialog keeps painting, but its
    // commands wait until it is done.
    struct Busy {
        TFormOpen& f;
        std::vector<QWidget*> off;
        explicit Busy(TFormOpen& form) : f(form) {
            f.busy_ = true;
            for (QWidget* w : {static_cast<QWidget*>(f.OKButton), static_cast<QWidget*>(f.CloseButton),
                               static_cast<QWidget*>(f.StelList)})
                if (w->isEnabled()) {
                    // A widget is recorded only if it was enabled, so the destructor does not
                    // switch on a button that was off before the backup.
                    w->setEnabled(false);
                    off.push_back(w);
                }
        }
        // Runs on an exception from the backup too, so the dialog is usable again by the time
        // openYear reports it.
        ~Busy() {
            for (QWidget* w : off) w->setEnabled(true);
            f.Progress->setValue(0);
            f.busy_ = false;
        }
    } busy(*this);
    vt::LiveLoop live;
    runAutoBackup([this](std::uint64_t done, std::uint64_t total) {
        // The bar's range ends at 1000: 3 of 12 done gives 3 * 1000 / 12 = 250. A total of zero
        // counts as finished, which also avoids dividing by zero.
        Progress->setValue(total ? static_cast<int>(done * 1000 / total) : 1000);
        vt::LiveLoop::turn();
    });
}

void TFormOpen::formCloseQuery(bool& canClose) {
    if (!busy_) return;
    canClose = false;
    messageDlg("Please wait until the backup has finished.", MsgType::Information, Buttons::Ok);
}

bool TFormOpen::openYear() {
    const std::string name = Label2->text().toStdString();
    if (name.empty()) return false;
    const fs::path yearFolder = programFolder() / name;
    const auto db = findNoCase(yearFolder, "VelkorTellixDataFile.db");
    if (!db || !fs::is_regular_file(*db)) {
        showMessage("Using the Oorskakel.exe program, you must first upgrade the data files in the year.");
        return false;
    }
    // Held until this open has ended: when the year menu has closed, or the open stopped before it.
    YearLock lock;
    try {
        if (!lock.acquire(programFolder(), name)) {
            messageDlg(QString("The year %1 is open in another Velkor Tellix program. Close it there first.")
                           .arg(QString::fromStdString(name)),
                       MsgType::Error, Buttons::Ok);
            return false;
        }
        // A name of 120 characters is stored as its first 100. The entry is written before
        // BitBtn1Click, whose call to runAutoBackup is handed no year name.
        IniFile::setValue(resolveNoCase(programFolder(), "Autobackup.ini"), "AUTOBACKUP", "STELSEL",
                          QString::fromStdString(name).left(100).toStdString());
        FormData->ConnectionYear.close();
        FormData->ConnectionYear.open(db->string());
        BitBtn1Click();
        setWorkingFolder(yearFolder);
    } catch (const std::exception& e) {
        messageDlg(QString::fromStdString(e.what()), MsgType::Error, Buttons::Ok);
        return false;
    }

    // The other subsystems know the open year through the context, for as long as it stays open.
    setOpenYear(Label2->text(), yearFolder);
    // Declared after the lock, so destroyed before it: the context is cleared while the year is
    // still locked, also when an exception leaves the function.
    struct Closed {
        ~Closed() { clearOpenYear(); }
    } closed;

    bool opened = false;
    // The dialog's formCreate takes the year from Label2 and binds its table to ConnectionYear, so
    // both must be set by now.
    PasswordDlg = new TPasswordDlg();
    try {
        if (PasswordDlg->showModal() == mrOk) {
            opened = true;
            Menuform = new TMenuform();
            try {
                hide();
                Menuform->showModal();
            } catch (...) {
                // The global must not be left pointing at a freed menu while the exception travels
                // on.
                delete Menuform;
                Menuform = nullptr;
                throw;
            }
            setModalResult(mrOk);
            delete Menuform;
            Menuform = nullptr;
        }
    } catch (...) {
        delete PasswordDlg;
        PasswordDlg = nullptr;
        throw;
    }
    delete PasswordDlg;
    PasswordDlg = nullptr;
    return opened;
}
