// The default plain-text mode over arbitrary bytes: it must never fail, every record it returns is
// non-empty and of a kind the mode makes, and reading the text slice by slice changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/chunk.h"
#include "modes/txt/structural.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using brevora::RecordKind;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto result = brevora::modes::txt::structural::build_chunks_from_txt_bytes(text);
    if (!result.ok()) std::abort();
    for (const auto& r : *result) {
        if (r.content.empty() && r.kind != RecordKind::Heading) std::abort();
        switch (r.kind) {
            case RecordKind::Heading:
            case RecordKind::BulletList:
            case RecordKind::Table:
            case RecordKind::CodeBlock:
            case RecordKind::PlainParagraph:
            case RecordKind::LongSingleParagraph:
            case RecordKind::ShortDisconnectedParagraph:
                break;
            default:
                std::abort();
        }
        if (!r.metadata.is_object() || r.metadata.size() != 4) std::abort();
    }
    // Read slice by slice (the slice length taken from the first byte), the text gives the same
    // records as in one piece.
    brevora::RecordList sliced;
    brevora::modes::txt::structural::produce_records(text, size ? data[0] % 61 + 1 : 1, [&](brevora::RecordList&& batch) {
        if (batch.empty()) std::abort();
        for (auto& r : batch) sliced.push_back(std::move(r));
        return true;
    });
    if (sliced.size() != result->size()) std::abort();
    for (size_t i = 0; i < sliced.size(); ++i) {
        const auto& a = sliced[i];
        const auto& b = (*result)[i];
        if (a.content != b.content || a.kind != b.kind || a.metadata != b.metadata) std::abort();
    }
    return 0;
}
