// The Outlook message byte entry points on arbitrary bytes: the first byte picks the operation and
// the mode. Never a crash; texts are valid UTF-8 and trimmed; picture names carry no folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/msg/msg.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "msg_bytes fuzz: %s\n", what);
    std::abort();
}

void check_text(std::string_view s) {
    if (!brevora::encoding::is_valid_utf8(s)) fail("text is not valid UTF-8");
}

// Both separators are refused on every platform, so neither folder/a.png nor folder\a.png passes.
void check_pictures(const brevora::ImageList& images) {
    for (const auto& img : images) {
        check_text(img.name);
        if (img.name.find_first_of("/\\") != std::string::npos) fail("a picture name carries a folder");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    // The first byte is the selector, so an empty input has nothing to run.
    if (size == 0) return 0;
    static const char* const modes[] = {"default", "section", "semantic", "sentence", "page_aware", "sliding_window"};
    // The low two bits pick the operation and the upper six the mode, so the two vary
    // independently. Byte 14 gives 14 & 3 = 2, chunking, and 14 >> 2 = 3, the sentence mode.
    const char* mode = modes[(data[0] >> 2) % 6];
    std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] & 3) {
        case 0: {
            auto md = msg::FORMAT.bytes.markdown(in, "");
            // A refusal is a normal outcome for arbitrary bytes; only successful results are
            // checked.
            if (!md.ok()) return 0;
            check_text(*md);
            // Trimming only removes from the ends, so equal sizes mean that there was nothing to
            // trim.
            if (unicode::trim(*md).size() != md->size()) fail("Markdown is not trimmed");
            break;
        }
        case 1: {
            auto md = msg::FORMAT.bytes.markdown_pictures(in, "");
            if (md.ok()) check_pictures(md->images);
            break;
        }
        case 2: {
            auto chunks = msg::FORMAT.bytes.chunk(in, "", brevora::modes::parse(mode, 3, 1, 3, 15));
            if (chunks.ok())
                for (const auto& c : *chunks) check_text(c.content);
            break;
        }
        // Reached when the low two bits are 3.
        default: {
            auto got = msg::FORMAT.bytes.chunk_pictures(in, "", brevora::modes::parse(mode, 3, 1, 3, 15));
            if (got.ok()) check_pictures(got->images);
            break;
        }
    }
    return 0;
}
