/*
 * Shows the order held by an OrganizeDialog model as a list with a toolbar. A toolbar click is
 * passed to the model by its key, and refresh() then redraws the whole list from the model. In the
 * other direction, only the selected row flows from the list to the model. The order takes effect
 * when OK calls the model's ok().
 */
#include "manager/dirwatcher/OrganizeWindow.h"

#include "common/DrawnIcon.h"

#include <QGroupBox>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace corv {

namespace {

// Sorting: "A" over "Z" beside an arrow pointing down.
QIcon sortPicture()
{
    // The arrow head has its base at y 11 while the shaft runs to y 12, so the two overlap without
    // a gap.
    return corvane::drawnIcon([](QPainter &p) {
        const QColor ink(40, 40, 60);
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(7);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(0.5, 0, 8, 8), Qt::AlignCenter, QStringLiteral("A"));
        p.drawText(QRectF(0.5, 8, 8, 8), Qt::AlignCenter, QStringLiteral("Z"));
        p.setPen(QPen(QColor(50, 100, 180), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 2), QPointF(12, 12));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(50, 100, 180));
        p.drawPolygon(QPolygonF({QPointF(9.5, 11), QPointF(14.5, 11), QPointF(12, 15)}));
    });
}

} // namespace

OrganizeWindow::OrganizeWindow(OrganizeDialog &model, QWidget *parent) : ModelDialog(model, parent, false)
{
    setWindowTitle(OrganizeDialog::kCaption);
    auto *top = new QVBoxLayout(this);
    tbToolbar = new QToolBar(this);
    tbToolbar->setObjectName(QStringLiteral("tbToolbar"));
    // Icons are matched to the model's tool buttons by position alone, so this array needs the
    // same order as toolButtons() and at least as many entries.
    const QIcon icons[] = {style()->standardIcon(QStyle::SP_ArrowUp), style()->standardIcon(QStyle::SP_ArrowDown),
                           style()->standardIcon(QStyle::SP_MediaSkipBackward),
                           style()->standardIcon(QStyle::SP_MediaSkipForward), sortPicture()};
    int i = 0;
    for (const OrganizeDialog::ToolButton &b : OrganizeDialog::toolButtons()) {
        QAction *a = tbToolbar->addAction(icons[i++], b.tooltip);
        a->setObjectName(b.key);
        a->setToolTip(b.tooltip);
        // The key is captured by value because b is gone once the loop has ended.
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
    // Clearing the list would otherwise report row -1 through currentRowChanged, and the model's
    // selection would be lost before it is read back below.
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
