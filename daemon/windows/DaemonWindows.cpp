/*
 * Builds the daemon's log window, message bar, activity monitor, dialogs and menus, and connects
 * them to the engine. WidgetUi owns them: the engine's state changes come in through its methods,
 * and user commands leave through toolbarAction() and the menu actions. Log lines, bar text and
 * tray tooltips are not painted at once but kept as pending and shown together by refresh().
 * attach() has to run first, since it sets the engine pointer and creates the windows and menus
 * the other methods use without checking. Window sizes and positions are stored in twips and
 * converted with pixels() and twips().
 */
#include "daemon/windows/DaemonWindows.h"

#include "daemon/Engine.h"
#include "daemon/Logger.h"
#include "daemon/Processing.h"
#include "core/ValueReading.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

namespace corvd::windows {

namespace {
// The settings group under which the buffer size and the monitor's setup, column widths and window
// position are read and stored here.
const QString kGroup = QStringLiteral("Daemon");
// The log kind given with the lines this code writes to the log itself.
const QString kSystem = QStringLiteral("S");

// Makes a tree view behave as a flat table: no root decoration and no expanding. The log window
// and the monitor both use it, and each sets its own model afterwards.
QTreeView *makeList(QWidget *parent)
{
    auto *v = new QTreeView(parent);
    v->setRootIsDecorated(false);
    v->setUniformRowHeights(true); // rows never differ: the view needs not measure each
    v->setItemsExpandable(false);
    v->setAllColumnsShowFocus(true);
    return v;
}
// A font like `f` without the bold that a bold frame hands down to its children.
QFont plainFont(QFont f)
{
    f.setBold(false);
    return f;
}

// The daemon's dialogs open in the middle of the screen its log window is
// on, wherever that window stands.
void centreOnScreen(QWidget *dialog, const QWidget *window)
{
    // The dialog has not been shown yet, so it must take its final size first; otherwise the
    // centre would be worked out from a provisional size.
    dialog->adjustSize();
    // Without a window, or when the window has no screen, the primary screen is used. With no
    // screen at all the dialog stays where it is.
    QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The available geometry leaves out panels and docks. A 300x200 dialog on a free area of
    // 1920x1080 starting at 0,0 gets its top left corner at 810,440.
    QRect r = dialog->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    dialog->move(r.topLeft());
}

// "&Ok" closes the dialog when `ok` agrees; "&Cancel" always does.
void addOkCancel(QDialog *dialog, QVBoxLayout *layout, std::function<bool()> ok)
{
    auto *row = new QHBoxLayout;
    auto *okButton = new QPushButton(QStringLiteral("&Ok"));
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"));
    row->addWidget(okButton);
    row->addWidget(cancel);
    layout->addLayout(row);
    // `ok` is moved into the connection because it has to live as long as the button can be
    // clicked, long after this function has returned. The dialog is the context object, so the
    // connection ends with it.
    QObject::connect(okButton, &QPushButton::clicked, dialog, [dialog, ok = std::move(ok)] {
        if (ok())
            dialog->done(QDialog::Accepted);
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
}
} // namespace

// ------------------------------------------------------------ log window

LogWindow::LogWindow(WidgetUi &ui) : ui_(ui)
{
    // Sizes in this constructor are twips turned into pixels. It runs inside WidgetUi::attach()
    // before the menus are built, so the slots below ask `ui_` for a menu only when they run.
    setObjectName(QStringLiteral("frmMain"));
    resize(pixels(7950), pixels(5295));
    setMinimumSize(pixels(8070), pixels(2175));

    auto *tools = addToolBar(QStringLiteral("Commands"));
    tools->setObjectName(QStringLiteral("Toolbar1"));
    tools->setMovable(false);
    // A null key stands for a separator. Each other key becomes the action's object name, by which
    // action() finds it, and is also the command passed to toolbarAction(); a key changed here
    // must change in both places.
    const std::pair<const char *, const char *> buttons[] = {
        {nullptr, nullptr},
        {"exit", "End Daemon"},
        {nullptr, nullptr},
        {"save", "Save Configuration"},
        {"load", "Reload Configuration"},
        {nullptr, nullptr},
        {"manager", "Configuration Manager"},
        {nullptr, nullptr},
        {"stop", "Stop Daemon"},
        {"start", "Start Daemon"},
        {nullptr, nullptr},
        {"clear", "Clear Logwindow"},
        {nullptr, nullptr},
        {"monitor", "Toggle Monitor"},
    };
    // One picture for each named button, in the same order as the table above; separators take
    // none. "stop" is the fifth named entry and so gets pics[4], SP_MediaStop. A new button needs
    // its picture at the matching position, or the later ones shift.
    const QStyle::StandardPixmap pics[] = {QStyle::SP_DialogCloseButton, QStyle::SP_DialogSaveButton,
                                           QStyle::SP_BrowserReload,     QStyle::SP_FileDialogDetailedView,
                                           QStyle::SP_MediaStop,         QStyle::SP_MediaPlay,
                                           QStyle::SP_DialogResetButton, QStyle::SP_FileDialogInfoView};
    int pic = 0;
    for (const auto &[key, tip] : buttons) {
        if (!key) {
            tools->addSeparator();
            continue;
        }
        QAction *a = tools->addAction(style()->standardIcon(pics[pic++]), QString::fromLatin1(tip));
        a->setObjectName(QString::fromLatin1(key));
        a->setToolTip(QString::fromLatin1(tip));
        // The slot runs long after the loop has ended, so it captures its own QString and not the
        // loop's variables.
        const QString k = QString::fromLatin1(key);
        connect(a, &QAction::triggered, this, [this, k] { ui_.toolbarAction(k); });
    }
    // Nothing is being processed yet. setProcessingShown() later keeps "stop" and "start" enabled
    // in turn.
    action(QStringLiteral("stop"))->setEnabled(false);

    addToolBarBreak();
    auto *second = addToolBar(QStringLiteral("Log"));
    second->setObjectName(QStringLiteral("Toolbar2"));
    second->setMovable(false);
    auto *label = new QLabel(QStringLiteral("Select Dirwatcher :"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    second->addWidget(label);
    selector = new QComboBox;
    selector->setObjectName(QStringLiteral("cmbSelectLog"));
    selector->setToolTip(QStringLiteral("select which log to display"));
    selector->setMinimumContentsLength(24);
    // Position 0 stands for the total log, and position n for Dirwatcher n.
    // configurationReloaded() replaces these entries once the Dirwatchers are known.
    selector->addItem(QStringLiteral("All"));
    second->addWidget(selector);
    // `activated` fires only for a choice made by the user. Code that sets the index itself must
    // therefore call selectLog() as well.
    connect(selector, &QComboBox::activated, this, [this](int i) { ui_.selectLog(i); });

    frame = new QGroupBox(QStringLiteral("Log Window"));
    frame->setFont(bold);
    auto *layout = new QVBoxLayout(frame);
    enable = new QCheckBox(QStringLiteral("Enable"));
    enable->setFont(bold);
    enable->setChecked(true);
    enable->setToolTip(QStringLiteral("enable/disable log-window"));
    layout->addWidget(enable, 0, Qt::AlignRight);
    // `clicked` is used and not `toggled`, because setLogWindowEnabled() sets this same box with
    // setChecked(), which would otherwise call it again.
    connect(enable, &QCheckBox::clicked, this, [this](bool on) { ui_.setLogWindowEnabled(on); });
    list = makeList(frame);
    list->setObjectName(QStringLiteral("lvLogwindow"));
    // The frame's bold font passes down to its children, so the list has to be given a plain one
    // of its own.
    list->setFont(plainFont(list->font()));
    list->setModel(&ui_.logModel());
    list->setColumnWidth(0, pixels(1800));
    list->setColumnWidth(1, pixels(1800));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in the coordinates of its viewport, not of the whole
    // widget with its header, so the viewport does the mapping.
    connect(list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { ui_.logMenu()->popup(list->viewport()->mapToGlobal(p)); });
    // A click on a header does not sort the log; it puts both column widths back to fixed values.
    connect(list->header(), &QHeaderView::sectionClicked, this, [this](int) {
        list->setColumnWidth(0, pixels(1900));
        list->setColumnWidth(1, pixels(6000));
    });
    layout->addWidget(list);
    setCentralWidget(frame);
    statusBar()->setObjectName(QStringLiteral("sbStatusBar"));
}

// Finds a toolbar action by the key used as its object name. An unknown key gives null, and
// callers use the result without a check, so they must pass a key from the button table.
QAction *LogWindow::action(const QString &key) const { return findChild<QAction *>(key); }

void LogWindow::closeEvent(QCloseEvent *event)
{
    // The daemon goes on running; the window only hides.
    event->ignore();
    hide();
}

void LogWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The hide waits for the next turn of the event loop, so that the change to the minimised
    // state has been handled before the window disappears.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, [this] { hide(); }); // lives on in the notification area
}

void LogWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A minimised window is left alone: its size says nothing about the layout the user wants.
    if (isMinimized())
        return;
    // The layout works in twips and returns the height it needs. The window is only ever made
    // taller here, never smaller, so the resize event this causes finds nothing more to do once
    // the height is enough.
    const LogWindowLayout l = layoutLogWindow(twips(width()), twips(height()));
    if (pixels(l.height) > height())
        resize(width(), pixels(l.height));
}

// ------------------------------------------------------------ message bar

MessageBar::MessageBar(WidgetUi &ui) : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool), ui_(ui)
{
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("Corvane MessageBar")); // never shown: the bar has no title bar
    setAutoFillBackground(true);
    setFixedHeight(pixels(285) + 2);
    setMinimumWidth(pixels(2000));
    // The bar is still hidden, so Qt holds its resize event back until it is first shown. By then
    // `grip_` and `error_` exist, which resizeEvent() needs.
    resize(pixels(2000), height());
    move(pixels(45), pixels(45));
    message_ = new QLabel(QStringLiteral("message"), this);
    message_->setObjectName(QStringLiteral("lblMessage"));
    message_->setAutoFillBackground(true);
    error_ = new QLabel(QStringLiteral("0"), this);
    error_->setObjectName(QStringLiteral("lblError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setToolTip(QStringLiteral("error counter"));
    error_->setAutoFillBackground(true);
    // resizeEvent() moves the error box left of the grip by this same pixels(405), so both numbers
    // have to change together.
    error_->resize(pixels(405), height());
    QPalette ep = error_->palette();
    ep.setColor(QPalette::Window, QColor(128, 0, 0));
    ep.setColor(QPalette::WindowText, Qt::white);
    error_->setPalette(ep);
    grip_ = new QWidget(this);
    grip_->setObjectName(QStringLiteral("picResize"));
    grip_->setCursor(Qt::SizeHorCursor);
    grip_->setToolTip(QStringLiteral("click & drag to resize"));
    grip_->setAutoFillBackground(true);
    QPalette gp = grip_->palette();
    gp.setColor(QPalette::Window, gp.color(QPalette::Dark));
    grip_->setPalette(gp);
    grip_->resize(pixels(90) + 1, height());
    // The bar watches itself and its three children, so one filter sees each press, move and
    // release wherever on the bar it happens.
    for (QWidget *w : std::initializer_list<QWidget *>{this, message_, error_, grip_})
        w->installEventFilter(this);
    setBackground(QColor(0, 0, 128));
}

// Colours the bar and the message label alike, with white text. The error box and the grip keep
// the palettes given in the constructor.
void MessageBar::setBackground(const QColor &background)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    message_->setPalette(p);
}

void MessageBar::setLine(const QString &text, const QColor &background, int errors)
{
    setBackground(background);
    message_->setText(text);
    // The label takes the full width of its text, even beyond the bar, and then the bar's height
    // so that its colour leaves no gap above or below. A long text runs on beneath the error box
    // and the grip.
    message_->adjustSize();
    message_->resize(message_->width(), height());
    error_->setText(QString::number(errors));
}

QString MessageBar::text() const { return message_->text(); }
QColor MessageBar::background() const { return palette().color(QPalette::Window); }

void MessageBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the children. The grip goes to the right end and the error box directly to
    // its left, so both follow when the width changes.
    grip_->move(width() - pixels(185) + pixels(90), 0);
    error_->move(grip_->x() - pixels(405), 0);
    // Both are lifted above the message label, which would otherwise cover them when its text is
    // long.
    error_->raise();
    grip_->raise();
}

// Moves the bar, changes its width at the grip, and opens its menu on a right click. Handled mouse
// events return true and go no further; other events take the normal way.
bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto *me = static_cast<QMouseEvent *>(event);
    // Global coordinates are needed because the bar itself moves during a drag: a position
    // relative to it would shift with each step.
    const QPoint g = me->globalPosition().toPoint();
    if (watched == error_)
        return true; // the error box neither drags the bar nor opens the menu
    if (watched == grip_) {
        // A negative `gripOrigin_` means that no resize is going on; the press sets it and the
        // release puts it back to -1.
        if (type == QEvent::MouseButtonPress)
            gripOrigin_ = g.x();
        else if (type == QEvent::MouseMove && gripOrigin_ >= 0) {
            const int w = messageBarWidthAfterDrag(twips(width()), twips(g.x() - gripOrigin_));
            // The origin moves on only when the width really changed. Steps too small to matter,
            // or refused by messageBarWidthAfterDrag(), therefore add up against the old origin
            // and are not lost.
            if (w != twips(width())) {
                resize(pixels(w), height());
                gripOrigin_ = g.x();
            }
        } else if (type == QEvent::MouseButtonRelease)
            gripOrigin_ = -1;
        return true;
    }
    if (type == QEvent::MouseButtonPress)
        dragOrigin_ = g;
    else if (type == QEvent::MouseMove && dragOrigin_.x() >= 0) {
        // Moves by the distance since the last event and then starts from the new point. If the
        // pointer goes from 100,50 to 104,53, the bar moves by 4,3.
        move(pos() + (g - dragOrigin_));
        dragOrigin_ = g;
    } else if (type == QEvent::MouseButtonRelease) {
        dragOrigin_ = {-1, -1};
        // The menu opens on release and not on press, after the drag has been ended, so the bar
        // does not go on following the pointer beneath an open menu.
        if (me->button() == Qt::RightButton)
            ui_.barMenu()->popup(g);
    }
    return true;
}

// ------------------------------------------------------------ activity monitor

MonitorWindow::MonitorWindow(WidgetUi &ui) : ui_(ui)
{
    setObjectName(QStringLiteral("frmMonitor"));
    setWindowTitle(QStringLiteral("Corvane Monitor"));
    resize(pixels(8895), pixels(5175));
    setMinimumSize(pixels(1000), pixels(1300));
    QMenu *options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->addAction(QStringLiteral("Save &Layout"), QKeySequence(QStringLiteral("Ctrl+S")), this,
                       [this] { ui_.saveMonitorLayout(); });
    options->addSeparator();
    options->addAction(QStringLiteral("&Setup"), QKeySequence(QStringLiteral("Ctrl+L")), this,
                       [this] { ui_.openMonitorSetup(); });
    options->addSeparator();
    options->addAction(QStringLiteral("&Close"), QKeySequence(QStringLiteral("Ctrl+C")), this,
                       [this] { ui_.hideMonitor(); });
    auto *frame = new QGroupBox(QStringLiteral("Corvane Monitor"));
    QFont bold = frame->font();
    bold.setBold(true);
    frame->setFont(bold);
    auto *layout = new QVBoxLayout(frame);
    list = makeList(frame);
    list->setObjectName(QStringLiteral("lvMonitor"));
    list->setFont(plainFont(list->font()));
    // Sorting happens in this proxy, so a row in the view need not be the same row in the model.
    // Code that has a model row must go through mapFromSource(), as monitorActivity() does.
    sorted = new QSortFilterProxyModel(this);
    sorted->setSourceModel(&ui_.monitorModel());
    list->setModel(sorted);
    list->setSortingEnabled(true);
    list->sortByColumn(-1, Qt::AscendingOrder); // rows in Dirwatcher order until a header is clicked
    layout->addWidget(list);
    setCentralWidget(frame);
}

void MonitorWindow::closeEvent(QCloseEvent *event)
{
    // The window is kept for the next showing. Hiding goes through hideMonitor(), so that the
    // menu's tick and `monitorVisible` change with it.
    event->ignore();
    ui_.hideMonitor();
}

void MonitorWindow::resizeEvent(QResizeEvent *event) { QMainWindow::resizeEvent(event); }

MonitorSetupDialog::MonitorSetupDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Setup Corvane Monitor"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("Monitor Data Display Configuration"));
    auto *grid = new QVBoxLayout(frame);
    // Box k belongs to field k of the model. setupText() and showSetup() rely on that same order.
    for (int k = 0; k < MonitorModel::FieldCount; ++k) {
        boxes[size_t(k)] = new QCheckBox(QString::fromLatin1(MonitorModel::kCaptions[size_t(k)]));
        grid->addWidget(boxes[size_t(k)]);
    }
    outer->addWidget(frame);
    // Any choice of fields is acceptable, so "&Ok" always closes the dialog; storing the choice is
    // left to openMonitorSetup().
    addOkCancel(this, outer, [] { return true; });
}

// Gives one character for each box in field order, '1' for a ticked box and '0' for an unticked
// one. With only the first and third ticked, the text begins "101" and the rest is zeros.
QString MonitorSetupDialog::setupText() const
{
    QString s;
    for (const QCheckBox *b : boxes)
        s += b->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

void MonitorSetupDialog::showSetup(const QString &setup)
{
    // Stops at the shorter of the two lengths. The text "10" ticks the first box, clears the
    // second and leaves later boxes as they were; an empty text changes nothing. Characters beyond
    // the last field are ignored.
    for (int k = 0; k < MonitorModel::FieldCount && k < setup.size(); ++k)
        boxes[size_t(k)]->setChecked(setup[k] == QLatin1Char('1'));
}

// ------------------------------------------------------------ buffer size

BufferSizeDialog::BufferSizeDialog(WidgetUi &ui, QWidget *parent) : QDialog(parent), ui_(ui)
{
    setWindowTitle(QStringLiteral("Buffersize Setup"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("LogWindow Buffersize Configuration"));
    QFont bold = frame->font();
    bold.setBold(true);
    frame->setFont(bold);
    auto *row = new QHBoxLayout(frame);
    row->addWidget(new QLabel(QStringLiteral("Logwindow Buffersize :")));
    entry = new QLineEdit(QString::number(ui_.engine().logger().bufferSize()));
    entry->selectAll();
    row->addWidget(entry);
    row->addWidget(new QLabel(QStringLiteral("lines")));
    outer->addWidget(frame);
    // accept(false) returns false for a refused entry, which keeps the dialog open with the text
    // selected for another try.
    addOkCancel(this, outer, [this] { return accept(false); });
}

// Checks the entry, stores it and applies it at once. With `quiet` set, a refused entry is
// reported only by the return value, without a message box.
bool BufferSizeDialog::accept(bool quiet)
{
    const QString text = entry->text();
    const auto lines = bufferSizeEntry(text);
    Engine &e = ui_.engine();
    if (!lines) {
        if (!quiet)
            e.boxes().show(QStringLiteral("Invalid Value"), QStringLiteral("Value must be numerical (1-500)!"),
                           corvane::BoxIcon::Information);
        entry->setFocus();
        entry->selectAll();
        return false;
    }
    QString error;
    // The text is stored as typed, and a failure is only logged: the new size still applies to the
    // running daemon.
    if (!e.registry().setValue(kGroup, QStringLiteral("BufferSize"), text, &error))
        e.writeLog(kSystem, QStringLiteral("WARNING: the log-buffer size could not be stored [%1]").arg(error), 1);
    // The logger's buffers and the window's model must hold the same number of lines, so both are
    // set before the logs are cleared.
    e.logger().setBufferSize(*lines);
    ui_.logModel().setCapacity(*lines);
    e.logger().clearLogs();
    return true;
}

// ------------------------------------------------------------ WidgetUi

WidgetUi::WidgetUi()
{
    // Single shot: the timer runs only after something has asked for a refresh, so an idle daemon
    // does not wake for it.
    refreshTimer_ = std::make_unique<QTimer>();
    refreshTimer_->setSingleShot(true);
    // At most ten refreshes a second: a busy log repaints the windows for a
    // batch of lines, not for each one, and no line waits long to be seen.
    refreshTimer_->setInterval(100);
    connect(refreshTimer_.get(), &QTimer::timeout, this, [this] { refresh(); });
    connect(&logModel_, &LogListModel::linesQueued, this, [this] { scheduleRefresh(); });
    startupTimer_ = std::make_unique<QTimer>();
    startupTimer_->setInterval(50);
    // Shows pictures 10 to 14 in turn, one every 50 ms, so a full round takes a quarter of a
    // second. The start-up tooltip is held back while another tooltip waits for refresh().
    connect(startupTimer_.get(), &QTimer::timeout, this, [this] {
        if (tray_)
            tray_->setIcon(picture(10 + startupFrame_));
        if (!tooltipPending_ && tray_)
            tray_->setToolTip(QStringLiteral("Corvane Daemon is starting up..."));
        startupFrame_ = startupFrame_ == 4 ? 0 : startupFrame_ + 1;
    });
}

// Defined here, where QTimer, QSystemTrayIcon and the window classes are complete types, as
// unique_ptr needs in order to delete them.
WidgetUi::~WidgetUi() = default;

void WidgetUi::attach(Engine &engine)
{
    // Gives the interface its engine and creates the windows. It has to be called once before the
    // engine starts up, because start-up may show windows or write log lines.
    e_ = &engine;
    main_ = std::make_unique<LogWindow>(*this);
    bar_ = std::make_unique<MessageBar>(*this);
    monitor_ = std::make_unique<MonitorWindow>(*this);
    setup_ = std::make_unique<MonitorSetupDialog>(monitor_.get());
    // The menus come after the windows and before any settings are loaded: loading sets ticks on
    // menu items, which must exist by then.
    buildMenus();
    logModel_.setCapacity(engine.logger().bufferSize());
    // The list follows the newest line after each flushed batch, and not after each added line.
    connect(&logModel_, &LogListModel::flushed, main_.get(), [this] { main_->list->scrollToBottom(); });
}

QString WidgetUi::makerAddress() { return QStringLiteral("https://velmora.example/corvane/"); }

QIcon WidgetUi::picture(int index) const
{
    // 5 idle, 6 after a tick, 0..3 busy frames, 7 stopped, 8 running,
    // 10..14 start-up frames.
    QColor c(0, 0, 128);
    // Numbers not named here, such as 5, keep the dark blue set above. Busy frames 0 to 3 take
    // hues 0, 90, 180 and 270. Start-up frames 10 to 14 brighten the blue from 80 to 220 in steps
    // of 35; a number above 14 would pass 255 from 16 on.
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
    // The object name is how menuItem() finds an action later. The action is returned so that
    // setCheckable() can follow directly. Slots that take no argument simply ignore the `checked`
    // value sent by `triggered`.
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
        // The item's own caption decides the command. setProcessingShown() swaps it between
        // "Start" and "Stop", so the caption is part of the logic and not just text.
        const bool start = menuItem(QStringLiteral("mnuStartStop"))->text() == QLatin1String("Start");
        e_->processing().controlProcessing(start ? QStringLiteral("Start") : QStringLiteral("Stop"));
    });
    t->addSeparator();
    // `checked` is already the new state when the slot runs. The setChecked() calls in
    // showMonitor() and hideMonitor() send `toggled` but not `triggered`, so they do not lead back
    // here.
    add(t, "mnuMonitor", QStringLiteral("Activity Monitor"), [this](bool checked) {
        if (checked)
            showMonitor();
        else
            hideMonitor();
    })->setCheckable(true);
    add(t, "mnuShowLastMessageBar", QStringLiteral("MessageBar"), [this](bool checked) {
        setMessageBarOn(checked);
    })->setCheckable(true);
    add(t, "mnuSetup", QStringLiteral("Configuration Manager"), [this] { e_->processing().startManager(); });
    t->addSeparator();
    add(t, "mnuReload", QStringLiteral("Reload Configuration"), [this] { e_->processing().requestReload(); });
    add(t, "mnuSave", QStringLiteral("Save Configuration"), [this] {
        // While the log window is minimised nothing is saved and a beep says so.
        if (main_->isMinimized())
            QApplication::beep();
        else
            saveWindowSettings();
    });
    t->addSeparator();
    // Uses the toolbar's command, so that both ways of ending the daemon stop processing first.
    add(t, "mnuExit", QStringLiteral("End Daemon"), [this] { toolbarAction(QStringLiteral("exit")); });
    t->addSeparator();
    // Needs no action of its own: choosing any item closes the menu.
    add(t, "mnuCancel", QStringLiteral("Cancel"), [] {});

    barMenu_ = std::make_unique<QMenu>(QStringLiteral("MessageBar"));
    add(barMenu_.get(), "mnuOnTop", QStringLiteral("Always On Top"), [this](bool checked) {
        setMessageBarOnTop(checked);
    })->setCheckable(true);

    logMenu_ = std::make_unique<QMenu>(QStringLiteral("LogWindow"));
    add(logMenu_.get(), "mnuLWclear", QStringLiteral("&Clear"), [this] { e_->logger().clearLogs(); });
    add(logMenu_.get(), "mnuLWbuffersize", QStringLiteral("&Buffersize"), [this] { openBufferSize(); });
}

// Searches the three menus for an action by its object name and gives null for an unknown one.
// Callers use the result unchecked, so the name must be one given in buildMenus().
QAction *WidgetUi::menuItem(const QString &name) const
{
    for (QMenu *m : {trayMenu_.get(), barMenu_.get(), logMenu_.get()})
        if (auto *a = m->findChild<QAction *>(name))
            return a;
    return nullptr;
}

void WidgetUi::scheduleRefresh()
{
    // A running timer is not started again. Restarting it would put the refresh off with each new
    // line, and a steady stream of lines could keep the windows from ever being updated.
    if (!refreshTimer_->isActive())
        refreshTimer_->start();
}

// Shows everything that has gathered since the last refresh. All waiting log lines appear, but the
// bar and the tooltip have room for one text each, so there only the latest is seen.
void WidgetUi::refresh()
{
    logModel_.flush();
    if (barPending_) {
        barPending_ = false;
        // The error count is read now and not when the line arrived, so it includes errors logged
        // in between.
        bar_->setLine(barText_, barColour_, e_->logger().errorCount());
    }
    if (tooltipPending_) {
        tooltipPending_ = false;
        if (tray_)
            tray_->setToolTip(tooltip_);
    }
}

void WidgetUi::setCaption(const QString &caption) { main_->setWindowTitle(caption); }

void WidgetUi::showMainWindow(bool visible)
{
    if (!visible) {
        main_->hide();
        return;
    }
    // showNormal() also brings the window back from the minimised state, which show() alone would
    // not do. Raising and activating then put it in front of other windows.
    main_->showNormal();
    main_->raise();
    main_->activateWindow();
}

void WidgetUi::setStatusText(const QString &text) { main_->statusBar()->showMessage(text); }

// Counts nested requests, so that an inner task does not take the wait cursor from an outer one.
// After two calls with true and one with false the depth is 1 and the cursor stays. A false
// without a matching true is ignored.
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
    // The wish is remembered even when no icon can be made; stopStartupAnimation() compares it
    // with `tray_` to find out whether the notification area is missing.
    trayWanted_ = present;
    if (!present) {
        if (tray_)
            tray_->hide();
        tray_.reset();
        return;
    }
    if (tray_)
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Said once in the log when start-up has finished (the log is not
        // ready yet); the log window is then the way in.
        return;
    }
    tray_ = std::make_unique<QSystemTrayIcon>(picture(5));
    tray_->setToolTip(QStringLiteral("Corvane Daemon is idle"));
    // The icon does not take ownership of the menu, so `trayMenu_` has to outlive it.
    tray_->setContextMenu(trayMenu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) { trayActivated(int(r)); });
    tray_->show();
}

void WidgetUi::trayActivated(int reason)
{
    // Only a plain click opens the log window, and only once logging is ready. Qt opens the
    // context menu by itself.
    if (reason == QSystemTrayIcon::Trigger && e_->st.loggingReady)
        showMainWindow(true);
}

void WidgetUi::setTrayPicture(int picture)
{
    // This comes before the check for an icon, because the bar must go back to its idle colour on
    // a desktop without a notification area too.
    if (picture == 6) // the end of a polling tick
        bar_->setBackground(messageBarIdleColour());
    if (!tray_)
        return;
    // The parameter hides the method of the same name, hence `this->`. The icon changes at once,
    // while the tooltip waits for the next refresh.
    tray_->setIcon(this->picture(picture));
    tooltip_ = picture == 5 ? QStringLiteral("Corvane Daemon is idle") : QStringLiteral("Corvane Daemon is running");
    tooltipPending_ = true;
    scheduleRefresh();
}

void WidgetUi::setTrayTooltip(const QString &text)
{
    // Log lines become the tooltip only while processing runs; the state
    // texts come through here as well.
    const bool stateText = text.startsWith(QLatin1String("Corvane Daemon is"));
    if (!stateText && !e_->st.processing)
        return;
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
    // Applies when an icon was wanted but could not be made. `noTrayNoted_` limits the note to
    // one, and hidden mode suppresses both the note and the window.
    if (trayWanted_ && !tray_ && !noTrayNoted_ && !e_->st.hiddenMode) {
        noTrayNoted_ = true;
        e_->writeLog(kSystem, QStringLiteral("No notification area on this desktop: the log window is the way in"), 1);
        showMainWindow(true);
    }
}

void WidgetUi::setProcessingShown(bool processing)
{
    main_->action(QStringLiteral("stop"))->setEnabled(processing);
    main_->action(QStringLiteral("start"))->setEnabled(!processing);
    // The caption names what a click will do next, and the menu's slot reads it to choose its
    // command.
    menuItem(QStringLiteral("mnuStartStop"))->setText(processing ? QStringLiteral("Stop") : QStringLiteral("Start"));
    if (tray_ && !e_->st.hiddenMode)
        tray_->setIcon(picture(processing ? 8 : 7));
    // Every start of processing begins the monitor with fresh rows.
    if (processing && e_->st.monitorVisible)
        showMonitor();
}

// ------------------------------------------------------------ log window

void WidgetUi::addLogLine(const QString &timestamp, const QString &text, int level, int dirwatcher)
{
    // `dirwatcher` counts from 0 and is negative for a line that belongs to none, while
    // `selectedLog_` counts from 1 with 0 for all. A line of Dirwatcher index 2 appears as "[DW3]
    // ..." in the total view, without the prefix when log 3 is selected, and not at all under
    // another selection.
    if (selectedLog_ == 0)
        logModel_.add(timestamp, dirwatcher >= 0 ? QStringLiteral("[DW%1] ").arg(dirwatcher + 1) + text : text, level);
    else if (selectedLog_ == dirwatcher + 1)
        logModel_.add(timestamp, text, level);
}

void WidgetUi::clearLog() { logModel_.clear(); }

// Fills the list again from the logger's buffer for the current selection. The window is disabled
// and the wait cursor shown meanwhile; no path leaves early, so both are always undone at the end.
void WidgetUi::rebuildLogWindow()
{
    setBusyCursor(true);
    main_->setEnabled(false);
    const DaemonState &st = e_->st;
    // A selection beyond the present number of Dirwatchers falls back to the total log, which also
    // keeps the index below in range.
    const bool one = selectedLog_ > 0 && selectedLog_ <= st.dirwatcherCount();
    main_->frame->setTitle(one ? QStringLiteral("[%1]").arg(st.dirwatchers[size_t(selectedLog_ - 1)].Name)
                               : QStringLiteral("[Total Log]"));
    const LogBuffer &source = one ? e_->logger().dirwatcherLog(selectedLog_) : e_->logger().totalLog();
    logModel_.clear();
    for (const LogEntry &entry : source)
        logModel_.add(entry.Timestamp, entry.Message, entry.mType.toInt());
    // Shows the lines at once, without waiting for the refresh timer, while the window is still
    // disabled.
    logModel_.flush();
    main_->setEnabled(true);
    setBusyCursor(false);
}

void WidgetUi::selectLog(int position)
{
    // A combo box uses -1 for "no entry", which selects no log.
    if (position < 0)
        return;
    selectedLog_ = position;
    rebuildLogWindow();
}

void WidgetUi::setLogWindowEnabled(bool on)
{
    // Keeps the logger's switch, the check box and the controls in step. The logger is told first,
    // before the list is cleared and filled again.
    e_->logger().setLogWindowEnabled(on);
    main_->enable->setChecked(on);
    main_->list->setEnabled(on);
    main_->selector->setEnabled(on);
    main_->action(QStringLiteral("clear"))->setEnabled(on);
    logModel_.clear();
    if (on && main_->selector->count() > 0) {
        // Switching on returns to the total log. Setting the index does not send `activated`, so
        // selectLog() is called directly.
        main_->selector->setCurrentIndex(0);
        selectLog(0);
    }
}

// Brings the windows into line with a newly read configuration: stored positions, the list's font,
// the log choices and the log switch, in that order.
void WidgetUi::configurationReloaded()
{
    loadWindowSettings();
    // The list's font from the configuration; an empty value keeps the desktop's.
    const DaemonSettings &settings = e_->st.settings;
    QFont font = plainFont(QApplication::font());
    if (!settings.LogwindowFont.trimmed().isEmpty())
        font.setFamily(settings.LogwindowFont.trimmed());
    // Only a size above 0 and below 200 is taken. A setting that reads as 0 or 250 leaves the size
    // of the application's font.
    if (const double size = corvane::val(settings.LogwindowFontSize); size > 0 && size < 200)
        font.setPointSizeF(size);
    main_->list->setFont(font);
    // The list of Dirwatchers may have changed, so an old position could now mean another one; the
    // choice therefore goes back to the total log.
    main_->selector->clear();
    main_->selector->addItems(logSelectorEntries(e_->st.dirwatchers));
    main_->selector->setCurrentIndex(0);
    // The logger's switch decides, and the check box follows it. If they differ,
    // setLogWindowEnabled() does the rest; otherwise the list only needs filling again.
    if (main_->enable->isChecked() != e_->logger().logWindowEnabled())
        setLogWindowEnabled(e_->logger().logWindowEnabled());
    else
        selectLog(0);
}

void WidgetUi::loadWindowSettings()
{
    const WindowSettings w = WindowSettings::load(e_->registry());
    e_->logger().setBufferSize(w.bufferSize);
    logModel_.setCapacity(w.bufferSize);
    main_->list->setColumnWidth(0, pixels(w.logColumn1Width));
    main_->list->setColumnWidth(1, pixels(w.logColumn2Width));
    // A minimised or maximised log window keeps its state; the stored place is applied only to a
    // normal window. The stored size passes through layoutLogWindow() first.
    if (!main_->isMinimized() && !main_->isMaximized()) {
        const LogWindowLayout l = layoutLogWindow(w.logWindow.width, w.logWindow.height);
        main_->move(pixels(w.logWindow.left), pixels(w.logWindow.top));
        main_->resize(pixels(l.width), pixels(l.height));
    }
    bar_->move(pixels(w.messageLeft), pixels(w.messageTop));
    bar_->resize(pixels(w.messageWidth), bar_->height());
    // The on-top flag goes first: changing it hides the bar and shows it again only if it was
    // visible. The next call then decides whether the bar is seen.
    setMessageBarOnTop(w.messageBarOnTop);
    setMessageBarOn(w.messageBarOn);
    // Drops a line still waiting for refresh(), which would otherwise reappear just after the bar
    // has been emptied here.
    barPending_ = false;
    bar_->setLine(QString(), bar_->background(), e_->logger().errorCount());
}

// Collects the current sizes, positions and switches and stores them in twips, the unit
// loadWindowSettings() expects. The names of values that could not be stored come back from save()
// and are written to the log as one warning.
void WidgetUi::saveWindowSettings()
{
    WindowSettings w;
    w.bufferSize = e_->logger().bufferSize();
    w.logColumn1Width = twips(main_->list->columnWidth(0));
    w.logColumn2Width = twips(main_->list->columnWidth(1));
    const QRect g = main_->geometry();
    w.logWindow = {twips(g.x()), twips(g.y()), twips(g.width()), twips(g.height())};
    w.messageLeft = twips(bar_->x());
    w.messageTop = twips(bar_->y());
    w.messageWidth = bar_->widthTwips();
    w.messageBarOn = messageBarOn_;
    w.messageBarOnTop = menuItem(QStringLiteral("mnuOnTop"))->isChecked();
    const QStringList failed = w.save(e_->registry());
    if (!failed.isEmpty())
        e_->writeLog(kSystem, QStringLiteral("WARNING: window settings not stored [%1]").arg(failed.join(QStringLiteral(", "))), 1);
    e_->writeLog(kSystem, QStringLiteral("Configuration saved"), 0);
}

// Carries out the commands of the toolbar buttons; the tray menu's "End Daemon" comes here as
// well. The keys are those of the button table in LogWindow, and any other key does nothing.
void WidgetUi::toolbarAction(const QString &key)
{
    Processing &p = e_->processing();
    if (key == QLatin1String("exit")) {
        // Processing is stopped before the program is told to end, and only if it is running.
        if (e_->st.processing)
            p.controlProcessing(QStringLiteral("Stop"));
        p.endProgram();
    } else if (key == QLatin1String("save")) {
        saveWindowSettings();
    } else if (key == QLatin1String("load")) {
        p.requestReload();
    } else if (key == QLatin1String("manager")) {
        p.startManager();
    } else if (key == QLatin1String("stop")) {
        p.controlProcessing(QStringLiteral("Stop"));
    } else if (key == QLatin1String("start")) {
        p.controlProcessing(QStringLiteral("Start"));
    } else if (key == QLatin1String("clear")) {
        e_->logger().clearLogs();
    } else if (key == QLatin1String("monitor")) {
        if (monitor_->isVisible())
            hideMonitor();
        else
            showMonitor();
    }
}

// ------------------------------------------------------------ message bar

void WidgetUi::setMessageBar(const QString &text, int level)
{
    // While the bar is off its lines are dropped and not kept, so switching it on does not bring
    // back an old message.
    if (!messageBarOn_)
        return;
    barText_ = text;
    barColour_ = messageBarColour(level);
    barPending_ = true;
    scheduleRefresh();
}

// Keeps the flag, the menu's tick and the bar itself in step, whether the change came from the
// menu or from loaded settings.
void WidgetUi::setMessageBarOn(bool on)
{
    messageBarOn_ = on;
    menuItem(QStringLiteral("mnuShowLastMessageBar"))->setChecked(on);
    bar_->setVisible(on);
}

void WidgetUi::setMessageBarOnTop(bool on)
{
    menuItem(QStringLiteral("mnuOnTop"))->setChecked(on);
    // Visibility and position are noted before the flag changes, because afterwards the bar is
    // hidden and may have lost its place.
    const bool shown = bar_->isVisible();
    const QPoint at = bar_->pos();
    bar_->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    bar_->move(at);
    if (shown)
        bar_->show(); // changing the flags hides a window
}

// ------------------------------------------------------------ activity monitor

void WidgetUi::showMonitor()
{
    DaemonState &st = e_->st;
    corvane::SettingsStore &reg = e_->registry();
    // Set early and taken back by `refuse` below if there is nothing to show.
    st.monitorVisible = true;
    const QString setup = reg.value(kGroup, QStringLiteral("MonitorSetup"));
    monitorModel_.setColumns(setup);
    setup_->showSetup(setup);
    // Empties the rows, so that a refused showing leaves no old ones in the model.
    monitorModel_.build({});
    // Widths belong to the position of a shown column and not to a field: "MonColumn1Width" is for
    // whichever field comes first. Anything below 500 twips, such as a stored 0, becomes 500, so
    // no column is too narrow to grasp.
    for (int i = 0; i < monitorModel_.shownColumns(); ++i)
        monitor_->list->setColumnWidth(
            i, pixels(std::max(500, corvane::valInt(reg.value(kGroup, QStringLiteral("MonColumn%1Width").arg(i + 1))))));
    if (!monitor_->isMinimized() && !monitor_->isMaximized()) {
        auto n = [&](const char *name) { return corvane::valInt(reg.value(kGroup, QString::fromLatin1(name))); };
        const MonitorLayout l = layoutMonitor(n("MonWindowWidth"), n("MonWindowHeight"));
        monitor_->move(pixels(n("MonWindowLeft")), pixels(n("MonWindowTop")));
        monitor_->resize(pixels(l.width), pixels(l.height));
    }
    // Writes the reason to the log and undoes the menu's tick and the flag, so that the next start
    // of processing does not try to show the monitor again.
    auto refuse = [&](const QString &why) {
        e_->writeLog(kSystem, why, 0);
        menuItem(QStringLiteral("mnuMonitor"))->setChecked(false);
        st.monitorVisible = false;
    };
    if (st.dirwatchers.empty())
        return refuse(QStringLiteral("There are no Dirwatchers defined!"));
    // One Dirwatcher with Enabled equal to 1 is enough to go on.
    if (std::none_of(st.dirwatchers.begin(), st.dirwatchers.end(), [](const auto &d) { return d.Enabled == 1; }))
        return refuse(QStringLiteral("There are no Dirwatchers enabled!"));
    monitorModel_.build(st.dirwatchers);
    menuItem(QStringLiteral("mnuMonitor"))->setChecked(true);
    monitor_->show();
}

void WidgetUi::hideMonitor()
{
    menuItem(QStringLiteral("mnuMonitor"))->setChecked(false);
    e_->st.monitorVisible = false;
    monitor_->hide();
}

void WidgetUi::monitorActivity(int dirwatcher, MonitorState state, const QString &status, const QString &queue,
                               const QString &lastCommand, const QString &parent)
{
    const DaemonState &st = e_->st;
    // An index outside the present list is ignored, since it is used directly to reach the
    // Dirwatcher below.
    if (dirwatcher < 0 || dirwatcher >= st.dirwatcherCount())
        return;
    const auto &d = st.dirwatchers[size_t(dirwatcher)];
    const QString now = QLocale::system().toString(e_->clock().now(), QStringLiteral("dd-MMM-yyyy hh:mm.ss"));
    monitorModel_.update(dirwatcher, int(state), status, queue, lastCommand, parent, {}, now, d.Name, int(d.RunCount));
    const int row = monitorModel_.rowOf(dirwatcher);
    // The row just changed is selected and scrolled into view. rowOf() may give a negative number
    // for a Dirwatcher without a row, and with no column shown there is no cell to select.
    if (row >= 0 && monitorModel_.shownColumns() > 0) {
        // The view shows the sorted proxy, so the model's index has to be translated first.
        const QModelIndex at = monitor_->sorted->mapFromSource(monitorModel_.index(row, 0));
        monitor_->list->setCurrentIndex(at);
        monitor_->list->scrollTo(at);
    }
}

void WidgetUi::updateMonitorRow(int dirwatcher, const QString &message)
{
    const DaemonState &st = e_->st;
    if (dirwatcher < 0 || dirwatcher >= st.dirwatcherCount())
        return;
    const auto &d = st.dirwatchers[size_t(dirwatcher)];
    const QString now = QLocale::system().toString(e_->clock().now(), QStringLiteral("dd-MMM-yyyy hh:mm.ss"));
    // Passes -1 as the state and leaves the other texts empty, handing over only the message, the
    // time, the name and the run count. Unlike monitorActivity() it does not move the selection.
    monitorModel_.update(dirwatcher, -1, {}, {}, {}, {}, message, now, d.Name, int(d.RunCount));
}

// Stores the field choice from the setup dialog's boxes, then the widths by column position, then
// the window's place. showMonitor() reads the same names back.
void WidgetUi::saveMonitorLayout()
{
    corvane::SettingsStore &reg = e_->registry();
    reg.setValue(kGroup, QStringLiteral("MonitorSetup"), setup_->setupText());
    for (int i = 0; i < monitorModel_.shownColumns(); ++i)
        reg.setValue(kGroup, QStringLiteral("MonColumn%1Width").arg(i + 1),
                     QString::number(twips(monitor_->list->columnWidth(i))));
    const QRect g = monitor_->geometry();
    reg.setValue(kGroup, QStringLiteral("MonWindowTop"), QString::number(twips(g.y())));
    reg.setValue(kGroup, QStringLiteral("MonWindowLeft"), QString::number(twips(g.x())));
    reg.setValue(kGroup, QStringLiteral("MonWindowWidth"), QString::number(twips(g.width())));
    reg.setValue(kGroup, QStringLiteral("MonWindowHeight"), QString::number(twips(g.height())));
}

void WidgetUi::openMonitorSetup()
{
    // The boxes are set from the stored text on each opening, so that ticks from an earlier
    // cancelled visit do not linger.
    setup_->showSetup(e_->registry().value(kGroup, QStringLiteral("MonitorSetup")));
    centreOnScreen(setup_.get(), main_.get());
    if (setup_->exec() == QDialog::Accepted) {
        // Saving comes first because showMonitor() reads the setup back from the settings; the
        // other way round it would show the old fields.
        saveMonitorLayout();
        showMonitor();
    }
}

void WidgetUi::openBufferSize()
{
    // The dialog can live on the stack because exec() returns only after it has been closed.
    BufferSizeDialog dialog(*this, main_.get());
    centreOnScreen(&dialog, main_.get());
    dialog.exec();
}

void WidgetUi::openAbout()
{
    // The labels and the button become children of this dialog through its layout, so they are
    // deleted with it when the function returns.
    QDialog about(main_.get());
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
    layout->addWidget(new QLabel(QStringLiteral("Version v%1").arg(e_->st.versionText)), 0, Qt::AlignCenter);
    layout->addWidget(new QLabel(QStringLiteral("Build %1.%2").arg(e_->st.versionText).arg(CORVANE_VERSION_PATCH)),
                      0, Qt::AlignCenter);
    auto *link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(makerAddress().toHtmlEscaped()));
    link->setTextFormat(Qt::RichText);
    link->setCursor(Qt::PointingHandCursor);
    // Opened by the desktop's own handler; no window of ours waits for it.
    connect(link, &QLabel::linkActivated, &about, [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });
    layout->addWidget(link, 0, Qt::AlignCenter);
    auto *close = new QPushButton(QStringLiteral("&Close"));
    connect(close, &QPushButton::clicked, &about, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignCenter);
    centreOnScreen(&about, main_.get());
    about.exec();
}

} // namespace corvd::windows
