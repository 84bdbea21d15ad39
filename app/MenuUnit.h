#pragma once
#include "Forms.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;

// The year menu: created for each opened year and freed when the year is closed. Every window of the
// year is reached from here; closing it closes the year.
class TMenuform : public vt::Form {
    Q_OBJECT
public:
    explicit TMenuform(QWidget* owner = nullptr);
    ~TMenuform() override;

    // Year-end done: cleared before the year-end window is shown, set by the year-end close when it
    // has completed.
    bool JaarSluitGedoen = false;

    QLabel* Label3 = nullptr;  // the company name
    QLabel* Label5 = nullptr;  // the open year's name

    QPushButton* TransButton = nullptr;
    QPushButton* DebiteureButton = nullptr;
    QPushButton* FaktuurGeskButton = nullptr;
    QPushButton* KVButton = nullptr;
    QPushButton* JaarafsluitButton = nullptr;
    QPushButton* GrootbButton = nullptr;
    QPushButton* KrediteureButton = nullptr;
    QPushButton* ReconButton = nullptr;
    QPushButton* KosteButton = nullptr;
    QPushButton* OpstelButton = nullptr;
    QPushButton* CloseButton = nullptr;

    QMenu* DebiteureMenu = nullptr;
    QAction* DebTitle = nullptr;
    QAction* DebOuderdom = nullptr;
    QAction* DebState = nullptr;
    QAction* DebRente = nullptr;
    QMenu* KrediteureMenu = nullptr;
    QAction* KredTitle = nullptr;
    QAction* KredOuderdom = nullptr;
    QAction* KredSkuldDelg = nullptr;
    QMenu* KVPopup = nullptr;
    QAction* KVProgram = nullptr;
    QAction* KVData = nullptr;

    void TransButtonClick();
    void DebiteureButtonClick();
    void KrediteureButtonClick();
    void KVButtonClick();
    void OpstelButtonClick();
    void GrootbButtonClick();
    void CloseButtonClick();
    void KVProgramClick();
    void KVDataClick();
    void DebOuderdomClick();
    void KredOuderdomClick();
    void DebStateClick();
    void KredSkuldDelgClick();
    void KosteButtonClick();
    void JaarafsluitButtonClick();
    void ReconButtonClick();
    void FaktuurGeskButtonClick();
    void DebRenteClick();

protected:
    void formCreate() override;
    void formShow() override;
    void formClose(vt::CloseAction& action) override;

private:
    QPushButton* makeButton(const char* name, const QString& caption);
    // Hides the menu while `window` runs modally and shows it again afterwards.
    void runHidden(vt::Form* window);
    void popUp(QMenu* menu, QPushButton* button);
    // The age analysis over the debtor or creditor range, the menu hidden while it runs.
    void openAgeAnalysis(bool creditors);
    void FormDestroy();
};

extern TMenuform* Menuform;
