#include "formats/pptx/page_aware.h"

#include <string>
#include <utility>
#include <vector>

#include "formats/pptx/slide_xml.h"
#include "modes/meta_object.h"

namespace brevora::pptx::page_aware {

Outcome<PptxRecords> build_page_aware_chunks(ByteView bytes, uint64_t paragraphs_per_page) {
    auto deck = read_deck(bytes, "No slides found");
    if (!deck) return std::move(deck).error();
    const auto units = slide_units(deck->slides);
    PptxRecords out;
    for (size_t start = 0; start < units.size();) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(paragraphs_per_page, units.size() - start));
        std::string text;
        for (size_t i = start; i < start + count; ++i) {
            if (i > start) text.append("\n\n");
            text.append(units[i].first);
        }
        Json meta = std::move(modes::MetaObject(6)
                                  .add("slides_per_chunk", paragraphs_per_page)
                                  .add("slide_count", uint64_t{count})
                                  .add("slide_range", Json::array({units[start].second, units[start + count - 1].second}))
                                  .add("page_break_type", "slide_boundary")
                                  .add("chunk_index", uint64_t{out.size()})
                                  .add("document_metadata", pptx_document_metadata(deck->total_slides)))
                        .take();
        out.push_back({std::move(text), std::move(meta), PptxRecordKind::PageAware});
        start += count;
    }
    return out;
}

}  // namespace brevora::pptx::page_aware
