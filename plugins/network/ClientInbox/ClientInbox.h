// ClientInbox: fetches the mail of this computer's mail account and stores
// each message as a text file, with copies of its attachments.
#pragma once

#include "MailFetch.h"
#include "MailParse.h"
#include "NetworkShell.h"

#include "core/StagedFiles.h"

namespace corvane::plugins::clientinbox {

using namespace corvane::plugin;

// Parameters: 1 target directory, 2 unread only, 3 a subdirectory
// "Message<n>" per message, 4 save attachments, 5 message file name
// ("<n>_" before it), 6 delete the fetched messages, 7 save the message.
class ClientInboxCommand : public corvane::plugin::network::NetworkCommand {
public:
    Identity identity() const override;

protected:
    void run(Work &w, const QStringList &data) override;
    std::optional<QStringList> edit(const SetupContext &context, const QStringList &data) override;
};

// The message in the file fd (which stays as it is while the result
// lives); MailRefused with the reason when it holds no message or one past
// the bounds of one mail.
mail::ParsedMail readMessage(int fd);
// Saves fetched message n (the message file and the attachments, as the
// line asks) into target or its folder "Message<n>", begun in the run's
// batch: its files get their names when the batch is placed (by
// placeSaved, and here whenever the batch is full). False when that
// folder cannot be made (reported here); other failures throw.
bool saveMessage(Work &w, const QString &n, const mail::ParsedMail &m, const QString &target,
                 fs::StagedFiles &batch);
// Places the batch's files; a read-only message file in the way is a
// failure. Throws RunError.
void placeSaved(fs::StagedFiles &batch);

// A name from a mail as a file name of its own: the text behind its last
// "/" or "\", without control characters, never "", "." or "..", at most
// 200 bytes (the extension kept), no blank at either end.
QString plainFileName(const QString &name);
// A text from a mail as one line: control characters become blanks.
QString oneLine(const QString &text);

// The setup dialog frmCommandClientInbox and its preload (defaults for
// empty parameters: "Message.txt", save message ticked).
FormSpec setupForm();
QStringList preload(QStringList data);

} // namespace corvane::plugins::clientinbox
