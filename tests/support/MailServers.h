// Mail servers on 127.0.0.1 for the mail tests, each on a free port.
#pragma once

#include "tests/support/LocalServer.h"

namespace corvtest {

// An aiosmtpd server writing every message it accepts to `folder` as N.eml
// (the bytes) and N.env (sender, then recipients, one a line). With a user
// ("name:password") it asks for a login; `slowSeconds` delays its answer
// to each recipient; `options` as smtp_server.py takes them (refusals).
struct SmtpServer : LocalServer {
    bool start(const QString &folder, const QString &user = {}, double slowSeconds = 0,
               const QStringList &options = {});
};

} // namespace corvtest

namespace corvtest {

// A POP3, IMAP or SMTP server (mail_hostile.py) that misbehaves as `mode`
// says there (a list of messages or a message that never ends, a trickled
// or missing answer); it speaks STARTTLS with a certificate made for it
// and writes the commands it reads to `log`.
class HostileMailServer : public LocalServer {
public:
    bool start(const QString &protocol, const QString &mode, const QString &log);
    // The server's certificate: a bundle to trust (CURL_CA_BUNDLE).
    QString certificate() const { return dir_.filePath(QStringLiteral("cert.pem")); }

private:
    QTemporaryDir dir_;
};

// A dovecot IMAP and POP3 server on two free ports over a Maildir of its
// own, with one user of a passwd file. It speaks TLS (STARTTLS) with a
// certificate made for it, refuses logins without TLS, and runs in the
// foreground until the fixture ends it by its process id. Works for root
// (the mail then belongs to the dovecot user) and for any other user.
class MailboxServer {
public:
    ~MailboxServer();
    bool start(const QString &user, const QString &password);
    int imapPort() const { return imap_; }
    int pop3Port() const { return pop3_; }
    // The server's certificate: a bundle to trust (CURL_CA_BUNDLE).
    QString certificate() const { return dir_.filePath(QStringLiteral("cert.pem")); }
    QString failure() const { return failure_; }

    // Puts a message into the inbox, unread or already seen.
    void deliver(const QByteArray &message, bool seen = false);
    // How many messages the inbox holds.
    int count() const;

private:
    QString maildir() const { return dir_.filePath(QStringLiteral("mail/Maildir")); }
    QTemporaryDir dir_;
    QProcess process_;
    int imap_ = 0, pop3_ = 0;
    int delivered_ = 0;
    uint uid_ = 0, gid_ = 0;
    QString failure_;
};

} // namespace corvtest
