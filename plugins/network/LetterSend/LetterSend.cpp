/*
 * Builds one mail from the command's parameters and hands it to the shared mail sender, then logs
 * success or fails the command with the reason returned. The setup form lays out the same
 * parameter positions, so the two must agree. The priority is the one value that outlives a run:
 * it stays in the command object and serves again when a later line names no known priority.
 * Before the dialog opens, the stored encoding word is brought to one of the forms the dialog
 * offers, or left empty.
 */
#include "LetterSend.h"

#include "MailSend.h"

namespace corvane::plugins::lettersend {

using corvane::plugin::network::networkIdentity;

Identity LetterSendCommand::identity() const
{
    return networkIdentity(QStringLiteral("LetterSend"));
}

// Ignores case but not blanks: "high" gives 1, while " High" or an empty text gives back
// `current`.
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

void LetterSendCommand::run(Work &w, const QStringList &)
{
    try {
        // Stored before the mail goes out, so it stays for the next run even if this send fails.
        // After a run with "High", a run with an empty parameter 13 also uses 1; as long as no
        // known word has come, the value is 0.
        priority_ = priorityCode(w.param(13), priority_);
        mail::Outgoing m;
        m.server = w.param(1);
        m.senderName = w.param(2);
        m.senderAddress = w.param(3);
        m.toName = w.param(4);
        m.to = w.param(5);
        m.ccName = w.param(6);
        m.cc = w.param(7);
        m.bcc = w.param(8);
        m.subject = w.param(9);
        m.text = w.param(10);
        // Blanks around the path are dropped, so a parameter of blanks only counts as an empty
        // path.
        m.attachment = w.param(11).trimmed();
        m.priority = priority_;
        m.html = w.isOn(14);
        m.receipt = w.isOn(15);
        // User and password are handed over even when this switch is off; what they then mean is
        // up to sendMail.
        m.login = w.isOn(16);
        m.user = w.param(17);
        m.password = w.param(18);
        w.info(QStringLiteral("Sending LetterSend message to %1 ...").arg(m.to));
        // A returned text is the reason for a failure, and an empty optional means success.
        // Exceptions leave by the handler below instead.
        if (const std::optional<QString> failure = mail::sendMail(w, m))
            w.fail(QStringLiteral("ERROR-LETTERSEND: ") + *failure);
        else
            w.info(QStringLiteral("LetterSend send successfully!"));
    } catch (const std::exception &e) {
        w.fail(QStringLiteral("ERROR_LETTERSEND: Could not send Email! [%1]").arg(QString::fromUtf8(e.what())));
    }
}

FormSpec setupForm()
{
    using S = FormField::Store;
    // The digits appended to this are not parameter numbers: the sender name (2) has "Picture1",
    // the BCC field (8) "Picture9" and the subject (9) "Picture8".
    const QString pick = QStringLiteral("Picture");
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandLetterSend");
    spec.title = QStringLiteral("Edit Command: LetterSend");
    spec.frame = QStringLiteral("Command: LetterSend");
    spec.paramCount = 18;
    // The number in each field is the position that run reads with w.param, up to 18 for the
    // password; moving one means changing run and paramCount with it.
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
    // The log-in fields show only with "Login" ticked; hidden, they keep
    // and save what they hold.
    spec.rules.push_back(
        FormRule::showWhen({QStringLiteral("txtUserName"), QStringLiteral("txtPassword")}, QStringLiteral("ckLogin")));
    spec.refusal = Refusal{false, corvane::BoxRequest{QStringLiteral("Error"), QStringLiteral("Missing required values!"),
                                                      corvane::BoxIcon::Warning}};
    return spec;
}

// Slot 0 holds no parameter, so parameter 12 is data[12] and the list needs 13 entries before it
// can be read. The comparison is exact: "mime" becomes "UUENCODE", while an empty value stays
// empty.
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
    // preload changes its own copy, so the caller's list stays as it was.
    return runSetupForm(setupForm(), context, preload(data));
}

} // namespace corvane::plugins::lettersend
