// The daemon's side of the plug-in message path: "corvd.IPCdaemon", an
// object that plug-ins running inside the daemon create by ProgID and call
// SetMessage on (by name) for each message of their command.
#pragma once

#include <QObject>
#include <QString>

namespace corvd {

class Engine;

inline const QString kIpcDaemonProgId = QStringLiteral("corvd.IPCdaemon");

class IpcDaemon : public QObject {
    Q_OBJECT
public:
    explicit IpcDaemon(Engine &engine, QObject *parent = nullptr);

    // Logs the text at once as a message of the running Dirwatcher, one log
    // line per CR LF-separated piece, all with the same level and timestamp
    // (the sender's "dd-MMM-yyyy hh:mm.ss"). A text ending in CR LF gives
    // no empty last line. True when the text was handed to the log.
    Q_INVOKABLE bool SetMessage(int iType, const QString &iText, const QString &iTimestamp);

private:
    Engine &e_;
};

} // namespace corvd
