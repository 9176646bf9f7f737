// A received mail on its way to ClientInbox's files: read with GMime, then
// the sender and subject made one line each and every attachment name made
// a file name of its own. Those must hold no control character, and a file
// name never leads out of its folder, is never empty, "." or "..", and fits
// a file name's length.
#include "FuzzSupport.h"

#include "ClientInbox.h"
#include "MailParse.h"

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
    const auto mail = mail::parseMail(reinterpret_cast<const char *>(data), size);
    if (!mail)
        return 0;
    FUZZ_CHECK(!hasControl(clientinbox::oneLine(utf8(mail->from))), "the sender on one line");
    FUZZ_CHECK(!hasControl(clientinbox::oneLine(utf8(mail->subject))), "the subject on one line");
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
