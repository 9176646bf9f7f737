// Duplicate and Relocate: their workers on real files and their dialogs.
#include "Duplicate.h"
#include "Relocate.h"

#include "core/FileSystem.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using corvane::plugins::duplicate::DuplicateCommand;
using corvane::plugins::relocate::RelocateCommand;
using namespace corvane::plugin;
using corvtest::readFile;
using corvtest::writeFile;

namespace {

using corvtest::PluginCase;

// Exercises two file commands on real files and the setup dialogs that produce their parameters.
// Tables of cases go to runPluginCases, while run() serves tests that prepare files by hand and
// inspect the messages themselves. Every test gets its own fixture, and with it a new temporary
// folder. The dialog tests go from the bare FormModel, through a SetupDialog shown without
// blocking, to ToolboxObject::setup, which opens the dialog modally and hands the result back
// through data().
class CopyMove : public ::testing::Test {
protected:
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    // Gives back the messages and, if asked, the error flag. The flag is assigned rather than
    // combined with its old value, so a caller may reuse it.
    QStringList run(Command &cmd, const QString &module, const QStringList &params, bool *error = nullptr)
    {
        const corvtest::PluginOutcome out = corvtest::runPlugin(cmd, module, params);
        if (error)
            *error = out.error;
        return out.messages;
    }
    // Outlives the two commands below, as members are destroyed in reverse order, and deletes its
    // folder at the end.
    QTemporaryDir tmp;
    DuplicateCommand duplicate;
    RelocateCommand relocate;
};

TEST_F(CopyMove, Duplicate)
{
    // The four parameters are source, target, overwrite and create folders. In the last row "0",
    // "0" leaves no/dir uncreated, so the copy fails. A file listed with std::nullopt must be
    // absent afterwards. Initializers must keep the member order of PluginCase.
    const PluginCase cases[] = {
        {.name = "into new folders, with AutoLog",
         .params = {"{tmp}/in/a.txt", "{tmp}/out/sub/a.txt", "0", "1"},
         .filesBefore = {{"in/a.txt", "payload"}},
         .autoLog = true,
         .messages = {"0|Created directory [{tmp}/out]", "0|Created directory [{tmp}/out/sub]",
                      "0|Copying file [{tmp}/in/a.txt] to [{tmp}/out/sub/a.txt]..."},
         .filesAfter = {{"out/sub/a.txt", "payload"}, {"in/a.txt", "payload"}}},
        {.name = "missing source",
         .params = {"{tmp}/none.txt", "{tmp}/t", "1", "0"},
         .messages = {"1|WARNING_DUPLICATE: Sourcefile [{tmp}/none.txt] not found!"},
         .filesAfter = {{"t", std::nullopt}}},
        {.name = "hidden source counts as missing",
         .params = {"{tmp}/.hidden", "{tmp}/t", "1", "0"},
         .filesBefore = {{".hidden", "x"}},
         .messages = {"1|WARNING_DUPLICATE: Sourcefile [{tmp}/.hidden] not found!"},
         .filesAfter = {{"t", std::nullopt}}},
        {.name = "a folder as source counts as missing",
         .params = {"{tmp}/adir", "{tmp}/t", "1", "0"},
         .filesBefore = {{"adir/inside", "x"}},
         .messages = {"1|WARNING_DUPLICATE: Sourcefile [{tmp}/adir] not found!"},
         .filesAfter = {{"t", std::nullopt}}},
        {.name = "existing target, overwrite off",
         .params = {"{tmp}/s", "{tmp}/d", "0", "0"},
         .filesBefore = {{"s", "new"}, {"d", "old"}},
         .error = true,
         .messages = {"2|ERROR_DUPLICATE: File [{tmp}/d] exists & OVERWRITE=OFF, file not copied!"},
         .filesAfter = {{"d", "old"}}},
        {.name = "existing target, overwrite on",
         .params = {"{tmp}/s", "{tmp}/d", "1", "0"},
         .filesBefore = {{"s", "new"}, {"d", "old"}},
         .noMessages = true,
         .filesAfter = {{"d", "new"}, {"s", "new"}}},
        {.name = "existing target, overwrite neither 1 nor 0 replaces",
         .params = {"{tmp}/s", "{tmp}/d", "yes", "0"},
         .filesBefore = {{"s", "new"}, {"d", "old"}},
         .filesAfter = {{"d", "new"}}},
        {.name = "missing folder without AutoCreate",
         .params = {"{tmp}/s", "{tmp}/no/dir/t", "0", "0"},
         .filesBefore = {{"s", "new"}},
         .error = true,
         .messages = {"2|ERROR_DUPLICATE: Could not copy file [{tmp}/s] to [{tmp}/no/dir/t] []"},
         .filesAfter = {{"no/dir/t", std::nullopt}}},
    };
    // Warnings and errors are kept apart: an unusable source is a level 1 message without the
    // error flag, a target that may not or cannot be written is level 2 with it.
    corvtest::runPluginCases(duplicate, "Duplicate", cases);
}

TEST_F(CopyMove, Relocate)
{
    // Tells two refusals apart: overwrite "0" is caught before the move and names OVERWRITE=OFF,
    // whereas an empty value or a hidden target lets the move start and fail with "[]" as the
    // reason. In the failure rows the source must keep its content, as losing it would be losing
    // data.
    const PluginCase cases[] = {
        {.name = "without AutoLog says nothing (also run as \"relocate\")",
         .params = {"{tmp}/a.txt", "{tmp}/b.txt", "0", "0"},
         .filesBefore = {{"a.txt", "payload"}},
         .noMessages = true,
         .filesAfter = {{"a.txt", std::nullopt}, {"b.txt", "payload"}}},
        {.name = "missing source",
         .params = {"{tmp}/none.txt", "{tmp}/t", "1", "0"},
         .messages = {"1|WARNING_RELOCATE: Sourcefile [{tmp}/none.txt] not found!"},
         .filesAfter = {{"t", std::nullopt}}},
        {.name = "hidden source counts as missing",
         .params = {"{tmp}/.hidden", "{tmp}/t", "1", "0"},
         .filesBefore = {{".hidden", "x"}},
         .messages = {"1|WARNING_RELOCATE: Sourcefile [{tmp}/.hidden] not found!"},
         .filesAfter = {{"t", std::nullopt}, {".hidden", "x"}}},
        {.name = "existing target, overwrite off",
         .params = {"{tmp}/s", "{tmp}/d", "0", "0"},
         .filesBefore = {{"s", "new"}, {"d", "old"}},
         .error = true,
         .messages = {"2|ERROR_RELOCATE: File [{tmp}/d] exists & OVERWRITE=OFF, file not copied!"},
         .filesAfter = {{"d", "old"}, {"s", "new"}}},
        {.name = "existing target, overwrite on",
         .params = {"{tmp}/s", "{tmp}/d", "1", "0"},
         .filesBefore = {{"s", "new"}, {"d", "old"}},
         .filesAfter = {{"d", "new"}, {"s", std::nullopt}}},
        {.name = "existing target, overwrite empty keeps both",
         .params = {"{tmp}/s", "{tmp}/d", "", "0"},
         .filesBefore = {{"s", "new"}, {"d", "old"}},
         .error = true,
         .messages = {"2|ERROR_RELOCATE: Could not move file [{tmp}/s] to [{tmp}/d] []"},
         .filesAfter = {{"d", "old"}, {"s", "new"}}},
        {.name = "a hidden target counts as absent and is not replaced",
         .params = {"{tmp}/s", "{tmp}/.hid", "1", "0"},
         .filesBefore = {{"s", "new"}, {".hid", "old"}},
         .error = true,
         .messages = {"2|ERROR_RELOCATE: Could not move file [{tmp}/s] to [{tmp}/.hid] []"},
         .filesAfter = {{".hid", "old"}, {"s", "new"}}},
        {.name = "a failed move into a missing folder keeps the source",
         .params = {"{tmp}/s", "{tmp}/no/dir/t", "1", "0"},
         .filesBefore = {{"s", "new"}},
         .error = true,
         .filesAfter = {{"s", "new"}}},
    };
    corvtest::runPluginCases(relocate, "Relocate", cases);
    // first(1) limits the second run to the first row, to show that the command also answers to
    // its name in lower case. That row must therefore stay first.
    corvtest::runPluginCases(relocate, "relocate", std::span(cases).first(1));
}

// A read-only target: neither command touches it.
TEST_F(CopyMove, AReadOnlyTargetIsNeverReplaced)
{
    writeFile(p("s"), "new");
    writeFile(p("ro"), "old");
    // An assertion that ends the test, because a writable target would make the rest meaningless.
    ASSERT_TRUE(corvane::fs::setReadOnly(p("ro"), true));
    bool error = false;
    // With overwrite on, the read-only flag is what remains to stop the copy. The messages are
    // ignored here; flag and content are enough.
    run(duplicate, "Duplicate", {p("s"), p("ro"), "1", "0"}, &error);
    EXPECT_TRUE(error);
    EXPECT_EQ(readFile(p("ro")), "old");
    const QStringList m = run(relocate, "Relocate", {p("s"), p("ro"), "1", "0"}, &error);
    EXPECT_TRUE(error);
    ASSERT_EQ(m.size(), 1);
    // Passing both paths to one arg() call keeps a percent sign in the first from being replaced
    // by the second.
    EXPECT_TRUE(m[0].startsWith(QString("2|ERROR_RELOCATE: Could not move file [%1] to [%2] [").arg(p("s"), p("ro"))));
    EXPECT_FALSE(m[0].endsWith("[]")); // the reason is named
    EXPECT_EQ(readFile(p("ro")), "old");
    EXPECT_EQ(readFile(p("s")), "new");
}

TEST_F(CopyMove, WildcardSourceCountsAsPresent)
{
    writeFile(p("w/a1.txt"), "x");
    bool error = false;
    // Nothing is expanded: the pattern passes the existence check because a1.txt matches, but it
    // is then used as a file name. Hence a level 2 error and not the warning for a missing source.
    const QStringList m = run(duplicate, "Duplicate", {p("w/a*.txt"), p("t"), "1", "0"}, &error);
    // present, but the copy of a pattern fails
    EXPECT_TRUE(error);
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].startsWith("2|ERROR_DUPLICATE: Could not copy file"));
}

// ---------------------------------------------------------------- dialogs

class Dialogs : public ::testing::Test {};

TEST_F(Dialogs, ModelLoadsAndSaves)
{
    // The two forms agree in field names and order, so the same expectations hold for both.
    for (const FormSpec &spec : {corvane::plugins::duplicate::setupForm(), corvane::plugins::relocate::setupForm()}) {
        FormModel m(spec);
        // The first entry is unused, so indexes equal parameter numbers. An empty check box
        // parameter comes back as "0", not as an empty string.
        m.load({"", "/in/a", "/out/a", "1", ""});
        EXPECT_EQ(m.text("txtSourceFile"), "/in/a");
        EXPECT_TRUE(m.checked("chkOverwrite"));
        EXPECT_FALSE(m.checked("chkCreateDir"));
        EXPECT_EQ(m.save(), (QStringList{"/in/a", "/out/a", "1", "0"}));
        m.setText("txtDestinationFile", "");
        // Saving is all or nothing: one empty required field and no list is returned.
        EXPECT_EQ(m.save(), std::nullopt);
        EXPECT_EQ(m.missing(), QStringList{"txtDestinationFile"});
    }
}

TEST_F(Dialogs, OkFillsDataCancelLeavesItEmpty)
{
    ModuleState state;
    DuplicateCommand cmd;
    ToolboxObject tb(state, cmd);
    tb.init();
    // Must be called before setup(), which does not return until the dialog closes. The zero timer
    // then fires in the dialog's own event loop. The lambda copies button and before, since both
    // are gone by that time.
    auto clickLater = [](const QString &button, std::function<void(QWidget *)> before = {}) {
        QTimer::singleShot(0, [=] {
            QWidget *dlg = QApplication::activeModalWidget();
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->objectName(), "frmCommandDuplicate");
            EXPECT_EQ(dlg->windowTitle(), "Edit Command: Duplicate");
            // Without a step to run, as in the cancel case, the function is empty and must not be
            // called.
            if (before)
                before(dlg);
            dlg->findChild<QPushButton *>(button)->click();
        });
    };
    // Fills the required target before the click; otherwise Save would leave the dialog open and
    // setup() would not return.
    clickLater("cmdSave", [](QWidget *dlg) {
        EXPECT_EQ(dlg->findChild<QLineEdit *>("txtSourceFile")->text(), "/in/a");
        dlg->findChild<QLineEdit *>("txtDestinationFile")->setText("/out/<FileName>");
        dlg->findChild<QCheckBox *>("chkCreateDir")->setChecked(true);
    });
    tb.setup("Duplicate", {"", "/in/a", "", "1", ""});
    ASSERT_EQ(tb.dataCount(), 4);
    // The placeholder <FileName> must come through as typed. The last "1" stems from the box
    // ticked in the dialog, as the parameter was passed empty.
    EXPECT_EQ((QStringList{tb.data(1), tb.data(2), tb.data(3), tb.data(4)}),
              (QStringList{"/in/a", "/out/<FileName>", "1", "1"}));

    clickLater("cmdCancel");
    tb.setup("Duplicate", {"", "/in/a", "/out/b", "1", "1"});
    // The earlier save left four entries, so 0 shows that they are cleared as well as that nothing
    // new was stored.
    EXPECT_EQ(tb.dataCount(), 0);
}

TEST_F(Dialogs, MissingInputKeepsTheDialogOpen)
{
    FormModel model(corvane::plugins::relocate::setupForm());
    SetupDialog dlg(model, SetupContext{});
    // Shown without exec(), which lets the test click and check in turn.
    dlg.show();
    dlg.textBox("txtSourceFile")->setText("/in/a");
    dlg.button("cmdSave")->click();
    EXPECT_TRUE(dlg.isVisible());
    // saved() stays empty until a save succeeds, so a caller can tell a refusal from a result.
    EXPECT_FALSE(dlg.saved().has_value());
    dlg.textBox("txtDestinationFile")->setText("/out/a");
    dlg.button("cmdSave")->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Both check boxes were left alone and give "0" even though no parameters were loaded.
    EXPECT_EQ(dlg.saved(), (QStringList{"/in/a", "/out/a", "0", "0"}));
}

} // namespace
