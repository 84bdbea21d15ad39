#pragma once
#include <QString>
#include <memory>

#include "Dataset.h"
#include "Forms.h"
#include "Money.h"
#include "StatementReports.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace vt {
class DBGrid;
class DBNavigator;
class DataSource;
namespace report {
class Report;
}
}  // namespace vt

// The statement of one debtor: the company and debtor details, the balance brought forward, the
// debtor's legs over a range of periods and, at the foot of every page, the age buckets the age analysis
// last stored. Prints only; writes nothing. Created by the year menu for each use and freed afterwards.
class TStateForm : public vt::Form {
    Q_OBJECT
public:
    explicit TStateForm(QWidget* owner = nullptr);
    ~TStateForm() override;

    // The debtors, for good filtered to the debtor range; the current one is the debtor printed.
    vt::Dataset GBTable{"GBTable", "Kodelys"};
    vt::Dataset DetTable{"DetTable", "RekBes2018"};      // the debtor's address details
    vt::Dataset TransTable{"TransTable", "Transaksies"};  // the debtor's legs, by date
    vt::Dataset PerTable{"PerTable", "Periodes"};
    // The statement's heading row, only while the report is shown.
    vt::ledger::HeadingRecord CDS_StaatForm{"CDS_StaatForm", "CDS_StaatForm",
                                            {"BeginDt", "BeginKt", "BeginDatum", "DatumLabel"}, {}};
    vt::DataSource* DataSource1 = nullptr;

    vt::DBNavigator* DBNavigator1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // Search
    vt::DBGrid* DBGrid1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* BeginPeriode = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* EindPeriode = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* SpeedButton1 = nullptr;  // Print
    QPushButton* Button1 = nullptr;       // Done

    void SpeedButton1Click();
    void BitBtn1Click();
    void Button1Click();
    void GBTableCalcFields(vt::Dataset& ds);

    static const char* const kDebtorFilter;
    // The widths of the heading row's texts: what is longer is cut.
    static constexpr int kDateLabelWidth = 25;

protected:
    void formCreate() override;

private:
    void FormDestroy();
    void fillPeriodLists();
};

extern TStateForm* StateForm;

namespace vt::ledger {

// The balance brought forward as the statement prints it: "R " and the amount with two decimals, "."
// as the separator and no grouping, in the debit column, or in the credit column without its sign when
// it is below zero. A zero balance shows as "R 0.00" in the debit column.
struct StatementOpening {
    QString debit, credit;
};
StatementOpening statementOpening(Money balance);

// The printed statement "FR_StaatForm" (A4 portrait) of the debtor at the current row of `debtor`:
// company block (from `company`, "Firma"; blank when null), "STATEMENT" and the reference date, the
// debtor block (from `details`, its "RekBes2018" row), the column heading and the starting line from
// `heading` on every page; one line per leg of `legs`; the debtor's stored buckets as every page's foot.
std::unique_ptr<report::Report> makeDebtorStatementReport(Dataset& legs, Dataset& debtor, Dataset& details,
                                                          Dataset* company, const HeadingRecord& heading);

}  // namespace vt::ledger
