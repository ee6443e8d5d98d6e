// decode_raw, normalize_newlines and to_utf8_bytes on arbitrary bytes: whatever the input (marks,
// UTF-16 guesses, the detector's legacy encodings), every result must be valid UTF-8, and the
// functions must agree with each other.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codecs/encoding/encoding.h"
#include "codecs/encoding/text_encoding.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "decode_raw fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view in(reinterpret_cast<const char*>(data), size);

    std::string text = encoding::decode_raw(in);
    check(encoding::is_valid_utf8(text), "decode_raw output is not valid UTF-8");

    std::string normalized = encoding::normalize_newlines(text);
    check(encoding::is_valid_utf8(normalized), "normalize_newlines output is not valid UTF-8");
    check(normalized.find('\r') == std::string::npos, "normalize_newlines left a CR");
    check(encoding::decode_text(in) == normalized, "decode_text differs from its two steps");

    std::string storage;
    std::string_view bytes = encoding::to_utf8_bytes(in, storage);
    check(encoding::is_valid_utf8(bytes), "to_utf8_bytes output is not valid UTF-8");
    check(bytes == text, "to_utf8_bytes differs from decode_raw");

    // The decoders on their own, without the marks and guesses in front of them.
    check(encoding::is_valid_utf8(encoding::decode_utf8_lossy(in)), "UTF-8 decoder output is not valid UTF-8");
    check(encoding::is_valid_utf8(encoding::decode_utf16(in, size % 3 == 0)), "UTF-16 decoder output is not valid");
    if (size > 0) {
        // The first byte picks a legacy encoding, the rest is decoded with it.
        static constexpr const char* LABELS[] = {"windows-1252", "shift_jis", "euc-jp", "iso-2022-jp", "euc-kr",
                                                  "big5", "gb18030", "windows-874", "koi8-u", "ibm866",
                                                  "iso-8859-16", "x-user-defined", "x-mac-cyrillic", "utf-8"};
        const char* label = LABELS[data[0] % (sizeof LABELS / sizeof LABELS[0])];
        auto enc = encoding::for_label(label);
        check(enc.has_value(), "a known label is missing");
        check(encoding::is_valid_utf8(encoding::decode(in.substr(1), *enc)), "legacy decoder output is not valid");
    }
    return 0;
}
