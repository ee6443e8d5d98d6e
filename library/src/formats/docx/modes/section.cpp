/*
 * Turns document blocks into heading sections and each section into one or more records.
 * lower_blocks trims the blocks and gives each a kind and, for headings, a level;
 * build_section_chunks keeps a stack of open sections and adds each text to the innermost one;
 * emit_section_chunks joins or packs a section's parts. MODE hands the lowering, the picture test
 * and the build to the shared block-mode templates, which lower before they build.
 */
#include "formats/docx/modes/section.h"

#include <algorithm>

#include "base/core_limits.h"
#include "base/ascii.h"
#include "formats/docx/block_api.h"
#include "formats/docx/images_rels.h"
#include "formats/docx/modes/paragraph_pictures.h"
#include "formats/docx/structural/text.h"
#include "formats/docx/xml_text.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"
#include "modes/mode.h"

namespace brevora::docx::section {

using text::heading_level_from_name;

// The chunks' content type: the mode's name.
constexpr std::string_view CONTENT_TYPE = modes::mode_name(modes::Mode::Section);

namespace {

// Word's "body text" outline level: the paragraph is not part of the outline.
constexpr uint32_t BODY_TEXT_OUTLINE_LEVEL = 9;

// A section being gathered. `parts` and `whole` grow together, one flag per part. `order` numbers
// the headings as they are met, since nested sections close before the one around them.
struct SectionState {
    std::string title;
    std::string heading_path;  // joined by " > ", bounded
    std::vector<std::string> parts;
    std::vector<bool> whole;  // per part: code, kept in one piece
    uint64_t order = 0;
    uint32_t level = 0;
};

}  // namespace

std::optional<uint32_t> section_heading_level(const std::optional<std::string>& style,
                                              std::optional<uint32_t> outline_level) {
    if (style) {
        std::string_view name = unicode::trim(*style);
        if (name.size() >= 7 && ascii_lower(name.substr(0, 7)) == "heading") {
            uint64_t n = 0;
            const std::string digits = heading_level_from_name(name);
            // The bound keeps the number within 32 bits, so the cast below loses nothing.
            if (!digits.empty() && parse_unsigned(digits, UINT32_MAX, n) && n != 0)
                return static_cast<uint32_t>(n);
            return std::nullopt;
        }
    }
    if (!outline_level || *outline_level == BODY_TEXT_OUTLINE_LEVEL) return std::nullopt;
    // Outline levels count from 0, so 0 becomes heading level 1. The largest value stays as it is,
    // because adding 1 would wrap to 0.
    return *outline_level == UINT32_MAX ? UINT32_MAX : *outline_level + 1;
}

std::vector<DocumentBlock> lower_blocks(BlockList blocks) {
    std::vector<DocumentBlock> out;
    out.reserve(blocks.size());
    for (DocxBlock& b : blocks) {
        // `text` is a view into the block's own text, so that string must stay in place until it
        // has been copied.
        std::string_view text = is_code_paragraph(b) ? trim_code(b.text) : unicode::trim(b.text);
        // Tables leave before the style is looked at, so a table never opens a section.
        if (b.is_table) {
            if (!text.empty()) out.push_back({std::string(text), std::nullopt, std::nullopt, DocumentBlockKind::Table});
            continue;
        }
        // A block with only a drawing stays, and the picture marker becomes its text.
        if (text.empty() && !b.has_drawing) continue;
        DocumentBlock d;
        d.heading_level = section_heading_level(b.style, b.outline_level);
        d.text = text_with_image_marker(std::string(text), b.has_drawing, b.first_image_alt);
        if (b.has_drawing) d.image_rel_id = std::move(b.first_image_rel_id);
        // The first match wins: a heading that holds a picture stays a Paragraph and a list item
        // stays a List. Only a block of kind Image passes is_picture, so this order also decides
        // which blocks give picture chunks.
        d.kind = d.heading_level         ? DocumentBlockKind::Paragraph
                 : b.is_list             ? DocumentBlockKind::List
                 : b.has_drawing         ? DocumentBlockKind::Image
                 : is_code_paragraph(b)  ? DocumentBlockKind::Code
                                         : DocumentBlockKind::Paragraph;
        out.push_back(std::move(d));
    }
    return out;
}

void emit_section_chunks(RecordList& out, const std::string& title, uint32_t level, const std::string& heading_path,
                         const std::vector<std::string>& parts, const std::vector<bool>& whole) {
    const std::string joined = text::join(parts, "\n");
    // The size is measured after trimming, on the text that would be emitted.
    const std::string_view content = trim_code(joined);
    if (content.empty()) return;
    std::vector<std::string> pieces;
    if (content.size() <= limits::SECTION_MAX_BYTES) {
        pieces.emplace_back(content);
    } else {
        std::vector<std::string_view> lines;
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string_view part = trim_code(parts[i]);
            // A missing flag counts as false, which allows the default empty `whole`. Code too
            // long for one piece falls through and is packed line by line.
            if (i < whole.size() && whole[i] && part.size() <= limits::SECTION_MAX_BYTES) {
                lines.push_back(part);
                continue;
            }
            for (std::string_view line : text::lines(part)) {
                // Only the end is trimmed, so a line inside a piece keeps its indentation. Lines
                // left empty are dropped.
                line = unicode::trim_end(line);
                if (!line.empty()) lines.push_back(line);
            }
        }
        pieces = pack_parts(lines, "\n", limits::SECTION_MAX_BYTES);
    }
    // Dropping blank lines can bring a long section down to one piece, which then carries no
    // numbering.
    const bool numbered = pieces.size() >= 2;
    for (size_t i = 0; i < pieces.size(); ++i) {
        Meta meta = Meta::object(numbered ? 7 : 5);
        meta.add(MetaKey::section_heading, title)
            .add(MetaKey::section_level, level)
            .add(MetaKey::section_heading_level, level)
            .add(MetaKey::heading_path, heading_path)
            .add(MetaKey::document_metadata, docx_document_metadata());
        if (numbered) meta.add(MetaKey::chunk_index, i + 1).add(MetaKey::total_chunks, pieces.size());
        out.push_back({std::move(pieces[i]), std::move(meta)});
    }
}

// Headings A (level 1), B (2), C (2) and D (1) show the flow: C closes B, D closes C and then A,
// and the end closes D. They are closed as B, C, A, D, and sorting by `order` gives A, B, C, D.
RecordList build_section_chunks(std::vector<DocumentBlock> blocks) {
    std::vector<SectionState> stack, closed;
    SectionState preamble;
    uint64_t counter = 0;
    for (DocumentBlock& b : blocks) {
        if (b.heading_level) {
            const uint32_t level = *b.heading_level;
            // Closing all sections of the same or a deeper level keeps the levels on the stack
            // strictly rising, so what remains on top is the new section's parent.
            while (!stack.empty() && stack.back().level >= level) {
                closed.push_back(std::move(stack.back()));
                stack.pop_back();
            }
            SectionState s;
            s.title = metadata_heading(b.text);
            // The path is kept joined and bounded: each nested section copies its parent's.
            s.heading_path = stack.empty() ? s.title : metadata_heading(stack.back().heading_path + " > " + s.title);
            // The full heading text is the section's first part, so a heading with no body still
            // gives a record. It is moved only after the title has been taken from it.
            s.parts.push_back(std::move(b.text));
            s.whole.push_back(false);
            s.order = counter++;
            s.level = level;
            stack.push_back(std::move(s));
            continue;
        }
        // Blocks come trimmed, a code block's first line with its indentation.
        std::string_view text = unicode::trim_end(b.text);
        if (unicode::is_blank(text)) continue;
        // Until a heading opens a section, text goes to the preamble, which has no heading among
        // its parts.
        SectionState& s = stack.empty() ? preamble : stack.back();
        s.parts.emplace_back(text);
        s.whole.push_back(b.kind == DocumentBlockKind::Code);
    }
    for (SectionState& s : stack) closed.push_back(std::move(s));
    std::stable_sort(closed.begin(), closed.end(),
                     [](const SectionState& a, const SectionState& b) { return a.order < b.order; });
    RecordList out;
    // The preamble stays off the stack and has level 0, so it is emitted apart from the sorted
    // sections and only when it received text.
    if (!preamble.parts.empty()) emit_section_chunks(out, "Preamble", 0, "Preamble", preamble.parts, preamble.whole);
    for (const SectionState& s : closed) emit_section_chunks(out, s.title, s.level, s.heading_path, s.parts, s.whole);
    return out;
}

namespace {

bool is_picture(const DocumentBlock& b) { return b.kind == DocumentBlockKind::Image && b.image_rel_id; }

}  // namespace

// Set at compile time, so code in other files cannot meet it before it is initialised.
constinit const BlockMode<DocumentBlock> MODE{CONTENT_TYPE, lower_blocks, is_picture, build_section_chunks};

}  // namespace brevora::docx::section
