/*
 * Mounts and unmounts network shares on folders that stand for drive letters, by running external
 * commands and turning their failures into numeric result codes. reportAttempt() checks the drive
 * text, hands its letter to the attempt it is given and reports a failing code or an exception
 * through Work. Connecting and disconnecting share one path: driveFolder() gives the folder,
 * mountedSource() tells what is mounted there, runCommand() runs the program and codeFor() turns
 * its first error line into a code. No list of connections is kept in memory; each call reads the
 * mount table afresh.
 */
#include "NetUse.h"

#include "common/Registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <unistd.h>

namespace corvane::plugins::netuse {

// Codes without a case here, such as NetPathNotFound (53), get the general text, "Unrecognized
// Error 53."
QString netErrorText(int code)
{
    switch (code) {
    case 5: return QStringLiteral("Access Denied.");
    case 66: return QStringLiteral("Bad device.");
    case 67: return QStringLiteral("Bad net name");
    case 85: return QStringLiteral("Already Assigned.");
    // This code has no name in Code: addDriveConnection() returns the bare number when the user
    // name or the password holds a line break.
    case 86: return QStringLiteral("Invalid Password");
    case 170: return QStringLiteral("Busy");
    case 173: return QStringLiteral("Cancel Violation");
    case 234: return QStringLiteral("Buffer to small to hold network name, make lpnLength bigger");
    case 1202: return QStringLiteral("Device already remembered");
    case 1203: return QStringLiteral("Could not find the specified device");
    case 1204: return QStringLiteral("Bad Provider");
    case 1205: return QStringLiteral("Cannot Open Profile");
    case 1206: return QStringLiteral("Bad Profile");
    case 1208: return QStringLiteral("Device already remembered");
    case 1222: return QStringLiteral("No Network Present");
    case 2250: return QStringLiteral("No Connection Present");
    case 2401: return QStringLiteral("Files open and the force parameter is false");
    case 2404: return QStringLiteral("Connection Currently in use ");
    default: return QStringLiteral("Unrecognized Error %1.").arg(code);
    }
}

// Takes one letter and a colon: "d:" gives D, while "B:" and a bare "D" give nothing.
std::optional<QChar> driveLetter(const QString &drive)
{
    static const QRegularExpression re(QStringLiteral("^[C-Zc-z]:$"));
    if (!re.match(drive).hasMatch())
        return std::nullopt;
    return drive[0].toUpper();
}

// Tries three sources in turn: the setting for this letter, the fixed path for root, then the
// user's runtime folder. With no setting and no XDG_RUNTIME_DIR, user 1000 gets
// /run/user/1000/corvane/D for D. Nothing remembers the folder used to connect, so after a change
// of the setting cancelDriveConnection() looks at the new folder.
QString driveFolder(QChar letter)
{
    const QString configured =
        getRegistryValue(kNetworkDrivesKey, QStringLiteral("Drive") + letter);
    // Cleaned because mountedSource() compares folders as exact text: "/srv/d/" has to become
    // "/srv/d", as the mount table writes it.
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    if (geteuid() == 0)
        return QStringLiteral("/media/corvane/") + letter;
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/%1").arg(getuid());
    return QDir::cleanPath(runtime + QStringLiteral("/corvane/") + letter);
}

// Returns a reference to one static string, so assigning to it redirects the later mountedSource()
// calls of the whole process.
QString &mountTablePath()
{
    static QString path = QStringLiteral("/proc/self/mounts");
    return path;
}

namespace {

// Fields of the mount table write blanks and backslashes as octal escapes.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape is a backslash and three octal digits: "My\040Disk" becomes "My Disk", since
        // octal 040 is 32, the blank. The bound still admits an escape that ends the field; a
        // backslash without valid digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int v = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(v);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    // Decoded only once the bytes are complete, because an escape stands for one byte and a UTF-8
    // character may take several.
    return QString::fromUtf8(out);
}

// An empty setting counts as a missing one.
QString commandSetting(const QString &name, const QString &fallback)
{
    const QString value = getRegistryValue(kNetworkDrivesKey, name);
    return value.isEmpty() ? fallback : value;
}

// A bare command name is looked up in the system's program folders only,
// so the caller's PATH cannot put another program in its place.
QString resolveProgram(const QString &command)
{
    if (command.contains(QLatin1Char('/')))
        return command;
    const QString found = QStandardPaths::findExecutable(
        command, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
                  QStringLiteral("/bin")});
    return found.isEmpty() ? command : found;
}

// started tells a command that could not be launched from one that ran and failed. exitCode stays
// -1 for a command that was stopped or crashed, so 0 stands for a normal, successful end.
struct Run {
    bool started = false;
    int exitCode = -1;
    QString errorLine; // first line the command wrote to its error output
};

// What is kept of a command's error output: its first line lies well inside.
constexpr qsizetype kErrorOutputKept = qsizetype(64) << 10;

// Runs the command with its arguments while the host keeps serving events.
Run runCommand(plugin::Work &w, const QString &command, const QStringList &args)
{
    Run r;
    QProcess p;
    // The whole setting is the program name; arguments written into it would not be split off.
    p.setProgram(resolveProgram(command));
    p.setArguments(args);
    // A command that asks for input meets end of file at once instead of waiting for an answer.
    p.setStandardInputFile(QProcess::nullDevice());
    // Only its error output is read (for the failure's first line): as it
    // comes, so that a talkative command never waits on a full pipe, and
    // only its beginning is kept.
    p.setStandardOutputFile(QProcess::nullDevice());
    QByteArray errorOutput;
    auto drain = [&p, &errorOutput] {
        char chunk[16384];
        // Reading goes on after the limit so that the pipe keeps emptying: once 65536 bytes are
        // kept the room left is 0, and 0 bytes of each further chunk are appended.
        for (qint64 n; (n = p.read(chunk, sizeof chunk)) > 0;)
            errorOutput.append(chunk, qsizetype(std::min<qint64>(n, kErrorOutputKept - errorOutput.size())));
    };
    QObject::connect(&p, &QProcess::readyReadStandardError, drain);
    // read() in the lambda takes from the current channel, which is standard output unless it is
    // switched.
    p.setReadChannel(QProcess::StandardError);
    p.start();
    if (!p.waitForStarted(10000)) {
        r.errorLine = p.errorString();
        return r;
    }
    r.started = true;
    // The wait ends when the command ends: its end wakes the event loop.
    auto ended = [&p] { return p.state() == QProcess::NotRunning; };
    while (!ended()) {
        // Waits up to a second per turn. On a false answer the command gets 5 seconds to end by
        // itself after terminate() and is then killed.
        if (!w.waitUntil(1000, ended)) {
            p.terminate();
            if (!p.waitForFinished(5000))
                p.kill();
            p.waitForFinished(1000);
            r.errorLine = QStringLiteral("stopped");
            return r;
        }
    }
    // A crash must not pass for exit code 0.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Picks up what is still unread after the command's end, before the text is split into lines.
    drain();
    for (const QByteArray &line : errorOutput.split('\n')) {
        if (!line.isEmpty()) {
            r.errorLine = QString::fromLocal8Bit(line).trimmed();
            break;
        }
    }
    return r;
}

// The code for what the mount helpers say on failure ("mount error(13):
// Permission denied", "target is busy").
int codeFor(const QString &errorLine)
{
    static const QRegularExpression errnoRe(QStringLiteral("error\\((\\d+)\\)"));
    // Tested before the number because "target is busy" carries none; cancelDriveConnection()
    // builds its InUse answer on this.
    if (errorLine.contains(QLatin1String("busy"), Qt::CaseInsensitive))
        return Busy;
    const QRegularExpressionMatch m = errnoRe.match(errorLine);
    // "mount error(13): Permission denied" gives 13 and so AccessDenied. A line without a number
    // gives 0, which matches no case and goes on to the text test below.
    const int err = m.hasMatch() ? m.captured(1).toInt() : 0;
    switch (err) {
    case 1:
    case 13: return AccessDenied;
    case 2: return BadNetName;
    case 16: return Busy;
    case 110:
    case 111:
    case 112:
    case 113: return NetPathNotFound;
    default: break;
    }
    if (errorLine.contains(QLatin1String("Permission denied"), Qt::CaseInsensitive))
        return AccessDenied;
    // Also the answer for a line that tells nothing known, such as an empty one or the "stopped"
    // of an interrupted run.
    return NetPathNotFound;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

} // namespace

// Gives 24 entries, the same range that driveLetter() accepts; the two have to change together.
QStringList driveChoices()
{
    QStringList drives;
    for (char c = 'C'; c <= 'Z'; ++c)
        drives << QStringLiteral("%1:").arg(QLatin1Char(c));
    return drives;
}

void reportAttempt(plugin::Work &w, const QString &drive, const QString &prefix, const QString &between,
                   const std::function<NetResult(QChar letter)> &attempt)
{
    NetResult r;
    try {
        // A text that is no drive never reaches the attempt: "B:" is reported as "Bad device."
        // with an empty description, so the message ends in "[]".
        const std::optional<QChar> letter = driveLetter(drive);
        r = letter ? attempt(*letter) : NetResult{BadDevice, {}};
    } catch (const std::exception &e) {
        r = {BadProvider, QString::fromUtf8(e.what())};
    }
    if (r.code != Ok)
        w.fail(prefix + netErrorText(r.code) + between + QLatin1Char('[') + r.description + QLatin1Char(']'));
}

// The result is empty both when nothing is mounted on the folder and when the table cannot be
// opened.
std::optional<QString> mountedSource(const QString &folder)
{
    QFile f(mountTablePath());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QString> found;
    // the last mount on a folder is the one in effect
    for (const QByteArray &line : f.readAll().split('\n')) {
        // Split before unescaping, since an escaped blank belongs to its field and must not divide
        // it.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && unescapeMountField(fields[1]) == folder)
            found = unescapeMountField(fields[0]);
    }
    return found;
}

NetResult addDriveConnection(plugin::Work &w, const QString &server, const QString &share, QChar letter,
                             const QString &user, const QString &password)
{
    static const QRegularExpression serverRe(QStringLiteral("^[A-Za-z0-9._:\\[\\]-]+$"));
    QString shareName = share;
    // Backslashes are turned first, so the loop below strips leading ones of either kind:
    // "\data\x" and "data/x" both end as "data/x".
    shareName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (shareName.startsWith(QLatin1Char('/')))
        shareName.remove(0, 1);
    if (!serverRe.match(server).hasMatch() || shareName.isEmpty() || hasLineBreak(shareName))
        return {BadNetName, {}};
    // A line break would add lines of its own to the credentials file.
    if (hasLineBreak(user) || hasLineBreak(password))
        return {86, {}};
    const QString remote = QStringLiteral("//%1/%2").arg(server, shareName);
    const QString folder = driveFolder(letter);
    // Case is ignored: with //SRV/Data mounted, a request for //srv/data succeeds without running
    // anything, while //srv/other is refused.
    if (const std::optional<QString> current = mountedSource(folder)) {
        if (current->compare(remote, Qt::CaseInsensitive) == 0)
            return {};
        return {AlreadyAssigned, {}};
    }
    // Succeeds for an existing folder too, which is the usual case on a second connection, as
    // disconnecting leaves the folder in place.
    if (!QDir().mkpath(folder))
        return {BadDevice, QStringLiteral("cannot create folder [%1]").arg(folder)};

    QString options = QStringLiteral("uid=%1,gid=%2").arg(getuid()).arg(getgid());
    // Declared outside the branch so that the file outlasts the command run below, which has to
    // read it.
    QTemporaryFile credentials(QDir::tempPath() + QStringLiteral("/corvane-credentials-XXXXXX"));
    if (user.isEmpty() && password.isEmpty()) {
        options += QStringLiteral(",guest");
    } else {
        // created with mode 0600; removed when this attempt ends
        if (!credentials.open() || credentials.fileName().contains(QLatin1Char(',')))
            return {BadProvider, QStringLiteral("cannot write the credentials file")};
        credentials.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray text = "username=" + user.toUtf8() + "\npassword=" + password.toUtf8() + "\n";
        // Flushed because the mount command opens the file by name and would miss bytes still
        // buffered here. A short write counts as a failure, so no command runs with half a
        // password.
        if (credentials.write(text) != text.size() || !credentials.flush())
            return {BadProvider, QStringLiteral("cannot write the credentials file")};
        // Commas separate the options, which is why a file name containing one is refused above.
        options += QStringLiteral(",credentials=") + credentials.fileName();
    }
    const QString command = commandSetting(QStringLiteral("MountCommand"), QStringLiteral("mount.cifs"));
    const Run r = runCommand(w, command, {remote, folder, QStringLiteral("-o"), options});
    if (!r.started)
        return {BadProvider, QStringLiteral("cannot start [%1]: %2").arg(command, r.errorLine)};
    if (r.exitCode == 0)
        return {};
    return {codeFor(r.errorLine), r.errorLine};
}

// Asks the mount table first, so a folder without a mount answers NoConnection and no command is
// run.
NetResult cancelDriveConnection(plugin::Work &w, QChar letter)
{
    const QString folder = driveFolder(letter);
    if (!mountedSource(folder))
        return {NoConnection, {}};
    const QString command = commandSetting(QStringLiteral("UnmountCommand"), QStringLiteral("umount"));
    // Never forced or lazy: files open on the share keep it connected.
    const Run r = runCommand(w, command, {folder});
    if (!r.started)
        return {BadProvider, QStringLiteral("cannot start [%1]: %2").arg(command, r.errorLine)};
    if (r.exitCode == 0)
        return {};
    const int code = codeFor(r.errorLine);
    // "target is busy" arrives as Busy (170) and leaves as InUse (2404); other codes pass
    // unchanged.
    return {code == Busy ? int(InUse) : code, r.errorLine};
}

} // namespace corvane::plugins::netuse
