// The OpenDocument reader on arbitrary package bytes: the first byte picks a text document or a
// presentation, the rest is the package. Never a crash; every Markdown and chunk text is valid
// UTF-8; failures are Parse errors; picture forms carry no slide keys.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/odf/odf.h"
#include "codecs/encoding/encoding.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "odf_bytes fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    if (size == 0) return 0;
    const std::string_view name = (data[0] & 1) ? "f.odp" : "f.odt";
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);

    auto chunks = odf::FORMAT.bytes.chunk(in, name, brevora::modes::parse("default", 3, 1, 3, 15));
    if (chunks) {
        for (const auto& c : *chunks)
            if (!encoding::is_valid_utf8(c.content)) fail("chunk content is not valid UTF-8");
    } else if (chunks.error().kind != ChunkError::Kind::Parse) {
        fail("a package failure is not a Parse error");
    }

    auto md = odf::FORMAT.bytes.markdown_pictures(in, name);
    if (md.ok() != chunks.ok()) fail("Markdown and chunking disagree on success");
    if (md && !encoding::is_valid_utf8(md->markdown)) fail("Markdown is not valid UTF-8");

    auto pictures = odf::FORMAT.bytes.chunk_pictures(in, name, brevora::modes::parse("default", 3, 1, 3, 15));
    if (pictures.ok() != chunks.ok()) fail("picture chunking and chunking disagree on success");
    if (pictures)
        for (const auto& c : pictures->chunks)
            if (c.metadata.contains("slide_number") || c.metadata.contains("slide_title"))
                fail("a picture-form chunk carries slide keys");
    return 0;
}
