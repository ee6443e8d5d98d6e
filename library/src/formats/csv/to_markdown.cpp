#include "formats/csv/to_markdown.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <fmt/format.h>

#include "base/core_limits.h"
#include "base/file_io.h"
#include "formats/csv/chunker.h"
#include "formats/csv/stream.h"
#include "formats/csv/table.h"

namespace brevora::csv::to_markdown {

namespace {

size_t escaped_size(std::string_view cell) {
    return cell.size() + static_cast<size_t>(std::count(cell.begin(), cell.end(), '|'));
}

void append_escaped(std::string& out, std::string_view cell) {
    size_t from = 0;
    for (size_t bar = cell.find('|'); bar != std::string_view::npos; bar = cell.find('|', bar + 1)) {
        out.append(cell.data() + from, bar - from);
        out += "\\|";
        from = bar + 1;
    }
    out.append(cell.data() + from, cell.size() - from);
}

// "| a | b |" for the cells followed by `pad` empty cells; its size is counted first.
template <typename Cells>
size_t line_size(const Cells& cells, size_t pad) {
    size_t n = 0;
    for (const auto& c : cells) n = sat_add(n, escaped_size(c));
    const size_t count = cells.size() + pad;
    return sat_add(n, 4 + (count > 0 ? 3 * (count - 1) : 0));
}

template <typename Cells>
void append_line(std::string& out, const Cells& cells, size_t pad) {
    if (!out.empty()) out.push_back('\n');
    out += "| ";
    bool first = true;
    for (const auto& c : cells) {
        if (!first) out += " | ";
        first = false;
        append_escaped(out, c);
    }
    for (size_t i = 0; i < pad; ++i) out += " | ";
    out += " |";
}

}  // namespace

Result<std::string> csv_to_markdown_from_bytes(ByteView data, std::optional<uint8_t> delimiter,
                                               std::string_view encoding) {
    auto opened = TableReader::open(data, delimiter, encoding, /*skip_empty_rows=*/true);
    if (!opened) return std::move(opened).error();
    TableReader& t = **opened;
    if (!delimiter && !first_data_line(t.text())) return std::string();

    // First pass: the width (each record may widen the table, up to the column cap) and what the
    // rows will cost, so an oversized table fails before any of it is written.
    size_t width = t.candidate_width();
    const size_t cap = std::max(limits::CSV_MARKDOWN_MAX_COLUMNS, width);
    std::vector<size_t> rows_by_width(cap + 1, 0);  // how many rows have each cell count
    size_t row_bytes = 0;
    Row row;
    for (;;) {
        auto got = t.next(row);
        if (!got) return std::move(got).error();
        if (!*got) break;
        width = std::min(limits::CSV_MARKDOWN_MAX_COLUMNS, std::max(width, row.cells.size()));
        ++rows_by_width[std::min(row.cells.size(), cap)];
        row_bytes = sat_add(row_bytes, line_size(row.cells, 0) + 1);
    }
    if (!t.has_header()) width = std::max(width, t.candidate_width());
    if (width == 0) return std::string();
    const std::vector<std::string> names =
        normalize_headers(t.has_header() ? t.headers() : synthetic_headers(width), width);
    // Padding: three bytes per empty cell a short row gains.
    for (size_t k = 0; k < width; ++k) row_bytes = sat_add(row_bytes, sat_mul(rows_by_width[k], 3 * (width - k)));

    // A header wider than the table still gets one "---" per name, or it would be no table.
    const std::vector<std::string_view> separator(names.size(), "---");
    const size_t total = sat_add(sat_add(line_size(names, 0), line_size(separator, 0) + 1), row_bytes);
    OutputBudget budget(data.size());
    if (auto s = budget.spend(total); !s) return std::move(s).error();
    std::string out;
    out.reserve(total);
    append_line(out, names, 0);
    append_line(out, separator, 0);

    // Second pass: the rows.
    if (auto s = t.restart(); !s) return std::move(s).error();
    for (;;) {
        auto got = t.next(row);
        if (!got) return std::move(got).error();
        if (!*got) break;
        append_line(out, row.cells, row.cells.size() < width ? width - row.cells.size() : 0);
    }
    return out;
}

Result<std::string> csv_to_markdown(std::string_view path, std::optional<uint8_t> delimiter,
                                    std::string_view encoding) {
    const std::string p(path);
    struct stat st {};
    if (p.find('\0') != std::string::npos || ::stat(p.c_str(), &st) != 0) {
        ChunkError err = ChunkError::io(ENOENT);
        err.message = fmt::format("CSV file not found: {}", path);
        return err;
    }
    auto bytes = read_whole_file(path);
    if (!bytes) return std::move(bytes).error();
    auto markdown = csv_to_markdown_from_bytes(*bytes, delimiter, encoding);
    recycle_file_buffer(std::move(*bytes));
    return markdown;
}

}  // namespace brevora::csv::to_markdown
