// Incoming mail over IMAP or POP3 through libcurl: one connection (and one
// login) for a whole run, TLS required since the login sends a password,
// the host's events served while the server is waited for, and the floor
// on progress of every server connection (serverFloor, NetworkShell.h)
// kept by every request.
#pragma once

#include "MailAccount.h"

#include "platform/CurlSession.h"
#include "plugins/framework/ToolboxModule.h"

#include <QByteArray>
#include <QHash>
#include <QList>

namespace corvane::plugins::mail {

// What a server's reply may hold in memory: a list of messages (numbers or
// UIDs of far more messages than a run takes) and one whole message. A
// reply that would pass its limit ends the request with an error.
inline constexpr qsizetype kMaxListBytes = 1024 * 1024;
inline constexpr qsizetype kMaxMessageBytes = 32 * 1024 * 1024;

// A message that the bounds of one mail refuse (too large to fetch, too
// costly to read): the run leaves it on the server and goes on.
class MailRefused : public plugin::RunError {
public:
    using RunError::RunError;
};

// How a mailbox asks the server one thing.
struct MailboxAsk {
    bool body = true;         // the reply holds a body (a list, a message)
    int fd = -1;              // where the body goes; none: returned
    bool refuseAlone = false; // a reply past the limit throws MailRefused
    bool goodbye = false;     // the request is the goodbye; its answer counts
};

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
    // IMAP marks it seen. A message past the limit throws MailRefused: over
    // POP3 when the list says so, before it is asked for; over IMAP when it
    // comes (the connection goes with the reply cut off, and the next call
    // opens another: UIDs stay). A POP3 message that comes past the limit
    // though the list gave less is a plain failure: numbers hold only
    // within one session, and the session is gone with the reply.
    void fetch(const QByteArray &id, int fd);
    // Takes the seen mark of a fetched message back (IMAP), for a message
    // that could not be saved: the next run of unread ones gets it again.
    // Failures are left unreported, the run's own error is told instead.
    void markUnseen(const QByteArray &id) noexcept;
    // Removes the listed messages from the inbox (IMAP: flagged deleted and
    // expunged; POP3: marked and then the session ended, which deletes
    // them, its answer awaited). Over POP3 nothing can follow it.
    void remove(const QList<QByteArray> &ids);
    // Logs out (IMAP LOGOUT, POP3 QUIT, which commits its deletions).
    void close();

private:
    // `what` names the reply in the refusal of one larger than `limit`.
    QByteArray request(const QByteArray &path, const QByteArray &command, qsizetype limit, const char *what,
                       MailboxAsk ask = {});

    IncomingAccount account_;
    platform::CurlSession session_;
    QByteArray base_; // "imap://host:port/INBOX" or "pop3://host:port"
    QByteArray user_, password_;
    // POP3: the size the list gave each message.
    QHash<QByteArray, qint64> listedSize_;
};

} // namespace corvane::plugins::mail
