// The default plain-text mode over arbitrary bytes: it must never fail, and every record it
// returns is non-empty and of a kind the mode makes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "chunk.h"
#include "formats/txt/structural.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using brevora::RecordKind;
    auto result = brevora::txt::structural::build_chunks_from_txt_bytes(
        std::string_view(reinterpret_cast<const char*>(data), size));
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
    return 0;
}
