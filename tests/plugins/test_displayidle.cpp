// DisplayIdle on a private X server: switching, reading into variables,
// setting the time-out, and the error path without a display.
#include "DisplayIdle.h"

#include "platform/X11ScreenSaver.h"
#include "tests/support/PluginCases.h"
#include "tests/support/XServer.h"

#include <gtest/gtest.h>

using corvane::plugins::displayidle::DisplayIdleCommand;
using namespace corvane::plugin;
using corvtest::PluginCase;

namespace {

// Drives the command against an X server, then without a reachable one, and finally checks its
// parameter conversion for the dialog. The rows of the first test form one sequence: server state
// carries over, so each row depends on those before it and their order must stay. A second
// connection, session, sets the starting point and reads the end state independently of the
// command. The last test needs no display, as it passes stored parameters through toForm, the
// model and fromForm.
TEST(DisplayIdle, SwitchesReadsAndSetsTheScreenSaver)
{
    CORVTEST_REQUIRE_X_SERVER(x);
    corvtest::DisplayScope scope(x->display());
    // A session always has some client connected; without one the server
    // resets its settings between cases.
    corvane::platform::X11ScreenSaver session(x->display());
    // Sets the known start value that the first two rows read back as 600.
    session.setTimeoutSeconds(600);
    //                 1    2    3    4         5    6    7         8    9      10
    const PluginCase cases[] = {
        {.name = "time-out into a global variable, nothing changed",
         .params = {"1", "1", "4", "GLOBAL", "0", "", "LOCAL", "0", "", "0"},
         .autoLog = true,
         .messages = {"0|Current DisplayIdle Timeout is 600 sec."},
         .globalVariables = {{4, "600"}}},
        {.name = "switched off: state reads 0, the time-out is kept",
         .params = {"0", "1", "1", "LOCAL", "1", "2", "LOCAL", "0", "", "1"},
         .autoLog = true,
         .messages = {"0|DisplayIdle has been disabled", "0|Current DisplayIdle Timeout is 600 sec.",
                      "0|DisplayIdle is currently disabled"},
         .localVariables = {{1, "600"}, {2, "0"}}},
        {.name = "a time-out set while off waits for switching on",
         .params = {"1", "0", "", "LOCAL", "1", "3", "GLOBAL", "1", "120", "0"},
         .globalVariables = {{3, "0"}}},
        {.name = "parameter 10 off switches nothing, whatever parameter 1 says",
         .params = {"1", "1", "1", "LOCAL", "1", "2", "LOCAL", "0", "", "0"},
         .localVariables = {{1, "120"}, {2, "0"}}},
        {.name = "switched on: the time-out set meanwhile is in force",
         .params = {"1", "1", "1", "LOCAL", "1", "2", "LOCAL", "0", "", "1"},
         .autoLog = true,
         .messages = {"0|DisplayIdle has been enabled", "0|Current DisplayIdle Timeout is 120 sec.",
                      "0|DisplayIdle is currently enabled"},
         .localVariables = {{1, "120"}, {2, "1"}}},
        {.name = "a new time-out",
         .params = {"1", "1", "5", "LOCAL", "0", "", "", "1", "300", "0"},
         .autoLog = true,
         .messages = {"0|Current DisplayIdle Timeout is 120 sec.", "0|DisplayIdle Timeout has been set to 300 sec."},
         .localVariables = {{5, "120"}}},
        {.name = "a time-out that is no number fails",
         .params = {"1", "0", "", "", "0", "", "", "1", "abc", "0"},
         .error = true,
         .messages = {"2|ERROR_SETDISPLAYIDLE: Could not read/adjust DisplayIdle settings "
                      "[Type mismatch: \"abc\" is no number]"}},
        {.name = "an empty variable number fails, after the steps before it",
         .params = {"0", "1", "", "LOCAL", "0", "", "", "0", "", "1"},
         .error = true},
    };
    DisplayIdleCommand command;
    // Parameter 1 gives the direction, but it counts only when parameter 10 is "1". The time-out
    // runs 600, then 120 set while off, then 300. The row that sets 300 still reports 120, because
    // reading comes before setting. "abc" is rejected and changes nothing.
    corvtest::runPluginCases(command, QStringLiteral("DisplayIdle"), cases);
    EXPECT_FALSE(session.enabled()); // the last case switched off before failing
    // The 300 survives both the rejected "abc" and the final switching off.
    EXPECT_EQ(session.timeoutSeconds(), 300);
}

TEST(DisplayIdle, WithoutADisplayTheCommandFailsClearly)
{
    // Points the command at a display number where no server is expected to answer.
    corvtest::DisplayScope scope(":65001");
    DisplayIdleCommand command;
    const auto out = corvtest::runPlugin(command, QStringLiteral("DisplayIdle"),
                                         {"1", "1", "1", "LOCAL", "0", "", "", "0", "", "0"});
    EXPECT_TRUE(out.error);
    ASSERT_EQ(out.messages.size(), 1);
    // Compares the start alone and leaves the wording after it open.
    EXPECT_TRUE(out.messages[0].startsWith(
        "2|ERROR_SETDISPLAYIDLE: Could not read/adjust DisplayIdle settings [Cannot open the X display"));
}

TEST(DisplayIdle, DialogKeepsTheTenParameters)
{
    using namespace corvane::plugins::displayidle;
    // Values differ from one another where possible, so swapped parameters would show up.
    const QStringList stored{"0", "1", "4", "GLOBAL", "1", "2", "LOCAL", "1", "90", "1"};
    FormModel model(setupForm());
    // Stored and form values differ: stored "0" for off becomes option index 1, since Disable is
    // the second entry. The empty string fills the unused index 0.
    model.load(toForm(QStringList{QString()} + stored));
    EXPECT_TRUE(model.checked("chkSaveTimeout"));
    EXPECT_EQ(model.choiceIndex("optEnableDisable"), 1); // Disable
    EXPECT_EQ(model.choiceIndex("optScope"), 1);         // Global
    // The result is dereferenced next, which is undefined for an empty optional, so the test has
    // to stop here if saving was refused.
    ASSERT_TRUE(model.save().has_value());
    EXPECT_EQ(fromForm(*model.save()), stored);
}

} // namespace
