// The parser's state and the token readers its loop inlines (white space, literals, short
// integers, strings without escapes). Other numbers are read in number.cpp, strings with escapes or
// non-ASCII text in string_scan.cpp, and the loop over the text is json_reader.cpp's.
#pragma once

#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/core_limits.h"
#include "codecs/string_kernels.h"
#include "codecs/json_reader/json_reader.h"
#include "codecs/json_reader/key_index.h"
#include "codecs/json_reader/tree.h"

namespace brevora::json_reader {

namespace detail {

// The byte a two-character escape "\{e}" stands for, or -1 when `e` starts none ("u" included).
inline constexpr std::array<signed char, 256> SINGLE_ESCAPES = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    for (auto [e, c] : {std::pair{'"', '"'}, {'\\', '\\'}, {'/', '/'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                        {'r', '\r'}, {'t', '\t'}})
        t[static_cast<unsigned char>(e)] = static_cast<signed char>(c);
    return t;
}();
inline int single_escape(unsigned char e) { return SINGLE_ESCAPES[e]; }

struct Frame {
    size_t base;  // value stack size when the container opened
    bool object;
};

// The open containers. The depth limit bounds them, so room for all is taken once per parser,
// on the heap: a parse costs no more machine stack however deep its input nests.
class FrameStack {
public:
    FrameStack() : items_(new Frame[limits::JSON_MAX_DEPTH]) {}
    bool empty() const { return n_ == 0; }
    size_t size() const { return n_; }
    const Frame& operator[](size_t i) const { return items_[i]; }
    const Frame& back() const { return items_[n_ - 1]; }
    void push_back(Frame f) { items_[n_++] = f; }  // below the limit, as open_container checks
    void pop_back() { --n_; }
    void clear() { n_ = 0; }

private:
    std::unique_ptr<Frame[]> items_;
    size_t n_ = 0;
};

}  // namespace detail

struct Parser {
    const unsigned char* begin = nullptr;
    const unsigned char* p = nullptr;
    const unsigned char* end = nullptr;
    Document doc;
    std::vector<Node> values;
    detail::FrameStack frames;
    KeyIndex index;
    const std::function<void(Value)>* on_element = nullptr;  // set: elements of a root array go there
    // Whether the text is long enough to fill a container: a member and its comma take two bytes.
    bool can_fill = false;
    BlockArena<Node>::Mark node_mark{};
    BlockArena<char>::Mark char_mark{};
    ParseError err;
    bool failed = false;

    // The value stack starts in the room a kept storage's children array had (the root's children
    // are handed back there when it closes).
    explicit Parser(std::string_view text) {
        values.swap(store().root_children);
        set_text(text);
    }
    explicit Parser(std::string&& text) {
        values.swap(store().root_children);
        doc.s_->owned_text = std::move(text);
        set_text(doc.s_->owned_text);
    }

    // Makes the parser ready for another text, keeping its buffers and its document's storage.
    void reset(std::string_view text) {
        set_text(text);
        values.clear();
        frames.clear();
        failed = false;
        err = ParseError{};
        store().nodes.clear();
        store().chars.clear();
        store().root = Node{};
        store().root_children.clear();
    }

    void set_text(std::string_view text) {
        begin = reinterpret_cast<const unsigned char*>(text.data());
        p = begin;
        end = begin + text.size();
        can_fill = text.size() / 2 >= limits::JSON_MAX_MEMBERS;
    }

    Document::Storage& store() { return *doc.s_; }

    [[gnu::cold, gnu::noinline]] bool fail(const char* what, const unsigned char* at) {
        failed = true;
        err.what = what;
        err.offset = static_cast<uint64_t>(at - begin);
        uint64_t line = 1;
        const unsigned char* line_start = begin;
        for (const unsigned char* q = begin; q < at; ++q) {
            if (*q == '\n') {
                ++line;
                line_start = q + 1;
            }
        }
        uint64_t column = 1;
        for (const unsigned char* q = line_start; q < at; ++q)
            if ((*q & 0xC0) != 0x80) ++column;
        err.line = line;
        err.column = column;
        return false;
    }

    // Where the white space from q ends. Indented text puts a line break and a run of spaces before
    // most tokens, and a space after each colon: a space or line break and the run of spaces after
    // it are passed in one step, an indent of up to fifteen spaces with one look at sixteen bytes.
    [[gnu::always_inline]] static const unsigned char* skip_ws(const unsigned char* q, const unsigned char* end) {
        if (end - q > 17) {
            if (*q > ' ') return q;  // a token right away, as after most values
            if (*q == '\n' || *q == ' ') {
                q += 1 + leading_spaces16(q + 1);
                if (*q > ' ') return q;
            }
        }
        if (q >= end || *q > ' ') return q;
        for (;;) {
            const unsigned char c = *q;
            if (c == ' ' || c == '\n') q = skip_spaces(q + 1, end);
            else if (c == '\r' || c == '\t') ++q;
            else return q;
            if (q >= end || *q > ' ') return q;
        }
    }

    bool literal(std::string_view word, Kind kind, Node& out) {
        for (size_t k = 0; k < word.size(); ++k) {
            if (p + k >= end) return fail("EOF while parsing a value", end);
            if (p[k] != static_cast<unsigned char>(word[k])) return fail("invalid literal", p + k);
        }
        p += word.size();
        out.kind = kind;
        out.len = 0;
        out.u = 0;
        return true;
    }

    const unsigned char* skip_digits(const unsigned char* q) const {
        while (q < end && ascii_is_digit(*q)) ++q;
        return q;
    }

    // An integer of up to 18 digits (a magnitude both signs hold), as most numbers are, is read
    // here, and a fraction or exponent after one goes on from it in number_past_integer(); any
    // other number, and every error, is read from the start by number().
    [[gnu::always_inline]] bool short_integer(Node& out) {
        const unsigned char* q = p + (*p == '-');
        const unsigned char* const first = q;
        const unsigned char* const stop = end - q > 18 ? q + 18 : end;
        uint64_t mag = 0;
        if (q < end && *q != '0')
            while (q < stop && ascii_is_digit(*q)) mag = mag * 10 + static_cast<uint64_t>(*q++ - '0');
        if (q == first || (q < end && ascii_is_digit(*q))) return number(out);
        if (q < end && (*q == '.' || *q == 'e' || *q == 'E')) {
            const unsigned char* const start = p;
            p = q;
            return number_past_integer(out, start, *start == '-', first, mag);
        }
        out.len = 0;
        if (*p == '-') {
            out.kind = Kind::Signed;
            out.i = -static_cast<int64_t>(mag);
        } else {
            out.kind = Kind::Unsigned;
            out.u = mag;
        }
        p = q;
        return true;
    }

    // Any number but a short integer, and every error in one, read from its start (number.cpp).
    bool number(Node& out);
    // The rest of a number from its integer part's end at p: `start` where it starts (its sign),
    // `int_begin` where its digits do, `mag` the value of their first 19 at most.
    bool number_past_integer(Node& out, const unsigned char* start, bool negative, const unsigned char* int_begin,
                             uint64_t mag);

    // At the opening quote at q, which is left past the closing one. Unescaped strings stay views
    // of the input. A string of plain bytes, or one that ends in its only escape (as a notebook's
    // lines end in "\n", decoded straight into the document), is read here; any other goes on in
    // string_rest. run() keeps the position in a register (a store into the tree could alias the
    // member): p is set from q for the functions that read it, and q from p after them.
    [[gnu::always_inline]] bool string(const unsigned char*& q, const unsigned char* end, Node& out) {
        const unsigned char* open = q;
        const unsigned char* run = q + 1;
        q = skip_json_plain(run, end);
        if (q < end && *q == '"') return finish_view(q, out, run, open);
        bool ok;
        p = q;
        if (q < end && *q == '\\' && end - q >= 3 && q[2] == '"' && detail::single_escape(q[1]) >= 0)
            ok = finish_single_escape(out, run, open, detail::single_escape(q[1]));
        else
            ok = string_rest(out, run, open);
        q = p;
        return ok;
    }

    // Strings that hold an escape or a byte outside printable ASCII (string_scan.cpp).
    [[gnu::noinline]] bool string_rest(Node& out, const unsigned char* run, const unsigned char* open);
    bool finish_single_escape(Node& out, const unsigned char* run, const unsigned char* open, int decoded);
    bool escaped_string(Node& out, const unsigned char* run);
    template <bool exact>
    bool escaped_string_in(Node& out, const unsigned char* run, size_t room);
    template <typename Text>
    bool decode_escaped(Text& text);
    long hex4();
    template <typename Text>
    bool escape(Text& text);

    // q is at the closing quote.
    [[gnu::always_inline]] bool finish_view(const unsigned char*& q, Node& out, const unsigned char* run,
                                            const unsigned char* open) {
        size_t len = static_cast<size_t>(q - run);
        if (len > limits::JSON_MAX_STRING_BYTES) return fail("string too long", open);
        out.kind = Kind::String;
        out.str = reinterpret_cast<const char*>(run);
        out.len = static_cast<uint32_t>(len);
        ++q;
        return true;
    }

    // Containers and the loop over the text (json_reader.cpp).
    [[gnu::always_inline]] inline void close_container();
    [[gnu::noinline]] void close_root(Node n, size_t count);
    static void copy_nodes(Node* to, const Node* from, size_t count);
    template <bool elements>
    [[gnu::always_inline]] inline bool open_container(const unsigned char*& q, bool object);

    bool members_full(const detail::Frame& f) const {
        size_t count = values.size() - f.base;
        return (f.object ? count / 2 : count) >= limits::JSON_MAX_MEMBERS;
    }

    // A value next, with white space before it or without (skipped already), or what follows a value.
    enum class Next { Value, ValueHere, AfterValue };

    [[gnu::always_inline]] inline bool key(const unsigned char*& q, const unsigned char* end, Next& next);

    // Reads the text. With `elements`, each element of a root array goes to on_element as soon as it
    // is read: a parse without them is compiled without that test after every value.
    bool run() { return on_element ? run<true>() : run<false>(); }

    template <bool elements>
    bool run();
};

}  // namespace brevora::json_reader
