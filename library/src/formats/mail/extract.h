// One RFC 5322 message read into an EmlDocument (header facts, one chosen body, attachments with
// their readable text, pictures) and rendered as Markdown. Pure functions over borrowed bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "formats/mail/mime/message.h"

namespace brevora::mail::extract {

struct EmlAttachment {
    std::optional<std::string> name;
    std::optional<std::string> content_type;
    std::optional<std::string> text;
};

struct EmlDocument {
    std::optional<std::string> subject;
    std::optional<std::string> from;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::optional<std::string> date;
    std::optional<std::string> message_id;
    std::vector<std::string> in_reply_to;
    std::vector<std::string> references;
    std::string body;
    std::vector<EmlAttachment> attachments;
    ImageList images;
};

// A document, or the failure text: "not a parseable RFC822 message" when the bytes hold no
// message, "internal parser panic: {}" when reading it faulted. Memory exhaustion is not caught.
struct ParsedMessage {
    std::optional<EmlDocument> document;
    std::string error;
};

ParsedMessage parse_message_bytes(std::string_view data);

// The first HTML body of a message, as mime::first_html_body; none when the bytes hold no message,
// the message no HTML body, or reading it faulted.
std::optional<std::string> html_body_of_bytes(std::string_view data);

// Never fails. Attached messages are read by recursion, one frame per level; the parser's nesting
// cap bounds the depth (a message below it is a binary leaf, listed without text).
EmlDocument document_from_message(const mail::mime::Message& m);

// Heading level 0 counts as 1, above 6 as 6.
std::string document_to_markdown(const EmlDocument& d, unsigned heading_level);

// Helpers, exposed for tests.
std::vector<std::string> format_addresses(const std::optional<std::vector<mail::mime::Address>>& list);
std::vector<std::string> header_ids(const mail::mime::HeaderIds& ids);
std::optional<std::string> full_content_type(const mail::mime::Part& part);
bool is_non_prose_text(std::optional<std::string_view> content_type);
float replacement_ratio(std::string_view text);
std::optional<std::string> readable_attachment_text(std::string_view text);
std::string_view image_ext(std::optional<std::string_view> content_type);

}  // namespace brevora::mail::extract
