// The notebook byte entry points on arbitrary bytes: the first byte picks the mode; the Markdown
// and the chunks are made, both with pictures. Never a crash; the Markdown and picture forms agree
// with each other; texts are valid UTF-8 and the Markdown is trimmed; every picture has its chunk;
// the blocks handed to the pipeline are those the parser finds in the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/ipynb/extract.h"
#include "formats/ipynb/ipynb.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"
#include "text/blocks/markdown/block_parser.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "ipynb_bytes fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    if (size == 0) return 0;
    static const char* const modes[] = {"default", "section", "semantic", "sentence", "page_aware", "sliding_window"};
    const char* mode = modes[data[0] % 6];
    std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

    auto md = ipynb::to_markdown_with_images_from_bytes(in);
    auto chunked = ipynb::chunk_with_images_from_bytes(in, brevora::modes::parse(mode, 3, 1, 3, 15));
    if (md.ok() != chunked.ok()) fail("Markdown and chunks disagree");
    if (!md.ok()) {
        if (md.error().message.rfind("Not a valid .ipynb (JSON) file: ", 0) != 0) fail("unexpected error text");
        return 0;
    }
    if (!encoding::is_valid_utf8(md->markdown)) fail("Markdown is not valid UTF-8");
    if (unicode::trim(md->markdown).size() != md->markdown.size()) fail("Markdown is not trimmed");
    if (md->images.size() > chunked->images.size()) fail("deduplicated pictures outnumber all pictures");
    if (chunked->chunks.size() < chunked->images.size()) fail("a picture has no chunk");
    for (size_t i = 0; i < chunked->images.size(); ++i) {
        const auto& c = chunked->chunks[i];
        if (c.content_type != "image" || c.content != chunked->images[i].name) fail("picture chunk out of order");
    }
    for (const auto& c : chunked->chunks)
        if (!encoding::is_valid_utf8(c.content)) fail("chunk content is not valid UTF-8");
    auto plain = ipynb::to_markdown_from_bytes(in);
    if (!plain.ok() || *plain != md->markdown) fail("plain Markdown differs");
    auto doc = ipynb::extract::extract(in);
    if (const auto* d = std::get_if<ipynb::extract::IpynbDoc>(&doc)) {
        auto blocks = ipynb::extract::known_blocks(*d);
        if (blocks && *blocks != brevora::text::markdown::parse_blocks_from(d->markdown, 0)) fail("handed-over blocks differ");
    }
    return 0;
}
