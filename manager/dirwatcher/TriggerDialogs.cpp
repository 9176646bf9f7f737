/*
 * Holds the logic of the three trigger dialogs apart from their windows. Each ok() writes its
 * result through the DirwatcherList and sets closed; the interval and calendar versions can refuse
 * instead, returning false and leaving the dialog open.
 */
#include "manager/dirwatcher/TriggerDialogs.h"

#include <cmath>

namespace corv {

LeaveResult IntervalDialog::leave()
{
    double v = 0;
    if (!numericValue(text, &v)) {
        boxes_->show(QStringLiteral("Illegal Value"),
                     QStringLiteral("Illegal <Interval> value, must be a numeric value!"), BoxIcon::Warning);
        text = QStringLiteral("20");
        return LeaveResult::KeepFocus;
    }
    // Rounds down before the lower limit is applied: "12.9" gives "12", while "0.5" and "-3" both
    // give "1".
    v = std::floor(v);
    // The fixed format with no decimals keeps large values as plain digits, 1000000 rather than
    // 1e+06.
    text = v < 1 ? QStringLiteral("1") : QString::number(v, 'f', 0);
    return LeaveResult::MoveOn;
}

bool IntervalDialog::ok()
{
    // Tested before leave(), so an empty box is answered with a beep and stays empty.
    if (text.isEmpty()) {
        ++beeps;
        return false;
    }
    // Enter in the box presses OK without leaving it: the check runs here,
    // and a refused text stays in front of the user.
    if (leave() == LeaveResult::KeepFocus)
        return false;
    list_->setInterval(text);
    closed = true;
    return true;
}

const QStringList &CalendarDialog::hours()
{
    static const QStringList list = [] {
        QStringList l;
        for (int h = 0; h < 24; ++h)
            l << QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
        return l;
    }();
    return list;
}

const QStringList &CalendarDialog::minutes()
{
    static const QStringList list = [] {
        QStringList l;
        for (int m = 0; m < 60; m += 5)
            l << QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
        return l;
    }();
    return list;
}

std::optional<QString> CalendarDialog::intervalText() const
{
    // Built from numbers, not from the locale's date format: the daemon
    // reads day, month, year in this order everywhere.
    const QString day = QStringLiteral("%1-%2-%3")
                            .arg(date.day(), 2, 10, QLatin1Char('0'))
                            .arg(date.month(), 2, 10, QLatin1Char('0'))
                            .arg(date.year(), 4, 10, QLatin1Char('0'));
    // Both parts must match a list entry exactly, so an empty choice, an hour of "7" or a minute
    // of "03" counts as not chosen.
    const bool timeChosen = hours().contains(hour) && minutes().contains(minute);
    switch (mode) {
    case CalendarMode::DateOnly:
        return day;
    case CalendarMode::TimeOnly:
        if (!timeChosen)
            return std::nullopt;
        return hour + QLatin1Char(':') + minute;
    case CalendarMode::DateTime:
        if (!timeChosen)
            return std::nullopt;
        return day + QLatin1Char(' ') + hour + QLatin1Char(':') + minute;
    case CalendarMode::None:
        break;
    }
    // An empty text, unlike nullopt, is not a refusal: in mode None, ok() closes the dialog
    // without touching the interval.
    return QString();
}

bool CalendarDialog::ok()
{
    const std::optional<QString> text = intervalText();
    if (!text) {
        ++beeps;
        return false;
    }
    if (mode != CalendarMode::None)
        list_->setInterval(*text);
    closed = true;
    return true;
}

const QStringList &RunDaysDialog::dayNames()
{
    static const QStringList names{QStringLiteral("Monday"),   QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                                   QStringLiteral("Thursday"), QStringLiteral("Friday"),  QStringLiteral("Saturday"),
                                   QStringLiteral("Sunday")};
    return names;
}

std::optional<RunDaysDialog> RunDaysDialog::open(DirwatcherList &list)
{
    if (!list.current())
        return std::nullopt;
    RunDaysDialog d(list);
    // runDayBoxes is the exchange area shared with the list. It is cleared first so that no
    // earlier ticks remain, then copied after showRunDays() has run.
    list.runDayBoxes = {};
    list.showRunDays();
    d.days = list.runDayBoxes;
    return d;
}

void RunDaysDialog::ok()
{
    // The reverse of open(): the boxes must be filled before storeRunDays() is called.
    list_->runDayBoxes = days;
    list_->storeRunDays();
    closed = true;
}

} // namespace corv
