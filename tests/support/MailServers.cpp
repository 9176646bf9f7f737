/*
 * Starts mail servers for tests and fills and counts a mailbox on disk. The SMTP and misbehaving
 * servers are scripts launched through LocalServer, while MailboxServer runs dovecot itself: it
 * prepares folders, owner, certificate, password file and configuration in its temporary folder,
 * then launches the daemon and waits for both ports. The user and group ids chosen in start() are
 * used again by deliver(), so start() has to succeed first. Messages are placed straight into the
 * Maildir and counted there, without a mail protocol.
 */
#include "tests/support/MailServers.h"

namespace corvtest {

bool SmtpServer::start(const QString &folder, const QString &user, double slowSeconds, const QStringList &options)
{
    QStringList args{QStringLiteral(CORVANE_SOURCE_DIR "/tests/support/smtp_server.py"), QStringLiteral("--dir"),
                     folder};
    if (!user.isEmpty())
        args << QStringLiteral("--user") << user;
    if (slowSeconds > 0)
        args << QStringLiteral("--slow") << QString::number(slowSeconds);
    return LocalServer::start(QStringLiteral("/usr/bin/python3"), args + options);
}

} // namespace corvtest

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace corvtest {

namespace {

bool writeText(const QString &path, const QByteArray &text)
{
    // True only when the file opened and took every byte; an existing file is replaced.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A certificate for 127.0.0.1 with its key, as cert.pem and key.pem in dir.
bool makeCertificate(const QString &d, QString *failure)
{
    QProcess openssl;
    // Clients connect by address, so the certificate names the IP as a subject alternative name.
    // The key is left without a passphrase because no one is there to type one when a server loads
    // it.
    openssl.start(QStringLiteral("/usr/bin/openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", d + "/key.pem",
                   "-out", d + "/cert.pem"});
    // The wait also returns false when openssl could not be started or is still running after 30
    // seconds.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        *failure = QStringLiteral("openssl made no certificate: ") + QString::fromUtf8(openssl.readAllStandardError());
        return false;
    }
    return true;
}

bool accepts(int port)
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    return probe.waitForConnected(200);
}

} // namespace

MailboxServer::~MailboxServer()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // SIGTERM lets the master end its own children.
    ::kill(pid_t(process_.processId()), SIGTERM);
    // SIGKILL is the last resort after five seconds, since it gives the master no chance to end
    // its children.
    if (!process_.waitForFinished(5000)) {
        ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }
}

bool MailboxServer::start(const QString &user, const QString &password)
{
    if (!dir_.isValid()) {
        failure_ = QStringLiteral("no temporary folder");
        return false;
    }
    const QString d = dir_.path();
    const bool root = ::geteuid() == 0;
    // Dovecot's login processes never run as root: as root they run as its
    // own users, which must reach the sockets and the mail.
    QByteArray loginUser, internalUser;
    // As root two separate accounts are needed, and both must exist before anything is written.
    // Otherwise the current user plays both roles, because only root can switch to another
    // account.
    if (root) {
        const passwd *login = ::getpwnam("dovenull"), *internal = ::getpwnam("dovecot");
        if (!login || !internal) {
            failure_ = QStringLiteral("the users dovenull and dovecot are missing");
            return false;
        }
        loginUser = "dovenull";
        internalUser = "dovecot";
        uid_ = internal->pw_uid;
        gid_ = internal->pw_gid;
        // A temporary folder is open to its creator alone; dovecot's users must be able to pass
        // through it to the sockets and the mail.
        QFile::setPermissions(d, QFileDevice::Permissions(0x7755));
    } else {
        const passwd *me = ::getpwuid(::geteuid());
        if (!me) {
            failure_ = QStringLiteral("this user has no name");
            return false;
        }
        loginUser = internalUser = me->pw_name;
        uid_ = ::geteuid();
        gid_ = ::getegid();
    }
    const group *g = ::getgrgid(gid_);
    // A group id without an entry falls back to the user's name, so the configuration still names
    // some group.
    const QByteArray groupName = g ? QByteArray(g->gr_name) : internalUser;
    for (const char *sub : {"base", "state", "mail/Maildir/new", "mail/Maildir/cur", "mail/Maildir/tmp"})
        QDir().mkpath(d + QLatin1Char('/') + QLatin1String(sub));
    if (root) {
        // The folders were just created by root, and chown does not descend, so each level is
        // handed over by itself.
        for (const char *sub : {"mail", "mail/Maildir", "mail/Maildir/new", "mail/Maildir/cur", "mail/Maildir/tmp"})
            if (::chown(QFile::encodeName(d + QLatin1Char('/') + QLatin1String(sub)).constData(), uid_, gid_) != 0) {
                failure_ = QStringLiteral("cannot hand the mail folder to dovecot");
                return false;
            }
    }

    // The certificate and the password file have to exist before dovecot starts, as the
    // configuration refers to both by path.
    if (!makeCertificate(d, &failure_))
        return false;
    // User "ann" with password "pw" gives the line "ann:{PLAIN}pw"; the prefix tells dovecot that
    // the password is stored as it is.
    writeText(d + "/passwd", user.toUtf8() + ":{PLAIN}" + password.toUtf8() + "\n");

    imap_ = freePort();
    // freePort() keeps no reservation, so a second call may return the same number; the loop
    // repeats until the two protocols have different ports.
    do
        pop3_ = freePort();
    while (pop3_ == imap_);
    const QByteArray dd = d.toUtf8();
    // Each path points into the temporary folder, and the instance name is built from the process
    // id and the IMAP port, which keeps this server apart from other dovecots. Port 0 turns off
    // the imaps and pop3s listeners, so TLS is reached by STARTTLS on the two plain ports. The
    // lowest valid ids are 0 so that no user or group id is refused as too small.
    const QByteArray config =
        "base_dir = " + dd + "/base\n"
        "state_dir = " + dd + "/state\n"
        "log_path = " + dd + "/dovecot.log\n"
        "instance_name = corvtest-" + QByteArray::number(::getpid()) + "-" + QByteArray::number(imap_) + "\n"
        "listen = 127.0.0.1\n"
        "protocols = imap pop3\n"
        "ssl = required\n"
        "ssl_cert = <" + dd + "/cert.pem\n"
        "ssl_key = <" + dd + "/key.pem\n"
        "disable_plaintext_auth = yes\n"
        "auth_mechanisms = plain login\n"
        "auth_failure_delay = 0\n"
        "passdb {\n  driver = passwd-file\n  args = " + dd + "/passwd\n}\n"
        "userdb {\n  driver = static\n  args = uid=" + QByteArray::number(uid_) + " gid=" + QByteArray::number(gid_) +
        " home=" + dd + "/mail\n}\n"
        "mail_location = maildir:~/Maildir\n"
        "first_valid_uid = 0\nfirst_valid_gid = 0\n"
        "pop3_uidl_format = %08Xu%08Xv\n"
        "default_login_user = " + loginUser + "\n"
        "default_internal_user = " + internalUser + "\n"
        "default_internal_group = " + groupName + "\n"
        // No chroot: only root may take one.
        "service anvil {\n  chroot =\n}\n"
        "service imap-login {\n  chroot =\n  inet_listener imap {\n    port = " + QByteArray::number(imap_) +
        "\n  }\n  inet_listener imaps {\n    port = 0\n  }\n}\n"
        "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    port = " + QByteArray::number(pop3_) +
        "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n}\n"
        "service stats {\n  unix_listener stats-reader {\n    user = " + internalUser +
        "\n  }\n  unix_listener stats-writer {\n    user = " + internalUser + "\n  }\n}\n";
    writeText(d + "/dovecot.conf", config);

    process_.setProcessChannelMode(QProcess::MergedChannels);
    // -F keeps dovecot in the foreground, so the process id held by process_ is the master's, the
    // one the destructor signals.
    process_.start(QStringLiteral("/usr/sbin/dovecot"), {"-F", "-c", d + "/dovecot.conf"});
    if (!process_.waitForStarted(10000)) {
        failure_ = QStringLiteral("dovecot did not start: ") + process_.errorString();
        return false;
    }
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        // Both listeners must answer, since one may be ready before the other.
        if (accepts(imap_) && accepts(pop3_))
            return true;
        process_.waitForFinished(50);
    }
    // Errors from before the log is opened appear on the process output and later ones in the log
    // file, so the failure text joins both.
    QFile log(d + "/dovecot.log");
    log.open(QIODevice::ReadOnly);
    failure_ = QStringLiteral("dovecot did not listen: ") + QString::fromUtf8(process_.readAll() + log.readAll());
    return false;
}

bool HostileMailServer::start(const QString &protocol, const QString &mode, const QString &log)
{
    QString failure;
    // The certificate comes first, because the script is given the paths of both files on its
    // command line.
    if (!dir_.isValid() || !makeCertificate(dir_.path(), &failure))
        return false;
    return LocalServer::start(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(CORVANE_SOURCE_DIR "/tests/support/mail_hostile.py"), "--protocol",
                               protocol, "--mode", mode, "--cert", certificate(), "--key",
                               dir_.filePath(QStringLiteral("key.pem")), "--log", log});
}

void MailboxServer::deliver(const QByteArray &message, bool seen)
{
    // The counter makes each name unique within this fixture and raises its leading number: the
    // first two messages start with 1700000000.M0 and 1700000001.M1.
    const QString name =
        QStringLiteral("%1.M%2P%3.corvtest").arg(1700000000 + delivered_).arg(delivered_).arg(::getpid());
    ++delivered_;
    // The message is written under tmp and then renamed, so the server never finds a half-written
    // one. In a Maildir, ":2,S" in cur marks a message as seen, and a file in new is unread.
    const QString temp = maildir() + "/tmp/" + name;
    const QString final = seen ? maildir() + "/cur/" + name + ":2,S" : maildir() + "/new/" + name;
    writeText(temp, message);
    // As root the mail belongs to the dovecot user; a failure shows in the test.
    if (uid_ != ::geteuid() && ::chown(QFile::encodeName(temp).constData(), uid_, gid_) != 0)
        return;
    ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(final).constData());
}

int MailboxServer::count() const
{
    // A message moved from new to cur by the server is still counted once; files in tmp are not
    // counted yet.
    return int(QDir(maildir() + "/new").entryList(QDir::Files).size() +
               QDir(maildir() + "/cur").entryList(QDir::Files).size());
}

} // namespace corvtest
