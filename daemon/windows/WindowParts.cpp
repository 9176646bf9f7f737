/*
 * Builds and places the widgets the windows share. A dialog should have its contents, buttons
 * included, before centreOnScreen() runs, because that fits the dialog to them and then measures
 * it.
 */
#include "daemon/windows/WindowParts.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

namespace corvd::windows {

QTreeView *makeList(QWidget *parent)
{
    auto *v = new QTreeView(parent);
    v->setRootIsDecorated(false);
    v->setUniformRowHeights(true); // rows never differ: the view needs not measure each
    v->setItemsExpandable(false);
    v->setAllColumnsShowFocus(true);
    return v;
}

QRect storedPlacement(const QWidget &window) { return {window.pos(), window.size()}; }

QFont plainFont(QFont f)
{
    f.setBold(false);
    return f;
}

void centreOnScreen(QWidget *dialog, const QWidget *window)
{
    dialog->adjustSize();
    // Without a window, or a screen for it, the primary screen serves; with neither, the dialog is
    // sized but not moved.
    QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Measured with the title bar and borders, since move() places the frame.
    QRect r = dialog->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    dialog->move(r.topLeft());
}

void addOkCancel(QDialog *dialog, QVBoxLayout *layout, std::function<bool()> ok)
{
    auto *row = new QHBoxLayout;
    auto *okButton = new QPushButton(QStringLiteral("&Ok"));
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"));
    row->addWidget(okButton);
    row->addWidget(cancel);
    layout->addLayout(row);
    // The dialog is the context object, so the connection ends with it. `ok` must hold a function:
    // calling an empty one throws.
    QObject::connect(okButton, &QPushButton::clicked, dialog, [dialog, ok = std::move(ok)] {
        if (ok())
            dialog->done(QDialog::Accepted);
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
}

} // namespace corvd::windows
