// The activity monitor: one row per enabled Dirwatcher, with what it is doing.
#pragma once

#include <QMainWindow>

class QSortFilterProxyModel;
class QTreeView;

namespace corvd::windows {

class WidgetUi;

class MonitorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MonitorWindow(WidgetUi &ui);
    QTreeView *list = nullptr;
    QSortFilterProxyModel *sorted = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    WidgetUi &ui_;
};

} // namespace corvd::windows
