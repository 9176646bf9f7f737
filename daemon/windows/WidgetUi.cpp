/*
 * Stands between the daemon's engine and its Qt windows: calls from the daemon update windows and
 * models, while signals and menu choices go back to the engine through view_. Log lines,
 * message-bar text and tooltips are queued first and painted together by refresh, which a
 * single-shot timer runs. The constructor makes only the timers, so attach must run before
 * anything that touches a window, a menu or view_. Stored sizes and positions pass through
 * pixels() on loading and twips() on saving.
 */
#include "daemon/windows/WidgetUi.h"

#include "core/Clock.h"
#include "core/SettingsStore.h"
#include "core/ValueReading.h"
#include "daemon/WindowSettings.h"
#include "daemon/windows/BufferSizeDialog.h"
#include "daemon/windows/LogWindow.h"
#include "daemon/windows/MessageBar.h"
#include "daemon/windows/MonitorSetupDialog.h"
#include "daemon/windows/MonitorWindow.h"
#include "daemon/windows/WindowParts.h"
#include "platform/X11Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace corvd::windows {

using namespace corvane;

WidgetUi::WidgetUi()
{
    refreshTimer_ = std::make_unique<QTimer>();
    refreshTimer_->setSingleShot(true);
    // At most ten refreshes a second: a busy log repaints the windows for a
    // batch of lines, not for each one, and no line waits long to be seen.
    refreshTimer_->setInterval(100);
    connect(refreshTimer_.get(), &QTimer::timeout, this, [this] { refresh(); });
    connect(&logModel_, &LogListModel::linesQueued, this, [this] { scheduleRefresh(); });
    startupTimer_ = std::make_unique<QTimer>();
    startupTimer_->setInterval(50);
    connect(startupTimer_.get(), &QTimer::timeout, this, [this] {
        if (trayIcon_)
            trayIcon_->setIcon(picture(10 + startupFrame_));
        // A tooltip waiting for the next refresh takes precedence over the start-up text.
        if (!tooltipPending_ && trayIcon_)
            trayIcon_->setToolTip(QStringLiteral("Corvane Daemon is starting up..."));
        // The counter runs 0 to 4 and then starts again, picking pictures 10 to 14. At 50 ms a
        // frame, one round takes a quarter of a second.
        startupFrame_ = startupFrame_ == 4 ? 0 : startupFrame_ + 1;
    });
}

WidgetUi::~WidgetUi() = default;

void WidgetUi::attach(Engine &engine)
{
    // Comes first because the rest of attach, and the handlers connected here, read through view_.
    view_.emplace(engine);
    logWindow_ = std::make_unique<LogWindow>(logModel_);
    connect(logWindow_.get(), &LogWindow::toolbarAction, this, &WidgetUi::toolbarAction);
    connect(logWindow_.get(), &LogWindow::logSelected, this, &WidgetUi::selectLog);
    connect(logWindow_.get(), &LogWindow::logWindowEnabled, this, &WidgetUi::setLogWindowEnabled);
    // The lambda looks at logMenu_ only when the signal arrives, so it can be connected before
    // buildMenus has made the menu. The same goes for barMenu_ below.
    connect(logWindow_.get(), &LogWindow::logMenuRequested, this, [this](const QPoint &p) { logMenu_->popup(p); });
    messageBar_ = std::make_unique<MessageBar>();
    connect(messageBar_.get(), &MessageBar::menuRequested, this, [this](const QPoint &p) { barMenu_->popup(p); });
    monitorWindow_ = std::make_unique<MonitorWindow>(monitorModel_);
    connect(monitorWindow_.get(), &MonitorWindow::saveLayoutRequested, this, &WidgetUi::saveMonitorLayout);
    connect(monitorWindow_.get(), &MonitorWindow::setupRequested, this, &WidgetUi::openMonitorSetup);
    connect(monitorWindow_.get(), &MonitorWindow::hideRequested, this, &WidgetUi::hideMonitor);
    // Owned twice over: by this unique_ptr and, as a child, by the monitor window. It works
    // because monitorSetup_ is declared after monitorWindow_ and so is destroyed first, taking
    // itself off its parent's list. With the two members swapped it would be deleted twice.
    monitorSetup_ = std::make_unique<MonitorSetupDialog>(monitorWindow_.get());
    buildMenus();
    logModel_.setCapacity(view_->logBufferSize());
    // The log window is the context object, so this connection ends with the window although
    // logModel_ lives longer. Each flush leaves the list scrolled to its end.
    connect(&logModel_, &LogListModel::flushed, logWindow_.get(), [this] { logWindow_->list->scrollToBottom(); });
}

QString WidgetUi::makerAddress() { return QStringLiteral("https://velmora.example/corvane/"); }

QIcon WidgetUi::picture(int index) const
{
    // 5 idle, 6 after a tick, 0..3 busy frames, 7 stopped, 8 running,
    // 10..14 start-up frames.
    QColor c(0, 0, 128);
    // Busy frames step the hue by a quarter turn: 0, 90, 180, 270. Start-up frames brighten the
    // blue from 80 at index 10 to 220 at index 14; index 15 would give 255, the highest value a
    // colour part may have. An index that no branch catches, 5 among them, keeps the navy set
    // above.
    if (index >= 0 && index <= 3)
        c = QColor::fromHsv(90 * index, 200, 200);
    else if (index == 6)
        c = QColor(0, 100, 100);
    else if (index == 7)
        c = QColor(128, 0, 0);
    else if (index == 8)
        c = QColor(0, 128, 0);
    else if (index >= 10)
        c = QColor(0, 0, 80 + 35 * (index - 10));
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(c);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(2, 2, 28, 28);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(18);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("C"));
    return QIcon(pm);
}

void WidgetUi::buildMenus()
{
    trayMenu_ = std::make_unique<QMenu>();
    // Gives each action the object name that menuItem searches for and returns it, so that a
    // caller can chain setCheckable. It listens to triggered, which fires for a user's choice but
    // not for setChecked, so code may set a tick without calling its handler.
    auto add = [this](QMenu *m, const char *name, const QString &caption, auto fn) {
        QAction *a = m->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    QMenu *t = trayMenu_.get();
    add(t, "mnuAbout", QStringLiteral("About Corvane Daemon"), [this] { openAbout(); });
    t->addSeparator();
    add(t, "mnuStartStop", QStringLiteral("Start"), [this] {
        // The caption doubles as the state: setProcessingShown swaps it between Start and Stop,
        // and this comparison decides which way to go. Changing the wording in one place only
        // would break the toggle.
        const bool start = menuItem(QStringLiteral("mnuStartStop"))->text() == QLatin1String("Start");
        view_->setProcessing(start);
    });
    t->addSeparator();
    add(t, "mnuMonitor", QStringLiteral("Activity Monitor"), [this](bool checked) {
        if (checked)
            showMonitor();
        else
            hideMonitor();
    })->setCheckable(true);
    add(t, "mnuShowLastMessageBar", QStringLiteral("MessageBar"), [this](bool checked) {
        setMessageBarOn(checked);
    })->setCheckable(true);
    add(t, "mnuSetup", QStringLiteral("Configuration Manager"), [this] { view_->startManager(); });
    t->addSeparator();
    add(t, "mnuReload", QStringLiteral("Reload Configuration"), [this] { view_->reloadConfiguration(); });
    add(t, "mnuSave", QStringLiteral("Save Configuration"), [this] {
        if (logWindow_->isMinimized())
            QApplication::beep();
        else
            saveWindowSettings();
    });
    t->addSeparator();
    // Goes through the toolbar's handler so that processing is stopped before the daemon ends,
    // whichever way the user leaves.
    add(t, "mnuExit", QStringLiteral("End Daemon"), [this] { toolbarAction(QStringLiteral("exit")); });
    t->addSeparator();
    add(t, "mnuCancel", QStringLiteral("Cancel"), [] {});

    barMenu_ = std::make_unique<QMenu>(QStringLiteral("MessageBar"));
    add(barMenu_.get(), "mnuOnTop", QStringLiteral("Always On Top"), [this](bool checked) {
        setMessageBarOnTop(checked);
    })->setCheckable(true);

    logMenu_ = std::make_unique<QMenu>(QStringLiteral("LogWindow"));
    add(logMenu_.get(), "mnuLWclear", QStringLiteral("&Clear"), [this] { view_->clearLogs(); });
    add(logMenu_.get(), "mnuLWbuffersize", QStringLiteral("&Buffersize"), [this] { openBufferSize(); });
}

// Finds an action by its object name in the three menus, so it works only after buildMenus. An
// unknown name gives null, and the callers here use the result unchecked: a renamed action must be
// renamed at its callers too.
QAction *WidgetUi::menuItem(const QString &name) const
{
    for (QMenu *m : {trayMenu_.get(), barMenu_.get(), logMenu_.get()})
        if (auto *a = m->findChild<QAction *>(name))
            return a;
    return nullptr;
}

void WidgetUi::scheduleRefresh()
{
    // A running timer is left alone. Restarting it would push the refresh back with each new line,
    // and a steady stream could then hold it off for good.
    if (!refreshTimer_->isActive())
        refreshTimer_->start();
}

// Paints what has been queued. Bar text and tooltip are single slots, so of five texts set within
// one interval only the fifth is shown. The error count is read here, at painting time, not when
// the text was queued.
void WidgetUi::refresh()
{
    logModel_.flush();
    if (barPending_) {
        barPending_ = false;
        messageBar_->setLine(barText_, barColour_, view_->errorCount());
    }
    if (tooltipPending_) {
        tooltipPending_ = false;
        if (trayIcon_)
            trayIcon_->setToolTip(tooltip_);
    }
}

void WidgetUi::setCaption(const QString &caption) { logWindow_->setWindowTitle(caption); }

void WidgetUi::showMainWindow(bool visible)
{
    if (!visible) {
        logWindow_->hide();
        return;
    }
    // showNormal also brings back a minimised window, and takes a maximised one to its normal
    // size, before it is raised and given the focus.
    logWindow_->showNormal();
    logWindow_->raise();
    logWindow_->activateWindow();
}

bool WidgetUi::bringToFront(qint64 pid)
{
    // A missing display is reported as false, so the caller needs no handler for it; other
    // exceptions pass through.
    try {
        return corvane::platform::X11Windows::bringProcessToFront(pid);
    } catch (const corvane::platform::NoDisplayError &) {
        return false;
    }
}

void WidgetUi::setStatusText(const QString &text) { logWindow_->statusBar()->showMessage(text); }

// Counts nested requests so that the override cursor is set once and removed once. After true,
// true, false the depth is 1 and the wait cursor stays; the next false restores it. A false
// without a matching true is ignored, so the depth never drops below zero.
void WidgetUi::setBusyCursor(bool busy)
{
    if (busy) {
        if (busyDepth_++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busyDepth_ > 0 && --busyDepth_ == 0) {
        QApplication::restoreOverrideCursor();
    }
}

void WidgetUi::setTrayIconPresent(bool present)
{
    // The wish is remembered even when no icon can be made: stopStartupAnimation uses it to decide
    // whether to tell the user.
    trayWanted_ = present;
    if (!present) {
        if (trayIcon_)
            trayIcon_->hide();
        trayIcon_.reset();
        return;
    }
    if (trayIcon_)
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Said once in the log when start-up has finished (the log is not
        // ready yet); the log window is then the way in.
        return;
    }
    trayIcon_ = std::make_unique<QSystemTrayIcon>(picture(5));
    trayIcon_->setToolTip(QStringLiteral("Corvane Daemon is idle"));
    // The icon only borrows the menu. trayMenu_ is declared before trayIcon_, so at destruction
    // the icon goes first.
    trayIcon_->setContextMenu(trayMenu_.get());
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) { trayActivated(int(r)); });
    trayIcon_->show();
}

void WidgetUi::trayActivated(int reason)
{
    // Only a plain click opens the log window, and only once logging is ready; other kinds of
    // activation do nothing here.
    if (reason == QSystemTrayIcon::Trigger && view_->loggingReady())
        showMainWindow(true);
}

void WidgetUi::setTrayPicture(int picture)
{
    // Stands before the icon check because the bar's background must be reset on desktops without
    // a tray icon too.
    if (picture == 6) // the end of a polling tick
        messageBar_->setBackground(messageBarIdleColour());
    if (!trayIcon_)
        return;
    // The icon changes at once while its tooltip waits for the next refresh. Picture 5 alone reads
    // as idle; the others passed here read as running. The this-> is needed because the parameter
    // hides the method.
    trayIcon_->setIcon(this->picture(picture));
    tooltip_ = picture == 5 ? QStringLiteral("Corvane Daemon is idle") : QStringLiteral("Corvane Daemon is running");
    tooltipPending_ = true;
    scheduleRefresh();
}

void WidgetUi::setTrayTooltip(const QString &text)
{
    // Log lines become the tooltip only while processing runs; the state
    // texts come through here as well.
    const bool stateText = text.startsWith(QLatin1String("Corvane Daemon is"));
    if (!stateText && !view_->processingRuns())
        return;
    // Stored even when there is no icon; refresh checks for one before applying the text.
    tooltip_ = trayTooltip(text);
    tooltipPending_ = true;
    scheduleRefresh();
}

void WidgetUi::startStartupAnimation()
{
    startupFrame_ = 0;
    startupTimer_->start();
}

void WidgetUi::stopStartupAnimation()
{
    startupTimer_->stop();
    // Applies when an icon was asked for but could not be made, and the daemon is not in hidden
    // mode. noTrayNoted_ keeps the notice to once, even if the animation is started and stopped
    // again.
    if (trayWanted_ && !trayIcon_ && !noTrayNoted_ && !view_->hiddenMode()) {
        noTrayNoted_ = true;
        view_->logSystemLine(QStringLiteral("No notification area on this desktop: the log window is the way in"), 1);
        showMainWindow(true);
    }
}

void WidgetUi::setProcessingShown(bool processing)
{
    // Exactly one of the two buttons is enabled, and the tray item's caption names what the next
    // click will do, not the present state.
    logWindow_->action(QStringLiteral("stop"))->setEnabled(processing);
    logWindow_->action(QStringLiteral("start"))->setEnabled(!processing);
    menuItem(QStringLiteral("mnuStartStop"))->setText(processing ? QStringLiteral("Stop") : QStringLiteral("Start"));
    if (trayIcon_ && !view_->hiddenMode())
        trayIcon_->setIcon(picture(processing ? 8 : 7));
    // Every start of processing begins the monitor with fresh rows.
    if (processing && view_->activityMonitorOpen())
        showMonitor();
}

// ------------------------------------------------------------ log window

void WidgetUi::addLogLine(const QString &timestamp, const QString &text, int level, int dirwatcher)
{
    // Selection 0 is the total log and selection n is Dirwatcher n - 1. A line from Dirwatcher 2
    // shows as "[DW3] ..." in the total log and without the prefix when selection 3 is active. A
    // line from no Dirwatcher (-1) gives 0 in the second test, so it appears in the total log
    // only.
    if (selectedLog_ == 0)
        logModel_.add(timestamp, dirwatcher >= 0 ? QStringLiteral("[DW%1] ").arg(dirwatcher + 1) + text : text, level);
    else if (selectedLog_ == dirwatcher + 1)
        logModel_.add(timestamp, text, level);
}

void WidgetUi::clearLog() { logModel_.clear(); }

void WidgetUi::rebuildLogWindow()
{
    setBusyCursor(true);
    logWindow_->setEnabled(false);
    const auto &dirwatchers = view_->dirwatchers();
    // A selection outside the list is shown as the total log. With three Dirwatchers, 3 picks
    // index 2, while 4 falls back to the total.
    const bool one = selectedLog_ > 0 && selectedLog_ <= int(dirwatchers.size());
    logWindow_->frame->setTitle(one ? QStringLiteral("[%1]").arg(dirwatchers[size_t(selectedLog_ - 1)].Name)
                                    : QStringLiteral("[Total Log]"));
    logModel_.clear();
    view_->forEachLogLine(one ? selectedLog_ : 0, [this](const QString &timestamp, const QString &text, int level) {
        logModel_.add(timestamp, text, level);
    });
    // Flushed directly instead of by the timer, so the list is filled before the window is enabled
    // again.
    logModel_.flush();
    logWindow_->setEnabled(true);
    setBusyCursor(false);
}

void WidgetUi::selectLog(int position)
{
    // A combo box has index -1 when it holds no entries, as after the clear in
    // configurationReloaded. That is not a choice, so the present selection stays.
    if (position < 0)
        return;
    selectedLog_ = position;
    rebuildLogWindow();
}

void WidgetUi::setLogWindowEnabled(bool on)
{
    view_->setLogWindowEnabled(on);
    logWindow_->enableBox->setChecked(on);
    logWindow_->list->setEnabled(on);
    logWindow_->selector->setEnabled(on);
    logWindow_->action(QStringLiteral("clear"))->setEnabled(on);
    // Emptied in both directions: switching off leaves a blank list, switching on refills it
    // through selectLog.
    logModel_.clear();
    if (on && logWindow_->selector->count() > 0) {
        logWindow_->selector->setCurrentIndex(0);
        // Called explicitly because setCurrentIndex signals nothing when the index is already 0.
        selectLog(0);
    }
}

void WidgetUi::configurationReloaded()
{
    loadWindowSettings();
    // The list's font from the configuration; an empty value keeps the desktop's.
    QFont font = plainFont(QApplication::font());
    if (const QString family = view_->logWindowFont().trimmed(); !family.isEmpty())
        font.setFamily(family);
    // A size of 0 or less, or of 200 and more, is ignored and the font keeps the size it has.
    if (const double size = corvane::val(view_->logWindowFontSize()); size > 0 && size < 200)
        font.setPointSizeF(size);
    logWindow_->list->setFont(font);
    logWindow_->selector->clear();
    logWindow_->selector->addItems(logSelectorEntries(view_->dirwatchers()));
    logWindow_->selector->setCurrentIndex(0);
    // If the box disagrees with the configuration, setLogWindowEnabled brings all the controls
    // into line and selects log 0 itself when switching on. Only when they agree does the log have
    // to be selected here.
    if (logWindow_->enableBox->isChecked() != view_->logWindowEnabled())
        setLogWindowEnabled(view_->logWindowEnabled());
    else
        selectLog(0);
}

void WidgetUi::loadWindowSettings()
{
    const WindowSettings w = WindowSettings::load(view_->registry());
    view_->setLogBufferSize(w.bufferSize);
    logModel_.setCapacity(w.bufferSize);
    logWindow_->list->setColumnWidth(0, pixels(w.logColumn1Width));
    logWindow_->list->setColumnWidth(1, pixels(w.logColumn2Width));
    // A minimised or maximised window keeps its state; the stored placement is applied only to a
    // normal one.
    if (!logWindow_->isMinimized() && !logWindow_->isMaximized()) {
        const LogWindowLayout l = layoutLogWindow(w.logWindow.width, w.logWindow.height);
        logWindow_->move(pixels(w.logWindow.left), pixels(w.logWindow.top));
        logWindow_->resize(pixels(l.width), pixels(l.height));
    }
    messageBar_->move(pixels(w.messageLeft), pixels(w.messageTop));
    messageBar_->resize(pixels(w.messageWidth), messageBar_->height());
    // The on-top flag comes first because changing it hides and re-shows the bar; setMessageBarOn
    // then has the last word on whether it is visible.
    setMessageBarOnTop(w.messageBarOnTop);
    setMessageBarOn(w.messageBarOn);
    // Drops a line still queued, which the next refresh would otherwise paint over the bar emptied
    // here.
    barPending_ = false;
    messageBar_->setLine(QString(), messageBar_->background(), view_->errorCount());
}

void WidgetUi::saveWindowSettings()
{
    WindowSettings w;
    w.bufferSize = view_->logBufferSize();
    w.logColumn1Width = twips(logWindow_->list->columnWidth(0));
    w.logColumn2Width = twips(logWindow_->list->columnWidth(1));
    const QRect g = storedPlacement(*logWindow_);
    w.logWindow = {twips(g.x()), twips(g.y()), twips(g.width()), twips(g.height())};
    w.messageLeft = twips(messageBar_->x());
    w.messageTop = twips(messageBar_->y());
    w.messageWidth = messageBar_->widthTwips();
    w.messageBarOn = messageBarOn_;
    // On-top has no member of its own; the menu tick kept by setMessageBarOnTop is its record in
    // this class.
    w.messageBarOnTop = menuItem(QStringLiteral("mnuOnTop"))->isChecked();
    const QStringList failed = w.save(view_->registry());
    if (!failed.isEmpty())
        view_->logSystemLine(
            QStringLiteral("WARNING: window settings not stored [%1]").arg(failed.join(QStringLiteral(", "))), 1);
    view_->logSystemLine(QStringLiteral("Configuration saved"), 0);
}

// Carries out a command by its key, for the toolbar and for the tray's End Daemon. An unknown key
// does nothing.
void WidgetUi::toolbarAction(const QString &key)
{
    if (key == QLatin1String("exit")) {
        if (view_->processingRuns())
            view_->setProcessing(false);
        view_->endDaemon();
    } else if (key == QLatin1String("save")) {
        saveWindowSettings();
    } else if (key == QLatin1String("load")) {
        view_->reloadConfiguration();
    } else if (key == QLatin1String("manager")) {
        view_->startManager();
    } else if (key == QLatin1String("stop")) {
        view_->setProcessing(false);
    } else if (key == QLatin1String("start")) {
        view_->setProcessing(true);
    } else if (key == QLatin1String("clear")) {
        view_->clearLogs();
    } else if (key == QLatin1String("monitor")) {
        // Qt counts a minimised window as visible, so this command hides a minimised monitor
        // instead of restoring it.
        if (monitorWindow_->isVisible())
            hideMonitor();
        else
            showMonitor();
    }
}

// ------------------------------------------------------------ message bar

void WidgetUi::setMessageBar(const QString &text, int level)
{
    // Text that arrives while the bar is off is dropped, not kept for when it is switched on.
    if (!messageBarOn_)
        return;
    barText_ = text;
    barColour_ = messageBarColour(level);
    barPending_ = true;
    scheduleRefresh();
}

void WidgetUi::setMessageBarOn(bool on)
{
    messageBarOn_ = on;
    menuItem(QStringLiteral("mnuShowLastMessageBar"))->setChecked(on);
    messageBar_->setVisible(on);
}

void WidgetUi::setMessageBarOnTop(bool on)
{
    menuItem(QStringLiteral("mnuOnTop"))->setChecked(on);
    // Visibility and position are read before the flag changes. setWindowFlag hides the window, so
    // asking afterwards would always give false, and the window may otherwise come back in another
    // place.
    const bool shown = messageBar_->isVisible();
    const QPoint at = messageBar_->pos();
    messageBar_->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    messageBar_->move(at);
    if (shown)
        messageBar_->show(); // changing the flags hides a window
}

// ------------------------------------------------------------ activity monitor

void WidgetUi::showMonitor()
{
    corvane::SettingsStore &reg = view_->registry();
    // Marked as open before the checks below; refuse takes the mark back if there is nothing to
    // show.
    view_->setActivityMonitorOpen(true);
    const QString setup = reg.value(kGroup, QStringLiteral("MonitorSetup"));
    monitorModel_.setColumns(setup);
    monitorSetup_->showSetup(setup);
    // Old rows go before the checks, so a refusal leaves the list empty.
    monitorModel_.build({});
    // Keys count from 1 by position among the shown columns, not by field: the first shown column
    // uses MonColumn1Width whichever field it holds. A stored width of 0 becomes 500, so no shown
    // column collapses to nothing.
    for (int i = 0; i < monitorModel_.shownColumns(); ++i)
        monitorWindow_->list->setColumnWidth(
            i, pixels(std::max(500, corvane::valInt(reg.value(kGroup, QStringLiteral("MonColumn%1Width").arg(i + 1))))));
    if (!monitorWindow_->isMinimized() && !monitorWindow_->isMaximized()) {
        auto n = [&](const char *name) { return corvane::valInt(reg.value(kGroup, QString::fromLatin1(name))); };
        const MonitorLayout l = layoutMonitor(n("MonWindowWidth"), n("MonWindowHeight"));
        monitorWindow_->move(pixels(n("MonWindowLeft")), pixels(n("MonWindowTop")));
        monitorWindow_->resize(pixels(l.width), pixels(l.height));
    }
    auto refuse = [&](const QString &why) {
        view_->logSystemLine(why, 0);
        menuItem(QStringLiteral("mnuMonitor"))->setChecked(false);
        view_->setActivityMonitorOpen(false);
    };
    const auto &dirwatchers = view_->dirwatchers();
    // Tested apart from the next check because none_of is true for an empty list, which would then
    // be reported as having none enabled.
    if (dirwatchers.empty())
        return refuse(QStringLiteral("There are no Dirwatchers defined!"));
    if (std::none_of(dirwatchers.begin(), dirwatchers.end(), [](const auto &d) { return d.Enabled == 1; }))
        return refuse(QStringLiteral("There are no Dirwatchers enabled!"));
    monitorModel_.build(dirwatchers);
    menuItem(QStringLiteral("mnuMonitor"))->setChecked(true);
    monitorWindow_->show();
}

// The common way out for the menu item, the toolbar and the window's own close request, keeping
// tick, open flag and window in step.
void WidgetUi::hideMonitor()
{
    menuItem(QStringLiteral("mnuMonitor"))->setChecked(false);
    view_->setActivityMonitorOpen(false);
    monitorWindow_->hide();
}

void WidgetUi::monitorActivity(int dirwatcher, MonitorState state, const QString &status, const QString &queue,
                               const QString &lastCommand, const QString &parent)
{
    const auto &dirwatchers = view_->dirwatchers();
    if (dirwatcher < 0 || dirwatcher >= int(dirwatchers.size()))
        return;
    const auto &d = dirwatchers[size_t(dirwatcher)];
    const QString now = QLocale::system().toString(view_->clock().now(), QStringLiteral("dd-MMM-yyyy hh:mm.ss"));
    monitorModel_.update(dirwatcher, state, status, queue, lastCommand, parent, {}, now, d.Name, int(d.RunCount));
    // A Dirwatcher without a row gives a negative number, and with no columns shown there is no
    // valid index to select; in both cases the list is left alone.
    const int row = monitorModel_.rowOf(dirwatcher);
    if (row >= 0 && monitorModel_.shownColumns() > 0) {
        // Once a header has been clicked, the model's row 0 may stand anywhere in the list, so the
        // index is mapped through the proxy first.
        const QModelIndex at = monitorWindow_->sorted->mapFromSource(monitorModel_.index(row, 0));
        monitorWindow_->list->setCurrentIndex(at);
        monitorWindow_->list->scrollTo(at);
    }
}

void WidgetUi::updateMonitorRow(int dirwatcher, const QString &message)
{
    const auto &dirwatchers = view_->dirwatchers();
    if (dirwatcher < 0 || dirwatcher >= int(dirwatchers.size()))
        return;
    const auto &d = dirwatchers[size_t(dirwatcher)];
    const QString now = QLocale::system().toString(view_->clock().now(), QStringLiteral("dd-MMM-yyyy hh:mm.ss"));
    // Passes Keep and empty texts so that only the message is new. Unlike monitorActivity, this
    // leaves the current row and the scroll position alone.
    monitorModel_.update(dirwatcher, MonitorState::Keep, {}, {}, {}, {}, message, now, d.Name, int(d.RunCount));
}

void WidgetUi::saveMonitorLayout()
{
    corvane::SettingsStore &reg = view_->registry();
    // The column choice is taken from the dialog's boxes, which showMonitor and openMonitorSetup
    // fill from the store.
    reg.setValue(kGroup, QStringLiteral("MonitorSetup"), monitorSetup_->setupText());
    for (int i = 0; i < monitorModel_.shownColumns(); ++i)
        reg.setValue(kGroup, QStringLiteral("MonColumn%1Width").arg(i + 1),
                     QString::number(twips(monitorWindow_->list->columnWidth(i))));
    const QRect g = storedPlacement(*monitorWindow_);
    reg.setValue(kGroup, QStringLiteral("MonWindowTop"), QString::number(twips(g.y())));
    reg.setValue(kGroup, QStringLiteral("MonWindowLeft"), QString::number(twips(g.x())));
    reg.setValue(kGroup, QStringLiteral("MonWindowWidth"), QString::number(twips(g.width())));
    reg.setValue(kGroup, QStringLiteral("MonWindowHeight"), QString::number(twips(g.height())));
}

void WidgetUi::openMonitorSetup()
{
    // Reloading the boxes discards ticks left over from a run that was cancelled.
    monitorSetup_->showSetup(view_->registry().value(kGroup, QStringLiteral("MonitorSetup")));
    centreOnScreen(monitorSetup_.get(), logWindow_.get());
    if (monitorSetup_->exec() == QDialog::Accepted) {
        // Saving must come first: showMonitor reads the setup back from the store and would
        // otherwise build the old columns again.
        saveMonitorLayout();
        showMonitor();
    }
}

void WidgetUi::openBufferSize()
{
    BufferSizeDialog dialog(*view_, logModel_, logWindow_.get());
    centreOnScreen(&dialog, logWindow_.get());
    dialog.exec();
}

void WidgetUi::openAbout()
{
    // Lives on the stack for the length of exec. The widgets made with new become its children
    // through the layout and are deleted with it.
    QDialog about(logWindow_.get());
    about.setWindowTitle(QStringLiteral("About Velmora \u00b7 Corvane \u00b7 Daemon"));
    auto *layout = new QVBoxLayout(&about);
    auto *banner = new QLabel;
    banner->setPixmap(picture(5).pixmap(48, 48));
    layout->addWidget(banner, 0, Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("Corvane - Daemon"));
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(12);
    title->setFont(f);
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(new QLabel(QStringLiteral("Version v%1").arg(view_->versionText())), 0, Qt::AlignCenter);
    layout->addWidget(new QLabel(QStringLiteral("Build %1.%2").arg(view_->versionText()).arg(CORVANE_VERSION_PATCH)),
                      0, Qt::AlignCenter);
    // One argument fills both places, the link's target and its visible text.
    auto *link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(makerAddress().toHtmlEscaped()));
    link->setTextFormat(Qt::RichText);
    link->setCursor(Qt::PointingHandCursor);
    // Opened by the desktop's own handler; no window of ours waits for it.
    connect(link, &QLabel::linkActivated, &about, [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });
    layout->addWidget(link, 0, Qt::AlignCenter);
    auto *close = new QPushButton(QStringLiteral("&Close"));
    connect(close, &QPushButton::clicked, &about, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignCenter);
    centreOnScreen(&about, logWindow_.get());
    about.exec();
}

} // namespace corvd::windows
