// The setup dialogs of Sleep, JournalNote, JournalSift and MarkupCase run
// through their Toolbox objects: Ok fills the data list, Cancel leaves it
// empty, a missing input keeps the dialog open.
#include "JournalNote.h"
#include "JournalSift.h"
#include "MarkupCase.h"
#include "Sleep.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using corvane::plugins::journalnote::JournalNoteCommand;
using corvane::plugins::sleep::SleepCommand;
using corvane::plugins::journalsift::JournalSiftCommand;
using corvane::plugins::markupcase::MarkupCaseCommand;
using namespace corvane::plugin;

namespace {

// Runs setup with data; `act` works on the dialog and clicks a button.
template <class Cmd>
std::pair<int, QStringList> runSetup(Cmd &cmd, const QString &module, const QStringList &data,
                                     const std::function<void(QWidget *)> &act)
{
    ModuleState state;
    ToolboxObject tb(state, cmd);
    tb.init();
    // The timer is set before setup because setup blocks while the dialog is open. It fires in the
    // dialog's own event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        QWidget *dlg = QApplication::activeModalWidget();
        ASSERT_NE(dlg, nullptr);
        act(dlg);
        if (dlg->isVisible()) // a refused save leaves it open: cancel
            dlg->findChild<QPushButton *>("cmdCancel")->click();
    });
    // As with execute, index 0 is a filler and the data starts at 1, which is why the loop below
    // runs from 1 up to and including dataCount.
    tb.setup(module, QStringList{QString()} + data);
    QStringList out;
    for (int i = 1; i <= tb.dataCount(); ++i)
        out << tb.data(i);
    return {tb.dataCount(), out};
}

// One command object serves all three runs, so the zero counts also show that a cancelled dialog
// does not hand back the data of an earlier save.
TEST(Sleep, Dialog)
{
    SleepCommand cmd;
    auto [n, data] = runSetup(cmd, "Sleep", {"<LV1>", "100"}, [](QWidget *dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Edit Command: Sleep");
        EXPECT_EQ(dlg->findChild<QLineEdit *>("txtDelay")->text(), "<LV1>");
        auto *units = dlg->findChild<QComboBox *>("cmbUnits");
        EXPECT_EQ(units->currentText(), "100");
        EXPECT_EQ(units->count(), 6);
        // Index 5 is the last of the six entries and stands for 100000, the value expected in the
        // data. The delay <LV1> comes back as the placeholder itself, not as a number.
        units->setCurrentIndex(5);
        dlg->findChild<QPushButton *>("cmdSave")->click();
    });
    EXPECT_EQ(n, 2);
    EXPECT_EQ(data, (QStringList{"<LV1>", "100000"}));

    // click() runs the save handler before it returns, so the dialog's visibility can be checked
    // in the next line. runSetup then cancels the dialog that stayed open, which gives the count
    // of 0.
    std::tie(n, data) = runSetup(cmd, "Sleep", {"", ""}, [](QWidget *dlg) {
        dlg->findChild<QPushButton *>("cmdSave")->click();
        EXPECT_TRUE(dlg->isVisible()); // no delay: stays open
    });
    EXPECT_EQ(n, 0);
    std::tie(n, data) = runSetup(cmd, "Sleep", {"5", "1000"},
                                 [](QWidget *dlg) { dlg->findChild<QPushButton *>("cmdCancel")->click(); });
    EXPECT_EQ(n, 0);
}

// The text comes back with its placeholder unchanged. An empty text is refused here, although the
// command itself sends one when it runs.
TEST(JournalNote, Dialog)
{
    JournalNoteCommand cmd;
    auto [n, data] = runSetup(cmd, "JournalNote", {"Processing <FileName>"}, [](QWidget *dlg) {
        EXPECT_EQ(dlg->findChild<QLineEdit *>("txtMessage")->text(), "Processing <FileName>");
        dlg->findChild<QPushButton *>("cmdSave")->click();
    });
    EXPECT_EQ(n, 1);
    EXPECT_EQ(data, QStringList{"Processing <FileName>"});
    std::tie(n, data) = runSetup(cmd, "JournalNote", {""}, [](QWidget *dlg) {
        dlg->findChild<QPushButton *>("cmdSave")->click();
        EXPECT_TRUE(dlg->isVisible());
    });
    EXPECT_EQ(n, 0);
    std::tie(n, data) = runSetup(cmd, "JournalNote", {"x"},
                                 [](QWidget *dlg) { dlg->findChild<QPushButton *>("cmdCancel")->click(); });
    EXPECT_EQ(n, 0);
}

TEST(JournalSift, DialogThroughTheToolbox)
{
    JournalSiftCommand cmd;
    auto [n, data] = runSetup(cmd, "JournalSift", {"/log", "error;warn", "/res", "1"}, [](QWidget *dlg) {
        EXPECT_EQ(dlg->findChild<QLineEdit *>("txtSearchString")->text(), "error;warn");
        EXPECT_TRUE(dlg->findChild<QCheckBox *>("chkAppend")->isChecked());
        // Clearing the box must change the fourth value from 1 to 0, which shows that the data is
        // read from the dialog and not just passed through.
        dlg->findChild<QCheckBox *>("chkAppend")->setChecked(false);
        dlg->findChild<QPushButton *>("cmdSave")->click();
    });
    EXPECT_EQ(n, 4);
    EXPECT_EQ(data, (QStringList{"/log", "error;warn", "/res", "0"}));
    // Only the search string is empty here, so it alone is what keeps the dialog open.
    std::tie(n, data) = runSetup(cmd, "JournalSift", {"/log", "", "/res", "1"}, [](QWidget *dlg) {
        dlg->findChild<QPushButton *>("cmdSave")->click();
        EXPECT_TRUE(dlg->isVisible());
    });
    EXPECT_EQ(n, 0);
}

// Saving without a change must return all six values as they went in, in the same order, including
// the action's text and the two flags 0 and 1.
TEST(MarkupCase, DialogThroughTheToolbox)
{
    MarkupCaseCommand cmd;
    auto [n, data] = runSetup(cmd, "MarkupCase", {"/in.htm", "/out.htm", "href=", "LowerCase", "0", "1"},
                              [](QWidget *dlg) {
                                  EXPECT_EQ(dlg->findChild<QComboBox *>("cmbAction")->currentText(), "LowerCase");
                                  dlg->findChild<QPushButton *>("cmdSave")->click();
                              });
    EXPECT_EQ(n, 6);
    EXPECT_EQ(data, (QStringList{"/in.htm", "/out.htm", "href=", "LowerCase", "0", "1"}));
    // The data is complete, so a save would have been possible; the count of 0 comes from Cancel
    // alone.
    std::tie(n, data) = runSetup(cmd, "MarkupCase", {"/in.htm", "/out.htm", "a", "UpperCase", "1", "0"},
                                 [](QWidget *dlg) { dlg->findChild<QPushButton *>("cmdCancel")->click(); });
    EXPECT_EQ(n, 0);
}

} // namespace
