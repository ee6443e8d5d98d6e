// Number text and compact JSON of the reader's tree.
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/core_limits.h"
#include "codecs/byte_scan.h"
#include "codecs/json_reader/json_reader.h"
#include "codecs/json_reader/tree.h"

namespace brevora::json_reader {

void append_double_text(std::string& out, double d) {
    if (d == 0) {
        out += std::signbit(d) ? "-0.0" : "0.0";
        return;
    }
    // The shortest round-trip digits, in scientific form: "-d.ddde+XX".
    char sci[64];
    const char* const sci_end = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
    const char* c = sci;
    char buf[64];
    char* o = buf;
    if (*c == '-') {
        *o++ = '-';
        ++c;
    }
    char digits[32];
    int n = 0;
    for (; c < sci_end && *c != 'e'; ++c)
        if (*c != '.') digits[n++] = *c;
    int exp = 0;
    if (c < sci_end) {
        ++c;  // 'e'
        const bool negative = *c == '-';
        if (*c == '+' || *c == '-') ++c;
        for (; c < sci_end; ++c) exp = exp * 10 + (*c - '0');
        if (negative) exp = -exp;
    }
    while (n > 1 && digits[n - 1] == '0') --n;
    if (exp >= -5 && exp <= 15) {
        if (exp < 0) {
            *o++ = '0';
            *o++ = '.';
            for (int k = 0; k < -exp - 1; ++k) *o++ = '0';
            for (int k = 0; k < n; ++k) *o++ = digits[k];
        } else if (exp + 1 >= n) {
            for (int k = 0; k < n; ++k) *o++ = digits[k];
            for (int k = 0; k < exp + 1 - n; ++k) *o++ = '0';
            *o++ = '.';
            *o++ = '0';
        } else {
            for (int k = 0; k <= exp; ++k) *o++ = digits[k];
            *o++ = '.';
            for (int k = exp + 1; k < n; ++k) *o++ = digits[k];
        }
        out.append(buf, o);
        return;
    }
    *o++ = digits[0];
    if (n > 1) {
        *o++ = '.';
        for (int k = 1; k < n; ++k) *o++ = digits[k];
    }
    *o++ = 'e';
    *o++ = exp < 0 ? '-' : '+';
    o = std::to_chars(o, buf + sizeof buf, exp < 0 ? -exp : exp).ptr;
    out.append(buf, o);
}

std::string double_text(double d) {
    std::string out;
    append_double_text(out, d);
    return out;
}

void append_number_text(std::string& out, Value v) {
    char buf[32];
    switch (v.kind()) {
        case Kind::Unsigned: {
            auto r = std::to_chars(buf, buf + sizeof buf, v.as_unsigned());
            out.append(buf, r.ptr);
            return;
        }
        case Kind::Signed: {
            auto r = std::to_chars(buf, buf + sizeof buf, v.as_signed());
            out.append(buf, r.ptr);
            return;
        }
        default: append_double_text(out, v.as_double());
    }
}

namespace {

// Containers open at once that the writer keeps on the machine stack; real documents nest a dozen
// levels, and deeper ones (a parsed tree holds up to JSON_MAX_DEPTH) go on to the heap.
constexpr size_t MAX_OPEN = 128;

void append_escaped(std::string& out, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // Printable ASCII is passed over sixteen bytes a step and UTF-8 beyond ASCII a run at a time:
    // both are copied as they stand, in the runs between the bytes that take an escape.
    const auto* const bytes = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = bytes + s.size();
    size_t run = 0;
    for (const unsigned char* p = bytes; p < end;) {
        p = skip_json_plain(p, end);
        while (p < end && *p >= 0x80) ++p;
        if (p == end) break;
        const unsigned char c = *p;
        if (c >= 0x20 && c != '"' && c != '\\') continue;  // past a run beyond ASCII: scanned from here
        const size_t i = static_cast<size_t>(p++ - bytes);
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

void append_scalar(std::string& out, Value v) {
    switch (v.kind()) {
        case Kind::Null: out += "null"; break;
        case Kind::False: out += "false"; break;
        case Kind::True: out += "true"; break;
        case Kind::String: append_escaped(out, v.as_string()); break;
        default: append_number_text(out, v);
    }
}

}  // namespace

std::string number_text(Value v) {
    std::string out;
    append_number_text(out, v);
    return out;
}

void append_compact(std::string& out, Value v, size_t stop_after) {
    if (!v.is_container()) {
        append_scalar(out, v);
        return;
    }
    const size_t start = out.size();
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
    out += v.is_array() ? '[' : '{';
    while (depth > 0) {
        if (out.size() - start > stop_after) break;
        Open& t = top();
        if (t.next >= t.v.size()) {
            out += t.v.is_array() ? ']' : '}';
            pop();
            continue;
        }
        size_t i = t.next++;
        if (i > 0) out += ',';
        Value child;
        if (t.v.is_object()) {
            append_escaped(out, t.v.key(i));
            out += ':';
            child = t.v.value(i);
        } else {
            child = t.v.element(i);
        }
        if (child.is_container()) {
            out += child.is_array() ? '[' : '{';
            push({child, 0});  // `t` is not used past this point
        } else {
            append_scalar(out, child);
        }
    }
}

std::string compact(Value v, size_t stop_after) {
    std::string out;
    append_compact(out, v, stop_after);
    return out;
}

}  // namespace brevora::json_reader
