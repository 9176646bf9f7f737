// Every kind of field of a setup form (text, password, number, choice by
// index or by text, options, multi-line text, check box) through the form
// model and through the dialog that shows it.
#include "plugins/framework/SetupForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace corvane::plugin;

namespace {

// One field of each kind, parameters 1..8.
FormSpec everyKind()
{
    FormSpec spec;
    spec.formName = "frmEveryKind";
    spec.paramCount = 8;
    // The number after each label is the parameter that holds the field. A choice stores its
    // zero-based index unless Store::Text asks for the entry itself, so cboMode keeps 1 for Binary
    // while cboType keeps Html. The final true makes txtHost required.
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

TEST(FormFields, EveryKindOfFieldRoundTripsThroughTheModel)
{
    struct Case {
        const char *name;
        QStringList data;                  // parameters 1..8 as stored
        std::optional<QStringList> saved;  // nothing: the model refuses to save
        int mode, type, action;            // chosen entries (-1: none)
    };
    // An unknown choice gives index -1, but the stored 7, Pdf or x is saved back untouched; an
    // empty choice becomes the first entry instead. The port is not marked as required, yet an
    // empty one blocks saving just as 70000 or 2x does.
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
        // load expects parameter n at position n, so a blank fills position 0; save returns
        // parameter 1 at position 0.
        m.load(QStringList{QString()} + c.data);
        EXPECT_EQ(m.choiceIndex("cboMode"), c.mode);
        EXPECT_EQ(m.choiceIndex("cboType"), c.type);
        EXPECT_EQ(m.choiceIndex("optAction"), c.action);
        EXPECT_EQ(m.save(), c.saved);
    }
    FormModel m(everyKind());
    // The list ends at parameter 3; the missing ones act like empty ones, so optAction starts at 0
    // and still holds it after the index 9.
    m.load({"", "h", "", "21"});
    m.setChoiceIndex("cboType", 1);
    m.setChoiceIndex("optAction", 9); // out of range: no change
    m.setChoiceIndex("cboMode", 1);
    EXPECT_EQ(m.save(), (QStringList{"h", "", "21", "1", "Html", "0", "", "0"}));
    m.setText("txtPort", "0");
    EXPECT_EQ(m.invalid(), QStringList{"txtPort"});
}

TEST(FormFields, EveryKindOfFieldIsShownAndSavedByTheDialog)
{
    FormModel model(everyKind());
    model.load({"", "h", "pw", "21", "1", "Html", "1", "line1\nline2", "1"});
    SetupDialog dlg(model, SetupContext{});
    dlg.show();
    EXPECT_EQ(dlg.textBox("txtPassword")->echoMode(), QLineEdit::Password);
    // Each option is a radio button named after the field plus its zero-based index, so the stored
    // 1 ticks optAction1 and clicking optAction2 saves 2.
    EXPECT_TRUE(static_cast<QRadioButton *>(dlg.button("optAction1"))->isChecked());
    EXPECT_EQ(static_cast<QComboBox *>(dlg.control("cboType"))->currentText(), "Html");
    static_cast<QComboBox *>(dlg.control("cboMode"))->setCurrentIndex(0);
    dlg.button("optAction2")->click();
    static_cast<QPlainTextEdit *>(dlg.control("txtBody"))->setPlainText("other");
    dlg.textBox("txtPort")->setText("99999");
    dlg.button("cmdSave")->click();
    EXPECT_TRUE(dlg.isVisible()); // a port out of range keeps the dialog open
    // With the port back within 1 to 65535 the same dialog saves. The result joins the four values
    // edited here with those that were only loaded, such as pw and Html.
    dlg.textBox("txtPort")->setText("2121");
    dlg.button("cmdSave")->click();
    EXPECT_EQ(dlg.saved(), (QStringList{"h", "pw", "2121", "0", "Html", "2", "other", "1"}));
}

} // namespace
