/*
 * Moves the configuration between its file, the live DaemonState and the ConfigGlobals form that
 * remote transfers use too. A reload parses the file, replaces the Dirwatchers and hands the
 * globals to applyGlobals(); a save goes the other way through currentGlobals(). Both hold
 * st.configBusy and the busy cursor while they work and must release them on every way out.
 * Warnings pass through warn(), which keeps them until logging is ready; logPendingWarnings() then
 * writes them.
 */
#include "daemon/DaemonConfigStore.h"

#include "core/LogText.h"
#include "core/ValueReading.h"
#include "daemon/AccessControl.h"
#include "daemon/DaemonUi.h"
#include "daemon/State.h"
#include "daemon/WindowSettings.h"
#include "daemon/Logger.h"

#include <QDebug>
#include <QFileInfo>
#include <iterator>
#include <utility>

namespace corvd {

using namespace corvane;

namespace {

constexpr LogKind kSystem = LogKind::System;

} // namespace

DaemonConfigStore::DaemonConfigStore(DaemonState &st, DaemonUi &ui, corvane::MessageBoxes &boxes, Logger &log,
                                     AccessControl &access, corvane::SettingsStore &registry, bool echoLogToStdout)
    : st_(st), ui_(ui), boxes_(boxes), log_(log), access_(access), registry_(registry), echoLogToStdout_(echoLogToStdout)
{
}
DaemonConfigStore::~DaemonConfigStore() = default;

bool DaemonConfigStore::isPlainConfigFile(const QString &path)
{
    // The qualified name is needed: without it the call would find this member again and never
    // end.
    return corvane::isPlainConfigFile(path);
}

QString DaemonConfigStore::issueText(const QString &path, const ConfigIssue &issue)
{
    // The five texts go in with one arg() call, so a "%1" inside a path or key is not mistaken for
    // a placeholder.
    return QStringLiteral("WARNING-READ_CONFIG: Line %1 of section [%2] in [%3] %4, key [%5]: %6")
        .arg(issue.lineNumber)
        .arg(issue.section, path, issue.kept ? QStringLiteral("read in part") : QStringLiteral("skipped"),
             issue.key, issue.reason);
}

void DaemonConfigStore::warn(const QString &text)
{
    if (st_.loggingReady) {
        log_.writeLog(kSystem, text, 1);
        return;
    }
    // Before start-up has made logging ready the log takes nothing: keep the
    // warning for later, and let standard error have it now unless the log
    // will echo it to the terminal anyway.
    if (!echoLogToStdout_)
        qWarning().noquote() << corvane::oneLogLine(text);
    pendingWarnings_.append(text);
}

void DaemonConfigStore::logPendingWarnings()
{
    // Called too early, this leaves the list untouched for a later call.
    if (!st_.loggingReady)
        return;
    // The list is emptied before the writing starts, so each warning is logged once, in the order
    // it came.
    const QStringList pending = std::exchange(pendingWarnings_, {});
    for (const QString &text : pending)
        log_.writeLog(kSystem, text, 1);
}

void DaemonConfigStore::applyGlobals(const ConfigGlobals &g, SettingsSource from)
{
    DaemonState &st = st_;
    DaemonSettings &s = st.settings;
    // A file may leave keys out: the held value stays. A remote
    // configuration is whole: a value it did not send counts as empty.
    const bool remote = from == SettingsSource::Remote;
    // Gives the value to apply, or nothing when the field is to stay as it is. Only a file can
    // give nothing; for a remote source a missing value becomes an empty text.
    auto given = [remote](const std::optional<QString> &v) -> std::optional<QString> {
        if (v || !remote)
            return v;
        return QString();
    };
    auto text = [&](const std::optional<QString> &v, QString &field) {
        if (const auto t = given(v))
            field = *t;
    };
    // An empty text reads as 0 in valInt(), so a number missing from a remote configuration
    // becomes 0, while one missing from a file keeps its held value.
    auto number = [&](const std::optional<QString> &v, int &field) {
        if (const auto t = given(v))
            field = valInt(*t);
    };
    // The points where a remote apply takes a value otherwise than a reload:
    // an empty title is set (a reload keeps the caption); an empty font name
    // keeps the font; the font size is taken as a number.
    if (const auto title = given(g.DirwatchTitle); title && (remote || !title->isEmpty())) {
        s.DirwatchTitle = *title;
        ui_.setCaption(s.DirwatchTitle);
    }
    if (remote) {
        if (g.LogwindowFont && !g.LogwindowFont->isEmpty())
            s.LogwindowFont = *g.LogwindowFont;
        s.LogwindowFontSize = formatConfigNumber(val(g.LogwindowFontSize.value_or(QString())));
    } else {
        // the log window takes the font only when such a font is installed
        text(g.LogwindowFont, s.LogwindowFont);
        text(g.LogwindowFontSize, s.LogwindowFontSize);
    }
    text(g.LogDirectory, s.LogDirectory);
    text(g.MaxLinesLogfile, s.MaxLinesLogfile);
    number(g.EnableLogging, s.EnableLogging);
    // The log is told at once, and only the value 1 turns the window on.
    if (const auto v = given(g.EnableLogWindow)) {
        s.EnableLogWindow = valInt(*v);
        log_.setLogWindowEnabled(s.EnableLogWindow == 1);
    }
    number(g.DailyLogging, s.DailyLogging);
    number(g.AutoLogInternalCommands, s.AutoLogInternalCommands);
    text(g.PollingRate, s.PollingRate);
    number(g.ProcessReadOnlyFiles, s.ProcessReadOnlyFiles);
    text(g.InitialGlobalsValue, s.InitialGlobalsValue);
    number(g.IdleTimestamp, s.IdleTimestamp);
    number(g.IdleTimestampValue, s.IdleTimestampValue);
    // The lists are shifted by one: g.globalConstants[0] goes to slot 1, and slot 0 is not
    // touched. A shorter list leaves the remaining slots as they were, and entries past
    // kConstantSlots are ignored. currentGlobals() undoes the same shift.
    for (size_t i = 0; i < g.globalConstants.size() && i < size_t(kConstantSlots); ++i)
        st.globalConstants[i + 1] = g.globalConstants[i];
    st.userModules = g.userModules;
    number(g.AutoStart, s.AutoStart);
    // hiddenMode also depends on AutoStart, which therefore has to be applied before this.
    if (const auto v = given(g.AutoStartState)) {
        s.AutoStartState = valInt(*v);
        st.hiddenMode = s.AutoStartState == 4 && s.AutoStart == 1;
    }
    // Unlike number(), this does not keep the held value: a key that is missing or empty gives the
    // default, for a file as well. A written "0" is not empty and gives 0.
    auto orDefault = [](const std::optional<QString> &v, int fallback) {
        return v && !v->isEmpty() ? valInt(*v) : fallback;
    };
    s.RemoteAccessPort = orDefault(g.RemoteAccessPort, kDefaultRemoteAccessPort);
    s.CommunicationTimeout = orDefault(g.CommunicationTimeout, kDefaultCommunicationTimeout);
    text(g.AutoRestart, s.AutoRestart);
    // Only the exact text "1" turns encryption on; "2" or " 1" turns it off.
    if (const auto v = given(g.EncryptConfig))
        s.EncryptConfig = *v == QLatin1String("1");
}

void DaemonConfigStore::reloadConfiguration()
{
    DaemonState &st = st_;
    st.configBusy = true;
    log_.writeLog(kSystem, QStringLiteral("Reloading configuration ....."), 0);
    ui_.setBusyCursor(true);
    ui_.setStatusText(QStringLiteral("Reloading configuration....."));

    const QString path = st.configPath;
    const bool exists = QFileInfo(path).isFile();
    // Stays empty unless the file was read and then refused; together with exists it picks the
    // closing message.
    QString unreadable;
    std::vector<ConfigIssue> issues;
    if (exists) {
        // The whole file is read before anything is replaced: a file that
        // cannot be read leaves the loaded configuration as it was.
        ConfigText text;
        QString error;
        if (!readConfigFile(path, corvane::scrambleKey(registry_), &text, &error)) {
            boxes_.show(QStringLiteral("RELOAD ERROR"),
                            QStringLiteral("ERROR DURING RELOAD [") + error + QLatin1Char(']'),
                            BoxIcon::Critical);
            // This early way out has to undo the busy cursor and the busy flag itself.
            ui_.setBusyCursor(false);
            st.configBusy = false;
            return;
        }
        // A file that is no configuration to this daemon is not taken at
        // all: its garbage would replace every Dirwatcher.
        unreadable = unreadableConfigReason(text);
        if (unreadable.isEmpty()) {
            st.plainConfigFile = text.plain;
            LoadedConfiguration loaded = readConfiguration(text, daemonReadRules());
            // The records are moved out, so loaded.dirwatchers must not be used after this;
            // loaded.globals is still whole for applyGlobals().
            st.dirwatchers = std::vector<Dirwatcher>(std::make_move_iterator(loaded.dirwatchers.begin()),
                                                     std::make_move_iterator(loaded.dirwatchers.end()));
            for (Dirwatcher &d : st.dirwatchers)
                d.ScheduleArmed = true;
            // Counted up whenever the Dirwatchers are replaced; ConfigTransfer does the same after
            // an upload.
            ++st.dirwatcherGeneration;
            applyGlobals(loaded.globals, SettingsSource::File);
            // Taken out because loaded ends with this block, while the issues are logged only at
            // the end.
            issues = std::move(loaded.issues);
        }
    }
    st.plainConfigFile = false;
    // From here on the steps also run when the file is missing or was refused, with the
    // Dirwatchers and settings held so far.
    log_.setBufferSize(bufferSizeFromText(registry_.value(QStringLiteral("Daemon"), QStringLiteral("BufferSize"))));

    // Must follow applyGlobals(), which may have changed the initial value; likewise the logs are
    // sized by the new number of Dirwatchers.
    st.globalVariables.fill(st.settings.InitialGlobalsValue);
    log_.resizeDirwatcherLogs(st.dirwatcherCount());
    log_.clearLogs();
    ui_.configurationReloaded();
    for (Dirwatcher &d : st.dirwatchers)
        applyRunDaysDefault(d);
    // The access list comes from the settings store and not from the configuration file, so a
    // reload renews it even without a file.
    access_.loadAccessList();

    // Logged after the log window was cleared, so that they stay in sight.
    for (const ConfigIssue &issue : issues)
        warn(issueText(path, issue));
    if (exists && unreadable.isEmpty()) {
        log_.writeLog(kSystem, QString::number(st.dirwatcherCount()) + QStringLiteral(" Dirwatchers loaded"), 0);
        log_.writeLog(kSystem, QStringLiteral("Reload complete"), 0);
        ui_.setStatusText(QStringLiteral("Reload complete"));
    } else if (exists) {
        warn(QStringLiteral("WARNING-READ_CONFIG: Configuration file [") + path + QStringLiteral("] not read: ")
             + unreadable + QStringLiteral(", nothing loaded"));
    } else {
        warn(QStringLiteral("WARNING-READ_CONFIG: Configuration file [") + path
             + QStringLiteral("] not found, nothing loaded"));
    }
    ui_.setBusyCursor(false);
    st.configBusy = false;
}

// The counterpart of applyGlobals(), used for saving and for the download to the manager. A
// setting added to one has to be added to the other, or it is lost on the way through the file.
ConfigGlobals DaemonConfigStore::currentGlobals() const
{
    const DaemonState &st = st_;
    const DaemonSettings &s = st.settings;
    auto num = [](int v) { return std::optional<QString>(QString::number(v)); };
    ConfigGlobals g;
    g.DirwatchTitle = s.DirwatchTitle;
    g.LogDirectory = s.LogDirectory;
    g.MaxLinesLogfile = s.MaxLinesLogfile;
    g.EnableLogging = num(s.EnableLogging);
    g.EnableLogWindow = num(s.EnableLogWindow);
    g.LogwindowFont = s.LogwindowFont;
    // A blank size stays empty, as val() would turn it into 0; other texts are brought into the
    // number format of the configuration.
    g.LogwindowFontSize = s.LogwindowFontSize.trimmed().isEmpty()
                              ? QString()
                              : formatConfigNumber(val(s.LogwindowFontSize));
    g.DailyLogging = num(s.DailyLogging);
    g.AutoLogInternalCommands = num(s.AutoLogInternalCommands);
    g.PollingRate = s.PollingRate;
    g.ProcessReadOnlyFiles = num(s.ProcessReadOnlyFiles);
    g.InitialGlobalsValue = s.InitialGlobalsValue;
    g.IdleTimestamp = num(s.IdleTimestamp);
    g.IdleTimestampValue = num(s.IdleTimestampValue);
    // Copies slots 1 to kConstantSlots, so st.globalConstants needs at least kConstantSlots + 1
    // elements.
    g.globalConstants.assign(st.globalConstants.begin() + 1, st.globalConstants.begin() + 1 + kConstantSlots);
    g.userModules = st.userModules;
    g.AutoStart = num(s.AutoStart);
    g.AutoStartState = num(s.AutoStartState);
    g.RemoteAccessPort = num(s.RemoteAccessPort);
    g.CommunicationTimeout = num(s.CommunicationTimeout);
    g.AutoRestart = s.AutoRestart;
    g.EncryptConfig = QString::fromLatin1(s.EncryptConfig ? "1" : "0");
    return g;
}

// Writes the live configuration to st.configPath. A failure is logged, shown in a message box and
// returned as false; the live configuration stays in use either way.
bool DaemonConfigStore::saveConfiguration()
{
    DaemonState &st = st_;
    st.configBusy = true;
    // The setting as it stands now decides whether this file is scrambled, so a changed
    // EncryptConfig takes effect with the next save.
    st.scrambleEnabled = st.settings.EncryptConfig;
    ui_.setBusyCursor(true);
    log_.writeLog(kSystem, QStringLiteral("Saving configuration"), 0);

    ConfigWriteOptions options;
    options.scramble = st.scrambleEnabled;
    options.key = corvane::scrambleKey(registry_);
    QString error;
    const bool ok = saveConfigFile(st.configPath, writeConfigText(currentGlobals(), configuredRecords(st.dirwatchers), options),
                                   &error);
    st.scrambleEnabled = true;
    if (ok) {
        log_.writeLog(kSystem, QStringLiteral("Configuration saved"), 0);
    } else {
        log_.writeLog(kSystem,
                    QStringLiteral("ERROR-SAVE_CONFIG: Error saving configuration to [") + st.configPath
                        + QStringLiteral("] [") + error + QLatin1Char(']'),
                    2);
        boxes_.show(QStringLiteral("Error Saving Configuration"),
                        QStringLiteral("Error saving configuration to [") + st.configPath + QLatin1Char(']'),
                        BoxIcon::Critical);
    }
    ui_.setBusyCursor(false);
    st.configBusy = false;
    return ok;
}

} // namespace corvd
