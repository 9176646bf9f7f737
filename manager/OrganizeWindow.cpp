/*
 * Shows the organize dialog's lines in a list under a toolbar and passes the user's actions to the
 * model. A toolbar click runs in the model first, then refresh rebuilds the list from the model's
 * lines and selection. In the other direction, a row change made by the user writes the model's
 * selected index.
 */
#include "manager/OrganizeWindow.h"

#include <QGroupBox>
#include <QStyle>
#include <QVBoxLayout>

namespace corv {

OrganizeWindow::OrganizeWindow(OrganizeDialog &model, QWidget *parent) : ModelDialog(model, parent, false)
{
    setWindowTitle(OrganizeDialog::kCaption);
    auto *top = new QVBoxLayout(this);
    tbToolbar = new QToolBar(this);
    tbToolbar->setObjectName(QStringLiteral("tbToolbar"));
    // Icons are matched to toolButtons() by position, so that table may hold at most five entries
    // and both orders must agree.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_ArrowUp, QStyle::SP_ArrowDown, QStyle::SP_MediaSkipBackward,
                                            QStyle::SP_MediaSkipForward, QStyle::SP_FileDialogListView};
    int i = 0;
    for (const OrganizeDialog::ToolButton &b : OrganizeDialog::toolButtons()) {
        QAction *a = tbToolbar->addAction(style()->standardIcon(icons[i++]), b.tooltip);
        a->setObjectName(b.key);
        a->setToolTip(b.tooltip);
        connect(a, &QAction::triggered, this, [this, key = b.key] {
            this->model().toolbarClick(key);
            refresh();
        });
    }
    top->addWidget(tbToolbar);
    auto *frame = new QGroupBox(QStringLiteral("Dirwatcher List"), this);
    auto *inner = new QVBoxLayout(frame);
    lbList = new QListWidget(frame);
    lbList->setObjectName(QStringLiteral("lbList"));
    inner->addWidget(lbList);
    top->addWidget(frame, 1);
    buttons = addOkCancel(this, top, QStringLiteral("cmdOk"), QString(), QString());
    connect(lbList, &QListWidget::currentRowChanged, this, [this](int row) { this->model().selected = row; });
    resize(twipsToPixels(5055), twipsToPixels(4935));
    refresh();
}

void OrganizeWindow::refresh()
{
    // Without the block, clearing the list would report row -1, and the constructor's handler
    // would store it in selected before setCurrentRow reads it.
    const QSignalBlocker block(lbList);
    lbList->clear();
    lbList->addItems(model().lines);
    lbList->setCurrentRow(model().selected);
    if (model().selected < 0)
        lbList->clearSelection();
}

void OrganizeWindow::okAction()
{
    // Rebuilding a long list with its scripts takes a moment.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model().ok();
    QApplication::restoreOverrideCursor();
}

} // namespace corv
