#pragma once
#include <QString>
#include <optional>

#include "Dataset.h"
#include "Forms.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

// The cost report window: prints the detail rows of a range of cost centres, optionally limited to a
// range of periods and a range of dates. Created by the costing window for each report; it closes once
// the report has been shown.
class TKosteVerslagForm : public vt::Form {
    Q_OBJECT
public:
    explicit TKosteVerslagForm(QWidget* owner = nullptr);
    ~TKosteVerslagForm() override;

    vt::Dataset CTable{"CTable", "CostRek"};
    vt::Dataset KTable{"KTable", "CostDetail"};  // the rows of CTable's centre
    vt::Dataset PerTable{"PerTable", "Periodes"};

    QLabel* Label5 = nullptr;
    QComboBox* BRekNo = nullptr;  // start cost code
    QLabel* Label6 = nullptr;
    QComboBox* ERekNo = nullptr;  // end cost code
    QCheckBox* PeriodeCheck = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* BPer = nullptr;  // start period
    QLabel* Label2 = nullptr;
    QComboBox* EPer = nullptr;  // end period
    QCheckBox* DatumCheck = nullptr;
    QLabel* Label3 = nullptr;
    QDateEdit* BDatum = nullptr;
    QLabel* Label4 = nullptr;
    QDateEdit* EDatum = nullptr;
    QPushButton* BitBtn1 = nullptr;  // Generate
    QPushButton* BitBtn2 = nullptr;  // Cancel

    void PeriodeCheckClick();
    void DatumCheckClick();
    void BitBtn1Click();
    void BitBtn2Click();

    // What a lookup list returns: the code or the period number of its chosen row; none when no row
    // is chosen.
    static std::optional<QString> chosenCode(const QComboBox* list);
    static std::optional<int> chosenPeriod(const QComboBox* list);

protected:
    void formCreate() override;

private:
    void FormDestroy();
    // The code lists show the cost centres CTable shows; a chosen code stays chosen while it is listed.
    void fillCodeLists();
    void fillPeriodLists();
};

extern TKosteVerslagForm* KosteVerslagForm;
