/*
 * Turns spreadsheet bytes into one Markdown text. The entry points open the workbook, and
 * render_workbook walks its sheets in order: it reads a grid, finds the header row, charges an
 * upper bound of the section to the output budget and only then writes the table. Charging first
 * means a section over the budget is refused before its memory is reserved. The picture form
 * gathers the images beforehand and passes their names by sheet position, so one loop serves both
 * forms.
 */
#include "formats/spreadsheet/to_markdown.h"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "formats/spreadsheet/images.h"

namespace brevora::spreadsheet::to_markdown {

namespace {

// True when one of the word's eight bytes is '|', '\r' or '\n' (a byte is zero after the xor
// exactly when it matched).
bool word_needs_escape(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    // Subtracting one from a zero byte sets its high bit, and ~x discards bytes whose high bit was
    // already set. '|' is 0x7C, so a match gives 0x7C ^ 0x7C = 0, then 0xFF, then 0x80 after the
    // mask. The borrow can also flag a 0x01 byte just above a zero one, so the result tells
    // whether a match exists, not where.
    const auto has_zero = [](uint64_t x) { return (x - ones) & ~x & highs; };
    return (has_zero(word ^ (ones * '|')) | has_zero(word ^ (ones * '\r')) | has_zero(word ^ (ones * '\n'))) != 0;
}

// `from` is the start of the text not yet copied: each escape flushes the run before it, writes
// the replacement and moves `from` past the character. A CR LF pair becomes two spaces, as each is
// replaced on its own.
void append_escaped(std::string_view text, std::string& out) {
    size_t from = 0;
    const auto escape_span = [&](size_t begin, size_t end) {
        for (size_t j = begin; j < end; ++j) {
            const char c = text[j];
            if (c != '|' && c != '\r' && c != '\n') continue;
            out.append(text.data() + from, j - from);
            out += c == '|' ? std::string_view("\\|") : std::string_view(" ");
            from = j + 1;
        }
    };
    // Most cells hold nothing to escape: look at them eight bytes at a time.
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        // memcpy because the text need not be aligned for a uint64_t; byte order does not matter,
        // since the test only asks whether some byte matches.
        std::memcpy(&word, text.data() + i, 8);
        if (word_needs_escape(word)) escape_span(i, i + 8);
    }
    // Fewer than eight bytes are left here: a 20-byte text has two words tested, then bytes 16 to
    // 19 one by one.
    escape_span(i, text.size());
    out.append(text.data() + from, text.size() - from);
}

// Writes `cols` cells however short the row is, so the lines of a table keep the same number of
// columns. With cols = 3 and a row holding only "a" the line is "| a |  |  |".
void append_line(const spreadsheet::CellGrid& grid, spreadsheet::RowView row, size_t cols, std::string& out,
                 std::string& scratch) {
    out += "| ";
    for (size_t c = 0; c < cols; ++c) {
        if (c != 0) out += " | ";
        if (c >= row.size) continue;
        const spreadsheet::CellValue& cell = row.cells[c];
        if (cell.is_text_kind()) {
            append_escaped(grid.text(cell), out);
        } else if (!cell.empty()) {
            scratch.clear();
            spreadsheet::append_cell_text(grid, cell, scratch);
            append_escaped(scratch, out);
        }
    }
    out += " |\n";
}

// Upper bound of the section's size: every line's bars and spaces, escaped texts at most twice
// their length.
uint64_t section_estimate(std::string_view sheet, const spreadsheet::CellGrid& grid, size_t first) {
    const uint64_t cols = grid.width();
    const uint64_t rows = grid.height() - first;
    uint64_t total = sheet.size() + 8 + 6 * cols;
    // Two bytes open a line, each further cell adds three and the end takes three: 2 + 3 * 3 = 11
    // for three columns.
    const uint64_t per_line = 2 + 3 * cols;
    // Saturates instead of wrapping, because a wrapped total would look small to the budget.
    // Testing rows first also guards the division.
    total = rows != 0 && per_line > (UINT64_MAX - total) / rows ? UINT64_MAX : total + rows * per_line;
    for (uint32_t r : grid.stored_rows()) {
        if (r < first) continue;
        for (const spreadsheet::CellValue& c : grid.row(r)) {
            const uint64_t b = 2 * spreadsheet::cell_text_bound(grid, c);
            total = b > UINT64_MAX - total ? UINT64_MAX : total + b;
        }
    }
    return total;
}

}  // namespace

std::string escape_md_cell(std::string_view text) {
    std::string out;
    append_escaped(text, out);
    return out;
}

namespace {

// The section below `header` (as detect_header_row gives it), with room for `capacity` bytes taken
// at once.
std::string render_section(std::string_view sheet, const spreadsheet::CellGrid& grid, std::pair<bool, size_t> header,
                           size_t capacity) {
    std::string out;
    if (grid.height() == 0 || grid.width() == 0) return out;
    // With a header the rows above it (all empty) are left out; without one every row is written.
    const size_t first = header.first ? header.second : 0;
    const size_t rows = grid.height() - first;
    if (rows == 0) return out;
    const bool header_flag = header.first || grid.height() > 1;
    const size_t cols = grid.width();
    std::string scratch;
    out.reserve(capacity);
    out += fmt::format("## {}\n\n", sheet);
    append_line(grid, grid.row(first), cols, out, scratch);
    // The separator follows the first written row whether or not that row was detected as a
    // header, but a single written row stands alone without one.
    if (rows >= 2 && header_flag) {
        out += '|';
        for (size_t c = 0; c < cols; ++c) out += " --- |";
        out += '\n';
    }
    for (size_t r = first + 1; r < grid.height(); ++r) append_line(grid, grid.row(r), cols, out, scratch);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\t' || out.back() == '\r'))
        out.pop_back();
    return out;
}

}  // namespace

std::string render_grid_section(std::string_view sheet, const spreadsheet::CellGrid& grid) {
    if (grid.height() == 0 || grid.width() == 0) return {};
    return render_section(sheet, grid, spreadsheet::detect_header_row(grid), 0);
}

namespace {

// Every sheet's section in workbook order. With `refs` (picture names by sheet position) a sheet's
// references follow its table, and a sheet with pictures but no cells gets a heading for them.
Result<std::string> render_workbook(reader::Workbook& workbook, OutputBudget& budget,
                                    const std::vector<std::vector<std::string>>* refs) {
    const std::vector<std::string> names = workbook.sheet_names();
    std::optional<ChunkError> first_failure;
    size_t read = 0;
    std::string out;
    bool any = false;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        auto grid = spreadsheet::read_worksheet_range(workbook, name);
        if (!grid) {
            // An unreadable sheet is left out and the loop goes on; its error matters only if no
            // sheet at all can be read.
            if (!first_failure) first_failure = grid.error();
            continue;
        }
        ++read;
        const spreadsheet::CellGrid& g = *grid;
        const std::vector<std::string>* pictures = refs && i < refs->size() && !(*refs)[i].empty() ? &(*refs)[i] : nullptr;
        std::string section;
        if (g.stored_cells() != 0 && g.width() != 0) {
            const auto header = spreadsheet::detect_header_row(g);
            const uint64_t estimate = section_estimate(name, g, header.first ? header.second : 0);
            if (!budget.take(estimate)) return spreadsheet::budget_failure(budget);
            section = render_section(name, g, header, estimate);
            if (section.empty()) continue;
        } else if (pictures) {
            section = fmt::format("## {}", name);
        } else {
            continue;
        }
        if (pictures) {
            if (!budget.take(pictures->size() * 32)) return spreadsheet::budget_failure(budget);
            for (const std::string& picture : *pictures) section += fmt::format("\n\n![]({})", picture);
        }
        // `any` rather than i decides on the separator, since earlier sheets may have been
        // skipped: if the first of three is empty, one rule stands between the other two.
        if (!any) {
            out = std::move(section);
        } else {
            out += "\n\n---\n\n";
            out += section;
        }
        any = true;
    }
    // An empty sheet counts as read, so a workbook with one empty and one unreadable sheet gives
    // an empty text, not the failure.
    if (read == 0 && first_failure) return *first_failure;
    return out;
}

}  // namespace

Result<std::string> to_markdown(std::string_view bytes, std::string_view extension, OutputBudget& budget) {
    auto wb = spreadsheet::open_spreadsheet_from_bytes(bytes, extension);
    if (!wb) return std::move(wb).error();
    return render_workbook(**wb, budget, nullptr);
}

Result<MarkdownWithImages> to_markdown_with_images(std::string_view bytes, std::string_view extension,
                                                  OutputBudget& budget) {
    auto wb = spreadsheet::open_spreadsheet_from_bytes(bytes, extension);
    if (!wb) return std::move(wb).error();
    const std::vector<std::string> names = (*wb)->sheet_names();
    MarkdownWithImages result;
    const auto placed = extension == "ods" ? images::collect_all_ods_images(bytes, names, result.images)
                                           : images::collect_all_sheet_images(bytes, names, result.images);
    // One slot per sheet name, so a slot's index is the sheet position render_workbook looks up.
    // Placements whose index lies past the last sheet are dropped by the check below.
    std::vector<std::vector<std::string>> refs(names.size());
    for (const images::SheetImageInfo& p : placed)
        if (p.sheet_index < refs.size()) refs[p.sheet_index].push_back(p.image_name);
    auto md = render_workbook(**wb, budget, &refs);
    if (!md) return std::move(md).error();
    result.markdown = std::move(md).value();
    return result;
}

Result<std::string> to_markdown(std::string_view bytes, std::string_view extension) {
    // The budget is a member of this local context and is passed by reference, so the context has
    // to outlive the inner call.
    CallContext call(bytes.size());
    return to_markdown(bytes, extension, call.output);
}

Result<MarkdownWithImages> to_markdown_with_images(std::string_view bytes, std::string_view extension) {
    CallContext call(bytes.size());
    return to_markdown_with_images(bytes, extension, call.output);
}

}  // namespace brevora::spreadsheet::to_markdown
