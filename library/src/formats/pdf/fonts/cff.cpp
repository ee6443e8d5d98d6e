/*
 * Follows a font program from its header to the character each code shows. builtin_encoding reads
 * the name, top dictionary and string INDEXes in that order, because each starts at the `end` of
 * the one before. read_top gives the offsets of the charset, the encoding and the glyphs; the
 * charset gives each glyph a string id, the encoding gives codes to glyphs, and the ids lead to
 * names and characters. Damage in the structure gives no encoding, while a charset or code list
 * cut short keeps what was read.
 */
#include "formats/pdf/fonts/cff.h"

#include <array>
#include <cstdint>
#include <vector>

namespace brevora::pdf::cff {

namespace {

// A big-endian number of `n` (1 to 4) bytes at `at`; none past the end.
std::optional<uint32_t> be(std::string_view d, size_t at, size_t n) {
    if (n == 0 || n > 4 || at > d.size() || d.size() - at < n) return std::nullopt;
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k) v = (v << 8) | static_cast<uint8_t>(d[at + k]);
    return v;
}

// An INDEX: `count` items whose offsets (from 1, relative to `base`) follow `offsets`.
struct Index {
    // `end` is the first byte after the INDEX; `base` lies one byte before the item data, since
    // offsets count from 1.
    size_t count = 0, off_size = 0, offsets = 0, base = 0, end = 0;

    // Item i runs from offset i to offset i + 1. With `base` 20, offsets 1 and 4 give the three
    // bytes 21 to 23.
    std::optional<std::string_view> item(std::string_view d, size_t i) const {
        if (i >= count) return std::nullopt;
        auto from = be(d, offsets + i * off_size, off_size), to = be(d, offsets + (i + 1) * off_size, off_size);
        if (!from || !to || *from < 1 || *to < *from || *to > end - base) return std::nullopt;
        return d.substr(base + *from, *to - *from);
    }
};

std::optional<Index> read_index(std::string_view d, size_t at) {
    auto count = be(d, at, 2);
    if (!count) return std::nullopt;
    Index x;
    x.count = *count;
    // An empty INDEX is its two count bytes alone, so the next structure follows at once.
    if (x.count == 0) {
        x.end = at + 2;
        return x;
    }
    auto off_size = be(d, at + 2, 1);
    if (!off_size || *off_size < 1 || *off_size > 4) return std::nullopt;
    x.off_size = *off_size;
    x.offsets = at + 3;
    size_t table = (x.count + 1) * x.off_size;
    // The byte before `offsets` has been read, so this subtraction cannot wrap.
    if (d.size() - x.offsets < table) return std::nullopt;
    x.base = x.offsets + table - 1;
    // The last offset closes the last item and so fixes `end`, which the next read_index call
    // starts from.
    auto last = be(d, x.offsets + x.count * x.off_size, x.off_size);
    if (!last || *last < 1 || *last > d.size() - x.base) return std::nullopt;
    x.end = x.base + *last;
    return x;
}

// What the top dictionary says of the font's glyphs; offsets from the program's start.
struct Top {
    int64_t charset = 0, encoding = 0, char_strings = -1;
    bool cid = false;
};

// Operands come before their operator: numbers collect in `ops` until an operator uses the last
// one and empties the list. An absent operator leaves its field at the default, so `char_strings`
// stays -1.
std::optional<Top> read_top(std::string_view dict) {
    Top t;
    std::array<int64_t, 48> ops{};
    size_t n = 0, i = 0;
    auto byte = [&](size_t at) { return static_cast<uint8_t>(dict[at]); };
    while (i < dict.size()) {
        uint8_t b0 = byte(i++);
        if (b0 <= 21) {
            uint32_t op = b0;
            if (b0 == 12) {
                if (i >= dict.size()) return std::nullopt;
                // Adding 1200 keeps two-byte operators apart from one-byte ones: 12 30 becomes
                // 1230.
                op = 1200 + byte(i++);
            }
            if (n > 0) {
                if (op == 15) t.charset = ops[n - 1];
                else if (op == 16) t.encoding = ops[n - 1];
                else if (op == 17) t.char_strings = ops[n - 1];
            }
            if (op == 1230) t.cid = true;  // registry, ordering, supplement
            n = 0;
            continue;
        }
        int64_t v;
        if (b0 >= 32 && b0 <= 246) {
            v = int64_t{b0} - 139;
        } else if (b0 >= 247 && b0 <= 254) {
            if (i >= dict.size()) return std::nullopt;
            // For example, 248 10 gives 1 * 256 + 10 + 108 = 374, and 251 0 gives -108.
            int64_t w = (int64_t{b0} - (b0 <= 250 ? 247 : 251)) * 256 + byte(i++) + 108;
            v = b0 <= 250 ? w : -w;
        } else if (b0 == 28 || b0 == 29) {
            auto u = be(dict, i, b0 == 28 ? 2 : 4);
            if (!u) return std::nullopt;
            i += b0 == 28 ? 2 : 4;
            // The narrow casts restore the sign: 28 with bytes 0xFF 0xFF is -1, not 65535.
            v = b0 == 28 ? int64_t{static_cast<int16_t>(*u)} : int64_t{static_cast<int32_t>(*u)};
        } else if (b0 == 30) {
            // A real number (no offset is one): its nibbles run to the one that ends it.
            for (;;) {
                if (i >= dict.size()) return std::nullopt;
                uint8_t b = byte(i++);
                if ((b & 0x0F) == 0x0F || (b >> 4) == 0x0F) break;
            }
            v = -1;
        } else {
            return std::nullopt;  // a reserved byte
        }
        if (n == ops.size()) return std::nullopt;
        ops[n++] = v;
    }
    return t;
}

}  // namespace

std::optional<Encoding> builtin_encoding(std::string_view p) {
    auto header = be(p, 0, 1), header_size = be(p, 2, 1);
    if (!header || *header != 1 || !header_size || *header_size < 4) return std::nullopt;
    auto names = read_index(p, *header_size);
    if (!names) return std::nullopt;
    auto tops = read_index(p, names->end);
    if (!tops) return std::nullopt;
    auto strings = read_index(p, tops->end);
    auto dict = tops->item(p, 0);
    if (!strings || !dict) return std::nullopt;
    auto top = read_top(*dict);
    if (!top || top->cid || top->encoding == 1 || top->char_strings < 0 ||
        static_cast<uint64_t>(top->char_strings) >= p.size())
        return std::nullopt;
    if (top->encoding == 0) return encoding_tables::to_encoding(encoding_tables::STANDARD_ENCODING);
    auto glyphs = read_index(p, static_cast<size_t>(top->char_strings));
    if (!glyphs || glyphs->count == 0) return std::nullopt;
    const size_t count = glyphs->count;  // at most 65,535, and the program holds its offsets

    // Each glyph's string id, by glyph index (0 is .notdef).
    std::vector<uint16_t> sids(count, 0);
    if (top->charset == 0) {
        // In this predefined charset the string id equals the glyph index; glyphs past 228 keep id
        // 0.
        for (size_t g = 1; g < count && g <= 228; ++g) sids[g] = static_cast<uint16_t>(g);
    } else if (top->charset <= 2 || static_cast<uint64_t>(top->charset) >= p.size()) {
        return std::nullopt;
    } else {
        size_t at = static_cast<size_t>(top->charset);
        auto format = be(p, at, 1);
        if (!format || *format > 2) return std::nullopt;
        size_t pos = at + 1, g = 1;
        if (*format == 0) {
            for (; g < count; ++g, pos += 2)
                if (auto sid = be(p, pos, 2)) sids[g] = static_cast<uint16_t>(*sid);
                else break;
        } else {
            const size_t left_size = *format == 1 ? 1 : 2;
            while (g < count) {
                auto first = be(p, pos, 2), left = be(p, pos + 2, left_size);
                if (!first || !left) break;
                pos += 2 + left_size;
                // A range names left + 1 glyphs: first 34 with left 2 gives ids 34, 35 and 36. The
                // 0xFFFF test keeps an id from wrapping in 16 bits.
                for (uint32_t k = 0; k <= *left && g < count && *first + k <= 0xFFFF; ++k) sids[g++] = static_cast<uint16_t>(*first + k);
            }
        }
    }

    Encoding enc{};
    bool any = false;
    auto name_code = [&](uint32_t code, uint32_t sid) {
        // Code ranges can run past one byte: first 250 with left 10 reaches 260.
        if (code >= 256) return;
        std::optional<std::string_view> name;
        // Ids past the standard strings count on into the program's own string INDEX, from its
        // item 0.
        if (sid < encoding_tables::CFF_STANDARD_STRINGS.size()) name = encoding_tables::CFF_STANDARD_STRINGS[sid];
        else name = strings->item(p, sid - encoding_tables::CFF_STANDARD_STRINGS.size());
        if (!name) return;
        // A name without a known character stores 0 but still sets `any`.
        enc[code] = font::glyph_to_char(*name).value_or(0);
        any = true;
    };
    auto glyph_code = [&](uint32_t code, size_t g) {
        if (g < count) name_code(code, sids[g]);
    };
    if (static_cast<uint64_t>(top->encoding) >= p.size() || top->encoding < 0) return std::nullopt;
    size_t at = static_cast<size_t>(top->encoding);
    auto format = be(p, at, 1), n = be(p, at + 1, 1);
    if (!format || !n || (*format & 0x7F) > 1) return std::nullopt;
    size_t pos = at + 2;
    if ((*format & 0x7F) == 0) {
        for (uint32_t k = 0; k < *n; ++k)
            if (auto code = be(p, pos + k, 1)) glyph_code(*code, k + 1);
        pos += *n;
    } else {
        // The glyph index runs on across ranges: 65 with left 1, then 97 with left 0, give codes
        // 65, 66 and 97 to glyphs 1, 2 and 3.
        size_t g = 1;
        for (uint32_t r = 0; r < *n; ++r) {
            auto first = be(p, pos + 2 * r, 1), left = be(p, pos + 2 * r + 1, 1);
            if (!first || !left) break;
            for (uint32_t k = 0; k <= *left; ++k) glyph_code(*first + k, g++);
        }
        pos += 2 * size_t{*n};
    }
    // Supplements name further codes directly by string id.
    if (*format & 0x80)
        if (auto sups = be(p, pos, 1))
            for (uint32_t k = 0; k < *sups; ++k) {
                // Each supplement takes three bytes, a code and a two-byte id. Read last, it
                // replaces what the code had before.
                auto code = be(p, pos + 1 + 3 * k, 1), sid = be(p, pos + 2 + 3 * k, 2);
                if (!code || !sid) break;
                name_code(*code, *sid);
            }
    // With no code named, the caller gets none rather than an encoding of zeros.
    if (!any) return std::nullopt;
    return enc;
}

}  // namespace brevora::pdf::cff
