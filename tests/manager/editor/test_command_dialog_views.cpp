// The command dialogs as windows, opened by the real command editor through
// makeCommandDialogs and played with their own controls: OK fills the line,
// Cancel leaves it, a refused OK keeps the dialog open.
#include "common/PlaceholderPicker.h"
#include "manager/editor/CommandDialogViews.h"
#include "manager/editor/CommandEditor.h"
#include "manager/editor/UserModuleDialogView.h"
#include "tests/manager/ManagerFixture.h"
#include "tests/manager/editor/ScriptRecords.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace corvtest;
using corv::CommandEditor;
using corv::EditRequest;

namespace {

using Play = std::function<void(QDialog &)>;

// Looks a control up by its object name and its type W, among the children at every depth. A
// missing one is recorded as a failure and still returned as null, and callers use the result at
// once, so the name and type given here must match the dialog exactly.
template <class W>
W *find(QDialog &d, const char *name)
{
    W *w = d.findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The user's choice in a list.
void choose(QDialog &d, const char *list, const QString &entry)
{
    // The entry is found by its text, not by a fixed index, so a list may be reordered without
    // touching the tests. The ASSERT below leaves only this helper; the calling play goes on.
    auto *c = find<QComboBox>(d, list);
    const int i = c->findText(entry);
    ASSERT_GE(i, 0) << entry.toStdString();
    c->setCurrentIndex(i);
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex. Without this
    // line a slot connected to activated, such as one guarding the choice, would not run.
    emit c->activated(i);
}

// Replaces the content of a box by real key events, so that validators and input limits act as
// they do for a user. Setting the text directly would bypass them; the "12s" typed into txtTimeout
// further down depends on this.
void type(QDialog &d, const char *box, const QString &text)
{
    auto *e = find<QLineEdit>(d, box);
    e->clear();
    QTest::keyClicks(e, text);
}

// Works for push buttons, check boxes and radio buttons alike. On a check box it toggles, so the
// result depends on the state before, and on a disabled button Qt ignores it.
void click(QDialog &d, const char *button) { find<QAbstractButton>(d, button)->click(); }

// Runs the real editor and the real dialogs on three Dirwatchers, with the first one as the script
// being edited. A test adds a line, hands edit() a play, and then reads the line's parameters from
// the state.
class DialogViews : public ManagerFixture {
protected:
    void SetUp() override
    {
        started();
        for (const char *name : {"Main", "Side", "Other"}) {
            corvane::DirwatcherRecord d;
            d.Name = name;
            app->st.dirwatchers.push_back(d);
        }
        // Makes "Main" the edited Dirwatcher, so picking it as a fork target is the loop case,
        // while "Side" and "Other" are allowed.
        app->st.currentDirwatcher = 0;
        app->st.userModules = {{"Pack", "/usr/bin/tar", "Normal", 0, "1", "1", "1"}};
        // The dialogs come first because the editor on the next line is given a reference to them.
        commandDialogs = corv::makeCommandDialogs(*app, nullptr);
        editor = std::make_unique<CommandEditor>(app->st, plugins, *commandDialogs, [this] { ++rebuilds; });
    }

    int addLine(const QString &name, std::initializer_list<std::pair<int, QString>> params = {})
    {
        auto &dw = app->st.dirwatchers[0];
        dw.Commands.push_back(corvtest::line(name, params));
        // Slot 0 of Commands holds no script line, so the count is the size less one. It is also
        // the index of the line just added: with two elements the new line is number 1.
        dw.CommandCount = int(dw.Commands.size()) - 1;
        return dw.CommandCount;
    }
    // The reference points into the vector, so it holds only until the next addLine, which may
    // move the elements.
    corvane::ScriptCommandRecord &lineAt(int n) { return app->st.dirwatchers[0].Commands[size_t(n)]; }
    QStringList params(int n, int first, int last)
    {
        QStringList out;
        for (int k = first; k <= last; ++k)
            out << lineAt(n).Params[size_t(k)];
        return out;
    }

    // Edits line n as a right click would, playing the dialog that opens;
    // a dialog the play leaves open is cancelled.
    void edit(int n, Play play, int left = 1500, int top = 3000)
    {
        // Reset for each call, so that afterwards 1 means that this call opened a dialog. The
        // rebuilds counter, in contrast, runs on through the whole test.
        shown = 0;
        // Must be queued before editLine, which does not return while the modal dialog is open.
        // The shot fires inside the dialog's own event loop, and that is where the play runs.
        QTimer::singleShot(0, [this, play] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Leaves only the lambda when no dialog is up, so shown stays 0 and the caller's check
            // on it fails too.
            ASSERT_NE(d, nullptr);
            ++shown;
            play(*d);
            // Ends the modal loop even when the play stopped early on a failed ASSERT; otherwise
            // editLine would not return and the test would hang.
            if (d->isVisible())
                d->reject();
        });
        editor->editLine(EditRequest{n, left, top});
    }

    // Declared before the editor, so it is destroyed after the editor that refers to it.
    std::unique_ptr<corv::CommandDialogs> commandDialogs;
    std::unique_ptr<CommandEditor> editor;
    int rebuilds = 0;
    int shown = 0;
};

} // namespace

TEST_F(DialogViews, IfThenElsePlayedThroughItsControls)
{
    // Parameter 26 lies beyond the 22 that this dialog writes, so it has to survive OK.
    const int n = addLine("IfThenElse", {{26, "kept"}});
    edit(n, [this](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), "Edit Command: If Then Else");
        // The defaults of edit() are 1500 and 3000; at 15 twips to a pixel that gives 100 and 200.
        EXPECT_EQ(d.pos(), QPoint(100, 200)); // placed at the pointer, twips to pixels
        // A new line opens with Abort in both branches, and Abort needs neither target nor
        // directory nor exit, so those controls start disabled.
        EXPECT_FALSE(find<QComboBox>(d, "cmbThenDirwatcherList")->isEnabled());
        EXPECT_FALSE(find<QLineEdit>(d, "txtElseDirectory")->isEnabled());
        EXPECT_FALSE(find<QCheckBox>(d, "chkThenExit")->isEnabled());
        auto *commandsOnly = find<QCheckBox>(d, "chkThenCommandsOnly");
        EXPECT_TRUE(commandsOnly->isChecked());
        EXPECT_FALSE(commandsOnly->isEnabled());
        EXPECT_TRUE(find<QRadioButton>(d, "optElseAbort")->isChecked());
        EXPECT_EQ(find<QRadioButton>(d, "optElseAbort")->text(), "Abort Command Script");

        click(d, "cmdSave"); // operand A missing: stays open
        EXPECT_TRUE(d.isVisible());

        type(d, "txtFirst", "<FileName>");
        // Typed before the operator is chosen: FileExists takes one operand and hides this box,
        // but the text stays and is written as parameter 3.
        type(d, "txtSecond", "typed before");
        choose(d, "cmbOperator", "FileExists");
        EXPECT_TRUE(find<QLineEdit>(d, "txtSecond")->isHidden());
        EXPECT_TRUE(find<QWidget>(d, "picSecond")->isHidden());
        EXPECT_FALSE(find<QCheckBox>(d, "chkCaseSensitive")->isEnabled());

        click(d, "optThenMove");
        EXPECT_TRUE(find<QLineEdit>(d, "txtThenDirectory")->isEnabled());
        EXPECT_TRUE(find<QWidget>(d, "cmdThenBrowse")->isEnabled());
        type(d, "txtThenDirectory", "/srv/out");
        click(d, "chkThenExit");

        click(d, "optElseFork");
        EXPECT_TRUE(find<QComboBox>(d, "cmbElseDirwatcherList")->isEnabled());
        // The guard answers with a warning and takes the selection back to -1, so the refused name
        // is not left in the list and the OK that follows is refused for want of a target.
        choose(d, "cmbElseDirwatcherList", "Main"); // the script's own Dirwatcher
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, "LOOP-ERROR");
        EXPECT_EQ(boxes.shown[0].text, "ERROR: This will cause a loop!");
        EXPECT_EQ(find<QComboBox>(d, "cmbElseDirwatcherList")->currentIndex(), -1);
        click(d, "cmdSave"); // the fork has no target
        EXPECT_TRUE(d.isVisible());
        choose(d, "cmbElseDirwatcherList", "Side");
        // The box starts ticked, so one click clears it; this is the "0" in parameter 22, while
        // the untouched Then side gives "1" in parameter 21.
        click(d, "chkElseCommandsOnly");
        click(d, "cmdSave");
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(rebuilds, 1);
    // Options are stored as "True" or "False" and switches as "1" or "0". Here 7 and 8 are the
    // Then move with its directory, 11 and 12 the Else fork with its target, 18 and 19 the exits
    // of both branches, and 20 the case switch.
    EXPECT_EQ(params(n, 1, 22),
              QStringList({"<FileName>", "FileExists", "typed before", "False", "", "False", "True", "/srv/out",
                           "False", "False", "True", "Side", "False", "False", "", "False", "False", "1", "0", "0",
                           "1", "0"}));
    EXPECT_EQ(lineAt(n).Params[26], "kept");
}

TEST_F(DialogViews, EveryDialogWritesOnOkAndNothingOnCancel)
{
    // One row per dialog. The fill step runs twice, once before Cancel and once before OK, so it
    // must start from the stored line both times; its clicks toggle check boxes and would undo
    // themselves on a state already changed.
    struct Case {
        const char *command;
        std::initializer_list<std::pair<int, QString>> stored;
        QString title;
        Play fill;          // the user's changes before OK or Cancel
        QStringList written; // parameters 1..9 after OK
    };
    // Each row stores "x" in parameter 12, which none of these commands uses. The names "comment"
    // and "PACK" differ in case from the catalogue, to show that the dialog is still found and
    // that the line keeps its own spelling.
    const Case cases[] = {
        {"ErrorAction", {{12, "x"}}, "Edit Command: Error Action",
         [](QDialog &d) {
             click(d, "optMove");
             EXPECT_TRUE(find<QLineEdit>(d, "txtDirectory")->isEnabled());
             EXPECT_FALSE(find<QComboBox>(d, "cmbDirwatcherList")->isEnabled());
             type(d, "txtDirectory", "/srv/failed");
             click(d, "chkResume");
         },
         {"False", "", "False", "True", "/srv/failed", "False", "1", "1", "False"}},
        {"DoWhile", {{12, "x"}}, "Edit Command: Do While",
         [](QDialog &d) {
             type(d, "txtFirst", "<LV1>");
             choose(d, "cmbOperator", "LessThen");
             type(d, "txtSecond", "3");
             click(d, "chkNOT");
             choose(d, "cmbDirwatcherList", "Other");
             click(d, "chkCommandsOnly");
         },
         {"<LV1>", "LessThen", "0", "3", "Other", "0", "1", "", ""}},
        {"ForkDirwatcher", {{12, "x"}}, "Edit Command: Fork Dirwatcher",
         [](QDialog &d) { choose(d, "cmbDirwatcherList", "Side"); },
         {"Side", "1", "", "", "", "", "", "", ""}},
        {"comment", {{1, "old"}, {12, "x"}}, "Edit Command: Comment",
         [](QDialog &d) {
             EXPECT_EQ(find<QLineEdit>(d, "txtComment")->text(), "old");
             type(d, "txtComment", "new text");
         },
         {"new text", "", "", "", "", "", "", "", ""}},
        {"PACK", {{1, "-c"}, {12, "x"}}, "Edit Command: UserDefined",
         [](QDialog &d) {
             auto *name = find<QLineEdit>(d, "txtModuleName");
             EXPECT_EQ(name->text(), "Pack"); // as the catalogue spells it
             EXPECT_TRUE(name->isReadOnly());
             type(d, "txtParameters", "-czf <FileName>.tgz");
         },
         {"-czf <FileName>.tgz", "", "", "", "", "", "", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const int n = addLine(c.command, c.stored);
        // A copy, not a reference, as it is compared with the line after the dialog has closed.
        const corvane::ScriptCommandRecord before = lineAt(n);
        // Cancel comes after the fill, so the comparison proves that changes in the controls do
        // not reach the line before OK.
        edit(n, [&](QDialog &d) {
            EXPECT_EQ(d.windowTitle(), c.title);
            c.fill(d);
            click(d, "cmdCancel");
        });
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(lineAt(n), before);

        edit(n, [&](QDialog &d) {
            c.fill(d);
            click(d, "cmdSave");
            EXPECT_FALSE(d.isVisible());
        });
        EXPECT_EQ(params(n, 1, 9), c.written);
        EXPECT_EQ(lineAt(n).Params[12], ""); // these dialogs empty what their command does not use
        EXPECT_EQ(lineAt(n).ModuleName, c.command);
    }
    // None of the rows picks "Main", so no loop warning may have appeared, not even while a dialog
    // was opening.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DialogViews, UnknownOperatorIsShownAndWrittenBack)
{
    // Both branches are stored as Abort, which needs no further input, so only the operator could
    // keep OK from closing the dialog.
    const int n = addLine("IfThenElse", {{1, "a"}, {2, "Matches"}, {3, "b"}, {10, "True"}, {17, "True"}});
    edit(n, [](QDialog &d) {
        auto *op = find<QComboBox>(d, "cmbOperator");
        // An operator missing from the list leaves nothing selected, and the placeholder text is
        // what shows the user the stored word. Saving without a choice must not replace it by an
        // empty one.
        EXPECT_EQ(op->currentIndex(), -1);
        EXPECT_EQ(op->placeholderText(), "unknown: Matches");
        EXPECT_TRUE(find<QLineEdit>(d, "txtSecond")->isVisible());
        click(d, "cmdSave");
    });
    EXPECT_EQ(params(n, 1, 3), QStringList({"a", "Matches", "b"}));
}

TEST_F(DialogViews, PlaceholderPictureTypesIntoItsBox)
{
    // Set before the dialog opens. The menu shows this whole caption, but choosing the entry types
    // only the placeholder "<LC1>".
    app->list.localCaptions[0] = "<LC1> /data/in";
    const int n = addLine("IfThenElse");
    edit(n, [](QDialog &d) {
        auto *picker = d.findChild<corvane::PlaceholderPicker *>("frmPopUp");
        ASSERT_NE(picker, nullptr);
        // A press alone is enough to open the menu, so no release is sent.
        QTest::mousePress(find<QWidget>(d, "picSecond"), Qt::RightButton);
        EXPECT_TRUE(picker->menu()->isVisible());
        // The number in the action's name counts from 0 and the placeholder from 1, so (0) belongs
        // to <LC1>.
        QAction *lc1 = picker->action("mnuLocalsConstantsLC(0)");
        ASSERT_NE(lc1, nullptr);
        EXPECT_EQ(lc1->text(), "<LC1> /data/in");
        lc1->trigger();
        // Triggering an action by code does not close the popup, so it is hidden by hand before
        // the dialog is used further.
        picker->menu()->hide();
        EXPECT_EQ(find<QLineEdit>(d, "txtSecond")->text(), "<LC1>");
        // Operand A is required; without it OK would be refused and parameter 3 would stay empty.
        type(d, "txtFirst", "x");
        click(d, "cmdSave");
    });
    EXPECT_EQ(lineAt(n).Params[3], "<LC1>");
}

TEST_F(DialogViews, UserModuleDialogKeepsItsRulesOnScreen)
{
    corv::WidgetUserModuleDialog runner;
    runner.app = app.get();
    // The model holds the values and rules and the runner only shows it, so this test needs no
    // script line and no command editor.
    corv::UserModuleDialog model(app->st, boxes, dialogs);
    model.caption = corv::UserModuleDialog::kAddCaption;
    QTimer::singleShot(0, [] {
        auto *dp = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dp, nullptr);
        QDialog &d = *dp;
        EXPECT_EQ(d.windowTitle(), "Add User-Defined Module");
        type(d, "txtModuleName", "Archive");
        type(d, "txtCommandline", "/usr/bin/zip");
        // The box takes digits only: the "s" is dropped as it is typed, leaving "12".
        type(d, "txtTimeout", "12s");
        EXPECT_EQ(find<QLineEdit>(d, "txtTimeout")->text(), "12");
        // The box starts ticked, so this click clears it, and that locks both the timeout and the
        // error trap.
        click(d, "chkWait");
        EXPECT_FALSE(find<QLineEdit>(d, "txtTimeout")->isEnabled());
        EXPECT_FALSE(find<QCheckBox>(d, "chkTrapError")->isEnabled());
        choose(d, "cmbRunState", "Hide");
        click(d, "cmdSave");
        // Closes a dialog that refused the save, so that showModal returns and the count below
        // reports the failure.
        if (d.isVisible())
            d.reject();
    });
    runner.showModal(model);
    // One module comes from SetUp and one from this dialog, so the new record is at index 1.
    ASSERT_EQ(app->st.userModuleCount(), 1 + 1);
    // The timeout is stored as 12 although its box was locked afterwards, and of the three
    // switches only one is "0": locking a control does not clear its value.
    EXPECT_EQ(app->st.userModules[1],
              (corvane::UserDefinedModuleRecord{"Archive", "/usr/bin/zip", "Hide", 12, "0", "1", "1"}));
}
