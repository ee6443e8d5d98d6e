// The PowerPoint record walkers on an arbitrary record stream. A Current User atom is made for it
// pointing at the stream's last top-level UserEditAtom, so mutations reach the edit chain, the
// persist directories and the slide lists, not only the whole-stream scan. Never a crash or hang;
// paragraphs are valid UTF-8, numbered by slide in order, and no PageBreak ends the list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "formats/ppt/persist.h"
#include "formats/ppt/records.h"
#include "formats/ppt/text_extractor.h"
#include "codecs/encoding/encoding.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "ppt_stream fuzz: %s\n", what);
    std::abort();
}

std::string u32le(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

std::string current_user_for(uint32_t edit) {
    std::string body = u32le(0x14) + u32le(0xE391C05F) + u32le(edit) + std::string(8, '\0');
    return std::string("\0\0\xF6\x0F", 4) + u32le(static_cast<uint32_t>(body.size())) + body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora::ppt;
    std::string_view stream(reinterpret_cast<const char*>(data), size);
    std::optional<size_t> last_edit;
    records::for_each(stream, 0, stream.size(), [&](const RecordHeader& h) {
        if (h.record_type == rt::USER_EDIT_ATOM) last_edit = h.body_start - 8;
    });
    std::optional<std::string> cu;
    if (last_edit) cu = current_user_for(static_cast<uint32_t>(*last_edit));
    std::optional<std::string_view> cu_view;
    if (cu) cu_view = *cu;

    (void)persist::is_encrypted(stream, cu_view);
    auto resolution = persist::resolve(stream, cu_view);
    if (resolution) {
        const auto [start, end] = resolution->document_body;
        if (start > end || end > stream.size()) fail("document body outside the stream");
        for (size_t off : resolution->slide_offsets)
            if (off >= stream.size()) fail("slide offset outside the stream");
    }
    for (const auto& r : {resolution, std::optional<PersistResolution>{}}) {
        auto paragraphs = text_extractor::extract_paragraphs_live(stream, r);
        size_t last_page = 0;
        for (const auto& p : paragraphs) {
            if (!brevora::encoding::is_valid_utf8(p.text)) fail("paragraph text is not valid UTF-8");
            if (!p.page || *p.page < last_page) fail("paragraph pages missing or out of order");
            last_page = *p.page;
        }
        if (!paragraphs.empty() && paragraphs.back().kind.is(brevora::modes::office97::ParagraphKind::Tag::PageBreak))
            fail("the list ends with a page break");
    }
    return 0;
}
