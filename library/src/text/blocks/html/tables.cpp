#include "text/blocks/html/tables.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "text/blocks/html/names.h"
#include "text/blocks/html/tag_index.h"
#include "text/blocks/html/tags.h"
#include "text/blocks/html/text.h"
#include "base/ascii.h"
#include "base/core_limits.h"
#include "text/text_ops.h"

namespace brevora::text::html {

namespace detail {

namespace {

// A cell's text on one line: the blocks inside a cell (paragraphs, list items, line breaks) are
// separated by spaces, since a line break would end the row.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// Whether `text` may hold a start tag of a table: a '<', blanks, then "table" in any case. Most cells
// hold none, and are then read without looking for one.
bool may_hold_table(std::string_view text) {
    for (size_t i = text.find('<'); i != npos; i = text.find('<', i + 1)) {
        size_t k = i + 1;
        while (k < text.size() && (text[k] == ' ' || text[k] == '\t' || text[k] == '\n' || text[k] == '\r' || text[k] == '\f')) ++k;
        constexpr std::string_view name = "table";
        bool eq = text.size() - k >= name.size();
        for (size_t j = 0; eq && j < name.size(); ++j) eq = ascii_lower(text[k + j]) == name[j];
        if (eq) return true;
    }
    return false;
}

std::optional<std::string> cell_text(const Source& cell, std::string_view name, size_t depth) {
    auto inner = inner_html(cell, name);
    if (!inner) return std::nullopt;
    std::vector<std::string> parts;
    if (depth + 1 >= limits::HTML_TABLE_NESTING_MAX || !may_hold_table(inner->text())) {
        // No nested table to fold, or too deep to fold further: the nested tables' text stays in the
        // cell as plain text.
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

// Rows and cells whose end tags are left out, as older HTML leaves them, end where the next one
// (or a table section) starts, or at an end tag of what holds them.
enum class TablePart { Row, Cell };

// The kinds of tag the search for rows and cells tells apart.
enum class TableTagKind : uint8_t { Other, Table, Row, Data, Header, Section, Caption, Colgroup };

TableTagKind table_tag_kind(uint8_t id) {
    using K = TableTagKind;
    // Every name asked for is a known one: its id tells it.
    static const uint8_t TABLE = lookup_name("table"), TR = lookup_name("tr"), TD = lookup_name("td"),
                         TH = lookup_name("th"), TBODY = lookup_name("tbody"), THEAD = lookup_name("thead"),
                         TFOOT = lookup_name("tfoot"), CAPTION = lookup_name("caption"), COLGROUP = lookup_name("colgroup");
    if (id == UNKNOWN_NAME) return K::Other;
    if (id == TABLE) return K::Table;
    if (id == TR) return K::Row;
    if (id == TD) return K::Data;
    if (id == TH) return K::Header;
    if (id == TBODY || id == THEAD || id == TFOOT) return K::Section;
    if (id == CAPTION) return K::Caption;
    if (id == COLGROUP) return K::Colgroup;
    return K::Other;
}

// The tags of a table's inner HTML, read once from its start as next_tag reads them. Rows and
// cells start and end on these tags, so a scan from any of them reads the rest of this list: the
// rows, then each row's cells, are found by walking it, and a nested table is passed over in one
// step to the tag that closes it.
class TableTags {
public:
    static constexpr size_t NONE = SIZE_MAX;
    struct Tag {
        size_t at, end;
        size_t match;  // a start tag of a table: the index of the end tag that closes it, or NONE
        TableTagKind kind;
        bool closing, is_void;
    };

    // From the document's tag index when it is built and reads this text's tags as a scan of it
    // would; else by scanning it.
    explicit TableTags(const Source& s) {
        const TagIndex* index = s.index() && s.index()->built() ? s.index()->get() : nullptr;
        if (index)
            if (auto range = index->tags_of_slice(s.base(), s.base() + s.size())) {
                tags_.reserve(range->second - range->first);
                for (size_t k = range->first; k < range->second; ++k) {
                    const TagIndex::TagAt t = index->tag(k);
                    add(t.at - s.base(), t.end - s.base(), t.id, t.closing, t.is_void);
                }
                return;
            }
        size_t i = 0;
        while (auto found = next_tag(s, i)) {
            const ParsedTag& t = found->tag;
            add(found->at, t.end, t.id, t.closing, t.is_void);
            i = t.end;
        }
    }

    size_t size() const { return tags_.size(); }
    const Tag& operator[](size_t k) const { return tags_[k]; }

private:
    std::vector<Tag> tags_;
    std::vector<size_t> open_;  // start tags of tables not yet closed

    void add(size_t at, size_t end, uint8_t id, bool closing, bool is_void) {
        const TableTagKind kind = table_tag_kind(id);
        if (kind == TableTagKind::Table && !is_void) {
            if (!closing) {
                open_.push_back(tags_.size());
            } else if (!open_.empty()) {
                tags_[open_.back()].match = tags_.size();
                open_.pop_back();
            }
        }
        tags_.push_back(Tag{at, end, NONE, kind, closing, is_void});
    }
};

// A stretch of a table's inner HTML that starts and ends on its tags: [begin, end) in text, its
// tags [first, last).
struct TableSpan {
    size_t begin, end;
    size_t first, last;
};

// Whether tag `t` ends the open row or cell `part`: at the tag's '<' (`at_start` set), or just
// after it (its own end tag).
bool ends_table_part(TablePart part, TableTagKind want, const TableTags::Tag& t, bool& at_start) {
    using K = TableTagKind;
    const bool cell = t.kind == K::Data || t.kind == K::Header;
    at_start = true;
    if (!t.closing) {
        if (t.kind == K::Row || t.kind == K::Section || t.kind == K::Caption || t.kind == K::Colgroup) return true;
        return part == TablePart::Cell && cell;
    }
    if (t.kind == want || (part == TablePart::Cell && cell)) {
        at_start = false;
        return true;
    }
    if (t.kind == K::Section || t.kind == K::Table) return true;
    return part == TablePart::Cell && t.kind == K::Row;
}

// The end of the element `want` whose start tag is tags[k - 1], within `within` (its end when
// nothing ends it), nested tables passed over; with the index of the first tag at or after that end.
std::pair<size_t, size_t> part_end(const TableTags& tags, const TableSpan& within, size_t k, TableTagKind want) {
    const size_t last = within.last;
    const size_t none = within.end;
    if (want == TableTagKind::Table) {
        const size_t m = tags[k - 1].match;
        if (m == TableTags::NONE || m >= last) return {none, last};
        return {tags[m].end, m + 1};
    }
    const TablePart part = want == TableTagKind::Row ? TablePart::Row : TablePart::Cell;
    for (; k < last; ++k) {
        const TableTags::Tag& t = tags[k];
        if (t.is_void) continue;
        if (t.kind == TableTagKind::Table && !t.closing) {
            if (t.match == TableTags::NONE || t.match >= last) return {none, last};
            k = t.match;
            continue;
        }
        bool at_start = true;
        if (ends_table_part(part, want, t, at_start)) return at_start ? std::pair{t.at, k} : std::pair{t.end, k + 1};
    }
    return {none, last};
}

// The elements `want` (rows or cells) in `within`, nested tables passed over.
std::vector<TableSpan> parts_of(const TableTags& tags, const TableSpan& within, TableTagKind want) {
    std::vector<TableSpan> out;
    size_t k = within.first;
    while (k < within.last) {
        const TableTags::Tag& t = tags[k];
        if (!t.closing && !t.is_void && (t.kind == want || t.kind == TableTagKind::Table)) {
            auto [end, next] = part_end(tags, within, k + 1, t.kind);
            if (t.kind == want) out.push_back(TableSpan{t.at, end, k, next});
            k = next;
            continue;
        }
        ++k;
    }
    return out;
}

// The table's rows, and with `outside` the text outside its cells; without `read_cells`, only that
// text, the cells' text left unread.
std::optional<std::string> read_table(const Source& raw, std::string_view row_separator, size_t depth,
                                      std::string* outside, bool read_cells) {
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
    const TableTags tags(table);
    const TableSpan whole{0, table.size(), 0, tags.size()};
    size_t at = 0;
    std::vector<std::pair<size_t, size_t>> spans;
    for (const TableSpan& r : parts_of(tags, whole, TableTagKind::Row)) {
        const Source row = table.slice(r.begin, r.end);
        keep_gap(table, at, r.begin);
        at = r.end;
        std::vector<std::string> cells;
        spans.clear();
        for (TableTagKind kind : {TableTagKind::Header, TableTagKind::Data}) {
            const std::string_view cname = kind == TableTagKind::Header ? "th" : "td";
            for (const TableSpan& c : parts_of(tags, r, kind)) {
                spans.emplace_back(c.begin - r.begin, c.end - c.begin);
                if (!read_cells) continue;
                if (auto text = cell_text(table.slice(c.begin, c.end), cname, depth)) cells.push_back(std::move(*text));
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

}  // namespace

std::optional<std::string> render_table(const Source& raw, std::string_view row_separator, size_t depth,
                                        std::string* outside) {
    return read_table(raw, row_separator, depth, outside, true);
}

std::string text_outside_cells(const Source& raw) {
    std::string outside;
    read_table(raw, "", 0, &outside, false);
    return outside;
}

std::optional<std::vector<Source>> layout_cells(const Source& raw) {
    auto inner = inner_html(raw, "table");
    const Source& table = inner ? *inner : raw;
    const TableTags tags(table);
    const TableSpan whole{0, table.size(), 0, tags.size()};
    std::vector<Source> cells;
    bool holds_blocks = false;
    for (const TableSpan& r : parts_of(tags, whole, TableTagKind::Row)) {
        const size_t before = cells.size();
        for (TableTagKind kind : {TableTagKind::Header, TableTagKind::Data}) {
            const std::string_view cname = kind == TableTagKind::Header ? "th" : "td";
            for (const TableSpan& c : parts_of(tags, r, kind)) {
                std::optional<Source> content = inner_html(table.slice(c.begin, c.end), cname);
                if (!content) continue;
                // A cell whose tags are all inline holds a value, not a part of the page's text.
                for (size_t k = c.first; k < c.last && !holds_blocks; ++k) {
                    const TableTags::Tag& t = tags[k];
                    if (t.closing || t.kind != TableTagKind::Other) continue;
                    const Source tag = table.slice(t.at, t.end);
                    if (auto head = read_tag(tag, 0)) holds_blocks = (name_roles(head->id) & BLOCK) != 0;
                }
                cells.push_back(std::move(*content));
            }
        }
        if (cells.size() - before > 1) return std::nullopt;  // a second column: a table of data
    }
    if (cells.size() == 1 || (cells.size() > 1 && holds_blocks)) return cells;
    return std::nullopt;
}

}  // namespace detail

std::optional<std::string> render_table_with(std::string_view raw, std::string_view row_separator) {
    text::html::detail::TagIndexed indexed(raw);
    return text::html::detail::render_table(indexed.source(), row_separator, 0);
}

}  // namespace brevora::text::html
