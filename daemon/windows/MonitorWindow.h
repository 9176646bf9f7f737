// The activity monitor: one row per enabled Dirwatcher, with what it is
// doing. It shows the monitor model and tells its menu's commands through
// its signals.
#pragma once

#include <QMainWindow>

class QSortFilterProxyModel;
class QTreeView;

namespace corvd::windows {

class MonitorModel;

class MonitorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MonitorWindow(MonitorModel &rows);
    QTreeView *list = nullptr;
    QSortFilterProxyModel *sorted = nullptr;

signals:
    void saveLayoutRequested();
    void setupRequested();
    void hideRequested(); // by its menu or by closing the window

protected:
    void closeEvent(QCloseEvent *event) override;
};

} // namespace corvd::windows
