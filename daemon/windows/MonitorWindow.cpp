/*
 * Builds a main window around a sortable list and turns its menu choices and its close button into
 * signals, leaving the saving and hiding to whoever receives them. A proxy does the sorting while
 * the source model keeps its own row order, so a source row must be mapped through sorted before
 * it is used on the list.
 */
#include "daemon/windows/MonitorWindow.h"

#include "daemon/windows/WindowModels.h"
#include "daemon/windows/WindowParts.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace corvd::windows {

using namespace corvane;

MonitorWindow::MonitorWindow(MonitorModel &rows)
{
    setObjectName(QStringLiteral("frmMonitor"));
    setWindowTitle(QStringLiteral("Corvane Monitor"));
    resize(pixels(8895), pixels(5175));
    setMinimumSize(pixels(1000), pixels(1300));
    QMenu *options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->addAction(QStringLiteral("Save &Layout"), QKeySequence(QStringLiteral("Ctrl+S")), this,
                       [this] { emit saveLayoutRequested(); });
    options->addSeparator();
    options->addAction(QStringLiteral("&Setup"), QKeySequence(QStringLiteral("Ctrl+L")), this,
                       [this] { emit setupRequested(); });
    options->addSeparator();
    options->addAction(QStringLiteral("&Close"), QKeySequence(QStringLiteral("Ctrl+C")), this,
                       [this] { emit hideRequested(); });
    auto *frame = new QGroupBox(QStringLiteral("Corvane Monitor"));
    QFont bold = frame->font();
    bold.setBold(true);
    frame->setFont(bold);
    auto *layout = new QVBoxLayout(frame);
    list = makeList(frame);
    list->setObjectName(QStringLiteral("lvMonitor"));
    list->setFont(plainFont(list->font()));
    sorted = new QSortFilterProxyModel(this);
    // The proxy does not take ownership: the model must outlive this window.
    sorted->setSourceModel(&rows);
    list->setModel(sorted);
    list->setSortingEnabled(true);
    list->sortByColumn(-1, Qt::AscendingOrder); // rows in Dirwatcher order until a header is clicked
    layout->addWidget(list);
    setCentralWidget(frame);
}

void MonitorWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event stops Qt from closing the window; the receiver of hideRequested hides it
    // and also resets the menu tick and the open flag.
    event->ignore();
    emit hideRequested();
}

} // namespace corvd::windows
