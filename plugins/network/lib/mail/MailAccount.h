// The machine's mail account: group "Mail" of registry.ini, read by the
// mail commands at every run.
//
//   SmtpServer, Sender, SmtpUser, SmtpPassword     sending (ClientPost)
//   IncomingServer    "host" or "host:port" (IMAP 143, POP3 110 by default)
//   IncomingProtocol  "IMAP" or "POP3" (letter case ignored)
//   IncomingUser, IncomingPassword                 the mailbox's login
#pragma once

#include "platform/CurlSession.h"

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

// The floor on progress every mail connection keeps (SMTP, IMAP, POP3): in
// each 30 s of a request at least 1 KiB moves. A server that is working
// answers well within that, a link at modem speed moves far more, and a
// peer that goes silent or trickles (a byte every second or two) is given
// up one window after it began to, two at the most: within a minute, where
// it would otherwise hold the daemon as long as it likes.
inline constexpr int kMailFloorWindowMs = 30000;
inline constexpr qint64 kMailFloorBytes = 1024;
static_assert(2 * kMailFloorWindowMs <= 60000, "a trickling mail server is given up within a minute");
// The floor in force: the one above; tests shorten it.
platform::ProgressFloor &mailFloor();

// Servers with a private certificate authority: a bundle named by
// CURL_CA_BUNDLE (as the curl tool reads it) is trusted for the TLS of
// every mail connection; otherwise the system's.
void useCertificateBundle(CURL *handle);

} // namespace corvane::plugins::mail
