// Presentations from arbitrary bytes: every mode (picked by the first byte, which stays part of
// the input) never crashes, fails only as Parse errors and gives valid UTF-8 that survives a JSON
// dump.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/pptx/pptx.h"
#include "codecs/encoding/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    static constexpr const char* MODES[] = {"default", "section", "semantic", "sentence", "page_aware",
                                              "sliding_window"};
    const char* mode = MODES[size == 0 ? 0 : data[0] % 6];
    auto r = pptx::FORMAT.bytes.chunk(in, "", brevora::modes::parse(mode, 3, 1, 3, 15));
    if (!r.ok()) {
        if (r.error().kind != ChunkError::Kind::Parse || !encoding::is_valid_utf8(r.error().message)) {
            std::fprintf(stderr, "pptx_bytes fuzz: bad failure\n");
            std::abort();
        }
        return 0;
    }
    for (const Chunk& c : *r) {
        if (!encoding::is_valid_utf8(c.content)) {
            std::fprintf(stderr, "pptx_bytes fuzz: chunk content is not valid UTF-8\n");
            std::abort();
        }
        (void)c.metadata.dump();  // throws on invalid UTF-8
    }
    return 0;
}
