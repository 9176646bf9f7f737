// ClientPost: sends one mail through this computer's mail account.
#pragma once

#include "MailAccount.h"
#include "NetworkShell.h"

namespace corvane::plugins::clientpost {

using namespace corvane::plugin;

// Parameters: 1 recipient, 2 copy recipient, 3 subject, 4 text ("|" for
// each line break), 5 attachment.
class ClientPostCommand : public corvane::plugin::network::NetworkCommand {
public:
    Identity identity() const override;

protected:
    void run(Work &w, const QStringList &data) override;
    std::optional<QStringList> edit(const SetupContext &context, const QStringList &data) override;
};

// The mail account (group "Mail" of registry.ini) that sends: "SmtpServer"
// ("host" or "host:port"), "Sender", "SmtpUser", "SmtpPassword". A user
// means a login, which needs TLS.
using mail::kMailKey;

// The text as the line stores it and as the mail and dialog show it.
QString encodeText(const QString &text); // CR -> "|", LF dropped
QString decodeText(const QString &text); // "|" -> CR LF
// The attachment's name in the mail: the path behind its last separator.
QString attachmentName(const QString &path);

// The setup dialog frmCommandClientPost; preload decodes the text.
FormSpec setupForm();
QStringList preload(QStringList data);
QStringList stored(QStringList saved);

} // namespace corvane::plugins::clientpost
