/*
 * Runs the shared page engine with the HTML rules and strips the block spans, handing on an error
 * as it came.
 */
#include "modes/html/page_aware.h"

#include "modes/page_aware.h"

namespace brevora::html::page_aware {

Result<RecordList> build_page_aware_chunks(ByteView data, uint64_t paragraphs_per_page) {
    auto records = modes::build_page_records(data, paragraphs_per_page, modes::kHtmlPageRules);
    if (!records) return std::move(records).error();
    return modes::drop_spans(std::move(records).value());
}

}  // namespace brevora::html::page_aware
