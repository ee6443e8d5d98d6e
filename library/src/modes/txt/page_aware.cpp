/*
 * Runs the shared page engine with the plain-text rules, passes its error on, and otherwise strips
 * the block spans from its records.
 */
#include "modes/txt/page_aware.h"

#include "modes/page_aware.h"

namespace brevora::txt::page_aware {

Result<RecordList> build_page_aware_chunks(ByteView data, uint64_t paragraphs_per_page) {
    auto records = modes::build_page_records(data, paragraphs_per_page, modes::kTxtPageRules);
    if (!records) return std::move(records).error();
    return modes::drop_spans(std::move(records).value());
}

}  // namespace brevora::txt::page_aware
