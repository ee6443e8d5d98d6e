// Number text and compact JSON of the reader's tree.
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/json_reader.h"
#include "platform/json_reader_tree.h"

namespace brevora::json_reader {

// Takes the shortest digits and the decimal exponent apart, then lays them out again: plain
// decimal for exponents -5 to 15, otherwise d.ddde+X. The text holds a '.' or an 'e', so it cannot
// be mistaken for an integer. Expects a finite d, as the split relies on the 'e'.
std::string double_text(double d) {
    // -0.0 compares equal to 0, so only the sign bit tells the two apart.
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
    // The shortest round-trip digits, in scientific form: "-d.ddde+XX".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    std::string out;
    if (!sci.empty() && sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exp = 0;
    // from_chars takes a '-' but not a '+', so a plus sign is stepped over first.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());
    if (exp >= -5 && exp <= 15) {
        // 1.5e-05 has digits "15" and exp -5: four zeros go after "0.", giving 0.000015.
        if (exp < 0) {
            out += "0.";
            out.append(static_cast<size_t>(-exp - 1), '0');
            out += digits;
        } else if (exp + 1 >= n) {
            // 1200 has digits "12" and exp 3: two zeros fill the whole part, giving 1200.0.
            out += digits;
            out.append(static_cast<size_t>(exp + 1 - n), '0');
            out += ".0";
        } else {
            // 12.5 has digits "125" and exp 1: the point goes after two digits.
            out.append(digits, 0, static_cast<size_t>(exp + 1));
            out += '.';
            out.append(digits, static_cast<size_t>(exp + 1), std::string::npos);
        }
        return out;
    }
    // A lone digit gets no point, and the exponent is not padded: 1e+16, 1.5e-7.
    out += digits[0];
    if (n > 1) {
        out += '.';
        out.append(digits, 1, std::string::npos);
    }
    out += 'e';
    out += exp < 0 ? '-' : '+';
    out += std::to_string(exp < 0 ? -exp : exp);
    return out;
}

// Kinds other than Unsigned and Signed are read as a double, so callers must sort out non-numbers
// first, as append_scalar does.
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
        default: out += double_text(v.as_double());
    }
}

namespace {

// Bytes that need no escape are copied in runs: `run` marks the first byte not yet written, and
// each escape flushes up to itself. The cast to unsigned keeps bytes from 0x80 up out of the
// control range, so UTF-8 passes unchanged.
void append_escaped(std::string& out, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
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

// Walks the tree with its own stack, so deep nesting does not use up the call stack. The length is
// checked once per step: the result may exceed stop_after by an item, and is then cut off without
// its closing brackets. A scalar root ignores the limit.
std::string compact(Value v, size_t stop_after) {
    std::string out;
    if (!v.is_container()) {
        append_scalar(out, v);
        return out;
    }
    struct Open {
        Value v;
        size_t next;
    };
    std::vector<Open> stack;
    stack.push_back({v, 0});
    out += v.is_array() ? '[' : '{';
    while (!stack.empty()) {
        if (out.size() > stop_after) break;
        Open& top = stack.back();
        if (top.next >= top.v.size()) {
            out += top.v.is_array() ? ']' : '}';
            stack.pop_back();
            continue;
        }
        // Advanced before a child is pushed, so the container goes on with its next child once
        // that one is popped.
        size_t i = top.next++;
        if (i > 0) out += ',';
        Value child;
        if (top.v.is_object()) {
            append_escaped(out, top.v.key(i));
            out += ':';
            child = top.v.value(i);
        } else {
            child = top.v.element(i);
        }
        if (child.is_container()) {
            out += child.is_array() ? '[' : '{';
            stack.push_back({child, 0});  // `top` is not used past this point
        } else {
            append_scalar(out, child);
        }
    }
    return out;
}

}  // namespace brevora::json_reader
