// ClientPost through the mail account of the settings, against a real SMTP
// server on loopback.
#include "ClientPost.h"

#include "common/Registry.h"
#include "tests/support/MailServers.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane::plugins::clientpost;
using corvtest::readFile;
using corvtest::writeFile;

namespace {

// Runs ClientPostCommand from stored settings to a delivered mail. SetUp makes a temporary folder
// the system directory, and account() starts the server and then writes its address and sender as
// registry values under kMailKey. What the server accepts lands in the "box" folder, from which
// the tests read it back. A test that skips account() runs with no mail settings at all.
class ClientPost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        oldSystemDir = qgetenv("CORVANE_SYSTEM_DIR");
        qputenv("CORVANE_SYSTEM_DIR", tmp.path().toUtf8());
    }
    void TearDown() override
    {
        // A null value means the variable was not set before, so it is removed again instead of
        // being left behind as an empty one.
        if (oldSystemDir.isNull())
            qunsetenv("CORVANE_SYSTEM_DIR");
        else
            qputenv("CORVANE_SYSTEM_DIR", oldSystemDir);
    }
    // `options`: the server's, as smtp_server.py takes them.
    void account(const QString &user = {}, const QStringList &options = {})
    {
        QDir().mkpath(p("box"));
        // An empty user becomes a null login, otherwise the pair is for example "robot:pw". The
        // port is known only once the server runs, so the start has to come before the SmtpServer
        // value is written.
        ASSERT_TRUE(server.start(p("box"), user.isEmpty() ? QString() : user + ":pw", 0, options))
            << server.failure().toStdString();
        set("SmtpServer", QStringLiteral("127.0.0.1:%1").arg(server.port()));
        set("Sender", "daemon@example.org");
        // Without a user neither login value is written, so the command has no password to send.
        if (!user.isEmpty()) {
            set("SmtpUser", user);
            set("SmtpPassword", "pw");
        }
    }
    void set(const QString &name, const QString &value)
    {
        ASSERT_EQ(corvane::setRegistryValue(kMailKey, name, value), 0);
    }
    QString p(const QString &rel) const { return tmp.filePath(rel); }

    QTemporaryDir tmp;
    QByteArray oldSystemDir;
    corvtest::SmtpServer server;
    ClientPostCommand command;
};

TEST_F(ClientPost, SendsThroughTheAccount)
{
    account();
    writeFile(p("data.csv"), "a;b\n1;2\n");
    // The first address becomes To and the second Cc. The command name is given in lower case here
    // and in mixed case elsewhere, and both must run.
    const corvtest::PluginOutcome out = corvtest::runPlugin(
        command, "clientpost", {"anna@example.org", "carl@example.org", "Numbers", "Hello|see attached", p("data.csv")},
        true);
    EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
    EXPECT_EQ(out.messages, QStringList{"0|Sending ClientPost to [anna@example.org] ..."});
    // The envelope holds the sender first, then the To and Cc addresses as recipients alike.
    EXPECT_EQ(readFile(p("box/1.env")), "daemon@example.org\nanna@example.org\ncarl@example.org\n");
    const QByteArray mail = readFile(p("box/1.eml"));
    EXPECT_TRUE(mail.contains("\r\nTo: <anna@example.org>\r\n"));
    EXPECT_TRUE(mail.contains("\r\nCc: <carl@example.org>\r\n"));
    EXPECT_TRUE(mail.contains("\r\nSubject: Numbers\r\n"));
    EXPECT_TRUE(mail.contains("Hello\r\nsee attached"));
    EXPECT_TRUE(mail.contains("filename=\"data.csv\""));
    // The file's 8 bytes give 12 base64 characters, short enough to stay on one line, so a plain
    // search finds them.
    EXPECT_TRUE(mail.contains(QByteArray("a;b\n1;2\n").toBase64()));
}

TEST_F(ClientPost, NoAccountIsNoSession)
{
    const corvtest::PluginOutcome out = corvtest::runPlugin(command, "ClientPost", {"anna@example.org", "", "S", "T", ""});
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages, QStringList{"2|ERROR_CLIENTPOST: Could not ClientPost to [anna@example.org] [no mail "
                                        "session: no mail account is set up (SmtpServer and Sender in group Mail of "
                                        "registry.ini)]"});
}

TEST_F(ClientPost, FailuresNameTheRecipientButNeverThePassword)
{
    // This server is started without options and offers no TLS, so the login that the user and
    // password call for cannot go ahead.
    account("robot");
    const corvtest::PluginOutcome out = corvtest::runPlugin(command, "ClientPost", {"", "", "S", "T", ""});
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages, QStringList{"2|ERROR_CLIENTPOST: Could not ClientPost to [] [no recipient]"});
    // A line break in the subject would start a header line of its own, here a Bcc. The same
    // account fails for want of TLS below, so this answer shows that the header check comes first.
    const corvtest::PluginOutcome tls =
        corvtest::runPlugin(command, "ClientPost", {"anna@example.org", "", "S\r\nBcc: x@y.z", "T", ""});
    EXPECT_EQ(tls.messages, QStringList{"2|ERROR_CLIENTPOST: Could not ClientPost to [anna@example.org] [a header "
                                        "field holds a line break]"});
    const corvtest::PluginOutcome login = corvtest::runPlugin(command, "ClientPost", {"anna@example.org", "", "S", "T", ""});
    EXPECT_EQ(login.messages, QStringList{"2|ERROR_CLIENTPOST: Could not ClientPost to [anna@example.org] [the server "
                                          "offers no TLS, and the password is not sent without it]"});
    EXPECT_TRUE(QDir(p("box")).entryList({"*.eml"}).isEmpty());
}

TEST_F(ClientPost, TheServersRefusalIsTold)
{
    // No user is set, so the session needs no login and gets as far as the recipient, where the
    // server's 550 stops it.
    account({}, {"--refuse", "nobody@example.org"});
    const corvtest::PluginOutcome out =
        corvtest::runPlugin(command, "ClientPost", {"nobody@example.org", "", "S", "T", ""});
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages, QStringList{"2|ERROR_CLIENTPOST: Could not ClientPost to [nobody@example.org] [RCPT failed: "
                                        "550, the server answered [550 5.1.1 <nobody@example.org>: Recipient address "
                                        "rejected: User unknown]]"});
    EXPECT_TRUE(QDir(p("box")).entryList({"*.eml"}).isEmpty());
}

TEST(ClientPostParts, TextAndAttachmentName)
{
    EXPECT_EQ(decodeText("two|lines"), "two\r\nlines");
    // A line break at the end is kept as well: two breaks give two bars.
    EXPECT_EQ(encodeText("two\r\nlines\r\n"), "two|lines|");
    EXPECT_EQ(attachmentName("/srv/out/a.pdf"), "a.pdf");
    EXPECT_EQ(attachmentName("C:\\out\\a.pdf"), "a.pdf");
    EXPECT_EQ(attachmentName("a.pdf"), "a.pdf");
    corvane::plugin::FormModel m(setupForm());
    // The list to load has an extra empty entry in front of the five parameters, which save() does
    // not give back. The form shows line breaks where the stored text has bars.
    m.load(preload({"", "to@x.org", "", "Subj", "one|two", ""}));
    EXPECT_EQ(m.text("txtMessage"), "one\r\ntwo");
    EXPECT_EQ(stored(*m.save()), (QStringList{"to@x.org", "", "Subj", "one|two", ""}));
    // An empty subject blocks saving, so save() gives no list at all.
    m.setText("txtSubject", "");
    EXPECT_EQ(m.save(), std::nullopt);
}

} // namespace
