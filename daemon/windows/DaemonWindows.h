// The daemon's windows: the log window, the message bar, the activity
// monitor, the notification-area icon with its menus, the buffer-size
// dialog and the about box. WidgetUi puts them behind DaemonUi; every
// window is a thin view over the models of WindowModels.h.
#pragma once

#include "daemon/DaemonUi.h"
#include "daemon/WindowSettings.h"
#include "daemon/windows/WindowModels.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSortFilterProxyModel;
class QSystemTrayIcon;
class QTimer;
class QTreeView;

namespace corvd {
class Engine;
}

namespace corvd::windows {

class WidgetUi;

class LogWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit LogWindow(WidgetUi &ui);
    QTreeView *list = nullptr;
    QComboBox *selector = nullptr;
    QGroupBox *frame = nullptr;
    QCheckBox *enable = nullptr;
    QAction *action(const QString &key) const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Not owned. WidgetUi holds this window in main_, so the reference stays valid for as long as
    // the window lives there.
    WidgetUi &ui_;
};

class MessageBar : public QWidget {
    Q_OBJECT
public:
    explicit MessageBar(WidgetUi &ui);
    void setLine(const QString &text, const QColor &background, int errors);
    void setBackground(const QColor &background);
    QString text() const;
    QColor background() const;
    int widthTwips() const { return twips(width()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    WidgetUi &ui_;
    QLabel *message_ = nullptr;
    QLabel *error_ = nullptr;
    QWidget *grip_ = nullptr;
    QPoint dragOrigin_{-1, -1};
    int gripOrigin_ = -1;
};

class MonitorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MonitorWindow(WidgetUi &ui);
    QTreeView *list = nullptr;
    QSortFilterProxyModel *sorted = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    WidgetUi &ui_;
};

class MonitorSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit MonitorSetupDialog(QWidget *parent);
    std::array<QCheckBox *, MonitorModel::FieldCount> boxes{};
    QString setupText() const;
    void showSetup(const QString &setup); // a missing character leaves its box

protected:
    // QDialog routes both Escape and the window's close button to reject() and ignores the close
    // while the dialog stays visible, so an empty body blocks both. Code that wants the dialog
    // gone must use another way, such as accept(), done() or hide().
    void reject() override {} // closes only through its buttons
};

// accept(bool) is a separate function and no override: it hides the inherited accept() by name, so
// a plain accept() call on this type does not compile, while one through a QDialog pointer still
// reaches the base version.
class BufferSizeDialog : public QDialog {
    Q_OBJECT
public:
    BufferSizeDialog(WidgetUi &ui, QWidget *parent);
    QLineEdit *entry = nullptr;
    // "&Ok": takes a valid entry, else says so and keeps the dialog open.
    bool accept(bool quiet);

private:
    WidgetUi &ui_;
};

// Owns the windows, menus, tray icon, timers and both models, and takes the DaemonUi calls that
// feed them. QObject must stay the first base class, as moc requires with multiple inheritance.
class WidgetUi : public QObject, public DaemonUi {
    Q_OBJECT
public:
    WidgetUi();
    // QMenu, QSystemTrayIcon and QTimer are only forward-declared here, and unique_ptr needs the
    // complete type to delete them. The destructor must therefore be defined in a source file that
    // includes their headers.
    ~WidgetUi() override;
    void attach(Engine &engine);
    // Dereferences e_, which starts out null, so it must not be called before an engine is
    // attached.
    Engine &engine() { return *e_; }

    bool isHeadless() const override { return false; }
    void setCaption(const QString &caption) override;
    void showMainWindow(bool visible) override;
    void setBusyCursor(bool busy) override;
    void setStatusText(const QString &text) override;
    void setTrayIconPresent(bool present) override;
    void setTrayPicture(int picture) override;
    void setTrayTooltip(const QString &text) override;
    void startStartupAnimation() override;
    void stopStartupAnimation() override;
    void setProcessingShown(bool processing) override;
    void addLogLine(const QString &timestamp, const QString &text, int level, int dirwatcher) override;
    void clearLog() override;
    void setMessageBar(const QString &text, int level) override;
    void updateMonitorRow(int dirwatcher, const QString &message) override;
    void monitorActivity(int dirwatcher, MonitorState state, const QString &status, const QString &queue,
                         const QString &lastCommand, const QString &parent) override;
    void configurationReloaded() override;

    // Handlers of the windows and menus.
    void toolbarAction(const QString &key);
    void selectLog(int position);
    void setLogWindowEnabled(bool on);
    void rebuildLogWindow();
    void loadWindowSettings();
    void saveWindowSettings();
    void setMessageBarOn(bool on);
    void setMessageBarOnTop(bool on);
    void showMonitor();
    void hideMonitor();
    void saveMonitorLayout();
    void openMonitorSetup();
    void openBufferSize();
    void openAbout();
    // Taking a plain int keeps the forward declaration of QSystemTrayIcon sufficient: its
    // ActivationReason enum is nested in the class and cannot be named without the full
    // definition.
    void trayActivated(int reason);
    // Shows what has been queued since the last refresh (runs at most ten
    // times a second; tests call it directly).
    void refresh();

    // These accessors lend raw pointers while ownership stays here: callers must not delete them,
    // and they get null while the matching unique_ptr is empty.
    LogWindow *logWindow() const { return main_.get(); }
    MessageBar *messageBar() const { return bar_.get(); }
    MonitorWindow *monitorWindow() const { return monitor_.get(); }
    MonitorSetupDialog *monitorSetup() const { return setup_.get(); }
    LogListModel &logModel() { return logModel_; }
    MonitorModel &monitorModel() { return monitorModel_; }
    QMenu *trayMenu() const { return trayMenu_.get(); }
    QMenu *barMenu() const { return barMenu_.get(); }
    QMenu *logMenu() const { return logMenu_.get(); }
    QAction *menuItem(const QString &name) const;
    QSystemTrayIcon *tray() const { return tray_.get(); }
    // Returns the stored text, not what the icon shows, so it can be read even when tray_ is
    // empty.
    QString trayTooltipText() const { return tooltip_; }
    bool messageBarOn() const { return messageBarOn_; }
    int selectedLog() const { return selectedLog_; }

    // The maker's web address the about box links to.
    static QString makerAddress();

private:
    void buildMenus();
    QIcon picture(int index) const;
    void scheduleRefresh();

    Engine *e_ = nullptr;
    // Members are destroyed in reverse order of declaration, so the windows further down go before
    // the two models they show. Moving a model below its window would leave a view alive after its
    // model.
    LogListModel logModel_;
    MonitorModel monitorModel_;
    std::unique_ptr<LogWindow> main_;
    std::unique_ptr<MessageBar> bar_;
    std::unique_ptr<MonitorWindow> monitor_;
    std::unique_ptr<MonitorSetupDialog> setup_;
    std::unique_ptr<QMenu> trayMenu_, barMenu_, logMenu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QTimer> refreshTimer_, startupTimer_;
    // Position in the log selector; LogWindow.cpp puts "All" there first, so the initial 0 stands
    // for that entry.
    int selectedLog_ = 0;
    bool messageBarOn_ = false;
    int busyDepth_ = 0;
    int startupFrame_ = 0;
    bool noTrayNoted_ = false;
    bool trayWanted_ = false;
    // Queued for the next refresh.
    bool barPending_ = false;
    QString barText_;
    QColor barColour_;
    QString tooltip_;
    bool tooltipPending_ = false;
};

} // namespace corvd::windows
