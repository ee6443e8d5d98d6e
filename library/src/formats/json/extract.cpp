#include "formats/json/extract.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

#include "base/core_limits.h"
#include "text/blocks/markdown/markdown_blocks.h"
#include "platform/unicode.h"
#include "platform/encoding/text_encoding.h"
#include "text/text_ops.h"

namespace brevora::json::extract {

using json_reader::Kind;
using json_reader::Value;

namespace {

// Containers at depths 0 to 5 are expanded; deeper ones go on their key's line as compact JSON.
constexpr size_t kMaxExpandDepth = 5;

constexpr std::array<std::string_view, 6> kEnvelopeKeys = {"features", "data", "results", "items", "records", "rows"};

bool is_scalar(Value v) { return !v.is_container(); }

void append_scalar(std::string& out, Value v) {
    switch (v.kind()) {
        case Kind::Null: out += "null"; return;
        case Kind::False: out += "false"; return;
        case Kind::True: out += "true"; return;
        case Kind::String: out += v.as_string(); return;
        case Kind::Array:
        case Kind::Object: json_reader::append_compact(out, v); return;
        default: json_reader::append_number_text(out, v);
    }
}

// Lines of one record written into a text that may already hold earlier records: a line feed goes
// before every line of the record but its first. `lines` counts the key lines written.
struct Sink {
    std::string& out;
    size_t record_begin;
    size_t lines = 0;
};

void key_prefix(Sink& sink, std::string_view key, size_t level) {
    std::string& out = sink.out;
    if (out.size() > sink.record_begin) out += '\n';
    ++sink.lines;
    out.append(2 * level, ' ');
    out.append("- **", 4);
    out += key;
    out.append(":**", 3);
}

// "[i]", the key of array element i, written into `buf`.
std::string_view index_key(size_t i, char (&buf)[24]) {
    buf[0] = '[';
    char* end = std::to_chars(buf + 1, buf + sizeof buf - 1, i).ptr;
    *end++ = ']';
    return std::string_view(buf, static_cast<size_t>(end - buf));
}

// Compact JSON cut at the last character boundary within 4000 bytes, then "…", appended.
void append_capped_compact(std::string& out, Value v) {
    const size_t start = out.size();
    json_reader::append_compact(out, v, limits::JSON_COMPACT_MAX_BYTES);
    if (out.size() - start <= limits::JSON_COMPACT_MAX_BYTES) return;
    size_t cut = start + limits::JSON_COMPACT_MAX_BYTES;
    while (cut > start && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "\xE2\x80\xA6";  // …
}

void kv(Sink& sink, std::string_view key, Value v, size_t level, size_t depth) {
    std::string& out = sink.out;
    key_prefix(sink, key, level);
    if (is_scalar(v)) {
        out += ' ';
        append_scalar(out, v);
        return;
    }
    if (v.is_array()) {
        bool all_scalar = true;
        for (size_t i = 0; i < v.size() && all_scalar; ++i) all_scalar = is_scalar(v.element(i));
        if (all_scalar) {
            out += ' ';
            for (size_t i = 0; i < v.size(); ++i) {
                if (i) out += ", ";
                append_scalar(out, v.element(i));
            }
            return;
        }
    }
    if (depth > kMaxExpandDepth) {
        out += ' ';
        append_capped_compact(out, v);
        return;
    }
    // Depth is at most 6 here, so this recursion is bounded whatever the input.
    if (v.is_array()) {
        char buf[24];
        for (size_t i = 0; i < v.size(); ++i) kv(sink, index_key(i, buf), v.element(i), level + 1, depth + 1);
    } else {
        for (size_t i = 0; i < v.size(); ++i) kv(sink, v.key(i), v.value(i), level + 1, depth + 1);
    }
}

// The record text of `v`, appended to `out`. Returns the number of key lines written (0 when the
// record is not written as key lines).
size_t append_record(Value v, std::string& out) {
    Sink sink{out, out.size()};
    if (v.is_array()) {
        if (v.empty()) {
            out += "(empty array)";
            return 0;
        }
        char buf[24];
        for (size_t i = 0; i < v.size(); ++i) kv(sink, index_key(i, buf), v.element(i), 0, 0);
    } else if (v.is_object()) {
        if (v.empty()) {
            out += "(empty object)";
            return 0;
        }
        for (size_t i = 0; i < v.size(); ++i) kv(sink, v.key(i), v.value(i), 0, 0);
    } else {
        append_scalar(out, v);
    }
    return sink.lines;
}

// The list blocks of a record text, when its shape settles them without parsing: key lines that
// no value broke ("- **key:** ...", each starting with a list marker and holding a colon, so no
// rule, heading, fence, comment or underline) are one list, kept as the parser keeps list lines
// (without trailing white space) and, past the re-split size, cut as the parser cuts a list.
// None otherwise: the record is parsed.
std::optional<std::vector<std::string>> known_list_blocks(std::string_view record, size_t key_lines) {
    if (key_lines == 0) return std::nullopt;
    std::string text;
    text.reserve(record.size());
    size_t lines = 0;
    size_t copied = 0;  // record bytes before this are in `text` (or dropped as trailing space)
    size_t pos = 0;
    for (;;) {
        if (++lines > key_lines) return std::nullopt;
        size_t nl = record.find('\n', pos);
        size_t end = nl == std::string_view::npos ? record.size() : nl;
        size_t kept = pos + unicode::trim_end(record.substr(pos, end - pos)).size();
        if (kept != end) {
            text.append(record.substr(copied, kept - copied));
            copied = end;
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    if (lines != key_lines) return std::nullopt;
    text.append(record.substr(copied));
    constexpr size_t kLimit = limits::MD_BLOCK_SPLIT_CHARS;
    std::vector<std::string> blocks;
    if (text.size() <= kLimit || unicode::char_count(text) <= kLimit) blocks.push_back(std::move(text));
    else blocks = shared::split_block_on_lines_and_sentences(text, kLimit);
    return blocks;
}

// Joins the record texts with a blank line, keeping where each lies in the joined text and how
// many key lines it was written as.
struct Joined {
    // The Markdown of records is about as long as their JSON, that of nested values up to twice as
    // long: reserving that once spares the copies of growth (pages never written cost nothing).
    explicit Joined(size_t input_size) { text.reserve(2 * input_size); }
    struct Span {
        size_t at;
        size_t len;
        size_t key_lines;  // 0: not written as key lines
    };
    std::string text;
    std::vector<Span> spans;

    void add(std::string_view record) {
        if (!spans.empty()) text += "\n\n";
        size_t at = text.size();
        text += record;
        spans.push_back(Span{at, record.size(), 0});
    }
    void add_value(Value v) {
        if (!spans.empty()) text += "\n\n";
        size_t at = text.size();
        size_t key_lines = append_record(v, text);
        spans.push_back(Span{at, text.size() - at, key_lines});
    }
};

// Whether a record text parses alone to the blocks it gives within the joined text. Records are
// joined by a blank line, which ends every block; only a code fence or a comment, which read on
// past blank lines, carry the parser's state from one record into the next.
bool parses_alone(std::string_view record) {
    return record.find("```") == std::string_view::npos && record.find("<!--") == std::string_view::npos;
}

void finish(Joined& joined, Starts starts, JsonExtract& out) {
    out.record_count = joined.spans.size();
    if (starts == Starts::Compute) {
        out.record_starts.reserve(joined.spans.size());
        std::vector<md::MdBlock> blocks;
        bool whole = true;  // `blocks` holds every block so far
        uint64_t next = 0;
        for (const Joined::Span& s : joined.spans) {
            out.record_starts.push_back(next);
            std::string_view record = std::string_view(joined.text).substr(s.at, s.len);
            if (auto lists = known_list_blocks(record, s.key_lines)) {
                for (std::string& list : *lists) {
                    if (whole) blocks.push_back(md::MdBlock{std::move(list), next, md::MdBlockKind::List});
                    ++next;
                }
                continue;
            }
            std::vector<md::MdBlock> parsed = md::common::parse_blocks_from(record, next);
            next += parsed.size();
            whole = whole && parses_alone(record);
            if (whole) std::move(parsed.begin(), parsed.end(), std::back_inserter(blocks));
            else blocks.clear();
        }
        if (whole) out.blocks = std::move(blocks);
    }
    std::string_view t = unicode::trim(joined.text);
    if (t.size() == joined.text.size()) out.text = std::move(joined.text);
    else out.text = std::string(t);
}

// One preamble line's value: containers flattened onto the line.
std::string preamble_value(Value v) {
    if (!v.is_container()) return scalar_to_string(v);
    std::string text = render_record(v);
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

}  // namespace

std::string scalar_to_string(Value v) {
    std::string out;
    append_scalar(out, v);
    return out;
}

std::string compact(Value v) {
    std::string text;
    append_capped_compact(text, v);
    return text;
}

std::string render_record(Value v) {
    std::string out;
    append_record(v, out);
    return out;
}

void render_kv(std::string_view key, Value v, size_t level, size_t depth, std::string& out) {
    Sink sink{out, 0};
    kv(sink, key, v, level, depth);
}

std::vector<uint64_t> block_starts(const std::vector<std::string_view>& record_texts) {
    std::vector<uint64_t> starts;
    starts.reserve(record_texts.size());
    uint64_t next = 0;
    for (std::string_view text : record_texts) {
        starts.push_back(next);
        next += md::common::parse_blocks_from(text, 0).size();
    }
    return starts;
}

DocumentResult parse_document(ByteView data, Starts starts) {
    DocumentResult result;
    std::string storage;
    std::string_view text = text_encoding::to_utf8_bytes(data, storage);
    // The elements of a top-level array are rendered as they are read, so the tree holds one
    // record at a time.
    Joined joined(text.size());
    json_reader::ParseResult parsed =
        json_reader::parse_elements(text, [&joined](Value element) { joined.add_value(element); });
    if (!parsed.ok()) {
        result.error = "Invalid JSON: " + parsed.error.description();
        return result;
    }
    Value root = parsed.document->root();
    JsonExtract out;
    if (root.is_array()) {
        out.top_level = "array";  // its records are in `joined` already
    } else {
        out.top_level = "object";
        std::optional<size_t> envelope;
        if (root.is_object()) {
            for (std::string_view name : kEnvelopeKeys) {
                for (size_t i = 0; i < root.size() && !envelope; ++i)
                    if (root.key(i) == name && root.value(i).is_array() && !root.value(i).empty()) envelope = i;
                if (envelope) break;
            }
        }
        if (!envelope) {
            joined.add_value(root);
        } else {
            out.envelope_key = std::string(root.key(*envelope));
            std::string preamble;
            for (size_t i = 0; i < root.size(); ++i) {
                if (i == *envelope) continue;
                if (!preamble.empty()) preamble += '\n';
                preamble += root.key(i);
                preamble += ": ";
                preamble += preamble_value(root.value(i));
            }
            if (!preamble.empty()) joined.add(preamble);
            Value records = root.value(*envelope);
            for (size_t i = 0; i < records.size(); ++i) joined.add_value(records.element(i));
        }
    }
    finish(joined, starts, out);
    result.extract = std::move(out);
    return result;
}

JsonExtract parse_lines(ByteView data, Starts starts) {
    std::string storage;
    std::string_view text = text_encoding::to_utf8_bytes(data, storage);
    if (text.find('\r') != std::string_view::npos) {
        storage = text_encoding::normalize_newlines(std::string(text));
        text = storage;
    }
    JsonExtract out;
    out.top_level = "lines";
    Joined joined(text.size());
    json_reader::Reader reader;
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        line = unicode::trim(line);
        while (!line.empty() && line.front() == '\x1E') line.remove_prefix(1);  // U+001E
        line = unicode::trim(line);
        if (line.empty()) continue;
        if (auto value = reader.read(line)) joined.add_value(*value);
        else joined.add(line);
    }
    finish(joined, starts, out);
    return out;
}

}  // namespace brevora::json::extract
