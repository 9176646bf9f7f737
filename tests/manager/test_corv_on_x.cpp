// The real corv on a private X server: started on a configuration whose
// path holds blanks, it takes the whole path as its file, and Save writes
// there; Exit ends it.
#include "platform/X11Keys.h"
#include "platform/X11Windows.h"
#include "tests/support/Fixtures.h"
#include "tests/support/XServer.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using corvane::platform::KeyStroke;
using corvane::platform::X11Windows;

namespace {

QString corvProgram() { return QDir(QStringLiteral(CORVANE_BIN_DIR)).absoluteFilePath(QStringLiteral("corv")); }

// Waits on the child between looks, so a manager that ends early ends the wait.
bool waitForWindow(QProcess &corv, const QString &title, const QByteArray &display, int looks = 300)
{
    for (int i = 0; i < looks && corv.state() == QProcess::Running; ++i) {
        if (X11Windows::windowExists(title, display))
            return true;
        corv.waitForFinished(100);
    }
    return false;
}

TEST(CorvOnX, ConfigurationPathWithBlanksIsTakenWhole)
{
    if (!QFileInfo(corvProgram()).isExecutable())
        GTEST_SKIP() << "corv not built";
    CORVTEST_REQUIRE_X_SERVER(x);
    QTemporaryDir tmp;
    const QString config = corvtest::writeFile(tmp.filePath(QStringLiteral("my configs/first job.ini")),
                                               ";\r\n[CONFIGURATION]\r\nDirwatchTitle=Blank path\r\n"
                                               "[Jobs]\r\nTrigger=TIME\r\nInterval=30\r\nEnabled=1\r\n");
    QProcess corv;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_SYSTEM_DIR"), tmp.filePath(QStringLiteral("system")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x->display()));
    corv.setProcessEnvironment(env);
    corv.setProcessChannelMode(QProcess::MergedChannels);
    corv.start(corvProgram(), {config});
    ASSERT_TRUE(corv.waitForStarted());

    const QString main = QStringLiteral("Velmora \u00B7 Corvane v5.4 \u00B7 Configuration Manager");
    if (!waitForWindow(corv, main, x->display())) {
        const QByteArray said = corv.readAll();
        // Abstract X sockets are shared by every Xvfb in this network
        // namespace, also those of other sandboxes on the machine: one of
        // them on our display number takes the manager's connection.
        if (corv.state() == QProcess::NotRunning && said.contains("could not connect to display"))
            GTEST_SKIP() << "the display number is taken by another X server: " << said.toStdString();
        FAIL() << "no main window: " << said.toStdString();
    }
    // Save writes the whole configuration into the file the path names.
    // Without a window manager the key may arrive before the window has the
    // focus (the splash screen still holds it on a busy machine), so Ctrl+S
    // is pressed again until the box answers; a second save is harmless.
    bool saved = false;
    for (int i = 0; i < 15 && !saved; ++i) {
        ASSERT_TRUE(corvane::platform::typeIntoWindow(
            main, {KeyStroke{QStringLiteral("s"), false, corvane::platform::ModCtrl}}, x->display()));
        saved = waitForWindow(corv, QStringLiteral("Settings Saved"), x->display(), 20);
    }
    ASSERT_TRUE(saved);
    const QByteArray text = corvtest::readFile(config);
    EXPECT_TRUE(text.contains("DirwatchTitle=Blank path"));
    EXPECT_TRUE(text.contains("EncryptConfig=0")) << text.toStdString(); // written by the manager
    EXPECT_TRUE(text.contains("[Jobs]"));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("my configs/first"))));

    // Without a window manager a key may reach a window before it takes the
    // focus: the box is answered until it has gone, Exit asked until the
    // manager has ended.
    const QString box = QStringLiteral("Settings Saved");
    for (int i = 0; i < 50 && X11Windows::windowExists(box, x->display()); ++i) {
        corvane::platform::typeIntoWindow(box, {KeyStroke{QStringLiteral("Return"), true, 0}}, x->display());
        corv.waitForFinished(200);
    }
    for (int i = 0; i < 10 && corv.state() == QProcess::Running; ++i) {
        corvane::platform::typeIntoWindow(main, {KeyStroke{QStringLiteral("q"), false, corvane::platform::ModCtrl}},
                                          x->display());
        corv.waitForFinished(2000);
    }
    EXPECT_EQ(corv.state(), QProcess::NotRunning);
    EXPECT_EQ(corv.exitCode(), 0);
    if (corv.state() != QProcess::NotRunning) {
        corv.kill();
        corv.waitForFinished();
    }
}

} // namespace
