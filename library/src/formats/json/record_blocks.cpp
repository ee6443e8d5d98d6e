#include "formats/json/record_blocks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/ascii.h"
#include "codecs/string_kernels.h"
#include "text/markdown_escape.h"
#include "text/text_ops.h"

namespace brevora::json::extract {

namespace {

// Room a buffer written by copy_literal keeps past its end: the copy stores sixteen bytes at a time.
constexpr size_t COPY_ROOM = 16;

// Copies `n` bytes of Markdown written by append_literal_text, with `escaped` the backslashes it
// put before ASCII punctuation dropped (one it kept stands before a letter, or is doubled). `to`
// lies in a buffer of spaces with COPY_ROOM bytes of room past what is written, which stay spaces
// but where text is written next (`then_text`); the bytes up to `readable` may be read past the
// copied ones.
[[gnu::always_inline]] inline char* copy_literal(char* to, const char* from, size_t n, bool escaped,
                                                 const char* readable, bool then_text = false) {
    if (!escaped) return std::copy_n(from, n, to);
    to = copy_unescaped(to, from, n, readable);
    if (!then_text) std::memset(to, ' ', COPY_ROOM);  // what the last block stored past the copy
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
    else w = copy_literal(w, record.data() + key_at, l.key_end - key_at, escaped, record.data() + record.size(), true);
    *w++ = ':';  // then the value, whose copy puts the spaces back past both
    const size_t value_at = l.key_end + 3;
    w = copy_literal(w, record.data() + value_at, end - value_at, escaped, record.data() + record.size());
    if (bare_byte(*text) && bare_byte(w[-1])) return w;
    return trim_written(text, w);  // never empty: the colon stays
}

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

}  // namespace

// The bytes of a record's key lines as a list block keeps them (without trailing white space),
// joined with "\n"; notes where each kept line ends.
size_t kept_key_lines(std::string_view record, std::vector<KeyLine>& lines) {
    size_t kept_bytes = lines.size() - 1;
    // Walked by pointer: the count of 40-byte lines would take a division at each line.
    KeyLine* const last = &lines.back();
    for (KeyLine* l = lines.data(); l <= last; ++l) {
        const size_t end = l != last ? l[1].begin - 1 : record.size();
        l->kept_end = bare_byte(record[end - 1]) ? end : l->begin + unicode::trim_end(record.substr(l->begin, end - l->begin)).size();
        kept_bytes += l->kept_end - l->begin;
    }
    return kept_bytes;
}

// The content text::markdown::strip_block_content gives for key lines that stand on lines of their
// own (see KeyLines) as one list block, after kept_key_lines: each line's indentation (under the
// cap), then "key: value" trimmed. Lines [first, last) of the record.
std::string strip_plain_key_lines(std::string_view record, const std::vector<KeyLine>& lines, size_t first,
                                  size_t last, bool escaped) {
    static_assert(2 * (MAX_EXPAND_DEPTH + 1) < limits::MD_LIST_INDENT_CAP);
    // Each line loses "- **" and "**", and the lines follow one another: sized from their span,
    // exactly unless trailing white space, a trim or an escape takes more.
    const KeyLine* l = lines.data() + first;
    const KeyLine* const stop = lines.data() + last;
    std::string out(stop[-1].kept_end - l->begin - 6 * (last - first) + COPY_ROOM, ' ');
    char* w = strip_key_line(out.data(), record, *l, l->kept_end, 2 * l->level, escaped);
    for (++l; l < stop; ++l) {
        *w++ = '\n';
        w = strip_key_line(w, record, *l, l->kept_end, 2 * l->level, escaped);
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return out;
}

// Whether every later line of a value in a record written as key lines is read as text of a list,
// a paragraph or a table row (see may_open_block), and every key line stands where it was written:
// one quick pass, made before any of the record's blocks is given, which keeps where the lines end.
bool later_lines_are_text(std::string_view record, const std::vector<KeyLine>& keys, std::vector<uint32_t>& ends) {
    ends.clear();
    const size_t n = record.size();
    // The line feeds and bars of the 64 bytes from `window`, walked bit by bit: lines are a few
    // dozen bytes, and a search from each line ended where its branch was not foreseen.
    size_t window = 0;
    uint64_t hits = pair_mask64(record, 0, '\n', '|');
    // The end of the line from `from`, and whether it holds a "|" (few do).
    auto line_end = [&](size_t from, bool& bar) {
        bar = false;
        if (from - window >= 64) {  // past the window (keys are met in order: never before it)
            window = from;
            hits = pair_mask64(record, window, '\n', '|');
        }
        for (uint64_t h = hits >> (from - window);;) {
            if (h) {
                const size_t at = from + static_cast<size_t>(std::countr_zero(h));
                if (record[at] == '\n') return at;
                bar = true;
                h &= h - 1;
                continue;
            }
            from = window + 64;
            if (from >= n) return n;
            window = from;
            h = hits = pair_mask64(record, window, '\n', '|');
        }
    };
    size_t pos = 0;
    const KeyLine* next_key = keys.data();
    const KeyLine* const keys_end = next_key + keys.size();  // held: the stores of `ends` could alias the vector for all the compiler knows
    while (pos < n) {
        const bool key = next_key != keys_end && next_key->begin == pos;
        if (key && !next_key->breaks) {
            pos = unbroken_key_line_end(record, next_key++, keys_end) + 1;
            continue;
        }
        bool bar;
        const size_t end = line_end(pos, bar);
        bar = bar && !key;  // a key line's "|" tells nothing
        ends.push_back(static_cast<uint32_t>(std::min<size_t>(end - pos, LONG_LINE)) | (bar ? BAR_LINE : 0));
        if (key) {
            ++next_key;
        } else if (end > pos && !(bare_byte(record[pos]) && !BLOCK_MARKS[static_cast<unsigned char>(record[pos])])) {
            // A line that starts with a printable byte that is no marker is text as it stands.
            const std::string_view t = unicode::trim(record.substr(pos, end - pos));
            if (!t.empty() && may_open_block(t)) return false;
        }
        pos = end + 1;
    }
    return next_key == keys_end;
}

// The kind of block the parser makes of a run: a run of rows is a table when it has two or more,
// each bounded by "|" or the second a delimiter row, and a paragraph otherwise.
text::markdown::MdBlockKind block_kind(std::string_view record, const RecordLines& lines,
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


// That text itself, for a block kept as written or cut to size.
std::string line_block_text(std::string_view record, const RecordLines& lines, const LineBlock& b) {
    std::string text;
    for (size_t i = b.first; i < b.last; ++i) {
        if (i > b.first) text += '\n';
        text.append(record.substr(lines[i].begin, lines[i].end - lines[i].begin));
    }
    return std::string(unicode::trim(text));
}

// The content text::markdown::strip_block_content gives for lines [first, last) of the block `b` of
// such a record, the text the parser gives them being at most the re-split size: key lines as
// strip_plain_key_lines gives them, later lines of a value their literal text trimmed, indented in
// a list as the stripper indents them; the block's first line is unindented, as the parser trims a
// block's text.
std::string strip_line_run(std::string_view record, const RecordLines& lines, const LineBlock& b,
                           size_t first, size_t last, bool escaped) {
    // Sized from the lines' span, as they follow one another: a key line loses "- **" and "**", a
    // later line only escapes and white space, but where a list's indentation is wider than its
    // white space (tabs).
    const size_t size = lines[last - 1].end - lines[first].begin + 1 + b.wider;
    const Run run = b.run;
    const bool trimmed = first == b.first;
    std::string out(size + COPY_ROOM, ' ');
    char* const data = out.data();
    char* w = data;
    for (size_t i = first; i < last; ++i) {
        const RecordLine& l = lines[i];
        char* const mark = w;
        if (w != data) *w++ = '\n';
        if (run != Run::List) {
            // A paragraph's lines are trimmed already, and those that follow one another in the
            // record are copied as one, the line feeds between them the record's own: most lines of
            // HTML held in a value are a few dozen bytes.
            size_t j = i + 1;
            while (j < last && lines[j].begin == lines[j - 1].end + 1) ++j;
            w = copy_literal(w, record.data() + l.begin, lines[j - 1].end - l.begin, escaped, record.data() + record.size());
            i = j - 1;
            continue;
        }
        const size_t indent = i == first && trimmed ? 0 : l.indent;
        if (l.key) {
            w = strip_key_line(w, record, *l.key, l.end, indent, escaped);
            continue;
        }
        w += indent;  // spaces already
        char* const text = w;
        std::string_view line = record.substr(l.begin, l.end - l.begin);
        if (!bare_byte(line.front())) line = unicode::trim_start(line);  // a list's, indented
        w = copy_literal(w, line.data(), line.size(), escaped, record.data() + record.size());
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
        // A list marker opens with one of the marks: most pieces start with a word.
        const bool marked = !l.empty() && BLOCK_MARKS[static_cast<unsigned char>(l.front())];
        const std::string_view rest = marked ? text::markdown::strip_list_prefix(l) : l;
        if (rest.data() != l.data()) {
            if (!key || !l.starts_with("- ") || !rest.starts_with(label)) return false;
            keyed = true;
            l = rest.substr(label.size());
        }
    }
    out.assign(indent + (keyed ? label.size() : 0) + l.size() + COPY_ROOM, ' ');
    char* const text = out.data() + indent;
    char* w = text;
    if (keyed) {
        // The label's key as strip_key_line writes it: "[i]" gives its number.
        const std::string_view k = label.substr(2, label.size() - 5);
        w = key->index ? std::copy(k.data() + 1, k.data() + k.size() - 1, w) : copy_literal(w, k.data(), k.size(), escaped, label.data() + label.size());
        *w++ = ':';
    }
    w = copy_literal(w, l.data(), l.size(), escaped, piece.data() + piece.size());
    const std::string_view t = unicode::trim(std::string_view(text, static_cast<size_t>(w - text)));
    if (t.empty()) {
        out.clear();
        return true;
    }
    std::memmove(text, t.data(), t.size());
    out.resize(indent + t.size());
    return true;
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

}  // namespace brevora::json::extract
