// LetterSend: sends one mail through an SMTP server.
#pragma once

#include "NetworkShell.h"


namespace corvane::plugins::lettersend {

using namespace corvane::plugin;

// Parameters: 1 server ("host" or "host:port"), 2 sender name, 3 sender
// address, 4 recipient name, 5 recipient addresses, 6 copy name, 7 copy
// addresses, 8 blind copy addresses (addresses separated by ";"),
// 9 subject, 10 text, 11 attachment, 12 "MIME"/"UUENCODE", 13 priority
// "Normal"/"High"/"Low", 14 HTML "1", 15 receipt "1", 16 log in "1",
// 17 user, 18 password.
class LetterSendCommand : public corvane::plugin::network::NetworkCommand {
public:
    Identity identity() const override;

protected:
    void run(Work &w, const QStringList &data) override;
    std::optional<QStringList> edit(const SetupContext &context, const QStringList &data) override;

private:
    int priority_ = 0; // kept from send to send while the library is loaded
};

// The priority code of parameter 13 (3 Normal, 1 High, 5 Low), or the
// current one for any other text.
int priorityCode(const QString &text, int current);

// The setup dialog frmCommandLetterSend and the form of parameter 12 that
// it preloads ("MIME" only when exactly "MIME" or empty).
FormSpec setupForm();
QStringList preload(QStringList data);

} // namespace corvane::plugins::lettersend
