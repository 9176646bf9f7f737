// Shows a plug-in's setup dialog through its Toolbox object and answers it.
#pragma once

#include "core/MessageBoxes.h"
#include "plugins/framework/ToolboxModule.h"

#include <QStringList>
#include <functional>

#include <ostream>

class QWidget;

// Readable texts in test failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace corvtest {

// Calls Setup(module, data) on a fresh Toolbox object; once the modal
// dialog is up, edit gets it and then its button is clicked. Answers the
// saved parameters 1..DataCount (empty when DataCount is 0). The dialog's
// boxes go to boxes when given.
QStringList answerSetup(corvane::plugin::Command &command, const QString &module, const QStringList &data,
                        const QString &button, const std::function<void(QWidget *dialog)> &edit = {},
                        corvane::MessageBoxes *boxes = nullptr);

} // namespace corvtest
