// The streaming PDF producer on arbitrary bytes: in mode "default" (page by page) and in a
// deferred mode, every result is drained; an error is a Parse error and only ever the last
// result; every chunk text is valid UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/pdf/output/stream.h"
#include "codecs/encoding/encoding.h"

namespace {
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pdf_stream fuzz: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    for (const char* mode : {"default", "section"}) {
        auto s = pdf::streaming::stream_from_bytes(std::string(reinterpret_cast<const char*>(data), size),
                                                   brevora::modes::parse(mode, 3, 1, 3, 15));
        bool ended_with_error = false;
        while (auto r = s->next()) {
            if (ended_with_error) fail("a result after an error");
            if (!*r) {
                if (r->error().kind != ChunkError::Kind::Parse) fail("not a Parse error");
                ended_with_error = true;
            } else if (!encoding::is_valid_utf8((*r)->content)) {
                fail("chunk text is not UTF-8");
            }
        }
        if (s->next()) fail("a result after the end");
    }
    return 0;
}
