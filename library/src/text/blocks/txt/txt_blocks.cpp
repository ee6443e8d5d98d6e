#include "text/blocks/txt/txt_blocks.h"

#include <algorithm>
#include <array>
#include <bit>

#include "base/core_limits.h"
#include "codecs/byte_scan.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::text::txt {

namespace {

using unicode::trim;

bool only_char(std::string_view s, char c) {
    return std::all_of(s.begin(), s.end(), [c](char x) { return x == c; });
}

// The first (up to) two lines of a text, with the same rules as text::lines but without
// building the whole list. Returns how many were found.
size_t first_two_lines(std::string_view text, std::array<std::string_view, 2>& out) {
    size_t count = 0;
    size_t start = 0;
    while (count < 2 && start < text.size()) {
        size_t nl = text.find('\n', start);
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

// The lines [first, last) joined with "\n", then trimmed.
std::string join_trimmed(const std::vector<std::string_view>& all, size_t first, size_t last) {
    std::string out;
    for (size_t i = first; i < last; ++i) {
        if (i > first) out.push_back('\n');
        out.append(all[i]);
    }
    std::string_view t = trim(out);
    if (t.size() != out.size()) out = std::string(t);
    return out;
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

// True when a trimmed, non-empty line opens with a command prefix. Most lines open with a letter
// some prefix opens with too: only those prefixes are compared.
bool starts_with_command(std::string_view t) {
    for (uint32_t m = COMMAND_PREFIXES_BY_FIRST_BYTE[static_cast<unsigned char>(t.front())]; m != 0; m &= m - 1)
        if (t.starts_with(COMMAND_PREFIXES[static_cast<size_t>(std::countr_zero(m))])) return true;
    return false;
}

bool is_command_line(std::string_view line) {
    if (!line.empty() && line.front() == '#') line.remove_prefix(std::min(line.find_first_not_of('#'), line.size()));
    line = trim(line);
    return !line.empty() && starts_with_command(line);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// is_list_item_line on a line that is already trimmed.
bool is_trimmed_list_item(std::string_view t) {
    if (t.size() < 2) return false;
    if ((t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ') return true;
    if (t.starts_with("[x]") || t.starts_with("[ ]") || t.starts_with("[X]")) return true;
    size_t d = text::leading_digits(t).size();
    if (d >= 1 && d <= 3 && d + 1 < t.size() && (t[d] == ')' || t[d] == '.')) return true;
    return t.size() >= 3 && is_ascii_letter(t[0]) && (t[1] == '.' || t[1] == ')');
}

// True when some line that follows a non-blank line could be a setext underline; without one,
// a block needs no cutting at setext boundaries.
bool may_hold_setext_pair(std::string_view text) {
    // An underline is four or more of one of the two bytes in a row: most blocks have neither run.
    if (text.find("----") == std::string_view::npos && text.find("====") == std::string_view::npos) return false;
    bool prev_has_text = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(start, end - start);
        std::string_view t = unicode::trim_start(line);
        if (prev_has_text && !t.empty() && (t.front() == '=' || t.front() == '-') && is_setext_underline(line))
            return true;
        prev_has_text = !t.empty();
        if (nl == std::string_view::npos) break;
        start = nl + 1;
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
    std::string letters = text::alphabetic_chars(line);
    if (letters.empty()) return false;
    if (unicode::to_upper(letters) != letters) return false;
    return !is_all_caps_non_heading(line, letters);
}

// The pieces split_at_setext_boundaries cuts, each handed to `emit(view, owned)`: a view of
// `text` where the piece is a stretch of it (owned null), else a string of its own. Without CRs
// only a freed heading whose lines had white space trimmed between them needs a copy.
template <typename Emit>
void each_setext_piece(std::string_view text, Emit&& emit) {
    const bool has_cr = text.find('\r') != std::string_view::npos;
    if (!has_cr && !may_hold_setext_pair(text)) return emit(trim(text), nullptr);
    const auto all = text::lines(text);
    if (all.size() <= 1) return emit(trim(text), nullptr);
    // Lines [first, last) joined by LF and trimmed: without CRs, the stretch of text they span.
    const auto run = [&](size_t first, size_t last) {
        if (has_cr) {
            std::string joined = join_trimmed(all, first, last);
            if (!joined.empty()) emit(std::string_view(joined), &joined);
            return;
        }
        const char* from = all[first].data();
        const char* to = all[last - 1].data() + all[last - 1].size();
        std::string_view t = trim(std::string_view(from, static_cast<size_t>(to - from)));
        if (!t.empty()) emit(t, nullptr);
    };
    size_t pending = 0;  // pending lines are always the contiguous run [pending, i)
    size_t i = 0;
    while (i < all.size()) {
        if (i + 1 < all.size() && !trim(all[i]).empty() && is_setext_underline(all[i + 1])) {
            if (pending < i) run(pending, i);
            const std::string_view title = trim(all[i]), underline = trim(all[i + 1]);
            if (!has_cr && title.data() + title.size() + 1 == underline.data()) {
                emit(std::string_view(title.data(), title.size() + 1 + underline.size()), nullptr);
            } else {
                std::string heading(title);
                heading.push_back('\n');
                heading.append(underline);
                emit(std::string_view(heading), &heading);
            }
            i += 2;
            pending = i;
        } else {
            ++i;
        }
    }
    if (pending < all.size()) run(pending, all.size());
}

// The first "\n\n" at or after `from`, or npos. Most line breaks are single: an inline search
// for each one beats a library call per line.
size_t find_blank_line(std::string_view text, size_t from) {
    const char* end = text.data() + text.size();
    for (const char* q = text.data() + std::min(from, text.size()); (q = find_byte(q, end, '\n')) != nullptr; ++q)
        if (q + 1 < end && q[1] == '\n') return static_cast<size_t>(q - text.data());
    return std::string_view::npos;
}

// The pieces between "\n\n" of split_blocks, handed on as each_setext_piece does.
template <typename Emit>
void each_raw_block(std::string_view text, Emit&& emit) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t sep = find_blank_line(text, start);
        size_t end = sep == std::string_view::npos ? text.size() : sep;
        std::string_view piece = trim(text.substr(start, end - start));
        if (!piece.empty()) each_setext_piece(piece, emit);
        if (sep == std::string_view::npos) break;
        start = sep + 2;
    }
}

}  // namespace

std::vector<std::string> split_at_setext_boundaries(std::string_view text) {
    std::vector<std::string> out;
    each_setext_piece(text, [&out](std::string_view view, std::string* owned) {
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
    // One pass over the trimmed, non-empty lines gathers everything the tests below need.
    size_t n = 0;
    std::string_view first, second;
    size_t pipe_lines = 0;
    size_t list_lines = 0;
    bool command = false;
    // Lines are searched for "|" only when the block holds one, and counted as list items only
    // when the first line is one: no other case reads those counts.
    const bool any_pipe = text.find('|') != std::string_view::npos;
    bool first_is_item = false;
    size_t start = 0;
    while (start < text.size()) {
        // Lines are short: an inline search beats a library call per line.
        const char* nl = find_byte(text.data() + start, text.data() + text.size(), '\n');
        size_t end = nl == nullptr ? text.size() : static_cast<size_t>(nl - text.data());
        std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        if (n == 0) {
            first = line;
            first_is_item = is_trimmed_list_item(line);
        } else if (n == 1) {
            second = line;
        }
        ++n;
        if (any_pipe && line.find('|') != std::string_view::npos) ++pipe_lines;
        if (first_is_item && is_trimmed_list_item(line)) ++list_lines;
        // The line is trimmed already: only one opening with "#" needs is_command_line's trimming.
        if (!command) command = line.front() == '#' ? is_command_line(line) : starts_with_command(line);
    }

    if (n == 0) return RecordKind::ShortDisconnectedParagraph;
    if (unicode::trim_start(text).starts_with("```")) return RecordKind::CodeBlock;
    if ((first == "{" || first.starts_with("{\"")) && unicode::trim_end(text).ends_with('}'))
        return RecordKind::CodeBlock;
    if (command) return RecordKind::CodeBlock;
    if (n == 1 && (first.starts_with("# ") || first.starts_with("## "))) return RecordKind::Heading;
    if (n == 2 && is_setext_underline(second)) return RecordKind::Heading;
    if (n == 1 && is_all_caps_heading(first)) return RecordKind::Heading;
    if (n >= 2 && 2 * pipe_lines >= n) return RecordKind::Table;
    if (first_is_item && 2 * list_lines >= n) return RecordKind::BulletList;
    return prose_by_length(text.size());
}

namespace {

// The blocks of parse_txt_blocks, each handed to `emit(view, owned, kind)` as each_setext_piece
// hands on a piece.
template <typename Emit>
void each_block(std::string_view text, Emit&& emit) {
    each_raw_block(text, [&emit](std::string_view block, std::string* owned) {
        RecordKind kind = classify_block(block);
        if (kind == RecordKind::Table || kind == RecordKind::CodeBlock || block.size() <= limits::STRUCTURAL_PIECE_MAX_SIZE ||
            unicode::char_count(block) <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
            // Within the limit the line split hands the block back unchanged, so its kind stands.
            emit(block, owned, kind);
            return;
        }
        for (std::string& piece : text::split_block_on_lines_and_sentences(block, limits::STRUCTURAL_PIECE_MAX_SIZE))
            emit(std::string_view(piece), &piece, classify_block(piece));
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
    size_t count = first_two_lines(from_first_text_line(text), ls);
    if (count == 0) return std::string(trim(text));
    std::string_view head = trim(ls[0]);
    if (count >= 2 && is_setext_underline(ls[1])) return std::string(head);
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
    Meta meta = Meta::object(4);
    meta.add(MetaKey::footnotes_captions, std::vector<std::string>())
        .add(MetaKey::page_number, nullptr)
        .add(MetaKey::section_heading, section_heading)
        .add(MetaKey::document_metadata, nullptr);
    return ChunkRecordInput{std::move(content), std::move(meta), kind, document};
}

Meta txt_metadata(const std::optional<std::string>& section_heading) {
    Meta meta = std::move(txt_record({}, RecordKind::PlainParagraph, section_heading, nullptr).metadata);
    meta.set(MetaKey::document_metadata, MetaValue(source_txt()));
    return meta;
}

SharedDocument txt_document() { return share_document(source_txt()); }

}  // namespace brevora::text::txt
