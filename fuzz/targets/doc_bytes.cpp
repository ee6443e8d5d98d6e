// Word 97-2003 documents from arbitrary bytes: the default chunking and the Markdown never crash,
// fail only as Parse errors, and give valid UTF-8 that survives a JSON dump.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/doc/doc.h"
#include "codecs/encoding/encoding.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "doc_bytes fuzz: %s\n", what);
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
    auto chunks = doc::FORMAT.bytes.chunk(in, "fuzz.doc", brevora::modes::parse("default", 3, 1, 3, 15));
    if (chunks.ok()) {
        for (const auto& c : *chunks) {
            if (!encoding::is_valid_utf8(c.content)) fail("chunk content is not valid UTF-8");
            (void)c.metadata.dump();  // throws on invalid UTF-8
        }
    } else {
        check_error(chunks.error());
    }
    auto md = doc::FORMAT.bytes.markdown(in, "");
    if (md.ok() != chunks.ok()) fail("chunking and Markdown disagree on failure");
    if (md.ok() && !encoding::is_valid_utf8(*md)) fail("Markdown is not valid UTF-8");
    if (!md.ok()) check_error(md.error());
    return 0;
}
