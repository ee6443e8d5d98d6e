// The blocks a record text written as key lines gives and their stripped contents, told from
// how the text was written rather than by parsing it as Markdown: what the block parser and the
// stripper would make of it, for the shapes where that is certain. The extractor falls back to
// parsing for every other shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/core_limits.h"
#include "codecs/byte_scan.h"
#include "codecs/unicode.h"
#include "text/blocks/markdown/line_rules.h"
#include "text/blocks/markdown/markdown_blocks.h"

namespace brevora::json::extract {

// Containers at depths 0 to 5 are expanded; deeper ones go on their key's line as compact JSON.
constexpr size_t MAX_EXPAND_DEPTH = 5;

// Where a key line of a record lies, "  - **key:** value" at `level`: offsets in the record text.
struct KeyLine {
    size_t begin;    // its indentation
    size_t key_end;  // the ":**" after its key
    size_t level;
    size_t kept_end = 0;  // the end of the line without trailing white space (kept_key_lines)
    bool index = false;   // the key is an array element's "[i]"
    bool breaks = false;  // its value holds a line feed: later lines of it follow
};

// Where the key line `key` of a record ends, its value holding no line feed: where the next key
// line starts, or at the record's end (`keys_end` past its last). Key lines are walked by pointer:
// the count of 40-byte lines would take a division.
inline size_t unbroken_key_line_end(std::string_view record, const KeyLine* key, const KeyLine* keys_end) {
    return key + 1 != keys_end ? key[1].begin - 1 : record.size();
}

// A byte that is neither white space nor a control character, in ASCII.
inline bool bare_byte(char c) { return c > 0x20 && c < 0x7F; }

// The bytes of a record's key lines as a list block keeps them (without trailing white space),
// joined with "\n"; notes where each kept line ends.
size_t kept_key_lines(std::string_view record, std::vector<KeyLine>& lines);

// The content text::markdown::strip_block_content gives for key lines that stand on lines of their
// own (see KeyLines) as one list block, after kept_key_lines: each line's indentation (under the
// cap), then "key: value" trimmed. Lines [first, last) of the record.
std::string strip_plain_key_lines(std::string_view record, const std::vector<KeyLine>& lines, size_t first,
                                  size_t last, bool escaped);

// A line of a record whose values break lines, as the block parser keeps it in a block: from
// `begin` (a list line's indentation, a paragraph line's text) to `end` (its trailing white space
// dropped); the key line it is, or none for a later line of a value; and the indentation stripping
// gives it in a list.
struct RecordLine {
    size_t begin, end;
    const KeyLine* key;
    size_t indent;
};

// An allocator whose elements a resize leaves unwritten: room for every line a record may have is
// made at once, but only the pages of the lines written are touched (the largest block's), as
// reserved room would be.
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <typename U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using RecordLines = std::vector<RecordLine, UnfilledAllocator<RecordLine>>;

// One block of such a record, lines [first, last) of those listed for it: a list, a paragraph, or a
// run of table rows.
enum class Run : uint8_t { List, Paragraph, Table };
struct LineBlock {
    size_t first, last;
    Run run;
    size_t wider = 0;  // what its later lines' indentation adds past their white space (tabs count 4)
};

// The indentation the stripper keeps for a list line: a space counts 1, a tab 4, up to the cap.
inline size_t list_indent(std::string_view line) {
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
// one quick pass, made before any of the record's blocks is given. It keeps in `ends`, in order,
// the length of each line it searched (all but the key lines whose value holds no line feed), with
// BAR_LINE added for a later line of a value that holds a "|": the blocks are then told without
// searching the lines again. Four bytes a line, as a large record has a hundred thousand; a line
// as long as LONG_LINE is searched again.
constexpr uint32_t BAR_LINE = uint32_t{1} << 31;
constexpr uint32_t LONG_LINE = BAR_LINE - 1;
bool later_lines_are_text(std::string_view record, const std::vector<KeyLine>& keys, std::vector<uint32_t>& ends);

// The blocks the block parser makes of a record written as key lines whose values break lines,
// each handed to emit(block) with its lines in `lines` (lines [0, n)), when later_lines_are_text
// holds (`ends` as it kept them): a key line opens or goes on a list; a later line of a value that
// reads as a table row (a "|" in HTML or code) opens or goes on a run of rows; else it goes on an
// open list when indented, or on a paragraph; a blank line ends any block.
template <typename Emit>
void broken_line_blocks(std::string_view record, const std::vector<KeyLine>& keys, const std::vector<uint32_t>& ends,
                        RecordLines& lines, Emit emit) {
    // A list of key lines may run over most of the record: room for every line at once, written in
    // place (a push checked the room at each line), and not grown step by step, each step copying
    // the lines before.
    lines.resize(keys.size() + ends.size());
    RecordLine* const first = lines.data();
    RecordLine* top = first;  // past the open block's last line
    size_t wider = 0;         // of the open block
    const KeyLine* key = keys.data();
    const KeyLine* const keys_end = key + keys.size();  // held: the lines' stores could alias the vector for all the compiler knows
    bool open = false;
    Run current = Run::List;
    auto close = [&] {
        if (open) emit(LineBlock{0, static_cast<size_t>(top - first), current, wider});
        top = first;
        wider = 0;
        open = false;
    };
    auto go_on = [&](Run run) {
        if (open && current == run) return;
        close();
        current = run;
        open = true;
    };
    size_t pos = 0;
    auto next_end = ends.begin();
    bool bar = false;  // of the line whose end was taken last
    auto take_end = [&](size_t from) {
        bar = (*next_end & BAR_LINE) != 0;
        const uint32_t length = *next_end++ & ~BAR_LINE;
        if (length != LONG_LINE) return from + length;
        const char* nl = find_byte(record.data() + from, record.data() + record.size(), '\n');
        return nl ? static_cast<size_t>(nl - record.data()) : record.size();
    };
    while (pos < record.size()) {
        if (key != keys_end && key->begin == pos) {
            // A key line's "|" tells nothing, and one whose value holds no line feed was not searched.
            const size_t end = key->breaks ? take_end(pos) : unbroken_key_line_end(record, key, keys_end);
            const std::string_view line = record.substr(pos, end - pos);
            go_on(Run::List);
            const size_t kept = (bare_byte(line.back()) ? line : unicode::trim_end(line)).size();
            *top++ = RecordLine{pos, pos + kept, key, 2 * key->level};
            ++key;
            pos = end + 1;
            continue;
        }
        const size_t end = take_end(pos);
        const std::string_view line = record.substr(pos, end - pos);
        // Most lines start and end with a printable byte: they are their own trim.
        const bool bare = !line.empty() && bare_byte(line.front()) && bare_byte(line.back());
        if (const std::string_view t = bare ? line : unicode::trim(line); t.empty()) {
            close();
        } else {
            const auto at = static_cast<size_t>(t.data() - record.data());
            if (bar && text::markdown::looks_like_table_row(t)) {
                go_on(Run::Table);
                *top++ = RecordLine{at, at + t.size(), nullptr, 0};
            } else if (open && current == Run::List && t.data() != line.data()) {
                const size_t indent = list_indent(line);
                wider += indent > at - pos ? indent - (at - pos) : 0;
                *top++ = RecordLine{pos, at + t.size(), nullptr, indent};
            } else {
                go_on(Run::Paragraph);
                *top++ = RecordLine{at, at + t.size(), nullptr, 0};
            }
        }
        pos = end + 1;
    }
    close();
}

// The kind of block the parser makes of a run: a run of rows is a table when it has two or more,
// each bounded by "|" or the second a delimiter row, and a paragraph otherwise.
text::markdown::MdBlockKind block_kind(std::string_view record, const RecordLines& lines,
                                       const LineBlock& b);

// The size of the text the block parser gives a block of such a record: its lines joined by line
// feeds and trimmed (only a list's first line, a key line, starts with white space).
inline size_t line_block_size(const RecordLines& lines, const LineBlock& b) {
    size_t size = b.last - b.first - 1;
    for (size_t i = b.first; i < b.last; ++i) size += lines[i].end - lines[i].begin;
    return size - (b.run == Run::List ? 2 * lines[b.first].key->level : 0);
}

// Whether that size is at most the re-split size, told from the lines' span, which holds their
// text and what lies between (only a list's first line loses its indentation): for most blocks
// (`spanned`), else from the size itself.
inline bool line_block_fits(const RecordLines& lines, const LineBlock& b, bool spanned = false) {
    const size_t span = lines[b.last - 1].end - lines[b.first].begin;
    const size_t trimmed = b.run == Run::List ? 2 * lines[b.first].key->level : 0;
    if (span - trimmed <= limits::STRUCTURAL_PIECE_MAX_SIZE) return true;
    return !spanned && line_block_size(lines, b) <= limits::STRUCTURAL_PIECE_MAX_SIZE;
}

// That text itself, for a block kept as written or cut to size.
std::string line_block_text(std::string_view record, const RecordLines& lines, const LineBlock& b);

// The content text::markdown::strip_block_content gives for lines [first, last) of the block `b` of
// such a record, the text the parser gives them being at most the re-split size: key lines as
// strip_plain_key_lines gives them, later lines of a value their literal text trimmed, indented in
// a list as the stripper indents them; the block's first line is unindented, as the parser trims a
// block's text.
std::string strip_line_run(std::string_view record, const RecordLines& lines, const LineBlock& b,
                           size_t first, size_t last, bool escaped);

// The content text::markdown::strip_block_content gives for a piece of a line of such a record
// that passes the re-split size, cut at its sentences (`list`: a piece of a list): its text with
// the escapes taken back out, trimmed and, in a list, indented as its white space says; a piece
// that opens with the key line's list marker and `label` ("**key:**" as written) starts with
// "key:", as a key line does. False, with `out` unspecified, for a piece whose start stripping
// reads otherwise (a quote marker, another list marker): it is stripped.
bool strip_cut_piece(std::string_view piece, bool list, const KeyLine* key, std::string_view label, bool escaped,
                     std::string& out);

// The "**key:**" of a key line as written.
inline std::string_view key_label(std::string_view record, const KeyLine& key) {
    const size_t key_at = key.begin + 2 * key.level + 2;
    return record.substr(key_at, key.key_end + 3 - key_at);
}

// Where a line of a block of such a record starts in the block's text: a list's first line, a
// key line, loses its indentation to the trim.
inline size_t line_start_in_block(const RecordLines& lines, const LineBlock& b, size_t i) {
    return lines[i].begin + (i == b.first && b.run == Run::List ? 2 * lines[i].key->level : 0);
}

// The runs of whole lines the parser cuts a block of such a record into past the re-split size (see
// plain_key_line_lists, which cuts the same way): emit(first, last, cut) for each, `cut` telling a
// line alone that passes the size, which is then cut at its sentences.
template <typename Emit>
void line_block_runs(std::string_view record, const RecordLines& lines, const LineBlock& b,
                     std::vector<size_t>& chars, Emit emit) {
    chars.resize(b.last - b.first);  // written in place: a push checked the room at each line
    size_t* c = chars.data();
    size_t total = 0;  // the characters of the block's text, each line feed one
    // A line before the block's next byte beyond ASCII has as many characters as bytes: only the
    // lines that hold one are counted, and the block is searched for them once, front to back.
    const char* const block_end = record.data() + lines[b.last - 1].end;
    size_t wide = 0;
    for (size_t i = b.first; i < b.last; ++i) {
        const size_t at = line_start_in_block(lines, b, i);
        if (wide < at) wide = static_cast<size_t>(skip_ascii(record.data() + at, block_end) - record.data());
        const size_t n = wide >= lines[i].end ? lines[i].end - at : unicode::char_count(record.substr(at, lines[i].end - at));
        *c++ = n + 1;
        total += n + 1;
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
    // Counts written in place and lines walked by pointer and a count held: a push checked the room,
    // and the count of 40-byte lines took a division, at each of botocore's tens of thousands.
    const size_t count = lines.size();
    chars.resize(count);
    size_t* c = chars.data();
    size_t total = count - 1;
    // A line before the record's next byte beyond ASCII has as many characters as bytes: only the
    // lines that hold one are counted, and the record is searched for them once, front to back.
    size_t wide = 0;
    for (const KeyLine *l = lines.data(), *stop = l + count; l < stop; ++l) {
        if (wide < l->begin)
            wide = static_cast<size_t>(skip_ascii(record.data() + l->begin, record.data() + record.size()) - record.data());
        const size_t n = wide >= l->kept_end ? l->kept_end - l->begin
                                             : unicode::char_count(record.substr(l->begin, l->kept_end - l->begin));
        *c++ = n + 1;
        total += n;
    }
    if (total <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
        emit(0, count, false);
        return;
    }
    // A line past the size closes the run before it and, as the cost it leaves passes the size
    // too, stands alone.
    size_t first = 0;
    size_t cost = 0;
    for (size_t i = 0; i < count; ++i) {
        if (cost + chars[i] > limits::STRUCTURAL_PIECE_MAX_SIZE && i > first) {
            emit(first, i, cost > limits::STRUCTURAL_PIECE_MAX_SIZE);
            first = i;
            cost = 0;
        }
        cost += chars[i];
    }
    emit(first, count, cost > limits::STRUCTURAL_PIECE_MAX_SIZE);
}

// The list blocks of a record text, when its shape settles them without parsing: key lines and
// the indented later lines of their values (see list_line) are one list, kept as the parser
// keeps list lines (without trailing white space) and, past the re-split size, cut as the parser
// cuts a list. None otherwise: the record is parsed. `lines` gets the number of lines read.
std::optional<std::vector<std::string>> known_list_blocks(std::string_view record, size_t key_lines, size_t& lines);

}  // namespace brevora::json::extract
