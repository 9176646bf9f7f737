#include "tests/support/SetupAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace corvtest {

using namespace corvane::plugin;

bool answerDialog(const std::function<void()> &open, const QString &button,
                  const std::function<void(QWidget *)> &edit)
{
    bool answered = false;
    // Checked on every pass of the event loop until the dialog is up: the
    // code before it (loading a plug-in, a form reading its line) may wait
    // for events itself.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *dlg = QApplication::activeModalWidget();
        if (!dlg || answered)
            return;
        answered = true;
        poll.stop();
        if (edit)
            edit(dlg);
        if (auto *b = dlg->findChild<QAbstractButton *>(button))
            b->click();
        if (dlg->isVisible()) // a refused save: leave without saving
            dlg->findChild<QAbstractButton *>(QStringLiteral("cmdCancel"))->click();
    });
    poll.start(0);
    open();
    return answered;
}

QStringList answerSetup(Command &command, const QString &module, const QStringList &data, const QString &button,
                        const std::function<void(QWidget *)> &edit, corvane::MessageBoxes *boxes)
{
    ModuleState state;
    state.boxes = boxes;
    ToolboxObject tb(state, command);
    tb.init();
    EXPECT_TRUE(answerDialog([&] { tb.setup(module, QStringList{QString()} + data); }, button, edit))
        << "no dialog";
    QStringList out;
    for (int i = 1; i <= tb.dataCount(); ++i)
        out << tb.data(i);
    return out;
}

} // namespace corvtest
