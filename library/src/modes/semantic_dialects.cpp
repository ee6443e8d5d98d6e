/*
 * Maps the blocks of plain text, Markdown and HTML to the engine's roles and writes each dialect's
 * metadata. For every block the engine calls read, which takes the text out of the block and
 * labels it a candidate, a heading or a block that stands alone; empty candidates are skipped.
 * When a record is finished, its RecordFacts go to one of the metadata writers, which picks the
 * keys and fixes their order. The helpers at the top keep item building and the four leading chunk
 * keys the same for all three.
 */
#include "modes/semantic_dialects.h"

#include "text/blocks/html/metadata.h"
#include "text/blocks/markdown/headings.h"
#include "text/blocks/markdown/inline_strip.h"
#include "modes/text_dialect.h"
#include "codecs/unicode.h"

namespace brevora::modes::semantic {

namespace {

SemanticItem candidate(std::string text, PartKind kind) {
    // The default item has role Skip, so an empty paragraph neither joins the open chunk nor
    // closes it.
    if (text.empty()) return SemanticItem{};
    return SemanticItem{SemanticItem::Role::Candidate, std::move(text), kind, 0, RecordKind::Semantic};
}

// The text trimmed of white space at both ends, without a copy when there is nothing to trim.
std::string trimmed(std::string&& text) {
    std::string_view t = unicode::trim(text);
    // Trimming only shortens, so equal sizes mean nothing was cut and the string itself can be
    // moved out. Otherwise t still points into text and has to be copied.
    if (t.size() == text.size()) return std::move(text);
    return std::string(t);
}

SemanticItem heading(std::string title, uint8_t level) {
    return SemanticItem{SemanticItem::Role::Heading, std::move(title), PartKind::Paragraph, level, RecordKind::Heading};
}

SemanticItem other(std::string text, RecordKind kind) {
    return SemanticItem{SemanticItem::Role::Other, std::move(text), PartKind::Paragraph, 0, kind};
}

// The key is written even without a heading, with null as its value.
Json heading_or_null(const std::optional<std::string>& heading) { return heading ? Json(*heading) : Json(nullptr); }

// A chunk record's metadata of `keys` keys, opened with the four every dialect's chunks start with.
Meta chunk_keys(size_t keys, const RecordFacts& f) {
    // The count is for the whole record, not just these four keys, so a caller that adds or drops
    // a key must change the number it passes.
    Meta m = Meta::object(keys);
    m.add(MetaKey::section_heading, MetaValue(heading_or_null(f.section_heading)));
    m.add(MetaKey::heading_path, f.heading_path);
    m.add(MetaKey::section_level, f.section_level);
    m.add(MetaKey::paragraph_count, f.paragraph_count);
    return m;
}

}  // namespace

// Plain text.

SemanticItem TxtDialect::read(Block& block) {
    switch (block.kind) {
        case RecordKind::Heading:
            // Both calls read the raw block text, so it is not moved here as in the other cases.
            return heading(text::txt::extract_heading_text(block.text), text::txt::heading_level_txt(block.text));
        case RecordKind::BulletList:
        case RecordKind::Table:
        case RecordKind::CodeBlock:
            return other(std::move(block.text), block.kind);
        // Every kind not listed above is treated as prose that may join a chunk.
        default:
            return candidate(trimmed(std::move(block.text)), PartKind::Paragraph);
    }
}

Meta TxtDialect::chunk_metadata(RecordFacts f) {
    // Has to run before the moves below, since it reads f by reference. It adds four keys and the
    // six below make up the 10.
    Meta m = chunk_keys(10, f);
    m.add(MetaKey::merge_reasons, MetaValue(std::move(f.merge_reasons)));
    m.add(MetaKey::primary_merge_reason, std::move(f.primary_merge_reason));
    m.add(MetaKey::keyword_density, f.keyword_density);
    m.add(MetaKey::avg_block_length, f.avg_block_length);
    m.add(MetaKey::chunk_index, f.chunk_index);
    // The pointer is null by default, so whoever fills the facts must set it. All records of a
    // document share the one object, which is only read.
    m.add(MetaKey::document_metadata, MetaValue(*f.document_metadata));
    return m;
}

// The engine sets no reasons, count or density for a heading, so these keys show the RecordFacts
// defaults: no merge_reasons, "initial", a paragraph_count of 0 and a density of 0.
Meta TxtDialect::heading_metadata(RecordFacts f) { return chunk_metadata(std::move(f)); }

Meta TxtDialect::other_metadata(RecordFacts f) {
    // The level, length and "structural_boundary" reason that the engine fills in are left out
    // here.
    Meta m = Meta::object(4);
    m.add(MetaKey::section_heading, MetaValue(heading_or_null(f.section_heading)));
    m.add(MetaKey::heading_path, f.heading_path);
    m.add(MetaKey::chunk_index, f.chunk_index);
    m.add(MetaKey::document_metadata, MetaValue(*f.document_metadata));
    return m;
}

// Markdown.

SemanticItem MdDialect::read(Block& block) {
    switch (block.kind) {
        case text::markdown::MdBlockKind::Heading:
            return heading(text::markdown::extract_heading_text(block.text), text::markdown::heading_level(block.text));
        case text::markdown::MdBlockKind::Paragraph:
            // Stripping comes before the test for empty text, so a paragraph of which nothing
            // remains is skipped.
            return candidate(text::markdown::strip_block_content(block.text, false), PartKind::Paragraph);
        case text::markdown::MdBlockKind::List:
            return candidate(text::markdown::strip_block_content(block.text, true), PartKind::List);
        case text::markdown::MdBlockKind::CodeBlock:
            // Code and tables keep their source text; only paragraphs and lists are stripped.
            return other(std::move(block.text), RecordKind::CodeBlock);
        case text::markdown::MdBlockKind::Table:
            return other(std::move(block.text), RecordKind::Table);
    }
    return SemanticItem{};
}

Meta MdDialect::chunk_metadata(RecordFacts f) {
    // Four shared keys plus the eight below. Headings, code and tables come through here too, so
    // their block_types names the block itself.
    Meta m = chunk_keys(12, f);
    m.add(MetaKey::block_types, MetaValue(std::move(f.block_types)));
    m.add(MetaKey::merge_reasons, MetaValue(std::move(f.merge_reasons)));
    m.add(MetaKey::primary_merge_reason, std::move(f.primary_merge_reason));
    m.add(MetaKey::has_list, f.has_list);
    m.add(MetaKey::keyword_density, f.keyword_density);
    m.add(MetaKey::avg_block_length, f.avg_block_length);
    m.add(MetaKey::chunk_index, f.chunk_index);
    m.add(MetaKey::document_metadata, MetaValue(*f.document_metadata));
    return m;
}

// HTML.

SemanticItem HtmlDialect::read(Block& block) {
    using K = text::html::HtmlBlockKind;
    switch (block.kind) {
        case K::Heading:
            // The level comes from the block, not from its text, so moving the text first does no
            // harm.
            return heading(std::move(block.text), block.level);
        case K::Paragraph:
            return candidate(trimmed(std::move(block.text)), PartKind::Paragraph);
        case K::Code:
            return other(std::move(block.text), RecordKind::CodeBlock);
        case K::Table:
            return other(std::move(block.text), RecordKind::Table);
        case K::List:
            // A list goes out as a record of its own, so no HTML chunk has a part of kind List.
            return other(std::move(block.text), RecordKind::BulletList);
    }
    return SemanticItem{};
}

Meta HtmlDialect::chunk_metadata(RecordFacts f) {
    // Also writes the record of a chunk that holds only its heading: primary_merge_reason is then
    // "heading" and has_body_content false.
    Meta m = chunk_keys(11, f);
    m.add(MetaKey::merge_reasons, MetaValue(std::move(f.merge_reasons)));
    // Copied rather than moved, because the next line writes the same value under a second key.
    m.add(MetaKey::primary_merge_reason, f.primary_merge_reason);
    m.add(MetaKey::merge_reason, f.primary_merge_reason);
    m.add(MetaKey::keyword_density, f.keyword_density);
    m.add(MetaKey::chunk_index, f.chunk_index);
    m.add(MetaKey::has_body_content, f.has_body_content);
    m.add(MetaKey::document_metadata, MetaValue(*f.document_metadata));
    return m;
}

Meta HtmlDialect::other_metadata(RecordFacts f) {
    // The engine fills section_level from uint8_t values, so narrowing it back loses nothing.
    return text::html::html_metadata_with_path(f.section_heading, f.heading_path,
                                                 static_cast<uint8_t>(f.section_level));
}

}  // namespace brevora::modes::semantic
