/*
 * Turns an HTML page into records in document order. The bytes are decoded, stripped of comments
 * and parsed into blocks, and a single loop handles each block by kind. Paragraphs wait in a list
 * of parts, while other blocks first flush that list and then add their own record. The flush
 * before a heading must come while the old heading's metadata is still current. A last pass folds
 * short prose.
 */
#include "modes/html/structural.h"

#include "base/core_limits.h"
#include "text/blocks/html/html_blocks.h"
#include "codecs/encoding/html_charset.h"
#include "codecs/unicode.h"
#include "text/prose_fold.h"
#include "text/text_ops.h"

namespace brevora::modes::html::structural {

namespace {

}  // namespace

void flush_prose(RecordList& records, const Meta& metadata, const SharedDocument& document,
                 std::vector<std::string>& prose_parts, size_t& prose_len) {
    if (prose_parts.empty()) return;
    std::string text;
    if (prose_parts.size() == 1) {
        text = std::move(prose_parts[0]);
    } else {
        text.reserve(prose_len);
        for (size_t i = 0; i < prose_parts.size(); ++i) {
            if (i) text.push_back('\n');
            text.append(prose_parts[i]);
        }
    }
    // Reset before the blank check, so parts that trim to nothing are dropped and not carried into
    // the next record.
    prose_parts.clear();
    prose_len = 0;
    text::prose::trim_in_place(text);
    if (text.empty()) return;
    RecordKind kind = prose_class(text.size());
    records.push_back(ChunkRecordInput{std::move(text), metadata, kind, document});
}

Result<RecordList> build_chunks_from_html_bytes(ByteView data, OutputBudget* counted) {
    RecordList records;
    std::string text = encoding::decode_html(data);
    // A blank page returns an empty list before anything is charged to `counted`.
    if (unicode::is_blank(text)) return records;
    // Most records carry the metadata of the same heading: build it once per heading and copy.
    // The document entry is held once, shared by every record.
    const SharedDocument document = text::html::html_document();
    Meta no_heading = text::html::html_metadata(std::nullopt);
    no_heading.set(MetaKey::document_metadata, nullptr);
    Meta current = no_heading;
    std::vector<std::string> prose_parts;
    size_t prose_len = 0;
    // The decoded page is needed no more: its comments and raw-text contents are taken out in its
    // own buffer, where copies of a large page would each fault in fresh memory.
    text::html::remove_comments_in_place(text);
    auto blocks = text::html::parse_owned_html_blocks(std::move(text), counted);
    records.reserve(blocks.size());
    for (auto& block : blocks) {
        using K = text::html::HtmlBlockKind;
        switch (block.kind) {
            case K::Heading:
                flush_prose(records, current, document, prose_parts, prose_len);
                // The heading's metadata is the page's with this heading set in place.
                current = no_heading;
                // The heading text is read here before the next line moves it out, so the order
                // matters. The heading's own record carries no_heading; only the blocks after it
                // carry this section.
                current.set(MetaKey::section_heading, block.text);
                records.push_back(ChunkRecordInput{std::move(block.text), no_heading, RecordKind::Heading, document});
                break;
            case K::Paragraph: {
                auto add_piece = [&](std::string piece) {
                    // Each part counts one extra byte for its newline. With a limit of 1200, parts
                    // of 700 and 498 bytes make 701 + 499 = 1200 and stay together; a second part
                    // of 499 starts a new record.
                    if (prose_len + piece.size() + 1 > limits::STRUCTURAL_PIECE_MAX_SIZE && !prose_parts.empty())
                        flush_prose(records, current, document, prose_parts, prose_len);
                    prose_len += piece.size() + 1;
                    prose_parts.push_back(std::move(piece));
                };
                if (block.text.size() <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
                    add_piece(std::move(block.text));
                } else {
                    for (auto& piece : text::split_at_sentences(block.text, limits::STRUCTURAL_PIECE_MAX_SIZE)) add_piece(std::move(piece));
                }
                break;
            }
            case K::Code:
            case K::Table:
            case K::List: {
                flush_prose(records, current, document, prose_parts, prose_len);
                RecordKind kind = block.kind == K::Code    ? RecordKind::CodeBlock
                                  : block.kind == K::Table ? RecordKind::Table
                                                           : RecordKind::BulletList;
                records.push_back(ChunkRecordInput{std::move(block.text), current, kind, document});
                break;
            }
        }
    }
    // Paragraphs at the end of the page have no later block to flush them.
    flush_prose(records, current, document, prose_parts, prose_len);
    return text::prose::fold_short_prose(std::move(records));
}

}  // namespace brevora::modes::html::structural
