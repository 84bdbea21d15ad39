#include "NuweUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <system_error>

#include "Dialogs.h"
#include "FileCopy.h"
#include "FileResolver.h"
#include "ProgramFolder.h"
#include "StagedFolder.h"
#include "YearList.h"

namespace fs = std::filesystem;
using namespace vt;

TFormNuwe* FormNuwe = nullptr;

TFormNuwe::TFormNuwe(QWidget* owner) : Form(owner, "FormNuwe") {
    resize(520, 200);
    auto* root = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    OKButton = makeButton(this, "OKButton");
    OKButton->setDefault(true);
    BitBtn2 = makeButton(this, "BitBtn2");
    root->addWidget(Label1);
    root->addWidget(Edit1);
    root->addWidget(Label2);
    root->addStretch(1);
    root->addLayout(buttonRow({OKButton, BitBtn2}));
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(OKButton, &QPushButton::clicked, this, &TFormNuwe::OKButtonClick);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    created();
}

void TFormNuwe::ToEng() {
    setWindowTitle("Create a financial year new year of the company");
    Label1->setText("Any shortname to the company and financial year, eg. JQM2019");
    Label2->setText("Do not use any spaces in the name");
    OKButton->setText("Create a new tellix year");
    BitBtn2->setText("Cancel");
}

void TFormNuwe::formCreate() { ToEng(); }

void TFormNuwe::formShow() { OKButton->setEnabled(!Edit1->text().isEmpty()); }

void TFormNuwe::Edit1Change() { OKButton->setEnabled(!Edit1->text().isEmpty()); }

void TFormNuwe::OKButtonClick() {
    const fs::path program = programFolder();
    const std::string name = Edit1->text().toStdString();
    const fs::path folder = program / name;
    // Whatever a creation that was killed half-way left behind goes before a new one begins.
    removeStaleStagedFolders(program);
    const auto refuse = [this] {
        messageDlg("Die naam van die nuwe stelsel is ongeldig", MsgType::Warning, Buttons::Ok);
        setModalResult(mrCancel);
    };
    // A name that could never be listed again, that would leave the program folder, that differs only in case
    // from an existing entry, or that the backups would confuse with another year, is as invalid as one the
    // file system refuses.
    if (!isValidYearName(name) || existsNoCase(program, name) || !clashingYear(name, fillYearList(program)).empty()) {
        refuse();
        return;
    }
    try {
        // The year appears in the year list only once it is complete: a copy cut short by a crash or a full
        // disk never becomes a year with a truncated database.
        buildFolderInPlace(folder, [&](const fs::path& staging) {
            copyDataFile(program / "VelkorTellixDataFile.db", staging / "VelkorTellixDataFile.db");
            struct Template { const char* source; const char* copy; };
            for (const Template& t : {Template{"faktuur.ini", "Faktuur.INI"}, Template{"kv.ini", "KV.INI"},
                                      Template{"cost.ini", "Cost.INI"}}) {
                if (auto src = findNoCase(program, t.source); src && fs::is_regular_file(*src))
                    copyDataFile(*src, staging / t.copy);
            }
            // The new year starts without a password.
            ConnectionNuwe.open((staging / "VelkorTellixDataFile.db").string());
            Table1.setConnection(&ConnectionNuwe);
            Table1.open();
            Table1.first();
            if (Table1.isEmpty()) Table1.append(); else Table1.edit();
            Table1.field("Magtigingsnr").clear();
            Table1.post();
            Table1.close();
            ConnectionNuwe.close();
        });
        setWorkingFolder(program);
    } catch (const std::exception& e) {
        Table1.close();
        ConnectionNuwe.close();
        setWorkingFolder(program);
        const auto* fileError = dynamic_cast<const std::system_error*>(&e);
        if (fileError && fileError->code() == std::errc::filename_too_long) {
            refuse();
            return;
        }
        messageDlg(QString::fromStdString(e.what()), MsgType::Error, Buttons::Ok);
    }
    setModalResult(mrOk);
}
