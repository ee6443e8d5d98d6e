/*
 * Splits the strings of composite fonts into codes, maps the codes to CIDs and finds the text of
 * either. `predefined` turns a CMap name into a CMap value; its `next` cuts one code at a time,
 * and `cid` and `unicode` take that code with its length. `cid_text` goes from a CID to text
 * through a collection's segments, and `inverse` turns the same data round for Unicode CMaps. The
 * inverse tables are the only state built at run time: they are made on first use and then shared.
 */
#include "formats/pdf/fonts/cjk.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <vector>

#include "formats/pdf/fonts/cjk_tables.h"
#include "codecs/unicode.h"

namespace brevora::pdf::cjk {

namespace {

using namespace cjk_tables;

// Reads without a bounds check, so the caller must know that n bytes are left at `at`.
uint32_t big_endian(std::string_view bytes, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k) v = (v << 8) | static_cast<uint8_t>(bytes[at + k]);
    return v;
}

// Tests each byte on its own, not the code as one number: with lo 81 40 and hi 9F FC (hex), the
// code 82 00 is outside because 00 is below 40. A template, since predefined and embedded CMaps
// have their own space types.
template <typename Space>
bool in_space(const Space& s, std::string_view bytes, size_t at) {
    for (size_t k = 0; k < s.length; ++k) {
        auto b = static_cast<uint8_t>(bytes[at + k]);
        if (b < s.lo[k] || b > s.hi[k]) return false;
    }
    return true;
}

// Finds the last range that starts at or before the code, in the tables' (length, first) order,
// then checks that the code lies within it. A range from 0x20 with CID 1 and last_offset 94 maps
// 0x41 to 1 + 33 = 34.
std::optional<uint32_t> lookup(const PredefinedCMap& m, Code code) {
    auto it = std::upper_bound(m.ranges.begin(), m.ranges.end(), code, [](Code c, const CidRange& r) {
        return c.length != r.length ? c.length < r.length : c.value < r.first;
    });
    if (it == m.ranges.begin()) return std::nullopt;
    --it;
    if (it->length != code.length || code.value - it->first > it->last_offset) return std::nullopt;
    return uint32_t{it->cid} + (code.value - it->first);
}

bool high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

struct Named {
    std::string_view prefix;  // the CMap names Uni<prefix>-UCS2-H and so on
    int8_t collection;
};
// The numbers index COLLECTIONS, as `inverse` uses them.
constexpr std::array<Named, 4> UNICODE_CMAPS = {{{"JIS", 0}, {"GB", 1}, {"CNS", 2}, {"KS", 3}}};

// The character of a Unicode CMap's code; 0 for none.
char32_t code_point(Code code) {
    // `next` gives length 4 only to a checked surrogate pair, so no test is needed here. D840 DC0B
    // gives 0x10000 + (0x40 << 10) + 0x0B = 0x2000B.
    if (code.length == 4) return 0x10000 + (((code.value >> 16) - 0xD800) << 10) + ((code.value & 0xFFFF) - 0xDC00);
    if (code.length != 2 || high_surrogate(code.value) || low_surrogate(code.value)) return 0;
    return code.value;
}

// (character, least CID showing it) of a collection, sorted: the inverse of its table, made once.
const std::vector<std::pair<char32_t, uint16_t>>& inverse(size_t collection) {
    // One flag for each collection: a table is built only when its collection is first asked for,
    // and threads that ask meanwhile wait for it.
    static std::array<std::once_flag, 4> once;
    static std::array<std::vector<std::pair<char32_t, uint16_t>>, 4> tables;
    static_assert(std::tuple_size_v<decltype(COLLECTIONS)> == 4);
    std::call_once(once[collection], [collection] {
        auto& out = tables[collection];
        const Collection& c = COLLECTIONS[collection];
        for (const UnicodeSegment& seg : c.segments)
            for (uint32_t k = 0; k < seg.count; ++k) {
                const auto cid = static_cast<uint16_t>(seg.first + k);
                if (seg.start & 0x80000000u) out.emplace_back((seg.start & 0x1FFFFF) + k, cid);
                else if (size_t at = size_t{seg.start} + k; at < c.pool.size() && c.pool[at] != 0 && c.pool[at] != 0xFFFF)
                    out.emplace_back(c.pool[at], cid);
            }
        for (const SideText& side : c.side) {
            // substr throws when the offset is past the end.
            if (side.offset > c.side_text.size()) continue;
            std::string_view text = c.side_text.substr(side.offset, side.length);
            size_t i = 0;
            char32_t cp = unicode::next_cp(text, i);
            if (i == text.size()) out.emplace_back(cp, side.cid);  // one character
        }
        // Sorting the pairs puts a character's least CID first, which the lower_bound in `cid`
        // relies on.
        std::sort(out.begin(), out.end());
    });
    return tables[collection];
}

}  // namespace

// Returns at least one byte's length, so a loop that adds it to `at` moves on. With `at` at or
// past the size, `left` would be 0 or wrap.
Code CMap::next(std::string_view bytes, size_t at) const {
    const size_t left = bytes.size() - at;
    switch (kind) {
        case Kind::Table: {
            const PredefinedCMap& m = CMAPS[static_cast<size_t>(table)];
            // Lengths are tried from the shortest, so a one-byte codespace wins over a longer one
            // that also fits.
            for (uint8_t n = 1; n <= 4 && n <= left; ++n)
                for (const CodeSpace& s : m.space)
                    if (s.length == n && in_space(s, bytes, at)) return {big_endian(bytes, at, n), n};
            return {big_endian(bytes, at, 1), 1};  // outside every codespace: one byte, no CID
        }
        case Kind::Embedded:
            for (uint8_t n = 1; n <= 4 && n <= left; ++n)
                for (const cmap::CidMap::Space& s : embedded->spaces)
                    if (s.length == n && in_space(s, bytes, at)) return {big_endian(bytes, at, n), n};
            return {big_endian(bytes, at, 1), 1};
        case Kind::Utf16:
            if (left >= 4) {
                uint32_t hi = big_endian(bytes, at, 2), lo = big_endian(bytes, at + 2, 2);
                // Both halves must be surrogates; otherwise the first unit is a two-byte code by
                // itself, for which code_point gives 0.
                if (high_surrogate(hi) && low_surrogate(lo)) return {big_endian(bytes, at, 4), 4};
            }
            [[fallthrough]];
        case Kind::Identity:
        case Kind::Ucs2:
            // A byte left over at the end is a code by itself.
            if (left == 1) return {big_endian(bytes, at, 1), 1};
            return {big_endian(bytes, at, 2), 2};
    }
    return {0, 1};
}

uint32_t CMap::cid(Code code) const {
    if (kind == Kind::Identity) return code.value;
    if (kind == Kind::Embedded) {
        if (code.length == 1) return embedded->one[code.value & 0xFF];
        // `two` stays empty until a two-byte code is mapped, so it must be tested before indexing.
        // Longer codes give 0.
        return code.length == 2 && !embedded->two.empty() ? embedded->two[code.value & 0xFFFF] : 0;
    }
    if (kind != Kind::Table) {
        // Unicode CMaps: the collection's least CID for the character (what their tables give,
        // but for the odd compatibility form).
        const char32_t cp = code_point(code);
        if (cp == 0 || collection < 0) return 0;
        const auto& inv = inverse(static_cast<size_t>(collection));
        // Pairing the character with CID 0 lands on its first entry, the one with the least CID.
        auto it = std::lower_bound(inv.begin(), inv.end(), std::pair<char32_t, uint16_t>{cp, 0});
        return it != inv.end() && it->first == cp ? it->second : 0;
    }
    const PredefinedCMap& m = CMAPS[static_cast<size_t>(table)];
    // The map's own ranges are asked before its base's, so they override it where both have the
    // code.
    if (auto c = lookup(m, code)) return *c;
    if (m.base >= 0)
        if (auto c = lookup(CMAPS[static_cast<size_t>(m.base)], code)) return *c;
    return 0;
}

std::string CMap::unicode(Code code) const {
    std::string out;
    if (kind != Kind::Ucs2 && kind != Kind::Utf16) return out;
    if (char32_t cp = code_point(code)) unicode::append_utf8(out, cp);
    return out;
}

namespace {

// A predefined CMap's codes and CIDs, the same for its vertical form.
std::optional<CMap> horizontal_form(std::string_view name) {
    if (name == "Identity-H" || name == "Identity-V") return CMap{};
    // The bare names lack the hyphen that the next test wants; the stem becomes "H" and is turned
    // back into the table name "H" below.
    if (name == "H" || name == "V") name = "H-H";  // JIS X 0208 row and cell codes, no stem
    if (name.size() < 2 || name[name.size() - 2] != '-' || (name.back() != 'H' && name.back() != 'V'))
        return std::nullopt;
    std::string_view stem = name.substr(0, name.size() - 2);  // the name without -H or -V
    if (stem.substr(0, 3) == "Uni") {
        std::string_view rest = stem.substr(3);
        for (const Named& u : UNICODE_CMAPS) {
            // UniJIS-UCS2-HW-H has the stem UniJIS-UCS2-HW, the rest JIS-UCS2-HW and the form
            // -UCS2-HW. A form that is not listed, such as 2004-UTF16, ends in none.
            if (rest.substr(0, u.prefix.size()) != u.prefix) continue;
            std::string_view form = rest.substr(u.prefix.size());
            if (form == "-UCS2" || form == "-UCS2-HW") return CMap{CMap::Kind::Ucs2, -1, u.collection};
            if (form == "-UTF16") return CMap{CMap::Kind::Utf16, -1, u.collection};
        }
        return std::nullopt;
    }
    // A vertical CMap differs from its horizontal one only in the glyphs of some codes.
    std::string horizontal = stem == "H" ? "H" : std::string(stem) + "-H";
    for (size_t i = 0; i < CMAPS.size(); ++i)
        if (horizontal == CMAPS[i].name)
            return CMap{CMap::Kind::Table, static_cast<int8_t>(i), static_cast<int8_t>(CMAPS[i].collection)};
    return std::nullopt;
}

}  // namespace

std::optional<CMap> predefined(std::string_view name) {
    auto m = horizontal_form(name);
    // horizontal_form changes only its own copy of the name, so the V is still here to be read.
    if (m) m->vertical = name.ends_with("V");
    return m;
}

int8_t collection_of(std::string_view ordering) {
    for (size_t i = 0; i < COLLECTIONS.size(); ++i)
        if (ordering == COLLECTIONS[i].ordering) return static_cast<int8_t>(i);
    return -1;
}

std::string cid_text(int8_t collection, uint32_t cid) {
    std::string out;
    if (collection < 0 || static_cast<size_t>(collection) >= COLLECTIONS.size() || cid > 0xFFFF) return out;
    const Collection& c = COLLECTIONS[static_cast<size_t>(collection)];
    // Steps back from the first segment that starts after the CID. Segments may leave gaps: with
    // first 100 and count 5, CID 107 has offset 7 and no text.
    auto it = std::upper_bound(c.segments.begin(), c.segments.end(), cid,
                               [](uint32_t v, const UnicodeSegment& s) { return v < s.first; });
    if (it == c.segments.begin()) return out;
    --it;
    const uint32_t offset = cid - it->first;
    if (offset >= it->count) return out;
    char32_t cp = 0;
    if (it->start & 0x80000000u) {
        cp = (it->start & 0x1FFFFF) + offset;
    } else {
        const size_t at = size_t{it->start} + offset;
        if (at >= c.pool.size()) return out;
        const uint16_t v = c.pool[at];
        // The marker sends the CID to the side list, whose text may be several characters and is
        // returned as it stands.
        if (v == 0xFFFF) {
            auto side = std::lower_bound(c.side.begin(), c.side.end(), cid,
                                         [](const SideText& s, uint32_t v2) { return s.cid < v2; });
            if (side != c.side.end() && side->cid == cid && side->offset <= c.side_text.size())
                out = c.side_text.substr(side->offset, side->length);
            return out;
        }
        cp = v;
    }
    // A pool value of 0 means no character and leaves the text empty.
    if (cp != 0) unicode::append_utf8(out, cp);
    return out;
}

}  // namespace brevora::pdf::cjk
