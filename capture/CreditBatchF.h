#pragma once
#include <QList>
#include <QString>
#include <filesystem>
#include <memory>
#include <vector>

#include "CreditBatchPosting.h"
#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"
#include "Report.h"

class QKeyEvent;
class QPushButton;

namespace vt::capture {
class ResizePanel;
}

// How the credit sales and the credit purchases windows differ; everything else they share.
struct CreditBatchDesign {
    vt::capture::CreditBatchKind kind;
    const char* instanceName;
    QString caption;                 // the window's caption
    QString postCaption;             // SpeedButton1 as designed
    QString printCaption;            // SpeedButton2 as designed
    QString closeCaption;            // CloseButton as designed
    QList<vt::GridColumn> columns;   // the grid's columns in their order, with their titles and entry masks
    QString confirmation;            // the question before a posting
    QString refusal;                 // the error box of a line that fails the check
};

// The design of each window: its captions, buttons, columns (the entry mask on the sales window's two
// account columns only) and messages.
const CreditBatchDesign& creditBatchDesign(vt::capture::CreditBatchKind kind);

// A batch of invoices on account, typed line by line and kept in its table until it is posted: each line
// an income or expense account, a debtor or creditor, a VAT code and a VAT-inclusive amount. The base of
// the credit sales and the credit purchases windows, which differ only as their design says.
class TCreditBatchForm : public vt::Form {
    Q_OBJECT
public:
    TCreditBatchForm(QWidget* owner, const CreditBatchDesign& design);
    ~TCreditBatchForm() override;

    const CreditBatchDesign& design() const { return design_; }
    vt::capture::CreditBatchKind kind() const { return design_.kind; }

    // Datasets, each over the whole of its table in the open year. The legs and cost records are
    // appended by the posting's writer, so those tables are never loaded here.
    vt::Dataset DebTable;                               // the batch lines, in stored order
    vt::Dataset GBTable{"GBTable", "Kodelys"};
    vt::Dataset BTWTable{"BTWTable", "BTWTipes"};
    vt::Dataset PerTable{"PerTable", "Periodes"};
    vt::Dataset CostTable{"CostTable", "CostRek"};
    vt::DataSource* DebSource = nullptr;

    vt::DBGrid* Grid = nullptr;
    vt::DBNavigator* DBNavigator1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;  // the posting
    QPushButton* SpeedButton2 = nullptr;  // the print
    vt::capture::ResizePanel* Panel3 = nullptr;  // the bottom bar
    QPushButton* CloseButton = nullptr;   // "EXIT"

    // The folder of the year database, where "COST.INI" is read.
    const std::filesystem::path& yearFolder() const { return yearFolder_; }

    void DebTableNewRecord(vt::Dataset& ds);
    void DebTableAfterInsert(vt::Dataset& ds);
    void DebTableBeforePost(vt::Dataset& ds);
    void DebTableCalcFields(vt::Dataset& ds);
    void SpeedButton1Click();
    void SpeedButton2Click();
    // F5 and F6 in the grid; true when the key was one of them.
    bool GridKeyUp(QKeyEvent* event);
    void CloseButtonClick();
    void Panel3Resize();

    // Reads every dataset again.
    void refreshAll();

protected:
    void formCreate() override;
    void formShow() override;

private:
    const CreditBatchDesign& design_;
    std::filesystem::path yearFolder_;
};

// The lookup restriction of the debtor or creditor column: the debtors and the creditors, without their
// control accounts.
extern const char* const kDebtorsAndCreditorsFilter;

// The print of a batch, landscape: the company name and the batch's title ("Debtors Bundle", "Creditors
// Bundle"), a line per batch line of `lines` in the dataset's order, the sums of the inclusive and
// exclusive amounts with two decimals, and the page footer of the batch's kind.
std::unique_ptr<vt::report::Report> makeCreditBatchReport(vt::capture::CreditBatchKind kind, vt::Dataset& lines,
                                                          const QString& companyName);
