// The workflow command dialogs, the comment dialog and the user-module
// argument dialog as models: what they show of a line, their rules, their
// refusals and exactly what OK writes.
#include "common/FileDialogs.h"
#include "core/MessageBoxes.h"
#include "manager/editor/ErrorActionForm.h"
#include "manager/editor/IfThenElseForm.h"
#include "manager/editor/LineTextForm.h"
#include "manager/editor/LoopForms.h"
#include "tests/manager/editor/ScriptRecords.h"

#include <gtest/gtest.h>

using namespace corv;
using corvane::BoxIcon;

namespace {

// The full text of the loop warning, compared word for word wherever a test expects the guard to
// speak.
const QString kLoop = QStringLiteral("ERROR: This will cause a loop!");

// Gives each test three Dirwatchers with "Main" as the one being edited, and scripted message
// boxes that record instead of showing. The forms are built straight on the state and a line
// number, so no window is needed.
class Forms : public ::testing::Test {
protected:
    Forms()
    {
        for (const char *name : {"Main", "Side", "Other"}) {
            DirwatcherRecord d;
            d.Name = name;
            st.dirwatchers.push_back(d);
        }
        st.currentDirwatcher = 0;
    }
    // Appends a line to Main and returns its number.
    int addLine(const QString &name, std::initializer_list<std::pair<int, QString>> params = {})
    {
        DirwatcherRecord &dw = st.dirwatchers[0];
        dw.Commands.push_back(corvtest::line(name, params));
        // Slot 0 holds no script line, so the size less one is both the count and the number of
        // the new line.
        dw.CommandCount = int(dw.Commands.size()) - 1;
        return dw.CommandCount;
    }
    // Valid only until the next addLine, which may move the vector's elements; tests that compare
    // later take a copy.
    ScriptCommandRecord &line(int n) { return st.dirwatchers[0].Commands[size_t(n)]; }
    QStringList params(int n, int first, int last)
    {
        QStringList out;
        for (int k = first; k <= last; ++k)
            out << line(n).Params[size_t(k)];
        return out;
    }
    // Checks title and icon of every recorded box on the way, so a test that compares the texts
    // has covered the whole message.
    QStringList boxTexts() const
    {
        QStringList out;
        for (const auto &b : boxes.shown) {
            EXPECT_EQ(b.title, "LOOP-ERROR");
            EXPECT_EQ(b.icon, BoxIcon::Warning);
            out << b.text;
        }
        return out;
    }

    ManagerState st;
    corvane::ScriptedMessageBoxes boxes;
};

// Gives the expected values of a run of emptied parameters; filled(21), for example, stands for
// parameters 10 to 30.
QStringList filled(int count, const QString &text = {})
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << text;
    return out;
}

} // namespace

// ---------------------------------------------------------------- IfThenElse

TEST_F(Forms, IfThenElseNewLineOpensAbortingBothWaysAndWritesTwentyTwoParameters)
{
    // Parameter 25 is outside the 22 this form writes and must come through OK untouched.
    const int n = addLine("IfThenElse", {{25, "kept"}});
    IfThenElseForm f(st, boxes, n);
    EXPECT_EQ(f.condition.operatorIndex(), -1);
    EXPECT_TRUE(f.condition.secondVisible());
    EXPECT_TRUE(f.condition.caseEnabled());
    for (const ActionChoice *a : {&f.thenAction, &f.elseAction}) {
        EXPECT_EQ(a->action(), Action::Abort);
        EXPECT_FALSE(a->targetEnabled());
        EXPECT_FALSE(a->directoryEnabled());
        EXPECT_FALSE(a->afterEnabled());
        EXPECT_TRUE(a->commandsOnly);
        EXPECT_FALSE(a->after);
        // The edited Dirwatcher is in the list as well; it is refused when selected, not left out.
        EXPECT_EQ(a->target.names, QStringList({"Main", "Side", "Other"}));
    }

    EXPECT_FALSE(f.ok()); // operand A is missing: a beep, nothing written, still open
    EXPECT_EQ(f.beeps, 1);
    EXPECT_FALSE(f.closed);
    EXPECT_EQ(params(n, 1, 22), filled(22));

    f.condition.first = "x";
    EXPECT_TRUE(f.ok());
    EXPECT_TRUE(f.closed);
    // Only operand A was given, and an empty operator is accepted here, unlike in DoWhile. The
    // "True" at 10 and 17 is Abort for Then and Else, and the "1" at 21 and 22 the commands-only
    // switch of each.
    EXPECT_EQ(params(n, 1, 22), QStringList({"x", "", "", "False", "", "False", "False", "", "False", "True", "False",
                                             "", "False", "False", "", "False", "True", "0", "0", "0", "1", "1"}));
    EXPECT_EQ(line(n).Params[25], "kept");
    EXPECT_EQ(line(n).ModuleName, "IfThenElse");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Forms, IfThenElseRefusesABranchThatLacksItsTargetOrDirectory)
{
    struct Case {
        const char *label;
        std::function<void(IfThenElseForm &)> edit;
    };
    const Case cases[] = {
        {"then fork without a Dirwatcher", [](IfThenElseForm &f) { f.thenAction.choose(Action::Fork); }},
        {"else fork without a Dirwatcher", [](IfThenElseForm &f) { f.elseAction.choose(Action::Fork); }},
        {"then move without a directory", [](IfThenElseForm &f) { f.thenAction.choose(Action::Move); }},
        {"else move without a directory", [](IfThenElseForm &f) { f.elseAction.choose(Action::Move); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Operand A is filled in, so a refusal can only come from the branch that the row changes.
        const int n = addLine("IfThenElse", {{1, "a"}});
        const ScriptCommandRecord before = line(n);
        IfThenElseForm f(st, boxes, n);
        c.edit(f);
        EXPECT_FALSE(f.ok());
        EXPECT_EQ(f.beeps, 1);
        EXPECT_EQ(line(n), before);
        // An unused branch's empty list or directory is no reason to refuse.
        f.thenAction.choose(Action::Delete);
        // The same form is used again after its refusal, which shows that a refused OK leaves it
        // open and usable.
        f.elseAction.choose(Action::Continue);
        EXPECT_TRUE(f.ok());
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Forms, IfThenElseReopensWhatItWroteAndWritesItBackUnchanged)
{
    const int n = addLine("IfThenElse");
    {
        // The first form lives only in this block, so what the second one shows can come from the
        // stored line alone.
        IfThenElseForm f(st, boxes, n);
        f.condition.first = "<FileName>";
        f.condition.chooseOperator(int(Condition::operators().indexOf("EqualsString")));
        f.condition.second = "b";
        f.condition.caseSensitive = true;
        f.thenAction.choose(Action::Fork);
        // Index 2 is "Other". Index 0 would be "Main" and would meet the loop guard.
        f.thenAction.target.select(2);
        f.thenAction.commandsOnly = false;
        f.thenAction.after = true;
        f.elseAction.choose(Action::Move);
        f.elseAction.directory = "/srv/out";
        f.elseAction.after = true;
        ASSERT_TRUE(f.ok());
    }
    const QStringList written = params(n, 1, 22);
    // Then is a fork: 4 "True", 5 "Other", 18 "1" for its exit and 21 "0" for commands-only
    // cleared. Else is a move: 14 "True", 15 the directory, 19 "1" for its exit. The case switch
    // is the "1" at 20.
    EXPECT_EQ(written, QStringList({"<FileName>", "EqualsString", "b", "True", "Other", "False", "False", "", "False",
                                    "False", "False", "", "False", "True", "/srv/out", "False", "False", "1", "1", "1",
                                    "0", "1"}));
    IfThenElseForm again(st, boxes, n);
    EXPECT_EQ(again.thenAction.action(), Action::Fork);
    EXPECT_EQ(again.thenAction.target.selectedName(), "Other");
    EXPECT_EQ(again.elseAction.action(), Action::Move);
    EXPECT_TRUE(again.elseAction.directoryEnabled());
    // Saving without a change has to give the same 22 values, or merely opening and confirming a
    // line would alter the script.
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(params(n, 1, 22), written);
}

TEST_F(Forms, IfThenElseOptionsAsStoredAndAsTheDaemonReadsThem)
{
    struct Case {
        const char *label;
        std::initializer_list<std::pair<int, QString>> stored;
        Action then, otherwise;
    };
    // An option counts only when it is stored exactly as "True". With none set the branch falls
    // back to Abort, and with two set Abort gives way to the other: parameters 6 and 10 show
    // Delete, 16 and 17 show Continue.
    const Case cases[] = {
        {"lower-case true is no option", {{6, "true"}, {13, "TRUE"}}, Action::Abort, Action::Abort},
        {"delete and move", {{6, "True"}, {14, "True"}}, Action::Delete, Action::Move},
        // Two options stored as chosen (by hand): the daemon acts on the
        // first it tests, so that is the one shown.
        {"delete before abort", {{6, "True"}, {10, "True"}}, Action::Delete, Action::Abort},
        {"continue before abort", {{16, "True"}, {17, "True"}}, Action::Abort, Action::Continue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const int n = addLine("IfThenElse", c.stored);
        IfThenElseForm f(st, boxes, n);
        EXPECT_EQ(f.thenAction.action(), c.then);
        EXPECT_EQ(f.elseAction.action(), c.otherwise);
    }
}

TEST_F(Forms, IfThenElseOptionRuleKeepsValuesAndClearsExitWhereNothingFollows)
{
    // Then is a move to "/in" with its exit set and commands-only cleared. Else is Continue with
    // an exit stored in parameter 19, a combination the form does not allow.
    const int n = addLine("IfThenElse", {{1, "a"}, {7, "True"}, {8, "/in"}, {18, "1"}, {21, "0"}, {16, "True"},
                                         {19, "1"}});
    IfThenElseForm f(st, boxes, n);
    EXPECT_EQ(f.thenAction.action(), Action::Move);
    EXPECT_TRUE(f.thenAction.after);
    EXPECT_TRUE(f.thenAction.afterEnabled());
    EXPECT_FALSE(f.thenAction.commandsOnly);
    // A branch that continues opens with its exit cleared, whatever was stored.
    EXPECT_EQ(f.elseAction.action(), Action::Continue);
    EXPECT_FALSE(f.elseAction.after);
    EXPECT_FALSE(f.elseAction.afterEnabled());

    // Abort leaves no room for an exit, so the flag is cleared at once, while the directory is
    // only disabled and keeps its text in case the user goes back to Move.
    f.thenAction.choose(Action::Abort);
    EXPECT_FALSE(f.thenAction.after);
    EXPECT_FALSE(f.thenAction.directoryEnabled());
    EXPECT_EQ(f.thenAction.directory, "/in");
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(line(n).Params[8], "/in");
    // The exit was stored as "1" and is written as "0", because changing the action cleared it.
    // The directory in 8 and the commands-only switch in 21 come back as they were stored.
    EXPECT_EQ(line(n).Params[18], "0");
    EXPECT_EQ(line(n).Params[21], "0");
}

TEST(ConditionRule, OperandBAndCaseSwitchFollowTheOperator)
{
    struct Case {
        const char *op;
        bool second, caseEnabled;
    };
    // The columns give whether operand B shows and whether the case switch is free. ContainsString
    // is the odd one: it takes two operands but has no choice of case.
    const Case cases[] = {
        {"Equals", true, true},           {"GreaterEqualsString", true, true}, {"ContainsString", true, false},
        {"FileExists", false, false},     {"DirectoryExists", false, false},   {"ProcesRunning", false, false},
        {"IsEven", false, false},         {"IsOdd", false, false},             {"WindowExists", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        Condition cond;
        cond.second = "typed";
        cond.caseSensitive = true;
        // The lookup is exact, so the names in the table must be spelled as the operator list
        // spells them, ProcesRunning included. A name not found gives -1, which the operatorText
        // check at the end of the loop would report.
        cond.chooseOperator(int(Condition::operators().indexOf(c.op)));
        EXPECT_EQ(cond.secondVisible(), c.second);
        EXPECT_EQ(cond.caseEnabled(), c.caseEnabled);
        EXPECT_EQ(cond.caseSensitive, c.caseEnabled); // kept where free, else cleared
        EXPECT_EQ(cond.second, "typed");               // hidden, never cleared
        EXPECT_EQ(cond.operatorText(), c.op);
    }
    Condition cond;
    // Going from an operator that locks the case switch to one that frees it makes the switch
    // available, but does not turn it on.
    cond.chooseOperator(int(Condition::operators().indexOf("ContainsString")));
    cond.chooseOperator(int(Condition::operators().indexOf("Equals")));
    EXPECT_TRUE(cond.caseEnabled());
    EXPECT_FALSE(cond.caseSensitive);
    EXPECT_EQ(Condition::operators().size(), 19);
}

TEST_F(Forms, IfThenElseKeepsAnOperatorItCannotShowUntilAnotherIsChosen)
{
    for (const char *stored : {"Matches", "equals"}) { // unknown, or known only in another case
        SCOPED_TRACE(stored);
        // The case switch in 20 is stored as set, to show that an operator the form does not know
        // leaves it alone. Parameters 9 and 17 make Then continue and Else abort.
        const int n = addLine("IfThenElse", {{1, "a"}, {2, stored}, {3, "b"}, {9, "True"}, {17, "True"}, {20, "1"},
                                             {21, "1"}, {22, "1"}});
        {
            IfThenElseForm f(st, boxes, n);
            EXPECT_EQ(f.condition.operatorIndex(), -1);
            EXPECT_EQ(f.condition.unknownOperator(), stored);
            // Nothing is known about such an operator, so operand B stays visible, as it may be
            // needed.
            EXPECT_TRUE(f.condition.secondVisible());
            EXPECT_TRUE(f.condition.caseSensitive);
            ASSERT_TRUE(f.ok());
        }
        // The operator as stored; the rest in the dialog's own form.
        EXPECT_EQ(params(n, 1, 22), QStringList({"a", stored, "b", "False", "", "False", "False", "", "True", "False",
                                                 "False", "", "False", "False", "", "False", "True", "0", "0", "1",
                                                 "1", "1"}));
        IfThenElseForm f(st, boxes, n);
        // Choosing a listed operator drops the unknown one for good. IsOdd also locks the case
        // switch, so parameter 20 goes from "1" to "0".
        f.condition.chooseOperator(int(Condition::operators().indexOf("IsOdd")));
        EXPECT_TRUE(f.condition.unknownOperator().isEmpty());
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(line(n).Params[2], "IsOdd");
        EXPECT_EQ(line(n).Params[20], "0");
    }
}

// ---------------------------------------------------------------- loop guard

TEST_F(Forms, LoopGuardRefusesTheEditedDirwatcher)
{
    struct Case {
        int current, chosen;
        QString message; // empty: accepted
    };
    // The guard compares the choice with the Dirwatcher being edited, not with a fixed entry:
    // index 2 is refused when 2 is current, and 0 is then allowed.
    const Case cases[] = {
        {0, 0, kLoop}, {0, 1, ""}, {0, 2, ""}, {2, 2, kLoop}, {2, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        // The boxes collect over all rows, so each row starts with an empty record.
        boxes.shown.clear();
        // Set before the list is built, so the list is made for the Dirwatcher this row edits.
        st.currentDirwatcher = c.current;
        TargetList list(st, boxes);
        list.select(c.chosen);
        EXPECT_EQ(boxTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // A refused choice leaves nothing selected, so the name that was turned down cannot be
        // saved.
        EXPECT_EQ(list.selected(), c.message.isEmpty() ? c.chosen : -1);
    }
}

TEST_F(Forms, StoredTargetsAreMatchedExactlyAndGuardedWhileOpening)
{
    // Then forks to the edited Dirwatcher itself and Else to "Side", so opening this line gives
    // exactly one warning.
    const int n = addLine("IfThenElse", {{1, "a"}, {4, "True"}, {5, "Main"}, {11, "True"}, {12, "Side"}});
    IfThenElseForm f(st, boxes, n);
    EXPECT_EQ(boxTexts(), QStringList({kLoop})); // before the dialog shows
    EXPECT_EQ(f.thenAction.target.selected(), -1);
    EXPECT_EQ(f.elseAction.target.selected(), 1);
    // The refused target does not change the action: the branch still opens as a fork and the user
    // has to pick another Dirwatcher before OK.
    EXPECT_EQ(f.thenAction.action(), Action::Fork);
    EXPECT_FALSE(f.ok()); // a fork still needs its Dirwatcher

    boxes.shown.clear();
    for (const char *stored : {"OTHER", "Gone"}) { // another case, or renamed since
        const int m = addLine("ForkDirwatcher", {{1, stored}});
        ForkDirwatcherForm fork(st, boxes, m);
        // A name that matches no entry exactly is left unselected without a message; only the
        // edited Dirwatcher raises the warning.
        EXPECT_EQ(fork.target.selected(), -1);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// ---------------------------------------------------------------- ErrorAction

TEST_F(Forms, ErrorActionWritesNineParametersAndEmptiesTheRest)
{
    struct Case {
        const char *label;
        std::initializer_list<std::pair<int, QString>> stored;
        std::function<void(ErrorActionForm &)> edit;
        QStringList written; // parameters 1..9
    };
    // The nine values are: 1 and 2 fork and target, 3 delete, 4 and 5 move and directory, 6 abort,
    // 7 resume, 8 commands-only, 9 stop daemon. In the stop row the stored resume "1" is written
    // as "0", because nothing can follow that action.
    const Case cases[] = {
        {"new line", {}, [](ErrorActionForm &) {},
         {"False", "", "False", "False", "", "True", "0", "1", "False"}},
        {"stop daemon reopens as stored", {{9, "True"}, {7, "1"}}, [](ErrorActionForm &) {},
         {"False", "", "False", "False", "", "False", "0", "1", "True"}},
        {"delete with resume", {}, [](ErrorActionForm &f) {
             f.action.choose(Action::Delete);
             // Set after the action is chosen: the line opens with Abort, where the resume flag is
             // disabled.
             f.action.after = true;
         },
         {"False", "", "True", "False", "", "False", "1", "1", "False"}},
        {"move then abort keeps the directory", {{4, "True"}, {5, "/srv/failed"}, {7, "1"}},
         [](ErrorActionForm &f) { f.action.choose(Action::Abort); },
         {"False", "", "False", "False", "/srv/failed", "True", "0", "1", "False"}},
        {"fork, own directory", {{1, "True"}, {2, "Side"}, {8, "0"}, {7, "1"}, {20, "old"}},
         [](ErrorActionForm &) {},
         {"True", "Side", "False", "False", "", "False", "1", "0", "False"}},
        {"lower-case true is no option", {{3, "true"}}, [](ErrorActionForm &) {},
         {"False", "", "False", "False", "", "True", "0", "1", "False"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const int n = addLine("ErrorAction", c.stored);
        // Stale text in the very last parameter shows that OK empties the line right to its end.
        line(n).Params[30] = "stale";
        ErrorActionForm f(st, boxes, n);
        c.edit(f);
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(params(n, 1, 9), c.written);
        EXPECT_EQ(params(n, 10, 30), filled(21));
    }
}

TEST_F(Forms, ErrorActionStatesAndRefusals)
{
    const int n = addLine("ErrorAction", {{25, "kept until OK"}});
    ErrorActionForm f(st, boxes, n);
    EXPECT_EQ(f.action.action(), Action::Abort);
    EXPECT_FALSE(f.action.targetEnabled());
    EXPECT_FALSE(f.action.directoryEnabled());
    EXPECT_FALSE(f.action.afterEnabled());

    f.action.choose(Action::Fork);
    EXPECT_TRUE(f.action.targetEnabled());
    EXPECT_TRUE(f.action.afterEnabled());
    EXPECT_FALSE(f.ok());
    // Index 0 is "Main", so the guard warns and leaves the fork without a target; the next OK is
    // therefore refused for the same reason as the one before.
    f.action.target.select(0);
    EXPECT_EQ(boxTexts(), QStringList{kLoop});
    EXPECT_FALSE(f.ok());
    f.action.choose(Action::Move);
    EXPECT_TRUE(f.action.directoryEnabled());
    EXPECT_FALSE(f.ok());
    // One beep for each refused OK: a fork with no target, a fork whose target was turned down,
    // and a move without a directory.
    EXPECT_EQ(f.beeps, 3);
    EXPECT_EQ(line(n).Params[25], "kept until OK");

    f.action.directory = "<LC1>/failed";
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(line(n).Params[4], "True");
    EXPECT_EQ(line(n).Params[5], "<LC1>/failed");
    // Emptied only by the OK that succeeds; the three refused ones left it in place.
    EXPECT_EQ(line(n).Params[25], "");
}

TEST_F(Forms, DirectoryBrowserStartsFromTheBoxAndACancelKeepsIt)
{
    corvane::ScriptedFileDialogs dialogs;
    ActionChoice a(st, boxes);
    // With no answer queued, the scripted dialog behaves as if the user had cancelled.
    a.browseDirectory(dialogs, nullptr); // cancelled on an empty box
    EXPECT_EQ(a.directory, "");
    // One answer serves one request, so the third call below is a cancel again.
    dialogs.folderAnswers << "/srv/out";
    a.browseDirectory(dialogs, nullptr);
    EXPECT_EQ(a.directory, "/srv/out");
    a.browseDirectory(dialogs, nullptr); // cancelled again
    EXPECT_EQ(a.directory, "/srv/out");
    ASSERT_EQ(dialogs.folderRequests.size(), 3u);
    EXPECT_EQ(dialogs.folderRequests[0].title, "Select Directory:");
    // The third request starts from the folder now in the box, which the second call put there.
    EXPECT_EQ(dialogs.folderRequests[2].initialFolder, "/srv/out");
}

// ---------------------------------------------------------------- ForkDirwatcher and DoWhile

TEST_F(Forms, ForkDirwatcherNeedsATargetAndEmptiesTheRest)
{
    const int n = addLine("ForkDirwatcher", {{5, "stale"}});
    ForkDirwatcherForm f(st, boxes, n);
    EXPECT_EQ(f.target.selected(), -1);
    EXPECT_TRUE(f.commandsOnly);
    EXPECT_FALSE(f.ok());
    f.target.select(1);
    ASSERT_TRUE(f.ok());
    // The target and the commands-only switch are all this command stores; with the 28 empty
    // values that makes the full 30.
    EXPECT_EQ(params(n, 1, 30), QStringList({"Side", "1"}) + filled(28));

    ForkDirwatcherForm again(st, boxes, addLine("ForkDirwatcher", {{1, "Other"}, {2, "0"}}));
    EXPECT_EQ(again.target.selectedName(), "Other");
    EXPECT_FALSE(again.commandsOnly);
}

TEST_F(Forms, DoWhileNeedsOperandOperatorAndTarget)
{
    const int n = addLine("DoWhile", {{12, "stale"}});
    DoWhileForm f(st, boxes, n);
    EXPECT_EQ(f.condition.operatorIndex(), -1);
    EXPECT_FALSE(f.negate);
    EXPECT_FALSE(f.condition.caseSensitive);
    EXPECT_TRUE(f.condition.caseEnabled());
    EXPECT_TRUE(f.commandsOnly);
    EXPECT_EQ(f.target.selected(), -1);

    // Each of the three refusals lacks something else: first the operator and the target, then the
    // target alone, and last operand A with the other two present.
    f.condition.first = "<LV1>";
    EXPECT_FALSE(f.ok());
    f.condition.chooseOperator(int(Condition::operators().indexOf("Equals")));
    EXPECT_FALSE(f.ok());
    f.target.select(1);
    f.condition.first.clear();
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(f.beeps, 3);
    EXPECT_EQ(line(n).Params[12], "stale");

    f.condition.first = "<LV1>";
    ASSERT_TRUE(f.ok()); // operand B may stay empty
    // The order differs from IfThenElse: the case switch is in 3 and operand B in 4, followed by
    // the target, commands-only in 6 and NOT in 7.
    EXPECT_EQ(params(n, 1, 30), QStringList({"<LV1>", "Equals", "0", "", "Side", "1", "0"}) + filled(23));
}

TEST_F(Forms, DoWhileReopensItsLineAndKeepsHiddenOperandB)
{
    // IsEven locks the case switch, yet parameter 3 holds "1": a combination that choosing the
    // operator in the form would have cleared.
    const int n = addLine("DoWhile", {{1, "7"}, {2, "IsEven"}, {3, "1"}, {4, "hidden"}, {5, "Other"}, {6, "0"},
                                      {7, "1"}});
    DoWhileForm f(st, boxes, n);
    EXPECT_FALSE(f.condition.secondVisible());
    EXPECT_FALSE(f.condition.caseEnabled());
    EXPECT_TRUE(f.condition.caseSensitive); // the stored value comes after the rule
    EXPECT_TRUE(f.negate);
    EXPECT_EQ(f.target.selectedName(), "Other");
    ASSERT_TRUE(f.ok());
    // Both the locked case switch and the hidden operand B are written back, so confirming an old
    // line does not change it.
    EXPECT_EQ(params(n, 1, 7), QStringList({"7", "IsEven", "1", "hidden", "Other", "0", "1"}));
}

TEST_F(Forms, DoWhileWithAnUnknownOperatorOpensForRepair)
{
    const int n = addLine("DoWhile", {{1, "a"}, {2, "Matches"}, {4, "b"}, {5, "Side"}, {7, "1"}});
    const ScriptCommandRecord before = line(n);
    DoWhileForm f(st, boxes, n);
    EXPECT_EQ(f.condition.operatorIndex(), -1);
    EXPECT_EQ(f.condition.unknownOperator(), "Matches");
    EXPECT_EQ(f.target.selectedName(), "Side");
    EXPECT_TRUE(f.negate);
    // A loop the daemon cannot test would never run, or with NOT never end.
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(line(n), before);
    f.condition.chooseOperator(int(Condition::operators().indexOf("EqualsString")));
    ASSERT_TRUE(f.ok());
    // The repair changes the operator alone; operands, target and NOT are kept, and the missing
    // switch values are filled in as "0" and "1".
    EXPECT_EQ(params(n, 1, 7), QStringList({"a", "EqualsString", "0", "b", "Side", "1", "1"}));
}

// ---------------------------------------------------------------- text lines

TEST_F(Forms, CommentAndModuleArgumentStoreParameterOneAlone)
{
    // The second text is empty, which is a valid entry and must clear the old one, not be refused.
    for (const QString &text : {QString("moved <FileName> at <Time>"), QString()}) {
        const int n = addLine("Comment", {{1, "old"}, {2, "x"}, {30, "y"}});
        LineTextForm f(st, n);
        EXPECT_EQ(f.text, "old");
        f.text = text;
        ASSERT_TRUE(f.ok());
        // Parameters 2 and 30 held "x" and "y"; OK stores the text in parameter 1 and empties the
        // other 29.
        EXPECT_EQ(params(n, 1, 30), QStringList{text} + filled(29));
    }
}

TEST_F(Forms, CancelWritesNothing)
{
    const int n = addLine("IfThenElse", {{1, "a"}, {2, "Equals"}, {30, "x"}});
    const ScriptCommandRecord before = line(n);
    IfThenElseForm ite(st, boxes, n);
    ite.condition.first = "changed";
    ite.cancel();
    // The other forms are opened on the same IfThenElse line, whose parameters mean something else
    // to them. Building a form only reads, so the line must stay as it was.
    ErrorActionForm ea(st, boxes, n);
    ea.cancel();
    DoWhileForm dw(st, boxes, n);
    dw.cancel();
    ForkDirwatcherForm fd(st, boxes, n);
    fd.cancel();
    LineTextForm lt(st, n);
    lt.text = "changed";
    lt.cancel();
    EXPECT_EQ(line(n), before);
    // Through the common base, a cancelled form must report closed without written, even when its
    // fields had been changed.
    for (const LineForm *f : {static_cast<LineForm *>(&ite), static_cast<LineForm *>(&lt)})
        EXPECT_TRUE(f->closed && !f->written);
}
