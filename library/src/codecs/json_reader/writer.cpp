// Number text and compact JSON of the reader's tree.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/core_limits.h"
#include "codecs/string_kernels.h"
#include "codecs/json_reader/json_reader.h"
#include "codecs/json_reader/powers_of_ten.h"
#include "codecs/json_reader/tree.h"

namespace brevora::json_reader {

namespace {

// The shortest round-trip digits of `d` (positive) and the exponent of the first, when they are
// at most 15 and end within 22 places of the point, as most numbers written by hand or rounded for
// a table do; false otherwise. A decimal of at most 15 digits is the only one of its length that
// reads back as its double, and lies within 0.2 of d * 10^k when it has k places: rounding that
// product gives the only candidate with k places, and whether it reads back as `d` is whether
// c / 10^k does (both exact, the division rounded as reading rounds). The first number of places
// that holds one gives the shortest, found in as many steps as it has places, where the general
// shortest-digits search costs several times as much.
//
// `guess` (the places of the number as it was read) spares the steps before it: a candidate with
// fewer places that reads back gives one with a place more that does too (ten times it, while
// under the limit), so when the places before the guess hold none, no fewer places do, and the
// search goes on from the guess. Any guess gives the same answer.
bool short_digits(double d, char* digits, int& n, int& exp, size_t guess) {
    constexpr double LIMIT = 1e15;  // candidates of at most 15 digits
    const auto& pow10 = POWERS_OF_TEN;
    size_t places = 0;
    if (guess > 0 && guess < pow10.size()) {
        const double scaled = d * pow10[guess - 1];
        if (scaled < LIMIT && std::nearbyint(scaled) / pow10[guess - 1] != d) places = guess;
    }
    for (; places < pow10.size(); ++places) {
        const double scaled = d * pow10[places];
        if (!(scaled < LIMIT)) return false;
        const double c = std::nearbyint(scaled);
        if (c / pow10[places] != d) continue;
        n = static_cast<int>(std::to_chars(digits, digits + 24, static_cast<uint64_t>(c)).ptr - digits);
        exp = n - 1 - static_cast<int>(places);
        return true;
    }
    return false;
}

// The number text of a double (see double_text) written at `o`, which has room for 64 bytes;
// returns its end. `guess`: see short_digits.
char* put_double_text(char* o, double d, size_t guess = 0) {
    if (d == 0) {
        const std::string_view zero = std::signbit(d) ? "-0.0" : "0.0";
        std::memcpy(o, zero.data(), zero.size());
        return o + zero.size();
    }
    char digits[32];
    int n = 0;
    int exp = 0;
    if (short_digits(std::fabs(d), digits, n, exp, guess)) {
        if (d < 0) *o++ = '-';
    } else {
        // The shortest round-trip digits, in scientific form: "-d.ddde+XX".
        char sci[64];
        const char* const sci_end = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
        const char* c = sci;
        if (*c == '-') {
            *o++ = '-';
            ++c;
        }
        for (; c < sci_end && *c != 'e'; ++c)
            if (*c != '.') digits[n++] = *c;
        if (c < sci_end) {
            ++c;  // 'e'
            const bool negative = *c == '-';
            if (*c == '+' || *c == '-') ++c;
            for (; c < sci_end; ++c) exp = exp * 10 + (*c - '0');
            if (negative) exp = -exp;
        }
    }
    while (n > 1 && digits[n - 1] == '0') --n;
    if (exp >= -5 && exp <= 15) {
        if (exp < 0) {
            *o++ = '0';
            *o++ = '.';
            for (int k = 0; k < -exp - 1; ++k) *o++ = '0';
            for (int k = 0; k < n; ++k) *o++ = digits[k];
            return o;
        }
        // The digits are copied sixteen bytes at a time: there are at most 17, at most 16 on
        // either side of the point, and both buffers have room past them.
        std::memcpy(o, digits, 16);
        if (exp + 1 >= n) {
            o += n;
            for (int k = 0; k < exp + 1 - n; ++k) *o++ = '0';
            *o++ = '.';
            *o++ = '0';
        } else {
            o += exp + 1;
            *o++ = '.';
            std::memcpy(o, digits + exp + 1, 16);
            o += n - exp - 1;
        }
        return o;
    }
    *o++ = digits[0];
    if (n > 1) {
        *o++ = '.';
        for (int k = 1; k < n; ++k) *o++ = digits[k];
    }
    *o++ = 'e';
    *o++ = exp < 0 ? '-' : '+';
    return std::to_chars(o, o + 8, exp < 0 ? -exp : exp).ptr;
}

}  // namespace

char* put_number_text(char* o, Value v) {
    switch (v.kind()) {
        case Kind::Unsigned: return std::to_chars(o, o + 32, v.as_unsigned()).ptr;
        case Kind::Signed: return std::to_chars(o, o + 32, v.as_signed()).ptr;
        default: {
            const std::string_view written = v.written_text();  // at most 22 bytes
            if (written.empty()) return put_double_text(o, v.as_double(), v.places_guess());
            std::memcpy(o, written.data(), written.size());
            return o + written.size();
        }
    }
}

void append_double_text(std::string& out, double d) {
    char buf[64];
    out.append(buf, static_cast<size_t>(put_double_text(buf, d) - buf));  // a length: no range replace
}

std::string double_text(double d) {
    std::string out;
    append_double_text(out, d);
    return out;
}

void detail::append_non_integer_text(std::string& out, Value v) {
    if (const std::string_view written = v.written_text(); !written.empty()) {
        out += written;
        return;
    }
    char buf[64];
    out.append(buf, static_cast<size_t>(put_number_text(buf, v) - buf));  // a length: no range replace
}

namespace {

// Containers open at once that the writer keeps on the machine stack; real documents nest a dozen
// levels, and deeper ones (a parsed tree holds up to JSON_MAX_DEPTH) go on to the heap.
constexpr size_t MAX_OPEN = 128;

// The compact text gathered on the machine stack and handed to the string a room at a time: it is
// mostly punctuation, short keys and short runs between escapes, and an append of its own for each
// cost more than the bytes. Runs are copied in blocks of 32 bytes whatever their length, so the
// room holds that much past its end.
struct Room {
    static constexpr size_t SIZE = 1024;
    static constexpr size_t BLOCK = 32;

    explicit Room(std::string& out) : out(out), start(out.size()) {}
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    // The bytes written since the start, those still in the room included.
    size_t written() const { return out.size() - start + static_cast<size_t>(w - buf); }
    // Where `n` more bytes (at most SIZE) go: the room is handed over first when it has less.
    char* make(size_t n) {
        if (n > static_cast<size_t>(buf + SIZE - w)) flush();
        return w;
    }
    void put(char c) {
        make(1);
        *w++ = c;
    }
    void put(std::string_view s) {
        std::memcpy(make(s.size()), s.data(), s.size());
        w += s.size();
    }
    void flush() {
        out.append(buf, static_cast<size_t>(w - buf));
        w = buf;
    }

    std::string& out;
    const size_t start;
    char buf[SIZE + BLOCK];
    char* w = buf;
};

// The second byte of the two-byte escape of each byte below 0x80 that takes one; 0 for the
// control characters written "\u00XX" and for the bytes that take none.
constexpr std::array<char, 0x80> SHORT_ESCAPE = [] {
    std::array<char, 0x80> t{};
    t['"'] = '"';
    t['\\'] = '\\';
    t['\b'] = 'b';
    t['\f'] = 'f';
    t['\n'] = 'n';
    t['\r'] = 'r';
    t['\t'] = 't';
    return t;
}();

// The run [from, at) of string bytes copied as they stand, then the escape of the byte `c` at `at`.
// `end` is the string's end, up to which the run may be read in whole blocks.
void put_run_and_escape(Room& r, const unsigned char* from, const unsigned char* at, const unsigned char* end,
                        unsigned char c) {
    constexpr size_t ESCAPE = 6;  // "\u00XX"
    size_t len = static_cast<size_t>(at - from);
    if (len + ESCAPE > static_cast<size_t>(r.buf + Room::SIZE - r.w)) {
        r.flush();
        if (len + ESCAPE > Room::SIZE) {
            r.out.append(reinterpret_cast<const char*>(from), len);
            from = at;
            len = 0;
        }
    }
    char* w = r.w;
    if (len <= Room::BLOCK && end - from >= static_cast<std::ptrdiff_t>(Room::BLOCK)) std::memcpy(w, from, Room::BLOCK);
    else std::memcpy(w, from, len);
    w += len;
    w[0] = '\\';
    if (const char e = SHORT_ESCAPE[c]) {
        w[1] = e;
        r.w = w + 2;
        return;
    }
    static const char hex[] = "0123456789abcdef";
    std::memcpy(w + 1, "u00", 3);
    w[4] = hex[c >> 4];
    w[5] = hex[c & 0xF];
    r.w = w + 6;
}

// Copies n < 16 bytes with two loads and two stores at most, which may overlap: a library call
// for each short key and value cost more than the copy.
void copy_short(unsigned char* to, const unsigned char* from, size_t n) {
    if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// Writes `s` as a JSON string, unless the text grows past `stop_after` bytes within it: then only
// as many of its bytes as take it past are written, with no closing quote, and false is returned.
bool put_string(Room& r, std::string_view s, size_t stop_after) {
    r.put('"');
    const size_t written = r.written();  // at least 1, so the sum below does not wrap
    if (written > stop_after) return false;
    // Each byte writes at least one: this many take the text past the limit.
    const size_t enough = stop_after - written + 1;
    const bool whole = s.size() < enough;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(s.data());
    const size_t size = whole ? s.size() : enough;
    const auto* const end = bytes + size;
    // Sixteen bytes a step, the bytes that take an escape taken one after the other from the
    // step's mask; UTF-8 beyond ASCII, also in the mask, is copied as it stands with the runs.
    const unsigned char* from = bytes;
    auto take = [&](const unsigned char* p, unsigned mask) {
        for (; mask; mask &= mask - 1) {
            const unsigned char* const at = p + __builtin_ctz(mask);
            const unsigned char c = *at;
            if (c >= 0x80) continue;
            put_run_and_escape(r, from, at, end, c);
            from = at + 1;
        }
    };
    size_t i = 0;
    for (; size - i >= 16; i += 16)
        if (const unsigned mask = json_special_mask16(bytes + i)) take(bytes + i, mask);
    // The last few bytes: the string's last sixteen, those looked at already dropped, or a string
    // shorter than that from a copy, which then also gives its rest below in one fixed move.
    unsigned char copy[32] = {};
    const bool short_one = size < 16;
    if (i < size) {
        const auto n = static_cast<unsigned>(size - i);
        if (!short_one) {
            take(bytes + i, json_special_mask16(end - 16) >> (16 - n));
        } else {
            copy_short(copy, bytes, size);
            take(bytes, json_special_mask16(copy) & ((1u << n) - 1));
        }
    }
    const size_t rest = static_cast<size_t>(end - from);
    if (rest + 1 > static_cast<size_t>(r.buf + Room::SIZE - r.w)) {
        r.flush();
        if (rest + 1 > Room::SIZE) {
            r.out.append(reinterpret_cast<const char*>(from), rest);
            from = end;
        }
    }
    if (short_one) std::memcpy(r.w, copy + (from - bytes), 16);
    else std::memcpy(r.w, from, static_cast<size_t>(end - from));
    r.w += end - from;
    if (whole) r.put('"');
    return whole;
}

// A scalar's text; false when a string was cut (see put_string).
bool put_scalar(Room& r, Value v, size_t stop_after) {
    switch (v.kind()) {
        case Kind::Null: r.put("null"); return true;
        case Kind::False: r.put("false"); return true;
        case Kind::True: r.put("true"); return true;
        case Kind::String: return put_string(r, v.as_string(), stop_after);
        default: r.w = put_number_text(r.make(64), v); return true;
    }
}

}  // namespace

std::string number_text(Value v) {
    std::string out;
    append_number_text(out, v);
    return out;
}

void append_compact(std::string& out, Value v, size_t stop_after) {
    Room r(out);
    if (!v.is_container()) {
        put_scalar(r, v, stop_after);
        r.flush();
        return;
    }
    struct Open {
        Value v;
        size_t next;
    };
    // Trees of real documents fit the fixed stack; a deeper one spills to the heap. The fixed one is
    // left unwritten until used: a value written compact is mostly small, and setting all of its
    // entries cost more than writing it.
    union Fixed {
        Fixed() {}
        Open items[MAX_OPEN];
    } fixed;
    std::vector<Open> spill;
    size_t depth = 0;
    auto push = [&](Open o) {
        if (depth < MAX_OPEN) fixed.items[depth] = o;
        else spill.push_back(o);
        ++depth;
    };
    auto top = [&]() -> Open& { return depth <= MAX_OPEN ? fixed.items[depth - 1] : spill.back(); };
    auto pop = [&] {
        if (depth > MAX_OPEN) spill.pop_back();
        --depth;
    };
    push({v, 0});
    r.put(v.is_array() ? '[' : '{');
    while (depth > 0) {
        if (r.written() > stop_after) break;
        Open& t = top();
        if (t.next >= t.v.size()) {
            r.put(t.v.is_array() ? ']' : '}');
            pop();
            continue;
        }
        size_t i = t.next++;
        if (i > 0) r.put(',');
        Value child;
        if (t.v.is_object()) {
            if (!put_string(r, t.v.key(i), stop_after)) break;
            r.put(':');
            child = t.v.value(i);
        } else {
            child = t.v.element(i);
        }
        if (child.is_container()) {
            r.put(child.is_array() ? '[' : '{');
            push({child, 0});  // `t` is not used past this point
        } else if (!put_scalar(r, child, stop_after)) {
            break;
        }
    }
    r.flush();
}

std::string compact(Value v, size_t stop_after) {
    std::string out;
    append_compact(out, v, stop_after);
    return out;
}

}  // namespace brevora::json_reader
