#include "formats/pdf/syntax/link_scan.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/core_limits.h"

namespace brevora::pdf {

namespace {

// What each byte is to the scan, looked up: the scan walks every byte of tens of thousands of links.
// The parser also takes a vertical tab for white space; the scan must split tokens where it does.
enum : uint8_t { BLANK = 1, DELIMITER = 2, DIGIT = 4 };
constexpr std::array<uint8_t, 256> CLASS = [] {
    std::array<uint8_t, 256> t{};
    for (char c : std::string_view(" \n\r\t\f\v\0", 7)) t[static_cast<unsigned char>(c)] = BLANK;
    for (char c : std::string_view("()<>[]{}/%")) t[static_cast<unsigned char>(c)] = DELIMITER;
    for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] = DIGIT;
    return t;
}();
bool blank(char c) { return CLASS[static_cast<unsigned char>(c)] & BLANK; }
bool delimiter(char c) { return CLASS[static_cast<unsigned char>(c)] & DELIMITER; }
bool digit(char c) { return CLASS[static_cast<unsigned char>(c)] & DIGIT; }
int hex_value(char c) {
    if (digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits, with one point for a real; a sign in front. More digits than an integer holds are left to
// the parser.
bool integer_token(std::string_view t) {
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    if (t.empty() || t.size() > 18) return false;
    for (char c : t)
        if (!digit(c)) return false;
    return true;
}
bool real_token(std::string_view t) {
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    size_t points = 0, digits = 0;
    for (char c : t) {
        if (c == '.') ++points;
        else if (digit(c)) ++digits;
        else return false;
    }
    return points == 1 && digits > 0 && digits <= 30;
}

enum class Kind { Bad, Name, Literal, Hex, Integer, Real, Ref, Dict, Array, Keyword };

struct Value {
    Kind kind = Kind::Bad;
    std::string_view token;  // a name's bytes after the slash, a string's inside, a number
    std::string_view generation;  // a reference's
};

struct Cursor {
    std::string_view s;
    size_t i = 0;

    void skip_blank() {
        while (i < s.size()) {
            if (blank(s[i])) {
                ++i;
            } else if (s[i] == '%') {
                while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
            } else {
                break;
            }
        }
    }
    bool starts(std::string_view t) const { return s.substr(i, t.size()) == t; }
    // Whether the two bytes next are `a` then `b` ("<<", ">>").
    bool pair(char a, char b) const { return i + 1 < s.size() && s[i] == a && s[i + 1] == b; }
    std::string_view regular() {
        size_t b = i;
        while (i < s.size() && !(CLASS[static_cast<unsigned char>(s[i])] & (BLANK | DELIMITER))) ++i;
        return s.substr(b, i - b);
    }
    // After '(': the string up to its closing parenthesis, nested pairs included.
    bool literal(std::string_view& inside) {
        size_t b = i, depth = 1;
        while (i < s.size()) {
            char c = s[i++];
            if (c == '\\') i = std::min(i + 1, s.size());
            else if (c == '(') ++depth;
            else if (c == ')' && --depth == 0) {
                inside = s.substr(b, i - 1 - b);
                return true;
            }
        }
        return false;
    }
    // After '<': hex digits and blanks up to '>'.
    bool hex(std::string_view& inside) {
        size_t b = i;
        while (i < s.size() && s[i] != '>') {
            if (hex_value(s[i]) < 0 && !blank(s[i])) return false;
            ++i;
        }
        if (i >= s.size()) return false;
        inside = s.substr(b, i - b);
        ++i;
        return true;
    }
    // One complete value; containers are walked over without recursion, every token checked.
    Value value() {
        skip_blank();
        if (i >= s.size()) return {};
        if (s[i] == '/') {
            ++i;
            return {Kind::Name, regular()};
        }
        if (s[i] == '(') {
            ++i;
            Value v{Kind::Literal, {}};
            return literal(v.token) ? v : Value{};
        }
        if (pair('<', '<') || s[i] == '[') {
            Kind k = s[i] == '[' ? Kind::Array : Kind::Dict;
            return skip_container() ? Value{k, {}} : Value{};
        }
        if (s[i] == '<') {
            ++i;
            Value v{Kind::Hex, {}};
            return hex(v.token) ? v : Value{};
        }
        if (delimiter(s[i])) return {};
        std::string_view t = regular();
        if (integer_token(t)) {
            // "num gen R" is a reference.
            size_t back = i;
            skip_blank();
            std::string_view gen = regular();
            skip_blank();
            if (integer_token(gen) && s.substr(i, 1) == "R" && (i + 1 >= s.size() || blank(s[i + 1]) || delimiter(s[i + 1]))) {
                ++i;
                return {Kind::Ref, t, gen};
            }
            i = back;
            return {Kind::Integer, t};
        }
        if (real_token(t)) return {Kind::Real, t};
        if (t == "true" || t == "false" || t == "null") return {Kind::Keyword, t};
        return {};
    }
    bool skip_container() {
        // The open brackets, kept on the stack: a link holds a few small arrays.
        std::array<char, limits::PDF_TOKEN_NESTING_MAX> open;
        size_t depth = 0;
        do {
            skip_blank();
            if (i >= s.size() || depth >= open.size()) return false;
            std::string_view ignored;
            if (pair('<', '<')) {
                open[depth++] = '<';
                i += 2;
            } else if (pair('>', '>')) {
                if (depth == 0 || open[depth - 1] != '<') return false;
                --depth;
                i += 2;
            } else if (s[i] == '[') {
                open[depth++] = '[';
                ++i;
            } else if (s[i] == ']') {
                if (depth == 0 || open[depth - 1] != '[') return false;
                --depth;
                ++i;
            } else if (s[i] == '(') {
                ++i;
                if (!literal(ignored)) return false;
            } else if (s[i] == '<') {
                ++i;
                if (!hex(ignored)) return false;
            } else if (s[i] == '/') {
                ++i;
                regular();
            } else if (delimiter(s[i])) {
                return false;
            } else {
                std::string_view t = regular();
                if (!integer_token(t) && !real_token(t) && t != "true" && t != "false" && t != "null" && t != "R")
                    return false;
            }
        } while (depth > 0);
        return true;
    }
};

std::optional<double> number_of(const Value& v) {
    std::string_view t = v.token;
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (v.kind == Kind::Integer) {
        long long n = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), n);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
        return static_cast<double>(n);
    }
    // Fifteen digits at most: the digits and the power of ten are doubles held exactly, and their
    // quotient is the decimal rounded once, as from_chars reads it (a link's rectangle is such).
    const bool negative = !t.empty() && t[0] == '-';
    std::string_view digits = negative ? t.substr(1) : t;
    if (digits.size() <= 16) {  // the point and fifteen digits
        static constexpr double POWERS[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        uint64_t m = 0;
        size_t point = digits.size();
        for (size_t k = 0; k < digits.size(); ++k) {
            if (digits[k] == '.') point = k;
            else m = m * 10 + static_cast<uint64_t>(digits[k] - '0');
        }
        if (point < digits.size()) {
            const double d = static_cast<double>(m) / POWERS[digits.size() - 1 - point];
            return negative ? -d : d;
        }
    }
    double d = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return d;
}

// A string's bytes; none for an escape or a carriage return, which the parser rewrites.
std::optional<std::string> string_of(const Value& v) {
    if (v.kind == Kind::Literal) {
        for (char c : v.token)
            if (c == '\\' || c == '\r') return std::nullopt;
        return std::string(v.token);
    }
    std::string out;
    int high = -1;
    for (char c : v.token) {
        int d = hex_value(c);
        if (d < 0) continue;
        if (high < 0) {
            high = d;
        } else {
            out += static_cast<char>(high * 16 + d);
            high = -1;
        }
    }
    if (high >= 0) out += static_cast<char>(high * 16);
    return out;
}

// Walks a dictionary whose "<<" is next, handing each key (bytes after the slash) to `on_key`, which
// reads its value and returns false when the dictionary cannot be read in place.
template <typename OnKey>
bool walk_dict(Cursor& c, OnKey&& on_key) {
    c.skip_blank();
    if (!c.pair('<', '<')) return false;
    c.i += 2;
    for (;;) {
        c.skip_blank();
        if (c.i >= c.s.size()) return false;
        if (c.pair('>', '>')) {
            c.i += 2;
            return true;
        }
        if (c.s[c.i] != '/') return false;
        ++c.i;
        std::string_view key = c.regular();
        if (key.find('#') != std::string_view::npos) return false;  // an escaped name: the parser's to decode
        if (!on_key(key)) return false;
    }
}

bool scan_rect(Cursor& c, std::optional<std::array<double, 4>>& rect) {
    c.skip_blank();
    if (c.i >= c.s.size() || c.s[c.i] != '[') {
        Value v = c.value();
        return v.kind != Kind::Bad && v.kind != Kind::Ref;  // anything else is no rectangle
    }
    ++c.i;
    std::array<double, 4> r{};
    size_t n = 0;
    bool numbers = true;
    for (;;) {
        c.skip_blank();
        if (c.i >= c.s.size()) return false;
        if (c.s[c.i] == ']') {
            ++c.i;
            break;
        }
        Value v = c.value();
        if (v.kind == Kind::Bad || (v.kind == Kind::Ref && n < 4)) return false;
        if (n < 4) {
            auto d = (v.kind == Kind::Integer || v.kind == Kind::Real) ? number_of(v) : std::nullopt;
            if (!d && (v.kind == Kind::Integer || v.kind == Kind::Real)) return false;
            if (d) r[n] = *d;
            else numbers = false;
        }
        ++n;
    }
    if (n >= 4 && numbers) rect = r;
    return true;
}

// Plain digits of at most `max`: a sign, or a number the parser reads otherwise, is not.
bool plain_number(std::string_view t, uint64_t max, uint64_t& n) {
    n = 0;
    if (t.empty() || t.size() > 10) return false;
    for (char ch : t) {
        if (!digit(ch)) return false;
        n = n * 10 + static_cast<uint64_t>(ch - '0');
    }
    return n <= max;
}

// The object a reference names, in plain digits only: a sign, an object number 0 or a generation
// past 65535 reads otherwise.
std::optional<ObjId> reference_of(const Value& v) {
    uint64_t num = 0, gen = 0;
    if (v.kind != Kind::Ref || !plain_number(v.token, 0x7fffffff, num) || num == 0 ||
        !plain_number(v.generation, 0xffff, gen))
        return std::nullopt;
    return ObjId{static_cast<uint32_t>(num), static_cast<uint16_t>(gen)};
}

// An action dictionary whose "<<" is next: its URI string's bytes into `uri`, when written in place.
bool scan_action(Cursor& c, std::optional<std::string>& uri) {
    bool seen = false;
    return walk_dict(c, [&](std::string_view k) {
        Value v = c.value();
        if (v.kind == Kind::Bad) return false;
        if (k != "URI") return true;
        if (seen || v.kind == Kind::Ref) return false;
        seen = true;
        if (v.kind == Kind::Literal || v.kind == Kind::Hex) {
            uri = string_of(v);
            if (!uri) return false;
        }
        return true;
    });
}

// Whether the text after a dictionary is no stream: a stream's dictionary says nothing of its data.
bool no_stream_after(Cursor& c) {
    c.skip_blank();
    return !c.starts("stream");
}

}  // namespace

std::optional<std::optional<std::string>> scan_uri_action(std::string_view text) {
    Cursor c{text};
    std::optional<std::string> uri;
    if (!scan_action(c, uri) || !no_stream_after(c)) return std::nullopt;
    return uri;
}

std::optional<LinkInPlace> scan_link(std::string_view text) {
    Cursor c{text};
    LinkInPlace out;
    bool subtype = false, action = false, rect = false;
    int flags = 0, field_type = 0;  // how often each is written
    out.flags = 0;
    bool read = walk_dict(c, [&](std::string_view key) {
        if (key == "F" || key == "FT") {
            Value v = c.value();
            if (v.kind == Kind::Bad) return false;
            if (key == "F") {
                out.flags.reset();
                int64_t n = 0;
                const char* end = v.token.data() + v.token.size();
                // Nine digits at most: any such number is an integer to the parser.
                if (++flags == 1 && v.kind == Kind::Integer && v.token.size() <= 9) {
                    auto [ptr, ec] = std::from_chars(v.token.data(), end, n);
                    if (ec == std::errc() && ptr == end) out.flags = n;
                }
            } else {
                out.field_type.reset();
                if (++field_type == 1 && v.kind == Kind::Name && v.token.find('#') == std::string_view::npos)
                    out.field_type = std::string(v.token);
            }
            return true;
        }
        if (key == "Subtype") {
            if (subtype) return false;
            subtype = true;
            Value v = c.value();
            if (v.kind == Kind::Bad || (v.kind == Kind::Name && v.token.find('#') != std::string_view::npos)) return false;
            out.link = v.kind == Kind::Name && v.token == "Link";
            if (v.kind == Kind::Name) out.subtype = v.token;
            return true;
        }
        if (key == "A") {
            if (action) return false;
            action = true;
            c.skip_blank();
            if (!c.pair('<', '<')) {
                // An action of its own, read in its turn; anything else is no action.
                Value v = c.value();
                if (v.kind != Kind::Ref) return v.kind != Kind::Bad;
                out.action = reference_of(v);
                return out.action.has_value();
            }
            return scan_action(c, out.uri);
        }
        if (key == "Rect") {
            if (rect) return false;
            rect = true;
            return scan_rect(c, out.rect);
        }
        return c.value().kind != Kind::Bad;
    });
    if (!read || !no_stream_after(c)) return std::nullopt;
    return out;
}

std::optional<std::vector<ObjId>> scan_references(std::string_view text) {
    Cursor c{text};
    c.skip_blank();
    if (c.i >= c.s.size() || c.s[c.i] != '[') return std::nullopt;
    ++c.i;
    std::vector<ObjId> out;
    for (;;) {
        c.skip_blank();
        if (c.i >= c.s.size()) return std::nullopt;
        if (c.s[c.i] == ']') return out;
        auto ref = reference_of(c.value());
        if (!ref) return std::nullopt;
        out.push_back(*ref);
    }
}

std::optional<ReferenceEntry> find_reference_list(std::string_view text, std::string_view key) {
    Cursor c{text};
    std::optional<ReferenceEntry> found;
    bool read = walk_dict(c, [&](std::string_view k) {
        if (k != key) return c.value().kind != Kind::Bad;
        if (found) return false;  // written twice: the parser keeps the last
        size_t from = c.i - k.size() - 1;
        c.skip_blank();
        size_t value = c.i;
        if (c.value().kind != Kind::Array) return false;
        auto refs = scan_references(text.substr(value, c.i - value));
        if (!refs) return false;
        found = ReferenceEntry{from, c.i, 0, std::move(*refs)};
        return true;
    });
    if (!read || !found) return std::nullopt;
    found->end = c.i;
    return found;
}

std::optional<std::string_view> object_body(std::string_view text, uint32_t num, uint16_t gen) {
    Cursor c{text};
    auto number = [&](uint64_t want) {
        c.skip_blank();
        uint64_t n = 0;
        return plain_number(c.regular(), UINT64_MAX, n) && n == want;
    };
    if (!number(num) || !number(gen)) return std::nullopt;
    c.skip_blank();
    if (c.regular() != "obj") return std::nullopt;
    return text.substr(c.i);
}

}  // namespace brevora::pdf
