// The PDF reader on arbitrary bytes through the bytes routes (".pdf", default and structural
// chunking, Markdown): a result or a Parse error, never a crash; every text is valid UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "dispatch.h"
#include "codecs/encoding/encoding.h"

namespace {
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pdf_bytes fuzz: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    using namespace brevora;
    for (const char* mode : {"default", "structural"}) {
        auto r = dispatch::get_chunks_from_bytes(in, "f.pdf", brevora::modes::parse(mode, 3, 1, 3, 15));
        if (!r && r.error().kind != ChunkError::Kind::Parse) fail("chunks: not a Parse error");
        if (r)
            for (const auto& c : *r)
                if (!encoding::is_valid_utf8(c.content)) fail("chunk text is not UTF-8");
    }
    auto md = dispatch::get_markdown_from_bytes(in, "f.pdf");
    if (!md && md.error().kind != ChunkError::Kind::Parse) fail("markdown: not a Parse error");
    if (md && !encoding::is_valid_utf8(*md)) fail("markdown is not UTF-8");
    return 0;
}
