// decode_attr_value on arbitrary bytes: the result must be valid UTF-8, and a value without "&"
// must come back as the plain UTF-8 decoding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codecs/encoding/entities.h"
#include "codecs/encoding/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string out = encoding::decode_attr_value(in);
    if (!encoding::is_valid_utf8(out)) {
        std::fprintf(stderr, "attr_value fuzz: output is not valid UTF-8\n");
        std::abort();
    }
    if (in.find('&') == std::string_view::npos && out != encoding::decode_utf8_lossy(in)) {
        std::fprintf(stderr, "attr_value fuzz: a value without '&' changed\n");
        std::abort();
    }
    // resolve_entity on the whole input as a name never fails either.
    if (!encoding::is_valid_utf8(encoding::resolve_entity(encoding::decode_utf8_lossy(in)))) std::abort();
    return 0;
}
