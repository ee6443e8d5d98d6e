// A JSON reader (RFC 8259) into one arena tree, and the writers that go with it: number text and
// compact JSON.
//
// The parser keeps an explicit stack, so the input never drives recursion; it refuses arrays and
// objects nested deeper than JSON_MAX_DEPTH. Strings are views of the input unless they hold
// escapes (then they are decoded into the document). Numbers keep their kind: an integer that fits
// 64 bits is unsigned (non-negative, "-0" included) or signed; anything with a fraction or an
// exponent, and any integer beyond 64 bits, is a double. Objects keep their keys in the order of
// first appearance; a repeated key keeps that place and takes the last value (found through an
// index, so n keys cost O(n) whatever their spelling). A \u escape naming a lone surrogate reads as
// U+FFFD, so every string of the tree is valid UTF-8.
//
// Errors are described as "{what} at line {L} column {C}": lines count LF from 1, columns count
// characters from 1 at the offending character, or just past the last one at the end of input.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::json_reader {

enum class Kind : uint8_t { Null, False, True, Unsigned, Signed, Double, String, Array, Object };

// The arena's record of one value: 16 bytes. Read it through Value.
struct Node {
    union {
        uint64_t u;
        int64_t i;
        double d;
        const char* str;       // String: its bytes; Double written as its own text: that text
        const Node* children;  // Array: `len` elements; Object: `len` pairs of key node, value node
    };
    // String: bytes; Array: elements; Object: entries; Double: the places it was written with past
    // the point, its trailing zeros dropped (0 with none or past 22), where its shortest digits mostly end
    uint32_t len;
    Kind kind;
    // Double: written as its own text (see Parser::number), so `str` and `len` hold that text in
    // place of the value; set only on doubles, so read only on them.
    bool as_written;
};

// A borrowed handle to a value of a Document; valid while the document lives. Accessors of the
// wrong kind return a neutral value (0, "", an empty container) instead of failing.
class Value {
public:
    Value() = default;
    explicit Value(const Node* n) : n_(n) {}

    Kind kind() const { return n_ ? n_->kind : Kind::Null; }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_bool() const { return kind() == Kind::False || kind() == Kind::True; }
    bool is_number() const { return kind() == Kind::Unsigned || kind() == Kind::Signed || kind() == Kind::Double; }
    bool is_string() const { return kind() == Kind::String; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_object() const { return kind() == Kind::Object; }
    bool is_container() const { return is_array() || is_object(); }

    bool as_bool() const { return kind() == Kind::True; }
    uint64_t as_unsigned() const;
    int64_t as_signed() const;
    double as_double() const;  // any number, converted
    // Double: where the writer starts its search for the shortest digits (see Node::len).
    size_t places_guess() const { return kind() == Kind::Double && !n_->as_written ? n_->len : 0; }
    // Double: its text as written, when that is the text it is written back as (else empty).
    std::string_view written_text() const {
        return kind() == Kind::Double && n_->as_written ? std::string_view(n_->str, n_->len) : std::string_view();
    }
    std::string_view as_string() const { return is_string() ? std::string_view(n_->str, n_->len) : std::string_view(); }

    // Elements of an array, entries of an object (0 for scalars).
    size_t size() const { return is_container() ? n_->len : 0; }
    bool empty() const { return size() == 0; }
    // Array element i (i < size()).
    Value element(size_t i) const { return is_array() && i < n_->len ? Value(&n_->children[i]) : Value(); }
    // Object entry i (i < size()), in document order.
    std::string_view key(size_t i) const {
        if (!is_object() || i >= n_->len) return {};
        const Node& k = n_->children[2 * i];
        return std::string_view(k.str, k.len);
    }
    Value value(size_t i) const { return is_object() && i < n_->len ? Value(&n_->children[2 * i + 1]) : Value(); }

    // The value of an object's key, or nothing (also for non-objects). A linear scan.
    std::optional<Value> find(std::string_view key) const;
    // RFC 6901 pointer ("" is the value itself, "/a/0/~1b" descends); nothing when a step misses.
    std::optional<Value> at_pointer(std::string_view pointer) const;

private:
    const Node* n_ = nullptr;
};

// A parsed value with the storage it owns. The input text it was parsed from must outlive it
// (unescaped strings are views of that text).
class Document {
public:
    Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    Value root() const;
    // At least the number of values in the tree, keys counted: room to reserve for one thing per value.
    size_t value_count_bound() const;

    struct Storage;  // the arena (json_reader_tree.h)

private:
    friend struct Parser;
    std::unique_ptr<Storage> s_;
};

struct Parser;

struct ParseError {
    std::string what;   // "expected value", "trailing comma", ...
    uint64_t line = 1;  // from 1
    uint64_t column = 1;  // characters from 1
    uint64_t offset = 0;  // byte offset of the offending character

    // "{what} at line {line} column {column}"
    std::string description() const;
};

// The outcome of parse: a document, or the first error.
struct ParseResult {
    std::optional<Document> document;
    ParseError error;  // meaningful when there is no document
    bool ok() const { return document.has_value(); }
};

// Reads one JSON value with optional white space around it. Never throws for bad input (only
// std::bad_alloc on exhaustion).
ParseResult parse(std::string_view text);

// Reads the text like parse, but when the top-level value is an array, hands each element to
// `on_element` as soon as it is read and then drops it, so the tree never holds more than one
// element (the document's root is then an empty array). Elements handed out before a syntax
// error stay handed out: the caller drops what it made of them when the result is an error.
ParseResult parse_elements(std::string_view text, const std::function<void(Value)>& on_element);

// The same, for a text the document takes over (nothing else needs to outlive it).
ParseResult parse_owned(std::string text);

// Reads one text after another into the same storage, so a run of small texts (the lines of a
// JSON Lines file) allocates nothing per text once the buffers have grown. Each read drops the
// value of the read before; the text read must outlive the use of its value.
class Reader {
public:
    Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader();

    // The value of `text`, as parse reads it, or nothing (then error() describes why).
    std::optional<Value> read(std::string_view text);
    const ParseError& error() const;

private:
    std::unique_ptr<Parser> parser_;
};

// True when `text` is exactly one JSON value (the same rules, no tree kept).
inline bool is_valid(std::string_view text) { return parse(text).ok(); }

// The number text of a double: the shortest decimal that reads back to it; fixed notation when the
// power of ten of its first significant digit lies in [-5, 15] (a whole value gets ".0"), else
// scientific with a point only after a first of several digits, "e", a sign and the exponent.
std::string double_text(double d);
void append_double_text(std::string& out, double d);
// The text of any number value (integers in decimal).
std::string number_text(Value v);
// The same, written at `o`, which has room for 64 bytes; returns its end.
char* put_number_text(char* o, Value v);
namespace detail {
void append_non_integer_text(std::string& out, Value v);
}
// The same, appended to `out`. Integers, most numbers of a document, are written in place here;
// the others go through the search for the shortest digits.
inline void append_number_text(std::string& out, Value v) {
    char buf[24];
    char* end = nullptr;
    if (v.kind() == Kind::Unsigned) end = std::to_chars(buf, buf + sizeof buf, v.as_unsigned()).ptr;
    else if (v.kind() == Kind::Signed) end = std::to_chars(buf, buf + sizeof buf, v.as_signed()).ptr;
    else return detail::append_non_integer_text(out, v);
    out.append(buf, static_cast<size_t>(end - buf));
}

// Compact JSON of a value: no white space, keys in order, strings escaped as JSON requires (other
// non-ASCII characters as they are), numbers as number_text. Iterative. Writing stops once the
// text is longer than `stop_after` bytes, as told before each value and within each string's
// bytes, so callers that cut the text pay for little more than that: what was written is a prefix
// of the whole.
std::string compact(Value v, size_t stop_after = SIZE_MAX);
// The same, appended to `out` (`stop_after` counts only the bytes appended).
void append_compact(std::string& out, Value v, size_t stop_after = SIZE_MAX);

}  // namespace brevora::json_reader
