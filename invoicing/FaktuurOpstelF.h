#pragma once
#include <QGroupBox>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"
#include "IniFile.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vt::invoicing {

// A framed set of exclusive choices addressed by their index, -1 while none is chosen, laid out in
// `columns` columns. `clicked` follows every change of the index, whether the user or the program made it.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(QWidget* parent, const QString& name, const QString& caption, const QStringList& items,
               int columns = 1);
    int itemIndex() const;
    void setItemIndex(int index);
    QStringList items() const;
    int count() const;

signals:
    void clicked();

private:
    QButtonGroup* group_;
    int index_ = -1;
};

// Two small arrow buttons beside a counter box that step the number in it. The number is the box's text
// (an empty box counts as 0); it never goes below 0 and has no upper limit, since the invoice window raises
// counters past any bound.
class CounterUpDown : public QWidget {
    Q_OBJECT
public:
    CounterUpDown(QWidget* parent, QLineEdit* associate, const QString& name);
    std::int64_t position() const;
    void setPosition(std::int64_t position);
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(int by);

    QLineEdit* associate_;
    QToolButton* up_;
    QToolButton* down_;
};

// What "Accept" does to the VAT provision account 801/000, from the basis chosen, the basis the window
// loaded, whether the chart has the account and whether legs of the year are on it.
enum class ProvisionChange {
    None,    // leave the chart as it is
    Create,  // payment basis without the account: it is added to the chart
    Remove,  // invoice basis with an account no leg uses: it leaves the chart
    Refuse,  // a switch to invoice basis while legs are on the account: nothing is saved
};
ProvisionChange provisionChange(int chosenIndex, int loadedIndex, bool accountExists, bool legsOnAccount);

}  // namespace vt::invoicing

// The year's invoice settings: the VAT basis, the prefix and next counter of each kind of document, the
// bank details printed on documents, and the standard messages a document can carry. Created for each use
// from the setup menu, shown modally and freed; nothing of FAKTUUR.INI is written until "Accept".
class TFaktuurOpstelForm : public vt::Form {
    Q_OBJECT
public:
    explicit TFaktuurOpstelForm(QWidget* owner = nullptr);
    ~TFaktuurOpstelForm() override;

    vt::Dataset BSTable{"BSTable", "Boodskap"};
    vt::Dataset KodeTable{"KodeTable", "Kodelys"};
    vt::DataSource* DataSource1 = nullptr;

    vt::invoicing::RadioGroup* TipeCheck = nullptr;
    // The prefixes of the kinds 0 to 4, their next counters with the buttons that step them, and the
    // example numbers they make.
    QLineEdit *Voor1 = nullptr, *Voor2 = nullptr, *Voor3 = nullptr, *Voor4 = nullptr, *Voor5 = nullptr;
    QLineEdit *Volg1 = nullptr, *Volg2 = nullptr, *Volg3 = nullptr, *Volg4 = nullptr, *Volg5 = nullptr;
    vt::invoicing::CounterUpDown *Up1 = nullptr, *Up2 = nullptr, *Up3 = nullptr, *Up4 = nullptr, *Up5 = nullptr;
    QLineEdit *Beeld1 = nullptr, *Beeld2 = nullptr, *Beeld3 = nullptr, *Beeld4 = nullptr, *Beeld5 = nullptr;
    QLineEdit* Edit6 = nullptr;  // account name
    QLineEdit* Edit1 = nullptr;  // bank
    QLineEdit* Edit2 = nullptr;  // branch
    QLineEdit* Edit3 = nullptr;  // branch code
    QLineEdit* Edit4 = nullptr;  // account number
    QLineEdit* Edit5 = nullptr;  // account type
    QGroupBox* GroupBox2 = nullptr;
    vt::DBNavigator* DBNavigator1 = nullptr;
    vt::DBGrid* DBGrid1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Accept"
    QPushButton* BitBtn2 = nullptr;  // "Cancel"

    void TipeCheckClick();
    void Voor1Change();
    void Voor2Change();
    void Voor3Change();
    void Voor4Change();
    void Voor5Change();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void formClose(vt::CloseAction& action) override;

private:
    void buildWindow();
    void FormCreate();
    void ToEng();
    void showExample(int type);
    void commitMessages();
    bool legsOnProvisionAccount();
    void applyProvisionChange(vt::invoicing::ProvisionChange change);

    // The boxes of each kind, by its code.
    struct TypeRow {
        QLineEdit* voor;
        QLineEdit* volg;
        vt::invoicing::CounterUpDown* up;
        QLineEdit* beeld;
    };
    std::array<TypeRow, 5> rows_{};

    std::unique_ptr<vt::IniFile> fINI;
    // True while a change of TipeCheck is the user's and is to be confirmed.
    bool CheckTipe = false;
    int loadedTipe_ = 1;
};

extern TFaktuurOpstelForm* FaktuurOpstelForm;
