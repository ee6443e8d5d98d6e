#include "text/blocks/txt/txt_blocks.h"

#include <algorithm>
#include <array>

#include "base/core_limits.h"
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

// True for the bytes that open one of the command prefixes (a quick reject for most lines).
constexpr std::array<bool, 256> COMMAND_FIRST_BYTES = [] {
    std::array<bool, 256> t{};
    for (std::string_view p : COMMAND_PREFIXES) t[static_cast<unsigned char>(p.front())] = true;
    return t;
}();

bool is_command_line(std::string_view line) {
    if (!line.empty() && line.front() == '#') line.remove_prefix(std::min(line.find_first_not_of('#'), line.size()));
    line = trim(line);
    if (line.empty() || !COMMAND_FIRST_BYTES[static_cast<unsigned char>(line.front())]) return false;
    // Most lines open with a letter some prefix opens with too: compare only those prefixes.
    for (std::string_view p : COMMAND_PREFIXES)
        if (p.front() == line.front() && line.starts_with(p)) return true;
    return false;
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

}  // namespace

std::vector<std::string> split_at_setext_boundaries(std::string_view text) {
    // Common case: nothing to free. Without CRs the joined lines are the text itself.
    if (text.find('\r') == std::string_view::npos && !may_hold_setext_pair(text)) return {std::string(trim(text))};
    const auto all = text::lines(text);
    if (all.size() <= 1) return {std::string(trim(text))};
    std::vector<std::string> out;
    size_t pending = 0;  // pending lines are always the contiguous run [pending, i)
    size_t i = 0;
    while (i < all.size()) {
        if (i + 1 < all.size() && !trim(all[i]).empty() && is_setext_underline(all[i + 1])) {
            if (pending < i) {
                std::string joined = join_trimmed(all, pending, i);
                if (!joined.empty()) out.push_back(std::move(joined));
            }
            std::string heading(trim(all[i]));
            heading.push_back('\n');
            heading.append(trim(all[i + 1]));
            out.push_back(std::move(heading));
            i += 2;
            pending = i;
        } else {
            ++i;
        }
    }
    if (pending < all.size()) {
        std::string joined = join_trimmed(all, pending, all.size());
        if (!joined.empty()) out.push_back(std::move(joined));
    }
    return out;
}

std::vector<std::string> split_blocks(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t sep = text.find("\n\n", start);
        size_t end = sep == std::string_view::npos ? text.size() : sep;
        std::string_view piece = trim(text.substr(start, end - start));
        if (!piece.empty()) {
            for (std::string& b : split_at_setext_boundaries(piece)) out.push_back(std::move(b));
        }
        if (sep == std::string_view::npos) break;
        start = sep + 2;
    }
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
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        if (n == 0) first = line;
        else if (n == 1) second = line;
        ++n;
        if (line.find('|') != std::string_view::npos) ++pipe_lines;
        if (is_trimmed_list_item(line)) ++list_lines;
        if (!command && is_command_line(line)) command = true;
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
    if (is_trimmed_list_item(first) && 2 * list_lines >= n) return RecordKind::BulletList;
    return prose_by_length(text.size());
}

std::vector<TxtBlock> parse_txt_blocks(std::string_view text) {
    std::vector<std::string> blocks = split_blocks(text);
    std::vector<TxtBlock> out;
    out.reserve(blocks.size());
    for (std::string& block : blocks) {
        RecordKind kind = classify_block(block);
        if (kind == RecordKind::Table || kind == RecordKind::CodeBlock || block.size() <= limits::STRUCTURAL_PIECE_MAX_SIZE ||
            unicode::char_count(block) <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
            // Within the limit the line split hands the block back unchanged, so its kind stands.
            out.push_back(TxtBlock{std::move(block), kind});
            continue;
        }
        for (std::string& piece : text::split_block_on_lines_and_sentences(block, limits::STRUCTURAL_PIECE_MAX_SIZE)) {
            RecordKind piece_kind = classify_block(piece);
            out.push_back(TxtBlock{std::move(piece), piece_kind});
        }
    }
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
