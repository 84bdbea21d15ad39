#pragma once
#include "LookupBase.h"

class QCalendarWidget;
class QComboBox;
class QSpinBox;

// The date dialog: a calendar with a month list and a year box. It always opens on today; the caller
// reads the calendar's date when OK is set.
class TDatumZoemForm : public TLookupBase {
    Q_OBJECT
public:
    explicit TDatumZoemForm(QWidget* owner = nullptr);

    QCalendarWidget* Calendar = nullptr;
    QComboBox* MonthList = nullptr;
    QSpinBox* YearEdit = nullptr;
    QPushButton* TodayButton = nullptr;

    void YearEditChange();
    void MonthListChange();
    void TodayButtonClick();

protected:
    void prepareShow() override;

private:
    void ShowToday();
    // The month list and the year box show the calendar's month and year.
    void FollowCalendar();
    bool following_ = false;
};

extern TDatumZoemForm* DatumZoemForm;
