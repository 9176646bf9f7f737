#include "daemon/Ipc.h"

#include "daemon/Logger.h"
#include "daemon/ScriptRunner.h"

namespace corvd {

IpcDaemon::IpcDaemon(Logger &log, ScriptRunner &runner, QObject *parent)
    : QObject(parent), log_(log), runner_(runner)
{
}

bool IpcDaemon::SetMessage(int iType, const QString &iText, const QString &iTimestamp)
{
    try {
        // One message is one log line. A plug-in's text carries values from
        // outside (a file name, a recipient, a server's reply), and a CR LF
        // inside one must not make a line of its own that looks like the
        // daemon's: the log escapes it like any other line break.
        log_.writeLog(LogKind::Dirwatcher, iText, iType, iTimestamp);
        runner_.advanceBusyAnimation();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace corvd
