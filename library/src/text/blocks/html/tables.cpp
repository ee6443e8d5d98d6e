#include "text/blocks/html/tables.h"

#include <algorithm>
#include <initializer_list>

#include "text/blocks/html/tag_index.h"
#include "text/blocks/html/text.h"
#include "base/core_limits.h"
#include "text/text_ops.h"

namespace brevora::text::html {

namespace detail {

namespace {
constexpr size_t npos = std::string_view::npos;

// A cell's text on one line: the blocks inside a cell (paragraphs, list items, line breaks) are
// separated by spaces, since a line break would end the row.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

std::optional<std::string> cell_text(const Source& cell, std::string_view name, size_t depth) {
    auto inner = inner_html(cell, name);
    if (!inner) return std::nullopt;
    std::vector<std::string> parts;
    if (depth + 1 >= limits::HTML_TABLE_NESTING_MAX) {
        // Too deep to fold further: the nested tables' text stays in the cell as plain text.
        std::string t = one_line(text::html::normalize_inline_text(strip_tags(*inner, true)));
        if (!t.empty()) parts.push_back(std::move(t));
    } else {
        std::vector<Source> nested = tag_blocks(*inner, "table");
        // Each nested table is cut out where it stands and replaced by one space.
        std::string own;
        size_t at = 0;
        for (const Source& n : nested) {
            size_t b = n.base() - inner->base();
            own.append(inner->text().substr(at, b - at));
            own.push_back(' ');
            at = b + n.size();
        }
        own.append(inner->text().substr(at));
        std::string t = one_line(text::html::normalize_inline_text(strip_tags(Source(own), true)));
        if (!t.empty()) parts.push_back(std::move(t));
        for (const Source& n : nested) {
            std::string outside;
            auto rows = render_table(n, " / ", depth + 1, &outside);
            if (!outside.empty()) parts.push_back(one_line(std::move(outside)));
            if (rows) parts.push_back(std::move(*rows));
        }
    }
    if (parts.empty()) return std::nullopt;
    return text::join(parts, " ");
}

bool is_any(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

// Rows and cells whose end tags are left out, as older HTML leaves them, end where the next one
// (or a table section) starts, or at an end tag of what holds them.
enum class TablePart { None, Row, Cell };

TablePart table_part(std::string_view name) {
    if (name == "tr") return TablePart::Row;
    if (name == "td" || name == "th") return TablePart::Cell;
    return TablePart::None;
}

// Whether tag `t` ends the open row or cell `part` of name `name`: at the tag's '<' (`at_start`
// set), or just after it (its own end tag).
bool ends_table_part(TablePart part, std::string_view name, const ParsedTag& t, bool& at_start) {
    at_start = true;
    if (!t.closing) {
        if (is_any(t.name, {"tr", "tbody", "thead", "tfoot", "caption", "colgroup"})) return true;
        return part == TablePart::Cell && (t.name == "td" || t.name == "th");
    }
    if (t.name == name || (part == TablePart::Cell && (t.name == "td" || t.name == "th"))) {
        at_start = false;
        return true;
    }
    if (is_any(t.name, {"tbody", "thead", "tfoot", "table"})) return true;
    return part == TablePart::Cell && t.name == "tr";
}

}  // namespace

size_t block_end_skipping(const Source& html, size_t pos, std::string_view name) {
    const size_t n = html.size();
    if (pos >= n) return n;
    const bool wants_table = name == "table";
    const TablePart part = table_part(name);
    int64_t depth = 1;
    int64_t table_depth = 0;  // > 0 while passing over a nested table
    size_t i = pos;
    while (auto tag = next_tag(html, i)) {
        const ParsedTag& t = tag->tag;
        i = t.end;
        if (t.is_void) continue;
        if (table_depth > 0) {
            if (t.name == "table") table_depth += t.closing ? -1 : 1;
            continue;
        }
        if (!wants_table && !t.closing && t.name == "table") {
            table_depth = 1;
            continue;
        }
        if (part != TablePart::None) {
            bool at_start = true;
            if (ends_table_part(part, name, t, at_start)) return at_start ? tag->at : t.end;
            continue;
        }
        if (t.name == name) {
            if (t.closing) {
                if (--depth == 0) return t.end;
            } else {
                ++depth;
            }
        }
    }
    return n;
}

std::vector<Source> blocks_skipping_nested(const Source& html, std::string_view name) {
    std::vector<Source> out;
    const bool wants_table = name == "table";
    size_t i = 0;
    while (auto tag = next_tag(html, i)) {
        const size_t q = tag->at;
        const ParsedTag& t = tag->tag;
        if (!t.closing && !t.is_void) {
            if (t.name == name) {
                size_t e = block_end_skipping(html, t.end, name);
                out.push_back(html.slice(q, e));
                i = e;
                continue;
            }
            if (!wants_table && t.name == "table") {
                i = block_end_skipping(html, t.end, "table");
                continue;
            }
        }
        i = t.end;
    }
    return out;
}

std::optional<std::string> render_table(const Source& raw, std::string_view row_separator, size_t depth,
                                        std::string* outside) {
    auto inner = inner_html(raw, "table");
    const Source& table = inner ? *inner : raw;
    std::vector<std::string> rows;
    // The HTML outside the rows and cells, piece by piece.
    std::string gaps;
    auto keep_gap = [&](const Source& within, size_t from, size_t to) {
        if (!outside || to <= from) return;
        gaps.append(within.text().substr(from, to - from));
        gaps.push_back('\n');
    };
    size_t at = 0;
    std::vector<std::pair<size_t, size_t>> spans;
    for (const Source& row : blocks_skipping_nested(table, "tr")) {
        const size_t row_at = row.base() - table.base();
        keep_gap(table, at, row_at);
        at = row_at + row.size();
        std::vector<std::string> cells;
        spans.clear();
        for (std::string_view cname : {std::string_view("th"), std::string_view("td")}) {
            for (const Source& cell : blocks_skipping_nested(row, cname)) {
                spans.emplace_back(cell.base() - row.base(), cell.size());
                if (auto c = cell_text(cell, cname, depth)) cells.push_back(std::move(*c));
            }
        }
        if (outside) {
            std::sort(spans.begin(), spans.end());
            size_t from = 0;
            for (const auto& [cell_at, size] : spans) {
                keep_gap(row, from, cell_at);
                from = std::max(from, cell_at + size);
            }
            keep_gap(row, from, row.size());
        }
        if (!cells.empty()) rows.push_back(text::join(cells, " | "));
    }
    keep_gap(table, at, table.size());
    if (outside && !gaps.empty()) {
        *outside = text::html::normalize_inline_text(strip_tags(Source(gaps), true));
        if (text::html::is_noise_text(*outside)) outside->clear();
    }
    if (rows.empty()) return std::nullopt;
    return text::join(rows, row_separator);
}

}  // namespace detail

std::vector<std::string_view> extract_blocks_skipping_nested(std::string_view html, std::string_view name) {
    std::vector<std::string_view> out;
    for (const auto& s : text::html::detail::blocks_skipping_nested(text::html::detail::Source(html), name)) out.push_back(s.text());
    return out;
}

size_t find_block_end_skipping(std::string_view html, size_t pos, std::string_view name) {
    return text::html::detail::block_end_skipping(text::html::detail::Source(html), pos, name);
}

std::optional<std::string> render_table_with(std::string_view raw, std::string_view row_separator) {
    text::html::detail::TagIndexed indexed(raw);
    return text::html::detail::render_table(indexed.source(), row_separator, 0);
}

}  // namespace brevora::text::html
