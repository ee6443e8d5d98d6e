// The parts of an in-memory book (container, package document, navigation document, one chapter)
// taken from the input, split at "\x00\x00", and stored uncompressed in a ZIP built in memory, so that
// mutations reach the XML readers rather than the archive reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../support/stored_zip.h"
#include "formats/epub/epub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = brevora::fuzz::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 4);
    const std::string book = brevora::fuzz::stored_zip({{"META-INF/container.xml", parts[0]},
                                                        {"OEBPS/content.opf", parts[1]},
                                                        {"OEBPS/nav.xhtml", parts[2]},
                                                        {"OEBPS/ch1.xhtml", parts[3]}});
    auto chunks = brevora::epub::chunk_with_images_from_bytes(book, brevora::modes::parse("default", 3, 1, 3, 15));
    (void)chunks;
    auto md = brevora::epub::to_markdown_from_bytes(book);
    (void)md;
    return 0;
}
