// Schedules, the polling loop, the wake-up and idle timers.
#pragma once

#include "daemon/StateFwd.h"

#include "core/Clock.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvd {

class DaemonUi;
class Logger;
class Processing;
class Scanner;
class ScriptRunner;

class Scheduler {
public:
    // `processing` gives processing control, which is made after this (it
    // starts and stops the timers in turn).
    Scheduler(DaemonState &st, corvane::Clock &clock, DaemonUi &ui, Logger &log, Scanner &scanner,
              ScriptRunner &runner, std::function<Processing &()> processing);
    ~Scheduler();

    // Derives every Dirwatcher's schedule from its Interval.
    void initEventTimers();
    // One polling tick: walks the Dirwatchers and fires those that are due.
    void pollingTick();
    // Every 60 seconds: starts stopped processing near AutoRestart.
    void wakeUpTick();
    // Every 60 seconds while enabled: the "Idle" line.
    void idleTick();
    // True when today is one of the run days of Dirwatcher i.
    bool isRunDay(int i);
    // The Dirwatcher the polling walk came to last (0 before the first
    // walk and once a load has replaced the Dirwatchers): the log of a
    // plug-in message that comes while no command of a script runs.
    int lastFired() const;
    // Today's day of the week and week number (core/Clock.h).
    QString dayOfWeekToday();
    QString weekNumberToday();

    // The timers behind the ticks.
    void startPollingTimer(int periodMs);
    void stopPollingTimer();
    bool pollingTimerActive() const;
    int pollingTimerPeriod() const;
    void startIdleTimer();
    void stopIdleTimer();
    bool idleTimerActive() const;
    // Switched on once and never off; the tick does nothing while
    // AutoRestart is empty. Calling it again keeps the running timer.
    void switchOnWakeUpTimer();
    bool wakeUpTimerActive() const;

    // The time texts of schedules: "dd-mmm-yyyy hh:nn:ss" and "dd-mmm-yyyy".
    static QString momentText(const QDateTime &t);
    static QString dateText(const QDate &d);
    // Reads a moment as the schedules write it ("dd-mmm-yyyy hh:nn:ss") or
    // as a user writes a date with an optional time ("dd-mm-yyyy[ hh:mm[:ss]]").
    static std::optional<QDateTime> parseMoment(const QString &text);
    // "h:mm", "hh:mm" or "hh:mm:ss".
    static std::optional<QTime> parseTimeOfDay(const QString &text);
    // "hh:mm" or "h:mm": a daily schedule guarded by LastRun.
    static bool hasDailyShape(const QString &interval);

private:
    // Fires Dirwatcher i when it is due; true when processing was stopped
    // under a file of it and the tick has to end.
    bool fireDirwatcher(int i);
    bool isDue(int i, const QDateTime &now);
    void logHalted();
    QDateTime now() const;   // whole seconds, wall-clock time as written
    QString todayText();
    std::optional<QDateTime> nextRunOf(int i);

    DaemonState &st_;
    corvane::Clock &clock_;
    DaemonUi &ui_;
    Logger &log_;
    Scanner &scanner_;
    ScriptRunner &runner_;
    std::function<Processing &()> processing_;
    std::unique_ptr<corvane::ClockTimer> polling_;
    std::unique_ptr<corvane::ClockTimer> idle_;
    std::unique_ptr<corvane::ClockTimer> wakeUp_;
    int lastFired_ = 0;
    unsigned lastFiredGeneration_ = 0; // the records lastFired_ points into
    QDate todayDate_;
    QString todayText_;
    // NextRun texts read once per change, not at every tick.
    struct ParsedMoment {
        QString text;
        std::optional<QDateTime> value;
    };
    std::vector<ParsedMoment> nextRunCache_;
};

} // namespace corvd
