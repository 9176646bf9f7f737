// LetterSend against a real SMTP server on loopback: what arrives, byte for
// byte where it matters, and what is refused before anything is sent.
#include "LetterSend.h"

#include "core/FileSystem.h"
#include "MailAccount.h"
#include "MailParse.h"
#include "MailSend.h"

#include "core/Clock.h"
#include "core/LogText.h"
#include "plugins/framework/HostEvents.h"
#include "plugins/framework/ObjectRegistry.h"
#include "tests/support/ServerFloor.h"
#include "tests/support/MailServers.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace corvane::plugins::lettersend;
using corvane::plugins::mail::composeLetter;
using corvtest::readFile;
using corvtest::writeFile;

namespace {

// Sends mail with one LetterSendCommand to SMTP servers on loopback and checks three things: the
// messages told, the envelope and the raw mail. The usual path is startServer, which has the
// server store mail in the box folder, then params, which fills in that server's address, then
// runPlugin, then a look into the box. Tests that need a misbehaving server start their own and
// replace parameter 1. Those servers record what they were sent in a commands file. The last two
// tests need no server and work on the priority, the composed letter and the dialog.
class LetterSend : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    // With a user, given as "name:password", the server asks for a login; slow holds its answers
    // back by that many seconds. The result is returned so that the caller can stop with
    // ASSERT_TRUE, which cannot be used in a function returning a value.
    bool startServer(const QString &user = {}, double slow = 0)
    {
        QDir().mkpath(p("box"));
        const bool ok = server.start(p("box"), user, slow);
        EXPECT_TRUE(ok) << server.failure().toStdString();
        return ok;
    }
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    // Holds the real port once startServer has run; tests with another server overwrite the entry
    // this gives.
    QString addr() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
    // parameters 1..18 with the ones given replaced
    QStringList params(std::map<int, QString> set) const
    {
        // Eighteen defaults that make a plain mail without login: 5 is the recipients, 9 the
        // subject, 10 the text, 11 the attachment, 13 the priority, and 16 to 18 the login switch,
        // user and password.
        QStringList d{addr(), "Daemon", "daemon@example.org", "Anna", "anna@example.org", "", "", "",
                      "Report", "Hello", "", "MIME", "Normal", "0", "0", "0", "", ""};
        // Parameters count from 1 and the list from 0, so {5, ...} replaces d[4]. A key outside 1
        // to 18 would reach past the list.
        for (const auto &[k, v] : set)
            d[k - 1] = v;
        return d;
    }
    // Counts the stored mails; a box folder that was never made counts as 0.
    int arrived() const { return int(QDir(p("box")).entryList({"*.eml"}).size()); }
    // What LetterSend tells, as "robot" with the password "s3cr3t-Pw", of a
    // hostile server in `mode` that refuses the login; it fails with one
    // message, or the text is empty.
    QString refusalTold(const char *mode)
    {
        // The caller gets the text alone, so a server that fails to start is recorded as a failure
        // here and an empty text returned.
        corvtest::HostileMailServer echo;
        if (!echo.start("smtp", mode, p("commands"))) {
            ADD_FAILURE() << echo.failure().toStdString();
            return {};
        }
        // The variable belongs to the whole process, so the old value is kept and put back for the
        // tests that run later. A null value means it was not set, and then it is removed again
        // instead of being left empty.
        const QByteArray oldBundle = qgetenv("CURL_CA_BUNDLE");
        // The login goes out over TLS alone, so the server's own certificate has to be known
        // before the command connects.
        qputenv("CURL_CA_BUNDLE", echo.certificate().toUtf8());
        const corvtest::PluginOutcome out = corvtest::runPlugin(
            command, "LetterSend",
            params({{1, QStringLiteral("127.0.0.1:%1").arg(echo.port())}, {16, "1"}, {17, "robot"}, {18, "s3cr3t-Pw"}}));
        if (oldBundle.isNull())
            qunsetenv("CURL_CA_BUNDLE");
        else
            qputenv("CURL_CA_BUNDLE", oldBundle);
        EXPECT_TRUE(out.error);
        EXPECT_EQ(out.messages.size(), 1);
        // value(0) gives an empty text for an empty list, so a run without messages fails the
        // checks instead of reading past the end.
        return out.messages.value(0);
    }

    // Declared before the server, hence destroyed after it: the folder stays until the server that
    // writes into it is gone.
    QTemporaryDir tmp;
    corvtest::SmtpServer server;
    LetterSendCommand command;
};

TEST_F(LetterSend, WhatArrives)
{
    ASSERT_TRUE(startServer());
    // The length is given because the data begins with a NUL, where a plain C string would end.
    writeFile(p("report.bin"), QByteArray("\x00\x01binary\xff", 9));
    // The last argument true goes with the expectation of the 0| progress lines; the runs without
    // it that compare the whole list expect the error line alone.
    const corvtest::PluginOutcome out = corvtest::runPlugin(
        command, "LetterSend",
        params({{4, "Anna Ö"},
                {5, "anna@example.org; bob@example.org"},
                {6, "Carl"},
                {7, "carl@example.org"},
                {8, "hidden@example.org"},
                {9, "Monthly \"report\""},
                {10, "<p>Dear all,\r\nsee attached.</p>"},
                {11, "  " + p("report.bin") + " "},
                {13, "High"},
                {14, "1"}}),
        true);
    EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
    EXPECT_EQ(out.messages, (QStringList{"0|Sending LetterSend message to anna@example.org; bob@example.org ...",
                                         "0|LetterSend send successfully!"}));
    ASSERT_EQ(arrived(), 1);
    // The envelope has the sender first, then To, Cc and Bcc in that order. This is where the
    // hidden recipient must appear, as the mail itself may not show it.
    EXPECT_EQ(readFile(p("box/1.env")),
              "daemon@example.org\nanna@example.org\nbob@example.org\ncarl@example.org\nhidden@example.org\n");
    const QByteArray mail = readFile(p("box/1.eml"));
    // The first blank line ends the header, so the checks on head cannot be met by text in the
    // body.
    const qsizetype headEnd = mail.indexOf("\r\n\r\n");
    const QByteArray head = mail.left(headEnd);
    // From may be the very first line, with no line end before it, which the second half allows
    // for.
    EXPECT_TRUE(head.contains("\r\nFrom: \"Daemon\" <daemon@example.org>\r\n") || head.startsWith("From: "));
    // A name outside ASCII goes out as a base64 encoded word. There is one name for two addresses,
    // so the first address gets it and the second stands bare.
    EXPECT_TRUE(head.contains("To: =?UTF-8?B?" + QString("Anna Ö").toUtf8().toBase64()
                              + "?= <anna@example.org>, <bob@example.org>\r\n"));
    EXPECT_TRUE(head.contains("Cc: \"Carl\" <carl@example.org>\r\n"));
    EXPECT_TRUE(head.contains("Subject: Monthly \"report\"\r\n"));
    EXPECT_TRUE(head.contains("X-Priority: 1 (Highest)\r\n"));
    EXPECT_FALSE(mail.contains("hidden@example.org"));
    // Lower case catches any spelling of the header's name.
    EXPECT_FALSE(mail.toLower().contains("\nbcc:"));
    EXPECT_TRUE(mail.contains("Content-Type: text/html; charset=UTF-8"));
    EXPECT_TRUE(mail.contains("<p>Dear all,\r\nsee attached.</p>"));
    // The name has no blanks around it, though parameter 11 had them: the path is trimmed before
    // the file is looked up.
    const qsizetype att = mail.indexOf("filename=\"report.bin\"");
    ASSERT_GT(att, 0);
    // The next blank line ends the part's own header, and 4 is the length of the two line ends.
    // The data runs up to the line that starts the next boundary; fromBase64 skips the line breaks
    // inside it.
    const qsizetype start = mail.indexOf("\r\n\r\n", att) + 4;
    const QByteArray encoded = mail.mid(start, mail.indexOf("\r\n--", start) - start);
    EXPECT_EQ(QByteArray::fromBase64(encoded), QByteArray("\x00\x01binary\xff", 9));
}

// A hot-folder file whose name is not UTF-8 is attached by its own bytes.
TEST_F(LetterSend, AnAttachmentWhoseNameIsNotUtf8)
{
    ASSERT_TRUE(startServer());
    // The byte e9 followed by a dot is not valid UTF-8. decodeName makes a QString of the name and
    // encodeName must give the same bytes back, or the file made here would not be the one
    // attached.
    const QString file = p(corvane::fs::decodeName("caf\xe9.bin"));
    const QByteArray path = corvane::fs::encodeName(file);
    // Opened by its bytes with the system call, so that no conversion by Qt's file classes comes
    // between the name and the disk.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "latin", 5), 5);
    ::close(fd);
    const corvtest::PluginOutcome out = corvtest::runPlugin(command, "LetterSend", params({{11, file}}));
    ::unlink(path.constData());
    EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
    ASSERT_EQ(arrived(), 1);
    // The content is what proves that the right file was read; base64 is the form it has inside
    // the mail.
    EXPECT_TRUE(readFile(p("box/1.eml")).contains(QByteArray("latin").toBase64()));
}

TEST_F(LetterSend, RefusedBeforeAnythingIsSent)
{
    // The server is up and would take mail, so a refusal below comes from the command's own checks
    // and not from a failed connection.
    ASSERT_TRUE(startServer());
    struct Case {
        const char *name;
        std::map<int, QString> set;
        QString message;
    } const cases[] = {
        {"a subject that would add a header", {{9, "Hi\r\nBcc: evil@example.org"}},
         "2|ERROR-LETTERSEND: a header field holds a line break"},
        {"a recipient that would add an SMTP command", {{5, "a@example.org>\r\nRCPT TO:<evil@example.org"}},
         "2|ERROR-LETTERSEND: a header field holds a line break"},
        {"a sender name with a line break", {{2, "Daemon\nX-Evil: 1"}},
         "2|ERROR-LETTERSEND: a header field holds a line break"},
        {"no sender address", {{3, ""}}, "2|ERROR-LETTERSEND: invalid sender address []"},
        {"no recipient", {{5, " ; "}}, "2|ERROR-LETTERSEND: no recipient"},
        {"a missing attachment", {{11, "/no/such/file"}}, "2|ERROR-LETTERSEND: attachment [/no/such/file] not found"},
        {"a server name with blanks", {{1, "mail host"}}, "2|ERROR-LETTERSEND: invalid server name [mail host]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const corvtest::PluginOutcome out = corvtest::runPlugin(command, "LetterSend", params(c.set));
        EXPECT_TRUE(out.error);
        // The whole list is compared: one message, and no second one from a later step that should
        // not have been reached.
        EXPECT_EQ(out.messages, QStringList{c.message});
    }
    // Checked once after the loop, as the box is shared: a mail let through by any case would be
    // counted.
    EXPECT_EQ(arrived(), 0);
}

TEST_F(LetterSend, APasswordIsNeverSentWithoutTls)
{
    ASSERT_TRUE(startServer("user:s3cret"));
    // Parameter 16 switches the login on. The server wants one but has no TLS, so the command must
    // stop by itself before the password goes out.
    const corvtest::PluginOutcome out =
        corvtest::runPlugin(command, "LetterSend", params({{16, "1"}, {17, "user"}, {18, "s3cret"}}));
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages,
              QStringList{"2|ERROR-LETTERSEND: the server offers no TLS, and the password is not sent without it"});
    // without a login the server refuses the mail, which is a failure too
    const corvtest::PluginOutcome plain = corvtest::runPlugin(command, "LetterSend", params({}));
    EXPECT_TRUE(plain.error);
    ASSERT_EQ(plain.messages.size(), 1);
    // Just the beginning is fixed, because what follows depends on the server's words.
    EXPECT_TRUE(plain.messages[0].startsWith("2|ERROR-LETTERSEND: "));
    EXPECT_FALSE(plain.messages[0].contains("s3cret"));
    EXPECT_EQ(arrived(), 0);
}

TEST_F(LetterSend, AServerThatIsNotThere)
{
    // params still calls addr() for the server that was not started, but entry 1 is then replaced
    // with this unused port.
    const int port = corvtest::freePort();
    const corvtest::PluginOutcome out =
        corvtest::runPlugin(command, "LetterSend", params({{1, QStringLiteral("127.0.0.1:%1").arg(port)}}));
    EXPECT_TRUE(out.error);
    ASSERT_EQ(out.messages.size(), 1);
    EXPECT_TRUE(out.messages[0].startsWith("2|ERROR-LETTERSEND: ")) << out.messages[0].toStdString();
}

// Attachment names that are not plain ASCII come back exactly to readers
// that follow the standards (Python's email package, both ways it reads, and
// GMime), and the mail holds no byte outside ASCII.
TEST_F(LetterSend, AttachmentNamesComeBackExactly)
{
    ASSERT_TRUE(startServer());
    // Each name is hard in its own way: two- and three-byte letters, a length that needs cutting
    // (70 letters make 140 bytes of UTF-8), the signs that encoded parameters use themselves, a
    // character beyond 16 bits, a tab, and quotes with a backslash.
    const QString names[] = {
        "att ü one.pdf",
        "報告書 2024.xlsx",
        QString(70, QChar(0x00e9)) + " long enough to be cut into pieces.txt",
        "100% 's\u00fbre' (*).txt",
        "😀.png",
        "tab\there.txt",
        "plain \"quoted\" \\ name.txt",
    };
    // Raised before use, since the server numbers its mails from 1: the first name is looked for
    // in 1.eml.
    int sent = 0;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString file = p("files/") + name;
        writeFile(file, "content");
        const corvtest::PluginOutcome out = corvtest::runPlugin(command, "LetterSend", params({{11, file}}));
        ASSERT_FALSE(out.error) << out.messages.join('\n').toStdString();
        const QString eml = p(QStringLiteral("box/%1.eml").arg(++sent));
        const QByteArray mail = readFile(eml);
        // Testing the top bit works whether char is signed or not; a comparison with 127 would
        // not.
        for (const char c : mail)
            ASSERT_EQ(c & 0x80, 0) << "a byte outside ASCII";
        QProcess python;
        // Prints the name of each part that has one, as hex, so neither a tab nor the console's
        // encoding can change it. With two policies there are two lines: "😀.png" gives
        // f09f98802e706e67 twice.
        python.start("/usr/bin/python3", {"-c", "import email, email.policy, sys\n"
                                                "raw = open(sys.argv[1], 'rb').read()\n"
                                                "for policy in (email.policy.compat32, email.policy.default):\n"
                                                "    for part in email.message_from_bytes(raw, policy=policy).walk():\n"
                                                "        if part.get_filename():\n"
                                                "            print(part.get_filename().encode('utf-8').hex())\n",
                                          eml});
        ASSERT_TRUE(python.waitForFinished(30000));
        const QByteArray hex = name.toUtf8().toHex();
        EXPECT_EQ(python.readAllStandardOutput(), hex + "\n" + hex + "\n") << mail.right(900).toStdString();
        std::string refusal;
        // A third reading, by the project's own parser, which must also find exactly one
        // attachment.
        const auto gmime = corvane::plugins::mail::parseMail(mail.constData(), size_t(mail.size()), &refusal);
        ASSERT_TRUE(gmime) << refusal;
        ASSERT_EQ(gmime->attachments.size(), 1u);
        EXPECT_EQ(QString::fromStdString(gmime->attachments[0].name), name);
    }
}

// A server that answers a byte at a time is given up once a window of the
// floor passes with too little moved (here a short one).
TEST_F(LetterSend, ATricklingServerIsGivenUp)
{
    corvtest::HostileMailServer hostile;
    ASSERT_TRUE(hostile.start("smtp", "trickle", p("commands"))) << hostile.failure().toStdString();
    // 1000 ms and 512 bytes are the numbers the message repeats as "512 bytes in 1 s". The floor
    // has to be in place before the command runs.
    const corvtest::ShortFloor floor(1000, 512);
    const corvtest::PluginOutcome out = corvtest::runPlugin(
        command, "LetterSend", params({{1, QStringLiteral("127.0.0.1:%1").arg(hostile.port())}}));
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages,
              QStringList{"2|ERROR-LETTERSEND: the connection moved fewer than 512 bytes in 1 s: given up"});
    // The conversation had got as far as the mail itself, so the command was not stopped by an
    // early refusal.
    EXPECT_TRUE(readFile(p("commands")).contains("DATA"));
}

// A refused recipient or mail is told with the server's own answer, its
// code and its text, and never as success.
TEST_F(LetterSend, TheServersRefusalIsTold)
{
    // In SMTP a hyphen after the code announces another line and a blank marks the last. The
    // hundred "554-" lines and the final "554 " therefore form one reply of over 100,000
    // characters.
    QStringList longReply;
    for (int i = 0; i < 100; ++i)
        longReply << "554-" + QString(1000, QLatin1Char('x'));
    longReply << "554 5.7.1 the last line";
    const struct {
        const char *name;
        QStringList options; // of the server
        std::map<int, QString> set;
        QString message;
    } cases[] = {
        {"a recipient unknown", {"--refuse", "nobody@example.org"}, {{5, "anna@example.org; nobody@example.org"}},
         "2|ERROR-LETTERSEND: RCPT failed: 550, the server answered [550 5.1.1 <nobody@example.org>: Recipient "
         "address rejected: User unknown]"},
        {"spam", {"--data-reply", "554 5.7.1 Message rejected as spam"}, {},
         "2|ERROR-LETTERSEND: the mail was not accepted, the server answered [554 5.7.1 Message rejected as spam]"},
        {"a 500", {"--data-reply", "500 Error: bad syntax"}, {},
         "2|ERROR-LETTERSEND: the mail was not accepted, the server answered [500 Error: bad syntax]"},
        {"a reply of two lines", {"--data-reply", "451-4.3.0 try again\n451 4.3.0 later"}, {},
         "2|ERROR-LETTERSEND: the mail was not accepted, the server answered [451-4.3.0 try again 451 4.3.0 "
         "later]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        corvtest::SmtpServer refusing;
        ASSERT_TRUE(refusing.start(p("box"), {}, 0, c.options)) << refusing.failure().toStdString();
        // The case is const, so its changes are copied before the address of this case's server is
        // added.
        std::map<int, QString> set = c.set;
        set[1] = QStringLiteral("127.0.0.1:%1").arg(refusing.port());
        const corvtest::PluginOutcome out = corvtest::runPlugin(command, "LetterSend", params(set));
        EXPECT_TRUE(out.error);
        // The lines of a reply are joined by a blank, so the answer stays one message. One unknown
        // recipient is enough to fail the mail for anna too.
        EXPECT_EQ(out.messages, QStringList{c.message}) << out.messages.join('\n').toStdString();
    }
    // A reply of a hundred long lines is told by its head and its last
    // line, short enough for one line of the log.
    corvtest::SmtpServer talkative;
    ASSERT_TRUE(talkative.start(p("box"), {}, 0, {"--data-reply", longReply.join('\n')}));
    const corvtest::PluginOutcome out = corvtest::runPlugin(
        command, "LetterSend", params({{1, QStringLiteral("127.0.0.1:%1").arg(talkative.port())}}));
    ASSERT_EQ(out.messages.size(), 1);
    const QString &told = out.messages[0];
    // Head and tail are checked apart: the head has the code, and the last line holds the server's
    // reason, which a cut at the end alone would lose.
    EXPECT_TRUE(told.startsWith("2|ERROR-LETTERSEND: the mail was not accepted, the server answered [554-xxx"));
    EXPECT_TRUE(told.endsWith("554 5.7.1 the last line]")) << told.right(100).toStdString();
    EXPECT_TRUE(told.contains("characters left out"));
    EXPECT_LT(told.size(), corvane::kLogHeadChars + corvane::kLogTailChars);
    // The servers in this test shared one box, so this covers every refusal above.
    EXPECT_EQ(arrived(), 0);
}

// A server that takes the mail and then never answers the goodbye: the
// mail was sent, and the command says so at once; one that refuses a
// recipient and then never answers the goodbye: the refusal, at once. curl
// would wait a minute for either answer, serving nothing meanwhile.
TEST_F(LetterSend, AGoodbyeThatNeverComesHoldsNothingUp)
{
    corvtest::HostileMailServer quiet;
    ASSERT_TRUE(quiet.start("smtp", "quiet", p("commands"))) << quiet.failure().toStdString();
    // Hides the fixture's server of the same name, which is not started here.
    const QString server = QStringLiteral("127.0.0.1:%1").arg(quiet.port());
    const struct {
        const char *name;
        QString to;
        bool error;
        QString last; // message
    } cases[] = {
        {"taken", "anna@example.org", false, "0|LetterSend send successfully!"},
        {"a recipient refused", "unknown@example.org", true,
         "2|ERROR-LETTERSEND: RCPT failed: 550, the server answered [550 5.1.1 <unknown@example.org>: User "
         "unknown]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer took;
        took.start();
        const corvtest::PluginOutcome out =
            corvtest::runPlugin(command, "LetterSend", params({{1, server}, {5, c.to}}), true);
        // Far below the minute that curl would wait, yet with room for a slow machine.
        EXPECT_LT(took.elapsed(), 20000);
        EXPECT_EQ(out.error, c.error);
        EXPECT_EQ(out.messages, (QStringList{"0|Sending LetterSend message to " + c.to + " ...", c.last}));
    }
}

// A server that repeats in its refusal the login it was given: its answer
// is told, the password in none of the forms it went out in.
TEST_F(LetterSend, AServersAnswerNeverShowsThePassword)
{
    // The user name stays readable in the answer, while the password is starred both in its
    // encoded form and in the decoded login.
    const QString told = refusalTold("echo");
    EXPECT_TRUE(told.contains(", the server answered [535 5.7.8 login ***** ( robot *****) refused]"))
        << told.toStdString();
    // The password as typed, in base64 by itself, and in base64 together with the user name, NUL
    // before each. The length 16 is 1 + 5 + 1 + 9 and is needed because of those NULs.
    for (const QByteArray &secret :
         {QByteArray("s3cr3t-Pw"), QByteArray("s3cr3t-Pw").toBase64(), QByteArray("\0robot\0s3cr3t-Pw", 16).toBase64()})
        EXPECT_FALSE(told.contains(QString::fromLatin1(secret))) << secret.toStdString();
    // Without this the checks above would also pass if the login had not been sent at all.
    EXPECT_TRUE(readFile(p("commands")).contains(QByteArray("\0robot\0s3cr3t-Pw", 16).toBase64()))
        << "the server was given the login";
}

// A reply too long to keep whole is cut; the password is put out of sight
// before the cut, so no piece of it is left at either end of a cut.
TEST_F(LetterSend, ALongServerAnswerShowsNoPieceOfThePassword)
{
    const QString told = refusalTold("longecho");
    EXPECT_TRUE(told.contains(QStringLiteral("***** ***** *****"))) << told.toStdString();
    const QString password = QStringLiteral("s3cr3t-Pw");
    // Tries each run of four characters, from "s3cr" to "t-Pw", six in all, so a password cut in
    // two by the shortening would be noticed.
    for (qsizetype from = 0; from + 4 <= password.size(); ++from)
        EXPECT_FALSE(told.contains(password.mid(from, 4))) << told.toStdString();
}

TEST_F(LetterSend, TheHostKeepsServingDuringASlowServer)
{
    ASSERT_TRUE(startServer({}, 1.0));
    corvane::SystemClock clock;
    corvane::plugin::ObjectRegistry registry;
    // The command gets its host from this registry; serving the host's events while it waits is
    // what lets the timer below fire.
    registry.registerClass(corvane::plugin::kHostEventsProgId, [&]() -> std::unique_ptr<QObject> {
        return std::make_unique<corvane::plugin::HostEvents>(clock, nullptr);
    });
    int ticks = 0;
    // Runs on the test's own thread, so it ticks only while events are being processed: a command
    // that blocked would leave ticks at 0.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    corvane::plugin::ModuleState state;
    state.registry = &registry;
    corvane::plugin::ToolboxObject tb(state, command);
    tb.init();
    // The list for execute has an extra empty entry in front, which puts parameter 1 at index 1.
    tb.execute("LetterSend", QStringList{QString()} + params({}));
    EXPECT_FALSE(tb.error());
    EXPECT_EQ(arrived(), 1);
    // the server held its answer to each recipient back for a second; the
    // host's timer ran on
    EXPECT_GE(ticks, 5);
}

TEST(LetterSendParts, PriorityIsKeptForTextsThatAreNone)
{
    // The second argument is the code in force so far. A known text replaces it whatever its case,
    // so "Low" turns 1 into 5; an unknown or empty one leaves it, and 0 stands for none chosen.
    EXPECT_EQ(priorityCode("normal", 0), 3);
    EXPECT_EQ(priorityCode("HIGH", 0), 1);
    EXPECT_EQ(priorityCode("Low", 1), 5);
    EXPECT_EQ(priorityCode("Urgent", 5), 5);
    EXPECT_EQ(priorityCode("", 0), 0);
    QString why;
    corvane::plugins::mail::Outgoing mail;
    mail.senderName = "s";
    mail.to = "a@b.c";
    // A sender's name and a recipient are not enough: without the sender's address no letter is
    // made.
    EXPECT_FALSE(composeLetter(mail, QDateTime::currentDateTime(), &why)) << "no sender";
    mail.senderAddress = "x@y.z";
    const auto m = composeLetter(mail, QDateTime::currentDateTime(), &why);
    ASSERT_TRUE(m);
    for (const QByteArray &h : m->headers)
        EXPECT_FALSE(h.startsWith("X-Priority")) << "no priority before one was chosen";
}

TEST(LetterSendParts, Dialog)
{
    corvane::plugin::FormModel m(setupForm());
    // preload takes the empty entry in front, save gives the eighteen values without it. "mime" in
    // small letters is not taken for MIME and is saved as UUENCODE, while the unknown priority
    // "Urgent" is kept as it is.
    m.load(preload({"", "smtp", "", "me@x.org", "", "you@x.org", "", "", "", "", "line1\r\nline2", "", "mime",
                    "Urgent", "1", "0", "1", "u", "pw"}));
    EXPECT_EQ(m.save(), (QStringList{"smtp", "", "me@x.org", "", "you@x.org", "", "", "", "", "line1\r\nline2", "",
                                     "UUENCODE", "Urgent", "1", "0", "1", "u", "pw"}));
    corvane::plugin::FormModel fresh(setupForm());
    // A list that stops after the recipient gets the defaults: value(11) is parameter 12, the
    // encoding, and value(12) the priority.
    fresh.load(preload({"", "smtp", "", "me@x.org", "", "you@x.org"}));
    EXPECT_EQ(fresh.save()->value(11), "MIME");
    EXPECT_EQ(fresh.save()->value(12), "Normal");
    // The recipient is required: once it is emptied, save gives no list at all, not one with a
    // gap.
    m.setText("txtRecipientEmail", "");
    EXPECT_EQ(m.save(), std::nullopt);
}

} // namespace
