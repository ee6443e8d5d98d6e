#include "formats/mail/mail.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "base/file_io.h"
#include "formats/entry.h"
#include "formats/mail/extract.h"
#include "text/blocks/markdown/block_parser.h"
#include "text/blocks/markdown/block_stream.h"
#include "base/json.h"
#include "codecs/encoding/text_encoding.h"
#include "codecs/unicode.h"
#include "modes/meta_object.h"

namespace brevora::mail {

namespace {

EmlLoad single_message_load(extract::EmlDocument doc) {
    EmlLoad out;
    modes::pipeline::Loaded& l = out.loaded;
    l.text = extract::document_to_markdown(doc, 1);
    l.document_metadata = std::move(modes::MetaObject(12)
                                        .add("source_type", "eml")
                                        .add("subject", json_optional(doc.subject))
                                        .add("from", json_optional(doc.from))
                                        .add("to", json_strings(doc.to))
                                        .add("cc", json_strings(doc.cc))
                                        .add("bcc", json_strings(doc.bcc))
                                        .add("date", json_optional(doc.date))
                                        .add("message_id", json_optional(doc.message_id))
                                        .add("in_reply_to", json_strings(doc.in_reply_to))
                                        .add("references", json_strings(doc.references))
                                        .add("has_attachments", !doc.attachments.empty())
                                        .add("attachment_count", static_cast<uint64_t>(doc.attachments.size())))
                                .take();
    l.images = std::move(doc.images);
    return out;
}

// The block that opens each message's section: "## Message n" where the whole text's parse has
// a block of its own, so a body's own "## Message 5" never stands for a section, and a section
// that an open code fence swallowed has none. The text is parsed once, a section at a time: one
// that ends in a blank line outside a code fence and a comment parses on its own into the very
// blocks the whole text has there. One that leaves either open (a reader's Markdown escapes a
// body's fences, so hardly ever) is parsed with the sections after it up to where that closes,
// their headings inside it.
std::vector<std::optional<uint64_t>> find_section_starts(std::string_view text, const std::vector<size_t>& offsets,
                                                         const std::vector<MboxMessageInfo>& messages) {
    std::vector<std::optional<uint64_t>> starts(messages.size());
    if (messages.empty() || offsets.size() != messages.size()) return starts;
    text::markdown::BlockParser parser;
    std::vector<text::markdown::MdBlock> blocks;  // one slice's, its room kept for the next
    parser.parse_into(text.substr(0, std::min(offsets[0], text.size())), 0, blocks);
    uint64_t before = blocks.size();
    text::markdown::block_stream::ResumeTracker resume;  // over the slice from section `first` on
    size_t first = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        const size_t from = std::min(offsets[first], text.size());
        const size_t to = i + 1 < offsets.size() ? std::max(from, std::min(offsets[i + 1], text.size())) : text.size();
        const std::string_view slice = text.substr(from, to - from);
        if (i + 1 < messages.size()) {
            if (resume.find(slice) != slice.size()) continue;
            resume.cut(slice.size());
        }
        blocks.clear();
        parser.parse_into(slice, before, blocks);
        const std::string heading = fmt::format("## Message {}", messages[first].message_index);
        if (!blocks.empty() && blocks.front().kind == text::markdown::MdBlockKind::Heading &&
            unicode::trim(blocks.front().text) == heading)
            starts[first] = before;
        before += blocks.size();
        first = i + 1;
    }
    return starts;
}

EmlLoad mailbox_load(ByteView data) {
    auto box = mbox::mbox_to_markdown(data);
    EmlLoad out;
    modes::pipeline::Loaded& l = out.loaded;
    l.document_metadata = std::move(modes::MetaObject(3)
                                        .add("source_type", "mbox")
                                        .add("message_count", box.message_count)
                                        .add("skipped_messages", json_strings(box.skipped)))
                                .take();
    l.text = std::move(box.markdown);
    l.images = std::move(box.images);
    out.section_offsets = std::move(box.section_offsets);
    out.messages = std::move(box.messages);
    return out;
}

// Every chunk of a mailbox gets these seven keys: room is made once.
void write_message_keys(Meta& meta, const MboxMessageInfo& m) {
    meta.entries().reserve(meta.size() + 7);
    meta.set(MetaKey::message_index, m.message_index);
    meta.set(MetaKey::message_subject, m.subject);
    meta.set(MetaKey::message_from, m.from);
    meta.set(MetaKey::message_date, m.date);
    meta.set(MetaKey::message_id, m.message_id);
    meta.set(MetaKey::in_reply_to, m.in_reply_to);
    meta.set(MetaKey::references, m.references);
}

ChunkError wrong_path(std::string_view path) {
    return ChunkError::invalid_argument(fmt::format("Expected .eml or .mbox file path, got: {}", path));
}

}  // namespace

std::vector<std::optional<uint64_t>> section_starts(const EmlLoad& load) {
    return find_section_starts(load.loaded.text, load.section_offsets, load.messages);
}

std::optional<uint64_t> message_number_of(std::string_view text) {
    if (!text.starts_with("Message ")) return std::nullopt;
    std::string_view rest = unicode::trim(text.substr(8));
    if (rest.starts_with("+")) rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t d = static_cast<uint64_t>(c - '0');
        if (n > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

Result<EmlLoad> load_bytes(ByteView data, std::string_view file_name) {
    if (ends_with_ci(file_name, ".mbox")) return mailbox_load(data);
    // An empty file is a message with nothing in it, as an empty mailbox is a mailbox without
    // messages: it reads as the empty text, not as a failure.
    if (unicode::is_blank(data)) return single_message_load(extract::EmlDocument{});
    // A message saved whole in UTF-16 or UTF-32 (a mail export's) is read from its UTF-8: its
    // headers could not be found in the wide bytes, nor its text without NUL characters.
    std::string narrowed;
    if (encoding::is_wide_text(data)) data = narrowed = encoding::decode_raw(data);
    auto parsed = extract::parse_message_bytes(data);
    if (!parsed.document) return ChunkError::parse(std::move(parsed.error));
    return single_message_load(std::move(*parsed.document));
}

namespace {

Status test_path(std::string_view path) {
    if (!ends_with_ci(path, ".eml") && !ends_with_ci(path, ".mbox")) return wrong_path(path);
    return ok_status();
}

}  // namespace

Result<EmlLoad> load(std::string_view path) {
    if (auto st = test_path(path); !st) return std::move(st).error();
    auto data = read_whole_file(path);
    if (!data) return std::move(data).error();
    auto result = load_bytes(*data, path);
    recycle_file_buffer(std::move(*data));
    return result;
}

Result<ChunkList> chunk_mbox(const EmlLoad& load, const modes::ModeParams& params) {
    auto r = modes::pipeline::chunk_spanned(load.loaded, params);
    if (!r) return std::move(r).error();
    if (load.messages.empty()) return std::move(r->chunks);
    // Messages by number; numbers are ascending, so a binary search finds them.
    auto find = [&](uint64_t n) -> std::optional<size_t> {
        auto it = std::lower_bound(load.messages.begin(), load.messages.end(), n,
                                   [](const MboxMessageInfo& m, uint64_t v) { return m.message_index < v; });
        if (it == load.messages.end() || it->message_index != n) return std::nullopt;
        return static_cast<size_t>(it - load.messages.begin());
    };
    // Whether the chunk starting at block `first` lies in message n's own section. A number that
    // some other text reads (a subject, a body line, a heading "Message 7") does not count.
    const auto starts = section_starts(load);
    // Where each message's section ends: the next section found opens there.
    std::vector<std::optional<uint64_t>> section_ends(load.messages.size());
    for (size_t j = load.messages.size(); j-- > 1;) section_ends[j - 1] = starts[j] ? starts[j] : section_ends[j];
    auto in_section = [&](uint64_t n, std::optional<text::markdown::BlockSpan> span) {
        auto i = find(n);
        if (!i || !starts[*i] || !span) return false;
        const uint64_t first = span->first;
        return first >= *starts[*i] && (!section_ends[*i] || first < *section_ends[*i]);
    };
    std::optional<uint64_t> current;
    for (size_t k = 0; k < r->chunks.size(); ++k) {
        Chunk& c = r->chunks[k];
        std::optional<uint64_t> n = message_number_of(unicode::trim(c.content));
        if (const MetaValue* heading = n ? nullptr : c.metadata.find(MetaKey::section_heading)) {
            if (const auto* text = heading->get_if<std::string>()) n = message_number_of(*text);
        }
        if (n && in_section(*n, r->spans[k])) current = n;
        if (!current || !c.metadata.is_object()) continue;
        if (auto i = find(*current)) write_message_keys(c.metadata, load.messages[*i]);
    }
    return std::move(r->chunks);
}

modes::pipeline::Loaded& pipeline_input(EmlLoad& load) { return load.loaded; }

constexpr std::string_view EXTENSIONS[] = {"eml", "mbox"};
constinit const formats::Format FORMAT = formats::loaded_document<&load, &load_bytes, &chunk_mbox>(
    "eml", EXTENSIONS, "an e-mail message or an mbox mailbox (.eml, .mbox)",
    {.refusal = modes::Refusal::Md, .path_test = &test_path});

std::optional<std::string> web_archive_html(std::string_view data) { return extract::html_body_of_bytes(data); }

}  // namespace brevora::mail
