// The RTF converter and default chunking on arbitrary bytes: never a crash, the signature alone
// decides success, and every text that comes out is valid UTF-8 and trimmed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/rtf/rtf.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "rtf_bytes fuzz: %s\n", what);
    std::abort();
}

// Works out on its own whether the input should be accepted, so the converter's answer has
// something to be compared with. At most one UTF-8 byte order mark is dropped, and only at the
// very start, then a run of blanks: a mark followed by "\n {\rtf1" passes, while a space before
// the mark does not.
bool has_signature(std::string_view s) {
    if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\f' ||
                          s.front() == '\r'))
        s.remove_prefix(1);
    // substr clamps to what is left, so empty or shorter input such as "{\rt" compares unequal
    // instead of throwing.
    return s.substr(0, 5) == "{\\rtf";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    bool rtf = has_signature(in);

    auto md = rtf::to_markdown_from_bytes(in);
    // Aborts in both directions: on success without the signature and on failure with it.
    if (md.ok() != rtf) fail("signature test and result disagree");
    if (md.ok()) {
        if (!encoding::is_valid_utf8(*md)) fail("Markdown is not valid UTF-8");
        // Trimming can only shorten the text, so equal sizes mean there was nothing to trim.
        if (unicode::trim(*md).size() != md->size()) fail("Markdown is not trimmed");
    }

    auto chunks = rtf::chunk_from_bytes(in, brevora::modes::parse("default", 3, 1, 3, 15));
    if (chunks.ok() != rtf) fail("chunking and the signature test disagree");
    if (chunks.ok()) {
        for (const auto& c : *chunks) {
            if (!encoding::is_valid_utf8(c.content)) fail("chunk content is not valid UTF-8");
            if (brevora::resolved_metadata(c).at("document_metadata").at("source_type") != "rtf") fail("document metadata missing");
        }
    }
    return 0;
}
