/*
 * Sends one mail built from a command's parameters and the account settings in the registry, and
 * edits those parameters in a dialog. The message text is stored on a single line with "|" for a
 * line break: preload expands it before the form opens, stored folds it again after a save, and
 * run expands it before sending. A missing account, a failure answered by the mail sender and a
 * caught exception are reported with the same error message, which names the recipient.
 */
#include "ClientPost.h"

#include "MailSend.h"

#include "common/Registry.h"

namespace corvane::plugins::clientpost {

Identity ClientPostCommand::identity() const
{
    return corvane::plugin::network::networkIdentity(QStringLiteral("ClientPost"));
}

QString encodeText(const QString &text)
{
    QString out = text;
    // The CR carries the break and the LF is dropped, so "a", CR, LF, "b" is stored as "a|b".
    out.replace(QLatin1Char('\r'), QLatin1Char('|'));
    out.remove(QLatin1Char('\n'));
    return out;
}

QString decodeText(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('|'), QLatin1String("\r\n"));
    return out;
}

QString attachmentName(const QString &path)
{
    // Cuts at whichever separator comes last, so "C:\docs\a.txt" and "/docs/a.txt" both give
    // "a.txt".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

void ClientPostCommand::run(Work &w, const QStringList &)
{
    const QString to = w.param(1);
    auto couldNot = [&](const QString &description) {
        w.fail(QStringLiteral("ERROR_CLIENTPOST: Could not ClientPost to [%1] [%2]").arg(to, description));
    };
    try {
        w.info(QStringLiteral("Sending ClientPost to [%1] ...").arg(to));
        mail::Outgoing m;
        m.server = getRegistryValue(kMailKey, QStringLiteral("SmtpServer"));
        m.senderAddress = getRegistryValue(kMailKey, QStringLiteral("Sender"));
        if (m.server.isEmpty() || m.senderAddress.isEmpty()) {
            couldNot(QStringLiteral("no mail session: no mail account is set up (SmtpServer and Sender in group "
                                    "Mail of registry.ini)"));
            return;
        }
        m.user = getRegistryValue(kMailKey, QStringLiteral("SmtpUser"));
        m.password = getRegistryValue(kMailKey, QStringLiteral("SmtpPassword"));
        // An empty user name means sending without a login, so only the server and the sender are
        // mandatory.
        m.login = !m.user.isEmpty();
        m.to = to;
        m.cc = w.param(2);
        m.subject = w.param(3);
        m.text = decodeText(w.param(4));
        m.attachment = w.param(5);
        m.attachmentName = attachmentName(m.attachment);
        if (const std::optional<QString> failure = mail::sendMail(w, m))
            couldNot(*failure);
    } catch (const std::exception &e) {
        couldNot(QString::fromUtf8(e.what()));
    }
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandClientPost");
    spec.title = QStringLiteral("Edit Command: ClientPost");
    spec.frame = QStringLiteral("Command: ClientPost");
    spec.paramCount = 5;
    spec.fields = {
        FormField::text(QStringLiteral("txtTo"), QStringLiteral("To :"), 1, true, QStringLiteral("Picture1")),
        FormField::text(QStringLiteral("txtCC"), QStringLiteral("CC :"), 2, false, QStringLiteral("Picture3")),
        FormField::text(QStringLiteral("txtSubject"), QStringLiteral("Subject :"), 3, true, QStringLiteral("Picture4")),
        FormField::multiLine(QStringLiteral("txtMessage"), QStringLiteral("Message :"), 4, true),
        FormField::text(QStringLiteral("txtAttachment"), QStringLiteral("Attachment :"), 5, false,
                        QStringLiteral("picShowPopup2"), QStringLiteral("cmdBrowseSource")),
    };
    return spec;
}

QStringList preload(QStringList data)
{
    // Index 0 of data is unused, so parameter 4, the message, is at index 4; a shorter list has no
    // message to expand.
    if (data.size() > 4)
        data[4] = decodeText(data[4]);
    return data;
}

QStringList stored(QStringList saved)
{
    // The saved list starts at parameter 1, so the message is at index 3 here, not 4.
    if (saved.size() > 3)
        saved[3] = encodeText(saved[3]);
    return saved;
}

std::optional<QStringList> ClientPostCommand::edit(const SetupContext &context, const QStringList &data)
{
    std::optional<QStringList> saved = runSetupForm(setupForm(), context, preload(data));
    // On cancel there is no list to fold, and the empty result is passed on unchanged.
    if (saved)
        saved = stored(*saved);
    return saved;
}

} // namespace corvane::plugins::clientpost
