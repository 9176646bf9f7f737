// A whole sample of the global settings, for the tests and benchmarks that
// write, send or receive a configuration. Every key holds a value, so a
// record that travels through a file or a stream must come back equal.
#pragma once

#include "core/ConfigFormat.h"

namespace corvtest {

inline corvane::ConfigGlobals sampleSettings()
{
    corvane::ConfigGlobals c;
    c.DirwatchTitle = QStringLiteral("Plant A");
    c.LogDirectory = QStringLiteral("/var/log/corvane");
    c.MaxLinesLogfile = QStringLiteral("10000");
    c.EnableLogging = QStringLiteral("1");
    c.EnableLogWindow = QStringLiteral("1");
    c.LogwindowFont = QStringLiteral("Courier");
    c.LogwindowFontSize = QStringLiteral("8.25");
    c.DailyLogging = QStringLiteral("0");
    c.AutoLogInternalCommands = QStringLiteral("1");
    c.PollingRate = QStringLiteral("2");
    c.ProcessReadOnlyFiles = QStringLiteral("0");
    c.InitialGlobalsValue = QStringLiteral("a=b");
    c.IdleTimestamp = QStringLiteral("1");
    c.IdleTimestampValue = QStringLiteral("30");
    for (int k = 1; k <= corvane::kConstantSlots; ++k)
        c.globalConstants.push_back(k % 4 ? QStringLiteral("gc%1").arg(k) : QString());
    c.userModules = {{QStringLiteral("Tool"), QStringLiteral("/bin/tool -x"), QStringLiteral("Hide"), 60,
                      QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}};
    c.AutoStart = QStringLiteral("1");
    c.AutoStartState = QStringLiteral("2");
    c.RemoteAccessPort = QStringLiteral("7766");
    c.CommunicationTimeout = QStringLiteral("5");
    c.AutoRestart = QStringLiteral("06:30");
    c.EncryptConfig = QStringLiteral("0");
    return c;
}

} // namespace corvtest
