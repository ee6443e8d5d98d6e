#include "text/blocks/markdown/block_parser.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "text/blocks/markdown/line_rules.h"
#include "base/core_limits.h"
#include "base/work_meter.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"
#include "codecs/encoding/text_encoding.h"

namespace brevora::text::markdown {

namespace {

using unicode::trim;
using unicode::trim_end;

// One line of text: [begin, end) without its LF, and where the next line starts.
struct Line {
    std::string_view text;
    size_t next = 0;
};

Line line_at(std::string_view text, size_t pos) {
    size_t nl = find_newline(text, pos);
    if (nl == std::string_view::npos) return {text.substr(pos), text.size()};
    return {text.substr(pos, nl - pos), nl + 1};
}

// line_at, noting whether the line holds a "|" (no other line may be a table row or keeps a
// setext underline from making a heading): the one scan serves both.
Line line_with_bar(std::string_view text, size_t pos, bool& bar) {
    const char* const end = text.data() + text.size();
    const char* hit = find_any(text.data() + pos, end, '\n', '|', '|', '|');
    bar = hit && *hit == '|';
    if (bar) hit = find_byte(hit + 1, end, '\n');
    if (!hit) return {text.substr(pos), text.size()};
    const size_t nl = static_cast<size_t>(hit - text.data());
    return {text.substr(pos, nl - pos), nl + 1};
}

std::string join_trimmed(const std::vector<std::string_view>& lines) {
    // A block of one line (most headings' neighbours, short paragraphs) is that line trimmed:
    // made once at its size, with no second string when the trim removes something.
    if (lines.size() == 1) return std::string(trim(lines[0]));
    // Lines that follow one another in the text with only a line feed between them (a
    // paragraph's or a code block's mostly do) join into the stretch of text they span: one copy.
    bool adjacent = true;
    for (size_t i = 1; i < lines.size() && adjacent; ++i) {
        const char* end = lines[i - 1].data() + lines[i - 1].size();
        adjacent = end + 1 == lines[i].data() && *end == '\n';
    }
    if (adjacent) {
        const char* first = lines.front().data();
        const char* last = lines.back().data() + lines.back().size();
        return std::string(trim(std::string_view(first, static_cast<size_t>(last - first))));
    }
    size_t total = 0;
    for (auto l : lines) total += l.size() + 1;
    std::string out;
    out.reserve(total);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out.push_back('\n');
        out.append(lines[i]);
    }
    std::string_view t = trim(out);
    if (t.size() == out.size()) return out;
    return std::string(t);
}

// Whether the line at `pos` may be a setext underline, from its first bytes: only a line whose
// text starts with '=' or '-' can be, so most lines are ruled out without reading them whole.
bool may_open_underline(std::string_view text, size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos >= text.size()) return false;
    const char c = text[pos];
    // Other white space (a non-ASCII space, say) is left to the full test.
    return c == '=' || c == '-' || static_cast<unsigned char>(c) >= 0x80 || (c >= 0x0B && c <= 0x0D);
}

// Whether a list item marker may start with this byte ("-", "*", "+", "[" or a digit).
bool may_start_list_item(char c) { return c == '-' || c == '*' || c == '+' || c == '[' || (c >= '0' && c <= '9'); }

// The line-rule pass: blocks before re-splitting, indexes not yet assigned.
class LineParser {
public:
    // `lines` is held by the caller so that its room outlives the parse; left empty.
    LineParser(std::vector<MdBlock>& out, BlockParser::Lines& lines)
        : para_(lines.para), list_(lines.list), table_(lines.table), code_(lines.code), blocks_(out) {
        // Empty after every parse that finished; one cut short by a failed allocation may have
        // left lines behind.
        para_.clear();
        list_.clear();
        table_.clear();
        code_.clear();
    }

    // Appends the blocks of `text` to the output.
    void run(std::string_view text) {
        // Room for a block per ~64 bytes up front: untouched capacity costs no page faults, while
        // growing a large vector step by step copies it each time. A list that already holds
        // blocks grows at least twofold, so appending run after run stays linear.
        const size_t wanted = blocks_.size() + text.size() / 64 + 8;
        if (wanted > blocks_.capacity()) blocks_.reserve(std::max(wanted, blocks_.empty() ? 0 : 2 * blocks_.capacity()));
        size_t pos = 0;
        bool after_comment = false;
        while (pos < text.size()) {
            // An empty line, the most common one between blocks: nothing to find, trim or test.
            if (text[pos] == '\n') {
                const bool remainder = std::exchange(after_comment, false);
                if (fence_) code_.push_back(text.substr(pos, 0));
                else if (!remainder) flush_all();
                ++pos;
                continue;
            }
            bool bar = false;
            Line line = line_with_bar(text, pos, bar);
            pos = line.next;
            std::string_view e = trim_end(line.text);
            std::string_view t = unicode::trim_start(e);
            // The rest of a comment's closing line is read as a line of its own; when blank, the
            // comment simply vanishes and does not end the block around it.
            const bool remainder = std::exchange(after_comment, false);

            if (fence_) {
                code_.push_back(e);
                if (fence_length(t) >= fence_) close_code();
                continue;
            }
            if (t.empty()) {
                if (!remainder) flush_all();
                continue;
            }
            if (auto close = comment_close(text, static_cast<size_t>(t.data() - text.data()))) {
                pos = *close;
                after_comment = true;
                continue;
            }
            // The rules below that need a marker are tried only when the line starts with one.
            const char first = t.front();
            if (first == '`' && is_fence_line(t)) {
                flush_all();
                code_.push_back(e);
                fence_ = fence_length(t);
                continue;
            }
            if ((first == '-' || first == '*' || first == '_') && is_horizontal_rule(t)) {
                flush_all();
                continue;
            }
            // A setext underline on the next line; a "|" keeps a table header from being a heading.
            if (line.next < text.size() && may_open_underline(text, line.next) && !bar) {
                Line next = line_at(text, line.next);
                std::string_view u = trim(next.text);
                if (is_setext_underline(u)) {
                    flush_all();
                    std::string h;
                    h.reserve(t.size() + 1 + u.size());
                    h.append(t).push_back('\n');
                    h.append(u);
                    emit(MdBlockKind::Heading, std::move(h));
                    pos = next.next;
                    continue;
                }
            }
            if (first == '#' && is_atx_heading(t)) {
                flush_all();
                emit(MdBlockKind::Heading, std::string(t));
                continue;
            }
            if (may_start_list_item(first) && is_list_item_line(t)) {
                flush(table_, Buf::Table);
                flush(para_, Buf::Para);
                list_.push_back(e);
                continue;
            }
            if (bar && looks_like_table_row(t)) {
                flush(list_, Buf::List);
                flush(para_, Buf::Para);
                table_.push_back(t);
                continue;
            }
            // An indented line under a list item is the item's wrapped text, kept with its indent.
            if (!list_.empty() && t.data() != line.text.data()) {
                list_.push_back(e);
                continue;
            }
            flush(list_, Buf::List);
            flush(table_, Buf::Table);
            para_.push_back(t);
        }
        flush_all();
        // A fence never closed holds everything from its opening line on.
        if (fence_) close_code();
    }

private:
    enum class Buf { Para, List, Table };

    // For a line whose trimmed text starts at `at` with "<!--": the position just after the first
    // "-->" past those four characters, where reading goes on. None when the line opens no comment
    // or the comment never closes (it is then ordinary text). Once a search fails, every later one
    // would too, so the text is searched to its end at most once.
    std::optional<size_t> comment_close(std::string_view text, size_t at) {
        if (text[at] != '<' || text.compare(at, 4, "<!--") != 0 || no_close_) return std::nullopt;
        size_t close = text.find("-->", at + 4);
        work_meter::add((close == std::string_view::npos ? text.size() : close) - at);
        if (close == std::string_view::npos) {
            no_close_ = true;
            return std::nullopt;
        }
        return close + 3;
    }

    void emit(MdBlockKind kind, std::string text) { blocks_.push_back(MdBlock{std::move(text), 0, kind}); }

    void close_code() {
        std::string text = join_trimmed(code_);
        code_.clear();
        fence_ = 0;
        if (!text.empty()) emit(MdBlockKind::CodeBlock, std::move(text));
    }

    void flush(std::vector<std::string_view>& lines, Buf which) {
        if (lines.empty()) return;
        std::string text = join_trimmed(lines);
        MdBlockKind kind = MdBlockKind::Paragraph;
        if (which == Buf::List) kind = MdBlockKind::List;
        if (which == Buf::Table && lines.size() >= 2) {
            bool bounded = true;
            for (auto l : lines) {
                std::string_view t = trim(l);
                if (t.empty() || t.front() != '|' || t.back() != '|') {
                    bounded = false;
                    break;
                }
            }
            if (bounded || is_delimiter_row(lines[1])) kind = MdBlockKind::Table;
        }
        lines.clear();
        if (!text.empty()) emit(kind, std::move(text));
    }

    // Mostly called with nothing gathered: the tests are made here, not in a call each.
    void flush_all() {
        if (!para_.empty()) flush(para_, Buf::Para);
        if (!list_.empty()) flush(list_, Buf::List);
        if (!table_.empty()) flush(table_, Buf::Table);
    }

    std::vector<std::string_view>& para_;
    std::vector<std::string_view>& list_;
    std::vector<std::string_view>& table_;
    std::vector<std::string_view>& code_;
    size_t fence_ = 0;  // the backticks of the open fence's first line; 0: none open
    bool no_close_ = false;  // no "-->" lies ahead of the last comment opener searched from
    std::vector<MdBlock>& blocks_;
};

// Cuts one block to size; pieces keep the block's kind.
void resplit_into(MdBlock&& block, std::vector<MdBlock>& out) {
    // Within the limit every splitter returns the text unchanged; skip the call on the common path.
    if (block.text.size() <= limits::STRUCTURAL_PIECE_MAX_SIZE || unicode::char_count(block.text) <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
        out.push_back(std::move(block));
        return;
    }
    std::vector<std::string> pieces;
    switch (block.kind) {
        case MdBlockKind::CodeBlock: pieces = text::split_block_on_lines(block.text, limits::STRUCTURAL_PIECE_MAX_SIZE, 0); break;
        case MdBlockKind::Table: pieces = text::split_block_on_lines(block.text, limits::STRUCTURAL_PIECE_MAX_SIZE, 2); break;
        default: pieces = text::split_block_on_lines_and_sentences(block.text, limits::STRUCTURAL_PIECE_MAX_SIZE); break;
    }
    for (auto& p : pieces) out.push_back(MdBlock{std::move(p), 0, block.kind});
}

}  // namespace

std::string_view decode_body_view(ByteView data, std::string& storage) {
    std::string_view text = encoding::to_utf8_bytes(data, storage);
    if (text.find('\r') != std::string_view::npos) {
        // One copy at most: a decoded text is normalised where it lies.
        if (text.data() != storage.data()) storage.assign(text);
        storage = encoding::normalize_newlines(std::move(storage));
        text = storage;
    }
    if (!text.starts_with("---\n")) return text;
    size_t pos = 4;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        std::string_view line = text.substr(pos, end - pos);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line == "---") {
            size_t start = end;
            while (start < text.size() && (text[start] == '\n' || text[start] == '\r')) ++start;
            return text.substr(start);
        }
        pos = end;
    }
    return text;
}

std::string decode_body(ByteView data) {
    std::string storage;
    std::string_view body = decode_body_view(data, storage);
    if (body.data() == storage.data() && body.size() == storage.size()) return storage;
    return std::string(body);
}

void parse_blocks_into(std::string_view text, uint64_t start_index, std::vector<MdBlock>& out) {
    BlockParser().parse_into(text, start_index, out);
}

void BlockParser::parse_into(std::string_view text, uint64_t start_index, std::vector<MdBlock>& out) {
    const size_t first = out.size();
    LineParser(out, lines_).run(text);
    const auto added = out.begin() + static_cast<std::ptrdiff_t>(first);
    bool oversized = false;
    for (auto b = added; b != out.end(); ++b) oversized = oversized || b->text.size() > limits::STRUCTURAL_PIECE_MAX_SIZE;
    if (oversized) {
        std::vector<MdBlock> raw(std::make_move_iterator(added), std::make_move_iterator(out.end()));
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
        for (auto& b : raw) resplit_into(std::move(b), out);
    }
    uint64_t index = start_index;
    for (size_t i = first; i < out.size(); ++i) out[i].index = index++;
}

std::vector<MdBlock> parse_blocks_from(std::string_view text, uint64_t start_index) {
    std::vector<MdBlock> out;
    parse_blocks_into(text, start_index, out);
    return out;
}

}  // namespace brevora::text::markdown
