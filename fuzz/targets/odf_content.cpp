// The content walk on arbitrary content.xml text, as a text document and as a presentation:
// never a crash, the Markdown is valid UTF-8 and trimmed, and a text document counts no slides.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "formats/odf/text.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "odf_content fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    // The loader hands the walk decoded text; so does this target.
    const std::string content = encoding::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::map<std::string, std::string> pictures = {{"p.png", "0123456789abcdef.png"}};
    for (bool presentation : {false, true}) {
        auto r = odf::text::content_to_markdown(content, presentation, pictures);
        if (!r) continue;
        if (!encoding::is_valid_utf8(r->markdown)) fail("Markdown is not valid UTF-8");
        if (unicode::trim(r->markdown).size() != r->markdown.size()) fail("Markdown is not trimmed");
        if (!presentation && r->slide_count != 0) fail("a text document counted slides");
    }
    return 0;
}
