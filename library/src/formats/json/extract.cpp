#include "formats/json/extract.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>

#include "base/ascii.h"
#include "base/core_limits.h"
#include "codecs/byte_scan.h"
#include "codecs/string_kernels.h"
#include "formats/json/record_blocks.h"
#include "modes/markdown/structural.h"
#include "runtime/huge_pages.h"
#include "text/blocks/markdown/markdown_blocks.h"
#include "codecs/unicode.h"
#include "codecs/encoding/text_encoding.h"
#include "text/markdown_escape.h"
#include "text/text_ops.h"

namespace brevora::json::extract {

using json_reader::Kind;
using json_reader::Value;

namespace {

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

// The key lines of a record: whether each stands on one line of its own (no key or value holds a
// line feed), and whether some key or value was escaped (see append_literal_text).
struct KeyLines {
    std::vector<KeyLine> lines;
    bool plain = true;
    bool escaped = false;
    bool key_breaks = false;  // a key holds a line feed, so a key line's bold label spans lines
};

// Whether the byte at `p` of `s` lies in an underscore run between two ASCII letters or digits
// within `s` (as in snake_case), which the inline stripper keeps as it is.
bool inner_underscore(std::string_view s, size_t p) {
    if (s[p] != '_') return false;
    size_t a = p;
    while (a > 0 && s[a - 1] == '_') --a;
    size_t r = p;
    while (r < s.size() && s[r] == '_') ++r;
    return a > 0 && r < s.size() && ascii_is_alnum(s[a - 1]) && ascii_is_alnum(s[r]);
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
            // Values are written on their key's line only (a record's scalar has none).
            if (!key && !marks->lines.empty()) marks->lines.back().breaks = true;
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

// The start of a key line at each level a record's lines reach, after the line feed that ends the
// line before: written with one copy, not a fill and a copy.
constexpr std::array<std::string_view, MAX_EXPAND_DEPTH + 2> KEY_LINE_STARTS = {
    "\n- **", "\n  - **", "\n    - **", "\n      - **", "\n        - **", "\n          - **", "\n            - **"};
static_assert([] {
    for (size_t level = 0; level < KEY_LINE_STARTS.size(); ++level) {
        const std::string_view s = KEY_LINE_STARTS[level];
        if (s.size() != 2 * level + 5 || s.front() != '\n' || s.substr(2 * level + 1) != "- **") return false;
        for (size_t i = 1; i <= 2 * level; ++i)
            if (s[i] != ' ') return false;
    }
    return true;
}(), "one key-line start per level a record's lines reach");

void key_prefix(Sink& sink, std::string_view key, size_t level, KeyText kind) {
    std::string& out = sink.out;
    const bool after_line = out.size() > sink.record_begin;
    ++sink.lines;
    const size_t begin = out.size() + after_line;
    if (level < KEY_LINE_STARTS.size()) {
        out.append(KEY_LINE_STARTS[level].substr(!after_line));
    } else {
        if (after_line) out += '\n';
        out.append(2 * level, ' ');
        out.append("- **", 4);
    }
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

// A value too deep to expand, as its capped compact JSON written as literal text. The JSON is
// written in place and left there when it is plain; only text that takes escapes is copied out to
// be written again (it fits the stack, being capped), so no value allocates a text of its own.
[[gnu::noinline]] void append_deep_value(std::string& out, Value v, KeyLines* marks) {
    const size_t at = out.size();
    append_capped_compact(out, v);
    const std::string_view json(out.data() + at, out.size() - at);
    if (plain_text(json)) return;
    constexpr size_t CAPPED = limits::JSON_COMPACT_MAX_BYTES + 3;  // "…" after the cut
    std::array<char, CAPPED> room;
    std::string held;  // only if the cap were ever passed
    std::string_view copy;
    if (json.size() <= CAPPED) {
        std::memcpy(room.data(), json.data(), json.size());
        copy = std::string_view(room.data(), json.size());
    } else {
        held.assign(json);
        copy = held;
    }
    out.resize(at);
    // As append_literal_text writes a text that is not plain; compact JSON holds no line feed (its
    // strings' are escaped), so the only mark it leaves is that of an escape.
    text::md_escape::append_literal(out, copy, {0, true, false});
    if (marks) marks->escaped = true;
}

// `s` written at `w`, which has room for it; returns its end. Keys and values are mostly a few
// bytes: those up to 16 are copied in two overlapping words at most, not by a call.
inline char* put(char* w, std::string_view s) {
    const size_t n = s.size();
    const char* p = s.data();
    if (n > 16) std::memcpy(w, p, n);
    else if (n >= 8) std::memcpy(w, p, 8), std::memcpy(w + n - 8, p + n - 8, 8);
    else if (n >= 4) std::memcpy(w, p, 4), std::memcpy(w + n - 4, p + n - 4, 4);
    else
        for (size_t i = 0; i < n; ++i) w[i] = p[i];
    return w + n;
}

// The key line of a scalar whose key and value take no escape, as most do: written as key_prefix
// and append_literal_scalar write it, in one piece. False, with nothing written, for any other.
// Flattened: it runs for most lines of a record, and the calls it would make (the key line's
// note, the text's growth) cost about as much as the writing.
[[gnu::flatten]] bool plain_scalar_line(Sink& sink, std::string_view key, Value v, size_t level, KeyText kind) {
    if (level >= KEY_LINE_STARTS.size() || (kind == KeyText::Literal && !plain_text(key))) return false;
    char number[64];
    std::string_view value;
    switch (v.kind()) {
        case Kind::Null: value = "null"; break;
        case Kind::False: value = "false"; break;
        case Kind::True: value = "true"; break;
        case Kind::String:
            value = v.as_string();
            if (!plain_text(value)) return false;
            break;
        case Kind::Unsigned:
        case Kind::Signed:
        case Kind::Double: value = std::string_view(number, static_cast<size_t>(json_reader::put_number_text(number, v) - number)); break;
        default: return false;
    }
    std::string& out = sink.out;
    const bool after_line = out.size() > sink.record_begin;
    const std::string_view start = KEY_LINE_STARTS[level].substr(!after_line);
    const size_t at = out.size();
    out.resize(at + start.size() + key.size() + 4 + value.size());
    char* const base = out.data();
    char* w = put(put(base + at, start), key);
    const auto key_end = static_cast<size_t>(w - base);
    put(put(w, ":** "), value);
    ++sink.lines;
    if (KeyLines* marks = sink.marks)
        marks->lines.push_back(KeyLine{at + after_line - sink.record_begin, key_end - sink.record_begin, level, 0,
                                       kind == KeyText::Index});
    return true;
}

void kv(Sink& sink, std::string_view key, Value v, size_t level, size_t depth, KeyText kind = KeyText::Literal) {
    if (is_scalar(v) && plain_scalar_line(sink, key, v, level, kind)) return;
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
        append_deep_value(out, v, sink.marks);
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
// "!", as HTML held in values has a "<" at every tag. A record written from a value (`written`)
// holds no "```" at all, every backtick of its keys and values taking a backslash: only the
// comment's opener is looked for there.
Openers find_openers(std::string_view s, bool written) {
    Openers found;
    auto seen = [&found, s](size_t at) {
        found.any = true;
        found.at_line_start = first_on_line(s, at);
        return found.at_line_start;
    };
    const size_t fence = written ? std::string_view::npos : s.find("```");
    for (size_t at = fence; at != std::string_view::npos; at = s.find("```", at + 1))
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
    RecordLines record_lines;  // of the block being given, in a record whose values break lines
    std::vector<uint32_t> line_ends;       // of such a record's lines (see later_lines_are_text)
    // Plain key lines are copied, not stripped, until a parsed record holds "<!--" or "```"
    // anywhere; if one was copied before, the text is then left to be parsed whole. That is how
    // such documents have always been read, and copying differs from stripping on a few odd texts
    // (an unescaped "_" before a no-break space).
    bool copy_plain = true;
    bool copied = false;
    size_t written_at = 0, written_key_lines = 0;  // of the record write_value wrote last
    bool written = false;  // the record being settled was written from a value (see find_openers)

    void add(std::string_view record) {
        written = false;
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
        written = true;
        written_at = open_record();
        marks.lines.clear();
        marks.plain = true;
        marks.escaped = false;
        marks.key_breaks = false;
        written_key_lines = append_record(v, text, takes_records(starts) ? &marks : nullptr);
    }
    void settle_written() { settle(written_at, written_key_lines); }
    // Room for the key lines of a record of at most `values` values at once: those of a large
    // record, grown step by step, were copied at each doubling.
    void expect_values(size_t values) {
        if (takes_records(starts)) marks.lines.reserve(values);
    }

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

    // A key line past the re-split size, cut at its sentences as the list parser cuts it. Its
    // pieces lose their escapes without being stripped where their start reads as text.
    void push_cut_line(std::string_view record, const KeyLine& line) {
        const std::string_view text = record.substr(line.begin, line.kept_end - line.begin);
        const std::string_view label = key_label(record, line);
        for (const std::string& piece : text::split_block_on_lines_and_sentences(text, limits::STRUCTURAL_PIECE_MAX_SIZE)) {
            if (whole) {
                std::string content;
                if (!strip_cut_piece(piece, true, &line, label, marks.escaped, content))
                    content = text::markdown::strip_block_content(piece, true);
                push_list(std::move(content));
            }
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
        const Openers openers = find_openers(record, written);
        if (openers.at_line_start || !later_lines_are_text(record, marks.lines, line_ends)) return false;
        note_opener_bytes(openers.any);
        // Lines holding a CR are cut to size another way: such a record's large blocks are cut
        // by the parser's own means.
        const bool cr = record.find('\r') != std::string_view::npos;
        broken_line_blocks(record, marks.lines, line_ends, record_lines, [&](const LineBlock& b) {
            const text::markdown::MdBlockKind kind = block_kind(record, record_lines, b);
            if (kind == text::markdown::MdBlockKind::Table ||
                (cr && !line_block_fits(record_lines, b))) {
                push_parsed(line_block_text(record, record_lines, b), kind);
                return;
            }
            auto push_run = [&](size_t first, size_t last, bool cut) {
                if (cut) {
                    // One line past the size, cut at its sentences as the parser cuts it.
                    const RecordLine& line = record_lines[first];
                    const size_t at = line_start_in_block(record_lines, b, first);
                    const std::string_view text = record.substr(at, line.end - at);
                    const std::string_view label = line.key ? key_label(record, *line.key) : std::string_view();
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
                    std::string content = strip_line_run(record, record_lines, b, first, last, marks.escaped);
                    if (b.run == Run::List) push_list(std::move(content));
                    else builder.add_paragraph(content, next);
                }
                ++next;
            };
            // A block past its span's test is counted by characters, which tells whether it fits too.
            if (line_block_fits(record_lines, b, true)) push_run(b.first, b.last, false);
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
            if (lines != key_lines) note_opener_bytes(find_openers(record, written).any);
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
        const Openers openers = find_openers(record, written);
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
    // Trimmed where it lies: a copy of the whole text costs as much as writing it did.
    const std::string_view t = unicode::trim(joined.text);
    const auto front = static_cast<size_t>(t.data() - joined.text.data());
    joined.text.resize(front + t.size());
    joined.text.erase(0, front);
    out.text = std::move(joined.text);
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
            joined.expect_values(parsed.document->value_count_bound());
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
        else joined.add(text::md_escape::literal_block(line));  // a line that is no JSON is literal text too
    }
    finish(joined, out);
    return out;
}

}  // namespace brevora::json::extract
