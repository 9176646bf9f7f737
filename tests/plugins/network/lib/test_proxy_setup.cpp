// The proxy settings dialog: its logic and its window.
#include "ProxySetup.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace corvane::plugin::ftp;
using F = ProxyForm::Field;

namespace {

// The fixture gathers every message box a form raises as "title|text", so a test can compare what
// the user would see with plain strings.
struct ProxyFormTest : ::testing::Test {
    QStringList boxes;
    // The callback keeps a pointer to the fixture, so a form built with it must not outlive the
    // test object.
    ProxyForm::Boxes record()
    {
        return [this](const corvane::BoxRequest &b) { boxes << b.title + "|" + b.text; };
    }
};

TEST_F(ProxyFormTest, LoadCorrectsThePortEvenWhenCancelled)
{
    // The form writes to this object by reference: the port is already 1080 once the constructor
    // returns, without any ok().
    ProxySettings held;
    ProxyForm form(held, record());
    EXPECT_EQ(held.port, 1080); // a line without proxy settings
    EXPECT_EQ(form.kind(), 0);
    EXPECT_EQ(form.text(F::Port), "1080");
    for (F f : {F::Host, F::Port, F::User, F::Password})
        EXPECT_FALSE(form.shown(f));
    // "None" stores whatever the hidden boxes hold, unchecked
    form.setText(F::Host, "kept");
    EXPECT_TRUE(form.ok());
    EXPECT_EQ(held.host, "kept");
}

TEST_F(ProxyFormTest, KindsShowAndRequireTheirFields)
{
    // Each letter stands for one field in the order host, port, user, password, and a dash marks a
    // hidden one. Kind 1 gives "HPU-": everything but the password.
    const struct { int kind; const char *shown; } kinds[] = {
        {1, "HPU-"}, {2, "HPUW"}, {3, "HPUW"}, {4, "HPUW"}, {5, "HP--"}, {6, "HP--"}, {7, "HP--"},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        ProxySettings held{0, "", 1080, "", "old secret"};
        ProxyForm form(held, record());
        form.select(k.kind);
        QString shown;
        for (F f : {F::Host, F::Port, F::User, F::Password})
            shown += form.shown(f) ? QString("HPUW").at(int(f)) : QChar('-');
        EXPECT_EQ(shown, k.shown);
        boxes.clear();
        EXPECT_FALSE(form.ok()); // host empty
        EXPECT_EQ(boxes, QStringList{"MISSING DATA|ATTENTION: Missing required data!"});
        form.setText(F::Host, "gw");
        // Set for the kinds that show the user box; kinds 5 to 7 hide it and are accepted as well.
        form.setText(F::User, "me");
        EXPECT_TRUE(form.ok());
        // hidden boxes are stored too
        EXPECT_EQ(held.password, "old secret");
        EXPECT_EQ(held.type, k.kind);
    }
}

TEST_F(ProxyFormTest, PortCheck)
{
    for (const char *bad : {"0", "-5", "abc", "70000"}) {
        SCOPED_TRACE(bad);
        ProxySettings held{2, "h", 3128, "u", "p"};
        ProxyForm form(held, record());
        form.setText(F::Port, bad);
        boxes.clear();
        EXPECT_FALSE(form.portLeft());
        EXPECT_EQ(form.text(F::Port), "1080");
        EXPECT_EQ(boxes, QStringList{"Incorrect Value|<ProxyPort> must be a positive numerical value!"});
        // portLeft() has put 1080 into the box, so the bad text must be entered again for ok() to
        // meet it.
        form.setText(F::Port, bad);
        EXPECT_FALSE(form.ok()); // also refused at OK
        // A refused OK leaves the stored port as it was, not at the 1080 shown in the box.
        EXPECT_EQ(held.port, 3128);
    }
    ProxySettings held{2, "h", 3128, "u", "p"};
    ProxyForm form(held, record());
    form.setText(F::Port, "65535");
    EXPECT_TRUE(form.ok());
    EXPECT_EQ(held.port, 65535);
}

TEST_F(ProxyFormTest, TheWindowFollowsTheKindAndMasksThePassword)
{
    ProxySettings held{3, "gw", 21, "me", "pw"};
    ProxyForm form(held, record());
    ProxySetupDialog dialog(form);
    EXPECT_EQ(dialog.windowTitle(), "Proxy Setup");
    EXPECT_EQ(dialog.kindList()->currentText(), "SITE Hostname ");
    EXPECT_EQ(dialog.box(F::Password)->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dialog.box(F::User)->isHidden());
    // The row of the list is also the stored type: row 6 is saved as type 6 below.
    dialog.kindList()->setCurrentIndex(6); // OPEN
    EXPECT_TRUE(dialog.box(F::User)->isHidden());
    // Hiding a box keeps its text, which is why the user name is still saved with a kind that does
    // not show it.
    EXPECT_EQ(dialog.box(F::User)->text(), "me");
    dialog.findChild<QPushButton *>("cmdSave")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(held.type, 6);
    EXPECT_EQ(held.user, "me");
}

} // namespace
