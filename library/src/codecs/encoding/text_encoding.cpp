// Bytes of undeclared encoding to UTF-8 text.
#include "codecs/encoding/text_encoding.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "codecs/encoding/encoding.h"

namespace brevora::encoding {

namespace {

constexpr size_t GUESS_WINDOW = 4096;
// Both thresholds and both shares are single-precision values, compared in single precision: the
// share 1/5 must meet 0.2 (in double precision 0.2 < 0.2f).
constexpr float UTF16_SHARE = 0.2f;
constexpr float UTF16_ABSENT = 0.05f;

enum class Guess { None, Utf16Le, Utf16Be };

// Step 4 of decode_raw, for data of 4 bytes or more.
Guess guess_utf16(ByteView data) {
    const size_t n = std::min(data.size(), GUESS_WINDOW);
    const size_t pairs = n / 2;
    // Most text has no zero byte at all, and then it is no UTF-16: a library search settles that
    // far sooner than the count below.
    if (std::memchr(data.data(), 0, n) == nullptr) return Guess::None;
    // Counted eight bytes at a time: every call on a text file of unknown encoding pays this scan,
    // small files included. A word's zero bytes are marked by their high bits; the marks of the
    // even and the odd bytes are summed in four 16-bit lanes each (at most 512 words fit the
    // window, so no lane overflows) and the lanes are added at the end.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr uint64_t LANE_ONES = 0x0001000100010001ULL;
    static_assert(GUESS_WINDOW / 2 < 0x10000);  // the four lanes summed still fit 16 bits
    uint64_t even_lanes = 0;
    uint64_t odd_lanes = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, sizeof w);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        const uint64_t zero = ~(((w & LOW7) + LOW7) | w | LOW7);  // 0x80 in each zero byte
        even_lanes += (zero >> 7) & LANE_ONES;   // bytes 0, 2, 4, 6 of the little-endian word
        odd_lanes += (zero >> 15) & LANE_ONES;   // bytes 1, 3, 5, 7
    }
    size_t zero_even = static_cast<size_t>((even_lanes * LANE_ONES) >> 48);
    size_t zero_odd = static_cast<size_t>((odd_lanes * LANE_ONES) >> 48);
    for (; i < n; ++i) {
        if (bytes[i] == 0) ++(i % 2 == 0 ? zero_even : zero_odd);
    }
    const float odd = static_cast<float>(zero_odd) / static_cast<float>(pairs);
    const float even = static_cast<float>(zero_even) / static_cast<float>(pairs);
    if (odd >= UTF16_SHARE && even < UTF16_ABSENT) return Guess::Utf16Le;
    if (odd < UTF16_ABSENT && even >= UTF16_SHARE) return Guess::Utf16Be;
    return Guess::None;
}

bool starts_with(ByteView data, std::string_view prefix) {
    return data.size() >= prefix.size() && data.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view BOM_UTF8 = "\xEF\xBB\xBF";
constexpr std::string_view BOM_UTF16_LE = "\xFF\xFE";
constexpr std::string_view BOM_UTF16_BE = "\xFE\xFF";

// Steps 2 and 3: the rest after a UTF-16 mark, which may carry a second mark of its own.
std::string decode_after_utf16_bom(ByteView rest, bool big_endian) {
    if (starts_with(rest, BOM_UTF8)) return encoding::decode_utf8_lossy(rest.substr(3));
    if (starts_with(rest, BOM_UTF16_LE)) return encoding::decode_utf16(rest.substr(2), false);
    if (starts_with(rest, BOM_UTF16_BE)) return encoding::decode_utf16(rest.substr(2), true);
    return encoding::decode_utf16(rest, big_endian);
}

}  // namespace

std::string decode_raw(ByteView data) {
    if (starts_with(data, BOM_UTF8)) {
        // decode_utf8_lossy returns valid input as one copy.
        return encoding::decode_utf8_lossy(data.substr(3));
    }
    if (starts_with(data, BOM_UTF16_LE)) return decode_after_utf16_bom(data.substr(2), false);
    if (starts_with(data, BOM_UTF16_BE)) return decode_after_utf16_bom(data.substr(2), true);
    if (data.size() >= 4) {
        switch (guess_utf16(data)) {
            case Guess::Utf16Le: return encoding::decode_utf16(data, false);
            case Guess::Utf16Be: return encoding::decode_utf16(data, true);
            case Guess::None: break;
        }
    }
    if (encoding::is_valid_utf8(data)) return std::string(data);
    return encoding::decode(data, encoding::detect(data));
}

std::string normalize_newlines(std::string text) {
    char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* cr = static_cast<const char*>(std::memchr(begin, '\r', text.size()));
    if (cr == nullptr) return text;
    // The result is never longer than the text, so it is written over the text itself: the
    // writing never passes the reading, and a large text gets no second buffer to fault in.
    char* o = begin + (cr - begin);
    const char* from = cr;
    while (cr != nullptr) {
        size_t run = static_cast<size_t>(cr - from);
        std::memmove(o, from, run);
        o += run;
        *o++ = '\n';
        from = cr + 1;
        if (from != end && *from == '\n') ++from;  // CR LF is one line break
        cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<size_t>(end - from)));
    }
    size_t rest = static_cast<size_t>(end - from);
    std::memmove(o, from, rest);
    o += rest;
    text.resize(static_cast<size_t>(o - begin));
    return text;
}

std::string decode_text(ByteView data) { return normalize_newlines(decode_raw(data)); }

bool taken_as_is_if_utf8(ByteView data) {
    const bool has_bom = starts_with(data, BOM_UTF8) || starts_with(data, BOM_UTF16_LE) || starts_with(data, BOM_UTF16_BE);
    return !has_bom && (data.size() < 4 || guess_utf16(data) == Guess::None);
}

std::string_view to_utf8_bytes(ByteView data, std::string& storage) {
    if (taken_as_is_if_utf8(data) && encoding::is_valid_utf8(data)) return data;
    storage = decode_raw(data);
    return storage;
}

bool looks_like_utf16(ByteView data) { return data.size() >= 4 && guess_utf16(data) != Guess::None; }

}  // namespace brevora::encoding
