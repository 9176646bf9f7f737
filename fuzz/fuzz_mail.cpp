// A received mail on its way to ClientInbox's files: estimated and read
// with GMime, then the sender and subject made one line each, every
// attachment name made a file name of its own, and the text and the
// attachments written out. Those must hold no control character, a file
// name never leads out of its folder, is never empty, "." or "..", and fits
// a file name's length, no more attachments come than one mail may carry,
// and every write succeeds.
#include "FuzzSupport.h"

#include "ClientInbox.h"
#include "MailParse.h"

#include <fcntl.h>

using namespace corvane::plugins;

namespace {

bool hasControl(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            return true;
    return false;
}

QString utf8(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string refusal;
    const auto mail = mail::parseMail(reinterpret_cast<const char *>(data), size, &refusal);
    if (!mail)
        return 0;
    FUZZ_CHECK(!hasControl(clientinbox::oneLine(utf8(mail->from))), "the sender on one line");
    FUZZ_CHECK(!hasControl(clientinbox::oneLine(utf8(mail->subject))), "the subject on one line");
    FUZZ_CHECK(mail->attachments.size() <= mail::kMaxAttachments, "attachments within the bound");
    static const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    FUZZ_CHECK(mail->writeBody(sink), "the text is written");
    for (std::size_t i = 0; i < mail->attachments.size(); ++i)
        FUZZ_CHECK(mail->writeAttachment(i, sink), "an attachment is written");
    for (const mail::MailAttachment &a : mail->attachments) {
        const QString name = clientinbox::plainFileName(utf8(a.name));
        FUZZ_CHECK(!name.isEmpty() && name != u"." && name != u"..", "a file name of its own");
        FUZZ_CHECK(!name.contains(u'/'), "an attachment stays in its folder");
        FUZZ_CHECK(!hasControl(name), "no control character in a file name");
        FUZZ_CHECK(name.toUtf8().size() <= 200, "a file name's length");
        FUZZ_CHECK(name == name.trimmed(), "no blanks around a file name");
    }
    return 0;
}
