// The section and semantic modes of plain text, Markdown and HTML over arbitrary bytes. None may
// fail; every section and semantic record has content; chunk_index, where written, is the
// record's position; section
// records stay within 2,000 bytes unless they are one paragraph that alone is longer; semantic
// chunks stay within 1,500 bytes unless they hold one part; Markdown spans lie within the blocks.
// Heading, code, table and list records carry their block's text as the parsers give it, which
// may be empty (a lone "#" heading in plain text; a blank piece of a long Markdown code block).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "modes/dialects.h"
#include "base/chunk.h"
#include "base/json.h"

namespace modes = brevora::modes;
using brevora::modes::Mode;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_record(const brevora::ChunkRecordInput& r, size_t position) {
    if (r.kind == brevora::RecordKind::Section || r.kind == brevora::RecordKind::Semantic) check(!r.content.empty());
    check(r.metadata.is_object());
    if (r.metadata.contains("chunk_index")) check(r.metadata["chunk_index"] == position);
    if (r.kind == brevora::RecordKind::Section && r.content.size() > 2000)
        check(r.content.find("\n\n") == std::string_view::npos);
    if (r.kind == brevora::RecordKind::Semantic && r.content.size() > 1500) check(r.metadata["paragraph_count"] == 1);
}

void check_all(const brevora::Result<brevora::RecordList>& records) {
    check(records.ok());
    for (size_t i = 0; i < records->size(); ++i) check_record((*records)[i], i);
}

void check_all(const brevora::Result<brevora::text::markdown::SpannedRecordList>& records) {
    check(records.ok());
    for (size_t i = 0; i < records->size(); ++i) {
        const auto& r = (*records)[i];
        check_record(r.record, i);
        check(r.span.has_value());
        const uint64_t blocks = r.record.metadata["document_metadata"]["total_input_blocks"].get<uint64_t>();
        check(r.span->first <= r.span->last && r.span->last < blocks);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_all(modes::txt_records(bytes, {.mode = Mode::Section}));
    check_all(modes::txt_records(bytes, {.mode = Mode::Semantic}));
    check_all(modes::md_records(bytes, {.mode = Mode::Section}));
    check_all(modes::md_records(bytes, {.mode = Mode::Semantic}));
    check_all(modes::html_records(bytes, {.mode = Mode::Section}));
    check_all(modes::html_records(bytes, {.mode = Mode::Semantic}));
    return 0;
}
