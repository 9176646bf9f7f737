/*
 * Works on an IMAP or POP3 inbox through one curl session. Each operation goes through
 * Mailbox::request, which sets the handle's options, runs the transfer and turns failures into
 * exceptions, while collect passes the reply to memory or a file under a byte limit. Callers list
 * first, then fetch, and remove last: the POP3 size check in fetch uses the sizes that list
 * stored, and a POP3 removal ends the session in which the message numbers hold.
 */
#include "MailFetch.h"

#include "NetworkShell.h"
#include "ServerName.h"

#include "core/FileSystem.h"

#include <cerrno>
#include <unistd.h>

namespace corvane::plugins::mail {

using plugin::RunError;

namespace {

// A reply held in memory or written to a file, up to a limit: answering
// less than it was given ends the transfer once the reply would pass it.
struct Reply {
    QByteArray bytes;
    int fd = -1; // the file it goes to, if any
    // Bytes taken so far, counted for a file too, where the bytes member stays empty.
    qsizetype size = 0;
    qsizetype limit = 0;
    bool tooLong = false;
    int writeError = 0;
};

// Curl's write callback. A short count makes curl abort with a general write error, so tooLong and
// writeError carry the real reason back to request.
size_t collect(char *data, size_t size, size_t count, void *out)
{
    auto *reply = static_cast<Reply *>(out);
    const qsizetype n = qsizetype(size * count);
    // Subtracting avoids an overflowing sum, as size never passes limit. A reply of exactly the
    // limit fits: with limit 10 and size 8, 2 more bytes are taken and 3 are refused.
    if (n > reply->limit - reply->size) {
        reply->tooLong = true;
        return 0;
    }
    if (reply->fd < 0) {
        reply->bytes.append(data, n);
    } else {
        // One write may take fewer bytes than asked, so the loop goes on from done; an interrupted
        // call is simply repeated.
        for (qsizetype done = 0; done < n;) {
            const ssize_t w = ::write(reply->fd, data + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                reply->writeError = errno;
                return 0;
            }
            done += w;
        }
    }
    reply->size += n;
    return size * count;
}

QString sizeText(qsizetype bytes)
{
    // The shift rounds down: 1536 KiB reads as "1 MiB".
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MiB").arg(bytes >> 20) : QStringLiteral("%1 KiB").arg(bytes >> 10);
}

QString tooLarge(const char *what, qsizetype limit)
{
    return QStringLiteral("the server's %1 is larger than %2: refused").arg(QLatin1String(what), sizeText(limit));
}

// "1,2,3,7" written as "1:3,7", for commands that name many messages.
QByteArray uidSet(const QList<QByteArray> &ids)
{
    // Only neighbours in the list are joined, so ascending ids give the shortest set: 3, 1, 2
    // becomes "3,1:2", still correct but longer than "1:3".
    QByteArray out;
    for (qsizetype i = 0; i < ids.size();) {
        qsizetype j = i;
        while (j + 1 < ids.size() && ids[j + 1].toLongLong() == ids[j].toLongLong() + 1)
            ++j;
        if (!out.isEmpty())
            out += ',';
        out += ids[i];
        if (j > i)
            out += ':' + ids[j];
        i = j + 1;
    }
    return out;
}

bool isNumber(const QByteArray &word)
{
    if (word.isEmpty())
        return false;
    for (const char c : word)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

Mailbox::Mailbox(plugin::Work &w, const IncomingAccount &account)
    : account_(account), session_(plugin::network::hostServe(w))
{
    session_.setFloor(plugin::network::serverFloor());
    const bool imap = account.protocol == IncomingAccount::Protocol::Imap;
    QString why;
    const auto server = network::parseServerName(account.server, imap ? 143 : 110, &why);
    if (!server)
        throw RunError(QStringLiteral("%1 [%2]").arg(why, account.server));
    const QString host = server->host.contains(QLatin1Char(':')) ? QLatin1Char('[') + server->host + QLatin1Char(']')
                                                                  : server->host;
    base_ = QStringLiteral("%1://%2:%3").arg(imap ? "imap" : "pop3", host).arg(server->port).toUtf8();
    if (imap)
        base_ += "/INBOX";
    user_ = account.user.toUtf8();
    password_ = account.password.toUtf8();
}

Mailbox::~Mailbox() { close(); }

QByteArray Mailbox::request(const QByteArray &path, const QByteArray &command, qsizetype limit, const char *what,
                            MailboxAsk ask)
{
    // The custom command and NOBODY are set below only when needed and never unset, so the
    // previous request's options must be dropped first.
    session_.reset();
    CURL *h = session_.handle();
    const QByteArray url = base_ + path;
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // The login always sends a password: never without TLS.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    useCertificateBundle(h);
    curl_easy_setopt(h, CURLOPT_USERNAME, user_.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password_.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
    // Without a command curl takes it from the URL: over POP3 "/" lists the messages and "/5"
    // retrieves message 5.
    if (!command.isEmpty())
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, command.constData());
    // DELE and QUIT get one-line answers; without this curl would wait for a body that never
    // comes.
    if (!ask.body)
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    Reply out;
    out.fd = ask.fd;
    out.limit = limit;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
    const platform::CurlSession::Result r = session_.perform(ask.goodbye);
    // Each of these leaves the connection mid-reply: it goes with the
    // failure.
    if (out.tooLong) {
        // Tested before r.ok, since curl's own error would not say that the limit was the cause.
        close();
        if (ask.refuseAlone)
            throw MailRefused(tooLarge(what, limit));
        throw RunError(tooLarge(what, limit));
    }
    if (out.writeError) {
        close();
        throw RunError(QStringLiteral("the %1 cannot be written to a temporary file: %2")
                           .arg(QLatin1String(what), corvane::fs::errorText(out.writeError)));
    }
    if (r.stalled) {
        close();
        throw RunError(r.description);
    }
    // The session is not closed here, so after a refused command, such as UID EXPUNGE in remove,
    // the fallback can still use it.
    if (!r.ok) {
        if (r.code == CURLE_USE_SSL_FAILED)
            throw RunError(QStringLiteral("the server offers no TLS, and the password is not sent without it"));
        throw RunError(r.description);
    }
    // Empty when the reply went to a file.
    return std::move(out.bytes);
}

QList<QByteArray> Mailbox::list(bool unreadOnly)
{
    QList<QByteArray> ids;
    if (account_.protocol == IncomingAccount::Protocol::Imap) {
        const QByteArray answer = request({}, unreadOnly ? "UID SEARCH UNSEEN" : "UID SEARCH ALL", kMaxListBytes,
                                         "list of messages");
        for (const QByteArray &line : answer.split('\n')) {
            // "* SEARCH 12 4" gives two ids, a bare "* SEARCH" none, and several such lines add
            // up.
            const QList<QByteArray> words = line.trimmed().split(' ');
            if (words.size() < 2 || words[0] != "*" || words[1].toUpper() != "SEARCH")
                continue;
            for (qsizetype i = 2; i < words.size(); ++i)
                if (isNumber(words[i]))
                    ids << words[i];
        }
        // Compared as numbers, since as text "10" would come before "9"; uidSet can then join
        // runs.
        std::sort(ids.begin(), ids.end(),
                  [](const QByteArray &a, const QByteArray &b) { return a.toLongLong() < b.toLongLong(); });
    } else {
        // LIST: one "number size" line per message.
        listedSize_.clear();
        for (const QByteArray &line : request("/", {}, kMaxListBytes, "list of messages").split('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            // A blank line still splits into one empty word, so words[0] exists and isNumber turns
            // it down.
            if (!isNumber(words[0]))
                continue;
            ids << words[0];
            // A message without a readable size is still listed; fetch then finds 0 for it and
            // leaves the limit to request.
            if (words.size() > 1 && isNumber(words[1]))
                listedSize_.insert(words[0], words[1].toLongLong());
        }
    }
    return ids;
}

void Mailbox::fetch(const QByteArray &id, int fd)
{
    if (account_.protocol == IncomingAccount::Protocol::Imap) {
        request("/;UID=" + id, {}, kMaxMessageBytes, "message", {.fd = fd, .refuseAlone = true});
        return;
    }
    if (listedSize_.value(id) > kMaxMessageBytes)
        throw MailRefused(tooLarge("message", kMaxMessageBytes));
    request("/" + id, {}, kMaxMessageBytes, "message", {.fd = fd});
}

void Mailbox::markUnseen(const QByteArray &id) noexcept
{
    if (account_.protocol != IncomingAccount::Protocol::Imap)
        return;
    // An exception leaving a noexcept function would end the whole program.
    try {
        request({}, "UID STORE " + id + " -FLAGS.SILENT (\\Seen)", kMaxListBytes, "reply");
    } catch (const std::exception &) {
    }
}

void Mailbox::remove(const QList<QByteArray> &ids)
{
    if (account_.protocol == IncomingAccount::Protocol::Pop3) {
        // DELE does not renumber the other messages within the session, so the remaining ids stay
        // right throughout the loop.
        for (const QByteArray &id : ids)
            request("/" + id, "DELE", kMaxListBytes, "reply", {.body = false});
        // The marked messages go as the session ends: the answer to its
        // goodbye says they did.
        request({}, "QUIT", kMaxListBytes, "reply", {.body = false, .goodbye = true});
        close();
        return;
    }
    // In slices, so that no command line grows without bound.
    constexpr qsizetype kSlice = 500;
    // 1200 ids go as 500, 500 and 200; an empty list sends nothing.
    for (qsizetype i = 0; i < ids.size(); i += kSlice) {
        const QByteArray set = uidSet(ids.mid(i, kSlice));
        request({}, "UID STORE " + set + " +FLAGS.SILENT (\\Deleted)", kMaxListBytes, "reply");
        // Only these messages go; a server without UID EXPUNGE expunges
        // whatever the mailbox holds flagged as deleted.
        try {
            request({}, "UID EXPUNGE " + set, kMaxListBytes, "reply");
        } catch (const RunError &) {
            // If this fails too, the error leaves remove and later slices stay unflagged.
            request({}, "EXPUNGE", kMaxListBytes, "reply");
        }
    }
}

// Can run twice, as after a POP3 removal the destructor closes again.
void Mailbox::close() { session_.close(); }

} // namespace corvane::plugins::mail
