// The real corv on a private X server, driven with XTest keys as a user
// drives it: a configuration path with blanks is taken whole, the menus
// open on their access keys, and a hot folder edited in the window and
// saved is what the real corvd then runs.
#include "platform/X11Keys.h"
#include "platform/X11Windows.h"
#include "tests/support/DesktopEntry.h"
#include "tests/support/RealDaemon.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XServer.h"

#include <QDir>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <X11/Xlib.h>

using corvane::platform::KeyStroke;
using corvane::platform::ModAlt;
using corvane::platform::ModCtrl;
using corvane::platform::X11Windows;

namespace {

const QString kMain = QStringLiteral("Velmora \u00B7 Corvane v5.4 \u00B7 Configuration Manager");
const QString kSaved = QStringLiteral("Settings Saved");

QString corvProgram() { return QDir(QStringLiteral(CORVANE_BIN_DIR)).absoluteFilePath(QStringLiteral("corv")); }

KeyStroke key(const char *name, int modifiers = 0) { return {QString::fromLatin1(name), true, modifiers}; }
KeyStroke chr(QChar c, int modifiers = 0) { return {QString(c), false, modifiers}; }

// One corv on the test program's X server, its system and settings folders
// below `dir`.
class CorvOnX {
public:
    CorvOnX(const corvtest::XServer &x, const QString &dir) : display_(x.display())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_SYSTEM_DIR"), dir + QStringLiteral("/manager-system"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/xdg"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
        corv.setProcessEnvironment(env);
        corv.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~CorvOnX()
    {
        if (corv.state() != QProcess::NotRunning) {
            corv.kill();
            corv.waitForFinished();
        }
    }

    // Starts corv on `config` and waits for its main window. Skips the
    // test when the display number is held by another X server: abstract
    // X sockets are shared by every Xvfb in this network namespace, also
    // those of other sandboxes on the machine, and one of them on our
    // display number takes the manager's connection.
    void start(const QString &config)
    {
        corv.start(corvProgram(), {config});
        ASSERT_TRUE(corv.waitForStarted()) << corv.errorString().toStdString();
        if (waitForWindow(kMain))
            return;
        const QByteArray said = corv.readAll();
        if (corv.state() == QProcess::NotRunning && said.contains("could not connect to display"))
            GTEST_SKIP() << "the display number is taken by another X server: " << said.toStdString();
        FAIL() << "no main window: " << said.toStdString();
    }
    // Waits on the child between looks, so a manager that ends early ends
    // the wait.
    bool waitForWindow(const QString &title, int looks = 300)
    {
        for (int i = 0; i < looks && corv.state() == QProcess::Running; ++i) {
            if (X11Windows::windowExists(title, display_))
                return true;
            corv.waitForFinished(100);
        }
        return false;
    }
    bool type(const QString &title, const std::vector<KeyStroke> &strokes)
    {
        return corvane::platform::typeIntoWindow(title, strokes, display_);
    }
    // Without a window manager a key may arrive before the window has the
    // focus (the splash screen still holds it on a busy machine), so the
    // keys are pressed again until the window they open is there.
    bool typeUntilShown(const std::vector<KeyStroke> &strokes, const QString &shows)
    {
        for (int i = 0; i < 15; ++i) {
            if (!type(kMain, strokes))
                return false;
            if (waitForWindow(shows, 20))
                return true;
        }
        return false;
    }
    // Answers a box or dialog with a key until it has gone.
    bool dismiss(const QString &title, const KeyStroke &answer)
    {
        for (int i = 0; i < 50 && X11Windows::windowExists(title, display_); ++i) {
            type(title, {answer});
            corv.waitForFinished(200);
        }
        return !X11Windows::windowExists(title, display_);
    }
    // Exit is asked until the main window has gone, then the manager is
    // waited for: under the sanitizers its end (the leak check) takes
    // seconds on a busy machine.
    void exit()
    {
        for (int i = 0; i < 10 && corv.state() == QProcess::Running; ++i) {
            type(kMain, {chr(u'q', ModCtrl)});
            corv.waitForFinished(2000);
            if (!X11Windows::windowExists(kMain, display_))
                break;
        }
        corv.waitForFinished(120000);
    }

    QProcess corv;

private:
    QByteArray display_;
};

TEST(CorvOnX, ConfigurationPathWithBlanksIsTakenWhole)
{
    if (!QFileInfo(corvProgram()).isExecutable())
        GTEST_SKIP() << "corv not built";
    CORVTEST_REQUIRE_X_SERVER(x);
    QTemporaryDir tmp;
    const QString config = corvtest::writeFile(tmp.filePath(QStringLiteral("my configs/first job.ini")),
                                               ";\r\n[CONFIGURATION]\r\nDirwatchTitle=Blank path\r\n"
                                               "[Jobs]\r\nTrigger=TIME\r\nInterval=30\r\nEnabled=1\r\n");
    CorvOnX manager(*x, tmp.path());
    manager.start(config);
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
        return;

    // Save writes the whole configuration into the file the path names; a
    // second save is harmless.
    ASSERT_TRUE(manager.typeUntilShown({chr(u's', ModCtrl)}, kSaved));
    const QByteArray text = corvtest::readFile(config);
    EXPECT_TRUE(text.contains("DirwatchTitle=Blank path"));
    EXPECT_TRUE(text.contains("EncryptConfig=0")) << text.toStdString(); // written by the manager
    EXPECT_TRUE(text.contains("[Jobs]"));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("my configs/first"))));

    EXPECT_TRUE(manager.dismiss(kSaved, key("Return")));
    manager.exit();
    EXPECT_EQ(manager.corv.state(), QProcess::NotRunning);
    EXPECT_EQ(manager.corv.exitCode(), 0);
}

// Where the window manager would put a new window depends on the windows
// already there (the daemon's log window, say); the manager opens in the
// middle of the screen all the same, every time.
TEST(CorvOnX, MainWindowOpensInTheMiddleOfTheScreenAtEveryStart)
{
    if (!QFileInfo(corvProgram()).isExecutable())
        GTEST_SKIP() << "corv not built";
    CORVTEST_REQUIRE_WINDOW_MANAGER(x);
    QTemporaryDir tmp;
    const QString config = corvtest::writeFile(tmp.filePath(QStringLiteral("jobs.ini")),
                                               ";\r\n[CONFIGURATION]\r\nDirwatchTitle=Centred\r\n");
    QProcess other; // a window the window manager places first
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x.display()));
    other.setProcessEnvironment(env);
    other.start(QStringLiteral(CORVANE_BIN_DIR "/../tests/helpers/xwindow"), {QStringLiteral("Other")});
    ASSERT_TRUE(other.waitForReadyRead(10000) && other.readLine().startsWith("ready"));

    Display *dpy = XOpenDisplay(x.display().constData());
    ASSERT_NE(dpy, nullptr);
    const QPoint screenCentre(DisplayWidth(dpy, DefaultScreen(dpy)) / 2, DisplayHeight(dpy, DefaultScreen(dpy)) / 2);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        CorvOnX manager(x, tmp.path());
        manager.start(config);
        if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
            break;
        const Window client = X11Windows::find(dpy, kMain);
        ASSERT_NE(client, Window(0));
        const Window frame = corvtest::WindowManager::frameOf(dpy, client);
        XWindowAttributes f{}, c{};
        ASSERT_TRUE(XGetWindowAttributes(dpy, frame, &f) && XGetWindowAttributes(dpy, client, &c));
        // Placed before the window manager framed it: off the middle by no
        // more than the frame's own edges.
        const QPoint centre(f.x + f.width / 2, f.y + f.height / 2);
        EXPECT_LE(std::abs(centre.x() - screenCentre.x()), (f.width - c.width) / 2 + 1) << centre.x();
        EXPECT_LE(std::abs(centre.y() - screenCentre.y()), (f.height - c.height) / 2 + 1) << centre.y();
        manager.exit();
    }
    XCloseDisplay(dpy);
    other.kill(); // ends the window started above, by its process
    other.waitForFinished();
}

// The bundled example as run.sh sets it up, below `dir`, on a port of its
// own so that daemons of tests running side by side never meet.
QString writeExample(const QString &dir)
{
    for (const char *sub : {"hotfolder/in", "hotfolder/out", "logs", "system"})
        QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(sub));
    QByteArray text = corvtest::readFile(QStringLiteral(CORVANE_SOURCE_DIR "/examples/corv5.ini"));
    text.replace("@EXAMPLES@", dir.toUtf8());
    text.replace("RemoteAccessPort=7766", "RemoteAccessPort=" + corvtest::freeRemotePort());
    return corvtest::writeFile(dir + QStringLiteral("/my configs/first job.ini"), text);
}

TEST(CorvOnX, HotFolderEditedInTheWindowIsWhatTheDaemonRuns)
{
    if (!QFileInfo(corvProgram()).isExecutable() || !corvtest::RealDaemon::built())
        GTEST_SKIP() << "corv or corvd not built";
    CORVTEST_REQUIRE_X_SERVER(x);
    QTemporaryDir tmp;
    const QString ex = tmp.filePath(QStringLiteral("ex"));
    const QString config = writeExample(ex);
    const QString newFolder = ex + QStringLiteral("/new in");
    ASSERT_TRUE(QDir().mkpath(newFolder));
    CorvOnX manager(*x, tmp.path());
    manager.start(config);
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
        return;

    // The menus open on their access keys, and an entry's own key chooses
    // it. The first row also waits until the window takes keys.
    struct MenuKey {
        const char *menu, *entry;
        QString opens;
        KeyStroke close;
    };
    const MenuKey menus[] = {
        {"f", "s", kSaved, key("Return")},                                      // File, Save
        {"o", "o", QStringLiteral("Organize Dirwatchers"), key("Escape")},      // Options, Organize
        {"h", "a", QStringLiteral("About Velmora \u00B7 Corvane"), key("Escape")}, // Help, About
    };
    for (const MenuKey &m : menus) {
        SCOPED_TRACE(m.opens.toStdString());
        ASSERT_TRUE(manager.typeUntilShown({chr(QLatin1Char(*m.menu), ModAlt), chr(QLatin1Char(*m.entry))}, m.opens));
        ASSERT_TRUE(manager.dismiss(m.opens, m.close));
    }

    // The keyboard path a user takes to the hot folder's scan directory:
    // from the tab bar, which holds the focus first, into the Dirwatcher
    // list, down to "HotFolder", then along the tab order (the state box,
    // the four list buttons, description, trigger type, trigger picture,
    // interval, stable timer) into the scan directory; the new folder is
    // typed over the old one; then on past the browse button and the two
    // check boxes into the filter, which takes the README's ".pdf".
    std::vector<KeyStroke> keys = {key("Tab"), key("Down")};
    keys.insert(keys.end(), 11, key("Tab"));
    keys.push_back(chr(u'a', ModCtrl));
    for (QChar c : newFolder)
        keys.push_back(chr(c));
    keys.insert(keys.end(), 4, key("Tab"));
    keys.push_back(chr(u'a', ModCtrl));
    for (QChar c : QStringLiteral(".pdf"))
        keys.push_back(chr(c));
    keys.push_back(key("Tab"));
    ASSERT_TRUE(manager.type(kMain, keys));
    ASSERT_TRUE(manager.typeUntilShown({chr(u's', ModCtrl)}, kSaved));
    const QByteArray saved = corvtest::readFile(config);
    const QByteArray hotFolder = saved.mid(saved.indexOf("[HotFolder]"));
    ASSERT_TRUE(hotFolder.contains("ScanDirectory=" + newFolder.toUtf8() + "\r\n")) << saved.toStdString();
    ASSERT_TRUE(hotFolder.contains("InputFilter=.pdf\r\n")) << saved.toStdString();
    EXPECT_TRUE(manager.dismiss(kSaved, key("Return")));
    manager.exit();
    EXPECT_EQ(manager.corv.state(), QProcess::NotRunning);

    // The daemon watches the new folder, and only it, for PDF files.
    corvtest::writeFile(ex + QStringLiteral("/hotfolder/in/old.pdf"), "stays");
    corvtest::RealDaemon daemon(ex);
    daemon.start(config);
    ASSERT_TRUE(daemon.waitForOutput("AutoStarting - SystemTray")) << daemon.out.toStdString();
    corvtest::writeFile(newFolder + QStringLiteral("/notes.txt"), "stays");
    corvtest::writeFile(newFolder + QStringLiteral("/report 1.PDF"), "data");
    const QString moved = ex + QStringLiteral("/hotfolder/out/report 1.PDF");
    EXPECT_TRUE(daemon.waitFor([&] { return QFile::exists(moved) && daemon.out.contains("Done."); }))
        << daemon.out.toStdString();
    EXPECT_FALSE(QFile::exists(newFolder + QStringLiteral("/report 1.PDF")));
    EXPECT_TRUE(QFile::exists(newFolder + QStringLiteral("/notes.txt")));
    EXPECT_TRUE(QFile::exists(ex + QStringLiteral("/hotfolder/in/old.pdf")));
    EXPECT_FALSE(QFile::exists(ex + QStringLiteral("/hotfolder/out/old.pdf")));
    daemon.stop();
}

} // namespace

namespace {

// Ticking "Enable AutoStart" in a manager that runs with a system folder of
// its own writes an autostart entry whose daemon uses that folder, however
// odd its name, in place of an entry an older manager left; the daemon the
// entry starts reads its configuration there.
TEST(CorvOnX, AutostartEntryStartsTheDaemonOfTheManagersSystemFolder)
{
    if (!QFileInfo(corvProgram()).isExecutable() || !corvtest::RealDaemon::built())
        GTEST_SKIP() << "corv or corvd not built";
    CORVTEST_REQUIRE_X_SERVER(x);
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("my \"jobs\" 100% a\\b $HOME `x`"));
    const QString system = dir + QStringLiteral("/manager-system");
    const QString config = corvtest::writeFile(system + QStringLiteral("/corv5.ini"),
                                               ";\r\n[CONFIGURATION]\r\nAutoStart=0\r\n"
                                               "[Jobs]\r\nTrigger=TIME\r\nInterval=30\r\nEnabled=1\r\n");
    const QString entry = dir + QStringLiteral("/xdg/autostart/corvane-daemon.desktop");
    const QByteArray old = "[Desktop Entry]\nType=Application\nExec=\"/opt/old/corvd\"\n";
    corvtest::writeFile(entry, old);
    CorvOnX manager(*x, dir);
    manager.start(config);
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
        return;

    // From the tab bar, which holds the focus first, to the Global tab (the
    // second of three, whichever was shown), then back along the tab order
    // to "Enable AutoStart", the last control that takes the focus while
    // autostart is off; the space bar ticks it. Keys that went to the
    // splash screen are pressed again.
    bool written = false;
    for (int i = 0; i < 15 && !written; ++i) {
        ASSERT_TRUE(manager.type(kMain, {key("Left"), key("Left"), key("Right"), key("Tab", corvane::platform::ModShift), key("space")}));
        for (int look = 0; look < 20 && !written; ++look) {
            written = corvtest::readFile(entry) != old;
            manager.corv.waitForFinished(100);
        }
    }
    ASSERT_TRUE(written);
    const QStringList args = corvtest::desktopExecArguments(QString::fromUtf8(corvtest::readFile(entry)));
    ASSERT_EQ(args, (QStringList{QStringLiteral("/usr/bin/env"), QStringLiteral("CORVANE_SYSTEM_DIR=") + system,
                                 QFileInfo(corvtest::RealDaemon::program()).absoluteFilePath()}))
        << corvtest::readFile(entry).toStdString();

    // The command as the desktop runs it, asked for its usage: it names the
    // manager's configuration as its own.
    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("CORVANE_SYSTEM_DIR"));
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    daemon.setProcessEnvironment(env);
    daemon.start(args.first(), args.mid(1) << QStringLiteral("--help"));
    ASSERT_TRUE(daemon.waitForFinished(30000));
    EXPECT_TRUE(daemon.readAllStandardError().contains("default {inifile} = " + config.toUtf8()));
}

} // namespace
