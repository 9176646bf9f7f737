// The daemon's windows under the offscreen platform, driven through the
// engine as the daemon drives them.
#include "daemon/DaemonConfigStore.h"
#include "daemon/Logger.h"
#include "daemon/Processing.h"
#include "daemon/State.h"
#include "daemon/windows/BufferSizeDialog.h"
#include "daemon/windows/LogWindow.h"
#include "daemon/windows/MessageBar.h"
#include "daemon/windows/MonitorWindow.h"
#include "daemon/windows/WidgetUi.h"
#include "tests/support/EngineFixture.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

using namespace corvtest;
using corvd::windows::WidgetUi;

namespace {
// Drives the daemon's windows in one process with the engine: a test loads a configuration or
// writes log lines, then reads what the widgets and their models hold. The constructor attaches
// the windows to the engine before a test body runs, and load() writes an INI file and has the
// engine reload it. Lines written afterwards may wait in the log model until ui.refresh() or
// flush() moves them into the list, so tests call one of these before they count rows. Values kept
// in the registry take effect at a load, so tests store them first.
class WindowsTest : public BasicEngineFixture<WidgetUi> {
protected:
    WindowsTest()
    {
        ui.attach(*engine);
        engine->st.loggingReady = true;
    }
    void load(const QByteArray &dirwatchers)
    {
        // The argument follows directly on the [CONFIGURATION] keys, so a caller can put further
        // keys of that section ahead of the first dirwatcher: "LogwindowFontSize=13\r\n" + kTwo
        // still lands in [CONFIGURATION].
        writeFile(path(QStringLiteral("c.ini")), "; test\r\n[CONFIGURATION]\r\nPollingRate=1\r\n" + dirwatchers);
        engine->st.configPath = path(QStringLiteral("c.ini"));
        engine->config().reloadConfiguration();
        // Set again after the reload, so that the lines a test writes next do not depend on the
        // state the reload leaves behind.
        engine->st.loggingReady = true;
    }
    // Column 1 holds the text of a line; column 0 holds its timestamp.
    QString row(int r, int column = 1)
    {
        auto &m = ui.logModel();
        return m.data(m.index(r, column), Qt::DisplayRole).toString();
    }
    // Dirwatchers count from 0 here but from 1 on screen: lineOf(0, ...) appears in the total log
    // as "[DW1] ...".
    void lineOf(int dw, const QString &text, int level = 0)
    {
        engine->writeLog(corvd::LogKind::dirwatcher(dw), text, level);
    }
    // Three sections of which two are enabled, since Enabled=2 counts as enabled like 1. The log
    // selector lists gamma all the same; the monitor leaves it out.
    const QByteArray kTwo = "[alpha]\r\nInterval=30\r\nTrigger=TIME\r\nEnabled=1\r\n"
                            "[beta]\r\nInterval=30\r\nTrigger=TIME\r\nEnabled=2\r\n"
                            "[gamma]\r\nInterval=30\r\nTrigger=TIME\r\nEnabled=0\r\n";
};
} // namespace

TEST_F(WindowsTest, LogLinesShowPerSelectedLogAndNeverPastTheBuffer)
{
    load(kTwo);
    EXPECT_EQ(ui.logWindow()->statusBar()->currentMessage(), QStringLiteral("Reload complete"));
    // The total log at index 0 and the three dirwatchers after it, gamma included, so index 2 is
    // beta.
    EXPECT_EQ(ui.logWindow()->selector->count(), 4);
    EXPECT_EQ(ui.logWindow()->selector->itemText(2), QStringLiteral("[DW2] beta"));
    // Drops what the reload itself logged, so that the three lines written next are the only rows
    // to count.
    engine->logger().clearLogs();
    engine->writeLog(corvd::LogKind::System, QStringLiteral("system line"), 0);
    lineOf(0, QStringLiteral("alpha line"));
    lineOf(1, QStringLiteral("beta line"), 2);
    ui.refresh();
    ASSERT_EQ(ui.logModel().rowCount(), 3);
    EXPECT_EQ(row(1), QStringLiteral("[DW1] alpha line"));

    // Selecting a log fills the list from that log's buffer at once: no refresh comes before the
    // count. In its own log a line carries no "[DW2]" prefix.
    ui.selectLog(2);
    EXPECT_EQ(ui.logWindow()->frame->title(), QStringLiteral("[beta]"));
    ASSERT_EQ(ui.logModel().rowCount(), 1);
    EXPECT_EQ(row(0), QStringLiteral("beta line"));
    // Two lines are written but only one belongs to the selected log, so the list grows from 1 row
    // to 2, not 3.
    lineOf(0, QStringLiteral("not for beta"));
    lineOf(1, QStringLiteral("second beta"));
    ui.refresh();
    ASSERT_EQ(ui.logModel().rowCount(), 2);
    EXPECT_EQ(row(1), QStringLiteral("second beta"));

    ui.selectLog(0);
    EXPECT_EQ(ui.logWindow()->frame->title(), QStringLiteral("[Total Log]"));
    // The logger's buffers and the list each have a limit of their own, so both are set.
    engine->logger().setBufferSize(3);
    ui.logModel().setCapacity(3);
    for (int i = 0; i < 1000; ++i)
        engine->writeLog(corvd::LogKind::System, QStringLiteral("line %1").arg(i), 0);
    ui.refresh();
    ASSERT_EQ(ui.logModel().rowCount(), 3);
    EXPECT_EQ(row(2), QStringLiteral("line 999"));
    ui.selectLog(0); // rebuilt from the buffer of four: the newest three
    EXPECT_EQ(ui.logModel().rowCount(), 3);
}

TEST_F(WindowsTest, SwitchingTheLogWindowOffKeepsLinesOutOfBuffersAndList)
{
    load(kTwo);
    ui.logWindow()->enableBox->click();
    EXPECT_FALSE(engine->logger().logWindowEnabled());
    engine->writeLog(corvd::LogKind::System, QStringLiteral("unseen"), 0);
    ui.refresh();
    // Zero rows means that the list shows neither the new line nor an earlier one.
    EXPECT_EQ(ui.logModel().rowCount(), 0);
    EXPECT_FALSE(ui.logWindow()->selector->isEnabled());
    ui.logWindow()->enableBox->click();
    engine->writeLog(corvd::LogKind::System, QStringLiteral("seen"), 0);
    ui.refresh();
    // The number of rows is left open; what counts is that the newest line comes last.
    const int rows = ui.logModel().rowCount();
    ASSERT_GE(rows, 1);
    EXPECT_EQ(row(rows - 1), QStringLiteral("seen"));
    // A line written while the window was off must not come back from a buffer once it is on
    // again.
    for (int r = 0; r < rows; ++r)
        EXPECT_NE(row(r), QStringLiteral("unseen"));
}

TEST_F(WindowsTest, MessageBarShowsTheLastLineOnlyWhileSwitchedOn)
{
    load(kTwo);
    EXPECT_FALSE(ui.messageBarOn());
    engine->writeLog(corvd::LogKind::System, QStringLiteral("while off"), 2);
    ui.refresh();
    // The bar does not keep a line for later: what was logged while it was off is not shown when
    // it is switched on.
    EXPECT_EQ(ui.messageBar()->text(), QString());
    ui.menuItem(QStringLiteral("mnuShowLastMessageBar"))->trigger();
    EXPECT_TRUE(ui.messageBar()->isVisible());
    EXPECT_EQ(ui.messageBar()->text(), QString()); // keeps its text until the next line
    engine->writeLog(corvd::LogKind::System, QStringLiteral("careful"), 1);
    ui.refresh();
    EXPECT_EQ(ui.messageBar()->text(), QStringLiteral("[SYS] careful"));
    EXPECT_EQ(ui.messageBar()->background(), QColor(128, 128, 0));
    EXPECT_EQ(ui.messageBar()->findChild<QLabel *>(QStringLiteral("lblError"))->text(), QStringLiteral("1"));
    ui.setTrayPicture(6); // the end of a polling tick
    // The bar takes its colour from the tray picture too, so the colour of the last line gives way
    // without a new line.
    EXPECT_EQ(ui.messageBar()->background(), QColor(0, 100, 100));
}

TEST_F(WindowsTest, WindowSettingsSurviveSaveAndReload)
{
    load(kTwo);
    ui.setMessageBarOn(true);
    ui.messageBar()->move(30, 40);
    ui.menuItem(QStringLiteral("mnuShowLastMessageBar"))->trigger(); // off again
    // Widths are stored in twips, 15 to the pixel: 200 pixels become "3000", and the reload below
    // turns them back into 200.
    ui.logWindow()->list->setColumnWidth(0, 200);
    ui.saveWindowSettings();
    // Saving logs a line, which may still be waiting for a refresh, so either place will do.
    EXPECT_TRUE(ui.logModel().hasPending() || ui.logModel().rowCount() > 0);
    EXPECT_EQ(registry->value(QStringLiteral("Daemon"), QStringLiteral("MessageWindowStatus")), QStringLiteral("0"));
    EXPECT_EQ(registry->value(QStringLiteral("Daemon"), QStringLiteral("LogColumn1Width")), QStringLiteral("3000"));
    // Written after the save, so that the save cannot replace it. The fraction tells rounding from
    // cutting off: 80.6 gives 81, not 80.
    registry->setValue(QStringLiteral("Daemon"), QStringLiteral("BufferSize"), QStringLiteral("80.6"));
    load("LogwindowFontSize=13\r\n" + kTwo);
    EXPECT_EQ(ui.logWindow()->list->font().pointSizeF(), 13.0);
    EXPECT_FALSE(ui.messageBar()->isVisible());
    EXPECT_EQ(engine->logger().bufferSize(), 81);
    // The reload must pass the size on to the list as well as to the logger.
    EXPECT_EQ(ui.logModel().capacity(), 81);
    EXPECT_EQ(ui.logWindow()->list->columnWidth(0), 200);
}

// The only quick way to read whole timestamps in columns that start 500
// twips wide: a click on either header, as the mouse gives it. The first
// column then holds a whole timestamp with its level picture, as the list
// itself measures its rows, at least 1900 twips in the default font as in
// a large one.
TEST_F(WindowsTest, AClickOnTheLogListsHeaderWidensItsColumns)
{
    registry->setValue(QStringLiteral("Daemon"), QStringLiteral("LogColumn1Width"), QStringLiteral("500"));
    for (const QByteArray &font : {QByteArray(), QByteArray("LogwindowFontSize=14\r\n")}) {
        SCOPED_TRACE(font.toStdString());
        load(font + kTwo);
        ui.showMainWindow(true);
        // Month, day, hour, minute and second all have two digits, so the timestamp is a
        // full-length one. The clock is set before the line is written, as the line takes its time
        // from it.
        clock.setNow(QDateTime(QDate(2026, 12, 18), QTime(22, 48, 58)));
        lineOf(1, QStringLiteral("a line"), 2);
        // Moves the waiting line into the list now, as the column can only be measured against
        // rows that are there.
        ui.logModel().flush();
        ASSERT_GT(ui.logModel().rowCount(), 0);
        QTreeView *list = ui.logWindow()->list;
        QHeaderView *header = list->header();
        if (font.isEmpty()) { // the window's first load
            ASSERT_EQ(list->columnWidth(0), corvd::windows::pixels(500));
        }
        for (int section : {0, 1}) {
            // Both columns are narrowed before each click, so that the widths left by the previous
            // click cannot pass for the result of this one.
            list->setColumnWidth(0, 40);
            list->setColumnWidth(1, 40);
            // 20 pixels into a section 40 wide is its middle: x is 20 for the first section and 60
            // for the second. Nearer an edge the press would take hold of the resize handle
            // instead.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + 20, header->height() / 2));
            // Read before resizeColumnToContents() below changes the width.
            const int shown = list->columnWidth(0);
            EXPECT_GE(shown, corvd::windows::pixels(1900)) << section;
            EXPECT_EQ(list->columnWidth(1), corvd::windows::pixels(6000)) << section;
            list->resizeColumnToContents(0); // as wide as the list finds its rows
            EXPECT_GE(shown, list->columnWidth(0)) << section;
        }
    }
}

TEST_F(WindowsTest, DialogsOpenInTheMiddleOfTheScreenWhereverTheLogWindowIs)
{
    load(kTwo);
    ui.showMainWindow(true);
    // In the corner, so that a dialog centred on the log window would lie well away from the
    // middle of the screen.
    ui.logWindow()->move(0, 0);
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    for (const auto &[name, open] : std::initializer_list<std::pair<const char *, std::function<void()>>>{
             {"buffer size", [this] { ui.openBufferSize(); }},
             {"about", [this] { ui.openAbout(); }},
             {"monitor setup", [this] { ui.openMonitorSetup(); }}}) {
        SCOPED_TRACE(name);
        QRect shown;
        // Queued before open(), which does not return while its modal dialog is up; the timer
        // fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            QWidget *d = QApplication::activeModalWidget();
            // Without a dialog `shown` stays an invalid rectangle, and the assertion after open()
            // reports it.
            if (!d)
                return;
            shown = d->frameGeometry();
            // Pressing the button ends the dialog and lets open() return. The search stops at the
            // first match, as the dialog's widgets may not outlast the click.
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->text() == QLatin1String("&Cancel") || b->text() == QLatin1String("&Close"))
                    return b->click();
        });
        open();
        ASSERT_TRUE(shown.isValid());
        EXPECT_LE((shown.center() - middle).manhattanLength(), 4) << shown.x() << "," << shown.y(); // rounding of odd sizes
    }
}

TEST_F(WindowsTest, BufferSizeDialogTakesOnlyOneToFiveHundred)
{
    load(kTwo);
    // The dialog is never executed; the test fills in its entry and calls accept() itself, so no
    // event loop is needed.
    corvd::windows::BufferSizeDialog dialog(ui.engineView(), ui.logModel(), ui.logWindow());
    EXPECT_EQ(dialog.entry->text(), QStringLiteral("75"));
    // The nearest values outside the range on both sides, then text that is no number, and an
    // empty entry.
    for (const char *bad : {"0", "501", "word", ""}) {
        // Emptied for each value, so that a count of 1 means one message for this value alone.
        boxes.shown.clear();
        dialog.entry->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(dialog.accept(false)) << bad;
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Value must be numerical (1-500)!"));
        EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Invalid Value"));
    }
    // Gives the buffers something to lose: accepting a new size empties them and the list.
    engine->writeLog(corvd::LogKind::System, QStringLiteral("before"), 0);
    dialog.entry->setText(QStringLiteral("500"));
    EXPECT_TRUE(dialog.accept(false));
    // Brings in lines that still wait, so the empty list below shows that "before" was dropped and
    // not merely late.
    ui.refresh();
    EXPECT_EQ(engine->logger().bufferSize(), 500);
    EXPECT_EQ(registry->value(QStringLiteral("Daemon"), QStringLiteral("BufferSize")), QStringLiteral("500"));
    EXPECT_EQ(ui.logModel().rowCount(), 0);
    EXPECT_TRUE(engine->logger().totalLog().empty());
}

TEST_F(WindowsTest, MonitorRowsFollowTheDirwatchers)
{
    load(QByteArray());
    ui.menuItem(QStringLiteral("mnuMonitor"))->trigger();
    EXPECT_TRUE(ui.logModel().hasPending() || ui.logModel().rowCount() > 0);
    EXPECT_FALSE(engine->st.monitorVisible);
    // Triggering a checkable entry ticks it by itself, so a refused request has to take the tick
    // away again.
    EXPECT_FALSE(ui.menuItem(QStringLiteral("mnuMonitor"))->isChecked());
    EXPECT_TRUE(engine->logger().totalLog().back().Message == QStringLiteral("There are no Dirwatchers defined!"));

    load("[off]\r\nInterval=30\r\nTrigger=TIME\r\nEnabled=0\r\n");
    // The toolbar is the second way to the monitor and is refused in the same manner, here because
    // the only dirwatcher has Enabled=0.
    ui.toolbarAction(QStringLiteral("monitor"));
    EXPECT_EQ(engine->logger().totalLog().back().Message, QStringLiteral("There are no Dirwatchers enabled!"));
    EXPECT_FALSE(ui.monitorWindow()->isVisible());

    // Stored before the load so that the monitor is laid out from it.
    registry->setValue(QStringLiteral("Daemon"), QStringLiteral("MonitorSetup"), QStringLiteral("01101001"));
    load(kTwo);
    ui.toolbarAction(QStringLiteral("monitor"));
    ASSERT_TRUE(ui.monitorWindow()->isVisible());
    EXPECT_TRUE(ui.menuItem(QStringLiteral("mnuMonitor"))->isChecked());
    auto &m = ui.monitorModel();
    // Alpha and beta; gamma has Enabled=0 and gets no row.
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.columnCount(), 4);
    engine->updateMonitor(0, corvd::MonitorState::Active, QStringLiteral("Processing"), {}, QStringLiteral("Sleep"));
    // A dirwatcher's log line also becomes the message of its monitor row, with no refresh in
    // between.
    engine->writeLog(corvd::LogKind::dirwatcher(0), QStringLiteral("slept"), 0);
    EXPECT_EQ(m.field(0, corvd::windows::MonitorModel::Status), QStringLiteral("Processing"));
    EXPECT_EQ(m.field(0, corvd::windows::MonitorModel::Message), QStringLiteral("slept"));
    EXPECT_NE(m.field(0, corvd::windows::MonitorModel::Timestamp), corvd::windows::MonitorModel::kNoTime);

    // Closing and asking again shows it at once; updates stop while hidden.
    ui.monitorWindow()->close();
    EXPECT_FALSE(engine->st.monitorVisible);
    engine->updateMonitor(0, corvd::MonitorState::Idle, QStringLiteral("Idle"));
    // The row keeps its old status because the update came while the monitor was hidden.
    EXPECT_EQ(m.field(0, corvd::windows::MonitorModel::Status), QStringLiteral("Processing"));
    ui.menuItem(QStringLiteral("mnuMonitor"))->trigger();
    EXPECT_TRUE(ui.monitorWindow()->isVisible());
    // Showing the monitor again sets the rows up afresh: neither the old "Processing" nor the
    // missed "Idle" is left.
    EXPECT_EQ(m.field(0, corvd::windows::MonitorModel::Status), QStringLiteral("Enabled"));
}

TEST_F(WindowsTest, TrayTooltipFollowsLogLinesOnlyWhileProcessing)
{
    load(kTwo);
    const QString before = ui.trayTooltipText();
    engine->writeLog(corvd::LogKind::System, QStringLiteral("idle line"), 0);
    // No refresh is needed here: the tooltip is set, or left alone, as the line is written.
    EXPECT_EQ(ui.trayTooltipText(), before);
    engine->processing().controlProcessing(corvd::Processing::Control::Start);
    EXPECT_EQ(ui.menuItem(QStringLiteral("mnuStartStop"))->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(ui.logWindow()->action(QStringLiteral("start"))->isEnabled());
    engine->writeLog(corvd::LogKind::System, QString(100, QLatin1Char('y')), 0);
    // The tooltip holds 63 characters at most, so the line of 100 is cut, not refused.
    EXPECT_EQ(ui.trayTooltipText(), QString(63, QLatin1Char('y')));
    engine->processing().controlProcessing(corvd::Processing::Control::Stop);
    EXPECT_EQ(ui.menuItem(QStringLiteral("mnuStartStop"))->text(), QStringLiteral("Start"));
}

TEST_F(WindowsTest, ClosingOrMinimizingTheLogWindowOnlyHidesIt)
{
    ui.showMainWindow(true);
    ASSERT_TRUE(ui.logWindow()->isVisible());
    ui.logWindow()->close();
    EXPECT_FALSE(ui.logWindow()->isVisible());
    // Closing the window must not set off the end of the program; the engine goes on without it.
    EXPECT_FALSE(engine->processing().ending());
}
