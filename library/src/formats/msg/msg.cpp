/*
 * Turns an Outlook message, given as a path or as bytes, into the text, pictures and metadata
 * object that the shared pipeline takes. Path and byte input share load_bytes, which has the
 * compound file read into a MsgDocument; loaded_or_error then either wraps the reader's error text
 * or passes the document to loaded_from_doc. FORMAT ties both entry points to the format table.
 */
#include "formats/msg/msg.h"

#include <fmt/format.h>

#include "base/file_io.h"
#include "base/json.h"
#include "formats/entry.h"
#include "modes/meta_object.h"

namespace brevora::msg {

namespace {

Result<modes::pipeline::Loaded> loaded_or_error(Expected<extract::MsgDocument, std::string> doc) {
    if (!doc) return ChunkError::parse(std::move(doc).error());
    return loaded_from_doc(std::move(doc).value());
}

// Every .msg file is a message: the name says nothing more.
Result<modes::pipeline::Loaded> load_named_bytes(ByteView data, std::string_view) { return load_bytes(data); }

}  // namespace

Json document_metadata(const extract::MsgDocument& d) {
    // The 13 equals the number of add calls below; keep the two in step when a field is added or
    // dropped.
    return std::move(modes::MetaObject(13)
                         .add("source_type", "msg")
                         .add("message_class", d.message_class)
                         .add("subject", json_optional(d.subject))
                         .add("from", json_optional(d.from))
                         .add("to", json_strings(d.to))
                         .add("cc", json_strings(d.cc))
                         .add("bcc", json_strings(d.bcc))
                         .add("sent_date", json_optional(d.sent_date))
                         .add("received_date", json_optional(d.received_date))
                         .add("importance", json_optional(d.importance))
                         .add("conversation_topic", json_optional(d.conversation_topic))
                         .add("has_attachments", !d.attachments.empty())
                         .add("attachment_count", static_cast<uint64_t>(d.attachments.size())))
        .take();
}

modes::pipeline::Loaded loaded_from_doc(extract::MsgDocument doc) {
    modes::pipeline::Loaded l;
    // The metadata is built first, while the document is still whole. The pictures are moved out
    // next, so the Markdown writer receives a document whose pictures are already gone, and
    // nothing may read doc after the last move.
    l.document_metadata = document_metadata(doc);
    l.images = std::move(doc.images);
    l.text = extract::document_to_markdown(std::move(doc));
    return l;
}

Result<modes::pipeline::Loaded> load_bytes(ByteView data) { return loaded_or_error(extract::extract_document_bytes(data)); }

Result<modes::pipeline::Loaded> load(std::string_view path) {
    if (!ends_with_ci(path, ".msg"))
        return ChunkError::invalid_argument(fmt::format("Expected .msg file path, got: {}", path));
    return on_container_file(path, load_bytes, "Failed to read .msg file");
}

constexpr std::string_view EXTENSIONS[] = {"msg"};
// constinit makes the entry ready at compile time, so code running during static initialisation
// can already use it.
constinit const formats::Format FORMAT =
    formats::loaded_document<&load, &load_named_bytes>(
        "msg", EXTENSIONS, "an Outlook message (.msg)",
        // A broken message reports its own error before the arguments.
        formats::CHECKED_WHEN_LOADED);

}  // namespace brevora::msg
