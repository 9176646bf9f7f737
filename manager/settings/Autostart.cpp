/*
 * Writes, compares and removes the desktop entry that starts the daemon at login, and installs or
 * removes the daemon as a service instead. The free functions deal with the entry and report
 * failure through their result and *error, without showing anything. AutostartActions calls them,
 * shows message boxes and chooses between entry and service in apply. The Exec value is built in
 * one place, execValue, and serves both for writing an entry and for recognising one already
 * there, so a change to its form makes existing entries count as different.
 */
#include "manager/settings/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace corv {

namespace {

const QString kEntryName = QStringLiteral("corvane-daemon.desktop");
// Sets the daemon's variables in an entry: a desktop entry has no key for them.
const QString kEnvProgram = QStringLiteral("/usr/bin/env");

bool hasControlCharacter(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// A string value of a desktop entry: the backslash is its escape character.
QString escapeValue(QString s) { return s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")); }

// One argument of an Exec line: quoted, with the characters that stay
// special inside quotes escaped, and "%" doubled (it starts field codes).
QString execArgument(const QString &arg)
{
    // /opt/a$b becomes "/opt/a\$b" with its quotes, and 50% becomes "50%%". This is the Exec
    // quoting only; escapeValue must still run over the finished value.
    QString quoted;
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString autostartFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative folder would depend on the directory the manager happens to run in, so the
    // default is taken instead.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir(base).filePath(QStringLiteral("autostart"));
}

QString autostartEntryPath() { return QDir(autostartFolder()).filePath(kEntryName); }

namespace {

// The value of the Exec key: the daemon, with the system folder set
// through env where there is one.
QString execValue(const QString &daemonPath, const QString &systemFolder)
{
    QString exec = execArgument(daemonPath);
    if (!systemFolder.isEmpty())
        exec = execArgument(kEnvProgram) + QLatin1Char(' ')
            + execArgument(QStringLiteral("CORVANE_SYSTEM_DIR=") + systemFolder) + QLatin1Char(' ') + exec;
    // Escaping the value comes last because it must also double the backslashes that the quoting
    // added: \$ is stored as \\$.
    return escapeValue(exec);
}

// At most this much of an existing entry is read; a longer one is not ours.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

// The Exec value of the entry at `path` as written (empty when it has none).
QString existingExecValue(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Reading one byte more than the limit tells an entry of exactly the limit from a longer one,
    // without loading the rest.
    const QByteArray text = f.read(kMaxEntryBytes + 1);
    if (text.size() > kMaxEntryBytes)
        return {};
    bool inEntry = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Other groups of the file can have an Exec key of their own, so each group header
        // switches the search on or off.
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.startsWith("Exec")) {
            // Blanks around "=" are accepted. A longer key that merely begins with Exec leaves
            // something other than "=" in front and is passed over.
            const QByteArray rest = line.mid(4).trimmed();
            if (rest.startsWith('='))
                return QString::fromUtf8(rest.mid(1)).trimmed();
        }
    }
    return {};
}

} // namespace

QString autostartSystemFolder()
{
    const QString folder = qEnvironmentVariable("CORVANE_SYSTEM_DIR");
    // The entry is run later from another directory, so a relative folder is resolved now, against
    // the manager's current one.
    return folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

// An empty result means refusal, as an accepted entry always has text. A line break in a path
// would end its line in the entry and let the rest be read as another key, which is why control
// characters are refused. The "=" test applies only with a system folder, because only then does
// env start the daemon.
QString autostartEntryText(const QString &daemonPath, const QString &workingFolder, const QString &systemFolder,
                           QString *error)
{
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    if (hasControlCharacter(daemonPath) || hasControlCharacter(workingFolder))
        return refuse(QStringLiteral("the program path holds a control character"));
    if (hasControlCharacter(systemFolder))
        return refuse(QStringLiteral("the system folder holds a control character"));
    // env takes every argument with "=" for one more variable, up to the
    // first without: the program's path must not hold one.
    if (!systemFolder.isEmpty() && daemonPath.contains(QLatin1Char('=')))
        return refuse(QStringLiteral("the program path holds \"=\", which env would take for a variable"));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Corvane Daemon\n"
                          "Comment=Corvane - Daemon\n")
        + QStringLiteral("Exec=") + execValue(daemonPath, systemFolder) + QLatin1Char('\n')
        + QStringLiteral("Path=") + escapeValue(workingFolder) + QLatin1Char('\n')
        + QStringLiteral("Terminal=false\n"
                         "X-GNOME-Autostart-enabled=true\n");
}

bool createAutostartEntry(const QString &daemonPath, const QString &workingFolder, const QString &systemFolder,
                          QString *error)
{
    const QString path = autostartEntryPath();
    // The text is built first, so refused paths leave the disk untouched and *error already holds
    // the reason.
    const QString text = autostartEntryText(daemonPath, workingFolder, systemFolder, error);
    if (text.isEmpty())
        return false;
    // Both sides are compared in their stored, escaped form. An entry that cannot be read or has
    // no Exec gives an empty value, which never matches, so it is written anew.
    if (QFileInfo::exists(path) && existingExecValue(path) == execValue(daemonPath, systemFolder))
        return true;
    if (!QDir().mkpath(autostartFolder())) {
        if (error)
            *error = QStringLiteral("the folder [") + autostartFolder() + QStringLiteral("] could not be created");
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the entry only in commit, so a failed
    // write leaves an existing entry as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

bool deleteAutostartEntry(QString *error)
{
    QFile f(autostartEntryPath());
    // No entry at all counts as success, so callers can delete without looking first.
    if (!f.exists() || f.remove())
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

// Only references are kept: all four objects must outlive this one.
AutostartActions::AutostartActions(ManagerState &state, GlobalSettingsModel &settings, MessageBoxes &boxes,
                                   const DaemonProgram &daemon)
    : st_(state), settings_(settings), boxes_(boxes), daemon_(daemon)
{
}

// Brings the computer in line with the controls. The settings model must have stored the earlier
// form in formBeforeChange before this runs, as its choose methods do. Going from Service to
// another form asks to uninstall and then writes the entry; going to Service removes the entry
// first, so that the daemon is not started by both.
void AutostartActions::apply(bool on, AutoStartForm form)
{
    // A service is removed only when the service form had been chosen:
    // anything else never installed one, and running "-uninstall" for it
    // would only fail for want of rights.
    const bool hadService = settings_.formBeforeChange == AutoStartForm::Service;
    if (!on) {
        if (hadService)
            uninstallService();
        deleteEntry();
    } else if (form == AutoStartForm::Service) {
        deleteEntry();
        installService();
    } else {
        if (hadService)
            uninstallService();
        createEntry();
    }
}

void AutostartActions::createEntry()
{
    // The option holds back only the writing of an entry; deleteEntry does not look at it.
    if (!st_.autoCreateShortcut)
        return;
    QString error;
    if (!createAutostartEntry(daemon_.path(), QFileInfo(daemon_.path()).absolutePath(), autostartSystemFolder(),
                              &error))
        boxes_.show(QStringLiteral("AutoStart"),
                    QStringLiteral("The autostart entry [") + autostartEntryPath()
                        + QStringLiteral("] could not be written: ") + error,
                    BoxIcon::Warning);
}

void AutostartActions::deleteEntry()
{
    QString error;
    if (!deleteAutostartEntry(&error))
        boxes_.show(QStringLiteral("AutoStart"),
                    QStringLiteral("The autostart entry [") + autostartEntryPath()
                        + QStringLiteral("] could not be removed: ") + error,
                    BoxIcon::Warning);
}

void AutostartActions::installService()
{
    askAndRun(QStringLiteral("Install the Corvane daemon as a system service now?"), QStringLiteral("-install"));
}

void AutostartActions::uninstallService()
{
    askAndRun(QStringLiteral("Remove the Corvane daemon's system service now?"), QStringLiteral("-uninstall"));
}

// The question shows the exact command before it runs. Any answer but Yes leaves the service as it
// is.
void AutostartActions::askAndRun(const QString &question, const QString &switchText)
{
    const QString text = question + QStringLiteral("\nThis runs [") + daemon_.path() + QLatin1Char(' ') + switchText
        + QStringLiteral("].");
    if (boxes_.show(QStringLiteral("AutoStart"), text, BoxIcon::Question, BoxButtons::YesNo, BoxAnswer::No)
        == BoxAnswer::Yes)
        runServiceSwitch(daemon_, boxes_, switchText);
}

// Any switch other than "-install" is reported as an uninstall.
bool AutostartActions::runServiceSwitch(const DaemonProgram &daemon, MessageBoxes &boxes, const QString &switchText)
{
    const bool install = switchText == QLatin1String("-install");
    const DaemonRun run = daemon.runSwitch(switchText);
    // The daemon's output goes below the message, after a blank line.
    QString said = run.output.isEmpty() ? QString() : QStringLiteral("\n\n") + run.output;
    if (run.succeeded()) {
        const QString done =
            install ? QStringLiteral("Corvane Service Installed") : QStringLiteral("Corvane Service Uninstalled");
        if (run.output == done) // the daemon's own line for it
            said.clear();
        boxes.show(QStringLiteral("Corvane"), done + said, BoxIcon::Information);
        return true;
    }
    // A run that did not finish has no exit code to show, so its error text is used; a finished
    // one is explained by its code instead.
    QString why = run.error;
    if (run.finished)
        why = QStringLiteral("[") + daemon.path() + QLatin1Char(' ') + switchText
            + QStringLiteral("] ended with exit code %1.").arg(run.exitCode);
    boxes.show(QStringLiteral("Service Setup Failed"),
               (install ? QStringLiteral("The Corvane service was not installed. ")
                        : QStringLiteral("The Corvane service was not uninstalled. "))
                   + why + said,
               BoxIcon::Critical);
    return false;
}

} // namespace corv
