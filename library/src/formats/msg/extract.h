// One Outlook message read from its compound file into a MsgDocument (header facts, recipients by
// kind, one body, class-specific facts, attachments with the text of attached messages, pictures)
// and rendered as Markdown. Failures are plain texts; the entry points report them as Parse errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/chunk.h"
#include "formats/msg/props.h"
#include "base/expected.h"

namespace brevora::msg::extract {

struct Attachment {
    std::optional<std::string> name;
    std::optional<std::string> mime_type;
    std::optional<std::string> embedded_text;
};

struct MsgDocument {
    std::string message_class = "IPM.Note";
    std::optional<std::string> subject;
    std::optional<std::string> from;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::optional<std::string> sent_date;
    std::optional<std::string> received_date;
    std::optional<std::string> importance;
    std::optional<std::string> conversation_topic;
    std::optional<std::string> body;
    std::vector<std::pair<std::string, std::string>> extra_fields;
    std::vector<Attachment> attachments;
    ImageList images;
};

// "Not a valid .msg (CFB) file: {}" when the bytes are no compound file; "Not an Outlook .msg
// file (no MAPI property streams found)" when the root has no property stream, no plain body and
// no subject. Nothing else fails; a compressed RTF body that cannot be read is no body.
Expected<MsgDocument, std::string> extract_document_bytes(ByteView data);

// The body of a storage, first found: the plain text, the HTML body (bytes, then text) as
// Markdown when not blank, the compressed RTF body as text. Absent when none gives one.
std::optional<std::string> read_body(MsgFile& f, std::string_view prefix, int32_t code_page);

// The extension a picture attachment is saved with (".png", ".jpg", ...): by its name, its MIME
// type, then the data's signature; absent for data that is no picture.
std::optional<std::string> picture_extension(std::optional<std::string_view> name,
                                             std::optional<std::string_view> mime_type, std::string_view data);

// "% Complete" of a task: the double times 100, rounded half away from zero, saturated to 64
// bits; NaN gives 0.
int64_t percent_of(uint64_t bits);

std::string document_to_markdown(MsgDocument d);

}  // namespace brevora::msg::extract
