// The PowerPoint byte entry points on arbitrary bytes: chunks in the default mode, or the
// Markdown. Never a crash; a failure is a Parse error with a text; every chunk's text is valid
// UTF-8 and carries the deck's twelve keys.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/ppt/ppt.h"
#include "codecs/encoding/encoding.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "ppt_bytes fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto chunks = ppt::chunk_from_bytes(in, "in.ppt", brevora::modes::parse("default", 3, 1, 3, 15));
    if (!chunks) {
        if (chunks.error().kind != ChunkError::Kind::Parse || chunks.error().message.empty())
            fail("a failure that is not a Parse error with a text");
    } else {
        for (const auto& c : *chunks) {
            if (!encoding::is_valid_utf8(c.content)) fail("chunk text is not valid UTF-8");
            if (c.metadata.size() != 12 || !c.metadata.contains("document_metadata")) fail("metadata keys");
        }
    }
    auto md = ppt::to_markdown_from_bytes(in);
    if (md && !encoding::is_valid_utf8(*md)) fail("Markdown is not valid UTF-8");
    if (md.ok() != chunks.ok()) fail("chunks and Markdown disagree on loading");
    return 0;
}
