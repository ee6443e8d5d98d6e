// Strings past their plain start: text outside ASCII checked as UTF-8, escapes decoded straight
// into the document.
#include <cstring>
#include <type_traits>

#include "codecs/json_reader/closing_quote.h"
#include "codecs/json_reader/parser.h"
#include "codecs/unicode.h"

namespace brevora::json_reader {

namespace {

// Length of the well-formed UTF-8 sequence at p (RFC 3629: no overlongs, no surrogates, nothing
// above U+10FFFF), or 0.
size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
    unsigned char b = p[0];
    size_t avail = static_cast<size_t>(end - p);
    auto cont = [&](size_t k) { return k < avail && (p[k] & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (avail < 2) return 0;
        unsigned char c1 = p[1];
        if (b == 0xE0 && c1 < 0xA0) return 0;
        if (b == 0xED && c1 > 0x9F) return 0;
        return cont(1) && cont(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (avail < 2) return 0;
        unsigned char c1 = p[1];
        if (b == 0xF0 && c1 < 0x90) return 0;
        if (b == 0xF4 && c1 > 0x8F) return 0;
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// Where a string with escapes is decoded: room in the document, or nowhere, for a string that never
// closes and is read for its error only. Room sized by the string as written (`exact`) always holds
// it decoded; room that is only what a block has left may not, and a put past it reports that the
// string is longer than the room instead of writing.
template <bool exact>
struct TextRoom {
    char* at;
    char* limit;  // the end of the room
    bool fits(size_t n) const { return exact || n <= static_cast<size_t>(limit - at); }
    bool put(char c) {
        if (!fits(1)) return false;
        *at++ = c;
        return true;
    }
    bool put(const unsigned char* from, size_t n) {
        if (!fits(n)) return false;
        std::memcpy(at, from, n);
        at += n;
        return true;
    }
    bool put_code_point(char32_t cp) {
        if (!fits(4)) return false;
        at += unicode::encode_utf8(at, cp);
        return true;
    }
};
struct NoText {
    static bool put(char) { return true; }
    static bool put(const unsigned char*, size_t) { return true; }
    static bool put_code_point(char32_t) { return true; }
};

}  // namespace

// Decodes from p up to and past the closing quote. False on an error, or with `failed` unset when
// the text outgrows its room. The position is kept in a local between escapes: a store of decoded
// text may alias the member, which would be written back and read again after each. The
// two-character escapes, most of them, are decoded here too.
template <typename Text>
bool Parser::decode_escaped(Text& text) {
    const unsigned char* q = p;
    while (q < end) {
        const unsigned char c = *q;
        if (c == '"') {
            p = q + 1;
            return true;
        }
        if (c == '\\') {
            if (end - q >= 2) {
                if (const int decoded = detail::single_escape(q[1]); decoded >= 0) {
                    if (!text.put(static_cast<char>(decoded))) return false;
                    q += 2;
                    continue;
                }
            }
            p = q;
            if (!escape(text)) return false;
            q = p;
            continue;
        }
        if (c < 0x20) return fail("control character in string", q);
        if constexpr (!std::is_same_v<Text, NoText>) {
            if (c < 0x80 && copy_json_decoded(q, end, text.at, text.limit, detail::SINGLE_ESCAPES.data())) continue;
        }
        const unsigned char* from = q;
        if (c < 0x80) {
            ++q;
        } else {
            size_t n = utf8_sequence(q, end);
            if (n == 0) return fail("invalid UTF-8", q);
            q += n;
        }
        // Copy the plain run up to the next quote or escape in one go.
        q = skip_json_plain(q, end);
        if (!text.put(from, static_cast<size_t>(q - from))) return false;
    }
    return fail("EOF while parsing a string", end);
}

// Four hex digits after "\u" at p; -1 after reporting the error.
long Parser::hex4() {
    long v = 0;
    for (int k = 0; k < 4; ++k) {
        if (p >= end) {
            fail("EOF while parsing a string", end);
            return -1;
        }
        int h = ascii_hex_value(*p);
        if (h < 0) {
            fail("invalid escape", p);
            return -1;
        }
        v = v * 16 + h;
        ++p;
    }
    return v;
}

template <typename Text>
bool Parser::escape(Text& text) {
    ++p;  // the backslash
    if (p >= end) return fail("EOF while parsing a string", end);
    unsigned char e = *p;
    if (const int c = detail::single_escape(e); c >= 0) {
        ++p;
        return text.put(static_cast<char>(c));
    }
    if (e != 'u') return fail("invalid escape", p);
    ++p;
    long cp = hex4();
    if (cp < 0) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        // A high surrogate pairs only with an immediately following low one.
        if (end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
            const unsigned char* save = p;
            p += 2;
            long low = hex4();
            if (low < 0) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                return text.put_code_point(static_cast<char32_t>(0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00)));
            }
            p = save;  // the second escape is read on its own
        }
        return text.put_code_point(0xFFFD);
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) cp = 0xFFFD;
    return text.put_code_point(static_cast<char32_t>(cp));
}

// p is at the first byte of the string's text that is not plain (or at the end).
bool Parser::string_rest(Node& out, const unsigned char* run, const unsigned char* open) {
    for (;;) {
        if (p >= end) return fail("EOF while parsing a string", end);
        const unsigned char c = *p;
        if (c == '"') return finish_view(p, out, run, open);
        if (c == '\\') {
            if (end - p >= 3 && p[2] == '"')
                if (const int e = detail::single_escape(p[1]); e >= 0) return finish_single_escape(out, run, open, e);
            return escaped_string(out, run);
        }
        if (c < 0x20) return fail("control character in string", p);
        const size_t n = utf8_sequence(p, end);
        if (n == 0) return fail("invalid UTF-8", p);
        p += n;
        p = skip_json_plain(p, end);
    }
}

// p is at the backslash of an escape that decodes to `decoded`, right before the closing quote.
bool Parser::finish_single_escape(Node& out, const unsigned char* run, const unsigned char* open, int decoded) {
    const size_t len = static_cast<size_t>(p - run) + 1;
    if (len > limits::JSON_MAX_STRING_BYTES) return fail("string too long", open);
    char* dst = store().chars.allocate(len);
    std::memcpy(dst, run, len - 1);
    dst[len - 1] = static_cast<char>(decoded);
    out.kind = Kind::String;
    out.str = dst;
    out.len = static_cast<uint32_t>(len);
    p += 3;
    return true;
}

// The string holds escapes; p is at the first. Decoded, no string is longer than as written,
// so it is decoded straight into the document, into room for it as written up to the first
// quote that no backslash escapes (the room it leaves is given back). Near the end of the input
// the room is everything left of it, so the decoding needs no pass of its own to find that
// quote first: a notebook's code has an escape every line, where each pass stops. Further from
// the end it is first decoded into what the document's current block has left, when that is a
// fair amount: most strings fit, and only one that outgrows it (once per block) has its closing
// quote found and is decoded again.
bool Parser::escaped_string(Node& out, const unsigned char* run) {
    const auto rest = static_cast<size_t>(end - run);
    if (rest <= limits::JSON_ONE_PASS_STRING_ROOM) return escaped_string_in<true>(out, run, rest);
    constexpr size_t FAIR_ROOM = 4096;
    if (const size_t left = store().chars.left(); left >= FAIR_ROOM) {
        const unsigned char* const first_escape = p;
        if (escaped_string_in<false>(out, run, left)) return true;
        if (failed) return false;
        p = first_escape;
    }
    const unsigned char* const close = closing_quote(p, end);
    if (close >= end) {
        NoText none;
        return decode_escaped(none) && fail("EOF while parsing a string", end);  // (it cannot close)
    }
    return escaped_string_in<true>(out, run, static_cast<size_t>(close - run));
}

// escaped_string's decoding into `room` bytes for the text from `run`. False with `failed` unset
// when the decoded text does not fit, which only room less than the text as written allows.
template <bool exact>
bool Parser::escaped_string_in(Node& out, const unsigned char* run, size_t room) {
    const unsigned char* open = run - 1;
    BlockArena<char>& chars = store().chars;
    char* const dst = chars.allocate(room);  // room > 0: it holds the escape at p
    TextRoom<exact> text{dst, dst + room};
    if (!text.put(run, static_cast<size_t>(p - run)) || !decode_escaped(text)) {
        chars.give_back(room);
        return false;
    }
    const size_t len = static_cast<size_t>(text.at - dst);
    chars.give_back(room - len);
    if (len > limits::JSON_MAX_STRING_BYTES) return fail("string too long", open);
    out.kind = Kind::String;
    out.str = dst;
    out.len = static_cast<uint32_t>(len);
    return true;
}

}  // namespace brevora::json_reader
