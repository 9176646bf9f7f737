// Shows a plug-in's setup dialog through its Toolbox object and answers it.
#pragma once

#include "core/MessageBoxes.h"
#include "plugins/framework/ToolboxModule.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <functional>

#include <ostream>

class QWidget;

// Readable texts in test failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace corvtest {

// Runs open, which shows a modal dialog; once the dialog is up, edit gets
// it and then its button is clicked (a dialog that a refused save leaves
// open is cancelled). False when no dialog came up while open ran.
bool answerDialog(const std::function<void()> &open, const QString &button,
                  const std::function<void(QWidget *dialog)> &edit = {});

// Calls Setup(module, data) on a fresh Toolbox object and answers its dialog
// as answerDialog does. Answers the saved parameters 1..DataCount (empty
// when DataCount is 0). The dialog's boxes go to boxes when given.
QStringList answerSetup(corvane::plugin::Command &command, const QString &module, const QStringList &data,
                        const QString &button, const std::function<void(QWidget *dialog)> &edit = {},
                        corvane::MessageBoxes *boxes = nullptr);

// A dialog's controls by name, for the edit step.
namespace dialog {
inline QCheckBox *box(QWidget *dlg, const char *name) { return dlg->findChild<QCheckBox *>(name); }
inline QLineEdit *edit(QWidget *dlg, const char *name) { return dlg->findChild<QLineEdit *>(name); }
inline QWidget *control(QWidget *dlg, const char *name) { return dlg->findChild<QWidget *>(name); }
inline void click(QWidget *dlg, const char *name) { dlg->findChild<QPushButton *>(name)->click(); }
} // namespace dialog

} // namespace corvtest
