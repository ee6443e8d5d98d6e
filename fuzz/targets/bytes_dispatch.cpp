// Byte dispatch over every routed extension: the first input byte picks the file name, the rest
// is the document. Exercises the four operations and their fault guard.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const NAMES[] = {"x.txt", "x.md", "x.html", "x.rtf"};
    if (size == 0) return 0;
    const char* name = NAMES[data[0] % (sizeof NAMES / sizeof NAMES[0])];
    std::string_view doc(reinterpret_cast<const char*>(data + 1), size - 1);
    using namespace brevora::dispatch;
    (void)get_chunks_from_bytes(doc, name, brevora::modes::parse("default", 3, 1, 3, 15));
    (void)get_markdown_from_bytes(doc, name);
    (void)get_chunks_with_images_from_bytes(doc, name, brevora::modes::parse("default", 3, 1, 3, 15));
    (void)get_markdown_with_images_from_bytes(doc, name);
    return 0;
}
