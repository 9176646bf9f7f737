// The real corvd with its windows on a private X server: the log window
// comes up where start mode 1 puts it and shows the lines the daemon logs;
// without a notification area the daemon runs on and says so once. Under a
// window manager, saving and restoring the windows' places moves none, and
// the icon menu's "Configuration Manager" brings the open manager forward.
#include "platform/X11Keys.h"
#include "platform/X11Windows.h"
#include "tests/support/RealDaemon.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcessEnvironment>
#include <QSettings>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// The top-level window whose name begins with `prefix`, 0 when none.
Window findWindow(Display *dpy, Window w, const char *prefix)
{
    char *name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        const bool match = std::strncmp(name, prefix, std::strlen(prefix)) == 0;
        XFree(name);
        if (match)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i)
        found = findWindow(dpy, children[i], prefix);
    if (children)
        XFree(children);
    return found;
}

// The daemon with its windows on `display`, its folders below `tmp`.
void startOnX(corvtest::RealDaemon &daemon, const QTemporaryDir &tmp, const QByteArray &display, const QString &config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_SYSTEM_DIR"), tmp.filePath(QStringLiteral("system")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    daemon.process.setProcessEnvironment(env);
    daemon.process.start(corvtest::RealDaemon::program(), {config});
}

// A connection to `display`, tried again while the daemon starts up.
Display *openDisplay(QProcess &daemon, const QByteArray &display)
{
    Display *dpy = XOpenDisplay(display.constData());
    for (int i = 0; !dpy && i < 20; ++i) {
        daemon.waitForFinished(100);
        dpy = XOpenDisplay(display.constData());
    }
    return dpy;
}

// Whether the atom list `property` of a window holds `value`: a state it
// asks the window manager for (_NET_WM_STATE), its type (_NET_WM_WINDOW_TYPE).
bool listsAtom(Display *dpy, Window w, const char *property, const char *value)
{
    const Atom want = XInternAtom(dpy, value, False);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, property, False), 0, 64, False, XA_ATOM, &type, &format, &n,
                           &after, &data) != Success || !data)
        return false;
    bool found = false;
    for (unsigned long i = 0; i < n; ++i)
        found = found || reinterpret_cast<Atom *>(data)[i] == want;
    XFree(data);
    return found;
}

// Pixels drawn in the green of information lines below the toolbars.
int greenTextPixels(Display *dpy, Window w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable)
        return 0;
    XImage *img = XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!img)
        return 0;
    int count = 0;
    for (int y = a.height / 3; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
            count += (g > 80 && g > r + 50 && g > b + 50) ? 1 : 0;
        }
    XDestroyImage(img);
    return count;
}

} // namespace

// A private X server goes on as it was when its last client leaves: a
// server that reset itself then would turn away a program connecting at
// that moment, whenever a test's look at the windows was the last client.
TEST(PrivateXServer, KeepsItsStateWhenItsLastClientLeaves)
{
    if (!corvtest::XServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    corvtest::XServer x;
    ASSERT_TRUE(x.start()) << x.failure().toStdString();
    Display *first = XOpenDisplay(x.display().constData());
    ASSERT_NE(first, nullptr);
    const unsigned char mark[] = "kept";
    XChangeProperty(first, DefaultRootWindow(first), XInternAtom(first, "CORVTEST_MARK", False), XA_STRING, 8,
                    PropModeReplace, mark, 4);
    XCloseDisplay(first); // the last client leaves

    Display *second = nullptr;
    for (int i = 0; i < 50 && !second; ++i) // a resetting server turns clients away meanwhile
        second = XOpenDisplay(x.display().constData());
    ASSERT_NE(second, nullptr);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom name = XInternAtom(second, "CORVTEST_MARK", True); // None once the server has reset
    if (name != None)
        XGetWindowProperty(second, DefaultRootWindow(second), name, 0, 16, False, XA_STRING, &type, &format, &n,
                           &after, &data);
    EXPECT_EQ(data ? QByteArray(reinterpret_cast<const char *>(data), int(n)) : QByteArray(), QByteArray("kept"));
    if (data)
        XFree(data);
    XCloseDisplay(second);
}

TEST(DaemonWindowsOnX, LogWindowShowsTheLinesTheDaemonLogs)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    CORVTEST_REQUIRE_X_SERVER(x);
    QTemporaryDir tmp;
    corvtest::RealDaemon daemon(tmp.path());
    const QString logs = tmp.filePath(QStringLiteral("logs"));
    const QString config = daemon.writeConfig(
        "AutoStart=1\r\nAutoStartState=1\r\nEnableLogging=1\r\nMaxLinesLogfile=0\r\nLogDirectory=" + logs.toUtf8()
            + "\r\nAutoLogInternalCommands=1\r\nEnableLogWindow=1\r\n",
        "[job]\r\nInterval=1\r\nTrigger=TIME\r\nScheduleType=NORMAL\r\nEnabled=1\r\n"
            + corvtest::commandLine("Comment", {"nothing to do"}) + "\r\n");

    // The stored placement, in twips: 15 twips to the pixel.
    corvtest::writeFile(tmp.filePath(QStringLiteral("system/registry.ini")),
                        "[Daemon]\nLogWindowLeft=150\nLogWindowTop=300\nLogWindowWidth=9000\nLogWindowHeight=6000\n"
                        "MessageWindowStatus=1\nMessageWindowOnTop=1\nMessageWindowLeft=300\nMessageWindowTop=7500\n"
                        "MessageWindowWidth=4500\n");
    startOnX(daemon, tmp, x->display(), config);
    ASSERT_TRUE(daemon.process.waitForStarted());

    Display *dpy = openDisplay(daemon.process, x->display());
    ASSERT_NE(dpy, nullptr);
    Window main = 0;
    int green = 0;
    // Waiting on the child between looks: start-up takes its two seconds.
    for (int i = 0; i < 300 && green < 20 && daemon.process.state() == QProcess::Running; ++i) {
        daemon.process.waitForFinished(100);
        main = findWindow(dpy, DefaultRootWindow(dpy), "Corvane Daemon v");
        if (main)
            green = greenTextPixels(dpy, main);
    }
    ASSERT_NE(main, Window(0)) << "no log window";
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, main, &a));
    EXPECT_EQ(a.width, 600);
    EXPECT_EQ(a.height, 400);
    Window child;
    int rx = 0, ry = 0;
    XTranslateCoordinates(dpy, main, DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
    EXPECT_EQ(rx, 10);
    EXPECT_EQ(ry, 20);
    EXPECT_GE(green, 20) << "no log line drawn in the log window";

    // The message bar: where it was stored, as wide, and above other windows.
    const Window bar = findWindow(dpy, DefaultRootWindow(dpy), "Corvane MessageBar");
    ASSERT_NE(bar, Window(0));
    ASSERT_TRUE(XGetWindowAttributes(dpy, bar, &a));
    EXPECT_EQ(a.width, 300);
    XTranslateCoordinates(dpy, bar, DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
    EXPECT_EQ(rx, 20);
    EXPECT_EQ(ry, 500);
    EXPECT_TRUE(listsAtom(dpy, bar, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
    XCloseDisplay(dpy);

    const QByteArray systemLog = corvtest::readFile(logs + QStringLiteral("/System.log"));
    EXPECT_EQ(systemLog.count("No notification area on this desktop"), 1) << systemLog.constData();
    daemon.stop();
    EXPECT_TRUE(corvtest::readFile(logs + QStringLiteral("/System.log")).contains("Program Stopped."));
}

TEST(DaemonWindowsOnX, IconDocksWhereTheDesktopHasANotificationArea)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    CORVTEST_REQUIRE_X_SERVER(x);
    // The stub notification area from tests/helpers, on the test's display.
    QProcess tray;
    QProcessEnvironment trayEnv = QProcessEnvironment::systemEnvironment();
    trayEnv.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x->display()));
    tray.setProcessEnvironment(trayEnv);
    tray.start(QStringLiteral(CORVANE_BIN_DIR "/../tests/helpers/traystub"), {});
    ASSERT_TRUE(tray.waitForReadyRead(10000)) << "tray stub did not start";
    ASSERT_TRUE(tray.readLine().startsWith("ready"));

    QTemporaryDir tmp;
    corvtest::RealDaemon daemon(tmp.path());
    const QString logs = tmp.filePath(QStringLiteral("logs"));
    const QString config = daemon.writeConfig(
        "AutoStart=1\r\nAutoStartState=2\r\nEnableLogging=1\r\nMaxLinesLogfile=0\r\nLogDirectory=" + logs.toUtf8() + "\r\n",
        "[job]\r\nInterval=1\r\nTrigger=TIME\r\nScheduleType=NORMAL\r\nEnabled=1\r\n"
            + corvtest::commandLine("Comment", {"nothing to do"}) + "\r\n");
    startOnX(daemon, tmp, x->display(), config);
    ASSERT_TRUE(daemon.process.waitForStarted());
    Display *dpy = openDisplay(daemon.process, x->display());
    ASSERT_NE(dpy, nullptr);

    bool docked = false, started = false;
    const QString systemLogPath = logs + QStringLiteral("/System.log");
    for (int i = 0; i < 300 && !(docked && started) && daemon.process.state() == QProcess::Running; ++i) {
        daemon.process.waitForFinished(100);
        tray.waitForReadyRead(0); // takes what the stub has written so far
        docked = docked || tray.readAll().contains("docked");
        started = corvtest::readFile(systemLogPath).contains("AutoStarting - SystemTray");
    }
    EXPECT_TRUE(docked);
    EXPECT_TRUE(started);
    // Start mode 2 keeps the log window hidden: the icon is the way in.
    const Window main = findWindow(dpy, DefaultRootWindow(dpy), "Corvane Daemon v");
    XWindowAttributes a{};
    EXPECT_FALSE(main && XGetWindowAttributes(dpy, main, &a) && a.map_state == IsViewable);
    daemon.stop();
    const QByteArray systemLog = corvtest::readFile(systemLogPath);
    EXPECT_FALSE(systemLog.contains("No notification area")) << systemLog.constData();
    XCloseDisplay(dpy);
    tray.kill(); // ends by its process, started above
    tray.waitForFinished();
}

// ------------------------------------------------------------ under a window manager

namespace {

// Where the window-manager frame around a client window stands on the screen.
QPoint framePosition(Display *dpy, Window client)
{
    Window child;
    int x = 0, y = 0;
    const Window frame = corvtest::WindowManager::frameOf(dpy, client);
    XTranslateCoordinates(dpy, frame, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return {x, y};
}

// A menu of the daemon is shown: a window of corvd's that the window
// manager leaves alone (as Qt shows its pop-up menus) and that is no
// tooltip.
bool menuShown(Display *dpy)
{
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
        return false;
    bool shown = false;
    for (unsigned i = 0; i < n && !shown; ++i) {
        XWindowAttributes a{};
        XClassHint hint{};
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable || !a.override_redirect
            || !XGetClassHint(dpy, children[i], &hint))
            continue;
        shown = hint.res_name && std::strcmp(hint.res_name, "corvd") == 0
            && !listsAtom(dpy, children[i], "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_TOOLTIP");
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    if (children)
        XFree(children);
    return shown;
}

// The daemon with its windows on a desktop of the simplest kind: a private
// X server with a window manager and a notification area, all ended with
// the test.
class DaemonOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!corvtest::RealDaemon::built())
            GTEST_SKIP() << "corvd not built";
        if (!corvtest::XServer::installed() || !corvtest::WindowManager::installed())
            GTEST_SKIP() << "Xvfb or openbox is not installed";
        ASSERT_TRUE(x.start()) << x.failure().toStdString();
        ASSERT_TRUE(wm.start(x.display())) << wm.failure().toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x.display()));
        tray.setProcessEnvironment(env);
        tray.start(QStringLiteral(CORVANE_BIN_DIR "/../tests/helpers/traystub"), {});
        ASSERT_TRUE(tray.waitForReadyRead(10000)) << "tray stub did not start";
        ASSERT_TRUE(tray.readLine().startsWith("ready"));
        dpy = XOpenDisplay(x.display().constData());
        ASSERT_NE(dpy, nullptr);
        // Windows come and go while they are looked at (a menu closes): a
        // look at one that has gone finds nothing, and the test goes on.
        previousHandler = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    void TearDown() override
    {
        if (daemon)
            daemon->stop();
        if (dpy) {
            XCloseDisplay(dpy);
            XSetErrorHandler(previousHandler);
        }
        if (tray.state() != QProcess::NotRunning) {
            tray.kill(); // ends by its process, started above
            tray.waitForFinished();
        }
    }

    // Starts corvd with its log window shown (start mode 1) and the window
    // settings `registry` (an INI text), and waits for the window and icon.
    void startDaemon(const QByteArray &registry)
    {
        daemon = std::make_unique<corvtest::RealDaemon>(tmp.path());
        const QString config = daemon->writeConfig(
            "AutoStart=1\r\nAutoStartState=1\r\nEnableLogging=1\r\nMaxLinesLogfile=0\r\nLogDirectory="
                + tmp.filePath(QStringLiteral("logs")).toUtf8() + "\r\n",
            "[job]\r\nInterval=3600\r\nTrigger=TIME\r\nScheduleType=NORMAL\r\nEnabled=1\r\n"
                + corvtest::commandLine("Comment", {"nothing to do"}) + "\r\n");
        corvtest::writeFile(tmp.filePath(QStringLiteral("system/registry.ini")), registry);
        startOnX(*daemon, tmp, x.display(), config);
        ASSERT_TRUE(daemon->process.waitForStarted());
        ASSERT_TRUE(until([&] { return viewable(logWindow = findWindow(dpy, DefaultRootWindow(dpy), "Corvane Daemon v")); }))
            << "no log window";
        ASSERT_TRUE(until([&] { return !iconPosition().isNull(); })) << "the icon did not dock";
        ASSERT_TRUE(until([&] { return log().contains("Daemon initialized"); }));
    }

    // Waits on the daemon (or, before it runs, on the tray stub) between
    // looks, 100 ms each at most, so that a program that ends early ends
    // the wait.
    bool until(const std::function<bool()> &done, int looks = 200)
    {
        for (int i = 0; i < looks; ++i) {
            if (done())
                return true;
            QProcess &child = daemon && daemon->process.state() == QProcess::Running ? daemon->process : tray;
            if (child.state() != QProcess::Running)
                return done();
            child.waitForFinished(100);
        }
        return done();
    }
    bool viewable(Window w)
    {
        XWindowAttributes a{};
        return w && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
    }
    QByteArray log() const { return corvtest::readFile(tmp.filePath(QStringLiteral("logs/System.log"))); }
    std::string stored(const char *name) const
    {
        return QSettings(tmp.filePath(QStringLiteral("system/registry.ini")), QSettings::IniFormat)
            .value(QStringLiteral("Daemon/") + QLatin1String(name))
            .toString()
            .toStdString();
    }

    // Where the icon is: where it docked last (a reload docks it again).
    QPoint iconPosition()
    {
        tray.waitForReadyRead(0);
        while (tray.canReadLine()) {
            const QByteArray line = tray.readLine();
            if (line.startsWith("docked")) {
                const QList<QByteArray> f = line.trimmed().split(' ');
                icon = {f.value(1).toInt(), f.value(2).toInt()};
            }
        }
        return icon;
    }
    // Chooses the entry `position` (0 the first) of the icon's menu, with a
    // right click on the icon and the keys a user would press.
    void chooseFromTrayMenu(int position)
    {
        // The menu opens on the press; the release follows once it is there,
        // as a hand's would. A daemon still busy with the last entry's work
        // may let a click pass: the user clicks again.
        bool opened = false;
        for (int click = 0; click < 5 && !opened; ++click) {
            const QPoint at = iconPosition();
            XTestFakeMotionEvent(dpy, -1, at.x(), at.y(), CurrentTime);
            XTestFakeButtonEvent(dpy, 3, True, CurrentTime);
            XSync(dpy, False);
            opened = until([&] { return menuShown(dpy); }, 30);
            XTestFakeButtonEvent(dpy, 3, False, CurrentTime);
            XSync(dpy, False);
        }
        ASSERT_TRUE(opened) << "the menu did not open";
        std::vector<corvane::platform::KeyStroke> keys(size_t(position) + 1, {QStringLiteral("Down"), true, 0});
        keys.push_back({QStringLiteral("Return"), true, 0});
        corvane::platform::typeKeys(dpy, keys);
        XSync(dpy, False);
        ASSERT_TRUE(until([&] { return !menuShown(dpy); })) << "the menu did not close";
    }
    // The positions of the icon menu's entries.
    enum TrayEntry { About = 0, StartStop = 1, Monitor = 2, MessageBar = 3, Manager = 4, Reload = 5, Save = 6 };

    QTemporaryDir tmp;
    corvtest::XServer x;
    corvtest::WindowManager wm;
    QProcess tray;
    Display *dpy = nullptr;
    int (*previousHandler)(Display *, XErrorEvent *) = nullptr;
    std::unique_ptr<corvtest::RealDaemon> daemon;
    Window logWindow = 0;
    QPoint icon;
};

} // namespace

// Under a window manager a window's frame stands above and left of its
// inside: saving one position and restoring the other would move the
// windows at every save and reload.
TEST_F(DaemonOnDesktop, SaveAndReloadLeaveTheLogWindowAndTheMonitorWhereTheyWere)
{
    // 15 twips to the pixel: the log window's frame at 10, 20, the
    // monitor's at 200, 100.
    startDaemon("[Daemon]\nLogWindowLeft=150\nLogWindowTop=300\nLogWindowWidth=9000\nLogWindowHeight=6000\n"
                "MonitorSetup=11100000\nMonWindowLeft=3000\nMonWindowTop=1500\nMonWindowWidth=6000\n"
                "MonWindowHeight=4500\n");
    if (HasFatalFailure())
        return;
    const QPoint logAt(10, 20);
    ASSERT_TRUE(until([&] { return framePosition(dpy, logWindow) == logAt; }))
        << framePosition(dpy, logWindow).x() << "," << framePosition(dpy, logWindow).y();

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        chooseFromTrayMenu(Save);
        ASSERT_TRUE(until([&] { return log().count("Configuration saved") == round; }));
        EXPECT_EQ(stored("LogWindowLeft"), "150");
        EXPECT_EQ(stored("LogWindowTop"), "300");
        const qsizetype reloads = log().count("Reload complete");
        chooseFromTrayMenu(Reload);
        ASSERT_TRUE(until([&] { return log().count("Reload complete") > reloads; }));
    }
    EXPECT_EQ(framePosition(dpy, logWindow), logAt);

    // The monitor: its setup's "&Ok" stores the layout and shows it again.
    chooseFromTrayMenu(Monitor);
    Window monitor = 0;
    ASSERT_TRUE(until([&] { return viewable(monitor = findWindow(dpy, DefaultRootWindow(dpy), "Corvane Monitor")); }));
    const QPoint monitorAt(200, 100);
    ASSERT_TRUE(until([&] { return framePosition(dpy, monitor) == monitorAt; }));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(corvane::platform::typeIntoWindow(QStringLiteral("Corvane Monitor"),
                                                      {{QStringLiteral("l"), false, corvane::platform::ModCtrl}},
                                                      x.display()));
        ASSERT_TRUE(until([&] {
            return viewable(findWindow(dpy, DefaultRootWindow(dpy), "Setup Corvane Monitor"));
        }));
        ASSERT_TRUE(corvane::platform::typeIntoWindow(QStringLiteral("Setup Corvane Monitor"),
                                                      {{QStringLiteral("o"), false, corvane::platform::ModAlt}},
                                                      x.display()));
        ASSERT_TRUE(until([&] { return !viewable(findWindow(dpy, DefaultRootWindow(dpy), "Setup Corvane Monitor")); }));
        EXPECT_EQ(stored("MonWindowLeft"), "3000");
        EXPECT_EQ(stored("MonWindowTop"), "1500");
    }
    EXPECT_EQ(framePosition(dpy, monitor), monitorAt);
}

namespace {

const char *const kManagerProgram = CORVANE_BIN_DIR "/corv";

// How many processes run the program file `path` for the system folder
// `systemDir`. Other tests running side by side start managers of their
// own, for folders of their own: those are not counted.
int processesRunning(const QString &path, const QString &systemDir)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QByteArray ours = "CORVANE_SYSTEM_DIR=" + systemDir.toLocal8Bit();
    int n = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QString proc = QStringLiteral("/proc/") + pid;
        if (QFile::symLinkTarget(proc + QStringLiteral("/exe")) != target)
            continue;
        QFile environ(proc + QStringLiteral("/environ"));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(ours))
            ++n;
    }
    return n;
}

} // namespace

// One manager runs per system folder; the daemon's entry for it brings the
// one that runs to the front rather than start a second that would only say
// it cannot run, and says so where it cannot reach it.
TEST_F(DaemonOnDesktop, TheMenusConfigurationManagerBringsTheOpenManagerForward)
{
    if (!QFileInfo(QString::fromLatin1(kManagerProgram)).isExecutable())
        GTEST_SKIP() << "corv not built";
    startDaemon("[Daemon]\nLogWindowLeft=0\nLogWindowTop=0\nLogWindowWidth=9000\nLogWindowHeight=6000\n");
    if (HasFatalFailure())
        return;
    // The manager of the daemon's system folder.
    QProcess manager;
    auto startManager = [&](const QByteArray &display) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_SYSTEM_DIR"), tmp.filePath(QStringLiteral("system")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("xdg")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        manager.setProcessEnvironment(env);
        manager.setProcessChannelMode(QProcess::MergedChannels);
        manager.start(QString::fromLatin1(kManagerProgram), {tmp.filePath(QStringLiteral("corv5.ini"))});
        return manager.waitForStarted();
    };
    ASSERT_TRUE(startManager(x.display()));
    Window managerWindow = 0;
    ASSERT_TRUE(until([&] { return viewable(managerWindow = findWindow(dpy, DefaultRootWindow(dpy), "Velmora")); }));

    // The log window in front of it, as after a look at the log.
    corvane::platform::X11Windows::requestActivation(dpy, logWindow);
    ASSERT_TRUE(until([&] { return corvane::platform::X11Windows::activeWindow(dpy) == logWindow; }));
    chooseFromTrayMenu(Manager);
    EXPECT_TRUE(until([&] { return corvane::platform::X11Windows::activeWindow(dpy) == managerWindow; }));
    EXPECT_TRUE(log().contains("Start Configuration Manager"));
    EXPECT_EQ(processesRunning(QString::fromLatin1(kManagerProgram), tmp.filePath(QStringLiteral("system"))), 1);

    // A manager on another display is out of reach: the daemon says so and
    // starts no second one.
    manager.kill(); // ends the one started above, by its process
    manager.waitForFinished();
    corvtest::XServer other;
    ASSERT_TRUE(other.start()) << other.failure().toStdString();
    ASSERT_TRUE(startManager(other.display()));
    ASSERT_TRUE(until([&] { return corvane::platform::X11Windows::windowExists(
                                       QStringLiteral("Velmora \u00B7 Corvane v5.4 \u00B7 Configuration Manager"),
                                       other.display()); }))
        << (manager.waitForFinished(1000) ? "the manager ended: " : "the manager runs: ")
        << manager.readAll().toStdString();
    chooseFromTrayMenu(Manager);
    EXPECT_TRUE(until([&] { return log().contains("Its window could not be brought to the front"); }))
        << log().constData();
    EXPECT_EQ(processesRunning(QString::fromLatin1(kManagerProgram), tmp.filePath(QStringLiteral("system"))), 1);
    manager.kill();
    manager.waitForFinished();
}
