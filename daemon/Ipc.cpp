#include "daemon/Ipc.h"

#include "daemon/ScriptRunner.h"

#include "daemon/Engine.h"

namespace corvd {

IpcDaemon::IpcDaemon(Engine &engine, QObject *parent) : QObject(parent), e_(engine) {}

bool IpcDaemon::SetMessage(int iType, const QString &iText, const QString &iTimestamp)
{
    try {
        // One message is one log line. A plug-in's text carries values from
        // outside (a file name, a recipient, a server's reply), and a CR LF
        // inside one must not make a line of its own that looks like the
        // daemon's: the log escapes it like any other line break.
        e_.writeLog(LogKind::Dirwatcher, iText, iType, iTimestamp);
        e_.runner().advanceBusyAnimation();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace corvd
