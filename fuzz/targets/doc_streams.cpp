// The Word 97-2003 reader behind the compound file: the input is split into a WordDocument and a
// table stream (its first four bytes, little-endian, give the WordDocument length modulo the rest),
// so mutations reach the FIB, the piece table, the PAPX pages and the stylesheet directly. Every
// story in every mode is built; nothing may crash or hang, and all text is valid UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/doc/loader.h"
#include "modes/office97/modes.h"
#include "formats/doc/to_markdown.h"
#include "codecs/encoding/encoding.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "doc_streams fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    if (size < 4) return 0;
    const uint32_t declared = uint32_t{data[0]} | (uint32_t{data[1]} << 8) | (uint32_t{data[2]} << 16) |
                              (uint32_t{data[3]} << 24);
    std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    const size_t wd_len = rest.empty() ? 0 : declared % (rest.size() + 1);
    auto doc = doc::ParsedDoc::from_streams(std::string(rest.substr(0, wd_len)), std::string(rest.substr(wd_len)));
    if (!doc.ok()) {
        if (doc.error().message.empty()) fail("a failure without a text");
        return 0;
    }
    auto paragraphs = doc->all_paragraphs();
    if (!paragraphs.ok()) return 0;
    for (const auto& p : *paragraphs) {
        if (!encoding::is_valid_utf8(p.text)) fail("paragraph text is not valid UTF-8");
        if (p.kind.is(brevora::modes::office97::ParagraphKind::Tag::Heading) && p.heading_level != p.kind.level) fail("heading levels differ");
    }
    if (!encoding::is_valid_utf8(brevora::modes::office97::render_paragraphs_markdown(*paragraphs))) fail("Markdown is not valid UTF-8");
    for (const char* mode : {"default", "section", "semantic", "sentence", "page_aware", "sliding_window"}) {
        auto records = brevora::modes::office97::build_by_mode(*paragraphs, modes::parse(mode, 3, 1, 3, 15));
        if (!records.ok()) fail("a known mode failed");
        for (const auto& c : brevora::modes::office97::records_to_chunks("fuzz.doc", std::move(records.value()))) (void)c.metadata.dump();
    }
    return 0;
}
