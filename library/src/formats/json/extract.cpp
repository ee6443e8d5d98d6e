#include "formats/json/extract.h"

#include <array>

#include "core_limits.h"
#include "formats/md/common.h"
#include "platform/unicode.h"
#include "text_encoding.h"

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
        case Kind::Object: out += json_reader::compact(v); return;
        default: json_reader::append_number_text(out, v);
    }
}

// Lines of one record written into a text that may already hold earlier records: a line feed goes
// before every line of the record but its first.
struct Sink {
    std::string& out;
    size_t record_begin;
};

void key_prefix(Sink sink, std::string_view key, size_t level) {
    if (sink.out.size() > sink.record_begin) sink.out += '\n';
    sink.out.append(2 * level, ' ');
    sink.out += "- **";
    sink.out += key;
    sink.out += ":**";
}

std::string index_key(size_t i) { return "[" + std::to_string(i) + "]"; }

void kv(Sink sink, std::string_view key, Value v, size_t level, size_t depth) {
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
        out += extract::compact(v);
        return;
    }
    // Depth is at most 6 here, so this recursion is bounded whatever the input.
    if (v.is_array()) {
        for (size_t i = 0; i < v.size(); ++i) kv(sink, index_key(i), v.element(i), level + 1, depth + 1);
    } else {
        for (size_t i = 0; i < v.size(); ++i) kv(sink, v.key(i), v.value(i), level + 1, depth + 1);
    }
}

// The record text of `v`, appended to `out`.
void append_record(Value v, std::string& out) {
    const Sink sink{out, out.size()};
    if (v.is_array()) {
        if (v.empty()) {
            out += "(empty array)";
            return;
        }
        for (size_t i = 0; i < v.size(); ++i) kv(sink, index_key(i), v.element(i), 0, 0);
    } else if (v.is_object()) {
        if (v.empty()) {
            out += "(empty object)";
            return;
        }
        for (size_t i = 0; i < v.size(); ++i) kv(sink, v.key(i), v.value(i), 0, 0);
    } else {
        append_scalar(out, v);
    }
}


// Joins the record texts with a blank line, keeping where each lies in the joined text.
struct Joined {
    // The Markdown is about as long as the JSON: reserving that once spares the copies of growth
    // (pages never written cost nothing).
    explicit Joined(size_t input_size) { text.reserve(input_size + input_size / 2); }
    std::string text;
    std::vector<std::pair<size_t, size_t>> spans;

    void add(std::string_view record) {
        if (!spans.empty()) text += "\n\n";
        size_t at = text.size();
        text += record;
        spans.emplace_back(at, record.size());
    }
    void add_value(Value v) {
        if (!spans.empty()) text += "\n\n";
        size_t at = text.size();
        append_record(v, text);
        spans.emplace_back(at, text.size() - at);
    }
};

void finish(Joined& joined, Starts starts, JsonExtract& out) {
    out.record_count = joined.spans.size();
    if (starts == Starts::Compute) {
        std::vector<std::string_view> views;
        views.reserve(joined.spans.size());
        for (auto [at, len] : joined.spans) views.push_back(std::string_view(joined.text).substr(at, len));
        out.record_starts = block_starts(views);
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
    std::string text = json_reader::compact(v, limits::JSON_COMPACT_MAX_BYTES);
    if (text.size() <= limits::JSON_COMPACT_MAX_BYTES) return text;
    size_t cut = limits::JSON_COMPACT_MAX_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "\xE2\x80\xA6";  // …
    return text;
}

std::string render_record(Value v) {
    std::string out;
    append_record(v, out);
    return out;
}

void render_kv(std::string_view key, Value v, size_t level, size_t depth, std::string& out) {
    kv(Sink{out, 0}, key, v, level, depth);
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
    std::string text = text_encoding::normalize_newlines(text_encoding::decode_raw(data));
    JsonExtract out;
    out.top_level = "lines";
    Joined joined(text.size());
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        line = unicode::trim(line);
        while (!line.empty() && line.front() == '\x1E') line.remove_prefix(1);  // U+001E
        line = unicode::trim(line);
        if (line.empty()) continue;
        json_reader::ParseResult parsed = json_reader::parse(line);
        if (parsed.ok()) joined.add_value(parsed.document->root());
        else joined.add(line);
    }
    finish(joined, starts, out);
    return out;
}

}  // namespace brevora::json::extract
