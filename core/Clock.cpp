/*
 * Supplies the time, timers and waits of a program in two forms. SystemClock uses the wall clock,
 * QTimer and the Qt event loop. ManualClock keeps its own time and a list of its live timers, and
 * fires them from advance(), which its pumpFor() calls in small steps. Timer and manual clock
 * point at each other, and whichever is destroyed first detaches itself from the other.
 */
#include "core/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace corvane {

void Clock::pumpPending()
{
    // Without an application object there is no event loop to serve, so the call does nothing.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QString dayOfWeekOf(const QDate &d)
{
    return d.isValid() ? QString::number(d.dayOfWeek()) : QStringLiteral("7");
}

QString weekNumberOf(const QDate &d)
{
    // ISO 8601 weeks: Monday first, week 1 holds the year's first Thursday.
    return d.isValid() ? QString::number(d.weekNumber()) : QString();
}

// ---------------------------------------------------------------- system

namespace {
class QtClockTimer : public ClockTimer {
public:
    explicit QtClockTimer(std::function<void()> cb)
    {
        QObject::connect(&timer_, &QTimer::timeout, [cb = std::move(cb)] { cb(); });
    }
    void start(int intervalMs) override { timer_.start(std::max(0, intervalMs)); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }
    int interval() const override { return timer_.interval(); }

private:
    QTimer timer_;
};
} // namespace

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

qint64 SystemClock::msecsSinceEpoch() const { return QDateTime::currentMSecsSinceEpoch(); }

std::unique_ptr<ClockTimer> SystemClock::makeTimer(std::function<void()> onTimeout)
{
    return std::make_unique<QtClockTimer>(std::move(onTimeout));
}

void SystemClock::pumpPending()
{
    // Elapsed time is used because the wall clock can be set back, which would hold up pumping.
    // The timer is shared, while lastPumpNs_ belongs to each clock.
    static QElapsedTimer monotonic;
    if (!monotonic.isValid())
        monotonic.start();
    const qint64 nowNs = monotonic.nsecsElapsed();
    // The first call passes because lastPumpNs_ is -1. After a pump at 5,000,000 ns, a call at
    // 6,500,000 ns is 1.5 ms later and returns at once.
    if (lastPumpNs_ >= 0 && nowNs - lastPumpNs_ < qint64(kPumpGapMs) * 1000000)
        return;
    lastPumpNs_ = nowNs;
    Clock::pumpPending();
}

void SystemClock::pumpFor(int ms, const std::function<bool()> &done)
{
    QDeadlineTimer deadline(std::max(0, ms));
    if (!QCoreApplication::instance())
        return;
    // For ms = 0 the deadline has already passed, so neither events nor `done` are served.
    while (!deadline.hasExpired()) {
        if (done && done())
            return;
        // Sleeps in the event loop until an event arrives or the time is up:
        // no spinning.
        QObject wake;
        // The empty timer exists to wake the loop at the deadline. At least 1 ms is asked for, as
        // the remaining time may round down to 0.
        QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &wake, [] {});
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// ---------------------------------------------------------------- manual

struct ManualClock::TimerState : ClockTimer {
    // Set to null when the clock is destroyed first; start() and the destructor check for that.
    ManualClock *clock;
    std::function<void()> cb;
    int intervalMs = 0;
    bool active = false;
    QDateTime due;

    TimerState(ManualClock *c, std::function<void()> f) : clock(c), cb(std::move(f))
    {
        clock->timers_.push_back(this);
    }
    ~TimerState() override
    {
        if (clock) {
            auto &v = clock->timers_;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
    }
    void start(int ms) override
    {
        intervalMs = std::max(0, ms);
        active = true;
        // At least 1 ms ahead: with a step of 0, advance() would find the same timer due for ever.
        due = clock ? clock->now_.addMSecs(std::max(1, intervalMs)) : QDateTime();
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    int interval() const override { return intervalMs; }
};

ManualClock::ManualClock(QDateTime start) : now_(std::move(start)) {}

ManualClock::~ManualClock()
{
    for (auto *t : timers_)
        t->clock = nullptr;
}

std::unique_ptr<ClockTimer> ManualClock::makeTimer(std::function<void()> onTimeout)
{
    return std::make_unique<TimerState>(this, std::move(onTimeout));
}

void ManualClock::advance(qint64 ms)
{
    const QDateTime end = now_.addMSecs(std::max<qint64>(0, ms));
    // Searches the whole list again after each callback, because a callback may start, stop, add
    // or delete timers. With timers of 30 and 50 ms, advance(100) fires at 30, 50, 60, 90 and 100.
    for (;;) {
        TimerState *next = nullptr;
        for (auto *t : timers_)
            if (t->active && t->due <= end && (!next || t->due < next->due))
                next = t;
        if (!next)
            break;
        if (next->due > now_)
            now_ = next->due;
        // The next due time is set before the callback runs, so a start() or stop() made inside it
        // has the last word.
        next->due = now_.addMSecs(std::max(1, next->intervalMs));
        auto cb = next->cb; // the callback may delete its timer
        cb();
    }
    // A callback may itself have moved the clock past `end`; time is not set back then.
    if (end > now_)
        now_ = end;
}

void ManualClock::pumpFor(int ms, const std::function<bool()> &done)
{
    // Advance in steps of at most 100 ms so that `done` is asked as often as
    // a real event loop would.
    qint64 left = std::max(0, ms);
    // A wait of 250 ms advances by 100, 100 and 50, asking `done` before each step. A wait of 0
    // still makes one pass.
    do {
        pumpPending();
        if (done && done())
            return;
        const qint64 step = std::min<qint64>(left, 100);
        advance(step);
        left -= step;
    } while (left > 0);
    pumpPending();
}

} // namespace corvane
