#include "formats/json/extract.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>

#include "base/ascii.h"
#include "base/core_limits.h"
#include "codecs/byte_scan.h"
#include "modes/markdown/structural.h"
#include "runtime/huge_pages.h"
#include "text/blocks/markdown/line_rules.h"
#include "text/blocks/markdown/markdown_blocks.h"
#include "codecs/unicode.h"
#include "codecs/encoding/text_encoding.h"
#include "text/markdown_escape.h"
#include "text/text_ops.h"

namespace brevora::json::extract {

using json_reader::Kind;
using json_reader::Value;

namespace {

// Containers at depths 0 to 5 are expanded; deeper ones go on their key's line as compact JSON.
constexpr size_t MAX_EXPAND_DEPTH = 5;

constexpr std::array<std::string_view, 6> ENVELOPE_KEYS = {"features", "data", "results", "items", "records", "rows"};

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

// Where a key line of a record lies, "  - **key:** value" at `level`: offsets in the record text.
struct KeyLine {
    size_t begin;    // its indentation
    size_t key_end;  // the ":**" after its key
    size_t level;
    size_t kept_end = 0;  // the end of the line without trailing white space (kept_key_lines)
    bool index = false;   // the key is an array element's "[i]"
};

// The key lines of a record: whether each stands on one line of its own (no key or value holds a
// line feed), and whether some key or value was escaped (see append_literal_text).
struct KeyLines {
    std::vector<KeyLine> lines;
    bool plain = true;
    bool escaped = false;
    bool key_breaks = false;  // a key holds a line feed, so a key line's bold label spans lines
};

bool bare_byte(char c) { return c > 0x20 && c < 0x7F; }

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// Whether the byte at `p` of `s` lies in an underscore run between two ASCII letters or digits
// within `s` (as in snake_case), which the inline stripper keeps as it is.
bool inner_underscore(std::string_view s, size_t p) {
    if (s[p] != '_') return false;
    size_t a = p;
    while (a > 0 && s[a - 1] == '_') --a;
    size_t r = p;
    while (r < s.size() && s[r] == '_') ++r;
    return a > 0 && r < s.size() && is_ascii_alnum(s[a - 1]) && is_ascii_alnum(s[r]);
}

// Whether `s` holds no byte that can open inline Markdown syntax ("!*_`~[\\<") or a line feed but
// underscore runs between two ASCII letters or digits within it; inlined, as it runs for every key
// and value.
[[gnu::always_inline]] inline bool plain_text(std::string_view s) {
    return markdown_stops_kept(s.data(), s.size(), [s](size_t i) { return inner_underscore(s, i); });
}

// A key or string value is literal text, not Markdown: written with a backslash before whatever
// would read as markup, so chunks and renderers give it back as it stands ("__init__", "2*3*4",
// "[docs](https://e.com/d)"). Most texts hold nothing of the kind and are copied as they are.
// Tells `marks` (when given) whether the text was escaped and whether it holds a line feed, and
// whether that is a key's (`key`).
[[gnu::always_inline]] inline void append_literal_text(std::string& out, std::string_view s, KeyLines* marks,
                                                       bool key = false) {
    if (plain_text(s)) {
        out += s;
        return;
    }
    text::md_escape::append_literal(out, s, {0, true, false});
    if (marks) {
        marks->escaped = true;
        if (s.find('\n') != std::string_view::npos) {
            marks->plain = false;
            marks->key_breaks = marks->key_breaks || key;
        }
    }
}

// append_scalar with a string written as literal text.
void append_literal_scalar(std::string& out, Value v, KeyLines* marks) {
    if (v.is_string()) append_literal_text(out, v.as_string(), marks);
    else append_scalar(out, v);
}

// Lines of one record written into a text that may already hold earlier records: a line feed goes
// before every line of the record but its first. `lines` counts the key lines written; `marks`,
// when wanted, gets where each lies and whether all are plain. Keys and values are judged where
// the reader keeps them, before they are copied: bytes just written read back slowly.
struct Sink {
    std::string& out;
    size_t record_begin;
    size_t lines = 0;
    KeyLines* marks = nullptr;

};

// A key is literal text, but for the "[i]" of an array element, which this reader writes itself.
enum class KeyText : bool { Literal, Index };

void key_prefix(Sink& sink, std::string_view key, size_t level, KeyText kind) {
    std::string& out = sink.out;
    if (out.size() > sink.record_begin) out += '\n';
    ++sink.lines;
    const size_t begin = out.size();
    out.append(2 * level, ' ');
    out.append("- **", 4);
    if (kind == KeyText::Index) out += key;
    else append_literal_text(out, key, sink.marks, true);
    if (KeyLines* marks = sink.marks)
        marks->lines.push_back(
            KeyLine{begin - sink.record_begin, out.size() - sink.record_begin, level, 0, kind == KeyText::Index});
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

void kv(Sink& sink, std::string_view key, Value v, size_t level, size_t depth, KeyText kind = KeyText::Literal) {
    std::string& out = sink.out;
    key_prefix(sink, key, level, kind);
    if (is_scalar(v)) {
        out += ' ';
        append_literal_scalar(out, v, sink.marks);
        return;
    }
    if (v.is_array()) {
        bool all_scalar = true;
        for (size_t i = 0; i < v.size() && all_scalar; ++i) all_scalar = is_scalar(v.element(i));
        if (all_scalar) {
            out += ' ';
            for (size_t i = 0; i < v.size(); ++i) {
                if (i) out += ", ";
                append_literal_scalar(out, v.element(i), sink.marks);
            }
            return;
        }
    }
    if (depth > MAX_EXPAND_DEPTH) {
        out += ' ';
        std::string json;
        append_capped_compact(json, v);
        append_literal_text(out, json, sink.marks);
        return;
    }
    // Depth is at most 6 here, so this recursion is bounded whatever the input.
    if (v.is_array()) {
        char buf[24];
        for (size_t i = 0; i < v.size(); ++i) kv(sink, index_key(i, buf), v.element(i), level + 1, depth + 1, KeyText::Index);
    } else {
        for (size_t i = 0; i < v.size(); ++i) kv(sink, v.key(i), v.value(i), level + 1, depth + 1);
    }
}

// The record text of `v`, appended to `out`. Returns the number of key lines written (0 when the
// record is not written as key lines).
size_t append_record(Value v, std::string& out, KeyLines* marks = nullptr) {
    Sink sink{out, out.size()};
    sink.marks = marks;
    if (v.is_array()) {
        if (v.empty()) {
            out += "(empty array)";
            return 0;
        }
        char buf[24];
        for (size_t i = 0; i < v.size(); ++i) kv(sink, index_key(i, buf), v.element(i), 0, 0, KeyText::Index);
    } else if (v.is_object()) {
        if (v.empty()) {
            out += "(empty object)";
            return 0;
        }
        for (size_t i = 0; i < v.size(); ++i) kv(sink, v.key(i), v.value(i), 0, 0);
    } else if (v.is_string()) {
        // A block of its own: what would start a heading, list or quote there is escaped too.
        text::md_escape::append_literal(out, v.as_string(), {0, true, false});
    } else {
        append_scalar(out, v);
    }
    return sink.lines;
}

// The bytes of a record's key lines as a list block keeps them (without trailing white space),
// joined with "\n"; notes where each kept line ends.
size_t kept_key_lines(std::string_view record, std::vector<KeyLine>& lines) {
    size_t kept_bytes = lines.size() - 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        KeyLine& l = lines[i];
        const size_t end = i + 1 < lines.size() ? lines[i + 1].begin - 1 : record.size();
        std::string_view line = record.substr(l.begin, end - l.begin);
        l.kept_end = l.begin + (bare_byte(line.back()) ? line : unicode::trim_end(line)).size();
        kept_bytes += l.kept_end - l.begin;
    }
    return kept_bytes;
}

// Copies `n` bytes of Markdown written by append_literal_text, with `escaped` the backslashes it
// put before ASCII punctuation dropped (one it kept stands before a letter, or is doubled).
[[gnu::always_inline]] inline char* copy_literal(char* to, const char* from, size_t n, bool escaped) {
    if (!escaped) return std::copy_n(from, n, to);
    const char* const end = from + n;
    while (from < end) {
        // Inline: HTML held in text has an escape every few bytes, where a library call per run
        // cost about as much as the copy.
        const char* bs = find_byte(from, end, '\\');
        if (!bs) return std::copy(from, end, to);
        to = std::copy(from, bs, to);
        if (bs + 1 < end && ascii_is_punct(bs[1])) ++bs;
        *to++ = *bs;
        from = bs + 1;
    }
    return to;
}

// The text written at [text, w) of a buffer of spaces, trimmed where it lies: returns its end. The
// bytes it gives up become spaces again, so that an indentation is written by passing over them.
char* trim_written(char* text, char* w) {
    std::string_view t = unicode::trim(std::string_view(text, static_cast<size_t>(w - text)));
    std::memmove(text, t.data(), t.size());
    std::fill(text + t.size(), w, ' ');
    return text + t.size();
}

// Writes at `w`, in a buffer of spaces, the content text::markdown::strip_block_content gives for
// the key line `l` of a list, kept up to `end`: `indent` spaces, then "key: value" trimmed. Its key
// and value are literal text, so stripping only takes the escapes back out.
[[gnu::always_inline]] inline char* strip_key_line(char* w, std::string_view record, const KeyLine& l, size_t end,
                                                   size_t indent, bool escaped) {
    w += indent;  // spaces already
    char* const text = w;
    const size_t key_at = l.begin + 2 * l.level + 4;
    // Stripping reads "[i]" as a bracketed reference and keeps its text, the number.
    if (l.index) w = std::copy(record.data() + key_at + 1, record.data() + l.key_end - 1, w);
    else w = copy_literal(w, record.data() + key_at, l.key_end - key_at, escaped);
    *w++ = ':';
    const size_t value_at = l.key_end + 3;
    w = copy_literal(w, record.data() + value_at, end - value_at, escaped);
    if (bare_byte(*text) && bare_byte(w[-1])) return w;
    return trim_written(text, w);  // never empty: the colon stays
}

// The content text::markdown::strip_block_content gives for key lines that stand on lines of their
// own (see KeyLines) as one list block, after kept_key_lines: each line's indentation (under the
// cap), then "key: value" trimmed. Lines [first, last) of the record.
std::string strip_plain_key_lines(std::string_view record, const std::vector<KeyLine>& lines, size_t first,
                                  size_t last, bool escaped) {
    static_assert(2 * (MAX_EXPAND_DEPTH + 1) < limits::MD_LIST_INDENT_CAP);
    // Each line loses "- **" and "**": sized once, exactly unless a trim or an escape takes more.
    size_t size = last - first - 1;
    for (size_t i = first; i < last; ++i) size += lines[i].kept_end - lines[i].begin - 6;
    std::string out(size, ' ');
    char* w = out.data();
    for (size_t i = first; i < last; ++i) {
        if (i > first) *w++ = '\n';
        w = strip_key_line(w, record, lines[i], lines[i].kept_end, 2 * lines[i].level, escaped);
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return out;
}

// A line of a record whose values break lines, as the block parser keeps it in a block: from
// `begin` (a list line's indentation, a paragraph line's text) to `end` (its trailing white space
// dropped); the key line it is, or none for a later line of a value; and the indentation stripping
// gives it in a list.
struct RecordLine {
    size_t begin, end;
    const KeyLine* key;
    size_t indent;
};

// One block of such a record, lines [first, last) of those listed for it: a list, a paragraph, or a
// run of table rows.
enum class Run : uint8_t { List, Paragraph, Table };
struct LineBlock {
    size_t first, last;
    Run run;
};

// The first bytes of the lines that may open a block or lose a marker to stripping.
constexpr std::array<bool, 256> BLOCK_MARKS = byte_set("0123456789`-*_=+[#<>");

// Whether a later line of a value, `t` trimmed, may be read as more than text of a list or
// paragraph: it opens a comment, fence, rule, heading or list item, it may underline the line
// before, or it starts with a quote marker, which stripping drops. Literal text was escaped so
// that nearly every line is text; these are the line rules the block parser applies before it
// tells table rows (see broken_line_blocks) and text apart.
bool may_open_block(std::string_view t) {
    using namespace text::markdown;
    // Each rule needs its marker first, and `t` starts with no white space: most lines are text
    // by their first byte.
    const char c = t.front();
    if (!BLOCK_MARKS[static_cast<unsigned char>(c)]) return false;
    return c == '>' || t.starts_with("<!--") || is_fence_line(t) || is_horizontal_rule(t) || is_setext_underline(t) ||
           is_atx_heading(t) || is_list_item_line(t);
}

// The indentation the stripper keeps for a list line: a space counts 1, a tab 4, up to the cap.
size_t list_indent(std::string_view line) {
    size_t indent = 0;
    for (char ch : line) {
        if (ch == ' ') indent += 1;
        else if (ch == '\t') indent += 4;
        else break;
        if (indent >= limits::MD_LIST_INDENT_CAP) break;
    }
    return std::min(indent, limits::MD_LIST_INDENT_CAP);
}

// Whether every later line of a value in a record written as key lines is read as text of a list,
// a paragraph or a table row (see may_open_block), and every key line stands where it was written:
// one quick pass, made before any of the record's blocks is given.
bool later_lines_are_text(std::string_view record, const std::vector<KeyLine>& keys) {
    size_t k = 0;
    size_t pos = 0;
    while (pos < record.size()) {
        const size_t nl = text::markdown::find_newline(record, pos);
        const size_t end = nl == std::string_view::npos ? record.size() : nl;
        if (k < keys.size() && keys[k].begin == pos) {
            ++k;
        } else if (end > pos && !(bare_byte(record[pos]) && !BLOCK_MARKS[static_cast<unsigned char>(record[pos])])) {
            // A line that starts with a printable byte that is no marker is text as it stands.
            const std::string_view t = unicode::trim(record.substr(pos, end - pos));
            if (!t.empty() && may_open_block(t)) return false;
        }
        pos = end + 1;
    }
    return k == keys.size();
}

// The blocks the block parser makes of a record written as key lines whose values break lines,
// each handed to emit(block) with its lines in `lines` (lines [0, n)), when later_lines_are_text
// holds: a key line opens or goes on a list; a later line of a value that reads as a table row (a
// "|" in HTML or code) opens or goes on a run of rows; else it goes on an open list when indented,
// or on a paragraph; a blank line ends any block.
template <typename Emit>
void broken_line_blocks(std::string_view record, const std::vector<KeyLine>& keys, std::vector<RecordLine>& lines,
                        Emit emit) {
    lines.clear();
    bool open = false;
    Run current = Run::List;
    auto close = [&] {
        if (open) emit(LineBlock{0, lines.size(), current});
        lines.clear();
        open = false;
    };
    auto go_on = [&](Run run) {
        if (open && current == run) return;
        close();
        current = run;
        open = true;
    };
    size_t k = 0;
    size_t pos = 0;
    const char* const stop = record.data() + record.size();
    while (pos < record.size()) {
        // The line's end and whether it holds a "|", in one search.
        const char* hit = find_any(record.data() + pos, stop, '\n', '|', '|', '|');
        const bool bar = hit && *hit == '|';
        if (bar) hit = find_byte(hit + 1, stop, '\n');
        const size_t end = hit ? static_cast<size_t>(hit - record.data()) : record.size();
        const std::string_view line = record.substr(pos, end - pos);
        if (k < keys.size() && keys[k].begin == pos) {
            go_on(Run::List);
            const size_t kept = (bare_byte(line.back()) ? line : unicode::trim_end(line)).size();
            lines.push_back(RecordLine{pos, pos + kept, &keys[k], 2 * keys[k].level});
            ++k;
        } else if (const std::string_view t = unicode::trim(line); t.empty()) {
            close();
        } else {
            const auto at = static_cast<size_t>(t.data() - record.data());
            if (bar && text::markdown::looks_like_table_row(t)) {
                go_on(Run::Table);
                lines.push_back(RecordLine{at, at + t.size(), nullptr, 0});
            } else if (open && current == Run::List && t.data() != line.data()) {
                lines.push_back(RecordLine{pos, at + t.size(), nullptr, list_indent(line)});
            } else {
                go_on(Run::Paragraph);
                lines.push_back(RecordLine{at, at + t.size(), nullptr, 0});
            }
        }
        pos = end + 1;
    }
    close();
}

// The kind of block the parser makes of a run: a run of rows is a table when it has two or more,
// each bounded by "|" or the second a delimiter row, and a paragraph otherwise.
text::markdown::MdBlockKind block_kind(std::string_view record, const std::vector<RecordLine>& lines,
                                       const LineBlock& b) {
    using text::markdown::MdBlockKind;
    if (b.run == Run::List) return MdBlockKind::List;
    if (b.run == Run::Paragraph || b.last - b.first < 2) return MdBlockKind::Paragraph;
    bool bounded = true;
    for (size_t i = b.first; i < b.last && bounded; ++i) bounded = record[lines[i].begin] == '|' && record[lines[i].end - 1] == '|';
    const RecordLine& second = lines[b.first + 1];
    if (bounded || text::markdown::is_delimiter_row(record.substr(second.begin, second.end - second.begin)))
        return MdBlockKind::Table;
    return MdBlockKind::Paragraph;
}

// The size of the text the block parser gives a block of such a record: its lines joined by line
// feeds and trimmed (only a list's first line, a key line, starts with white space).
size_t line_block_size(const std::vector<RecordLine>& lines, const LineBlock& b) {
    size_t size = b.last - b.first - 1;
    for (size_t i = b.first; i < b.last; ++i) size += lines[i].end - lines[i].begin;
    return size - (b.run == Run::List ? 2 * lines[b.first].key->level : 0);
}

// That text itself, for a block kept as written or cut to size.
std::string line_block_text(std::string_view record, const std::vector<RecordLine>& lines, const LineBlock& b) {
    std::string text;
    for (size_t i = b.first; i < b.last; ++i) {
        if (i > b.first) text += '\n';
        text.append(record.substr(lines[i].begin, lines[i].end - lines[i].begin));
    }
    return std::string(unicode::trim(text));
}

// The content text::markdown::strip_block_content gives for lines [first, last) of a block of such
// a record, the text the parser gives them being at most the re-split size: key lines as
// strip_plain_key_lines gives them, later lines of a value their literal text trimmed, indented in
// a list as the stripper indents them; the block's first line (`trimmed`) is unindented, as the
// parser trims a block's text.
std::string strip_line_run(std::string_view record, const std::vector<RecordLine>& lines, size_t first, size_t last,
                           Run run, bool trimmed, bool escaped) {
    // Sized once: a key line loses "- **" and "**", a later line only escapes; a list's later line
    // may be indented by more than its white space (tabs).
    size_t size = last - first;
    for (size_t i = first; i < last; ++i) {
        const RecordLine& l = lines[i];
        size += l.end - l.begin + (l.key ? 0 : l.indent);
    }
    std::string out(size, ' ');
    char* const data = out.data();
    char* w = data;
    for (size_t i = first; i < last; ++i) {
        const RecordLine& l = lines[i];
        char* const mark = w;
        if (w != data) *w++ = '\n';
        const size_t indent = (i == first && trimmed) || run != Run::List ? 0 : l.indent;
        if (l.key) {
            w = strip_key_line(w, record, *l.key, l.end, indent, escaped);
            continue;
        }
        w += indent;  // spaces already
        char* const text = w;
        const std::string_view line = unicode::trim_start(record.substr(l.begin, l.end - l.begin));
        w = copy_literal(w, line.data(), line.size(), escaped);
        if (w > text && bare_byte(*text) && bare_byte(w[-1])) continue;
        w = trim_written(text, w);
        if (w == text) w = trim_written(mark, w);  // an empty line is dropped, its line feed too
    }
    out.resize(static_cast<size_t>(w - data));
    return out;
}

// The content text::markdown::strip_block_content gives for a piece of a line of such a record
// that passes the re-split size, cut at its sentences (`list`: a piece of a list): its text with
// the escapes taken back out, trimmed and, in a list, indented as its white space says; a piece
// that opens with the key line's list marker and `label` ("**key:**" as written) starts with
// "key:", as a key line does. False, with `out` unspecified, for a piece whose start stripping
// reads otherwise (a quote marker, another list marker): it is stripped.
bool strip_cut_piece(std::string_view piece, bool list, const KeyLine* key, std::string_view label, bool escaped,
                     std::string& out) {
    const size_t indent = list ? list_indent(piece) : 0;
    std::string_view l = unicode::trim_start(piece);
    if (l.find('\n') != std::string_view::npos || (!l.empty() && l.front() == '>')) return false;
    bool keyed = false;
    if (list) {
        const std::string_view rest = text::markdown::strip_list_prefix(l);
        if (rest.data() != l.data()) {
            if (!key || !l.starts_with("- ") || !rest.starts_with(label)) return false;
            keyed = true;
            l = rest.substr(label.size());
        }
    }
    out.assign(indent + (keyed ? label.size() : 0) + l.size(), ' ');
    char* const text = out.data() + indent;
    char* w = text;
    if (keyed) {
        // The label's key as strip_key_line writes it: "[i]" gives its number.
        const std::string_view k = label.substr(2, label.size() - 5);
        w = key->index ? std::copy(k.data() + 1, k.data() + k.size() - 1, w) : copy_literal(w, k.data(), k.size(), escaped);
        *w++ = ':';
    }
    w = copy_literal(w, l.data(), l.size(), escaped);
    const std::string_view t = unicode::trim(std::string_view(text, static_cast<size_t>(w - text)));
    if (t.empty()) {
        out.clear();
        return true;
    }
    std::memmove(text, t.data(), t.size());
    out.resize(indent + t.size());
    return true;
}

// Where a line of a block of such a record starts in the block's text: a list's first line, a
// key line, loses its indentation to the trim.
size_t line_start_in_block(const std::vector<RecordLine>& lines, const LineBlock& b, size_t i) {
    return lines[i].begin + (i == b.first && b.run == Run::List ? 2 * lines[i].key->level : 0);
}

// The runs of whole lines the parser cuts a block of such a record into past the re-split size (see
// plain_key_line_lists, which cuts the same way): emit(first, last, cut) for each, `cut` telling a
// line alone that passes the size, which is then cut at its sentences.
template <typename Emit>
void line_block_runs(std::string_view record, const std::vector<RecordLine>& lines, const LineBlock& b,
                     std::vector<size_t>& chars, Emit emit) {
    chars.clear();
    size_t total = 0;  // the characters of the block's text, each line feed one
    for (size_t i = b.first; i < b.last; ++i) {
        const size_t at = line_start_in_block(lines, b, i);
        chars.push_back(unicode::char_count(record.substr(at, lines[i].end - at)) + 1);
        total += chars.back();
    }
    if (total - 1 <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
        emit(b.first, b.last, false);
        return;
    }
    size_t first = b.first;
    size_t cost = 0;
    for (size_t i = b.first; i < b.last; ++i) {
        const size_t n = chars[i - b.first];
        if (cost + n > limits::STRUCTURAL_PIECE_MAX_SIZE && i > first) {
            emit(first, i, cost > limits::STRUCTURAL_PIECE_MAX_SIZE);
            first = i;
            cost = 0;
        }
        cost += n;
    }
    emit(first, b.last, cost > limits::STRUCTURAL_PIECE_MAX_SIZE);
}

// The lists of plain key lines (after kept_key_lines, `kept_bytes` long) as the list parser cuts
// them past the re-split size (see known_list_blocks): runs of whole lines of at most that many
// characters, a line counting one more, and alone each line that passes the size, which is then
// cut at its sentences. Calls emit(first, last, cut) for each run, `cut` telling a line of the
// latter kind.
template <typename Emit>
void plain_key_line_lists(std::string_view record, const std::vector<KeyLine>& lines, size_t kept_bytes,
                          std::vector<size_t>& chars, Emit emit) {
    if (kept_bytes <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
        emit(0, lines.size(), false);
        return;
    }
    chars.clear();
    size_t total = lines.size() - 1;
    // A line before the record's next byte beyond ASCII has as many characters as bytes: only the
    // lines that hold one are counted, and the record is searched for them once, front to back.
    size_t wide = 0;
    for (const KeyLine& l : lines) {
        if (wide < l.begin)
            wide = static_cast<size_t>(skip_ascii(record.data() + l.begin, record.data() + record.size()) - record.data());
        const size_t n = wide >= l.kept_end ? l.kept_end - l.begin
                                            : unicode::char_count(record.substr(l.begin, l.kept_end - l.begin));
        chars.push_back(n + 1);
        total += n;
    }
    if (total <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
        emit(0, lines.size(), false);
        return;
    }
    // A line past the size closes the run before it and, as the cost it leaves passes the size
    // too, stands alone.
    size_t first = 0;
    size_t cost = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (cost + chars[i] > limits::STRUCTURAL_PIECE_MAX_SIZE && i > first) {
            emit(first, i, cost > limits::STRUCTURAL_PIECE_MAX_SIZE);
            first = i;
            cost = 0;
        }
        cost += chars[i];
    }
    emit(first, lines.size(), cost > limits::STRUCTURAL_PIECE_MAX_SIZE);
}

// Whether a line of a record text (without its line feed) goes on the list its first key line
// opens, as the block parser reads it: a key line ("- **key:** ...", a list marker and a colon, so
// no rule, heading, fence, comment or underline), or a later line of a value indented by spaces
// ("- **k:** a\n      b"), whose text then opens no block, is no table row and no underline.
bool list_line(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::string_view t = line.substr(i);
    if (t.starts_with("- **")) return true;
    if (i == 0 || t.empty() || !bare_byte(t.front())) return false;
    if (std::string_view("`<-*_=#|[+").find(t.front()) != std::string_view::npos) return false;
    return t.find('|') == std::string_view::npos;
}

// The list blocks of a record text, when its shape settles them without parsing: key lines and
// the indented later lines of their values (see list_line) are one list, kept as the parser
// keeps list lines (without trailing white space) and, past the re-split size, cut as the parser
// cuts a list. None otherwise: the record is parsed. `lines` gets the number of lines read.
std::optional<std::vector<std::string>> known_list_blocks(std::string_view record, size_t key_lines, size_t& lines) {
    lines = 0;
    if (key_lines == 0) return std::nullopt;
    std::string text;
    text.reserve(record.size());
    size_t copied = 0;  // record bytes before this are in `text` (or dropped as trailing space)
    size_t pos = 0;
    for (;;) {
        size_t nl = record.find('\n', pos);
        size_t end = nl == std::string_view::npos ? record.size() : nl;
        ++lines;
        if (!list_line(record.substr(pos, end - pos))) return std::nullopt;
        size_t kept = pos + unicode::trim_end(record.substr(pos, end - pos)).size();
        if (kept != end) {
            text.append(record.substr(copied, kept - copied));
            copied = end;
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    text.append(record.substr(copied));
    std::vector<std::string> blocks;
    if (text.size() <= limits::STRUCTURAL_PIECE_MAX_SIZE || unicode::char_count(text) <= limits::STRUCTURAL_PIECE_MAX_SIZE) blocks.push_back(std::move(text));
    else blocks = text::split_block_on_lines_and_sentences(text, limits::STRUCTURAL_PIECE_MAX_SIZE);
    return blocks;
}

bool takes_records(Starts starts) { return starts == Starts::Records; }

// Whether the byte at `at` of `s` is first on its line but for white space, as the block parser
// reads it (any byte past ASCII counts as white space here, to stay on the safe side).
bool first_on_line(std::string_view s, size_t at) {
    size_t p = at;
    while (p > 0 && s[p - 1] != '\n' && !bare_byte(s[p - 1]) && s[p - 1] != '\x7F') --p;
    return p == 0 || s[p - 1] == '\n';
}

// Where a record text holds the bytes that open a code fence or a comment, "```" or "<!--".
struct Openers {
    bool any = false;           // wherever they stand
    bool at_line_start = false;  // where the block parser may read them (see first_on_line)
};

// Records are joined by a blank line, which ends every block; only a code fence or a comment, which
// read on past blank lines, carry the parser's state from one record into the next, and either
// opens only at a line's start. So a record without openers at a line's start parses alone to the
// blocks it gives within the joined text. Escaped text ("\<!--", "\`") opens neither, so most
// records pass. One search for each, which tells both; a comment's opener is looked for from its
// "!", as HTML held in values has a "<" at every tag.
Openers find_openers(std::string_view s) {
    Openers found;
    auto seen = [&found, s](size_t at) {
        found.any = true;
        found.at_line_start = first_on_line(s, at);
        return found.at_line_start;
    };
    for (size_t at = s.find("```"); at != std::string_view::npos; at = s.find("```", at + 1))
        if (seen(at)) return found;
    for (size_t at = s.find("!--", 1); at != std::string_view::npos; at = s.find("!--", at + 1))
        if (s[at - 1] == '<' && seen(at - 1)) return found;
    return found;
}

// Joins the record texts with a blank line and, as each record is added, keeps the index of its
// first block and (as `starts` asks) the blocks or the default mode's records of the joined text.
struct Joined {
    // The Markdown of records is about as long as their JSON, that of nested values up to twice as
    // long: reserving that once spares the copies of growth (pages never written cost nothing).
    // A large text goes on huge pages: written front to back, it then costs a fault per 2 MiB,
    // not one per 4 KiB page, on every call (what a call frees is given back when it ends).
    Joined(size_t input_size, Starts starts) : starts(starts) { runtime::reserve_huge(text, 2 * input_size); }

    const Starts starts;
    std::string text;
    uint64_t count = 0;
    std::vector<uint64_t> record_starts;
    uint64_t next = 0;  // index of the next block
    bool whole = true;  // `blocks` or `builder` has had every block so far
    std::vector<text::markdown::MdBlock> blocks;
    modes::markdown::structural::StructuralBuilder builder;
    KeyLines marks;  // of the record being added
    std::vector<size_t> line_chars;
    std::vector<RecordLine> record_lines;  // of the block being given, in a record whose values break lines
    // Plain key lines are copied, not stripped, until a parsed record holds "<!--" or "```"
    // anywhere; if one was copied before, the text is then left to be parsed whole. That is how
    // such documents have always been read, and copying differs from stripping on a few odd texts
    // (an unescaped "_" before a no-break space).
    bool copy_plain = true;
    bool copied = false;
    size_t written_at = 0, written_key_lines = 0;  // of the record write_value wrote last

    void add(std::string_view record) {
        size_t at = open_record();
        text += record;
        settle(at, 0);
    }
    void add_value(Value v) {
        write_value(v);
        settle_written();
    }
    // add_value in two steps: the record's text, then its blocks, for which `v` is no longer needed.
    void write_value(Value v) {
        written_at = open_record();
        marks.lines.clear();
        marks.plain = true;
        marks.escaped = false;
        marks.key_breaks = false;
        written_key_lines = append_record(v, text, takes_records(starts) ? &marks : nullptr);
    }
    void settle_written() { settle(written_at, written_key_lines); }

private:
    size_t open_record() {
        if (count++) text += "\n\n";
        return text.size();
    }

    void push_list(std::string content) {
        if (!whole) return;
        builder.flush_prose();
        if (!content.empty()) builder.push_at(RecordKind::BulletList, std::move(content), next);
    }

    // A key line past the re-split size, cut at its sentences as the list parser cuts it.
    void push_cut_line(std::string_view record, const KeyLine& line) {
        const std::string_view text = record.substr(line.begin, line.kept_end - line.begin);
        for (const std::string& piece : text::split_block_on_lines_and_sentences(text, limits::STRUCTURAL_PIECE_MAX_SIZE)) {
            if (whole) push_list(text::markdown::strip_block_content(piece, true));
            ++next;
        }
    }

    // A record the parser reads: one that holds "<!--" or "```" (`any`) ends the copying of key lines.
    void note_opener_bytes(bool any) {
        if (!any) return;
        copy_plain = false;
        if (copied) {
            whole = false;
            blocks.clear();
        }
    }

    // A record of key lines whose values break lines, its blocks read as the parser reads them
    // (see broken_line_blocks) and their contents made without the Markdown being parsed or
    // stripped, where that gives what parsing and stripping give. False, with nothing done, when the
    // record is to be parsed: a later line of a value may open another block, or a fence or comment
    // opens at a line's start.
    bool settle_broken_lines(std::string_view record) {
        const Openers openers = find_openers(record);
        if (openers.at_line_start || !later_lines_are_text(record, marks.lines)) return false;
        note_opener_bytes(openers.any);
        // Lines holding a CR are cut to size another way: such a record's large blocks are cut
        // by the parser's own means.
        const bool cr = record.find('\r') != std::string_view::npos;
        broken_line_blocks(record, marks.lines, record_lines, [&](const LineBlock& b) {
            const text::markdown::MdBlockKind kind = block_kind(record, record_lines, b);
            if (kind == text::markdown::MdBlockKind::Table ||
                (cr && line_block_size(record_lines, b) > limits::STRUCTURAL_PIECE_MAX_SIZE)) {
                push_parsed(line_block_text(record, record_lines, b), kind);
                return;
            }
            auto push_run = [&](size_t first, size_t last, bool cut) {
                if (cut) {
                    // One line past the size, cut at its sentences as the parser cuts it.
                    const RecordLine& line = record_lines[first];
                    const size_t at = line_start_in_block(record_lines, b, first);
                    const std::string_view text = record.substr(at, line.end - at);
                    std::string_view label;  // "**key:**" as written, for a key line
                    if (line.key) {
                        const size_t key_at = line.key->begin + 2 * line.key->level + 2;
                        label = record.substr(key_at, line.key->key_end + 3 - key_at);
                    }
                    for (std::string& piece : text::split_block_on_lines_and_sentences(text, limits::STRUCTURAL_PIECE_MAX_SIZE)) {
                        if (whole) {
                            std::string content;
                            if (!strip_cut_piece(piece, b.run == Run::List, line.key, label, marks.escaped, content)) {
                                text::markdown::MdBlock block{std::move(piece), next, kind};
                                builder.advance_from(block);
                            } else if (b.run == Run::List) {
                                push_list(std::move(content));
                            } else {
                                builder.add_paragraph(content, next);
                            }
                        }
                        ++next;
                    }
                    return;
                }
                if (whole) {
                    std::string content = strip_line_run(record, record_lines, first, last, b.run, first == b.first, marks.escaped);
                    if (b.run == Run::List) push_list(std::move(content));
                    else builder.add_paragraph(content, next);
                }
                ++next;
            };
            if (line_block_size(record_lines, b) <= limits::STRUCTURAL_PIECE_MAX_SIZE) push_run(b.first, b.last, false);
            else line_block_runs(record, record_lines, b, line_chars, push_run);
        });
        return true;
    }

    // A block's text as the parser gives it, cut to size as it cuts it (a table repeating its
    // header), each piece taken as the default mode takes a parsed block.
    void push_parsed(std::string text, text::markdown::MdBlockKind kind) {
        constexpr size_t max = limits::STRUCTURAL_PIECE_MAX_SIZE;
        if (text.size() <= max || unicode::char_count(text) <= max) {
            text::markdown::MdBlock block{std::move(text), next++, kind};
            if (whole) builder.advance_from(block);
            return;
        }
        std::vector<std::string> pieces = kind == text::markdown::MdBlockKind::Table
                                              ? text::split_block_on_lines(text, max, 2)
                                              : text::split_block_on_lines_and_sentences(text, max);
        for (std::string& piece : pieces) {
            text::markdown::MdBlock block{std::move(piece), next++, kind};
            if (whole) builder.advance_from(block);
        }
    }

    // The record written from `at` on, `key_lines` the number of key lines it was written as.
    void settle(size_t at, size_t key_lines) {
        if (starts == Starts::Skip) return;
        record_starts.push_back(next);
        std::string_view record = std::string_view(text).substr(at);
        // Key lines on lines of their own give their lists' contents here.
        if (takes_records(starts) && key_lines > 0 && marks.plain && copy_plain) {
            copied = true;
            plain_key_line_lists(record, marks.lines, kept_key_lines(record, marks.lines), line_chars,
                                 [this, record](size_t first, size_t last, bool cut) {
                                     if (cut) return push_cut_line(record, marks.lines[first]);
                                     if (whole) push_list(strip_plain_key_lines(record, marks.lines, first, last, marks.escaped));
                                     ++next;
                                 });
            return;
        }
        if (takes_records(starts) && key_lines > 0 && !marks.plain && !marks.key_breaks && settle_broken_lines(record))
            return;
        size_t lines = 0;
        if (auto lists = known_list_blocks(record, key_lines, lines)) {
            // Values that break lines leave a record to be read as a parsed one is.
            if (lines != key_lines) note_opener_bytes(find_openers(record).any);
            for (std::string& list : *lists) {
                if (whole && takes_records(starts)) push_list(text::markdown::strip_block_content(list, true));
                if (whole && starts == Starts::Compute)
                    blocks.push_back(text::markdown::MdBlock{std::move(list), next, text::markdown::MdBlockKind::List});
                ++next;
            }
            return;
        }
        std::vector<text::markdown::MdBlock> parsed = text::markdown::parse_blocks_from(record, next);
        next += parsed.size();
        const Openers openers = find_openers(record);
        note_opener_bytes(openers.any);
        whole = whole && !openers.at_line_start;
        if (!whole) {
            blocks.clear();
            return;
        }
        if (takes_records(starts)) {
            // A block makes about one record: room for a large record's at once, not grown step by
            // step, which holds the old room beside the new.
            const size_t wanted = builder.records().size() + parsed.size();
            if (wanted > builder.records().capacity())
                builder.reserve_records(std::max(wanted, 2 * builder.records().capacity()));
            for (text::markdown::MdBlock& block : parsed) {
                builder.advance_from(block);
                std::string().swap(block.text);  // freed as its record is made, as a document's blocks add up
            }
        } else if (starts == Starts::Compute) {
            std::move(parsed.begin(), parsed.end(), std::back_inserter(blocks));
        }
    }
};

void finish(Joined& joined, JsonExtract& out) {
    out.record_count = joined.count;
    out.record_starts = std::move(joined.record_starts);
    if (joined.whole && joined.starts == Starts::Compute) out.blocks = std::move(joined.blocks);
    if (joined.whole && takes_records(joined.starts)) {
        joined.builder.flush_prose();
        out.records = modes::markdown::structural::merge_short_prose(joined.builder.take_records());
    }
    std::string_view t = unicode::trim(joined.text);
    if (t.size() == joined.text.size()) out.text = std::move(joined.text);
    else out.text = std::string(t);
}

// One preamble line, "key: value", its key and string value as literal text; a container is
// flattened onto the line.
void append_preamble_line(std::string& out, std::string_view key, Value v) {
    text::md_escape::append_literal(out, key, {0, true, false});
    out += ": ";
    if (v.is_string()) {
        text::md_escape::append_literal(out, v.as_string(), {0, true, false});
    } else if (!v.is_container()) {
        append_scalar(out, v);
    } else {
        const size_t at = out.size();
        append_record(v, out);
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), '\n', ' ');
    }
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
        next += text::markdown::parse_blocks_from(text, 0).size();
    }
    return starts;
}

DocumentResult parse_document(ByteView data, Starts starts) {
    DocumentResult result;
    std::string storage;
    std::string_view text = encoding::to_utf8_bytes(data, storage);
    // The elements of a top-level array are rendered as they are read, so the tree holds one
    // record at a time.
    Joined joined(text.size(), starts);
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
            for (std::string_view name : ENVELOPE_KEYS) {
                for (size_t i = 0; i < root.size() && !envelope; ++i)
                    if (root.key(i) == name && root.value(i).is_array() && !root.value(i).empty()) envelope = i;
                if (envelope) break;
            }
        }
        if (!envelope) {
            // One record: the tree is given back once its text is written, before its blocks are made.
            joined.write_value(root);
            parsed.document.reset();
            joined.settle_written();
        } else {
            out.envelope_key = std::string(root.key(*envelope));
            std::string preamble;
            for (size_t i = 0; i < root.size(); ++i) {
                if (i == *envelope) continue;
                if (!preamble.empty()) preamble += '\n';
                append_preamble_line(preamble, root.key(i), root.value(i));
            }
            if (!preamble.empty()) joined.add(preamble);
            Value records = root.value(*envelope);
            for (size_t i = 0; i < records.size(); ++i) joined.add_value(records.element(i));
        }
    }
    finish(joined, out);
    result.extract = std::move(out);
    return result;
}

JsonExtract parse_lines(ByteView data, Starts starts) {
    std::string storage;
    std::string_view text = encoding::to_utf8_bytes(data, storage);
    if (text.find('\r') != std::string_view::npos) {
        storage = encoding::normalize_newlines(std::string(text));
        text = storage;
    }
    JsonExtract out;
    out.top_level = "lines";
    Joined joined(text.size(), starts);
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
    finish(joined, out);
    return out;
}

}  // namespace brevora::json::extract
