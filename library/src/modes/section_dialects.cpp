/*
 * Turns parsed blocks of three text dialects into headings and section parts, and cuts a finished
 * section's text into pieces that fit the size limit. build_section_chunks calls read once per
 * block, in document order, and flush_section calls pieces when a section closes. Reading may move
 * the text out of the block, so a block must not be read twice or used for its text afterwards.
 */
#include "modes/section_dialects.h"

#include "base/core_limits.h"
#include "text/blocks/html/metadata.h"
#include "text/blocks/markdown/headings.h"
#include "text/blocks/markdown/inline_strip.h"
#include "modes/section_pieces.h"
#include "modes/text_dialect.h"

namespace brevora::modes::section {

namespace {

// Without a span, a piece cut from joined text carries no link back to its blocks.
std::vector<Piece> unspanned(std::vector<std::string> texts) {
    std::vector<Piece> out;
    out.reserve(texts.size());
    for (auto& t : texts) out.push_back(Piece{std::move(t), std::nullopt});
    return out;
}

SectionItem part(std::string text, std::string_view type_name) {
    return SectionItem{SectionItem::Role::Part, std::move(text), type_name, 0};
}

SectionItem heading(std::string title, uint8_t level) {
    return SectionItem{SectionItem::Role::Heading, std::move(title), {}, level};
}

}  // namespace

// Plain text.

std::vector<Piece> TxtDialect::pieces(std::vector<SectionPart>, std::string joined) {
    // The parts go unused because the joined text already holds them, separated by blank lines.
    return unspanned(pack_at_blank_lines(joined, limits::SECTION_MAX_BYTES, OversizeSegment::KeepWhole));
}

SectionItem TxtDialect::read(Block& block) {
    switch (block.kind) {
        case RecordKind::Heading:
            // Both calls need the block's text, and argument order is unspecified, so it must not
            // be moved here.
            return heading(text::txt::extract_heading_text(block.text), text::txt::heading_level_txt(block.text));
        case RecordKind::BulletList:
            return part(std::move(block.text), "list");
        case RecordKind::Table:
            return part(std::move(block.text), "table");
        case RecordKind::CodeBlock:
            return part(std::move(block.text), "code_block");
        // Any other kind becomes a paragraph, so it adds to paragraph_count and no plain-text
        // block is skipped.
        default:
            return part(std::move(block.text), "paragraph");
    }
}

// Markdown.

std::vector<Piece> MdDialect::pieces(std::vector<SectionPart> parts, std::string) {
    std::vector<std::pair<std::string, uint64_t>> spanned;
    spanned.reserve(parts.size());
    // Block numbers survive only in the parts, so the pieces are built from these pairs and the
    // joined string is ignored.
    for (auto& p : parts) spanned.emplace_back(std::move(p.text), p.block);
    return text::markdown::split_at_paragraph_boundary_spanned(spanned, limits::SECTION_MAX_BYTES);
}

SectionItem MdDialect::read(Block& block) {
    switch (block.kind) {
        case text::markdown::MdBlockKind::Heading:
            return heading(text::markdown::extract_heading_text(block.text), text::markdown::heading_level(block.text));
        case text::markdown::MdBlockKind::Paragraph:
        case text::markdown::MdBlockKind::List: {
            const bool is_list = block.kind == text::markdown::MdBlockKind::List;
            std::string stripped = text::markdown::strip_block_content(block.text, is_list);
            // The default item has role Skip, so the block neither opens a section nor counts as a
            // paragraph. Its number stays used: if block 5 of 4, 5, 6 strips to nothing, the parts
            // carry 4 and 6.
            if (stripped.empty()) return SectionItem{};
            return part(std::move(stripped), is_list ? "list" : "paragraph");
        }
        case text::markdown::MdBlockKind::CodeBlock:
            return part(std::move(block.text), "code_block");
        case text::markdown::MdBlockKind::Table:
            return part(std::move(block.text), "table");
    }
    return SectionItem{};
}

// HTML.

std::vector<Piece> HtmlDialect::pieces(std::vector<SectionPart>, std::string joined) {
    // The growth test passes a section's first part at any length, so one over-long block can
    // arrive here whole.
    return unspanned(pack_at_blank_lines(joined, limits::SECTION_MAX_BYTES, OversizeSegment::CutAtSentences));
}

SectionItem HtmlDialect::read(Block& block) {
    using K = text::html::HtmlBlockKind;
    switch (block.kind) {
        case K::Heading:
            // The level is a separate field, so moving the text does not disturb it.
            return heading(std::move(block.text), block.level);
        case K::Paragraph:
            return part(std::move(block.text), "paragraph");
        case K::Code:
            return part(std::move(block.text), "code_block");
        case K::Table:
            return part(std::move(block.text), "table");
        case K::List:
            return part(std::move(block.text), "list");
    }
    return SectionItem{};
}

}  // namespace brevora::modes::section
