// EPUB bytes through one chunk mode (picked by the first byte), the Markdown renderer and the
// picture forms.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/epub/epub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr std::string_view MODES[] = {"default", "section", "semantic", "sentence", "page_aware",
                                                  "sliding_window", "structural"};
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string_view mode = MODES[size ? data[0] % 7 : 0];
    auto chunks = brevora::epub::chunk_from_bytes(bytes, brevora::modes::parse(mode, 3, 1, 3, 15));
    (void)chunks;
    auto pictures = brevora::epub::chunk_with_images_from_bytes(bytes, brevora::modes::parse("default", 3, 1, 3, 15));
    (void)pictures;
    auto md = brevora::epub::to_markdown_with_images_from_bytes(bytes);
    (void)md;
    return 0;
}
