#include "formats/txt/structural.h"

#include "formats/txt/common.h"
#include "platform/unicode.h"
#include "prose_fold.h"
#include "shared.h"
#include "text_encoding.h"

namespace brevora::txt::structural {

namespace {

// Prose waits in a buffer until the next piece would take it past this many bytes.
constexpr size_t PROSE_BUFFER_BYTES = 1200;

}  // namespace

void flush_prose(RecordList& records, const std::optional<std::string>& section_heading,
                 std::vector<std::string>& prose_parts, size_t& prose_len) {
    if (prose_parts.empty()) return;
    size_t total = 0;
    for (const auto& part : prose_parts) total += part.size() + 1;
    std::string joined;
    joined.reserve(total);
    for (size_t i = 0; i < prose_parts.size(); ++i) {
        if (i > 0) joined.push_back('\n');
        joined.append(prose_parts[i]);
    }
    prose_parts.clear();
    prose_len = 0;
    prose::trim_in_place(joined);
    if (joined.empty()) return;
    RecordKind kind = prose_class(joined.size());
    records.push_back(ChunkRecordInput{std::move(joined), common::txt_metadata(section_heading), kind});
}

Result<RecordList> build_chunks_from_txt_bytes(ByteView data) {
    // Valid UTF-8 without CRs, the usual input, is read in place rather than copied.
    std::string storage;
    std::string_view text = text_encoding::to_utf8_bytes(data, storage);
    if (text.find('\r') != std::string_view::npos) {
        storage = text_encoding::normalize_newlines(std::string(text));
        text = storage;
    }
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
    return prose::fold_short_prose(std::move(records));
}

}  // namespace brevora::txt::structural
