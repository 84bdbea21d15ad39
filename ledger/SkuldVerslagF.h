#pragma once
#include <QString>
#include <memory>

#include "Dataset.h"
#include "Forms.h"
#include "StatementReports.h"

class QPushButton;

namespace vt {
class DBGrid;
class DataSource;
namespace report {
class Report;
}
}  // namespace vt

// The projected balances of the debt settlement schedule: every creditor of the schedule with what it is
// owed at the end of each period, shown and printed. The schedule window fills it and sets its titles.
class TSkuldVerslagForm : public vt::Form {
    Q_OBJECT
public:
    // `schedule` is the schedule window's data source over SkuldD; the grid and the report read it.
    explicit TSkuldVerslagForm(vt::DataSource* schedule, QWidget* owner = nullptr);
    ~TSkuldVerslagForm() override;

    // The heading of the schedule's current period, for the report's title.
    QString CurrentHeading;

    vt::DBGrid* DBGrid1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // Back
    QPushButton* BitBtn2 = nullptr;  // Print

    // The heading row of the printed report: the period headings and the report's title.
    vt::ledger::HeadingRecord CDS_Skuld{"CDS_Skuld", "CDS_Skuld",
                                        {"B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9", "B10", "B11",
                                         "B12", "ReportTitle"},
                                        {}};

    // The title of the grid's column of period `k` (0 to 12).
    QString periodTitle(int k) const;
    void setPeriodTitle(int k, const QString& title);

    void BitBtn1Click();
    void BitBtn2Click();

private:
    vt::DataSource* schedule_;
};

extern TSkuldVerslagForm* SkuldVerslagForm;

namespace vt::ledger {

// The printed schedule "FR_Skuld" (A4 landscape): the company name (`Naam` of `company`, none when
// null) over the heading record's `ReportTitle`, the period headings of `heading`, one row per row of
// `schedule` with its thirteen balances, and their sums.
std::unique_ptr<report::Report> makeDebtSettlementReport(Dataset& schedule, Dataset* company,
                                                         const HeadingRecord& heading);

}  // namespace vt::ledger
