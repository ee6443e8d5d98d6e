// The table side of the content walk: cells with their column repeats, rows, and the rendering of
// a closed table.
#include <algorithm>

#include "base/core_limits.h"
#include "formats/odf/text.h"
#include "codecs/unicode.h"

namespace brevora::odf::text {

namespace {

constexpr uint64_t ROW_CELLS_MAX = limits::ODF_ROW_CELLS_MAX;
constexpr uint64_t TRAILING_EMPTY_MAX = limits::ODF_ROW_TRAILING_EMPTY_MAX;

uint64_t room_in(const std::vector<std::string>& row) {
    return row.size() >= ROW_CELLS_MAX ? 0 : ROW_CELLS_MAX - row.size();
}

}  // namespace

// How many columns a cell stands for, from 1 to ROW_CELLS_MAX. A missing, zero, non-numeric or
// 64-bit overflowing value counts as 1, while a valid but large one is cut to the maximum.
uint64_t cell_repeat(const xml::Event& element) {
    std::optional<std::string> value = attr(element, "table:number-columns-repeated");
    if (!value) return 1;
    std::string_view v = unicode::trim(*value);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return 1;
    uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return 1;
        uint64_t d = static_cast<uint64_t>(c - '0');
        if (n > (UINT64_MAX - d) / 10) return 1;
        n = n * 10 + d;
    }
    if (n == 0) return 1;
    return std::min(n, ROW_CELLS_MAX);
}

// Empty cells are merely counted until text follows, so a long empty tail costs no memory. "A",
// three empty cells and "B" give a row of five: B's call first adds the three held back. Returns
// the bytes of text copied, which the walker charges to its cap.
uint64_t TableState::push_cell(const std::string& text, uint64_t repeat_count) {
    uint64_t r = repeat_count == 0 ? 1 : repeat_count;
    if (text.empty()) {
        pending_empty = pending_empty > UINT64_MAX - r ? UINT64_MAX : pending_empty + r;
        return 0;
    }
    uint64_t pad = std::min(pending_empty, room_in(row));
    row.resize(row.size() + pad);
    pending_empty = 0;
    // The padding may have filled the row, in which case the text is dropped rather than written
    // past the limit.
    if (row.size() >= ROW_CELLS_MAX) return 0;
    uint64_t copies = std::min(r, ROW_CELLS_MAX - row.size());
    row.insert(row.end(), copies, text);
    return copies * text.size();
}

void TableState::end_row() {
    // A row of only empty cells would be a blank pipe row; it is dropped with its padding.
    if (!row.empty()) {
        // Empty cells at the end of a row are kept up to TRAILING_EMPTY_MAX, within the room left.
        uint64_t pad = std::min({pending_empty, room_in(row), TRAILING_EMPTY_MAX});
        row.resize(row.size() + pad);
        rows.push_back(std::move(row));
        row.clear();
    }
    pending_empty = 0;
}

namespace {

size_t widest(const std::vector<std::vector<std::string>>& rows) {
    size_t width = 0;
    for (const auto& r : rows) width = std::max(width, r.size());
    return width;
}

void append_escaped(std::string& out, const std::string& cell) {
    for (char c : cell) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += ' ';
        else out += c;
    }
}

}  // namespace

// Must mirror `render_pipe_table`, since the walker checks this size before rendering. Rows
// {"a|b", "c"} and {"d"} are two columns wide: 14 bytes for the separator, 13 for the first row
// with its escaped bar and 9 for the second, 36 in all. The result is one byte more once the last
// line break is trimmed.
uint64_t pipe_table_size(const std::vector<std::vector<std::string>>& rows) {
    const uint64_t width = widest(rows);
    uint64_t total = 1 + 6 * width + 1;  // separator line
    for (const auto& r : rows) {
        total += 2 + 3 * width;  // "|", " " and " |" per column, "\n"
        for (const std::string& cell : r) total += cell.size() + static_cast<uint64_t>(std::count(cell.begin(), cell.end(), '|'));
    }
    return total;
}

std::string render_pipe_table(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    if (rows.empty()) return out;
    const size_t width = widest(rows);
    out.reserve(pipe_table_size(rows));
    for (size_t i = 0; i < rows.size(); ++i) {
        out += '|';
        for (size_t col = 0; col < width; ++col) {
            out += ' ';
            if (col < rows[i].size()) append_escaped(out, rows[i][col]);
            out += " |";
        }
        out += '\n';
        // The first row serves as the header, so the separator follows it.
        if (i == 0) {
            out += '|';
            for (size_t col = 0; col < width; ++col) out += " --- |";
            out += '\n';
        }
    }
    out.resize(unicode::trim_end(out).size());
    return out;
}

// Rows {"a", "b"} and {"c"} become "a | b; c". Bars stay unescaped here, because the line lands in
// an outer cell that is escaped when its own table is rendered.
std::string nested_table_line(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += "; ";
        for (size_t j = 0; j < rows[i].size(); ++j) {
            if (j > 0) out += " | ";
            out += rows[i][j];
        }
    }
    return out;
}

}  // namespace brevora::odf::text
