/*
 * Gathers paragraph events into pages and makes each page one record, or several when its text is
 * over the piece limit. build_page_aware_chunks collects texts and a PageFacts tally until a break
 * or the paragraph count ends the page, hands both to build_page_chunk and starts afresh. The two
 * are reset together, because a record's counts describe the texts joined in it. The plain entry
 * reads the events itself, while the picture variant passes the same builder to the shared
 * paragraph-mode routine as a callback.
 */
#include "formats/docx/modes/page_aware.h"

#include "base/core_limits.h"
#include "formats/docx/block_api.h"
#include "formats/docx/modes/paragraph_pictures.h"
#include "modes/meta_object.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"
#include "modes/mode.h"

namespace brevora::docx::page_aware {

// The chunks' content type: the mode's name.
constexpr std::string_view CONTENT_TYPE = modes::mode_name(modes::Mode::PageAware);

namespace {

std::string_view break_name(std::optional<PageBreakKind> kind) {
    if (!kind) return "estimated";
    switch (*kind) {
        case PageBreakKind::Explicit: return "explicit";
        case PageBreakKind::Section: return "section";
        case PageBreakKind::Rendered: return "rendered";
    }
    return "estimated";
}

}  // namespace

// `pieces` stays empty for a page within the limit, which then goes out as the untrimmed join.
void build_page_chunk(RecordList& out, const std::vector<std::string>& texts, const PageFacts& page) {
    std::string content = text::join(texts, "\n\n");
    std::vector<std::string> pieces;
    if (content.size() > limits::PAGE_PIECE_MAX_BYTES) {
        // A paragraph that fits in a piece is packed whole: a code block's blank lines do not
        // part it, nor does trimming take the indentation of the line after one.
        std::vector<std::string_view> parts;
        // The parts are views into `texts`, which stays unchanged until pack_parts has copied them
        // into pieces.
        for (const std::string& t : texts) {
            std::string_view rest = trim_code(t);
            if (rest.size() <= limits::PAGE_PIECE_MAX_BYTES) {
                if (!unicode::is_blank(rest)) parts.push_back(rest);
                continue;
            }
            // Too long to pack whole, so the paragraph is parted at its blank lines: "a\n\n\nb"
            // gives "a", then "\nb", trimmed to "b". The last round finds no cut and takes all
            // that is left.
            for (;;) {
                const size_t cut = rest.find("\n\n");
                std::string_view part = unicode::trim(rest.substr(0, cut));
                if (!part.empty()) parts.push_back(part);
                if (cut == std::string_view::npos) break;
                rest.remove_prefix(cut + 2);
            }
        }
        pieces = pack_parts(parts, "\n\n", limits::PAGE_PIECE_MAX_BYTES);
    }
    // This also covers a page whose parts were all blank, so a page gives at least one record.
    if (pieces.empty()) pieces.push_back(std::move(content));
    const bool numbered = pieces.size() >= 2;
    for (size_t i = 0; i < pieces.size(); ++i) {
        Meta meta = Meta::object(numbered ? 10 : 8);
        meta.add(MetaKey::page_number, page.page_number)
            .add(MetaKey::page_break_type, break_name(page.ending))
            .add(MetaKey::paragraph_count, page.paragraphs)
            .add(MetaKey::headings, MetaValue(page.headings))
            .add(MetaKey::section_heading_level,
                 page.first_heading_level ? MetaValue(*page.first_heading_level) : MetaValue())
            .add(MetaKey::list_item_count, page.list_items)
            .add(MetaKey::table_count, page.tables)
            .add(MetaKey::document_metadata, docx_document_metadata());
        if (numbered) meta.add(MetaKey::chunk_index, i + 1).add(MetaKey::total_chunks, pieces.size());
        out.push_back({std::move(pieces[i]), std::move(meta)});
    }
}

// With 3 paragraphs per page and no breaks, seven events give pages of 3, 3 and 1, all
// "estimated".
RecordList build_page_aware_chunks(std::vector<ParagraphEvent> events, uint64_t paragraphs_per_page) {
    RecordList out;
    std::vector<std::string> texts;
    PageFacts page;
    page.headings = Json::array();
    for (ParagraphEvent& e : events) {
        // The heading is copied before the event's text is moved into `texts` below.
        if (e.is_heading) {
            page.headings.push_back(std::move(modes::MetaObject(2)
                                                  .add("level", e.heading_level ? Json(*e.heading_level) : Json(nullptr))
                                                  .add("text", metadata_heading(e.text)))
                                        .take());
            // A heading without a level leaves this unset, so the first heading that has one
            // supplies it.
            if (!page.first_heading_level) page.first_heading_level = e.heading_level;
        }
        texts.push_back(std::move(e.text));
        page.paragraphs += 1;
        page.list_items += e.is_list;
        page.tables += e.is_table;
        // The paragraph that carries a break belongs to the page it ends. When a break and the
        // count fall together, the break names the ending.
        if (!e.break_kind && page.paragraphs < paragraphs_per_page) continue;
        page.ending = e.break_kind;
        build_page_chunk(out, texts, page);
        texts.clear();
        // The headings start as an empty array again, so a page without headings still carries an
        // array.
        page = PageFacts{page.page_number + 1, std::nullopt, 0, Json::array(), std::nullopt, 0, 0};
    }
    // When the last event closed its page, nothing is left here and no empty page is added.
    if (!texts.empty()) {
        page.ending.reset();
        build_page_chunk(out, texts, page);
    }
    return out;
}

Result<ChunkList> chunk(ByteView bytes, OutputBudget& output, uint64_t paragraphs_per_page) {
    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(bytes.size());
    auto events = parse_docx_paragraph_events(bytes, budget, &output);
    if (!events) return std::move(events).error();
    ChunkList out;
    append_mode_chunks(out, build_page_aware_chunks(std::move(events).value(), paragraphs_per_page), CONTENT_TYPE);
    return out;
}

Result<ChunksWithImages> chunk_with_images(ByteView bytes, OutputBudget& output, uint64_t paragraphs_per_page) {
    // The lambda borrows `paragraphs_per_page`, which holds because it is called before the shared
    // routine returns.
    return chunk_paragraph_mode_with_images(bytes, output, CONTENT_TYPE, [&](std::vector<ParagraphEvent> events) {
        return build_page_aware_chunks(std::move(events), paragraphs_per_page);
    });
}

}  // namespace brevora::docx::page_aware
