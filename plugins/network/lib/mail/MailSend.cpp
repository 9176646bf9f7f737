#include "MailSend.h"

#include "MailAccount.h"
#include "NetworkShell.h"
#include "ServerName.h"

#include "core/FileSystem.h"
#include "core/LogText.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace corvane::plugins::mail {

using corvane::plugin::network::hostServe;

namespace {

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Printable ASCII only: a header can carry it as it is.
bool plainText(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return false;
    return true;
}

QByteArray quoted(QByteArray text)
{
    text.replace('\\', "\\\\");
    text.replace('"', "\\\"");
    return '"' + text + '"';
}

// A header text: plain ASCII as it is, anything else as an encoded word.
QByteArray headerText(const QString &text)
{
    if (plainText(text))
        return text.toUtf8();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// "Name" <address>, the name quoted or encoded.
QByteArray mailbox(const QString &name, const QString &address)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return "<" + address.toUtf8() + ">";
    const QByteArray shown = plainText(n) ? quoted(n.toUtf8()) : headerText(n);
    return shown + " <" + address.toUtf8() + ">";
}

// An attachment's name as readers take it back exactly. A name of plain
// ASCII is a quoted string. Any other (other characters, control
// characters of a file name) is written as RFC 2231 gives it, in pieces of
// a short line each, for readers of today, and as RFC 2047 encoded words in
// Content-Type's name, for older ones.
QList<QByteArray> attachmentHeaders(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    if (plainText(name))
        return {"Content-Type: application/octet-stream", "Content-Disposition: attachment; filename=" + quoted(utf8)};
    static const char hex[] = "0123456789ABCDEF";
    QByteArrayList pieces{"UTF-8''"};
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        // A reader may decode each piece apart: no character is split.
        if (pieces.last().size() >= 60 && (c & 0xc0) != 0x80)
            pieces << QByteArray();
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            (c != 0 && std::strchr("!#$&+-.^_`|~", c))) {
            pieces.last() += char(c);
        } else {
            pieces.last() += '%';
            pieces.last() += hex[c >> 4];
            pieces.last() += hex[c & 15];
        }
    }
    QByteArray disposition = "Content-Disposition: attachment";
    for (qsizetype i = 0; i < pieces.size(); ++i)
        disposition += ";\r\n filename*" + (pieces.size() > 1 ? QByteArray::number(i) + '*' : QByteArray()) + '=' +
                       pieces[i];
    // Encoded words of at most 75 characters, none splitting a character.
    QByteArrayList words;
    for (qsizetype at = 0; at < utf8.size();) {
        qsizetype end = std::min(at + 45, utf8.size());
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xc0) == 0x80)
            --end;
        words << "=?UTF-8?B?" + utf8.mid(at, end - at).toBase64() + "?=";
        at = end;
    }
    return {"Content-Type: application/octet-stream;\r\n name=\"" + words.join("\r\n ") + '"', disposition};
}

bool validAddress(const QString &address)
{
    static const QRegularExpression re(QStringLiteral("^[^\\s<>(),;:\"\\[\\]\\\\]+@[^\\s<>(),;:\"\\[\\]\\\\@]+$"));
    return re.match(address).hasMatch();
}

// The server's replies as curl passes them on (each reply line goes to the
// header function), kept to tell why a send failed: the last refusal (4xx
// or 5xx) that no answer but the goodbye's (221) followed, its lines joined
// by blanks. A reply of many lines is kept as its head and its tail, small
// enough that the log line telling it needs no cut of its own; the log
// escapes what it holds.
class ServerReply {
public:
    // Every form of `password` the login may have sent is put out of sight
    // in each line as it comes, before a line can be cut in two.
    ServerReply(const QString &user, const QString &password)
    {
        if (password.isEmpty())
            return;
        const QByteArray p = password.toUtf8();
        secrets_ = {p, p.toBase64(), ('\0' + user.toUtf8() + '\0' + p).toBase64()};
    }

    static size_t take(char *data, size_t size, size_t n, void *self)
    {
        static_cast<ServerReply *>(self)->add(QByteArray(data, qsizetype(size * n)).trimmed());
        return size * n;
    }

    // The refusal; empty when there is none.
    QString refusal() const { return QString::fromUtf8(refusal_); }

private:
    static constexpr qsizetype kHeadBytes = kLogHeadChars / 2;
    static constexpr qsizetype kTailBytes = kLogTailChars / 2;

    void add(QByteArray line)
    {
        for (const QByteArray &secret : secrets_)
            line.replace(secret, "*****");
        if (ended_) {
            head_.clear();
            tail_.clear();
            leftOut_ = 0;
        }
        const QByteArray piece = (ended_ ? QByteArray() : QByteArray(" ")) + line;
        const qsizetype toHead = std::min(piece.size(), kHeadBytes - head_.size());
        head_ += piece.left(toHead);
        tail_ += piece.mid(toHead);
        if (tail_.size() > kTailBytes) {
            leftOut_ += tail_.size() - kTailBytes;
            tail_.remove(0, tail_.size() - kTailBytes);
        }
        // "250-..." goes on, "250 ..." (or "250") ends the reply.
        ended_ = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                 (line.size() == 3 || line[3] == ' ');
        // The goodbye's answer may come before curl stops listening.
        if (!ended_ || line.startsWith("221"))
            return;
        if (line[0] == '4' || line[0] == '5')
            refusal_ = leftOut_ == 0 ? head_ + tail_ : head_ + leftOutMarker(leftOut_).toUtf8() + tail_;
        else
            refusal_.clear();
    }

    QByteArrayList secrets_;
    QByteArray head_, tail_, refusal_;
    qsizetype leftOut_ = 0;
    bool ended_ = true;
};

QStringList addressList(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString a = part.trimmed();
        if (!a.isEmpty())
            out << a;
    }
    return out;
}

} // namespace

std::optional<Letter> composeLetter(const Outgoing &m, const QDateTime &now, QString *error)
{
    auto refuse = [&](const QString &why) -> std::optional<Letter> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // A line break in a header value would start a header of its own (or,
    // in an address, an SMTP command): such a mail is not sent.
    for (const QString *v : {&m.senderName, &m.senderAddress, &m.toName, &m.to, &m.ccName, &m.cc, &m.bcc, &m.subject})
        if (hasLineBreak(*v))
            return refuse(QStringLiteral("a header field holds a line break"));

    Letter l;
    l.from = m.senderAddress.trimmed();
    if (!validAddress(l.from))
        return refuse(QStringLiteral("invalid sender address [%1]").arg(l.from));
    const QStringList to = addressList(m.to), cc = addressList(m.cc), bcc = addressList(m.bcc);
    for (const QString &a : to + cc + bcc)
        if (!validAddress(a))
            return refuse(QStringLiteral("invalid recipient address [%1]").arg(a));
    if (to.isEmpty() && cc.isEmpty() && bcc.isEmpty())
        return refuse(QStringLiteral("no recipient"));
    l.recipients = to + cc + bcc;

    auto join = [](const QString &name, const QStringList &list) {
        QByteArrayList parts;
        for (int i = 0; i < list.size(); ++i)
            parts << mailbox(i == 0 ? name : QString(), list[i]);
        return parts.join(", ");
    };
    const int offset = now.offsetFromUtc();
    l.headers << "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toUtf8()
                     + QString::asprintf("%c%02d%02d", offset >= 0 ? '+' : '-', qAbs(offset) / 3600,
                                            qAbs(offset) % 3600 / 60).toUtf8();
    l.headers << "From: " + mailbox(m.senderName, l.from);
    if (!to.isEmpty())
        l.headers << "To: " + join(m.toName, to);
    if (!cc.isEmpty())
        l.headers << "Cc: " + join(m.ccName, cc);
    l.headers << "Subject: " + headerText(m.subject);
    l.headers << "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + "@corvane>";
    switch (m.priority) {
    case 1: l.headers << "X-Priority: 1 (Highest)" << "Importance: High"; break;
    case 3: l.headers << "X-Priority: 3 (Normal)" << "Importance: Normal"; break;
    case 5: l.headers << "X-Priority: 5 (Lowest)" << "Importance: Low"; break;
    default: break;
    }
    if (m.receipt)
        l.headers << "Disposition-Notification-To: " + mailbox(m.senderName, l.from);
    return l;
}

std::optional<QString> sendMail(plugin::Work &w, const Outgoing &mail)
{
    QString why;
    const auto server = network::parseServerName(mail.server, 25, &why);
    if (!server)
        return QStringLiteral("%1 [%2]").arg(why, mail.server);
    const std::optional<Letter> composed = composeLetter(mail, QDateTime::currentDateTime(), &why);
    if (!composed)
        return why;
    const Letter &letter = *composed;
    bool attachmentIsFolder = false;
    if (!mail.attachment.isEmpty()
        && (!corvane::fs::pathExists(mail.attachment, &attachmentIsFolder) || attachmentIsFolder))
        return QStringLiteral("attachment [%1] not found").arg(mail.attachment);

    platform::CurlSession session(hostServe(w));
    session.setFloor(plugin::network::serverFloor());
    CURL *h = session.handle();
    const QString host = server->host.contains(QLatin1Char(':')) ? QLatin1Char('[') + server->host + QLatin1Char(']')
                                                                  : server->host;
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(host).arg(server->port).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // STARTTLS whenever the server offers it; a password never goes out
    // over a connection without it.
    curl_easy_setopt(h, CURLOPT_USE_SSL, mail.login ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
    useCertificateBundle(h);
    const QByteArray user = mail.user.toUtf8(), password = mail.password.toUtf8();
    if (mail.login) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }
    const QByteArray from = "<" + letter.from.toUtf8() + ">";
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    struct curl_slist *rcpt = nullptr, *headers = nullptr;
    QByteArrayList keep;
    for (const QString &r : letter.recipients) {
        keep << "<" + r.toUtf8() + ">";
        rcpt = curl_slist_append(rcpt, keep.last().constData());
    }
    for (const QByteArray &hl : letter.headers)
        headers = curl_slist_append(headers, hl.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    curl_mime *mime = curl_mime_init(h);
    curl_mimepart *body = curl_mime_addpart(mime);
    const QByteArray text = mail.text.toUtf8();
    curl_mime_data(body, text.constData(), size_t(text.size()));
    curl_mime_type(body, mail.html ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8");
    curl_mime_encoder(body, "quoted-printable");
    if (!mail.attachment.isEmpty()) {
        curl_mimepart *file = curl_mime_addpart(mime);
        const QByteArray path = corvane::fs::encodeName(mail.attachment);
        curl_mime_filedata(file, path.constData());
        // The part's own headers name it (curl would write the name's bytes
        // as they are).
        struct curl_slist *named = nullptr;
        for (const QByteArray &line : attachmentHeaders(mail.attachmentName.isEmpty()
                                                            ? QFileInfo(mail.attachment).fileName()
                                                            : mail.attachmentName))
            named = curl_slist_append(named, line.constData());
        curl_mime_headers(file, named, 1);
        curl_mime_encoder(file, "base64");
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
    // An answer the server holds back is awaited no longer than this; the
    // floor gives up a server that is silent or trickles sooner.
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
    ServerReply reply(mail.user, mail.login ? mail.password : QString());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, ServerReply::take);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &reply);
    const platform::CurlSession::Result r = session.perform();
    session.close();
    curl_mime_free(mime);
    curl_slist_free_all(rcpt);
    curl_slist_free_all(headers);
    // Success only when the server took the mail (its answer to the end of
    // the data); anything else failed, whatever became of the goodbye.
    if (r.ok)
        return std::nullopt;
    if (r.code == CURLE_USE_SSL_FAILED && mail.login)
        return QStringLiteral("the server offers no TLS, and the password is not sent without it");
    why = r.description.isEmpty() ? QStringLiteral("the send did not complete") : r.description;
    const QString refusal = reply.refusal();
    if (!refusal.isEmpty()) {
        // curl gives a refused end of the data no words of its own.
        if (why == QString::fromUtf8(curl_easy_strerror(r.code)))
            why = QStringLiteral("the mail was not accepted");
        why += QStringLiteral(", the server answered [%1]").arg(refusal);
    }
    return why;
}

} // namespace corvane::plugins::mail
