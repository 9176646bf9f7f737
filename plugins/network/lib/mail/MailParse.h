// Reading one fetched mail (RFC 5322 with MIME) into what the mail commands
// store of it. Kept free of Qt: GMime's headers (glib) clash with Qt's
// "signals" and "slots" keywords.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::plugins::mail {

struct MailAttachment {
    std::string name;    // as the mail names it (decoded UTF-8; may be empty or hostile)
    std::string content; // decoded bytes
};

struct ParsedMail {
    std::string from;    // the sender's display name, else the address (UTF-8)
    std::string subject; // decoded UTF-8
    // The Date header: seconds since the epoch; nothing without a valid one.
    std::optional<std::int64_t> date;
    // The text: the first text/plain part that is no attachment, converted
    // to UTF-8; without one, the first such text/html part as it is.
    std::string body;
    // Every part with a file name or an attachment disposition, in order;
    // an enclosed message is one attachment holding the whole message.
    std::vector<MailAttachment> attachments;
};

// Nothing when the bytes hold no message at all.
std::optional<ParsedMail> parseMail(const char *data, std::size_t size);

} // namespace corvane::plugins::mail
