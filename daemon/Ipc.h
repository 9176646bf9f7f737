// The daemon's side of the plug-in message path: "corvd.IPCdaemon", an
// object that plug-ins running inside the daemon create by ProgID and call
// SetMessage on (by name) for each message of their command.
#pragma once

#include <QObject>
#include <QString>

namespace corvd {

class Logger;
class ScriptRunner;

inline const QString kIpcDaemonProgId = QStringLiteral("corvd.IPCdaemon");

class IpcDaemon : public QObject {
    Q_OBJECT
public:
    IpcDaemon(Logger &log, ScriptRunner &runner, QObject *parent = nullptr);

    // Logs the text at once as a message of the running Dirwatcher, as one
    // log line with the sender's level and timestamp ("dd-MMM-yyyy
    // hh:mm.ss"); line breaks in it (CR LF too) are escaped like those of
    // every log line. True when the text was handed to the log.
    Q_INVOKABLE bool SetMessage(int iType, const QString &iText, const QString &iTimestamp);

private:
    Logger &log_;
    ScriptRunner &runner_;
};

} // namespace corvd
