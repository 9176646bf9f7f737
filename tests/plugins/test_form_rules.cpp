// Rules between the controls of a setup form: enabling, showing, requiring
// and clearing fields while a box, an option or a text has given values;
// the refusal box and the checks when the focus leaves a box. The model is
// driven without a window; one test shows the dialog following it.
#include "plugins/framework/SetupForm.h"
#include "plugins/framework/VariableFields.h"
#include "tests/support/SetupAnswer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace corvane::plugin;
using corvane::BoxIcon;
using corvane::BoxRequest;

namespace {

// A form with every kind of dependency: a box that enables a frame and
// requires its number, options that enable and require a name and clear a
// box, a text whose emptiness disables options, and a box whose fields
// show only while it is ticked.
FormSpec sample()
{
    FormSpec spec = commandForm("Sample", 9);
    spec.fields = {
        FormField::text("txtDir", "Folder", 1, true),
        FormField::options("optMode", "Mode", 2, {"First", "All", "Named"}),
        FormField::text("txtName", "Name", 3, false),
        FormField::options("optExists", "If Exists", 4, {"Skip", "Overwrite"}),
        FormField::check("chkLogin", "Login", 5),
        FormField::text("txtUser", "User", 6, false),
        FormField::password("txtPassword", "Password", 7),
    };
    spec.paramCount = 10;
    spec.rules = {
        FormRule::enableWhen({"txtName"}, "optMode", {"2"}),
        FormRule::requireWhen({"txtName"}, "optMode", {"2"}),
        FormRule::clearWhen({"chkSave"}, "optMode", {"1"}),
        FormRule::enableWhen({"chkSave"}, "optMode", {"1"}).negated(),
        FormRule::enableWhen({"optExists"}, "txtDir", {""}).negated(),
        FormRule::showWhen({"txtUser", "txtPassword"}, "chkLogin"),
    };
    // its number and scope enabled, and the number required, while ticked
    addVariableFields(spec, {"chkSave", "Save", "cmbVarNum", "optScope", "Save Name"}, 8, 9, 10, true);
    spec.refusal = Refusal{false, BoxRequest{"Error", "Missing required values!", BoxIcon::Warning}};
    return spec;
}

QStringList line(const QStringList &params) { return QStringList{QString()} + params; }

TEST(FormRules, FieldsFollowTheirControls)
{
    struct Case {
        const char *what;
        std::function<void(FormModel &)> act;
        QStringList enabled, disabled, shown, hidden, required;
    };
    const Case cases[] = {
        {"a new command", [](FormModel &) {},
         {"chkSave"}, {"txtName", "cmbVarNum", "optScope", "optExists"}, {}, {"txtUser", "txtPassword"},
         {"txtDir"}},
        {"ticking the save box", [](FormModel &m) { m.setChecked("chkSave", true); },
         {"cmbVarNum", "optScope"}, {}, {}, {}, {"txtDir", "cmbVarNum"}},
        {"the named mode", [](FormModel &m) { m.setChoiceIndex("optMode", 2); },
         {"txtName"}, {}, {}, {}, {"txtDir", "txtName"}},
        {"all files", [](FormModel &m) { m.setChoiceIndex("optMode", 1); },
         {}, {"txtName", "chkSave"}, {}, {}, {"txtDir"}},
        {"a folder typed", [](FormModel &m) { m.setText("txtDir", "/in"); },
         {"optExists"}, {}, {}, {}, {"txtDir"}},
        {"ticking login", [](FormModel &m) { m.setChecked("chkLogin", true); },
         {}, {}, {"txtUser", "txtPassword"}, {}, {"txtDir"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FormModel m(sample());
        m.load(line({}));
        c.act(m);
        for (const QString &n : c.enabled)
            EXPECT_TRUE(m.enabled(n)) << n.toStdString();
        for (const QString &n : c.disabled)
            EXPECT_FALSE(m.enabled(n)) << n.toStdString();
        for (const QString &n : c.shown)
            EXPECT_TRUE(m.shown(n)) << n.toStdString();
        for (const QString &n : c.hidden)
            EXPECT_FALSE(m.shown(n)) << n.toStdString();
        for (const char *n : {"txtDir", "txtName", "cmbVarNum"})
            EXPECT_EQ(m.required(n), c.required.contains(n)) << n;
    }
}

TEST(FormRules, DisabledAndHiddenFieldsKeepAndSaveTheirValues)
{
    FormModel m(sample());
    // a stored line: the name is kept although the mode disables it, the
    // log-in values although their box hides them, and a variable number
    // outside the list is saved back as it was
    const QStringList stored{"/in", "0", "old.txt", "1", "0", "me", "secret", "0", "16", "1"};
    m.load(line(stored));
    EXPECT_FALSE(m.enabled("txtName"));
    EXPECT_FALSE(m.shown("txtPassword"));
    EXPECT_EQ(m.choiceIndex("cmbVarNum"), -1);
    EXPECT_EQ(m.save(), stored);
}

TEST(FormRules, ClearingFollowsTheUsersChangeNotTheLoad)
{
    FormModel m(sample());
    m.load(line({"/in", "1", "", "0", "0", "", "", "1", "4", "0"}));
    // loading a line with all files and a ticked save box keeps the box
    EXPECT_TRUE(m.checked("chkSave"));
    m.setChoiceIndex("optMode", 0);
    m.setChoiceIndex("optMode", 1); // the user picks all files: the box goes
    EXPECT_FALSE(m.checked("chkSave"));
    EXPECT_FALSE(m.enabled("cmbVarNum"));
    EXPECT_EQ(m.text("cmbVarNum"), "4"); // its number stays
}

TEST(FormRules, VariableNumbersStartWithNoneAndRequireOneOnlyWhenTicked)
{
    FormModel m(sample());
    m.load(line({"/in"}));
    EXPECT_EQ(m.choiceIndex("cmbVarNum"), -1);
    EXPECT_EQ(m.spec().fields.at(8).entries, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
                                                             "12", "13", "14", "15"}));
    EXPECT_EQ(m.save()->at(8), ""); // no number, box not ticked: fine
    m.setChecked("chkSave", true);
    SaveResult r = m.submit();
    EXPECT_FALSE(r.params);
    EXPECT_EQ(r.focus, "cmbVarNum");
    m.setChoiceIndex("cmbVarNum", 14);
    r = m.submit();
    ASSERT_TRUE(r.params);
    EXPECT_EQ(r.params->at(8), "15");
    EXPECT_EQ(r.params->at(9), "0"); // Local
}

TEST(FormRules, RefusalSaysTheFormsBoxAndFocusesTheFirstMissingField)
{
    FormModel m(sample());
    m.load(line({}));
    SaveResult r = m.submit();
    EXPECT_FALSE(r.params);
    EXPECT_FALSE(r.beep); // this form only shows its box
    ASSERT_TRUE(r.box);
    EXPECT_EQ(r.box->title, "Error");
    EXPECT_EQ(r.box->text, "Missing required values!");
    EXPECT_EQ(r.box->icon, BoxIcon::Warning);
    EXPECT_EQ(r.focus, "txtDir");

    FormSpec plain = sample();
    plain.refusal = {};
    FormModel beeping(plain);
    r = beeping.submit();
    EXPECT_TRUE(r.beep);
    EXPECT_FALSE(r.box);
}

FormSpec withPort()
{
    FormSpec spec = commandForm("Port", 2);
    FormField port = FormField::number("txtPort", "Port :", 1, 1, 65535);
    port.leaveCheck = LeaveCheck{1, 65535, "21", {"Incorrect Value", "<Port> must be a positive numerical value!",
                                                  BoxIcon::Information}};
    FormField seconds = FormField::number("txtTimeout", "Timeout :", 2, 1, 32767);
    seconds.wholeAtLeast = 1;
    spec.fields = {port, seconds};
    return spec;
}

TEST(FormRules, LeavingABoxChecksItsNumber)
{
    const std::pair<const char *, bool> cases[] = {
        {"21", true}, {"65535", true}, {" 8021 ", true}, {"0", false}, {"-5", false},
        {"abc", false}, {"", false}, {"65536", false}, {"21x", false},
    };
    for (const auto &[text, good] : cases) {
        SCOPED_TRACE(text);
        FormModel m(withPort());
        m.setText("txtPort", text);
        const std::optional<BoxRequest> box = m.leave("txtPort");
        EXPECT_EQ(!box, good);
        if (box) {
            EXPECT_EQ(box->title, "Incorrect Value");
            EXPECT_EQ(box->text, "<Port> must be a positive numerical value!");
            EXPECT_EQ(m.text("txtPort"), "21");
        }
    }
    // a bad port that never lost the focus is refused at OK the same way
    FormModel m(withPort());
    m.setText("txtPort", "0");
    const SaveResult r = m.submit();
    EXPECT_FALSE(r.params);
    ASSERT_TRUE(r.box);
    EXPECT_EQ(r.box->title, "Incorrect Value");
    EXPECT_EQ(r.focus, "txtPort");
    EXPECT_EQ(m.text("txtPort"), "21");
}

TEST(FormRules, AWholeNumberBoxKeepsAWholeNumberOfAtLeastItsMinimum)
{
    const std::pair<const char *, const char *> cases[] = {
        {"2.7", "2"}, {"", "1"}, {"abc", "1"}, {"0", "1"}, {"-3", "1"}, {"15", "15"}, {"7s", "7"},
    };
    for (const auto &[typed, held] : cases) {
        FormModel m(withPort());
        m.setText("txtTimeout", typed);
        EXPECT_EQ(m.text("txtTimeout"), held) << typed;
    }
    FormModel loaded(withPort());
    loaded.load(line({"21", "4.5"}));
    EXPECT_EQ(loaded.text("txtTimeout"), "4");
}

TEST(FormRules, TheDialogFollowsTheModel)
{
    FormModel m(sample());
    m.load(line({"", "0", "", "0", "0", "me"}));
    corvane::ScriptedMessageBoxes boxes;
    SetupContext context;
    context.boxes = &boxes;
    SetupDialog dlg(m, context);
    dlg.show();
    auto *save = dlg.checkBox("chkSave");
    auto *number = dlg.findChild<QComboBox *>("cmbVarNum");
    EXPECT_FALSE(number->isEnabled());
    EXPECT_EQ(number->currentIndex(), -1);
    save->setChecked(true);
    EXPECT_TRUE(number->isEnabled());
    EXPECT_TRUE(dlg.control("optScope")->isEnabled());

    EXPECT_FALSE(dlg.textBox("txtUser")->isVisible());
    dlg.checkBox("chkLogin")->setChecked(true);
    EXPECT_TRUE(dlg.textBox("txtUser")->isVisible());
    EXPECT_EQ(dlg.textBox("txtUser")->text(), "me");

    EXPECT_FALSE(dlg.control("optExists")->isEnabled());
    dlg.textBox("txtDir")->setText("/in");
    EXPECT_TRUE(dlg.control("optExists")->isEnabled());

    // all files unticks and disables the save box in the window too
    dlg.findChild<QRadioButton *>("optMode1")->setChecked(true);
    EXPECT_FALSE(save->isChecked());
    EXPECT_FALSE(save->isEnabled());

    // the named mode needs its name: the box is said, the dialog stays
    dlg.findChild<QRadioButton *>("optMode2")->setChecked(true);
    dlg.button("cmdSave")->click();
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Missing required values!");
    EXPECT_EQ(dlg.focusWidget(), dlg.textBox("txtName"));
    EXPECT_FALSE(dlg.saved());

    dlg.textBox("txtName")->setText("report.txt");
    dlg.button("cmdSave")->click();
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_TRUE(dlg.saved());
    EXPECT_EQ(*dlg.saved(), (QStringList{"/in", "2", "report.txt", "0", "1", "me", "", "0", "", "0"}));
}

} // namespace
