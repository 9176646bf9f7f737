// Waiting inside a plug-in command without freezing its host.
//
// A command may wait long (a transfer, a Sleep, a window to appear). While
// it waits, its host must keep serving its timers, its remote requests and
// an End request. The host registers "corvd.HostEvents" in its object
// registry; the plug-in creates it and calls its members by name (the
// plug-in keeps its own copy of this code, so no type is shared across the
// library boundary):
//   bool Wait(int milliseconds)  serves events for that long; false when
//                                the host asked the command to stop
//   int WaitUntil(int milliseconds, QObject *condition)
//                                the same, but ends as soon as the
//                                condition's Done() answers true (asked
//                                after every batch of events); answers the
//                                milliseconds that passed on the host's
//                                clock, -1 when the host asked to stop
//   bool StopRequested()         true once the host is ending
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace corvane {
class Clock;
}

namespace corvane::plugin {

inline const QString kHostEventsProgId = QStringLiteral("corvd.HostEvents");

class HostEvents : public QObject {
    Q_OBJECT
public:
    // stop: asked before, during and after each wait; null: never.
    HostEvents(corvane::Clock &clock, std::function<bool()> stop, QObject *parent = nullptr);

    Q_INVOKABLE bool Wait(int milliseconds);
    Q_INVOKABLE int WaitUntil(int milliseconds, QObject *condition);
    Q_INVOKABLE bool StopRequested() const;

private:
    corvane::Clock &clock_;
    std::function<bool()> stop_;
};

// What a plug-in waits for, as WaitUntil asks it: whatever wakes the
// thread's event loop when it happens (a notifier on a program's end, a
// socket's data) ends the host's wait then, not at the end of a slice.
class WaitCondition : public QObject {
    Q_OBJECT
public:
    explicit WaitCondition(std::function<bool()> done) : done_(std::move(done)) {}
    Q_INVOKABLE bool Done() const { return done_ && done_(); }

private:
    std::function<bool()> done_;
};

} // namespace corvane::plugin
