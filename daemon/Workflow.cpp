/*
 * Decides conditions and acts on the outcome: run another Dirwatcher, delete or move the current
 * file, or end the running script. A fork or a loop pass builds a child run linked to its caller,
 * resets the target's file count and hands the child to runTarget, which runs the script on the
 * caller's file, on a fresh scan or on no file. Results travel through shared state: the abort
 * flag of a run ends that script, while commandFailed in the DaemonState reports failure along the
 * chain. Scripts and pumped events can change the Dirwatcher records, so these are looked up again
 * by index.
 */
#include "daemon/Workflow.h"

#include "core/FileSystem.h"
#include "core/ValueReading.h"
#include "daemon/FileOps.h"
#include "daemon/Logger.h"
#include "daemon/Placeholders.h"
#include "daemon/Processing.h"
#include "daemon/Scanner.h"
#include "daemon/ScriptRun.h"
#include "daemon/ScriptRunner.h"
#include "daemon/State.h"
#include "platform/ProcessList.h"
#include "platform/X11Windows.h"


#include <cmath>
#include <sys/xattr.h>

namespace corvd {

using namespace corvane;

namespace {

// Parameters use two spellings for a set switch, "True" for actions and "1" for flags. The
// comparisons are exact, so "true" counts as not set.
const QString kTrue = QStringLiteral("True");
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");

bool isScheduled(const Dirwatcher &d) { return d.Trigger == QLatin1String("TIME"); }

// Hidden and system entries are not listed: a leading "." or the H or S
// letter in the attributes.
bool isHiddenOrSystem(const QString &path, const QString &name)
{
    if (name.startsWith(QLatin1Char('.')))
        return true;
    char buf[16];
    // The value has no terminating zero, so the loop goes by the returned length. A negative
    // result, as for a file without the attribute, skips the loop and the entry counts as visible.
    const ssize_t n = ::getxattr(corvane::fs::encodeName(path).constData(), corvane::fs::kAttributeXattr, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i)
        if (buf[i] == 'H' || buf[i] == 'S' || buf[i] == 'h' || buf[i] == 's')
            return true;
    return false;
}

// A listing of `spec` (a path whose last part may hold wildcards) finds a
// normal file, or with `withDirectories` also a directory.
bool listingFinds(QString spec, bool withDirectories)
{
    spec.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (spec.isEmpty())
        return false;
    // "/tmp/a*.txt" splits into "/tmp" and "a*.txt", and "a.txt" is looked for in ".". For "/etc"
    // the slash is at 0 and the left part would be empty, so the root is set explicitly.
    const qsizetype slash = spec.lastIndexOf(QLatin1Char('/'));
    QString dir = slash < 0 ? QStringLiteral(".") : spec.left(slash);
    if (slash == 0)
        dir = QStringLiteral("/");
    QString pattern = slash < 0 ? spec : spec.mid(slash + 1);
    if (pattern.isEmpty()) { // "dir/": the directory itself
        bool isDir = false;
        return withDirectories && corvane::fs::pathExists(dir, &isDir) && isDir;
    }
    // "*.*" stands for all names here, including those without a dot.
    if (pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*");

    auto accept = [&](const QString &name) {
        // The root already ends in a slash, so joining it like other folders would give "//name".
        const QString path = dir == QLatin1String("/") ? dir + name : dir + QLatin1Char('/') + name;
        bool isDir = false;
        if (!corvane::fs::pathExists(path, &isDir) || isHiddenOrSystem(path, name))
            return false;
        return !isDir || withDirectories;
    };
    // A name without wildcards is tested directly, which spares the listing and works in a folder
    // that may be entered but not read.
    if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?')))
        return accept(pattern);

    QStringList names;
    if (!corvane::fs::listNames(dir, &names))
        return false;
    for (const QString &name : std::as_const(names))
        if (corvane::fs::wildcardMatch(name, pattern) && accept(name))
            return true;
    return false;
}

// The case flag "0" compares the operands in upper case. A path keeps its
// case: names on this system differ by case, so an upper-cased path names
// another file or none, and the dialogs always store "0" for the tests of
// a path (they have no case switch).
void applyCaseFlag(const QString &flag, const QString &op, QString &a, QString &b)
{
    // Both operands are changed in place, so the callers' later log lines show them in upper case.
    // With flag "0", "abc" and "ABC" become equal for EqualsString; any other flag leaves them
    // different.
    if (flag != kZero || op == QLatin1String("FileExists") || op == QLatin1String("DirectoryExists"))
        return;
    a = a.toUpper();
    b = b.toUpper();
}

// Val(A) as a whole 32-bit number, halves to the even neighbour.
qint32 wholeNumber(const QString &a)
{
    // 2.5 becomes 2 and 3.5 becomes 4. The range test is written in the negative so that NaN,
    // which fails both comparisons, throws as well instead of reaching the cast.
    const double v = std::nearbyint(corvane::val(a)); // default rounding: to even
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        throw WorkflowError("Overflow");
    return qint32(v);
}

} // namespace

Workflow::Workflow(DaemonState &st, corvane::Clock &clock, Logger &log, FileOps &fileOps, Scanner &scanner,
                   Placeholders &placeholders, Processing &processing, ScriptRunner &runner)
    : st_(st), clock_(clock), log_(log), fileOps_(fileOps), scanner_(scanner), placeholders_(placeholders),
      processing_(processing), runner_(runner)
{
}
Workflow::~Workflow() = default;

void Workflow::logM(const ScriptRun &run, const QString &text, int level) { log_.writeLog(run.log(), text, level); }

void Workflow::verbose(const ScriptRun &run, const QString &text, int level)
{
    // Just the value 1 turns these progress lines on. Warnings and errors go through logM directly
    // and do not depend on the setting.
    if (st_.settings.AutoLogInternalCommands == 1)
        logM(run, text, level);
}

// ---------------------------------------------------------------- conditions

bool Workflow::isProcessRunning(const QString &text) { return corvane::platform::ProcessList::isProcessRunning(text); }

bool Workflow::isProcessRunningTwice(const QString &text)
{
    return corvane::platform::ProcessList::isProcessRunningTwice(text);
}

bool Workflow::windowExists(const QString &title)
{
    try {
        return corvane::platform::X11Windows::windowExists(title);
    } catch (const corvane::platform::NoDisplayError &) {
        // A daemon without a display is the usual case here: no window can
        // exist, which is no failure of the command (an armed ErrorAction
        // must not act on the file for it). Said once, not at every test.
        if (!noDisplayWarned_) {
            noDisplayWarned_ = true;
            log_.writeLog(LogKind::System,
                        QStringLiteral("WARNING: Window conditions cannot be checked without a display; "
                                       "they count as False"),
                        1);
        }
        return false;
    }
}

bool Workflow::evaluateCondition(const QString &op, const QString &a, const QString &b)
{
    using corvane::val;
    // The plain operators compare the operands as numbers, the ones ending in String compare the
    // texts by character code. So "10" and "9" satisfy GreaterThen, but also LessThenString,
    // because "1" sorts before "9".
    if (op == QLatin1String("Equals"))
        return val(a) == val(b);
    if (op == QLatin1String("EqualsString"))
        return a == b;
    if (op == QLatin1String("NotEquals"))
        return val(a) != val(b);
    if (op == QLatin1String("NotEqualsString"))
        return a != b;
    if (op == QLatin1String("LessThen"))
        return val(a) < val(b);
    if (op == QLatin1String("LessThenString"))
        return a < b;
    if (op == QLatin1String("GreaterThen"))
        return val(a) > val(b);
    if (op == QLatin1String("GreaterThenString"))
        return a > b;
    if (op == QLatin1String("LessEquals"))
        return val(a) <= val(b);
    if (op == QLatin1String("LessEqualsString"))
        return a <= b;
    if (op == QLatin1String("GreaterEquals"))
        return val(a) >= val(b);
    if (op == QLatin1String("GreaterEqualsString"))
        return a >= b;
    // Ignores case by itself, whatever the case flag of the command says.
    if (op == QLatin1String("ContainsString"))
        return a.contains(b, Qt::CaseInsensitive);
    if (op == QLatin1String("FileExists"))
        return listingFinds(a, false);
    if (op == QLatin1String("DirectoryExists"))
        return listingFinds(a, true);
    if (op == QLatin1String("ProcesRunning"))
        return isProcessRunning(a);
    if (op == QLatin1String("IsEven"))
        return wholeNumber(a) % 2 != 1;
    if (op == QLatin1String("IsOdd"))
        return wholeNumber(a) % 2 == 1;
    if (op == QLatin1String("WindowExists"))
        return windowExists(a);
    return false;
}

// ---------------------------------------------------------------- file actions

void Workflow::deleteCurrentFile(const ScriptRun &run)
{
    const ScannedFile *f = run.currentFile();
    // A missing current file is only warned about; commandFailed stays as it was.
    if (!f) {
        logM(run, QStringLiteral("WARNING_KILLFILE: No current file to delete!"), 1);
        return;
    }
    // The path is a copy of its own, so it stays valid even if the record it came from changes
    // during the call.
    const QString path = f->ScanPathFileName;
    fileOps_.deleteScanFile(run.log(), path);
}

void Workflow::moveCurrentFile(const ScriptRun &run, const QString &directory)
{
    const ScannedFile *f = run.currentFile();
    if (!f) {
        logM(run, QStringLiteral("WARNING_MOVE-FILE: No current file to move!"), 1);
        return;
    }
    const QString source = f->ScanPathFileName;
    // No folder is no place to move to (it would read as the root folder).
    if (directory.trimmed().isEmpty()) {
        logM(run, QStringLiteral("ERROR_MOVE-FILE: Could not move file [%1] to [] [No target folder given]").arg(source), 2);
        st_.commandFailed = true;
        return;
    }
    // The file keeps its name: "/out" and "a.txt" give "/out/a.txt". Either kind of trailing slash
    // is accepted, so none is doubled.
    QString target = directory;
    if (!target.endsWith(QLatin1Char('/')) && !target.endsWith(QLatin1Char('\\')))
        target += QLatin1Char('/');
    target += f->FileName;
    fileOps_.moveScanFile(run.log(), source, target);
}

// ---------------------------------------------------------------- IfThenElse

void Workflow::runIfThenElse(ScriptRun &run, const Params &p)
{
    try {
        // Working copies, because applyCaseFlag may rewrite them while the parameters are const.
        QString a = p[1], b = p[3];
        applyCaseFlag(p[20], p[2], a, b);
        const bool holds = evaluateCondition(p[2], a, b);
        verbose(run, QStringLiteral("IfThenElse result is %1 (%2 <%3> %4)")
                    .arg(holds ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), a, p[2], b));
        // Clears an abort left on the run. This comes after the condition, so a condition that
        // throws leaves the flag untouched.
        run.abort = false;

        // Then: 4 fork, 5 target, 6 delete, 7 move, 8 directory, 9 continue,
        // 10 abort, 18 exit, 21 commands only; Else: 11..17, 19, 22.
        const int fork = holds ? 4 : 11, target = holds ? 5 : 12, del = holds ? 6 : 13, move = holds ? 7 : 14,
                  dir = holds ? 8 : 15, cont = holds ? 9 : 16, abort = holds ? 10 : 17, exit = holds ? 18 : 19,
                  commandsOnly = holds ? 21 : 22;
        // The first switch that is "True" wins and the rest are ignored: with fork and delete both
        // set, the file is not deleted here. With none set, just the exit flag below counts.
        if (p[fork] == kTrue) {
            runForkDirwatcher(run, p[target], p[commandsOnly]);
        } else if (p[del] == kTrue) {
            deleteCurrentFile(run);
        } else if (p[move] == kTrue) {
            moveCurrentFile(run, p[dir]);
        } else if (p[cont] == kTrue) {
            // Continue leaves at once, so the exit flag is not looked at.
            return;
        } else if (p[abort] == kTrue) {
            run.abort = true;
        }
        // Exit adds to the chosen action: delete with exit "1" removes the file and then ends the
        // script.
        if (p[exit] == kOne)
            run.abort = true;
    } catch (const std::exception &ex) {
        logM(run, QStringLiteral("ERROR_IFTHENELSE: Error during IfThenElse function [%1]").arg(QString::fromUtf8(ex.what())),
             2);
        // Covers a condition that cannot be worked out, such as IsEven on a number beyond 32 bits.
        st_.commandFailed = true;
    }
}

// ---------------------------------------------------------------- fork

int Workflow::findDirwatcher(const QString &name) const
{
    // The match is exact in case, and of two records with the same name the first is taken. An
    // index is returned because a pointer would dangle once the records are replaced.
    const auto &dws = st_.dirwatchers;
    for (size_t i = 0; i < dws.size(); ++i)
        if (dws[i].Name == name)
            return int(i);
    return -1;
}

bool Workflow::runTarget(ScriptRun &child, const QString &commandsOnly)
{
    auto &st = st_;
    const int target = child.dirwatcher();
    // Looks the record up at each use instead of keeping a reference, since a script or pumped
    // events may replace the vector. If the index no longer exists, at() throws and the caller's
    // catch turns that into an error line.
    auto tgt = [&]() -> Dirwatcher & { return st.dirwatchers.at(size_t(target)); };
    // Anything but "0" selects this mode, an empty parameter included.
    if (commandsOnly != kZero) {
        // Needs a child with a parent; both callers pass the running script as parent.
        const Dirwatcher &par = st.dirwatchers.at(size_t(child.parent()->dirwatcher()));
        if (!isScheduled(par)) {
            ScannedFiles files(2);
            // The caller's file is copied into the target as its single current file, so the
            // target's commands work on it without a scan. A caller without files leaves the
            // target's count at the 0 set before the call, and a scheduled caller hands over
            // nothing.
            if (par.FileCount > 0) {
                // A CurrentFile of 3 with three entries is refused here, as the valid indexes are
                // 0 to 2.
                if (par.CurrentFile < 0 || size_t(par.CurrentFile) >= par.Files.size())
                    throw WorkflowError("The caller has no such current file");
                files[0] = par.Files[size_t(par.CurrentFile)];
                tgt().Files = std::move(files);
                tgt().FileCount = 1;
                tgt().CurrentFile = 0;
            } else {
                tgt().Files = std::move(files);
            }
        }
        // False even if a stop was requested during the script; DoWhile tests for that itself
        // after the call.
        runner_.executeForkedCommandScript(child);
        return false;
    }

    // The scan, its log lines and the monitor row are the target's.
    if (!isScheduled(tgt())) {
        // Both filters are split before the files are collected, and the count shown on the
        // monitor is read after the scan.
        scanner_.splitRejectFilter(target);
        scanner_.splitInputFilter(target);
        scanner_.collectScannerFiles(target);
        log_.updateMonitor(target, MonitorState::Keep, {}, QString::number(tgt().FileCount));
    }
    // A scheduled target skipped the scan and still has the 0 set by the caller, so its script
    // runs once without a file. For the others the one-second wait keeps a DoWhile over an empty
    // folder from spinning.
    if (tgt().FileCount < 1) {
        if (isScheduled(tgt())) {
            runner_.executeForkedCommandScript(child);
        } else {
            verbose(child, QStringLiteral("No files were found!"), 1);
            processing_.waitSeconds(1);
        }
        return false;
    }
    if (tgt().SingleFileHandling == 1)
        scanner_.keepFirstProcessableFile(target);
    // The position lives in the shared record, not in a local variable, because a nested
    // commands-only fork reads CurrentFile from there to find its caller's file. Count and
    // position are read afresh on each pass.
    for (tgt().CurrentFile = 0; tgt().CurrentFile < tgt().FileCount; ++tgt().CurrentFile) {
        const size_t i = size_t(tgt().CurrentFile);
        // The script may have changed the file list, so the position is checked against its real
        // size as well as against FileCount.
        if (i >= tgt().Files.size())
            break;
        // Shows the files still to do, the present one included: 3 files at position 1 show 2.
        log_.updateMonitor(target, MonitorState::Keep, {}, QString::number(tgt().FileCount - tgt().CurrentFile));
        const QString path = tgt().Files[i].ScanPathFileName;
        // A file found by the scan may be gone by its turn, for example removed by the script of
        // an earlier file. It is passed over without an error, as is one whose state is not Free.
        if (corvane::fs::pathExists(path)) {
            verbose(child, QStringLiteral("Found file: [%1]").arg(path));
            if (scanner_.getFileState(target, path) == FileState::Free) {
                // Each file starts with a clear flag, so an earlier file's failure does not count
                // against it. What the last script run leaves in the flag is what the forking
                // script sees.
                st.commandFailed = false;
                runner_.executeForkedCommandScript(child);
                if (!processing_.ending())
                    verbose(child, QStringLiteral("Done."));
                // Counts script runs, failed ones included, not files found.
                tgt().RunCount += 1;
            }
        }
        // Stop requests arrive as events, so the queue has to be served before processing is
        // tested.
        clock_.pumpPending();
        if (!st.processing) {
            if (!processing_.ending()) // "Program Stopped." stays the last line
                log_.writeLog(LogKind::System, QStringLiteral("Dirwatcher aborted!"), 0);
            // True lets DoWhile end its loop; a single fork has no use for the result.
            return true;
        }
    }
    return false;
}

void Workflow::runForkDirwatcher(ScriptRun &run, const QString &name, const QString &commandsOnly)
{
    auto &st = st_;
    const int target = findDirwatcher(name);
    // An unknown name is a warning and leaves commandFailed alone, unlike the failures reported
    // through the lambda below.
    if (target < 0) {
        logM(run, QStringLiteral("WARNING_FORK-DIRWATCHER: Forking to nonexistent Dirwatcher, aborting!"), 1);
        return;
    }
    auto failed = [&](const QString &why) {
        logM(run, QStringLiteral("ERROR_FORK-DIRWATCHER: Error while forking Dirwatcher <%1> [%2]").arg(name, why), 2);
        st.commandFailed = true;
    };
    // A target that is already running in this chain would run itself
    // without end.
    if (run.inChain(target)) {
        failed(QStringLiteral("Dirwatcher is already running"));
        return;
    }
    verbose(run, QStringLiteral("Forking to Dirwatcher [%1]").arg(name));
    QString error;
    {
        // The child lives in this inner block, so it is destroyed before a failure is reported for
        // the calling run.
        ScriptRun child(st, target, &run);
        try {
            // Drops the count of an earlier run; the branches of runTarget that do not set a count
            // rely on this 0.
            st.dirwatchers.at(size_t(target)).FileCount = 0;
            log_.updateMonitor(target, MonitorState::Branch, QStringLiteral("Active"));
            runTarget(child, commandsOnly);
            log_.updateMonitor(target, MonitorState::Idle, QStringLiteral("Done"), QStringLiteral("0"), QStringLiteral(" "), QStringLiteral(" "));
        } catch (const std::exception &ex) {
            error = QString::fromUtf8(ex.what());
            // An empty text means no error further down, so an exception without a message needs a
            // substitute or it would go unreported.
            if (error.isEmpty())
                error = QStringLiteral("Unknown error");
        }
    }
    if (!error.isEmpty())
        failed(error);
}

// ---------------------------------------------------------------- DoWhile

void Workflow::runDoWhile(ScriptRun &run, const Params &p)
{
    auto &st = st_;
    // Parameters: 1 and 4 are the operands, 2 the operator, 3 the case flag, 5 the target, 6
    // commands only and 7 the negation. The target is resolved once, before the first pass.
    const int target = findDirwatcher(p[5]);
    if (target < 0) {
        logM(run, QStringLiteral("WARNING_DO-WHILE: Trying to fork to nonexistent Dirwatcher, aborting!"), 1);
        return;
    }
    auto failed = [&](const QString &why) {
        logM(run, QStringLiteral("ERROR_DO-WHILE: Error during <DoWhile> function [%1]").arg(why), 2);
        st.commandFailed = true;
    };
    if (run.inChain(target)) {
        failed(QStringLiteral("Dirwatcher <%1> is already running").arg(p[5]));
        return;
    }
    QString error;
    try {
        for (;;) {
            // The condition and its log line belong to the running script;
            // each pass is a child run of the target.
            QString a = placeholders_.substituteVariables(run, p[1]);
            // Substituted anew in each pass, so a variable changed by the target can end the loop.
            QString b = placeholders_.substituteVariables(run, p[4]);
            applyCaseFlag(p[3], p[2], a, b);
            bool holds = evaluateCondition(p[2], a, b);
            // The negation is applied last. As an unknown operator gives false, together with "1"
            // here it holds in each pass, and the loop then ends only by a stop, an abort or an
            // error.
            if (p[7] == kOne)
                holds = !holds;
            if (!holds)
                break;
            verbose(run, QStringLiteral("Running Dirwatcher <%1> while %2[%3] <%4>%5")
                        .arg(p[5], p[7] == kOne ? QStringLiteral(" NOT ") : QString(), a, p[2],
                             b.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(b)));
            // A new child for each pass, destroyed at the end of the pass.
            ScriptRun child(st, target, &run);
            st.dirwatchers.at(size_t(target)).FileCount = 0;
            log_.updateMonitor(target, MonitorState::Branch, QStringLiteral("Active"));
            const bool halted = runTarget(child, p[6]);
            log_.updateMonitor(target, MonitorState::Idle, QStringLiteral("Done"), QStringLiteral("0"), QStringLiteral(" "), QStringLiteral(" "));
            if (halted)
                break; // stopped between the target's files
            // Every pass lets waiting events run, so a stop request gets
            // through even when the target does nothing.
            clock_.pumpPending();
            // An abort in the target's script ends the loop, but the calling script's own abort
            // flag is not set by it, so that script can go on.
            if (!st.processing || child.abort)
                break;
        }
    } catch (const std::exception &ex) {
        error = QString::fromUtf8(ex.what());
        if (error.isEmpty())
            error = QStringLiteral("Unknown error");
    }
    if (!error.isEmpty())
        failed(error);
}

// ---------------------------------------------------------------- ErrorAction

void Workflow::runErrorAction(ScriptRun &run, const Params &p)
{
    try {
        // Set before the action, so the script ends even if the action throws. Only the resume
        // flag at the end takes it back.
        run.abort = true;
        // One action at most is carried out, the first that is "True" in this order: fork, delete,
        // move, abort, stop the daemon.
        if (p[1] == kTrue) {
            verbose(run, QStringLiteral("Executing [OnError] Command <Fork to Dirwatcher>"));
            runForkDirwatcher(run, p[2], p[8]);
        } else if (p[3] == kTrue) {
            verbose(run, QStringLiteral("Executing [OnError] Command <Delete File>"));
            deleteCurrentFile(run);
        } else if (p[4] == kTrue) {
            verbose(run, QStringLiteral("Executing [OnError] Command <Move File>"));
            moveCurrentFile(run, p[5]);
        } else if (p[6] == kTrue && p[7] == kZero) {
            // Nothing to do but log, since abort is already set.
            verbose(run, QStringLiteral("Executing [OnError] Command <Abort CommandScript>"));
        } else if (p[9] == kTrue) {
            verbose(run, QStringLiteral("Executing [OnError] Command <StopDaemon>"));
            processing_.stopDaemon(run.log());
        }
        // Resuming is independent of the action: a move with flag "1" moves the file and lets the
        // script carry on. It is skipped when the action throws, and the script then stays
        // aborted.
        if (p[7] == kOne) {
            run.abort = false;
            verbose(run, QStringLiteral("Resuming CommandScript after Error"));
        }
    } catch (const std::exception &ex) {
        logM(run, QStringLiteral("ERROR_DO-ON-ERROR: Error while executing DoOnError function [%1]")
                 .arg(QString::fromUtf8(ex.what())),
             2);
    }
}

} // namespace corvd
