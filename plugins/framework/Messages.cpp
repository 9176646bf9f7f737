#include "plugins/framework/Messages.h"

#include "plugins/framework/ObjectRegistry.h"
#include "plugins/framework/ToolboxModule.h"

#include <QLocale>
#include <QMetaObject>

namespace corvane::plugin {

QString messageTimestamp(const QDateTime &when)
{
    return QLocale::c().toString(when, QStringLiteral("dd-MMM-yyyy hh:mm.ss"));
}

static QDateTime nowOf(const ModuleState &state)
{
    return state.now ? state.now() : QDateTime::currentDateTime();
}

static bool handOver(const ModuleState &state, const QString &text, int level, const QString &timestamp)
{
    if (!state.registry)
        return false;
    try {
        std::unique_ptr<QObject> daemon = state.registry->create(kIpcDaemonProgId);
        if (!daemon)
            return false;
        bool logged = false;
        // The result is not read: a message the daemon accepted is never kept.
        return QMetaObject::invokeMethod(daemon.get(), "SetMessage", Qt::DirectConnection,
                                         Q_RETURN_ARG(bool, logged), Q_ARG(int, level),
                                         Q_ARG(QString, text), Q_ARG(QString, timestamp));
    } catch (...) {
        return false;
    }
}

void addMessage(ModuleState &state, const QString &text, int level)
{
    if (handOver(state, text, level, messageTimestamp(nowOf(state))))
        return;
    state.messages.push_back(MessageType{messageTimestamp(nowOf(state)), text, level});
}

} // namespace corvane::plugin
