/*
 * Lets the user pick a date from a calendar steered by a month list and a year box. The calendar's
 * selected date is the one true value: the two boxes change it, and it sets them when the user
 * picks a day. Because each side signals the other, following_ silences the calendar's handler and
 * signal blockers silence the boxes while code changes them.
 */
#include "DatumZoemUnit.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Dialogs.h"

TDatumZoemForm* DatumZoemForm = nullptr;

TDatumZoemForm::TDatumZoemForm(QWidget* owner)
    : TLookupBase(owner, "DatumZoemForm", "Date Zoom", "EXIT", "User 'Enter' or double click to select") {
    auto* top = new QHBoxLayout();
    MonthList = new QComboBox(this);
    MonthList->setObjectName("MonthList");
    MonthList->addItems({"January", "February", "March", "April", "May", "June", "July", "August", "September",
                         "October", "November", "December"});
    YearEdit = new QSpinBox(this);
    YearEdit->setObjectName("YearEdit");
    YearEdit->setRange(1900, 2500);
    YearEdit->setGroupSeparatorShown(false);
    TodayButton = new QPushButton("Today' Date", this);
    TodayButton->setObjectName("TodayButton");
    // In a dialog an auto-default button can take the Enter key, which here is meant to select the
    // date.
    TodayButton->setAutoDefault(false);
    top->addWidget(MonthList, 1);
    top->addWidget(YearEdit);
    top->addWidget(TodayButton);
    body()->addLayout(top);

    Calendar = new QCalendarWidget(this);
    Calendar->setObjectName("Calendar");
    Calendar->setFirstDayOfWeek(Qt::Sunday);
    // The month list and the year box are the only way to another month, as the user knows them.
    Calendar->setNavigationBarVisible(false);
    Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    body()->addWidget(Calendar, 1);

    // valueChanged also fires when code sets the box, hence the blockers around setValue; the
    // list's activated fires only for a choice by the user.
    connect(YearEdit, &QSpinBox::valueChanged, this, [this](int) { YearEditChange(); });
    connect(MonthList, &QComboBox::activated, this, [this](int) { MonthListChange(); });
    connect(TodayButton, &QPushButton::clicked, this, &TDatumZoemForm::TodayButtonClick);
    connect(Calendar, &QCalendarWidget::activated, this, [this](QDate) { OKButtonClick(); });
    connect(Calendar, &QCalendarWidget::selectionChanged, this, &TDatumZoemForm::FollowCalendar);
    resize(360, 320);
    created();
}

void TDatumZoemForm::FollowCalendar() {
    // Set while another method moves the calendar; that method sees to the page and the boxes
    // itself.
    if (following_) return;
    const QDate d = Calendar->selectedDate();
    Calendar->setCurrentPage(d.year(), d.month());
    // Without the blocker, setValue would run YearEditChange while the month list still shows the
    // old month.
    QSignalBlocker b1(YearEdit), b2(MonthList);
    YearEdit->setValue(d.year());
    MonthList->setCurrentIndex(d.month() - 1);
}

void TDatumZoemForm::ShowToday() {
    const QDate today = QDate::currentDate();
    // Keeps FollowCalendar out while the date is set; the boxes are brought in line below.
    following_ = true;
    Calendar->setSelectedDate(today);
    Calendar->setCurrentPage(today.year(), today.month());
    following_ = false;
    QSignalBlocker b1(YearEdit), b2(MonthList);
    YearEdit->setValue(today.year());
    MonthList->setCurrentIndex(today.month() - 1);
}

void TDatumZoemForm::prepareShow() {
    // Each showing starts at today's date, whatever was selected the time before.
    ShowToday();
    Calendar->setFocus();
}

void TDatumZoemForm::YearEditChange() {
    const QDate d = Calendar->selectedDate();
    const int year = YearEdit->value();
    // Month and day are kept, so only 29 February can fail: from 29 February 2024, the year 2023
    // is refused and the box goes back to 2024.
    const QDate wanted(year, d.month(), d.day());
    if (!wanted.isValid()) {
        // The calendar keeps its date, and the box shows its year again.
        {
            // Putting the old year back must not call this method again. The inner braces end the
            // block before the message appears.
            QSignalBlocker block(YearEdit);
            YearEdit->setValue(d.year());
        }
        vt::messageDlg(QString("%1/%2/%3 is not a valid date")
                           .arg(year, 4, 10, QChar('0'))
                           .arg(d.month(), 2, 10, QChar('0'))
                           .arg(d.day(), 2, 10, QChar('0')),
                       vt::MsgType::Error, vt::Buttons::Ok);
        return;
    }
    following_ = true;
    Calendar->setSelectedDate(wanted);
    Calendar->setCurrentPage(wanted.year(), wanted.month());
    following_ = false;
}

void TDatumZoemForm::MonthListChange() {
    const QDate d = Calendar->selectedDate();
    const int month = MonthList->currentIndex() + 1;
    int day = d.day();
    // A day the new month lacks becomes the 1st, not the month's last day: 31 January with April
    // chosen gives 1 April. The length is asked of the 1st, which exists in every month.
    if (day > QDate(d.year(), month, 1).daysInMonth()) day = 1;
    following_ = true;
    Calendar->setSelectedDate(QDate(d.year(), month, day));
    Calendar->setCurrentPage(d.year(), month);
    following_ = false;
}

void TDatumZoemForm::TodayButtonClick() {
    ShowToday();
    // The click moved the focus to the button; back on the calendar, Enter selects the date again.
    Calendar->setFocus();
}
