#pragma once
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "DocumentHistory.h"
#include "Forms.h"

class QComboBox;
class QLabel;
class QLineEdit;

// The purchase history: the header of a posted purchase or debit note, without its lines.
class TAanFaktuurGeskForm : public vt::Form {
    Q_OBJECT
public:
    explicit TAanFaktuurGeskForm(QWidget* owner = nullptr);
    ~TAanFaktuurGeskForm() override;

    QComboBox* FaktuurCombo = nullptr;
    QLineEdit* PeriodeBeskrywing = nullptr;
    QLineEdit* Datum = nullptr;
    QLineEdit* SubTotaal = nullptr;
    QLineEdit* BTWTotaal = nullptr;
    QLineEdit* Totaal = nullptr;
    QLabel *Adres1 = nullptr, *Adres2 = nullptr, *Adres3 = nullptr, *Poskode = nullptr;

    // Shows the posted purchase or debit note `number` (found without regard to case), the box disabled;
    // a number of another type or not in the history shows an empty window.
    void BesigtigFaktuur(const QString& number);
    void FaktuurComboChange();
    const std::optional<vt::invoicing::HistoryHeader>& shownHeader() const { return header_; }

private:
    void buildWindow();
    void fillNumbers(const std::vector<std::string>& numbers);

    std::optional<vt::invoicing::HistoryHeader> header_;
};

extern TAanFaktuurGeskForm* AanFaktuurGeskForm;
