// The tool commands in scripts of the real corvd: a file with a hostile name
// goes through Shell, ProcessStart, PackArchive and UnpackArchive as one
// literal name, also right after a redirection; programs that start others
// run no name as code, and ordinary lines do what they say; DisplayIdle and
// WindowPilot, with no display, report why; every command that touches
// files keeps a name that is not UTF-8; a kill while packing, or while
// sifting into a new result, leaves nothing behind; started programs do not
// write into the daemon's output.
#include "tests/support/RealDaemon.h"
#include "tests/support/TempFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using corvtest::commandLine;
using corvtest::hotFolder;
using corvtest::kProcessAtOnce;
using corvtest::RealDaemon;

namespace {

// A hot folder `in` holding files whose names run a command when a shell
// reads them as code, and an output folder `out` with `out/done`.
struct HostileFolder {
    HostileFolder()
    {
        QDir().mkpath(in);
        QDir().mkpath(out + "/done");
        for (const QString &name : names)
            corvtest::writeFile(in + "/" + name, "payload");
    }
    QTemporaryDir tmp;
    const QString in = tmp.filePath("in"), out = tmp.filePath("out");
    const QStringList names{QStringLiteral("a $(touch PWN1).txt"), QStringLiteral("a `touch PWN2`.txt"),
                            QStringLiteral("a; touch PWN3.txt")};
    // Whether `file` of `out` holds each name once, on a line of its own,
    // in any order.
    void expectEachNameIn(const char *file, const QByteArray &log) const
    {
        QByteArrayList expected, lines = corvtest::readFile(out + "/" + file).split('\n');
        for (const QString &name : names)
            expected << name.toUtf8();
        lines.removeAll(QByteArray());
        std::sort(expected.begin(), expected.end());
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, expected) << file << "\n" << log.toStdString();
    }
};

QByteArray shell(const QByteArray &line) { return commandLine("Shell", {line, "Hide", "0", "1", "1", "1"}); }

} // namespace

TEST(ToolCommandsInCorvd, RunInScriptsWithHostileFileNames)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    for (const char *p : {"CmdLaunch", "ProcessStart", "PackArchive", "UnpackArchive", "DisplayIdle", "WindowPilot"})
        ASSERT_TRUE(QFile::exists(QStringLiteral(CORVANE_BIN_DIR "/Plugins/%1.so").arg(QLatin1String(p)))) << p;
    QTemporaryDir tmp;
    const QString in = tmp.filePath("in"), out = tmp.filePath("out");
    QDir().mkpath(in);
    QDir().mkpath(out + "/done");
    const QString name = QStringLiteral("x; touch pwned $(touch pwned2) `touch pwned3` \"q\" it's.txt");
    corvtest::writeFile(in + "/" + name, "payload");

    const QByteArray o = out.toUtf8();
    RealDaemon corvd(tmp.path());
    const QString config = corvd.writeConfig(
        kProcessAtOnce,
        hotFolder("Tools", in, ".txt", ".zip")
            + commandLine("Shell", {"cd " + o + " && printf '%s' <FileName> > shell.txt", "Hide", "0", "1", "1", "1"})
            + commandLine("ProcessStart", {"/bin/cp <ScanPathFileName> " + o + "/copy.txt", "Normal", "0", "1", "1", "1"})
            + commandLine("PackArchive", {"<ScanPathFileName>", "1", "0", "True", "False", "1", "1", "LOCAL"})
            + commandLine("ProcessStart", {"/bin/cp <ScanPath>/<LV1> " + o + "/packed.zip", "Normal", "0", "1", "1", "1"})
            + commandLine("UnpackArchive", {"<ScanPath>/<LV1>", "1", "1", "1", "2", "GLOBAL"})
            + commandLine("ProcessStart", {"/bin/mv <ScanPathFileName> " + o + "/done/<GV2>", "Normal", "0", "1", "1", "1"})
            + commandLine("DisplayIdle", {"1", "1", "3", "LOCAL", "0", "", "", "0", "", "0"})
            + commandLine("WindowPilot", {"Some Window", "<FileName>", "0", "1", "1", "0"}) + "Enabled=1\r\n");
    corvd.start(config);
    const bool done = corvd.waitFor([&] {
        return QFile::exists(out + "/done/" + name) && corvd.out.contains("ERROR_WINDOW-PILOT");
    });
    corvd.stop();
    ASSERT_TRUE(done) << corvd.out.toStdString() << corvd.err.toStdString();
    EXPECT_EQ(corvtest::readFile(out + "/shell.txt"), name.toUtf8());
    EXPECT_EQ(corvtest::readFile(out + "/copy.txt"), "payload");
    EXPECT_EQ(corvtest::readFile(out + "/done/" + name), "payload");
    EXPECT_TRUE(QFile::exists(out + "/packed.zip"));
    EXPECT_FALSE(QFile::exists(in + "/" + name + ".zip")); // unpacked and removed
    for (const char *planted : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(QFile::exists(out + "/" + planted)) << planted;
        EXPECT_FALSE(QFile::exists(in + "/" + planted)) << planted;
        EXPECT_FALSE(QFile::exists(QDir::current().filePath(planted))) << planted;
    }
    EXPECT_TRUE(corvd.out.contains("ERROR_SETDISPLAYIDLE: Could not read/adjust DisplayIdle settings [Cannot open "
                                   "the X display"))
        << corvd.out.toStdString();
    EXPECT_TRUE(corvd.out.contains("ERROR_WINDOW-PILOT: Could not send control-sequence to window [Some Window] "
                                   "[Cannot open the X display"))
        << corvd.out.toStdString();
}

// The everyday lines of the Shell command, with file names that hold
// commands: each name reaches the output whole and runs nothing.
TEST(ToolCommandsInCorvd, ShellLinesKeepHostileFileNamesLiteral)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    const HostileFolder folder;
    const QString &in = folder.in, &out = folder.out;
    const QStringList &names = folder.names;
    const QByteArray cd = "cd '" + out.toUtf8() + "' && ";
    RealDaemon corvd(folder.tmp.path());
    const QString config = corvd.writeConfig(
        kProcessAtOnce,
        hotFolder("Lines", in, "*", "")
            + shell(cd + "printf '%s\\n' \"$(basename \"<ScanPathFileName>\")\" >> one")
            + shell(cd + "echo \"`basename <ScanPathFileName>`\" >> two")
            + shell(cd + "echo \"$(printf '%s' <FileName>)\" >> three")
            + shell(cd + "sh -c 'printf \"%s\\n\" <FileName>' >> nested")
            + shell(cd + "mv -- <ScanPathFileName> done/") + "Enabled=1\r\n");
    corvd.start(config);
    const bool done = corvd.waitFor([&] { return QDir(out + "/done").entryList(QDir::Files).size() == 3; });
    corvd.stop();
    ASSERT_TRUE(done) << corvd.out.toStdString() << corvd.err.toStdString();
    QByteArray expected;
    for (const QString &name : names)
        expected += name.toUtf8() + "\n";
    for (const char *file : {"one", "two", "three", "nested"})
        EXPECT_EQ(corvtest::readFile(out + "/" + file), expected) << file << "\n" << corvd.out.toStdString();
    for (const QString &dir : {in, out, QDir::currentPath()})
        EXPECT_EQ(QDir(dir).entryList({QStringLiteral("PWN*")}), QStringList()) << dir.toStdString();
}

// A placeholder right after a redirection's "<" is substituted: the line
// compresses the arriving file and then deletes it, so the archive must be
// there, whole, once the file is gone.
TEST(ToolCommandsInCorvd, APlaceholderAfterARedirectionIsSubstituted)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    const HostileFolder folder;
    const QByteArray o = folder.out.toUtf8();
    RealDaemon corvd(folder.tmp.path());
    const QString config = corvd.writeConfig(
        kProcessAtOnce, hotFolder("Pack", folder.in, "*", "")
                      + shell("wc -c < \"<ScanPathFileName>\" > \"" + o + "/<FileName>.size\"")
                      + shell("gzip < \"<ScanPathFileName>\" > \"" + o + "/<FileName>.gz\"; rm -f \"<ScanPathFileName>\"")
                      + "Enabled=1\r\n");
    corvd.start(config);
    const bool done = corvd.waitFor([&] { return QDir(folder.in).isEmpty(); });
    corvd.stop();
    ASSERT_TRUE(done) << corvd.out.toStdString() << corvd.err.toStdString();
    for (const QString &name : folder.names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(corvtest::readFile(folder.out + "/" + name + ".size").trimmed(), "7");
        QProcess gunzip;
        gunzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), folder.out + "/" + name + ".gz"});
        ASSERT_TRUE(gunzip.waitForFinished(10000));
        EXPECT_EQ(gunzip.readAllStandardOutput(), "payload");
    }
    for (const QString &dir : {folder.in, folder.out, QDir::currentPath()})
        EXPECT_EQ(QDir(dir).entryList({QStringLiteral("PWN*")}), QStringList()) << dir.toStdString();
}

// Lines in which a hostile name could be read as code again by a reader the
// line reader cannot follow (a shell named by an expansion, a variable or
// alias read later): each is refused with the command interpreter's error
// and runs nothing. Shells started with "--" or -x before their script, or
// named in quotes, are followed now: the name stays literal there, in Shell,
// ProcessStart and user-defined module lines alike.
TEST(ToolCommandsInCorvd, LinesWhereANameCouldBeReadAsCodeAgainAreRefusedOrKeepItLiteral)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    const HostileFolder folder;
    const QString &in = folder.in, &out = folder.out;
    const QStringList &names = folder.names;
    auto start = [](const QByteArray &line) { return commandLine("ProcessStart", {line, "Hide", "0", "1", "1", "1"}); };
    const QByteArray o = out.toUtf8(), cd = "cd '" + o + "' && ";
    const QByteArray print = "printf \"%s\\n\" <FileName>";
    const QList<QByteArray> refused{
        "$SHELL -c '" + print + "'",
        "${SHELL} -c '" + print + "'",
        "\"$SHELL\" -c '" + print + "'",
        "S=sh; $S -c '" + print + "'",
        "S='" + print + "'; sh -c \"$S\"",
        "S='" + print + "'; eval \"$S\"",
        "alias p='" + print + "'; eval p",
    };
    QByteArray script;
    for (const QByteArray &line : refused)
        script += shell(cd + line + " >> refused");
    script += shell(cd + "sh -c -- '" + print + "' >> dashes")
              + shell(cd + "sh -c -x '" + print + "' 2>/dev/null >> trace")
              + shell(cd + "\"sh\" -c '" + print + "' >> quoted")
              + start("/bin/sh -c -- \"cd '" + o + "' && printf '%s\\n' <FileName> >> start-dashes\"")
              + start("/bin/sh -c -x \"cd '" + o + "' && printf '%s\\n' <FileName> >> start-trace\"")
              + start("/bin/sh -c \"eval \"\"\"$1\"\"\"\" sh \"printf %s <FileName> >> '" + o + "/refused'\"")
              + commandLine("RunShell", {"\"cd '" + o + "' && printf '%s\\n' <FileName> >> module\""})
              + shell(cd + "mv -- <ScanPathFileName> done/");
    RealDaemon corvd(folder.tmp.path());
    const QString config =
        corvd.writeConfig(kProcessAtOnce + "UserDefinedModule=RunShell]~[/bin/sh -c -x --]~[Hide]~[30]~[1]~[1]~[1\r\n",
                          hotFolder("Lines", in, "*", "") + script + "Enabled=1\r\n");
    corvd.start(config);
    const bool done = corvd.waitFor([&] { return QDir(out + "/done").entryList(QDir::Files).size() == 3; });
    corvd.stop();
    ASSERT_TRUE(done) << corvd.out.toStdString() << corvd.err.toStdString();
    for (const char *file : {"dashes", "trace", "quoted", "start-dashes", "start-trace", "module"})
        folder.expectEachNameIn(file, corvd.out);
    EXPECT_FALSE(QFile::exists(out + "/refused"));
    // Each refused line once per file, as the command interpreter's error.
    const QByteArray refusal = "ERROR: COMMAND-INTERPRETER [The value of <FileName> ";
    EXPECT_EQ(corvd.out.count(refusal), qsizetype(names.size()) * (refused.size() + 1)) << corvd.out.toStdString();
    for (const QString &dir : {in, out, out + "/done", QDir::currentPath()})
        EXPECT_EQ(QDir(dir).entryList({QStringLiteral("PWN*")}), QStringList()) << dir.toStdString();
}

// Programs that start others, in Shell, ProcessStart and user-defined
// module lines: a shell the line reader follows keeps each name literal
// however it is started (rbash, behind setarch, as a module's program); a
// shell named by an expansion or not followed, a runner, env -S, xargs
// putting its input into a script, a name as the program, a variable read
// as a script: each is refused with the command interpreter's error, and
// nothing runs.
TEST(ToolCommandsInCorvd, ProgramsThatStartOthersRunNoNameAsCode)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    const HostileFolder folder;
    const QString &in = folder.in, &out = folder.out;
    auto start = [](const QByteArray &line) { return commandLine("ProcessStart", {line, "Hide", "0", "1", "1", "1"}); };
    const QByteArray o = out.toUtf8(), cd = "cd '" + o + "' && ";
    const QList<QByteArray> refusedShell{
        "setarch x86_64 \"$SHELL\" -c 'printf %s <FileName>'",
        "prlimit --nofile=100 \"$SHELL\" -c 'printf %s <FileName>'",
        "sshpass -p pw ssh host printf %s <FileName>",
        "env -vS \"sh -c 'eval \\\"\\$1\\\"' x\" <FileName>",
        "printf '%s\\n' <FileName> | xargs -I{} sh -c 'printf %s {}'",
        "<FileName>",
        "S=\"printf %s <FileName>\"; sh -c \"$S\"",
        "busybox sh -c 'printf %s <FileName>'",
    };
    QByteArray script;
    for (const QByteArray &line : refusedShell)
        script += shell(cd + line + " >> refused");
    script += shell(cd + "rbash -c 'printf \"%s\\n\" <FileName>' >> rbash")
              + shell(cd + "setarch x86_64 rbash -c 'printf \"%s\\n\" <FileName>' >> setarch")
              // rbash forbids redirections and cd: tee writes the file.
              + start("/usr/bin/setarch x86_64 /usr/bin/rbash -c \"printf '%s\\n' <FileName> | tee -a '" + o
                      + "/start-rbash'\"")
              + start("/usr/bin/setarch x86_64 /usr/bin/zsh -c \"printf %s <FileName> >> '" + o + "/refused'\"")
              + start("/usr/bin/timeout 5 <FileName>")
              + commandLine("RunRbash", {"\"printf '%s\\n' <FileName> | tee -a '" + o + "/module-rbash'\""})
              + commandLine("RunKsh", {"\"printf %s <FileName> >> '" + o + "/refused'\""})
              + shell(cd + "mv -- <ScanPathFileName> done/");
    RealDaemon corvd(folder.tmp.path());
    const QString config = corvd.writeConfig(kProcessAtOnce + "UserDefinedModule=RunRbash]~[/usr/bin/rbash -c]~[Hide]~[30]~[1]~[1]~[1\r\n"
                                                        "UserDefinedModule=RunKsh]~[/usr/bin/ksh -c]~[Hide]~[30]~[1]~[1]~[1\r\n",
                                             hotFolder("Lines", in, "*", "") + script + "Enabled=1\r\n");
    corvd.start(config);
    const bool done = corvd.waitFor([&] { return QDir(out + "/done").entryList(QDir::Files).size() == 3; });
    corvd.stop();
    ASSERT_TRUE(done) << corvd.out.toStdString() << corvd.err.toStdString();
    for (const char *file : {"rbash", "setarch", "start-rbash", "module-rbash"})
        folder.expectEachNameIn(file, corvd.out);
    EXPECT_FALSE(QFile::exists(out + "/refused"));
    const QByteArray refusal = "ERROR: COMMAND-INTERPRETER [The value of <FileName> ";
    EXPECT_EQ(corvd.out.count(refusal), qsizetype(folder.names.size()) * (refusedShell.size() + 3))
        << corvd.out.toStdString();
    for (const QString &dir : {in, out, out + "/done", QDir::currentPath()})
        EXPECT_EQ(QDir(dir).entryList({QStringLiteral("PWN*")}), QStringList()) << dir.toStdString();
}

// Lines a user of a hot folder writes, each once per file, on a plain name
// and on one with blanks and both quote kinds: each runs (no refusal in the
// log) and does what it says.
TEST(ToolCommandsInCorvd, OrdinaryLinesRunAndDoWhatTheySay)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    QTemporaryDir tmp;
    const QString base = tmp.path(), in = tmp.filePath("in"), out = tmp.filePath("out");
    const QStringList names{QStringLiteral("report.txt"), QStringLiteral("it's a \"q\" b.txt")};
    QDir().mkpath(in);
    QDir().mkpath(base + "/bin");
    QDir().mkpath(base + "/scripts");
    for (const char *dir : {"tool1", "tool2", "tool3", "xargs0", "xargsd", "bash", "flock", "script", "bak", "name",
                            "for", "export", "done"})
        QDir().mkpath(out + "/" + dir);
    corvtest::writeFile(base + "/bin/tool", "#!/bin/sh\ncp -- \"$1\" \"$2\"\n");
    QFile::setPermissions(base + "/bin/tool", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    corvtest::writeFile(base + "/scripts/p.sh", "cp -- \"$1\" out/script/\n");
    for (const QString &name : names)
        corvtest::writeFile(in + "/" + name, "payload bash");

    const QByteArray cd = "cd '" + base.toUtf8() + "' && HOME='" + base.toUtf8() + "'; ";
    const QList<QByteArray> lines{
        "$HOME/bin/tool \"<ScanPathFileName>\" out/tool1/",
        "\"$HOME\"/bin/tool \"<ScanPathFileName>\" out/tool2/",
        "${HOME}/bin/tool \"<ScanPathFileName>\" out/tool3/",
        "printf '%s\\0' \"<ScanPathFileName>\" | xargs -0 -I{} cp {} out/xargs0/",
        "printf '%s\\n' \"<ScanPathFileName>\" | xargs -d '\\n' -I{} cp {} out/xargsd/",
        "grep -l bash \"<ScanPathFileName>\" >> out/grep.txt",
        "cp -t out/bash \"<ScanPathFileName>\"",
        "flock out/lock cp \"<ScanPathFileName>\" out/flock/",
        "sh \"$HOME/scripts/p.sh\" \"<ScanPathFileName>\"",
        "out=\"out/bak/<FileNameNoExt>.bak\"; cp \"<ScanPathFileName>\" \"$out\"",
        "name=$(basename \"<ScanPathFileName>\"); cp \"<ScanPathFileName>\" \"out/name/$name\"",
        "size=$(stat -c %s \"<ScanPathFileName>\"); printf '%s\\n' \"$size\" >> out/size.txt",
        "for f in \"<ScanPathFileName>\"; do cp \"$f\" out/for/; done",
        "export F=\"<ScanPathFileName>\"; sh -c 'cp \"$F\" out/export/'",
        "mv -- \"<ScanPathFileName>\" out/done/",
    };
    QByteArray script;
    for (const QByteArray &line : lines)
        script += shell(cd + line);
    RealDaemon corvd(base);
    const QString config = corvd.writeConfig(kProcessAtOnce, hotFolder("Lines", in, "*", "") + script + "Enabled=1\r\n");
    corvd.start(config);
    const bool done = corvd.waitFor([&] { return QDir(out + "/done").entryList(QDir::Files).size() == 2; });
    corvd.stop();
    ASSERT_TRUE(done) << corvd.out.toStdString() << corvd.err.toStdString();
    EXPECT_FALSE(corvd.out.contains("COMMAND-INTERPRETER")) << corvd.out.toStdString();
    QByteArray found, sizes;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        for (const char *dir : {"tool1", "tool2", "tool3", "xargs0", "xargsd", "bash", "flock", "script", "name", "for",
                                "export", "done"})
            EXPECT_EQ(corvtest::readFile(out + "/" + dir + "/" + name), "payload bash") << dir;
        EXPECT_EQ(corvtest::readFile(out + "/bak/" + QFileInfo(name).completeBaseName() + ".bak"), "payload bash");
        const QByteArray path = (in + "/" + name).toUtf8();
        EXPECT_TRUE(corvtest::readFile(out + "/grep.txt").split('\n').contains(path));
    }
    EXPECT_EQ(corvtest::readFile(out + "/size.txt"), "12\n12\n");
}

namespace {

// Names on Linux are bytes: these helpers never decode them.
bool writeBytes(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return ok;
}
QByteArray readBytes(const QByteArray &path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    char buf[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    if (fd >= 0)
        ::close(fd);
    return out;
}
bool exists(const QByteArray &path)
{
    struct stat st{};
    return ::lstat(path.constData(), &st) == 0;
}
// Removes a tree whose names Qt's own removal cannot encode.
void removeTree(const QByteArray &dir)
{
    ::nftw(dir.constData(), [](const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); }, 16,
           FTW_DEPTH | FTW_PHYS);
}
QList<QByteArray> namesIn(const QByteArray &dir)
{
    QList<QByteArray> names;
    if (DIR *d = ::opendir(dir.constData())) {
        while (const dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names << QByteArray(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Every command that touches files keeps a name that is not UTF-8 byte for
// byte: nothing is created under a name with replacement characters, and
// no command fails for such a name.
TEST(ToolCommandsInCorvd, EveryFileCommandKeepsANameThatIsNotUtf8)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    QTemporaryDir tmp;
    const QByteArray in = tmp.filePath("in").toUtf8(), out = tmp.filePath("out").toUtf8();
    struct Cleanup {
        QByteArray dir;
        ~Cleanup() { removeTree(dir); }
    } cleanup{tmp.path().toUtf8()};
    QDir().mkpath(QString::fromUtf8(in));
    const QByteArray name = "caf\xe9 \xff.txt"; // Latin-1, not UTF-8
    // A print-job header naming printer "Prn" at byte 120, then three lines.
    const QByteArray content = QByteArray(120, 'z') + QByteArray("P\0r\0n\0\0\0", 8)
                               + "\r\n<a HREF=\"X.HTM\">\r\nerror line\r\n";
    ASSERT_TRUE(writeBytes(in + "/" + name, content));

    RealDaemon corvd(tmp.path());
    const QByteArray commands =
        commandLine("AssignValue", {"Local", "1", "GetFileTotalLines", "<ScanPathFileName>"})
        + commandLine("AssignValue", {"Local", "2", "GetNTPrinterName", "<ScanPathFileName>"})
        + commandLine("AgeSweep", {"1", "<ScanPathFileName>"})
        + commandLine("Duplicate", {"<ScanPathFileName>", out + "/<FileName>", "0", "1"})
        + commandLine("MarkupCase", {"<ScanPathFileName>", out + "/m_<FileName>", "href=", "LowerCase", "0", "1"})
        + commandLine("FlagStamp", {out + "/m_<FileName>", "0", "0", "0", "0", "1"})
        + commandLine("JournalSift", {"<ScanPathFileName>", "error", out + "/s_<FileName>", "1"})
        + commandLine("JournalSift", {"<ScanPathFileName>", "error", out + "/s_<FileName>", "1"})
        + commandLine("Expunge", {out + "/<FileName>", "0"})
        + commandLine("PackArchive", {"<ScanPathFileName>", "0", "0", "True", "False", "1", "3", "LOCAL"})
        + commandLine("Relocate", {"<ScanPath>/<LV3>", out + "/z/<LV3>", "0", "1"})
        + commandLine("UnpackArchive", {out + "/z/<LV3>", "0", "1", "0", "", "LOCAL"})
        + commandLine("FolderMake", {out + "/d_<FileName>/sub"})
        + commandLine("FolderPrune", {out + "/d_<FileName>"})
        + commandLine("Relocate", {"<ScanPathFileName>", out + "/done/<FileName>", "0", "1"})
        + commandLine("JournalNote", {"Done <LV1> lines for <LV2>"});
    const QString config = corvd.writeConfig(
        kProcessAtOnce, hotFolder("Names", QString::fromUtf8(in), ".txt", ".zip") + commands + "Enabled=1\r\n");
    corvd.start(config);
    const bool done = corvd.waitForOutput("Done 3 lines for Prn");
    corvd.stop();
    ASSERT_TRUE(done) << corvd.out.toStdString() << corvd.err.toStdString();
    EXPECT_FALSE(corvd.out.contains("ERROR") || corvd.out.contains("WARNING")) << corvd.out.toStdString();

    EXPECT_EQ(readBytes(out + "/done/" + name), content);
    EXPECT_EQ(readBytes(out + "/z/" + name), content); // packed, moved and unpacked
    EXPECT_FALSE(exists(out + "/z/" + name + ".zip"));
    EXPECT_FALSE(exists(out + "/" + name));            // copied, then deleted
    EXPECT_TRUE(readBytes(out + "/m_" + name).contains("<a HREF=\"x.htm\">\r\n"));
    char letters[8] = {};
    EXPECT_EQ(::getxattr((out + "/m_" + name).constData(), "user.corvane.attributes", letters, sizeof letters), 1);
    EXPECT_EQ(readBytes(out + "/s_" + name), "error line\r\nerror line\r\n"); // appended to
    EXPECT_TRUE(exists(out + "/d_" + name));
    EXPECT_FALSE(exists(out + "/d_" + name + "/sub"));
    EXPECT_TRUE(namesIn(in).isEmpty());
    const QList<QByteArray> written = namesIn(out);
    for (const QByteArray &n : written)
        EXPECT_FALSE(n.contains("\xef\xbf\xbd")) << n.toStdString(); // U+FFFD in UTF-8
    EXPECT_EQ(written, (QList<QByteArray>{"d_" + name, "done", "m_" + name, "s_" + name, "z"}));
}

namespace {

// Kills corvd with SIGKILL once it holds a file open in folder (other than
// `except`): once it is writing there. False when that was never seen.
bool killWhileWritingInto(RealDaemon &corvd, const QString &folder, const QByteArray &except = {})
{
    if (!corvd.process.waitForStarted())
        return false;
    const pid_t pid = pid_t(corvd.process.processId());
    const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd";
    const QByteArray inside = QFile::encodeName(folder) + '/';
    QDeadlineTimer deadline(60000);
    bool writing = false;
    while (!writing && !deadline.hasExpired() && corvd.process.state() == QProcess::Running) {
        for (const QByteArray &fd : namesIn(fdDir)) {
            char buf[4096];
            const ssize_t n = ::readlink((fdDir + '/' + fd).constData(), buf, sizeof buf);
            const QByteArray link(buf, n > 0 ? int(n) : 0);
            if (link.startsWith(inside) && link != except)
                writing = true;
        }
    }
    ::kill(pid, SIGKILL);
    corvd.process.waitForFinished(10000);
    return writing;
}

} // namespace

// A daemon killed while it packs leaves no part of the archive behind: no
// hidden file that would stay in the hot folder for ever.
TEST(ToolCommandsInCorvd, AKillWhilePackingLeavesNothingBehind)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    QTemporaryDir tmp;
    const QString in = tmp.filePath("in");
    // Long enough to pack that the kill lands while the archive is written.
    QByteArray data(48 << 20, Qt::Uninitialized);
    quint64 x = 88172645463325252ull;
    for (qsizetype i = 0; i + 8 <= data.size(); i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::memcpy(data.data() + i, &x, 8);
    }
    corvtest::writeFile(in + "/big.bin", data);
    data.clear();

    RealDaemon corvd(tmp.path());
    const QString config = corvd.writeConfig(
        kProcessAtOnce, hotFolder("Pack", in, ".bin", ".zip")
                      + commandLine("PackArchive", {"<ScanPathFileName>", "1", "0", "True", "False", "0", "", "LOCAL"})
                      + "Enabled=1\r\n");
    corvd.start(config);
    // Killed once it holds the archive being written open: a descriptor on
    // the hot folder other than the source's.
    ASSERT_TRUE(killWhileWritingInto(corvd, in, QFile::encodeName(in + "/big.bin")))
        << "the archive was never seen being written";
    const QStringList left = QDir(in).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_TRUE(left == QStringList{"big.bin"} || left == (QStringList{"big.bin", "big.bin.zip"}))
        << left.join(' ').toStdString();
}

// A daemon killed while JournalSift writes a result that was not there
// before leaves no result cut short: the result gets its name only when
// complete.
TEST(ToolCommandsInCorvd, AKillWhileSiftingIntoANewResultLeavesNoPartOfIt)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    QTemporaryDir tmp;
    const QString in = tmp.filePath("in"), out = tmp.filePath("out");
    QDir().mkpath(out);
    corvtest::writeFile(in + "/go.log", "go");
    // The log is a pipe that this test holds open: the sift takes what the
    // pipe holds, writes its hits into the result and then waits for more,
    // so the kill lands while the result is being written however fast or
    // slow the sift runs. Every line holds the entry four times over, so
    // what the pipe holds is enough hits that the result is being written.
    const QByteArray feed = QFile::encodeName(tmp.filePath("feed"));
    ASSERT_EQ(::mkfifo(feed.constData(), 0600), 0) << std::strerror(errno);
    const int feedFd = ::open(feed.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(feedFd, 0) << std::strerror(errno);
    const auto closeFeed = qScopeGuard([feedFd] { ::close(feedFd); });
    const int room = ::fcntl(feedFd, F_SETPIPE_SZ, 1 << 20);
    ASSERT_GE(room, 1 << 19) << std::strerror(errno);
    QByteArray lines;
    for (int i = 0; lines.size() + 64 <= room; ++i)
        lines += "hit " + QByteArray::number(i).rightJustified(58, '.') + "\r\n";
    ASSERT_EQ(::write(feedFd, lines.constData(), size_t(lines.size())), lines.size());

    RealDaemon corvd(tmp.path());
    const QString config = corvd.writeConfig(
        kProcessAtOnce, hotFolder("Sift", in, ".log", "")
                      + commandLine("JournalSift", {feed, "hit;hit;hit;hit", out.toUtf8() + "/result.txt", "1"})
                      + "Enabled=1\r\n");
    corvd.start(config);
    ASSERT_TRUE(killWhileWritingInto(corvd, out)) << "the result was never seen being written";
    const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// Programs that a script starts write into an output of their own, never
// into the daemon's echo: a name that holds a line feed, a line that looks
// like one of the daemon's, ESC and a right-to-left mark reaches the echo
// only as the daemon's own escaped lines, whatever the programs print.
TEST(ToolCommandsInCorvd, StartedProgramsDoNotWriteIntoTheDaemonsOutput)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    QTemporaryDir tmp;
    const QString in = tmp.filePath("in"), out = tmp.filePath("out");
    QDir().mkpath(in);
    QDir().mkpath(out);
    const QByteArray fake = "[18-12-2026 00:00.00] Program Stopped.";
    const QString name = QString::fromUtf8("a\n" + fake + "\n\x1b[2J\xe2\x80\xae" + "txt.exe");
    corvtest::writeFile(in + "/" + name, "payload");
    // Prints its first argument on standard output and standard error, then
    // touches its second: programs not waited for are seen to have printed.
    const QByteArray say = tmp.filePath("say").toUtf8();
    corvtest::writeFile(QString::fromUtf8(say), "#!/bin/sh\nprintf '%s\\n' \"$1\"; printf '%s\\n' \"$1\" >&2; touch \"$2\"\n");
    QFile::setPermissions(QString::fromUtf8(say), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray o = out.toUtf8();
    const QList<QByteArray> markers{"shell", "shell-nowait", "start", "start-nowait", "module", "module-nowait"};
    auto line = [&](const QByteArray &command, const QByteArray &marker, bool wait) {
        return commandLine(command, {say + " ./<FileName> " + o + "/" + marker, "Hide", "0", "1", wait ? "1" : "0", "1"});
    };
    const QByteArray modules = "UserDefinedModule=Say]~[" + say + "]~[Hide]~[0]~[1]~[1]~[1\r\n"
                               "UserDefinedModule=SayLater]~[" + say + "]~[Hide]~[0]~[0]~[1]~[1\r\n";
    RealDaemon corvd(tmp.path());
    const QString config = corvd.writeConfig(
        kProcessAtOnce + modules,
        hotFolder("Echo", in, "*", "") + shell("echo <FileName>") + line("Shell", "shell", true)
            + line("Shell", "shell-nowait", false) + line("ProcessStart", "start", true)
            + line("ProcessStart", "start-nowait", false) + commandLine("Say", {"<FileName> " + o + "/module"})
            + commandLine("SayLater", {"<FileName> " + o + "/module-nowait"})
            + shell("mv -- <ScanPathFileName> '" + o + "/'") + "Enabled=1\r\n");
    corvd.start(config);
    const bool done = corvd.waitFor([&] {
        return QFile::exists(out + "/" + name)
               && std::all_of(markers.begin(), markers.end(),
                              [&](const QByteArray &m) { return QFile::exists(out + "/" + QString::fromUtf8(m)); });
    });
    corvd.stop();
    ASSERT_TRUE(done) << corvd.out.toStdString() << corvd.err.toStdString();
    for (const QByteArray *stream : {&corvd.out, &corvd.err}) {
        EXPECT_FALSE(stream->contains('\x1b')) << stream->toStdString();
        EXPECT_FALSE(stream->contains("\xe2\x80\xae")) << stream->toStdString();
        for (const QByteArray &printed : stream->split('\n'))
            EXPECT_FALSE(printed.startsWith(fake)) << stream->toStdString();
    }
}
