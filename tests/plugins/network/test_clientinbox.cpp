// ClientInbox through the mail account of the settings, against a real
// dovecot over IMAP and POP3 on loopback (TLS with a certificate of its own).
#include "ClientInbox.h"
#include "MailAccount.h"
#include "MailParse.h"

#include "common/Registry.h"
#include "plugins/framework/PluginLoader.h"
#include "plugins/framework/SetupHooks.h"
#include "tests/support/ServerFloor.h"
#include "tests/support/MailServers.h"
#include "tests/support/PluginCases.h"
#include "tests/support/RealDaemon.h"
#include "tests/support/SetupAnswer.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <time.h>

using namespace corvane::plugins::clientinbox;
using corvane::plugins::mail::kMailKey;
using corvane::plugins::mail::ParsedMail;

namespace {

// A refused mail is recorded as a test failure and an empty mail is returned, so the caller needs
// no check of its own and its further expectations still run.
ParsedMail parsed(const QByteArray &raw)
{
    std::string refusal;
    const std::optional<ParsedMail> m = corvane::plugins::mail::parseMail(raw.constData(), size_t(raw.size()), &refusal);
    if (!m)
        ADD_FAILURE() << refusal;
    return m.value_or(ParsedMail());
}

// What the mail writes of its text or of attachment i (-1: the text).
QByteArray written(const ParsedMail &m, int i)
{
    // The mail writes through the raw file descriptor, which moves the position in the file, so it
    // is set back to the start before reading. A failure comes back as a text that no expectation
    // matches, which makes it visible in the comparison.
    QTemporaryFile file;
    if (!file.open())
        return "no temporary file";
    const bool ok = i < 0 ? m.writeBody(file.handle()) : m.writeAttachment(size_t(i), file.handle());
    file.seek(0);
    return ok ? file.readAll() : "write failed";
}

// Scoped environment values, put back when the test ends.
class Env {
public:
    void set(const char *name, const QByteArray &value)
    {
        // Only the value found before the first change is kept. Setting CORVANE_SYSTEM_DIR twice,
        // as the daemon tests do, must still restore what was there before the test and not the
        // first test value.
        if (!old_.contains(name))
            old_.insert(name, qgetenv(name));
        qputenv(name, value);
        // The C library takes a changed TZ into account for local times only after tzset(), so it
        // is called here and again after the old values are back.
        tzset();
    }
    ~Env()
    {
        for (auto it = old_.begin(); it != old_.end(); ++it) {
            // qgetenv() gives a null array for a variable that was not set and an empty one for a
            // variable set to nothing. The null case has to unset the variable, or later tests
            // would find it set but empty.
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
        tzset();
    }

private:
    QMap<QByteArray, QByteArray> old_;
};

// The plain case: a display name in From, and a date already in UTC. The saved file shows it as
// "Anna Berg" and "2026/12/17 06:00".
const QByteArray kPlain = "From: Anna Berg <anna@example.org>\r\n"
                          "To: robot@example.org\r\n"
                          "Subject: Report\r\n"
                          "Date: Thu, 17 Dec 2026 06:00:00 +0000\r\n"
                          "\r\n"
                          "Line 1\r\nLine 2\r\n";

// The counterpart to the plain mail: an address without a name, an encoded subject and a date with
// an offset. With TZ set to UTC, 07:30 +0100 is written as 06:30.
const QByteArray kHtml = "From: carl@example.org\r\n"
                         "Subject: =?UTF-8?B?w5xiZXJzaWNodA==?=\r\n"
                         "Date: Thu, 17 Dec 2026 07:30:00 +0100\r\n"
                         "MIME-Version: 1.0\r\n"
                         "Content-Type: text/html; charset=UTF-8\r\n"
                         "\r\n"
                         "<p>Hello</p>\r\n";

// Returns one complete part, opening boundary line included, so it fits only into a mail whose
// boundary is "sep". The caller adds the closing "--sep--" after the last part.
QByteArray attachmentPart(const QByteArray &disposition, const QByteArray &content)
{
    return "--sep\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; " +
           disposition + "\r\n\r\n" + content.toBase64() + "\r\n";
}

// Hostile and encoded attachment names, two of them equal.
const QByteArray kAttachments =
    "From: Dora <dora@example.org>\r\n"
    "Subject: Files\r\n"
    "Date: Thu, 17 Dec 2026 08:00:00 +0000\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=sep\r\n"
    "\r\n"
    "--sep\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "See =C3=A4ttached\r\n" +
    attachmentPart("filename=\"../../x\"", "escape") + attachmentPart("filename=\"a/b\"", "slash") +
    attachmentPart("filename*=UTF-8''c%0Ad%01.txt", "control") + attachmentPart("filename=\"dup.txt\"", "first") +
    attachmentPart("filename=\"dup.txt\"", "second") +
    attachmentPart("filename=\"=?UTF-8?B?w6TDtsO8LnR4dA==?=\"", "encoded word") +
    attachmentPart("filename*=UTF-8''%C3%A9t%C3%A9.txt", "rfc 2231") + attachmentPart("filename=\"..\"", "dots") +
    "--sep--\r\n";

// Every TEST_P of this fixture runs once per protocol, with the parameter "IMAP" or "POP3". The
// members are destroyed in reverse order, so the environment is put back before the temporary
// folder it points to is removed.
class ClientInbox : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The mail account is read from the system folder, so pointing that into the temporary
        // folder keeps each test's settings apart from the machine's own.
        env.set("CORVANE_SYSTEM_DIR", tmp.path().toUtf8());
        // Message files show local time. The fixed zone is what lets the tests compare them with
        // exact dates.
        env.set("TZ", "UTC");
    }
    bool imap() const { return QByteArray(GetParam()) == "IMAP"; }
    // The server accepts only "secret"; the argument is the password stored in the settings. An
    // ASSERT in this helper leaves only the helper, so after a failed start the test itself still
    // goes on.
    void account(const QString &password = "secret")
    {
        ASSERT_TRUE(server.start("robot", "secret")) << server.failure().toStdString();
        useServer(server, password);
    }
    // Writes the account into whichever system folder is current, so a test that uses
    // daemonFolder() must call that first. The server's certificate is its own, and curl accepts
    // it because CURL_CA_BUNDLE names it. The protocol is stored as "imap" here and as "IMAP" by
    // hostileAccount(), so both spellings are used.
    void useServer(const corvtest::MailboxServer &s, const QString &password = "secret")
    {
        env.set("CURL_CA_BUNDLE", s.certificate().toUtf8());
        set("IncomingServer", QStringLiteral("127.0.0.1:%1").arg(imap() ? s.imapPort() : s.pop3Port()));
        set("IncomingProtocol", imap() ? "imap" : "POP3");
        set("IncomingUser", "robot");
        set("IncomingPassword", password);
    }
    void set(const QString &name, const QString &value)
    {
        ASSERT_EQ(corvane::setRegistryValue(kMailKey, name, value), 0);
    }
    // Differs from useServer() in that the server has one port, opened for the protocol it was
    // started with.
    void hostileAccount(const corvtest::HostileMailServer &hostile)
    {
        env.set("CURL_CA_BUNDLE", hostile.certificate().toUtf8());
        set("IncomingServer", QStringLiteral("127.0.0.1:%1").arg(hostile.port()));
        set("IncomingProtocol", GetParam());
        set("IncomingUser", "robot");
        set("IncomingPassword", "secret");
    }
    // A folder for a real corvd under the temporary folder, whose system
    // folder holds the mail account that later calls write.
    QString daemonFolder(const QString &name)
    {
        const QString dir = tmp.filePath(name);
        QDir().mkpath(dir + "/system");
        env.set("CORVANE_SYSTEM_DIR", (dir + "/system").toUtf8());
        return dir;
    }
    // Hands a single case to the runner, as a list of length one.
    void runCase(const corvtest::PluginCase &c) { corvtest::runPluginCases(command, "ClientInbox", {&c, 1}); }

    QTemporaryDir tmp;
    Env env;
    corvtest::MailboxServer server;
    ClientInboxCommand command;
};

// Builds the exact bytes of a saved message file. The body is followed by one more line end, so a
// text that already ends in CRLF leaves an empty line at the end of the file.
QByteArray messageFile(const char *date, const char *from, const char *subject, const QByteArray &body)
{
    return QByteArray("Date        : ") + date + "\r\nFrom        : " + from + "\r\nSubject     : " + subject +
           "\r\n-----------------------------------------------\r\n" + body + "\r\n";
}

// The seven parameters are, in order: target directory, unread only, a folder per message, save
// attachments, name of the message file, delete from the server, save the message text. The cases
// here vary the last five; the same order holds for the other tests.
TEST_P(ClientInbox, SavesTextHtmlAndAttachmentsAndDeletesOnlyWhenAsked)
{
    account();
    server.deliver(kPlain);
    server.deliver(kHtml);
    // Without a folder per message, both files land in the target itself and the message number in
    // front keeps them apart: 1_Message.txt and 2_Message.txt. The slash at the end of the target
    // makes no difference to the paths.
    runCase({.name = "messages into the target, kept on the server",
             .params = {"{tmp}/out/", "0", "0", "0", "Message.txt", "0", "1"},
             .autoLog = true,
             .messages = {"0|Checking for (new) messages .....", "0|There are 2 (new) messages",
                          "0|Receiving mail-message .....", "0|   From : Anna Berg", "0|   Subject : Report",
                          "0|   Attachments : 0", "0|Receiving mail-message .....", "0|   From : carl@example.org",
                          "0|   Subject : \u00dcbersicht", "0|   Attachments : 0"},
             .filesAfter = {{"out/1_Message.txt", messageFile("2026/12/17 06:00", "Anna Berg", "Report",
                                                               "Line 1\r\nLine 2\r\n")},
                            {"out/2_Message.txt",
                             messageFile("2026/12/17 06:30", "carl@example.org", "\u00dcbersicht",
                                         "<p>Hello</p>\r\n")}}});
    EXPECT_EQ(server.count(), 2);

    // Both save flags are "0", so the run ends after counting the messages, and the delete flag
    // "1" has no effect. The case can expect that "out" does not exist although the case before
    // wrote there, because "{tmp}" is a fresh folder for each case.
    runCase({.name = "nothing to do deletes nothing",
             .params = {"{tmp}/out", "0", "0", "0", "Message.txt", "1", "0"},
             .autoLog = true,
             .messages = {"0|Checking for (new) messages .....", "0|There are 2 (new) messages", "0|Nothing to do!"},
             .filesAfter = {{"out", std::nullopt}}});
    // An empty save flag is not the same as "0": the run does not stop at "Nothing to do!" but
    // goes on, saves nothing and ends with a level-1 warning. What matters is that deletion
    // depends on something having been saved, not on the flag alone.
    runCase({.name = "empty save flags save nothing and so delete nothing",
             .params = {"{tmp}/out", "0", "1", "", "Message.txt", "1", ""},
             .messages = {"1|WARNING_CLIENTINBOX: Nothing was saved, so no mail message is deleted"},
             .filesAfter = {{"out/Message1/1_Message.txt", std::nullopt},
                            {"out/Message2/2_Message.txt", std::nullopt}}});
    EXPECT_EQ(server.count(), 2);

    server.deliver(kAttachments);
    // An empty file name leaves just the number, "1_". For message 3, the name "../../x" taken
    // literally from out/Message3 would end up as "x" in the case's folder, so that path must stay
    // absent. Reduced to "x" it meets the file put there before, which is kept, and the attachment
    // becomes "x_2".
    runCase({.name = "one folder per message, attachments under plain free names, then deleted",
             .params = {"{tmp}/out", "0", "1", "1", "", "1", "1"},
             .filesBefore = {{"out/Message3/x", "there before"}},
             .noMessages = true,
             .filesAfter = {{"out/Message1/1_", messageFile("2026/12/17 06:00", "Anna Berg", "Report",
                                                             "Line 1\r\nLine 2\r\n")},
                            {"out/Message3/x", "there before"},
                            {"out/Message3/x_2", "escape"},
                            {"out/Message3/b", "slash"},
                            {"out/Message3/cd.txt", "control"},
                            {"out/Message3/dup.txt", "first"},
                            {"out/Message3/dup_2.txt", "second"},
                            {"out/Message3/\u00e4\u00f6\u00fc.txt", "encoded word"},
                            {"out/Message3/\u00e9t\u00e9.txt", "rfc 2231"},
                            {"out/Message3/attachment", "dots"},
                            {"x", std::nullopt}}});
    // Only now, with the delete flag set and the messages saved, is the mailbox emptied.
    EXPECT_EQ(server.count(), 0);
    // This is the fixture's own folder, which serves as the system folder, not the "{tmp}" of the
    // cases. No entry directly in it may start with a dot.
    const QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.filter(QRegularExpression("^\\.")).isEmpty()) << left.join(' ').toStdString();
}

TEST_P(ClientInbox, UnreadOnlyAndAnEmptyInbox)
{
    account();
    // With no messages there is nothing to create: the target folder stays absent although saving
    // and deleting are both asked for.
    runCase({.name = "empty inbox",
             .params = {"{tmp}/out", "0", "0", "1", "m.txt", "1", "1"},
             .autoLog = true,
             .messages = {"0|Checking for (new) messages .....", "0|No new messages"},
             .filesAfter = {{"out", std::nullopt}}});
    // The second argument delivers the mail as already seen. Over IMAP the unread-only run
    // therefore skips it.
    server.deliver(kPlain, true);
    server.deliver(kHtml);
    // POP3 knows no seen flag: every message of the maildrop counts as new.
    const QByteArray first = imap() ? messageFile("2026/12/17 06:30", "carl@example.org", "\u00dcbersicht",
                                                  "<p>Hello</p>\r\n")
                                    : messageFile("2026/12/17 06:00", "Anna Berg", "Report", "Line 1\r\nLine 2\r\n");
    // Files are numbered by the messages the run takes, not by their place in the mailbox. Over
    // IMAP the HTML mail is second in the mailbox but the only unread one, so it becomes 1_m.txt
    // and there is no 2_m.txt. Over POP3 both are taken, and it becomes 2_m.txt.
    runCase({.name = "unread only",
             .params = {"{tmp}", "1", "0", "0", "m.txt", "0", "1"},
             .autoLog = true,
             .filesAfter = {{"1_m.txt", first}, {"2_m.txt", imap() ? std::nullopt : std::optional<QByteArray>(
                 messageFile("2026/12/17 06:30", "carl@example.org", "\u00dcbersicht", "<p>Hello</p>\r\n"))}}});
    server.deliver(kPlain);
    // POP3 is left out, since it would count all three messages as new again and there would be no
    // single new one to check.
    if (imap()) {
        // What was fetched is seen now.
        runCase({.name = "only the new one", .params = {"{tmp}", "1", "0", "0", "m.txt", "0", "1"},
                 .filesAfter = {{"1_m.txt", messageFile("2026/12/17 06:00", "Anna Berg", "Report",
                                                        "Line 1\r\nLine 2\r\n")}}});
    }
}

// The order of the steps matters: the settings are filled in bit by bit, first with no account,
// then with a protocol that does not exist, then with a port nobody listens on, and only after
// that with a working server.
TEST_P(ClientInbox, FailuresSayWhyAndKeepTheMail)
{
    runCase({.name = "no account",
             .params = {"{tmp}", "0", "0", "0", "m.txt", "1", "1"},
             .error = true,
             .messages = {"2|ERROR_CLIENTINBOX: Error reading mail/attachments [no mail session: no incoming mail "
                          "account is set up (IncomingServer, IncomingProtocol, IncomingUser and IncomingPassword "
                          "in group Mail of registry.ini)]"}});
    set("IncomingServer", QStringLiteral("127.0.0.1:%1").arg(corvtest::freePort()));
    set("IncomingProtocol", "SMTP");
    set("IncomingUser", "robot");
    // The port was free when it was picked and has no server behind it. The exact message shows
    // that the protocol is what this run complains about, not the connection.
    runCase({.name = "unknown protocol",
             .params = {"{tmp}", "0", "0", "0", "m.txt", "1", "1"},
             .error = true,
             .messages = {"2|ERROR_CLIENTINBOX: Error reading mail/attachments [no mail session: IncomingProtocol "
                          "[SMTP] is neither IMAP nor POP3]"}});
    set("IncomingProtocol", GetParam());
    // Run through runPlugin() because only the start of the message is compared; the reason inside
    // the brackets is left open.
    const corvtest::PluginOutcome nobody =
        corvtest::runPlugin(command, "ClientInbox", {"/tmp", "0", "0", "0", "m", "1", "1"});
    EXPECT_TRUE(nobody.error);
    ASSERT_EQ(nobody.messages.size(), 1);
    EXPECT_TRUE(nobody.messages[0].startsWith("2|ERROR_CLIENTINBOX: Error reading mail/attachments ["))
        << nobody.messages[0].toStdString();

    // Replaces the incomplete settings with a full account on a running server, so the failures
    // from here on come from the target folder or the password.
    account();
    server.deliver(kPlain);
    // A plain file stands where the target directory should be, so the folder Message1 cannot be
    // created below it.
    corvtest::writeFile(tmp.filePath("file"), "in the way");
    const corvtest::PluginOutcome blocked =
        corvtest::runPlugin(command, "ClientInbox", {tmp.filePath("file"), "1", "1", "1", "m.txt", "1", "1"});
    EXPECT_TRUE(blocked.error);
    ASSERT_EQ(blocked.messages.size(), 2);
    EXPECT_TRUE(blocked.messages[0].startsWith(
        QStringLiteral("2|ERROR_CLIENTINBOX: Could not create directory: [%1/Message1] [").arg(tmp.filePath("file"))));
    // The reason has been given by the line before, so the closing line of the run has empty
    // brackets.
    EXPECT_EQ(blocked.messages[1], "2|ERROR_CLIENTINBOX: Error reading mail/attachments []");
    // Deletion was asked for in the blocked run, yet the message is still there because it was
    // never saved.
    EXPECT_EQ(server.count(), 1);
    // The message that could not be saved is still unread.
    runCase({.name = "fetched again", .params = {"{tmp}", "1", "0", "0", "m.txt", "0", "1"},
             .filesAfter = {{"1_m.txt",
                             messageFile("2026/12/17 06:00", "Anna Berg", "Report", "Line 1\r\nLine 2\r\n")}}});
    // An empty target is refused outright instead of falling back to some current directory.
    runCase({.name = "no target directory",
             .params = {"", "0", "1", "1", "m.txt", "1", "1"},
             .error = true,
             .messages = {"2|ERROR_CLIENTINBOX: Error reading mail/attachments [no directory to save the messages "
                          "to]"}});
    EXPECT_EQ(server.count(), 1);
    // Last: dovecot slows the logins that follow a failed one.
    set("IncomingPassword", "wrong");
    const corvtest::PluginOutcome denied =
        corvtest::runPlugin(command, "ClientInbox", {tmp.path(), "0", "0", "0", "m", "1", "1"});
    EXPECT_TRUE(denied.error);
    EXPECT_EQ(denied.messages.size(), 1);
    // The stored password must not show up in the error text, whatever reason the login failure
    // gives.
    EXPECT_FALSE(denied.messages.join(' ').contains("wrong"));
    EXPECT_EQ(server.count(), 1);
}

TEST_P(ClientInbox, AScriptOfTheRealDaemonFetchesAndDeletes)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    // The daemon reads the account from its own system folder.
    const QString daemonDir = daemonFolder("daemon");
    // Has to follow daemonFolder(): the account is written to the system folder that is current at
    // this moment. The other way round, the daemon would start with a folder that holds no
    // account.
    account();
    server.deliver(kPlain);
    server.deliver(kAttachments);
    corvtest::RealDaemon corvd(daemonDir);
    // The blank in the folder name checks that the parameter survives the way through the daemon's
    // command line in one piece.
    const QByteArray out = tmp.filePath("in box").toUtf8();
    // The script ends with EndDaemon, so the daemon stops by itself after the mail command. That
    // makes "Program Stopped." the sign that the whole script was run.
    const QString config = corvd.writeConfig(
        "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\n",
        "[Mail]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=1\r\n" +
            corvtest::commandLine("ClientInbox", {out, "0", "1", "1", "Message.txt", "1", "1"}) +
            corvtest::commandLine("EndDaemon", {}) + "Enabled=1\r\n");
    corvd.start(config);
    // The result is kept and judged after stop(), so the daemon is stopped whether or not the line
    // came within the minute.
    const bool ended = corvd.waitForOutput("Program Stopped.", 60000);
    corvd.stop();
    EXPECT_TRUE(ended) << corvd.out.toStdString();
    EXPECT_TRUE(corvd.out.contains("There are 2 (new) messages")) << corvd.out.toStdString();
    EXPECT_TRUE(corvd.out.contains("Deleting all mail messages ....."));
    EXPECT_FALSE(corvd.out.contains("ERROR"));
    EXPECT_FALSE(corvd.out.contains("secret"));
    // The mail with attachments was delivered second, hence Message2. Its two parts named dup.txt
    // become dup.txt and dup_2.txt, in the order they have in the mail.
    EXPECT_EQ(corvtest::readFile(tmp.filePath("in box/Message2/dup_2.txt")), "second");
    EXPECT_TRUE(corvtest::readFile(tmp.filePath("in box/Message1/1_Message.txt")).startsWith("Date        : "));
    EXPECT_EQ(server.count(), 0);
}

// Reserves the full length first, since callers build mails of many megabytes from short pieces.
// With a count of 0 the result is empty.
QByteArray repeated(const QByteArray &piece, int times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Starts with a Content-Type field and ends the header block itself, so only complete header lines
// may be put in front of it. A part takes 43 bytes: 150,000 of them make about 6.2 MiB, well below
// the 32 MiB a message may have, so such a mail tests the cost of its parts and not its size.
QByteArray attachments(int count)
{
    QByteArray out = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    out += repeated("--b\r\nContent-Disposition: attachment\r\n\r\nx\r\n", count);
    return out + "--b--\r\n";
}

// Runs a script of the real corvd under `daemonDir` (its system folder
// holds the mail account): ClientInbox saves into `out` with a folder per
// message, attachments and deletion, after an ErrorAction that resumes.
// The run is given up once the daemon passes 256 MB.
corvtest::RealDaemon::Run runInbox(corvtest::RealDaemon &corvd, const QString &out)
{
    // ErrorAction has to come before ClientInbox. Only then does the script go on to EndDaemon
    // after a refused mail, and "Program Stopped." appears for failed runs too.
    const QString config = corvd.writeConfig(
        "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\n",
        "[Mail]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=1\r\n" +
            corvtest::commandLine("ErrorAction", {"", "", "", "", "", "True", "1"}) +
            corvtest::commandLine("ClientInbox", {out.toUtf8(), "0", "1", "1", "Message.txt", "1", "1"}) +
            corvtest::commandLine("EndDaemon", {}) + "Enabled=1\r\n");
    // Both limits lie above what the tests demand, 200 MB and in one test 60 seconds, so a run
    // that is only somewhat over is still measured and reported with its real numbers.
    return corvd.runUntil(config, "Program Stopped.", corvtest::RealDaemon::memoryKb(256 * 1024), 120000);
}

// A folder that does not exist gives an empty list, so "nothing written" also holds when the
// target was never created. Hidden files are included so that a leftover with a dot in front
// counts as written.
QStringList filesBelow(const QString &dir)
{
    QStringList files;
    for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    return files;
}

// A server whose list of messages or whose message never ends, or that
// lists more messages than a run numbers: the command ends within a minute
// with a level-2 error and the error flag, nothing is written or deleted,
// and the daemon stays small.
TEST_P(ClientInbox, AServerThatNeverEndsAReplyIsRefused)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    const QByteArray refused = "ERROR_CLIENTINBOX: Error reading mail/attachments [";
    // The expected text depends on the protocol because the two meet the limits at different
    // points. For IMAP's endless list only the start of the line is fixed, as the rest is curl's
    // own wording.
    const struct {
        const char *mode;
        QByteArray expected;
    } cases[] = {
        // curl itself refuses IMAP's endless list: its lines are replies.
        {"list", imap() ? refused : refused + "the server's list of messages is larger than 1 MiB: refused]"},
        // Over IMAP the one mail alone is refused; over POP3 the list said
        // it was small, and the run ends.
        {"message", refused + (imap() ? "message 1: the server's message is larger than 32 MiB: refused, left on "
                                        "the server]"
                                      : "the server's message is larger than 32 MiB: refused]")},
        // Messages are numbered in 16 bits.
        {"many", refused + "the server lists 32768 messages, more than the 32767 one run takes]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // Every mode gets its own daemon folder, command log and target, so that what one run
        // leaves behind cannot satisfy or spoil the checks of the next.
        const QString daemonDir = daemonFolder(QStringLiteral("daemon-") + c.mode);
        const QString commands = tmp.filePath(QStringLiteral("commands-") + c.mode);
        corvtest::HostileMailServer hostile;
        // The server writes down the commands it receives in this file, which is read after the
        // run to see what the client asked for.
        ASSERT_TRUE(hostile.start(imap() ? "imap" : "pop3", c.mode, commands)) << hostile.failure().toStdString();
        // Comes after daemonFolder() and start(): it stores the account in the daemon's system
        // folder and needs the port and certificate of the running server.
        hostileAccount(hostile);
        const QString out = tmp.filePath(QStringLiteral("out-") + c.mode);
        corvtest::RealDaemon corvd(daemonDir);
        const corvtest::RealDaemon::Run run = runInbox(corvd, out);
        // Failure output is cut to the first 4,000 bytes, since a daemon's log can be long.
        const std::string log = corvd.out.left(4000).toStdString();
        EXPECT_TRUE(run.seen) << log;
        EXPECT_LT(run.seconds, 60);
        EXPECT_LT(run.peakKb, corvtest::RealDaemon::memoryKb(200 * 1024));
        EXPECT_TRUE(corvd.out.contains(c.expected)) << log;
        // Shows that the command raised the error flag, as the script's ErrorAction answered it.
        EXPECT_TRUE(corvd.out.contains("Resuming CommandScript after Error")) << log;
        EXPECT_TRUE(filesBelow(out).isEmpty()) << filesBelow(out).join(' ').toStdString();
        const QByteArray said = corvtest::readFile(commands);
        // DELE is the deletion of POP3; over IMAP it is the \Deleted flag followed by EXPUNGE.
        // None of them may have been sent.
        EXPECT_FALSE(said.contains("DELE") || said.contains("Deleted") || said.contains("EXPUNGE"));
        std::cout << GetParam() << " " << c.mode << ": " << run.seconds << " s, peak " << run.peakKb / 1024 << " MiB\n";
    }
}

// A mail the bounds refuse stays on the server, with a level-2 line, and
// holds no other back: the real corvd saves and deletes the mails before
// and after it, and a second run saves nothing twice.
TEST_P(ClientInbox, ARefusedMailStaysAndTheOthersAreSavedOnce)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    const QString daemonDir = daemonFolder("daemon");
    account();
    // Encodes 1 MiB as base64 and folds it into the 76-character lines usual in mail. toBase64()
    // puts in no line breaks, so the split yields one piece of 1,398,104 characters, which becomes
    // 18,397 lines, the last one with 8 characters.
    QByteArray big;
    for (const QByteArray &piece : QByteArray(1 << 20, 'b').toBase64().split('\n'))
        for (qsizetype at = 0; at < piece.size(); at += 76)
            big += piece.mid(at, 76) + "\r\n";
    // The order of delivery gives the numbers used below: this mail is 1, the costly one 2 and the
    // plain one 3. The refused mail sits in the middle so that both a mail before it and one after
    // it are checked.
    server.deliver("From: a@example.org\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=sep\r\n\r\n"
                   "--sep\r\nContent-Type: text/plain\r\n\r\nsee the file\r\n"
                   "--sep\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                   "Content-Disposition: attachment; filename=\"big.bin\"\r\n\r\n" +
                   big + "--sep--\r\n");
    server.deliver("From: a@example.org\r\nSubject: costly\r\n" + attachments(150000));
    server.deliver(kPlain);
    const QString out = tmp.filePath("out");
    // Paths are taken relative to the target and sorted, because the order in which a directory is
    // walked is not fixed.
    auto saved = [&] {
        QStringList files = filesBelow(out);
        for (QString &f : files)
            f = QDir(out).relativeFilePath(f);
        files.sort();
        return files.join(' ').toStdString();
    };
    const char *refusal = "ERROR_CLIENTINBOX: Error reading mail/attachments [message %1: the message's headers and "
                          "parts would take more than 56 MiB to read: refused, left on the server]";
    // The second run finds the refused mail alone, as message 1.
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run);
        corvtest::RealDaemon corvd(daemonDir);
        const corvtest::RealDaemon::Run ran = runInbox(corvd, out);
        const std::string log = corvd.out.left(8000).toStdString();
        EXPECT_TRUE(ran.seen) << log;
        // The number in the message is 3 - run. In run 1 the costly mail is message 2; once its
        // neighbours are saved and deleted it is alone on the server, and in run 2 it is message
        // 1.
        EXPECT_TRUE(corvd.out.contains(QString::fromLatin1(refusal).arg(3 - run).toUtf8())) << log;
        EXPECT_TRUE(corvd.out.contains("Resuming CommandScript after Error")) << log;
        // The second run saves nothing, so it must not announce a deletion either.
        EXPECT_EQ(corvd.out.contains("Deleting all mail messages ....."), run == 1) << log;
        // The same list is expected after both runs. The refused mail leaves no file, but its
        // number is not reused: the plain mail is still saved under Message3.
        EXPECT_EQ(saved(), "Message1/1_Message.txt Message1/big.bin Message3/3_Message.txt");
        EXPECT_EQ(corvtest::readFile(out + "/Message1/big.bin"), QByteArray(1 << 20, 'b'));
        // Of the three mails only the refused one remains, after the first run as well as after
        // the second.
        EXPECT_EQ(server.count(), 1);
    }
}

// A server that sends the message a byte at a time is given up once a
// window of the floor passes with too little moved (here a short one),
// with nothing written or deleted.
TEST_P(ClientInbox, ATricklingServerIsGivenUp)
{
    const QString commands = tmp.filePath("commands");
    corvtest::HostileMailServer hostile;
    ASSERT_TRUE(hostile.start(imap() ? "imap" : "pop3", "trickle", commands)) << hostile.failure().toStdString();
    hostileAccount(hostile);
    // The values reappear in the expected error: fewer than 512 bytes in 1 s. The object must live
    // until the command has run. The command is run here inside the test and not by a separate
    // corvd, so that it works with the shortened floor.
    const corvtest::ShortFloor floor(1000, 512);
    runCase({.name = "trickle",
             .params = {"{tmp}/out", "0", "1", "1", "Message.txt", "1", "1"},
             .error = true,
             .messages = {"2|ERROR_CLIENTINBOX: Error reading mail/attachments [the connection moved fewer than 512 "
                          "bytes in 1 s: given up]"},
             .filesAfter = {{"out", std::nullopt}}});
    const QByteArray said = corvtest::readFile(commands);
    // Shows that the run got as far as asking for the message, so it was given up during the
    // transfer and not at login or while listing.
    EXPECT_TRUE(said.contains("RETR") || said.contains("UID FETCH")) << said.toStdString();
    EXPECT_FALSE(said.contains("DELE") || said.contains("Deleted") || said.contains("EXPUNGE"));
}

// A message of about 31 MiB: the headers given, then a prologue (which the
// reader holds whole) filling it up, then the parts given.
QByteArray filledWithPrologue(const QByteArray &head, const QByteArray &parts)
{
    const QByteArray tail = parts + "--b--\r\n";
    const QByteArray line = "a line of the prologue, which the reader holds whole\r\n";
    // The 64 bytes set aside cover the Content-Type line and the empty line after it, 45 bytes in
    // all. The division rounds down to whole lines of 54 bytes, so the mail stays just under 31
    // MiB and never goes over it.
    const qsizetype room = (31 << 20) - head.size() - tail.size() - 64;
    return head + "Content-Type: multipart/mixed; boundary=b\r\n\r\n" + repeated(line, int(room / line.size())) +
           tail;
}

// The real corvd fetches mail that comes as close to each bound of one
// mail as the bounds let through, all in one run, and mail past them, each
// in a run of its own (refused, nothing written): it stays under 200 MB.
TEST_P(ClientInbox, TheDaemonStaysSmallForAnyMailTheBoundsLetThrough)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    if (!imap())
        GTEST_SKIP() << "what a mail costs does not depend on how it is fetched: IMAP stands for both";
    const QString daemonDir = daemonFolder("daemon");
    account();
    const QByteArray text = "--b\r\nContent-Type: text/plain\r\n\r\nthe text\r\n";
    // Builds 10,000 attachments, the most one message may carry, each with its own name and 50
    // bytes of content. The X-Pad field makes the headers of every part longer, which adds to what
    // reading them costs.
    QByteArray padded;
    for (int i = 0; i < 10000; ++i)
        padded += "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                  "Content-Disposition: attachment; filename=\"a" + QByteArray::number(i) + ".bin\"\r\n"
                  "X-Pad: 0123456789012345678901234567890123456789\r\n\r\n" + QByteArray(50, 'p').toBase64() + "\r\n";
    // Four mails, each heavy in a different way: a subject of 9 MiB, the full number of
    // attachments, 110,000 addresses, and 100,000 header fields. All are filled up to nearly 31
    // MiB, so the size of the message is close to its limit at the same time.
    server.deliver(filledWithPrologue("From: a@example.org\r\nSubject: " + QByteArray(9 << 20, 's') + "\r\n", text));
    server.deliver(filledWithPrologue("From: a@example.org\r\nSubject: attachments\r\n", text + padded));
    server.deliver(filledWithPrologue("From: a@example.org\r\nTo: " + repeated("a@b.c, ", 110000) + "\r\n", text));
    server.deliver(filledWithPrologue("From: a@example.org\r\n" + repeated("X-A: 1\r\n", 100000), text));
    {
        // The inner block ends this daemon object before the loop below creates others on the same
        // folder.
        corvtest::RealDaemon corvd(daemonDir);
        const corvtest::RealDaemon::Run run = runInbox(corvd, tmp.filePath("out"));
        std::cout << "at the bounds: " << run.seconds << " s, peak " << run.peakKb / 1024 << " MiB\n";
        const std::string log = corvd.out.left(4000).toStdString();
        EXPECT_TRUE(run.seen) << log;
        EXPECT_FALSE(corvd.out.contains("ERROR_CLIENTINBOX")) << log;
        EXPECT_LT(run.peakKb, corvtest::RealDaemon::memoryKb(200 * 1024));
        // The 10,000 attachments and the message file itself.
        EXPECT_EQ(QDir(tmp.filePath("out/Message2")).entryList(QDir::Files).size(), 10001);
        // The subject is written to the message file, so a file of more than 9 MiB shows that it
        // was not cut short.
        EXPECT_GT(QFileInfo(tmp.filePath("out/Message1/1_Message.txt")).size(), 9 << 20);
        EXPECT_EQ(server.count(), 0);
    }
    const struct {
        const char *name;
        QByteArray mail;
    } pastTheBounds[] = {
        {"a subject of 31 MiB", "From: a@example.org\r\nSubject: " + QByteArray(31 << 20, 's') + "\r\n\r\ntext\r\n"},
        {"150,000 attachments", "From: a@example.org\r\n" + attachments(150000)},
    };
    for (const auto &c : pastTheBounds) {
        SCOPED_TRACE(c.name);
        // Each mail gets a mailbox of its own. A refused mail stays on its server, so with a
        // shared one the second run would meet both mails and the number 1 expected below would
        // not tell them apart.
        corvtest::MailboxServer one;
        ASSERT_TRUE(one.start("robot", "secret")) << one.failure().toStdString();
        // Points the account in the daemon's folder to the new server. The current system folder
        // is still the one daemonFolder() set.
        useServer(one);
        one.deliver(c.mail);
        corvtest::RealDaemon corvd(daemonDir);
        const QString out = tmp.filePath(QStringLiteral("refused-") + c.name);
        const corvtest::RealDaemon::Run run = runInbox(corvd, out);
        std::cout << c.name << ": " << run.seconds << " s, peak " << run.peakKb / 1024 << " MiB\n";
        const std::string log = corvd.out.left(4000).toStdString();
        EXPECT_TRUE(run.seen) << log;
        EXPECT_TRUE(corvd.out.contains("ERROR_CLIENTINBOX: Error reading mail/attachments [message 1: ")) << log;
        EXPECT_LT(run.peakKb, corvtest::RealDaemon::memoryKb(200 * 1024));
        EXPECT_TRUE(filesBelow(out).isEmpty()) << filesBelow(out).join(' ').toStdString();
        EXPECT_EQ(one.count(), 1);
    }
}

// The parameter also becomes the end of the test name, so it has to consist of letters and digits.
// Its spelling matters as well: imap() compares it with "IMAP" exactly.
INSTANTIATE_TEST_SUITE_P(Protocols, ClientInbox, ::testing::Values("IMAP", "POP3"),
                         [](const auto &info) { return std::string(info.param); });

// The files of a run are named together at its end (in rounds when there
// are many): attachments of one name take the next free numbered name, one
// after the other; a read-only message file is never replaced.
TEST(ClientInboxParts, ManyAttachmentsOfOneNameAndAReadOnlyMessageFile)
{
    QTemporaryDir tmp;
    QByteArray mail = "From: a@example.org\r\nSubject: Many\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=sep\r\n\r\n";
    for (int i = 1; i <= 1100; ++i)
        mail += attachmentPart("filename=\"a.txt\"", QByteArray::number(i));
    mail += "--sep--\r\n";
    // Occupies one name in the middle of the series. Attachments 1 to 4 become a.txt and a_2.txt
    // to a_4.txt, the fifth has to move on to a_6.txt, and from there each number is one ahead, up
    // to a_1101.txt for attachment 1,100.
    corvtest::writeFile(tmp.filePath("a_5.txt"), "there before");
    // The command counts its parameters from 1, so the list handed to it directly needs an entry
    // at position 0.
    const QStringList params{QString(), tmp.path(), "0", "0", "1", "m.txt", "0", "1"};
    corvane::plugin::ModuleState state;
    corvane::plugin::Work w(state, corvane::plugin::Identity(QStringLiteral("ClientInbox"), QStringLiteral("Network")),
                            &params);
    corvane::fs::StagedFiles batch;
    // Saving and naming are two steps: saveMessage() only adds to the batch, and the files have
    // their final names once placeSaved() has run.
    ASSERT_TRUE(saveMessage(w, "1", parsed(mail), tmp.path(), batch));
    placeSaved(batch);
    EXPECT_EQ(corvtest::readFile(tmp.filePath("a.txt")), "1");
    EXPECT_EQ(corvtest::readFile(tmp.filePath("a_4.txt")), "4");
    EXPECT_EQ(corvtest::readFile(tmp.filePath("a_5.txt")), "there before");
    EXPECT_EQ(corvtest::readFile(tmp.filePath("a_6.txt")), "5");
    EXPECT_EQ(corvtest::readFile(tmp.filePath("a_1101.txt")), "1100");
    const QStringList all = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(all.size(), 1102); // 1,100 attachments, a_5.txt and the message file
    EXPECT_TRUE(all.filter(QRegularExpression("^\\.")).isEmpty());

    ::chmod(QFile::encodeName(tmp.filePath("1_m.txt")).constData(), 0444);
    // Collecting the message still succeeds. The read-only file of the same name is met only when
    // the batch is placed, which is where the error is thrown.
    ASSERT_TRUE(saveMessage(w, "1", parsed(kPlain), tmp.path(), batch));
    EXPECT_THROW(placeSaved(batch), corvane::plugin::RunError);
    // The file still holds the first mail, whose subject is "Many", and not the one just saved as
    // "Report".
    EXPECT_TRUE(corvtest::readFile(tmp.filePath("1_m.txt")).contains("Subject     : Many"));
}

// Messages that try what one mail may cost: refused before they are read
// when their headers and parts would take too much to read, or after it
// when they carry more attachments than one mail may; the others are read.
TEST(MailBounds, WhatOneMailMayCost)
{
    const std::string tooCostly = "the message's headers and parts would take more than 56 MiB to read: refused";
    // 50,000 parts of 10 bytes, about 500 KB in all. They are put inside an enclosed message
    // below, to show that the parts of an inner message count towards the cost of the outer one.
    const QByteArray manyParts = repeated("--c\r\n\r\nx\r\n", 50000) + "--c--\r\n";
    // The cost follows the number of items more than the bytes. The address groups, header fields
    // and parameters each come to about 1 MB and are refused, while a single subject of 1 MiB is
    // read. The attachment limit is tested at its edge: 10,000 pass and 10,001 do not, with a
    // message of its own because that count is taken after reading.
    const struct {
        const char *name;
        QByteArray mail;
        std::string refusal; // empty: read
        size_t attachments = 0;
    } cases[] = {
        {"a subject of 31 MiB", "Subject: " + QByteArray(31 << 20, 's') + "\r\n\r\ntext", tooCostly},
        {"150,000 tiny attachments", attachments(150000), tooCostly},
        {"10,001 attachments", attachments(10001),
         "the message has 10001 attachments, more than the 10000 one message may carry: refused"},
        {"10,000 attachments", attachments(10000), "", 10000},
        {"330,000 address groups", "To: " + repeated("g:;", 330000) + "\r\n\r\ntext", tooCostly},
        {"200,000 header fields", repeated("X:1\r\n", 200000) + "\r\ntext", tooCostly},
        {"250,000 parameters", "Content-Type: text/plain" + repeated(";a=b", 250000) + "\r\n\r\ntext", tooCostly},
        {"the parts of an enclosed message",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: message/rfc822\r\n\r\n"
         "Content-Type: multipart/mixed; boundary=c\r\n\r\n" + manyParts + "--b--\r\n",
         tooCostly},
        {"the parts of a message in a digest",
         "Content-Type: multipart/digest; boundary=d\r\n\r\n--d\r\n\r\n"
         "Content-Type: multipart/mixed; boundary=c\r\n\r\n" + manyParts + "--d--\r\n",
         tooCostly},
        {"an encoded enclosed message is not taken for headers",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: message/rfc822\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" + repeated(QByteArray(57, 'x').toBase64() + "\r\n", 200000) +
         "--b--\r\n",
         ""},
        {"a subject of 1 MiB", "Subject: " + QByteArray(1 << 20, 's') + "\r\n\r\ntext", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts out empty for every case and must stay so for a mail that is read, so one
        // comparison covers both outcomes.
        std::string refusal;
        const auto m = corvane::plugins::mail::parseMail(c.mail.constData(), size_t(c.mail.size()), &refusal);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(m.has_value(), c.refusal.empty());
        if (m) {
            EXPECT_EQ(m->attachments.size(), c.attachments);
        }
    }
}

TEST(ClientInboxParts, PlainFileNames)
{
    // Only what follows the last slash or backslash counts, control characters are dropped and
    // blanks at the ends are removed. If nothing usable is left, as with "a/" or "..", the name is
    // "attachment". Three dots are an ordinary name and stay.
    const std::pair<QString, QString> cases[] = {
        {"../../x", "x"},        {"a/b", "b"},         {"C:\\in\\r.pdf", "r.pdf"}, {"..", "attachment"},
        {"", "attachment"},      {"a/", "attachment"}, {"t\tab\x7f.txt", "tab.txt"}, {"  ok.txt ", "ok.txt"},
        {"...", "..."},          {"\u00e9.txt", "\u00e9.txt"},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(plainFileName(name), expected) << name.toStdString();
    // The limit of 200 counts UTF-8 bytes, not characters. The 300 letters take 600 bytes; with 4
    // bytes for ".pdf", at most 98 whole letters fit. The ending is kept, and the letter in front
    // of it must not be cut in half.
    const QString longName = plainFileName(QString(300, QChar(0x00e9)) + ".pdf");
    EXPECT_LE(longName.toUtf8().size(), 200);
    EXPECT_TRUE(longName.endsWith(QString(QChar(0x00e9)) + ".pdf"));
    // A cut that falls after a blank leaves no blank at the name's end.
    EXPECT_EQ(plainFileName(QString(199, 'a') + " " + QString(50, 'b')), QString(199, 'a'));
    // With the ending kept, 196 bytes remain for the rest: 195 letters and the blank. The blank is
    // then dropped, which leaves a name of 199 bytes.
    EXPECT_EQ(plainFileName(QString(195, 'a') + " " + QString(20, 'b') + ".pdf"), QString(195, 'a') + ".pdf");
    // Each line break character and tab becomes one blank and they are not merged, so CRLF gives
    // two.
    EXPECT_EQ(oneLine("a\r\nb\tc"), "a  b c");
}

TEST(ClientInboxParts, ParsesWhatTheMailHolds)
{
    const ParsedMail m = parsed(kAttachments);
    EXPECT_EQ(m.from, "Dora");
    // The text has no line end, because the CRLF in front of a boundary line belongs to the
    // boundary and not to the part.
    EXPECT_EQ(written(m, -1), "See \u00e4ttached");
    EXPECT_EQ(m.attachments.size(), 8u);
    // The parser passes on the name as the mail gives it. Reducing it to a plain file name is left
    // to plainFileName(), so code that uses this field directly must not take it for a path.
    EXPECT_EQ(m.attachments[0].name, "../../x");
    EXPECT_EQ(written(m, 0), "escape");
    EXPECT_EQ(written(m, 7), "dots");
    const ParsedMail bare = parsed("Subject: x\r\n\r\nbody");
    // A mail without a Date field has no date, rather than a default one.
    EXPECT_FALSE(bare.date);
    EXPECT_EQ(written(bare, -1), "body");
    // A text in another character set is written in UTF-8.
    EXPECT_EQ(written(parsed("Content-Type: text/plain; charset=ISO-8859-1\r\n\r\n\xe9t\xe9"), -1), "\u00e9t\u00e9");
    // An enclosed message is one attachment: the whole message.
    const ParsedMail enclosing = parsed("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                                        "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\ntext\r\n--b--\r\n");
    ASSERT_EQ(enclosing.attachments.size(), 1u);
    // The enclosed message carries no file name, so it is given this one.
    EXPECT_EQ(enclosing.attachments[0].name, "message.eml");
    EXPECT_TRUE(written(enclosing, 0).contains("Subject: inner")) << written(enclosing, 0).toStdString();
}

TEST(ClientInboxParts, HostsFindTheCommand)
{
    corvane::plugin::PluginLoader loader(corvane::plugin::pluginFolder(QStringLiteral(CORVANE_BIN_DIR)));
    // Loads the built plug-in the way a host does, by a lower-case name, instead of using the
    // command class directly as the other tests do.
    std::unique_ptr<corvane::plugin::Toolbox> tb = loader.create("clientinbox.Toolbox");
    ASSERT_TRUE(tb);
    tb->init();
    EXPECT_EQ(tb->info(), "Corvane Plugin: ClientInbox");
    EXPECT_EQ(tb->moduleInfo(1).Name, "ClientInbox");
    EXPECT_EQ(tb->moduleInfo(1).Cat, "Network");
    EXPECT_EQ(tb->moduleInfo(1).IconSmall, "is_clientinbox.ico");
    // A name that merely begins with the command's name is not accepted. The warning shows it in
    // capitals.
    tb->execute("ClientInboxes", {});
    EXPECT_EQ(tb->message(0).Message, "WARNING: Module [CLIENTINBOXES] is unknown!");
}

TEST(ClientInboxParts, Dialog)
{
    ClientInboxCommand command;
    // With no stored parameters the dialog starts from its defaults, and the result shows all
    // seven: only the directory and the delete flag differ from them, since those are what the
    // test changes.
    EXPECT_EQ(corvtest::answerSetup(command, "clientinbox", {}, "cmdSave",
                                    [](QWidget *dlg) {
                                        EXPECT_EQ(dlg->windowTitle(), "Edit Command: ClientInbox");
                                        EXPECT_EQ(dlg->findChild<QLineEdit *>("txtBodyFilename")->text(),
                                                  "Message.txt");
                                        EXPECT_TRUE(dlg->findChild<QCheckBox *>("chkSaveMessage")->isChecked());
                                        dlg->findChild<QLineEdit *>("txtAttDir")->setText("/srv/mail");
                                        dlg->findChild<QCheckBox *>("chkDeleteMail")->setChecked(true);
                                    }),
              (QStringList{"/srv/mail", "0", "0", "0", "Message.txt", "1", "1"}));
    // Parameters that are not touched come back exactly as they went in.
    EXPECT_EQ(corvtest::answerSetup(command, "ClientInbox", {"/in", "1", "1", "1", "b.txt", "0", "0"}, "cmdSave"),
              (QStringList{"/in", "1", "1", "1", "b.txt", "0", "0"}));
    // Cancel gives an empty list, which the last checks below also rely on as the sign that
    // nothing was stored.
    EXPECT_TRUE(corvtest::answerSetup(command, "ClientInbox", {"/in"}, "cmdCancel").isEmpty());
    // The folder browser starts at the box's text and fills the box.
    corvane::plugin::SetupHooks &hooks = corvane::plugin::setupHooks();
    // The hooks are shared by the whole process and the replacement refers to local variables of
    // this test. The copy is put back afterwards, or a later call would use variables that no
    // longer exist.
    const corvane::plugin::SetupHooks saved = hooks;
    QString title, start;
    hooks.browseForFolder = [&](const QString &t, const QString &current, QWidget *) {
        title = t;
        start = current;
        return QStringLiteral("/srv/chosen");
    };
    EXPECT_EQ(corvtest::answerSetup(command, "ClientInbox", {"/in"}, "cmdSave",
                                    [](QWidget *dlg) {
                                        dlg->findChild<QAbstractButton *>("cmdBrowseDestination")->click();
                                    })
                  .value(0),
              "/srv/chosen");
    hooks = saved;
    EXPECT_EQ(title, "Select Save Directory");
    EXPECT_EQ(start, "/in");
    // a missing directory or file name keeps the dialog open, nothing stored
    EXPECT_TRUE(corvtest::answerSetup(command, "ClientInbox", {}, "cmdSave").isEmpty());
    // The directory is given this time, so the emptied file name alone is what keeps Save from
    // storing anything.
    EXPECT_TRUE(corvtest::answerSetup(command, "ClientInbox", {"/in"}, "cmdSave", [](QWidget *dlg) {
                    dlg->findChild<QLineEdit *>("txtBodyFilename")->setText("");
                }).isEmpty());
}

} // namespace
