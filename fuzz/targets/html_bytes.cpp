// HTML bytes through the default mode, the Markdown renderer and the picture collector (byte input
// reads no local file).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/html/html.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto chunks = brevora::html::chunk_from_bytes(bytes, brevora::modes::parse("default", 3, 1, 3, 15));
    (void)chunks;
    auto md = brevora::formats::own_call<&brevora::html::to_markdown_with_images_from_bytes>(bytes);
    (void)md;
    return 0;
}
