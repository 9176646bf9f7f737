// The real corvd program from the build, run the way a user runs it: its own
// system folder, no display, a configuration file written by the test.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

namespace corvtest {

class RealDaemon {
public:
    // corvd with service support, or corvd-nont (bin/nont/corvd) without.
    enum class Build { Service, NoService };

    // Everything lives below `dir`, which outlives the daemon.
    explicit RealDaemon(const QString &dir, Build build = Build::Service);
    ~RealDaemon();

    static QString program(Build build = Build::Service);
    static bool built(Build build = Build::Service);

    // A plain configuration with these [CONFIGURATION] lines (a free remote port
    // is added) followed by `dirwatchers` as written.
    QString writeConfig(const QByteArray &globals, const QByteArray &dirwatchers);
    // The remote port that writeConfig gave the daemon.
    quint16 remotePort() const { return quint16(port_.toUInt()); }
    // The folder the daemon takes as its system folder (registry.ini).
    QString systemFolder() const;
    void start(const QString &configPath);
    // Any command line: none, a switch, ...
    void startWith(const QStringList &arguments);
    // Reads output until `done` holds for it or the program ends; false
    // when neither happened within the time-out.
    bool waitFor(const std::function<bool()> &done, int timeoutMs = 30000);
    bool waitForOutput(const QByteArray &text, int timeoutMs = 30000);
    // SIGTERM, then waits for the end.
    void stop();
    // A memory figure of the running program in KiB, from /proc/<pid>/status
    // ("VmRSS" now, "VmHWM" its peak); -1 when it does not run.
    qint64 memoryKb(const char *field) const;
    // Starts the program with configPath, waits for `text` and stops it:
    // whether the text came, in how many whole seconds, and the program's
    // peak memory meanwhile (the wait ends early once that passes giveUpKb).
    struct Run {
        bool seen = false;
        qint64 seconds = 0;
        qint64 peakKb = 0;
    };
    Run runUntil(const QString &configPath, const QByteArray &text, qint64 giveUpKb, int timeoutMs);
    // A memory bound of the daemon as this build measures it: under
    // AddressSanitizer a fixed share (the quarantine of freed blocks, the
    // shadow of the libraries; some 370 MiB for a daemon that only logs in)
    // and red zones and shadow on every block come on top of what the
    // daemon itself holds.
    static constexpr qint64 memoryKb(qint64 kb)
    {
#if defined(__SANITIZE_ADDRESS__)
        return kb * 3 + 384 * 1024;
#else
        return kb;
#endif
    }

    QProcess process;
    QByteArray out, err;
    // Set on top of the daemon's environment when it starts (PATH, HOME).
    QProcessEnvironment environment;

private:
    void read();
    QString dir_;
    Build build_;
    QByteArray port_;
};

// Another user than root, as tests act the part of someone else on the
// machine: programs run with its ids and no further groups (setpriv).
class OtherUser {
public:
    OtherUser(uint uid, uint gid) : uid(uid), gid(gid) {}
    // The account "nobody"; nothing when it is missing, setpriv is missing
    // or this process cannot change its ids (not root).
    static std::optional<OtherUser> nobody();
    static bool canSwitch();
    // Starts `program` as this user in `process`.
    void start(QProcess &process, const QString &program, const QStringList &arguments) const;
    // Runs it to its end: true when it exited with 0.
    bool run(const QString &program, const QStringList &arguments) const;

    uint uid, gid;
};

// A remote port on 127.0.0.1 that no one holds now: daemons of tests running
// side by side never meet.
QByteArray freeRemotePort();

// The [CONFIGURATION] lines of a daemon that starts processing at once and
// logs what its commands do.
inline const QByteArray kProcessAtOnce =
    "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\n";

// The head of a Dirwatcher section `name` that runs its script on every file
// of `in` that `filter` accepts, skipping those `reject` names.
QByteArray hotFolder(const QByteArray &name, const QString &in, const QByteArray &filter, const QByteArray &reject);

// A Dirwatcher command line "Command=<module>]~[p1]~[...]" with 30 parameters.
QByteArray commandLine(const QByteArray &module, const QList<QByteArray> &params);

} // namespace corvtest
