#include "codecs/base64.h"

#include <array>
#include <cstdint>

#include "codecs/byte_scan.h"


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

size_t alphabet_prefix(std::string_view text) { return base64_alphabet_prefix(text); }

bool StrictCheck::done() const {
    const size_t total = count_ + pads_;
    if (broken_ || total == 0 || total % 4 != 0 || pads_ > 2) return false;
    // One "=" leaves 18 bits (2 bytes), two leave 12 bits (1 byte). The bits of the last character
    // that fill no byte are zero in the canonical encoding ("QQ==" and "QR==" would otherwise both
    // read as "A").
    const auto last = static_cast<uint32_t>(TABLE[static_cast<unsigned char>(last_)]);
    if (pads_ == 1) return (last & 0x3) == 0;
    if (pads_ == 2) return (last & 0xF) == 0;
    return true;
}

std::optional<std::string> decode_strict(std::string_view text) {
    if (text.empty()) return std::string();
    StrictCheck check;
    size_t body = alphabet_prefix(text);
    check.alphabet(text.substr(0, body));
    for (size_t i = body; i < text.size(); ++i) {
        if (text[i] != '=') return std::nullopt;
        check.pad();
    }
    if (!check.done()) return std::nullopt;
    // Checked: every group of 4 but a padded last one is whole.
    std::string out(body / 4 * 3 + (body % 4 == 3 ? 2 : body % 4 == 2 ? 1 : 0), '\0');
    auto v = [&text](size_t i) { return static_cast<uint32_t>(TABLE[static_cast<unsigned char>(text[i])]); };
    size_t o = 0;
    size_t i = 0;
    for (; i + 4 <= body; i += 4) {
        const uint32_t n = v(i) << 18 | v(i + 1) << 12 | v(i + 2) << 6 | v(i + 3);
        out[o++] = static_cast<char>(n >> 16);
        out[o++] = static_cast<char>(n >> 8);
        out[o++] = static_cast<char>(n);
    }
    if (body - i == 3) {
        const uint32_t n = v(i) << 18 | v(i + 1) << 12 | v(i + 2) << 6;
        out[o++] = static_cast<char>(n >> 16);
        out[o++] = static_cast<char>(n >> 8);
    } else if (body - i == 2) {
        const uint32_t n = v(i) << 18 | v(i + 1) << 12;
        out[o++] = static_cast<char>(n >> 16);
    }
    return out;
}

}  // namespace brevora::base64
