#pragma once
#include <QString>
#include <filesystem>

#include "Forms.h"

class QLabel;
class QLineEdit;
class QToolButton;

// The main window: between company-years the user creates, opens, removes and backs them up from here.
class TMainForm : public vt::Form {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* owner = nullptr);
    ~TMainForm() override;

    // The English texts switch: set when the window is created and never cleared.
    bool Eng = false;

    QLabel* Image1 = nullptr;       // the logo
    QToolButton* NuweButton = nullptr;
    QToolButton* OpenButton = nullptr;
    QToolButton* RugsteunButton = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* UitwisButton = nullptr;
    QToolButton* HerstelButton = nullptr;
    QToolButton* ExitButton = nullptr;
    QLabel* Banner = nullptr;
    QLineEdit* Boodskap = nullptr;  // the message line under the banner

    // True when the creation step decided that the program ends (second instance closed, no template).
    bool terminated() const { return terminated_; }

    void GetLatestUpdate();
    void CheckForUpdate();

    void NuweButtonClick();
    void OpenButtonClick();
    void RugsteunButtonClick();
    void SpeedButton2Click();
    void SpeedButton1Click();
    void UitwisButtonClick();
    void HerstelButtonClick();
    void ExitButtonClick();

    std::filesystem::path markerFile() const;

protected:
    void formCreate() override;
    void formShow() override;
    void formClose(vt::CloseAction& action) override;

private:
    QToolButton* makeButton(const char* name, const QString& caption, const QString& icon, const QString& hint);
    bool terminated_ = false;
    bool shownOnce_ = false;
};

extern TMainForm* MainForm;
