/*
 * Holds the rules behind the command dialogs, free of any control. A form finds its line, checks
 * that input is complete and writes only on OK. Target list, condition and action choice each keep
 * a selection together with the states that follow from it, and their load functions pass stored
 * values through the same rules as a user's choice.
 */
#include "manager/editor/CommandForm.h"

#include "common/FileDialogs.h"
#include "core/ValueReading.h"

#include <QApplication>

namespace corv {

// The "1" and "0" of checkText read back as true and false; a parameter never filled in leaves the
// form's default standing.
bool readCheck(const QString &stored, bool current)
{
    return stored.isEmpty() ? current : corvane::valInt(stored) != 0;
}

// Parameters count from 1 and the last index is included: with a maximum of 30, `first` 29 clears
// two entries and 31 clears none.
void clearParamsFrom(ScriptCommandRecord &line, int first)
{
    for (int k = first; k <= kMaxParams; ++k)
        line.Params[size_t(k)].clear();
}

// ------------------------------------------------------------ line

LineForm::LineForm(ManagerState &state, int line)
    : st_(state), dirwatcher_(state.currentDirwatcher), line_(line)
{
}

// The Dirwatcher index was fixed at construction, so a later change of the current one does not
// redirect the edit. The line is looked up anew on each call because the vectors may have changed;
// do not keep the pointer. Lines count from 1, and both the count and the vector's size must cover
// the index.
ScriptCommandRecord *LineForm::line()
{
    if (dirwatcher_ < 0 || dirwatcher_ >= st_.dirwatcherCount())
        return nullptr;
    DirwatcherRecord &dw = st_.dirwatchers[size_t(dirwatcher_)];
    if (line_ < 1 || line_ > dw.CommandCount || line_ >= int(dw.Commands.size()))
        return nullptr;
    return &dw.Commands[size_t(line_)];
}

bool LineForm::ok()
{
    if (!complete()) {
        ++beeps;
        QApplication::beep();
        return false;
    }
    // If the line has gone meanwhile, OK still closes the dialog and returns true, but `written`
    // stays false.
    if (ScriptCommandRecord *l = line()) {
        write(*l);
        written = true;
    }
    closed = true;
    return true;
}

// ------------------------------------------------------------ Dirwatcher list

TargetList::TargetList(const ManagerState &state, corvane::MessageBoxes &boxes) : st_(state), boxes_(boxes)
{
    for (const DirwatcherRecord &d : st_.dirwatchers)
        names << d.Name;
}

QString TargetList::selectedName() const
{
    return selected_ >= 0 && selected_ < names.size() ? names[selected_] : QString();
}

// While Dirwatcher 2 is edited, position 1 is accepted, 2 shows the box and ends at -1, and a
// position outside the list gives -1 without a box.
void TargetList::select(int position)
{
    selected_ = position >= 0 && position < names.size() ? position : -1;
    if (selected_ < 0)
        return;
    // Only the edited Dirwatcher is known to loop here: which Dirwatcher runs
    // it is known only while the daemon runs it, and the daemon refuses a
    // fork into its own chain of runs then.
    if (selected_ != st_.currentDirwatcher)
        return;
    boxes_.show(QStringLiteral("LOOP-ERROR"), QStringLiteral("ERROR: This will cause a loop!"),
                corvane::BoxIcon::Warning, corvane::BoxButtons::Ok);
    selected_ = -1;
}

void TargetList::selectStored(const QString &name)
{
    if (name.isEmpty())
        return;
    // An unknown name gives -1, which clears the selection. Of two equal names the first is taken.
    // A stored fork to the edited Dirwatcher itself shows the loop box already while loading.
    select(int(names.indexOf(name)));
}

// ------------------------------------------------------------ condition

const QStringList &Condition::operators()
{
    // These texts are stored in the lines and matched exactly, so a changed spelling would turn
    // existing lines into unknown operators.
    static const QStringList list{
        QStringLiteral("Equals"),          QStringLiteral("EqualsString"),
        QStringLiteral("NotEquals"),       QStringLiteral("NotEqualsString"),
        QStringLiteral("LessThen"),        QStringLiteral("LessThenString"),
        QStringLiteral("GreaterThen"),     QStringLiteral("GreaterThenString"),
        QStringLiteral("LessEquals"),      QStringLiteral("LessEqualsString"),
        QStringLiteral("GreaterEquals"),   QStringLiteral("GreaterEqualsString"),
        QStringLiteral("ContainsString"),  QStringLiteral("FileExists"),
        QStringLiteral("DirectoryExists"), QStringLiteral("ProcesRunning"),
        QStringLiteral("IsEven"),          QStringLiteral("IsOdd"),
        QStringLiteral("WindowExists"),
    };
    return list;
}

void Condition::chooseOperator(int index)
{
    if (index < 0 || index >= operators().size())
        return;
    operator_ = index;
    unknown_.clear();
    // Both states are reset first, so leaving a one-operand test brings operand B and the switch
    // back. Index 13, FileExists, hides B and clears the switch; index 12, ContainsString, clears
    // only the switch; going on to 0, Equals, enables it again but leaves it unticked.
    secondVisible_ = true;
    caseEnabled_ = true;
    // The tests of one operand take no operand B; they and ContainsString
    // have no case switch.
    static const QStringList oneOperand{QStringLiteral("FileExists"), QStringLiteral("DirectoryExists"),
                                        QStringLiteral("ProcesRunning"), QStringLiteral("IsEven"),
                                        QStringLiteral("IsOdd"), QStringLiteral("WindowExists")};
    const QString &name = operators()[index];
    if (oneOperand.contains(name))
        secondVisible_ = false;
    if (!secondVisible_ || name == QLatin1String("ContainsString")) {
        caseSensitive = false;
        caseEnabled_ = false;
    }
}

// Choosing ContainsString or a one-operand test clears caseSensitive, so a stored case switch read
// after this call would undo that.
void Condition::loadOperator(const QString &stored)
{
    if (stored.isEmpty())
        return;
    const int index = int(operators().indexOf(stored));
    if (index >= 0)
        chooseOperator(index);
    else
        unknown_ = stored;
}

QString Condition::operatorText() const
{
    return operator_ >= 0 ? operators()[operator_] : unknown_;
}

// ------------------------------------------------------------ actions

void ActionChoice::choose(Action a)
{
    // Set before the test, because afterEnabled() looks at action_.
    action_ = a;
    if (!afterEnabled())
        after = false;
}

bool ActionChoice::complete() const
{
    if (action_ == Action::Fork)
        return target.selected() >= 0;
    if (action_ == Action::Move)
        return !directory.isEmpty();
    return true;
}

void ActionChoice::loadOptions(std::initializer_list<std::pair<Action, QString>> stored)
{
    for (const auto &[a, text] : stored) {
        if (text == QLatin1String("True")) {
            action_ = a;
            break;
        }
    }
    // Runs even when no option was "True", so a stored `after` is cleared if the action in force
    // does not allow it. With Fork "False", Delete "True" and Move "True", the loop stops at
    // Delete and `after` is kept.
    choose(action_);
}

void ActionChoice::browseDirectory(corvane::FileDialogs &dialogs, QWidget *owner)
{
    directory = corvane::browseFolderForBox(dialogs, owner, QStringLiteral("Select Directory:"), directory);
}

} // namespace corv
