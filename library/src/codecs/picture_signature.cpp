#include "codecs/picture_signature.h"

#include <cstdint>

namespace brevora {

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// "BM" alone is two letters any text may begin with; the size of the info header that follows
// the 14-byte file header is one of a few fixed values in every BMP writer's output.
bool is_bmp(std::string_view b) {
    if (b.size() < 18 || !starts_with(b, "BM")) return false;
    uint32_t header = 0;
    for (int i = 3; i >= 0; --i) header = header << 8 | static_cast<uint8_t>(b[14 + static_cast<size_t>(i)]);
    return header == 12 || header == 16 || header == 40 || header == 52 || header == 56 || header == 64 ||
           header == 108 || header == 124;
}

}  // namespace

bool has_picture_signature(std::string_view b) {
    using namespace std::string_view_literals;
    if (starts_with(b, "\x89PNG\r\n\x1a\n"sv)) return true;
    if (starts_with(b, "\xff\xd8\xff"sv)) return true;
    if (starts_with(b, "GIF87a"sv) || starts_with(b, "GIF89a"sv)) return true;
    if (b.size() >= 12 && starts_with(b, "RIFF"sv) && b.substr(8, 4) == "WEBP"sv) return true;
    if (starts_with(b, "II*\0"sv) || starts_with(b, "MM\0*"sv)) return true;
    return is_bmp(b);
}

}  // namespace brevora
