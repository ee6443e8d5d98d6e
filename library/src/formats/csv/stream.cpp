#include "formats/csv/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/core_limits.h"
#include "codecs/unicode.h"

namespace brevora::csv {

size_t sat_add(size_t a, size_t b) {
    return a > std::numeric_limits<size_t>::max() - b ? std::numeric_limits<size_t>::max() : a + b;
}
size_t sat_mul(size_t a, size_t b) {
    if (a != 0 && b > std::numeric_limits<size_t>::max() / a) return std::numeric_limits<size_t>::max();
    return a * b;
}

ColumnNames::ColumnNames(std::vector<std::string> names) : names_(std::move(names)) {
    keys_.reserve(names_.size());
    for (size_t i = 0; i < names_.size(); ++i) add_sums(names_[i], i);
}

void ColumnNames::add_sums(const std::string& name, size_t index) {
    keys_.push_back(unicode::is_blank(name) ? fmt::format("Column {}", index + 1) : name);
    name_sum_.push_back(name_sum_.back() + name.size());
    key_sum_.push_back(key_sum_.back() + keys_.back().size());
    if (index > 0) leads_ += " | ";
    leads_ += keys_.back();
    leads_ += ": ";
    lead_off_.push_back(leads_.size());
}

void ColumnNames::extend_to(size_t width) {
    while (names_.size() < width) {
        names_.push_back(fmt::format("Column {}", names_.size() + 1));
        add_sums(names_.back(), names_.size() - 1);
    }
}

size_t ColumnNames::header_row_cost() const {
    return sat_add(name_sum_.back(), sat_mul(names_.size(), limits::CSV_HEADER_NAME_COST_BYTES));
}

MetaValue ColumnNames::header_row() const {
    // The list of texts a JSON array of the names becomes, made without the array: every chunk
    // carries one. An empty list keeps its JSON shape, as it would from the array.
    if (names_.empty()) return MetaValue(Json::array());
    return MetaValue(names_);
}

size_t widest(std::span<const Row> rows) {
    size_t w = 0;
    for (size_t r = 0; r < rows.size(); ++r) w = std::max(w, rows[r].cells.size());
    return w;
}

size_t row_group_bytes(std::span<const Row> rows, bool include_headers,
                       const ColumnNames& names) {
    size_t total = rows.empty() ? 0 : rows.size() - 1;  // line breaks
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& cells = rows[r].cells;
        size_t line = 0;
        for (auto c : cells) line += c.size();
        if (include_headers) {
            // Every column up to the names' count (no row is wider after the extension):
            // "{key}: {value}" joined by " | ".
            const size_t n = std::max(names.size(), cells.size());
            if (n > 0) line = sat_add(line, sat_add(names.key_bytes(0, std::min(n, names.size())), 2 * n + 3 * (n - 1)));
        } else if (!cells.empty()) {
            line += 3 * (cells.size() - 1);
        }
        total = sat_add(total, line);
    }
    return total;
}

namespace {

// build_row_group_chunk with the names extended to every row and the size `bytes` counted.
std::string write_row_group(std::span<const Row> rows, bool include_headers, const ColumnNames& names, size_t bytes) {
    // The size is known exactly, so the text is written through a cursor: no capacity checks
    // per piece, which for short cells cost more than the copying.
    std::string out(bytes, '\0');
    char* w = out.data();
    const auto put = [&w](std::string_view s) {
        w = copy_piece(w, s.data(), s.size());
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r > 0) *w++ = '\n';
        const auto& cells = rows[r].cells;
        if (include_headers) {
            // Each column's lead and cell; the columns past the row's last cell, their leads only.
            const char* const leads = names.leads();
            const size_t* const off = names.lead_offsets();
            const std::string_view* const cell = cells.data();
            const size_t width = names.size(), filled = std::min(width, cells.size());
            size_t i = 0;
            for (; i < filled; ++i) {
                w = copy_piece(w, leads + off[i], off[i + 1] - off[i]);
                w = copy_piece(w, cell[i].data(), cell[i].size());
            }
            for (; i < width; ++i) w = copy_piece(w, leads + off[i], off[i + 1] - off[i]);
        } else {
            for (size_t i = 0; i < cells.size(); ++i) {
                if (i > 0) put(" | ");
                put(cells[i]);
            }
        }
    }
    return out;
}

}  // namespace

std::string build_row_group_chunk(std::span<const Row> rows, bool include_headers,
                                  const ColumnNames& names) {
    if (include_headers && widest(rows) > names.size()) {
        ColumnNames wider = names;
        wider.extend_to(widest(rows));
        return build_row_group_chunk(rows, include_headers, wider);
    }
    return write_row_group(rows, include_headers, names, row_group_bytes(rows, include_headers, names));
}

Result<RowGroupTable> RowGroupTable::open(ByteView data, const Options& options) {
    auto opened = TableReader::open(data, options.delimiter, options.encoding, options.skip_empty_rows);
    if (!opened) return std::move(opened).error();
    std::unique_ptr<TableReader> reader = std::move(opened).value();
    ColumnNames names(reader->headers());
    std::string delim = delimiter_text(reader->delimiter());
    return RowGroupTable{std::move(reader), std::move(names), OutputBudget(data.size()), ascii_lower(options.encoding),
                         std::move(delim)};
}

Result<std::string> RowGroupTable::content(std::span<const Row> rows, bool include_headers) {
    names.extend_to(widest(rows));
    // Counted once, for the budget and the text: counting walks every cell.
    const size_t bytes = row_group_bytes(rows, include_headers, names);
    if (auto s = budget.spend(sat_add(bytes, sat_add(names.header_row_cost(), limits::OUTPUT_RECORD_COST_BYTES))); !s)
        return std::move(s).error();
    return write_row_group(rows, include_headers, names, bytes);
}

}  // namespace brevora::csv
