#include "text/blocks/html/blocks.h"

#include <algorithm>
#include <iterator>

#include "base/core_limits.h"
#include "text/blocks/html/names.h"
#include "text/blocks/html/raw_text.h"
#include "text/blocks/html/tables.h"
#include "text/blocks/html/tag_index.h"
#include "text/blocks/html/tags.h"
#include "text/blocks/html/text.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::text::html {

namespace {

using text::html::HtmlBlock;
using text::html::HtmlBlockKind;

struct BlockElement {
    HtmlBlockKind kind;
    uint8_t level;
};

// `n` is the name of the id, a known one.
std::optional<BlockElement> block_element(uint8_t id, std::string_view n) {
    const uint32_t roles = text::html::detail::name_roles(id);
    if (!(roles & text::html::detail::BLOCK)) return std::nullopt;
    if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6')
        return BlockElement{HtmlBlockKind::Heading, static_cast<uint8_t>(n[1] - '0')};
    if (roles & text::html::detail::PARAGRAPH) return BlockElement{HtmlBlockKind::Paragraph, 0};
    if (n == "pre") return BlockElement{HtmlBlockKind::Code, 0};
    if (n == "table") return BlockElement{HtmlBlockKind::Table, 0};
    return BlockElement{HtmlBlockKind::List, 0};  // ul, ol
}

bool breaks_line(const text::html::detail::TagHead& t) { return text::html::detail::name_roles(t.id) & text::html::detail::BREAKS_LOOSE; }

void line_break(std::string& loose) {
    if (loose.empty() || loose.back() != '\n') loose.push_back('\n');
}

// The scanned blocks, each charged to the caller's budget, when there is one, as it is made.
struct Blocks {
    std::vector<HtmlBlock> list;
    OutputBudget* budget = nullptr;
    bool over = false;

    void push(HtmlBlock b) {
        if (budget && !budget->take_records(1, b.text.size())) over = true;
        list.push_back(std::move(b));
    }
};

void flush_loose(std::string& loose, Blocks& blocks) {
    if (!unicode::is_blank(loose)) {
        std::string t = text::html::normalize_inline_text(text::html::strip_tags(loose, true));
        if (!t.empty() && !text::html::is_noise_text(t)) blocks.push(HtmlBlock{std::move(t), false, HtmlBlockKind::Paragraph, 0});
    }
    loose.clear();
}

// The blocks of `s` added to `blocks`; `depth` counts the layout tables around it.
void scan_into(const text::html::detail::Source& s, Blocks& blocks, size_t depth) {
    std::string loose;
    std::string_view text = s.text();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (blocks.over) return;
        if (text[i] != '<') {
            size_t j = s.find_lt(i);
            if (j == npos) j = n;
            loose.append(text.substr(i, j - i));
            i = j;
            continue;
        }
        if (auto m = text::html::detail::skip_markup(s, i)) {
            i = *m;
            continue;
        }
        // Tags are told apart by their name's id: only a known name is wanted by its text.
        auto t = text::html::detail::read_tag(s, i);
        if (!t) {
            if (text::html::detail::tag_cut_by_end(s, i)) break;  // a browser shows none of it
            loose.push_back('<');
            ++i;
            continue;
        }
        if (t->closing) {
            if (breaks_line(*t)) line_break(loose);
            i = t->end;
            continue;
        }
        const std::string_view name = text::html::detail::name_text(t->id);  // empty for an unknown name
        if (text::html::detail::name_roles(t->id) & text::html::detail::SKIPPED) {
            flush_loose(loose, blocks);
            if (name == "script" || name == "style") {
                size_t m = text::html::detail::find_end_tag_text(text, name, t->end);
                if (m == npos) {
                    i = n;
                } else {
                    size_t gt = s.find_gt(m + 2 + name.size());
                    i = gt == npos ? n : gt + 1;
                }
            } else if (name == "head") {
                i = text::html::detail::head_end(s, t->end);
            } else {
                auto [found, end] = text::html::detail::matching_tag_end(s, t->end, name);
                i = found ? end : n;
            }
            continue;
        }
        if (auto be = block_element(t->id, name)) {
            flush_loose(loose, blocks);
            size_t end = text::html::detail::block_end(s, t->end, name);
            const text::html::detail::Source raw = s.slice(i, end);
            if (be->kind == HtmlBlockKind::List) {
                for (auto& b : text::html::detail::list_blocks(raw, name)) blocks.push(std::move(b));
            } else if (be->kind == HtmlBlockKind::Table) {
                // A table that only lays the page out holds the page's own paragraphs, lists and
                // headings: read as those, they are cut as any others, not kept whole as one table.
                // Its rows are not rendered: each nested layout table would render all those inside it.
                auto cells = depth < limits::HTML_TABLE_NESTING_MAX ? text::html::detail::layout_cells(raw)
                                                                    : std::nullopt;
                std::string outside;
                std::optional<std::string> rows;
                if (cells) outside = text::html::detail::text_outside_cells(raw);
                else rows = text::html::detail::render_table(raw, "\n", 0, &outside);
                // A caption, and text standing outside the cells, come before the table, where
                // browsers show them.
                if (!outside.empty()) blocks.push(HtmlBlock{std::move(outside), false, HtmlBlockKind::Paragraph, 0});
                if (cells) {
                    for (const text::html::detail::Source& cell : *cells) scan_into(cell, blocks, depth + 1);
                } else if (rows) {
                    blocks.push(HtmlBlock{std::move(*rows), false, HtmlBlockKind::Table, 0});
                }
            } else if (auto content = text::html::detail::block_content(raw, name, be->kind)) {
                blocks.push(HtmlBlock{std::move(*content), false, be->kind, be->level});
            }
            i = end;
            continue;
        }
        if (breaks_line(*t)) line_break(loose);
        i = t->end;
    }
    flush_loose(loose, blocks);
}

std::vector<HtmlBlock> scan_blocks(const text::html::detail::Source& s, OutputBudget* counted) {
    Blocks blocks{.budget = counted};
    // Room for a block every 128 bytes, more than most pages give: the list seldom grows by moving
    // its blocks, and what is left unused is never touched.
    blocks.list.reserve(s.size() / 128 + 4);
    scan_into(s, blocks, 0);
    if (blocks.over) return {};

    // Long paragraph-like blocks are cut to size; code and tables stay whole. A list is cut only
    // between its items: an item cut at a sentence would come out as two items.
    auto whole = [](const HtmlBlock& b) {
        // A text of no more bytes than the limit holds no more characters: only a longer one is counted.
        return b.kind == HtmlBlockKind::Code || b.kind == HtmlBlockKind::Table || b.text.size() <= limits::STRUCTURAL_PIECE_MAX_SIZE ||
               unicode::char_count(b.text) <= limits::STRUCTURAL_PIECE_MAX_SIZE;
    };
    // Most pages have no block to cut: their list is handed out as it is, not moved into another.
    const auto first_cut = std::find_if_not(blocks.list.begin(), blocks.list.end(), whole);
    if (first_cut == blocks.list.end()) return std::move(blocks.list);
    std::vector<HtmlBlock> out;
    out.reserve(blocks.list.size());
    out.insert(out.end(), std::make_move_iterator(blocks.list.begin()), std::make_move_iterator(first_cut));
    for (auto it = first_cut; it != blocks.list.end(); ++it) {
        HtmlBlock& b = *it;
        if (it != first_cut && whole(b)) {
            out.push_back(std::move(b));
            continue;
        }
        if (b.kind == HtmlBlockKind::List) {
            size_t number = b.first_number;
            for (auto& piece : text::split_block_on_lines(b.text, limits::STRUCTURAL_PIECE_MAX_SIZE, 0)) {
                const size_t lines = static_cast<size_t>(std::count(piece.begin(), piece.end(), '\n')) + 1;
                out.push_back(HtmlBlock{std::move(piece), b.ordered, b.kind, b.level, number});
                number += lines;
            }
            continue;
        }
        for (auto& piece : text::split_block_on_lines_and_sentences(b.text, limits::STRUCTURAL_PIECE_MAX_SIZE))
            out.push_back(HtmlBlock{std::move(piece), b.ordered, b.kind, b.level});
    }
    return out;
}

}  // namespace

bool breaks_line_when_loose(std::string_view n) {
    return text::html::detail::name_roles(text::html::detail::lookup_name(n)) & text::html::detail::BREAKS_LOOSE;
}

bool is_noise_text(std::string_view text) {
    for (char c : unicode::trim(text)) {
        if (c != '*' && c != '-' && c != '.' && c != '=' && c != '_' && c != '|') return false;
    }
    return true;
}

std::vector<HtmlBlock> parse_html_blocks(std::string_view text, OutputBudget* counted) {
    std::string emptied;
    if (text::html::detail::empty_raw_text_elements(text, emptied)) text = emptied;
    text::html::detail::TagIndexed indexed(text);
    return scan_blocks(indexed.source(), counted);
}

std::vector<HtmlBlock> parse_owned_html_blocks(std::string text, OutputBudget* counted) {
    text::html::detail::empty_raw_text_elements_in_place(text);
    text::html::detail::TagIndexed indexed(text);
    return scan_blocks(indexed.source(), counted);
}

}  // namespace brevora::text::html
