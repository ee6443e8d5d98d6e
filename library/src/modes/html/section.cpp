/*
 * Binds the shared section engine to HtmlFamily, so callers need not name the template.
 */
#include "modes/html/section.h"

#include "modes/section_families.h"

namespace brevora::html::section {

using Family = modes::section::HtmlFamily;

Result<RecordList> build_section_chunks(ByteView data) { return modes::section::build_section_chunks<Family>(data); }

// chunk_index is a reference, so successive flushes into one list number on from each other.
void flush_section(RecordList& records, SectionBody body, uint64_t& chunk_index, uint64_t total_input_blocks) {
    modes::section::flush_section<Family>(records, std::move(body), chunk_index, total_input_blocks);
}

}  // namespace brevora::html::section
