// LinkVisit: which addresses reach the desktop, and what each refusal says.
#include "LinkVisit.h"

#include "tests/support/PluginCases.h"

#include <gtest/gtest.h>

using namespace corvane::plugins::linkvisit;

namespace {

// Each test runs with both hooks of the shared desktop() replaced by lambdas, so no real browser
// is started. A test steers them through session and accepts, which are read at call time and can
// change mid-test, and then looks in opened for what got through.
class LinkVisit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy has to be taken before the hooks are replaced, because TearDown puts back
        // whatever is stored here.
        saved = desktop();
        desktop().available = [this] { return session; };
        desktop().open = [this](const QUrl &url) {
            // The address is recorded before the answer is given, so a refused one is listed too.
            opened << url.toString();
            return accepts;
        };
    }
    // The lambdas hold this fixture's address and desktop() outlives it, so leaving them in place
    // would let a later call reach a destroyed object.
    void TearDown() override { desktop() = saved; }

    Desktop saved;
    bool session = true;
    bool accepts = true;
    QStringList opened;
    LinkVisitCommand command;
};

TEST_F(LinkVisit, OpensOnlyWebAndMailAddresses)
{
    // Three of the eight cases may pass; the other five must give an error that quotes the
    // parameter exactly as it was passed.
    const corvtest::PluginCase cases[] = {
        {.name = "http, with AutoLog",
         .params = {"http://example.org/a?b=1"},
         .autoLog = true,
         .messages = {"0|Opening URL [http://example.org/a?b=1]....."}},
        {.name = "https", .params = {"HTTPS://example.org/"}, .noMessages = true},
        {.name = "mailto", .params = {"mailto:someone@example.org"}, .noMessages = true},
        {.name = "a path from a hot folder",
         .params = {"/srv/in/report.sh"},
         .error = true,
         .messages = {"2|ERROR_LINKVISIT: Cannot open URL [/srv/in/report.sh]"}},
        {.name = "a file address",
         .params = {"file:///etc/passwd"},
         .error = true,
         .messages = {"2|ERROR_LINKVISIT: Cannot open URL [file:///etc/passwd]"}},
        {.name = "another scheme",
         .params = {"javascript:alert(1)"},
         .error = true,
         .messages = {"2|ERROR_LINKVISIT: Cannot open URL [javascript:alert(1)]"}},
        {.name = "the dialog's bare start text",
         .params = {"http://"},
         .error = true,
         .messages = {"2|ERROR_LINKVISIT: Cannot open URL [http://]"}},
        {.name = "empty", .params = {""}, .error = true, .messages = {"2|ERROR_LINKVISIT: Cannot open URL []"}},
    };
    corvtest::runPluginCases(command, "LinkVisit", cases);
    EXPECT_EQ(opened, (QStringList{"http://example.org/a?b=1", "https://example.org/", "mailto:someone@example.org"}));
}

TEST_F(LinkVisit, WithoutADesktopOrWhenTheDesktopRefuses)
{
    session = false;
    corvtest::PluginOutcome out = corvtest::runPlugin(command, "linkvisit", {"http://example.org/"});
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages, QStringList{"2|ERROR_LINKVISIT: Cannot find default browser!"});
    // Without a session the command has to stop before it calls open; the error alone would not
    // prove that.
    EXPECT_TRUE(opened.isEmpty());

    session = true;
    accepts = false;
    out = corvtest::runPlugin(command, "LinkVisit", {"http://example.org/"});
    EXPECT_TRUE(out.error);
    // A refusal by the desktop gives the same text as a forbidden scheme, even for a valid
    // address.
    EXPECT_EQ(out.messages, QStringList{"2|ERROR_LINKVISIT: Cannot open URL [http://example.org/]"});
}

TEST_F(LinkVisit, TheOffscreenPlatformIsNoDesktop)
{
    // SetUp's stub would answer with session, which is true, so the real hooks must come back
    // before the question is asked.
    desktop() = saved;
    EXPECT_FALSE(desktop().available());
}

TEST_F(LinkVisit, DialogStartsFromHttp)
{
    corvane::plugin::FormModel m(setupForm());
    m.load(preload({""}));
    EXPECT_EQ(m.text("txtURL"), "http://");
    EXPECT_EQ(m.save(), QStringList{"http://"});
    m.load(preload({"", "https://x.org"}));
    EXPECT_EQ(m.save(), QStringList{"https://x.org"});
    m.setText("txtURL", "");
    // An emptied box yields no list at all, which is different from a list holding one empty
    // string.
    EXPECT_EQ(m.save(), std::nullopt);
}

} // namespace
