// "-install" and "-uninstall": the unit written into the test's own folder,
// the service user, systemctl, and values that must not reach a unit.
#include "daemon/Processing.h"
#include "daemon/Startup.h"
#include "tests/support/EngineFixture.h"

#include <QFile>

using namespace corvtest;

namespace {
class ServiceTest : public EngineFixture {
protected:
    QString unit(const QString &name = QStringLiteral("Corvane")) const
    {
        return path(QStringLiteral("systemd/%1.service").arg(name));
    }
    void set(const char *name, const QString &value)
    {
        registry->setValue(QStringLiteral("Daemon/Service"), QString::fromLatin1(name), value);
    }
};
} // namespace

TEST_F(ServiceTest, InstallWritesTheUnitCreatesTheUserAndEnablesAnAutomaticStart)
{
    set("StartupMode", QStringLiteral("Automatic"));
    engine->startup().checkCommandLine(QStringLiteral("-install"));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(engine->exitRequested()); // ends at once
    EXPECT_EQ(engine->exitCode(), 0);
    const QString text = QString::fromUtf8(readFile(unit()));
    EXPECT_TRUE(text.contains(QStringLiteral("User=corvane")));
    EXPECT_TRUE(text.contains(QStringLiteral("ExecStart=\"%1/corvd\"").arg(path(QStringLiteral("program")))));
    EXPECT_EQ(service.created, QStringList{QStringLiteral("corvane")});
    ASSERT_EQ(service.systemctlCalls.size(), 2u);
    EXPECT_EQ(service.systemctlCalls[0], QStringList{QStringLiteral("daemon-reload")});
    EXPECT_EQ(service.systemctlCalls[1], (QStringList{QStringLiteral("enable"), QStringLiteral("Corvane.service")}));
}

TEST_F(ServiceTest, ReinstallRemovesTheOldUnitFirstAndUninstallRemovesIt)
{
    writeFile(unit(), "old");
    service.users << QStringLiteral("corvane");
    engine->startup().checkCommandLine(QStringLiteral("-install"));
    ASSERT_GE(service.systemctlCalls.size(), 1u);
    EXPECT_EQ(service.systemctlCalls[0].first(), QStringLiteral("disable"));
    EXPECT_TRUE(service.created.isEmpty());
    EXPECT_NE(readFile(unit()), QByteArray("old"));

    rebuild();
    service.systemctlCalls.clear();
    engine->startup().checkCommandLine(QStringLiteral("-uninstall"));
    EXPECT_FALSE(QFile::exists(unit()));
    EXPECT_TRUE(engine->exitRequested());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ServiceTest, BadValuesAreRefusedAndNothingIsWritten)
{
    for (const auto &[name, value] : {std::pair{"ServiceName", QStringLiteral("../../etc/evil")},
                                      {"DisplayName", QStringLiteral("x\n[Service]\nExecStartPre=/bin/sh")}}) {
        SCOPED_TRACE(name);
        rebuild();
        boxes.shown.clear();
        registry->remove(QStringLiteral("Daemon/Service"), QStringLiteral("ServiceName"));
        registry->remove(QStringLiteral("Daemon/Service"), QStringLiteral("DisplayName"));
        set(name, value);
        engine->startup().checkCommandLine(QStringLiteral("-install"));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, QStringLiteral("SERVICE ERROR"));
        EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("ERROR-SERVICE: Corvane Service Error: ")));
        EXPECT_TRUE(engine->exitRequested());
        EXPECT_EQ(engine->exitCode(), 1);
        EXPECT_FALSE(QDir(path(QStringLiteral("systemd"))).exists() && !QDir(path(QStringLiteral("systemd"))).isEmpty());
        EXPECT_TRUE(service.systemctlCalls.empty());
    }
}

TEST_F(ServiceTest, TheBuildWithoutServiceSupportTouchesNothing)
{
    rebuild(false);
    engine->startup().checkCommandLine(QStringLiteral("-install"));
    EXPECT_TRUE(engine->exitRequested());
    EXPECT_FALSE(QFile::exists(unit()));
    EXPECT_TRUE(service.systemctlCalls.empty());
}

TEST_F(ServiceTest, StartModeServiceStaysStoppedWhenSystemdDidNotStartIt)
{
    qunsetenv("NOTIFY_SOCKET");
    writeFile(path(QStringLiteral("c.ini")), "; test\r\n[CONFIGURATION]\r\nAutoStart=1\r\nAutoStartState=3\r\n"
                                             "[a]\r\nInterval=30\r\nTrigger=TIME\r\nEnabled=1\r\n");
    engine->startup().processRunningTwice = [](const QString &) { return false; };
    engine->startup().initDaemon(path(QStringLiteral("c.ini")));
    engine->startup().autoStarting();
    EXPECT_FALSE(engine->st.processing);
    EXPECT_TRUE(ui.contains(QStringLiteral("AutoStarting - Service")));
}
