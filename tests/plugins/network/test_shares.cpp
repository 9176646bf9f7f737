// ShareMount and ShareUnmount with fake mount and unmount commands that
// record what they got and keep their own mount table.
#include "NetUse.h"
#include "ShareMount.h"
#include "ShareUnmount.h"

#include "common/Registry.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using corvane::plugins::shareunmount::ShareUnmountCommand;
using corvane::plugins::sharemount::ShareMountCommand;
using namespace corvane::plugins;
using corvtest::readFile;
using corvtest::writeFile;

namespace {

// Tests mounting and unmounting of network shares without touching real mounts. SetUp points the
// commands, the drive folders and the mount table into a temporary folder and writes two shell
// scripts in place of the system commands. These record their arguments and edit the fake table,
// which mountedSource() then reads, so a mount in one step is visible to the next. Tests swap in a
// failing command by writing a script of the same name; TearDown puts the process-wide settings
// back.
class Shares : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The environment variable and the mount table path belong to the whole process, so their
        // old values are kept for TearDown; otherwise later tests would use a deleted folder.
        oldSystemDir = qgetenv("CORVANE_SYSTEM_DIR");
        qputenv("CORVANE_SYSTEM_DIR", tmp.path().toUtf8());
        savedTable = netuse::mountTablePath();
        netuse::mountTablePath() = p("mounts");
        writeFile(p("mounts"), "");
        set("MountCommand", p("fake-mount"));
        set("UnmountCommand", p("fake-umount"));
        set("DriveF", p("drives/F"));
        set("DriveG", p("drives/G"));
        // Records its arguments, the credentials file's content and mode,
        // and adds the mount to the table.
        script("fake-mount", "printf '%s\\n' \"$@\" > {tmp}/mount.args\n"
                             "c=$(printf '%s' \"$4\" | sed -n 's/.*credentials=\\([^,]*\\).*/\\1/p')\n"
                             "if [ -n \"$c\" ]; then cp \"$c\" {tmp}/mount.creds; stat -c %a \"$c\" > {tmp}/mount.mode;"
                             " echo \"$c\" > {tmp}/mount.credpath; fi\n"
                             "echo \"$1 $2 cifs rw 0 0\" >> {tmp}/mounts\n");
        // The blanks around $1 match the folder as a whole field. The result goes to a second file
        // because redirecting into mounts would empty it before grep reads it. With the last mount
        // removed grep prints nothing and returns 1, so a semicolon, not &&, leads to mv.
        script("fake-umount", "printf '%s\\n' \"$@\" > {tmp}/umount.args\n"
                              "grep -v \" $1 \" {tmp}/mounts > {tmp}/mounts.new; mv {tmp}/mounts.new {tmp}/mounts\n");
    }
    void TearDown() override
    {
        netuse::mountTablePath() = savedTable;
        // qgetenv gives a null array for an unset variable and an empty one for an empty value;
        // isNull() keeps the two apart.
        if (oldSystemDir.isNull())
            qunsetenv("CORVANE_SYSTEM_DIR");
        else
            qputenv("CORVANE_SYSTEM_DIR", oldSystemDir);
    }
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    void set(const QString &name, const QString &value)
    {
        // A failed assertion leaves just this helper, not the test that called it.
        ASSERT_EQ(corvane::setRegistryValue(netuse::kNetworkDrivesKey, name, value), 0);
    }
    // The body is taken by value because replace() changes it in place. Writing an existing name
    // again replaces that script, which is how tests change a command's behaviour after SetUp.
    void script(const QString &name, QString body)
    {
        writeFile(p(name), ("#!/bin/sh\n" + body.replace("{tmp}", tmp.path())).toUtf8());
        QFile::setPermissions(p(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    corvtest::PluginOutcome mount(const QStringList &params, bool autoLog = false)
    {
        return corvtest::runPlugin(mountCmd, "ShareMount", params, autoLog);
    }
    corvtest::PluginOutcome unmount(const QString &drive, bool autoLog = false)
    {
        return corvtest::runPlugin(unmountCmd, "ShareUnmount", {drive}, autoLog);
    }

    QTemporaryDir tmp;
    QByteArray oldSystemDir;
    QString savedTable;
    ShareMountCommand mountCmd;
    ShareUnmountCommand unmountCmd;
};

TEST_F(Shares, MountPassesThePasswordOnlyThroughAPrivateFile)
{
    // The blank, the semicolon and $(x) in the password would be split or run by a shell; they
    // must reach the credentials file unchanged. The lower-case f: still finds the folder set as
    // DriveF.
    const corvtest::PluginOutcome out = mount({"srv", "docs", "f:", "alice", "p w;$(x)"}, true);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.messages, QStringList{"0|Mapping network-drive [f:] to [\\\\srv\\docs]....."});
    // The script writes one argument per line, so the split gives back the arguments as the
    // command received them.
    const QStringList args = QString::fromUtf8(readFile(p("mount.args"))).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(args[0], "//srv/docs");
    EXPECT_EQ(args[1], p("drives/F"));
    EXPECT_EQ(args[2], "-o");
    EXPECT_TRUE(args[3].contains(",credentials=")) << args[3].toStdString();
    EXPECT_FALSE(args.join(' ').contains("p w")) << "the password must not be on the command line";
    // This is the copy the script made while it ran; the original has to be gone by the time
    // mount() returns.
    EXPECT_EQ(readFile(p("mount.creds")), "username=alice\npassword=p w;$(x)\n");
    EXPECT_EQ(readFile(p("mount.mode")).trimmed(), "600");
    // the credentials file is gone once the command has ended
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(readFile(p("mount.credpath"))).trimmed()));
    EXPECT_EQ(netuse::mountedSource(p("drives/F")), "//srv/docs");
}

TEST_F(Shares, MountWithoutCredentialsIsAGuest)
{
    EXPECT_FALSE(mount({"srv", "pub", "G:", "", ""}).error);
    const QStringList args = QString::fromUtf8(readFile(p("mount.args"))).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 4);
    EXPECT_TRUE(args[3].endsWith(",guest"));
    // The script copies credentials just when its fourth argument names a file, so a missing copy
    // means that none was passed.
    EXPECT_FALSE(QFileInfo::exists(p("mount.creds")));
}

TEST_F(Shares, AConnectedDriveLetter)
{
    ASSERT_FALSE(mount({"srv", "docs", "F:", "", ""}).error);
    // With the old record removed, a mount.args found after the next call would prove that the
    // command was started again.
    QFile::remove(p("mount.args"));
    // the same share again: nothing to do
    corvtest::PluginOutcome out = mount({"SRV", "docs", "F:", "", ""});
    EXPECT_FALSE(out.error);
    EXPECT_TRUE(out.messages.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(p("mount.args")));
    // another share: refused, the connection stays as it was
    out = mount({"srv", "other", "F:", "", ""});
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages, QStringList{"2|ERROR_SHAREMOUNT: Already Assigned.[]"});
    EXPECT_EQ(netuse::mountedSource(p("drives/F")), "//srv/docs");
}

TEST_F(Shares, MountRefusals)
{
    script("fake-mount", "echo 'mount error(13): Permission denied' >&2; exit 32\n");
    struct Case {
        QStringList params;
        const char *message;
    } const cases[] = {
        {{"srv", "docs", "F:", "u", "wrong"}, "2|ERROR_SHAREMOUNT: Access Denied.[mount error(13): Permission denied]"},
        {{"srv", "docs", "B:", "", ""}, "2|ERROR_SHAREMOUNT: Bad device.[]"},
        {{"srv", "docs", "F", "", ""}, "2|ERROR_SHAREMOUNT: Bad device.[]"},
        {{"s rv", "docs", "F:", "", ""}, "2|ERROR_SHAREMOUNT: Bad net name[]"},
        {{"srv", "", "F:", "", ""}, "2|ERROR_SHAREMOUNT: Bad net name[]"},
        {{"srv", "docs", "F:", "u", "a\ndomain=x"}, "2|ERROR_SHAREMOUNT: Invalid Password[]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params.join('|').toStdString());
        const corvtest::PluginOutcome out = mount(c.params);
        EXPECT_TRUE(out.error);
        EXPECT_EQ(out.messages, QStringList{c.message});
        EXPECT_FALSE(out.messages.join(' ').contains("wrong"));
    }
    set("MountCommand", p("no-such-command"));
    const corvtest::PluginOutcome out = mount({"srv", "docs", "F:", "", ""});
    EXPECT_TRUE(out.error);
    ASSERT_EQ(out.messages.size(), 1);
    EXPECT_TRUE(out.messages[0].startsWith("2|ERROR_SHAREMOUNT: Bad Provider[cannot start ["));
}

// A mount command that writes a flood to its error output runs to its end;
// only the beginning of what it wrote is kept, and its first line is told.
TEST_F(Shares, AFloodOnTheErrorOutputIsReadButNotKept)
{
    struct Case {
        const char *name, *body, *message;
    } const cases[] = {
        {"a long tail", "echo 'mount error(13): Permission denied' >&2; yes 'more noise' | head -c 33554432 >&2",
         "2|ERROR_SHAREMOUNT: Access Denied.[mount error(13): Permission denied]"},
        {"one endless line", "head -c 4194304 /dev/zero | tr '\\0' x >&2", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The marker of the previous row must go first, or it would vouch for a script that never
        // finished.
        QFile::remove(p("mount.done"));
        script("fake-mount", QString::fromLatin1(c.body) + "\ntouch {tmp}/mount.done; exit 32\n");
        const corvtest::PluginOutcome out = mount({"srv", "docs", "F:", "", ""});
        EXPECT_TRUE(out.error);
        EXPECT_TRUE(QFileInfo::exists(p("mount.done"))); // never held up by a full pipe
        ASSERT_EQ(out.messages.size(), 1);
        if (c.message)
            EXPECT_EQ(out.messages[0], c.message);
        else
            EXPECT_LE(out.messages[0].size(), 65 << 10);
    }
}

TEST_F(Shares, Unmount)
{
    ASSERT_FALSE(mount({"srv", "docs", "F:", "", ""}).error);
    corvtest::PluginOutcome out = unmount("F:", true);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.messages, QStringList{"0|Disconnecting network-drive [F:]....."});
    // The record is the folder and one line break, which means that the command got a single
    // argument.
    EXPECT_EQ(readFile(p("umount.args")), (p("drives/F") + "\n").toUtf8()); // no force, no lazy unmount
    EXPECT_EQ(netuse::mountedSource(p("drives/F")), std::nullopt);

    // The first unmount took the line out of the table, so the same drive now has no connection.
    out = unmount("F:");
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages, QStringList{"2|ERROR_SHAREUNMOUNT: No Connection Present []"});
    out = unmount("1:");
    EXPECT_EQ(out.messages, QStringList{"2|ERROR_SHAREUNMOUNT: Bad device. []"});
}

TEST_F(Shares, ABusyShareStaysMounted)
{
    ASSERT_FALSE(mount({"srv", "docs", "G:", "", ""}).error);
    // This script leaves the mount table alone, so the share must still be listed after the failed
    // unmount.
    script("fake-umount", "echo \"umount: $1: target is busy.\" >&2; exit 32\n");
    const corvtest::PluginOutcome out = unmount("G:");
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages,
              QStringList{"2|ERROR_SHAREUNMOUNT: Connection Currently in use  [umount: " + p("drives/G")
                          + ": target is busy.]"});
    EXPECT_EQ(netuse::mountedSource(p("drives/G")), "//srv/docs");
}

TEST_F(Shares, DriveFoldersAndTheMountTable)
{
    set("DriveF", "");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", oldRuntime); });
    qputenv("XDG_RUNTIME_DIR", tmp.path().toUtf8());
    // With DriveF empty the folder is derived: root gets a fixed path under /media, another user
    // one below XDG_RUNTIME_DIR. The expectation follows the user running the test.
    EXPECT_EQ(netuse::driveFolder('F'), geteuid() == 0 ? "/media/corvane/F" : p("corvane/F"));
    // A mount table writes a blank as the octal escape \040, which is 32 in decimal; both the
    // share and the folder must be decoded before comparing.
    writeFile(p("mounts"), "//srv/a\\040b /mnt/with\\040blank cifs rw 0 0\n");
    EXPECT_EQ(netuse::mountedSource("/mnt/with blank"), "//srv/a b");
}

TEST_F(Shares, Dialogs)
{
    corvane::plugin::FormModel m(sharemount::setupForm());
    // Index 0 is a filler, since parameters count from 1; save() returns the five values without
    // it.
    m.load({"", "srv", "docs", "H:", "", "secret"});
    EXPECT_EQ(m.save(), (QStringList{"srv", "docs", "H:", "", "secret"}));
    EXPECT_EQ(sharemount::withoutLeadingBackslashes("\\\\srv"), "srv");
    EXPECT_EQ(sharemount::withoutLeadingBackslashes("srv\\\\"), "srv\\\\");
    m.setText("txtShare", "");
    // An empty share name makes the form refuse, and save() then returns no list at all.
    EXPECT_EQ(m.save(), std::nullopt);

    corvane::plugin::FormModel u(shareunmount::setupForm());
    u.load({"", "Z:"});
    EXPECT_EQ(u.save(), QStringList{"Z:"});
    EXPECT_EQ(sharemount::setupForm().fields[1].entries.size(), 24);
}

} // namespace
