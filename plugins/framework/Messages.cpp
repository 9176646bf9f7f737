/*
 * Stamps each message with the current time and offers it to a daemon object created through the
 * registry for that one call. When the offer fails, the message goes into state.messages instead.
 * The stamp is rendered before the offer, so both routes carry the same text.
 */
#include "plugins/framework/Messages.h"

#include "plugins/framework/ObjectRegistry.h"
#include "plugins/framework/ToolboxModule.h"

#include <QLocale>
#include <QMetaObject>

#include <limits>

namespace corvane::plugin {

QString messageTimestamp(const QDateTime &when)
{
    // 14:07:09 on 5 March 2024 gives "05-Mar-2024 14:07.09".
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
        // A throw counts as not delivered, so addMessage keeps the message.
        return false;
    }
}

// A command's messages come in bursts within one second: the text of a
// second is rendered once.
static QString stampOfNow(const ModuleState &state)
{
    // One cache serves every ModuleState passed in.
    static qint64 lastDay = std::numeric_limits<qint64>::min();
    static int lastSecond = -1;
    static QString lastText;
    const QDateTime now = nowOf(state);
    const qint64 day = now.date().toJulianDay();
    // Second of the day: 01:02:03.900 is 3723900 ms, which gives 3723.
    const int second = now.time().msecsSinceStartOfDay() / 1000;
    // The day is compared too, since the same second number comes back each day.
    if (day != lastDay || second != lastSecond || lastText.isEmpty()) {
        lastText = messageTimestamp(now);
        lastDay = day;
        lastSecond = second;
    }
    return lastText;
}

void addMessage(ModuleState &state, const QString &text, int level)
{
    const QString stamp = stampOfNow(state);
    if (handOver(state, text, level, stamp))
        return;
    state.messages.push_back(MessageType{stamp, text, level});
}

} // namespace corvane::plugin
