#include "plugins/framework/HostEvents.h"

#include "core/Clock.h"

#include <QMetaMethod>
#include <algorithm>

namespace corvane::plugin {

HostEvents::HostEvents(corvane::Clock &clock, std::function<bool()> stop, QObject *parent)
    : QObject(parent), clock_(clock), stop_(std::move(stop))
{
}

bool HostEvents::StopRequested() const { return stop_ && stop_(); }

bool HostEvents::Wait(int milliseconds)
{
    if (StopRequested())
        return false;
    // A wait of 0 ms (a transfer between two slices) still serves what is
    // waiting; the timed wait alone would end before serving anything.
    clock_.pumpPending();
    clock_.pumpFor(milliseconds, [this] { return StopRequested(); });
    return !StopRequested();
}

int HostEvents::WaitUntil(int milliseconds, QObject *condition)
{
    if (StopRequested())
        return -1;
    // The condition is the plug-in's own class: its member is found by name.
    QMetaMethod method;
    if (condition)
        method = condition->metaObject()->method(condition->metaObject()->indexOfMethod("Done()"));
    bool done = false;
    auto ask = [&] {
        if (!done && method.isValid())
            method.invoke(condition, Qt::DirectConnection, Q_RETURN_ARG(bool, done));
        return done;
    };
    const int limit = std::max(0, milliseconds);
    const qint64 start = clock_.msecsSinceEpoch();
    clock_.pumpPending();
    clock_.pumpFor(limit, [&] { return StopRequested() || ask(); });
    if (StopRequested())
        return -1;
    // A wait that ran out took its whole length, whatever a clock that was
    // set meanwhile says.
    return done ? int(std::clamp<qint64>(clock_.msecsSinceEpoch() - start, 0, limit)) : limit;
}

} // namespace corvane::plugin
