// The semantic mode: rows grouped by a category column of repeated texts, or in fixed slices
// when a sheet has none.
#include <algorithm>
#include <cmath>
#include <deque>
#include <string_view>
#include <unordered_set>

#include "formats/spreadsheet/modes.h"
#include "base/core_limits.h"
#include "codecs/unicode.h"

namespace brevora::spreadsheet::semantic {

using spreadsheet::CellGrid;
using spreadsheet::CellValue;
using reader::CellKind;

namespace {

// The leftmost column with the fewest distinct texts among those where some text repeats.
std::optional<size_t> detect_category_column(const CellGrid& g, const std::vector<size_t>& rows, size_t cols) {
    std::optional<size_t> best;
    // Starting at the largest size lets the first qualifying column win. The strict comparison
    // further down then keeps the leftmost of two columns with equally few distinct texts.
    size_t best_distinct = SIZE_MAX;
    std::vector<std::vector<std::string_view>> texts(cols);
    for (size_t pos : rows) {
        const spreadsheet::RowView row = g.row(pos);
        for (size_t c = 0; c < row.size && c < cols; ++c) {
            const CellValue& cell = row.cells[c];
            // Numbers, dates and other kinds cannot make a column a category, and blank texts are
            // left out, so gaps in a column do not count as a repeated value.
            if (cell.kind != CellKind::Text) continue;
            const std::string_view t = g.text(cell);
            if (!unicode::is_blank(t)) texts[c].push_back(t);
        }
    }
    for (size_t c = 0; c < cols; ++c) {
        if (texts[c].size() < 2) continue;
        std::unordered_set<std::string_view> distinct(texts[c].begin(), texts[c].end());
        // A, B, A is three texts with two distinct, so the column qualifies; A, B, C does not,
        // since nothing repeats. A column holding A in each row has one distinct text and beats
        // both.
        if (distinct.size() < texts[c].size() && distinct.size() < best_distinct) {
            best = c;
            best_distinct = distinct.size();
        }
    }
    return best;
}

}  // namespace

// Cuts the lines greedily into half-open index pairs that cover them in order without gaps; no
// lines give no runs. Lengths are counted in characters, not bytes. With a limit of 10, lines of
// 4, 5 and 3 characters give (0, 2) and (2, 3): 4 + 1 + 5 fits exactly, but 10 + 1 + 3 does not.
std::vector<std::pair<size_t, size_t>> split_runs(const std::vector<Line>& lines) {
    std::vector<std::pair<size_t, size_t>> runs;
    uint64_t len = 0;
    size_t begin = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const uint64_t l = unicode::char_count(lines[i].text);
        // The test i > begin keeps a run from being empty: a line longer than the limit is taken
        // whole as the start of a run, and the next line then opens another.
        if (i > begin && len + 1 + l > limits::SEMANTIC_MAX_SIZE) {
            runs.emplace_back(begin, i);
            begin = i;
            len = l;
        } else {
            len = i == begin ? l : len + 1 + l;
        }
    }
    // The loop closes a run only when a later line overflows it, so the last one is still open
    // here.
    if (begin < lines.size()) runs.emplace_back(begin, lines.size());
    return runs;
}

std::string join_run(const std::vector<Line>& lines, std::pair<size_t, size_t> run) {
    std::string out;
    for (size_t i = run.first; i < run.second; ++i) {
        // One newline between lines and none at the end, which is the 1 that split_runs adds for
        // each further line.
        if (i > run.first) out += '\n';
        out += lines[i].text;
    }
    return out;
}

Result<RecordList> build_semantic_chunks(std::string_view bytes, std::string_view extension,
                                                       uint64_t rows_per_chunk, const SheetOptions& sheets,
                                                       OutputBudget& budget) {
    const bool include_headers = sheets.include_headers, skip_empty_rows = sheets.skip_empty_rows;
    const std::vector<std::string>& sheet_names = sheets.sheet_names;
    // Kept outside the callback so that chunk numbers run on from sheet to sheet, while
    // group_index starts again at 0 on each sheet.
    uint64_t chunk_index = 0;
    return spreadsheet::build_per_sheet(bytes, extension, sheet_names, [&](const std::string& name, size_t sheet_index,
                                                                      const CellGrid& g, RecordList& records)
                                                                      -> std::optional<ChunkError> {
        if (g.height() == 0 || g.width() == 0) return std::nullopt;
        const auto header = spreadsheet::detect_header_row(g);
        const std::vector<std::string> names = spreadsheet::header_names(g, header);
        const uint64_t names_total = spreadsheet::names_bytes(names);
        const size_t cols = g.width();
        const size_t first = spreadsheet::first_data_position(g, header, skip_empty_rows);
        const std::vector<size_t> rows = spreadsheet::data_rows(g, first, skip_empty_rows);
        // Leaving here with no rows also keeps the group count below from being zero when the mean
        // is divided by it.
        if (rows.empty()) return std::nullopt;
        // Every row is written once; counted against the text budget before any is written.
        uint64_t bound = 0;
        for (size_t p : rows) bound += spreadsheet::line_bound(g, names_total, cols, include_headers, g.row(p)) + 1;
        if (!budget.take(bound)) return spreadsheet::budget_failure(budget);
        const std::optional<size_t> category = detect_category_column(g, rows, cols);

        // Refills the caller's vector from a range of grid positions. Adding origin_row turns a
        // position into the row number that start_row and end_row report.
        auto lines_of = [&](const size_t* b, const size_t* e, std::vector<Line>& out) {
            out.clear();
            for (const size_t* p = b; p != e; ++p)
                out.push_back(Line{g.origin_row + uint64_t{*p}, spreadsheet::row_line(g, names, g.row(*p), include_headers, cols)});
        };
        const Json header_json = spreadsheet::names_json(names);
        // Writes one group as one or more records that share its group_index and category value.
        // It returns false when the budget refuses, and the caller turns that into the error.
        auto emit = [&](const std::vector<Line>& lines, uint64_t group_index, const Json& category_value,
                        bool low_quality, double avg) {
            const auto runs = split_runs(lines);
            // The row text was already counted, but the header names are repeated in the metadata
            // of every run, so they are charged once per run.
            if (!budget.take(runs.size() * names_total)) return false;
            for (const auto& run : runs) {
                ChunkRecordInput rec =
                    spreadsheet::sheet_record(join_run(lines, run), RecordKind::SemanticGroup, name, sheet_index);
                Meta& m = rec.metadata;
                m.set(MetaKey::category_column, MetaValue(category ? Json(static_cast<uint64_t>(*category)) : Json(nullptr)));
                m.set(MetaKey::category_value, MetaValue(category_value));
                m.set(MetaKey::used_fallback, !category);
                m.set(MetaKey::low_grouping_quality, low_quality);
                m.set(MetaKey::avg_group_size, avg);
                m.set(MetaKey::start_row, lines[run.first].row);
                // A category group need not be contiguous: rows 2, 5 and 9 in one run give start
                // 2, end 9 and a count of 3, although rows of other groups lie between.
                m.set(MetaKey::end_row, lines[run.second - 1].row);
                m.set(MetaKey::actual_row_count, static_cast<uint64_t>(run.second - run.first));
                m.set(MetaKey::header_row, MetaValue(header_json));
                m.set(MetaKey::col_count, static_cast<uint64_t>(cols));
                m.set(MetaKey::group_index, group_index);
                m.set(MetaKey::chunk_index, chunk_index++);
                records.push_back(std::move(rec));
            }
            return true;
        };
        std::vector<Line> lines;
        if (!category) {
            uint64_t group_index = 0;
            // Taking the smaller of the slice size and the rows left keeps s from overflowing on a
            // huge rows_per_chunk, which must be at least 1 for the loop to advance. Ten rows in
            // slices of 4 give 0-4, 4-8 and 8-10.
            for (size_t s = 0; s < rows.size(); s += std::min<uint64_t>(rows_per_chunk, rows.size() - s)) {
                const size_t e = s + static_cast<size_t>(std::min<uint64_t>(rows_per_chunk, rows.size() - s));
                lines_of(rows.data() + s, rows.data() + e, lines);
                if (!emit(lines, group_index++, Json(nullptr), false, 0.0)) return spreadsheet::budget_failure(budget);
            }
            return std::nullopt;
        }
        // Stable sort by the category cell's text, compared as bytes.
        // Text cells are compared in place; other kinds by their printed text.
        std::deque<std::string> printed;
        std::vector<std::string_view> keys;
        keys.reserve(rows.size());
        for (size_t pos : rows) {
            const CellValue& cell = g.row(pos).at(*category);
            if (cell.is_text_kind()) keys.push_back(g.text(cell));
            else keys.push_back(printed.emplace_back(spreadsheet::cell_to_string(g, cell)));
        }
        // Holds indices into both rows and keys, which stay parallel, so only this vector is
        // sorted.
        std::vector<size_t> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Stability keeps rows of the same category in sheet order, which the start_row and
        // end_row of a run depend on.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
        size_t groups = 0;
        for (size_t i = 0; i < order.size(); ++i)
            if (i == 0 || keys[order[i]] != keys[order[i - 1]]) ++groups;
        const double mean = static_cast<double>(rows.size()) / static_cast<double>(groups);
        const double avg = std::round(mean * 100.0) / 100.0;
        // Compared before rounding: 499 rows in 250 groups have a mean of 1.996, which is reported
        // as 2.0 but still marked low.
        const bool low = mean < 2.0;
        uint64_t group_index = 0;
        std::vector<size_t> members;
        // Equal keys are now neighbours, so each pass takes the stretch from i up to j. Sorted
        // keys A, A, B give the stretches 0-2 and 2-3.
        for (size_t i = 0; i < order.size();) {
            size_t j = i;
            members.clear();
            while (j < order.size() && keys[order[j]] == keys[order[i]]) members.push_back(rows[order[j++]]);
            lines_of(members.data(), members.data() + members.size(), lines);
            if (!emit(lines, group_index++, Json(std::string(keys[order[i]])), low, avg)) return spreadsheet::budget_failure(budget);
            i = j;
        }
        return std::nullopt;
    });
}

}  // namespace brevora::spreadsheet::semantic
