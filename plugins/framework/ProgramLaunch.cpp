#include "plugins/framework/ProgramLaunch.h"

#include "platform/ChildProcess.h"
#include "plugins/framework/WorkEvents.h"

#include <cmath>
#include <memory>

namespace corvane::plugin {

using platform::ChildProcess;

namespace {

// A program asked to end gets this long before it is killed.
constexpr int kTerminateGraceMs = 2000;

const QStringList &windowStyles()
{
    static const QStringList styles{QStringLiteral("Normal"), QStringLiteral("Hide"), QStringLiteral("Maximize"),
                                    QStringLiteral("Minimize")};
    return styles;
}

// Val() of a time-out text in whole milliseconds; 0 or less: no limit.
qint64 limitMs(const QString &text)
{
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    return ok && seconds > 0 ? qint64(std::llround(seconds * 1000)) : -1;
}

} // namespace

void runProgram(Work &w, const LaunchTexts &texts)
{
    // The window style cannot be imposed on another program's windows on
    // this desktop; the parameter is kept for the dialog and not passed on.
    QString line = w.param(1);
    QString program;
    QStringList args;
    w.info(texts.running.arg(line));
    if (texts.throughShell) {
        program = QStringLiteral("/bin/sh");
        args << QStringLiteral("-c") << line;
        line = QStringLiteral("/bin/sh -c ") + line;
    } else {
        // Split once, never by a shell: a quoted name with blanks stays one
        // argument.
        for (const auto &word : platform::splitCommandLine(line))
            args << word.text;
        if (!args.isEmpty())
            program = args.takeFirst();
    }

    // A failure is always logged, AutoLog or not: a program that did not
    // run is never silent.
    auto failed = [&](const QString &description) { w.fail(texts.failed.arg(line, description)); };
    if (program.isEmpty()) {
        failed(QStringLiteral("No program given"));
        return;
    }
    const bool waitForEnd = w.isOn(5);
    auto owned = std::make_unique<ChildProcess>();
    ChildProcess &child = *owned;
    // A shell line runs in a process group of its own, so that a time-out
    // ends the commands it started with it.
    child.setOwnProcessGroup(texts.throughShell);
    if (!child.start(program, args, false)) {
        failed(child.errorText());
        return;
    }
    if (!waitForEnd) {
        ChildProcess::leaveRunning(std::move(owned));
        return;
    }
    const platform::EventWait events = eventWait(w);
    if (child.waitForEnd(limitMs(w.param(3)), events)) {
        if (child.exitCode() > 0)
            w.warning(texts.ended.arg(line).arg(child.exitCode()));
        return;
    }
    if (w.stopRequested() || !w.isOn(6)) {
        // Asked to stop, or a time-out without termination: the program runs
        // on and is reaped when it ends.
        ChildProcess::leaveRunning(std::move(owned));
        return;
    }
    if (w.autoLog())
        w.addMessage(QStringLiteral("Program timed-out: terminating....."), 1);
    // What the time-out ends is named: the shell and what it started.
    const QStringList group = child.groupMembers();
    const bool ended = child.terminate(kTerminateGraceMs, events);
    const QStringList left = child.groupMembers();
    if (w.autoLog() && ended && !group.isEmpty())
        w.addMessage(QStringLiteral("Ended process group %1: %2").arg(child.pid()).arg(group.join(QStringLiteral(", "))),
                     1);
    ChildProcess::leaveRunning(std::move(owned));
    if (w.isOn(4))
        failed(QString());
    else if (!ended)
        failed(left.isEmpty() ? QStringLiteral("The program could not be ended")
                              : QStringLiteral("The program could not be ended; still running: %1")
                                    .arg(left.join(QStringLiteral(", "))));
}

FormSpec launchForm(const LaunchFormTexts &t)
{
    FormSpec spec;
    spec.formName = t.formName;
    spec.title = t.title;
    spec.frame = t.frame;
    spec.paramCount = 6;
    FormField command = FormField::text(t.commandBox, t.commandLabel, 1, true, QStringLiteral("picShowPopup2"),
                                        QStringLiteral("cmdBrowseCommand"), QStringLiteral("PROG"));
    command.browseTooltip = QStringLiteral("browse to select program");
    spec.fields = {
        command,
        FormField::choice(QStringLiteral("cmbRunState"), QStringLiteral("WindowStyle :"), 2, windowStyles(),
                          FormField::Store::Text),
        FormField::number(QStringLiteral("txtTimeout"), QStringLiteral("Timeout : (sec.)"), 3, 0, 2147483),
        FormField::check(QStringLiteral("chkWait"), t.waitLabel, 5),
        FormField::check(QStringLiteral("chkTrapError"), t.trapLabel, 4),
        FormField::check(t.terminateBox, t.terminateLabel, 6),
    };
    // The time-out box always holds a whole number of seconds, 0 or more.
    spec.fields[2].wholeAtLeast = 0;
    // Time-out, error and termination only matter while waiting.
    spec.rules.push_back(
        FormRule::enableWhen({QStringLiteral("txtTimeout"), QStringLiteral("chkTrapError"), t.terminateBox},
                             QStringLiteral("chkWait")));
    return spec;
}

std::optional<QStringList> runLaunchSetup(const FormSpec &spec, const SetupContext &context, QStringList data)
{
    while (data.size() < 7)
        data << QString();
    if (!windowStyles().contains(data[2]))
        data[2] = QStringLiteral("Normal");
    // The three check boxes start ticked for a new command.
    for (int k : {4, 5, 6})
        if (data[k].isEmpty())
            data[k] = QStringLiteral("1");
    return runSetupForm(spec, context, data);
}

} // namespace corvane::plugin
