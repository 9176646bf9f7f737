/*
 * Runs the built daemon as a child process with its own configuration and system folder, and lets
 * tests wait on its output, files or memory use. writeConfig() picks a port and writes the ini
 * file, start() launches the program, and waitFor() gathers output until a condition holds; stop()
 * ends the run and collects the rest. Output piles up in out and err, which the waits and
 * runUntil() search. OtherUser starts programs under an unprivileged account, and the last
 * functions build configuration text.
 */
#include "tests/support/RealDaemon.h"

#include "tests/support/TempFolder.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUdpSocket>
#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace corvtest {

RealDaemon::RealDaemon(const QString &dir, Build build) : dir_(dir), build_(build) {}

RealDaemon::~RealDaemon()
{
    // A test may leave early without stop(); the wait lets the child be collected before its
    // QProcess is destroyed.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10000);
    }
}

QString RealDaemon::program(Build build)
{
    return build == Build::Service ? QStringLiteral(CORVANE_BIN_DIR "/corvd") : QStringLiteral(CORVANE_BIN_DIR "/nont/corvd");
}
bool RealDaemon::built(Build build) { return QFile::exists(program(build)); }

QByteArray freeRemotePort()
{
    // The probe is a UDP socket, so the port is known to be free for UDP only, and just until the
    // socket closes on return.
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return QByteArray::number(probe.localPort());
}

QString RealDaemon::writeConfig(const QByteArray &globals, const QByteArray &dirwatchers)
{
    port_ = freeRemotePort();
    // globals follows the port line directly and so belongs to the CONFIGURATION section;
    // dirwatchers has to bring its own section headings.
    return writeFile(dir_ + QStringLiteral("/corv5.ini"),
                     ";\r\n[CONFIGURATION]\r\nRemoteAccessPort=" + port_ + "\r\n" + globals + dirwatchers);
}

QString RealDaemon::systemFolder() const { return dir_ + QStringLiteral("/system"); }

void RealDaemon::start(const QString &configPath) { startWith({configPath}); }

void RealDaemon::startWith(const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_SYSTEM_DIR"), systemFolder());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_);
    // Inserted last, so a test's own variables replace the inherited ones and those set above.
    env.insert(environment);
    process.setProcessEnvironment(env);
    process.start(program(build_), arguments);
}

void RealDaemon::read()
{
    out += process.readAllStandardOutput();
    err += process.readAllStandardError();
}

bool RealDaemon::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Reading and testing come before the check for the program's end, so output from a daemon
        // that has already exited can still satisfy the condition.
        read();
        if (done())
            return true;
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        // Output or the program's end wakes us; files it writes are looked
        // at again at least every 100 ms.
        process.waitForReadyRead(int(qMin<qint64>(100, deadline.remainingTime())));
    }
}

bool RealDaemon::waitForOutput(const QByteArray &text, int timeoutMs)
{
    return waitFor([&] { return out.contains(text); }, timeoutMs);
}

void RealDaemon::stop()
{
    // terminate() asks the daemon to end by itself. After 15 seconds this returns even if it still
    // runs, and the destructor then kills it.
    process.terminate();
    process.waitForFinished(15000);
    read();
}

qint64 RealDaemon::memoryKb(const char *field) const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    if (process.state() != QProcess::Running || !status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole field name match, not just its beginning. From "VmHWM:  5120 kB"
    // the part after the key is trimmed and cut at the space, which gives 5120.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

RealDaemon::Run RealDaemon::runUntil(const QString &configPath, const QByteArray &text, qint64 giveUpKb,
                                     int timeoutMs)
{
    Run run;
    QElapsedTimer clock;
    clock.start();
    start(configPath);
    // The result is not needed, because seen is worked out from the output below. Each round also
    // samples the memory peak, so a daemon that grows past giveUpKb ends the wait early; the -1 of
    // an ended process cannot lower the peak.
    waitFor(
        [&] {
            run.peakKb = std::max(run.peakKb, memoryKb("VmHWM"));
            return out.contains(text) || run.peakKb > giveUpKb;
        },
        timeoutMs);
    // Taken before stop() so that shutting down is not counted; whole seconds only, so 2900 ms
    // gives 2.
    run.seconds = clock.elapsed() / 1000;
    run.seen = out.contains(text);
    stop();
    return run;
}

namespace {
QString setpriv() { return QStandardPaths::findExecutable(QStringLiteral("setpriv")); }
} // namespace

bool OtherUser::canSwitch() { return ::geteuid() == 0 && !setpriv().isEmpty(); }

std::optional<OtherUser> OtherUser::nobody()
{
    const passwd *pw = ::getpwnam("nobody");
    // An account with user id 0 would still be root, so it is refused like a missing one.
    if (!pw || pw->pw_uid == 0 || !canSwitch())
        return std::nullopt;
    return OtherUser(pw->pw_uid, pw->pw_gid);
}

void OtherUser::start(QProcess &process, const QString &program, const QStringList &arguments) const
{
    // Root's supplementary groups are cleared as well, or the program would keep their access
    // rights. "--" ends setpriv's own options, so those in arguments reach the program.
    process.start(setpriv(), QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                                         QStringLiteral("--clear-groups"), QStringLiteral("--"), program}
                                 + arguments);
}

bool OtherUser::run(const QString &program, const QStringList &arguments) const
{
    QProcess p;
    // A program that reads its input sees the end at once instead of waiting on a pipe.
    p.setStandardInputFile(QProcess::nullDevice());
    start(p, program, arguments);
    // A failed start, a timeout, a crash and a nonzero exit code all count as failure.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray hotFolder(const QByteArray &name, const QString &in, const QByteArray &filter, const QByteArray &reject)
{
    return "[" + name + "]\r\nTrigger=FILE\r\nRunDays=1111111\r\nScanDirectory=" + in.toUtf8() + "\r\nInputFilter="
           + filter + "\r\nRejectFilter=" + reject
           + "\r\nSkipRejected=True\r\nRemoveRejected=False\r\nMoveRejected=False\r\nInterval=1\r\nStableTimer=0\r\n";
}

QByteArray commandLine(const QByteArray &module, const QList<QByteArray> &params)
{
    QByteArray line = "Command=" + module;
    // The line carries 30 parameter fields whatever the list holds: value(i) gives an empty field
    // past its end, and entries after the thirtieth are left out. Module "M" with {"a", "b"}
    // begins "Command=M]~[a]~[b]~[".
    for (int i = 0; i < 30; ++i)
        line += "]~[" + params.value(i);
    return line + "\r\n";
}

} // namespace corvtest
