#include "formats/pdf/syntax/tokenizer.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "base/core_limits.h"
#include "text/text_ops.h"

namespace brevora::pdf::content {

namespace {

// Byte classes, looked up: the tokenizer asks for every byte of a page's content.
constexpr uint8_t WS = 1, DELIM = 2;
constexpr std::array<uint8_t, 256> CLASS = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned char c : {0, 9, 10, 12, 13, 32}) t[c] = WS;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) t[c] = DELIM;
    return t;
}();
bool is_ws(unsigned char c) { return CLASS[c] == WS; }
bool is_delim(unsigned char c) { return CLASS[c] == DELIM; }
bool ends_token(unsigned char c) { return CLASS[c] != 0; }
// A hex digit's value, or -1: looked up, as hex strings are read two digits to a byte.
constexpr std::array<int8_t, 256> HEX = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (int c = 0; c < 10; ++c) t['0' + c] = static_cast<int8_t>(c);
    for (int c = 0; c < 6; ++c) t['a' + c] = t['A' + c] = static_cast<int8_t>(10 + c);
    return t;
}();
int hexval(unsigned char c) { return HEX[c]; }

// A number token: [+-]? digits [. digits] | [+-]? . digits (also "5." and "-.5"). Its bytes are
// read once, as the tokenizer passes them: `scan` takes the longest run of that shape from `at`,
// and the token is a number when the run is all of it and holds a digit.
struct NumberScan {
    size_t end = 0;  // past the run
    size_t digits = 0, frac = 0;
    bool neg = false, dot = false;
    uint64_t m = 0;  // the digits as one integer, exact while there are at most 18
};

[[gnu::always_inline]] inline NumberScan scan_number(std::string_view t, size_t at) {
    NumberScan n;
    const char* p = t.data() + at;
    const char* const end = t.data() + t.size();
    if (p < end && (*p == '+' || *p == '-')) n.neg = *p++ == '-';
    auto digits = [&] {
        const char* const from = p;
        for (unsigned d; p < end && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p) n.m = n.m * 10 + d;
        return static_cast<size_t>(p - from);
    };
    n.digits = digits();
    if (p < end && *p == '.') {
        n.dot = true;
        ++p;
        n.frac = digits();
    }
    n.end = static_cast<size_t>(p - t.data());
    return n;
}

// The value of number token `t` (with its sign), scanned as `n`, into `o`.
void set_number(std::string_view t, const NumberScan& n, Operand& o) {
    const bool neg = n.neg;
    const size_t digits = n.digits, frac = n.frac;
    const uint64_t m = n.m;
    if (!n.dot && digits <= 18) {
        o.kind = Operand::Kind::Int;
        o.i = neg ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
        return;
    }
    std::string_view body = t.substr(neg || t[0] == '+' ? 1 : 0);
    if (!n.dot) {
        int64_t v = 0;
        auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
        (void)p;
        if (ec == std::errc()) {
            o.kind = Operand::Kind::Int;
            o.i = neg ? -v : v;
            return;
        }
    }
    o.kind = Operand::Kind::Real;
    // Few digits (content streams write "-333.333", "12.5"): the digits as an integer below 2^53
    // over an exact power of ten is one correctly rounded division, the same double as below.
    if (digits + frac <= 15) {
        static constexpr double TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        double v = static_cast<double>(m) / TEN[frac];
        o.r = neg ? -v : v;
        return;
    }
    // Both conversions round correctly; the general one takes what the short one refuses (values
    // out of range).
    double v = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec == std::errc() && end == body.data() + body.size()) {
        o.r = neg ? -v : v;
        return;
    }
    std::string tmp(body);
    if (!tmp.empty() && tmp[0] == '.') tmp.insert(tmp.begin(), '0');
    if (!tmp.empty() && tmp.back() == '.') tmp.pop_back();
    o.r = std::strtod(tmp.c_str(), nullptr);
    if (neg) o.r = -o.r;
}

struct Frame {
    bool dict;
    Operand value;
};

class Parser {
public:
    Parser(std::string_view s, const OperationFn* fn) : s_(s), fn_(fn) {}

    bool run() {
        while (true) {
            skip_ws();
            if (pos_ >= s_.size()) break;
            unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (!ends_token(c)) {  // most tokens: numbers and operators
                if (!regular()) return false;
            } else if (c == '<' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '<') {
                pos_ += 2;
                if (!open(true)) return false;
            } else if (c == '(' || c == '<') {  // a literal or a hex string
                Operand& o = fresh();
                o.kind = Operand::Kind::String;
                if (!(c == '(' ? read_string(o.s) : read_hex(o.s))) return false;
                push();
            } else if (c == '>') {
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '>') {
                    pos_ += 2;
                    if (!close(true)) return false;
                } else {
                    return false;
                }
            } else if (c == '[') {
                ++pos_;
                if (!open(false)) return false;
            } else if (c == ']') {
                ++pos_;
                if (!close(false)) return false;
            } else if (c == '/') {
                ++pos_;
                Operand& o = fresh();
                o.kind = Operand::Kind::Name;
                read_name(o.s);
                push();
            } else if (c == '{' || c == '}' || c == ')') {
                ++pos_;
                if (!keyword(std::string_view(&s_[pos_ - 1], 1))) return false;
            } else {
                return false;  // unreached: skip_ws leaves no white space or comment
            }
            if (bad_key_) return false;
        }
        return depth_ == 0 || cut_short();
    }

    // Whether the content ended inside a string, array or dictionary.
    bool cut() const { return cut_; }

private:
    // The content ends inside a token: a stream cut short, not malformed bytes.
    bool cut_short() {
        cut_ = true;
        return false;
    }

    void skip_ws() {
        while (pos_ < s_.size()) {
            unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (is_ws(c)) ++pos_;
            else if (c == '%') {
                while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
            } else break;
        }
    }

    bool read_string(std::string& out) {
        ++pos_;  // "("
        int depth = 1;
        while (pos_ < s_.size()) {
            // A run of plain bytes is copied at once.
            size_t plain = pos_;
            while (plain < s_.size() && s_[plain] != '\\' && s_[plain] != '(' && s_[plain] != ')') ++plain;
            out.append(s_.data() + pos_, plain - pos_);
            pos_ = plain;
            if (pos_ >= s_.size()) break;
            char c = s_[pos_++];
            if (c == '\\') {
                if (pos_ >= s_.size()) return cut_short();
                char e = s_[pos_++];
                switch (e) {
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case '\r':
                        if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
                        break;
                    case '\n': break;
                    default:
                        if (e >= '0' && e <= '7') {
                            int v = e - '0';
                            for (int k = 0; k < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++k)
                                v = v * 8 + (s_[pos_++] - '0');
                            out += static_cast<char>(v & 0xFF);
                        } else {
                            out += e;
                        }
                }
            } else if (c == '(') {
                ++depth;
                out += c;
            } else if (c == ')') {
                if (--depth == 0) return true;
                out += c;
            } else {
                out += c;
            }
        }
        return cut_short();
    }

    // `out` is empty: sized once for the digits up to the closing ">", which must come.
    bool read_hex(std::string& out) {
        ++pos_;  // "<"
        size_t end = s_.find('>', pos_);
        if (end == std::string_view::npos) return cut_short();
        out.resize((end - pos_ + 1) / 2);
        size_t n = 0;
        // Most hex strings are digits only: a pair at a time while they are.
        for (; pos_ + 1 < end; pos_ += 2) {
            const int a = hexval(static_cast<unsigned char>(s_[pos_])), b = hexval(static_cast<unsigned char>(s_[pos_ + 1]));
            if ((a | b) < 0) break;
            out[n++] = static_cast<char>((a << 4) | b);
        }
        int hi = -1;
        for (; pos_ < end; ++pos_) {
            unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (is_ws(c)) continue;
            int v = hexval(c);
            if (v < 0) return false;
            if (hi < 0) hi = v;
            else {
                out[n++] = static_cast<char>((hi << 4) | v);
                hi = -1;
            }
        }
        ++pos_;  // ">"
        if (hi >= 0) out[n++] = static_cast<char>(hi << 4);
        out.resize(n);
        return true;
    }

    void read_name(std::string& out) {
        while (pos_ < s_.size()) {
            unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (is_ws(c) || is_delim(c)) break;
            if (c == '#' && pos_ + 2 < s_.size() && hexval(s_[pos_ + 1]) >= 0 && hexval(s_[pos_ + 2]) >= 0) {
                out += static_cast<char>(hexval(s_[pos_ + 1]) * 16 + hexval(s_[pos_ + 2]));
                pos_ += 3;
                continue;
            }
            out += static_cast<char>(c);
            ++pos_;
        }
    }

    // Frames stay in `stack_` once opened, below `depth_` in use: their item buffers are reused by
    // the next array or dictionary at the same depth.
    bool open(bool dict) {
        if (depth_ >= limits::PDF_TOKEN_NESTING_MAX) return false;
        if (depth_ == stack_.size()) stack_.emplace_back();
        Frame& f = stack_[depth_++];
        f.dict = dict;
        f.value.kind = dict ? Operand::Kind::Dict : Operand::Kind::Array;
        f.value.items.clear();
        return true;
    }

    bool close(bool dict) {
        if (depth_ == 0 || stack_[depth_ - 1].dict != dict) return false;
        Frame& f = stack_[--depth_];
        Operand& v = fresh();
        v.kind = f.value.kind;
        v.items.swap(f.value.items);
        if (dict && v.items.size() % 2 != 0) v.items.pop_back();  // a key without a value
        push();
        return true;
    }

    // The operand being read, emptied. Operands are built in place and their slots reused from
    // operator to operator: a page's content has a great many. An operator's operand is read
    // straight into its slot; one inside an array or dictionary (or one past the cap) into `next_`.
    [[gnu::always_inline]] Operand& fresh() {
        Operand* o = &next_;
        if (depth_ == 0 && fn_ && live_ < limits::PDF_OPERAND_ITEMS_MAX) {
            if (live_ == operands_.size()) grow();
            o = &operands_[live_];
        }
        o->kind = Operand::Kind::Null;
        o->i = 0;
        o->r = 0;
        o->s.clear();
        o->items.clear();
        return *o;
    }

    [[gnu::noinline]] void grow() { operands_.emplace_back(); }

    // Adds the operand read to the innermost open container or to the operand list.
    void push() {
        if (depth_ != 0) {
            Frame& f = stack_[depth_ - 1];
            if (f.dict && f.value.items.size() % 2 == 0 && next_.kind != Operand::Kind::Name) {
                bad_key_ = true;
                return;
            }
            if (f.value.items.size() < limits::PDF_OPERAND_ITEMS_MAX) f.value.items.push_back(std::move(next_));
            return;
        }
        if (!fn_) return;
        if (live_ >= limits::PDF_OPERAND_ITEMS_MAX) return;
        ++live_;  // read into its slot by fresh()
    }

    // A token of regular bytes from `pos_` on: a number, most of them in drawings, read as its
    // end is looked for, or a keyword.
    bool regular() {
        const size_t start = pos_;
        const NumberScan n = scan_number(s_, start);
        size_t end = n.end;
        if (end >= s_.size() || ends_token(static_cast<unsigned char>(s_[end]))) {
            pos_ = end;
            if (n.digits + n.frac != 0) {
                set_number(s_.substr(start, end - start), n, fresh());
                push();
                return !bad_key_;
            }
        } else {
            while (end < s_.size() && !ends_token(static_cast<unsigned char>(s_[end]))) ++end;
            pos_ = end;
        }
        return keyword(s_.substr(start, end - start));
    }

    // A token that is no number: true, false, null or an operator.
    bool keyword(std::string_view t) {
        if (t == "true" || t == "false") {
            Operand& o = fresh();
            o.kind = Operand::Kind::Bool;
            o.i = t == "true";
        } else if (t == "null") {
            fresh();
        } else {
            if (depth_ != 0) return true;  // a keyword inside an array: ignored
            if (fn_) (*fn_)(t, std::span<Operand>(operands_.data(), live_));
            live_ = 0;
            return true;
        }
        push();
        return !bad_key_;
    }

    std::string_view s_;
    const OperationFn* fn_;
    size_t pos_ = 0;
    std::vector<Frame> stack_;
    size_t depth_ = 0;  // frames of `stack_` open
    std::vector<Operand> operands_;  // the first live_ are the operator's
    size_t live_ = 0;
    Operand next_;
    bool bad_key_ = false;
    bool cut_ = false;
};

bool delimited_at(std::string_view s, size_t i, size_t len) {
    bool before = i == 0 || is_ws(static_cast<unsigned char>(s[i - 1])) || is_delim(static_cast<unsigned char>(s[i - 1]));
    bool after = i + len >= s.size() || is_ws(static_cast<unsigned char>(s[i + len])) ||
                 is_delim(static_cast<unsigned char>(s[i + len]));
    return before && after;
}

// First delimited occurrence of `word` at or after `from`.
size_t find_delimited(std::string_view s, std::string_view word, size_t from) {
    for (size_t i = s.find(word, from); i != std::string_view::npos; i = s.find(word, i + 1))
        if (delimited_at(s, i, word.size())) return i;
    return std::string_view::npos;
}

// Remembers its last answer, so the forward scan over many "BI" without an end stays linear.
struct NextFinder {
    std::string_view s, word;
    size_t last_from = std::string_view::npos, last_found = std::string_view::npos;
    size_t find(size_t from) {
        if (last_from != std::string_view::npos && from >= last_from &&
            (last_found == std::string_view::npos || from <= last_found))
            return last_found;
        last_from = from;
        last_found = find_delimited(s, word, from);
        return last_found;
    }
};

bool has_delimited(std::string_view s, std::string_view word) {
    return find_delimited(s, word, 0) != std::string_view::npos;
}

std::optional<uint64_t> inline_int(std::string_view dict, std::string_view key) {
    size_t k = find_delimited(dict, key, 0);
    if (k == std::string_view::npos) return std::nullopt;
    size_t i = k + key.size();
    while (i < dict.size() && !(dict[i] >= '0' && dict[i] <= '9')) ++i;
    if (i >= dict.size()) return std::nullopt;
    uint64_t v = 0;
    while (i < dict.size() && dict[i] >= '0' && dict[i] <= '9') {
        if (v > (UINT64_MAX - 9) / 10) return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(dict[i] - '0');
        ++i;
    }
    return v;
}

// The end (exclusive) of the data of an inline image whose dictionary is `dict` and whose data
// starts at `j`, when computable without a filter.
std::optional<size_t> data_end(std::string_view s, std::string_view dict, size_t j) {
    if (has_delimited(dict, "/F") || has_delimited(dict, "/Filter")) return std::nullopt;
    auto w = inline_int(dict, "/W"), h = inline_int(dict, "/H");
    if (!w || !h) return std::nullopt;
    uint64_t bits = 0, comps = 0;
    if (has_delimited(dict, "/IM")) {
        bits = 1;
        comps = 1;
    } else {
        auto bpc = inline_int(dict, "/BPC");
        if (!bpc) return std::nullopt;
        bits = *bpc;
        if (has_delimited(dict, "/I") || has_delimited(dict, "/Indexed")) return std::nullopt;
        if (has_delimited(dict, "/CMYK")) comps = 4;
        else if (has_delimited(dict, "/RGB")) comps = 3;
        else if (has_delimited(dict, "/G")) comps = 1;
        else return std::nullopt;
    }
    uint64_t bits_per_row = 0, total = 0, per_pixel = 0;
    if (__builtin_mul_overflow(comps, bits, &per_pixel) || __builtin_mul_overflow(*w, per_pixel, &bits_per_row) || bits_per_row > UINT64_MAX - 7)
        return std::nullopt;
    uint64_t row = (bits_per_row + 7) / 8;
    if (__builtin_mul_overflow(row, *h, &total) || total > UINT64_MAX - j) return std::nullopt;
    total += j;
    if (total > s.size()) return std::nullopt;
    return static_cast<size_t>(total);
}

}  // namespace

bool tokenize(std::string_view content, const OperationFn& fn, bool* cut) {
    Parser p(content, &fn);
    const bool ok = p.run();
    if (cut) *cut = p.cut();
    return ok;
}

bool valid(std::string_view content) { return Parser(content, nullptr).run(); }

std::string cut_inline_images(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    NextFinder ids{s, "ID"}, eis{s, "EI"}, eis_after_data{s, "EI"};
    size_t i = 0;
    while (i < s.size()) {
        // Everything up to the next "BI" is copied as it is.
        const size_t bi = text::append_until(out, s, i, "BI");
        if (bi == std::string_view::npos) break;
        i = bi;
        if (!delimited_at(s, i, 2)) {
            out += s[i++];
            continue;
        }
        size_t id = ids.find(i);
        if (id == std::string_view::npos) {
            out += s[i++];
            continue;
        }
        size_t j = id + 3;
        std::string_view dict = s.substr(i, std::min(j, s.size()) - i);
        size_t from = std::min(j, s.size());
        std::optional<size_t> end;
        if (dict.size() <= limits::PDF_INLINE_IMAGE_DICT_MAX_BYTES) end = data_end(s, dict, from);
        if (end) {
            size_t ei = eis_after_data.find(*end);
            if (ei != std::string_view::npos) {
                i = ei + 2;
                continue;
            }
        }
        size_t ei = eis.find(from);
        if (ei == std::string_view::npos) {
            out += s[i++];
            continue;
        }
        i = ei + 2;
    }
    return out;
}

}  // namespace brevora::pdf::content
