/*
 * Encodes code points as UTF-8, trims and collapses white space, finds character offsets, and
 * classifies and case-maps text, with ICU answering beyond ASCII. The functions keep no shared
 * state and work on valid UTF-8. White space is tested bytewise below 0x80, and only a higher byte
 * is decoded as a whole character. The trim walks do the work for the header's inline trims when
 * the outermost byte does not settle the matter.
 */
#include "codecs/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "codecs/byte_scan.h"


namespace brevora::unicode {

// Each continuation byte carries six bits, the lead byte the rest: U+20AC takes the three-byte
// branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string_view detail::trim_start_walk(std::string_view s) {
    size_t i = 0;
    // Nested lists and code indent by many spaces: those go eight at a time.
    constexpr uint64_t SPACES = 0x2020202020202020ULL;
    // A word that is not all spaces ends this loop without moving `i`, so the byte loop below
    // looks at those eight bytes again and finds the exact stop.
    for (uint64_t w; i + 8 <= s.size(); i += 8) {
        std::memcpy(&w, s.data() + i, 8);
        if (w != SPACES) break;
    }
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (b == 0x20 || (b >= 0x09 && b <= 0x0D)) {
                ++i;
                continue;
            }
            break;
        }
        // `j` is a trial position: next_cp moves it past the character, and `i` follows only if
        // that was white space. A no-break space (C2 A0) thus moves `i` by two, while a letter
        // leaves it on its lead byte.
        size_t j = i;
        if (!is_white_space(next_cp(s, j))) break;
        i = j;
    }
    return s.substr(i);
}

std::string_view detail::trim_end_walk(std::string_view s) {
    size_t end = s.size();
    while (end > 0) {
        unsigned char b = static_cast<unsigned char>(s[end - 1]);
        if (b < 0x80) {
            if (b == 0x20 || (b >= 0x09 && b <= 0x0D)) {
                --end;
                continue;
            }
            break;
        }
        // prev_cp backs over continuation bytes to the lead byte, so an ideographic space (E3 80
        // 80) is dropped as three bytes and no character is ever cut in half.
        size_t j = end;
        if (!is_white_space(prev_cp(s, j))) break;
        end = j;
    }
    return s.substr(0, end);
}

bool is_blank(std::string_view s) { return trim_start(s).empty(); }

// For "a b  c", the stretch "a b" is held until the double space breaks it; it is appended with
// one space when "c" is reached, and "c" follows at the end. White space at either edge of the
// text leaves nothing behind, as a space is written only between two stretches.
void append_collapsed_white_space(std::string& out, std::string_view text) {
    // The words, joined by single spaces. Words that the text already parts by one plain space are
    // kept together in one stretch of the text, appended whole once a gap of another kind comes:
    // one append per stretch, not two per word.
    size_t span_begin = 0, span_end = 0;
    bool any = false;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        size_t end = i, next = i;
        while (end < n) {
            // Most of a text is ASCII words parted by single spaces, which stay as they are: passed
            // sixteen bytes at a time, from a word's first byte on (a space there is a gap).
            if (end > i || text[end] != ' ')
                end = static_cast<size_t>(skip_spaced_ascii_words(text.data() + end, text.data() + n) - text.data());
            next = end;
            if (end == n) break;
            const unsigned char b = static_cast<unsigned char>(text[end]);
            if (b < 0x80) {
                if (b == ' ' || (b >= 0x09 && b <= 0x0D)) break;
                next = ++end;
                continue;
            }
            // On multi-byte white space `end` stays at its first byte while `next` moves past it.
            // If a word came before, the outer loop returns here with `end` equal to `i`, and
            // `next` then tells how far to skip.
            next = end;
            if (is_white_space(next_cp(text, next))) break;
            end = next;
        }
        if (end > i) {
            // The stretch grows only over a gap of exactly one byte that is a plain space; a tab
            // is one byte too, but must be replaced, so it closes the stretch.
            if (any && span_end + 1 == i && text[span_end] == ' ') {
                span_end = end;
            } else {
                if (any) {
                    out.append(text.data() + span_begin, span_end - span_begin);
                    out.push_back(' ');
                }
                span_begin = i;
                span_end = end;
                any = true;
            }
            i = end;
            continue;
        }
        // White space at `i`: one ASCII byte, or the multi-byte character that ends at `next`.
        i = static_cast<unsigned char>(text[i]) < 0x80 ? i + 1 : next;
    }
    // The last stretch is still pending here; empty or all-white text has none.
    if (any) out.append(text.data() + span_begin, span_end - span_begin);
}

std::string collapse_white_space(std::string_view s) {
    std::string out;
    // The result is never longer than the input, since each gap of at least one byte becomes at
    // most one space.
    out.reserve(s.size());
    append_collapsed_white_space(out, s);
    return out;
}

size_t char_count(std::string_view s) { return utf8_char_count(s); }

size_t byte_offset_of_char(std::string_view s, size_t n) {
    size_t i = 0;
    // Eight ASCII bytes are eight characters.
    for (uint64_t w; n >= 8 && i + 8 <= s.size(); i += 8, n -= 8) {
        std::memcpy(&w, s.data() + i, 8);
        if (w & 0x8080808080808080ULL) break;
    }
    while (n > 0 && i < s.size()) {
        i += seq_len(static_cast<unsigned char>(s[i]));
        --n;
    }
    // A sequence cut off at the end of the text could carry `i` past it, hence the clamp.
    return i < s.size() ? i : s.size();
}

bool is_alphabetic(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return u_isUAlphabetic(static_cast<UChar32>(c));
}

// Beyond ASCII this is the derived property, wider than the upper-case letter category: the Roman
// numeral U+2160 counts though it is a letter number.
bool is_uppercase(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return u_isUUppercase(static_cast<UChar32>(c));
}

bool is_lowercase(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    return u_isULowercase(static_cast<UChar32>(c));
}

bool is_alphanumeric(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Alphabetic or a numeric general category (Nd, Nl, No).
    if (u_isUAlphabetic(static_cast<UChar32>(c))) return true;
    // Reached by characters that are not alphabetic, such as U+00BD (one half), which counts
    // through its category No.
    int8_t t = u_charType(static_cast<UChar32>(c));
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

namespace {

using CaseFn = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Pure ASCII is mapped in place by the 32 between the two cases. Other text goes through UTF-16,
// each conversion run once to learn its length and again to fill the buffer, because mapping can
// change the length. Text ICU cannot convert or map comes back unchanged.
std::string map_case(std::string_view s, CaseFn fn, bool upper) {
    bool ascii = true;
    for (unsigned char b : s)
        if (b >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        std::string out(s);
        for (char& c : out) {
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        return out;
    }
    UErrorCode st = U_ZERO_ERROR;
    int32_t ulen = 0;
    u_strFromUTF8(nullptr, 0, &ulen, s.data(), static_cast<int32_t>(s.size()), &st);
    // The measuring call reports a buffer overflow by design, and ICU functions return at once
    // when handed a failed status, so it is cleared before the real call.
    st = U_ZERO_ERROR;
    std::vector<UChar> src(static_cast<size_t>(ulen) + 1);
    u_strFromUTF8(src.data(), ulen + 1, &ulen, s.data(), static_cast<int32_t>(s.size()), &st);
    if (st == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(st)) return std::string(s);
    st = U_ZERO_ERROR;
    // The empty locale name selects the root locale, so "i" maps to "I" whatever the system's
    // language.
    int32_t dlen = fn(nullptr, 0, src.data(), ulen, "", &st);
    st = U_ZERO_ERROR;
    std::vector<UChar> dst(static_cast<size_t>(dlen) + 1);
    fn(dst.data(), dlen + 1, src.data(), ulen, "", &st);
    if (st == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(st)) return std::string(s);
    st = U_ZERO_ERROR;
    int32_t olen = 0;
    u_strToUTF8(nullptr, 0, &olen, dst.data(), dlen, &st);
    st = U_ZERO_ERROR;
    std::string out(static_cast<size_t>(olen), '\0');
    u_strToUTF8(out.data(), olen, &olen, dst.data(), dlen, &st);
    return out;
}

}  // namespace

// The function and the flag must name the same direction: the flag steers ASCII text, the function
// all other text.
std::string to_upper(std::string_view s) { return map_case(s, u_strToUpper, true); }
std::string to_lower(std::string_view s) { return map_case(s, u_strToLower, false); }

}  // namespace brevora::unicode
