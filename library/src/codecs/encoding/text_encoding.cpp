// Bytes of undeclared encoding to UTF-8 text.
#include "codecs/encoding/text_encoding.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "codecs/encoding/encoding.h"

namespace brevora::encoding {

namespace {

constexpr size_t GUESS_WINDOW = 4096;
// Both thresholds and both shares are single-precision values, compared in single precision: the
// share 1/5 must meet 0.2 (in double precision 0.2 < 0.2f).
constexpr float UTF16_SHARE = 0.2f;
constexpr float UTF16_ABSENT = 0.05f;
// Zero bytes a text must hold, at one parity only, to be read as UTF-16 by guess_sparse_utf16: a
// text that writes a NUL character or two keeps them.
constexpr size_t SPARSE_LEAST = 4;

enum class Guess { None, Utf16Le, Utf16Be };

// Zero bytes at even and at odd offsets in the first GUESS_WINDOW bytes of `data`.
struct ZeroBytes {
    size_t even = 0;
    size_t odd = 0;
    size_t pairs = 0;
};

ZeroBytes count_zero_bytes(ByteView data) {
    const size_t n = std::min(data.size(), GUESS_WINDOW);
    ZeroBytes z;
    z.pairs = n / 2;
    // Most text has no zero byte at all, and then it is no UTF-16: a library search settles that
    // far sooner than the count below.
    if (std::memchr(data.data(), 0, n) == nullptr) return z;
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
    z.even = static_cast<size_t>((even_lanes * LANE_ONES) >> 48);
    z.odd = static_cast<size_t>((odd_lanes * LANE_ONES) >> 48);
    for (; i < n; ++i) {
        if (bytes[i] == 0) ++(i % 2 == 0 ? z.even : z.odd);
    }
    return z;
}

// Step 4 of decode_raw, for data of 4 bytes or more.
Guess guess_utf16(ByteView data) {
    const ZeroBytes z = count_zero_bytes(data);
    if (z.even == 0 && z.odd == 0) return Guess::None;
    const float odd = static_cast<float>(z.odd) / static_cast<float>(z.pairs);
    const float even = static_cast<float>(z.even) / static_cast<float>(z.pairs);
    if (odd >= UTF16_SHARE && even < UTF16_ABSENT) return Guess::Utf16Le;
    if (odd < UTF16_ABSENT && even >= UTF16_SHARE) return Guess::Utf16Be;
    return Guess::None;
}

// UTF-16 of a script outside Latin, whose only zero bytes are the high halves of its spaces, digits
// and punctuation, too few for the share above: its zero bytes, SPARSE_LEAST or more, all stand at
// one parity. Bytes that are no UTF-8 (CJK) are taken so at once; valid UTF-8 only when every other
// byte at the zeros' parity is a C0 control, as the high halves of Greek, Cyrillic, Hebrew, Arabic
// or Indic letters are (U+0100 to U+1FFF): text of ASCII letters with NULs among them stays as
// written.
Guess guess_sparse_utf16(ByteView data, bool valid_utf8) {
    if (data.size() < 4 || data.size() % 2 != 0) return Guess::None;
    const ZeroBytes z = count_zero_bytes(data);
    Guess guess = Guess::None;
    if (z.odd > 0 && z.even == 0) guess = Guess::Utf16Le;
    else if (z.even > 0 && z.odd == 0) guess = Guess::Utf16Be;
    if (guess == Guess::None || (guess == Guess::Utf16Le ? z.odd : z.even) < SPARSE_LEAST) return Guess::None;
    if (!valid_utf8) return guess;
    const size_t n = std::min(data.size(), GUESS_WINDOW);
    for (size_t i = guess == Guess::Utf16Le ? 1 : 0; i < n; i += 2)
        if (static_cast<unsigned char>(data[i]) >= 0x20) return Guess::None;
    return guess;
}

// UTF-32 without a mark: whole units, each in the window a Unicode scalar value. Its zero bytes
// fall at both parities, so the UTF-16 guess never takes it, while every byte of it is valid UTF-8.
std::optional<bool> guess_utf32_big_endian(ByteView data) {
    if (data.size() < 4 || data.size() % 4 != 0) return std::nullopt;
    const size_t n = std::min(data.size(), GUESS_WINDOW) & ~size_t{3};
    if (std::memchr(data.data(), 0, n) == nullptr) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    bool little = true, big = true;
    for (size_t i = 0; i < n && (little || big); i += 4) {
        const uint32_t le = uint32_t{p[i + 3]} << 24 | uint32_t{p[i + 2]} << 16 | uint32_t{p[i + 1]} << 8 | p[i];
        const uint32_t be = uint32_t{p[i]} << 24 | uint32_t{p[i + 1]} << 16 | uint32_t{p[i + 2]} << 8 | p[i + 3];
        little = little && le <= 0x10FFFF && (le < 0xD800 || le > 0xDFFF);
        big = big && be <= 0x10FFFF && (be < 0xD800 || be > 0xDFFF);
    }
    if (little == big) return std::nullopt;  // neither, or only zero bytes
    return big;
}

bool starts_with(ByteView data, std::string_view prefix) {
    return data.size() >= prefix.size() && data.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view BOM_UTF8 = "\xEF\xBB\xBF";
constexpr std::string_view BOM_UTF16_LE = "\xFF\xFE";
constexpr std::string_view BOM_UTF16_BE = "\xFE\xFF";
// UTF-32LE's mark begins with UTF-16LE's: it is looked for first.
constexpr std::string_view BOM_UTF32_LE{"\xFF\xFE\0\0", 4};
constexpr std::string_view BOM_UTF32_BE{"\0\0\xFE\xFF", 4};

// The byte order of a UTF-32 text, by its mark or its units; the mark's length in `mark`.
std::optional<bool> utf32_big_endian(ByteView data, size_t& mark) {
    mark = 4;
    if (starts_with(data, BOM_UTF32_LE)) return false;
    if (starts_with(data, BOM_UTF32_BE)) return true;
    mark = 0;
    return guess_utf32_big_endian(data);
}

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
    size_t mark = 0;
    if (auto big = utf32_big_endian(data, mark)) return encoding::decode_utf32(data.substr(mark), *big);
    if (starts_with(data, BOM_UTF16_LE)) return decode_after_utf16_bom(data.substr(2), false);
    if (starts_with(data, BOM_UTF16_BE)) return decode_after_utf16_bom(data.substr(2), true);
    if (data.size() >= 4) {
        switch (guess_utf16(data)) {
            case Guess::Utf16Le: return encoding::decode_utf16(data, false);
            case Guess::Utf16Be: return encoding::decode_utf16(data, true);
            case Guess::None: break;
        }
    }
    const bool valid_utf8 = encoding::is_valid_utf8(data);
    switch (guess_sparse_utf16(data, valid_utf8)) {
        case Guess::Utf16Le: return encoding::decode_utf16(data, false);
        case Guess::Utf16Be: return encoding::decode_utf16(data, true);
        case Guess::None: break;
    }
    if (valid_utf8) return std::string(data);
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

bool taken_as_is_if_utf8(ByteView data) { return !starts_with(data, BOM_UTF8) && !is_wide_text(data); }

bool is_wide_text(ByteView data) {
    return starts_with(data, BOM_UTF16_LE) || starts_with(data, BOM_UTF16_BE) || looks_like_utf32(data) ||
           looks_like_utf16(data);
}

std::string_view to_utf8_bytes(ByteView data, std::string& storage) {
    if (taken_as_is_if_utf8(data) && encoding::is_valid_utf8(data)) return data;
    storage = decode_raw(data);
    return storage;
}

bool looks_like_utf16(ByteView data) {
    return data.size() >= 4 && (guess_utf16(data) != Guess::None || guess_sparse_utf16(data, true) != Guess::None);
}

bool looks_like_utf32(ByteView data) {
    size_t mark = 0;
    return utf32_big_endian(data, mark).has_value();
}

}  // namespace brevora::encoding
