/*
 * Turns HTML bytes into records in document order: the bytes are decoded, comments removed and the
 * rest split into blocks. Paragraph pieces gather in a buffer, while headings, code, tables and
 * lists flush it before adding their own record. A last pass folds short prose records into the
 * prose before them.
 */
#include "formats/html/structural.h"

#include "formats/html/common.h"
#include "formats/html/encoding.h"
#include "platform/unicode.h"
#include "shared.h"

namespace brevora::html::structural {

namespace {

constexpr size_t PROSE_LIMIT = 1200;
// A prose record of at most this many bytes folds into the prose record before it ...
constexpr size_t FOLD_MAX = 349;
// ... while the two contents together stay within this many bytes.
constexpr size_t FOLD_TOTAL_MAX = 1549;

// Compares with the last output record, which may itself have grown, so a run of short records can
// fold into one. Sizes 1200, 300 and 60: 1200 + 300 fits and joins to 1501 with the line feed,
// then 1501 + 60 = 1561 is over 1549, so the 60 stays apart.
RecordList merge_short_prose(RecordList records) {
    RecordList out;
    out.reserve(records.size());
    for (auto& r : records) {
        if (is_prose_kind(r.kind) && r.content.size() <= FOLD_MAX && !out.empty() && is_prose_kind(out.back().kind) &&
            out.back().content.size() + r.content.size() <= FOLD_TOTAL_MAX) {
            ChunkRecordInput& last = out.back();
            std::string joined = last.content + "\n" + r.content;
            last.content = std::string(unicode::trim(joined));
            // The kind depends on size, so it is worked out again after the join; the metadata
            // stays that of the earlier record.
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
    for (size_t i = 0; i < prose_parts.size(); ++i) {
        if (i) joined.push_back('\n');
        joined.append(prose_parts[i]);
    }
    // Emptied before the blank check, so that white space alone adds no record and does not linger
    // into the next section.
    prose_parts.clear();
    prose_len = 0;
    std::string text(unicode::trim(joined));
    if (text.empty()) return;
    RecordKind kind = prose_class(text.size());
    records.push_back(ChunkRecordInput{std::move(text), common::html_metadata(section_heading), kind});
}

Result<RecordList> build_chunks_from_html_bytes(ByteView data) {
    RecordList records;
    std::string text = encoding::decode_html(data);
    if (unicode::is_blank(text)) return records;
    std::optional<std::string> section_heading;
    std::vector<std::string> prose_parts;
    size_t prose_len = 0;
    for (auto& block : common::parse_html_blocks(common::remove_comments(text))) {
        using K = common::HtmlBlockKind;
        switch (block.kind) {
            case K::Heading:
                // Flushed while section_heading still names the old section, which the gathered
                // prose belongs to.
                flush_prose(records, section_heading, prose_parts, prose_len);
                section_heading = block.text;
                records.push_back(ChunkRecordInput{std::move(block.text), common::html_metadata(std::nullopt), RecordKind::Heading});
                break;
            case K::Paragraph: {
                std::vector<std::string> pieces;
                if (block.text.size() <= PROSE_LIMIT) pieces.push_back(std::move(block.text));
                else pieces = shared::split_at_sentences(block.text, PROSE_LIMIT);
                for (auto& piece : pieces) {
                    // Each piece counts one byte more for its line feed: after 700 bytes, a piece
                    // of 498 fits (701 + 499 = 1200) and one of 499 flushes first. An empty buffer
                    // takes the piece whatever its size, as there is nothing to flush.
                    if (prose_len + piece.size() + 1 > PROSE_LIMIT && !prose_parts.empty())
                        flush_prose(records, section_heading, prose_parts, prose_len);
                    prose_len += piece.size() + 1;
                    prose_parts.push_back(std::move(piece));
                }
                break;
            }
            case K::Code:
            case K::Table:
            case K::List: {
                flush_prose(records, section_heading, prose_parts, prose_len);
                RecordKind kind = block.kind == K::Code    ? RecordKind::CodeBlock
                                  : block.kind == K::Table ? RecordKind::Table
                                                           : RecordKind::BulletList;
                records.push_back(ChunkRecordInput{std::move(block.text), common::html_metadata(section_heading), kind});
                break;
            }
        }
    }
    flush_prose(records, section_heading, prose_parts, prose_len);
    return merge_short_prose(std::move(records));
}

}  // namespace brevora::html::structural
