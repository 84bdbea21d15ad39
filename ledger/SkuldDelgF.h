#pragma once
#include <QString>
#include <QStringList>

#include "Dataset.h"
#include "Forms.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace vt {
class DBGrid;
class DBNavigator;
class DataSource;
}  // namespace vt

// The debt settlement schedule: the user picks the current period, plans what each creditor is paid and
// newly owes in it, and gets every creditor's balance projected to the end of each period of the year.
// Writes only the work table SkuldD. Created by the year menu for each use and freed afterwards.
class TSkuldDelgForm : public vt::Form {
    Q_OBJECT
public:
    explicit TSkuldDelgForm(QWidget* owner = nullptr);
    ~TSkuldDelgForm() override;

    // The schedule, in account order; DelgSource also feeds the report window.
    vt::Dataset DelgTable{"DelgTable", "SkuldD"};
    vt::DataSource* DelgSource = nullptr;

    QLabel* Label1 = nullptr;
    QComboBox* PerList = nullptr;
    QPushButton* AanButton = nullptr;     // upper Accept: the period
    QPushButton* KanselButton = nullptr;  // upper Cancel: closes the window
    vt::DBNavigator* DBNavigator1 = nullptr;
    vt::DBGrid* DBGrid1 = nullptr;
    QPushButton* AanvaarButton = nullptr;     // lower Accept: the projection
    QPushButton* KanselleerButton = nullptr;  // lower Cancel: back to the choice of period

    void AanButtonClick();
    void KanselButtonClick();
    void AanvaarButtonClick();
    void KanselleerButtonClick();

    // The period the schedule was accepted for; 0 while the period is being chosen.
    int currentPeriod() const { return period_; }
    // The heading of each period 0 to 12 ("Mar 2024"), empty for a period the year has no row for.
    const QStringList& periodHeadings() const { return headings_; }

protected:
    void formCreate() override;

private:
    void fillPeriodList();
    void setEditing(bool editing);
    bool postPendingEdit();
    void FormDestroy();

    int period_ = 0;
    QStringList headings_;
};

extern TSkuldDelgForm* SkuldDelgForm;
