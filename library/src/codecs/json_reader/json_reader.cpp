// The parser: one loop over the input with an explicit stack of open containers. Finished values
// wait on a value stack until their container closes; then they move, as one run, into the arena.
#include "codecs/json_reader/json_reader.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <fmt/format.h>

#include "base/core_limits.h"
#include "runtime/budgets.h"
#include "runtime/kept_memory.h"
#include "codecs/byte_scan.h"
#include "codecs/json_reader/closing_quote.h"
#include "codecs/json_reader/key_index.h"
#include "codecs/json_reader/tree.h"
#include "codecs/unicode.h"
#include "base/ascii.h"

namespace brevora::json_reader {

namespace {

// The storage of a small document this thread dropped, emptied, for the next parse on the thread:
// a run of small documents then reuses one storage instead of allocating its blocks afresh each
// time. Held by pointer and freed by its thread's exit (thread_exit.h says why this is no
// thread_local object), its room taken from the process's budget for kept memory; a larger one is
// freed at once, so that no thread holds a large document's tree for good.
struct SpareStorage {
    std::unique_ptr<Document::Storage> storage;
};
thread_local SpareStorage* t_spare = nullptr;

std::unique_ptr<Document::Storage> take_storage() {
    if (!t_spare || !t_spare->storage) return std::make_unique<Document::Storage>();
    return std::move(t_spare->storage);
}

void keep_storage(std::unique_ptr<Document::Storage> s) noexcept {
    if (!s) return;
    if (s->capacity_bytes() >= runtime::budgets::LARGE_CALL_MIN_BYTES) runtime::kept_memory::note_large();
    if (s->capacity_bytes() > runtime::budgets::KEPT_BUFFER_MAX_BYTES) return;
    SpareStorage* spare = runtime::kept_memory::store_for_thread<SpareStorage, runtime::budgets::KEPT_BUFFER_MAX_BYTES>(t_spare);
    if (!spare || spare->storage) return;
    s->clear();
    spare->storage = std::move(s);
}

}  // namespace

Document::Document() : s_(take_storage()) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&& other) noexcept {
    if (this == &other) return *this;
    keep_storage(std::move(s_));
    s_ = std::move(other.s_);
    return *this;
}
Document::~Document() { keep_storage(std::move(s_)); }
Value Document::root() const { return Value(&s_->root); }

std::string ParseError::description() const { return fmt::format("{} at line {} column {}", what, line, column); }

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

// Where a string with escapes is decoded: room in the document made large enough beforehand, or
// nowhere, for a string that never closes and is read for its error only.
struct TextRoom {
    char* at;
    char* limit;  // the end of the room
    void put(char c) { *at++ = c; }
    void put(const unsigned char* from, size_t n) {
        std::memcpy(at, from, n);
        at += n;
    }
    void put_code_point(char32_t cp) { at += unicode::encode_utf8(at, cp); }
};
struct NoText {
    void put(char) {}
    void put(const unsigned char*, size_t) {}
    void put_code_point(char32_t) {}
};

// The byte a two-character escape "\{e}" stands for, or -1 when `e` starts none ("u" included).
constexpr std::array<signed char, 256> SINGLE_ESCAPES = [] {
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

}  // namespace

struct Parser {
    const unsigned char* begin = nullptr;
    const unsigned char* p = nullptr;
    const unsigned char* end = nullptr;
    Document doc;
    std::vector<Node> values;
    FrameStack frames;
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
    // it are passed in one step, reading eight bytes at a time.
    [[gnu::always_inline]] static const unsigned char* skip_ws(const unsigned char* q, const unsigned char* end) {
        if (end - q > 9) {
            if (*q > ' ') return q;  // a token right away, as after most values
            // A line break and an indent of less than eight spaces before a token, as most lines
            // of indented text start, in one step.
            if (*q == '\n') {
                uint64_t word;
                std::memcpy(&word, q + 1, 8);
                word ^= 0x2020202020202020ULL;
                if (word != 0) {
                    const unsigned char* token = q + 1;
                    if constexpr (std::endian::native == std::endian::little) token += __builtin_ctzll(word) / 8;
                    else token += __builtin_clzll(word) / 8;
                    if (*token > ' ') return token;
                }
            }
        }
        while (q < end) {
            const unsigned char c = *q;
            if (c > ' ') break;
            if ((c == ' ' || c == '\n') && end - q > 8) {
                uint64_t word;
                std::memcpy(&word, q + 1, 8);
                word ^= 0x2020202020202020ULL;  // zero bytes where the spaces are
                if constexpr (std::endian::native == std::endian::little)
                    q += 1 + (word == 0 ? 8 : __builtin_ctzll(word) / 8);
                else
                    q += 1 + (word == 0 ? 8 : __builtin_clzll(word) / 8);
                continue;
            }
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
            ++q;
        }
        return q;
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
    // here; any other number, and every error, is read from the start by number().
    [[gnu::always_inline]] bool short_integer(Node& out) {
        const unsigned char* q = p + (*p == '-');
        const unsigned char* const first = q;
        const unsigned char* const stop = end - q > 18 ? q + 18 : end;
        uint64_t mag = 0;
        if (q < end && *q != '0')
            while (q < stop && ascii_is_digit(*q)) mag = mag * 10 + static_cast<uint64_t>(*q++ - '0');
        if (q == first || (q < end && (ascii_is_digit(*q) || *q == '.' || *q == 'e' || *q == 'E'))) return number(out);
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

    bool number(Node& out) {
        const unsigned char* start = p;
        bool negative = false;
        if (*p == '-') {
            negative = true;
            ++p;
        }
        if (p >= end) return fail("EOF while parsing a value", end);
        if (!ascii_is_digit(*p)) return fail("invalid number", p);
        const unsigned char* int_begin = p;
        uint64_t mag = 0;  // of the first 19 digits, as many as always fit 64 bits
        if (*p == '0') {
            ++p;
            if (p < end && ascii_is_digit(*p)) return fail("invalid number", p);
        } else {
            // Digits are read through a local pointer: p itself would be stored at every byte.
            const unsigned char* q = p;
            const unsigned char* fit_end = end - q > 19 ? q + 19 : end;
            while (q < fit_end && ascii_is_digit(*q)) mag = mag * 10 + static_cast<uint64_t>(*q++ - '0');
            p = skip_digits(q);
        }
        const unsigned char* int_end = p;
        const unsigned char* frac_begin = nullptr;
        const unsigned char* frac_end = nullptr;
        bool is_double = false;
        if (p < end && *p == '.') {
            ++p;
            if (p >= end) return fail("EOF while parsing a value", end);
            if (!ascii_is_digit(*p)) return fail("invalid number", p);
            frac_begin = p;
            p = skip_digits(p);
            frac_end = p;
            is_double = true;
        }
        int64_t exp = 0;
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            bool exp_negative = false;
            if (p < end && (*p == '+' || *p == '-')) {
                exp_negative = *p == '-';
                ++p;
            }
            if (p >= end) return fail("EOF while parsing a value", end);
            if (!ascii_is_digit(*p)) return fail("invalid number", p);
            while (p < end && ascii_is_digit(*p)) {
                if (exp < 1000000000) exp = exp * 10 + (*p - '0');  // saturates far beyond any double
                ++p;
            }
            if (exp_negative) exp = -exp;
            is_double = true;
        }
        out.len = 0;
        if (!is_double) {
            size_t digits = static_cast<size_t>(int_end - int_begin);
            if (digits <= 20) {
                bool fits = true;
                if (digits == 20) {
                    const auto d = static_cast<uint64_t>(int_begin[19] - '0');
                    if (mag > (UINT64_MAX - d) / 10) fits = false;
                    else mag = mag * 10 + d;
                }
                if (fits && (!negative || mag == 0)) {  // "-0" is the integer 0
                    out.kind = Kind::Unsigned;
                    out.u = mag;
                    return true;
                }
                if (fits && mag <= uint64_t{1} << 63) {
                    out.kind = Kind::Signed;
                    out.i = mag == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(mag);
                    return true;
                }
            }
        }
        double d = 0;
        auto res = std::from_chars(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(p), d,
                                   std::chars_format::general);
        if (res.ec == std::errc::result_out_of_range) {
            // Too large or too small: the power of ten of the first significant digit decides.
            int64_t power = 0;
            bool found = false;
            for (const unsigned char* q = int_begin; q < int_end && !found; ++q)
                if (*q != '0') {
                    power = int_end - q;
                    found = true;
                }
            if (!found && frac_begin)
                for (const unsigned char* q = frac_begin; q < frac_end && !found; ++q)
                    if (*q != '0') {
                        power = -(q - frac_begin);
                        found = true;
                    }
            if (found && power + exp > 0) return fail("number out of range", start);
            d = negative ? -0.0 : 0.0;
        } else if (res.ec != std::errc() || res.ptr != reinterpret_cast<const char*>(p)) {
            return fail("invalid number", start);
        }
        out.kind = Kind::Double;
        out.d = d;
        return true;
    }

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
        if (q < end && *q == '\\' && end - q >= 3 && q[2] == '"' && single_escape(q[1]) >= 0)
            ok = finish_single_escape(out, run, open, single_escape(q[1]));
        else
            ok = string_rest(out, run, open);
        q = p;
        return ok;
    }

    // p is at the first byte of the string's text that is not plain (or at the end).
    [[gnu::noinline]] bool string_rest(Node& out, const unsigned char* run, const unsigned char* open) {
        for (;;) {
            if (p >= end) return fail("EOF while parsing a string", end);
            const unsigned char c = *p;
            if (c == '"') return finish_view(p, out, run, open);
            if (c == '\\') {
                if (end - p >= 3 && p[2] == '"')
                    if (const int e = single_escape(p[1]); e >= 0) return finish_single_escape(out, run, open, e);
                return escaped_string(out, run);
            }
            if (c < 0x20) return fail("control character in string", p);
            const size_t n = utf8_sequence(p, end);
            if (n == 0) return fail("invalid UTF-8", p);
            p += n;
            p = skip_json_plain(p, end);
        }
    }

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

    // p is at the backslash of an escape that decodes to `decoded`, right before the closing quote.
    bool finish_single_escape(Node& out, const unsigned char* run, const unsigned char* open, int decoded) {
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
    // quote first: a notebook's code has an escape every line, where each pass stops.
    bool escaped_string(Node& out, const unsigned char* run) {
        if (static_cast<size_t>(end - run) <= limits::JSON_ONE_PASS_STRING_ROOM) return escaped_string_in(out, run, end);
        const unsigned char* const close = closing_quote(p, end);
        if (close >= end) {
            NoText none;
            return decode_escaped(none) && fail("EOF while parsing a string", end);  // (it cannot close)
        }
        return escaped_string_in(out, run, close);
    }

    // escaped_string's decoding into room for the text from `run` up to `last`, a bound of its
    // closing quote.
    bool escaped_string_in(Node& out, const unsigned char* run, const unsigned char* last) {
        const unsigned char* open = run - 1;
        const size_t room = static_cast<size_t>(last - run);
        BlockArena<char>& chars = store().chars;
        char* const dst = chars.allocate(room);  // room > 0: it holds the escape at p
        TextRoom text{dst, dst + room};
        text.put(run, static_cast<size_t>(p - run));
        if (!decode_escaped(text)) {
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

    // Decodes from p up to and past the closing quote.
    template <typename Text>
    bool decode_escaped(Text& text) {
        while (p < end) {
            unsigned char c = *p;
            if (c == '"') {
                ++p;
                return true;
            }
            if (c == '\\') {
                if (!escape(text)) return false;
                continue;
            }
            if (c < 0x20) return fail("control character in string", p);
            if constexpr (std::is_same_v<Text, TextRoom>) {
                if (c < 0x80 && copy_json_plain(p, end, text.at, text.limit)) continue;
            }
            const unsigned char* from = p;
            if (c < 0x80) {
                ++p;
            } else {
                size_t n = utf8_sequence(p, end);
                if (n == 0) return fail("invalid UTF-8", p);
                p += n;
            }
            // Copy the plain run up to the next quote or escape in one go.
            p = skip_json_plain(p, end);
            text.put(from, static_cast<size_t>(p - from));
        }
        return fail("EOF while parsing a string", end);
    }


    // Four hex digits after "\u" at p; -1 after reporting the error.
    long hex4() {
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
    bool escape(Text& text) {
        ++p;  // the backslash
        if (p >= end) return fail("EOF while parsing a string", end);
        unsigned char e = *p;
        if (const int c = single_escape(e); c >= 0) {
            text.put(static_cast<char>(c));
            ++p;
            return true;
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
                    text.put_code_point(static_cast<char32_t>(0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00)));
                    return true;
                }
                p = save;  // the second escape is read on its own
            }
            text.put_code_point(0xFFFD);
            return true;
        }
        if (cp >= 0xDC00 && cp <= 0xDFFF) cp = 0xFFFD;
        text.put_code_point(static_cast<char32_t>(cp));
        return true;
    }

    // Moves the open container's values into the arena and leaves the container on the value stack.
    [[gnu::always_inline]] void close_container() {
        const Frame f = frames.back();
        frames.pop_back();
        Node* const first = values.data() + f.base;
        size_t count = values.size() - f.base;
        Node n{};
        if (f.object) {
            const size_t entries = index.fold_repeats(first, count / 2);
            count = entries * 2;
            n.kind = Kind::Object;
            n.len = static_cast<uint32_t>(entries);
        } else {
            n.kind = Kind::Array;
            n.len = static_cast<uint32_t>(count);
        }
        if (count == 0) {
            n.children = nullptr;
            values.push_back(n);
        } else if (frames.empty()) {
            close_root(n, count);
        } else {
            Node* run = store().nodes.allocate(count);
            copy_nodes(run, first, count);
            n.children = run;
            *first = n;
            values.resize(f.base + 1);
        }
    }

    // The root's children are the whole value stack: the document takes it over instead of copying
    // it (a big top-level object costs one array, not two).
    [[gnu::noinline]] void close_root(Node n, size_t count) {
        values.resize(count);
        store().root_children.swap(values);  // the stack takes the old buffer, for a reused parser
        values.clear();
        n.children = store().root_children.data();
        values.push_back(n);
    }

    // Copies a container's children: most are a few, copied here rather than through memcpy.
    static void copy_nodes(Node* to, const Node* from, size_t count) {
        if (count > 8) {
            std::memcpy(static_cast<void*>(to), from, count * sizeof(Node));
            return;
        }
        for (size_t i = 0; i < count; ++i) to[i] = from[i];
    }

    template <bool elements>
    [[gnu::always_inline]] bool open_container(const unsigned char*& q, bool object) {
        if (frames.size() >= limits::JSON_MAX_DEPTH) return fail("recursion limit exceeded", q);
        frames.push_back(Frame{values.size(), object});
        if (elements && frames.size() == 1 && !object) {
            node_mark = store().nodes.mark();
            char_mark = store().chars.mark();
        }
        ++q;
        return true;
    }

    bool members_full(const Frame& f) const {
        size_t count = values.size() - f.base;
        return (f.object ? count / 2 : count) >= limits::JSON_MAX_MEMBERS;
    }

    // A value next, with white space before it or without (skipped already), or what follows a value.
    enum class Next { Value, ValueHere, AfterValue };

    // Reads a key and its colon; q is at the opening quote. `next` tells whether white space may
    // come before the value.
    [[gnu::always_inline]] bool key(const unsigned char*& q, const unsigned char* end, Next& next) {
        Node k{};
        if (!string(q, end, k)) return false;
        values.push_back(k);
        q = skip_ws(q, end);
        if (q >= end) return fail("EOF while parsing an object", end);
        if (*q != ':') return fail("expected ':'", q);
        ++q;
        next = Next::Value;
        if (end - q >= 2 && q[0] == ' ' && q[1] > ' ') {  // the one space most colons have after them
            ++q;
            next = Next::ValueHere;
        }
        return true;
    }

    // Reads the text. With `elements`, each element of a root array goes to on_element as soon as it
    // is read: a parse without them is compiled without that test after every value.
    bool run() { return on_element ? run<true>() : run<false>(); }

    template <bool elements>
    bool run() {
        values.reserve(64);
        // The position and the end, in registers (see string()).
        const unsigned char* q = p;
        const unsigned char* const end = this->end;
        Next next = Next::Value;
        for (;;) {
            if (next != Next::AfterValue) {
                if (next == Next::Value) q = skip_ws(q, end);
                if (q >= end) return fail("EOF while parsing a value", end);
                unsigned char c = *q;
                Node v{};
                if (c == '"') {
                    if (!string(q, end, v)) return false;
                    values.push_back(v);
                    next = Next::AfterValue;
                    continue;
                }
                if (c == '{' || c == '[') {
                    const bool object = c == '{';
                    if (!open_container<elements>(q, object)) return false;
                    q = skip_ws(q, end);
                    if (q >= end) return fail(object ? "EOF while parsing an object" : "EOF while parsing a list", end);
                    if (*q == (object ? '}' : ']')) {
                        ++q;
                        close_container();
                        next = Next::AfterValue;
                        continue;
                    }
                    if (!object) {
                        next = Next::ValueHere;  // its first item
                        continue;
                    }
                    if (*q != '"') return fail("key must be a string", q);
                    if (!key(q, end, next)) return false;
                    continue;  // its value
                }
                bool ok;
                p = q;
                if (c == '-' || ascii_is_digit(c)) ok = short_integer(v);
                else if (c == 't') ok = literal("true", Kind::True, v);
                else if (c == 'f') ok = literal("false", Kind::False, v);
                else if (c == 'n') ok = literal("null", Kind::Null, v);
                else return fail("expected value", q);
                if (!ok) return false;
                q = p;
                values.push_back(v);
                next = Next::AfterValue;
                continue;
            }
            // After a value: inside a container, a separator or the close; at the top, the end.
            if (elements && frames.size() == 1 && !frames[0].object && values.size() > frames[0].base) {
                (*on_element)(Value(&values.back()));
                values.pop_back();
                store().nodes.rewind(node_mark);
                store().chars.rewind(char_mark);
            }
            q = skip_ws(q, end);
            if (frames.empty()) {
                if (q < end) return fail("trailing characters", q);
                store().root = values.back();
                p = q;
                return true;
            }
            const Frame& f = frames.back();
            const bool object = f.object;
            if (q >= end) return fail(object ? "EOF while parsing an object" : "EOF while parsing a list", end);
            if (*q == ',') {
                if (can_fill && members_full(f)) return fail("too many members", q);
                ++q;
                q = skip_ws(q, end);
                if (object) {
                    if (q >= end) return fail("EOF while parsing an object", end);
                    if (*q == '}') return fail("trailing comma", q);
                    if (*q != '"') return fail("key must be a string", q);
                    if (!key(q, end, next)) return false;
                } else {
                    if (q < end && *q == ']') return fail("trailing comma", q);
                    next = Next::ValueHere;
                }
                continue;
            }
            if (*q == (object ? '}' : ']')) {
                ++q;
                close_container();
                continue;
            }
            return fail(object ? "expected ',' or '}'" : "expected ',' or ']'", q);
        }
    }
};

namespace {

ParseResult finish(Parser& parser) {
    ParseResult r;
    if (parser.run()) r.document.emplace(std::move(parser.doc));
    else r.error = std::move(parser.err);
    return r;
}

}  // namespace

ParseResult parse(std::string_view text) {
    Parser parser(text);
    return finish(parser);
}

ParseResult parse_elements(std::string_view text, const std::function<void(Value)>& on_element) {
    Parser parser(text);
    parser.on_element = &on_element;
    return finish(parser);
}

ParseResult parse_owned(std::string text) {
    Parser parser(std::move(text));
    return finish(parser);
}

Reader::Reader() : parser_(std::make_unique<Parser>(std::string_view())) {}
Reader::~Reader() = default;

std::optional<Value> Reader::read(std::string_view text) {
    parser_->reset(text);
    if (!parser_->run()) return std::nullopt;
    return parser_->doc.root();
}

const ParseError& Reader::error() const { return parser_->err; }

}  // namespace brevora::json_reader
