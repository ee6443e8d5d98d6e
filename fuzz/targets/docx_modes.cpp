// Word packages from arbitrary bytes in every paragraph mode, plain and with pictures, with small
// and extreme mode sizes: never a crash, failures only as Parse errors, valid UTF-8 throughout,
// and the picture variant's text chunks as many as the plain mode's (page-aware aside).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/docx/docx.h"
#include "codecs/encoding/encoding.h"

namespace {

[[noreturn]] void fail(const char* mode, const char* what) {
    std::fprintf(stderr, "docx_modes fuzz (%s): %s\n", mode, what);
    std::abort();
}

void check_chunks(const char* mode, const brevora::ChunkList& chunks) {
    for (const auto& c : chunks) {
        if (!brevora::encoding::is_valid_utf8(c.content)) fail(mode, "chunk content is not valid UTF-8");
        if (c.content.empty()) fail(mode, "empty chunk");
        (void)c.metadata.dump();  // throws on invalid UTF-8
    }
}

void check_error(const char* mode, const brevora::ChunkError& e) {
    if (e.kind != brevora::ChunkError::Kind::Parse) fail(mode, "a failure that is not a Parse error");
    if (!brevora::encoding::is_valid_utf8(e.message)) fail(mode, "error message is not valid UTF-8");
}

struct Sizes {
    uint64_t window, overlap, sentences, paragraphs;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const Sizes sizes[] = {{3, 1, 3, 15}, {1, 0, 1, 1}, {UINT64_MAX, UINT64_MAX - 1, UINT64_MAX, UINT64_MAX}};
    for (const char* mode : {"section", "semantic", "sentence", "page_aware", "sliding_window"}) {
        for (const Sizes& s : sizes) {
            auto plain = docx::FORMAT.bytes.chunk(in, "", brevora::modes::parse(mode, s.window, s.overlap,
                                                                                s.sentences, s.paragraphs));
            if (plain.ok()) check_chunks(mode, *plain);
            else check_error(mode, plain.error());
            auto pictures = docx::FORMAT.bytes.chunk_pictures(
                in, "", brevora::modes::parse(mode, s.window, s.overlap, s.sentences, s.paragraphs));
            if (!pictures.ok()) {
                check_error(mode, pictures.error());
                continue;
            }
            check_chunks(mode, pictures->chunks);
            // A picture's break may end a page earlier in the picture variant, so only the
            // break-blind modes must agree.
            if (!plain.ok() || std::string_view(mode) == "page_aware") continue;
            size_t text = 0;
            for (const auto& c : pictures->chunks) text += c.content_type != "image";
            if (text != plain->size()) fail(mode, "the picture variant's text chunks differ from the plain mode's");
        }
    }
    return 0;
}
