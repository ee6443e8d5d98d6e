#include "formats/pdf/fonts/truetype.h"

#include <array>
#include <optional>
#include <vector>

#include "base/core_limits.h"
#include "formats/pdf/fonts/encoding_tables.h"
#include "formats/pdf/fonts/font_tables.h"
#include "codecs/unicode.h"

namespace brevora::pdf::truetype {

namespace {

// A big-endian number of `n` (1 to 4) bytes at `at`; none past the end.
std::optional<uint32_t> be(std::string_view d, size_t at, size_t n) {
    if (at > d.size() || d.size() - at < n) return std::nullopt;
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k) v = (v << 8) | static_cast<uint8_t>(d[at + k]);
    return v;
}

// The table of that tag, cut to what the program holds.
std::optional<std::string_view> table(std::string_view p, std::string_view tag) {
    auto count = be(p, 4, 2);
    if (!count) return std::nullopt;
    for (size_t i = 0; i < *count; ++i) {
        size_t rec = 12 + 16 * i;
        if (rec + 16 > p.size()) break;
        if (p.substr(rec, 4) != tag) continue;
        auto off = be(p, rec + 8, 4), len = be(p, rec + 12, 4);
        if (!off || !len || *off >= p.size()) return std::nullopt;
        return p.substr(*off, *len);
    }
    return std::nullopt;
}

// Each glyph's least character: codes are walked in rising order, so the first kept wins.
struct Collector {
    std::unordered_map<uint16_t, char32_t> chars;
    size_t insertions = 0;
    bool room() const { return insertions < limits::PDF_FONT_MAP_INSERTIONS_MAX; }
    void put(uint32_t glyph, char32_t c) {
        ++insertions;
        if (glyph == 0 || glyph > 0xFFFF || c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
        auto [it, fresh] = chars.emplace(static_cast<uint16_t>(glyph), c);
        if (!fresh && c < it->second) it->second = c;
    }
};

// The glyph of each code a simple font can show: 0 to 255, and the symbol area F000 to F0FF where
// symbol fonts place them. The first subtable entry for a code wins.
struct Forward {
    std::array<uint16_t, 256> low{}, symbol{};
    size_t insertions = 0;
    bool room() const { return insertions < limits::PDF_FONT_MAP_INSERTIONS_MAX; }
    void put(uint32_t glyph, char32_t code) {
        ++insertions;
        if (glyph == 0 || glyph > 0xFFFF) return;
        uint16_t* slot = code < 256 ? &low[code] : code >= 0xF000 && code < 0xF100 ? &symbol[code - 0xF000] : nullptr;
        if (slot && *slot == 0) *slot = static_cast<uint16_t>(glyph);
    }
};

// One subtable; `to_char` turns its codes into characters (identity for Unicode subtables).
template <typename Out, typename ToChar>
void read_subtable(std::string_view s, Out& out, ToChar to_char) {
    auto format = be(s, 0, 2);
    if (!format) return;
    if (*format == 0) {
        for (uint32_t code = 0; code < 256; ++code)
            if (auto g = be(s, 6 + code, 1)) out.put(*g, to_char(code));
    } else if (*format == 4) {
        auto seg_x2 = be(s, 6, 2);
        if (!seg_x2) return;
        const size_t segs = *seg_x2 / 2, ends = 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                     ranges = deltas + 2 * segs;
        for (size_t k = 0; k < segs && out.room(); ++k) {
            auto end = be(s, ends + 2 * k, 2), start = be(s, starts + 2 * k, 2), delta = be(s, deltas + 2 * k, 2),
                 range = be(s, ranges + 2 * k, 2);
            if (!end || !start || !delta || !range) return;
            for (uint32_t c = *start; c <= *end && c != 0xFFFF && out.room(); ++c) {
                uint32_t g;
                if (*range == 0) {
                    g = (c + *delta) & 0xFFFF;
                } else {
                    auto v = be(s, ranges + 2 * k + *range + 2 * (c - *start), 2);
                    if (!v) break;
                    g = *v == 0 ? 0 : (*v + *delta) & 0xFFFF;
                }
                out.put(g, to_char(c));
            }
        }
    } else if (*format == 6) {
        auto first = be(s, 6, 2), count = be(s, 8, 2);
        if (!first || !count) return;
        for (uint32_t k = 0; k < *count; ++k)
            if (auto g = be(s, 10 + 2 * k, 2)) out.put(*g, to_char(*first + k));
    } else if (*format == 12) {
        auto groups = be(s, 12, 4);
        if (!groups) return;
        for (size_t k = 0; k < *groups && out.room(); ++k) {
            auto lo = be(s, 16 + 12 * k, 4), hi = be(s, 20 + 12 * k, 4), g = be(s, 24 + 12 * k, 4);
            if (!lo || !hi || !g) return;
            for (uint64_t c = *lo, gid = *g; c <= *hi && c <= 0x10FFFF && gid <= 0xFFFF && out.room(); ++c, ++gid)
                out.put(static_cast<uint32_t>(gid), to_char(static_cast<uint32_t>(c)));
        }
    }
}

// `mac`: a Mac Roman subtable counts where no Unicode one is found.
void read_cmap(std::string_view cmap, Collector& out, bool mac) {
    auto count = be(cmap, 2, 2);
    if (!count) return;
    // The best subtable: full Unicode, then BMP Unicode, then Mac Roman.
    std::optional<uint32_t> best;
    int best_rank = 0;
    for (size_t i = 0; i < *count; ++i) {
        auto platform = be(cmap, 4 + 8 * i, 2), encoding = be(cmap, 6 + 8 * i, 2), off = be(cmap, 8 + 8 * i, 4);
        if (!platform || !encoding || !off) break;
        int rank = 0;
        if ((*platform == 3 && *encoding == 10) || (*platform == 0 && *encoding >= 4)) rank = 4;
        else if ((*platform == 3 && *encoding == 1) || *platform == 0) rank = 3;
        else if (*platform == 1 && *encoding == 0 && mac) rank = 2;
        if (rank > best_rank) {
            best_rank = rank;
            best = *off;
        }
    }
    if (!best || *best >= cmap.size()) return;
    std::string_view sub = cmap.substr(*best);
    if (best_rank >= 3) {
        read_subtable(sub, out, [](uint32_t c) { return static_cast<char32_t>(c); });
    } else {
        read_subtable(sub, out, [](uint32_t c) -> char32_t {
            if (c >= 256) return 0;
            uint16_t v = encoding_tables::MAC_ROMAN_ENCODING[c];
            return v >= 0xD800 && v <= 0xDFFF ? 0 : v;
        });
    }
}

// Glyph names of a version 2 `post` table: the standard Macintosh ones by index, then its own.
void read_post(std::string_view post, std::unordered_map<uint16_t, std::string>& out) {
    auto version = be(post, 0, 4), count = be(post, 32, 2);
    if (!version || *version != 0x00020000 || !count) return;
    const size_t names = 34 + 2 * size_t{*count};
    if (names > post.size()) return;
    // The names in their order, each a length byte and its bytes.
    std::vector<std::string_view> own;
    for (size_t at = names; at < post.size() && own.size() < 65536;) {
        size_t len = static_cast<uint8_t>(post[at]);
        if (post.size() - at - 1 < len) break;
        own.push_back(post.substr(at + 1, len));
        at += 1 + len;
    }
    for (uint32_t g = 0; g < *count; ++g) {
        auto index = be(post, 34 + 2 * g, 2);
        if (!index || out.count(static_cast<uint16_t>(g))) continue;
        const auto& mac = encoding_tables::MAC_GLYPH_NAMES;
        std::string_view name;
        if (*index < mac.size()) name = mac[*index];
        else if (*index - mac.size() < own.size()) name = own[*index - mac.size()];
        else continue;
        if (auto c = font::glyph_to_char(name)) {
            std::string text;
            unicode::append_utf8(text, *c);
            out.emplace(static_cast<uint16_t>(g), std::move(text));
        }
    }
}

// The subtable of that platform and encoding; none where the program has none.
std::optional<std::string_view> subtable(std::string_view cmap, uint32_t platform, uint32_t encoding) {
    auto count = be(cmap, 2, 2);
    if (!count) return std::nullopt;
    for (size_t i = 0; i < *count; ++i) {
        auto p = be(cmap, 4 + 8 * i, 2), e = be(cmap, 6 + 8 * i, 2), off = be(cmap, 8 + 8 * i, 4);
        if (!p || !e || !off) break;
        if (*p == platform && *e == encoding && *off < cmap.size()) return cmap.substr(*off);
    }
    return std::nullopt;
}

// Each glyph's text as `glyph_texts` tells it; `mac` as for `read_cmap`.
std::unordered_map<uint16_t, std::string> texts_of(std::string_view program, bool mac) {
    std::unordered_map<uint16_t, std::string> out;
    auto version = be(program, 0, 4);
    if (!version || (*version != 0x00010000 && *version != 0x74727565)) return out;  // 1.0 or 'true'
    Collector chars;
    if (auto cmap = table(program, "cmap")) read_cmap(*cmap, chars, mac);
    for (auto [glyph, c] : chars.chars) {
        std::string text;
        unicode::append_utf8(text, c);
        out.emplace(glyph, std::move(text));
    }
    if (auto post = table(program, "post")) read_post(*post, out);
    return out;
}

char32_t first_char(const std::string& text) {
    size_t i = 0;
    return text.empty() ? 0 : unicode::next_cp(text, i);
}

}  // namespace

std::optional<std::array<char32_t, 256>> symbolic_encoding(std::string_view program) {
    auto version = be(program, 0, 4);
    if (!version || (*version != 0x00010000 && *version != 0x74727565)) return std::nullopt;
    auto cmap = table(program, "cmap");
    if (!cmap) return std::nullopt;
    // Each subtable with what its code says of the character where the glyph tells nothing: a
    // symbol subtable's codes are taken as the common Windows code page, as producers write them.
    struct Source {
        Forward glyphs;
        bool present = false;
        bool symbol = false;
        const std::array<uint16_t, 256>* chars = nullptr;  // none: the code is the character
    };
    std::array<Source, 3> sources;
    const std::array<std::array<uint32_t, 2>, 3> ids = {{{3, 0}, {1, 0}, {3, 1}}};
    for (size_t k = 0; k < ids.size(); ++k) {
        auto sub = subtable(*cmap, ids[k][0], ids[k][1]);
        if (!sub) continue;
        sources[k].present = true;
        read_subtable(*sub, sources[k].glyphs, [](uint32_t c) { return static_cast<char32_t>(c); });
    }
    sources[0].symbol = true;
    sources[0].chars = &encoding_tables::WIN_ANSI_ENCODING;
    sources[1].chars = &encoding_tables::MAC_ROMAN_ENCODING;
    if (!sources[0].present && !sources[1].present && !sources[2].present) return std::nullopt;
    // A symbol font's Mac Roman subtable often holds the same codes as its symbol one: only a
    // Unicode subtable or the glyph names say what a glyph is.
    const auto texts = texts_of(program, false);
    std::array<char32_t, 256> out{};
    bool any = false;
    for (uint32_t c = 0; c < 256; ++c) {
        for (const Source& src : sources) {
            if (!src.present) continue;
            uint16_t g = src.symbol && src.glyphs.symbol[c] ? src.glyphs.symbol[c] : src.glyphs.low[c];
            if (g == 0) continue;
            char32_t ch = 0;
            if (auto it = texts.find(g); it != texts.end()) ch = first_char(it->second);
            if (ch == 0 || (ch >= 0xE000 && ch <= 0xF8FF)) ch = src.chars ? (*src.chars)[c] : c;
            if (ch >= 0xD800 && ch <= 0xDFFF) ch = 0;  // the tables' mark for no character
            out[c] = ch;
            any = any || ch != 0;
            break;
        }
    }
    if (!any) return std::nullopt;
    return out;
}

std::unordered_map<uint16_t, std::string> glyph_texts(std::string_view program) { return texts_of(program, true); }

}  // namespace brevora::pdf::truetype
