/*
 * Builds the element model that the chunk builder walks. Each block is trimmed, classified and
 * given a page number, and its further pictures become elements of their own. The package is then
 * opened as an archive to read the notes and the first header and footer, and to count media
 * entries. A failed read ends the parse with an error, while header or footer text that cannot be
 * extracted becomes null.
 */
#include "formats/docx/structural/model.h"

#include "base/ascii.h"
#include "base/core_limits.h"
#include "formats/docx/block_api.h"
#include "formats/docx/side_parts.h"
#include "formats/docx/walker/alternate.h"
#include "formats/docx/images_rels.h"
#include "formats/docx/xml_text.h"
#include "modes/meta_object.h"
#include "codecs/unicode.h"

namespace brevora::docx {

namespace {

// Both limits count bytes and are exclusive: 500 bytes is still a plain paragraph and 501 a long
// one; 80 is plain, while 79 goes on to the sentence test.
constexpr size_t LONG_PARAGRAPH_BYTES = 500;
constexpr size_t SHORT_PARAGRAPH_BYTES = 79;
// Text shorter than this is no sentence whatever its ending, so "Yes." stays a short paragraph.
constexpr size_t SENTENCE_FLOOR_CHARS = 12;

// Drops trailing spaces, quotes and closing brackets, then looks at the last character left. For
// example, 'He said "go home."' loses its final quote, leaves 17 characters ending in a full stop,
// and passes.
bool reads_as_sentence(std::string_view t) {
    size_t end = t.size();
    while (end > 0) {
        size_t at = end;
        char32_t c = unicode::prev_cp(t, at);
        if (c == ' ' || c == '"' || c == '\'' || c == ')' || c == ']' || c == 0x2019 || c == 0x201D) end = at;
        else break;
    }
    std::string_view rest = t.substr(0, end);
    if (rest.empty() || unicode::char_count(rest) < SENTENCE_FLOOR_CHARS) return false;
    size_t at = rest.size();
    char32_t last = unicode::prev_cp(rest, at);
    return last == '.' || last == '!' || last == '?' || last == 0x3002 || last == 0xFF01 || last == 0xFF1F ||
           last == 0x061F || last == 0x05C3;
}

// Carries no notes or heading level; the marker made from the alt text stands in as content.
DocumentElement picture_element(uint64_t page, const std::string& rel_id, const std::optional<std::string>& alt) {
    DocumentElement e;
    e.page_number = page;
    e.content = image_marker(alt);
    e.image_rel_id = rel_id;
    e.kind = RecordKind::Image;
    return e;
}

}  // namespace

// The first matching test wins, so their order matters. Level, caption style and list state each
// outrank a code style; for other styles, a backtick fence outranks a drawing, and a drawing
// outranks length.
RecordKind classify_paragraph(std::string_view t, const std::optional<std::string>& style,
                               std::optional<uint32_t> level, bool is_list, bool has_drawing) {
    // A picture paragraph without text stays a picture whatever its style, level or list state.
    if (t.empty() && has_drawing) return RecordKind::Image;
    const std::string s = style ? ascii_lower(*style) : std::string();
    // Matches anywhere in the lowercased style, so "Caption" and "MyCaption2" both count.
    const bool caption = style && s.find("caption") != std::string::npos;
    const bool code = is_code_style(style);
    if (code) {
        if (level) return RecordKind::Heading;
        if (caption) return RecordKind::FootnoteCaption;
        if (is_list) return RecordKind::BulletList;
        return RecordKind::CodeBlock;
    }
    if (level) return RecordKind::Heading;
    if (caption) return RecordKind::FootnoteCaption;
    if (is_list) return RecordKind::BulletList;
    if (t.find("```") != std::string_view::npos) return RecordKind::CodeBlock;
    if (has_drawing) return RecordKind::Image;
    if (t.size() > LONG_PARAGRAPH_BYTES) return RecordKind::LongSingleParagraph;
    if (t.size() > SHORT_PARAGRAPH_BYTES) return RecordKind::PlainParagraph;
    return reads_as_sentence(t) ? RecordKind::PlainParagraph : RecordKind::ShortDisconnectedParagraph;
}

Result<ParsedDocument> parse_docx_document(ByteView bytes, zip::DecompressionBudget& budget, OutputBudget& output) {
    auto blocks = parse_docx_blocks(bytes, budget, &output);
    if (!blocks) return std::move(blocks).error();
    ParsedDocument doc;
    uint64_t page = 1;
    for (DocxBlock& b : *blocks) {
        if (b.is_table) {
            std::string_view t = unicode::trim(b.text);
            if (!t.empty()) {
                DocumentElement e;
                e.page_number = page;
                e.content = std::string(t);
                e.footnote_ids = std::move(b.footnote_ids);
                e.endnote_ids = std::move(b.endnote_ids);
                e.kind = RecordKind::Table;
                doc.elements.push_back(std::move(e));
            }
            // Pictures in a table are added even when the table's text is blank and made no
            // element.
            for (const PictureEntry& p : b.images) doc.elements.push_back(picture_element(page, p.first, p.second));
        } else {
            std::string t(unicode::trim(b.text));
            std::optional<uint32_t> level = docx_heading_level(b.style, b.outline_level);
            RecordKind kind = classify_paragraph(t, b.style, level, b.is_list, b.has_drawing);
            // Works from the raw block text, because the trim above has already removed leading
            // whitespace such as the first line's indent. Code recognised only by its backticks
            // keeps the trimmed text.
            if (kind == RecordKind::CodeBlock && is_code_style(b.style)) t = trim_code(b.text);
            // A blank block makes no element unless it is a picture, yet its page break below
            // still counts.
            if (!t.empty() || kind == RecordKind::Image) {
                DocumentElement e;
                e.page_number = page;
                e.content = text_with_image_marker(std::move(t), b.has_drawing, b.first_image_alt);
                e.footnote_ids = std::move(b.footnote_ids);
                e.endnote_ids = std::move(b.endnote_ids);
                e.image_rel_id = b.first_image_rel_id;
                if (kind == RecordKind::Heading) e.heading_level = level;
                e.kind = kind;
                doc.elements.push_back(std::move(e));
                // Starts at 1 because the paragraph's own element already stands for the first
                // picture. A picture without alt text borrows the first one's.
                for (size_t i = 1; i < b.images.size(); ++i) {
                    const PictureEntry& p = b.images[i];
                    doc.elements.push_back(picture_element(page, p.first, p.second ? p.second : b.first_image_alt));
                }
            }
        }
        // Runs after the block is stored, so the block with the break keeps the old page. Several
        // flags count once: a block on page 3 with both a page and a section break stays on 3, and
        // the next is on 4.
        if (b.page_break || b.section_break || b.rendered_page_break) ++page;
    }

    auto archive = zip::Archive::open(bytes, budget, zip::Names::Parts);
    if (!archive) return ChunkError{package_open_failure(bytes, "DOCX is not a valid zip archive: ", archive.error().message)};
    const uint64_t cap = limits::DOCX_SIDE_PART_MAX_BYTES;
    // The outer result tells a failed read, which ends the parse, from an absent part, which
    // leaves the notes map empty.
    PartText footnotes = read_zip_entry(*archive, "word/footnotes.xml", cap);
    if (!footnotes) return std::move(footnotes).error();
    PartText endnotes = read_zip_entry(*archive, "word/endnotes.xml", cap);
    if (!endnotes) return std::move(endnotes).error();
    PartText header = read_first_prefixed_entry(*archive, "word/header", cap);
    if (!header) return std::move(header).error();
    PartText footer = read_first_prefixed_entry(*archive, "word/footer", cap);
    if (!footer) return std::move(footer).error();
    auto media = count_prefixed_entries(*archive, "word/media/");
    if (!media) return std::move(media).error();
    if (*footnotes) doc.footnotes = extract_notes_map(**footnotes, "footnote");
    if (*endnotes) doc.endnotes = extract_notes_map(**endnotes, "endnote");
    // An absent part and one whose text cannot be extracted both give null, so neither stops the
    // parse.
    auto side_text = [](const std::optional<std::string>& part) -> Json {
        if (!part) return nullptr;
        auto text = extract_text_from_xml(walker::without_unread_branches(*part));
        if (!text) return nullptr;
        return std::move(text).value();
    };
    doc.document_metadata = std::move(modes::MetaObject(3)
                                .add("header_text", side_text(*header))
                                .add("footer_text", side_text(*footer))
                                .add("image_count", *media)
                                ).take();
    return doc;
}

}  // namespace brevora::docx
