#include "core/Records.h"

namespace corvane {

bool sameConfiguredFields(const DirwatcherRecord &a, const DirwatcherRecord &b)
{
    if (a.CommandCount != b.CommandCount)
        return false;
    for (int i = 1; i <= a.CommandCount; ++i)
        if (!(a.Commands[i] == b.Commands[i]))
            return false;
    for (int i = 1; i <= kConstantSlots; ++i)
        if (a.Constants[i] != b.Constants[i])
            return false;
    return a.Name == b.Name && a.Description == b.Description && a.ScanDirectory == b.ScanDirectory
        && a.IncludeSubdir == b.IncludeSubdir && a.InputFilter == b.InputFilter
        && a.RejectFilter == b.RejectFilter && a.SkipRejected == b.SkipRejected
        && a.RemoveRejected == b.RemoveRejected && a.MoveRejected == b.MoveRejected
        && a.MoveRejectedDirectory == b.MoveRejectedDirectory && a.Interval == b.Interval
        && a.Trigger == b.Trigger && a.StableTimer == b.StableTimer && a.Enabled == b.Enabled
        && a.SingleFileHandling == b.SingleFileHandling
        && a.InitialLocalsValue == b.InitialLocalsValue && a.RunDays == b.RunDays;
}

const QStringList &builtinCommandNames()
{
    static const QStringList names{
        QStringLiteral("ErrorAction"), QStringLiteral("IfThenElse"), QStringLiteral("ForkDirwatcher"),
        QStringLiteral("DoWhile"),     QStringLiteral("EndDaemon"),  QStringLiteral("StopDaemon"),
        QStringLiteral("Comment")};
    return names;
}

} // namespace corvane
