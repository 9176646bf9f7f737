// FlagStamp on real files, and its dialog.
#include "FlagStamp.h"

#include "core/FileSystem.h"
#include "tests/support/SetupAnswer.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using corvane::plugins::flagstamp::FlagStampCommand;
using corvtest::runPlugin;
using corvtest::writeFile;
namespace fs = corvane::fs;

namespace {

// Runs FlagStamp on files in a temporary folder and reads the result back from the file system.
// The parameters are the file and five choices in the order Normal, ReadOnly, Hidden, System,
// Archive. ReadOnly is read and set apart from the other attributes, which share one bit mask, so
// the tests check both. A file that is hidden or marked as system counts as absent for the next
// run, which limits the states a test can start from.
class FlagStamp : public ::testing::Test {
protected:
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    QTemporaryDir tmp;
    FlagStampCommand cmd;
};

TEST_F(FlagStamp, ChosenAttributesReplaceTheOld)
{
    // letters is the mask expected afterwards, without ReadOnly, which has its own member.
    struct Case { QStringList choice; QString names; bool readOnly; int letters; };
    // Only "1" chooses an attribute; "yes" and an empty text count as not chosen. Normal appears
    // in the message but adds no bit and does not cancel the others, so alone it leaves the mask
    // at 0.
    const Case cases[] = {
        {{"0", "1", "0", "0", "1"}, "ReadOnly+Archive", true, fs::Archive},
        {{"1", "1", "0", "1", "1"}, "Normal+ReadOnly+System+Archive", true, fs::System | fs::Archive},
        {{"1", "0", "0", "0", "0"}, "Normal", false, 0},
        {{"0", "0", "0", "0", "1"}, "Archive", false, fs::Archive},
        {{"0", "0", "0", "0", "0"}, "", false, 0}, // a line written by hand
        {{"", "yes", "0", "0", "0"}, "", false, 0},
    };
    const QString f = writeFile(p("data.bin"), "payload");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names.toStdString());
        // start from the opposite state (visible, or it would count as absent)
        fs::setReadOnly(f, false);
        // Starts with Archive set just when the case expects it cleared: for letters 0 the mask is
        // Archive, for System and Archive it is 0. The read-only state is lifted before this write
        // and set to its opposite after it.
        fs::writeAttributes(f, fs::Archive & ~c.letters);
        fs::setReadOnly(f, !c.readOnly);
        const auto r = runPlugin(cmd, "FlagStamp", QStringList{f} + c.choice, true);
        EXPECT_FALSE(r.error);
        EXPECT_EQ(r.messages, QStringList{"0|Attribute of file [" + f + "] set to [" + c.names + "]"});
        EXPECT_EQ(fs::isReadOnly(f), c.readOnly);
        // No case expects -1, so a mask that was not filled in cannot pass for a result.
        int letters = -1;
        ASSERT_TRUE(fs::readAttributes(f, &letters));
        EXPECT_EQ(letters, c.letters);
        EXPECT_EQ(corvtest::readFile(f), "payload");
    }
    fs::setReadOnly(f, false);
}

TEST_F(FlagStamp, HiddenFilesDropOutOfSight)
{
    const QString f = writeFile(p("plain.txt"), "x");
    // AutoLog is off, so the success leaves no message.
    const auto r = runPlugin(cmd, "FlagStamp", {f, "0", "0", "1", "0", "0"});
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_TRUE(fs::isHidden(f));
    EXPECT_TRUE(QFileInfo::exists(f)); // never renamed

    // the presence test passes over hidden and system files
    writeFile(p(".dot"), "x");
    // The first of these is the file hidden above: choosing Normal does not bring it back, because
    // the command no longer finds it.
    for (const QString &absent : {f, p(".dot"), p("none"), QString()}) {
        const auto again = runPlugin(cmd, "FlagStamp", {absent, "1", "0", "0", "0", "0"});
        EXPECT_FALSE(again.error);
        EXPECT_EQ(again.messages, QStringList{"1|WARNING_FLAG-STAMP: File [" + absent + "] does not exist."});
    }
    EXPECT_TRUE(fs::isHidden(f));
}

TEST_F(FlagStamp, AFailureNamesWhatWasAskedAndKeepsReadOnly)
{
    // a pattern passes the presence test but names no file
    writeFile(p("w/a1.txt"), "x");
    const auto r = runPlugin(cmd, "FlagStamp", {p("w/a*.txt"), "0", "1", "0", "0", "1"});
    EXPECT_TRUE(r.error);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].startsWith("2|ERROR_FLAG-STAMP: Could not set attribute of file [" + p("w/a*.txt")
                                         + "] to [ReadOnly+Archive] ["));
    // The file that matches the pattern must not have received the attributes.
    EXPECT_FALSE(fs::isReadOnly(p("w/a1.txt")));
}

TEST_F(FlagStamp, Dialog)
{
    // The empty choices come back as "0", and the box ticked in the open dialog turns the third
    // choice from "0" to "1".
    EXPECT_EQ(corvtest::answerSetup(cmd, "FlagStamp", {"/in/<FileName>", "", "1", "0", "", "1"}, "cmdSave",
                                    [](QWidget *dlg) {
                                        EXPECT_EQ(dlg->windowTitle(), "Edit Command: FlagStamp");
                                        EXPECT_TRUE(dlg->findChild<QCheckBox *>("chkReadOnly")->isChecked());
                                        EXPECT_FALSE(dlg->findChild<QCheckBox *>("chkNormal")->isChecked());
                                        dlg->findChild<QCheckBox *>("chkHidden")->setChecked(true);
                                    }),
              (QStringList{"/in/<FileName>", "0", "1", "1", "0", "1"}));
    EXPECT_TRUE(corvtest::answerSetup(cmd, "FlagStamp", {"/in/a", "1"}, "cmdCancel").isEmpty());
    // a file and at least one box are needed
    EXPECT_TRUE(corvtest::answerSetup(cmd, "FlagStamp", {"/in/a"}, "cmdSave").isEmpty());
    EXPECT_TRUE(corvtest::answerSetup(cmd, "FlagStamp", {"", "1"}, "cmdSave").isEmpty());
}

} // namespace
