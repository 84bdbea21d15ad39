#pragma once
#include <optional>

#include "Dataset.h"
#include "Date.h"
#include "Forms.h"

class QComboBox;
class QLabel;
class QPushButton;

// The options of a copy of recurring lines into a batch: the days of the month to copy and the period the
// copies are booked in. Created for each copy, shown modally and freed.
class THerBondelForm : public vt::Form {
    Q_OBJECT
public:
    explicit THerBondelForm(QWidget* owner = nullptr);
    ~THerBondelForm() override;

    QLabel* Label1 = nullptr;  // "Start Day"
    QComboBox* BDList = nullptr;
    QLabel* Label2 = nullptr;  // "End Day"
    QComboBox* EDList = nullptr;
    QLabel* Label3 = nullptr;  // "Period"
    QComboBox* PerList = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Accept"
    QPushButton* BitBtn2 = nullptr;  // "Cancel"
    // The periods of the open year, read while the period list is filled.
    vt::Dataset PerTable{"PerTable", "Periodes"};

    int startDay() const;
    int endDay() const;
    // The chosen period's number; nullopt when the list is empty.
    std::optional<int64_t> period() const;

    void BDListChange();
    void EDListChange();
    void PerListChange();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void formCreate() override;
};

extern THerBondelForm* HerBondelForm;
