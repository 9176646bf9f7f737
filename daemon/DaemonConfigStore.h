// The configuration file as the daemon loads and saves it.
#pragma once

#include "core/ConfigFormat.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "daemon/StateFwd.h"

#include <QString>
#include <QStringList>
#include <array>

namespace corvd {

class AccessControl;
class DaemonUi;
class Logger;

class DaemonConfigStore {
public:
    // `registry` holds the scramble key and the log buffer size;
    // `echoLogToStdout`: the log repeats its lines on standard output, so an
    // early warning need not go to standard error as well.
    DaemonConfigStore(DaemonState &st, DaemonUi &ui, corvane::MessageBoxes &boxes, Logger &log,
                      AccessControl &access, corvane::SettingsStore &registry, bool echoLogToStdout);
    ~DaemonConfigStore();

    // True when the file's first line begins with ";", or the file is
    // missing or empty.
    bool isPlainConfigFile(const QString &path);

    // Rebuilds the configuration from st.configPath. Callers stop processing
    // before and start it again afterwards. A missing file leaves what was
    // loaded before and is logged as missing; a line that cannot be taken is
    // logged as a warning and skipped.
    void reloadConfiguration();

    // Writes the live configuration to st.configPath (through a temporary
    // file: on failure the old file stays whole). False when it failed; the
    // failure has then been reported.
    bool saveConfiguration();

    // A warning of start-up or reload (level 1 in the log). Before logging
    // is ready it goes to standard error at once and is kept for the log
    // until logPendingWarnings().
    void warn(const QString &text);
    // Warnings of a reload that ran before logging was ready (the first load
    // at start-up) are kept until this is called once logging is ready.
    void logPendingWarnings();

    // The daemon's one pair of conversions between its live settings and
    // the settings record, used by the file and by remote transfer alike.
    // The live [CONFIGURATION] values in the record's form (what a save
    // writes and a download sends).
    corvane::ConfigGlobals currentGlobals() const;
    // Where a record comes from decides the few points where taking it differs.
    enum class SettingsSource { File, Remote };
    void applyGlobals(const corvane::ConfigGlobals &g, SettingsSource from);

    // Log text of a line that could not be taken.
    static QString issueText(const QString &path, const corvane::ConfigIssue &issue);

private:
    QStringList pendingWarnings_;

    DaemonState &st_;
    DaemonUi &ui_;
    corvane::MessageBoxes &boxes_;
    Logger &log_;
    AccessControl &access_;
    corvane::SettingsStore &registry_;
    bool echoLogToStdout_;
};

} // namespace corvd
