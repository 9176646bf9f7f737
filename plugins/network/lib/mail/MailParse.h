// Reading one fetched mail (RFC 5322 with MIME) into what the mail commands
// store of it. Kept free of Qt: GMime's headers (glib) clash with Qt's
// "signals" and "slots" keywords.
//
// What one mail may cost is bounded. The message is read from a file where
// it lies whole (no copy of it is held in memory), texts and attachments go
// from there to their files in small pieces, and before the reader builds
// anything a pass over the bytes estimates what its headers and parts will
// take in memory and refuses a mail past the bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::plugins::mail {

// The most the reader may take in memory for one mail's headers and parts,
// as the pass before it estimates (on the safe side) from the header bytes,
// header fields, addresses and parameters and parts it finds. No real mail
// comes near it: one with 10,000 attachments of three header fields each
// is estimated at some 46 MiB. Text and attachments are not held at all
// and do not count; the reader holds the prologue and epilogue of a
// multipart whole (twice, for a moment), which the message's size bounds.
// With both at their bounds the daemon stays under 200 MiB.
inline constexpr std::size_t kMaxStructureBytes = std::size_t(56) << 20;
// The most attachments one mail may carry.
inline constexpr std::size_t kMaxAttachments = 10000;

struct MailAttachment {
    std::string name; // as the mail names it (decoded UTF-8; may be empty or hostile)
};

class ParsedMail {
public:
    std::string from;    // the sender's display name, else the address (UTF-8)
    std::string subject; // decoded UTF-8
    // The Date header: seconds since the epoch; nothing without a valid one.
    std::optional<std::int64_t> date;
    // Every part with a file name or an attachment disposition, in order;
    // an enclosed message is one attachment holding the whole message.
    std::vector<MailAttachment> attachments;

    // Write the text (the first text/plain part that is no attachment,
    // converted to UTF-8; without one, the first such text/html part,
    // converted too; nothing without either) or the decoded bytes of
    // attachment i to fd, from where it stands. False, errno set, when a
    // write failed.
    bool writeBody(int fd) const;
    bool writeAttachment(std::size_t i, int fd) const;

private:
    friend class MailReader;
    struct Held;
    std::shared_ptr<const Held> held_;
};

// Reads the message in the file fd from its start; the file must stay as
// it is while the result lives. Nothing, and why in *refusal, when the
// bytes hold no message or the mail passes a bound above.
std::optional<ParsedMail> parseMail(int fd, std::string *refusal);
// The same for a message in memory (copied).
std::optional<ParsedMail> parseMail(const char *data, std::size_t size, std::string *refusal);

} // namespace corvane::plugins::mail
