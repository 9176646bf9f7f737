// The calendar dialog: a date, an hour and a minute in five-minute steps,
// each offered only where the mode needs it.
#pragma once

#include "manager/dirwatcher/DialogWindows.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>

namespace corv {

class CalendarWindow : public ModelDialog<CalendarDialog> {
public:
    CalendarWindow(CalendarDialog &model, QWidget *parent = nullptr);
    QGroupBox *fraCalendar = nullptr;
    QCalendarWidget *calendar = nullptr;
    QComboBox *cmbHour = nullptr, *cmbMinutes = nullptr;
    OkCancel buttons;

protected:
    void okAction() override;
};

} // namespace corv
