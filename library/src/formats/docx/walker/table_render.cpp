/*
 * Turns a finished table into text, either as a pipe table or as one line for a table nested in a
 * cell. The walker first asks table_markdown_bytes for the size and compares it with the budget,
 * then renders. Both must therefore agree on padding, escaping and the separator line: a change to
 * what the renderer writes needs the same change in the count. Link positions are worked out
 * during rendering, because escaping shifts them.
 */
#include "formats/docx/walker/table_render.h"

#include <algorithm>

namespace brevora::docx {

namespace {

// Each line break byte becomes one space, so only an escaped bar makes the text longer;
// table_markdown_bytes relies on that.
void append_cell(std::string& out, std::string_view text, bool escape_bar) {
    for (char c : text) {
        if (c == '\n' || c == '\r') out.push_back(' ');
        else if (c == '|' && escape_bar) out.append("\\|");
        else out.push_back(c);
    }
}

size_t table_width(const TableState& table) {
    size_t width = 0;
    for (const auto& r : table.rows) width = std::max(width, r.size());
    return width;
}

}  // namespace

// An upper bound: the line break trimmed at the end is counted too. Two rows of two columns take
// 14 for the separator line and 2 * 8 for the rows, so 30 plus the cells' bytes and one more per
// bar.
uint64_t table_markdown_bytes(const TableState& table) {
    const uint64_t width = table_width(table);
    if (table.rows.empty() || width == 0) return 0;
    // Each row: "|", then " " and " |" around every column up to the width, and its line break;
    // a '|' in a cell is written as two bytes; one separator line at most.
    uint64_t n = (1 + 6 * width + 1) + table.rows.size() * (1 + 3 * width + 1);
    for (const auto& r : table.rows)
        for (const std::string& cell : r) n += cell.size() + static_cast<uint64_t>(std::count(cell.begin(), cell.end(), '|'));
    return n;
}

std::string render_table_markdown(const TableState& table, std::vector<TableLinkSpan>* links) {
    const size_t width = table_width(table);
    if (table.rows.empty() || width == 0) return {};
    // Only header rows in an unbroken run from the top count; a marked row further down is
    // rendered as an ordinary one.
    size_t headers = 0;
    while (headers < table.rows.size() && headers < table.header_rows.size() && table.header_rows[headers]) ++headers;
    // With no marked row at the top, the first row stands as the header.
    if (headers == 0) headers = 1;
    // A pipe table needs its separator line: a table of one row gets it after that row.
    const bool separator = headers < table.rows.size() || table.rows.size() == 1;
    std::string out;
    // The cursor only moves forward through the whole table, so links out of that order would be
    // passed over.
    size_t next_link = 0;  // table.links are in row, then column order
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const auto& r = table.rows[i];
        out.push_back('|');
        for (size_t c = 0; c < width; ++c) {
            out.push_back(' ');
            while (links && next_link < table.links.size() &&
                   (table.links[next_link].row < i || (table.links[next_link].row == i && table.links[next_link].column < c)))
                ++next_link;
            // A row shorter than the width gets empty cells: "a" alone in a table of two columns
            // gives "| a |  |".
            if (c < r.size()) {
                std::string_view cell = r[c];
                size_t done = 0;
                for (; links && next_link < table.links.size() && table.links[next_link].row == i &&
                       table.links[next_link].column == c;
                     ++next_link) {
                    const TableLink& l = table.links[next_link];
                    // A link that overlaps the one before it or runs past the cell is dropped, but
                    // its text is still written as plain cell text.
                    if (l.start < done || l.end > cell.size()) continue;
                    append_cell(out, cell.substr(done, l.start - done), true);
                    // Offsets are taken from the output, after escaping: in a first cell "a|b"
                    // with a link on "b", bytes 2 to 3 of the cell become 5 to 6 of the text.
                    const size_t start = out.size();
                    append_cell(out, cell.substr(l.start, l.end - l.start), true);
                    links->push_back({start, out.size(), l.rel_id});
                    done = l.end;
                }
                append_cell(out, cell.substr(done), true);
            }
            out.append(" |");
        }
        out.push_back('\n');
        if (i + 1 == headers && separator) {
            out.push_back('|');
            for (size_t c = 0; c < width; ++c) out.append(" --- |");
            out.push_back('\n');
        }
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Rows are not padded here, so {a, b} and {c} give "a | b; c". Bars stay unescaped because the
// line goes into an outer cell, whose bars are escaped when the outermost table is rendered.
std::string render_table_inline(const TableState& table) {
    std::string out;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        if (i) out.append("; ");
        const auto& r = table.rows[i];
        for (size_t c = 0; c < r.size(); ++c) {
            if (c) out.append(" | ");
            append_cell(out, r[c], false);
        }
    }
    return out;
}

}  // namespace brevora::docx
