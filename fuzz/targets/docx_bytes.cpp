// Word packages from arbitrary bytes: the default mode plain and with pictures and both Markdown
// renderings never crash, fail only as Parse errors, and give valid UTF-8 that survives a JSON dump.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/docx/docx.h"
#include "platform/encoding.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "docx_bytes fuzz: %s\n", what);
    std::abort();
}

void check_error(const brevora::ChunkError& e) {
    if (e.kind != brevora::ChunkError::Kind::Parse) fail("a failure that is not a Parse error");
    if (!brevora::encoding::is_valid_utf8(e.message)) fail("error message is not valid UTF-8");
}

void check_chunks(const brevora::ChunkList& chunks) {
    for (const auto& c : chunks) {
        if (!brevora::encoding::is_valid_utf8(c.content)) fail("chunk content is not valid UTF-8");
        (void)c.metadata.dump();  // throws on invalid UTF-8
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view in(reinterpret_cast<const char*>(data), size);

    auto plain = docx::chunk_from_bytes(in, "structural", 3, 1, 3, 15);
    if (plain.ok()) check_chunks(*plain);
    else check_error(plain.error());

    auto pictures = docx::chunk_with_images_from_bytes(in, "default", 3, 1, 3, 15);
    if (pictures.ok()) {
        check_chunks(pictures->chunks);
        for (const auto& im : pictures->images)
            if (im.name.size() < 18) fail("picture name too short");
    } else {
        check_error(pictures.error());
    }

    auto md = docx::to_markdown_from_bytes(in);
    if (md.ok()) {
        if (!encoding::is_valid_utf8(*md)) fail("Markdown is not valid UTF-8");
    } else {
        check_error(md.error());
    }
    auto md_pictures = docx::to_markdown_with_images_from_bytes(in);
    if (md_pictures.ok() != md.ok()) fail("the two Markdown renderings disagree on failure");
    if (md_pictures.ok() && !encoding::is_valid_utf8(md_pictures->markdown)) fail("Markdown is not valid UTF-8");
    return 0;
}
