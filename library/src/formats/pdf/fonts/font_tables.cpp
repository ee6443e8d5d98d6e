/*
 * Turns the names and numbers a font gives its glyphs into characters, and finds advance widths
 * for the standard faces. Glyph names go first through a sorted list, then through the spelled-out
 * code forms, and the Type 1 reader uses that same path for each name in a program's encoding
 * array. The table lookups are binary searches, so the generated tables must stay sorted by the
 * key searched. The functions keep no state between calls; an absent optional, a zero encoding
 * entry or an empty variant means that nothing was found.
 */
#include "formats/pdf/fonts/font_tables.h"

#include "base/ascii.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brevora::pdf {

namespace {

bool is_surrogate(uint32_t v) { return v >= 0xD800 && v <= 0xDFFF; }

// The rest of a "uni"/"u" name as a hexadecimal number (an optional leading "+").
std::optional<uint32_t> hex_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    size_t i = 0;
    if (s[0] == '+') i = 1;
    // A lone "+" has no digits and is no number.
    if (i >= s.size()) return std::nullopt;
    uint32_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        // Nothing here checks for overflow, so callers must pass at most eight digits; those in
        // this file pass no more than six.
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

// The bound is the first entry not less than the name, so equality must still be tested to tell a
// hit from a near neighbour.
std::optional<uint16_t> glyph_list_value(std::string_view name) {
    const auto& t = encoding_tables::GLYPH_LIST;
    auto it = std::lower_bound(t.begin(), t.end(), name,
                               [](const encoding_tables::GlyphName& g, std::string_view n) { return g.name < n; });
    if (it != t.end() && std::string_view(it->name) == name) return it->value;
    return std::nullopt;
}

std::string ascii_lower(std::string_view s) {
    std::string o(s);
    ascii_lower_in_place(o);
    return o;
}

}  // namespace

namespace font {

// The forms are tried from most to least specific: listed name, "uni" code, "u" code, the name cut
// at its dot, then a single UTF-8 character. A name that reads as a surrogate ends the search with
// none, while one whose digits do not parse falls through to the next form.
std::optional<char32_t> glyph_to_char(std::string_view name) {
    if (name == ".notdef") return std::nullopt;
    // Each pass shortens the name at its first "." (position > 0), so this runs at most twice.
    for (;;) {
        if (auto v = glyph_list_value(name)) {
            if (is_surrogate(*v)) return std::nullopt;
            return static_cast<char32_t>(*v);
        }
        if (name.size() >= 7 && name.substr(0, 3) == "uni") {
            // Only the first four digits count, so "uni00410042" gives U+0041 alone.
            if (auto v = hex_number(name.substr(3, 4))) {
                if (is_surrogate(*v)) return std::nullopt;
                return static_cast<char32_t>(*v);
            }
        }
        // Four to six digits may follow the "u": "u1F600" is U+1F600.
        if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
            if (auto v = hex_number(name.substr(1))) {
                if (*v > 0x10FFFF || is_surrogate(*v)) return std::nullopt;
                return static_cast<char32_t>(*v);
            }
        }
        size_t dot = name.find('.');
        // A dot at position 0 is not cut, since that would leave an empty name; "A.sc" becomes "A"
        // and is looked up again.
        if (dot != std::string_view::npos && dot > 0) {
            name = name.substr(0, dot);
            continue;
        }
        break;
    }
    // A name of exactly one character.
    if (name.empty()) return std::nullopt;
    size_t i = 0;
    unsigned char b = static_cast<unsigned char>(name[0]);
    // The lead byte tells how long the character is; a name of any other length is not a single
    // character.
    size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (n != name.size()) return std::nullopt;
    char32_t cp = b < 0x80 ? b : (b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07));
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
    for (i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(name[i]) & 0x3F);
    // A lone continuation byte counts as one character but has no value of its own, so it becomes
    // the replacement character.
    if (b >= 0x80 && b < 0xC0) return 0xFFFD;
    return cp;
}

std::optional<uint16_t> bare_index(std::string_view name) {
    if (name.empty() || (name[0] != 'g' && name[0] != 'a')) return std::nullopt;
    std::string_view r = name.substr(1);
    if (!r.empty() && r[0] == '+') r.remove_prefix(1);
    // Leading zeros are refused, so "g0" and "g12" are indexes but "g012" is not.
    if (r.empty() || (r[0] == '0' && r.size() > 1)) return std::nullopt;
    uint32_t v = 0;
    for (char c : r) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint32_t>(c - '0');
        // Testing after each digit keeps v far below the 32-bit limit however long the name is.
        if (v > 65535) return std::nullopt;
    }
    return static_cast<uint16_t>(v);
}

namespace {

// A code read from a glyph name as its character: text, not a control code or a surrogate half.
std::optional<char32_t> text_code(uint32_t v) {
    if (v < 0x20 || (v >= 0x7F && v < 0xA0) || v > 0x10FFFF || is_surrogate(v)) return std::nullopt;
    return static_cast<char32_t>(v);
}

}  // namespace

bool all_digits(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<char32_t> decimal_code(std::string_view name) {
    // pdfTeX names the glyphs of a bitmap font "a" and the code.
    for (std::string_view prefix : {"cid", "c", "g", "a"})
        if (name.starts_with(prefix)) {
            // Only one prefix is removed. "cid" is tried before "c", or "cid80" would be left as
            // "id80" and fail.
            name.remove_prefix(prefix.size());
            break;
        }
    // Seven digits hold every code point; more would only overflow.
    if (!all_digits(name) || name.size() > 7) return std::nullopt;
    uint32_t v = 0;
    for (char c : name) v = v * 10 + static_cast<uint32_t>(c - '0');
    return text_code(v);
}

// The "+" test is needed because hex_number skips a leading plus, which would let "G+5" through
// with one digit.
bool hex_pair_name(std::string_view name) {
    // "G" as some producers write, "x" as dvipdfmx names the glyphs of a bitmap font.
    return name.size() == 3 && (name[0] == 'G' || name[0] == 'x') && name[1] != '+' &&
           hex_number(name.substr(1)).has_value();
}

std::optional<char32_t> hex_pair_code(std::string_view name) {
    if (!hex_pair_name(name)) return std::nullopt;
    return text_code(*hex_number(name.substr(1)));
}

}  // namespace font

namespace encoding_tables {
Encoding to_encoding(const std::array<uint16_t, 256>& table) {
    Encoding e{};
    // Surrogate values stand for no character in the source tables and become the empty entry 0.
    for (size_t i = 0; i < 256; ++i) e[i] = is_surrogate(table[i]) ? 0 : table[i];
    return e;
}
}  // namespace encoding_tables

namespace type1 {

std::optional<Encoding> builtin_encoding(std::string_view program) {
    // Without "eexec", find gives npos and the minimum keeps the whole program.
    std::string_view clear = program.substr(0, std::min(program.find("eexec"), program.size()));
    clear = clear.substr(0, std::min(clear.size(), CLEAR_TEXT_MAX));
    size_t at = clear.find("/Encoding");
    if (at == std::string_view::npos) return std::nullopt;
    size_t p = at + 9;
    size_t q = p;
    while (q < clear.size() && (clear[q] == ' ' || clear[q] == '\t' || clear[q] == '\n' || clear[q] == '\f' ||
                                clear[q] == '\r'))
        ++q;
    if (clear.substr(q, 16) == "StandardEncoding") return std::nullopt;
    Encoding enc{};
    bool any = false;
    size_t scan = p;
    auto is_end = [](char c) {
        // strchr also matches the terminator of its list, so a zero byte ends a name too.
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || std::strchr("()<>[]{}/%", c) != nullptr;
    };
    for (;;) {
        size_t dup = clear.find("dup ", scan);
        if (dup == std::string_view::npos) break;
        size_t gap = dup - scan;
        size_t d = dup + 4;
        size_t e = d;
        while (e < clear.size() && clear[e] >= '0' && clear[e] <= '9') ++e;
        bool read = false;
        if (e > d) {
            // Nineteen digits always fit in 64 bits; a longer run is not converted.
            bool overflow = e - d > 19;
            uint64_t code = 0;
            if (!overflow)
                for (size_t k = d; k < e; ++k) code = code * 10 + static_cast<uint64_t>(clear[k] - '0');
            size_t slash = std::string_view::npos;
            // The slash may stand at most three bytes after the digits, so a "dup" of another kind
            // does not pick up a distant name.
            for (size_t k = e; k < clear.size() && k <= e + 3; ++k)
                if (clear[k] == '/') {
                    slash = k;
                    break;
                }
            if (!overflow && slash != std::string_view::npos) {
                size_t ns = slash + 1, ne = ns;
                while (ne < clear.size() && !is_end(clear[ne])) ++ne;
                if (ne > ns && code < 256) {
                    // An unknown name stores 0 yet still counts as an entry, and a repeated code
                    // takes the later name.
                    enc[code] = font::glyph_to_char(clear.substr(ns, ne - ns)).value_or(0);
                    any = true;
                    read = true;
                }
            }
        }
        // Moving past this "dup " even when nothing was read keeps the loop advancing.
        scan = dup + 4;
        if (read) {
            size_t def = clear.find(" def", d);
            if (def != std::string_view::npos && def - d < std::max<size_t>(gap, 1)) break;
        }
    }
    if (!any) return std::nullopt;
    return enc;
}

}  // namespace type1

namespace base14 {

// Drops a subset prefix and separators, then matches the start of the name: "ABCDEF+Arial-BoldMT"
// becomes "arialboldmt" and gets the bold Helvetica widths. Unrecognised names give the empty
// variant.
Widths widths_for(std::string_view base_name) {
    size_t plus = base_name.rfind('+');
    std::string n = ascii_lower(plus == std::string_view::npos ? base_name : base_name.substr(plus + 1));
    std::erase_if(n, [](char c) { return c == ',' || c == '-' || c == ' ' || c == '_'; });
    bool bold = n.find("bold") != std::string::npos;
    bool italic = n.find("italic") != std::string::npos || n.find("oblique") != std::string::npos;
    auto starts = [&](std::string_view p) { return n.compare(0, p.size(), p) == 0; };
    using namespace encoding_tables;
    if (starts("courier")) return Fixed{600};
    if (starts("symbol")) return Table(SYMBOL_WIDTHS);
    if (starts("zapfdingbats") || starts("dingbats")) return Table(ZAPFDINGBATS_WIDTHS);
    if (starts("times")) {
        if (bold && italic) return Table(TIMES_BOLDITALIC_WIDTHS);
        if (bold) return Table(TIMES_BOLD_WIDTHS);
        if (italic) return Table(TIMES_ITALIC_WIDTHS);
        return Table(TIMES_ROMAN_WIDTHS);
    }
    // Italic is not consulted here, so slanted faces take the upright widths.
    if (starts("helvetica") || starts("arial")) return bold ? Table(HELVETICA_BOLD_WIDTHS) : Table(HELVETICA_WIDTHS);
    return std::monostate{};
}

std::optional<uint16_t> lookup(Table t, char32_t c) {
    auto it = std::lower_bound(t.begin(), t.end(), static_cast<uint32_t>(c),
                               [](const encoding_tables::Width& w, uint32_t u) { return w.unicode < u; });
    if (it != t.end() && it->unicode == c) return it->width;
    return std::nullopt;
}

}  // namespace base14

namespace cambria {

// Maps codes to characters by glyph index, but only when the font's own widths bear out that its
// glyphs are numbered as in the table. One contradicting width rejects the whole font.
std::optional<std::vector<std::pair<uint32_t, char32_t>>> resolve(
    std::string_view base_name, const std::vector<std::pair<uint32_t, uint16_t>>& pending,
    const std::unordered_map<uint32_t, float>& widths) {
    size_t plus = base_name.find('+');
    std::string n = ascii_lower(plus == std::string_view::npos ? base_name : base_name.substr(plus + 1));
    if (n != "cambria" || pending.empty()) return std::nullopt;
    std::vector<std::pair<uint32_t, char32_t>> out;
    size_t confirmed = 0;
    const auto& t = encoding_tables::CAMBRIA_GLYPHS;
    for (auto [code, index] : pending) {
        auto it = std::lower_bound(t.begin(), t.end(), index,
                                   [](const encoding_tables::CambriaGlyph& g, uint16_t i) { return g.index < i; });
        if (it == t.end() || it->index != index) continue;
        // A negative table width means there is nothing to compare; the glyph is still mapped but
        // confirms nothing, as is a code without a width in the font.
        if (it->width >= 0) {
            auto w = widths.find(code);
            if (w != widths.end()) {
                double v = std::round(static_cast<double>(w->second) * 1000.0);
                // Converting NaN or an out-of-range double to an integer is undefined, so both are
                // dealt with before the cast.
                int64_t iv = std::isnan(v) ? 0 : static_cast<int64_t>(std::clamp(v, -2147483648.0, 2147483647.0));
                // The font's width is scaled to thousandths first: 0.5 becomes 500 and agrees with
                // table widths 498 to 502.
                if (std::llabs(iv - it->width) > 2) return std::nullopt;
                ++confirmed;
            }
        }
        out.emplace_back(code, it->unicode);
    }
    // Fewer than eight agreeing widths could be coincidence, so no mapping is given.
    if (confirmed < 8) return std::nullopt;
    return out;
}

}  // namespace cambria

}  // namespace brevora::pdf
