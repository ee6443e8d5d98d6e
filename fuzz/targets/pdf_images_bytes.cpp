// The PDF reader with pictures through the bytes routes (".pdf"): pictures decoded, chunks and
// Markdown made; a result or a Parse error, never a crash. The page renderer is not fuzzed: it is
// pointed at an engine that does not exist, so a text-less input ends with its error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "dispatch.h"
#include "formats/pdf/page/page_render.h"

namespace {
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pdf_images_bytes fuzz: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    static const bool no_engine = [] {
        pdf::page_render::set_engine_soname_for_testing("libbrevora-fuzz-no-engine.so.0");
        return true;
    }();
    (void)no_engine;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto r = dispatch::get_chunks_with_images_from_bytes(in, "f.pdf", brevora::modes::parse("default", 3, 1, 3, 15));
    if (!r && r.error().kind != ChunkError::Kind::Parse) fail("chunks: not a Parse error");
    auto md = dispatch::get_markdown_with_images_from_bytes(in, "f.pdf");
    if (!md && md.error().kind != ChunkError::Kind::Parse) fail("markdown: not a Parse error");
    if (r && md && r->images != md->images) fail("the two routes return different pictures");
    return 0;
}
