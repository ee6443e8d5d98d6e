// Presentations from arbitrary bytes as Markdown with pictures, and chunked with pictures: never a
// crash, failures only as Parse errors, valid UTF-8 out, each picture name returned once and every
// picture reference of the Markdown naming a returned picture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "formats/pptx/pptx.h"
#include "codecs/encoding/encoding.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pptx_markdown fuzz: %s\n", what);
    std::abort();
}

std::set<std::string> names_of(const brevora::ImageList& images) {
    std::set<std::string> names;
    for (const auto& image : images)
        if (!names.insert(image.name).second) fail("a picture is returned twice");
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto md = pptx::FORMAT.bytes.markdown_pictures(in, "");
    if (!md.ok()) {
        if (md.error().kind != ChunkError::Kind::Parse || !encoding::is_valid_utf8(md.error().message))
            fail("bad Markdown failure");
    } else {
        if (!encoding::is_valid_utf8(md->markdown)) fail("Markdown is not valid UTF-8");
        const std::set<std::string> names = names_of(md->images);
        for (size_t at = md->markdown.find("![]("); at != std::string::npos; at = md->markdown.find("![](", at + 1)) {
            const size_t close = md->markdown.find(')', at);
            if (close == std::string::npos || !names.count(md->markdown.substr(at + 4, close - at - 4)))
                fail("a picture reference names no returned picture");
        }
    }
    auto chunks = pptx::FORMAT.bytes.chunk_pictures(in, "", brevora::modes::parse("default", 3, 1, 3, 15));
    if (!chunks.ok()) {
        if (chunks.error().kind != ChunkError::Kind::Parse) fail("bad chunk failure");
        return 0;
    }
    names_of(chunks->images);
    for (const Chunk& c : chunks->chunks) {
        if (!encoding::is_valid_utf8(c.content)) fail("chunk content is not valid UTF-8");
        (void)c.metadata.dump();  // throws on invalid UTF-8
    }
    return 0;
}
