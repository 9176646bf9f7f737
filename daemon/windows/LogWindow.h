// The log window: the daemon's main window, with its command toolbar, the
// log selector and the list of log lines.
#pragma once

#include <QMainWindow>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QTreeView;

namespace corvd::windows {

class WidgetUi;

class LogWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit LogWindow(WidgetUi &ui);
    QTreeView *list = nullptr;
    QComboBox *selector = nullptr;
    QGroupBox *frame = nullptr;
    QCheckBox *enableBox = nullptr;
    QAction *action(const QString &key) const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    WidgetUi &ui_;
};

} // namespace corvd::windows
