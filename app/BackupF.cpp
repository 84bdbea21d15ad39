#include "BackupF.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "Archive.h"
#include "DataUnit.h"
#include "Dialogs.h"
#include "Drives.h"
#include "FileResolver.h"
#include "InstallSettings.h"
#include "Mail.h"
#include "ProgramFolder.h"
#include "YearList.h"

namespace fs = std::filesystem;
using namespace vt;

TBackupForm* BackupForm = nullptr;

namespace {

// Archives hold paths relative to the root of the drive of the program folder, which here is always "/".
const fs::path kDriveRoot = "/";

const char* const kBackupQuestion =
    "Do you want to forward the backup just made for VELKOR TELLIX SUPPORT? - Can only be sent by e-mail. ";
const char* const kMailFailed =
    "An error occurred while sending back up.Please retry and if the error continues, contact our office.";

QString q(const std::string& s) { return QString::fromStdString(s); }

// The hourglass while work runs; released before any message box, which must show the normal pointer.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { release(); }
    void release() {
        if (active) QApplication::restoreOverrideCursor();
        active = false;
    }
    bool active = true;
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QLabel* addText(QVBoxLayout* layout, const QString& text, bool heading = false) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (heading) {
        QFont f = label->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 1);
        label->setFont(f);
    }
    layout->addWidget(label);
    return label;
}

std::string generationName(const std::string& year, int n) { return year + "_" + std::to_string(n) + ".ZIP"; }

// Renames `from` to `place`/`name`, refusing to replace anything already there under any spelling: a generation
// is never overwritten by another.
void renameToFreeName(const fs::path& from, const fs::path& place, const std::string& name) {
    const fs::path to = place / name;
    if (existsNoCase(place, name))
        throw fs::filesystem_error("cannot rename", from, to, std::make_error_code(std::errc::file_exists));
    fs::rename(from, to);
}

// Makes room for a new "<year>.ZIP" in `place`: the archive becomes generation 1 and the unbroken run of
// generations from 1 moves up by one; with seven in a row, the eighth (the oldest) is dropped. Generations beyond
// a gap in the run are left alone.
void shiftGenerations(const fs::path& place, const std::string& year) {
    const auto current = findNoCase(place, year + ".ZIP");
    if (!current) return;
    auto generation = [&](int n) { return findNoCase(place, generationName(year, n)); };
    int gap = 1;
    while (gap <= 7 && generation(gap)) ++gap;
    if (gap == 8) {
        if (const auto oldest = generation(8)) fs::remove(*oldest);
        renameToFreeName(*generation(7), place, generationName(year, 8));
        gap = 7;
    }
    for (int n = gap - 1; n >= 1; --n) renameToFreeName(*generation(n), place, generationName(year, n + 1));
    renameToFreeName(*current, place, generationName(year, 1));
}

// The archives of `place` that making room for a new "<year>.ZIP" renames or deletes, as shiftGenerations does.
std::vector<fs::path> archivesShifted(const fs::path& place, const std::string& year) {
    std::vector<fs::path> out;
    const auto current = findNoCase(place, year + ".ZIP");
    if (!current) return out;
    out.push_back(*current);
    for (int n = 1; n <= 7; ++n) {
        const auto generation = findNoCase(place, generationName(year, n));
        if (!generation) return out;
        out.push_back(*generation);
    }
    if (const auto oldest = findNoCase(place, generationName(year, 8))) out.push_back(*oldest);
    return out;
}

// "SendData.inf": "ZIP" and the path of the archive the wizard is writing.
void writeSendData(const fs::path& programFolder, const fs::path& archive) {
    const fs::path file = resolveNoCase(programFolder, "SendData.inf");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out << "ZIP" << archive.string() << "\r\n";
    if (out) out.close();
    if (!out) throw std::system_error(errno ? errno : EIO, std::generic_category(), "Cannot write '" + file.string() + "'");
}

bool sameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether `file` lies inside `folder`, names compared without regard to case as all names of the program are.
bool liesIn(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(file, ec);
    const fs::path d = fs::weakly_canonical(folder, ec);
    auto fi = f.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
        if (di->empty()) continue;  // the empty last element of a path with a trailing separator
        if (fi == f.end() || !sameNoCase(fi->string(), di->string())) return false;
    }
    return true;
}

// No connection of the program may hold a database of a year while its files are replaced.
void closeConnectionsOn(const fs::path& yearFolder) {
    if (!FormData) return;
    for (Connection* c : {&FormData->ConnectionYear, &FormData->ConnectionNewYear, &FormData->ConnectionHoofgids})
        if (c->connected() && liesIn(c->database(), yearFolder)) c->close();
}

// The longest wait for one reply of the mail server, in seconds ("Timeout" of the mail server's settings).
MailLimits installedMailLimits() {
    MailLimits limits;
    const int seconds = InstallSettings::intValue("SMTP", "Timeout", static_cast<int>(limits.responseSeconds));
    if (seconds > 0) {
        limits.responseSeconds = seconds;
        limits.stallSeconds = seconds;
        limits.connectSeconds = std::min<long>(limits.connectSeconds, seconds);
    }
    return limits;
}

// The years an archive's file name speaks of, as the wizard and the automatic backup name their archives:
// "<year>.ZIP", "<year>_1.ZIP" to "<year>_8.ZIP" and "<year>_autobk_<n>.zip".
struct NamedYears {
    std::vector<std::string> years;  // the stem, and the stem without a generation or counter
    bool backupName = false;         // the name carries a generation or a counter, so it is a year's backup
};

NamedYears yearsNamedBy(const std::string& fileName) {
    NamedYears out;
    std::string stem = fileName;
    if (stem.size() > 4 && sameNoCase(stem.substr(stem.size() - 4), ".ZIP")) stem.resize(stem.size() - 4);
    out.years.push_back(stem);
    if (stem.size() > 2 && stem[stem.size() - 2] == '_' && stem.back() >= '1' && stem.back() <= '8') {
        out.years.push_back(stem.substr(0, stem.size() - 2));
        out.backupName = true;
    }
    std::string lower = stem;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.rfind("_autobk_");
    const std::string counter = at == std::string::npos ? std::string() : stem.substr(at + 8);
    if (!counter.empty() && std::all_of(counter.begin(), counter.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        out.years.push_back(stem.substr(0, at));
        out.backupName = true;
    }
    return out;
}

// Whether recovering `fileName`, which holds `year`, would surprise the user: its name says it is the backup of
// another year (by its generation or counter, or by naming a year of the program folder).
bool namesAnotherYear(const std::string& fileName, const std::string& year, const fs::path& programFolder) {
    const NamedYears named = yearsNamedBy(fileName);
    for (const std::string& y : named.years)
        if (sameNoCase(y, year)) return false;
    if (named.backupName) return true;
    return std::any_of(named.years.begin(), named.years.end(),
                       [&](const std::string& y) { return !y.empty() && existsNoCase(programFolder, y); });
}

// Why the year that `archive` holds may not be recovered into `programFolder`, or empty when it may: a name that
// "New year" would refuse beside the years there, under the same rules.
std::string refusedYear(const fs::path& archive, const std::string& year, const fs::path& programFolder) {
    const std::string start = "Die naam van die nuwe stelsel is ongeldig: the archive " + archive.filename().string() +
                              " holds the year \"" + year + "\", ";
    const std::string end = ". Nothing was recovered from it.";
    if (!isValidYearName(year)) return start + "a name no year may have" + end;
    if (const auto entry = findNoCase(programFolder, year); entry && entry->filename().string() != year)
        return start + "which differs only in case from \"" + entry->filename().string() + "\"" + end;
    if (const std::string other = clashingYear(year, fillYearList(programFolder)); !other.empty())
        return start + "whose backups would be taken for those of the year \"" + other + "\"" + end;
    return {};
}

SmtpSettings installedMailServer() {
    SmtpSettings s;
    s.server = InstallSettings::value("SMTP", "Server");
    s.port = InstallSettings::intValue("SMTP", "Port", 0);
    s.security = InstallSettings::value("SMTP", "Security", "starttls");
    s.user = InstallSettings::value("SMTP", "User");
    s.password = InstallSettings::value("SMTP", "Password");
    s.sender = InstallSettings::value("SMTP", "Sender");
    return s;
}

}  // namespace

TBackupForm::TBackupForm(QWidget* owner) : Form(owner, "BackupForm") {
    resize(620, 440);
    auto* root = new QVBoxLayout(this);
    NB = new QStackedWidget(this);
    NB->setObjectName("NB");
    root->addWidget(NB, 1);

    auto newPage = [this](const char* name) {
        auto* page = new QWidget;
        page->setObjectName(name);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(16, 16, 16, 8);
        NB->addWidget(page);
        return std::make_pair(page, layout);
    };
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(name);
        return widget;
    };

    {
        auto [page, l] = newPage("StartPage");
        StartPage = page;
        addText(l, "This assistant will help you back up or recover Velkor Tellix files.", true);
        l->addSpacing(12);
        addText(l, "Click 'Next' to get started ...");
        l->addStretch(1);
    }
    {
        auto [page, l] = newPage("KeusePage");
        KeusePage = page;
        addText(l, "Select the task you want to perform", true);
        RugsteunCheck = named(new QRadioButton("Backup a system"), "RugsteunCheck");
        HerwinCheck = named(new QRadioButton("Recover a system"), "HerwinCheck");
        l->addWidget(RugsteunCheck);
        l->addWidget(HerwinCheck);
        l->addSpacing(12);
        Label13 = addText(l, "Backups numbered \"_1\" to \"-8\" are previous backups with \"_8\" the oldest.");
        Label13->setObjectName("Label13");
        Label17 = addText(l,
                          "Auto backups are clearly indicated. The numbers start at \"_1\" and increments up to "
                          "\"_100\" where after it will start again at \"_1\" and replace the existing auto backups");
        Label17->setObjectName("Label17");
        l->addStretch(1);
    }
    {
        auto [page, l] = newPage("StelselPage");
        StelselPage = page;
        addText(l, "Select the system (s) to be backed up:", true);
        StelselList = named(new QListWidget, "StelselList");
        l->addWidget(StelselList, 1);
    }
    {
        auto [page, l] = newPage("WaarPage");
        WaarPage = page;
        addText(l, "Select the place where the backup should be made or from where it should be recoverd:", true);
        HddCheck = named(new QRadioButton("Install Dir"), "HddCheck");
        HDD2check = named(new QRadioButton("Flash Drive of ander HDD of Netwerk HDD "), "HDD2check");
        DiskList = named(new QListWidget, "DiskList");
        l->addWidget(HddCheck);
        l->addWidget(HDD2check);
        l->addWidget(DiskList, 1);
    }
    {
        auto [page, l] = newPage("BackupPage");
        BackupPage = page;
        addText(l, "All necessary information has been obtained and the backup can start now.", true);
        l->addSpacing(12);
        addText(l, "Make sure there is a Flash Drive or clean stiffy in the computer if you have chosen to back up on one.");
        l->addSpacing(12);
        addText(l, "Then click 'Finish'");
        l->addStretch(1);
    }
    {
        auto [page, l] = newPage("BackupsPage");
        BackupsPage = page;
        addText(l, "Select the systems to be recoverd:", true);
        BackupList = named(new QTreeWidget, "BackupList");
        BackupList->setColumnCount(2);
        BackupList->setHeaderLabels({"Year", "Last Backup"});
        BackupList->setRootIsDecorated(false);
        BackupList->setSortingEnabled(false);  // filled in name order
        BackupList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        BackupList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        BackupList->header()->setStretchLastSection(false);
        l->addWidget(BackupList, 1);
    }
    {
        auto [page, l] = newPage("RestorePage");
        RestorePage = page;
        addText(l, "All necessary information has been obtained and the recovering process can now begin.", true);
        l->addSpacing(12);
        addText(l, "Make sure that the previous backed up system is available in the computer.");
        l->addSpacing(12);
        addText(l, "Then click 'Finish'");
        l->addStretch(1);
    }
    {
        auto [page, l] = newPage("StuurEpos");
        StuurEpos = page;
        addText(l, "Fill in the fields below before sending the customized backup to Velkor Wevra SUPPORT by email.",
                true);
        auto* grid = new QHBoxLayout;
        auto* labels = new QVBoxLayout;
        auto* edits = new QVBoxLayout;
        Edit1 = named(new QLineEdit, "Edit1");
        Edit2 = named(new QLineEdit, "Edit2");
        auto* nameLabel = new QLabel("Name of Sender :");
        auto* mailLabel = new QLabel("Email Address :");
        nameLabel->setBuddy(Edit1);
        mailLabel->setBuddy(Edit2);
        nameLabel->setMinimumHeight(Edit1->sizeHint().height());
        mailLabel->setMinimumHeight(Edit2->sizeHint().height());
        labels->addWidget(nameLabel);
        labels->addWidget(mailLabel);
        edits->addWidget(Edit1);
        edits->addWidget(Edit2);
        grid->addLayout(labels);
        grid->addLayout(edits, 1);
        l->addSpacing(8);
        l->addLayout(grid);
        l->addSpacing(8);
        addText(l, "Provide brief description of error or problem followed by your name (may not be empty)");
        Memo1 = named(new QPlainTextEdit, "Memo1");
        l->addWidget(Memo1, 1);
    }
    {
        auto [page, l] = newPage("EposBoodskap");
        EposBoodskap = page;
        QLabel* sending =
            addText(l, "THE EMAIL IS CURRENTLY BEING SENT. YOU CAN PLEASE GO OUT, MESSAGE WILL FOLLOW ...", true);
        QPalette red = sending->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        sending->setPalette(red);
        l->addSpacing(12);
        addText(l,
                "If it went smoothly, the email with the attachment will also be sent to your own email address. "
                "No further action is required and Velkor Wevra will get back to you as soon as possible.");
        l->addSpacing(12);
        addText(l,
                "In the event of an error message being received that the email was not sent, you should try again "
                "later, or bring it to the attention of Velkor Wevra.");
        l->addStretch(1);
    }

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    TerugButton = named(new QPushButton("Go Back", this), "TerugButton");
    VoortButton = named(new QPushButton("Next", this), "VoortButton");
    VoortButton->setDefault(true);
    VoortButton->setAutoDefault(true);
    BitBtn3 = named(new QPushButton("Cancel", this), "BitBtn3");
    BitBtn1 = named(new QPushButton(this), "BitBtn1");
    BitBtn1->hide();
    buttons->addWidget(TerugButton);
    buttons->addWidget(VoortButton);
    buttons->addSpacing(12);
    buttons->addWidget(BitBtn3);
    root->addLayout(buttons);

    connect(VoortButton, &QPushButton::clicked, this, &TBackupForm::VoortButtonClick);
    connect(TerugButton, &QPushButton::clicked, this, &TBackupForm::TerugButtonClick);
    connect(BitBtn3, &QPushButton::clicked, this, &TBackupForm::BitBtn3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TBackupForm::BitBtn1Click);
    // Cancel is the window's cancel button: Escape presses it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { if (BitBtn3->isEnabled()) BitBtn3Click(); });
    connect(RugsteunCheck, &QRadioButton::toggled, this, [this](bool on) { if (on) RugsteunCheckClick(); });
    connect(HerwinCheck, &QRadioButton::toggled, this, [this](bool on) { if (on) HerwinCheckClick(); });
    connect(HddCheck, &QRadioButton::toggled, this, [this](bool on) { if (on) HddCheckClick(); });
    connect(HDD2check, &QRadioButton::toggled, this, [this](bool on) { if (on) HDD2checkClick(); });
    created();
}

void TBackupForm::formCreate() {
    setWindowTitle("Rugsteun");
    programFolder_ = programFolder();
    RugsteunCheck->setChecked(true);
    HddCheck->setChecked(true);
    Label13->hide();
    StelselList->clear();
    for (const std::string& year : fillYearList(programFolder_)) {
        auto* item = new QListWidgetItem(q(year), StelselList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    FillDriveList();
    HddCheckClick();
    TerugButton->setEnabled(false);
    VoortButton->setText("Next");
    NB->setCurrentWidget(StartPage);
}

QString TBackupForm::currentPageName() const { return NB->currentWidget()->objectName(); }

bool TBackupForm::backingUp() const { return RugsteunCheck->isChecked(); }

fs::path TBackupForm::chosenPlace() const {
    if (HddCheck->isChecked()) return programFolder_;
    const QListWidgetItem* drive = DiskList->currentItem();
    if (!drive || !drive->isSelected()) return {};
    return fs::path(drive->text().toStdString());
}

void TBackupForm::FillDriveList() {
    DiskList->clear();
    DiskList->addItems(driveRoots());
}

void TBackupForm::RugsteunCheckClick() { Label13->hide(); }
void TBackupForm::HerwinCheckClick() { Label13->show(); }

void TBackupForm::HddCheckClick() {
    QPalette p = DiskList->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    DiskList->setPalette(p);
    DiskList->setEnabled(false);
}

void TBackupForm::HDD2checkClick() {
    DiskList->setPalette(QPalette());
    DiskList->setEnabled(true);
}

void TBackupForm::showPage(QWidget* page) {
    NB->setCurrentWidget(page);
    UpdateWizardButtons();
}

void TBackupForm::UpdateWizardButtons() {
    QWidget* page = NB->currentWidget();
    // After a backup the mail page can only go forward: the backup it mails is made, and the pages before it
    // would offer a second backup or the recovery list.
    TerugButton->setEnabled(page != StartPage && page != KeusePage && page != StuurEpos && page != EposBoodskap);
    const bool finish = page == BackupPage || page == RestorePage || page == EposBoodskap;
    VoortButton->setText(finish ? "Finish" : "continue");
}

void TBackupForm::VoortButtonClick() {
    QWidget* page = NB->currentWidget();
    if (page == StartPage) {
        showPage(KeusePage);
    } else if (page == KeusePage) {
        showPage(backingUp() ? StelselPage : WaarPage);
    } else if (page == StelselPage) {
        bool any = false;
        for (int i = 0; i < StelselList->count(); ++i) any = any || StelselList->item(i)->checkState() == Qt::Checked;
        if (!any) {
            messageDlg("First select a system before proceeding", MsgType::Error, Buttons::Ok);
            return;
        }
        showPage(WaarPage);
    } else if (page == WaarPage) {
        if (HDD2check->isChecked() && chosenPlace().empty()) {
            messageDlg("First select the drive where the backup is to be made", MsgType::Error, Buttons::Ok);
            return;
        }
        if (backingUp()) {
            showPage(BackupPage);
        } else {
            FillBackupList();
            showPage(BackupsPage);
        }
    } else if (page == BackupPage) {
        MakeBackup();
    } else if (page == BackupsPage) {
        showPage(RestorePage);
    } else if (page == RestorePage) {
        RestoreBackup();
    } else if (page == StuurEpos) {
        SendBackupByMail();
    } else if (page == EposBoodskap) {
        BitBtn1Click();
    }
}

void TBackupForm::TerugButtonClick() {
    QWidget* page = NB->currentWidget();
    if (page == StelselPage) showPage(KeusePage);
    else if (page == WaarPage) showPage(backingUp() ? StelselPage : KeusePage);
    else if (page == BackupPage || page == BackupsPage) showPage(WaarPage);
    else if (page == RestorePage) showPage(BackupsPage);
    // The mail pages have no way back (see UpdateWizardButtons).
}

void TBackupForm::BitBtn3Click() {
    if (messageDlg("Cancel backup / recover process?", MsgType::Confirmation, Buttons::YesNo) == mrYes)
        setModalResult(mrCancel);
}

void TBackupForm::BitBtn1Click() { setModalResult(mrOk); }

bool TBackupForm::backupYear(const std::string& year, const fs::path& place) {
    WaitCursor wait;
    const fs::path yearFolder = programFolder_ / year;
    const bool installDir = HddCheck->isChecked();
    // In the program folder the new archive always takes the name the generations have just vacated; on a
    // drive an existing archive is replaced under whatever spelling it has.
    const fs::path archive = installDir ? place / (year + ".ZIP") : resolveNoCase(place, year + ".ZIP");
    // A generation of this year must never be another year's archive: moving it would make that year's newest
    // backup this one's previous one.
    if (installDir) {
        for (const fs::path& moved : archivesShifted(place, year)) {
            std::string holds;
            try {
                holds = archiveYearName(moved, kDriveRoot, programFolder_);
            } catch (const std::exception&) {
                continue;  // no year of this program folder can be read from it
            }
            if (sameNoCase(holds, year)) continue;
            wait.release();
            messageDlg(q("The archive " + moved.filename().string() + " holds the year \"" + holds + "\": a backup of " +
                         year + " would rename it as one of its own older backups. Move " +
                         moved.filename().string() + " out of the program folder first."),
                       MsgType::Error, Buttons::Ok);
            return false;
        }
    }
    writeSendData(programFolder_, archive);  // throws: the backup stops

    // The older generations move only once the new archive is complete, so a failed backup loses none of them.
    const fs::path written = installDir ? place / ("." + year + ".ZIP.part") : archive;
    try {
        zipFolder(written, yearFolder, kDriveRoot);
    } catch (const std::exception& e) {
        wait.release();
        messageDlg("Exception: " + q(e.what()), MsgType::Error, Buttons::Ok);
        return false;
    }
    if (installDir) {
        try {
            shiftGenerations(place, year);
            renameToFreeName(written, place, year + ".ZIP");
        } catch (...) {
            std::error_code ec;
            fs::remove(written, ec);
            throw;
        }
    }
    backups_.push_back({year, archive});
    return true;
}

void TBackupForm::MakeBackup() {
    backups_.clear();
    const fs::path place = chosenPlace();
    QStringList failed;
    for (int i = 0; i < StelselList->count(); ++i) {
        const QListWidgetItem* item = StelselList->item(i);
        if (item->checkState() != Qt::Checked) continue;
        try {
            if (!backupYear(item->text().toStdString(), place)) failed << item->text();
        } catch (const std::exception& e) {
            // A generation that cannot be moved or a "SendData.inf" that cannot be written ends the backup.
            messageDlg(q(e.what()), MsgType::Error, Buttons::Ok);
            backups_.clear();
            return;
        }
    }
    if (failed.isEmpty())
        messageDlg("Backup complete", MsgType::Information, Buttons::Ok);
    else
        messageDlg("Backup not complete. Not backed up: " + failed.join(", "), MsgType::Warning, Buttons::Ok);
    // Only archives that were written completely are offered to support.
    if (!backups_.empty() && messageDlg(kBackupQuestion, MsgType::Information, Buttons::YesNo) == mrYes)
        showPage(StuurEpos);
    else
        BitBtn1Click();
}

void TBackupForm::FillBackupList() {
    BackupList->clear();
    const fs::path folder = chosenPlace();
    std::error_code ec;
    fs::directory_iterator probe(folder, ec);
    if (ec) {
        messageDlg("There was an error reading the backup directory. Click ' Go Back ' and try again", MsgType::Error,
                   Buttons::Ok);
        return;
    }
    for (const fs::path& archive : listNoCase(folder, "*.ZIP")) {
        const QString date =
            QFileInfo(q(archive.string())).lastModified().toString("yyyy/MM/dd HH:mm:ss");
        auto* item = new QTreeWidgetItem(BackupList, QStringList{q(archive.filename().string()), date});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
}

void TBackupForm::RestoreBackup() {
    const fs::path place = chosenPlace();
    QStringList failed;
    for (int i = 0; i < BackupList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = BackupList->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked) continue;
        setEnabled(false);
        try {
            const fs::path archive = place / item->text(0).toStdString();
            // Checks every entry before anything is touched; the year it names must not be in use meanwhile.
            const std::string year = archiveYearName(archive, kDriveRoot, programFolder_);
            if (const std::string refused = refusedYear(archive, year, programFolder_); !refused.empty())
                throw ArchiveError(refused);
            // An archive renamed by hand, or by an earlier version's rotation, may hold another year than its
            // name says: that year is named before its files are replaced.
            if (namesAnotherYear(archive.filename().string(), year, programFolder_) &&
                fs::exists(programFolder_ / year)) {
                setEnabled(true);
                const QString question =
                    q("The archive " + archive.filename().string() + " holds the year \"" + year +
                      "\", not the year its name suggests. Recovering it replaces the files of the year \"" + year +
                      "\". Recover it into \"" + year + "\"?");
                if (messageDlg(question, MsgType::Confirmation, Buttons::YesNo) != mrYes) {
                    failed << item->text(0);
                    continue;
                }
                setEnabled(false);
            }
            closeConnectionsOn(programFolder_ / year);
            unzipYear(archive, kDriveRoot, programFolder_);
        } catch (const std::exception& e) {
            setEnabled(true);
            messageDlg("Exception: " + q(e.what()), MsgType::Error, Buttons::Ok);
            failed << item->text(0);
        }
        setEnabled(true);
    }
    if (failed.isEmpty())
        messageDlg("Recovering complete", MsgType::Information, Buttons::Ok);
    else
        messageDlg("Recovering not complete. Not recovered: " + failed.join(", "), MsgType::Warning, Buttons::Ok);
    BitBtn1Click();
}

void TBackupForm::SendBackupByMail() {
    const std::string description = Memo1->toPlainText().trimmed().toStdString();
    const std::string copyTo = Edit2->text().trimmed().toStdString();
    if (description.empty()) {
        messageDlg("Provide a brief description of the error or problem before sending.", MsgType::Error, Buttons::Ok);
        return;
    }
    if (!isEmailAddress(copyTo)) {
        messageDlg("Type one e-mail address, such as name@example.com, at \"Email Address :\".", MsgType::Error,
                   Buttons::Ok);
        return;
    }
    const SmtpSettings server = installedMailServer();
    MailMessage mail;
    for (const char* key : {"Mail1", "Mail2"}) {
        const std::string address = InstallSettings::value("SUPPORT", key);
        if (!address.empty()) mail.to.push_back(address);
    }
    mail.cc = {copyTo};
    mail.subject = "Support for Velkor Tellix";
    mail.htmlBody = "Sent by " + htmlEscape(Edit1->text().toStdString()) + ":" +
                    htmlEscape(Memo1->toPlainText().toStdString());
    const MailLimits limits = installedMailLimits();
    for (const Backup& backup : backups_) {
        mail.attachments = {backup.archive};
        std::string error;
        const bool sent = sendInBackground(server, mail, limits, error);
        if (!sent) showMessage(QString(kMailFailed) + "\n\n" + q(error));
    }
    showPage(EposBoodskap);
}

bool TBackupForm::sendInBackground(const SmtpSettings& server, const MailMessage& mail, const MailLimits& limits,
                                   std::string& error) {
    // The server may take its time over every reply: the window keeps painting meanwhile, and nothing in it
    // can be pressed until the answer is in.
    bool sent = false;
    QEventLoop wait;
    QThread* worker = QThread::create([&] { sent = sendMail(server, mail, error, limits); });
    connect(worker, &QThread::finished, &wait, &QEventLoop::quit);
    const bool voort = VoortButton->isEnabled(), terug = TerugButton->isEnabled(), cancel = BitBtn3->isEnabled();
    for (QPushButton* b : {VoortButton, TerugButton, BitBtn3}) b->setEnabled(false);
    sending_ = true;
    {
        WaitCursor cursor;
        worker->start();
        wait.exec();
        worker->wait();
    }
    delete worker;
    sending_ = false;
    VoortButton->setEnabled(voort);
    TerugButton->setEnabled(terug);
    BitBtn3->setEnabled(cancel);
    return sent;
}

void TBackupForm::formCloseQuery(bool& canClose) {
    // A mail on its way is not left running without its window.
    if (sending_) canClose = false;
}
