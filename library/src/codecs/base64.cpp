#include "codecs/base64.h"

#include <array>
#include <cstdint>

namespace brevora::base64 {

namespace {
constexpr std::array<int8_t, 256> make_table() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr auto TABLE = make_table();
}  // namespace

std::optional<std::string> decode_strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t pad = 0;
    if (!text.empty() && text.back() == '=') pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    const size_t body = text.size() - pad;
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < body; ++i) {
        int8_t v = TABLE[static_cast<unsigned char>(text[i])];
        if (v < 0) return std::nullopt;  // "=" in the middle lands here too
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // One "=" leaves 18 bits (2 bytes), two leave 12 bits (1 byte); three would be malformed.
    if (pad == 1 && body % 4 != 3) return std::nullopt;
    if (pad == 2 && body % 4 != 2) return std::nullopt;
    // The bits of the last character that fill no byte are zero in the canonical encoding ("QQ=="
    // and "QR==" would otherwise both read as "A").
    if ((acc & ((uint32_t{1} << bits) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace brevora::base64
