/*
 * Turns the registry's mail settings into a checked IncomingAccount, which the Mailbox constructor
 * takes, and supplies the certificate setting that Mailbox::request applies to its curl handle.
 */
#include "MailAccount.h"

#include "common/Registry.h"

namespace corvane::plugins::mail {

// error must not be null: each failure writes through it unchecked, while success leaves it
// untouched.
std::optional<IncomingAccount> incomingAccount(QString *error)
{
    auto value = [](const char *name) { return getRegistryValue(kMailKey, QString::fromLatin1(name)); };
    IncomingAccount a;
    a.server = value("IncomingServer");
    a.user = value("IncomingUser");
    // Only server and user are required here; an empty password is passed on as it is.
    if (a.server.isEmpty() || a.user.isEmpty()) {
        *error = QStringLiteral("no mail session: no incoming mail account is set up (IncomingServer, "
                                "IncomingProtocol, IncomingUser and IncomingPassword in group Mail of registry.ini)");
        return std::nullopt;
    }
    const QString protocol = value("IncomingProtocol").toUpper();
    if (protocol == QLatin1String("IMAP")) {
        a.protocol = IncomingAccount::Protocol::Imap;
    } else if (protocol == QLatin1String("POP3")) {
        a.protocol = IncomingAccount::Protocol::Pop3;
    } else {
        *error = QStringLiteral("no mail session: IncomingProtocol [%1] is neither IMAP nor POP3")
                     .arg(value("IncomingProtocol"));
        return std::nullopt;
    }
    a.password = value("IncomingPassword");
    return a;
}

void useCertificateBundle(CURL *handle)
{
    const QByteArray bundle = qgetenv("CURL_CA_BUNDLE");
    // Unset and empty both keep curl's default; curl copies the path, so bundle may end with this
    // function.
    if (!bundle.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, bundle.constData());
}

} // namespace corvane::plugins::mail
