#pragma once
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "DocumentHistory.h"
#include "DocumentPrint.h"
#include "Forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The sales history: one posted document with its lines as stored, read-only, and its reprint as a copy.
class TBelFaktuurGeskForm : public vt::Form {
    Q_OBJECT
public:
    explicit TBelFaktuurGeskForm(QWidget* owner = nullptr);
    ~TBelFaktuurGeskForm() override;

    QComboBox* FaktuurCombo = nullptr;
    QLineEdit* PeriodeBeskrywing = nullptr;
    QLineEdit* Datum = nullptr;
    QLineEdit* GBRekStr = nullptr;
    QLabel *Adreslyn1 = nullptr, *Adreslyn2 = nullptr, *Adreslyn3 = nullptr, *Poskode = nullptr;
    QLabel *Tel = nullptr, *Faks = nullptr, *Sel = nullptr, *EPos = nullptr, *BTWNo = nullptr;
    QLineEdit* SubTotaal = nullptr;  // "Exclusive"
    QLineEdit* BTWTotaal = nullptr;  // "VAT Total"
    QLineEdit* Totaal = nullptr;     // "Invoice Total"
    QLineEdit* BoodskapEdit = nullptr;
    QLineEdit* OrderNo = nullptr;
    QCheckBox* InkCheck = nullptr;
    QLabel* WarningLabel = nullptr;  // shown when the lines disagree with the stored totals
    QTableWidget* Grid = nullptr;
    QPushButton* UitgangButton = nullptr;
    QPushButton* ToolbarButton971 = nullptr;  // "Print"

    // Shows the posted document `number` (found without regard to case), whatever its type, with the number
    // box disabled; an unknown number shows an empty window.
    void BesigtigFaktuur(const QString& number);
    // Shows the posted documents of the client `account`, its numbers in the box, the first shown.
    void BesigtigFakture(const QString& account);
    void FaktuurComboChange();
    void ToolbarButton971Click();

    // The document shown, as its copy is printed: the boxes as shown, the bank details, the stored message,
    // the whole client name in the payment reference and the title by its type.
    vt::invoicing::DocumentPrint documentPrint() const;
    const std::optional<vt::invoicing::HistoryHeader>& shownHeader() const { return header_; }
    bool showsDisagreement() const { return disagrees_; }

protected:
    void formShow() override;

private:
    void buildWindow();
    void FormCreate();
    void fillNumbers(const std::vector<std::string>& numbers);
    void listNumbers(const std::vector<std::string>& numbers);
    void openDocument(std::optional<vt::invoicing::HistoryHeader> header);
    void showDocument(const std::optional<vt::invoicing::HistoryHeader>& header);
    std::string yearFolder() const;

    std::optional<vt::invoicing::HistoryHeader> header_;
    std::vector<vt::invoicing::HistoryLine> lines_;
    vt::invoicing::ClientAddress address_;
    bool disagrees_ = false;
    bool listed_ = false;
};

extern TBelFaktuurGeskForm* BelFaktuurGeskForm;
