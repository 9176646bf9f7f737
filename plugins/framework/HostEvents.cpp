#include "plugins/framework/HostEvents.h"

#include "core/Clock.h"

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

} // namespace corvane::plugin
