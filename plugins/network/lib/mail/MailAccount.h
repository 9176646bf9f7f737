// The machine's mail account: group "Mail" of registry.ini, read by the
// mail commands at every run.
//
//   SmtpServer, Sender, SmtpUser, SmtpPassword     sending (ClientPost)
//   IncomingServer    "host" or "host:port" (IMAP 143, POP3 110 by default)
//   IncomingProtocol  "IMAP" or "POP3" (letter case ignored)
//   IncomingUser, IncomingPassword                 the mailbox's login
#pragma once

#include <QString>
#include <curl/curl.h>
#include <optional>

namespace corvane::plugins::mail {

inline const QString kMailKey = QStringLiteral("Software\\Velmora\\Corvane\\Mail");

struct IncomingAccount {
    enum class Protocol { Imap, Pop3 };
    QString server;
    Protocol protocol = Protocol::Imap;
    QString user, password;
};

// The incoming side of the account; nothing, and why in *error, when it is
// not set up or names an unknown protocol.
std::optional<IncomingAccount> incomingAccount(QString *error);

// Servers with a private certificate authority: a bundle named by
// CURL_CA_BUNDLE (as the curl tool reads it) is trusted for the TLS of
// every mail connection; otherwise the system's.
void useCertificateBundle(CURL *handle);

} // namespace corvane::plugins::mail
