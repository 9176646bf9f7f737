/*
 * Builds the list of built-in command names on the first call and returns that same list by
 * reference afterwards.
 */
#include "core/Records.h"

namespace corvane {

const QStringList &builtinCommandNames()
{
    static const QStringList names{
        QStringLiteral("ErrorAction"), QStringLiteral("IfThenElse"), QStringLiteral("ForkDirwatcher"),
        QStringLiteral("DoWhile"),     QStringLiteral("EndDaemon"),  QStringLiteral("StopDaemon"),
        QStringLiteral("Comment")};
    return names;
}

} // namespace corvane
