/*
 * Reads the two kinds of code map a font can embed, both from one flat token list. `parse`
 * collects the bfchar and bfrange entries of a ToUnicode map into UTF-8 text by code;
 * `parse_cid_map` collects codespaces, CID ranges, writing mode and base name. Neither interprets
 * PostScript: they look for section words, read entries while these have the expected shape, and
 * go on scanning where the shape breaks. Limits on tokens and insertions bound the work that a
 * small file can ask for through wide ranges.
 */
#include "formats/pdf/fonts/cmap.h"

#include <optional>
#include <vector>

#include "base/core_limits.h"
#include "codecs/unicode.h"

namespace brevora::pdf::cmap {

namespace {

struct Token {
    enum class Kind : uint8_t { Hex, Word, Name, Number, Open, Close, Other } kind;
    std::string text;  // hex bytes, the word, the name without its slash, or the digits
};

int hexval(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool ends_name(unsigned char c) {
    switch (c) {
        case ' ': case '\t': case '\n': case '\f': case '\r': case '\0':
        case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
            return true;
        default:
            return false;
    }
}

// Turns the data into tokens without ever failing: a byte that fits no rule becomes Other, which
// ends any entry it stands in. Past the token limit the rest of the data is not read.
std::vector<Token> tokens(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size() && out.size() < limits::PDF_CMAP_TOKENS_MAX) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '%') {
            // A comment ends at a line feed or a carriage return (files with CR-only line ends).
            while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
        } else if (c == '<') {
            ++i;
            std::string bytes;
            int hi = -1;
            while (i < s.size() && s[i] != '>') {
                int v = hexval(static_cast<unsigned char>(s[i++]));
                // Whatever is not a hex digit is skipped, so white space may split a string.
                if (v < 0) continue;
                if (hi < 0) hi = v;
                else {
                    bytes += static_cast<char>(hi * 16 + v);
                    hi = -1;
                }
            }
            // An odd last digit counts as followed by 0: <ABC> gives the bytes AB C0.
            if (hi >= 0) bytes += static_cast<char>(hi * 16);
            if (i < s.size()) ++i;
            out.push_back({Token::Kind::Hex, std::move(bytes)});
        } else if (is_letter(c)) {
            // Words stop at a hyphen while names run to a delimiter, so a name such as /GBK-EUC-H
            // stays one token.
            size_t st = i;
            while (i < s.size() && (is_letter(static_cast<unsigned char>(s[i])) || (s[i] >= '0' && s[i] <= '9') ||
                                    s[i] == '_'))
                ++i;
            out.push_back({Token::Kind::Word, std::string(s.substr(st, i - st))});
        } else if (is_digit(c)) {
            size_t st = i;
            while (i < s.size() && is_digit(static_cast<unsigned char>(s[i]))) ++i;
            out.push_back({Token::Kind::Number, std::string(s.substr(st, i - st))});
        } else if (c == '/') {
            size_t st = ++i;
            while (i < s.size() && !ends_name(static_cast<unsigned char>(s[i]))) ++i;
            out.push_back({Token::Kind::Name, std::string(s.substr(st, i - st))});
        } else if (c == '[') {
            out.push_back({Token::Kind::Open, {}});
            ++i;
        } else if (c == ']') {
            out.push_back({Token::Kind::Close, {}});
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
            ++i;
        } else {
            out.push_back({Token::Kind::Other, {}});
            ++i;
        }
    }
    return out;
}

// Takes at most the first four bytes. The length is lost, <41> and <0041> both giving 65, so
// parse_cid_map hands it on separately.
uint32_t code_of(const std::string& bytes) {
    uint32_t v = 0;
    for (size_t k = 0; k < bytes.size() && k < 4; ++k) v = (v << 8) | static_cast<uint8_t>(bytes[k]);
    return v;
}

std::string utf16_units_to_utf8(const std::vector<uint16_t>& units, bool drop_nul) {
    std::string out;
    for (size_t k = 0; k < units.size(); ++k) {
        char32_t cp = units[k];
        // A high surrogate joins the low one after it, D83D DE00 becoming U+1F600; a surrogate
        // without its partner becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
            units[k + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[k + 1] - 0xDC00);
            ++k;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp == 0 && drop_nul) continue;
        unicode::append_utf8(out, cp);
    }
    return out;
}

std::vector<uint16_t> units_of(std::string_view b) {
    std::vector<uint16_t> u;
    // An odd last byte is dropped, so a one-byte string gives no units.
    for (size_t k = 0; k + 1 < b.size(); k += 2)
        u.push_back(static_cast<uint16_t>((static_cast<uint8_t>(b[k]) << 8) | static_cast<uint8_t>(b[k + 1])));
    return u;
}

struct Builder {
    CodeMap& map;
    size_t insertions = 0;
    bool room() const { return insertions < limits::PDF_FONT_MAP_INSERTIONS_MAX; }
    void put(uint32_t code, std::string text) {
        if (!room()) return;
        // Counted before the entry is checked, so dropped entries use up the cap too and a file
        // full of them still comes to an end.
        ++insertions;
        if (code > limits::PDF_FONT_CODE_MAX || text.empty()) return;
        // A later entry for the same code replaces the earlier one.
        map[code] = std::move(text);
    }
};

}  // namespace

// Applies neither the code cap nor the insertion cap of Builder::put; both are left to the caller.
void insert(CodeMap& map, uint32_t code, std::string_view utf16be) {
    std::string t = utf16_units_to_utf8(units_of(utf16be), true);
    if (!t.empty()) map[code] = std::move(t);
}

// Whether an entry of `width` tokens that opens with two hex strings starts at `p`; where none does,
// `resume` is where the scan goes on.
bool entry_at(const std::vector<Token>& t, size_t p, size_t width, size_t& resume) {
    // Too few tokens are left for an entry, but they may still hold a section word, so the scan
    // goes on at `p` itself.
    if (p + width > t.size()) {
        resume = p;
        return false;
    }
    if (t[p].kind != Token::Kind::Hex || t[p + 1].kind != Token::Kind::Hex) {
        resume = p + 1;
        return false;
    }
    return true;
}

CodeMap parse(std::string_view data) {
    CodeMap map;
    Builder b{map};
    std::vector<Token> t = tokens(data);
    using K = Token::Kind;
    size_t i = 0;
    while (i < t.size() && b.room()) {
        if (t[i].kind == K::Word && t[i].text == "beginbfchar" && i + 2 < t.size()) {
            size_t p = i + 1;
            // entry_at sets `i` when it returns false. That is past the section word, so the outer
            // loop moves forward.
            while (entry_at(t, p, 2, i)) {
                b.put(code_of(t[p].text), utf16_units_to_utf8(units_of(t[p + 1].text), true));
                p += 2;
            }
            continue;
        }
        if (t[i].kind == K::Word && t[i].text == "beginbfrange") {
            size_t j = i + 1;
            while (entry_at(t, j, 3, i)) {
                uint32_t lo = code_of(t[j].text), hi = code_of(t[j + 1].text);
                // Ends the section at a reversed range or one of more than 65,536 codes.
                if (hi < lo || hi - lo > 65535) {
                    i = j + 2;
                    break;
                }
                if (t[j + 2].kind == K::Open) {
                    size_t k = j + 3;
                    // 64 bits wide, so that counting past 0xFFFFFFFF does not wrap round to low
                    // codes.
                    uint64_t code = lo;
                    while (k < t.size() && t[k].kind == K::Hex) {
                        // Strings beyond the end of the range are stepped over without being
                        // stored.
                        if (code <= hi) b.put(static_cast<uint32_t>(code), utf16_units_to_utf8(units_of(t[k].text), true));
                        ++code;
                        ++k;
                    }
                    // An array without its closing bracket ends at the first token that is not a
                    // hex string.
                    j = (k < t.size() && t[k].kind == K::Close) ? k + 1 : k;
                    continue;
                }
                if (t[j + 2].kind == K::Hex) {
                    std::vector<uint16_t> u = units_of(t[j + 2].text);
                    // A 32-bit counter could never pass a `hi` of 0xFFFFFFFF, hence the wider
                    // type.
                    for (uint64_t c = lo; c <= hi && b.room(); ++c) {
                        std::vector<uint16_t> v = u;
                        // Only the last UTF-16 unit counts up: the range 05 to 07 with destination
                        // 0041 gives code 07 the unit 0043. Units before it stay the same for the
                        // whole range.
                        if (!v.empty()) v.back() = static_cast<uint16_t>(v.back() + (c - lo));
                        // The destination's U+0000 is dropped as in bfchar: NUL in text is corrupt output.
                        b.put(static_cast<uint32_t>(c), utf16_units_to_utf8(v, true));
                    }
                    j += 3;
                    continue;
                }
                i = j + 3;
                break;
            }
            continue;
        }
        ++i;
    }
    return map;
}

// False also when no codespace was read, which the loop alone would let through as true.
bool CidMap::one_byte() const {
    for (const Space& s : spaces)
        if (s.length != 1) return false;
    return !spaces.empty();
}

namespace {

// A CID operand: digits up to 65535; none for anything else.
std::optional<uint16_t> cid_of(const Token& t) {
    // Five digits are at most 99,999, so the sum below cannot overflow; the true limit is tested
    // after it.
    if (t.kind != Token::Kind::Number || t.text.size() > 5) return std::nullopt;
    uint32_t v = 0;
    for (char c : t.text) v = v * 10 + static_cast<uint32_t>(c - '0');
    if (v > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(v);
}

// Codes lo..hi (of `length` bytes) to CIDs from `cid` on, counted against the insertion cap.
void map_range(CidMap& m, size_t length, uint32_t lo, uint32_t hi, uint16_t cid, size_t& insertions) {
    if (hi < lo || length == 0 || length > 2) return;
    // The two-byte table is allocated at the first two-byte range, and CMap::cid takes an empty
    // one to mean that there are no such codes.
    if (length == 2 && m.two.empty()) m.two.resize(65536);
    for (uint32_t c = lo; c <= hi && insertions < limits::PDF_FONT_MAP_INSERTIONS_MAX; ++c, ++insertions) {
        const uint32_t v = uint32_t{cid} + (c - lo);
        // Stops instead of wrapping to low CIDs: from CID 65530, the sixth code gets 65535 and the
        // seventh gets nothing.
        if (v > 0xFFFF) break;
        (length == 1 ? m.one[c & 0xFF] : m.two[c & 0xFFFF]) = static_cast<uint16_t>(v);
    }
}

}  // namespace

CidMap parse_cid_map(std::string_view data) {
    CidMap m;
    std::vector<Token> t = tokens(data);
    using K = Token::Kind;
    size_t insertions = 0;
    // Accepts strings of one to four bytes, the most that code_of can read whole.
    auto hex = [&](size_t k) { return k < t.size() && t[k].kind == K::Hex && !t[k].text.empty() && t[k].text.size() <= 4; };
    for (size_t i = 0; i < t.size();) {
        const Token& tok = t[i];
        if (tok.kind == K::Word && tok.text == "begincodespacerange") {
            size_t k = i + 1;
            for (; hex(k) && hex(k + 1); k += 2) {
                const std::string &lo = t[k].text, &hi = t[k + 1].text;
                // A codespace needs one length for both ends; a mismatched pair is skipped and the
                // section goes on.
                if (lo.size() != hi.size()) continue;
                CidMap::Space s;
                s.length = static_cast<uint8_t>(lo.size());
                for (size_t b = 0; b < lo.size(); ++b) {
                    s.lo[b] = static_cast<uint8_t>(lo[b]);
                    s.hi[b] = static_cast<uint8_t>(hi[b]);
                }
                // CMap::next walks this list again for every code, so its size is capped.
                if (m.spaces.size() < 256) m.spaces.push_back(s);
            }
            i = k;
        } else if (tok.kind == K::Word && tok.text == "begincidrange") {
            size_t k = i + 1;
            for (; hex(k) && hex(k + 1) && k + 2 < t.size(); k += 3) {
                auto cid = cid_of(t[k + 2]);
                // Leaves `k` on the entry that failed, and the outer loop scans on from there.
                if (!cid) break;
                if (t[k].text.size() == t[k + 1].text.size())
                    map_range(m, t[k].text.size(), code_of(t[k].text), code_of(t[k + 1].text), *cid, insertions);
            }
            i = k;
        } else if (tok.kind == K::Word && tok.text == "begincidchar") {
            size_t k = i + 1;
            for (; hex(k) && k + 1 < t.size(); k += 2) {
                auto cid = cid_of(t[k + 1]);
                if (!cid) break;
                const uint32_t code = code_of(t[k].text);
                map_range(m, t[k].text.size(), code, code, *cid, insertions);
            }
            i = k;
        } else if (tok.kind == K::Name && tok.text == "WMode" && i + 1 < t.size()) {
            // Any value but the number 1 means horizontal, and the last WMode in the data decides.
            m.vertical = t[i + 1].kind == K::Number && t[i + 1].text == "1";
            i += 2;
        } else if (tok.kind == K::Word && tok.text == "usecmap" && i > 0 && t[i - 1].kind == K::Name) {
            // The operand stands before its operator, as in /GBK-EUC-H usecmap, so the name is the
            // token just passed. Only the name is kept here; no entries of the base are loaded.
            m.base = t[i - 1].text;
            ++i;
        } else {
            ++i;
        }
    }
    return m;
}

}  // namespace brevora::pdf::cmap
