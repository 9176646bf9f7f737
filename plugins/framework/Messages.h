// The plug-in message routine: each message goes at once to the running
// daemon ("corvd.IPCdaemon", SetMessage called by name); only when that
// fails is it kept in the plug-in's own list for the host to read later.
#pragma once

#include <QDateTime>
#include <QString>

namespace corvane::plugin {

struct ModuleState;

inline const QString kIpcDaemonProgId = QStringLiteral("corvd.IPCdaemon");

// "dd-MMM-yyyy hh:mm.ss" with English month names.
QString messageTimestamp(const QDateTime &when);

// AddMessage: hands the message over or keeps it. Filters nothing.
void addMessage(ModuleState &state, const QString &text, int level);

} // namespace corvane::plugin
