// The trigger dialogs as models: the interval in seconds, the calendar for
// a date, a time of day or both, and the weekdays a Dirwatcher runs on. The
// first two write the interval box of the Dirwatcher tab (and so the current
// Dirwatcher's Interval); the third writes its RunDays. Each is made for one
// opening and starts from nothing but what its opener gives it.
#pragma once

#include "manager/dirwatcher/DirwatcherList.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace corv {

class IntervalDialog {
public:
    static inline const QString kCaption = QStringLiteral("Setup Trigger Interval");
    IntervalDialog(DirwatcherList &list, MessageBoxes &boxes) : list_(&list), boxes_(&boxes) {}

    QString text; // empty when the dialog opens
    bool closed = false;
    int beeps = 0; // OK refused for an empty box

    // Leaving the box: a text that is not a number is refused with a box
    // and becomes "20"; a number becomes its whole seconds, at least 1.
    LeaveResult leave();
    // True when the interval was written and the dialog closed.
    bool ok();
    void cancel() { closed = true; }

private:
    DirwatcherList *list_;
    MessageBoxes *boxes_;
};

enum class CalendarMode { None, DateOnly, TimeOnly, DateTime };

class CalendarDialog {
public:
    static inline const QString kCaption = QStringLiteral("Scheduler");
    static const QStringList &hours();   // "00" .. "23"
    static const QStringList &minutes(); // "00", "05" .. "55"

    CalendarDialog(DirwatcherList &list, CalendarMode mode, const QDate &startDate)
        : mode(mode), date(startDate), list_(&list)
    {
    }

    const CalendarMode mode;
    QDate date;
    QString hour, minute; // empty: nothing chosen
    bool calendarEnabled() const { return mode == CalendarMode::DateOnly || mode == CalendarMode::DateTime; }
    bool timeEnabled() const { return mode == CalendarMode::TimeOnly || mode == CalendarMode::DateTime; }

    bool closed = false;
    int beeps = 0; // OK refused for a missing hour or minute

    // The interval the choices give: "dd-mm-yyyy", "hh:mm" or
    // "dd-mm-yyyy hh:mm", whatever the regional settings; none while a
    // needed hour or minute is not chosen.
    std::optional<QString> intervalText() const;
    bool ok();
    void cancel() { closed = true; }

private:
    DirwatcherList *list_;
};

class RunDaysDialog {
public:
    static inline const QString kCaption = QStringLiteral("Valid RunDays");
    static const QStringList &dayNames(); // "Monday" .. "Sunday"

    // Nothing while no Dirwatcher is selected.
    static std::optional<RunDaysDialog> open(DirwatcherList &list);

    std::array<bool, 7> days{}; // Monday first
    bool closed = false;
    void ok();
    void cancel() { closed = true; }

private:
    explicit RunDaysDialog(DirwatcherList &list) : list_(&list) {}
    DirwatcherList *list_;
};

} // namespace corv
