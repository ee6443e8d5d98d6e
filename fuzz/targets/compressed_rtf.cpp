// The compressed RTF decoder on arbitrary bytes: never a crash, the output never past RAWSIZE nor
// past the bound it promises, and the whole conversion gives valid UTF-8 text or a failure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/msg/compressed_rtf.h"
#include "codecs/encoding/encoding.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "compressed_rtf fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora::msg::compressed_rtf;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto raw = decompress_rtf(in);
    if (raw.ok()) {
        const uint64_t raw_size = size >= 8 ? (uint64_t{data[4]} | uint64_t{data[5]} << 8 | uint64_t{data[6]} << 16 |
                                               uint64_t{data[7]} << 24)
                                            : 0;
        if (raw->size() > raw_size) fail("output past RAWSIZE");
        if (raw->size() > decompressed_bound(in)) fail("output past the promised bound");
    } else if (raw.error().message.empty()) {
        fail("empty failure text");
    }
    auto text = compressed_rtf_to_text(in);
    if (text.ok() && text->has_value() && !brevora::encoding::is_valid_utf8(**text)) fail("body is not UTF-8");
    return 0;
}
