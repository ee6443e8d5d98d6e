/*
 * Builds chunks from overlapping runs of paragraphs. Because overlap repeats text and metadata, a
 * budget based on the total text size is charged for each window before its content is built. The
 * joined text is then cut into pieces of limited size, and pieces from one window share its index,
 * paragraph lists and counts. The two entry points only differ in where the paragraphs come from.
 */
#include "formats/docx/modes/sliding_window.h"

#include <algorithm>

#include "base/core_limits.h"
#include "formats/docx/block_api.h"
#include "formats/docx/modes/paragraph_pictures.h"
#include "modes/meta_object.h"
#include "modes/window_range.h"
#include "base/output_budget.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"
#include "modes/mode.h"

namespace brevora::docx::sliding_window {

// The chunks' content type: the mode's name.
constexpr std::string_view CONTENT_TYPE = modes::mode_name(modes::Mode::SlidingWindow);

namespace {

// The index is the paragraph's own, not its place in the window, so the same paragraph can be
// recognized in overlapping windows. A paragraph without a heading level gets an explicit null.
Json paragraph_meta(const IndexedParagraph& p) {
    return std::move(modes::MetaObject(5)
                         .add("index", p.index)
                         .add("is_heading", p.is_heading)
                         .add("heading_level", p.heading_level ? Json(*p.heading_level) : Json(nullptr))
                         .add("is_list", p.is_list)
                         .add("is_table", p.is_table))
        .take();
}

}  // namespace

Result<RecordList> build_sliding_window_chunks(std::vector<IndexedParagraph> paragraphs, uint64_t window_size,
                                                 uint64_t overlap) {
    RecordList out;
    const uint64_t n = paragraphs.size();
    // Counts each paragraph once, however many windows will repeat it; this is the input size the
    // budget starts from.
    uint64_t text_bytes = 0;
    for (const IndexedParagraph& p : paragraphs) text_bytes += p.text.size();
    OutputBudget budget(text_bytes);
    // Called once per window with a half-open paragraph range. A returned error becomes the result
    // of the whole build.
    const auto window = [&](modes::WindowRange w, uint64_t index) -> Status {
        const uint64_t start = w.start, end = w.end;
        // Each paragraph of the window costs a record's worth of metadata besides its text.
        uint64_t window_bytes = 0;
        // Two bytes per paragraph cover the blank line between paragraphs, with one pair to spare,
        // so the reserve below is enough for the joined text.
        for (uint64_t k = start; k < end; ++k) window_bytes += paragraphs[k].text.size() + 2;
        // Charged before anything is joined, so a refused window costs no large allocation. A
        // window of four paragraphs costs 5 records; if its text is later cut into three kept
        // pieces, 2 * 5 = 10 more are charged, with no bytes because the text is already counted.
        if (!budget.take_records(1 + (end - start), window_bytes)) return ChunkError{budget.message()};
        std::string content;
        content.reserve(window_bytes);
        Json indices = Json::array(), meta_list = Json::array();
        uint64_t headings = 0, list_items = 0;
        for (uint64_t k = start; k < end; ++k) {
            const IndexedParagraph& p = paragraphs[k];
            if (k > start) content.append("\n\n");
            content.append(p.text);
            indices.push_back(p.index);
            meta_list.push_back(paragraph_meta(p));
            // Adding a flag counts it as 0 or 1. These totals cover the whole window, also when a
            // piece holds only part of its text.
            headings += p.is_heading;
            list_items += p.is_list;
        }
        std::vector<std::string> pieces = text::split_block_on_lines_and_sentences(content, limits::WINDOW_PIECE_MAX_SIZE);
        // Points into the pieces, which must therefore stay in place until the records are made.
        // Blank pieces are left out before the extra charge, so they cost nothing.
        std::vector<std::string*> kept;
        for (std::string& piece : pieces)
            if (!unicode::is_blank(piece)) kept.push_back(&piece);
        // Every further piece repeats the window's paragraph lists.
        if (kept.size() > 1 && !budget.take_records((kept.size() - 1) * (1 + (end - start)), 0))
            return ChunkError{budget.message()};
        // A window with only blank text adds no record, so its index does not appear in the
        // output.
        for (size_t i = 0; i < kept.size(); ++i) {
            Meta meta = Meta::object(8);
            meta.add(MetaKey::window_size, window_size)
                .add(MetaKey::overlap, overlap)
                .add(MetaKey::window_index, index)
                .add(MetaKey::paragraph_indices, MetaValue(i + 1 < kept.size() ? indices : std::move(indices)))
                .add(MetaKey::paragraph_meta, MetaValue(i + 1 < kept.size() ? meta_list : std::move(meta_list)))
                .add(MetaKey::heading_count, headings)
                .add(MetaKey::list_item_count, list_items)
                .add(MetaKey::document_metadata, docx_document_metadata());
            out.push_back({std::move(*kept[i]), std::move(meta)});
        }
        return ok_status();
    };
    // Windows start `window_size - overlap` paragraphs apart, for example 2 apart for a size of 5
    // and an overlap of 3. The overlap has to be the smaller value for the start to advance.
    if (Status st = modes::each_window(n, window_size, overlap, modes::LastWindow::ReachesEnd, window); !st)
        return std::move(st).error();
    return out;
}

// The caller's budget is passed to the parser, while the windows are charged to the separate one
// made during the build. Errors from either step are returned unchanged.
Result<ChunkList> chunk(ByteView bytes, OutputBudget& output, uint64_t window_size, uint64_t overlap) {
    auto paragraphs = parse_docx_indexed_paragraphs(bytes, &output);
    if (!paragraphs) return std::move(paragraphs).error();
    auto records = build_sliding_window_chunks(std::move(paragraphs).value(), window_size, overlap);
    if (!records) return std::move(records).error();
    ChunkList out;
    append_mode_chunks(out, std::move(records).value(), CONTENT_TYPE);
    return out;
}

Result<ChunksWithImages> chunk_with_images(ByteView bytes, OutputBudget& output, uint64_t window_size, uint64_t overlap) {
    // Unlike a plain record list, the callback's result can be an error, which is how a refused
    // window reaches the driver.
    return chunk_paragraph_mode_with_images(bytes, output, CONTENT_TYPE, [&](std::vector<ParagraphEvent> events) {
        return build_sliding_window_chunks(index_events(std::move(events)), window_size, overlap);
    });
}

}  // namespace brevora::docx::sliding_window
