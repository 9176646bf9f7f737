// A whole sample of the global settings, for the tests and benchmarks that
// write, send or receive a configuration. Every key holds a value, so a
// record that travels through a file or a stream must come back equal.
#pragma once

#include "core/ConfigFormat.h"

#include <QHash>

namespace corvtest {

inline corvane::ConfigGlobals sampleSettings()
{
    // The value of each setting; a setting without one here gets a value
    // of its kind, so every key of settingKeys() is in the sample.
    const QHash<QString, QString> values{
        {"DirwatchTitle", "Plant A"},      {"LogDirectory", "/var/log/corvane"},
        {"MaxLinesLogfile", "10000"},      {"EnableLogging", "1"},
        {"EnableLogWindow", "1"},          {"LogwindowFont", "Courier"},
        {"LogwindowFontSize", "8.25"},     {"DailyLogging", "0"},
        {"AutoLogInternalCommands", "1"},  {"PollingRate", "2"},
        {"ProcessReadOnlyFiles", "0"},     {"InitialGlobalsValue", "a=b"},
        {"IdleTimestamp", "1"},            {"IdleTimestampValue", "30"},
        {"AutoStart", "1"},                {"AutoStartState", "2"},
        {"RemoteAccessPort", "7766"},      {"CommunicationTimeout", "5"},
        {"AutoRestart", "06:30"},          {"EncryptConfig", "0"},
    };
    corvane::ConfigGlobals c;
    for (const corvane::SettingKey &k : corvane::settingKeys())
        c.*(k.field) = values.value(k.name, k.kind == corvane::SettingKind::Text ? QString(k.name) : "1");
    for (int k = 1; k <= corvane::kConstantSlots; ++k)
        c.globalConstants.push_back(k % 4 ? QStringLiteral("gc%1").arg(k) : QString());
    c.userModules = {{QStringLiteral("Tool"), QStringLiteral("/bin/tool -x"), QStringLiteral("Hide"), 60,
                      QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}};
    return c;
}

} // namespace corvtest
