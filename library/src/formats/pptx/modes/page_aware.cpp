/*
 * Reads the deck, turns its slides into text units and has slide_runs group them, then wraps each
 * run's text in a PageAware record. A failed read ends the call with the reader's error.
 */
#include "formats/pptx/modes/page_aware.h"

#include <string>
#include <utility>
#include <vector>

#include "formats/pptx/slide_xml.h"

namespace brevora::pptx::page_aware {

Result<RecordList> build_page_aware_chunks(ByteView bytes, uint64_t paragraphs_per_page) {
    auto deck = read_deck(bytes, "No slides found");
    if (!deck) return std::move(deck).error();
    RecordList out;
    for (SlideRun& run : slide_runs(slide_units(deck->slides), paragraphs_per_page, "\n\n")) {
        // The metadata is built before the push, so out.size() is the zero-based index of the
        // record being made. slide_count is the run's own count, kept beside the requested
        // slides_per_chunk because the two can differ.
        Meta meta = std::move(Meta::object(6)
                                  .add(MetaKey::slides_per_chunk, paragraphs_per_page)
                                  .add(MetaKey::slide_count, run.count)
                                  .add(MetaKey::slide_range, MetaPair{run.first_slide, run.last_slide})
                                  .add(MetaKey::page_break_type, "slide_boundary")
                                  .add(MetaKey::chunk_index, uint64_t{out.size()})
                                  .add(MetaKey::document_metadata, pptx_document_metadata(deck->total_slides)));
        out.push_back({std::move(run.text), std::move(meta), RecordKind::PageAware});
    }
    return out;
}

}  // namespace brevora::pptx::page_aware
