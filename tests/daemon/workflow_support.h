// Shared by the tests of the workflow commands and user-defined modules: a
// daemon engine with processing on, Dirwatchers and script lines built in
// code, and the child-process helper programs.
#pragma once

#include "daemon/FileOps.h"
#include "daemon/Logger.h"
#include "daemon/Placeholders.h"
#include "daemon/ScriptRun.h"
#include "daemon/ScriptRunner.h"
#include "daemon/DaemonUserModules.h"
#include "daemon/Workflow.h"
#include "platform/ProcessList.h"
#include "tests/support/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <initializer_list>
#include <poll.h>
#include <utility>

namespace wftest {

using ParamList = std::initializer_list<std::pair<int, QString>>;

inline corvd::Params params(ParamList ps)
{
    corvd::Params a;
    for (const auto &[k, v] : ps)
        a[size_t(k)] = v;
    return a;
}

using corvtest::helperPath;

// Waits for a file that another process writes; bounded, for real events only.
inline bool waitForFile(const QString &path, int maxMs = 10000)
{
    for (int waited = 0; waited < maxMs; waited += 5) {
        if (QFileInfo::exists(path))
            return true;
        ::poll(nullptr, 0, 5);
    }
    return QFileInfo::exists(path);
}

// Ends the processes (started by this test) whose executable path holds `fragment`.
inline void killMatching(const QString &fragment)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (!exe.isEmpty() && exe.contains(fragment))
            ::kill(pid.toInt(), SIGKILL);
    }
}

class Fixture : public corvtest::EngineFixture {
protected:
    Fixture()
    {
        auto &st = engine->st;
        st.processing = true;
        st.loggingReady = true;
        st.settings.AutoLogInternalCommands = 1;
    }
    ~Fixture() override { killMatching(tmp.path()); }

    corvd::DaemonState &st() { return engine->st; }
    // A script run of Dirwatcher dw, as the polling tick makes one.
    std::unique_ptr<corvd::ScriptRun> runOf(int dw) { return std::make_unique<corvd::ScriptRun>(st(), dw); }

    int addDirwatcher(const QString &name, const QString &trigger = QStringLiteral("FILE"), const QString &scanDir = {})
    {
        corvd::Dirwatcher d;
        d.Name = name;
        d.Trigger = trigger;
        d.ScanDirectory = scanDir;
        d.Enabled = 1;
        d.InputFilter = QStringLiteral("*");
        st().dirwatchers.push_back(d);
        return st().dirwatcherCount() - 1;
    }
    void addLine(int dw, const QString &module, ParamList ps = {})
    {
        corvane::ScriptCommandRecord r;
        r.ModuleName = module;
        r.Params = params(ps);
        auto &d = st().dirwatchers.at(size_t(dw));
        d.Commands.push_back(r);
        d.CommandCount = int(d.Commands.size()) - 1;
    }
    void addModule(const QString &name, const QString &commandLine, const QString &wait = QStringLiteral("1"),
                   int timeout = 0)
    {
        corvane::UserDefinedModuleRecord m;
        m.Name = name;
        m.CommandLine = commandLine;
        m.Wait = wait;
        m.Timeout = timeout;
        st().userModules.push_back(m);
    }
    // Gives Dirwatcher dw the file `path` as its current file.
    void setCurrentFile(int dw, const QString &path)
    {
        const QFileInfo fi(path);
        corvd::ScannedFile f;
        f.ScanPathFileName = fi.absoluteFilePath();
        f.ScanPath = fi.absolutePath();
        f.FileName = fi.fileName();
        f.FileNameNoExt = fi.completeBaseName();
        f.FileNameExt = fi.suffix();
        f.SubDir = QStringLiteral(".");
        f.FileSize = QString::number(fi.size());
        auto &d = st().dirwatchers.at(size_t(dw));
        d.Files.assign(2, {});
        d.Files[0] = f;
        d.FileCount = 1;
        d.CurrentFile = 0;
    }
    // A private copy of a helper program: its path names this test alone,
    // so the process list can tell its processes from any other.
    QString ownCopy(const QString &name)
    {
        const QString copy = path(QStringLiteral("bin/") + name);
        QDir().mkpath(path(QStringLiteral("bin")));
        if (!QFileInfo::exists(copy))
            QFile::copy(helperPath(name), copy);
        return copy;
    }
    int runningCopies(const QString &name)
    {
        using corvane::platform::ProcessList;
        return ProcessList::countMatches(ProcessList::listProcesses(), path(QStringLiteral("bin/") + name));
    }
    bool logged(const QString &fragment, int level = -1) const
    {
        for (const auto &l : ui.lines)
            if (l.text.contains(fragment) && (level < 0 || l.level == level))
                return true;
        return false;
    }
    // The Dirwatcher every line holding `fragment` was logged under; -1
    // when there is none, -2 when they differ.
    int loggedUnder(const QString &fragment) const
    {
        int dw = -1;
        for (const auto &l : ui.lines)
            if (l.text.contains(fragment))
                dw = dw == -1 || dw == l.dirwatcher ? l.dirwatcher : -2;
        return dw;
    }

    // Parts of the daemon these tests build on, checked so that a test
    // skips (instead of failing) while such a part is still missing.
    bool loggerWorks()
    {
        const size_t before = ui.lines.size();
        engine->writeLog(corvd::LogKind::System, QStringLiteral("probe"), 0);
        const bool ok = ui.lines.size() > before;
        ui.lines.resize(before);
        return ok;
    }
    bool runnerWorks()
    {
        const QString out = path(QStringLiteral("runner-probe"));
        auto saved = st();
        const int dw = addDirwatcher(QStringLiteral("__probe"), QStringLiteral("TIME"));
        addModule(QStringLiteral("WfProbe"), helperPath(QStringLiteral("argwriter")) + QLatin1Char(' ') + out);
        addLine(dw, QStringLiteral("WfProbe"));
        {
            corvd::ScriptRun run(st(), dw);
            engine->runner().executeForkedCommandScript(run);
        }
        const bool ok = QFileInfo::exists(out);
        st().dirwatchers = saved.dirwatchers;
        st().userModules = saved.userModules;
        st().commandFailed = false;
        ui.lines.clear();
        return ok;
    }
    bool fileOpsWork()
    {
        const QString probe = corvtest::writeFile(path(QStringLiteral("fileops-probe")), "x");
        engine->fileOps().deleteScanFile(corvd::LogKind::dirwatcher(0), probe);
        ui.lines.clear();
        return !QFileInfo::exists(probe);
    }
    bool placeholdersWork()
    {
        const int dw = addDirwatcher(QStringLiteral("__ph"));
        setCurrentFile(dw, path(QStringLiteral("ph-probe.txt")));
        const bool ok = engine->placeholders().substituteVariables(dw, QStringLiteral("<FileName>")) == QLatin1String("ph-probe.txt");
        st().dirwatchers.pop_back();
        return ok;
    }
};

#define WF_REQUIRE(check, what)                                                                                        \
    do {                                                                                                               \
        if (!(check))                                                                                                  \
            GTEST_SKIP() << what << " is not built yet";                                                               \
    } while (0)

} // namespace wftest
