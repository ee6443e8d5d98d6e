/*
 * Builds page records by passing the Markdown page rules to the builder shared between modes.
 */
#include "modes/markdown/page_aware.h"

#include "modes/page_aware.h"

namespace brevora::md::page_aware {

Result<SpannedRecordList> build_page_aware_chunks(ByteView data, uint64_t paragraphs_per_page) {
    return modes::build_page_records(data, paragraphs_per_page, modes::kMdPageRules);
}

}  // namespace brevora::md::page_aware
