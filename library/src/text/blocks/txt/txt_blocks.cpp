#include "text/blocks/txt/txt_blocks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/core_limits.h"
#include "base/spare_metadata.h"
#include "codecs/byte_scan.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::text::txt {

namespace {

using unicode::trim;

// Rule lines run to dozens of bytes: they are compared eight at a time.
bool only_char(std::string_view s, char c) {
    const uint64_t all = 0x0101010101010101ULL * static_cast<unsigned char>(c);
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (w != all) return false;
    }
    for (; i < s.size(); ++i)
        if (s[i] != c) return false;
    return true;
}

// is_setext_underline on a line that is already trimmed.
inline bool is_trimmed_underline(std::string_view t) {
    return t.size() >= 4 && (t.front() == '=' || t.front() == '-') && only_char(t, t.front());
}

// The first (up to) two lines of a text, with the same rules as text::lines but without
// building the whole list. Returns how many were found.
size_t first_two_lines(std::string_view text, std::array<std::string_view, 2>& out) {
    size_t count = 0;
    size_t start = 0;
    while (count < 2 && start < text.size()) {
        const char* const at = find_byte(text.data() + start, text.data() + text.size(), '\n');
        const size_t nl = at == nullptr ? std::string_view::npos : static_cast<size_t>(at - text.data());
        if (nl == std::string_view::npos) {
            out[count++] = text.substr(start);
            break;
        }
        size_t end = nl;
        if (end > start && text[end - 1] == '\r') --end;
        out[count++] = text.substr(start, end - start);
        start = nl + 1;
    }
    return count;
}

// The text from its first non-blank line on. A piece cut from a long block can open with a line
// of blanks; its heading is the first line that holds text, not that blank line.
std::string_view from_first_text_line(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        if (!unicode::is_blank(text.substr(start, end - start))) return text.substr(start);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return text;
}

constexpr std::array<std::string_view, 20> COMMAND_PREFIXES = {
    "source ", "python ", "python3 ", "cargo ", "npm ",  "yarn ", "cd ",   "git ",    "export ", "pip ",
    "pip3 ",   "brew ",   "apt ",     "sudo ",  "bash ", "sh ",   "make ", "./",     "docker ", "kubectl ",
};

// For each byte, the prefixes that open with it (bit i: COMMAND_PREFIXES[i]).
constexpr std::array<uint32_t, 256> COMMAND_PREFIXES_BY_FIRST_BYTE = [] {
    std::array<uint32_t, 256> t{};
    for (size_t i = 0; i < COMMAND_PREFIXES.size(); ++i)
        t[static_cast<unsigned char>(COMMAND_PREFIXES[i].front())] |= uint32_t{1} << i;
    return t;
}();

// Every prefix fits in a word: each is compared with a line's first eight bytes as one word, its
// bytes masked in, where a byte-wise compare of each would be a library call.
static_assert(std::ranges::all_of(COMMAND_PREFIXES, [](std::string_view p) { return p.size() <= 8; }));

// A prefix's bytes in a little-endian word, and the mask of those bytes.
constexpr uint64_t prefix_word(std::string_view p, bool mask) {
    uint64_t w = 0;
    for (size_t i = 0; i < p.size(); ++i) w |= uint64_t{mask ? 0xFFu : static_cast<unsigned char>(p[i])} << (8 * i);
    return w;
}

constexpr auto prefix_words(bool mask) {
    std::array<uint64_t, COMMAND_PREFIXES.size()> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = prefix_word(COMMAND_PREFIXES[i], mask);
    return t;
}

constexpr std::array<uint64_t, COMMAND_PREFIXES.size()> COMMAND_WORDS = prefix_words(false);
constexpr std::array<uint64_t, COMMAND_PREFIXES.size()> COMMAND_MASKS = prefix_words(true);

// True when a trimmed, non-empty line opens with a command prefix. Most lines open with a letter
// some prefix opens with too: only those prefixes are compared. A line shorter than eight bytes
// is read padded with zero bytes, which no prefix holds, so a prefix longer than the line never
// matches.
bool starts_with_command(std::string_view t) {
    uint32_t m = COMMAND_PREFIXES_BY_FIRST_BYTE[static_cast<unsigned char>(t.front())];
    if (m == 0) return false;
    uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, t.data(), std::min<size_t>(t.size(), 8));
    } else {
        for (size_t i = 0; i < std::min<size_t>(t.size(), 8); ++i)
            w |= uint64_t{static_cast<unsigned char>(t[i])} << (8 * i);
    }
    for (; m != 0; m &= m - 1) {
        const auto i = static_cast<size_t>(std::countr_zero(m));
        if ((w & COMMAND_MASKS[i]) == COMMAND_WORDS[i]) return true;
    }
    return false;
}

bool is_command_line(std::string_view line) {
    if (!line.empty() && line.front() == '#') line.remove_prefix(std::min(line.find_first_not_of('#'), line.size()));
    line = trim(line);
    return !line.empty() && starts_with_command(line);
}

bool is_ascii_space(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == 0x20 || (b >= 0x09 && b <= 0x0D);
}

// unicode::trim for a line or a block: its ASCII white space (code is indented by it) is passed
// here, and only a text that reaches a byte that is not ASCII at either end is walked by the
// general trim.
std::string_view trim_line_ends(std::string_view s) {
    size_t b = 0, e = s.size();
    // Code is indented by runs of spaces: up to eight are passed in one step.
    if (std::endian::native == std::endian::little && e >= 8 && s[0] == ' ') {
        uint64_t w;
        std::memcpy(&w, s.data(), 8);
        w ^= 0x2020202020202020ULL;  // the spaces become zero bytes
        b = w == 0 ? 8 : static_cast<size_t>(std::countr_zero(w)) / 8;
    }
    while (b < e && is_ascii_space(s[b])) ++b;
    if (b < e && static_cast<unsigned char>(s[b]) >= 0x80) return trim(s.substr(b));
    while (e > b && is_ascii_space(s[e - 1])) --e;
    if (e > b && static_cast<unsigned char>(s[e - 1]) >= 0x80) return unicode::trim_end(s.substr(b, e - b));
    return s.substr(b, e - b);
}

// A byte no trim removes that is ASCII: a text that opens and ends with one is trimmed already.
bool is_ascii_graphic(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x80;
}

// trim_line_ends where most lines need nothing: they open and end with a letter or a mark.
inline std::string_view trim_line(std::string_view s) {
    if (!s.empty() && is_ascii_graphic(s.front()) && is_ascii_graphic(s.back())) return s;
    return trim_line_ends(s);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// is_list_item_line on a line that is already trimmed.
bool is_trimmed_list_item(std::string_view t) {
    if (t.size() < 2) return false;
    if ((t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ') return true;
    if (t.starts_with("[x]") || t.starts_with("[ ]") || t.starts_with("[X]")) return true;
    // Digits past the fourth cannot make an item: they are not counted.
    size_t d = 0;
    while (d < 4 && d < t.size() && t[d] >= '0' && t[d] <= '9') ++d;
    if (d >= 1 && d <= 3 && d + 1 < t.size() && (t[d] == ')' || t[d] == '.')) return true;
    return t.size() >= 3 && is_ascii_letter(t[0]) && (t[1] == '.' || t[1] == ')');
}

// The places of the bytes `A` and `B` in a text, in order, from one mask per sixteen bytes: a
// block's lines are short, and searching again from each stop would cost a setup per line.
template <char A, char B>
class StopWalk {
public:
    explicit StopWalk(std::string_view text) : text_(text) { load(); }

    // The next stop, or the text's size once there is none.
    size_t next() {
        while (bits_ == 0) {
            if (at_ + 16 >= text_.size()) return text_.size();
            at_ += 16;
            load();
        }
        const size_t stop = at_ + static_cast<size_t>(std::countr_zero(bits_));
        bits_ &= bits_ - 1;
        return stop;
    }

private:
    // The hits of the sixteen bytes from at_: the last ones are read in a load that ends with the
    // text, the bytes before at_ shifted out; a text under sixteen bytes is read byte by byte.
    void load() {
        const size_t n = text_.size();
        if (at_ + 16 <= n) {
            bits_ = any_mask16(text_.data() + at_, A, B, B);
        } else if (n >= 16) {
            bits_ = any_mask16(text_.data() + n - 16, A, B, B) >> (at_ - (n - 16));
        } else {
            bits_ = 0;
            for (size_t i = at_; i < n; ++i) bits_ |= static_cast<unsigned>(text_[i] == A || text_[i] == B) << (i - at_);
        }
    }

    std::string_view text_;
    size_t at_ = 0;
    unsigned bits_ = 0;
};

// True when the text holds a rule run, "----" or "====": one pass looks for both.
bool has_rule_run(std::string_view text) {
    for (size_t i = 0; (i = find_first_of<'-', '='>(text, i)) + 4 <= text.size(); ++i) {
        const char c = text[i];
        if (text[i + 1] == c && text[i + 2] == c && text[i + 3] == c) return true;
    }
    return false;
}

bool is_roman_numeral_letter(char c) {
    return c == 'C' || c == 'D' || c == 'I' || c == 'L' || c == 'M' || c == 'V' || c == 'X';
}

RecordKind prose_by_length(size_t byte_len) {
    if (byte_len < SHORT_BLOCK_BYTES) return RecordKind::ShortDisconnectedParagraph;
    if (byte_len < LONG_BLOCK_BYTES) return RecordKind::PlainParagraph;
    return RecordKind::LongSingleParagraph;
}

// The one-line all-capitals heading test; the cheap conditions go first so the letters are
// only gathered and upper-cased for short single lines.
bool is_all_caps_heading(std::string_view line) {
    if (line.size() > ALL_CAPS_HEADING_MAX_BYTES || line.find('|') != std::string_view::npos) return false;
    // A lower-case ASCII letter is a letter that upper-casing changes: most lines end here, before
    // the letters are gathered and case-mapped.
    if (std::any_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return false;
    // Nor can a line without an upper-case ASCII letter or a byte beyond ASCII (a rule, a number)
    // hold a letter: it ends here too, before a string is made of none.
    if (std::none_of(line.begin(), line.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80; }))
        return false;
    std::string letters = text::alphabetic_chars(line);
    if (letters.empty()) return false;
    if (unicode::to_upper(letters) != letters) return false;
    return !is_all_caps_non_heading(line, letters);
}

// "# " or "## " opens the line: compared byte by byte, where starts_with would first measure
// its argument in a library call.
bool opens_atx_heading(std::string_view line) {
    const size_t hashes = line.size() >= 2 && line[1] == '#' ? 2 : 1;
    return line.size() > hashes && line[0] == '#' && line[hashes - 1] == '#' && line[hashes] == ' ';
}

// What classify_block reads of a block's lines, taken one at a time (trimmed, the empty ones
// left out), and the kind they make it.
class LineTally {
public:
    // Takes the next line, `pipe` when it holds a "|". False once the block is code: a command
    // line makes it so, whatever its other lines hold, and the lines after it are not needed.
    bool add(std::string_view line, bool pipe) {
        if (n_ == 0) {
            first_ = line;
            first_is_item_ = is_trimmed_list_item(line);
        } else if (n_ == 1) {
            second_ = line;
        }
        ++n_;
        if (pipe) ++pipe_lines_;
        // Lines are counted as list items only when the first line is one: no other case reads
        // that count.
        if (first_is_item_ && is_trimmed_list_item(line)) ++list_lines_;
        // The line is trimmed already: only one opening with "#" needs is_command_line's trimming.
        code_ = line.front() == '#' ? is_command_line(line) : starts_with_command(line);
        return !code_;
    }

    bool code() const { return code_; }

    // The kind of the block `text` whose lines were taken.
    RecordKind kind(std::string_view text) const {
        if (code_) return RecordKind::CodeBlock;
        if (n_ == 0) return RecordKind::ShortDisconnectedParagraph;
        if (unicode::trim_start(text).starts_with("```")) return RecordKind::CodeBlock;
        if ((first_ == "{" || first_.starts_with("{\"")) && unicode::trim_end(text).ends_with('}'))
            return RecordKind::CodeBlock;
        if (n_ == 1 && opens_atx_heading(first_)) return RecordKind::Heading;
        // The second line is trimmed already: is_setext_underline without its trim.
        if (n_ == 2 && is_trimmed_underline(second_)) return RecordKind::Heading;
        if (n_ == 1 && is_all_caps_heading(first_)) return RecordKind::Heading;
        if (n_ >= 2 && 2 * pipe_lines_ >= n_) return RecordKind::Table;
        if (first_is_item_ && 2 * list_lines_ >= n_) return RecordKind::BulletList;
        return prose_by_length(text.size());
    }

private:
    size_t n_ = 0;
    std::string_view first_, second_;
    size_t pipe_lines_ = 0;
    size_t list_lines_ = 0;
    bool first_is_item_ = false;
    bool code_ = false;
};

// A line as text::lines cuts it (a CR before its LF dropped), and where the next one starts: null
// after the last line, which is never the empty one after a final LF.
struct Line {
    std::string_view text;
    const char* next;
};

// The line that starts at `p`, before `end`.
Line line_at(const char* p, const char* end) {
    const char* nl = find_byte(p, end, '\n');
    if (nl == nullptr) return {std::string_view(p, static_cast<size_t>(end - p)), nullptr};
    const char* e = nl > p && nl[-1] == '\r' ? nl - 1 : nl;
    return {std::string_view(p, static_cast<size_t>(e - p)), nl + 1 < end ? nl + 1 : nullptr};
}

// The pieces split_at_setext_boundaries cuts, each handed to `emit(view, owned)`: a view of
// `text` where the piece is a stretch of it (owned null), else a string of its own. Without CRs
// only a freed heading whose lines had white space trimmed between them needs a copy.
// `rule_run` says whether the text holds a rule run ("----" or "===="), which an underline is;
// `may_hold_cr` false when the text is known to hold no CR.
template <typename Emit>
void each_setext_piece(std::string_view text, bool rule_run, bool may_hold_cr, Emit&& emit) {
    const bool has_cr = may_hold_cr && text.find('\r') != std::string_view::npos;
    // Without a rule run there is no underline. With one, the walk below is made at once rather
    // than after a first walk for a pair: a text without a pair comes out of it whole, trimmed.
    if (!has_cr && !rule_run) return emit(trim(text), nullptr);
    const char* const end = text.data() + text.size();
    // A text of at most one line (text::lines drops the empty line after a final LF).
    const char* nl = find_byte(text.data(), end, '\n');
    if (nl == nullptr || nl + 1 == end) return emit(trim(text), nullptr);
    // The run [from, to) of lines, joined by LF and trimmed: without CRs, the stretch of text
    // itself; with them, that stretch with the CR of each CRLF dropped.
    const auto run = [&](const char* from, const char* to) {
        if (has_cr) {
            std::string joined;
            joined.reserve(static_cast<size_t>(to - from));
            for (const char* p = from; p < to; ++p)
                if (*p != '\r' || p + 1 == to || p[1] != '\n') joined.push_back(*p);
            std::string_view t = trim(joined);
            if (t.size() != joined.size()) joined = std::string(t);
            if (!joined.empty()) emit(std::string_view(joined), &joined);
            return;
        }
        std::string_view t = trim(std::string_view(from, static_cast<size_t>(to - from)));
        if (!t.empty()) emit(t, nullptr);
    };
    // is_setext_underline with the ASCII trim first: most lines are tried, few are rules.
    const auto is_underline = [](std::string_view line) { return is_trimmed_underline(trim_line(line)); };
    // The lines are read in place, each once, as text::lines cuts them: the line after the one in
    // hand is what decides whether that one is a title.
    Line line = line_at(text.data(), end);
    const char* pending = nullptr;  // where the run of lines not yet handed on starts, if any
    const char* pending_end = nullptr;
    for (;;) {
        if (line.next != nullptr) {
            const Line under = line_at(line.next, end);
            if (is_underline(under.text) && !trim_line(line.text).empty()) {
                if (pending != nullptr) run(pending, pending_end);
                pending = nullptr;
                const std::string_view title = trim(line.text), underline = trim(under.text);
                if (!has_cr && title.data() + title.size() + 1 == underline.data()) {
                    emit(std::string_view(title.data(), title.size() + 1 + underline.size()), nullptr);
                } else {
                    std::string heading(title);
                    heading.push_back('\n');
                    heading.append(underline);
                    emit(std::string_view(heading), &heading);
                }
                if (under.next == nullptr) break;
                line = line_at(under.next, end);
                continue;
            }
        }
        if (pending == nullptr) pending = line.text.data();
        pending_end = line.text.data() + line.text.size();
        if (line.next == nullptr) break;
        line = line_at(line.next, end);
    }
    if (pending != nullptr) run(pending, pending_end);
}

// The first "\n\n" at or after `from`, or npos. Most line breaks are single: an inline search
// for each one beats a library call per line.
size_t find_blank_line(std::string_view text, size_t from) {
    const char* end = text.data() + text.size();
    for (const char* q = text.data() + std::min(from, text.size()); (q = find_byte(q, end, '\n')) != nullptr; ++q)
        if (q + 1 < end && q[1] == '\n') return static_cast<size_t>(q - text.data());
    return std::string_view::npos;
}

// find_blank_line, which also says whether the text it passed holds a rule run ("----" or
// "===="): the one search stops at the line feeds and at those bytes until a run is seen. A run
// holds no white space, so it lies whole within the block that trimming leaves.
size_t find_block_end(std::string_view text, size_t from, bool& rule_run) {
    rule_run = false;
    const char* end = text.data() + text.size();
    const char* q = text.data() + std::min(from, text.size());
    for (; (q = find_any(q, end, '\n', '-', '=', '\n')) != nullptr; ++q) {
        if (*q == '\n') {
            if (q + 1 < end && q[1] == '\n') return static_cast<size_t>(q - text.data());
        } else if (end - q >= 4 && q[1] == *q && q[2] == *q && q[3] == *q) {
            rule_run = true;
            return find_blank_line(text, static_cast<size_t>(q - text.data()));
        }
    }
    return std::string_view::npos;
}

// The pieces between "\n\n" of split_blocks, handed on as each_setext_piece does.
template <typename Emit>
void each_raw_block(std::string_view text, Emit&& emit) {
    // Most texts hold no CR at all: one search says so for all their blocks.
    const bool any_cr = text.find('\r') != std::string_view::npos;
    size_t start = 0;
    while (start <= text.size()) {
        bool rule_run = false;
        size_t sep = find_block_end(text, start, rule_run);
        size_t end = sep == std::string_view::npos ? text.size() : sep;
        std::string_view piece = trim_line(text.substr(start, end - start));
        if (!piece.empty()) each_setext_piece(piece, rule_run, any_cr, emit);
        if (sep == std::string_view::npos) break;
        start = sep + 2;
    }
}

}  // namespace

std::vector<std::string> split_at_setext_boundaries(std::string_view text) {
    std::vector<std::string> out;
    each_setext_piece(text, has_rule_run(text), true, [&out](std::string_view view, std::string* owned) {
        out.push_back(owned != nullptr ? std::move(*owned) : std::string(view));
    });
    return out;
}

std::vector<std::string> split_blocks(std::string_view text) {
    std::vector<std::string> out;
    each_raw_block(text, [&out](std::string_view view, std::string* owned) {
        out.push_back(owned != nullptr ? std::move(*owned) : std::string(view));
    });
    return out;
}

bool looks_like_command_block(const std::vector<std::string_view>& lines) {
    return std::any_of(lines.begin(), lines.end(), is_command_line);
}

bool is_setext_underline(std::string_view line) {
    std::string_view t = trim(line);
    if (t.size() < 4) return false;
    return only_char(t, '=') || only_char(t, '-');
}

bool is_list_item_line(std::string_view line) { return is_trimmed_list_item(trim(line)); }

bool is_all_caps_non_heading(std::string_view line, std::string_view letters) {
    std::string_view t = trim(line);
    if (t.size() >= 3 && t.starts_with("***") && t.ends_with("***")) return true;
    if (unicode::char_count(letters) < 3) return true;
    if (t.empty()) return false;
    if (t.back() == '.' && t.size() > 1) {
        std::string_view body = t.substr(0, t.size() - 1);
        return std::all_of(body.begin(), body.end(), is_roman_numeral_letter);
    }
    return t.back() == ',' || t.back() == ';';
}

RecordKind classify_block(std::string_view text) {
    LineTally tally;
    // A line's end and its "|" are found in the one walk over the block's stops.
    StopWalk<'\n', '|'> stops(text);
    size_t start = 0;
    while (start < text.size()) {
        size_t end;
        bool pipe = false;
        while ((end = stops.next()) < text.size() && text[end] == '|') pipe = true;
        std::string_view line = trim_line(text.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && !tally.add(line, pipe)) break;
    }
    return tally.kind(text);
}

namespace {

// Hands a classified block to `emit(view, owned, kind)`, or the pieces of one too long to stay
// whole, each classified.
template <typename Emit>
void hand_on(std::string_view block, std::string* owned, RecordKind kind, Emit& emit) {
    if (kind == RecordKind::Table || kind == RecordKind::CodeBlock || block.size() <= limits::STRUCTURAL_PIECE_MAX_SIZE ||
        unicode::char_count(block) <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
        // Within the limit the line split hands the block back unchanged, so its kind stands.
        emit(block, owned, kind);
        return;
    }
    for (std::string& piece : text::split_block_on_lines_and_sentences(block, limits::STRUCTURAL_PIECE_MAX_SIZE))
        emit(std::string_view(piece), &piece, classify_block(piece));
}

// The cut of each_raw_block and the kinds of classify_block for a text without CRs, made in one
// walk of its lines instead of a search for each block's end, a walk for its headings and one
// for each piece's kind. A block ends at an empty line. A line waits until the next one says
// whether it is a heading's title; the others gather in a run whose kind is tallied as they pass.
template <typename Emit>
void each_block_in_one_walk(std::string_view text, Emit& emit) {
    struct Line {
        std::string_view raw, trimmed;
        bool pipe = false;
    };
    struct Run {
        const char* from = nullptr;
        const char* to = nullptr;
        LineTally tally;
    } run;
    const auto add_to_run = [&run](const Line& line) {
        if (run.from == nullptr) run.from = line.raw.data();
        run.to = line.raw.data() + line.raw.size();
        if (!line.trimmed.empty() && !run.tally.code()) run.tally.add(line.trimmed, line.pipe);
    };
    const auto end_run = [&run, &emit] {
        if (run.from == nullptr) return;
        const std::string_view piece = trim_line(std::string_view(run.from, static_cast<size_t>(run.to - run.from)));
        if (!piece.empty()) hand_on(piece, nullptr, run.tally.kind(piece), emit);
        run = Run{};
    };
    const auto heading = [&emit](const Line& title, const Line& underline) {
        LineTally tally;
        if (tally.add(title.trimmed, title.pipe)) tally.add(underline.trimmed, underline.pipe);
        const std::string_view t = title.trimmed, u = underline.trimmed;
        if (t.data() + t.size() + 1 == u.data()) {
            const std::string_view both(t.data(), t.size() + 1 + u.size());
            return hand_on(both, nullptr, tally.kind(both), emit);
        }
        std::string joined(t);
        joined.push_back('\n');
        joined.append(u);
        hand_on(std::string_view(joined), &joined, tally.kind(joined), emit);
    };
    // The last line, not yet known to be a title or not; none while empty (a line held is not).
    Line held;
    StopWalk<'\n', '|'> stops(text);
    for (size_t start = 0; start < text.size();) {
        size_t end;
        bool pipe = false;
        while ((end = stops.next()) < text.size() && text[end] == '|') pipe = true;
        const std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        if (raw.empty()) {
            if (!held.raw.empty()) add_to_run(held);
            held = Line{};
            end_run();
            continue;
        }
        const Line line{raw, trim_line(raw), pipe};
        if (!held.raw.empty()) {
            if (is_trimmed_underline(line.trimmed) && !held.trimmed.empty()) {
                end_run();
                heading(held, line);
                held = Line{};
                continue;
            }
            add_to_run(held);
        }
        held = line;
    }
    if (!held.raw.empty()) add_to_run(held);
    end_run();
}

// The blocks of parse_txt_blocks, each handed to `emit(view, owned, kind)` as each_setext_piece
// hands on a piece.
template <typename Emit>
void each_block(std::string_view text, Emit&& emit) {
    // The newlines of the modes' texts are normalised: only a caller's own text holds CRs.
    if (text.find('\r') == std::string_view::npos) return each_block_in_one_walk(text, emit);
    each_raw_block(text, [&emit](std::string_view block, std::string* owned) {
        hand_on(block, owned, classify_block(block), emit);
    });
}

}  // namespace

std::vector<TxtBlock> parse_txt_blocks(std::string_view text) {
    std::vector<TxtBlock> out;
    each_block(text, [&out](std::string_view view, std::string* owned, RecordKind kind) {
        out.push_back(TxtBlock{owned != nullptr ? std::move(*owned) : std::string(view), kind});
    });
    return out;
}

std::vector<TxtBlockRef> parse_txt_block_refs(std::string_view text) {
    std::vector<TxtBlockRef> out;
    // Blocks of real text average a hundred bytes and more, but the headings freed from them and
    // the short lines between them are often less: room for most texts' blocks at once.
    out.reserve(text.size() / 64 + 1);
    each_block(text, [&out](std::string_view view, std::string* owned, RecordKind kind) {
        TxtBlockRef& b = out.emplace_back();
        b.kind = kind;
        if (owned != nullptr) b.own = std::move(*owned);
        else b.view = view;
    });
    return out;
}

uint8_t heading_level_txt(std::string_view text) {
    std::array<std::string_view, 2> ls;
    size_t count = first_two_lines(from_first_text_line(text), ls);
    if (count >= 2) {
        std::string_view under = trim(ls[1]);
        if (under.size() >= 3) {
            if (only_char(under, '=')) return 1;
            if (only_char(under, '-')) return 2;
        }
    }
    if (count == 0) return 2;
    std::string_view head = trim(ls[0]);
    if (head.starts_with("# ")) return 1;
    if (head.starts_with("### ")) return 3;
    return 2;
}

std::string extract_heading_text(std::string_view text) {
    std::array<std::string_view, 2> ls;
    // A heading the cut made opens with its title: only a piece of a long block can open with a
    // blank line, and a text that opens with a mark does not.
    const bool opens_with_text = !text.empty() && is_ascii_graphic(text.front());
    size_t count = first_two_lines(opens_with_text ? text : from_first_text_line(text), ls);
    if (count == 0) return std::string(trim(text));
    std::string_view head = trim_line(ls[0]);
    if (count >= 2 && is_trimmed_underline(trim_line(ls[1]))) return std::string(head);
    if (head.starts_with('#')) {
        size_t k = head.find_first_not_of('#');
        head = k == std::string_view::npos ? std::string_view{} : trim(head.substr(k));
    }
    return std::string(head);
}

void update_heading_stack(HeadingStack& stack, uint8_t level, std::string title) {
    std::erase_if(stack, [level](const auto& entry) { return entry.first >= level; });
    stack.emplace_back(level, std::move(title));
}

std::vector<std::string> heading_path_strings(const HeadingStack& stack) {
    std::vector<std::string> out;
    out.reserve(stack.size());
    for (const auto& entry : stack) out.push_back(entry.second);
    return out;
}

Json heading_path_json(const HeadingStack& stack) {
    Json out = Json::array();
    for (const auto& entry : stack) out.push_back(entry.second);
    return out;
}

namespace {

Json source_txt() { return source_type_document("txt"); }

}  // namespace

ChunkRecordInput txt_record(std::string content, RecordKind kind, const std::optional<std::string>& section_heading,
                            const SharedDocument& document) {
    Meta meta;
    // Metadata of a converted record this thread kept is refilled, its storage reused (a list
    // kept is empty, so it holds none).
    if (spare_metadata::take_into(meta, MetaKey::footnotes_captions, MetaKey::page_number, MetaKey::section_heading,
                                  MetaKey::document_metadata)) {
        auto& entries = meta.entries();
        if (entries[0].value.type() != MetaValue::Type::texts) entries[0].value = MetaValue(std::vector<std::string>());
        if (!entries[1].value.is_null()) entries[1].value = nullptr;
        entries[2].value.assign_text(section_heading);
        if (!entries[3].value.is_null()) entries[3].value = nullptr;
    } else {
        meta = Meta::object(4);
        meta.add(MetaKey::footnotes_captions, std::vector<std::string>())
            .add(MetaKey::page_number, nullptr)
            .add(MetaKey::section_heading, section_heading)
            .add(MetaKey::document_metadata, nullptr);
    }
    return ChunkRecordInput{std::move(content), std::move(meta), kind, document};
}

Meta txt_metadata(const std::optional<std::string>& section_heading) {
    Meta meta = std::move(txt_record({}, RecordKind::PlainParagraph, section_heading, nullptr).metadata);
    meta.set(MetaKey::document_metadata, MetaValue(source_txt()));
    return meta;
}

SharedDocument txt_document() { return share_document(source_txt()); }

}  // namespace brevora::text::txt
