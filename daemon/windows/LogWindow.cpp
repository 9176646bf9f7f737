/*
 * Builds the daemon's main window and turns what the user does in it into signals, leaving the
 * work to whoever is connected. The constructor lays out two toolbars and a framed list over a
 * LogListModel passed in by the caller; log lines then reach the list through that model, not
 * through calls on the window. Buttons are found again by their key through action(). Closing or
 * minimizing only hides the window, and a resize may raise its height to what layoutLogWindow()
 * asks for.
 */
#include "daemon/windows/LogWindow.h"

#include "daemon/Logger.h"
#include "daemon/windows/WindowModels.h"
#include "daemon/windows/WindowParts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace corvd::windows {

using namespace corvane;

namespace {

// The width a whole timestamp takes in the first column, beside its level
// picture and in the list's font: the timestamp's form with every digit as
// the font's widest one, measured as the list lays out its rows.
int timestampColumnWidth(const QTreeView *list)
{
    const QFontMetrics metrics(list->font());
    // Digits can differ in width in a proportional font, so the widest is searched for; on a tie
    // the earlier digit stays.
    QChar widest = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widest))
            widest = QChar(d);
    QString sample = corvd::Logger::renderTimestamp(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    for (QChar &c : sample)
        if (c.isDigit())
            c = widest;
    QStyleOptionViewItem item;
    item.initFrom(list);
    item.font = list->font();
    item.fontMetrics = metrics;
    // The style counts text and picture only when their feature flags are set; without
    // HasDecoration the column would come out too narrow by the level picture.
    item.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    item.text = sample;
    item.icon = logLevelPicture(0);
    const int icon = list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
    item.decorationSize = list->iconSize().isValid() ? list->iconSize() : QSize(icon, icon);
    item.decorationPosition = QStyleOptionViewItem::Left;
    item.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    item.textElideMode = list->textElideMode();
    item.widget = list;
    return list->style()->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), list).width();
}

} // namespace

LogWindow::LogWindow(LogListModel &lines)
{
    setObjectName(QStringLiteral("frmMain"));
    resize(pixels(7950), pixels(5295));
    // The minimum width exceeds the 7950 twips requested just above, so Qt widens the window at
    // once and it starts at 8070 by 5295 twips.
    setMinimumSize(pixels(8070), pixels(2175));

    auto *commands = addToolBar(QStringLiteral("Commands"));
    commands->setObjectName(QStringLiteral("Toolbar1"));
    commands->setMovable(false);
    // A null key marks a separator. The other entries take their pictures from pics in order,
    // eight buttons for eight pictures, so a new button needs a picture at the matching place or
    // pics is read past its end.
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
    const QStyle::StandardPixmap pics[] = {QStyle::SP_DialogCloseButton, QStyle::SP_DialogSaveButton,
                                           QStyle::SP_BrowserReload,     QStyle::SP_FileDialogDetailedView,
                                           QStyle::SP_MediaStop,         QStyle::SP_MediaPlay,
                                           QStyle::SP_DialogResetButton, QStyle::SP_FileDialogInfoView};
    int pic = 0;
    for (const auto &[key, tip] : buttons) {
        if (!key) {
            commands->addSeparator();
            continue;
        }
        QAction *a = commands->addAction(style()->standardIcon(pics[pic++]), QString::fromLatin1(tip));
        a->setObjectName(QString::fromLatin1(key));
        a->setToolTip(QString::fromLatin1(tip));
        const QString k = QString::fromLatin1(key);
        connect(a, &QAction::triggered, this, [this, k] { emit toolbarAction(k); });
    }
    // Has to follow the loop: before the buttons exist, action() returns null and this would
    // crash.
    action(QStringLiteral("stop"))->setEnabled(false);

    addToolBarBreak();
    auto *logBar = addToolBar(QStringLiteral("Log"));
    logBar->setObjectName(QStringLiteral("Toolbar2"));
    logBar->setMovable(false);
    auto *label = new QLabel(QStringLiteral("Select Dirwatcher :"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    logBar->addWidget(label);
    selector = new QComboBox;
    selector->setObjectName(QStringLiteral("cmbSelectLog"));
    selector->setToolTip(QStringLiteral("select which log to display"));
    selector->setMinimumContentsLength(24);
    selector->addItem(QStringLiteral("All"));
    logBar->addWidget(selector);
    // activated fires only when the user picks an entry, so code that changes the selection does
    // not trigger logSelected. The checkbox below uses clicked, which likewise stays silent on
    // setChecked().
    connect(selector, &QComboBox::activated, this, [this](int i) { emit logSelected(i); });

    frame = new QGroupBox(QStringLiteral("Log Window"));
    frame->setFont(bold);
    auto *layout = new QVBoxLayout(frame);
    enableBox = new QCheckBox(QStringLiteral("Enable"));
    enableBox->setFont(bold);
    enableBox->setChecked(true);
    enableBox->setToolTip(QStringLiteral("enable/disable log-window"));
    layout->addWidget(enableBox, 0, Qt::AlignRight);
    connect(enableBox, &QCheckBox::clicked, this, [this](bool on) { emit logWindowEnabled(on); });
    list = makeList(frame);
    list->setObjectName(QStringLiteral("lvLogwindow"));
    // A child inherits the group box's font, which is bold here, so the list is given its own.
    list->setFont(plainFont(list->font()));
    // setModel() takes no ownership, so the caller must keep the model alive as long as the list
    // shows it.
    list->setModel(&lines);
    list->setColumnWidth(0, pixels(1800));
    list->setColumnWidth(1, pixels(1800));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the position comes in viewport coordinates, hence the mapping through
    // viewport(); mapping through the list itself would be off by the header's height.
    connect(list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { emit logMenuRequested(list->viewport()->mapToGlobal(p)); });
    // A click on the header widens the columns to read whole timestamps and
    // messages; a tree view's header takes no clicks unless told to. 1900
    // twips hold a timestamp only in a small font: a larger one gets the
    // width it needs.
    list->header()->setSectionsClickable(true);
    connect(list->header(), &QHeaderView::sectionClicked, this, [this](int) {
        list->setColumnWidth(0, std::max(pixels(1900), timestampColumnWidth(list)));
        list->setColumnWidth(1, pixels(6000));
    });
    layout->addWidget(list);
    setCentralWidget(frame);
    statusBar()->setObjectName(QStringLiteral("sbStatusBar"));
}

// Searches all descendants for a QAction by object name, the key set in the constructor. An
// unknown key gives null.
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
    // The hide waits for the event loop so that handling of the state change finishes first; with
    // this as context, the call is dropped if the window is destroyed before.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, [this] { hide(); }); // lives on in the notification area
}

void LogWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (isMinimized())
        return;
    // Only the height is raised, never the width. The resize() brings a further resizeEvent, which
    // resizes again only if the height still falls short.
    const LogWindowLayout l = layoutLogWindow(twips(width()), twips(height()));
    if (pixels(l.height) > height())
        resize(width(), pixels(l.height));
}

} // namespace corvd::windows
