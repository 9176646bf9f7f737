// Outgoing mail over SMTP for the mail commands: the envelope and header
// lines built from script values, and one send through libcurl.
#pragma once

#include "plugins/framework/ToolboxModule.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <optional>

namespace corvane::plugins::mail {

// What a mail command wants sent. Address lists are separated by ";".
struct Outgoing {
    QString server;          // "host" or "host:port" (port 25 by default)
    QString senderName, senderAddress;
    QString toName, to, ccName, cc, bcc;
    QString subject, text;
    bool html = false;
    QString attachment;      // path; empty for none
    QString attachmentName;  // name in the mail; empty: the file's name
    int priority = 0;        // 1 high, 3 normal, 5 low, 0 none
    bool receipt = false;
    bool login = false;
    QString user, password;
};

// One mail as it goes to the server: the envelope and the header lines.
struct Letter {
    QString from;              // envelope sender
    QStringList recipients;    // envelope: To, Cc and Bcc
    QList<QByteArray> headers; // "Name: value", without line ends
};

// A header value holding CR or LF, or an address that is none, gives
// nothing and the reason in *error. Bcc addresses go into the envelope only.
std::optional<Letter> composeLetter(const Outgoing &mail, const QDateTime &now, QString *error);

// Sends the mail while the host keeps serving its events. Nothing on
// success (the server took the mail, however its goodbye went); otherwise
// why it failed, with the server's refusal where it gave one (a send that
// did not complete failed).
// STARTTLS is used whenever the server offers it, and a login's password is
// never sent without it. The floor on progress of every server connection
// (serverFloor, NetworkShell.h) holds.
std::optional<QString> sendMail(plugin::Work &w, const Outgoing &mail);

} // namespace corvane::plugins::mail
