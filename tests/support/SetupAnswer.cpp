#include "tests/support/SetupAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace corvtest {

using namespace corvane::plugin;

QStringList answerSetup(Command &command, const QString &module, const QStringList &data, const QString &button,
                        const std::function<void(QWidget *)> &edit, corvane::MessageBoxes *boxes)
{
    ModuleState state;
    state.boxes = boxes;
    ToolboxObject tb(state, command);
    tb.init();
    bool answered = false;
    QTimer::singleShot(0, [&] {
        QWidget *dlg = QApplication::activeModalWidget();
        if (!dlg) {
            ADD_FAILURE() << "no dialog";
            return;
        }
        if (edit)
            edit(dlg);
        if (auto *b = dlg->findChild<QAbstractButton *>(button))
            b->click();
        if (dlg->isVisible()) // a refused save: leave without saving
            dlg->findChild<QAbstractButton *>(QStringLiteral("cmdCancel"))->click();
        answered = true;
    });
    tb.setup(module, QStringList{QString()} + data);
    EXPECT_TRUE(answered);
    QStringList out;
    for (int i = 1; i <= tb.dataCount(); ++i)
        out << tb.data(i);
    return out;
}

} // namespace corvtest
