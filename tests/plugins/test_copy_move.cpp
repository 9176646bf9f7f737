// Duplicate and Relocate: their workers on real files and their dialogs.
#include "Duplicate.h"
#include "Relocate.h"

#include "core/FileSystem.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace corvane::plugin;
using corvtest::readFile;
using corvtest::writeFile;

namespace {

using corvtest::PluginCase;

// Runs two file commands on real files in a temporary folder, comparing messages, error flag and
// remaining contents, then follows their setup forms from plain model to modal dialog. Most
// command behaviour sits in tables passed to runPluginCases; tests needing special preparation
// write their own files and call run(). GoogleTest builds a new fixture for each test, so the
// folder and both command objects start fresh. In the form tests a parameter list goes into
// FormModel::load, is edited through the model or the widgets, and comes back from save(). Loaded
// lists carry an unused entry at index 0, saved lists do not.
class CopyMove : public ::testing::Test {
protected:
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    // Returns the messages as "level|text": in these tests 0 marks progress, 1 a warning and 2 an
    // error. The flag behind error is overwritten on every call that passes it, so one variable
    // can serve several runs in a row.
    QStringList run(Command &cmd, const QString &module, const QStringList &params, bool *error = nullptr)
    {
        const corvtest::PluginOutcome out = corvtest::runPlugin(cmd, module, params);
        if (error)
            *error = out.error;
        return out.messages;
    }
    // Declared before the commands and so destroyed after them; its destructor removes the folder
    // with everything the test wrote.
    QTemporaryDir tmp;
    DuplicateCommand duplicate;
    RelocateCommand relocate;
};

TEST_F(CopyMove, Duplicate)
{
    // Parameters are source, target, overwrite and create folders: "0", "1" in the first row means
    // keep an existing target but create out and out/sub. std::nullopt in filesAfter means the
    // file must not exist. Designated initializers have to follow the member order of PluginCase,
    // so a new entry must keep the sequence used here.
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
    // A source that is missing, hidden or a folder gives a warning and leaves error unset, while a
    // refused or failed copy sets it. Overwrite is refused for "0"; the row with "yes" shows that
    // another value still replaces the target.
    corvtest::runPluginCases(duplicate, "Duplicate", cases);
}

TEST_F(CopyMove, Relocate)
{
    // The source has to survive each failure, so those rows check both ends. Overwrite "0" is
    // refused up front with the OVERWRITE=OFF text. An empty value gets past that check, and the
    // move itself then fails with an empty reason, "[]". A hidden target takes the same path even
    // with overwrite "1", because it is not seen as existing.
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
    // Runs just the first row again under the lower-case name, which must give the same result. A
    // row inserted ahead of it would change what is checked here.
    corvtest::runPluginCases(relocate, "relocate", std::span(cases).first(1));
}

// A read-only target: neither command touches it.
TEST_F(CopyMove, AReadOnlyTargetIsNeverReplaced)
{
    writeFile(p("s"), "new");
    writeFile(p("ro"), "old");
    // Stops the test if the flag cannot be set, since the checks below would then prove nothing.
    ASSERT_TRUE(corvane::fs::setReadOnly(p("ro"), true));
    bool error = false;
    // Overwrite is "1", so the refusal comes from the read-only flag and not from the overwrite
    // setting.
    run(duplicate, "Duplicate", {p("s"), p("ro"), "1", "0"}, &error);
    EXPECT_TRUE(error);
    EXPECT_EQ(readFile(p("ro")), "old");
    // The source is still there because the command before it copies. run() sets error anew, so
    // the earlier true cannot leak into the next check.
    const QStringList m = run(relocate, "Relocate", {p("s"), p("ro"), "1", "0"}, &error);
    EXPECT_TRUE(error);
    ASSERT_EQ(m.size(), 1);
    // Both paths go into one arg() call, which substitutes them in a single pass; a percent sign
    // inside a path is not taken for a placeholder. The comparison stops at the opening bracket
    // because the reason follows it.
    EXPECT_TRUE(m[0].startsWith(QString("2|ERROR_RELOCATE: Could not move file [%1] to [%2] [").arg(p("s"), p("ro"))));
    EXPECT_FALSE(m[0].endsWith("[]")); // the reason is named
    EXPECT_EQ(readFile(p("ro")), "old");
    EXPECT_EQ(readFile(p("s")), "new");
}

TEST_F(CopyMove, WildcardSourceCountsAsPresent)
{
    // Gives the pattern w/a*.txt something to match.
    writeFile(p("w/a1.txt"), "x");
    bool error = false;
    // A source judged missing would yield a level 1 warning with error unset. Here level 2 is
    // expected, which shows that the existence check accepted the pattern and the copy step
    // failed.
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
    // Both forms use the same field names and parameter positions, so one body covers them.
    for (const FormSpec &spec : {corvane::plugins::duplicate::setupForm(), corvane::plugins::relocate::setupForm()}) {
        FormModel m(spec);
        // Index 0 is a placeholder, which puts parameter n at index n. The empty fourth parameter
        // loads as an unchecked box and is saved as "0".
        m.load({"", "/in/a", "/out/a", "1", ""});
        EXPECT_EQ(m.text("txtSourceFile"), "/in/a");
        EXPECT_TRUE(m.checked("chkOverwrite"));
        EXPECT_FALSE(m.checked("chkCreateDir"));
        EXPECT_EQ(m.save(), (QStringList{"/in/a", "/out/a", "1", "0"}));
        m.setText("txtDestinationFile", "");
        // An emptied required field makes save() return nothing at all instead of a partial list,
        // and missing() names the field.
        EXPECT_EQ(m.save(), std::nullopt);
        EXPECT_EQ(m.missing(), QStringList{"txtDestinationFile"});
    }
}

// One field of each kind, parameters 1..8.
FormSpec everyKind()
{
    FormSpec spec;
    spec.formName = "frmEveryKind";
    // Matches the highest parameter number used below; save() returns this many entries.
    spec.paramCount = 8;
    // The trailing true makes the host required. The port accepts 1 to 65535 and also refuses an
    // empty value. A choice stores its zero-based index, so "Binary" becomes "1", unless
    // Store::Text is given: then "Html" is stored as "Html".
    spec.fields = {
        FormField::text("txtHost", "Host :", 1, true),
        FormField::password("txtPassword", "Password :", 2),
        FormField::number("txtPort", "Port :", 3, 1, 65535),
        FormField::choice("cboMode", "Mode :", 4, {"ASCII", "Binary"}),
        FormField::choice("cboType", "Type :", 5, {"Plain", "Html"}, FormField::Store::Text),
        FormField::options("optAction", "Action", 6, {"Get", "Put", "Delete"}),
        FormField::multiLine("txtBody", "Body :", 7),
        FormField::check("chkPassive", "Passive", 8),
    };
    return spec;
}

TEST_F(Dialogs, EveryKindOfFieldRoundTripsThroughTheModel)
{
    struct Case {
        const char *name;
        QStringList data;                  // parameters 1..8 as stored
        std::optional<QStringList> saved;  // nothing: the model refuses to save
        int mode, type, action;            // chosen entries (-1: none)
    };
    // Saving must not lose data the form does not know: "7" for a list of two entries selects
    // nothing (-1) but is written back as "7". The row of empty values still has port "21", as an
    // empty port would block saving.
    const Case cases[] = {
        {"all set", {"h", "s3cr3t", "21", "1", "Html", "2", "a\r\nb", "1"},
         QStringList{"h", "s3cr3t", "21", "1", "Html", "2", "a\r\nb", "1"}, 1, 1, 2},
        {"empty takes the defaults", {"h", "", "21", "", "", "", "", ""},
         QStringList{"h", "", "21", "0", "Plain", "0", "", "0"}, 0, 0, 0},
        {"unknown choices are kept", {"h", "", "21", "7", "Pdf", "x", "", "0"},
         QStringList{"h", "", "21", "7", "Pdf", "x", "", "0"}, -1, -1, -1},
        {"port out of range", {"h", "", "70000", "0", "Plain", "0", "", "0"}, std::nullopt, 0, 0, 0},
        {"port not a number", {"h", "", "2x", "0", "Plain", "0", "", "0"}, std::nullopt, 0, 0, 0},
        {"port missing", {"h", "", "", "0", "Plain", "0", "", "0"}, std::nullopt, 0, 0, 0},
        {"host missing", {"", "", "21", "0", "Plain", "0", "", "0"}, std::nullopt, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FormModel m(everyKind());
        // Puts the unused index 0 in front, so the table can list parameters 1 to 8 alone.
        m.load(QStringList{QString()} + c.data);
        // Checked for the refused rows too: a bad port or host does not disturb how the choices
        // load.
        EXPECT_EQ(m.choiceIndex("cboMode"), c.mode);
        EXPECT_EQ(m.choiceIndex("cboType"), c.type);
        EXPECT_EQ(m.choiceIndex("optAction"), c.action);
        EXPECT_EQ(m.save(), c.saved);
    }
    FormModel m(everyKind());
    // The list ends at parameter 3; parameters 4 to 8 are absent and behave as if empty.
    m.load({"", "h", "", "21"});
    m.setChoiceIndex("cboType", 1);
    m.setChoiceIndex("optAction", 9); // out of range: no change
    m.setChoiceIndex("cboMode", 1);
    EXPECT_EQ(m.save(), (QStringList{"h", "", "21", "1", "Html", "0", "", "0"}));
    // One below the lower limit of 1, so the field is reported as invalid though it is a number.
    m.setText("txtPort", "0");
    EXPECT_EQ(m.invalid(), QStringList{"txtPort"});
}

TEST_F(Dialogs, EveryKindOfFieldIsShownAndSavedByTheDialog)
{
    FormModel model(everyKind());
    model.load({"", "h", "pw", "21", "1", "Html", "1", "line1\nline2", "1"});
    SetupDialog dlg(model, SetupContext{});
    // show() returns at once, unlike exec(), so the test can drive the widgets directly.
    dlg.show();
    EXPECT_EQ(dlg.textBox("txtPassword")->echoMode(), QLineEdit::Password);
    // Radio buttons are named after the field plus a zero-based index: stored "1" selects
    // optAction1, "Put". The static casts here rely on the widget class used for the field kind,
    // so changing a kind in everyKind() means changing its cast.
    EXPECT_TRUE(static_cast<QRadioButton *>(dlg.button("optAction1"))->isChecked());
    EXPECT_EQ(static_cast<QComboBox *>(dlg.control("cboType"))->currentText(), "Html");
    static_cast<QComboBox *>(dlg.control("cboMode"))->setCurrentIndex(0);
    dlg.button("optAction2")->click();
    static_cast<QPlainTextEdit *>(dlg.control("txtBody"))->setPlainText("other");
    // Above the limit of 65535, so the first click on Save must be rejected.
    dlg.textBox("txtPort")->setText("99999");
    dlg.button("cmdSave")->click();
    EXPECT_TRUE(dlg.isVisible()); // a port out of range keeps the dialog open
    dlg.textBox("txtPort")->setText("2121");
    dlg.button("cmdSave")->click();
    // Edited and untouched fields come back together: "pw" and "Html" are as loaded, mode is "0",
    // action "2", and "other" replaces both lines of the body.
    EXPECT_EQ(dlg.saved(), (QStringList{"h", "pw", "2121", "0", "Html", "2", "other", "1"}));
}

TEST_F(Dialogs, OkFillsDataCancelLeavesItEmpty)
{
    ModuleState state;
    DuplicateCommand cmd;
    ToolboxObject tb(state, cmd);
    tb.init();
    // setup() blocks while its modal dialog is open, so the click is queued beforehand and runs
    // inside the dialog's event loop. Capturing by value matters: the timer fires after this call
    // has returned, when the references and parameters are gone.
    auto clickLater = [](const QString &button, std::function<void(QWidget *)> before = {}) {
        QTimer::singleShot(0, [=] {
            QWidget *dlg = QApplication::activeModalWidget();
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->objectName(), "frmCommandDuplicate");
            EXPECT_EQ(dlg->windowTitle(), "Edit Command: Duplicate");
            // An empty std::function tests false; calling it would throw.
            if (before)
                before(dlg);
            dlg->findChild<QPushButton *>(button)->click();
        });
    };
    clickLater("cmdSave", [](QWidget *dlg) {
        EXPECT_EQ(dlg->findChild<QLineEdit *>("txtSourceFile")->text(), "/in/a");
        dlg->findChild<QLineEdit *>("txtDestinationFile")->setText("/out/<FileName>");
        dlg->findChild<QCheckBox *>("chkCreateDir")->setChecked(true);
    });
    // The target is passed empty and is required, so Save closes the dialog only because the
    // queued step fills it in first.
    tb.setup("Duplicate", {"", "/in/a", "", "1", ""});
    // Stops here on a wrong count, before the entries are read. data() counts from 1.
    ASSERT_EQ(tb.dataCount(), 4);
    EXPECT_EQ((QStringList{tb.data(1), tb.data(2), tb.data(3), tb.data(4)}),
              (QStringList{"/in/a", "/out/<FileName>", "1", "1"}));

    clickLater("cmdCancel");
    // Four entries are left from the run before, so a count of 0 also shows that cancelling does
    // not keep old results.
    tb.setup("Duplicate", {"", "/in/a", "/out/b", "1", "1"});
    EXPECT_EQ(tb.dataCount(), 0);
}

TEST_F(Dialogs, MissingInputKeepsTheDialogOpen)
{
    FormModel model(corvane::plugins::relocate::setupForm());
    SetupDialog dlg(model, SetupContext{});
    dlg.show();
    dlg.textBox("txtSourceFile")->setText("/in/a");
    // The target is still empty, so Save must neither close the dialog nor produce a result.
    dlg.button("cmdSave")->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.saved().has_value());
    dlg.textBox("txtDestinationFile")->setText("/out/a");
    dlg.button("cmdSave")->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The model was never loaded; its untouched check boxes are saved as "0".
    EXPECT_EQ(dlg.saved(), (QStringList{"/in/a", "/out/a", "0", "0"}));
}

} // namespace
