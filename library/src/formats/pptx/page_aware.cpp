/*
 * Groups the slides' texts into runs of paragraphs_per_page slides through slide_runs and makes
 * one record of each run, with metadata taken from the run's count and its first and last slide.
 */
#include "formats/pptx/page_aware.h"

#include <string>
#include <utility>
#include <vector>

#include "formats/pptx/slide_xml.h"
#include "modes/meta_object.h"

namespace brevora::pptx::page_aware {

Result<RecordList> build_page_aware_chunks(ByteView bytes, uint64_t paragraphs_per_page) {
    auto deck = read_deck(bytes, "No slides found");
    if (!deck) return std::move(deck).error();
    RecordList out;
    for (SlideRun& run : slide_runs(slide_units(deck->slides), paragraphs_per_page, "\n\n")) {
        // Built before the push, while out.size() is still this record's zero-based index. The
        // paragraphs_per_page argument counts slides here, hence its key slides_per_chunk.
        Json meta = std::move(modes::MetaObject(6)
                                  .add("slides_per_chunk", paragraphs_per_page)
                                  .add("slide_count", run.count)
                                  .add("slide_range", Json::array({run.first_slide, run.last_slide}))
                                  .add("page_break_type", "slide_boundary")
                                  .add("chunk_index", uint64_t{out.size()})
                                  .add("document_metadata", pptx_document_metadata(deck->total_slides)))
                        .take();
        out.push_back({std::move(run.text), std::move(meta), RecordKind::PageAware});
    }
    return out;
}

}  // namespace brevora::pptx::page_aware
