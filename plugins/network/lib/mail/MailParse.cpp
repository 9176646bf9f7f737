#include "MailParse.h"

#include <gmime/gmime.h>
#include <mutex>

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

// The bytes an object's writer produces (decoded content, or a whole message).
std::string contentBytes(GMimeObject *part)
{
    Unref<GMimeStream> mem(g_mime_stream_mem_new());
    if (GMIME_IS_PART(part)) {
        if (GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(part)))
            g_mime_data_wrapper_write_to_stream(content, mem.p);
    } else if (GMIME_IS_MESSAGE_PART(part)) {
        if (GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part)))
            g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, mem.p);
    }
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.p));
    return bytes ? std::string(reinterpret_cast<const char *>(bytes->data), bytes->len) : std::string();
}

struct Walk {
    ParsedMail *mail = nullptr;
    bool havePlain = false;
    std::optional<std::string> html;
};

void visit(GMimeObject *, GMimeObject *part, gpointer data)
{
    auto &walk = *static_cast<Walk *>(data);
    if (GMIME_IS_MULTIPART(part))
        return;
    const char *disposition = g_mime_object_get_disposition(part);
    const bool attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
    if (GMIME_IS_MESSAGE_PART(part)) {
        const char *name = g_mime_object_get_content_disposition_parameter(part, "filename");
        walk.mail->attachments.push_back({name ? name : "message.eml", contentBytes(part)});
        return;
    }
    if (!GMIME_IS_PART(part))
        return;
    const char *filename = g_mime_part_get_filename(GMIME_PART(part));
    if (attachment || (filename && *filename)) {
        walk.mail->attachments.push_back({text(filename), contentBytes(part)});
        return;
    }
    GMimeContentType *type = g_mime_object_get_content_type(part);
    if (!GMIME_IS_TEXT_PART(part) || !type)
        return;
    if (!walk.havePlain && g_mime_content_type_is_type(type, "text", "plain")) {
        char *t = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        walk.mail->body = text(t);
        g_free(t);
        walk.havePlain = true;
    } else if (!walk.html && g_mime_content_type_is_type(type, "text", "html")) {
        char *t = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        walk.html = text(t);
        g_free(t);
    }
}

} // namespace

std::optional<ParsedMail> parseMail(const char *data, std::size_t size)
{
    initOnce();
    Unref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data, size));
    Unref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    Unref<GMimeMessage> message(g_mime_parser_construct_message(parser.p, nullptr));
    if (!message.p)
        return std::nullopt;

    ParsedMail mail;
    mail.subject = text(g_mime_message_get_subject(message.p));
    if (InternetAddressList *from = g_mime_message_get_from(message.p);
        from && internet_address_list_length(from) > 0) {
        InternetAddress *sender = internet_address_list_get_address(from, 0);
        mail.from = text(internet_address_get_name(sender));
        if (mail.from.empty() && INTERNET_ADDRESS_IS_MAILBOX(sender))
            mail.from = text(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(sender)));
    }
    if (GDateTime *date = g_mime_message_get_date(message.p))
        mail.date = g_date_time_to_unix(date);

    Walk walk;
    walk.mail = &mail;
    if (GMimeObject *body = g_mime_message_get_mime_part(message.p)) {
        if (GMIME_IS_MULTIPART(body))
            g_mime_multipart_foreach(GMIME_MULTIPART(body), visit, &walk);
        else
            visit(nullptr, body, &walk);
    }
    if (!walk.havePlain && walk.html)
        mail.body = *walk.html;
    return mail;
}

} // namespace corvane::plugins::mail
