// One Dirwatcher's script at work. The polling tick makes one for a firing,
// a fork or a DoWhile pass makes a child run for its target, and the script
// runner, the workflow commands, the placeholders and the plug-in host take
// it as a parameter.
//
// Whatever works for a run names the run's Dirwatcher itself (its log
// lines, its scan, its monitor row): nothing is parked in the shared state,
// so nesting needs no saving and restoring.
//
// The command-failed flag is not part of the run: it is one flag for the
// whole chain of runs (a target's failure is seen by the script that forked
// to it) and the scan, the file operations and the log report into it too.
#pragma once

#include "daemon/LogKind.h"
#include "daemon/State.h"

namespace corvd {

// The file a Dirwatcher works on: only a file of its present file list,
// never a record left over from an earlier scan or lying past its end.
inline const ScannedFile *currentFileOf(const Dirwatcher &d)
{
    if (d.FileCount <= 0 || d.CurrentFile < 0 || d.CurrentFile >= d.FileCount
        || size_t(d.CurrentFile) >= d.Files.size())
        return nullptr;
    return &d.Files[size_t(d.CurrentFile)];
}

class ScriptRun {
public:
    // A top-level run (parent nullptr) or the child run of a fork or a
    // DoWhile pass, which records its parent in the target's ParentScanner.
    ScriptRun(DaemonState &st, int dirwatcher, const ScriptRun *parent = nullptr)
        : st_(st), dirwatcher_(dirwatcher), parent_(parent)
    {
        if (parent_)
            if (Dirwatcher *d = record())
                d->ParentScanner = parent_->dirwatcher_;
    }
    ~ScriptRun()
    {
        if (parent_)
            if (Dirwatcher *d = record())
                d->ParentScanner = -2;
    }
    ScriptRun(const ScriptRun &) = delete;
    ScriptRun &operator=(const ScriptRun &) = delete;

    int dirwatcher() const { return dirwatcher_; }
    const ScriptRun *parent() const { return parent_; }
    // The log of the run's Dirwatcher.
    LogKind log() const { return LogKind::dirwatcher(dirwatcher_); }

    // The run's Dirwatcher; nullptr once the records have been replaced
    // under the running script.
    Dirwatcher *record() const
    {
        if (dirwatcher_ < 0 || dirwatcher_ >= st_.dirwatcherCount())
            return nullptr;
        return &st_.dirwatchers[size_t(dirwatcher_)];
    }

    // The file the run works on, or nullptr when it has none.
    const ScannedFile *currentFile() const
    {
        const Dirwatcher *d = record();
        return d && !withoutFile ? currentFileOf(*d) : nullptr;
    }

    // True when this run or one that runs it belongs to `dirwatcher`: running
    // that Dirwatcher again inside this chain would never end.
    bool inChain(int dirwatcher) const
    {
        for (const ScriptRun *r = this; r; r = r->parent_)
            if (r->dirwatcher_ == dirwatcher)
                return true;
        return false;
    }

    // A scheduled firing works on no file, whatever its Dirwatcher's file
    // list still holds from a fork that handed it another's file.
    bool withoutFile = false;

    // Set by a command that ends the script (IfThenElse, the ErrorAction
    // line's action); the runner clears it when a run of the script starts.
    bool abort = false;

private:
    DaemonState &st_;
    const int dirwatcher_;
    const ScriptRun *const parent_;
};

} // namespace corvd
