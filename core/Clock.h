// The one clock of a program: "now", periodic timers and waits all go
// through it, so tests drive time by hand instead of sleeping.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace corvane {

class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    virtual void start(int intervalMs) = 0; // (re)starts; fires every intervalMs
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int interval() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same moment as milliseconds since the epoch. For bookkeeping done
    // on every log line: a local QDateTime consults the time zone (a stat of
    // /etc/localtime) whenever it is made, compared or subtracted.
    virtual qint64 msecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }
    // A periodic timer whose callback runs on the program's thread.
    virtual std::unique_ptr<ClockTimer> makeTimer(std::function<void()> onTimeout) = 0;
    // Lets ms milliseconds pass while serving waiting events (timers, sockets,
    // windows). Returns early once `done` answers true; `done` is asked after
    // every batch of events.
    virtual void pumpFor(int ms, const std::function<bool()> &done = {}) = 0;
    // Serves the events that are waiting now, without waiting for more.
    virtual void pumpPending();
};

// The day of the week of `day`, "1" (Monday) .. "7", and its ISO 8601 week
// number, as the scheduler's run days and the placeholders read them; an
// invalid date gives "7" and "".
QString dayOfWeekOf(const QDate &day);
QString weekNumberOf(const QDate &day);

// Wall-clock time and QTimer.
class SystemClock : public Clock {
public:
    QDateTime now() const override;
    qint64 msecsSinceEpoch() const override;
    std::unique_ptr<ClockTimer> makeTimer(std::function<void()> onTimeout) override;
    void pumpFor(int ms, const std::function<bool()> &done = {}) override;
    // Serves waiting events at most every kPumpGapMs: asking the event loop
    // costs a system call, and a busy script asks after every line and
    // every file, thousands of times a second. Events wait no longer than
    // that gap.
    void pumpPending() override;
    static constexpr int kPumpGapMs = 2;

private:
    qint64 lastPumpNs_ = -1;
};

// Time that moves only when told to. Timers fire in time order as the clock
// is advanced; a wait (pumpFor) advances the clock by its length, so code
// that waits runs to its end at once in tests.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(12, 0, 0)));
    ~ManualClock() override;
    QDateTime now() const override { return now_; }
    void setNow(const QDateTime &t) { now_ = t; }
    std::unique_ptr<ClockTimer> makeTimer(std::function<void()> onTimeout) override;
    void pumpFor(int ms, const std::function<bool()> &done = {}) override;
    // Moves time forward by ms, firing every timer that falls due on the way.
    void advance(qint64 ms);

    struct TimerState;

private:
    QDateTime now_;
    std::vector<TimerState *> timers_;
    friend struct TimerState;
};

} // namespace corvane
