#pragma once
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "Forms.h"
#include "Mail.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

// The backup and restore wizard: backs up checked company-years as ZIP archives (in the program folder, with
// eight older generations, or in the root of a chosen drive), recovers checked archives back into their year
// folders, and mails a fresh backup to support. Opened from the main window while no year is open.
class TBackupForm : public vt::Form {
    Q_OBJECT
public:
    explicit TBackupForm(QWidget* owner = nullptr);

    QStackedWidget* NB = nullptr;  // the pages, each found by its objectName
    QWidget* StartPage = nullptr;
    QWidget* KeusePage = nullptr;
    QWidget* StelselPage = nullptr;
    QWidget* WaarPage = nullptr;
    QWidget* BackupPage = nullptr;
    QWidget* BackupsPage = nullptr;
    QWidget* RestorePage = nullptr;
    QWidget* StuurEpos = nullptr;
    QWidget* EposBoodskap = nullptr;

    QRadioButton* RugsteunCheck = nullptr;  // back up
    QRadioButton* HerwinCheck = nullptr;    // recover
    QLabel* Label13 = nullptr;
    QLabel* Label17 = nullptr;
    QListWidget* StelselList = nullptr;  // the years, one check box each
    QRadioButton* HddCheck = nullptr;    // the program folder
    QRadioButton* HDD2check = nullptr;   // a drive of DiskList
    QListWidget* DiskList = nullptr;
    QTreeWidget* BackupList = nullptr;  // the archives, one check box each: "Year", "Last Backup"
    QLineEdit* Edit1 = nullptr;         // the sender's name
    QLineEdit* Edit2 = nullptr;         // the sender's address, copied on the mail
    QPlainTextEdit* Memo1 = nullptr;    // the description of the problem

    QPushButton* VoortButton = nullptr;  // Next / continue / Finish
    QPushButton* TerugButton = nullptr;  // Go Back
    QPushButton* BitBtn3 = nullptr;      // Cancel
    QPushButton* BitBtn1 = nullptr;      // closes the wizard; never visible

    void VoortButtonClick();
    void TerugButtonClick();
    void BitBtn3Click();
    void BitBtn1Click();
    void UpdateWizardButtons();
    void RugsteunCheckClick();
    void HerwinCheckClick();
    void HddCheckClick();
    void HDD2checkClick();
    void FillDriveList();
    void MakeBackup();
    void FillBackupList();
    void RestoreBackup();
    void SendBackupByMail();

    // The name of the page shown.
    QString currentPageName() const;

protected:
    void formCreate() override;
    void formCloseQuery(bool& canClose) override;

private:
    struct Backup {
        std::string year;
        std::filesystem::path archive;
    };

    void showPage(QWidget* page);
    bool backingUp() const;
    // The program folder with "Install Dir" chosen, else the selected drive root (empty when none is).
    std::filesystem::path chosenPlace() const;
    // Writes one year's archive; false when the archive could not be made. Throws when the backup must stop.
    bool backupYear(const std::string& year, const std::filesystem::path& place);

    // Sends one mail on a worker thread while this window's events go on; false with a reason on failure.
    bool sendInBackground(const vt::SmtpSettings& server, const vt::MailMessage& mail, const vt::MailLimits& limits,
                          std::string& error);

    std::filesystem::path programFolder_;
    bool sending_ = false;
    std::vector<Backup> backups_;  // the archives the last backup wrote, offered for mailing
};

extern TBackupForm* BackupForm;
