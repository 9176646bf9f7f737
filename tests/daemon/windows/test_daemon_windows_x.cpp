// The real corvd with its windows on a private X server: the log window
// comes up where start mode 1 puts it and shows the lines the daemon logs;
// without a notification area the daemon runs on and says so once.
#include "tests/support/RealDaemon.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServer.h"

#include <QProcessEnvironment>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <functional>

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

// Whether a window asks the window manager for `state` (_NET_WM_STATE).
bool hasState(Display *dpy, Window w, const char *state)
{
    const Atom want = XInternAtom(dpy, state, False);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                           &n, &after, &data) != Success || !data)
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
    EXPECT_TRUE(hasState(dpy, bar, "_NET_WM_STATE_ABOVE"));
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
