// Programs started by this process: start with an argument list (no shell),
// wait while the caller's events keep flowing, terminate on time-out, and
// reap programs nobody waits for any more, so none lingers as a zombie.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <sys/types.h>

class QSocketNotifier;

namespace corvane::platform {

// One word of a command line, split as a command line is read: blanks
// separate words, double quotes group (three in a row stand for one literal
// quote). `quoted`: some part of the word was inside quotes, so the word is
// meant even when it is empty ("" is an empty argument).
struct CommandWord {
    QString text;
    bool quoted = false;
};
QList<CommandWord> splitCommandLine(const QString &commandLine);

// How a wait serves the caller's events, on the caller's clock: `pumpFor(ms,
// done)` lets up to ms milliseconds pass while serving events and returns
// early once done() answers true; `nowMs` reads that clock. `cancelled`
// (optional) ends the wait early, e.g. when the program is asked to end.
struct EventWait {
    std::function<qint64()> nowMs;
    std::function<void(int ms, const std::function<bool()> &done)> pumpFor;
    std::function<bool()> cancelled;
};

// Runs `start` with this process's standard output and error on /dev/null
// meanwhile, for programs started by a library that lets them inherit both
// (the desktop's opener of a web address): what they print never mixes with
// this process's own output. Answers what `start` answers.
bool withOutputSilenced(const std::function<bool()> &start);

// A started program. It inherits this process's environment and current
// directory and no descriptor: its standard input, output and error are
// /dev/null, so what it prints never mixes with this process's own output.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess(); // never kills the program
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts `program` (an absolute or relative path, or a name looked up in
    // PATH) with `args`. `detached`: the program runs in a session of its
    // own, as one that outlives the command that started it (hand it to
    // leaveRunning, which reaps it). Returns false with errorText set when
    // the program cannot be started.
    bool start(const QString &program, const QStringList &args, bool detached);
    // Before start: the program leads a process group of its own, so that
    // terminate() ends it together with every program it started that is
    // still in the group (a shell line and its commands).
    void setOwnProcessGroup(bool on) { ownGroup_ = on; }
    // The live processes of that group, each as "name (pid)", at most
    // `limit` of them and then "... (n more)"; empty without a group.
    QStringList groupMembers(int limit = 20) const;
    QString errorText() const { return error_; }
    pid_t pid() const { return pid_; }

    // True once the program has ended (it is then reaped). Waits up to
    // waitMs of real time for it. A program that ends while the event loop
    // runs is reaped at once.
    bool hasEnded(int waitMs = 0);
    void sendSignal(int sig);
    // How the program ended, once hasEnded() answered true: its exit code
    // (-1 when a signal ended it).
    int exitCode() const { return exitCode_; }

    // Serves events through `wait` until the program has ended, `limitMs`
    // (< 0: none) has passed or the wait is cancelled. True when it ended.
    bool waitForEnd(qint64 limitMs, const EventWait &wait);
    // SIGTERM, then SIGKILL when the program has not ended within `graceMs`
    // (with its own process group: to the whole group, until no live
    // process is left in it). True when it has ended.
    bool terminate(int graceMs, const EventWait &wait);

    // Hands a program nobody waits for any more to a keeper that reaps it
    // when it ends.
    static void leaveRunning(std::unique_ptr<ChildProcess> child);

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool ended_ = false;
    bool ownGroup_ = false;
    int exitCode_ = -1;
    QString error_;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace corvane::platform
