// "-install" and "-uninstall": the unit written into the test's own folder,
// the service user, systemctl, and values that must not reach a unit.
#include "common/Registry.h"
#include "core/Protocol.h"
#include "core/RemoteClient.h"
#include "core/RemoteConfig.h"
#include "daemon/Processing.h"
#include "daemon/Startup.h"
#include "daemon/State.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RealDaemon.h"
#include "tests/support/SampleConfig.h"
#include "tests/support/XServer.h"
#include "platform/X11Keys.h"
#include "platform/X11Windows.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

TEST_F(ServiceTest, EachStartModeEnablesDisablesOrLeavesTheUnit)
{
    const struct {
        const char *mode;
        QStringList last; // the last systemctl call
    } cases[] = {
        {"Automatic", {QStringLiteral("enable"), QStringLiteral("Corvane.service")}},
        {"Disabled", {QStringLiteral("disable"), QStringLiteral("Corvane.service")}},
        {"Manual", {QStringLiteral("daemon-reload")}},
        {"", {QStringLiteral("daemon-reload")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        QFile::remove(unit());
        service.systemctlCalls.clear();
        set("StartupMode", QString::fromLatin1(c.mode));
        rebuild();
        engine->startup().checkCommandLine(QStringLiteral("-install"));
        EXPECT_TRUE(boxes.shown.empty());
        ASSERT_FALSE(service.systemctlCalls.empty());
        EXPECT_EQ(service.systemctlCalls.back(), c.last);
    }
}

TEST_F(ServiceTest, InstallGivesTheServiceItsFoldersAndRefusesFoldersItWouldShare)
{
    const QString logs = path(QStringLiteral("logs"));
    writeFile(path(QStringLiteral("system/corv5.ini")),
              ";\r\n[CONFIGURATION]\r\nLogDirectory=" + logs.toUtf8() + "\r\nEnableLogging=1\r\n");
    writeFile(logs + QStringLiteral("/System.log"), "[old] line\r\n");
    writeFile(logs + QStringLiteral("/2026/12/17/DW1_a.log"), "[old] line\r\n");
    QFile::setPermissions(path(QStringLiteral("system/corv5.ini")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    engine->startup().checkCommandLine(QStringLiteral("-install"));
    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown[0].text.toStdString();
    ASSERT_TRUE(QFile::exists(unit()));
    // Folders keep their group for files saved there later; files are the
    // group's to read and write, also the configuration saved private.
    for (const QString &folder : {path(QStringLiteral("system")), logs, logs + QStringLiteral("/2026/12/17")}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & (S_ISGID | S_IRWXG), S_ISGID | S_IRWXG) << folder.toStdString();
    }
    for (const QString &file : {path(QStringLiteral("system/corv5.ini")), logs + QStringLiteral("/System.log"),
                                logs + QStringLiteral("/2026/12/17/DW1_a.log")}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & (S_IRGRP | S_IWGRP), S_IRGRP | S_IWGRP) << file.toStdString();
    }

    // A folder that holds other things, or a link, is not given away, and
    // nothing is installed.
    for (const auto &[place, entry] : {std::pair{"system", "notes.txt"}, std::pair{"logs", "other/app.log"}}) {
        SCOPED_TRACE(entry);
        const QString foreign = path(QStringLiteral("%1/%2").arg(QLatin1String(place), QLatin1String(entry)));
        writeFile(foreign, "not ours");
        QFile::remove(unit());
        boxes.shown.clear();
        rebuild();
        engine->startup().checkCommandLine(QStringLiteral("-install"));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("which is not Corvane's")))
            << boxes.shown[0].text.toStdString();
        EXPECT_EQ(engine->exitCode(), 1);
        EXPECT_FALSE(QFile::exists(unit()));
        QFile::remove(foreign);
        QDir(path(QStringLiteral("logs/other"))).removeRecursively();
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), logs + QStringLiteral("/passwd.log")));
    boxes.shown.clear();
    rebuild();
    engine->startup().checkCommandLine(QStringLiteral("-install"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("passwd.log")));

    // A folder right below "/" is never given away, not even made.
    const QString top = QStringLiteral("/corvane-service-test-%1").arg(::getpid());
    writeFile(path(QStringLiteral("system/corv5.ini")),
              ";\r\n[CONFIGURATION]\r\nLogDirectory=" + top.toUtf8() + "\r\nEnableLogging=1\r\n");
    boxes.shown.clear();
    rebuild();
    engine->startup().checkCommandLine(QStringLiteral("-install"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("is not given to the service user")));
    EXPECT_FALSE(QFileInfo::exists(top));
    QDir(top).removeRecursively();
    EXPECT_FALSE(QFile::exists(unit()));
}

TEST_F(ServiceTest, ReinstallRemovesTheOldUnitFirstAndUninstallRemovesIt)
{
    writeFile(unit(), "old");
    service.users << QStringLiteral("corvane");
    engine->startup().checkCommandLine(QStringLiteral("-install"));
    // What the old unit was is asked before it is stopped and removed.
    ASSERT_GE(service.systemctlCalls.size(), 4u);
    EXPECT_EQ(service.systemctlCalls[0].first(), QStringLiteral("is-enabled"));
    EXPECT_EQ(service.systemctlCalls[1].first(), QStringLiteral("is-active"));
    EXPECT_EQ(service.systemctlCalls[2],
              (QStringList{QStringLiteral("disable"), QStringLiteral("--now"), QStringLiteral("Corvane.service")}));
    EXPECT_TRUE(service.created.isEmpty());
    EXPECT_NE(readFile(unit()), QByteArray("old"));

    rebuild();
    service.systemctlCalls.clear();
    engine->startup().checkCommandLine(QStringLiteral("-uninstall"));
    EXPECT_FALSE(QFile::exists(unit()));
    EXPECT_TRUE(engine->exitRequested());
    EXPECT_TRUE(boxes.shown.empty());
}

namespace {

// Owner, group and mode of a folder and everything below it, by path.
std::map<std::string, std::tuple<uint, uint, uint>> ownersAndModes(const QString &folder)
{
    std::map<std::string, std::tuple<uint, uint, uint>> out;
    QStringList paths{folder};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString &p : paths) {
        struct stat st {};
        if (::lstat(QFile::encodeName(p).constData(), &st) == 0)
            out[p.toStdString()] = {st.st_uid, st.st_gid, st.st_mode & 07777};
    }
    return out;
}

} // namespace

// A step that fails after others have changed things puts every change
// back: the user made, the folders made and given, the new unit and its
// enabling, and the unit it replaced, enabled and started again.
TEST_F(ServiceTest, AFailedStepPutsBackWhatTheInstallChanged)
{
    const struct {
        const char *name;
        const char *failing;
        bool userThere, oldUnit;
    } cases[] = {
        {"daemon-reload fails for a new user", "daemon-reload", false, false},
        {"enable fails", "enable", true, false},
        {"daemon-reload fails on a reinstall", "daemon-reload", true, true},
    };
    const QString logs = path(QStringLiteral("system/logs"));
    writeFile(path(QStringLiteral("system/corv5.ini")),
              ";\r\n[CONFIGURATION]\r\nLogDirectory=" + logs.toUtf8() + "\r\nEnableLogging=1\r\n");
    set("StartupMode", QStringLiteral("Automatic"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path(QStringLiteral("systemd"))).removeRecursively();
        if (c.oldUnit)
            writeFile(unit(), "[Service]\nExecStart=/old/corvd\n");
        service.users = c.userThere ? QStringList{QStringLiteral("root"), QStringLiteral("corvane")}
                                    : QStringList{QStringLiteral("root")};
        service.removed.clear();
        service.systemctlCalls.clear();
        service.failVerb = QString::fromLatin1(c.failing);
        boxes.shown.clear();
        const auto before = ownersAndModes(path(QStringLiteral("system")));
        rebuild();
        engine->startup().checkCommandLine(QStringLiteral("-install"));

        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("systemctl %1").arg(QLatin1String(c.failing))))
            << boxes.shown[0].text.toStdString();
        EXPECT_FALSE(boxes.shown[0].text.contains(QStringLiteral("Not put back"))) << boxes.shown[0].text.toStdString();
        EXPECT_EQ(exitCode, 1);
        EXPECT_EQ(ownersAndModes(path(QStringLiteral("system"))), before);
        EXPECT_FALSE(QFileInfo::exists(logs));
        EXPECT_EQ(service.removed, c.userThere ? QStringList() : QStringList{QStringLiteral("corvane")});
        const auto &calls = service.systemctlCalls;
        const QStringList disableNew{QStringLiteral("disable"), QStringLiteral("Corvane.service")};
        EXPECT_EQ(std::count(calls.begin(), calls.end(), disableNew), QString(c.failing) == "enable" ? 1 : 0);
        if (c.oldUnit) {
            EXPECT_EQ(readFile(unit()), "[Service]\nExecStart=/old/corvd\n");
            ASSERT_GE(calls.size(), 2u);
            EXPECT_EQ(calls[calls.size() - 2], (QStringList{QStringLiteral("enable"), QStringLiteral("Corvane.service")}));
            EXPECT_EQ(calls.back(), (QStringList{QStringLiteral("start"), QStringLiteral("Corvane.service")}));
        } else {
            EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("systemd"))));
        }
    }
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
        EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("ERROR-SERVICE: %1 ").arg(QLatin1String(name))))
            << boxes.shown[0].text.toStdString();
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

// ---------------------------------------------------------------- installed

namespace {

// A user id and group id that no account has: the service user of the test.
std::pair<uint, uint> unusedIds()
{
    for (uint id = 64999; id > 60000; --id)
        if (!::getpwuid(id) && !::getgrgid(id))
            return {id, id};
    return {0, 0};
}

QString script(const QString &path, const QByteArray &text)
{
    writeFile(path, "#!/bin/sh\n" + text);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadOther | QFileDevice::ExeOther);
    return path;
}

// The real corvd run as root with a service switch, everything it touches
// below one temporary folder: the system folder `system`, the unit folder
// `systemd`, and on PATH a "getent" that knows the service user by ids no
// account has (the machine's user database stays as it is) and a
// "systemctl" that notes its arguments and fails, as systemctl does, for
// the commands failSystemctl names.
class ServiceSwitch {
public:
    ServiceSwitch()
    {
        std::tie(uid, gid) = unusedIds();
        // Every user may pass through the test's folder, as through /etc.
        QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        const QString bin = tmp.filePath(QStringLiteral("bin"));
        script(bin + QStringLiteral("/getent"),
               QStringLiteral("[ \"$1 $2\" = \"passwd corvane\" ] && echo corvane:x:%1:%2::/nonexistent:/usr/sbin/nologin"
                              " && exit 0\nexec /usr/bin/getent \"$@\"\n")
                   .arg(uid)
                   .arg(gid)
                   .toUtf8());
        const QByteArray dir = tmp.path().toUtf8();
        script(bin + QStringLiteral("/systemctl"),
               "echo \"$@\" >> '" + dir + "/systemctl.log'\n"
               "if [ -e '" + dir + "'/fail-\"$1\" ]; then echo \"Failed to $1: Host is down\" >&2; exit 1; fi\n");
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_SYSTEM_DIR"), system);
        env.insert(QStringLiteral("CORVANE_SYSTEMD_DIR"), systemd);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("NOTIFY_SOCKET"));
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    }
    static QString skipReason()
    {
        if (::geteuid() != 0)
            return QStringLiteral("needs root to install");
        if (!RealDaemon::built())
            return QStringLiteral("corvd not built");
        if (unusedIds().first == 0)
            return QStringLiteral("no free user id");
        return {};
    }

    // The system folder's configuration with these [CONFIGURATION] lines.
    QString writeConfig(const QByteArray &lines)
    {
        return writeFile(system + QStringLiteral("/corv5.ini"), ";\r\n[CONFIGURATION]\r\n" + lines);
    }
    void failSystemctl(const char *command) { writeFile(tmp.filePath(QStringLiteral("fail-%1").arg(command)), ""); }
    QString systemctlLog() const { return QString::fromUtf8(readFile(tmp.filePath(QStringLiteral("systemctl.log")))); }
    QString unit() const { return systemd + QStringLiteral("/Corvane.service"); }

    // Runs corvd with `switchText` to its end; its standard output and
    // error in `out` and `err`.
    int run(const QString &switchText)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(RealDaemon::program(), {switchText});
        if (!p.waitForFinished(60000))
            return -1;
        out = QString::fromLocal8Bit(p.readAllStandardOutput());
        err = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QTemporaryDir tmp;
    const QString system = tmp.filePath(QStringLiteral("state/system"));
    const QString systemd = tmp.filePath(QStringLiteral("systemd"));
    uint uid = 0, gid = 0;
    QProcessEnvironment env;
    QString out, err;
};

} // namespace

#define SKIP_UNLESS_SERVICE_SWITCH_RUNS()                                                                        \
    if (const QString why = ServiceSwitch::skipReason(); !why.isEmpty())                                       \
    GTEST_SKIP() << why.toStdString()

// What the daemon and the manager write into the system folder themselves
// is Corvane's: a folder where both have run is given to the service, and
// so is it again when -install runs once more.
TEST(ServiceAsInstalled, TheProgramsOwnFilesAreGivenToTheService)
{
    SKIP_UNLESS_SERVICE_SWITCH_RUNS();
    ServiceSwitch sw;
    const QString config = sw.writeConfig("RemoteAccessPort=" + freeRemotePort() + "\r\n");
    RealDaemon daemon(sw.tmp.filePath(QStringLiteral("state")));
    daemon.start(config);
    ASSERT_TRUE(daemon.waitForOutput("Daemon initialized")) << daemon.out.toStdString() << daemon.err.toStdString();
    daemon.stop();
    ASSERT_TRUE(QFile::exists(sw.system + QStringLiteral("/corvd.plugins")));
    // The manager's loader keeps the same under its own name.
    writeFile(sw.system + QStringLiteral("/corv.plugins"), "corvane plugin trials 1\n");
    writeFile(sw.system + QStringLiteral("/corv.plugin-loading"), "");

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(sw.run(QStringLiteral("-install")), 0) << sw.err.toStdString();
        EXPECT_TRUE(sw.err.isEmpty()) << sw.err.toStdString();
        EXPECT_TRUE(QFile::exists(sw.unit()));
        for (const QString &name : QDir(sw.system).entryList(QDir::Files | QDir::Hidden)) {
            const QFileInfo f(sw.system + QLatin1Char('/') + name);
            EXPECT_EQ(f.ownerId(), sw.uid) << name.toStdString();
            EXPECT_TRUE(f.permissions() & QFileDevice::WriteGroup) << name.toStdString();
        }
    }
}

// A refused install, and one whose later step fails, leave every folder,
// file, owner and mode as they were and no unit; the reason reaches
// standard error whole and the exit code says it failed.
TEST(ServiceAsInstalled, ARefusedOrFailedInstallChangesNothing)
{
    SKIP_UNLESS_SERVICE_SWITCH_RUNS();
    const struct {
        const char *name;
        QByteArray logDirectory;
        const char *failing; // systemctl command
        QString says;
    } cases[] = {
        {"log folder /tmp", "/tmp", nullptr, QStringLiteral("the folder /tmp is not given to the service user")},
        {"daemon-reload fails", "@/logs", "daemon-reload", QStringLiteral(
             "daemon-reload failed (exit code 1): Failed to daemon-reload: Host is down")},
        {"enable fails", "@/new logs", "enable", QStringLiteral(
             "enable Corvane.service failed (exit code 1): Failed to enable: Host is down")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ServiceSwitch sw;
        const QString state = sw.tmp.filePath(QStringLiteral("state"));
        QByteArray logs = c.logDirectory;
        logs.replace("@", state.toUtf8());
        sw.writeConfig("LogDirectory=" + logs + "\r\nEnableLogging=1\r\n");
        writeFile(state + QStringLiteral("/logs/System.log"), "[01-01-2026 00:00.00] a line\r\n");
        corvane::SettingsStore(sw.system + QStringLiteral("/registry.ini"))
            .setValue(QStringLiteral("Daemon/Service"), QStringLiteral("StartupMode"), QStringLiteral("Automatic"));
        if (c.failing)
            sw.failSystemctl(c.failing);
        const auto before = ownersAndModes(state);

        EXPECT_EQ(sw.run(QStringLiteral("-install")), 1);
        // One line with one tag, on standard error only.
        EXPECT_TRUE(sw.err.startsWith(QStringLiteral("ERROR-SERVICE: "))) << sw.err.toStdString();
        EXPECT_EQ(sw.err.count(QStringLiteral("ERROR")), 1) << sw.err.toStdString();
        EXPECT_EQ(sw.err.count(QLatin1Char('\n')), 1) << sw.err.toStdString();
        EXPECT_TRUE(sw.out.isEmpty()) << sw.out.toStdString();
        EXPECT_TRUE(sw.err.contains(c.says)) << sw.err.toStdString();
        EXPECT_FALSE(sw.err.contains(QStringLiteral("Not put back"))) << sw.err.toStdString();
        EXPECT_EQ(ownersAndModes(state), before);
        EXPECT_FALSE(QFileInfo::exists(sw.systemd));
        if (c.failing && QLatin1String(c.failing) == QLatin1String("enable")) {
            EXPECT_TRUE(sw.systemctlLog().endsWith(QStringLiteral("disable Corvane.service\ndaemon-reload\n")))
                << sw.systemctlLog().toStdString();
        }
    }
}

// A switch that worked tells the terminal or script that ran it so, in one
// line on standard output.
TEST(ServiceAsInstalled, ASwitchThatWorkedSaysSo)
{
    SKIP_UNLESS_SERVICE_SWITCH_RUNS();
    ServiceSwitch sw;
    sw.writeConfig("");
    ASSERT_EQ(sw.run(QStringLiteral("-install")), 0) << sw.err.toStdString();
    EXPECT_EQ(sw.out, QStringLiteral("Corvane Service Installed\n"));
    EXPECT_TRUE(sw.err.isEmpty()) << sw.err.toStdString();
    ASSERT_EQ(sw.run(QStringLiteral("-uninstall")), 0) << sw.err.toStdString();
    EXPECT_EQ(sw.out, QStringLiteral("Corvane Service Uninstalled\n"));
    EXPECT_TRUE(sw.err.isEmpty()) << sw.err.toStdString();
}

namespace {

bool setOwnerAndMode(const QString &path, uint uid, uint gid, mode_t mode)
{
    const QByteArray p = QFile::encodeName(path);
    return ::chown(p.constData(), uid, gid) == 0 && ::chmod(p.constData(), mode) == 0;
}

// A POSIX access list on `path` that lets the user `uid` write, held back
// for now by a mask of reading: once the group's bits include writing, so
// does what the list grants.
bool grantMaskedWrite(const QString &path, uint uid)
{
    const struct {
        quint16 tag, perm;
        quint32 id;
    } entries[] = {{0x01, 7, 0xffffffff}, {0x02, 7, uid}, {0x04, 5, 0xffffffff}, {0x10, 5, 0xffffffff},
                   {0x20, 5, 0xffffffff}};
    QByteArray value;
    auto put = [&value](auto n) {
        n = qToLittleEndian(n);
        value.append(reinterpret_cast<const char *>(&n), sizeof n);
    };
    put(quint32(2));
    for (const auto &e : entries) {
        put(e.tag);
        put(e.perm);
        put(e.id);
    }
    return ::setxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", value.constData(),
                      size_t(value.size()), 0) == 0;
}

} // namespace

// A log or system folder that a user other than root and the service user
// could write into, or replace through a folder above it, is not given to
// the service: that user could plant a link where the service writes. The
// refused install changes nothing.
TEST(ServiceAsInstalled, AFolderOthersCouldWriteOrReplaceIsNotGiven)
{
    SKIP_UNLESS_SERVICE_SWITCH_RUNS();
    const std::optional<OtherUser> other = OtherUser::nobody();
    if (!other)
        GTEST_SKIP() << "no user nobody";
    const uint them = other->uid, theirs = other->gid;
    const QString mayWrite = QStringLiteral("may be written by users other than root and the service user");
    const QString replaceable = QStringLiteral("could be replaced by users other than root and the service user");
    // A folder below the state folder, with its owner and mode.
    auto folder = [](const char *at, uint uid, uint gid, mode_t mode) {
        return [=](ServiceSwitch &, const QString &state) {
            ASSERT_TRUE(QDir().mkpath(state + "/" + at));
            ASSERT_TRUE(setOwnerAndMode(state + "/" + at, uid, gid, mode));
        };
    };
    const struct {
        const char *name;
        const char *logs; // below the state folder
        std::function<void(ServiceSwitch &, const QString &state)> make;
        QString says;
    } cases[] = {
        {"log folder of another user, open to all", "logs", folder("logs", them, theirs, 0777), mayWrite},
        {"log folder of another user", "logs", folder("logs", them, theirs, 0700), mayWrite},
        {"day folder open to all", "logs", folder("logs/2026", 0, 0, 0777), mayWrite},
        {"system folder open to all", "logs",
         [&](ServiceSwitch &sw, const QString &) { ASSERT_TRUE(setOwnerAndMode(sw.system, 0, 0, 0777)); }, mayWrite},
        {"log folder in a folder of another user", "theirs/logs", folder("theirs", them, theirs, 0755), replaceable},
        {"log folder to be made in a folder open to all", "open/logs", folder("open", 0, 0, 0777), replaceable},
        {"log folder two levels below a folder open to all", "open/root's/logs",
         [&](ServiceSwitch &sw, const QString &state) {
             folder("open/root's/logs", 0, 0, 0755)(sw, state);
             folder("open", 0, 0, 0777)(sw, state);
         },
         replaceable},
        {"log folder whose access list would let another user write", "logs",
         [&](ServiceSwitch &, const QString &state) {
             ASSERT_TRUE(QDir().mkpath(state + "/logs"));
             ASSERT_TRUE(grantMaskedWrite(state + "/logs", them)) << std::strerror(errno);
         },
         QStringLiteral("carries an access control list")},
        {"log file with a second name elsewhere", "logs",
         [&](ServiceSwitch &, const QString &state) {
             const QString kept = writeFile(state + "/kept.txt", "someone's file\n");
             ASSERT_TRUE(QDir().mkpath(state + "/logs"));
             ASSERT_EQ(::link(QFile::encodeName(kept).constData(),
                              QFile::encodeName(state + "/logs/System.log").constData()),
                       0);
         },
         QStringLiteral("has further names (hard links)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ServiceSwitch sw;
        const QString state = sw.tmp.filePath(QStringLiteral("state"));
        sw.writeConfig("LogDirectory=" + QFile::encodeName(state + "/" + c.logs) + "\r\nEnableLogging=1\r\n");
        c.make(sw, state);
        const auto before = ownersAndModes(state);
        EXPECT_EQ(sw.run(QStringLiteral("-install")), 1);
        EXPECT_TRUE(sw.err.contains(c.says)) << sw.err.toStdString();
        EXPECT_EQ(ownersAndModes(state), before);
        EXPECT_FALSE(QFileInfo::exists(sw.systemd));
    }
}

// A folder of the service's own in a sticky folder open to all, as /tmp,
// is given; what the install gives keeps no write access for others and no
// set-ID bit.
TEST(ServiceAsInstalled, WhatIsGivenKeepsNoWriteAccessForOthers)
{
    SKIP_UNLESS_SERVICE_SWITCH_RUNS();
    ServiceSwitch sw;
    const QString shared = sw.tmp.filePath(QStringLiteral("state/shared"));
    const QString logs = shared + QStringLiteral("/corvane");
    ASSERT_TRUE(QDir().mkpath(logs));
    ASSERT_TRUE(setOwnerAndMode(shared, 0, 0, 01777));
    const QString open = writeFile(logs + QStringLiteral("/System.log"), "[01-01-2026 00:00.00] a line\r\n");
    const QString setId = writeFile(logs + QStringLiteral("/DW1_a.log"), "[01-01-2026 00:00.00] a line\r\n");
    ASSERT_TRUE(setOwnerAndMode(open, 0, 0, 0666));
    ASSERT_TRUE(setOwnerAndMode(setId, 0, 0, 06777));
    sw.writeConfig("LogDirectory=" + QFile::encodeName(logs) + "\r\nEnableLogging=1\r\n");
    ASSERT_EQ(sw.run(QStringLiteral("-install")), 0) << sw.err.toStdString();
    for (const QString &p : {logs, open, setId, sw.system}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, sw.uid) << p.toStdString();
        EXPECT_EQ(st.st_mode & (S_IWOTH | S_ISUID | (S_ISDIR(st.st_mode) ? 0 : S_ISGID)), 0u)
            << p.toStdString() << " " << std::oct << (st.st_mode & 07777);
    }
}

// "-install" as root on a system folder and a log folder that root made,
// then the real daemon as the unprivileged service user, as the unit runs
// it: it starts, holds its lock, writes its log and stores an uploaded
// configuration.
TEST(ServiceAsInstalled, TheServiceUserStartsLocksLogsAndStoresItsConfiguration)
{
    SKIP_UNLESS_SERVICE_SWITCH_RUNS();
    if (!OtherUser::canSwitch())
        GTEST_SKIP() << "setpriv missing";
    ServiceSwitch sw;
    const uint uid = sw.uid, gid = sw.gid;
    const QString system = sw.system;
    const QString logs = sw.tmp.filePath(QStringLiteral("logs"));
    const QByteArray port = freeRemotePort();
    const QString config = sw.writeConfig("LogDirectory=" + logs.toUtf8()
                                          + "\r\nEnableLogging=1\r\nMaxLinesLogfile=1000\r\nAutoStart=1\r\n"
                                            "AutoStartState=3\r\nRemoteAccessPort=" + port + "\r\n");
    QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner); // as the manager saves it
    corvane::SettingsStore registry(system + QStringLiteral("/registry.ini"));
    const QString key = corvane::scrambleKey(registry);
    ASSERT_TRUE(corvane::saveAccessList(registry, {QStringLiteral("127.0.0.1")}, true, key));
    writeFile(logs + QStringLiteral("/System.log"), "[01-01-2026 00:00.00] an earlier run as root\r\n");

    ASSERT_EQ(sw.run(QStringLiteral("-install")), 0) << sw.err.toStdString();
    EXPECT_TRUE(readFile(sw.unit()).contains("User=corvane"));

    // The daemon as the unit starts it, with the configuration named so
    // that daemons of other tests are no second instance of it.
    QProcess daemon;
    QProcessEnvironment env = sw.env;
    env.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    daemon.setProcessEnvironment(env);
    daemon.setProcessChannelMode(QProcess::MergedChannels);
    OtherUser(uid, gid).start(daemon, RealDaemon::program(), {config});
    QByteArray out;
    auto waitFor = [&](const std::function<bool()> &done) {
        for (int i = 0; i < 300; ++i) {
            out += daemon.readAll();
            if (done())
                return true;
            if (daemon.state() == QProcess::NotRunning)
                return false;
            daemon.waitForReadyRead(100);
        }
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return out.contains("Daemon initialized"); })) << out.toStdString();

    const QFileInfo lock(system + QStringLiteral("/corvd.lock"));
    EXPECT_TRUE(lock.exists());
    EXPECT_EQ(lock.ownerId(), uid);
    EXPECT_TRUE(readFile(logs + QStringLiteral("/System.log")).contains("Daemon initialized")) << out.toStdString();

    corvane::SystemClock clock;
    corvane::proto::RemoteClient client(clock, key);
    ASSERT_TRUE(client.bind());
    client.setPeer(QHostAddress(QHostAddress::LocalHost), quint16(port.toUInt()));
    ASSERT_TRUE(client.send(corvane::proto::controlRecord(corvane::proto::kLoad))) << out.toStdString();
    corvane::ConfigGlobals settings = sampleSettings();
    settings.DirwatchTitle = QStringLiteral("Stored by the service");
    settings.LogDirectory = logs;
    settings.RemoteAccessPort = QString::fromLatin1(port);
    settings.AutoStartState = QStringLiteral("3");
    for (const QString &r : corvane::proto::buildConfigStream(settings, {}))
        ASSERT_TRUE(client.send(r)) << r.toStdString();
    EXPECT_TRUE(waitFor([&] { return readFile(config).contains("DirwatchTitle=Stored by the service"); }))
        << out.toStdString();
    EXPECT_EQ(QFileInfo(config).ownerId(), uid);

    daemon.terminate();
    ASSERT_TRUE(daemon.waitForFinished(15000));
    EXPECT_TRUE(readFile(logs + QStringLiteral("/System.log")).contains("Program Stopped."));
    EXPECT_FALSE(QFile::exists(lock.filePath()));
}

namespace {

// Whether the window titled `title` asks to be kept above the others.
bool asksToStayInFront(const QByteArray &display, const QString &title)
{
    Display *dpy = corvane::platform::openDisplay(display);
    const Window w = corvane::platform::X11Windows::find(dpy, title);
    const Atom above = XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char *data = nullptr;
    bool found = false;
    if (w && XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                                &format, &count, &left, &data) == Success && data) {
        const Atom *atoms = reinterpret_cast<const Atom *>(data);
        found = std::find(atoms, atoms + count, above) != atoms + count;
    }
    if (data)
        XFree(data);
    XCloseDisplay(dpy);
    return found;
}

} // namespace

// With a display a failure still shows its box, kept in front of other
// windows, and standard error gets the same words before the box waits;
// the exit code tells success from failure.
TEST(ServiceAsInstalled, WithADisplayTheOutcomeAlsoReachesTheTerminal)
{
    SKIP_UNLESS_SERVICE_SWITCH_RUNS();
    CORVTEST_REQUIRE_X_SERVER(x);
    ServiceSwitch sw;
    sw.env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x->display()));
    sw.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    sw.writeConfig("");
    const int installed = sw.run(QStringLiteral("-install"));
    if (sw.err.contains(QStringLiteral("could not connect to display")))
        GTEST_SKIP() << "the display number is taken by another X server";
    EXPECT_EQ(installed, 0) << sw.err.toStdString();
    EXPECT_EQ(sw.run(QStringLiteral("-uninstall")), 0) << sw.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sw.unit()));

    sw.failSystemctl("daemon-reload");
    for (const char *switchText : {"-install", "-uninstall"}) {
        SCOPED_TRACE(switchText);
        const QByteArray says = "ERROR-SERVICE: " + sw.tmp.filePath("bin/systemctl").toUtf8()
            + " daemon-reload failed (exit code 1): Failed to daemon-reload: Host is down\n";
        QProcess p;
        QByteArray err;
        bool inFront = false;
        // A loaded X server now and then turns a new client away; the
        // program then ends before it changes anything, and is run again.
        for (int run = 0; run < 3; ++run) {
            writeFile(sw.unit(), "[Service]\n"); // -install puts it back, -uninstall removes it
            p.setProcessEnvironment(sw.env);
            p.start(RealDaemon::program(), {QString::fromLatin1(switchText)});
            err.clear();
            inFront = false;
            for (int i = 0; i < 300 && !(err.contains(says) && inFront) && p.state() != QProcess::NotRunning; ++i) {
                p.waitForReadyRead(100);
                err += p.readAllStandardError();
                inFront = asksToStayInFront(x->display(), QStringLiteral("SERVICE ERROR"));
            }
            err += p.readAllStandardError();
            if (!err.contains("could not connect to display"))
                break;
            p.waitForFinished(10000);
        }
        ASSERT_TRUE(err.contains(says)) << err.toStdString();
        EXPECT_TRUE(inFront);
        EXPECT_EQ(p.state(), QProcess::Running); // the box waits
        for (int i = 0; i < 50 && p.state() == QProcess::Running; ++i) {
            corvane::platform::typeIntoWindow(QStringLiteral("SERVICE ERROR"),
                                              {{QStringLiteral("Return"), true, 0}}, x->display());
            p.waitForFinished(200);
        }
        ASSERT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(sw.unit())); // removed before the reload that failed
}
