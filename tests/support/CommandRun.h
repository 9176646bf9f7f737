// Runs one plug-in command as a host does and keeps what it reported; shows
// a plug-in's setup dialog and answers it.
#pragma once

#include "plugins/framework/ToolboxModule.h"

#include <QDateTime>
#include <QStringList>
#include <functional>

#include <ostream>

class QWidget;

// Readable texts in test failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace corvtest {

struct CommandOutcome {
    bool error = false;
    QStringList messages; // "level|text", in the order sent
};

// Executes module with params (1..n) on a fresh Toolbox object over command,
// with no daemon running (messages are kept); now, when set, is the clock.
CommandOutcome runCommand(corvane::plugin::Command &command, const QString &module, const QStringList &params,
                          bool autoLog = false, std::function<QDateTime()> now = {});

// Calls Setup(module, data) on a fresh Toolbox object; once the modal
// dialog is up, edit gets it and then its button is clicked. Answers the
// saved parameters 1..DataCount (empty when DataCount is 0).
QStringList answerSetup(corvane::plugin::Command &command, const QString &module, const QStringList &data,
                        const QString &button, const std::function<void(QWidget *dialog)> &edit = {});

} // namespace corvtest
