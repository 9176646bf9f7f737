// Duplicate and Relocate: their workers on real files and their dialogs.
#include "Duplicate.h"
#include "Relocate.h"

#include "core/FileSystem.h"
#include "tests/support/Fixtures.h"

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

struct Outcome {
    bool error;
    std::vector<MessageType> messages;
    QStringList texts() const
    {
        QStringList t;
        for (const auto &m : messages)
            t << QString("%1|%2").arg(m.Mtype).arg(m.Message);
        return t;
    }
};

class CopyMove : public ::testing::Test {
protected:
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    Outcome run(Command &cmd, const QString &module, const QStringList &params, bool autoLog = false)
    {
        ModuleState state; // no daemon: messages are kept
        ToolboxObject tb(state, cmd);
        tb.init();
        tb.setAutoLog(autoLog);
        tb.execute(module, QStringList{QString()} + params);
        Outcome r{tb.error(), {}};
        for (int i = 0; i < tb.messageCount(); ++i)
            r.messages.push_back(tb.message(i));
        return r;
    }
    QTemporaryDir tmp;
    DuplicateCommand duplicate;
    RelocateCommand relocate;
};

TEST_F(CopyMove, CopyIntoNewDirectoriesWithAutoLog)
{
    writeFile(p("in/a.txt"), "payload");
    const QString dst = p("out/sub/a.txt");
    const Outcome r = run(duplicate, "Duplicate", {p("in/a.txt"), dst, "0", "1"}, true);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.texts(), (QStringList{QString("0|Created directory [%1]").arg(p("out")),
                                      QString("0|Created directory [%1]").arg(p("out/sub")),
                                      QString("0|Copying file [%1] to [%2]...").arg(p("in/a.txt"), dst)}));
    EXPECT_EQ(readFile(dst), "payload");
    EXPECT_EQ(readFile(p("in/a.txt")), "payload");
}

TEST_F(CopyMove, MoveWithoutAutoLogSaysNothing)
{
    writeFile(p("a.txt"), "payload");
    const Outcome r = run(relocate, "relocate", {p("a.txt"), p("b.txt"), "0", "0"});
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_FALSE(QFileInfo::exists(p("a.txt")));
    EXPECT_EQ(readFile(p("b.txt")), "payload");
}

TEST_F(CopyMove, MissingSourceIsAWarningOnly)
{
    writeFile(p(".hidden"), "x");
    QDir().mkpath(p("adir"));
    for (const QString &src : {p("none.txt"), p(".hidden"), p("adir")}) {
        const Outcome d = run(duplicate, "Duplicate", {src, p("t"), "1", "0"});
        EXPECT_FALSE(d.error);
        EXPECT_EQ(d.texts(), QStringList{QString("1|WARNING_DUPLICATE: Sourcefile [%1] not found!").arg(src)});
        const Outcome m = run(relocate, "Relocate", {src, p("t"), "1", "0"});
        EXPECT_EQ(m.texts(), QStringList{QString("1|WARNING_RELOCATE: Sourcefile [%1] not found!").arg(src)});
    }
    EXPECT_FALSE(QFileInfo::exists(p("t")));
}

TEST_F(CopyMove, ExistingDestinationFollowsOverwrite)
{
    struct Case { QString overwrite; bool dupReplaces; bool movReplaces; };
    const Case cases[] = {{"0", false, false}, {"1", true, true}, {"", true, false}, {"yes", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.overwrite.toStdString());
        writeFile(p("s"), "new");
        writeFile(p("d"), "old");
        const Outcome d = run(duplicate, "Duplicate", {p("s"), p("d"), c.overwrite, "0"});
        EXPECT_EQ(readFile(p("d")), c.dupReplaces ? "new" : "old");
        EXPECT_EQ(d.error, !c.dupReplaces);
        if (c.overwrite == "0")
            EXPECT_EQ(d.texts(), QStringList{QString("2|ERROR_DUPLICATE: File [%1] exists & OVERWRITE=OFF, "
                                                     "file not copied!").arg(p("d"))});

        writeFile(p("d"), "old");
        const Outcome m = run(relocate, "Relocate", {p("s"), p("d"), c.overwrite, "0"});
        EXPECT_EQ(readFile(p("d")), c.movReplaces ? "new" : "old");
        EXPECT_EQ(QFileInfo::exists(p("s")), !c.movReplaces);
        EXPECT_EQ(m.error, !c.movReplaces);
        if (c.overwrite == "0")
            EXPECT_EQ(m.texts(), QStringList{QString("2|ERROR_RELOCATE: File [%1] exists & OVERWRITE=OFF, "
                                                     "file not copied!").arg(p("d"))});
        else if (!c.movReplaces)
            EXPECT_EQ(m.texts(), QStringList{QString("2|ERROR_RELOCATE: Could not move file [%1] to [%2] []")
                                                 .arg(p("s"), p("d"))});
    }
}

TEST_F(CopyMove, FailedCallsReportAndLeaveTheDestinationAlone)
{
    writeFile(p("s"), "new");
    // missing directory without AutoCreate: empty description
    const Outcome d = run(duplicate, "Duplicate", {p("s"), p("no/dir/t"), "0", "0"});
    EXPECT_TRUE(d.error);
    EXPECT_EQ(d.texts(), QStringList{QString("2|ERROR_DUPLICATE: Could not copy file [%1] to [%2] []")
                                         .arg(p("s"), p("no/dir/t"))});

    // read-only destination with overwrite: neither command touches it
    writeFile(p("ro"), "old");
    ASSERT_TRUE(corvane::fs::setReadOnly(p("ro"), true));
    const Outcome d2 = run(duplicate, "Duplicate", {p("s"), p("ro"), "1", "0"});
    EXPECT_TRUE(d2.error);
    EXPECT_EQ(readFile(p("ro")), "old");
    const Outcome m = run(relocate, "Relocate", {p("s"), p("ro"), "1", "0"});
    EXPECT_TRUE(m.error);
    ASSERT_EQ(m.messages.size(), 1u);
    EXPECT_TRUE(m.messages[0].Message.startsWith(
        QString("ERROR_RELOCATE: Could not move file [%1] to [%2] [").arg(p("s"), p("ro"))));
    EXPECT_FALSE(m.messages[0].Message.endsWith("[]"));
    EXPECT_EQ(readFile(p("ro")), "old");
    EXPECT_EQ(readFile(p("s")), "new");

    // a hidden destination counts as absent: Relocate does not replace it
    writeFile(p(".hid"), "old");
    const Outcome m3 = run(relocate, "Relocate", {p("s"), p(".hid"), "1", "0"});
    EXPECT_EQ(m3.texts(), QStringList{QString("2|ERROR_RELOCATE: Could not move file [%1] to [%2] []")
                                          .arg(p("s"), p(".hid"))});
    EXPECT_EQ(readFile(p(".hid")), "old");
    EXPECT_EQ(readFile(p("s")), "new");

    // a failed move into a missing directory keeps the source
    const Outcome m2 = run(relocate, "Relocate", {p("s"), p("no/dir/t"), "1", "0"});
    EXPECT_TRUE(m2.error);
    EXPECT_EQ(readFile(p("s")), "new");
}

TEST_F(CopyMove, WildcardSourceCountsAsPresent)
{
    writeFile(p("w/a1.txt"), "x");
    const Outcome r = run(duplicate, "Duplicate", {p("w/a*.txt"), p("t"), "1", "0"});
    // present, but the copy of a pattern fails
    EXPECT_TRUE(r.error);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_TRUE(r.messages[0].Message.startsWith("ERROR_DUPLICATE: Could not copy file"));
}

// ---------------------------------------------------------------- dialogs

class Dialogs : public ::testing::Test {};

TEST_F(Dialogs, ModelLoadsAndSaves)
{
    for (const FormSpec &spec : {corvane::plugins::duplicate::setupForm(), corvane::plugins::relocate::setupForm()}) {
        FormModel m(spec);
        m.load({"", "/in/a", "/out/a", "1", ""});
        EXPECT_EQ(m.text("txtSourceFile"), "/in/a");
        EXPECT_TRUE(m.checked("chkOverwrite"));
        EXPECT_FALSE(m.checked("chkCreateDir"));
        EXPECT_EQ(m.save(), (QStringList{"/in/a", "/out/a", "1", "0"}));
        m.setText("txtDestinationFile", "");
        EXPECT_EQ(m.save(), std::nullopt);
        EXPECT_EQ(m.missing(), QStringList{"txtDestinationFile"});
    }
}

// One field of each kind, parameters 1..8.
FormSpec everyKind()
{
    FormSpec spec;
    spec.formName = "frmEveryKind";
    spec.paramCount = 8;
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
        m.load(QStringList{QString()} + c.data);
        EXPECT_EQ(m.choiceIndex("cboMode"), c.mode);
        EXPECT_EQ(m.choiceIndex("cboType"), c.type);
        EXPECT_EQ(m.choiceIndex("optAction"), c.action);
        EXPECT_EQ(m.save(), c.saved);
    }
    FormModel m(everyKind());
    m.load({"", "h", "", "21"});
    m.setChoiceIndex("cboType", 1);
    m.setChoiceIndex("optAction", 9); // out of range: no change
    m.setChoiceIndex("cboMode", 1);
    EXPECT_EQ(m.save(), (QStringList{"h", "", "21", "1", "Html", "0", "", "0"}));
    m.setText("txtPort", "0");
    EXPECT_EQ(m.invalid(), QStringList{"txtPort"});
}

TEST_F(Dialogs, EveryKindOfFieldIsShownAndSavedByTheDialog)
{
    FormModel model(everyKind());
    model.load({"", "h", "pw", "21", "1", "Html", "1", "line1\nline2", "1"});
    SetupDialog dlg(model, SetupContext{});
    dlg.show();
    EXPECT_EQ(dlg.textBox("txtPassword")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(static_cast<QRadioButton *>(dlg.button("optAction1"))->isChecked());
    EXPECT_EQ(static_cast<QComboBox *>(dlg.control("cboType"))->currentText(), "Html");
    static_cast<QComboBox *>(dlg.control("cboMode"))->setCurrentIndex(0);
    dlg.button("optAction2")->click();
    static_cast<QPlainTextEdit *>(dlg.control("txtBody"))->setPlainText("other");
    dlg.textBox("txtPort")->setText("99999");
    dlg.button("cmdSave")->click();
    EXPECT_TRUE(dlg.isVisible()); // a port out of range keeps the dialog open
    dlg.textBox("txtPort")->setText("2121");
    dlg.button("cmdSave")->click();
    EXPECT_EQ(dlg.saved(), (QStringList{"h", "pw", "2121", "0", "Html", "2", "other", "1"}));
}

TEST_F(Dialogs, OkFillsDataCancelLeavesItEmpty)
{
    ModuleState state;
    DuplicateCommand cmd;
    ToolboxObject tb(state, cmd);
    tb.init();
    auto clickLater = [](const QString &button, std::function<void(QWidget *)> before = {}) {
        QTimer::singleShot(0, [=] {
            QWidget *dlg = QApplication::activeModalWidget();
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->objectName(), "frmCommandDuplicate");
            EXPECT_EQ(dlg->windowTitle(), "Edit Command: Duplicate");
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
    tb.setup("Duplicate", {"", "/in/a", "", "1", ""});
    ASSERT_EQ(tb.dataCount(), 4);
    EXPECT_EQ((QStringList{tb.data(1), tb.data(2), tb.data(3), tb.data(4)}),
              (QStringList{"/in/a", "/out/<FileName>", "1", "1"}));

    clickLater("cmdCancel");
    tb.setup("Duplicate", {"", "/in/a", "/out/b", "1", "1"});
    EXPECT_EQ(tb.dataCount(), 0);
}

TEST_F(Dialogs, MissingInputKeepsTheDialogOpen)
{
    FormModel model(corvane::plugins::relocate::setupForm());
    SetupDialog dlg(model, SetupContext{});
    dlg.show();
    dlg.textBox("txtSourceFile")->setText("/in/a");
    dlg.button("cmdSave")->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.saved().has_value());
    dlg.textBox("txtDestinationFile")->setText("/out/a");
    dlg.button("cmdSave")->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.saved(), (QStringList{"/in/a", "/out/a", "0", "0"}));
}

} // namespace
