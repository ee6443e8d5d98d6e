// The parts of an in-memory deck taken from the input, split at "\x00\x00": slide1.xml, its
// relationships and a notes part, stored uncompressed, so mutations reach the slide reader, the
// relationship scan and the notes reader rather than the archive reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/pptx/pptx.h"
#include "platform/encoding.h"
#include "zip_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (int i = 0; i < 3; ++i) {
        size_t cut = i < 2 ? rest.find(std::string_view("\0\0", 2)) : std::string_view::npos;
        parts[i] = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 2);
    }
    using Method = testing::ZipBuilder::Method;
    testing::ZipBuilder zip;
    zip.add("ppt/slides/slide1.xml", parts[0], Method::Stored)
        .add("ppt/slides/_rels/slide1.xml.rels", parts[1], Method::Stored)
        .add("ppt/notesSlides/notesSlide1.xml", parts[2], Method::Stored);
    const std::string deck = zip.build();
    auto r = pptx::chunk_from_bytes(deck, "default", 3, 1, 3, 15);
    if (!r.ok()) {
        if (r.error().kind != ChunkError::Kind::Parse) std::abort();
        return 0;
    }
    for (const Chunk& c : *r) {
        if (!encoding::is_valid_utf8(c.content)) {
            std::fprintf(stderr, "pptx_parts fuzz: chunk content is not valid UTF-8\n");
            std::abort();
        }
        (void)c.metadata.dump();
    }
    return 0;
}
