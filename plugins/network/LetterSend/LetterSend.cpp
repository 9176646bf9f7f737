#include "LetterSend.h"

#include "ServerName.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace corvane::plugins::lettersend {

using corvane::plugin::network::hostServe;
using corvane::plugin::network::networkIdentity;

Identity LetterSendCommand::identity() const
{
    return networkIdentity(QStringLiteral("LetterSend"));
}

int priorityCode(const QString &text, int current)
{
    if (text.compare(QLatin1String("Normal"), Qt::CaseInsensitive) == 0)
        return 3;
    if (text.compare(QLatin1String("High"), Qt::CaseInsensitive) == 0)
        return 1;
    if (text.compare(QLatin1String("Low"), Qt::CaseInsensitive) == 0)
        return 5;
    return current;
}

namespace {

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// A header text: plain ASCII as it is, anything else as an encoded word.
QByteArray headerText(const QString &text)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (ascii)
        return text.toUtf8();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// "Name" <address>, the name quoted or encoded.
QByteArray mailbox(const QString &name, const QString &address)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return "<" + address.toUtf8() + ">";
    QByteArray shown = headerText(n);
    if (!shown.startsWith("=?")) {
        shown.replace('\\', "\\\\");
        shown.replace('"', "\\\"");
        shown = '"' + shown + '"';
    }
    return shown + " <" + address.toUtf8() + ">";
}

bool validAddress(const QString &address)
{
    static const QRegularExpression re(QStringLiteral("^[^\\s<>(),;:\"\\[\\]\\\\]+@[^\\s<>(),;:\"\\[\\]\\\\@]+$"));
    return re.match(address).hasMatch();
}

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

std::optional<Letter> composeLetter(const QStringList &data, int priority, const QDateTime &now, QString *error)
{
    auto refuse = [&](const QString &why) -> std::optional<Letter> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    auto p = [&](int k) { return data.value(k); };
    // A line break in a header value would start a header of its own (or,
    // in an address, an SMTP command): such a mail is not sent.
    for (int k : {2, 3, 4, 5, 6, 7, 8, 9})
        if (hasLineBreak(p(k)))
            return refuse(QStringLiteral("a header field holds a line break"));

    Letter l;
    l.from = p(3).trimmed();
    if (!validAddress(l.from))
        return refuse(QStringLiteral("invalid sender address [%1]").arg(l.from));
    const QStringList to = addressList(p(5)), cc = addressList(p(7)), bcc = addressList(p(8));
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
    l.headers << "From: " + mailbox(p(2), l.from);
    if (!to.isEmpty())
        l.headers << "To: " + join(p(4), to);
    if (!cc.isEmpty())
        l.headers << "Cc: " + join(p(6), cc);
    l.headers << "Subject: " + headerText(p(9));
    l.headers << "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + "@corvane>";
    switch (priority) {
    case 1: l.headers << "X-Priority: 1 (Highest)" << "Importance: High"; break;
    case 3: l.headers << "X-Priority: 3 (Normal)" << "Importance: Normal"; break;
    case 5: l.headers << "X-Priority: 5 (Lowest)" << "Importance: Low"; break;
    default: break;
    }
    if (p(15) == QLatin1String("1"))
        l.headers << "Disposition-Notification-To: " + mailbox(p(2), l.from);
    return l;
}

void LetterSendCommand::run(Work &w, const QStringList &data)
{
    auto sendFailed = [&](const QString &explanation) {
        w.fail(QStringLiteral("ERROR-LETTERSEND: ") + explanation);
    };
    try {
        priority_ = priorityCode(w.param(13), priority_);
        const bool html = w.isOn(14), login = w.isOn(16);
        const QString attachment = w.param(11).trimmed();
        w.info(QStringLiteral("Sending LetterSend message to %1 ...").arg(w.param(5)));

        QString why;
        const auto server = network::parseServerName(w.param(1), 25, &why);
        if (!server) {
            sendFailed(QStringLiteral("%1 [%2]").arg(why, w.param(1)));
            return;
        }
        const std::optional<Letter> letter = composeLetter(data, priority_, QDateTime::currentDateTime(), &why);
        if (!letter) {
            sendFailed(why);
            return;
        }
        if (!attachment.isEmpty() && !QFileInfo(attachment).isFile()) {
            sendFailed(QStringLiteral("attachment [%1] not found").arg(attachment));
            return;
        }

        platform::CurlSession session(hostServe(w));
        CURL *h = session.handle();
        const QString host = server->host.contains(QLatin1Char(':')) ? QLatin1Char('[') + server->host + QLatin1Char(']')
                                                                      : server->host;
        const QByteArray url = QStringLiteral("smtp://%1:%2").arg(host).arg(server->port).toUtf8();
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        // STARTTLS whenever the server offers it; a password never goes out
        // over a connection without it.
        curl_easy_setopt(h, CURLOPT_USE_SSL, login ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
        const QByteArray user = w.param(17).toUtf8(), password = w.param(18).toUtf8();
        if (login) {
            curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        }
        const QByteArray from = "<" + letter->from.toUtf8() + ">";
        curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
        struct curl_slist *rcpt = nullptr, *headers = nullptr;
        QByteArrayList keep;
        for (const QString &r : letter->recipients) {
            keep << "<" + r.toUtf8() + ">";
            rcpt = curl_slist_append(rcpt, keep.last().constData());
        }
        for (const QByteArray &hl : letter->headers)
            headers = curl_slist_append(headers, hl.constData());
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

        curl_mime *mime = curl_mime_init(h);
        curl_mimepart *body = curl_mime_addpart(mime);
        const QByteArray text = w.param(10).toUtf8();
        curl_mime_data(body, text.constData(), size_t(text.size()));
        curl_mime_type(body, html ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8");
        curl_mime_encoder(body, "quoted-printable");
        if (!attachment.isEmpty()) {
            curl_mimepart *file = curl_mime_addpart(mime);
            const QByteArray path = attachment.toLocal8Bit();
            const QByteArray name = QFileInfo(attachment).fileName().toUtf8();
            curl_mime_filedata(file, path.constData());
            curl_mime_filename(file, name.constData());
            curl_mime_type(file, "application/octet-stream");
            curl_mime_encoder(file, "base64");
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
        // libcurl waits for the server's last answer (after the message)
        // without serving the host; this bounds that wait.
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
        const platform::CurlSession::Result r = session.perform();
        session.close();
        curl_mime_free(mime);
        curl_slist_free_all(rcpt);
        curl_slist_free_all(headers);
        // Success only when the server took the mail; anything else failed.
        if (r.ok)
            w.info(QStringLiteral("LetterSend send successfully!"));
        else if (r.code == CURLE_USE_SSL_FAILED && login)
            sendFailed(QStringLiteral("the server offers no TLS, and the password is not sent without it"));
        else
            sendFailed(r.description.isEmpty() ? QStringLiteral("the send did not complete") : r.description);
    } catch (const std::exception &e) {
        w.fail(QStringLiteral("ERROR_LETTERSEND: Could not send Email! [%1]").arg(QString::fromUtf8(e.what())));
    }
}

FormSpec setupForm()
{
    using S = FormField::Store;
    const QString pick = QStringLiteral("Picture");
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandLetterSend");
    spec.title = QStringLiteral("Edit Command: LetterSend");
    spec.frame = QStringLiteral("Command: LetterSend");
    spec.paramCount = 18;
    spec.fields = {
        FormField::text(QStringLiteral("txtSMTPserver"), QStringLiteral("SMTP Server :"), 1, true,
                        QStringLiteral("picShowPopup2")),
        FormField::text(QStringLiteral("txtSenderName"), QStringLiteral("Sender Name :"), 2, false, pick + "1"),
        FormField::text(QStringLiteral("txtSenderEmail"), QStringLiteral("Sender Email :"), 3, true, pick + "3"),
        FormField::text(QStringLiteral("txtRecipientName"), QStringLiteral("Recipient Name :"), 4, false, pick + "4"),
        FormField::text(QStringLiteral("txtRecipientEmail"), QStringLiteral("Recipient Email :"), 5, true,
                        pick + "5"),
        FormField::text(QStringLiteral("txtCCname"), QStringLiteral("CC Name :"), 6, false, pick + "6"),
        FormField::text(QStringLiteral("txtCCEmail"), QStringLiteral("CC Email :"), 7, false, pick + "7"),
        FormField::text(QStringLiteral("txtBCCEmail"), QStringLiteral("BCC Email :"), 8, false, pick + "9"),
        FormField::text(QStringLiteral("txtSubject"), QStringLiteral("Subject :"), 9, false, pick + "8"),
        FormField::multiLine(QStringLiteral("txtMessage"), QStringLiteral("Message :"), 10),
        FormField::text(QStringLiteral("txtAttachment"), QStringLiteral("Attachment :"), 11, false, pick + "11",
                        QStringLiteral("cmdBrowseAttachment")),
        FormField::options(QStringLiteral("optEncodeType"), QStringLiteral("Encoding"), 12,
                           {QStringLiteral("MIME"), QStringLiteral("UUENCODE")}, S::Text),
        FormField::choice(QStringLiteral("cboPriority"), QStringLiteral("Priority :"), 13,
                          {QStringLiteral("Normal"), QStringLiteral("High"), QStringLiteral("Low")}, S::Text),
        FormField::check(QStringLiteral("ckHtml"), QStringLiteral("Html"), 14),
        FormField::check(QStringLiteral("ckReceipt"), QStringLiteral("Receipt"), 15),
        FormField::check(QStringLiteral("ckLogin"), QStringLiteral("Login"), 16),
        FormField::text(QStringLiteral("txtUserName"), QStringLiteral("Username :"), 17, false),
        FormField::password(QStringLiteral("txtPassword"), QStringLiteral("Password :"), 18),
    };
    return spec;
}

QStringList preload(QStringList data)
{
    while (data.size() < 13)
        data.append(QString());
    // Anything but exactly "MIME" preloads as UUEncode, and is saved so.
    if (!data[12].isEmpty() && data[12] != QLatin1String("MIME"))
        data[12] = QStringLiteral("UUENCODE");
    return data;
}

std::optional<QStringList> LetterSendCommand::edit(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, preload(data));
}

} // namespace corvane::plugins::lettersend
