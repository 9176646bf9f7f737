// Incoming mail over IMAP or POP3 through libcurl: one connection (and one
// login) for a whole run, TLS required since the login sends a password,
// the host's events served while the server is waited for, and the mail
// floor on progress (MailAccount.h) kept by every request.
#pragma once

#include "MailAccount.h"

#include "platform/CurlSession.h"
#include "plugins/framework/ToolboxModule.h"

#include <QByteArray>
#include <QList>

namespace corvane::plugins::mail {

// What a server's reply may hold in memory: a list of messages (numbers or
// UIDs of far more messages than a run takes) and one whole message. A
// reply that would pass its limit ends the request with an error.
inline constexpr qsizetype kMaxListBytes = 1024 * 1024;
inline constexpr qsizetype kMaxMessageBytes = 32 * 1024 * 1024;

class Mailbox {
public:
    // Failures of every call below throw plugin::RunError with the reason
    // (never a password).
    Mailbox(plugin::Work &w, const IncomingAccount &account);
    ~Mailbox();

    // The messages of the inbox in the server's order (IMAP: UIDs of all or
    // of the unseen ones; POP3: message numbers, every one counts as new).
    QList<QByteArray> list(bool unreadOnly);
    // Writes the whole message as the server keeps it to fd, from where it
    // stands (so a message of any size the limit allows costs no memory).
    // IMAP marks it seen.
    void fetch(const QByteArray &id, int fd);
    // Takes the seen mark of a fetched message back (IMAP), for a message
    // that could not be saved: the next run of unread ones gets it again.
    // Failures are left unreported, the run's own error is told instead.
    void markUnseen(const QByteArray &id) noexcept;
    // Removes the listed messages from the inbox (IMAP: flagged deleted and
    // expunged; POP3: deleted when the session ends).
    void remove(const QList<QByteArray> &ids);
    // Logs out (IMAP LOGOUT, POP3 QUIT, which commits its deletions).
    void close();

private:
    // `what` names the reply in the refusal of one larger than `limit`. The
    // reply is returned, or written to fd when one is given.
    QByteArray request(const QByteArray &path, const QByteArray &command, qsizetype limit, const char *what,
                       bool body = true, int fd = -1);

    IncomingAccount account_;
    platform::CurlSession session_;
    QByteArray base_; // "imap://host:port/INBOX" or "pop3://host:port"
    QByteArray user_, password_;
};

} // namespace corvane::plugins::mail
