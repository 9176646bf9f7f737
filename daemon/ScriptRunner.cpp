/*
 * Interprets the command script of a Dirwatcher, one line at a time. run() walks the lines in
 * order, runLine() substitutes the parameters and deals with failure, dispatch() picks out the
 * built-in commands, and searchCommand() looks up the other names among plug-in commands and user
 * modules. Results come back through shared state: st.commandFailed and r.abort are read after a
 * command, and a cleared st.processing ends the script at the next check. The records can be
 * replaced while a command runs, so they are fetched again through r.record() afterwards.
 */
#include "daemon/ScriptRunner.h"

#include "daemon/DaemonUi.h"
#include "daemon/Logger.h"
#include "daemon/Placeholders.h"
#include "daemon/PluginHost.h"
#include "daemon/Processing.h"
#include "daemon/ScriptRun.h"
#include "daemon/DaemonUserModules.h"
#include "daemon/State.h"
#include "daemon/Workflow.h"

#include <exception>
#include <utility>

namespace corvd {

using namespace corvane;

namespace {
// upper == text.toUpper(), without making the upper-case copy for the usual
// ASCII names: every script line is looked up in the whole module table.
bool isUpperOf(const QString &upper, const QString &text)
{
    const char16_t *u = reinterpret_cast<const char16_t *>(upper.constData());
    const char16_t *t = reinterpret_cast<const char16_t *>(text.constData());
    const bool sameSize = upper.size() == text.size();
    // Different sizes do not end the loop early, because a later non-ASCII letter may change the
    // length: for "Maß" against "MASS" (3 and 4 units) the first two letters are passed over
    // uncompared, then ß leads to the full toUpper(), which matches. u[i] is read only when the
    // sizes agree, so it stays in range.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = t[i];
        if (c >= 0x80)
            return text.toUpper() == upper; // may change its length
        if (sameSize && (c >= u'a' && c <= u'z' ? c - 32 : c) != u[i])
            return false;
    }
    // Only ASCII was seen here, which keeps its length in upper case, so unequal sizes mean
    // different names.
    return sameSize;
}

constexpr LogKind kSystem = LogKind::System;
} // namespace

ScriptRunner::ScriptRunner(DaemonState &st, corvane::Clock &clock, DaemonUi &ui, Logger &log, Placeholders &placeholders,
                           DaemonUserModules &userModules, std::function<Processing &()> processing,
                           std::function<Workflow &()> workflow, std::function<PluginHost &()> plugins)
    : st_(st), clock_(clock), ui_(ui), log_(log), placeholders_(placeholders), userModules_(userModules),
      processing_(std::move(processing)), workflow_(std::move(workflow)), plugins_(std::move(plugins))
{
}
ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::executeCommandScript(ScriptRun &r) { run(r, false); }

void ScriptRunner::executeForkedCommandScript(ScriptRun &r) { run(r, true); }

void ScriptRunner::advanceBusyAnimation()
{
    if (st_.hiddenMode)
        return;
    ui_.setTrayPicture(trayFrame_);
    // The field holds the frame to show next: 0, 1, 2, 3, then 0 again. In hidden mode it stands
    // still.
    trayFrame_ = trayFrame_ == 3 ? 0 : trayFrame_ + 1;
}

void ScriptRunner::run(ScriptRun &r, bool forked)
{
    DaemonState &st = st_;
    if (!st.processing)
        return;
    Dirwatcher *dw = r.record();
    if (!dw)
        return;
    if (dw->CommandCount <= 0) {
        log_.writeLog(r.log(), QStringLiteral("WARNING: Empty command script!"), 1);
        return;
    }
    // An abort left over from an earlier use of this run must not end the new one after its first
    // line.
    r.abort = false;
    // The count is fixed at the start, so lines added to the record during the run are not
    // reached.
    const int count = dw->CommandCount;

    for (int i = 1; i <= count; ++i) {
        if (!st.processing)
            return;
        dw = r.record();
        // Script lines are numbered from 1 and index Commands directly: a script of 3 lines needs
        // 4 elements, with element 0 unused.
        if (!dw || size_t(i) >= dw->Commands.size())
            return; // the records were replaced under the running script
        // A copy, because the command may replace the records and a reference would then dangle.
        const ScriptCommandRecord cmd = dw->Commands[size_t(i)];
        // A line without a name ends the script; it is not skipped.
        if (cmd.ModuleName.isEmpty())
            return;
        advanceBusyAnimation();
        const QString name = cmd.ModuleName.toUpper();
        if (forked) {
            const int p = dw->ParentScanner;
            const QString parent = p >= 0 && p < st.dirwatcherCount() ? st.dirwatchers[size_t(p)].Name : QString();
            log_.updateMonitor(r.dirwatcher(), MonitorState::Branch, QStringLiteral("Processing"), {}, cmd.ModuleName, parent);
        } else {
            log_.updateMonitor(r.dirwatcher(), MonitorState::Active, QStringLiteral("Processing"), {}, cmd.ModuleName);
        }
        // Comment lines still move the animation, show in the monitor and pump events; only their
        // execution is left out.
        if (!name.startsWith(QLatin1Char('!')) && name != QLatin1String("COMMENT")) {
            if (runLine(r, i, name, cmd) == LineEnd::EndRun)
                return;
        }
        clock_.pumpPending();
    }
}

ScriptRunner::LineEnd ScriptRunner::runLine(ScriptRun &r, int line, const QString &name,
                                            const ScriptCommandRecord &cmd)
{
    DaemonState &st = st_;
    Params raw;
    Params sub;
    for (int k = 1; k <= kMaxParams; ++k)
        raw[size_t(k)] = cmd.Params[size_t(k)];
    // A plug-in command may read a parameter as a shell line, a command line
    // or keys: values put into it are quoted for that language.
    const corvane::ParamLanguages *languages = nullptr;
    for (size_t j = 1; j < st.moduleTable.size(); ++j) {
        if (!st.moduleTable[j].ParamLanguages.empty() && isUpperOf(name, st.moduleTable[j].ModuleName)) {
            languages = &st.moduleTable[j].ParamLanguages;
            break;
        }
    }
    // Both forms are kept, since DOWHILE and user modules need the text before substitution. The
    // languages pointer leads into the module table, so it is used here, before a command can
    // change that table.
    const bool substituted = placeholders_.substituteParams(r, raw, sub, languages);

    if (st.settings.AutoLogInternalCommands == 1)
        log_.writeLog(r.log(), QStringLiteral("Processing command <%1> .....").arg(name), 0);

    if (!substituted) {
        // A parameter could not be substituted (the error is logged): the
        // command does not run with a parameter it was not meant to get.
        st.commandFailed = true;
    } else {
        // An exception ends the run at once, without reaching the error action below. A failure
        // reported only through commandFailed does reach it, and so does a failed substitution.
        try {
            dispatch(r, line, name, raw, sub);
        } catch (const std::exception &ex) {
            log_.writeLog(r.log(), QStringLiteral("ERROR-EXECUTE_COMMAND: Could not execute command [%1] [%2]")
                                .arg(name, QString::fromLocal8Bit(ex.what())), 2);
            st.commandFailed = true;
            return LineEnd::EndRun;
        } catch (...) {
            log_.writeLog(r.log(), QStringLiteral("ERROR-EXECUTE_COMMAND: Could not execute command [%1] [%2]")
                                .arg(name, QStringLiteral("unknown error")), 2);
            st.commandFailed = true;
            return LineEnd::EndRun;
        }
    }

    Dirwatcher *dw = r.record();
    if (!dw)
        return LineEnd::EndRun;
    if (dw->ErrorActionActive && st.commandFailed) {
        const int eaLine = dw->ErrorActionLine;
        // The line number was noted earlier, and the script may have become shorter since.
        if (eaLine >= 1 && size_t(eaLine) < dw->Commands.size()) {
            Params eaSub;
            if (placeholders_.substituteParams(r, dw->Commands[size_t(eaLine)].Params, eaSub)) {
                workflow_().runErrorAction(r, eaSub);
                st.commandFailed = false;
            }
        }
        if (!r.record())
            return LineEnd::EndRun;
    }
    // Tested after the error action, so an abort requested by that action also ends the run here.
    if (r.abort) {
        if (st.settings.AutoLogInternalCommands == 1)
            log_.writeLog(r.log(), QStringLiteral("ABORT: CommandScript aborted"), 0);
        return LineEnd::EndRun;
    }
    if (!st.processing)
        return LineEnd::EndRun;
    return LineEnd::Next;
}

void ScriptRunner::dispatch(ScriptRun &r, int line, const QString &name, const Params &raw, const Params &sub)
{
    // Built-in names are compared first, so a plug-in command or user module of the same name is
    // not reached. The name must already be in upper case.
    if (name == QLatin1String("FORKDIRWATCHER")) {
        workflow_().runForkDirwatcher(r, sub[1], sub[2]);
    } else if (name == QLatin1String("IFTHENELSE")) {
        workflow_().runIfThenElse(r, sub);
    } else if (name == QLatin1String("ERRORACTION")) {
        // Nothing runs yet: the line is only remembered for runLine(), and a later ERRORACTION
        // takes the place of an earlier one.
        if (Dirwatcher *dw = r.record()) {
            dw->ErrorActionActive = true;
            dw->ErrorActionLine = line;
        }
    } else if (name == QLatin1String("DOWHILE")) {
        // the loop substitutes its operands itself in every pass
        workflow_().runDoWhile(r, raw);
    } else if (name == QLatin1String("ENDDAEMON")) {
        processing_().shutdownDaemon(r.log());
    } else if (name == QLatin1String("STOPDAEMON")) {
        processing_().stopDaemon(r.log());
    } else {
        searchCommand(r, name, raw, sub);
    }
}

void ScriptRunner::searchCommand(ScriptRun &r, const QString &name, const Params &raw, const Params &sub)
{
    DaemonState &st = st_;
    bool found = false;
    for (size_t j = 1; j < st.moduleTable.size(); ++j) {
        if (isUpperOf(name, st.moduleTable[j].ModuleName)) {
            const ModuleEntry entry = st.moduleTable[j]; // the table may change meanwhile
            plugins_().executePluginCommand(r, entry, sub);
            found = true;
            break;
        }
    }
    // A name that is both a plug-in command and a user-defined module runs both.
    for (size_t j = 0; j < st.userModules.size(); ++j) {
        if (isUpperOf(name, st.userModules[j].Name)) {
            // The module splits parameter 1 into arguments as written and
            // substitutes each argument by itself, so that a value with
            // blanks or quotes stays one argument: it gets the raw text.
            const UserDefinedModuleRecord m = st.userModules[j];
            userModules_.runUserDefinedModule(r, name, m.CommandLine, m.RunState, m.Timeout, raw[1], m.Wait,
                                                  m.TrapError, m.TerminateTimeout);
            found = true;
            break;
        }
    }
    // An unknown name is only logged. It does not set commandFailed, so by itself it neither
    // triggers the error action nor ends the script.
    if (!found)
        log_.writeLog(kSystem, QStringLiteral("ATTENTION: Module <%1> is unknown or not registered!").arg(name), 2);
}

} // namespace corvd
