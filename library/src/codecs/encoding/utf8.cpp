// UTF-8 validation (the hot path of every text reader) and the WHATWG UTF-8 decoder.
//
// The decoder replaces each maximal malformed subsequence with one U+FFFD: the longest prefix of
// a well-formed sequence that starts at the offending byte, or that byte alone when it can start
// none (Unicode 15 section 3.9, "U+FFFD Substitution of Maximal Subparts", which the WHATWG
// decoder implements).
#include <cstdint>

#include "codecs/byte_scan.h"
#include "codecs/encoding/encoding.h"
#include "codecs/encoding/encoding_internal.h"
#include "runtime/huge_pages.h"

namespace brevora::encoding {

namespace {

// The range the first continuation byte must lie in after lead byte `b` (0xC2..0xF4).
inline void first_cont_range(unsigned char b, unsigned char& lo, unsigned char& hi) {
    lo = 0x80;
    hi = 0xBF;
    if (b == 0xE0) lo = 0xA0;
    else if (b == 0xED) hi = 0x9F;
    else if (b == 0xF0) lo = 0x90;
    else if (b == 0xF4) hi = 0x8F;
}

inline bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed non-ASCII sequence at p, or 0 when it is malformed or cut off.
inline size_t valid_seq_len(const unsigned char* p, size_t avail) {
    unsigned char b = p[0];
    if (b < 0xC2 || b > 0xF4) return 0;
    size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (avail < need) return 0;
    unsigned char lo, hi;
    first_cont_range(b, lo, hi);
    if (p[1] < lo || p[1] > hi) return 0;
    for (size_t k = 2; k < need; ++k) {
        if (!is_cont(p[k])) return 0;
    }
    return need;
}

// Length of the maximal malformed subsequence at p, where valid_seq_len(p) == 0: the lead byte and
// the continuation bytes that still fit a well-formed sequence (at least 1).
inline size_t maximal_subpart(const unsigned char* p, size_t avail) {
    unsigned char b = p[0];
    if (b < 0xC2 || b > 0xF4) return 1;
    size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    unsigned char lo, hi;
    first_cont_range(b, lo, hi);
    if (avail < 2 || p[1] < lo || p[1] > hi) return 1;
    size_t i = 2;
    while (i < need && i < avail && is_cont(p[i])) ++i;
    return i < need ? i : need - 1;  // a full sequence would have been valid
}

// Past the ASCII bytes from `i`, with the shared kernel: at the first byte >= 0x80, or `n`.
inline size_t skip_ascii(const unsigned char* p, size_t i, size_t n) {
    const auto* c = reinterpret_cast<const char*>(p);
    return static_cast<size_t>(brevora::skip_ascii(c + i, c + n) - c);
}

}  // namespace

size_t utf8_valid_prefix(std::string_view data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const size_t n = data.size();
    size_t i = 0;
    while (true) {
        i = skip_ascii(p, i, n);
        if (i == n) return n;
        // Non-ASCII run: stay in the scalar loop while the text keeps being non-ASCII (CJK,
        // Cyrillic), drop back to the word loop at the next ASCII byte.
        do {
            size_t len = valid_seq_len(p + i, n - i);
            if (len == 0) return i;
            i += len;
        } while (i < n && p[i] >= 0x80);
    }
}

bool is_valid_utf8(std::string_view data) { return utf8_valid_prefix(data) == data.size(); }

namespace {

// Appends data[i..] decoded with replacement, where data[i..i+good) is known to be valid.
void append_lossy_from(std::string& out, std::string_view data, size_t i, size_t good) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const size_t n = data.size();
    while (true) {
        out.append(data.data() + i, good);
        i += good;
        if (i == n) return;
        i += maximal_subpart(p + i, n - i);
        out.append("\xEF\xBF\xBD", 3);
        good = utf8_valid_prefix(data.substr(i));
    }
}

}  // namespace

void append_utf8_lossy(std::string& out, std::string_view data) {
    append_lossy_from(out, data, 0, utf8_valid_prefix(data));
}

std::string decode_utf8_lossy(std::string_view data) {
    size_t good = utf8_valid_prefix(data);
    if (good == data.size()) return runtime::huge_copy(data);
    std::string out;
    // Each replaced byte grows by at most 2 bytes; reserve for the common case of a few errors.
    runtime::reserve_huge(out, data.size() + data.size() / 8 + 16);
    append_lossy_from(out, data, 0, good);
    return out;
}

}  // namespace brevora::encoding
