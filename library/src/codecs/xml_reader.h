// Pull XML reader shared by every package format (Office, OpenDocument, EPUB, spreadsheets).
//
// It tokenizes; it does not validate or resolve. What a caller gets:
// - Events: Start, End, Empty (a self-closing tag is one Empty event, never Start plus End), Text,
//   CData, Reference (the name between "&" and ";", never expanded), Comment, Decl ("<?xml ...?>"),
//   PI, DocType, then Eof.
// - Raw bytes: names are raw qualified names, text is neither trimmed nor unescaped, invalid UTF-8
//   passes through, white-space-only text is delivered. Text between two pieces of markup or
//   references is one event whatever the buffer boundaries, but for one case: blanks that start a
//   text run and would grow a pull reader's buffer past 64 KiB are given as an event of their
//   own, the rest of the run as the next, so a long run of them is never held whole.
// - A tag ends at the first ">" outside a quoted attribute value (a quote opens a value only right
//   after "=", white space allowed in between). Attributes are iterated lazily, in order, as raw
//   (qname, value) pairs; a malformed one is an error item and iteration goes on after it; repeated
//   names are all delivered.
// - Nesting is checked: an end tag must name the open element; a mismatch, an end tag with nothing
//   open, or nesting deeper than limits::XML_MAX_DEPTH is an error. End of input between markup is
//   Eof even with elements open (callers count depth); end of input inside a tag, comment, CDATA
//   section, PI, DOCTYPE or reference is an error, as is a "&" that starts no reference.
// - No DTD processing: a DOCTYPE, internal subset included, is skipped as one token and nothing in
//   it is honoured, so entity bombs and external entities are inert (their references arrive as
//   names). A leading UTF-8 byte-order mark is skipped.
//
// Two inputs give identical events (text runs split as above aside), errors and positions: a byte
// slice (events view into it) and a pull Source read through a buffer of `BUFFER_SIZE` bytes that
// grows only for a token longer than it. Scans resume where a refill stopped; nothing is scanned twice.
//
//   xml::Reader reader(bytes);            // or xml::Reader reader(source);
//   xml::Event ev;
//   while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
//       if (ev.kind == xml::EventKind::Start && xml::local_name(ev.name) == "p")
//           for (const xml::Attribute& a : ev.attributes()) if (a.ok()) ...;
//   }
//   if (const xml::Error* err = reader.error()) return fail(err->message);
//
// Lenient where XML is strict and the Parts need no failure: names are not checked for their
// characters, "--" inside comments, "]]>" in text, "<" or "&" inside attribute values, a missing
// space between attributes, several root elements, text outside the root and a declaration
// anywhere are all accepted; a quote not right after "=" is an ordinary byte (its attribute is a
// malformed item).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace brevora::xml {

enum class EventKind : uint8_t { Start, End, Empty, Text, CData, Reference, Comment, Decl, PI, DocType, Eof };

// "Start", "End", ... for messages and tests.
std::string_view kind_name(EventKind kind);

// A reader failure: a description and the byte offset of the input where the faulty token starts
// (for a failure of the Source, where its input stopped).
struct Error {
    std::string message;
    uint64_t position = 0;

    // "{message} at byte {position}".
    std::string describe() const;
    bool operator==(const Error&) const = default;
};

// One attribute of a tag. A malformed item has `error` set and `name` holding the bytes it covers;
// `value` is then empty.
struct Attribute {
    std::string_view name;   // raw qualified name
    std::string_view value;  // raw value between the quotes, references not resolved
    const char* error = nullptr;

    bool ok() const { return error == nullptr; }
};

// The attributes of a Start, Empty or Decl event, parsed lazily while iterating.
class Attributes {
public:
    class iterator {
    public:
        using value_type = Attribute;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        const Attribute& operator*() const { return cur_; }
        const Attribute* operator->() const { return &cur_; }
        iterator& operator++() {
            advance();
            return *this;
        }
        bool operator==(const iterator& o) const { return at_end_ == o.at_end_ && (at_end_ || pos_ == o.pos_); }

    private:
        friend class Attributes;
        iterator(std::string_view body) : body_(body) { advance(); }
        void advance();
        std::string_view body_;
        size_t pos_ = 0;
        Attribute cur_;
        bool at_end_ = true;
    };

    Attributes() = default;
    explicit Attributes(std::string_view body) : body_(body) {}
    iterator begin() const { return iterator(body_); }
    iterator end() const { return iterator(); }

private:
    std::string_view body_;
};

// One event. The views stay valid until the reader's next call (slice input: as long as the bytes).
struct Event {
    EventKind kind = EventKind::Eof;
    // Start, End, Empty: the raw qualified name. Reference: the name between "&" and ";" ("amp",
    // "#38", "#x26"). PI and Decl: the target ("xml" for Decl). Empty otherwise.
    std::string_view name;
    // Text, CData, Comment: their bytes. Start, Empty: the attribute part after the name (without
    // the closing "/"). PI, Decl: what follows the target and its white space. DocType: everything
    // between "<!DOCTYPE" and the closing ">".
    std::string_view content;

    Attributes attributes() const {
        bool has = kind == EventKind::Start || kind == EventKind::Empty || kind == EventKind::Decl;
        return Attributes(has ? content : std::string_view());
    }
};

// The part of a qualified name after its last ":" (the whole name when it has none).
inline std::string_view local_name(std::string_view qname) {
    size_t colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// The raw value of the first well-formed attribute whose local name is `local`; none when there is
// none. Later attributes of that local name are not looked at. `attributes` is an event's
// attributes or any other list of Attribute.
template <class Attrs>
std::optional<std::string_view> attribute_value(const Attrs& attributes, std::string_view local) {
    for (const Attribute& a : attributes)
        if (a.ok() && local_name(a.name) == local) return a.value;
    return std::nullopt;
}

// A pull source of bytes (a streamed ZIP entry, a file, ...).
class Source {
public:
    virtual ~Source() = default;
    // Reads up to `size` (at least 1) bytes into `out`: the count read, 0 only at the end of the
    // input; or a description of the failure, which the reader reports as its error.
    virtual Expected<size_t, std::string> read(char* out, size_t size) = 0;
};

class Reader {
public:
    static constexpr size_t BUFFER_SIZE = 8192;

    // Reads a byte slice; the caller keeps the bytes alive while the reader and its events live.
    explicit Reader(std::string_view bytes);
    // Reads a pull source through a buffer of `buffer_size` bytes (at least 1). The source is
    // borrowed for the reader's life.
    explicit Reader(Source& source, size_t buffer_size = BUFFER_SIZE);

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Fills `event` with the next event and returns true, or returns false on a failure (then
    // `error()` says why; every event before it was delivered). After Eof every call gives Eof
    // again; after a failure every call fails again.
    bool next(Event& event);

    // The failure, when `next` returned false; null otherwise.
    const Error* error() const { return error_ ? error_.get() : nullptr; }

    // Byte offset of the input where the next read starts (a skipped byte-order mark counts).
    uint64_t position() const { return base_ + pos_; }

    // Number of elements open.
    size_t depth() const { return name_ends_.size(); }

    // A pull reader fails once one token would need a buffer past `max_bytes`; the failure says so
    // and `held_too_much()` is true. A caller that bounds what a call may hold sets it, so a text
    // run inflating to a gigabyte is refused before the buffer doubles its way there.
    void limit_held(size_t max_bytes) { max_held_ = max_bytes; }
    bool held_too_much() const { return held_too_much_; }

private:
    enum class Step { Done, More, Fail };

    bool fill();  // false when the input is exhausted or failed
    bool fail(std::string message, uint64_t position);
    bool fail_here(std::string message) { return fail(std::move(message), position()); }
    bool skip_bom();

    Step scan_text(Event& ev);
    Step scan_reference(Event& ev);
    Step scan_markup(Event& ev);
    Step scan_tag(Event& ev);
    Step scan_end_tag(Event& ev);
    Step scan_until(std::string_view terminator, size_t from, size_t& end);
    Step scan_doctype(size_t& end);
    Step finish_pi(Event& ev, size_t end);
    const char* unterminated_message() const;

    void push_name(std::string_view name);
    std::string_view top_name() const;

    // The window of input bytes: data_[0, len_) holds input offsets base_ .. base_ + len_; pos_ is
    // where the next token starts.
    const char* data_ = nullptr;
    size_t len_ = 0;
    size_t pos_ = 0;
    uint64_t base_ = 0;
    bool at_end_ = true;  // no more input beyond the window
    bool started_ = false;
    bool eof_ = false;

    // Pull input only.
    Source* source_ = nullptr;
    std::unique_ptr<char[]> buf_;
    size_t cap_ = 0;
    size_t max_held_ = SIZE_MAX;
    bool held_too_much_ = false;

    // Resumable scan state of the token being read, relative to pos_.
    size_t scan_ = 0;
    int state_ = 0;
    char quote_ = 0;
    enum class Token : uint8_t { None, Tag, EndTag, Comment, CData, PI, DocType, Bang, Reference };
    Token token_ = Token::None;

    // Names of the open elements, back to back.
    std::string names_;
    std::vector<size_t> name_ends_;

    std::unique_ptr<Error> error_;
};

// Resolves the five predefined entities and decimal ("#65") and hexadecimal ("#x41") character
// references of a text; the result is valid UTF-8, each invalid sequence replaced by U+FFFD. Fails, with the offset of the bad reference in the text, on an unknown
// name, a number that is not a Unicode scalar value or has no digits or other characters, or a
// "&" without its ";".
Expected<std::string, Error> unescape(std::string_view text);

}  // namespace brevora::xml
