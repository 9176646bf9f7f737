#include "Probe.h"

namespace corvtest::probe {

void ProbeCommand::work(Work &w, const QStringList &data)
{
    const QString action = data.value(1);
    if (action == QLatin1String("vars")) {
        w.setVariable(QStringLiteral("4"), QStringLiteral("local"), data.value(2));
        w.setVariable(QStringLiteral("1"), QStringLiteral("GLOBAL"), data.value(3));
    } else if (action == QLatin1String("messages")) {
        w.info(QStringLiteral("probe info"));
        w.warning(QStringLiteral("probe warning"));
        w.addMessage(QStringLiteral("line one\r\nline two\r\nline three"), 2);
    } else if (action == QLatin1String("fail")) {
        w.fail(QStringLiteral("ERROR_PROBE: failed on purpose"));
    } else if (action == QLatin1String("wait")) {
        // Waits in steps of parameter 2 ms until the host asks it to stop,
        // at most parameter 3 steps; says how it ended in local variable 1.
        const int steps = data.value(3).toInt();
        int done = 0;
        while (done < steps && w.wait(data.value(2).toInt()))
            ++done;
        w.setLocalVariable(1, w.stopRequested() ? QStringLiteral("stopped") : QString::number(done));
    } else if (action == QLatin1String("throw")) {
        throw RunError(QStringLiteral("thrown on purpose"));
    }
}

} // namespace corvtest::probe
