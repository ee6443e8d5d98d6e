// The parts of an in-memory deck taken from the input, split at "\x00\x00": slide1.xml, its
// relationships, a notes part, a chart part, a diagram data part and ppt/presentation.xml, stored
// uncompressed, so mutations reach the slide, relationship, notes, chart, diagram and section
// readers rather than the archive reader. Every mode runs over the deck, then both Markdown
// renderings, and the slide part goes to the Markdown slide parser on its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/pptx/markdown/slide_parse.h"
#include "formats/pptx/pptx.h"
#include "formats/pptx/to_markdown.h"
#include "codecs/encoding/encoding.h"
#include "zip_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    constexpr int PARTS = 6;
    std::string_view parts[PARTS];
    for (int i = 0; i < PARTS; ++i) {
        size_t cut = i < PARTS - 1 ? rest.find(std::string_view("\0\0", 2)) : std::string_view::npos;
        parts[i] = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 2);
    }
    using Method = testing::ZipBuilder::Method;
    testing::ZipBuilder zip;
    zip.add("ppt/slides/slide1.xml", parts[0], Method::Stored)
        .add("ppt/slides/_rels/slide1.xml.rels", parts[1], Method::Stored)
        .add("ppt/notesSlides/notesSlide1.xml", parts[2], Method::Stored)
        .add("ppt/charts/chart1.xml", parts[3], Method::Stored)
        .add("ppt/diagrams/data1.xml", parts[4], Method::Stored)
        .add("ppt/presentation.xml", parts[5], Method::Stored);
    const std::string deck = zip.build();
    for (const char* mode : {"default", "section", "semantic", "sentence", "page_aware", "sliding_window"}) {
        auto r = pptx::FORMAT.bytes.chunk(deck, "", brevora::modes::parse(mode, 2, 1, 2, 2));
        if (!r.ok()) {
            if (r.error().kind != ChunkError::Kind::Parse) std::abort();
            continue;
        }
        for (const Chunk& c : *r) {
            if (!encoding::is_valid_utf8(c.content)) {
                std::fprintf(stderr, "pptx_parts fuzz: chunk content is not valid UTF-8\n");
                std::abort();
            }
            (void)c.metadata.dump();
        }
    }
    (void)pptx::parse_slide_for_markdown(parts[0], {{"rId1", "https://example.com/"}});
    for (bool pictures : {false, true}) {
        std::string text;
        if (pictures) {
            auto r = pptx::markdown::to_markdown_with_images(deck);
            if (r) text = std::move(r->markdown);
        } else if (auto r = pptx::markdown::to_markdown(deck)) {
            text = std::move(*r);
        }
        if (!encoding::is_valid_utf8(text)) {
            std::fprintf(stderr, "pptx_parts fuzz: Markdown is not valid UTF-8\n");
            std::abort();
        }
    }
    return 0;
}
