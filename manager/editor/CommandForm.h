// What the dialogs of the workflow commands share, as models that tests
// drive without a window: the line they edit, the Dirwatcher lists with
// their loop guard, the condition of IfThenElse and DoWhile, and the
// action choice of an IfThenElse branch and of ErrorAction. The daemon
// reads the same parameters (daemon/Workflow), so what these models write
// is the contract between the two programs.
#pragma once

#include "core/MessageBoxes.h"
#include "manager/app/ManagerState.h"

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>

class QWidget;

namespace corvane {
class FileDialogs;
}

namespace corv {

// Parameter texts of the dialogs.
inline QString optionText(bool selected) { return selected ? QStringLiteral("True") : QStringLiteral("False"); }
inline QString checkText(bool ticked) { return ticked ? QStringLiteral("1") : QStringLiteral("0"); }
// A stored check box: an empty parameter keeps `current`, any other ticks
// the box when its number is not 0.
bool readCheck(const QString &stored, bool current);
// Empties parameters `first` to 30: those a dialog's command does not use.
void clearParamsFrom(ScriptCommandRecord &line, int first);

// One script line of the current Dirwatcher, edited by a modal dialog:
// only OK writes, and only when the dialog's checks pass.
class LineForm {
public:
    LineForm(ManagerState &state, int line);
    virtual ~LineForm() = default;

    int beeps = 0;        // OK refused for missing input
    bool closed = false;  // by OK or Cancel
    bool written = false; // OK wrote the line

    // OK: false (a beep, nothing written, still open) while input is missing.
    bool ok();
    void cancel() { closed = true; }

protected:
    // The line being edited; null when the Dirwatcher or line is gone.
    ScriptCommandRecord *line();
    virtual bool complete() const = 0;
    virtual void write(ScriptCommandRecord &line) const = 0;

    ManagerState &st_;

private:
    int dirwatcher_, line_;
};

// A Dirwatcher list of a command dialog. It holds every Dirwatcher in index
// order, so a position is a Dirwatcher index. Each selection runs the loop
// guard: the Dirwatcher whose script is edited, or the one that forked it,
// is refused with a "LOOP-ERROR" box and leaves nothing selected.
class TargetList {
public:
    TargetList(const ManagerState &state, corvane::MessageBoxes &boxes);

    QStringList names;
    int selected() const { return selected_; }
    // The selected Dirwatcher's name; "" when none is selected.
    QString selectedName() const;
    // The user's choice (or -1 for none).
    void select(int position);
    // What a stored line names: the Dirwatcher of exactly that name (case
    // matters, as for the daemon); none when no Dirwatcher has it.
    void selectStored(const QString &name);

private:
    const ManagerState &st_;
    corvane::MessageBoxes &boxes_;
    int selected_ = -1;
};

// Operand A, operator, case switch and operand B of IfThenElse and DoWhile.
class Condition {
public:
    // The operators in list order, named as the daemon reads them.
    static const QStringList &operators();

    QString first, second;
    bool caseSensitive = false;

    int operatorIndex() const { return operator_; } // -1: none chosen
    // The stored operator when it is none of the list: kept, so a line
    // written by a newer program or by hand is not changed by opening it.
    const QString &unknownOperator() const { return unknown_; }
    bool secondVisible() const { return secondVisible_; }
    bool caseEnabled() const { return caseEnabled_; }

    // The user's choice of operator: operand B and the case switch follow
    // it. Hiding operand B never clears its text.
    void chooseOperator(int index);
    // A stored operator: one of the list is chosen as by the user; any
    // other text leaves none chosen and is kept.
    void loadOperator(const QString &stored);
    // What OK writes: the chosen operator, else the kept text.
    QString operatorText() const;

private:
    int operator_ = -1;
    QString unknown_;
    bool secondVisible_ = true, caseEnabled_ = true;
};

// The option group of an IfThenElse branch (fork, delete, move, continue,
// abort) and of ErrorAction (fork, delete, move, abort, stop) with the
// controls each option uses.
enum class Action { Fork, Delete, Move, Continue, Abort, Stop };

class ActionChoice {
public:
    ActionChoice(const ManagerState &state, corvane::MessageBoxes &boxes) : target(state, boxes) {}

    TargetList target;
    bool commandsOnly = true;
    QString directory;
    bool after = false; // "Exit CommandScript" or "Resume CommandScript"

    Action action() const { return action_; }
    // The option rule: the list and "Commands Only" serve a fork, the
    // directory a move; continuing, aborting or stopping leaves nothing to
    // do after the action, so that check is cleared. Nothing else is
    // cleared: OK writes every value whatever the option.
    void choose(Action a);
    bool targetEnabled() const { return action_ == Action::Fork; }
    bool directoryEnabled() const { return action_ == Action::Move; }
    bool afterEnabled() const { return action_ == Action::Fork || action_ == Action::Delete || action_ == Action::Move; }
    // A fork needs its Dirwatcher, a move its directory.
    bool complete() const;
    // The stored options, in the order the daemon tests them: the first
    // that is exactly "True" is the one it acts on, so the dialog shows
    // that one; none leaves the option as it is. Applied after the other
    // values were read, so the rule has the last word.
    void loadOptions(std::initializer_list<std::pair<Action, QString>> stored);

    // The browse button of the directory box ("Select Directory:"); a
    // cancelled browser leaves the box as it was.
    void browseDirectory(corvane::FileDialogs &dialogs, QWidget *owner);

private:
    Action action_ = Action::Abort;
};

} // namespace corv
