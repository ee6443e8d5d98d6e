// The parser: one loop over the input with an explicit stack of open containers. Finished values
// wait on a value stack until their container closes; then they move, as one run, into the arena.
#include "codecs/json_reader/json_reader.h"

#include <cstring>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "runtime/budgets.h"
#include "runtime/kept_memory.h"
#include "codecs/json_reader/parser.h"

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
size_t Document::value_count_bound() const { return 1 + s_->root_children.size() + s_->nodes.allocated_at_most(); }

std::string ParseError::description() const { return fmt::format("{} at line {} column {}", what, line, column); }

// Moves the open container's values into the arena and leaves the container on the value stack.
inline void Parser::close_container() {
    const detail::Frame f = frames.back();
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
void Parser::close_root(Node n, size_t count) {
    values.resize(count);
    store().root_children.swap(values);  // the stack takes the old buffer, for a reused parser
    values.clear();
    n.children = store().root_children.data();
    values.push_back(n);
}

// Copies a container's children: most are a few, copied here rather than through memcpy.
void Parser::copy_nodes(Node* to, const Node* from, size_t count) {
    if (count > 8) {
        std::memcpy(static_cast<void*>(to), from, count * sizeof(Node));
        return;
    }
    for (size_t i = 0; i < count; ++i) to[i] = from[i];
}

template <bool elements>
inline bool Parser::open_container(const unsigned char*& q, bool object) {
    if (frames.size() >= limits::JSON_MAX_DEPTH) return fail("recursion limit exceeded", q);
    frames.push_back(detail::Frame{values.size(), object});
    if (elements && frames.size() == 1 && !object) {
        node_mark = store().nodes.mark();
        char_mark = store().chars.mark();
    }
    ++q;
    return true;
}

// Reads a key and its colon; q is at the opening quote. `next` tells whether white space may
// come before the value.
inline bool Parser::key(const unsigned char*& q, const unsigned char* end, Next& next) {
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

template <bool elements>
bool Parser::run() {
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
        const detail::Frame& f = frames.back();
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
