// The log window: the daemon's main window, with its command toolbar, the
// log selector and the list of log lines. It shows the log model and tells
// what the user asks through its signals.
#pragma once

#include <QMainWindow>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QTreeView;

namespace corvd::windows {

class LogListModel;

class LogWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit LogWindow(LogListModel &lines);
    QTreeView *list = nullptr;
    QComboBox *selector = nullptr;
    QGroupBox *frame = nullptr;
    QCheckBox *enableBox = nullptr;
    QAction *action(const QString &key) const;

signals:
    void toolbarAction(const QString &key); // the object name of the button
    void logSelected(int position);          // of the log selector
    void logWindowEnabled(bool on);
    void logMenuRequested(const QPoint &globalPos);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace corvd::windows
