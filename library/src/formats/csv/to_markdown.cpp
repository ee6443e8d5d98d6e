#include "formats/csv/to_markdown.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <fmt/format.h>

#include "core_limits.h"
#include "file_io.h"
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
    return sat_add(n, sat_add(4, 3 * (count - 1)));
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

    // First pass: the width. Each record may widen the table, up to the column cap.
    size_t width = t.candidate_width();
    Row row;
    for (;;) {
        auto got = t.next(row);
        if (!got) return std::move(got).error();
        if (!*got) break;
        width = std::min(limits::CSV_MARKDOWN_MAX_COLUMNS, std::max(width, row.cells.size()));
    }
    if (!t.has_header()) width = std::max(width, t.candidate_width());
    if (width == 0) return std::string();
    const std::vector<std::string> names =
        normalize_headers(t.has_header() ? t.headers() : synthetic_headers(width), width);

    TextBudget budget(data.size());
    std::string out;
    // A header wider than the table still gets one "---" per name, or it would be no table.
    const std::vector<std::string_view> separator(names.size(), "---");
    if (auto s = budget.spend(sat_add(line_size(names, 0), line_size(separator, 0) + 1)); !s)
        return std::move(s).error();
    out.reserve(std::min(data.size() + data.size() / 4 + 64, size_t{1} << 30));
    append_line(out, names, 0);
    append_line(out, separator, 0);

    // Second pass: the rows, each counted before it is written.
    if (auto s = t.restart(); !s) return std::move(s).error();
    for (;;) {
        auto got = t.next(row);
        if (!got) return std::move(got).error();
        if (!*got) break;
        const size_t pad = row.cells.size() < width ? width - row.cells.size() : 0;
        if (auto s = budget.spend(line_size(row.cells, pad) + 1); !s) return std::move(s).error();
        append_line(out, row.cells, pad);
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
    return csv_to_markdown_from_bytes(*bytes, delimiter, encoding);
}

}  // namespace brevora::csv::to_markdown
