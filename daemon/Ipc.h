// The daemon's side of the plug-in message path: "corvd.IPCdaemon", an
// object that plug-ins running inside the daemon create by ProgID and call
// SetMessage on (by name) for each message of their command.
#pragma once

#include "daemon/LogKind.h"

#include <QObject>
#include <QString>
#include <functional>

namespace corvd {

class Logger;
class ScriptRunner;

inline const QString kIpcDaemonProgId = QStringLiteral("corvd.IPCdaemon");

class IpcDaemon : public QObject {
    Q_OBJECT
public:
    // `logTo` names the log a message goes to when it comes.
    IpcDaemon(Logger &log, ScriptRunner &runner, std::function<LogKind()> logTo, QObject *parent = nullptr);

    // Logs the text at once into the log `logTo` names, as one
    // log line with the sender's level and timestamp ("dd-MMM-yyyy
    // hh:mm.ss"); line breaks in it (CR LF too) are escaped like those of
    // every log line. True when the text was handed to the log.
    Q_INVOKABLE bool SetMessage(int iType, const QString &iText, const QString &iTimestamp);

private:
    Logger &log_;
    ScriptRunner &runner_;
    std::function<LogKind()> logTo_;
};

} // namespace corvd
