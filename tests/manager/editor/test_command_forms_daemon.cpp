// What the command dialogs write is what the daemon runs: lines written by
// the dialog models are saved in the configuration format, loaded by a
// daemon engine and run on files, and their effects are checked.
#include "core/ConfigFormat.h"
#include "daemon/DaemonConfigStore.h"
#include "manager/editor/ErrorActionForm.h"
#include "manager/editor/IfThenElseForm.h"
#include "manager/editor/LineTextForm.h"
#include "manager/editor/LoopForms.h"
#include "manager/editor/ManagerUserModules.h"
#include "tests/daemon/workflow_support.h"

using namespace wftest;

namespace {

class DialogsToDaemon : public Fixture {
protected:
    // A line appended to Dirwatcher dw of the manager, edited by `Form`.
    template <class Form, class... Boxes>
    Form edit(int dw, const QString &command, Boxes &...boxes)
    {
        corvane::DirwatcherRecord &d = m.dirwatchers[size_t(dw)];
        corvane::ScriptCommandRecord r;
        r.ModuleName = command;
        d.Commands.push_back(r);
        d.CommandCount = int(d.Commands.size()) - 1;
        m.currentDirwatcher = dw;
        return Form(m, boxes..., d.CommandCount);
    }
    void define(const QString &name, const QString &commandLine)
    {
        corv::UserModuleDialog d(m, mboxes, mdialogs);
        d.caption = corv::UserModuleDialog::kAddCaption;
        d.moduleName = name;
        d.commandLine = commandLine;
        ASSERT_TRUE(d.ok());
    }
    void addDirwatcher(const QString &name, const QString &trigger, int enabled, const QString &scanDir = {})
    {
        corvane::DirwatcherRecord d;
        d.Name = name;
        d.Trigger = trigger;
        d.Enabled = enabled;
        d.ScanDirectory = scanDir;
        d.InputFilter = QStringLiteral("*");
        d.Interval = QStringLiteral("30");
        m.dirwatchers.push_back(d);
    }
    int daemonIndex(const QString &name)
    {
        for (int i = 0; i < st().dirwatcherCount(); ++i)
            if (st().dirwatchers[size_t(i)].Name == name)
                return i;
        return -1;
    }

    corv::ManagerState m;
    corvane::ScriptedMessageBoxes mboxes;
    corvane::ScriptedFileDialogs mdialogs;
};

} // namespace

TEST_F(DialogsToDaemon, WhatTheDialogsWriteTheDaemonRunsAsMeant)
{
    define(QStringLiteral("Write"), helperPath(QStringLiteral("argwriter")));
    define(QStringLiteral("Broken"), path(QStringLiteral("no/such/program")));
    addDirwatcher(QStringLiteral("Main"), QStringLiteral("FILE"), 1, path(QStringLiteral("in")));
    addDirwatcher(QStringLiteral("Side"), QStringLiteral("TIME"), 2);
    addDirwatcher(QStringLiteral("Spare"), QStringLiteral("TIME"), 0);

    // Main: on an error move the file to failed/; a file whose name holds
    // "keep" is handed to Side, any other goes on; then a command fails.
    auto onError = edit<corv::ErrorActionForm>(0, QStringLiteral("ErrorAction"), mboxes);
    onError.action.choose(corv::Action::Move);
    onError.action.directory = path(QStringLiteral("failed"));
    ASSERT_TRUE(onError.ok());
    auto branch = edit<corv::IfThenElseForm>(0, QStringLiteral("IfThenElse"), mboxes);
    branch.condition.first = QStringLiteral("<FileName>");
    branch.condition.chooseOperator(int(corv::Condition::operators().indexOf(QStringLiteral("ContainsString"))));
    branch.condition.second = QStringLiteral("KEEP");
    branch.thenAction.choose(corv::Action::Fork);
    branch.thenAction.target.select(1);
    branch.elseAction.choose(corv::Action::Continue);
    ASSERT_TRUE(branch.ok());
    // The file is still there: go on, else stop here. A path test has no
    // case switch, so the line says "0" and the path must keep its case.
    auto present = edit<corv::IfThenElseForm>(0, QStringLiteral("IfThenElse"), mboxes);
    present.condition.first = QStringLiteral("<ScanPathFileName>");
    present.condition.chooseOperator(int(corv::Condition::operators().indexOf(QStringLiteral("FileExists"))));
    present.thenAction.choose(corv::Action::Continue);
    ASSERT_TRUE(present.ok());
    auto failing = edit<corv::LineTextForm>(0, QStringLiteral("Broken"));
    ASSERT_TRUE(failing.ok());

    // Side writes the name of the file it was handed.
    const QString sideOut = path(QStringLiteral("side.txt"));
    auto write = edit<corv::LineTextForm>(1, QStringLiteral("Write"));
    write.text = sideOut + QStringLiteral(" <FileName>");
    ASSERT_TRUE(write.ok());
    auto note = edit<corv::LineTextForm>(1, QStringLiteral("Comment"));
    note.text = QStringLiteral("handed over by Main");
    ASSERT_TRUE(note.ok());

    // Spare never runs; its lines only travel through the file.
    auto loop = edit<corv::DoWhileForm>(2, QStringLiteral("DoWhile"), mboxes);
    loop.condition.first = QStringLiteral("<LV1>");
    loop.condition.chooseOperator(int(corv::Condition::operators().indexOf(QStringLiteral("LessThen"))));
    loop.condition.second = QStringLiteral("3");
    loop.negate = true;
    loop.target.select(1);
    ASSERT_TRUE(loop.ok());
    auto fork = edit<corv::ForkDirwatcherForm>(2, QStringLiteral("ForkDirwatcher"), mboxes);
    fork.target.select(0);
    fork.commandsOnly = false;
    ASSERT_TRUE(fork.ok());
    EXPECT_TRUE(mboxes.shown.empty());

    // Saved as the manager saves, loaded as the daemon loads.
    corvane::ConfigGlobals globals;
    globals.userModules = m.userModules;
    const QString file = path(QStringLiteral("corv5.ini"));
    ASSERT_TRUE(corvane::saveConfigFile(file, corvane::writeConfigText(globals, m.dirwatchers, {})));
    st().configPath = file;
    engine->config().reloadConfiguration();
    ASSERT_EQ(st().dirwatcherCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto &mine = m.dirwatchers[size_t(i)];
        const auto &read = st().dirwatchers[size_t(daemonIndex(mine.Name))];
        ASSERT_EQ(read.CommandCount, mine.CommandCount) << mine.Name.toStdString();
        for (int k = 1; k <= mine.CommandCount; ++k)
            EXPECT_EQ(read.Commands[size_t(k)], mine.Commands[size_t(k)]) << mine.Name.toStdString() << " line " << k;
    }
    st().processing = true;

    const int main = daemonIndex(QStringLiteral("Main"));
    for (const QString &name : {QStringLiteral("keep-1.txt"), QStringLiteral("other.txt")}) {
        const QString f = corvtest::writeFile(path(QStringLiteral("in/") + name), "data");
        setCurrentFile(main, f);
        auto run = runOf(main);
        engine->runner().executeCommandScript(*run);
        EXPECT_FALSE(QFileInfo::exists(f)) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("failed/")) + name)) << name.toStdString();
    }
    EXPECT_EQ(QString::fromUtf8(corvtest::readFile(sideOut)).trimmed(), QStringLiteral("keep-1.txt"));
}
