#pragma once
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataControls.h"
#include "Dataset.h"
#include "Date.h"
#include "Forms.h"
#include "JournalPosting.h"
#include "Report.h"

class QCheckBox;
class QKeyEvent;
class QPushButton;

namespace vt::capture {
class ResizePanel;
}

// The journal: free journal entries typed one ledger leg a row, kept in `Joernale` until the two sides
// agree and they are copied into the ledger as they stand. Created for each use, shown modally and freed.
class TJoernaalForm : public vt::Form {
    Q_OBJECT
public:
    explicit TJoernaalForm(QWidget* owner = nullptr);
    ~TJoernaalForm() override;

    // Datasets, each over the whole of its table in the open year. The legs are appended by the posting's
    // writer, so the ledger is never loaded here.
    vt::Dataset JTable{"JTable", "Joernale"};     // the rows, by account and within it as stored
    vt::Dataset RekTable{"RekTable", "Kodelys"};
    vt::Dataset BTWTable{"BTWTable", "BTWTipes"};
    vt::Dataset PerTable{"PerTable", "Periodes"};
    vt::DataSource* JSource = nullptr;

    vt::DBGrid* Grid = nullptr;
    vt::DBNavigator* DBNavigator1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;  // "Post to General Ledger"
    QPushButton* SpeedButton2 = nullptr;  // "Print bundle"
    QCheckBox* CheckBox1 = nullptr;       // "Copy Fields on New Record"
    vt::capture::ResizePanel* Panel2 = nullptr;  // the bottom bar
    QPushButton* Button1 = nullptr;       // "EXIT"

    // The copy memory: what a new row takes over when "Copy Fields on New Record" is ticked.
    int64_t CPeriod = 0;
    vt::Date CDate;
    std::string CPayRef;
    std::string CInvoice;
    std::string CDescription;

    void JTableAfterInsert(vt::Dataset& ds);
    void JTableBeforePost(vt::Dataset& ds);
    void JTableBeforeScroll(vt::Dataset& ds);
    void SpeedButton1Click();
    void SpeedButton2Click();
    // F5 in the grid; true when the key was F5.
    bool GridKeyUp(QKeyEvent* event);
    void Button1Click();
    void Panel2Resize();

    // Reads every dataset again.
    void refreshAll();

protected:
    void formCreate() override;

private:
    void remember(vt::Dataset& ds);
    // The rows as the grid shows them: by account, and within an account in stored order.
    std::vector<vt::capture::JournalRow> rowsInGridOrder() const;
    void failedRowCurrent(size_t row, const std::vector<vt::capture::JournalRow>& rows);
};

extern TJoernaalForm* JoernaalForm;

// The print of the journal rows waiting to be posted, landscape: the company name, "Journal" and the
// cash book (its number and name; blank when the chart has none) at the top, one line per row of `rows`
// in the dataset's order (account, period, date, reference, description, both sides, VAT code and amount),
// the print date and time and the page number at the foot of every page. No totals.
std::unique_ptr<vt::report::Report> makeJournalReport(vt::Dataset& rows, const QString& companyName,
                                                      const QString& cashBook, const QString& cashBookName);
