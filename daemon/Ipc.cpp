#include "daemon/Ipc.h"

#include "daemon/ScriptRunner.h"

#include "daemon/Engine.h"

namespace corvd {

IpcDaemon::IpcDaemon(Engine &engine, QObject *parent) : QObject(parent), e_(engine) {}

bool IpcDaemon::SetMessage(int iType, const QString &iText, const QString &iTimestamp)
{
    try {
        static const QString crlf = QStringLiteral("\r\n");
        QStringList pieces = iText.split(crlf);
        // The piece after a closing CR LF is empty and not a line of its own;
        // a last line without CR LF is logged like the others.
        if (pieces.size() > 1 && pieces.last().isEmpty())
            pieces.removeLast();
        for (const QString &piece : pieces)
            e_.writeLog(QStringLiteral("M"), piece, iType, iTimestamp);
        e_.runner().advanceBusyAnimation();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace corvd
