#include "formats/csv/to_markdown.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <type_traits>

#include <fmt/format.h>

#include "base/core_limits.h"
#include "base/file_io.h"
#include "formats/csv/chunker.h"
#include "formats/csv/stream.h"
#include "formats/csv/table.h"

namespace brevora::csv::to_markdown {

namespace {

// Lines of a Markdown table appended to a string, each written through a cursor into a fixed room
// and appended at once: piece by piece, each few-byte cell and separator would cost the string a
// capacity check and a library call. A cell longer than the room goes through it in slices ("|"
// is one byte, so each slice is escaped on its own).
class LineWriter {
public:
    LineWriter() : room_(std::make_unique_for_overwrite<char[]>(ROOM)) {}

    // "| a | b |" for the cells followed by `pad` empty cells, on a line of its own after the first.
    template <typename Cells>
    void line(std::string& out, const Cells& cells, size_t pad) {
        // Most lines fit the room however many of their bars are escaped: those are written
        // without a check of the room per piece.
        size_t bound = 5 + 3 * std::min(pad, ROOM);
        for (const auto& c : cells) {
            bound += 3 + 2 * std::string_view(c).size();
            if (bound > ROOM) break;
        }
        if (bound <= ROOM) return short_line(out, cells, pad);
        char* const room = room_.get();
        char* w = room;  // a local, so that the bytes written through it cannot be it
        const auto need = [&](size_t n) {
            if (static_cast<size_t>(room + ROOM - w) < n) {
                out.append(room, static_cast<size_t>(w - room));
                w = room;
            }
        };
        const auto put = [&](std::string_view s) {
            need(s.size());
            w = copy_piece(w, s.data(), s.size());
        };
        if (!out.empty()) put("\n");
        put("| ");
        bool first = true;
        for (const auto& c : cells) {
            if (!first) put(" | ");
            first = false;
            for (std::string_view rest = c; !rest.empty();) {
                const std::string_view slice = rest.substr(0, ROOM / 2);
                rest.remove_prefix(slice.size());
                need(2 * slice.size());
                w = escaped(w, slice);
            }
        }
        for (size_t i = 0; i < pad; ++i) put(" | ");
        put(" |");
        out.append(room, static_cast<size_t>(w - room));
    }

private:
    // `s` written at `w` with each "|" escaped; the room must hold twice its bytes.
    static char* escaped(char* w, std::string_view s) {
        const char* p = s.data();
        const char* const e = p + s.size();
        for (;;) {
            const auto* bar = static_cast<const char*>(std::memchr(p, '|', static_cast<size_t>(e - p)));
            w = copy_piece(w, p, static_cast<size_t>((bar == nullptr ? e : bar) - p));
            if (bar == nullptr) return w;
            *w++ = '\\';
            *w++ = '|';
            p = bar + 1;
        }
    }

    // True when the cells are known to hold no "|": cells read from one line of the text follow
    // one another a delimiter apart, and one search over that stretch of the line answers for all
    // of them (a delimiter that is "|" itself is found, and the cells are then searched one by one).
    template <typename Cells>
    static bool bar_free(const Cells& cells) {
        if constexpr (!std::is_same_v<typename Cells::value_type, std::string_view>) {
            return false;
        } else {
            if (cells.empty()) return true;
            for (size_t i = 1; i < cells.size(); ++i)
                if (cells[i].data() != cells[i - 1].data() + cells[i - 1].size() + 1) return false;
            const char* from = cells.front().data();
            const auto n = static_cast<size_t>(cells.back().data() + cells.back().size() - from);
            return n == 0 || std::memchr(from, '|', n) == nullptr;
        }
    }

    // line() for a line whose bound fits the room.
    template <typename Cells>
    void short_line(std::string& out, const Cells& cells, size_t pad) {
        char* const room = room_.get();
        char* w = room;
        if (!out.empty()) *w++ = '\n';
        *w++ = '|';
        *w++ = ' ';
        bool first = true;
        if (bar_free(cells)) {
            for (const auto& c : cells) {
                if (!first) w = copy_piece(w, " | ", 3);
                first = false;
                w = copy_piece(w, std::string_view(c).data(), std::string_view(c).size());
            }
        } else {
            for (const auto& c : cells) {
                if (!first) w = copy_piece(w, " | ", 3);
                first = false;
                w = escaped(w, c);
            }
        }
        for (size_t i = 0; i < pad; ++i) w = copy_piece(w, " | ", 3);
        *w++ = ' ';
        *w++ = '|';
        out.append(room, static_cast<size_t>(w - room));
    }

    static constexpr size_t ROOM = size_t{16} << 10;
    std::unique_ptr<char[]> room_;
};

}  // namespace

Result<std::string> csv_to_markdown_from_bytes(ByteView data, std::optional<uint8_t> delimiter,
                                               std::string_view encoding) {
    auto opened = TableReader::open(data, delimiter, encoding, /*skip_empty_rows=*/true);
    if (!opened) return std::move(opened).error();
    TableReader& t = **opened;
    if (!delimiter && !first_data_line(t.text())) return std::string();

    // Each record may widen the table up to the column cap; without a header row the first
    // record's own width stands even past the cap.
    const size_t candidate = t.candidate_width();
    size_t widest = candidate;
    const auto table_width = [&] { return t.has_header() ? widest : std::max(widest, candidate); };
    const auto widen = [&](const Row& r) {
        widest = std::min(limits::CSV_MARKDOWN_MAX_COLUMNS, std::max(widest, r.cells.size()));
    };
    Row row;
    auto got = t.next(row);
    if (!got) return std::move(got).error();
    bool have_row = *got;
    if (have_row) widen(row);
    const size_t first_width = table_width();
    if (first_width == 0) return std::string();

    // One pass while the width the first row gives stands, as it does for all but ragged tables:
    // a later wider row would change the header and every row's padding, so it sends the table
    // through a second pass at its final width. Reading goes on past a row over the budget: a
    // row the reader fails on later reports as that failure.
    const auto write = [&](size_t width, bool stop_when_wider) -> Result<std::string> {
        const std::vector<std::string> names =
            normalize_headers(t.has_header() ? t.headers() : synthetic_headers(width), width);
        // A header wider than the table still gets one "---" per name, or it would be no table.
        const std::vector<std::string_view> separator(names.size(), "---");
        OutputBudget budget(data.size());
        std::string out;
        LineWriter lines;
        lines.line(out, names, 0);
        lines.line(out, separator, 0);
        bool over = !budget.take(out.size());
        bool wider = false;
        bool estimated = false;  // whether the room for the whole table has been set aside
        while (have_row) {
            if (!over && !wider) {
                // Padding is checked before it is written: three bytes per empty cell may be far
                // more than the row itself.
                const size_t pad = row.cells.size() < width ? width - row.cells.size() : 0;
                over = sat_add(budget.used(), sat_mul(pad, 3)) > budget.limit();
            }
            if (!over && !wider) {
                const size_t pad = row.cells.size() < width ? width - row.cells.size() : 0;
                const size_t before = out.size();
                lines.line(out, row.cells, pad);
                over = !budget.take(out.size() - before);
                // Room for the rest, once, at the rate so far and a quarter more, so a long table
                // does not grow by doubling: pages of the room never written cost no memory. Once
                // only: asking a string for a little more than it holds doubles it.
                if (!estimated && out.size() >= (size_t{256} << 10) && t.consumed() > 0) {
                    estimated = true;
                    const double rate = static_cast<double>(out.size()) / static_cast<double>(t.consumed());
                    const double want = rate * static_cast<double>(t.text().size()) * 1.25;
                    out.reserve(static_cast<size_t>(std::min(want, static_cast<double>(budget.limit()))));
                }
            }
            auto next = t.next(row);
            if (!next) return std::move(next).error();
            have_row = *next;
            if (!have_row) break;
            widen(row);
            if (stop_when_wider && table_width() != width) wider = true;
        }
        if (over) return budget.error();
        if (wider) return std::string();  // the caller starts over at the final width
        return out;
    };
    auto written = write(first_width, true);
    if (!written) return written;
    if (table_width() == first_width) return written;

    if (auto s = t.restart(); !s) return std::move(s).error();
    got = t.next(row);
    if (!got) return std::move(got).error();
    have_row = *got;
    return write(table_width(), false);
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
    // A large table is mapped, not copied: every byte is read once, by the parser.
    return on_container_file(path, [&](ByteView bytes) { return csv_to_markdown_from_bytes(bytes, delimiter, encoding); });
}

}  // namespace brevora::csv::to_markdown
