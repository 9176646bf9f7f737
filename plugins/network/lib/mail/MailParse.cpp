#include "MailParse.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <unordered_set>

namespace corvane::plugins::mail {

namespace {

void initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

template <typename T> struct Unref {
    T *p;
    explicit Unref(T *object) : p(object) {}
    ~Unref()
    {
        if (p)
            g_object_unref(p);
    }
    Unref(const Unref &) = delete;
    Unref &operator=(const Unref &) = delete;
};

std::string text(const char *s) { return s ? std::string(s) : std::string(); }

bool lwsp(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool equalsIgnoringCase(const std::string &a, const char *b)
{
    return g_ascii_strcasecmp(a.c_str(), b) == 0;
}

// What the reader of a mail (GMime) takes in memory, estimated on the safe
// side from one pass over its bytes, before it builds anything.
//
// The reader keeps, for each header field, its name and its value raw and
// decoded (more for a subject); for every part its objects (the part, its
// header list, content type and disposition, the stream of its content);
// and it takes the address fields of a message and the parameters of
// Content-Type and Content-Disposition apart into one object per address,
// group or parameter. The weights below are what each of those was
// measured to take, rounded up; an address or parameter is counted as the
// words and separators it is made of, which it cannot have fewer of.
//
// The pass has to see every header the reader will: those of the message,
// of each part (after a boundary line) and of each enclosed message. It
// follows no tree of parts: every boundary that any Content-Type declares
// counts everywhere, every line that matches one starts the headers of a
// part, and every part that may be an enclosed message is taken for one.
// So it finds at least the headers and parts the reader finds, and more
// only in mail made to mislead; the text of the parts and of the mail's
// prologue and epilogue costs nothing here (the reader keeps only the
// last two, and the message size bounds them).
class Estimate {
public:
    static constexpr std::size_t kPartBytes = 1536;
    static constexpr std::size_t kFieldBytes = 512;
    static constexpr std::size_t kListItemBytes = 160;
    static constexpr std::size_t kHeaderByteBytes = 6;

    Estimate() { beginPart(); }

    // The message's bytes, in order and in pieces of any size.
    void feed(const char *data, std::size_t size)
    {
        const char *p = data, *end = data + size;
        while (p < end && !over()) {
            const char *eol = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
            const char *stop = eol ? eol : end;
            take(p, std::size_t(stop - p));
            p = stop;
            if (eol) {
                endLine();
                ++p;
            }
        }
    }
    // After the last piece.
    void finish()
    {
        if (length_ > 0)
            endLine();
        endField();
    }
    bool over() const { return cost_ > kMaxStructureBytes; }

private:
    enum class Field { None, List, ContentType, Encoding, Other };

    void add(std::size_t bytes) { cost_ += bytes; }

    // A piece of the current line. Header lines are kept (their length is
    // paid for anyway); of a text line only as much as a boundary line can
    // be long, and whether anything but blanks follows.
    void take(const char *p, std::size_t n)
    {
        const std::size_t keep = inHeaders_ ? kMaxStructureBytes / kHeaderByteBytes + 1 : longestBoundary_ + 4;
        const std::size_t room = line_.size() < keep ? keep - line_.size() : 0;
        line_.append(p, std::min(n, room));
        for (std::size_t i = std::min(n, room); i < n && !textBeyond_; ++i)
            textBeyond_ = !lwsp(p[i]);
        length_ += n;
    }

    void endLine()
    {
        if (inHeaders_)
            headerLine();
        else if (boundaryLine())
            startPartAtBoundary(false);
        line_.clear();
        length_ = 0;
        textBeyond_ = false;
    }

    // "--" and a declared boundary, perhaps "--" after it, then only blanks.
    bool boundaryLine() const
    {
        if (textBeyond_ || line_.size() < 2 || line_[0] != '-' || line_[1] != '-')
            return false;
        std::size_t n = line_.size();
        while (n > 2 && lwsp(line_[n - 1]))
            --n;
        const std::string candidate = line_.substr(2, n - 2);
        if (boundaries_.count(candidate))
            return true;
        return candidate.size() >= 2 && candidate.compare(candidate.size() - 2, 2, "--") == 0 &&
               boundaries_.count(candidate.substr(0, candidate.size() - 2));
    }

    void beginPart()
    {
        add(kPartBytes);
        inHeaders_ = true;
        types_.clear();
        encodings_.clear();
    }

    // A boundary line ends the headers or the text before it. Within
    // headers the reader may see it as one of their lines instead.
    void startPartAtBoundary(bool inHeaders)
    {
        if (inHeaders) {
            endField();
            learn();
        }
        beginPart();
        if (inHeaders)
            startField();
    }

    void headerLine()
    {
        add((length_ - line_.size()) * kHeaderByteBytes); // what was not kept
        if (line_.empty() || line_ == "\r") {
            endField();
            endHeaders();
            return;
        }
        if (boundaryLine()) {
            startPartAtBoundary(true);
            return;
        }
        if (!fieldOpen_ || (line_[0] != ' ' && line_[0] != '\t'))
            startField();
        else
            continueField(line_.data(), line_.size());
    }

    void startField()
    {
        endField();
        add(kFieldBytes);
        fieldOpen_ = true;
        field_ = Field::Other;
        const std::size_t colon = line_.find(':');
        if (colon == std::string::npos) {
            continueField(line_.data(), line_.size());
            return;
        }
        std::size_t end = colon;
        while (end > 0 && (line_[end - 1] == ' ' || line_[end - 1] == '\t'))
            --end;
        const std::string name = line_.substr(0, end);
        for (const char *list : {"From", "Sender", "Reply-To", "To", "Cc", "Bcc", "Content-Disposition"})
            if (equalsIgnoringCase(name, list))
                field_ = Field::List;
        if (equalsIgnoringCase(name, "Content-Type"))
            field_ = Field::ContentType;
        else if (equalsIgnoringCase(name, "Content-Transfer-Encoding"))
            field_ = Field::Encoding;
        add((colon + 1) * kHeaderByteBytes);
        continueField(line_.data() + colon + 1, line_.size() - colon - 1);
    }

    void continueField(const char *p, std::size_t n)
    {
        add(n * kHeaderByteBytes + kHeaderByteBytes); // and its line end
        if (field_ == Field::List || field_ == Field::ContentType)
            add(listItems(p, n) * kListItemBytes);
        if (field_ == Field::ContentType || field_ == Field::Encoding)
            value_.append(p, n).append("\n");
    }

    void endField()
    {
        if (field_ == Field::ContentType)
            types_.push_back(value_);
        else if (field_ == Field::Encoding)
            encodings_.push_back(value_);
        value_.clear();
        field_ = Field::None;
        fieldOpen_ = false;
    }

    // Words and separators of an address or parameter list.
    static std::size_t listItems(const char *p, std::size_t n)
    {
        static const char specials[] = "()<>@,;:\\\"/[]?= \t\r\n";
        std::size_t items = 0;
        bool inWord = false;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = p[i];
            if (std::strchr(",;:<>", c)) {
                ++items;
                inWord = false;
            } else if (std::strchr(specials, c)) {
                inWord = false;
            } else if (!inWord) {
                ++items;
                inWord = true;
            }
        }
        return items;
    }

    // The Content-Types of the headers just ended: their boundaries from now
    // on, and whether what follows the headers may be an enclosed message.
    bool learn()
    {
        bool message = false, unknownType = types_.empty();
        for (const std::string &raw : types_) {
            // As the reader takes it: unfolded and decoded, and as it is.
            char *unfolded = g_mime_utils_header_unfold(raw.c_str());
            char *decoded = g_mime_utils_header_decode_text(nullptr, unfolded);
            for (const char *value : {static_cast<const char *>(decoded), raw.c_str()}) {
                Unref<GMimeContentType> type(g_mime_content_type_parse(nullptr, value));
                const char *media = g_mime_content_type_get_media_type(type.p);
                const char *sub = g_mime_content_type_get_media_subtype(type.p);
                if (g_ascii_strcasecmp(media, "message") == 0) {
                    for (const char *enclosing : {"rfc822", "rfc2822", "global", "news"})
                        message = message || g_ascii_strcasecmp(sub, enclosing) == 0;
                }
                digest_ = digest_ || (g_ascii_strcasecmp(media, "multipart") == 0 && g_ascii_strcasecmp(sub, "digest") == 0);
                // A type that does not parse reads as this.
                unknownType = unknownType ||
                              (g_ascii_strcasecmp(media, "application") == 0 && g_ascii_strcasecmp(sub, "octet-stream") == 0);
                if (const char *boundary = g_mime_content_type_get_parameter(type.p, "boundary")) {
                    std::string b(boundary);
                    while (!b.empty() && lwsp(b.back()))
                        b.pop_back();
                    longestBoundary_ = std::max(longestBoundary_, b.size());
                    boundaries_.insert(std::move(b));
                }
            }
            g_free(decoded);
            g_free(unfolded);
        }
        // An enclosed message that is encoded is read as an attachment; the
        // reader looks at the first encoding, this at all of them.
        bool allEncoded = !encodings_.empty();
        for (const std::string &e : encodings_) {
            const GMimeContentEncoding encoding = g_mime_content_encoding_from_string(e.c_str());
            allEncoded = allEncoded && (encoding == GMIME_CONTENT_ENCODING_BASE64 ||
                                        encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
                                        encoding == GMIME_CONTENT_ENCODING_UUENCODE);
        }
        // In a digest a part without a type is a message.
        return (message && !allEncoded) || (digest_ && unknownType);
    }

    void endHeaders()
    {
        if (learn())
            beginPart(); // the enclosed message's own headers follow
        else
            inHeaders_ = false;
    }

    std::size_t cost_ = 0;
    bool inHeaders_ = true;
    std::string line_;
    std::size_t length_ = 0;
    bool textBeyond_ = false;
    bool fieldOpen_ = false;
    Field field_ = Field::None;
    std::string value_;
    std::vector<std::string> types_, encodings_;
    std::unordered_set<std::string> boundaries_;
    std::size_t longestBoundary_ = 70;
    bool digest_ = false;
};

// Writes to fd from where it stands, without taking it over.
struct FdStream {
    Unref<GMimeStream> stream;
    explicit FdStream(int fd) : stream(g_mime_stream_fs_new(fd))
    {
        g_mime_stream_fs_set_owner(GMIME_STREAM_FS(stream.p), FALSE);
    }
};

// The decoded content of a part, or a whole enclosed message, converted
// from the part's character set to UTF-8 when asked.
ssize_t writeContentTo(GMimeStream *out, GMimeObject *part, bool toUtf8)
{
    ssize_t written = 0;
    if (GMIME_IS_MESSAGE_PART(part)) {
        GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
        if (inner)
            written = g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out);
    } else if (GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(part))) {
        const char *charset = toUtf8 ? g_mime_object_get_content_type_parameter(part, "charset") : nullptr;
        GMimeFilter *convert = nullptr;
        if (charset && g_ascii_strcasecmp(g_mime_charset_canon_name(charset), "utf-8") != 0)
            convert = g_mime_filter_charset_new(charset, "utf-8");
        if (convert) {
            Unref<GMimeFilter> filter(convert);
            Unref<GMimeStream> filtered(g_mime_stream_filter_new(out));
            g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.p), filter.p);
            written = g_mime_data_wrapper_write_to_stream(content, filtered.p);
            if (written >= 0)
                written = g_mime_stream_flush(filtered.p);
        } else {
            written = g_mime_data_wrapper_write_to_stream(content, out);
        }
    }
    return written;
}

bool writeContent(GMimeObject *part, int fd, bool toUtf8)
{
    ssize_t written;
    int error;
    {
        FdStream out(fd);
        written = writeContentTo(out.stream.p, part, toUtf8);
        error = errno;
    }
    errno = error;
    return written >= 0;
}

} // namespace

struct ParsedMail::Held {
    GMimeMessage *message = nullptr;
    GMimeObject *body = nullptr;
    std::vector<GMimeObject *> attachments;
    ~Held()
    {
        if (message)
            g_object_unref(message);
    }
};

bool ParsedMail::writeBody(int fd) const
{
    return !held_ || !held_->body || writeContent(held_->body, fd, true);
}

bool ParsedMail::writeAttachment(std::size_t i, int fd) const
{
    return writeContent(held_->attachments.at(i), fd, false);
}

class MailReader {
public:
    static std::optional<ParsedMail> read(GMimeStream *stream, std::string *refusal);

private:
    struct Walk {
        ParsedMail *mail;
        ParsedMail::Held *held;
        bool havePlain = false;
        GMimeObject *html = nullptr;
    };
    static void visit(GMimeObject *, GMimeObject *part, gpointer data);
};

void MailReader::visit(GMimeObject *, GMimeObject *part, gpointer data)
{
    auto &walk = *static_cast<Walk *>(data);
    if (GMIME_IS_MULTIPART(part))
        return;
    const char *disposition = g_mime_object_get_disposition(part);
    const bool attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
    if (GMIME_IS_MESSAGE_PART(part)) {
        const char *name = g_mime_object_get_content_disposition_parameter(part, "filename");
        walk.mail->attachments.push_back({name ? name : "message.eml"});
        walk.held->attachments.push_back(part);
        return;
    }
    if (!GMIME_IS_PART(part))
        return;
    const char *filename = g_mime_part_get_filename(GMIME_PART(part));
    if (attachment || (filename && *filename)) {
        walk.mail->attachments.push_back({text(filename)});
        walk.held->attachments.push_back(part);
        return;
    }
    GMimeContentType *type = g_mime_object_get_content_type(part);
    if (!GMIME_IS_TEXT_PART(part) || !type)
        return;
    if (!walk.havePlain && g_mime_content_type_is_type(type, "text", "plain")) {
        walk.held->body = part;
        walk.havePlain = true;
    } else if (!walk.html && g_mime_content_type_is_type(type, "text", "html")) {
        walk.html = part;
    }
}

std::optional<ParsedMail> MailReader::read(GMimeStream *stream, std::string *refusal)
{
    Estimate estimate;
    char buffer[64 * 1024];
    for (ssize_t n; !estimate.over() && (n = g_mime_stream_read(stream, buffer, sizeof buffer)) > 0;)
        estimate.feed(buffer, std::size_t(n));
    estimate.finish();
    if (estimate.over()) {
        *refusal = "the message's headers and parts would take more than " +
                   std::to_string(kMaxStructureBytes >> 20) + " MiB to read: refused";
        return std::nullopt;
    }
    if (g_mime_stream_reset(stream) != 0) {
        *refusal = std::string("the message cannot be read again: ") + std::strerror(errno);
        return std::nullopt;
    }
    Unref<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    GMimeMessage *message = g_mime_parser_construct_message(parser.p, nullptr);
    if (!message) {
        *refusal = "the bytes hold no message";
        return std::nullopt;
    }
    auto held = std::make_shared<ParsedMail::Held>();
    held->message = message;

    ParsedMail mail;
    mail.subject = text(g_mime_message_get_subject(message));
    if (InternetAddressList *from = g_mime_message_get_from(message);
        from && internet_address_list_length(from) > 0) {
        InternetAddress *sender = internet_address_list_get_address(from, 0);
        mail.from = text(internet_address_get_name(sender));
        if (mail.from.empty() && INTERNET_ADDRESS_IS_MAILBOX(sender))
            mail.from = text(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(sender)));
    }
    if (GDateTime *date = g_mime_message_get_date(message))
        mail.date = g_date_time_to_unix(date);

    Walk walk{&mail, held.get()};
    if (GMimeObject *body = g_mime_message_get_mime_part(message)) {
        if (GMIME_IS_MULTIPART(body))
            g_mime_multipart_foreach(GMIME_MULTIPART(body), visit, &walk);
        else
            visit(nullptr, body, &walk);
    }
    if (!walk.havePlain)
        held->body = walk.html;
    if (mail.attachments.size() > kMaxAttachments) {
        *refusal = "the message has " + std::to_string(mail.attachments.size()) + " attachments, more than the " +
                   std::to_string(kMaxAttachments) + " one message may carry: refused";
        return std::nullopt;
    }
    mail.held_ = std::move(held);
    return mail;
}

std::optional<ParsedMail> parseMail(int fd, std::string *refusal)
{
    initOnce();
    const int own = ::dup(fd);
    if (own < 0 || ::lseek(own, 0, SEEK_SET) != 0) {
        *refusal = std::string("the message cannot be read: ") + std::strerror(errno);
        if (own >= 0)
            ::close(own);
        return std::nullopt;
    }
    Unref<GMimeStream> stream(g_mime_stream_fs_new(own));
    return MailReader::read(stream.p, refusal);
}

std::optional<ParsedMail> parseMail(const char *data, std::size_t size, std::string *refusal)
{
    initOnce();
    Unref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data, size));
    return MailReader::read(stream.p, refusal);
}

} // namespace corvane::plugins::mail
