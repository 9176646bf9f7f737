#include "daemon/Ipc.h"

#include "daemon/Logger.h"
#include "daemon/ScriptRunner.h"

namespace corvd {

using namespace corvane;

IpcDaemon::IpcDaemon(Logger &log, ScriptRunner &runner, std::function<LogKind()> logTo, QObject *parent)
    : QObject(parent), log_(log), runner_(runner), logTo_(std::move(logTo))
{
}

bool IpcDaemon::SetMessage(int iType, const QString &iText, const QString &iTimestamp)
{
    try {
        // One message is one log line. A plug-in's text carries values from
        // outside (a file name, a recipient, a server's reply), and a CR LF
        // inside one must not make a line of its own that looks like the
        // daemon's: the log escapes it like any other line break.
        log_.writeLog(logTo_(), iText, iType, iTimestamp);
        runner_.advanceBusyAnimation();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace corvd
