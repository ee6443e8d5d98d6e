// DOC picture entry points from arbitrary bytes: chunking with pictures and Markdown with
// pictures never crash, fail only as Parse errors, agree on failure, and return each picture under
// a name that its chunks use.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "formats/doc/doc.h"
#include "codecs/encoding/encoding.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "doc_images fuzz: %s\n", what);
    std::abort();
}

void check_error(const brevora::ChunkError& e) {
    if (e.kind != brevora::ChunkError::Kind::Parse) fail("a failure that is not a Parse error");
    if (!brevora::encoding::is_valid_utf8(e.message)) fail("error message is not valid UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto chunks = doc::FORMAT.bytes.chunk_pictures(in, "fuzz.doc", brevora::modes::parse("default", 3, 1, 3, 15));
    if (chunks.ok()) {
        std::set<std::string> named;
        for (const auto& c : chunks->chunks) {
            if (!encoding::is_valid_utf8(c.content)) fail("chunk content is not valid UTF-8");
            (void)c.metadata.dump();  // throws on invalid UTF-8
            if (c.content_type == "image") named.insert(c.content);
        }
        std::set<std::string> returned;
        for (const auto& image : chunks->images) returned.insert(image.name);
        if (named != returned || returned.size() != chunks->images.size()) fail("pictures and picture chunks differ");
    } else {
        check_error(chunks.error());
    }
    auto md = doc::FORMAT.bytes.markdown_pictures(in, "");
    if (md.ok() != chunks.ok()) fail("chunking and Markdown disagree on failure");
    if (md.ok() && !encoding::is_valid_utf8(md->markdown)) fail("Markdown is not valid UTF-8");
    if (!md.ok()) check_error(md.error());
    return 0;
}
