#include "formats/txt/structural.h"

#include "formats/txt/common.h"
#include "platform/unicode.h"
#include "shared.h"
#include "text_encoding.h"

namespace brevora::txt::structural {

namespace {

// Prose waits in a buffer until the next piece would take it past this many bytes.
constexpr size_t PROSE_BUFFER_BYTES = 1200;
// A prose record of at most this many bytes folds into the prose record before it...
constexpr size_t FOLD_MAX_BYTES = 349;
// ...when the two contents together stay within this many bytes.
constexpr size_t FOLD_MAX_TOTAL_BYTES = 1549;

void trim_in_place(std::string& s) {
    std::string_view t = unicode::trim(s);
    if (t.size() == s.size()) return;
    size_t lead = static_cast<size_t>(t.data() - s.data());
    s.erase(lead + t.size());
    s.erase(0, lead);
}

// Folds each short prose record into the prose record just before it in the final list.
RecordList merge_short_prose(RecordList records) {
    RecordList out;
    out.reserve(records.size());
    for (ChunkRecordInput& r : records) {
        if (is_prose_kind(r.kind) && r.content.size() <= FOLD_MAX_BYTES && !out.empty() &&
            is_prose_kind(out.back().kind) && out.back().content.size() + r.content.size() <= FOLD_MAX_TOTAL_BYTES) {
            ChunkRecordInput& last = out.back();
            last.content.reserve(last.content.size() + 1 + r.content.size());
            last.content.push_back('\n');
            last.content.append(r.content);
            trim_in_place(last.content);
            last.kind = prose_class(last.content.size());
            continue;
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

void flush_prose(RecordList& records, const std::optional<std::string>& section_heading,
                 std::vector<std::string>& prose_parts, size_t& prose_len) {
    if (prose_parts.empty()) return;
    std::string joined;
    joined.reserve(prose_len);
    for (size_t i = 0; i < prose_parts.size(); ++i) {
        if (i > 0) joined.push_back('\n');
        joined.append(prose_parts[i]);
    }
    prose_parts.clear();
    prose_len = 0;
    trim_in_place(joined);
    if (joined.empty()) return;
    RecordKind kind = prose_class(joined.size());
    records.push_back(ChunkRecordInput{std::move(joined), common::txt_metadata(section_heading), kind});
}

Result<RecordList> build_chunks_from_txt_bytes(ByteView data) {
    const std::string text = text_encoding::normalize_newlines(text_encoding::decode_raw(data));
    if (unicode::is_blank(text)) return RecordList{};

    RecordList records;
    std::optional<std::string> section_heading;
    std::vector<std::string> prose_parts;
    size_t prose_len = 0;

    auto add_prose_piece = [&](std::string piece) {
        size_t len = prose_len + piece.size() + 1;
        if (len > PROSE_BUFFER_BYTES && !prose_parts.empty()) {
            flush_prose(records, section_heading, prose_parts, prose_len);
            len = piece.size() + 1;
        }
        prose_parts.push_back(std::move(piece));
        prose_len = len;
    };

    for (common::TxtBlock& block : common::parse_txt_blocks(text)) {
        switch (block.kind) {
            case RecordKind::BulletList:
            case RecordKind::Table:
            case RecordKind::CodeBlock:
                flush_prose(records, section_heading, prose_parts, prose_len);
                records.push_back(
                    ChunkRecordInput{std::move(block.text), common::txt_metadata(section_heading), block.kind});
                break;
            case RecordKind::Heading: {
                flush_prose(records, section_heading, prose_parts, prose_len);
                std::string title = common::extract_heading_text(block.text);
                section_heading = title;
                records.push_back(ChunkRecordInput{std::move(title), common::txt_metadata(std::nullopt),
                                                   RecordKind::Heading});
                break;
            }
            default:
                if (block.text.size() <= PROSE_BUFFER_BYTES) {
                    add_prose_piece(std::move(block.text));
                } else {
                    for (std::string& piece : shared::split_at_sentences(block.text, PROSE_BUFFER_BYTES))
                        add_prose_piece(std::move(piece));
                }
                break;
        }
    }
    flush_prose(records, section_heading, prose_parts, prose_len);
    return merge_short_prose(std::move(records));
}

}  // namespace brevora::txt::structural
